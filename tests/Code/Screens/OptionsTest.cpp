// The options screen on its layout: the flag word and its save chunk, the switches taken at close, the lag knob and
// when a close asks for a forced save.
#include "Code/Main/Drag.h"
#include "Code/Main/Units.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"

#include <cstring>

namespace
{
using tOM = tScreenOptionsMain;
constexpr uint32_t LEFT = tZQInput::ACTION_LEFT, RIGHT = tZQInput::ACTION_RIGHT;

class OptionsTest : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        tFrontEndTest::SetUp();
        tOM::ResetData(nullptr);
        m_pLagProfile = MakeProfile(tSaveSystem::PROFILE_PLAYER, 0, "Ann");
        m_pLagProfile->SetLagValue(100.0f);
        GetSaveData()->SetSavingEnabled(true, 0);
        ConsumeForcedSave();
        tScreenShapeUp::ResetData(nullptr);
    }
    void TearDown() override
    {
        tScreenShapeUp::ResetData(nullptr);
        GetSaveData()->SetSavingEnabled(false, -1);
        tFrontEndTest::TearDown();
    }
    // Whether a forced save was asked for since the last look (the save layer, which is not started here, takes
    // the request off).
    static bool ConsumeForcedSave()
    {
        const bool forced = GetSaveData()->IsForcedSavePending();
        GetSaveData()->CheckForPendingSave(true);
        return forced;
    }
    static tMLDS& DS() { return *tOM::GetDataStore(); }
    void Open()
    {
        GoTo(tOM::SCREEN_NAME);
        Frame();
        ASSERT_EQ(Current(), "options_main");
    }
    void Close()
    {
        tMenuLib::Get().GoTo("//MenuLib/Main/MainMenu", 0, false);
        Frame();
    }

    tProfile* m_pLagProfile = nullptr;
};

TEST_F(OptionsTest, TheWordStartsAllSetAndANewSaveClearsLyricsVibrateCheatsAndScrolling)
{
    EXPECT_EQ(tOM::INITIAL_FLAGS, 0xFFFFFFFFu);
    tOM::ResetData(nullptr);
    EXPECT_EQ(tOM::GetOptionFlags(), 0xFFFFFFE2u);
    EXPECT_FALSE(tOM::GetLyrics());
    EXPECT_TRUE(tOM::GetPictoGrams());
    EXPECT_FALSE(tOM::GetVibrate());
    EXPECT_FALSE(tOM::GetAllowCheats());
    EXPECT_FALSE(tOM::GetScrollingOn());
    // The chunk keeps the word big-endian and takes a stored one unchanged, bits it does not know included.
    uint8_t bytes[4] = {};
    tOM::SaveData(bytes, sizeof bytes, nullptr);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[3], 0xE2);
    const uint8_t stored[4] = {0x12, 0x34, 0x56, 0x1D};
    EXPECT_TRUE(tOM::LoadData(stored, sizeof stored, nullptr));
    EXPECT_EQ(tOM::GetOptionFlags(), 0x1234561Du);
    EXPECT_TRUE(tOM::GetLyrics());
    EXPECT_FALSE(tOM::GetPictoGrams());
    EXPECT_TRUE(tOM::GetVibrate());
    EXPECT_TRUE(tOM::GetAllowCheats());
    EXPECT_FALSE(tOM::GetScrollingOn()) << "the scrolling display is not offered, whatever the word says";
    EXPECT_FALSE(tOM::LoadData(stored, 3, nullptr)) << "a short chunk is refused";
    EXPECT_EQ(tOM::GetOptionFlags(), 0x1234561Du);
}

TEST_F(OptionsTest, EachSetterChangesOnlyItsOwnBit)
{
    struct tCase
    {
        void (*Set)(bool);
        uint32_t Bit;
    };
    const tCase cases[] = {{tOM::SetLyrics, 1}, {tOM::SetPictoGrams, 2}, {tOM::SetVibrate, 4},
                           {tOM::SetAllowCheats, 8}, {tOM::SetScrolling, 16}};
    for (const tCase& c : cases)
    {
        tOM::ResetData(nullptr);
        const uint32_t before = tOM::GetOptionFlags();
        c.Set(true);
        EXPECT_EQ(tOM::GetOptionFlags(), before | c.Bit) << c.Bit;
        c.Set(false);
        EXPECT_EQ(tOM::GetOptionFlags(), before & ~c.Bit) << c.Bit;
    }
}

