// Shows the graphics tests' golden picture through the video output: headless by default (with --frames-out DIR
// the frames are written as PNG files), in an SDL2 window with --window. Runs for --frames N frames (default 120).
#include "Platform/GX/GX.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "tests/Platform/GX/GXGoldenScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    int frames = 120;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
    if (!HostGfx_Configure(argc, argv))
        return 1;
    std::vector<uint8_t> fifo(256 * 1024);
    std::vector<uint8_t> xfb(kGoldenXfbBytes);
    VIInit();
    VIConfigure(&GXNtsc480Prog);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    for (int frame = 0; frame < frames; ++frame)
    {
        GXGoldenScene_Draw(xfb.data());
        VISetNextFrameBuffer(xfb.data());
        VISetBlack(false);
        VIFlush();
        VIWaitForRetrace();
    }
    HostGfx_Shutdown();
    return 0;
}
