// The release build's front end: no built-in name unlocks anything. The options' handlers run on their store
// without a layout, as the screen's open and close call them.
#include "Code/Main/Main.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenServices.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
tProfile* g_pFitness = nullptr;

TEST(FrontEndRelease, TheDevelopersFitnessNameAllowsNoCheatsAndTheCheatNameMatchesNoProfile)
{
    static_assert(ZQ_DEVTOOLS == 0, "the release flavour");
    tScreenOptionsMain::InitialisePreLoad();
    ScreenServices_Reset();
    ScreenServices_Get().ShapeUpGetProfile = [] { return g_pFitness; };
    tProfile fitness;
    fitness.SetActive(true);
    fitness.SetName("Jw6Kt2a");
    g_pFitness = &fitness;
    tScreenOptionsMain::ResetData(nullptr);
    tScreenOptionsMain::OptionsMainOpen(nullptr, 0, nullptr, nullptr);
    tScreenOptionsMain::OptionsMainClose(nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(tScreenOptionsMain::GetAllowCheats());
    // Even with the switch on, the release build's cheat name is one no profile can be given.
    tScreenOptionsMain::SetAllowCheats(true);
    EXPECT_NE(std::string(tMain::GetCheatName()), "Kv3rPx9Dq");
    g_pFitness = nullptr;
    ScreenServices_Reset();
}
} // namespace