TEST_F(OptionsTest, TheSwitchesShowTheWordAndAreTakenWhenTheScreenCloses)
{
    const uint8_t stored[4] = {0xFF, 0xFF, 0xFF, 0xF1}; // lyrics and scrolling on, pictograms off
    ASSERT_TRUE(tOM::LoadData(stored, 4, nullptr));
    Open();
    EXPECT_EQ(DS().GetInteger(tOM::VAR_LYRICS), 1);
    EXPECT_EQ(DS().GetInteger(tOM::VAR_PICTOGRAMS), 0);
    EXPECT_STREQ(DS().GetString(tOM::VAR_PICTOGRAMSSTRING), "Off");
    EXPECT_EQ(DS().GetInteger(tOM::VAR_VIBRATE), 0);
    EXPECT_EQ(DS().GetInteger(tOM::VAR_LAGVALUE), 100) << "a knob left alone keeps the lag to the millisecond";

    Choose("//menulib/main/options_main/BtnPictograms");
    EXPECT_EQ(DS().GetInteger(tOM::VAR_PICTOGRAMS), 1);
    EXPECT_STREQ(DS().GetString(tOM::VAR_PICTOGRAMSSTRING), "On");
    // The vibrate switch is checked as the player chooses it, which writes its variable.
    tMLBaseControl* pVibrate = Control("//menulib/main/options_main/BtnVibrate");
    ASSERT_NE(pVibrate, nullptr);
    pVibrate->Check();
    EXPECT_EQ(DS().GetInteger(tOM::VAR_VIBRATE), 1);
    EXPECT_FALSE(tOM::GetPictoGrams()) << "the word changes only when the screen closes";

    Close();
    EXPECT_EQ(tOM::GetOptionFlags(), 0xFFFFFFE7u) << "pictograms and vibrate on, scrolling cleared";
    EXPECT_TRUE(ConsumeForcedSave());
}

// A lag moved by dragging is saved from 4 ms on; a move with the direction buttons is saved whatever its size;
// a close that changes nothing saves nothing.
TEST_F(OptionsTest, TheLagIsSavedFromFourMillisecondsOrAfterAnyButtonMove)
{
    struct tCase
    {
        int32_t Lag;
        bool Saved;
    };
    const tCase cases[] = {{100, false}, {103, false}, {97, false}, {104, true}, {96, true}, {500, true}, {0, true}};
    for (const tCase& c : cases)
    {
        m_pLagProfile->SetLagValue(100.0f);
        Open();
        DS().SetInteger(tOM::VAR_LAGVALUE, c.Lag);
        Close();
        EXPECT_EQ(m_pLagProfile->GetLagValue(), static_cast<float>(c.Lag));
        EXPECT_EQ(ConsumeForcedSave(), c.Saved) << c.Lag;
    }
}

TEST_F(OptionsTest, TheKnobFollowsTheLagAndTheDirectionsCrossTheRangeInAboutASecond)
{
    m_pLagProfile->SetLagValue(250.0f);
    Open();
    tMLBaseControl* pKnob = tOM::GetLagControl();
    ASSERT_NE(pKnob, nullptr);
    EXPECT_NEAR(tDrag::GetRatioX(pKnob), 0.5f, 0.01f) << "the knob is placed at the lag as the screen gains focus";
    EXPECT_NEAR(DS().GetInteger(tOM::VAR_LAGVALUE), 250, 2);
    tOM::GetScreen()->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, pKnob, -1, false);
    ASSERT_EQ(tOM::GetScreen()->GetHighlighted(0), pKnob);
    g_fFrameTime = 17.0f;
    int frames = 0;
    while (DS().GetInteger(tOM::VAR_LAGVALUE) < tOM::MAX_LAG && frames < 120)
    {
        Frame(RIGHT);
        ++frames;
    }
    EXPECT_EQ(DS().GetInteger(tOM::VAR_LAGVALUE), 500);
    EXPECT_GE(frames, 25) << "half the range at 17 ms a frame";
    EXPECT_LE(frames, 35);
    for (int i = 0; i < 120 && DS().GetInteger(tOM::VAR_LAGVALUE) > 0; ++i)
        Frame(LEFT);
    EXPECT_EQ(DS().GetInteger(tOM::VAR_LAGVALUE), 0) << "held left stops at 0";
    Frame(LEFT);
    EXPECT_EQ(DS().GetInteger(tOM::VAR_LAGVALUE), 0);
    // Moved back to where it was: a move with the buttons is saved all the same.
    DS().SetInteger(tOM::VAR_LAGVALUE, 250);
    Close();
    EXPECT_TRUE(ConsumeForcedSave());
}

// The developer's fitness profile name switches the cheats on as the options close, in the development build only;
// any other name, or the same name in another case, leaves the switch as the player set it.
TEST_F(OptionsTest, TheFitnessProfileNameAllowsCheatsOnlyInTheDevelopmentBuild)
{
    // The fitness programme's profile is the save's third player profile, as a loaded save names it.
    tProfile& fitness = *MakeProfile(tSaveSystem::PROFILE_PLAYER, 2, "Ann");
    const uint8_t chosen[4] = {0, 0, 0, 2};
    ASSERT_TRUE(tScreenShapeUp::LoadData(chosen, 4, nullptr));
    struct tCase
    {
        const char* pName;
        bool Allowed;
    };
    const tCase cases[] = {{"Jw6Kt2a", ZQ_DEVTOOLS != 0}, {"jw6kt2a", false}, {"Jw6Kt2", false}, {"Ann", false}};
    for (const tCase& c : cases)
    {
        fitness.SetName(c.pName);
        tOM::ResetData(nullptr);
        Open();
        EXPECT_EQ(DS().GetInteger(tOM::VAR_ALLOWCHEATS), 0);
        Close();
        EXPECT_EQ(tOM::GetAllowCheats(), c.Allowed) << c.pName;
    }
}
} // namespace
