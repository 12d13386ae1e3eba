// The blur ramping under a pop-up on the headless device, frames compared with the last as the game draws them and
// drawn anew: the same picture frame by frame whatever changes below the blur or over it, and the frames that draw
// the same under the pop-up as the last start from the later parts kept (fewer draws sent) only while that holds.
#include "Code/Main/Blur.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/OS/OSCache.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 24;

// A frame's events: what changes on that frame alone (-1: never).
struct RampCase
{
    const char* name;
    int belowChangesAt;  // a band under the blur another colour
    int textureAt;       // the CPU rewrites the texture drawn under the blur
    int turnsBackAt;     // the blur's target set back to sharp from here on
};

class BlurRamp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        FrontEnd::tBlur::Initialise();
        FrontEnd::tBlur::Reset();
        tZQAssetPool::CreateGroup("//BlurRampTest", false);
        m_Texels = gxtest::Tile(GX_TF_RGBA8, 64, 64, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 64, 64); });
        m_pTexture = tWIIBitmap::CreateBitmap("//BlurRampTest/quadrants", 64, 64, GX_TF_RGBA8, false,
                                              m_Texels.data(), nullptr);
        ASSERT_NE(m_pTexture, nullptr);
        m_pTexture->SetFilterMode(FILTER_BILINEAR);
        m_pTexture->TransferIMAG();
    }
    void TearDown() override
    {
        if (m_pTexture != nullptr)
            m_pTexture->Release();
        GXRenderer::SetReuseFrames(true);
        FrontEnd::tBlur::Reset();
        zq2dtest::StopScreen();
    }

    // The blur-out at twice the default speed, so that the levels settle on frame 9 and the tint on frame 17.
    static void BlurOut()
    {
        FrontEnd::tBlur::Reset();
        FrontEnd::tBlur::SetBlur(1.0f);
        FrontEnd::tBlur::SetBlurSpeed(0.06f);
        FrontEnd::tBlur::SetBlurBrightness(0.5f);
        FrontEnd::tBlur::SetBlurPercentOfBrightness(0.5f);
    }

    // One frame: bands and the texture under the blur, a pop-up whose highlight moves every frame over it; the
    // picture shown, and the GL draws it sent.
    std::vector<uint8_t> DrawFrame(const RampCase& c, int frame, uint64_t* pDraws)
    {
        const uint64_t before = GXRenderer::GetStats().glDraws;
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x101830FFu, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        for (int i = 0; i < 8; ++i)
        {
            tZQ2DBox band;
            band.Set(static_cast<float>(i * 80), static_cast<float>(i * 50), static_cast<float>(i * 80 + 90),
                     static_cast<float>(i * 50 + 60));
            const uint32_t colour = frame == c.belowChangesAt && i == 3 ? 0x40E060FFu : 0x2040A0FFu + i * 0x18100800u;
            ZQ2D_ClearRegion(&band, colour, ZQ2D_CLEAR_COLOUR);
        }
        if (frame == c.textureAt)
        {
            std::vector<uint8_t> texels = m_Texels;
            for (size_t i = 0; i < texels.size(); i += 2)
                texels[i] ^= 0x5A;
            SetTexels(texels);
        }
        tZQ2DBox picture;
        picture.Set(40.0f, 300.0f, 200.0f, 460.0f);
        ZQ2D_SpriteScale(m_pTexture, &picture, ZQ2D_PLOTSOLID, 0xFFFFFFFFu);
        if (frame == c.turnsBackAt)
            FrontEnd::tBlur::SetBlur(0.0f);
        FrontEnd::tBlur::BeginFrame();
        FrontEnd::tBlur::Apply();
        FrontEnd::tBlur::EndFrame();
        tZQ2DBox panel;
        panel.Set(200.0f, 140.0f, 440.0f, 340.0f);
        ZQ2D_ClearRegion(&panel, 0x303848FFu, ZQ2D_CLEAR_COLOUR);
        for (int i = 0; i < 4; ++i)
        {
            tZQ2DBox entry;
            const float top = 160.0f + 44.0f * static_cast<float>(i);
            entry.Set(220.0f, top, 420.0f, top + 32.0f);
            ZQ2D_ClearRegion(&entry, i == frame % 4 ? 0xE0C040FFu : 0x506070FFu, ZQ2D_CLEAR_COLOUR);
        }
        ZQScreen_Ready();
        *pDraws = GXRenderer::GetStats().glDraws - before;
        std::vector<uint8_t> rgba = zq2dtest::Shown();
        EXPECT_FALSE(rgba.empty());
        return rgba;
    }

    // The CPU writes the texture's memory, as a streamed picture would.
    void SetTexels(const std::vector<uint8_t>& texels)
    {
        ASSERT_EQ(static_cast<size_t>(m_pTexture->GetImageSize(false)), texels.size());
        std::memcpy(m_pTexture->GetImageData(), texels.data(), texels.size());
        DCFlushRange(m_pTexture->GetImageData(), static_cast<uint32_t>(texels.size()));
    }

    struct Run
    {
        std::vector<std::vector<uint8_t>> pictures;
        std::vector<uint64_t> draws;
    };
    Run RampRun(const RampCase& c, bool reuse)
    {
        GXRenderer::SetReuseFrames(reuse);
        BlurOut();
        Run run;
        for (int i = 0; i < kFrames; ++i)
        {
            uint64_t draws = 0;
            run.pictures.push_back(DrawFrame(c, i, &draws));
            run.draws.push_back(draws);
        }
        // The texture as the other run starts from it.
        SetTexels(m_Texels);
        return run;
    }

    std::vector<uint8_t> m_Texels;
    tWIIBitmap* m_pTexture = nullptr;
};

