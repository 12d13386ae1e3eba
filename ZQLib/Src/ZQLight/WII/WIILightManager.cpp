/*
 * Turns the scene's lights into hardware lights and colour-channel settings through the GX
 * library. A light is first converted by AddLight into a world-space slot; Apply later moves the
 * filled slots into view space with the current camera, loads them and programs the channels. Both
 * Apply and DisableLights skip their work when the remembered state already matches, so the dirty
 * and enabled flags decide what reaches the hardware. AddLight does not raise the dirty flag: call
 * Reset first, then AddLight per light, then Apply.
 */
#include "ZQLight/WIILightManager.h"

#include "Platform/MTX/MTX.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/ZQLight.h"

#include <cstring>

namespace
{
// Light i always uses hardware light i.
const GXLightID gs_LightIDTable[8] = {GX_LIGHT0, GX_LIGHT1, GX_LIGHT2, GX_LIGHT3,
                                      GX_LIGHT4, GX_LIGHT5, GX_LIGHT6, GX_LIGHT7};

// trunc(255 x component), clamped; the clamp comes first so that no out-of-range float is converted.
uint8_t ToByte(float f)
{
    const float v = 255.0f * f;
    // Written as a negated test so that NaN also gives 0. For example, 0.5 becomes 127.5 and is
    // cut to 127.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v);
}

// The source alpha is ignored; the result is always opaque.
GXColor ConvertColour(const tZQLight::tColour& c)
{
    return {ToByte(c.m_R), ToByte(c.m_G), ToByte(c.m_B), 255};
}

// Scales one ambient component with the same clamping: 16 at a multiplier of 1.5 gives 24, and at
// 20 it stops at 255.
uint8_t Scale(uint8_t component, float multiplier)
{
    const float v = static_cast<float>(component) * multiplier;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v);
}
} // namespace

void tWIILightManager::tLight::Reset()
{
    m_pZQLight = nullptr;
    for (int i = 0; i < 3; ++i)
        m_Position[i] = m_Direction[i] = 0.0f;
    m_Diffuse = {0, 0, 0, 0};
    m_AttCutOffAngle = 0.0f;
    m_AttSpotFn = GX_SP_OFF;
    // Factors 1, 0, 0 make the distance divisor 1 everywhere. AddLight relies on this for
    // directional lights, whose factors it never sets.
    m_K0 = 1.0f;
    m_K1 = 0.0f;
    m_K2 = 0.0f;
    std::memset(&m_LightObj, 0, sizeof m_LightObj);
}

void tWIILightManager::tLight::SetPosition(const zqvector& Position)
{
    m_Position[0] = Position.X;
    m_Position[1] = Position.Y;
    m_Position[2] = Position.Z;
}

void tWIILightManager::tLight::SetDirection(const zqvector& Direction)
{
    m_Direction[0] = Direction.X;
    m_Direction[1] = Direction.Y;
    m_Direction[2] = Direction.Z;
}

void tWIILightManager::tLight::SetAttenuationSpot(float CutOffAngle, GXSpotFn SpotFn)
{
    m_AttCutOffAngle = CutOffAngle;
    m_AttSpotFn = SpotFn;
}

void tWIILightManager::tLight::SetAttenuationDist(float k0, float k1, float k2)
{
    m_K0 = k0;
    m_K1 = k1;
    m_K2 = k2;
}

