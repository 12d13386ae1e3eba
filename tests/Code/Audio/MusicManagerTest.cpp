// The menu music: start and end positions from fractions of the song, the clamping, the shuffle entry, song paths
// that do not fit; then songs streamed for real through the movie module on the stepped audio clock while the worker
// "MusicMgr songs" opens them: fade-in to the volume, fade-out at the end position, the loop from the start
// position, a song change, a stop, a prefix name and a file that cannot play. The worker opens streams while this
// (the main) thread polls and swaps frames: the ThreadSanitizer build runs these cases.
#include "tests/ZQLib/ZQFMV/MovieTestSupport.h"

#include "Code/Audio/MusicManager.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFMV/WII/ZQFMVInternal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace MovieTest;

namespace
{
// The catalogue's side: songs by number, with their ID names and lengths, and the shuffle entry's number.
class tTestSongs : public tMusicSongList
{
  public:
    bool GetSong(unsigned long nSongNum, const char** ppIDName, long* pLengthSeconds) const override
    {
        if (nSongNum >= m_Songs.size())
            return false;
        *ppIDName = m_Songs[nSongNum].first.c_str();
        *pLengthSeconds = m_Songs[nSongNum].second;
        return true;
    }
    long GetShuffleNumber() const override { return m_Shuffle; }

    std::vector<std::pair<std::string, long>> m_Songs;
    long m_Shuffle = -1;
};

// The song numbers of the tests' catalogue.
enum : unsigned long
{
    LONG_SONG = 0, // 200 seconds, no file
    TUNE = 1,      // tune.usm: 2 seconds of a tone
    TUNE_TOO = 2,  // the same file under another number
    TUNE2 = 3,     // tune2.usm: the same movie; its name begins with the first one's
    NAME24 = 4,
    NAME25 = 5,
    MISSING = 6,
    SHUFFLE = 7,
};

class MusicManagerTest : public tMovieTest
{
  protected:
    void SetUp() override
    {
        tMovieTest::SetUp();
        const std::string tune = ReadFile(std::string(ZQ_TEST_MOVIES) + "/tune.usm");
        ASSERT_FALSE(tune.empty());
        m_pRoot->Write("songs/tune.usm", tune);
        m_pRoot->Write("songs/tune2.usm", tune);
        m_Songs.m_Songs = {{"Long", 200},        {"tune", 2},   {"tune", 2}, {"tune2", 2}, {std::string(24, 'n'), 2},
                           {std::string(25, 'n'), 2}, {"missing", 2}, {"Shuffle", 0}};
        m_Songs.m_Shuffle = SHUFFLE;
        tMusicManager::SetSongList(&m_Songs);
        m_pMusic = tMusicManager::Get();
    }
    void TearDown() override
    {
        // Whatever plays fades out and ends, so the next test starts in silence.
        m_pMusic->Stop(1.0f);
        Until([&] { return m_pMusic->GetStream() == nullptr && !tMusicManager::IsLoadPending(); });
        Until([&] { return ZQFMVState::s_pCurrentStream == nullptr && tZQFMV::tStream::GetStreamCount() == 0; });
        tMusicManager::SetSongList(nullptr);
        tMovieTest::TearDown();
    }

    // One game frame: 15 ms of sound, the frame swap, the music's poll.
    void Frame()
    {
        StepAudio(5);
        g_ZQCB_FrameSwap.CallFns(nullptr);
        m_pMusic->PollBackgroundSongs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until the condition holds; false after 10 s of real time (the worker opens in real time).
    bool Until(const std::function<bool()>& condition)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            Frame();
        }
        return true;
    }
    bool Playing() const
    {
        tZQFMV::tStream* pStream = m_pMusic->GetStream();
        return pStream != nullptr && pStream->GetState() == tZQFMV::PLAYING;
    }

    tTestSongs m_Songs;
    tMusicManager* m_pMusic = nullptr;
};

