// score_song SONG.trla SINGER1.wav [SINGER2.wav ...] [--difficulty 1|2|3] [--track notes] [--pages pages]
//            [--fps 60] [--effect NAME]
// Scores each WAV file as one singer's microphone against the song and prints the notes, the page ratings and
// the scores. Exit code 0 on success, 1 on bad arguments, 2 when the engine refused the run.
#include "tools/score_song/ScoreSong.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    ScoreSong::Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--difficulty" && hasValue)
            options.difficulty = std::strtof(argv[++i], nullptr);
        else if (arg == "--track" && hasValue)
            options.noteTrack = argv[++i];
        else if (arg == "--pages" && hasValue)
            options.pagesTrack = argv[++i];
        else if (arg == "--fps" && hasValue)
            options.framesPerSecond = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--effect" && hasValue)
            options.effect = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
        {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 1;
        }
        else if (options.songPath.empty())
            options.songPath = arg;
        else
            options.wavPaths.push_back(arg);
    }
    if (options.songPath.empty() || options.wavPaths.empty() || options.wavPaths.size() > 4)
    {
        std::fprintf(stderr, "usage: score_song SONG.trla SINGER.wav [up to 4] [--difficulty 1|2|3] [--track notes] "
                             "[--pages pages] [--fps 60] [--effect NAME]\n");
        return 1;
    }
    const ScoreSong::Result result = ScoreSong::Run(options);
    std::fputs(ScoreSong::Format(result).c_str(), stdout);
    return result.code == 0 ? 0 : 2;
}