// Needs the slot's source light still alive, because the type is read from it here rather than
// stored.
void tWIILightManager::tLight::Apply(const msmatrix* pView, const msmatrix* pNormalMtx, int32_t Index,
                                     const zqvector* pObjPos)
{
    const zqvector worldPosition(m_Position[0], m_Position[1], m_Position[2]);
    zqvector position(0.0f);
    ZQVector_TransformCoord(&position, &worldPosition, pView);

    const int32_t type = m_pZQLight ? m_pZQLight->GetLightType() : -1;
    zqvector d(0.0f);
    bool haveDirection = true;
    if (type == tZQLight::POSITION)
    {
        // Towards the object, so that the light's angle term (unused without a spot) has a direction.
        zqvector toObject(0.0f);
        ZQVector_Sub(&toObject, pObjPos, &worldPosition);
        // With the object at the light, normalising would divide by almost zero, so a fixed
        // direction is used. A light at (0, 10, 0) and an object at the origin give (0, -10, 0),
        // normalised to (0, -1, 0).
        if (ZQVector_LengthSquared(&toObject) > 1e-05f)
            ZQVector_Normalise(&toObject);
        else
            toObject = zqvector(0.0f, 0.0f, -1.0f);
        ZQVector_TransformNorm(&d, &toObject, pNormalMtx);
    }
    else if (type == tZQLight::DIRECTION || type == tZQLight::SPOT)
    {
        const zqvector direction(m_Direction[0], m_Direction[1], m_Direction[2]);
        ZQVector_TransformNorm(&d, &direction, pNormalMtx);
        // A direction of nearly zero length is passed on as it is, since it cannot be normalised.
        if (ZQVector_LengthSquared(&d) > 1e-05f)
            ZQVector_Normalise(&d);
    }
    else
    {
        ZQASSERTF(false, ("Invalid m_pZQLight->GetType() (%d)", static_cast<int>(type)));
        haveDirection = false;
    }

    if (haveDirection)
        GXInitLightDir(&m_LightObj, d.X, d.Y, d.Z);
    // The GXInit calls only fill m_LightObj; nothing reaches the hardware until the load at the
    // end. The mask there keeps the table index within 0 to 7.
    GXInitLightPos(&m_LightObj, position.X, position.Y, position.Z);
    GXInitLightColor(&m_LightObj, m_Diffuse);
    GXInitLightSpot(&m_LightObj, m_AttCutOffAngle, m_AttSpotFn);
    GXInitLightAttnK(&m_LightObj, m_K0, m_K1, m_K2);
    GXLoadLightObjImm(&m_LightObj, gs_LightIDTable[Index & 7]);
}

tWIILightManager& tWIILightManager::Get()
{
    static tWIILightManager s_Manager;
    return s_Manager;
}

// The multiplier starts at 0, so the ambient is black until SetMultiplier is called.
tWIILightManager::tWIILightManager() : m_Ambient{0x10, 0x10, 0x10, 0x00}, m_Multiplier(0.0f)
{
    Reset();
}

void tWIILightManager::Reset()
{
    m_bDirty = true;
    m_bEnabled = false;
    m_MaterialSourceDiffuse = GX_SRC_REG;
    m_MaterialSourceSpecular = GX_SRC_REG;
    m_LightMask1 = 0;
    m_LightMask2 = 0;
    // Old slots keep their contents; the zero count puts them out of use, and AddLight resets a
    // slot before filling it.
    m_NumLights = 0;
    m_pFirstSpecularLight = nullptr;
}

void tWIILightManager::SetDirty()
{
    Get().m_bDirty = true;
}

void tWIILightManager::AddLight(tZQLight* pZQLight)
{
    ZQASSERT(m_NumLights < MAX_LIGHTS, "tWIILightManager : Too many lights!");
    // Tested again besides the assertion, so that a full table or a null light is refused without
    // writing past m_Lights.
    if (m_NumLights >= MAX_LIGHTS || !pZQLight)
        return;
    tLight& light = m_Lights[m_NumLights];
    light.Reset();
    light.SetZQLight(pZQLight);
    const zqvector position = pZQLight->GetPosition();
    const zqvector direction = pZQLight->GetDirection();
    switch (pZQLight->GetLightType())
    {
    case tZQLight::DIRECTION:
    {
        // Infinitely far away against its direction.
        zqvector far(0.0f);
        // Hardware lights shine from a point, so a huge distance makes the rays practically
        // parallel: direction (0, -1, 0) puts the light at about (0, 1e18, 0).
        ZQVector_Scale(&far, &direction, -1.0e18f);
        light.SetDirection(direction);
        light.SetPosition(far);
        break;
    }
    case tZQLight::POSITION:
        light.SetPosition(position);
        light.SetDirection(direction);
        light.SetAttenuationDist(pZQLight->GetConstantAttenuation(), pZQLight->GetLinearAttenuation(),
                                 pZQLight->GetQuadraticAttenuation());
        break;
    case tZQLight::SPOT:
        light.SetPosition(position);
        light.SetDirection(direction);
        // Converts 4096ths of a turn to degrees: 512 becomes 45. The cone's falloff is always
        // GX_SP_COS2; the light's own exponent is not read.
        light.SetAttenuationSpot(static_cast<float>(pZQLight->GetSpotCutOff()) * 360.0f / 4096.0f, GX_SP_COS2);
        light.SetAttenuationDist(pZQLight->GetConstantAttenuation(), pZQLight->GetLinearAttenuation(),
                                 pZQLight->GetQuadraticAttenuation());
        break;
    default:
        ZQASSERTF(false, ("Invalid pZQLight->GetLightType() (%d)", static_cast<int>(pZQLight->GetLightType())));
        // The count has not been raised, so the next light added takes this slot again.
        light.Reset();
        return;
    }
    light.SetDiffuse(ConvertColour(pZQLight->GetDiffuse()));
    // The first light added with a non-black specular colour wins; later ones do not replace it
    // until Reset.
    if (!m_pFirstSpecularLight)
    {
        const tZQLight::tColour& s = pZQLight->GetSpecular();
        if (s.m_R != 0.0f || s.m_G != 0.0f || s.m_B != 0.0f)
            m_pFirstSpecularLight = pZQLight;
    }
    ++m_NumLights;
}

