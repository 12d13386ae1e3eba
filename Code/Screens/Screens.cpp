/*
 * Sets the screens up from two tables, one per pass, whose rows pair a screen's name with the
 * function to call. The order of the rows is the order of the calls: Run walks a table from top to
 * bottom, reports each step and calls it. The tables are ordered separately and do not hold quite
 * the same screens, so a screen that needs both passes needs a row in each. The last two functions
 * stand apart from the passes and only pass the call on.
 */
#include "Code/Screens/Screens.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Screens/HUDHandOver.h"

#include "Code/Main/MainTrace.h"
#include "Code/Screens/ScreenCalibrate.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenCredits.h"
#include "Code/Screens/ScreenDebug.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenJukebox.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenModeChoice.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Screens/ScreenResults.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenProfile.h"
#include "Code/Screens/ScreenSaveWarning.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "Code/Screens/ScreenSongPopUp.h"
#include "Code/Screens/ScreenStartMenu.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"

namespace
{
struct tScreenStep
{
    // A label for the step report; the call itself goes through fn, so a wrong name misleads the
    // trace but not the set-up.
    const char* pName;
    long (*fn)(); // null: the screen is not in this build
};

// tScreenNotification has no row in this pass, and the HUD's step goes through
// HUDHandOver_InitialisePreLoad, while the post-load table calls tScreenHUD itself.
const tScreenStep kPreLoad[] = {
    {"tScreenStartMenu", tScreenStartMenu::InitialisePreLoad},
    {"tScreenProfile", tScreenProfile::InitialisePreLoad},
    {"tScreenShapeUp", tScreenShapeUp::InitialisePreLoad},
    {"tScreenGroup", tScreenGroup::InitialisePreLoad},
    {"tScreenMainMenu", tScreenMainMenu::InitialisePreLoad},
    {"tScreenDance", tScreenDance::InitialisePreLoad},
    {"tScreenParty", tScreenParty::InitialisePreLoad},
    {"tScreenRehearse", tScreenRehearse::InitialisePreLoad},
    {"tScreenOptionsMain", tScreenOptionsMain::InitialisePreLoad},
    {"tScreenRounds", tScreenRounds::InitialisePreLoad},
    {"tScreenSaveWarning", tScreenSaveWarning::InitialisePreLoad},
    {"tScreenYesNoDialog", tScreenYesNoDialog::InitialisePreLoad},
    {"tScreenGameOptions", tScreenGameOptions::InitialisePreLoad},
    {"tScreenCredits", tScreenCredits::InitialisePreLoad},
    {"tScreenCalibrate", tScreenCalibrate::InitialiseDataStores},
    {"tScreenSelectSong", tScreenSelectSong::InitialisePreLoad},
    {"tScreenControllerAssign", tScreenControllerAssign::InitialisePreLoad},
    {"tScreenLoadingInGame", tScreenLoadingInGame::InitialisePreLoad},
    {"tScreenHUD", HUDHandOver_InitialisePreLoad},
    {"tScreenJukebox", tScreenJukebox::InitialisePreLoad},
    {"tScreenSongPopUp", tScreenSongPopUp::InitialisePreLoad},
    {"tScreenResults", tScreenResults::InitialisePreLoad},
    {"tScreenDebug", ZQ_DEVTOOLS ? tScreenDebug::InitialisePreLoad : nullptr},
};

// The debug row is the 22nd here, with two rows after it. Without ZQ_DEVTOOLS its function is
// null: 22 goes unreported and tScreenJukebox is still 23. Taking the row out of the table instead
// would shift the numbers behind it.
const tScreenStep kPostLoad[] = {
    {"tScreenMainMenu", tScreenMainMenu::InitialisePostLoad},
    {"tScreenDance", tScreenDance::InitialisePostLoad},
    {"tScreenParty", tScreenParty::InitialisePostLoad},
    {"tScreenRehearse", tScreenRehearse::InitialisePostLoad},
    {"tScreenOptionsMain", tScreenOptionsMain::InitialisePostLoad},
    {"tScreenRounds", tScreenRounds::InitialisePostLoad},
    {"tScreenProfile", tScreenProfile::InitialisePostLoad},
    {"tScreenShapeUp", tScreenShapeUp::InitialisePostLoad},
    {"tScreenGroup", tScreenGroup::InitialisePostLoad},
    {"tScreenGameOptions", tScreenGameOptions::InitialisePostLoad},
    {"tScreenSaveWarning", tScreenSaveWarning::InitialisePostLoad},
    {"tScreenYesNoDialog", tScreenYesNoDialog::InitialisePostLoad},
    {"tScreenStartMenu", tScreenStartMenu::InitialisePostLoad},
    {"tScreenNotification", tScreenNotification::InitialisePostLoad},
    {"tScreenCredits", tScreenCredits::InitialisePostLoad},
    {"tScreenCalibrate", tScreenCalibrate::InitialiseEvents},
    {"tScreenSelectSong", tScreenSelectSong::InitialisePostLoad},
    {"tScreenControllerAssign", tScreenControllerAssign::InitialisePostLoad},
    {"tScreenLoadingInGame", tScreenLoadingInGame::InitialisePostLoad},
    {"tScreenHUD", tScreenHUD::InitialisePostLoad},
    {"tScreenResults", tScreenResults::InitialisePostLoad},
    {"tScreenDebug", ZQ_DEVTOOLS ? tScreenDebug::InitialisePostLoad : nullptr},
    {"tScreenJukebox", tScreenJukebox::InitialisePostLoad},
    {"tScreenSongPopUp", tScreenSongPopUp::InitialisePostLoad},
};

// The table comes in by reference, so its length N is taken from the array and a new row needs no
// count to be changed.
template <size_t N> void Run(const char* pPhase, const tScreenStep (&steps)[N])
{
    int32_t number = 0;
    for (const tScreenStep& step : steps)
    {
        // A step this build leaves out keeps its number, so the steps after it are numbered alike in every build.
        ++number;
        if (step.fn == nullptr)
            continue;
        // Reported before the call, so that if a step hangs or crashes, the last report names it.
        MainTrace_Step(pPhase, number, step.pName);
        // The step's result is not read: the pass goes on to the next row whatever a step returns.
        step.fn();
    }
}
} // namespace

void Screens_InitialisePreLoad()
{
    Run("screens pre-load", kPreLoad);
}

void Screens_InitialisePostLoad()
{
    Run("screens post-load", kPostLoad);
}

void Screens_RegisterStartScreenEvents(tMLScreen* pStartScreen)
{
    // Not a row of a table, because these handlers need the screen itself as an argument.
    tScreenStartMenu::RegisterEvents(pStartScreen);
}

void Screens_InitialiseGlobalEventHandlers()
{
    tScreenUtil::InitialiseGlobalEventHandlers();
}