TEST_F(BlurRamp, FramesStartingFromKeptPartsGiveThePicturesDrawnAnew)
{
    const RampCase cases[] = {
        {"only the pop-up moves", -1, -1, -1},
        {"the screen below changes while the levels ramp", 5, -1, -1},
        {"the screen below changes while the tint ramps", 13, -1, -1},
        {"the texture below is rewritten while the tint ramps", -1, 14, -1},
        {"the screen below changes once settled", 20, -1, -1},
        {"the blur turns back once settled", -1, -1, 20},
    };
    for (const RampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Run anew = RampRun(c, false);
        const Run kept = RampRun(c, true);
        for (int i = 0; i < kFrames; ++i)
            EXPECT_TRUE(anew.pictures[i] == kept.pictures[i]) << "frame " << i;
        // Frames drawing under the pop-up what the last drew start from the latest part they share with it: the
        // levels' gathering is left out once their weights have settled, the whole blur once the tint has too.
        // Changed frames, and those after them, draw what they do not share.
        const auto quiet = [&c](int i)
        {
            for (int at : {c.belowChangesAt, c.textureAt})
                if (at >= 0 && (i == at || i == at + 1))
                    return false;
            return c.turnsBackAt < 0 || i < c.turnsBackAt;
        };
        // The draws each frame leaves out (the pop-up's own, which its highlight moves, count alike in both runs).
        const auto saved = [&](int i) { return static_cast<int64_t>(anew.draws[i] - kept.draws[i]); };
        for (int i = 2; i < kFrames; ++i)
        {
            if (!quiet(i))
                continue;
            if (i < 9)
                EXPECT_EQ(saved(i), saved(2)) << "frame " << i;
            else if (i < 17)
                EXPECT_GT(saved(i), saved(2)) << "frame " << i;
            else
                EXPECT_GT(saved(i), saved(9)) << "frame " << i;
        }
        for (int i = 0; i < kFrames; ++i)
            EXPECT_LE(kept.draws[i], anew.draws[i]) << "frame " << i;
        // The changes show.
        for (int at : {c.belowChangesAt, c.textureAt})
        {
            if (at > 0)
            {
                EXPECT_FALSE(anew.pictures[at] == kept.pictures[at - 1]) << "frame " << at;
            }
        }
    }
}

