// song: builds a demo song's files, its singer takes, or the song catalogue (see Song.h for the descriptions).
//
//   song build DESCRIPTION OUTDIR WORKDIR [options]   the header, annotations and movie into OUTDIR; the catalogue
//                                                     row, the cover and the intermediate files into WORKDIR
//   song takes DESCRIPTION TAKEDIR WORKDIR [options]  the five singer takes into TAKEDIR
//   song catalogue OUTDIR WORKDIR NAMEID...           OUTDIR's List.csv and Covers.ast from the songs' rows and
//                                                     covers, in the order given
// options: --fluidsynth PROGRAM, --ffmpeg PROGRAM, --soundfont FILE.sf2, --fonts FOLDER
#include "Song.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: song build DESCRIPTION OUTDIR WORKDIR [options]\n"
                         "       song takes DESCRIPTION TAKEDIR WORKDIR [options]\n"
                         "       song catalogue OUTDIR WORKDIR NAMEID...\n"
                         "options: --fluidsynth PROGRAM --ffmpeg PROGRAM --soundfont FILE.sf2 --fonts FOLDER\n");
    return 2;
}

std::string Absolute(const std::string& path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    songtool::tTools tools;
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string* option = args[i] == "--fluidsynth" ? &tools.fluidsynth
                              : args[i] == "--ffmpeg"   ? &tools.ffmpeg
                              : args[i] == "--soundfont" ? &tools.soundFont
                              : args[i] == "--fonts"    ? &tools.fontsDir
                                                        : nullptr;
        if (option == nullptr)
            plain.push_back(args[i]);
        else if (i + 1 < args.size())
            *option = args[++i];
        else
            return Usage();
    }
    if (plain.empty())
        return Usage();
    std::string error;
    if (plain[0] == "catalogue")
    {
        if (plain.size() < 3)
            return Usage();
        const std::vector<std::string> names(plain.begin() + 3, plain.end());
        if (!songtool::BuildCatalogue(names, Absolute(plain[1]), Absolute(plain[2]), error))
        {
            std::fprintf(stderr, "song: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if ((plain[0] != "build" && plain[0] != "takes") || plain.size() != 4)
        return Usage();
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