TEST_F(MusicManagerTest, PositionsAreFractionsOfTheSongAndTheSettingsAreClamped)
{
    // The shuffle entry has no file of its own: with nothing playing it opens nothing (not the last song again).
    m_pMusic->Play(SHUFFLE, true, 1.0f, 0.1f, 0.1f, 0.0f, 0.5f);
    EXPECT_FALSE(m_pMusic->IsNewSongWanted());

    struct tCase
    {
        float Volume, FadeIn, FadeOut, Start, Duration;
        float ExpVolume, ExpFadeIn, ExpFadeOut, ExpStart, ExpEnd;
    } const cases[] = {
        {0.85f, 0.025f, 0.05f, 0.5f, 0.5f, 0.85f, 0.025f, 0.05f, 100000.0f, 150000.0f},
        {0.5f, 0.1f, 0.1f, 0.5f, 1.0f, 0.5f, 0.1f, 0.1f, 100000.0f, 199000.0f}, // 1.0 counts as 0.99
        {2.0f, -1.0f, 3.0f, -0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 100000.0f},
        {-1.0f, 0.5f, 0.5f, 2.0f, -3.0f, 0.0f, 0.5f, 0.5f, 200000.0f, 200000.0f},
    };
    for (const tCase& c : cases)
    {
        m_pMusic->Play(LONG_SONG, true, c.Volume, c.FadeIn, c.FadeOut, c.Start, c.Duration);
        EXPECT_FLOAT_EQ(m_pMusic->GetVolume(), c.ExpVolume);
        EXPECT_FLOAT_EQ(m_pMusic->GetFadeInSpeed(), c.ExpFadeIn);
        EXPECT_FLOAT_EQ(m_pMusic->GetFadeOutSpeed(), c.ExpFadeOut);
        EXPECT_FLOAT_EQ(m_pMusic->GetStartPos(), c.ExpStart);
        EXPECT_FLOAT_EQ(m_pMusic->GetEndPos(), c.ExpEnd);
    }
    EXPECT_STREQ(m_pMusic->GetBackgroundSong(), "/songs/Long");
    EXPECT_EQ(m_pMusic->GetCurrentSongNum(), static_cast<long>(LONG_SONG));
    EXPECT_TRUE(m_pMusic->IsNewSongWanted());
    // Continue takes new settings for the same song.
    m_pMusic->Continue(false, 0.3f, 0.2f, 0.2f, 0.25f, 0.5f);
    EXPECT_FALSE(m_pMusic->GetLoop());
    EXPECT_FLOAT_EQ(m_pMusic->GetStartPos(), 50000.0f);
    EXPECT_FLOAT_EQ(m_pMusic->GetEndPos(), 125000.0f);
    m_pMusic->Stop();
    EXPECT_FALSE(m_pMusic->IsNewSongWanted());
}

TEST_F(MusicManagerTest, StopKeepsItsFadeOutSpeedToTheRangePlayKeeps)
{
    // A negative speed would raise the volume at each frame of the fade instead of lowering it.
    const struct
    {
        float FadeOut, Expected;
    } cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}};
    for (const auto& c : cases)
    {
        m_pMusic->Play(LONG_SONG, true, 1.0f, 0.1f, 0.1f, 0.0f, 0.5f);
        m_pMusic->Stop(c.FadeOut);
        EXPECT_FLOAT_EQ(m_pMusic->GetFadeOutSpeed(), c.Expected) << c.FadeOut;
        EXPECT_FALSE(m_pMusic->IsNewSongWanted()) << c.FadeOut;
        EXPECT_FALSE(m_pMusic->GetLoop()) << c.FadeOut;
    }
}

TEST_F(MusicManagerTest, ASongNameThatDoesNotFitThePathIsRefusedNotCut)
{
    m_pMusic->Play(NAME24, false, 1.0f, 0.1f, 0.1f, 0.0f, 0.5f);
    EXPECT_EQ(std::string(m_pMusic->GetBackgroundSong()), "/songs/" + std::string(24, 'n'));
    m_pMusic->Stop();
    m_Reports.clear();
    m_pMusic->Play(NAME25, false, 1.0f, 0.1f, 0.1f, 0.0f, 0.5f);
    EXPECT_TRUE(Reported("is too long for a music path (at most 24 characters)"));
    EXPECT_FALSE(m_pMusic->IsNewSongWanted()) << "nothing is opened";
    EXPECT_EQ(std::string(m_pMusic->GetBackgroundSong()), "/songs/" + std::string(24, 'n'));
    EXPECT_EQ(m_pMusic->GetCurrentSongNum(), static_cast<long>(NAME24));
    m_Reports.clear();
    m_pMusic->Play(99, false, 1.0f, 0.1f, 0.1f, 0.0f, 0.5f);
    EXPECT_TRUE(Reported("No song 99 to play as music"));
    EXPECT_FALSE(m_pMusic->IsNewSongWanted());
}

