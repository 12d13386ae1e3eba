#include "Platform/Host/Pad/HostPad.h"

#include "Platform/Host/Pad/SDLPad.h"
#include "Platform/Host/Pad/ScriptPad.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<tWPADHostDevice> s_pDevice;
}

bool HostPad_Configure(int argc, char** argv)
{
    HostPad_Shutdown();
    const char* script = nullptr;
    bool window = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--input") == 0)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "--input needs a value\n");
                return false;
            }
            script = argv[++i];
        }
        else if (std::strcmp(argv[i], "--window") == 0)
            window = true;
    }

    std::string error;
    if (script)
    {
        auto pad = std::make_unique<tScriptPad>();
        if (!pad->LoadFile(script, &error))
        {
            std::fprintf(stderr, "input script refused: %s\n", error.c_str());
            return false;
        }
        s_pDevice = std::move(pad);
    }
    else if (window)
    {
        auto pad = std::make_unique<tSDLPad>();
        if (!pad->Open(&error))
        {
            std::fprintf(stderr, "game controllers unavailable: %s\n", error.c_str());
            return false;
        }
        s_pDevice = std::move(pad);
    }
    WPADHost_SetDevice(s_pDevice.get());
    return true;
}

void HostPad_Shutdown()
{
    if (s_pDevice && WPADHost_GetDevice() == s_pDevice.get())
        WPADHost_SetDevice(nullptr);
    s_pDevice.reset();
}
