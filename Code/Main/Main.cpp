// Provisional entry point until the engine's start-up sequence exists.
#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    OSInit();
    long frames = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::strtol(argv[i + 1], nullptr, 10);
    ZQDebug_Printf("karaoke %s: running %ld frames headless\n", ZQ_LATER ? "release" : "development", frames);
    return 0;
}