TEST_F(MusicManagerTest, ASongFadesInPlaysToItsEndPositionFadesOutAndLoopsFromItsStart)
{
    // 2 s: from 0.5 s to 1.25 s (half way from the start to the end), fading 0.25 a frame.
    m_pMusic->Play(TUNE, true, 0.75f, 0.25f, 0.25f, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(m_pMusic->GetStartPos(), 500.0f);
    EXPECT_FLOAT_EQ(m_pMusic->GetEndPos(), 1250.0f);
    EXPECT_FALSE(m_pMusic->IsEnded() && tMusicManager::IsLoadPending());
    ASSERT_TRUE(Until([&] { return Playing(); }));
    EXPECT_FALSE(m_pMusic->IsEnded());
    tZQFMV::tStream* pFirst = m_pMusic->GetStream();
    EXPECT_GE(pFirst->GetTime(), 450u) << "it starts at its start position";

    // The volume rises a step a frame to the volume asked for, and stays there.
    std::vector<float> volumes = {tMusicManager::GetCurrentVolume()};
    for (int i = 0; i < 6; ++i)
    {
        Frame();
        volumes.push_back(tMusicManager::GetCurrentVolume());
    }
    EXPECT_EQ(volumes.back(), 0.75f);
    for (size_t i = 1; i < volumes.size(); ++i)
        EXPECT_EQ(volumes[i] - volumes[i - 1], volumes[i - 1] < 0.75f ? 0.25f : 0.0f) << i;

    // At the end position it fades out, closes, and opens again from the start.
    ASSERT_TRUE(Until([&] { return m_pMusic->GetEndState() == tMusicManager::END_POSITION_REACHED; }));
    EXPECT_GE(pFirst->GetTime(), 1250u);
    EXPECT_LT(pFirst->GetTime(), 1400u);
    std::vector<float> fading;
    while (m_pMusic->GetStream() == pFirst && fading.size() < 10)
    {
        fading.push_back(tMusicManager::GetCurrentVolume());
        Frame();
    }
    EXPECT_EQ(fading, (std::vector<float>{0.5f, 0.25f})) << "closed in the frame it reaches 0";
    EXPECT_EQ(tMusicManager::GetCurrentVolume(), 0.0f);
    EXPECT_TRUE(m_pMusic->IsNewSongWanted() || tMusicManager::IsLoadPending());
    ASSERT_TRUE(Until([&] { return Playing(); }));
    EXPECT_NE(m_pMusic->GetStream(), nullptr);
    EXPECT_GE(m_pMusic->GetStream()->GetTime(), 450u);
    EXPECT_LT(m_pMusic->GetStream()->GetTime(), 1000u) << "from the start position again";
}

TEST_F(MusicManagerTest, WithoutALoopTheSongEndsAndStays)
{
    m_pMusic->Play(TUNE, false, 1.0f, 0.5f, 0.5f, 0.5f, 0.2f);
    ASSERT_TRUE(Until([&] { return Playing(); }));
    ASSERT_TRUE(Until([&] { return m_pMusic->GetStream() == nullptr; }));
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(m_pMusic->GetStream(), nullptr);
    EXPECT_FALSE(tMusicManager::IsLoadPending());
    EXPECT_TRUE(m_pMusic->IsEnded());
}

TEST_F(MusicManagerTest, TheSameSongOrTheShuffleEntryChangesNothingAnotherFadesTheCurrentOneOut)
{
    m_pMusic->Play(TUNE, true, 1.0f, 0.5f, 0.5f, 0.0f, 0.9f);
    ASSERT_TRUE(Until([&] { return Playing() && tMusicManager::GetCurrentVolume() == 1.0f; }));
    tZQFMV::tStream* pFirst = m_pMusic->GetStream();
    for (unsigned long same : {TUNE, TUNE_TOO, SHUFFLE})
    {
        SCOPED_TRACE(same);
        m_pMusic->Play(same, true, 1.0f, 0.5f, 0.5f, 0.0f, 0.9f);
        for (int i = 0; i < 5; ++i)
            Frame();
        EXPECT_EQ(m_pMusic->GetStream(), pFirst);
        EXPECT_EQ(tMusicManager::GetCurrentVolume(), 1.0f);
    }
    EXPECT_EQ(m_pMusic->GetCurrentSongNum(), static_cast<long>(TUNE_TOO)) << "the same file under another number";

    // "tune2" begins with "tune": still another song, which follows once the first has faded out.
    m_pMusic->Play(TUNE2, true, 1.0f, 0.5f, 0.5f, 0.0f, 0.9f);
    Frame();
    EXPECT_EQ(m_pMusic->GetEndState(), tMusicManager::END_STOP_REQUESTED);
    ASSERT_TRUE(Until([&] { return m_pMusic->GetStream() != pFirst; }));
    ASSERT_TRUE(Until([&] { return Playing(); }));
    EXPECT_STREQ(m_pMusic->GetBackgroundSong(), "/songs/tune2");

    // Stop fades out and opens nothing more.
    m_pMusic->Stop(0.5f);
    ASSERT_TRUE(Until([&] { return m_pMusic->GetStream() == nullptr; }));
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_TRUE(m_pMusic->IsEnded());
    EXPECT_EQ(m_pMusic->GetStream(), nullptr);
}

TEST_F(MusicManagerTest, AFileThatCannotPlayEndsQuietlyAndTheNextSongStillPlays)
{
    m_pMusic->Play(MISSING, true, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f);
    ASSERT_TRUE(Until([&] { return m_pMusic->IsEnded() && !m_pMusic->IsNewSongWanted(); }));
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_FALSE(tMusicManager::IsPlayingSong());
    m_pMusic->Play(TUNE, false, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f);
    EXPECT_TRUE(Until([&] { return Playing(); }));
}
} // namespace
