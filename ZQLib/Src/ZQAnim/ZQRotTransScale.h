// The transform of one skeleton node in one pose: translation, rotation, scale with an optional orientation of its
// axes, and for camera nodes a field of view and a roll. Poses hold one per node; blending combines two of them.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQQuat/ZQQuat.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQRotTransScale
{
  public:
    tZQRotTransScale();

    const char* GetName() const { return m_pName; }
    void SetName(const char* pName) { m_pName = pName; }
    void SetHasOrientatedScale(bool b) { m_bOrientatedScale = b ? 1u : 0u; }
    void SetHasCameraData(bool b) { m_bCamera = b ? 1u : 0u; }
    bool HasOrientatedScale() const { return m_bOrientatedScale != 0; }
    bool HasCameraData() const { return m_bCamera != 0; }

    // this = the transform between pFrom (at 0) and pTo (at 1); this may be either. No extrapolation.
    void Interpolate(const tZQRotTransScale* pFrom, const tZQRotTransScale* pTo, float fValue);
    // Applies pWith on top (its rotation on the right).
    void Add(const tZQRotTransScale* pWith);
    // Removes pWith (its conjugate rotation on the left).
    void Subtract(const tZQRotTransScale* pWith);
    // this = pBase with pAdd added / pSubtract removed to the extent fValue.
    void Add(const tZQRotTransScale* pBase, const tZQRotTransScale* pAdd, float fValue);
    void Subtract(const tZQRotTransScale* pBase, const tZQRotTransScale* pSubtract, float fValue);
    // The node's local matrix: T.R.S, or T.R.O.S.O' with an oriented scale.
    void BuildMatrix(msmatrix* pOut) const;

    zqvector m_Scale;
    zqvector m_Translation;
    zqquat m_Rotation;
    zqquat m_ScaleOrient;
    float m_fFov;
    float m_fRoll;
    const char* m_pName; // into the skeleton; not owned
    uint32_t m_bOrientatedScale : 1;
    uint32_t m_bCamera : 1;
    uint32_t m_bTarget : 1;
    uint32_t m_Spare : 29;
};
