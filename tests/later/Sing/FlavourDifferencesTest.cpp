// What the two builds do differently with the same song, compiled once for each: the line-rating thresholds, the
// kit's start time and microphone master volume, and the syllable a pitch bar keeps.
#include "Code/Dance/Gesture.h"
#include "Code/VoiceKit/SongGraph.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/scoring/MicSynchronizer.h"
#include "voicekit/signal/GainFilter.h"

#include <cstring>
#include <string>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
constexpr bool kRelease = ZQ_LATER != 0;

TEST(FlavourDifferences, LineRatingThresholds)
{
    using R = tGestureSet::tRating;
    const struct
    {
        float got, max;
        R dev, rel;
    } Cases[] = {
        {0, 100, R::RATING_MISS, R::RATING_MISS},     {1, 100, R::RATING_MISS, R::RATING_MISS},
        {1.5f, 100, R::RATING_OK, R::RATING_OK},      {10, 100, R::RATING_OK, R::RATING_OK},
        {21, 200, R::RATING_OK, R::RATING_GOOD},                                                        // 10.5%
        {20, 100, R::RATING_OK, R::RATING_GOOD},      {41, 200, R::RATING_OK, R::RATING_PERFECT},       // 20.5%
        {43, 200, R::RATING_GOOD, R::RATING_PERFECT},                                                   // 21.5%
        {71, 100, R::RATING_GOOD, R::RATING_PERFECT}, {143, 200, R::RATING_PERFECT, R::RATING_PERFECT}, // 71.5%
    };
    for (const auto& c : Cases)
        EXPECT_EQ(tTivrelBase::GetRating(c.got, c.max), kRelease ? c.rel : c.dev) << c.got << " of " << c.max;
}

class FlavourSing : public tSingTest
{
};

TEST_F(FlavourSing, TheKitStartsLaterAndQuieterInTheReleaseBuild)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    ASSERT_TRUE(Sing.IsLoadDone());
    StartSong(Sing);
    tTivrelBase* pDriver = Sing.GetTivrelMgr();
    // Sung from 0: the release build's kit begins 100 ms into the song.
    EXPECT_FLOAT_EQ(pDriver->GetSeekTime().GetMilliSecondsAsFloat(), kRelease ? 100.0f : 0.0f);
    const auto* pSync = pDriver->GetKaraokeEngine()->GetMicSynchronizer();
    ASSERT_NE(pSync, nullptr);
    ASSERT_NE(pSync->GetMasterGain(), nullptr);
    EXPECT_FLOAT_EQ(pSync->GetMasterGain()->GetGain(), kRelease ? 0.03f : 0.5f);
}

// A pitch bar built from a long syllable keeps 15 characters of it in the development build, 127 in the release.
TEST(FlavourDifferences, APitchBarKeepsALongerSyllableInTheReleaseBuild)
{
    StartKit();
    tSongGraphPaged Graph;
    tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
    const float Base[2] = {100.0f, 200.0f};
    Graph.Start(0, pBars, Base, 80.0f, 600.0f, 500.0f);
    Graph.SetTimeToElapse(0, 2000);
    const std::string Syllable(40, 'a');
    const Tivrel::VoiceMelodyScoring::MelodyNote Note(60, Tivrel::VoiceMelodyScoring::E_NOTE,
                                                      Tivrel::Foundation::TivDate::FromMilliseconds(100),
                                                      Tivrel::Foundation::TivDate::FromMilliseconds(900), 0);
    Graph.CalculateLine(0, &Note, Syllable.c_str(), 0);
    Graph.BeginNewPageMarker(0, 0, 0);
    EXPECT_EQ(std::strlen(Graph.GetBars(0)[0].cSyllable), kRelease ? 40u : 15u);
}
} // namespace
