// The bloom set-ups drawn on the headless graphics device: reading keeps twice what is above the threshold,
// writing sums 8 taps (the first plus the others weighted) and blends the sum by a quarter of 0.85, plotting adds
// the texture onto the frame. These tests need the headless device (EGL, Mesa): without it they fail.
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

    tWIIBitmap* m_pTexture = nullptr;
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
