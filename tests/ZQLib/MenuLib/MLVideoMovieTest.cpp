// The video control over movies made at build time, through the movie module: frames advancing, the pause of every
// video, the aspect modes with a movie's real picture size, and a golden frame of a movie frame (a PNG of
// tests/fixtures/menulib that has been looked at).
#include "MLStyleTestSupport.h"

#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQFMV/MovieTestSupport.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLVideo.h"
#include "ZQFMV/WII/WIIFMVStream.h"
#include "ZQCallback/ZQCallback.h"

#include <functional>

namespace
{
// count.usm: 2 s at 30 frames a second, 64 x 48, each picture showing its frame number as eight bars (bit 0 at the
// left, white for 1). extras.usm (the demo data's): still colour bars, 128 x 72, and a tone.
constexpr int kCountW = 64, kCountH = 48;

// Waits in real time (the movie decodes on its own threads), a menu update a millisecond; false after 5 s.
bool Updates(const std::function<bool()>& done)
{
    for (int i = 0; i < 5000; ++i)
    {
        g_ZQCB_FrameSwap.CallFns(nullptr);
        tMLVideo::ProcessPlayingVideos();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class tVideoMovie : public tStyleTest
{
  protected:
    void SetUp() override
    {
        tStyleTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        MovieTest::StartOnce();
        m_pData = std::make_unique<tTempDataRoot>();
        m_pData->Write("Movies/count.usm", MovieTest::ReadFile(std::string(ZQ_TEST_MOVIES) + "/count.usm"));
        m_pData->Write("Movies/extras.usm", MovieTest::ReadFile(std::string(ZQ_DEMO_DATA) + "/Movies/extras.usm"));
        tZQAssetPool::SetGroup(m_pGroup);
        m_pStyle = Own(new tMLStyle("VideoStyle", "", false, 1, 60));
        m_pStyle->SetColour(0xFFFFFFFF, MLStates::NORMAL, 0);
    }
    void TearDown() override
    {
        tMLVideo::PauseAll(false);
        for (tMLVideo* p : m_Videos)
            p->Release();
        // The streams end once their decoding has wound down.
        EXPECT_TRUE(Updates([] { return tZQFMV::tStream::GetStreamCount() == 0; })) << "every stream deleted";
        m_pData.reset();
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
    }

    tMLVideo* Video(const char* pName, const char* pPath)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMLVideo* p = new tMLVideo(pName, m_pStyle);
        m_Videos.push_back(p);
        p->SetVideoVariable(tMLVideo::VAR_VIDEO, pPath);
        return p;
    }
    static void Draw(tMLVideo* p, float x0, float y0, float x1, float y1)
    {
        tMLAnimTransition t{};
        t.m_Coords[0] = x0;
        t.m_Coords[1] = y0;
        t.m_Coords[2] = x1;
        t.m_Coords[3] = y1;
        t.m_Modulate = 0xFFFFFFFF;
        p->Draw_Background(t, MLSTATE_NORMAL, 0.0f);
    }
    // The frame number a count.usm picture shows, squashed over a 128 x 48 box at the top left of the screen.
    static int ShownFrame(tMLVideo* p)
    {
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        Draw(p, 0, 0, 128, 48);
        int number = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((zq2dtest::Pixel(16 * bit + 8, 24) >> 8 & 0xFF) > 128)
                number |= 1 << bit;
        return number;
    }

    std::unique_ptr<tTempDataRoot> m_pData;
    tMLStyle* m_pStyle = nullptr;
    std::vector<tMLVideo*> m_Videos;
};

TEST_F(tVideoMovie, FramesAdvanceAndStopWhileEveryVideoIsPaused)
{
    tMLVideo* pVideo = Video("Count", "count");
    Draw(pVideo, 0, 0, 128, 48); // the first draw starts the movie
    ASSERT_NE(pVideo->GetStream(), nullptr);
    EXPECT_EQ(tMLVideo::GetNumRunningVideos(), 1);
    ASSERT_TRUE(Updates([&] { return pVideo->GetBitmap() != nullptr; })) << "a frame arrives";
    EXPECT_EQ(pVideo->GetBitmap()->GetSpriteWidth(), kCountW) << "the movie bitmap has the movie's size";
    EXPECT_EQ(pVideo->GetBitmap()->GetSpriteHeight(), kCountH);

    const int first = ShownFrame(pVideo);
    int later = first;
    EXPECT_TRUE(Updates(
        [&]
        {
            later = ShownFrame(pVideo);
            return later >= first + 3;
        }))
        << "the pictures follow the movie: " << first << " then " << later;

    // Paused: the movie's clock stops; pictures already due before it stopped may still come (a loaded machine
    // falls behind), then the picture holds.
    tMLVideo::PauseAll(true);
    Updates([&] { return pVideo->GetStream()->GetState() == tZQFMV::PAUSED; });
    EXPECT_EQ(pVideo->GetStream()->GetState(), tZQFMV::PAUSED);
    int last = ShownFrame(pVideo);
    int same = 0;
    EXPECT_TRUE(Updates(
        [&]
        {
            const int now = ShownFrame(pVideo);
            same = now == last ? same + 1 : 0;
            last = now;
            return same == 50;
        }))
        << "the pictures due before the pause have come";
    const int held = ShownFrame(pVideo);
    int step = 0;
    Updates([&] { return ++step == 150; }); // 150 updates, at least 150 ms: more than four frames' time
    EXPECT_EQ(ShownFrame(pVideo), held) << "no frame while paused";

    tMLVideo::PauseAll(false);
    EXPECT_TRUE(Updates([&] { return ShownFrame(pVideo) != held; })) << "playing again";
    EXPECT_EQ(pVideo->GetStream()->GetState(), tZQFMV::PLAYING);
}

// A movie plays its own sound only when its control asks for it (the layout's Audio="true"): the stream is opened
// with its sound track, whose output takes the movie voices.
TEST_F(tVideoMovie, AVideoPlaysItsMoviesSoundOnlyWhenAskedTo)
{
    for (bool audio : {false, true})
    {
        SCOPED_TRACE(audio ? "with its sound" : "silent");
        tZQAssetPool::SetGroup(m_pGroup);
        tMLVideo* pVideo = new tMLVideo(audio ? "Loud" : "Quiet", m_pStyle);
        pVideo->SetVideoVariable(tMLVideo::VAR_VIDEO, "extras"); // the demo data's, with a tone
        EXPECT_FALSE(pVideo->GetVideoAudio()) << "silent unless asked";
        pVideo->SetVideoAudio(audio);
        Draw(pVideo, 0, 0, 128, 48);
        auto* pStream = static_cast<tWIIFMVStream*>(pVideo->GetStream());
        ASSERT_NE(pStream, nullptr);
        EXPECT_EQ(pStream->m_bAudio, audio);
        ASSERT_TRUE(Updates([&] { return pStream->GetState() == tZQFMV::PLAYING; }));
        ASSERT_NE(pStream->m_pSound, nullptr);
        EXPECT_EQ(pStream->m_pSound->axvoice[0] != nullptr, audio) << "the sound output's voices";
        pVideo->Release();
        ASSERT_TRUE(Updates([] { return tZQFMV::tStream::GetStreamCount() == 0; }));
    }
}

// The still colour-bars movie of the demo data (128 x 72) in four 96 x 96 boxes: letterboxed (a movie is taken as
// 16:9: full width, 54 high, 21 below the top), cropped (the middle 72 x 72 texels over the box), squashed over the
// box and unscaled (one texel a unit: 96 x 72 of the middle texels, 12 below the top).
TEST_F(tVideoMovie, AspectModesPlaceTheMoviesPicture)
{
    struct
    {
        tMLVideo::tAspect aspect;
        float x0;
    } const videos[] = {
        {tMLVideo::ASPECT_LETTERBOX, 8},
        {tMLVideo::ASPECT_CROP, 112},
        {tMLVideo::ASPECT_SQUASH, 216},
        {tMLVideo::ASPECT_DONTSCALE, 320},
    };
    std::vector<tMLVideo*> controls;
    for (const auto& v : videos)
    {
        controls.push_back(Video(("Bars" + std::to_string(controls.size())).c_str(), "extras"));
        controls.back()->SetVideoAspect(v.aspect);
    }
    // The controls show one shared stream: the first owns it.
    for (tMLVideo* p : controls)
        p->ClaimResources();
    EXPECT_EQ(controls[1]->GetReferences(), controls[0]);
    EXPECT_TRUE(controls[0]->GetIsReferenced());
    ASSERT_TRUE(Updates(
        [&]
        {
            for (tMLVideo* p : controls)
                if (p->GetBitmap() == nullptr)
                    return false;
            return true;
        }));
    tMLVideo::PauseAll(true);
    EXPECT_EQ(controls[3]->GetBitmap(), controls[0]->GetBitmap()) << "one movie bitmap for all";
    EXPECT_EQ(controls[0]->GetBitmap()->GetSpriteWidth(), 128);
    EXPECT_EQ(controls[0]->GetBitmap()->GetSpriteHeight(), 72);

    tZQ2DBox all;
    ZQ2D_GetScreenRect(&all);
    ZQ2D_ClearRegion(&all, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    for (size_t i = 0; i < controls.size(); ++i)
        Draw(controls[i], videos[i].x0, 8, videos[i].x0 + 96, 104);
    const uint32_t background = 0x202028;
    EXPECT_EQ(zq2dtest::Pixel(56, 20), background) << "above the letterboxed picture";
    EXPECT_NE(zq2dtest::Pixel(56, 40), background) << "the letterboxed picture";
    EXPECT_EQ(zq2dtest::Pixel(56, 100), background) << "below it";
    EXPECT_NE(zq2dtest::Pixel(160, 10), background) << "the cropped picture covers its box";
    EXPECT_NE(zq2dtest::Pixel(264, 102), background) << "so does the squashed one";
    EXPECT_EQ(zq2dtest::Pixel(368, 14), background) << "above the unscaled picture";
    EXPECT_NE(zq2dtest::Pixel(368, 30), background) << "the unscaled picture";
    gxgolden::Compare("menulib/video_movie_fit_modes", zq2dtest::Capture(0, 0, 424, 112), 424, 112);
}
} // namespace
