/*
 * Plays one to four recordings through the karaoke engine by way of virtual microphones, frame by
 * frame on a simulated clock, and collects each singer's notes, pages and scores. ParseArguments
 * fills the Options, Run does the work and Format turns its Result into text. Given a game log,
 * ReadHeardStretches cuts it into the stretches one microphone was heard in, and HeardTakes turns
 * those into temporary recordings, frame lengths, moves and pauses for Run to follow. Runs share
 * the engine's single instance, the microphone slots and the tick counter. Run attaches
 * microphones before it opens them, and lets them deliver after each engine frame.
 */
#include "tools/score_song/ScoreSong.h"

#include "Platform/Host/HostMicrophones.h"
#include "Platform/Host/WavReader.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/TickSource.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/ScoreMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace ScoreSong
{

using namespace Tivrel::VoiceMelodyScoring;
namespace AnnotationLibrary = Tivrel::AnnotationLibrary;
using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;

namespace
{

// Turns the log's seconds into sample positions, sets how many samples a frame delivers, and is
// the rate the heard takes are written at. These uses have to agree, or a replay drifts away from
// the song.
constexpr uint32_t kMicrophoneRate = 48000;
// Song files larger than this are refused.
constexpr uint64_t kMaxSongFileBytes = 64ull * 1024 * 1024;

// The result comes in by value, so the caller's own object stays as it was; callers have to return
// what this gives back.
Result Fail(Result result, uint32_t code, const std::string& what)
{
    result.code = code;
    result.error = what;
    return result;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The kit's clock, driven by the run: one game frame of ticks per frame, whatever the machine's speed, so the
// scorer's frame timing (gap and end filling) sees song time.
uint32_t g_iOfflineTicks = 0;

uint32_t OfflineTicks()
{
    return g_iOfflineTicks;
}

// Installs the simulated tick source for as long as the object lives and takes it out again on
// each way out of its scope. The counter itself is global and is not reset, so a second run
// carries on from the ticks of the first.
class OfflineClock
{
  public:
    // A quarter of the bus clock is the tick rate here; the integer division drops a fraction of a
    // tick per frame.
    static constexpr uint32_t kTicksPerFrame = (Tivrel::Foundation::kBusClock / 4u) / kFramesPerSecond;

    OfflineClock() { Tivrel::Foundation::SetTickSource(&OfflineTicks); }
    ~OfflineClock() { Tivrel::Foundation::SetTickSource(nullptr); }
    OfflineClock(const OfflineClock&) = delete;
    OfflineClock& operator=(const OfflineClock&) = delete;

    void NextFrame() { g_iOfflineTicks += kTicksPerFrame; }
    // A frame as long as the kit measured one: the ticks that give the scorer back those microseconds. A frame of a
    // second or more counts as a second: any frame longer than the gaps the scorer fills is as good as another.
    void NextFrame(uint32_t microseconds)
    {
        // The value is held in 64 bits because its product with the tick rate would overflow 32.
        const uint64_t us = std::min<uint32_t>(microseconds, 1000000u);
        // Rounds up, so that a conversion back to microseconds that truncates gives the same
        // number. With 40 ticks to the microsecond nothing is rounded; with 40.5, 3 us is 121.5
        // ticks and becomes 122, which still reads back as 3, where 121 would read back as 2.
        g_iOfflineTicks += static_cast<uint32_t>((us * kTicksPerSecond + 999999u) / 1000000u);
    }

  private:
    static constexpr uint64_t kTicksPerSecond = Tivrel::Foundation::kBusClock / 4u;
};

// Fills bytes with the whole file, or returns false with the reason in error. After a failure part
// way through, bytes still holds what was read so far, so callers must look at the return value
// first.
bool ReadSongFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::error_code ec;
    // The overload with an error code reports a failure instead of throwing. It follows symbolic
    // links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
    {
        error = Quoted(path) + ": cannot be opened";
        return false;
    }
    if (std::filesystem::is_directory(status))
    {
        error = Quoted(path) + ": is a folder, not a song file";
        return false;
    }
    // Settled before the file is opened: opening a named pipe for reading would wait until
    // something writes to it.
    if (!std::filesystem::is_regular_file(status))
    {
        error = Quoted(path) + ": is not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        error = Quoted(path) + ": cannot be opened";
        return false;
    }
    bytes.clear();
    char chunk[65536];
    bool tooLarge = false;
    for (;;)
    {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        // Zero means either the end of the file or a read error; ferror tells the two apart after
        // the loop.
        if (got == 0)
            break;
        // Tested before the chunk is appended, so bytes never grows past the limit. A file of
        // exactly 64 MiB passes, one byte more is refused.
        if (bytes.size() + got > kMaxSongFileBytes)
        {
            tooLarge = true;
            break;
        }
        bytes.append(chunk, got);
    }
    // Has to be asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = Quoted(path) + ": read error";
    else if (tooLarge)
        error = Quoted(path) + ": larger than " + std::to_string(kMaxSongFileBytes >> 20) + " MiB";
    return !failed && !tooLarge;
}

const char* LayerKind(const AnnotationLibrary::AnnotationLayer& layer)
{
    switch (layer.GetLayerType())
    {
    case 0:
        return "an instant layer";
    case 1:
        return "an interval layer";
    case 2:
        return "a setting layer";
    default:
        return "a layer of unknown kind";
    }
}

// A null layer gives false, so callers can pass the outcome of a failed lookup straight in. The
// type name is compared in upper case, so uint8 and UInt8 both match.
bool IsUint8IntervalLayer(const AnnotationLibrary::AnnotationLayer* layer)
{
    if (layer == nullptr || layer->GetLayerType() != 1)
        return false;
    TivString type(layer->GetDataTypeName());
    type.ToUpper();
    return type == "UINT8";
}

std::string Describe(const AnnotationLibrary::AnnotationLayer& layer)
{
    return std::string(LayerKind(layer)) + " of " + layer.GetDataTypeName();
}

// What keeps the song from being scored, or an empty text. code is the kit's code for it.
std::string SongProblem(const std::string& text, const KaraokeSong& song, const Options& options, uint32_t& code)
{
    // The code for the checks that follow, replaced where another fits better. It is set even when
    // no problem is found, so it means something only together with a text that is not empty.
    code = VMS_ERR_FILE_BAD_TRLA;
    const size_t element = text.find("<AnnotationFile");
    if (element == std::string::npos)
        return "not an annotation file (it has no <AnnotationFile> element)";
    // The version is looked for only on the line where the element begins, so that a version
    // attribute of some later element is not taken for the file's.
    const size_t lineEnd = text.find('\n', element);
    const std::string line = text.substr(element, lineEnd == std::string::npos ? std::string::npos : lineEnd - element);
    const size_t key = line.find("version=\"");
    const size_t close = key == std::string::npos ? std::string::npos : line.find('"', key + 9);
    // 9 is the length of version=" with its quote. In <AnnotationFile version="2.0"> the key is at
    // 16 and the closing quote at 28, so 28 - 16 - 9 = 3 characters are taken from 25 on: 2.0. A
    // missing attribute or closing quote leaves the version empty, which is refused below.
    const std::string version = close == std::string::npos ? std::string() : line.substr(key + 9, close - key - 9);
    if (version != "2.0")
        return "annotation version " + Quoted(version) + "; only version 2.0 is read";

    const AnnotationFile* file = song.GetAnnotationFile();
    if (file == nullptr)
        return "no memory to read it";
    const TivString track(options.noteTrack.c_str());
    const AnnotationLibrary::AnnotationLayer* notes = file->GetLayer(track);
    if (notes == nullptr)
    {
        code = VMS_ERR_FILE_UNKNOWN_LAYER;
        // Gathers the layers with "notes" in their name, so the message can offer names to choose
        // from. Companion layers such as notes_rap match as well and are listed too.
        std::string known;
        for (auto it = file->Begin(); it != file->End(); ++it)
        {
            const std::string name = (*it)->GetName().GetString();
            if (name.find("notes") != std::string::npos)
                known += (known.empty() ? "" : ", ") + Quoted(name);
        }
        return "unknown track " + Quoted(options.noteTrack) + ": no note layer of that name (" +
               (known.empty() ? std::string("the song has no note layer") : "its note layers: " + known) + ")";
    }
    if (!IsUint8IntervalLayer(notes))
        return "the note layer " + Quoted(options.noteTrack) + " is " + Describe(*notes) +
               "; it must be an interval layer of UINT8";
    // The check above compared only the layer's type number and type name; the cast confirms the
    // object's real class before its notes are walked. An empty layer is refused here as well.
    const auto* intervals = dynamic_cast<const AnnotationLibrary::IntervalLayer<uint8_t>*>(notes);
    if (intervals == nullptr || intervals->GetSize() == 0)
        return "the note layer " + Quoted(options.noteTrack) + " holds no notes";
    // A value of 0 marks a rap note. The walk stops at the first one, since one is enough to make
    // the rap layer a requirement.
    bool rapNotes = false;
    for (auto it = intervals->Begin(); it != intervals->End() && !rapNotes; ++it)
        rapNotes = (*it)->GetValue() == 0;
    const std::string rapName = options.noteTrack + "_rap";
    const AnnotationLibrary::AnnotationLayer* rap = file->GetLayer(TivString(rapName.c_str()));
    // The rap layer's name is the note layer's plus _rap, so --track duet needs duet_rap. A
    // missing or wrong one is refused only when the song has rap notes; otherwise it is not looked
    // at.
    if (rapNotes && !IsUint8IntervalLayer(rap))
        return "the note layer " + Quoted(options.noteTrack) + " has rap notes (value 0) but " +
               (rap == nullptr ? "no layer " + Quoted(rapName)
                               : "its layer " + Quoted(rapName) + " is " + Describe(*rap)) +
               "; rap prints must be an interval layer of UINT8";
    const std::string goldenName = options.noteTrack + "_golden";
    const AnnotationLibrary::AnnotationLayer* golden = file->GetLayer(TivString(goldenName.c_str()));
    // A song may do without a golden layer, but one that is there must have the right type.
    if (golden != nullptr && !IsUint8IntervalLayer(golden))
        return "the golden layer " + Quoted(goldenName) + " is " + Describe(*golden) +
               "; it must be an interval layer of UINT8";

    const AnnotationLibrary::AnnotationLayer* pages = file->GetLayer(TivString(options.pagesTrack.c_str()));
    if (pages == nullptr)
    {
        code = VMS_ERR_FILE_UNKNOWN_LAYER;
        return "no page layer " + Quoted(options.pagesTrack);
    }
    // Only the layer's kind matters for pages; its data type is not checked, unlike that of the
    // note layers.
    if (pages->GetLayerType() != 1)
        return "the page layer " + Quoted(options.pagesTrack) + " is " + Describe(*pages) +
               "; it must be an interval layer";

    if (song.GetSongEnd() > TivDate(kMaxSongSeconds, 0))
    {
        code = VMS_ERR_FUNC_INVALID_PARAMETER;
        char seconds[64];
        std::snprintf(seconds, sizeof(seconds), "%.1f", song.GetSongEnd().GetSecondsAsFloat());
        return std::string("the song ends after ") + seconds + " s; songs longer than an hour are refused";
    }
    return std::string();
}

const char* CodeName(uint32_t code)
{
    // The position in the table is the code, so the names must stay in the order of the kit's
    // numbers, without gaps. Codes past the end get a general text instead of a read beyond the
    // table.
    static const char* const kNames[] = {"VMS_OK",
                                         "VMS_ERR_FAIL",
                                         "VMS_ERR_NOT_FOUND",
                                         "VMS_ERR_NULL_POINTER",
                                         "VMS_ERR_NO_MEM",
                                         "VMS_ERR_MIC_FATAL",
                                         "VMS_ERR_MIC_NO_DEVICE",
                                         "VMS_ERR_MIC_ALREADY_INITIALIZED",
                                         "VMS_ERR_MIC_NOT_YET_INITIALIZED",
                                         "VMS_ERR_MIC_INVALID_INDEX",
                                         "VMS_ERR_MIC_ALREADY_OPENED",
                                         "VMS_ERR_MIC_ALREADY_IN_USE",
                                         "VMS_ERR_MIC_NEW_MIC_CONNECTED",
                                         "VMS_ERR_FUNC_NOT_IMPLEMENTED",
                                         "VMS_ERR_FUNC_INVALID_PARAMETER",
                                         "VMS_ERR_FUNC_BAD_PLAYER_NUMBER",
                                         "VMS_ERR_FUNC_BAD_TYPE",
                                         "VMS_ERR_FILE_BAD_PATH",
                                         "VMS_ERR_FILE_UNKNOWN_LAYER",
                                         "VMS_ERR_FILE_BAD_TRLA",
                                         "VMS_ERR_NO_KARAOKE_SONG",
                                         "VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED",
                                         "VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED",
                                         "VMS_ERR_KARAOKE_ENGINE_NOT_STARTED",
                                         "VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED",
                                         "VMS_ERR_STRING_TOO_LONG"};
    return code < sizeof(kNames) / sizeof(kNames[0]) ? kNames[code] : "an unknown code";
}

std::string Coded(const std::string& what, uint32_t code)
{
    return what + ": " + CodeName(code) + " (code " + std::to_string(code) + ")";
}

// The sum of the maxima of the sung notes before the note that the singer is in the middle of, kept as the song
// time moves on (it never goes back): -1 when the time is not well inside a sung note (around the boundaries the
// running score is between two settlings).
class SettledMaxima
{
  public:
    SettledMaxima(const KaraokeSong& song, const TivString& layer, const TivString& track)
        : m_rSong(song), m_oTrack(track), m_oNext(song.GetAnnotationAtTime(layer, TivDate()))
    {
    }

    // Must be asked with times that do not go back, because ended notes are added and then left
    // behind. Take notes from 1 to 2 s (maximum 100) and from 2 to 3 s: at 2.05 s the first is
    // added but the answer is -1, at 2.5 s it is 100, and at 2.95 s it is -1 again.
    int64_t At(TivDate now)
    {
        // Every note ended by now joins the total once.
        while (!m_oNext.IsNull() && m_oNext.GetEndTime() <= now)
        {
            const MelodyNote* note = m_oNext.GetValueAs<MelodyNote>();
            // Only sung notes count towards the sum; rap and other notes are passed over, since
            // the sum is set beside the running pitch score.
            if (note != nullptr && note->GetNoteType() == E_NOTE)
                m_iSum += note->GetMaxScore(m_rSong, m_oTrack);
            if (!m_oNext.HasNext())
            {
                // Past the last note the iterator becomes null. Left on that note, it would have
                // the note added again by the next call.
                m_oNext = AnnotationIterator::NullIterator;
                break;
            }
            m_oNext.Next();
        }
        if (m_oNext.IsNull())
            return -1;
        const MelodyNote* current = m_oNext.GetValueAs<MelodyNote>();
        // The note has to have run for 0.2 s and have 0.1 s still to go, so a sung note shorter
        // than 0.3 s never yields a value.
        const bool inside = m_oNext.GetStartTime() + TivDate::FromSeconds(0.2) <= now &&
                            now + TivDate::FromSeconds(0.1) <= m_oNext.GetEndTime();
        return current != nullptr && current->GetNoteType() == E_NOTE && inside ? m_iSum : -1;
    }

  private:
    // Held by reference: the song must outlive this object.
    const KaraokeSong& m_rSong;
    TivString m_oTrack;
    AnnotationIterator m_oNext; // the first note not ended by the last time asked
    int64_t m_iSum = 0;
};

// Accepts exactly one digit from 1 to 3, on which ParseArguments relies when it turns the first
// character into a number.
bool IsDifficulty(const std::vector<std::string>& values)
{
    return values[0] == "1" || values[0] == "2" || values[0] == "3";
}

const CommandLine::tOption kOptions[] = {
    {"--difficulty", "1|2|3", "pitch tolerance in semitones: 1 is the hardest, 3 the easiest (default 1)",
     "1 (the hardest), 2 or 3 (the easiest)", IsDifficulty},
    {"--track", "NAME", "the note layer to score against (default notes)"},
    {"--pages", "NAME", "the page layer (default pages)"},
    {"--effect", "NAME", "a voice effect on every singer"},
    {"--heard", "LOG", "the development build's output of the song sung: each recording is scored as the game heard "
                       "it (the first as microphone 1's file, and so on)"},
};
const CommandLine::tProgram kProgram{
    "score_song", "SONG.trla SINGER.wav [SINGER.wav ...] [options]",
    "Scores each WAV file (one to four singers) against the song's notes and prints each singer's notes,\n"
    "page ratings and scores. Exit status 0 when scored, 1 when the song or a recording is refused, 2 for a wrong\n"
    "command line.",
    kOptions};

} // namespace

const CommandLine::tProgram& Program()
{
    return kProgram;
}

std::string Usage()
{
    return CommandLine::Usage(kProgram);
}

// Resets options first, so nothing of an earlier call remains. Refused comes with a reason in
// message, either from the command line's reader or from the checks on the operands below.
Command ParseArguments(int argc, const char* const* argv, Options& options, std::string& message)
{
    options = Options{};
    CommandLine::tArguments arguments;
    switch (CommandLine::Read(kProgram, argc, argv, arguments, message))
    {
    case CommandLine::tRead::Help:
        return Command::Help;
    case CommandLine::tRead::Wrong:
        return Command::Refused;
    case CommandLine::tRead::Run:
        break;
    }
    // The text has passed IsDifficulty, so subtracting the character 0 gives 1, 2 or 3.
    if (const char* difficulty = arguments.Value("--difficulty"))
        options.difficulty = static_cast<float>(difficulty[0] - '0');
    options.noteTrack = arguments.Value("--track", options.noteTrack.c_str());
    options.pagesTrack = arguments.Value("--pages", options.pagesTrack.c_str());
    options.effect = arguments.Value("--effect", "");
    options.heardLog = arguments.Value("--heard", "");
    if (!arguments.Operands.empty())
    {
        // The first operand is the song and the others are recordings, whose order decides the
        // singer numbers and, with --heard, the microphone each one stands for.
        options.songPath = arguments.Operands.front();
        options.wavPaths.assign(arguments.Operands.begin() + 1, arguments.Operands.end());
    }
    if (options.songPath.empty() || options.wavPaths.empty())
    {
        message = options.songPath.empty() ? "no song given" : "no recording given";
        return Command::Refused;
    }
    if (options.wavPaths.size() > 4)
    {
        message = std::to_string(options.wavPaths.size()) + " recordings given; at most 4 singers";
        return Command::Refused;
    }
    return Command::Run;
}

namespace
{
constexpr const char* kFramesLine = "sing: the kit's frames ";

// A line of the kit's frames into the stretch: the frames' lengths, and the microphone's samples read in them (none
// when the kit had no player on it). False when the line is not one the game writes or does not follow on.
bool ReadFrames(const std::string& line, int microphone, HeardStretch& stretch)
{
    // The caller has already matched the line's beginning, so cutting off its length is in range.
    // A line reads, for example: sing: the kit's frames 1 to 2 (microphones 1 2): 16667:0:0
    // 16700:800:790
    std::istringstream in(line.substr(std::string(kFramesLine).size()));
    long first = 0, last = 0;
    std::string word;
    // The frame numbers must continue from what the stretch already holds. With framesBefore 300
    // and 20 frames stored, the line has to begin at 321; a lost or repeated line is noticed this
    // way.
    if (!(in >> first >> word >> last) || word != "to" || first != long(stretch.framesBefore + stretch.frameMicroseconds.size()) + 1 ||
        last < first)
        return false;
    const std::string rest = line.substr(line.find("microphones") + std::string("microphones").size());
    const size_t close = rest.find("):");
    if (close == std::string::npos)
        return false;
    std::istringstream slots(rest.substr(0, close));
    std::vector<long> microphones;
    for (long slot = 0; slots >> slot;)
        microphones.push_back(slot);
    // If the reading stopped before the end of the text, something in the list was not a number.
    if (microphones.empty() || !slots.eof())
        return false;
    std::istringstream frames(rest.substr(close + 2));
    long count = 0;
    for (std::string frame; frames >> frame; ++count)
    {
        std::vector<unsigned long> fields;
        size_t at = 0;
        for (;;)
        {
            char* end = nullptr;
            const unsigned long value = std::strtoul(frame.c_str() + at, &end, 10);
            // No digits at this place. This also catches a trailing colon, after which the loop
            // comes round once more with nothing left to read.
            if (end == frame.c_str() + at)
                return false;
            fields.push_back(value);
            at = size_t(end - frame.c_str());
            if (at == frame.size())
                break;
            if (frame[at++] != ':')
                return false;
        }
        // Each frame has its length first and then one sample count per listed microphone. A
        // length that does not fit 32 bits is refused, while a sample count is capped further
        // down.
        if (fields.size() != microphones.size() + 1 || fields[0] > UINT32_MAX)
            return false;
        // Stays 0 when the microphone is not in the list. The frame is stored all the same, as its
        // length still drives the clock.
        uint32_t samples = 0;
        for (size_t m = 0; m < microphones.size(); ++m)
            if (microphones[m] == microphone)
                samples = static_cast<uint32_t>(std::min<unsigned long>(fields[m + 1], UINT32_MAX));
        stretch.frameMicroseconds.push_back(static_cast<uint32_t>(fields[0]));
        stretch.frameSamples.push_back(samples);
    }
    // The number of frames read must match the range the line announced. Frames read before a
    // failure stay in the stretch, so after false its record is not to be used.
    return count == last - first + 1;
}
} // namespace

// Reads the log line by line for one microphone, numbered from 1, and returns the stretches of the
// last song started in it. Each sscanf is told apart by how many values it converted, as a line of
// another kind stops matching earlier. If error is given, the first break in the frames' record of
// that song is put into it; reading goes on regardless.
std::vector<HeardStretch> ReadHeardStretches(const std::string& log, int microphone, std::string* error)
{
    std::vector<HeardStretch> stretches;
    std::istringstream lines(log);
    bool open = false; // a stretch the kit hears
    // The latest volume reported for this microphone, carried over into later stretches. -1 means
    // none was reported, which HeardStream plays at full volume.
    float gain = -1.0f;
    for (std::string line; std::getline(lines, line);)
    {
        long volumeSlot = 0, volume = 0, lowest = 0, highest = 0;
        unsigned long long volumeFrom = 0;
        if (std::sscanf(line.c_str(), "microphones: slot %ld volume %ld of %ld to %ld from %llu heard since it was emptied",
                        &volumeSlot, &volume, &lowest, &highest, &volumeFrom) == 5)
        {
            if (volumeSlot != microphone)
                continue;
            // As the microphone library scales what it stores.
            gain = highest > lowest ? float(volume - lowest) / float(highest - lowest) : 1.0f;
            // Once the microphone has been emptied, a change takes effect at a sample count within
            // the stretch; before that, it simply sets the volume the stretch begins with. With no
            // stretch open it is just remembered.
            if (open && stretches.back().fileAt >= 0.0)
                stretches.back().gains.emplace_back(volumeFrom, gain);
            else if (open)
                stretches.back().gain = gain;
            continue;
        }
        if (line.rfind("sing: the kit stopped", 0) == 0)
        {
            // Until the kit starts again, frames, moves and microphone events are skipped. The
            // stretches collected so far are kept.
            open = false;
            continue;
        }
        if (line.rfind(kFramesLine, 0) == 0)
        {
            // ReadFrames is called before error is looked at, so the frames are stored even when
            // the caller asked for no message.
            if (open && !ReadFrames(line, microphone, stretches.back()) && error != nullptr &&
                error->empty())
                *error = "the record of the kit's frames is broken at \"" + line.substr(0, 80) + "...\"";
            continue;
        }
        long frame = 0, slot = 0;
        double from = 0.0, to = 0.0, at = 0.0;
        unsigned long long lost = 0, heard = 0;
        if (std::sscanf(line.c_str(), "sing: frame %ld, the kit starts at %lf s of the song", &frame, &to) == 2)
        {
            // A new start discards what came before, so a log with several songs yields the last
            // one. The two values of -1 say that no end and no emptying are known yet.
            stretches.clear();
            stretches.push_back(HeardStretch{to, -1.0, -1.0, {}, {}, {}, gain, {}, 0, false, false, 0});
            open = true;
            if (error != nullptr)
                error->clear(); // what was wrong with an earlier song's record
        }
        else if (std::sscanf(line.c_str(), "sing: frame %ld, the kit moved from %lf s to %lf s of the song", &frame,
                             &from, &to) == 3)
        {
            if (!open)
                continue; // a kit not started in this log
            // The place moved from closes the old stretch and the place moved to opens the next.
            // The new stretch has 0 frames before it, so its frame lines have to count from 1
            // again.
            stretches.back().songTo = from;
            stretches.push_back(HeardStretch{to, -1.0, -1.0, {}, {}, {}, gain, {}, 0, false, false, 0});
        }
        else if (std::sscanf(line.c_str(), "sing: the kit paused after its frame %ld at %lf s of the song", &frame,
                             &at) == 2)
        {
            if (!open)
                continue;
            // It goes on from its next frame, hearing the microphone from where it is emptied as the kit goes on.
            const HeardStretch& before = stretches.back();
            const uint32_t ran = before.framesBefore + static_cast<uint32_t>(before.frameMicroseconds.size());
            // The pause's frame number must equal the frames reported since the kit started or
            // moved. With 300 before this stretch and 120 in it, only a pause after frame 420
            // fits.
            if (frame != long(ran) && error != nullptr && error->empty())
                *error = "the kit paused after its frame " + std::to_string(frame) + " of a stretch of " +
                         std::to_string(ran) + " reported frames";
            stretches.back().songTo = at;
            // The new stretch starts where the old one ended and keeps its frame count going, so
            // that ReadFrames goes on checking the numbers across the pause.
            stretches.push_back(HeardStretch{at, -1.0, -1.0, {}, {}, {}, gain, {}, 0, false, true, ran});
        }
        else if (std::sscanf(line.c_str(), "microphones: slot %ld emptied %lf s into its file", &slot, &at) == 2)
        {
            // The kit empties a microphone more than once as it starts: it hears from the last emptying on, and
            // the ring's losses are counted from there.
            if (slot == microphone && open && stretches.back().halted)
            {
                // Emptied again after it stopped within the stretch: the song was paused and resumed.
                ++stretches.back().pauses;
                // The stretch keeps its first position in the file and its losses; the
                // interruption is only counted, and Make turns the count into a warning.
                stretches.back().halted = false;
            }
            else if (slot == microphone && open)
            {
                HeardStretch& stretch = stretches.back();
                stretch.fileAt = at;
                // Losses and volume changes are counted in samples since the emptying, so those
                // from before it no longer apply. Of the volume changes, the last one survives as
                // the stretch's starting volume.
                stretch.losses.clear();
                if (!stretch.gains.empty())
                    stretch.gain = stretch.gains.back().second;
                stretch.gains.clear();
            }
        }
        else if (std::sscanf(line.c_str(), "microphones: slot %ld stopped %lf s into its file", &slot, &at) == 2)
        {
            if (slot == microphone && open && stretches.back().fileAt >= 0.0)
                stretches.back().halted = true;
        }
        else if (std::sscanf(line.c_str(), "microphones: slot %ld lost %llu samples after %llu heard since it was emptied",
                             &slot, &lost, &heard) == 3)
        {
            if (slot == microphone && open && stretches.back().fileAt >= 0.0)
                stretches.back().losses.emplace_back(heard, lost);
        }
    }
    return stretches;
}

namespace
{
int64_t Samples(double seconds)
{
    return static_cast<int64_t>(std::llround(seconds * kMicrophoneRate));
}

// Integer division: the frame rate has to divide 48000 evenly for a second of frames to hold a
// second of samples.
constexpr uint32_t kSamplesPerFrame = kMicrophoneRate / kFramesPerSecond;

// The frames the engine runs a stretch for: the first hears nothing (the engine empties its microphones as it starts),
// each other a frame's worth of samples, up to where the game moved its kit on; the last stretch runs a second past
// the song's end.
uint32_t StretchFrames(const HeardStretch& stretch, double songEnd)
{
    const double to = stretch.songTo < 0.0 ? songEnd + 1.0 : stretch.songTo;
    // A stretch from 10 s to 12 s runs for two seconds of frames plus the first, silent one. One
    // that ends before it begins still runs that single frame.
    return 1u + static_cast<uint32_t>(std::max<int64_t>(0, std::llround((to - stretch.songAt) * kFramesPerSecond)));
}

// What a microphone paced a frame's worth each frame plays so that the engine, moved as the game moved its kit, hears
// each stretch of the file as the game heard it: each stretch's frames of the file from where the kit emptied the
// microphone, on past what the ring lost (silence for a stretch the microphone was not emptied in).
// With the kit's frames, each stretch is what the kit read in them, less what it read in the stretch's first frame:
// the engine empties its microphones in that frame, so a replay hears nothing there.
std::vector<int16_t> HeardStream(const std::vector<HeardStretch>& stretches, const std::vector<int16_t>& file,
                                 double songEnd, bool timed)
{
    std::vector<int16_t> stream;
    for (const HeardStretch& stretch : stretches)
    {
        // Untimed, the count takes in the silent first frame as well, so the stream holds one
        // frame's worth more for each stretch than the engine hears before the next begins.
        int64_t count = int64_t(StretchFrames(stretch, songEnd)) * kSamplesPerFrame, unheard = 0;
        if (timed)
        {
            count = 0;
            for (const uint32_t samples : stretch.frameSamples)
                count += samples;
            // A kit going on from a pause empties its microphones before its next frame, which reads them whole.
            unheard = stretch.frameSamples.empty() || stretch.goesOn ? 0 : stretch.frameSamples.front();
        }
        // source is the place in the recording and h the number of samples heard since the
        // emptying. They move together except at losses, where source jumps ahead.
        int64_t source = Samples(stretch.fileAt);
        size_t loss = 0, change = 0;
        float gain = stretch.gain < 0.0f ? 1.0f : stretch.gain;
        for (int64_t h = 0; h < count; ++h, ++source)
        {
            // Emptied at 1.0 s, with 480 samples lost after 9600: h = 9599 reads sample 57599 and
            // h = 9600 reads 57600 + 480 = 58080. Several losses at the same count add up.
            for (; loss < stretch.losses.size() && int64_t(stretch.losses[loss].first) <= h; ++loss)
                source += static_cast<int64_t>(stretch.losses[loss].second);
            for (; change < stretch.gains.size() && int64_t(stretch.gains[change].first) <= h; ++change)
                gain = stretch.gains[change].second;
            // The test of fileAt is needed besides the one of source: with -1, source starts at
            // -48000 and would reach the file's beginning after a second. Past the recording's end
            // the take is silent.
            const bool heard = stretch.fileAt >= 0.0 && source >= 0 && source < int64_t(file.size());
            int16_t sample = heard ? file[size_t(source)] : 0;
            if (gain != 1.0f)
                sample = static_cast<int16_t>(float(sample) * gain); // as the microphone library stores it
            // The first frame's samples are walked through but not written, so that losses and
            // volume changes among them still have their effect on what follows.
            if (h >= unheard)
                stream.push_back(sample);
        }
    }
    return stream;
}

// The samples a microphone delivers after each of the replay's frames: what the kit read in the frame after it, none
// before a stretch's first frame.
std::vector<uint32_t> HeardDeliveries(const std::vector<HeardStretch>& stretches)
{
    std::vector<uint32_t> deliveries;
    for (const HeardStretch& stretch : stretches)
        for (size_t k = 0; k < stretch.frameSamples.size(); ++k)
            deliveries.push_back(k == 0 && !stretch.goesOn ? 0 : stretch.frameSamples[k]);
    // Frames that read 800, 810 and 790 samples become 0, 810, 790 and, without the first, 810,
    // 790: 810 arrive after frame 1, to be heard in frame 2. That makes 1600 samples, which is
    // what HeardStream writes for the same stretch.
    if (!deliveries.empty())
        deliveries.erase(deliveries.begin()); // the first frame has nothing before it
    return deliveries;
}

// The song time the stretches the microphone was emptied in cover, between the song's start and end.
double HeardSeconds(const std::vector<HeardStretch>& stretches, double songStart, double songEnd)
{
    std::vector<std::pair<double, double>> spans;
    for (const HeardStretch& stretch : stretches)
        if (stretch.fileAt >= 0.0)
            spans.emplace_back(std::max(stretch.songAt, songStart),
                               std::min(stretch.songTo < 0.0 ? songEnd : stretch.songTo, songEnd));
    // Sorted by start, so that one pass can merge overlaps. reached is how far the song is already
    // covered, and only what lies beyond it is added: 10 to 20 s and 15 to 30 s give 10 + 10 = 20
    // s.
    std::sort(spans.begin(), spans.end());
    double seconds = 0.0, reached = songStart;
    for (const auto& [from, to] : spans)
    {
        const double start = std::max(from, reached);
        if (to > start)
        {
            seconds += to - start;
            reached = to;
        }
    }
    return seconds;
}
} // namespace

namespace
{
// The recordings as the log says the game heard them, each in a file of its own that is removed with this.
class HeardTakes
{
  public:
    HeardTakes() = default;
    HeardTakes(const HeardTakes&) = delete;
    HeardTakes& operator=(const HeardTakes&) = delete;
    ~HeardTakes()
    {
        for (const std::string& path : m_Paths)
            std::remove(path.c_str());
    }

    // False with the reason when a recording or the log cannot be read, or the log says nothing of a microphone.
    bool Make(const Options& options, const KaraokeSong& song, std::vector<SingerResult>& singers,
              std::vector<std::string>& paths, std::string& error)
    {
        std::ifstream in(options.heardLog, std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        // Tested after the copy, this still catches a file that could not be opened, since that
        // failure stays set on the stream.
        if (!in)
        {
            error = Quoted(options.heardLog) + ": cannot be read";
            return false;
        }
        const double start = song.GetSongStart().GetSecondsAsFloat(), end = song.GetSongEnd().GetSecondsAsFloat();
        for (size_t i = 0; i < options.wavPaths.size(); ++i)
        {
            std::string broken;
            // The log is read again for each recording because emptyings, losses and volumes
            // belong to one microphone. Recording 0 is microphone 1.
            const std::vector<HeardStretch> stretches = ReadHeardStretches(log.str(), int(i) + 1, &broken);
            if (!broken.empty())
            {
                error = Quoted(options.heardLog) + ": " + broken;
                return false;
            }
            if (std::none_of(stretches.begin(), stretches.end(), [](const HeardStretch& s) { return s.fileAt >= 0.0; }))
            {
                error = Quoted(options.heardLog) + ": the kit never heard microphone " + std::to_string(i + 1) +
                        " during a song (no start of the kit and emptying of the microphone reported)";
                return false;
            }
            HostAudio::WavAudio audio;
            if (!HostAudio::ReadWavFile(options.wavPaths[i], audio, error))
                return false;
            SingerResult& singer = singers[i];
            singer.heardStretches = stretches.size();
            for (const HeardStretch& stretch : stretches)
                for (const auto& loss : stretch.losses)
                    singer.heardLost += loss.second;
            singer.songSeconds = end - start;
            singer.heardSeconds = HeardSeconds(stretches, start, end);
            for (const HeardStretch& stretch : stretches)
                singer.heardPauses += stretch.pauses;
            if (singer.heardPauses != 0)
                m_Warnings.push_back("microphone " + std::to_string(i + 1) + ": the kit stopped hearing it " +
                                     std::to_string(singer.heardPauses) +
                                     " times within a stretch (the song paused); the replay cannot follow it there");
            // Starts, moves, pauses and frame lengths come from lines about the kit as a whole, so
            // the first microphone's stretches stand for all of them. m_bTimed has to be set here,
            // before the takes below are made with it.
            if (i == 0)
            {
                m_bTimed = std::any_of(stretches.begin(), stretches.end(),
                                       [](const HeardStretch& s) { return !s.frameMicroseconds.empty(); });
                for (const HeardStretch& stretch : stretches)
                {
                    // m_iFrames is the number of frames before this stretch. With recorded frames,
                    // a stretch that follows a pause is resumed in place; without them it is
                    // treated as a move to the same song time.
                    if (m_bTimed && stretch.goesOn)
                        m_Pauses.push_back(m_iFrames);
                    else
                        m_Moves.push_back(Move{m_iFrames, stretch.songAt});
                    m_iFrames += m_bTimed ? static_cast<uint32_t>(stretch.frameMicroseconds.size())
                                          : StretchFrames(stretch, end);
                    m_Microseconds.insert(m_Microseconds.end(), stretch.frameMicroseconds.begin(),
                                          stretch.frameMicroseconds.end());
                }
            }
            const std::vector<int16_t> take = HeardStream(stretches, audio.samples, end, m_bTimed);
            m_Deliveries.push_back(HeardDeliveries(stretches));
            // Remembers that the volume has already been worked into the samples. Run then sets
            // this microphone to full sensitivity, so that the volume is not applied twice.
            m_Scaled.push_back(std::any_of(stretches.begin(), stretches.end(),
                                           [](const HeardStretch& s) { return s.gain >= 0.0f || !s.gains.empty(); }));
            std::string path = (std::filesystem::temp_directory_path() / "score_song_heard_XXXXXX.wav").string();
            // Replaces the six X in path itself and creates the file; 4 is the length of the .wav
            // suffix that must stay. The descriptor is closed at once because the writer opens the
            // file by its path.
            const int fd = mkstemps(path.data(), 4);
            if (fd < 0)
            {
                error = "no temporary file for the heard take could be made";
                return false;
            }
            close(fd);
            // Noted before the file is written, so the destructor removes it even if the writing
            // fails.
            m_Paths.push_back(path);
            if (!HostAudio::WriteWavFile(path, take, kMicrophoneRate))
            {
                error = Quoted(path) + ": the heard take could not be written";
                return false;
            }
            paths.push_back(path);
        }
        return true;
    }

    // Where the engine is moved to (the song's time, in seconds) before which frame, the first before the first; and the
    // frames of all the stretches.
    struct Move
    {
        uint32_t frame;
        double songAt;
    };
    const std::vector<Move>& Moves() const { return m_Moves; }
    uint32_t Frames() const { return m_iFrames; }
    // With the kit's frames: after how many frames the engine pauses and goes on where it stands (the microphones
    // emptied), in order.
    const std::vector<uint32_t>& Pauses() const { return m_Pauses; }
    // With the kit's frames: each frame's length in microseconds, and what each microphone delivers after each frame.
    bool Timed() const { return m_bTimed; }
    const std::vector<std::string>& Warnings() const { return m_Warnings; }
    // Counts frames from 0. Valid only when Timed() is true and the frame is below Frames(), as
    // the index is not checked.
    uint32_t Microseconds(uint32_t frame) const { return m_Microseconds[frame]; }
    const std::vector<uint32_t>& Deliveries(size_t microphone) const { return m_Deliveries[microphone]; }
    // Whether the take was made as loud as the game heard it: its microphone is then heard at its full volume.
    bool Scaled(size_t microphone) const { return microphone < m_Scaled.size() && m_Scaled[microphone]; }

  private:
    std::vector<std::string> m_Paths;
    std::vector<Move> m_Moves;
    uint32_t m_iFrames = 0;
    bool m_bTimed = false;
    std::vector<uint32_t> m_Microseconds;
    std::vector<uint32_t> m_Pauses;
    std::vector<std::vector<uint32_t>> m_Deliveries;
    std::vector<bool> m_Scaled;
    std::vector<std::string> m_Warnings;
};
} // namespace

// Checks the input, sets up microphones and engine, runs the frames and gathers the scores.
// Failures before the first frame return through Fail with no singers. A failure during the frames
// only ends the loop: the code and error are set, and the scores reached so far are still
// collected.
Result Run(const Options& options)
{
    Result result;
    if (options.wavPaths.empty() || options.wavPaths.size() > 4)
        return Fail(result, VMS_ERR_FUNC_INVALID_PARAMETER, "give one to four WAV files");
    if (options.difficulty != 1.0f && options.difficulty != 2.0f && options.difficulty != 3.0f)
        return Fail(result, VMS_ERR_FUNC_INVALID_PARAMETER, "the difficulty is 1 (the hardest), 2 or 3");

    std::string bytes;
    std::string error;
    if (!ReadSongFile(options.songPath, bytes, error))
        return Fail(result, VMS_ERR_FILE_BAD_PATH, error);

    const uint32_t init = KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000);
    // An engine already initialised by an earlier run in the same process is accepted and used
    // again.
    if (init != VMS_OK && init != VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED)
        return Fail(result, init, Coded("the karaoke engine did not initialise", init));

    auto song = std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              static_cast<uint32_t>(bytes.size()), 0.0f);
    uint32_t problemCode = 0;
    const std::string problem = SongProblem(bytes, *song, options, problemCode);
    if (!problem.empty())
        return Fail(result, problemCode, Quoted(options.songPath) + ": " + problem);

    const uint8_t singers = static_cast<uint8_t>(options.wavPaths.size());
    // Lives to the end of Run, because its destructor deletes the take files the microphones are
    // given. Without a log it stays empty, and its moves, pauses and frames then have no effect
    // below.
    HeardTakes heard;
    std::vector<SingerResult> heardSingers(singers);
    std::vector<std::string> takes = options.wavPaths;
    if (!options.heardLog.empty())
    {
        takes.clear();
        if (!heard.Make(options, *song, heardSingers, takes, error))
            return Fail(result, VMS_ERR_FILE_BAD_PATH, error);
    }
    for (uint8_t i = 0; i < singers; ++i)
    {
        // Microphone slots count from 0 here, while the engine's players count from 1: slot i
        // feeds player i + 1.
        HostMicrophones::VirtualMicrophoneSpec spec;
        spec.source = HostMicrophones::SourceKind::WavFile;
        spec.wavPath = takes[i];
        spec.pacing = HostMicrophones::Pacing::PerFrame;
        spec.samplesPerFrame = kMicrophoneRate / kFramesPerSecond;
        if (heard.Timed())
            spec.frameSamples = heard.Deliveries(i);
        if (!HostMicrophones::AttachVirtualMicrophone(i, spec, &error))
        {
            // Only the slots before i were attached; they are released so that a refused run
            // leaves none behind.
            for (uint8_t j = 0; j < i; ++j)
                HostMicrophones::DetachMicrophone(j);
            return Fail(result, VMS_ERR_MIC_NO_DEVICE, error);
        }
    }
    const auto detach = [singers]
    {
        for (uint8_t i = 0; i < singers; ++i)
            HostMicrophones::DetachMicrophone(i);
    };

    // Declared before the engine is set up and started, so that its timing comes from the
    // simulated ticks from the start. From here on, each return also takes the tick source out
    // again.
    OfflineClock clock;
    KaraokeEngine* engine = KaraokeEngine::GetInstance();
    const TivString track(options.noteTrack.c_str());
    const TivString pages(options.pagesTrack.c_str());
    uint32_t r = engine->SetPlayingMode(E_NORMAL_MODE);
    if (r == 0)
        r = engine->SetKaraokeSong(song.get());
    if (r == 0)
        r = engine->SetNumberOfPlayers(singers);
    if (r != 0)
    {
        detach();
        return Fail(result, r, Coded(Quoted(options.songPath) + ": the engine refused the song", r));
    }
    for (uint8_t p = 1; p <= singers; ++p)
    {
        r = engine->InitPlayer(p, track, pages, options.difficulty, ZR_COMPUTE_PITCH_MODE_0);
        // The microphone is opened only if it is not open already. Each step depends on r still
        // being 0, so the first failure is the one reported.
        if (r == 0 && !engine->IsMicrophoneOpen(p))
            r = engine->OpenMicrophone(p);
        if (r == 0 && !options.effect.empty())
            engine->GetPlayer(p)->SetEffect(options.effect.c_str());
        if (r != 0)
        {
            detach();
            return Fail(result, r,
                        Coded("singer " + std::to_string(p) + " (" + Quoted(options.wavPaths[p - 1]) +
                                  ") could not be set up on " + Quoted(options.songPath),
                              r));
        }
    }
    engine->SetMicMasterVolume(0.5f);
    for (uint8_t p = 1; p <= singers; ++p)
        if (heard.Scaled(p - 1u))
            engine->SetMicrophoneSensitivity(p, 1.0f);
    // Heard as the game heard it, the engine is moved where the game moved its kit, as the game moves it.
    const auto songTime = [&song](double seconds)
    {
        // The place is held within the song and rounded to milliseconds: 12.3456 s becomes 12346
        // ms, while a place before the first note's time range becomes the song's start.
        const double first = song->GetSongStart().GetSecondsAsFloat(), last = song->GetSongEnd().GetSecondsAsFloat();
        return TivDate::FromMilliseconds(static_cast<uint32_t>(std::llround(std::clamp(seconds, first, last) * 1000.0)));
    };
    const auto moveTo = [engine, &songTime](double seconds)
    {
        // The engine is stopped before its time is set and started again afterwards. Start also
        // empties the microphones, which is why the first frame after a move hears nothing.
        engine->Stop();
        engine->SetCurrentKaraokeTime(songTime(seconds));
        return engine->Start();
    };
    size_t nextMove = 0, nextPause = 0;
    if (heard.Moves().empty())
    {
        engine->SetCurrentKaraokeTime(song->GetSongStart());
        r = engine->Start();
    }
    else
    {
        engine->SetCurrentKaraokeTime(songTime(heard.Moves().front().songAt));
        r = engine->Start();
        // The first move was the start itself. Left in the list, it would have the engine stopped
        // and started again before frame 0.
        nextMove = 1;
    }
    if (r != 0)
    {
        detach();
        return Fail(result, r, Coded("the engine did not start", r));
    }

    result.singers = std::move(heardSingers);
    result.warnings = heard.Warnings();
    // Built after InitPlayer, because each singer's note layer is asked of the engine by player
    // number.
    std::vector<SettledMaxima> settled;
    for (uint8_t p = 1; p <= singers; ++p)
        settled.emplace_back(*song, engine->GetMelodyNoteLayerName(p), track);
    std::vector<float> loudest(singers, 0.0f);
    const TivDate end = song->GetSongEnd();
    // With recorded frames, exactly those are run, for which a length is known. Otherwise the
    // limit lies two seconds past the song's end, or at the log's frame count if that is larger.
    const uint32_t lastFrame = heard.Timed() ? heard.Frames()
                                             : std::max((end.GetSeconds() + 2) * kFramesPerSecond, heard.Frames());
    // The song clock follows the first singer's microphone; a frame limit ends a run whose clock stands still. The
    // kit's frames are run to the last whatever the clock says, as the kit ran them.
    while ((heard.Timed() || engine->GetCurrentKaraokeTime() <= end) && result.frames < lastFrame)
    {
        // Moves come before the clock advances, so the frame that follows is the first of the new
        // stretch. It is a loop because a stretch without frames puts two moves at the same frame
        // number.
        while (r == 0 && nextMove < heard.Moves().size() && heard.Moves()[nextMove].frame == result.frames)
        {
            r = moveTo(heard.Moves()[nextMove++].songAt);
            if (r != 0)
            {
                result.code = r;
                result.error = Coded("the engine could not be moved at frame " + std::to_string(result.frames + 1), r);
            }
        }
        if (r != 0)
            break;
        // result.frames is still the index of the frame about to run, from 0, and the loop's
        // condition keeps it below the recorded number.
        if (heard.Timed())
            clock.NextFrame(heard.Microseconds(result.frames));
        else
            clock.NextFrame();
        r = engine->FrameProcess();
        if (r != 0)
        {
            result.code = r;
            result.error = Coded("frame " + std::to_string(result.frames + 1) + " failed", r);
            break;
        }
        ++result.frames;
        const uint32_t values = engine->GetProcessedDataLength();
        result.processedValuesByFrame.push_back(values);
        if (options.takeOutput)
            engine->TakeProcessedData();
        for (uint8_t p = 1; p <= singers; ++p)
        {
            const float level = engine->GetPlayer(p)->GetFeatureCalculator()->PitchEnergy();
            loudest[p - 1] = std::max(loudest[p - 1], level);
            // Only frames well inside a sung note are recorded. Both lists grow together, so entry
            // k of one belongs to entry k of the other.
            const int64_t maxima = settled[p - 1].At(engine->GetCurrentKaraokeTime());
            if (maxima >= 0)
            {
                result.singers[p - 1].runningByFrame.push_back(engine->GetGlobalPitchScore(p));
                result.singers[p - 1].settledMaximaByFrame.push_back(static_cast<uint32_t>(maxima));
            }
        }
        // Before the microphones deliver what the kit read as it went on: going on empties them.
        for (; nextPause < heard.Pauses().size() && heard.Pauses()[nextPause] == result.frames; ++nextPause)
        {
            engine->Pause();
            r = engine->Resume();
            if (r != 0)
            {
                result.code = r;
                result.error = Coded("the engine could not go on after frame " + std::to_string(result.frames), r);
            }
        }
        if (r != 0)
            break;
        // Comes last, so what is delivered now is heard in the next frame. HeardDeliveries leaves
        // out the first frame's entry for this reason.
        HostMicrophones::AdvanceFrame();
    }

    // Below this level every frame counts as silence: nothing can be scored.
    const float needed = MelodyScorer::s_fMinimumEnergyNoiseTreshold;
    for (uint8_t p = 1; p <= singers; ++p)
    {
        // The loudest frame decides: one frame at the threshold or above is enough to avoid the
        // warning, which changes no score.
        if (loudest[p - 1] >= needed)
            continue;
        char text[512];
        std::snprintf(text, sizeof(text),
                      "singer %u (%s): the recording is too quiet for the pitch analysis (loudest level %.4f, "
                      "needs %.2f); it scores as silence",
                      unsigned(p), Quoted(options.wavPaths[p - 1]).c_str(), double(loudest[p - 1]), double(needed));
        result.warnings.push_back(text);
    }
    // Replaying the kit's frames, the notes count up to where its last frame left its clock, as the game counts them.
    const TivDate scoredTo = heard.Timed() ? std::min(engine->GetCurrentKaraokeTime(), end) : end;
    for (uint8_t p = 1; p <= singers; ++p)
    {
        SingerResult& singer = result.singers[p - 1];
        KaraokePlayer* player = engine->GetPlayer(p);
        singer.runningPitchScore = engine->GetGlobalPitchScore(p);
        singer.runningRapScore = engine->GetGlobalRapScore(p);
        singer.runningScore = engine->GetGlobalScore(p);
        player->ComputeGlobalPitchScore(singer.finalPitchScore, scoredTo);
        player->ComputeGlobalRapScore(singer.finalRapScore, scoredTo);
        player->ComputeGlobalScore(singer.finalScore, scoredTo);

        const float m = song->GetScoreMultiplierPitch(track);
        // Walks the singer's own note layer, the one that carries the results, while the
        // multiplier and the maxima are asked for by the name of the song's track.
        AnnotationIterator it = song->GetAnnotationAtTime(engine->GetMelodyNoteLayerName(p), TivDate());
        while (!it.IsNull())
        {
            const MelodyNote* note = it.GetValueAs<MelodyNote>();
            if (note != nullptr && (note->GetNoteType() == E_NOTE || note->GetNoteType() == E_RAP))
            {
                NoteResult n;
                n.start = it.GetStartTime().GetSecondsAsFloat();
                n.end = it.GetEndTime().GetSecondsAsFloat();
                n.rap = note->GetNoteType() == E_RAP;
                n.midiPitch = note->GetMidiPitch();
                n.pitchScore = note->GetPitchScore();
                n.maxScore = note->GetMaxScore(*song, track);
                n.rapValidated = note->GetRapNoteValidated() != 0;
                n.golden = note->GetGoldenWeight();
                // Counts the frames drawn in each state; states other than these four are left out
                // of the counts.
                for (vmsGraphicalState g : note->GetGraphicalStatesList())
                {
                    n.okFrames += g == E_GRAPHICAL_STATE_OK ? 1 : 0;
                    n.lowFrames += g == E_GRAPHICAL_STATE_LOW ? 1 : 0;
                    n.highFrames += g == E_GRAPHICAL_STATE_HIGH ? 1 : 0;
                    n.emptyFrames += g == E_GRAPHICAL_STATE_EMPTY ? 1 : 0;
                }
                if (n.rap)
                {
                    // A rap note is all or nothing: validated it earns its maximum, otherwise 0.
                    // The maximum set above is replaced because rap has a multiplier of its own.
                    n.maxScore = RapScorer::NotePoints(*note, song->GetScoreMultiplierRap(track));
                    n.points = n.rapValidated ? n.maxScore : 0;
                }
                else
                    n.points = ScorePoints(m, MelodyScorer::NoteValue(*note));
                singer.notes.push_back(n);
            }
            // Tested before stepping on, so the iterator is never moved past the last note.
            if (!it.HasNext())
                break;
            it.Next();
        }
        const PageStats* records = engine->GetPageStatistics(p);
        // The engine may have no records for a player; the singer's list of pages then stays
        // empty.
        for (uint32_t i = 0; records != nullptr && i < engine->GetPageCount(p); ++i)
        {
            PageResult page;
            page.number = i + 1;
            page.pitchPoints = records[i].iGlobalPitchScore;
            page.rapPoints = records[i].iGlobalRapScore;
            page.points = records[i].iGlobalScore;
            page.perfectNotes = records[i].iNumberOfPerfectNotes;
            page.zeroNotes = records[i].iNumberOfZeroNotes;
            page.perfect = records[i].bIsPagePerfect != 0;
            page.zero = records[i].bIsPageZero != 0;
            singer.pages.push_back(page);
        }
    }

    // The engine is stopped before its microphones are detached, and after the notes and pages
    // have been copied out of it.
    engine->Stop();
    for (uint8_t i = 0; i < singers; ++i)
        HostMicrophones::DetachMicrophone(i);
    // The engine keeps no song it does not own past the run: a fresh empty song would need a buffer, so the
    // next run's SetKaraokeSong replaces this one before anything reads it.
    return result;
}

