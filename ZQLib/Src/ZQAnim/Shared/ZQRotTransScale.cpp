/*
 * Blends, combines and differences transforms made of translation, rotation, scale, an optional
 * scale orientation and optional camera values, and turns one into a matrix. The weighted Add and
 * Subtract first build the full result with their one-argument forms, then call Interpolate to go
 * part of the way there from the base. Sources are copied before the destination changes, so an
 * object may be its own source. Flags in each transform decide whether scale orientation and
 * camera values take part.
 */
#include "ZQAnim/ZQRotTransScale.h"

// The neutral transform: adding it to another leaves that one's translation, rotation and scale
// unchanged.
tZQRotTransScale::tZQRotTransScale()
    : m_Scale(1.0f, 1.0f, 1.0f, 0.0f), m_Translation(0.0f, 0.0f, 0.0f, 0.0f), m_Rotation{0.0f, 0.0f, 0.0f, 1.0f},
      m_ScaleOrient{0.0f, 0.0f, 0.0f, 1.0f}, m_fFov(0.0f), m_fRoll(0.0f), m_pName(nullptr), m_bOrientatedScale(0),
      m_bCamera(0), m_bTarget(0), m_Spare(0)
{
}

namespace
{
zqvector Lerp(const zqvector& a, const zqvector& b, float t)
{
    return zqvector(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t, a.pad + (b.pad - a.pad) * t);
}
} // namespace

void tZQRotTransScale::Interpolate(const tZQRotTransScale* pFrom, const tZQRotTransScale* pTo, float fValue)
{
    // A name can't be blended, so the nearer source supplies it, with pTo winning at exactly 0.5.
    const char* pName = fValue < 0.5f ? pFrom->m_pName : pTo->m_pName;
    if (fValue >= 1.0f)
    {
        if (this != pTo)
            *this = *pTo;
    }
    else if (fValue <= 0.0f)
    {
        if (this != pFrom)
            *this = *pFrom;
    }
    else
    {
        // Everything is read before this (which may be either source) is written.
        const tZQRotTransScale from = *pFrom;
        const tZQRotTransScale to = *pTo;
        m_Translation = Lerp(from.m_Translation, to.m_Translation, fValue);
        ZQQuat_Interpolate(&from.m_Rotation, &to.m_Rotation, fValue, &m_Rotation);
        m_Scale = Lerp(from.m_Scale, to.m_Scale, fValue);
        // Two cameras blend: fields of view of 30 and 50 at 0.25 give 35. A lone camera's values
        // are never mixed with the other side's; they hold unchanged for its own half, 0.5
        // included, and outside it the result is no camera.
        if (from.m_bCamera && to.m_bCamera)
        {
            m_fFov = from.m_fFov + (to.m_fFov - from.m_fFov) * fValue;
            m_fRoll = from.m_fRoll + (to.m_fRoll - from.m_fRoll) * fValue;
            m_bCamera = 1;
        }
        else if (to.m_bCamera && fValue >= 0.5f)
        {
            m_fFov = to.m_fFov;
            m_fRoll = to.m_fRoll;
            m_bCamera = 1;
        }
        else if (from.m_bCamera && fValue <= 0.5f)
        {
            m_fFov = from.m_fFov;
            m_fRoll = from.m_fRoll;
            m_bCamera = 1;
        }
        else
            m_bCamera = 0;
        // One oriented source is enough; the other's m_ScaleOrient is then used even though its
        // flag is clear, so it must hold a valid rotation.
        if (from.m_bOrientatedScale || to.m_bOrientatedScale)
        {
            ZQQuat_Interpolate(&from.m_ScaleOrient, &to.m_ScaleOrient, fValue, &m_ScaleOrient);
            m_bOrientatedScale = 1;
        }
        else
            m_bOrientatedScale = 0;
    }
    m_pName = pName;
}

void tZQRotTransScale::Add(const tZQRotTransScale* pWith)
{
    const tZQRotTransScale with = *pWith;
    zqquat r;
    ZQQuat_Multiply(&m_Rotation, &with.m_Rotation, &r);
    m_Rotation = r;
    m_Translation.X += with.m_Translation.X;
    m_Translation.Y += with.m_Translation.Y;
    m_Translation.Z += with.m_Translation.Z;
    m_Scale.X *= with.m_Scale.X;
    m_Scale.Y *= with.m_Scale.Y;
    m_Scale.Z *= with.m_Scale.Z;
    if (m_bOrientatedScale || with.m_bOrientatedScale)
    {
        ZQQuat_Multiply(&m_ScaleOrient, &with.m_ScaleOrient, &r);
        m_ScaleOrient = r;
        m_bOrientatedScale = 1;
    }
    // Unless both are cameras, this transform keeps its own camera values.
    if (m_bCamera && with.m_bCamera)
    {
        m_fFov += with.m_fFov;
        m_fRoll += with.m_fRoll;
    }
}

