// The console's composite model builder: textured effects over "//Corvane/textured", the colour-map lookup drawn
// through an indirect stage, the bake drawn into a 32-bit render target and compressed to DXT1, and the lookup
// textures tiled in the graphics processor's RGBA8 layout. Main thread only (it draws).
#pragma once

#include "ZQCustomModelBuilder/ZQCustomModelBuilder.h"

class tWIICustomModelBuilder : public tZQCustomModelBuilder
{
  public:
    // Lookup textures are this wide and high.
    static constexpr long LOOKUP_WIDTH = 256;
    static constexpr long LOOKUP_HEIGHT = 4;

    bool AddEffect(tZQCMBTextureComponent* pTex, const char** pszAssetName, tZQMaterial* pMaterial) override;
    bool SetEffectConstants(tZQCMBTextureComponent* pTex, tZQMaterial* pMaterial) override;
    bool RenderToTexture(tZQMaterial* pSrcMaterial, tZQBitmap* pRenderTarget) override;
    // A DXT1 copy of the render buffer, with its creation reference; null when it cannot be made.
    tZQBitmap* CreateFromRenderBuffer(const char* szAssetName, tZQBitmap* pRenderBuffer) override;
    bool CreateLookupTexture(tZQCMBTextureComponent* pTex, const char* szAssetName) override;

    // The lookup ramp's colour index for texel u (0 to 255) of a map of nColours (at least 1).
    static long LookupColourIndex(long u, long nColours);
    // Source texels of 4 bytes (alpha, blue, green, red) into the RGBA8 tiling: per 4 x 4 tile, left to right and
    // top to bottom, 16 (alpha, red) pairs in row order, then 16 (green, blue) pairs. Width and height are
    // multiples of 4.
    static void SwizzleRGBA8888(char* pSource, char* pDest, long width, long height);
};
