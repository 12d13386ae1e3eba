// The post-process set-ups drawn on the headless graphics device: reading keeps twice what is above the threshold,
// writing sums 8 taps (the first plus the others weighted) and blends the sum by a quarter of 0.85, plotting adds
// the texture onto the frame; the depth of field mixes the sharp and the blurred frame by the focus ramp's value
// at each pixel's depth. These tests need the headless device (EGL, Mesa): without it they fail.
#include "ZQPostProcess/ZQPostProcess.h"

#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<tGXHostDevice> s_Device;

class PostProcess : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_Device)
        {
            std::string error;
            s_Device = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_Device) << "the headless graphics device is needed: " << error;
        }
        GXHost_SetDevice(s_Device.get());
        SCHost_Reset();
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        tWIIBitmap::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        ZQScreen_Initialise(false);
        // The graphics library starts afresh with each test: the light manager's cached channels are gone.
        tWIILightManager::SetDirty();
        MSPostProcess_Initialise();
    }
    void TearDown() override
    {
        if (m_pTexture != nullptr)
            m_pTexture->Release();
        for (tWIIBitmap* p : m_Extra)
            p->Release();
        MSScreenHost_Shutdown();
        SCHost_Reset();
        VIHost_SetPaced(true);
        GXHost_SetDevice(nullptr);
    }

    // An 8 x 8 texture of one colour (0xRRGGBBAA).
    tWIIBitmap* Texture(uint32_t rgba)
    {
        // RGBA8 tiles of 4 x 4 texels: 32 bytes of alpha-red pairs, then 32 of green-blue pairs.
        std::vector<uint8_t> texels(8 * 8 * 4);
        for (size_t tile = 0; tile < 4; ++tile)
            for (size_t i = 0; i < 16; ++i)
            {
                uint8_t* t = &texels[tile * 64];
                t[2 * i] = static_cast<uint8_t>(rgba);
                t[2 * i + 1] = static_cast<uint8_t>(rgba >> 24);
                t[32 + 2 * i] = static_cast<uint8_t>(rgba >> 16);
                t[32 + 2 * i + 1] = static_cast<uint8_t>(rgba >> 8);
            }
        m_pTexture =
            tWIIBitmap::CreateBitmap("//PostProcess/Texture", 8, 8, GX_TF_RGBA8, false, texels.data(), nullptr);
        return m_pTexture;
    }

    // The whole screen drawn through the set-up, in white, every coordinate set spanning the texture.
    static void Draw(tTEV& rTev, tWIIBitmap* pTexture, int numCoords)
    {
        rTev.SetTexture(0, pTexture);
        rTev.Apply();
        tWIILightManager::Get().DisableLights(GX_SRC_REG);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
        MSScreen_Set2D(false, true);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        for (int i = 0; i < numCoords; ++i)
        {
            const auto attr = static_cast<GXAttr>(GX_VA_TEX0 + i);
            GXSetVtxDesc(attr, GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT0, attr, GX_TEX_ST, GX_F32, 0);
        }
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
        const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {640, 480, 1, 1}, {0, 480, 0, 1}};
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (const auto& c : corners)
        {
            GXPosition2f32(c[0], c[1]);
            for (int i = 0; i < numCoords; ++i)
                GXTexCoord2f32(c[2], c[3]);
        }
        GXEnd();
    }

    static void Clear(uint32_t rgba)
    {
        ZQScreen_Clear(rgba, 15, 15);
        ZQScreen_Ready(); // the copy clears the embedded buffer to the clear colour
    }

    static uint32_t PeekRgb()
    {
        uint32_t argb = 0;
        GXPeekARGB(320, 240, &argb);
        return argb & 0xFFFFFF;
    }

    // An 8-bit intensity texture whose texel (x, y) is value(x) (tiles of 8 x 4 texels, rows of 8 bytes).
    tWIIBitmap* Intensity(const char* pName, int width, int height, uint8_t (*value)(int x))
    {
        std::vector<uint8_t> texels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t tile = static_cast<size_t>(y / 4) * (width / 8) + x / 8;
                texels[tile * 32 + (y % 4) * 8 + x % 8] = value(x);
            }
        tWIIBitmap* pBitmap = tWIIBitmap::CreateBitmap(pName, width, height, GX_TF_I8, false, texels.data(), nullptr);
        m_Extra.push_back(pBitmap);
        return pBitmap;
    }

    tWIIBitmap* m_pTexture = nullptr;
    std::vector<tWIIBitmap*> m_Extra;
};

TEST_F(PostProcess, BloomReadKeepsTwiceWhatIsAboveTheThreshold)
{
    tTEV* pRead = MSPostProcess_GetPreset(MSPOSTPROCESS_BLOOM_READ);
    ASSERT_NE(pRead, nullptr);
    ASSERT_TRUE(pRead->SetKonstant32(GXColor{0x40, 0x40, 0x40, 0}, GX_TEV_KCSEL_K0));
    Clear(0x000000FF);
    Draw(*pRead, Texture(0xA06030FF), 1);
    const uint32_t rgb = PeekRgb();
    EXPECT_NEAR(static_cast<double>(rgb >> 16), 0xC0, 2) << "2 x (0xA0 - 0x40)";
    EXPECT_NEAR(static_cast<double>((rgb >> 8) & 0xFF), 0x40, 2) << "2 x (0x60 - 0x40)";
    EXPECT_EQ(rgb & 0xFF, 0u) << "below the threshold: nothing";
}

