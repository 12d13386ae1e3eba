// Scores WAV recordings (one per singer, slots 0 to 3) against a ".trla" song through KaraokeEngine, with
// virtual microphones paced at a fixed number of samples per game frame, and gathers what a developer checks:
// each singer's notes with their scores, the page ratings, the running score and the final score. The kit's
// clock is driven one game frame per frame, so a run gives the same scores on any machine.
#pragma once

#include "Platform/Host/CommandLine/CommandLine.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ScoreSong
{

// Notes hold 60 frames a second: the tool always runs the song at 60 game frames a second.
constexpr uint32_t kFramesPerSecond = 60;
// Longest song scored.
constexpr uint32_t kMaxSongSeconds = 60 * 60;

struct Options
{
    std::string songPath;              // ".trla"
    std::vector<std::string> wavPaths; // one per singer, 1 to 4
    std::string noteTrack = "notes";
    std::string pagesTrack = "pages";
    float difficulty = 1.0f; // melodic tolerance in semitones: 1 (the hardest), 2 or 3
    std::string effect;      // a voice effect applied to every singer, empty for none
    bool takeOutput = true;  // take the stereo output each frame as the game does
    // The development build's output of a sung song, empty for none: each recording is then scored as the game
    // heard it, the first as microphone 1's file, the second as microphone 2's and so on (see HeardStretch).
    std::string heardLog;
};

// What the game heard of a microphone's file during a song, read from the development build's output: the kit
// empties its microphones wherever its clock is set ("sing: ... the kit starts at" and "moved from X s to Y s") and
// hears each from where it was emptied ("microphones: slot N emptied P s into its file"), its ring jumping on in the
// file where it lost samples between the game's reads ("lost K samples after H heard"). Each stretch so heard runs
// until the kit's clock is moved again, the last one to the song's end; scored as heard, the engine is moved as the
// game moved its kit. The record starts again at each start of the kit, so the log's last song is taken, and ends where
// the kit stopped ("sing: the kit stopped"). The microphone's volume ("microphones: slot N volume V of L to H from P
// heard since it was emptied") scales what the game heard of the file.
// Where the log holds the kit's frames ("sing: the kit's frames A to B ..."), the engine runs those frames, each as
// long as the kit measured it and hearing what the kit read in it, and stops where the kit's last frame left it;
// otherwise it runs even frames of a frame's worth each to a second past the song's end.
struct HeardStretch
{
    double songAt = 0.0;  // seconds of the song
    double songTo = -1.0; // where the kit was moved on from; -1 for the song's end
    double fileAt = -1.0; // seconds into the file; -1 when the microphone was not emptied there
    std::vector<std::pair<uint64_t, uint64_t>> losses; // (samples heard before, samples lost), in order
    // The kit's frames in the stretch: how long each lasted (microseconds) and the microphone's samples it read.
    std::vector<uint32_t> frameMicroseconds;
    std::vector<uint32_t> frameSamples;
    // The microphone's gain where the kit started hearing, and where it was changed: (samples heard before, gain).
    // Negative when the log never set it.
    float gain = -1.0f;
    std::vector<std::pair<uint64_t, float>> gains;
    // Times the kit stopped hearing the microphone and emptied it again within the stretch with no report of the
    // kit's pause (a log from a game that does not report it): the replay cannot follow it there.
    uint32_t pauses = 0;
    bool halted = false; // the microphone stopped since the stretch's emptying
    // The kit went on here from where it paused (the song waited for its movie) without being moved: its frames are
    // numbered on from the stretch before, of which it had run `framesBefore` frames since it was started or moved.
    bool goesOn = false;
    uint32_t framesBefore = 0;
};
// The stretches of microphone 1 to 4 in the log's text, one for each place the kit was started or moved to, or went on
// from after a pause ("sing: the kit paused after its frame N at T s of the song"); empty when the log holds none. A record of the kit's frames that does not follow on from the one before, or that cannot be
// read, makes error say so (when given).
std::vector<HeardStretch> ReadHeardStretches(const std::string& log, int microphone, std::string* error = nullptr);

// What the command line asks for: a run, the help text, or nothing (message says what is wrong).
enum class Command
{
    Run,
    Help,
    Refused,
};
Command ParseArguments(int argc, const char* const* argv, Options& options, std::string& message);
// The tool's command line: its options' table, which drives ParseArguments and the usage.
const CommandLine::tProgram& Program();
// The help text, which the usage errors end with.
std::string Usage();

struct NoteResult
{
    double start = 0.0;
    double end = 0.0;
    bool rap = false;
    int midiPitch = 0;
    int pitchScore = 0;    // percentage of the note's display states on pitch
    uint32_t maxScore = 0; // the most points the note can give
    uint32_t points = 0;   // what it gives as scored
    bool rapValidated = false;
    int golden = 1;
    // The note's display states by kind (sung notes).
    uint32_t okFrames = 0, lowFrames = 0, highFrames = 0, emptyFrames = 0;
};

struct PageResult
{
    uint32_t number = 0;
    uint32_t pitchPoints = 0;
    uint32_t rapPoints = 0;
    uint32_t points = 0;
    uint32_t perfectNotes = 0;
    uint32_t zeroNotes = 0;
    bool perfect = false;
    bool zero = false;
};

struct SingerResult
{
    std::vector<NoteResult> notes;
    std::vector<PageResult> pages;
    uint32_t runningPitchScore = 0; // the engine's running score after the last frame
    uint32_t runningRapScore = 0;
    uint32_t runningScore = 0;
    uint32_t finalPitchScore = 0; // every note up to the song's end, the last one included
    uint32_t finalRapScore = 0;
    uint32_t finalScore = 0;
    // Per frame: the running pitch score and the sum of the maxima of the sung notes settled by then (notes
    // before the current note that a later sung note has followed).
    std::vector<uint32_t> runningByFrame;
    std::vector<uint32_t> settledMaximaByFrame;
    // Scored as the game heard it: the stretches, the samples lost between reads in them, and the song time heard
    // of the song's whole.
    size_t heardStretches = 0;
    uint64_t heardLost = 0;
    double heardSeconds = 0.0;
    double songSeconds = 0.0;
    uint32_t heardPauses = 0; // see HeardStretch::pauses
};

struct Result
{
    uint32_t code = 0; // 0, or the kit's result code of the step that failed
    std::string error; // what failed, naming the file
    std::vector<std::string> warnings; // what the user should know of a run that went through
    std::vector<SingerResult> singers;
    uint32_t frames = 0;
    uint32_t processedValuesFirstFrame = 0; // TakeProcessedData's values after the second frame
    std::vector<uint32_t> processedValuesByFrame;
};

Result Run(const Options& options);

// The report printed by the tool (the warnings go to the error stream apart).
std::string Format(const Result& result);

} // namespace ScoreSong
