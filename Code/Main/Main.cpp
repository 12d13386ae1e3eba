// The game's two hooks into the engine's start-up, and tMain::Main. zqmainpreinit registers the mount of the game's
// archive "tavu.wad", which the file start-up then puts at the head of the file-system chain, the online layer's
// callback and the debug symbols' load, and starts the console half (tMainWii). zqmain runs tMain::Main: the
// developer settings and the language, start-up, then the frame loop, which never ends: the program ends through
// the engine's shutdown path with exit code 0 after the frames given with --frames, or when SIGINT or SIGTERM (the
// power button) arrives.
#include "Code/Main/Main.h"
#include "Code/Main/SolmarGame.h"

#include "Code/Main/MainTrace.h"
#include "Code/Main/MainWii.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Platform/Host/HostOptions.h"
#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/MSInput.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQWad/ZQWad.h"

namespace
{
// The mount callbacks run last-added first. The archive's is added first, so of the game's mount callbacks it runs
// last and the archive heads the chain; the symbol map and the default font are read from the disc before it.
long MountWadFilesCallback(void*, void*)
{
    tWadFileSystem::Mount("tavu.wad");
    return 0;
}

long ZQLiveInitialiseCallback(void*, void*)
{
    return 1;
}

// The linker map names the functions of an assertion's stack trace. Without one (as on the host, whose traces
// name functions from the program itself) the traces are named all the same.
long LoadDebugSymbols(void*, void*)
{
#if ZQ_DEVTOOLS
    ZQDebug_LoadSymbols("Solmar");
#endif
    return 0;
}

#if ZQ_DEVTOOLS
// The development build reports every change of what user 0 holds, whatever the menus make of it, with the number
// of the game's frame: start-up's frames count too (they read the remotes as the main loop's do), an overlay's own
// frames (the asset browser's) do not.
void ReportHeld(int32_t frame)
{
    static uint32_t s_Held = 0;
    tZQInput::tUser* user = tZQInput::Get()->GetUser(0);
    const uint32_t held = user->ReadInput()->m_Pressed;
    if (held != s_Held)
        OSReport("frame %d: user 0 holds 0x%08x (remote %s)\n", static_cast<int>(frame), static_cast<unsigned>(held),
                 user->IsInputConnected() ? "connected" : "none");
    s_Held = held;
}
#endif

void Trace(int32_t& rNumber, const char* pName)
{
    MainTrace_Step("main", ++rNumber, pName);
}
} // namespace

void zqmainpreinit()
{
    // A first claim and release, before anything else claims memory.
    delete[] new char[1000];
    g_ZQCB_MountExtendedFileSystems.AddFn(MountWadFilesCallback, nullptr);
    g_ZQCB_LiveInitialise.AddFn(ZQLiveInitialiseCallback, nullptr);
    g_ZQCB_MountExtendedFileSystems.AddFn(LoadDebugSymbols, nullptr);
    tMainWii::Initialise();
}

void zqmain()
{
    const int32_t frameLimit = HostOptions_GetFrameLimit();
    if (frameLimit > 0)
        OSReport("karaoke: running headless for %d frames\n", static_cast<int>(frameLimit));
    else
        OSReport("karaoke: running headless until SIGINT or SIGTERM\n");
    tMain::Get().Main();
}

void tMain::Main()
{
    int32_t step = 0;
    Trace(step, "start time");
    gGameStartTime = ZQSys_GetTime();
    if (ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NOTSUPPORTED) == ZQSYS_SCREENASPECT_WIDESCREEN)
        m_WideScreen = true;
    MSInput_DissableExtensionControllers(true);
    Trace(step, "save utility polled by the frame swaps");
    GetSaveData()->PollViaFrameSwapCallback(true);
    Trace(step, "LoadLocalIni");
    LoadLocalIni();
    Trace(step, "SetUpLanguage");
    SetUpLanguage();
    Trace(step, "StartUp");
    StartUp();
    Trace(step, "initial loading complete");
    tSolmarGame::Get()->SetIsInitialLoadingComplete(true);
    Trace(step, "save utility polled by the main loop");
    GetSaveData()->PollViaFrameSwapCallback(false);
    OSReport("-- Start Main Loop --\n");
    const int32_t frameLimit = HostOptions_GetFrameLimit();
    [[maybe_unused]] const int32_t startUpFrames = tZQScreen::GetFrameCount();
    for (int32_t frame = 0;; ++frame)
    {
        // The host's frame limit ends the run as the power button would: at the next reset check.
        if (frameLimit > 0 && frame == frameLimit)
            MSSys_PowerCallBack();
#if ZQ_DEVTOOLS
        ReportHeld(startUpFrames + frame);
#endif
        MainLoop();
    }
}