// Only the flags and the two material sources are compared. A change of camera, object position,
// ambient or multiplier alone is not sent until SetDirty or Reset is called.
void tWIILightManager::Apply(GXColorSrc MaterialSourceDiffuse, GXColorSrc MaterialSourceSpecular,
                             const zqvector* pObjPos)
{
    if (!m_bDirty && m_bEnabled && MaterialSourceDiffuse == m_MaterialSourceDiffuse &&
        MaterialSourceSpecular == m_MaterialSourceSpecular)
        return;
    // When just a material source differs, the loaded lights and their mask are still valid and
    // only the channels are programmed again.
    if (m_bDirty || !m_bEnabled)
    {
        const msmatrix& view = ZQCamera_GetCurrent()->MSCamera.ViewMatrix;
        msmatrix normal = view;
        // Directions need the inverse transpose to stay correct if the view scales; for a pure
        // rotation and translation it turns them just as the view does.
        C_MTXInvXpose(view.m34, normal.m34);
        m_LightMask1 = 0;
        m_LightMask2 = 0;
        const zqvector origin(0.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < m_NumLights; ++i)
        {
            m_Lights[i].Apply(&view, &normal, i, pObjPos ? pObjPos : &origin);
            // Collects one bit per loaded light, so three lights give 7. With no lights the mask
            // is 0 and the first channel shows ambient only.
            m_LightMask1 |= gs_LightIDTable[i];
        }
    }
    const GXColor ambient = {Scale(m_Ambient.r, m_Multiplier), Scale(m_Ambient.g, m_Multiplier),
                             Scale(m_Ambient.b, m_Multiplier), Scale(m_Ambient.a, m_Multiplier)};
    GXSetNumChans(2);
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, MaterialSourceDiffuse, m_LightMask1, GX_DF_CLAMP, GX_AF_SPOT);
    // Enabled with no lights and a black ambient, this channel gives black whatever its material
    // source.
    GXSetChanCtrl(GX_COLOR1, GX_TRUE, GX_SRC_REG, MaterialSourceSpecular, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    // With lighting off, alpha passes straight from the material source, so the ambient's alpha
    // has no effect.
    GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, MaterialSourceDiffuse, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA1, GX_FALSE, GX_SRC_REG, MaterialSourceSpecular, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, ambient);
    GXSetChanAmbColor(GX_COLOR1A1, {0, 0, 0, 0});
    m_bDirty = false;
    m_bEnabled = true;
    m_MaterialSourceDiffuse = MaterialSourceDiffuse;
    m_MaterialSourceSpecular = MaterialSourceSpecular;
}

// Leaves the light slots and mask alone. Clearing the dirty flag loses no pending light change,
// because Apply reloads the lights whenever lighting was disabled.
void tWIILightManager::DisableLights(GXColorSrc MaterialSourceDiffuse)
{
    if (!m_bDirty && !m_bEnabled && MaterialSourceDiffuse == m_MaterialSourceDiffuse)
        return;
    GXSetNumChans(1);
    // Sets colour and alpha together; with lighting off, both are the material's own values.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, MaterialSourceDiffuse, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, {0, 0, 0, 0});
    m_bDirty = false;
    m_bEnabled = false;
    m_MaterialSourceDiffuse = MaterialSourceDiffuse;
}