// Writes the error first, if there is one, and then whatever singers the result holds, so a run
// that broke off still shows its partial scores. Warnings are not included; the caller has to
// print them.
std::string Format(const Result& result)
{
    std::string out;
    // Shared by all the rows. snprintf cuts a row off at 255 characters instead of writing beyond
    // the buffer; the error text can be longer and is therefore appended directly.
    char line[256];
    if (result.code != 0)
        out += "error: " + result.error + "\n";
    for (size_t s = 0; s < result.singers.size(); ++s)
    {
        const SingerResult& singer = result.singers[s];
        std::snprintf(line, sizeof(line), "Singer %zu\n  notes:\n", s + 1);
        out += line;
        for (const NoteResult& n : singer.notes)
        {
            // A rap note has no pitch to show, so the row says whether it was validated, padded so
            // that the points line up.
            if (n.rap)
                std::snprintf(line, sizeof(line), "    %8.3f - %8.3f  rap       %s  %5u / %5u\n", n.start, n.end,
                              n.rapValidated ? "validated    " : "not validated", n.points, n.maxScore);
            else
                std::snprintf(line, sizeof(line), "    %8.3f - %8.3f  MIDI %3d  on pitch %3d%%%s  %5u / %5u\n", n.start,
                              n.end, n.midiPitch, n.pitchScore, n.golden > 1 ? " golden" : "", n.points, n.maxScore);
            out += line;
        }
        out += "  pages:\n";
        for (const PageResult& p : singer.pages)
        {
            std::snprintf(line, sizeof(line), "    page %3u  points %5u (pitch %5u, rap %5u)  perfect notes %u  %s\n",
                          p.number, p.points, p.pitchPoints, p.rapPoints, p.perfectNotes,
                          p.perfect ? "perfect page" : (p.zero ? "zero page" : ""));
            out += line;
        }
        // Zero stretches means the run had no log to follow, and the line is left out.
        if (singer.heardStretches != 0)
        {
            std::snprintf(line, sizeof(line),
                          "  heard %.3f s of the song's %.3f s in %zu stretch%s, %llu samples lost between reads\n",
                          singer.heardSeconds, singer.songSeconds, singer.heardStretches,
                          singer.heardStretches == 1 ? "" : "es",
                          static_cast<unsigned long long>(singer.heardLost));
            out += line;
        }
        std::snprintf(line, sizeof(line),
                      "  running score %u (pitch %u, rap %u)\n  final score %u (pitch %u, rap %u)\n",
                      singer.runningScore, singer.runningPitchScore, singer.runningRapScore, singer.finalScore,
                      singer.finalPitchScore, singer.finalRapScore);
        out += line;
    }
    return out;
}

} // namespace ScoreSong
