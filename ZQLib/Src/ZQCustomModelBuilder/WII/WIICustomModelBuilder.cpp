// The console half of the composite model builder.
#include "ZQCustomModelBuilder/WIICustomModelBuilder.h"

#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <vector>

// Draws textured materials, optionally recoloured through a colour ramp, into a render target and
// turns the result into a compressed bitmap. The class adds no data members, so everything passes
// through the component, material and bitmaps it is given. For a colour map, the ramp is built
// from the component's colours and left in pLookup, and the material gets its effect. The pass is
// then reprogrammed to index the ramp, which needs both pLookup and a first pass to exist.
// Rendering and the compressed copy come last.
tZQCustomModelBuilder* tZQCustomModelBuilder::Create(unsigned long Flags, long Line, const char* File)
{
    return new (static_cast<uint32_t>(Flags), static_cast<int32_t>(Line), File) tWIICustomModelBuilder;
}

bool tWIICustomModelBuilder::AddEffect(tZQCMBTextureComponent* pTex, const char** pszAssetName,
                                       tZQMaterial* pMaterial)
{
    pMaterial->SetDiffuse(0xFFFFFFFFu);
    if ((pTex->iFlagOptions & TEX_TINT) != 0)
        pMaterial->SetDiffuse(pTex->parameters.rgbaTintColour);
    const long streams[2] = {tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
    // A colour map uses two texture maps, so pszAssetName must then hold two names; otherwise one
    // is enough.
    const long maps = (pTex->iFlagOptions & TEX_COLOUR_MAP) != 0 ? 2 : 1;
    pMaterial->AddEffect("//Corvane/textured", maps, pszAssetName, streams, nullptr);
    return true;
}

bool tWIICustomModelBuilder::SetEffectConstants(tZQCMBTextureComponent* pTex, tZQMaterial* pMaterial)
{
    tWIIMaterial* pWii = static_cast<tWIIMaterial*>(pMaterial);
    if ((pTex->iFlagOptions & TEX_COLOUR_MAP) != 0)
    {
        tTEV* pPass = pWii->GetNumPasses() > 0 ? pWii->GetPass(0) : nullptr;
        // Only a colour map needs a pass to reprogram; without one, a material with no passes
        // still succeeds.
        if (pPass == nullptr)
            return false;
        // Each texel's intensity (its alpha) picks its colour from the lookup ramp, which then multiplies the
        // texel's colour.
        pPass->Reset(true);
        tTEV::tStage* pLookupStage = pPass->AddStage();
        tTEV::tStage* pTextureStage = pPass->AddStage();
        tTEV::tIndirectStage* pIndirect = pPass->AddIndirectStage();
        tTEV::tIndirectMatrix* pMatrix = pPass->AddIndirectMatrix();
        if (pLookupStage == nullptr || pTextureStage == nullptr || pIndirect == nullptr || pMatrix == nullptr)
            return false;
        // The order matters: the stages below read the component's texture as map 0 and the ramp
        // as map 1.
        pPass->AddTexture(static_cast<tWIIBitmap*>(pTex->pTexture));
        pPass->AddTexture(static_cast<tWIIBitmap*>(pTex->pLookup));
        pPass->AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
        // The 0.5 is scaled by 2 to the power 1, giving a factor of 1, so an alpha of 200 moves
        // the lookup 200 texels along S. The zero second row keeps T still.
        const float offset[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        pMatrix->SetParams(offset, 1);
        pIndirect->SetIndTexOrder(GX_TEXCOORD0, GX_TEXMAP0);
        pIndirect->SetIndTexCoordScale(GX_ITS_1, GX_ITS_1);
        // Wrapping to 0 drops the ordinary coordinate, leaving the alpha offset alone to address
        // the ramp. With no bias, alpha 0 to 255 maps onto texels 0 to 255, which is why the ramp
        // is 256 wide.
        pIndirect->SetTevIndirect(GX_TEVSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_0, GX_ITW_0, GX_ITW_0, GX_FALSE, GX_FALSE,
                                  GX_ITBA_OFF);

        pLookupStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
        pLookupStage->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        pLookupStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        pLookupStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        pLookupStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);

        pTextureStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        // The combiner computes d + (1 - c) * a + c * b, so with a and d zero this is the ramp
        // colour times the texel colour.
        pTextureStage->SetTevColorIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
        // Output alpha is the ramp entry's alpha, since the texel's own alpha has served as the
        // index.
        pTextureStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        pTextureStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        pTextureStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    // Applies to every pass, colour map or not: without alpha writes the drawn alpha would not
    // reach the render target.
    for (long i = 0; i < pWii->GetNumPasses(); ++i)
        if (tTEV* pPass = pWii->GetPass(i))
            pPass->SetAlphaUpdate(GX_TRUE);
    tTEV::SetDirty();
    return true;
}

bool tWIICustomModelBuilder::RenderToTexture(tZQMaterial* pSrcMaterial, tZQBitmap* pRenderTarget)
{
    ZQScreen_SetRenderBuffer(pRenderTarget);
    ZQ2D_Clear(0, 15);
    pSrcMaterial->Render(0.0f, 0.0f, static_cast<float>(pRenderTarget->GetWidth()),
                         static_cast<float>(pRenderTarget->GetHeight()));
    // Called while the target is still the render buffer; the null below then unbinds it.
    ZQScreen_RenderBufferReady();
    ZQScreen_SetRenderBuffer(nullptr);
    return true;
}

tZQBitmap* tWIICustomModelBuilder::CreateFromRenderBuffer(const char* szAssetName, tZQBitmap* pRenderBuffer)
{
    tWIIBitmap* pSource = static_cast<tWIIBitmap*>(pRenderBuffer);
    // The pixels are handed on as they lie, already in the RGBA8 tiling, so any other format would
    // be misread.
    if (pSource == nullptr || pSource->GetImageData() == nullptr || pSource->GetImageFormat() != GX_TF_RGBA8)
        return nullptr;
    tZQBitmap* pBitmap = tZQBitmap::CreateBitmap(
        szAssetName, static_cast<unsigned long>(pSource->GetWidth()), static_cast<unsigned long>(pSource->GetHeight()),
        BITMAP_NORMAL, tZQBitmap::BTYPE_8888, pSource->GetImageData(), nullptr, 0, 0);
    if (pBitmap != nullptr)
        static_cast<tWIIBitmap*>(pBitmap)->Compress();
    return pBitmap;
}

long tWIICustomModelBuilder::LookupColourIndex(long u, long nColours)
{
    // Splits the 256 texels into nearly equal bands. With 4 colours, u = 62 gives 252 / 256 = 0
    // and u = 63 gives 1; u = 255 gives 4, which the minimum brings back to 3.
    return std::min(((u + 1) * nColours) / 256, nColours - 1);
}

bool tWIICustomModelBuilder::CreateLookupTexture(tZQCMBTextureComponent* pTex, const char* szAssetName)
{
    // An existing lookup is kept even if the colours have changed since; pLookup must be null for
    // a rebuild.
    if (pTex->pLookup != nullptr)
        return true;
    const long n = pTex->parameters.colourMap.nColours;
    const uint32_t* pColours = pTex->parameters.colourMap.rgbaColour;
    // Zero colours would make LookupColourIndex return -1 and read before the array.
    if (n < 1 || pColours == nullptr)
        return false;
    std::vector<char> source(static_cast<size_t>(LOOKUP_WIDTH * LOOKUP_HEIGHT * 4));
    // All four rows are identical; four is the height of one tile, the least SwizzleRGBA8888 can
    // write.
    for (long v = 0; v < LOOKUP_HEIGHT; ++v)
    {
        for (long u = 0; u < LOOKUP_WIDTH; ++u)
        {
            const uint32_t c = pColours[LookupColourIndex(u, n)];
            char* p = &source[static_cast<size_t>((v * LOOKUP_WIDTH + u) * 4)];
            // Lowest byte first, so 0x11223344 is stored as 44 33 22 11: alpha, blue, green, red.
            p[0] = static_cast<char>(c & 0xFF);
            p[1] = static_cast<char>((c >> 8) & 0xFF);
            p[2] = static_cast<char>((c >> 16) & 0xFF);
            p[3] = static_cast<char>((c >> 24) & 0xFF);
        }
    }
    std::vector<char> tiled(source.size());
    SwizzleRGBA8888(source.data(), tiled.data(), LOOKUP_WIDTH, LOOKUP_HEIGHT);
    pTex->pLookup = tZQBitmap::CreateBitmap(szAssetName, LOOKUP_WIDTH, LOOKUP_HEIGHT, BITMAP_NORMAL,
                                            tZQBitmap::BTYPE_8888, tiled.data(), nullptr, 0, 0);
    return pTex->pLookup != nullptr;
}

void tWIICustomModelBuilder::SwizzleRGBA8888(char* pSource, char* pDest, long width, long height)
{
    char* pOut = pDest;
    // Only whole tiles are written, so rows or columns beyond the last multiple of 4 would be
    // dropped. The two buffers must not overlap, as output order differs from input order.
    for (long ty = 0; ty + 4 <= height; ty += 4)
    {
        for (long tx = 0; tx + 4 <= width; tx += 4)
        {
            // (alpha, red) pairs, then (green, blue) pairs, of the tile's 16 texels in row order.
            for (long y = 0; y < 4; ++y)
            {
                for (long x = 0; x < 4; ++x)
                {
                    const char* p = pSource + ((ty + y) * width + tx + x) * 4;
                    // In a 256-wide image, texel (5, 2) lies in the second tile with k = 2 * 4 + 1
                    // = 9. Its alpha and red go to bytes 64 + 18 and 64 + 19, its green and blue
                    // 32 bytes later.
                    const long k = y * 4 + x;
                    pOut[2 * k] = p[0];
                    pOut[2 * k + 1] = p[3];
                    pOut[32 + 2 * k] = p[2];
                    pOut[32 + 2 * k + 1] = p[1];
                }
            }
            pOut += 64;
        }
    }
}
