/*
 * Turns a parsed song into its files by writing small inputs to a work folder and running
 * fluidsynth and ffmpeg on them. BuildSong writes the catalogue row, the header and the
 * annotations, then the movie and the cover; BuildTakes renders synthetic sung takes, a noise take
 * and a silent one. BuildCatalogue joins the rows and covers that BuildSong left in the work
 * folder, so it has to run after it, with the same folder. A step that fails returns false with a
 * message in error, and the steps after it are skipped.
 */
#include "Song.h"

#include "AstWriter.h"
#include "SpriteWriter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// POSIX leaves this declaration to the program; Run hands it on so that the child gets the tool's
// own environment.
extern char** environ;

namespace songtool
{
// BuildTakes picks names by index: 0 to 2 go with its pitch shifts, 3 with the noise, 4 with the
// silence. A change of order here needs the same change there.
const char* const kTakeNames[5] = {"onpitch", "octavelow", "sharp", "noise", "silence"};

namespace
{
namespace fs = std::filesystem;

bool WriteFile(const std::string& path, const std::string& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may reach the disk only now and a full disk
    // would otherwise go unnoticed. A file that failed to open fails the same test.
    out.close();
    if (!out)
        error = "cannot write " + path;
    return static_cast<bool>(out);
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool MakeFolder(const std::string& path, std::string& error)
{
    std::error_code ec;
    // A folder that exists already is no error, so builds can be repeated into the same place.
    fs::create_directories(path, ec);
    if (ec)
        error = "cannot make the folder " + path + ": " + ec.message();
    return !ec;
}

// Runs a program with its arguments as given (no shell), in folder cwd when one is given, its output into log.
bool Run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log, std::string& error)
{
    // The pointers borrow the strings of argv, which outlive the call. The spawn interface wants
    // non-const pointers and a null at the end of the list.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: standard error can follow standard output
    // into the log only once the log is open as descriptor 1.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // Looks for the program on the PATH when its name has no slash. The result is itself the error
    // number, so errno is not consulted here.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        error = "cannot start " + argv[0] + " (scripts/setup installs it)";
        return false;
    }
    int status = 0;
    // A signal to this process can interrupt the wait while the child still runs, so only an error
    // other than EINTR gives up.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
        {
            error = "lost " + argv[0];
            return false;
        }
    // A child killed by a signal has not exited normally and counts as failed, whatever its status
    // bits hold.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    error = argv[0] + " failed; its output is in " + log;
    return false;
}

// ffmpeg reads a filter's file names and options after its own escaping rules; the folders the tool is given are
// plain paths, so anything else is refused rather than escaped.
bool PlainPath(const std::string& path, std::string& error)
{
    // The cast matters: isalnum is undefined for negative values, which the bytes of UTF-8 letters
    // are where char is signed.
    for (char c : path)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '_' && c != '-')
        {
            error = "the path '" + path + "' holds '" + std::string(1, c) +
                    "'; the fonts folder may hold only letters, digits and / . _ -";
            return false;
        }
    return true;
}

// The mask drops anything above 24 bits, so the text has exactly six digits, as in 0x00FF7F.
std::string Hex(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", rgb & 0xFFFFFF);
    return text;
}

// Divides each colour channel by itself, so that no remainder spills into the channel below:
// 0xFF8040 with divisor 2 gives 0x7F4020. The divisor must be above 0.
uint32_t Darker(uint32_t rgb, int divisor)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((rgb >> shift) & 0xFF) / static_cast<uint32_t>(divisor)) << shift;
    return out;
}

// The background of the cover and the movie: a dark blue blended into the song's colour.
std::string Background(const tSongSpec& song, int width, int height, int rate, double seconds, bool moving)
{
    char text[320];
    // The fixed seed makes repeated builds draw the same gradient. The song's colour is halved
    // first to keep it dark behind the words, and a still picture gets a tiny speed instead of
    // zero.
    std::snprintf(text, sizeof text,
                  "gradients=s=%dx%d:r=%d:d=%.3f:c0=0x0A0E28:c1=%s:x0=0:y0=0:x1=%d:y1=%d:n=2:seed=1:speed=%s",
                  width, height, rate, seconds, Hex(Darker(song.colour, 2)).c_str(), width, height,
                  moving ? "0.02" : "0.00001");
    return text;
}

// ---- WAV files -------------------------------------------------------------------------------------------------

