// Materials as the rendering core reads them: the flag word, the specular colour and shininess, and the blend of a
// material layer.
//
// PROVISIONAL: materials come with the materials and scene graph. Until then this header holds the least the
// texture-environment state object reads of them; the material module replaces it.
#pragma once

#include <cstdint>

// How a material layer is combined with the result before it.
struct tMaterialBlend
{
    enum tBlendType : int32_t
    {
        BLEND_NONE = 0,
        BLEND_ADDITIVE = 1,
        BLEND_SUBTRACTIVE = 2,
        BLEND_AVERAGED = 3,
        BLEND_BLENDED = 4,
        BLEND_LIGHTMAP = 5,
        BLEND_MODULATEADD = 6,
        BLEND_MODULATE = 7,
    };

    int32_t m_BlendType = BLEND_NONE;
    float m_BlendValue = 0.0f; // 0 to 1 for BLEND_BLENDED
};

class tZQMaterial
{
  public:
    enum : uint16_t
    {
        FLAG_NO_DEPTH_TEST = 8,
    };

    virtual ~tZQMaterial() = default;

    uint16_t GetFlags() const { return m_Flags; }
    void SetFlags(long Flags) { m_Flags = static_cast<uint16_t>(Flags); }
    // 0xRRGGBBAA; a non-zero red, green or blue turns the specular highlight on.
    uint32_t GetSpecular() const { return m_Specular; }
    virtual void SetSpecular(unsigned long Specular) { m_Specular = static_cast<uint32_t>(Specular); }
    float GetShininess() const { return m_Shininess; }
    void SetShininess(float Shininess) { m_Shininess = Shininess; }

  private:
    uint16_t m_Flags = 0;
    uint32_t m_Specular = 0;
    float m_Shininess = 0.0f;
};

class tWIIMaterial : public tZQMaterial
{
};
