// The game's two hooks into the engine's start-up. zqmainpreinit registers the mount of the game's archive
// "tavu.wad", which the file start-up then puts at the head of the file-system chain, and has the development build
// load the linker map once the file systems are mounted. zqmain starts the menus and runs the frame loop: each frame
// updates the menus (queued screen changes, the menu users' input, the current screen's handlers), draws them and is
// closed by the engine's frame cycle (ZQScreen_Ready), which waits for the video output's retrace (60 or 50 a second;
// at once with --fast). The program ends through the engine's shutdown path with exit code 0 after the frames given
// with --frames, or when SIGINT or SIGTERM (the power button) arrives.
#include "Code/Main/GameMenus.h"
#include "Platform/Host/HostOptions.h"
#include "Platform/OS/OS.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQWad/ZQWad.h"

namespace
{
#if ZQ_DEVTOOLS
// The development build reports every change of what user 0 holds, whatever the menus make of it.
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

// The linker map names the functions of an assertion's stack trace. Without one (as on the host, whose traces
// name functions from the program itself) the traces are named all the same.
long LoadMapSymbols(void*, void*)
{
    ZQDebug_LoadSymbols("Solmar");
    return 0;
}
#endif
} // namespace

namespace
{
// The mount callbacks run last-added first. The archive's is added first, so of the game's mount callbacks it runs
// last and the archive heads the chain; the map loader reads the program's map from the disc, before it.
long MountGameArchive(void*, void*)
{
    tWadFileSystem::Mount("tavu.wad");
    return 0;
}
} // namespace

void zqmainpreinit()
{
    g_ZQCB_MountExtendedFileSystems.AddFn(MountGameArchive, nullptr);
#if ZQ_DEVTOOLS
    g_ZQCB_MountExtendedFileSystems.AddFn(LoadMapSymbols, nullptr);
#endif
}

void zqmain()
{
    const int32_t frameLimit = HostOptions_GetFrameLimit();
    if (frameLimit > 0)
        OSReport("karaoke: running headless for %d frames\n", static_cast<int>(frameLimit));
    else
        OSReport("karaoke: running headless until SIGINT or SIGTERM\n");
    GameMenus_StartUp();
    for (int32_t frame = 0;; ++frame)
    {
        if (frameLimit > 0 && frame == frameLimit)
            MSSys_PowerCallBack(); // as if the power button were pressed: the next reset check ends the program
#if ZQ_DEVTOOLS
        ReportHeld(frame);
#endif
        GameMenus_Frame();
        ZQScreen_Ready();
    }
}
