// mcs_encode [--streamed] INPUT.wav OUTPUT.mcs
#include "McsEncoder.h"
#include "Platform/Host/CommandLine/CommandLine.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{
const char kOperands[] = "INPUT.wav OUTPUT.mcs";
const CommandLine::tOption kOptions[] = {
    {"--streamed", "", "interleaves the channels in 16 KiB chunks, for streamed effects"},
};
const CommandLine::tProgram kProgram{
    "mcs_encode", "[options] INPUT.wav OUTPUT.mcs",
    "Writes an MCS0 sample file of DSP-ADPCM data from a 16-bit PCM WAV file of 1 to 6 channels.", kOptions};
} // namespace

int main(int argc, char** argv)
{
    CommandLine::tArguments arguments;
    // A value from Parse is an exit code that ends the run here, and an empty one means carry on.
    if (const std::optional<int> end = CommandLine::Parse(kProgram, argc, argv, arguments))
        return *end;
    // The operands are indexed just below with no size check of their own, so this test has to
    // come first.
    if (const std::optional<int> wrong = CommandLine::CheckOperands(kProgram, arguments.Operands, kOperands))
        return *wrong;
    const std::string& input = arguments.Operands[0];
    const std::string& output = arguments.Operands[1];
    std::ifstream in(input, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "mcs_encode: cannot read %s\n", input.c_str());
        return 1;
    }
    // The extra parentheses around the first argument keep this line from being read as a function
    // declaration.
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    McsEncode::Pcm pcm;
    std::string error;
    if (!McsEncode::ParseWav(wav.data(), wav.size(), pcm, error))
    {
        std::fprintf(stderr, "mcs_encode: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    const std::vector<uint8_t> mcs = McsEncode::WriteMcs(pcm, arguments.Has("--streamed"));
    // The output is opened only after parsing and encoding are done, so a WAV file that is refused
    // leaves an existing output file as it was.
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mcs.data()), static_cast<std::streamsize>(mcs.size()));
    // A failed open is caught here too, since it sets the stream's fail state and the write leaves
    // that set.
    if (!out)
    {
        std::fprintf(stderr, "mcs_encode: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
