// mcs_encode [--streamed] INPUT.wav OUTPUT.mcs
#include "McsEncoder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    bool streamed = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--streamed") == 0)
    {
        streamed = true;
        ++arg;
    }
    if (argc - arg != 2)
    {
        std::fprintf(stderr, "usage: mcs_encode [--streamed] INPUT.wav OUTPUT.mcs\n"
                             "  16-bit PCM WAV, 1 to 6 channels; --streamed interleaves 16 KiB chunks\n");
        return 2;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "mcs_encode: cannot read %s\n", argv[arg]);
        return 1;
    }
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    McsEncode::Pcm pcm;
    std::string error;
    if (!McsEncode::ParseWav(wav.data(), wav.size(), pcm, error))
    {
        std::fprintf(stderr, "mcs_encode: %s: %s\n", argv[arg], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> mcs = McsEncode::WriteMcs(pcm, streamed);
    std::ofstream out(argv[arg + 1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(mcs.data()), static_cast<std::streamsize>(mcs.size()));
    if (!out)
    {
        std::fprintf(stderr, "mcs_encode: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
