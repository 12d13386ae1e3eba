// The demo song's dance, as the build made it from data/Dance: its dance file loads through the controller, and
// remote 0 played from the input script that performs it (its "acc" lines read through the remote layer) dances
// every move perfectly, while a remote held still misses every one.
#include "Code/Dance/DanceEd.h"

#include "Code/Dance/RawData.h"
#include "Platform/Host/Pad/ScriptPad.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<tGestureSet::tRating> s_Ratings;

class DemoDance : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_Ratings.clear();
        tDanceEd::tHooks hooks;
        hooks.pIsSlotActive = [](long slot) { return slot == 0; };
        hooks.pScore = [](long, tGestureSet::tRating rating, long, tTimeLine::tInstance*, long)
        { s_Ratings.push_back(rating); };
        tDanceEd::SetHooks(hooks);
        tDanceEd::InitRaw();
        const std::string sng = ReadFile(ZQ_DEMO_DANCE_FILE);
        ASSERT_FALSE(sng.empty()) << ZQ_DEMO_DANCE_FILE;
        m_Root.Write("songs/TwinkleStar.sng", sng);
    }
    void TearDown() override
    {
        WPADHost_SetDevice(nullptr);
        tDanceEd::SetHooks(tDanceEd::tHooks());
        tDanceEd::ReleaseRaw();
    }

    // Plays the script frame by frame at 60 frames a second: each frame reads remote 0, records its motion and
    // judges the dance at the frame's time.
    void Dance(const std::string& script, tDanceEd& dance)
    {
        std::string error;
        ASSERT_TRUE(m_Pad.Load(script.data(), script.size(), &error)) << error;
        WPADHost_SetDevice(&m_Pad);
        tDanceEd::s_pRaw[0]->SetStartTimeToNow();
        tDanceEd::s_pRaw[0]->Reset();
        const tTimeLine::tInstance* pLast = dance.GetTimeLine(0)->GetLastInstance();
        ASSERT_NE(pLast, nullptr);
        const long endMs = pLast->GetEnd() + 1000;
        for (long frame = 0; frame * 1000 / 60 < endMs; ++frame)
        {
            KPADStatus samples[KPAD_MAX_SAMPLES] = {};
            const long timeMs = frame * 1000 / 60;
            if (KPADRead(0, samples, 1) > 0)
            {
                const float acc[3] = {samples[0].acc.x, samples[0].acc.y, samples[0].acc.z};
                tDanceEd::RecordMotion(0, acc, nullptr, static_cast<unsigned long>(timeMs));
            }
            dance.Judge(timeMs);
        }
    }

    tTempDataRoot m_Root;
    tScriptPad m_Pad;
};
} // namespace

TEST_F(DemoDance, TheDemoSongsDanceLoads)
{
    tDanceEd dance;
    dance.Load("songs/TwinkleStar", true, true, false);
    ASSERT_EQ(dance.GetGesturePool(0)->GetNumSets(), 4u);
    EXPECT_STREQ(dance.GetGesturePool(0)->Get(0)->GetName(), "twinkle");
    ASSERT_EQ(dance.GetTimeLine(0)->GetNumInstances(), 8);
    for (tTimeLine::tInstance* p = dance.GetTimeLine(0)->GetFirstInstance(); p; p = dance.GetTimeLine(0)->GetNext(p))
        EXPECT_NE(p->m_pGestureSet, nullptr);
    EXPECT_EQ(dance.GetTimeLine(0)->GetFirstInstance()->m_StartTime, 4004); // frame 240
}

TEST_F(DemoDance, ItsMovesPlayedBackFromTheInputScriptRatePerfect)
{
    tDanceEd dance;
    dance.Load("songs/TwinkleStar", true, true, false);
    Dance(ReadFile(ZQ_DEMO_DANCE_SCRIPT), dance);
    ASSERT_EQ(s_Ratings.size(), 8u);
    for (size_t i = 0; i < s_Ratings.size(); ++i)
        EXPECT_EQ(s_Ratings[i], tGestureSet::RATING_PERFECT) << "move " << i;
}

TEST_F(DemoDance, ARemoteHeldStillMissesEveryMove)
{
    tDanceEd dance;
    dance.Load("songs/TwinkleStar", true, true, false);
    Dance("0 0 connect\n", dance);
    ASSERT_EQ(s_Ratings.size(), 8u);
    for (size_t i = 0; i < s_Ratings.size(); ++i)
        EXPECT_EQ(s_Ratings[i], tGestureSet::RATING_MISS) << "move " << i;
}
