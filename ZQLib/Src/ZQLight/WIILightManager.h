// The single owner of the graphics processor's colour channels and of the hardware lights, of which it uses four:
// the scene's light selection (tZQLight::SetLights) fills it for the object about to be drawn, Apply programs the
// lights in view space and the two colour channels with the scaled global ambient, DisableLights switches
// lighting off for unlit drawing. The hardware state is cached: code that changes channels or lights behind the
// manager calls SetDirty. Main thread only.
#pragma once

#include "Platform/GX/GX.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQLight;

class tWIILightManager
{
  public:
    static constexpr int32_t MAX_LIGHTS = 4;

    class tLight
    {
      public:
        tLight() { Reset(); }
        void Reset();
        void SetZQLight(tZQLight* pZQLight) { m_pZQLight = pZQLight; }
        void SetPosition(const zqvector& Position);
        void SetDirection(const zqvector& Direction);
        void SetDiffuse(GXColor Diffuse) { m_Diffuse = Diffuse; }
        void SetAttenuationSpot(float CutOffAngle, GXSpotFn SpotFn);
        void SetAttenuationDist(float k0, float k1, float k2);
        // Loads the light as hardware light Index, in view space, for an object at pObjPos (world).
        void Apply(const msmatrix* pView, const msmatrix* pNormalMtx, int32_t Index, const zqvector* pObjPos);

        tZQLight* GetZQLight() const { return m_pZQLight; }
        const float* GetPosition() const { return m_Position; }
        const float* GetDirection() const { return m_Direction; }
        GXColor GetDiffuse() const { return m_Diffuse; }
        float GetCutOffAngle() const { return m_AttCutOffAngle; }
        GXSpotFn GetSpotFn() const { return m_AttSpotFn; }
        float GetK0() const { return m_K0; }
        float GetK1() const { return m_K1; }
        float GetK2() const { return m_K2; }

      private:
        tZQLight* m_pZQLight;
        float m_Position[3];  // world
        float m_Direction[3]; // world
        GXColor m_Diffuse;
        float m_AttCutOffAngle; // degrees
        GXSpotFn m_AttSpotFn;
        float m_K0, m_K1, m_K2;
        GXLightObj m_LightObj;
    };

    static tWIILightManager& Get();

    tWIILightManager();
    // Dirty, disabled, no lights, both material sources the register; the ambient and multiplier stay.
    void Reset();
    static void SetDirty();

    // Converts one light for the hardware; a fifth light, or a light of no known type, is refused (and reported
    // in the development build), leaving the lights already held.
    void AddLight(tZQLight* pZQLight);
    // Programs the channels, and the lights when they changed or lighting was off, for an object at pObjPos.
    void Apply(GXColorSrc MaterialSourceDiffuse, GXColorSrc MaterialSourceSpecular, const zqvector* pObjPos);
    // One unlit channel whose material colour comes from MaterialSourceDiffuse.
    void DisableLights(GXColorSrc MaterialSourceDiffuse);

    tZQLight* GetFirstSpecularLight() const { return m_pFirstSpecularLight; }
    void SetAmbient(GXColor Ambient) { m_Ambient = Ambient; }
    GXColor GetAmbient() const { return m_Ambient; }
    void SetMultiplier(float Multiplier) { m_Multiplier = Multiplier; }
    float GetMultiplier() const { return m_Multiplier; }

    int32_t GetNumLights() const { return m_NumLights; }
    const tLight& GetLight(int32_t Index) const { return m_Lights[Index]; }
    uint32_t GetLightMask() const { return m_LightMask1; }
    bool IsDirty() const { return m_bDirty; }
    bool IsEnabled() const { return m_bEnabled; }

  private:
    bool m_bDirty;
    bool m_bEnabled;
    GXColor m_Ambient;
    float m_Multiplier;
    GXColorSrc m_MaterialSourceDiffuse;
    GXColorSrc m_MaterialSourceSpecular;
    uint32_t m_LightMask1;
    uint32_t m_LightMask2;
    int32_t m_NumLights;
    tLight m_Lights[MAX_LIGHTS];
    tZQLight* m_pFirstSpecularLight;
};