// Over a still picture, a ramp frame makes again only the copy whose bytes change: the frame, its half-size copy and
// the four downsamples are the last frame's (the renderer starts from the buffer kept after them), the gathered levels
// are copied while their weights ramp and not once they have settled. Drawn anew, every frame makes all seven.
TEST_F(BlurRamp, FramesOverAStillPictureCopyOnlyTheLevelsAndOnlyWhileTheirWeightsRamp)
{
    const RampCase still{"still", -1, -1, -1};
    for (const bool reuse : {false, true})
    {
        SCOPED_TRACE(reuse ? "frames compared with the last" : "frames drawn anew");
        GXRenderer::SetReuseFrames(reuse);
        BlurOut();
        for (int i = 0; i < kFrames; ++i)
        {
            const GXRenderer::Stats before = GXRenderer::GetStats();
            uint64_t draws = 0;
            DrawFrame(still, i, &draws);
            const GXRenderer::Stats after = GXRenderer::GetStats();
            const uint64_t copies = after.copiesKept - before.copiesKept;
            const uint64_t restored = after.keptRestored - before.keptRestored;
            // The levels settle on frame 9 (frame 8 gathers what frame 9 would).
            const uint64_t expected = !reuse || i == 0 ? 7u : i <= 8 ? 1u : 0u;
            EXPECT_EQ(copies, expected) << "frame " << i;
            EXPECT_EQ(restored, reuse && i > 0 ? 1u : 0u) << "frame " << i;
        }
    }
}

// The blur's programs are built as it is set up, before any frame blurs: the first blurred frame (a song's end, a
// pop-up opening) builds none, where compiling them would make that frame come late by several. A frame before it
// draws what lies under the blur, so that only the blur's own draws are new on the blurred one; both blurs are seen,
// the slow one of a song's end and a quick one drawn at other weights and tints.
TEST_F(BlurRamp, TheFirstBlurredFrameBuildsNoProgram)
{
    const RampCase still{"still", -1, -1, -1};
    uint64_t draws = 0;
    const struct
    {
        float speed, brightness, percent;
    } blurs[] = {{0.007f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.25f}};
    for (const auto& blur : blurs)
    {
        FrontEnd::tBlur::Reset();
        DrawFrame(still, 0, &draws);
        ASSERT_EQ(FrontEnd::tBlur::GetBlurValue(), 0.0f);
        FrontEnd::tBlur::SetBlur(1.0f);
        FrontEnd::tBlur::SetBlurSpeed(blur.speed);
        FrontEnd::tBlur::SetBlurBrightness(blur.brightness);
        FrontEnd::tBlur::SetBlurPercentOfBrightness(blur.percent);
        const uint64_t built = GXRenderer::GetStats().programsBuilt;
        DrawFrame(still, 1, &draws);
        ASSERT_GT(FrontEnd::tBlur::GetBlurValue(), 0.0f);
        EXPECT_EQ(GXRenderer::GetStats().programsBuilt, built) << "at speed " << blur.speed;
    }
}

// The song's end blurs out slowly (the sing editor's speed, tint and share of the blur), and a pop-up's blur goes back
// quickly: while the weights and the tint ramp only the program's values change, so no frame after the first blurred
// one builds a program (on a software rasteriser each costs a frame or more: the frame comes late).
TEST_F(BlurRamp, RampingOutAndBackBuildsProgramsOnlyOnTheFirstBlurredFrame)
{
    FrontEnd::tBlur::Reset();
    FrontEnd::tBlur::SetBlur(1.0f);
    FrontEnd::tBlur::SetBlurSpeed(0.007f);
    FrontEnd::tBlur::SetBlurBrightness(0.0f);
    FrontEnd::tBlur::SetBlurPercentOfBrightness(0.5f);
    const RampCase still{"still", -1, -1, -1};
    uint64_t draws = 0;
    // Before counting, the first blurred frame: it builds what the blur draws with.
    DrawFrame(still, 0, &draws);
    ASSERT_GT(FrontEnd::tBlur::GetBlurValue(), 0.0f);
    int frame = 1;
    const auto rampTo = [&](float target, float speed, int frames)
    {
        FrontEnd::tBlur::SetBlur(target);
        FrontEnd::tBlur::SetBlurSpeed(speed);
        for (int i = 0; i < frames; ++i, ++frame)
        {
            const uint64_t built = GXRenderer::GetStats().programsBuilt;
            DrawFrame(still, frame, &draws);
            EXPECT_EQ(GXRenderer::GetStats().programsBuilt, built)
                << "frame " << frame << " at blur " << FrontEnd::tBlur::GetBlurValue();
        }
    };
    rampTo(1.0f, 0.007f, 143);
    EXPECT_EQ(FrontEnd::tBlur::GetBlurValue(), 1.0f);
    rampTo(0.0f, 0.04f, 24);
    EXPECT_GT(FrontEnd::tBlur::GetBlurValue(), 0.0f);
}
} // namespace
