// Models as the texture-environment state object reads them: a flag word, the bound's centre and the current
// world matrix.
//
// PROVISIONAL: models come with the models and animation. Until then this header holds the least the rendering
// core reads of them, settable by whoever makes one; the model module replaces it.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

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

  private:
    tBounds m_Bounds;
    msmatrix m_Matrix;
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

  private:
    uint32_t m_Flags = 0;
};
