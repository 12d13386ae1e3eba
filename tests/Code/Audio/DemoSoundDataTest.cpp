// The demo data's sound banks as the game loads them, with the console's sound modules over the built sound files:
// each bank loads whole without a report, and every effect the menus, the front end, the performance and the crowd
// name is in the bank that is loaded when they play it.
#include "Code/Audio/SoundCrowd.h"
#include "Platform/DVD/DVD.h"
#include "Platform/Host/Audio/SteppedAudioClock.h"
#include "ZQSnd/ZQSndI.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class DemoSoundDataTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The console's sound system over the demo data's definition file, on the stepped clock.
        static HostAudio::tSteppedAudioClock* s_pClock = new HostAudio::tSteppedAudioClock;
        (void)s_pClock;
        DVDHost_SetDataRoot(ZQ_DEMO_DATA);
        ASSERT_NE(dynamic_cast<tZQSndI*>(tZQSnd::Get()), nullptr);
    }
    void TearDown() override
    {
        for (tZQSnd_Block* pBank : m_Banks)
            delete pBank;
        DVDHost_SetDataRoot(nullptr);
    }
    tZQSnd_Block* Load(const char* pName)
    {
        m_Reports.Clear();
        tZQSnd_Block* pBank = tZQSnd::Get()->LoadSoundBlock(pName);
        EXPECT_NE(pBank, nullptr) << pName;
        EXPECT_TRUE(m_Reports.Messages().empty()) << pName << ": " << m_Reports.Messages()[0];
        if (pBank != nullptr)
            m_Banks.push_back(pBank);
        return pBank;
    }
    tAssertCapture m_Reports;
    std::vector<tZQSnd_Block*> m_Banks;
};

TEST_F(DemoSoundDataTest, EveryEffectTheGameNamesIsInItsBank)
{
    // Loaded at start-up and kept: the menus' bank and the performance's.
    Load("SOUND/UI_MUSIC");
    Load("/Sound/InGame/InGame");
    const char* const named[] = {
        // the menus
        "UI_GENERIC_CHANGESCREEN", "UI_GENERIC_TRANSITION_BACK#", "UI_GENERIC_TRANSITION_FORWARD#", "GoTo",
        "UI_GENERIC_SELECT_1", "UI_GENERIC_RELEASED_1", "UI_GENERIC_HIGHLIGHT_1", "UI_GENERIC_DROP_1",
        "UI_GENERIC_DRAG_1", "NoMove", "BackAMenu", "OpenMenu", "TabsLeft", "TabsRight", "menu_over", "menu_press",
        // the front end
        "UI_GENERIC_START", "UI_GENERIC_START_PRESSED#", "UI_GENERIC_PAUSE_ENTER#", "UI_GENERIC_PAUSE_EXIT#", "toggle",
        "random", "negative", "UI_MUSIC_TITLE",
        // the performance, its results and the cheats
        "winning", "tugwin", "group_mode_complete", "thumbup", "countup", "multi", "multiend", "pass_bomb_next",
        "pass_bomb_explode", "buzzer", "rehearseintro", "scratch", "newspaper", "poster", "plot"};
    for (const char* pName : named)
        EXPECT_NE(tZQSnd::Get()->FindEffect(pName), nullptr) << pName;

    // Each crowd loads its own bank while it plays.
    for (long level = 0; level < tSoundCrowd::NUM_LEVELS; ++level)
    {
        SCOPED_TRACE(level);
        tZQSnd_Block* pBank = Load(tSoundCrowd::GetBankName(level));
        std::vector<std::string> crowd = {"crowd_ambient", "crowd_intro"};
        for (int e = 1; e <= 5; ++e)
            for (int v = 1; v <= 3; ++v)
                crowd.push_back("crowd_e" + std::to_string(e) + "v" + std::to_string(v));
        for (int k = 1; k <= 4; ++k)
            crowd.push_back("crowd_end" + std::to_string(k));
        for (const std::string& name : crowd)
            EXPECT_NE(tZQSnd::Get()->FindEffect(name.c_str()), nullptr) << name;
        EXPECT_EQ(pBank != nullptr ? pBank->GetNumEffects() : 0, static_cast<int32_t>(crowd.size()));
        // One crowd at a time: the next bank is checked on its own.
        m_Banks.pop_back();
        delete pBank;
    }
}
} // namespace
