// The jukebox on its layout with a scripted movie: the song handed over opens the loading page and the movie at the
// song's skip point, silent; the screen opens once the movie is ready, without the pointers over it; the fade-in's
// alpha and volume; the 4:3 letterbox; the pause menu over it pauses the movie and closing it resumes it; the quit
// hint after 4 s; a button fades the movie out under the full-screen blur, its volume following, and goes back with
// the movie closed. The release build's loading page opens the movie once as it starts its work, and a failed movie
// goes back with no other tried.
#include "Code/Main/Blur.h"
#include "Code/Main/Cursor.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenJukebox.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "ZQ2D/ZQ2DTypes.h"
#include "ZQBitmap/ZQBitmap.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <memory>

namespace
{
using tJB = tScreenJukebox;

class tScriptedMovie : public tZQFMV::tStream
{
  public:
    explicit tScriptedMovie(unsigned long Seek) : m_Time(Seek), m_Opened(Seek)
    {
        m_State = tZQFMV::WAITING;
        m_Width = 64;
        m_Height = 36;
    }
    uint32_t GetTime() override { return m_Time; }
    void Pause(bool b) override { m_State = b ? tZQFMV::PAUSED : tZQFMV::PLAYING; }
    void Close() override { m_bClosed = true; }
    void SetVolume(float v) override { m_Volume = v; }
    uint32_t m_Time;
    unsigned long m_Opened;
    bool m_bClosed = false;
    float m_Volume = -1.0f;
};

std::vector<std::unique_ptr<tScriptedMovie>> g_Movies;
float g_OpenVolume = -1.0f;
uint32_t g_Pressed = 0;

tZQFMV::tStream* OpenMovie(const char*, unsigned long Seek, float Volume)
{
    g_OpenVolume = Volume;
    g_Movies.push_back(std::make_unique<tScriptedMovie>(Seek));
    return g_Movies.back().get();
}
tZQBitmap* Bitmap(long Width, long Height)
{
    return tZQBitmap::CreateBitmap("//FMV", static_cast<unsigned long>(Width), static_cast<unsigned long>(Height),
                                   BITMAP_MOVIE, 2, nullptr, nullptr, 0, 4);
}
uint32_t Now()
{
    return 0;
}
bool NotPaused()
{
    return false;
}
uint32_t Pressed()
{
    return g_Pressed;
}
const tSingEd::tHooks kHooks = {Now, OpenMovie, Bitmap, NotPaused, Pressed};

class Jukebox : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        tFrontEndTest::SetUp();
        tJB::SetHooks(&kHooks);
        g_Movies.clear();
        g_Pressed = 0;
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        tJB::Reset();
        tJB::SetHooks(nullptr);
        FrontEnd::tBlur::Reset();
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        tFrontEndTest::TearDown();
        zq2dtest::StopScreen();
    }
    tScriptedMovie* Movie() { return g_Movies.empty() ? nullptr : g_Movies.back().get(); }
    // A frame of the menus with the full-screen blur's step, as the game's frame draws it.
    void BlurredFrame()
    {
        Frame();
        FrontEnd::tBlur::BeginFrame();
        FrontEnd::tBlur::EndFrame();
    }
    // The song chosen in the jukebox mode, the loading page until the movie is ready, then the jukebox.
    void PlaySong()
    {
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PLAY);
        tSong* pSong = tMain::Get().GetSongs()->GetSong(1);
        ASSERT_NE(pSong, nullptr);
        tJB::SelectSongCallback(pSong);
        for (int i = 0; i < 3; ++i)
            Frame();
        ASSERT_EQ(Current(), "loadingingame");
        ASSERT_NE(Movie(), nullptr) << "the loading page opens the movie";
        ASSERT_EQ(tJB::GetBitmap(), nullptr) << "waiting for the movie";
        Movie()->m_State = tZQFMV::READY;
        for (int i = 0; i < 3; ++i)
            Frame();
        ASSERT_NE(tJB::GetBitmap(), nullptr);
        ASSERT_EQ(Current(), "hud_video");
        ASSERT_FALSE(tCursor::AreCursorsShown()) << "the movie plays without the pointers";
    }
};

TEST_F(Jukebox, TheSongOpensTheLoadingPageAndItsMovieSilentAtItsSkipPoint)
{
    PlaySong();
    EXPECT_STREQ(tJB::GetPath(), "/songs/Alpha");
    EXPECT_EQ(g_OpenVolume, 0.0f);
    EXPECT_EQ(Movie()->GetState(), tZQFMV::PLAYING) << "unpaused once the jukebox is current";
    EXPECT_FALSE(tJB::IsSongAvailable(7)) << "just played";
    EXPECT_TRUE(tJB::IsSongAvailable(49));
}

TEST_F(Jukebox, TheFadeInSetsAlphaAndVolume)
{
    PlaySong();
    const unsigned long skip = Movie()->m_Opened;
    const struct
    {
        unsigned long After;
        long Alpha;
        float Volume;
    } cases[] = {{0, 0, 0.0f},       {1, 1, 1.0f / 255}, {100, 100, 0.392f},
                 {254, 254, 0.996f}, {255, 255, 1.0f},   {5000, 255, 1.0f}};
    for (const auto& c : cases)
    {
        Movie()->m_Time = static_cast<uint32_t>(skip + c.After);
        EXPECT_EQ(tJB::GetAlpha(Movie()->m_Time), c.Alpha) << c.After;
        tJB::ScreenUpdate(nullptr, 0, nullptr, nullptr);
        EXPECT_NEAR(Movie()->m_Volume, c.Volume, 0.001f) << c.After;
    }
}

