// The release build's front end: no built-in name unlocks anything. The options' handlers run on their store
// without a layout, as the screen's open and close call them.
#include "Code/Main/Main.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenShapeUp.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(FrontEndRelease, TheDevelopersFitnessNameAllowsNoCheatsAndTheCheatNameMatchesNoProfile)
{
    static_assert(ZQ_DEVTOOLS == 0, "the release flavour");
    tScreenOptionsMain::InitialisePreLoad();
    ScreenServices_Reset();
    // The fitness programme's profile is the save's first player profile, as a loaded save names it.
    tProfile* pFitness = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, 0);
    pFitness->SetActive(true);
    pFitness->SetName("Jw6Kt2a");
    const uint8_t chosen[4] = {0, 0, 0, 0};
    ASSERT_TRUE(tScreenShapeUp::LoadData(chosen, 4, nullptr));
    ASSERT_EQ(tScreenShapeUp::GetProfile(), pFitness);
    tScreenOptionsMain::ResetData(nullptr);
    tScreenOptionsMain::OptionsMainOpen(nullptr, 0, nullptr, nullptr);
    tScreenOptionsMain::OptionsMainClose(nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(tScreenOptionsMain::GetAllowCheats());
    // Even with the switch on, the release build's cheat name is one no profile can be given.
    tScreenOptionsMain::SetAllowCheats(true);
    EXPECT_NE(std::string(tMain::GetCheatName()), "Kv3rPx9Dq");
    tScreenShapeUp::ResetData(nullptr);
    ScreenServices_Reset();
}
} // namespace