void Le(std::string& out, uint32_t value, int bytes)
{
    // Lowest byte first, as WAV wants it: 0x1234 in two bytes becomes 34 12.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string MonoWav(const std::vector<int16_t>& samples, uint32_t rate)
{
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field: 36 bytes of header and two for each
    // sample. 100 samples give 236 here and 200 in the data chunk.
    Le(out, static_cast<uint32_t>(36 + samples.size() * 2), 4);
    out += "WAVEfmt ";
    Le(out, 16, 4);
    Le(out, 1, 2); // PCM
    Le(out, 1, 2); // mono
    Le(out, rate, 4);
    // Bytes a second, then bytes a frame and bits a sample; for mono 16-bit sound these follow
    // from the rate alone.
    Le(out, rate * 2, 4);
    Le(out, 2, 2);
    Le(out, 16, 2);
    out += "data";
    Le(out, static_cast<uint32_t>(samples.size() * 2), 4);
    for (int16_t s : samples)
        Le(out, static_cast<uint16_t>(s), 2);
    return out;
}

// Does not check the range: the caller makes sure that at + bytes lies within b. Going through
// uint8_t keeps a byte above 127 from being sign-extended over the others.
uint32_t ReadLe(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
    return v;
}

// A 16-bit PCM WAV file (fluidsynth's render) as mono samples in -1..1.
bool ReadWavMono(const std::string& path, uint32_t rate, std::vector<float>& out, std::string& error)
{
    std::string b;
    if (!ReadFile(path, b, error))
        return false;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    {
        error = path + " is not a WAV file";
        return false;
    }
    uint32_t channels = 0, bits = 0, fileRate = 0;
    // Walks the chunks, each an 8-byte head with its name and size and then its body. Unknown
    // chunks are skipped, and the step is at least 8 bytes, so the walk ends.
    for (size_t at = 12; at + 8 <= b.size();)
    {
        const std::string id = b.substr(at, 4);
        const size_t size = ReadLe(b, at + 4, 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= b.size())
        {
            channels = ReadLe(b, body + 2, 2);
            fileRate = ReadLe(b, body + 4, 4);
            bits = ReadLe(b, body + 14, 2);
        }
        else if (id == "data")
        {
            // The format chunk has to come before the data; without it channels is still 0 and the
            // file is refused. There is no resampling, so the rate must be the one that was asked
            // for.
            if (channels == 0 || bits != 16 || fileRate != rate)
                break;
            // The stated size is capped by what the file really holds, and the division drops an
            // incomplete last frame.
            const size_t frames = std::min(size, b.size() - body) / (2u * channels);
            out.resize(frames);
            for (size_t f = 0; f < frames; ++f)
            {
                // Channels are averaged, not added, so the result stays within -1..1: a stereo
                // frame of 16384 and 0 becomes 8192 / 32768 = 0.25.
                double sum = 0.0;
                for (uint32_t c = 0; c < channels; ++c)
                    sum += static_cast<int16_t>(ReadLe(b, body + (f * channels + c) * 2, 2));
                out[f] = static_cast<float>(sum / channels / 32768.0);
            }
            return true;
        }
        // Chunks start at even offsets, so a body of odd size is followed by one byte of padding.
        at = body + size + (size & 1);
    }
    error = path + " is not 16-bit PCM at " + std::to_string(rate) + " Hz";
    return false;
}

// Samples scaled to a peak of 0.9, cut or padded with silence to the length.
std::vector<int16_t> Normalised(const std::vector<float>& in, size_t length)
{
    float peak = 0.0f;
    for (float x : in)
        peak = std::max(peak, std::fabs(x));
    // Silent or empty input has no peak to divide by; scale 0 then gives silence. The peak is
    // taken over the whole input, also over samples that the length will cut off.
    const float scale = peak > 0.0f ? 0.9f / peak : 0.0f;
    std::vector<int16_t> out(length, 0);
    // The loudest sample lands at about 29490 of 32767, so rounding cannot overflow 16 bits.
    for (size_t i = 0; i < length && i < in.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(in[i] * scale * 32767.0f));
    return out;
}

// Renders without a MIDI input or a command shell, and with reverb and chorus off. The options
// stand before the sound font and the MIDI file. No folder is passed to Run, so relative paths
// mean the same to fluidsynth as to this tool.
bool RenderMidi(const tTools& tools, const std::string& midi, const std::string& wav, uint32_t rate, double gain,
                const std::string& log, std::string& error)
{
    char gainText[16];
    std::snprintf(gainText, sizeof gainText, "%.2f", gain);
    return Run({tools.fluidsynth, "-ni", "-q", "-R", "0", "-C", "0", "-g", gainText, "-r", std::to_string(rate), "-O",
                "s16", "-T", "wav", "-F", wav, tools.soundFont, midi},
               "", log, error);
}

// The cover picture's RGBA pixels, drawn by ffmpeg, as a bitmap asset named by the song's ID name.
bool WriteCover(const tSongSpec& song, const std::string& workDir, std::string& error)
{
    // Needs the .rgba file of an ffmpeg run that has already finished, which is why both callers
    // put this after Run.
    const std::string stem = workDir + "/" + song.nameID + "_cover";
    std::string rgba;
    if (!ReadFile(stem + ".rgba", rgba, error))
        return false;
    // Raw pixels carry no header, so the byte count is the only sign that the picture came out
    // complete and in the right size.
    if (rgba.size() != static_cast<size_t>(kCoverSize * kCoverSize * 4))
    {
        error = "ffmpeg drew " + std::to_string(rgba.size()) + " bytes for the cover of " + song.nameID;
        return false;
    }
    spritewriter::tSprite cover;
    cover.Name = song.nameID;
    cover.Width = cover.Height = kCoverSize;
    // Packs each pixel with red in the top byte and alpha in the lowest, and makes it opaque
    // whatever ffmpeg wrote: bytes 10 20 30 80 (hex) become 0x102030FF.
    for (size_t i = 0; i < rgba.size(); i += 4)
        cover.Texels.push_back(static_cast<uint32_t>(static_cast<uint8_t>(rgba[i])) << 24 |
                               static_cast<uint32_t>(static_cast<uint8_t>(rgba[i + 1])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(rgba[i + 2])) << 8 | 0xFF);
    std::vector<uint8_t> bytes;
    if (!AstCompile(spritewriter::Description({cover}), bytes, error))
        return false;
    // Stays in the work folder, where BuildCatalogue looks for it under this name.
    return WriteFile(stem + ".ast", std::string(bytes.begin(), bytes.end()), error);
}

// The sound, then one ffmpeg run for the movie (moving background, the words, the sound) and the cover picture.
bool BuildMovieAndCover(const tSongSpec& song, const tTools& tools, const std::string& outDir,
                        const std::string& workDir, std::string& error)
{
    const std::string stem = song.nameID;
    // One program for each MIDI channel. The parser puts notes on channels 0 to 3 only: lead
    // melody, backing melody, chords and bass; the rest stay 0.
    int programs[16] = {};
    for (int c = 0; c < 4; ++c)
        programs[c] = song.programs[c];
    const std::string midi = workDir + "/" + stem + ".mid";
    const std::string wav = workDir + "/" + stem + ".wav";
    // The order counts: fluidsynth needs the MIDI file on disk, and ffmpeg later needs the sound
    // and both subtitle files.
    if (!WriteFile(midi, MidiFile(song.accompaniment, song.tempo, programs), error) ||
        !RenderMidi(tools, midi, wav, kMovieSoundRate, 1.5, workDir + "/" + stem + "_fluidsynth.log", error) ||
        !WriteFile(workDir + "/" + stem + ".ass", MovieSubtitles(song, kMovieWidth, kMovieHeight), error) ||
        !WriteFile(workDir + "/" + stem + "_cover.ass", CoverSubtitles(song, kCoverSize), error))
        return false;

    // Song time 0 lies at movie time shift: the sound is delayed by it, or starts that far into the song.
    const double shift = song.MovieShift();
    // A song ending at 180 s with a shift of 2.5 gives a movie of 182.5 s; with a shift of -3 it
    // is 177 s.
    const double length = song.end + shift;
    if (length <= 1.0)
    {
        error = "the movie would be " + std::to_string(length) + " s long: the offsets move the song out of it";
        return false;
    }
    char number[64];
    // The filter graph names its inputs by their place in this list: 0 the movie's background, 1
    // the sound, 2 the cover's background. An input added in between would renumber them.
    std::vector<std::string> args = {tools.ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-threads", "1",
                                     "-filter_threads", "1", "-f", "lavfi", "-i",
                                     Background(song, kMovieWidth / 4, kMovieHeight / 4, 5, length, true)};
    if (shift < 0.0)
    {
        // An input option acts on the next -i only, so this must stand directly before the sound.
        // A shift of -1.25 skips 1.25 s of the song and leaves the delay below at 0; a shift of
        // 1.25 skips nothing and delays by 1250 ms.
        std::snprintf(number, sizeof number, "%.3f", -shift);
        args.insert(args.end(), {"-ss", number});
    }
    args.insert(args.end(), {"-i", wav, "-f", "lavfi", "-i", Background(song, kCoverSize, kCoverSize, 1, 1.0, false)});
    // The background changes five times a second; the words sweep at the movie's rate.
    std::snprintf(number, sizeof number, "adelay=delays=%ld:all=1", std::lround(std::max(0.0, shift) * 1000.0));
    // The subtitle files are named without a folder, because ffmpeg runs in workDir. The fonts
    // folder enters the filter text unescaped, so BuildSong must have passed it through PlainPath
    // first.
    const std::string fonts = ":fontsdir=" + tools.fontsDir;
    args.insert(args.end(),
                {"-filter_complex", "[0:v]scale=" + std::to_string(kMovieWidth) + ":" + std::to_string(kMovieHeight) +
                                        ",fps=" + std::to_string(kMovieRate) + ",ass=" + stem + ".ass" + fonts +
                                        "[movie];[1:a]" + number + "[sound];[2:v]ass=" + stem + "_cover.ass" + fonts +
                                        "[cover]"});
    // The buffer can be used again because each earlier text was already copied into args. In the
    // options below, -t limits the movie alone, a key frame comes at least every two seconds, and
    // the movie's path is made absolute because ffmpeg runs in another folder.
    std::snprintf(number, sizeof number, "%.3f", length);
    // One encoding thread: the encoder splits a picture by its thread count, which would make the movie's bytes (and
    // every frame drawn over it) hang on how many cores the building machine has.
    args.insert(args.end(), {"-map", "[movie]", "-map", "[sound]", "-t", number, "-c:v", "mpeg4", "-threads", "1", "-q:v", "5", "-g",
                             std::to_string(2 * kMovieRate), "-c:a", "mp2", "-b:a", "128k", "-f", "matroska",
                             fs::absolute(outDir + "/" + stem + ".usm").string(), "-map", "[cover]", "-frames:v", "1",
                             "-f", "rawvideo", "-pix_fmt", "rgba", stem + "_cover.rgba"});
    return Run(args, workDir, workDir + "/" + stem + "_ffmpeg.log", error) && WriteCover(song, workDir, error);
}

// The cover alone, for a catalogue entry without a movie (the random-song entry): the same picture as a song's.
bool BuildCover(const tSongSpec& song, const tTools& tools, const std::string& workDir, std::string& error)
{
    const std::string stem = song.nameID;
    if (!WriteFile(workDir + "/" + stem + "_cover.ass", CoverSubtitles(song, kCoverSize), error))
        return false;
    // The background has the same arguments as in the movie run, and a single frame is taken from
    // it.
    const std::vector<std::string> args = {
        tools.ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-threads", "1", "-filter_threads", "1", "-f",
        "lavfi", "-i", Background(song, kCoverSize, kCoverSize, 1, 1.0, false), "-vf",
        "ass=" + stem + "_cover.ass:fontsdir=" + tools.fontsDir, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
        "rgba", stem + "_cover.rgba"};
    return Run(args, workDir, workDir + "/" + stem + "_ffmpeg.log", error) && WriteCover(song, workDir, error);
}
} // namespace

