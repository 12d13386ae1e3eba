// The virtual microphones' WAV reader over any bytes: it either refuses with a message or gives the 48000 Hz mono
// samples the header promises.
#include "Platform/Host/WavReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HostAudio::WavAudio audio;
    std::string error;
    if (!HostAudio::DecodeWav(data, size, audio, error)) {
        if (error.empty() || !audio.samples.empty())
            std::abort();
        return 0;
    }
    const uint64_t expected = uint64_t(audio.sourceFrames) * HostAudio::kWavOutputRate / audio.sourceRate;
    if (audio.samples.size() != expected || audio.sourceChannels == 0)
        std::abort();
    return 0;
}
