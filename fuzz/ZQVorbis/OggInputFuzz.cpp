// Ogg input from any bytes, decoded from memory as a sound file is. The first byte chooses the request size
// (1 to 256 frames, or 2048 when it is 0) and whether the stream loops once (bit 7); the rest is the file, copied
// to a block of exactly its size so a read past it shows under the address sanitizer.
#include "ZQDebug/ZQDebug.h"
#include "ZQVorbis/ZQVorbis.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void Initialised(void* owner, bool ok, long)
{
    *static_cast<int*>(owner) = ok ? 1 : 2;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tZQVorbis* s_pDecoder = []
    {
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        auto* decoder = new tZQVorbis;
        decoder->ClaimBufferSpace();
        return decoder;
    }();
    if (size < 1 || size > (1u << 20))
        return 0;
    const long request = (data[0] & 0x7F) ? (data[0] & 0x7F) * 2 : 2048;
    const bool loopOnce = (data[0] & 0x80) != 0;
    std::vector<uint8_t> file(data + 1, data + size);
    tZQVorbis& decoder = *s_pDecoder;
    decoder.Reset();
    int state = 0;
    decoder.Initialise(file.empty() ? nullptr : file.data(), file.size(), false, &Initialised, &state, loopOnce, 1);
    if (state == 0)
        std::abort(); // the callback must come, one way or the other
    if (state != 1)
        return 0;
    const uint32_t channels = decoder.GetNumChannels();
    if (channels < 1 || channels > tZQVorbis::MAX_CHANNELS)
        std::abort();
    std::vector<int16_t> out(static_cast<size_t>(request) * channels);
    for (int pass = 0; pass < (loopOnce ? 2 : 1); ++pass)
    {
        // Each call gives at least one frame or ends the stream, and a stream has fewer frames than 64 bytes of
        // input can describe; the bound only stops a decoder that makes no progress.
        for (size_t call = 0; call < 64 * file.size() + 16; ++call)
        {
            long produced = -1;
            const tZQVorbis_RESULT r = decoder.DecodeData(out.data(), request, produced);
            if (produced < 0 || produced > request || (r == tZQVorbis_SUCCESS && produced != request))
                std::abort();
            if (r != tZQVorbis_SUCCESS)
                break;
        }
        if (pass == 0 && loopOnce)
        {
            decoder.SetupForLoop();
            state = 0;
            decoder.Initialise(file.data(), file.size(), false, &Initialised, &state, true, 1);
            if (state != 1)
                break;
        }
    }
    decoder.Reset();
    return 0;
}