bool BuildSong(const tSongSpec& song, const tTools& tools, const std::string& outDir, const std::string& workDir,
               std::string& error)
{
    // The row is written for an entry without a movie too, since BuildCatalogue fails on a name
    // that has none. The fonts folder is checked here, before any ffmpeg run uses it.
    if (!MakeFolder(outDir, error) || !MakeFolder(workDir, error) || !PlainPath(tools.fontsDir, error) ||
        !WriteFile(workDir + "/" + song.nameID + ".row", CatalogueRow(song) + "\n", error))
        return false;
    // Such a song has an end of 0 from the parser, so there is no length to make a movie from.
    if (!song.HasFiles())
        return BuildCover(song, tools, workDir, error);
    const std::string base = outDir + "/" + song.nameID;
    if (!WriteFile(base + ".sgv", SongHeader(song), error) ||
        !WriteFile(base + "_lead_backing.trla", LeadBackingAnnotation(song), error))
        return false;
    // One annotation for each group size, with names ending in _1P to _4P.
    for (int members = 1; members <= 4; ++members)
        if (!WriteFile(base + "_" + std::to_string(members) + "P.trla", GroupAnnotation(song, members), error))
            return false;
    return BuildMovieAndCover(song, tools, outDir, workDir, error);
}

bool BuildTakes(const tSongSpec& song, const tTools& tools, const std::string& takeDir, const std::string& workDir,
                std::string& error)
{
    if (!MakeFolder(takeDir, error) || !MakeFolder(workDir, error))
        return false;
    if (!song.HasFiles())
        return true;
    // Rounded up so that the song's last fraction of a sample is covered; all five takes get this
    // same length.
    const size_t length = static_cast<size_t>(std::ceil(song.end * kTakeRate));
    const std::string base = takeDir + "/" + song.nameID + "_";
    // A General MIDI program counted from 1, like the song's own programs, which the parser keeps
    // within 1 to 128.
    constexpr int kVoiceOohs = 54;
    // Semitones added to each note, in the order of the first three take names: as written, an
    // octave down, a semitone up.
    const int shifts[3] = {0, -12, 1};
    for (int k = 0; k < 3; ++k)
    {
        // Each note let go a little early, so that repeated notes are sung apart; a rap syllable is a short
        // voiced burst where its rhythm print is loud.
        std::vector<tMidiNote> notes;
        // A rap note has no pitch of its own and is rendered at that of the last pitched note, or
        // at middle C when none came before.
        int last = 60;
        for (const tSungNote& n : song.lead.notes)
        {
            const double duration = n.end - n.start;
            // A pitched note of 0.5 s ends 0.04 s early, but one of 0.1 s only 0.025 s, so a short
            // note is never eaten up. A rap note of 0.5 s sounds for 0.28 s; one of 0.1 s would
            // come to 0.04 s and is raised to 0.05 s.
            if (n.midi > 0)
            {
                last = n.midi;
                notes.push_back({n.start, n.end - std::min(0.04, 0.25 * duration), 0, n.midi + shifts[k], 100});
            }
            else
                notes.push_back({n.start, n.start + std::max(0.05, 0.6 * duration - 0.02), 0, last + shifts[k], 110});
        }
        int programs[16] = {kVoiceOohs};
        const std::string stem = workDir + "/" + song.nameID + "_" + kTakeNames[k];
        std::vector<float> samples;
        // Each link reads the file the one before it wrote. The render rate must equal the one
        // given to ReadWavMono, which refuses any other.
        if (!WriteFile(stem + ".mid", MidiFile(notes, song.tempo, programs), error) ||
            !RenderMidi(tools, stem + ".mid", stem + ".wav", kTakeRate, 0.8, stem + ".log", error) ||
            !ReadWavMono(stem + ".wav", kTakeRate, samples, error) ||
            !WriteFile(base + kTakeNames[k] + ".wav", MonoWav(Normalised(samples, length), kTakeRate), error))
            return false;
        // The raw render has served its purpose once the scaled take is written, so a failure to
        // delete it does not fail the build.
        std::error_code ignored;
        fs::remove(stem + ".wav", ignored);
    }
    // White noise as loud as the sung takes (uniform in -0.6..0.6, about their power), the same on every build.
    std::vector<int16_t> noise(length);
    // Starting from the song's ID gives each song its own noise without a clock or a random
    // device.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(song.id);
    for (int16_t& s : noise)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the top 16 bits, the most random ones of such a generator. 0..65535 is scaled to
        // 0..39320 and then centred to -19660..19660, which is 0.6 of full scale.
        s = static_cast<int16_t>((static_cast<int64_t>(state >> 48) * 39321 >> 16) - 19660);
    }
    return WriteFile(base + kTakeNames[3] + ".wav", MonoWav(noise, kTakeRate), error) &&
           WriteFile(base + kTakeNames[4] + ".wav", MonoWav(std::vector<int16_t>(length, 0), kTakeRate), error);
}

bool BuildCatalogue(const std::vector<std::string>& nameIDs, const std::string& outDir, const std::string& workDir,
                    std::string& error)
{
    if (!MakeFolder(outDir, error))
        return false;
    // Both files are gathered in memory and written at the end, so a missing row leaves an earlier
    // catalogue untouched.
    std::string list = "# The demo catalogue, built by tools/song from the descriptions in data/Songs.\n" +
                       CatalogueHeading() + "\n";
    std::string covers;
    for (const std::string& name : nameIDs)
    {
        std::string row;
        if (!ReadFile(workDir + "/" + name + ".row", row, error))
            return false;
        // BuildSong ended the row with a newline, so none is added; rows keep the order of
        // nameIDs.
        list += row;
        std::string cover;
        std::string ignored;
        // A missing cover is skipped, not an error; its message goes to a string of its own so
        // that error stays as it was.
        if (ReadFile(workDir + "/" + name + "_cover.ast", cover, ignored))
            covers += cover; // an asset file is a sequence of sets: one set a cover
    }
    return WriteFile(outDir + "/List.csv", list, error) && WriteFile(outDir + "/Covers.ast", covers, error);
}
} // namespace songtool
