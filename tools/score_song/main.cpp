// score_song SONG.trla SINGER1.wav [SINGER2.wav ...] [--difficulty 1|2|3] [--track notes] [--pages pages]
//            [--effect NAME] [--help]
// Scores each WAV file as one singer's microphone against the song and prints the notes, the page ratings and
// the scores. Exit code 0 on success, 1 when the song or a recording was refused, 2 for a wrong command line.
#include "tools/score_song/ScoreSong.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    ScoreSong::Options options;
    std::string message;
    switch (ScoreSong::ParseArguments(argc, argv, options, message))
    {
    case ScoreSong::Command::Help:
        std::fputs(ScoreSong::Usage().c_str(), stdout);
        return 0;
    case ScoreSong::Command::Refused:
        return CommandLine::Refuse(ScoreSong::Program(), message);
    case ScoreSong::Command::Run:
        break;
    }
    const ScoreSong::Result result = ScoreSong::Run(options);
    if (result.code != 0 && result.singers.empty())
    {
        std::fprintf(stderr, "score_song: %s\n", result.error.c_str());
        return 1;
    }
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "score_song: warning: %s\n", warning.c_str());
    std::fputs(ScoreSong::Format(result).c_str(), stdout);
    return result.code == 0 ? 0 : 1;
}
