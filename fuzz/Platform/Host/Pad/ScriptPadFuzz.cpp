// The input script reader over any bytes; a script it takes is then played for a few polls on every channel.
#include "Platform/Host/Pad/ScriptPad.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tScriptPad pad;
    std::string error;
    if (!pad.Load(reinterpret_cast<const char*>(data), size, &error))
        return 0;
    KPADStatus samples[KPAD_MAX_SAMPLES];
    for (int poll = 0; poll < 8; ++poll)
        for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
        {
            const int32_t n = pad.Read(chan, samples, KPAD_MAX_SAMPLES);
            if (n < 0 || n > KPAD_MAX_SAMPLES)
                __builtin_trap();
            WPADInfo info;
            pad.GetInfo(chan, &info);
            if (poll == 3)
                pad.Disconnect(chan);
        }
    return 0;
}