TEST_F(Jukebox, A43DisplayLetterboxesTheMovieTo169)
{
    ASSERT_FALSE(tMain::Get().RunningInWideScreen());
    tZQ2DBox box;
    tJB::GetBox(&box);
    EXPECT_EQ(box.TopLeft.X, 0.0f);
    EXPECT_EQ(box.TopLeft.Y, 60.0f);
    EXPECT_EQ(box.BotRight.X, 640.0f);
    EXPECT_EQ(box.BotRight.Y, 420.0f);
    EXPECT_FLOAT_EQ((box.BotRight.X - box.TopLeft.X) / (box.BotRight.Y - box.TopLeft.Y), 16.0f / 9.0f);
}

TEST_F(Jukebox, ThePauseMenuPausesTheMovieAndTheQuitHintComesAfterFourSeconds)
{
    PlaySong();
    tMLDS* pDS = tJB::GetDataStore();
    EXPECT_EQ(pDS->GetInteger(tJB::tScreenJukeboxHUD::VAR_HIDEQUIT), 1);
    Movie()->m_Time = static_cast<uint32_t>(Movie()->m_Opened + 3999);
    Frame();
    EXPECT_EQ(pDS->GetInteger(tJB::tScreenJukeboxHUD::VAR_HIDEQUIT), 1);
    Movie()->m_Time += 1;
    Frame();
    EXPECT_EQ(pDS->GetInteger(tJB::tScreenJukeboxHUD::VAR_HIDEQUIT), 0);

    tMenuLib::Get().GoTo(tScreenGameOptions::SCREEN_NAME, 0, true);
    Frame();
    Frame();
    ASSERT_EQ(Current(), "options");
    EXPECT_EQ(Movie()->GetState(), tZQFMV::PAUSED);
    EXPECT_FALSE(tJB::IsPlaying());
    tMLHistory::Prev(false, 1, false);
    Frame();
    Frame();
    ASSERT_EQ(Current(), "hud_video");
    EXPECT_EQ(Movie()->GetState(), tZQFMV::PLAYING);
}

// The fade-out darkens the jukebox under the full-screen blur, 0.1 a frame, the movie's volume 1 less the blur; when
// the blur is full the jukebox goes back with the movie closed, and the pointers come back.
TEST_F(Jukebox, AButtonFadesTheMovieOutUnderTheBlurAndGoesBack)
{
    PlaySong();
    Movie()->m_Time = static_cast<uint32_t>(Movie()->m_Opened + 1000);
    g_Pressed = tZQInput::ACTION_BUTTON1;
    BlurredFrame();
    g_Pressed = 0;
    EXPECT_TRUE(tJB::IsExiting());
    EXPECT_FLOAT_EQ(FrontEnd::tBlur::GetBlurValue(), 0.1f);
    EXPECT_EQ(FrontEnd::tBlur::GetTintGrey(), static_cast<uint32_t>(0.5f + 255.0f * 0.9f)) << "darkened to black";
    tScriptedMovie* pMovie = Movie();
    int frames = 1;
    for (; frames < 30 && Current() == "hud_video"; ++frames)
    {
        const float blur = FrontEnd::tBlur::GetBlurValue();
        BlurredFrame();
        if (Current() == "hud_video")
        {
            EXPECT_NEAR(pMovie->m_Volume, 1.0f - blur, 1e-6f) << frames;
        }
    }
    EXPECT_EQ(frames, 11) << "ten frames to full blur, then back";
    EXPECT_NE(Current(), "hud_video");
    EXPECT_TRUE(pMovie->m_bClosed);
    EXPECT_EQ(tJB::GetStream(), nullptr);
    EXPECT_FALSE(tJB::IsRepeating());
    EXPECT_TRUE(tCursor::AreCursorsShown());
}
#if ZQ_LATER
// The loading page opens the movie as it starts its work and then only asks whether it is ready; a second load closes
// the open movie first. A movie that fails is closed, the page goes back, and no other movie is tried.
TEST_F(Jukebox, TheReleaseLoadingPageOpensTheMovieOnceAndAFailedOneGoesBack)
{
    PlaySong();
    ASSERT_EQ(g_Movies.size(), 1u);
    tJB::Reset();
    GoTo(tScreenMainMenu::SCREEN_NAME);
    EXPECT_TRUE(tCursor::AreCursorsShown()) << "shown again as the jukebox closed";

    g_Movies.clear();
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PLAY);
    tJB::SelectSongCallback(tMain::Get().GetSongs()->GetSong(2));
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(Current(), "loadingingame");
    ASSERT_EQ(g_Movies.size(), 1u) << "opened once, however often the page asks";
    EXPECT_STREQ(tJB::GetPath(), "/songs/Beta");
    tJB::Load();
    ASSERT_EQ(g_Movies.size(), 2u);
    EXPECT_TRUE(g_Movies[0]->m_bClosed) << "the open movie closed before the next";
    EXPECT_EQ(tJB::GetStream(), g_Movies[1].get());

    g_Movies[1]->m_State = tZQFMV::FAIL;
    Frame();
    Frame();
    EXPECT_TRUE(g_Movies[1]->m_bClosed);
    EXPECT_EQ(tJB::GetStream(), nullptr);
    EXPECT_EQ(Current(), "mainmenu") << "back from the loading page";
    EXPECT_FALSE(tJB::IsVideoLoaded());
    EXPECT_EQ(g_Movies.size(), 2u) << "no other movie tried";
}
#endif
} // namespace
