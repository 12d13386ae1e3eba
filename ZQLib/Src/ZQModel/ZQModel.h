// Models as the texture-environment state object and the materials read them: a flag word, the bound's centre, the
// current world matrix, the model flags and alpha, the lights that shadow it and the shadow quality.
//
// PROVISIONAL: models come with the models and animation. Until then this header holds the least the rendering
// core reads of them, settable by whoever makes one; the model module replaces it.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tWIILight;

class tZQModel
{
  public:
    class tBounds
    {
      public:
        const zqvector& GetCentre() const { return m_Centre; }
        zqvector m_Centre{0.0f, 0.0f, 0.0f, 0.0f};
    };

    tZQModel()
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m_Matrix.m44[r][c] = r == c ? 1.0f : 0.0f;
    }
    virtual ~tZQModel() = default;

    const tBounds* GetBound() const { return &m_Bounds; }
    tBounds* GetBound() { return &m_Bounds; }
    // The first entry of the matrix stack: the model's current world matrix.
    msmatrix* GetMatrixStack() { return &m_Matrix; }
    const msmatrix* GetMatrixStack() const { return &m_Matrix; }

    enum : uint32_t
    {
        MODELFLAG_INSTANCE_COLOUR = 0x4000, // the model has an instance colour
    };
    uint32_t GetModelFlags() const { return m_ModelFlags; }
    void SetModelFlags(uint32_t Flags) { m_ModelFlags = Flags; }
    // 0 to 255.
    long GetAlpha() const { return m_Alpha; }
    void SetAlpha(long Alpha) { m_Alpha = Alpha; }

    // How far shadows go (3: lights shadow a model even when they have no occluders).
    static long GetShadowQuality() { return s_ShadowQuality; }
    static void SetShadowQuality(long Quality) { s_ShadowQuality = Quality; }

  private:
    tBounds m_Bounds;
    msmatrix m_Matrix;
    uint32_t m_ModelFlags = 0;
    long m_Alpha = 255;
    static inline long s_ShadowQuality = 0;
};

class tWIIModel : public tZQModel
{
  public:
    enum : uint32_t
    {
        FLAG_NO_DEPTH_TEST = 4,
        FLAG_NO_DEPTH_WRITE = 8,
    };

    // True when any of the given bits is set.
    bool FlagIsSet(uint32_t Flag) const { return (m_Flags & Flag) != 0; }
    void SetFlags(uint32_t Flags) { m_Flags = Flags; }

    // The lights that shadow the model (up to 2).
    struct tLightInfo
    {
        tWIILight* pLight;
        float Range;
        float Intensity;
    };
    static constexpr long MAX_LIGHTS = 2;
    long GetNumLights() const { return m_NumLights; }
    tWIILight* GetLight(long i) const { return i >= 0 && i < m_NumLights ? m_pLights[i].pLight : nullptr; }
    // Up to MAX_LIGHTS of them are kept.
    void SetLights(const tLightInfo* pLights, long Count)
    {
        m_NumLights = Count < 0 ? 0 : (Count > MAX_LIGHTS ? MAX_LIGHTS : Count);
        for (long i = 0; i < m_NumLights; ++i)
            m_pLights[i] = pLights[i];
    }

  private:
    uint32_t m_Flags = 0;
    long m_NumLights = 0;
    tLightInfo m_pLights[MAX_LIGHTS] = {};
};
