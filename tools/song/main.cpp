// song: builds a demo song's files, its singer takes, or the song catalogue (see Song.h for the descriptions).
//
//   song build DESCRIPTION OUTDIR WORKDIR [options]   the header, annotations and movie into OUTDIR; the catalogue
//                                                     row, the cover and the intermediate files into WORKDIR
//   song takes DESCRIPTION TAKEDIR WORKDIR [options]  the five singer takes into TAKEDIR
//   song catalogue OUTDIR WORKDIR NAMEID...           OUTDIR's List.csv and Covers.ast from the songs' rows and
//                                                     covers, in the order given
// options: --fluidsynth PROGRAM, --ffmpeg PROGRAM, --soundfont FILE.sf2, --fonts FOLDER
#include "Platform/Host/CommandLine/CommandLine.h"
#include "Song.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const CommandLine::tOption kOptions[] = {
    {"--fluidsynth", "PROGRAM", "the MIDI renderer (default: fluidsynth)"},
    {"--ffmpeg", "PROGRAM", "the movie and sound maker (default: ffmpeg)"},
    {"--soundfont", "FILE.sf2", "the General MIDI sound font (default: /usr/share/sounds/sf2/TimGM6mb.sf2)"},
    {"--fonts", "FOLDER", "the DejaVu fonts' folder (default: /usr/share/fonts/truetype/dejavu)"},
};
const CommandLine::tProgram kProgram{
    "song",
    "build DESCRIPTION OUTDIR WORKDIR [options]\ntakes DESCRIPTION TAKEDIR WORKDIR [options]\n"
    "catalogue OUTDIR WORKDIR NAMEID...",
    "build: a song's header, annotation files and movie into OUTDIR, its catalogue row and cover into WORKDIR;\n"
    "takes: its five singer takes (WAV files) into TAKEDIR; catalogue: OUTDIR's List.csv and Covers.ast from the\n"
    "rows and covers of the songs named, in that order. The descriptions: tools/song/Song.h.",
    kOptions};

std::string Absolute(const std::string& path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}
} // namespace

int main(int argc, char** argv)
{
    CommandLine::tArguments arguments;
    if (const std::optional<int> end = CommandLine::Parse(kProgram, argc, argv, arguments))
        return *end;
    songtool::tTools tools;
    tools.fluidsynth = arguments.Value("--fluidsynth", tools.fluidsynth.c_str());
    tools.ffmpeg = arguments.Value("--ffmpeg", tools.ffmpeg.c_str());
    tools.soundFont = arguments.Value("--soundfont", tools.soundFont.c_str());
    tools.fontsDir = arguments.Value("--fonts", tools.fontsDir.c_str());
    const std::vector<std::string>& plain = arguments.Operands;
    if (plain.empty())
        return CommandLine::Refuse(kProgram, "missing build, takes or catalogue");
    std::string error;
    if (plain[0] == "catalogue")
    {
        if (const std::optional<int> wrong = CommandLine::CheckOperands(kProgram, plain, "OUTDIR WORKDIR NAMEID...", 1))
            return *wrong;
        const std::vector<std::string> names(plain.begin() + 3, plain.end());
        if (!songtool::BuildCatalogue(names, Absolute(plain[1]), Absolute(plain[2]), error))
        {
            std::fprintf(stderr, "song: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (plain[0] != "build" && plain[0] != "takes")
        return CommandLine::Refuse(kProgram, "'" + plain[0] + "' is none of build, takes and catalogue");
    if (const std::optional<int> wrong = CommandLine::CheckOperands(
            kProgram, plain, plain[0] == "build" ? "DESCRIPTION OUTDIR WORKDIR" : "DESCRIPTION TAKEDIR WORKDIR", 1))
        return *wrong;
    std::ifstream in(plain[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "song: cannot read '%s'\n", plain[1].c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    songtool::tSongSpec song;
    if (!songtool::Parse(text.str(), song, error))
    {
        std::fprintf(stderr, "song: %s: %s\n", plain[1].c_str(), error.c_str());
        return 1;
    }
    const bool built = plain[0] == "build"
                           ? songtool::BuildSong(song, tools, Absolute(plain[2]), Absolute(plain[3]), error)
                           : songtool::BuildTakes(song, tools, Absolute(plain[2]), Absolute(plain[3]), error);
    if (!built)
    {
        std::fprintf(stderr, "song: %s: %s\n", plain[1].c_str(), error.c_str());
        return 1;
    }
    return 0;
}