TEST_F(PostProcess, BloomWriteSumsItsTapsAndBlendsAQuarterOfEightyFivePercent)
{
    tTEV* pWrite = MSPostProcess_GetPreset(MSPOSTPROCESS_BLOOM_WRITE);
    ASSERT_NE(pWrite, nullptr);
    EXPECT_EQ(pWrite->GetNumStages(), MSPOSTPROCESS_BLOOM_TAPS);
    EXPECT_EQ(pWrite->GetNumTexGens(), MSPOSTPROCESS_BLOOM_TAPS);
    // Each further tap weighs 0x20 / 255 of the texture: red 0x40 becomes 0x40 + 7 x 0x40 x 0x20 / 255 = 0x78.
    ASSERT_TRUE(pWrite->SetKonstant32(GXColor{0x20, 0x20, 0x20, 54}, GX_TEV_KCSEL_K0));
    Clear(0x000000FF);
    Draw(*pWrite, Texture(0x400000FF), MSPOSTPROCESS_BLOOM_TAPS);
    const double sum = 0x40 + 7.0 * 0x40 * 0x20 / 255.0;
    EXPECT_NEAR(static_cast<double>(PeekRgb() >> 16), sum * 54.0 / 255.0, 3.0);
}

// The sharp frame red, the blurred one grey (four taps of a quarter each), the ramp's alpha at depth d equal to d:
// depth 0 is in focus, 255 all blurred, the depths between a mix.
TEST_F(PostProcess, DepthOfFieldMixesTheSharpAndBlurredFramesByTheFocusAtEachDepth)
{
    tTEV* pDof = MSPostProcess_GetPreset(MSPOSTPROCESS_DEPTH_OF_FIELD);
    ASSERT_NE(pDof, nullptr);
    EXPECT_EQ(pDof->GetNumTexGens(), 7);
    EXPECT_EQ(pDof->GetNumTextures(), 4);
    EXPECT_EQ(pDof->GetNumStages(), 7);
    EXPECT_EQ(pDof->GetNumIndirectStages(), 1);
    tWIIBitmap* pSharp = Texture(0xFF0000FF);
    tWIIBitmap* pBlurred = Intensity("//PostProcess/Blurred", 8, 8, [](int) -> uint8_t { return 200; });
    tWIIBitmap* pFocus = Intensity("//PostProcess/Focus", MSPOSTPROCESS_DOF_FOCUS_WIDTH, 4,
                                   [](int x) { return static_cast<uint8_t>(x); });
    static uint8_t s_Depth;
    for (const int depth : {0, 40, 128, 255})
    {
        s_Depth = static_cast<uint8_t>(depth);
        const std::string name = "//PostProcess/Depth" + std::to_string(depth);
        tWIIBitmap* pDepth = Intensity(name.c_str(), 8, 8, [](int) { return s_Depth; });
        pDof->SetTexture(MSPOSTPROCESS_DOF_SHARP, pSharp);
        pDof->SetTexture(MSPOSTPROCESS_DOF_BLURRED, pBlurred);
        pDof->SetTexture(MSPOSTPROCESS_DOF_DEPTH, pDepth);
        pDof->SetTexture(MSPOSTPROCESS_DOF_FOCUS, pFocus);
        Clear(0x0000FFFF);
        pDof->Apply();
        tWIILightManager::Get().DisableLights(GX_SRC_REG);
        MSScreen_Set2D(false, true);
        const float identity[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
        for (int i = 0; i < MSPOSTPROCESS_DOF_TAPS; ++i)
            GXLoadTexMtxImm(identity, GX_TEXMTX0 + 3 * i, GX_MTX2x4);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
        for (int i = 0; i < 4; ++i)
        {
            GXSetVtxDesc(static_cast<GXAttr>(GX_VA_TEX0 + i), GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT0, static_cast<GXAttr>(GX_VA_TEX0 + i), GX_TEX_ST, GX_F32, 0);
        }
        // Set 2 names the centre of the ramp's first texel everywhere; the others span their textures.
        const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {640, 480, 1, 1}, {0, 480, 0, 1}};
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (const auto& v : corners)
        {
            GXPosition2f32(v[0], v[1]);
            GXTexCoord2f32(v[2], v[3]);
            GXTexCoord2f32(v[2], v[3]);
            GXTexCoord2f32(0.5f / MSPOSTPROCESS_DOF_FOCUS_WIDTH, 0.5f / 4.0f);
            GXTexCoord2f32(v[2], v[3]);
        }
        GXEnd();
        const uint32_t rgb = PeekRgb();
        const double blur = depth / 255.0;
        EXPECT_NEAR(static_cast<double>(rgb >> 16), 255.0 + (200.0 - 255.0) * blur, 2) << "depth " << depth;
        EXPECT_NEAR(static_cast<double>((rgb >> 8) & 0xFF), 200.0 * blur, 2) << "depth " << depth;
    }
}

TEST_F(PostProcess, BloomPlotAddsOntoTheFrame)
{
    Clear(0x402000FF);
    Draw(*MSPostProcess_GetPreset(MSPOSTPROCESS_BLOOM_PLOT), Texture(0x604020FF), 1);
    const uint32_t rgb = PeekRgb();
    EXPECT_NEAR(static_cast<double>(rgb >> 16), 0xA0, 2);
    EXPECT_NEAR(static_cast<double>((rgb >> 8) & 0xFF), 0x60, 2);
    EXPECT_NEAR(static_cast<double>(rgb & 0xFF), 0x20, 2);
    EXPECT_EQ(MSPostProcess_GetPreset(MSPOSTPROCESS_NUM_PRESETS), nullptr);
}
} // namespace
