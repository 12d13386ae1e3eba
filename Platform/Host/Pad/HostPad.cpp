/*
 * Owns the one input device and lends WPADHost a bare pointer to it, so it is unhooked there
 * before it is destroyed.
 */
#include "Platform/Host/Pad/HostPad.h"

#include "Platform/Host/Pad/SDLPad.h"
#include "Platform/Host/Pad/ScriptPad.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<tWPADHostDevice> s_pDevice;
}

bool HostPad_Configure(const char* pScript, bool bWindow)
{
    // Comes before either choice, so a refused script or a failed SDL start does not leave the
    // earlier device playing.
    HostPad_Shutdown();
    std::string error;
    if (pScript)
    {
        auto pad = std::make_unique<tScriptPad>();
        if (!pad->LoadFile(pScript, &error))
        {
            std::fprintf(stderr, "input script refused: %s\n", error.c_str());
            return false;
        }
        s_pDevice = std::move(pad);
    }
    else if (bWindow)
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
    // WPADHost may hold some other device by now, which stays installed.
    if (s_pDevice && WPADHost_GetDevice() == s_pDevice.get())
        WPADHost_SetDevice(nullptr);
    s_pDevice.reset();
}
