// What the two builds do differently with the same song, compiled once for each: the line-rating thresholds, the
// kit's start time and microphone master volume, the syllable a pitch bar keeps, and the staves' sparkles that the
// release build never starts.
#include "Code/Dance/Gesture.h"
#include "Code/Particles/ParticleSystem.h"
#include "Code/VoiceKit/SongGraph.h"
#include "ZQTrig/ZQTrig.h"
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

// The staves' sparkles: an effect triggered releases its first block in the development build; the release build
// starts no 2D particle effect, and its per-frame process has nothing to advance.
TEST(FlavourDifferences, TheReleaseBuildStartsNoParticleEffect)
{
    ZQTrig_Initialise();
    const std::string File =
        "<Effect><Emitters><Item><Name>Sparks</Name><MaxParticles>8</MaxParticles>"
        "<LifeTime>0.5</LifeTime><ReleaseAmount>4</ReleaseAmount><Enabled>true</Enabled>"
        "<Velocity><Min>10</Min><Range>20</Range></Velocity>"
        "<Colour><Release>1 0.5 0</Release><Variation>0 0.25 1</Variation></Colour>"
        "<Alpha><Min>0.5</Min><Range>0.25</Range></Alpha><Scale><Min>4</Min><Range>2</Range></Scale>"
        "<Rotation><Min>1</Min><Range>0.5</Range></Rotation><Momentum>3 -7</Momentum>"
        "<Bitmap>nothing_here</Bitmap><Spare/><Blend>Add</Blend><Offset>2 5</Offset>"
        "<TriggerPeriod>0</TriggerPeriod></Item></Emitters></Effect>";
    ParticleSystem::tParticleManager& rManager = ParticleSystem::tParticleManager::GetInstance();
    ParticleSystem::tParticleEffect* pEffect =
        rManager.LoadParticleEffect(File.data(), static_cast<long>(File.size()), "sparks.xml");
    ASSERT_NE(pEffect, nullptr);
    ASSERT_NE(pEffect->GetEmitter(0), nullptr);
    pEffect->Trigger(zqvector(100.0f, 50.0f, 0.0f));
    EXPECT_EQ(pEffect->GetEmitter(0)->GetParticleAmount(), kRelease ? 0u : 4u);
    rManager.Process();
    EXPECT_EQ(pEffect->GetEmitter(0)->GetParticleAmount(), kRelease ? 0u : 4u) << "within the particles' life";
    rManager.Release(pEffect);
}
} // namespace
