// The interface through which the scene graph processes the object a container carries (a model, a light, a
// particle emitter, a culling volume, a spline model or nothing): the container writes the object's first stack
// matrix as its world matrix, asks IsVisible and, unless the answer is ZQCULL_CULLED, calls Process once a frame.
// Objects that queue drawing (models, emitters) do so from their Process; IsShadowPass (ZQWorldNode.h) tells them
// whether the pass is the shadow renderer's.
#pragma once

#include "ZQCull/ZQCull.h"
#include "ZQMatrix/ZQMatrix.h"

class tZQAsset;
struct zqcamera;

class tZQWorldProcessAPI
{
  public:
    virtual ~tZQWorldProcessAPI() = default;
    virtual long GetStackSize() { return 0; }
    virtual msmatrix* GetStack() { return nullptr; }
    // The object's own stack when it builds it itself; null when the container writes it.
    virtual msmatrix* GetPreBuiltStack() { return nullptr; }
    // ParentCullState is what the container hands down (ZQCULL_UNDEFINED for a root).
    virtual tZQCullResult IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera) = 0;
    virtual long Process(zqcamera* pCamera, tZQCullResult Result) = 0;
    virtual long CallBack(long) { return 0; }
    virtual tZQAsset* GetAsset() { return nullptr; }
};

// The object of a container that renders nothing: always in view, draws nothing. One shared instance,
// CNullNodeAPI, serves every such container; its one matrix is the world matrix of all of them until they get an
// object of their own, so it holds whichever of them was brought up to date last.
class tNullNodeAPI : public tZQWorldProcessAPI
{
  public:
    tNullNodeAPI();
    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    tZQCullResult IsVisible(tZQCullResult, zqcamera*) override { return ZQCULL_UNSCISSORED; }
    long Process(zqcamera*, tZQCullResult) override { return 1; }

    msmatrix m_Matrix;
};

extern tNullNodeAPI CNullNodeAPI;
