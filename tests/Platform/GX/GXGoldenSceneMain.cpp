// Shows the graphics tests' golden picture through the video output: headless by default (with --frames-out DIR
// the frames are written as PNG files), in an SDL2 window with --window. Runs for --frames N frames (default 120).
#include "Platform/GX/GX.h"
#include "Platform/Host/CommandLine/CommandLine.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "tests/Platform/GX/GXGoldenScene.h"

#include <climits>
#include <vector>

namespace
{
// Checks the text only and drops the parsed number. The limits must match those of the second
// parse in main, which ignores the result and would otherwise keep 120 without a word.
bool IsFrameCount(const std::vector<std::string>& values)
{
    long frames = 0;
    return CommandLine::WholeNumber(values[0], 1, INT_MAX, frames);
}

const CommandLine::tOption kOptions[] = {
    {"--window", "", "shows the picture in an SDL2 window"},
    {"--frames-out", "DIR", "writes every frame shown as DIR/frame_NNNNNN.png"},
    {"--frames", "N", "the frames shown (default 120)", "a whole number of frames from 1 up", IsFrameCount},
};
const CommandLine::tProgram kProgram{"gx_golden_scene", "[options]",
                                     "Shows the graphics tests' golden picture through the video output.", kOptions};
} // namespace

int main(int argc, char** argv)
{
    CommandLine::tArguments arguments;
    if (const std::optional<int> end = CommandLine::Parse(kProgram, argc, argv, arguments))
        return *end;
    if (!arguments.Operands.empty())
        return CommandLine::Refuse(kProgram, "unexpected argument '" + arguments.Operands.front() + "'");
    long frames = 120;
    if (const char* given = arguments.Value("--frames"))
        CommandLine::WholeNumber(given, 1, INT_MAX, frames);
    if (!HostGfx_Configure(arguments.Value("--frames-out", ""), arguments.Has("--window")))
        return 1;
    // Both buffers are handed over by pointer, so they live in main until after HostGfx_Shutdown.
    std::vector<uint8_t> fifo(256 * 1024);
    std::vector<uint8_t> xfb(kGoldenXfbBytes);
    VIInit();
    VIConfigure(&GXNtsc480Prog);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    // Every pass draws the whole scene again into the same buffer. GXGoldenScene_Draw returns
    // after its copy is finished, so the video side is given a complete picture.
    for (long frame = 0; frame < frames; ++frame)
    {
        GXGoldenScene_Draw(xfb.data());
        VISetNextFrameBuffer(xfb.data());
        VISetBlack(false);
        // The new buffer and the black setting take effect at the retrace after this flush, which
        // is why the wait comes last.
        VIFlush();
        VIWaitForRetrace();
    }
    HostGfx_Shutdown();
    return 0;
}
