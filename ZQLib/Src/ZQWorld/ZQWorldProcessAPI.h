// The interface through which the scene graph processes a node: it asks IsVisible and, unless the answer is
// ZQCULL_CULLED, calls Process once a frame.
//
// PROVISIONAL: the scene graph comes with the materials and scene graph; until then this header holds what the
// lights need of it, and the scene graph takes it over.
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
    virtual msmatrix* GetPreBuiltStack() { return nullptr; }
    virtual tZQCullResult IsVisible(tZQCullResult Result, zqcamera* pCamera) = 0;
    virtual long Process(zqcamera* pCamera, tZQCullResult Result) = 0;
    virtual long CallBack(long) { return 0; }
    virtual tZQAsset* GetAsset() { return nullptr; }
};
