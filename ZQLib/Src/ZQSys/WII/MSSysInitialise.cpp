// The platform half of start-up. Kept apart because it calls the game's zqmainpreinit: only the program (and
// the start-up tests, which supply their own) link it.
#include "ZQSys/ZQSys.h"

#include "Platform/OS/OSReset.h"
#include "ZQSys/WII/MSSysInternal.h"

using namespace MSSysState;

void MSSys_Initialise()
{
    OSSetPowerCallback(MSSys_PowerCallBack);
    zqmainpreinit();
    s_LCCount = 0;
    s_bConsoleButtonsEnabled.store(true);
    s_bRequireReset.store(false);
    s_bRequireReturnToMenu.store(false);
    s_bRequireShutdown.store(false);
    s_bRequireReturnToDataManager.store(false);
}