void tZQRotTransScale::Subtract(const tZQRotTransScale* pWith)
{
    const tZQRotTransScale with = *pWith;
    zqquat c;
    zqquat r;
    ZQQuat_Conjugate(&with.m_Rotation, &c);
    // The conjugate goes first so that, for unit quaternions, adding this difference to pWith
    // restores the original rotation.
    ZQQuat_Multiply(&c, &m_Rotation, &r);
    m_Rotation = r;
    m_Translation.X -= with.m_Translation.X;
    m_Translation.Y -= with.m_Translation.Y;
    m_Translation.Z -= with.m_Translation.Z;
    // Ratios undo Add's products: 3 over 1.5 leaves 2. No component of pWith's scale may be zero.
    m_Scale.X /= with.m_Scale.X;
    m_Scale.Y /= with.m_Scale.Y;
    m_Scale.Z /= with.m_Scale.Z;
    if (m_bOrientatedScale || with.m_bOrientatedScale)
    {
        ZQQuat_Conjugate(&with.m_ScaleOrient, &c);
        ZQQuat_Multiply(&c, &m_ScaleOrient, &r);
        m_ScaleOrient = r;
        m_bOrientatedScale = 1;
    }
    if (m_bCamera && with.m_bCamera)
    {
        m_fFov -= with.m_fFov;
        m_fRoll -= with.m_fRoll;
    }
}

void tZQRotTransScale::Add(const tZQRotTransScale* pBase, const tZQRotTransScale* pAdd, float fValue)
{
    // Base X 10 plus 4 gives 14, so fValue 0.25 yields 11. The result carries pBase's name, since
    // both ends of the blend have it.
    tZQRotTransScale added = *pBase;
    added.Add(pAdd);
    const tZQRotTransScale base = *pBase;
    Interpolate(&base, &added, fValue);
}

void tZQRotTransScale::Subtract(const tZQRotTransScale* pBase, const tZQRotTransScale* pSubtract, float fValue)
{
    // With base X 10 and 4 removed, the far end is 6 and fValue 0.25 yields 9.
    tZQRotTransScale removed = *pBase;
    removed.Subtract(pSubtract);
    const tZQRotTransScale base = *pBase;
    Interpolate(&base, &removed, fValue);
}

void tZQRotTransScale::BuildMatrix(msmatrix* pOut) const
{
    msmatrix r;
    ZQQuat_CreateMatrix(&m_Rotation, &r);
    // Exactly unit scale without orientation needs no matrix products; translation goes straight
    // into the fourth column.
    if (!m_bOrientatedScale && m_Scale.X == 1.0f && m_Scale.Y == 1.0f && m_Scale.Z == 1.0f)
    {
        *pOut = r;
        pOut->m44[0][3] = m_Translation.X;
        pOut->m44[1][3] = m_Translation.Y;
        pOut->m44[2][3] = m_Translation.Z;
        pOut->m44[3][0] = pOut->m44[3][1] = pOut->m44[3][2] = 0.0f;
        pOut->m44[3][3] = 1.0f;
        return;
    }
    msmatrix s;
    msmatrix t;
    msmatrix tmp;
    ZQMatrix_CreateIS(&s, m_Scale.X, m_Scale.Y, m_Scale.Z);
    ZQMatrix_CreateIT(&t, m_Translation.X, m_Translation.Y, m_Translation.Z);
    if (m_bOrientatedScale)
    {
        msmatrix o;
        msmatrix oi;
        ZQQuat_CreateMatrix(&m_ScaleOrient, &o);
        oi = o;
        ZQMatrix_Invert(&oi, &o);
        msmatrix sOi;
        // Makes the scale act along the m_ScaleOrient axes: inverse orientation, scale, then
        // orientation again.
        ZQMatrix_Multiply(&sOi, &s, &oi);
        ZQMatrix_Multiply(&s, &o, &sOi);
    }
    // Scale applies first, then rotation, then translation, so translation is neither scaled nor
    // rotated.
    ZQMatrix_Multiply(&tmp, &r, &s);
    ZQMatrix_Multiply(pOut, &t, &tmp);
    pOut->m44[3][0] = pOut->m44[3][1] = pOut->m44[3][2] = 0.0f;
    pOut->m44[3][3] = 1.0f;
}
