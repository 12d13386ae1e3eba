// Signals with a known fundamental for pitch tests and benchmarks: harmonic tones (optionally with vibrato and
// white noise) made in code, and sung-like notes rendered from a note list by fluidsynth with General MIDI voice
// patches. Every signal carries its true fundamental per sample (0 where nothing is sung), so an estimator's
// windows can be scored for gross errors.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace PitchSignals
{

constexpr double kPi = 3.14159265358979323846;

struct Signal
{
    std::string name;
    uint32_t rate = 16000;
    std::vector<float> samples;
    std::vector<float> f0; // true fundamental in Hz per sample; 0 where the frame must not be scored
};

inline double MidiToHz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// A small deterministic generator (the same numbers on every platform and library).
class Noise
{
  public:
    explicit Noise(uint64_t seed) : m_State(seed * 2862933555777941757ull + 3037000493ull) {}
    double Uniform()
    {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(m_State >> 11) + 0.5) / 9007199254740992.0;
    }
    double Gaussian()
    {
        const double u = Uniform();
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
    }

  private:
    uint64_t m_State;
};

struct ToneSpec
{
    double f0 = 200.0;
    double seconds = 1.0;
    double vibratoCents = 0.0; // peak deviation
    double vibratoRate = 5.5;  // Hz
    double snrDb = INFINITY;   // white noise relative to the tone's power
    uint64_t seed = 1;
};

// A tone whose harmonics (up to 12, below 7 kHz) fall as 1/k, with random starting phases.
inline Signal MakeHarmonicTone(const ToneSpec& spec, uint32_t rate = 16000)
{
    Signal s;
    s.rate = rate;
    char name[96];
    std::snprintf(name, sizeof(name), "tone %.0f Hz vib %.0f c snr %.0f dB", spec.f0, spec.vibratoCents,
                  std::isinf(spec.snrDb) ? 99.0 : spec.snrDb);
    s.name = name;
    const size_t n = static_cast<size_t>(spec.seconds * rate);
    s.samples.resize(n);
    s.f0.resize(n);
    Noise noise(spec.seed);
    double phases[12];
    for (double& p : phases)
        p = 2.0 * kPi * noise.Uniform();
    const int harmonics = std::min(12, static_cast<int>(7000.0 / (spec.f0 * std::pow(2.0, spec.vibratoCents / 1200.0))));
    double phase = 0.0;
    double power = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double cents = spec.vibratoCents * std::sin(2.0 * kPi * spec.vibratoRate * t);
        const double f = spec.f0 * std::pow(2.0, cents / 1200.0);
        double x = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            x += std::sin(k * phase + phases[k - 1]) / k;
        phase += 2.0 * kPi * f / rate;
        if (phase > 2.0 * kPi * 1e6)
            phase = std::fmod(phase, 2.0 * kPi);
        s.samples[i] = static_cast<float>(x);
        s.f0[i] = static_cast<float>(f);
        power += x * x;
    }
    power /= static_cast<double>(n > 0 ? n : 1);
    double peak = 0.0;
    if (!std::isinf(spec.snrDb)) {
        const double sigma = std::sqrt(power / std::pow(10.0, spec.snrDb / 10.0));
        for (float& x : s.samples)
            x = static_cast<float>(x + sigma * noise.Gaussian());
    }
    for (float x : s.samples)
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
    const double scale = peak > 0.0 ? 0.5 / peak : 1.0; // a singer at a sensible level, no clipping
    for (float& x : s.samples)
        x = static_cast<float>(x * scale);
    return s;
}

// ---- Sung notes rendered by fluidsynth ----

struct Note
{
    double start; // seconds
    double duration;
    int midi;
};

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// General MIDI programs counted from 1.
constexpr int kChoirAahs = 53;
constexpr int kVoiceOohs = 54;

// A melody in a singer's range, each note followed by a rest long enough for the patch's release to die away.
inline std::vector<Note> SungMelody(int lowest, int highest, int count, double noteSeconds = 0.8,
                                    double restSeconds = 0.45)
{
    std::vector<Note> notes;
    const int steps[] = {0, 4, 7, 12, 9, 5, 2, 11, 7, 3, 10, 6, 1, 8, 13, 4};
    const int span = highest - lowest;
    double t = 0.2;
    for (int i = 0; i < count; ++i) {
        const int midi = lowest + (steps[i % 16] * 5 + i * 7) % (span + 1);
        notes.push_back({t, noteSeconds, midi});
        t += noteSeconds + restSeconds;
    }
    return notes;
}

inline void PutVariableLength(std::string& out, uint32_t value)
{
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7f;
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7f));
    while (n > 0)
        out.push_back(static_cast<char>(bytes[--n]));
}

// A format-0 MIDI file at 120 beats a minute, 480 ticks a beat (960 ticks a second), all on channel 1.
inline std::string MakeMidiFile(const std::vector<Note>& notes, int program)
{
    struct Event
    {
        uint32_t tick;
        int order; // offs before ons at the same tick
        uint8_t status, data1, data2;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        const uint32_t on = static_cast<uint32_t>(std::lround(n.start * 960.0));
        const uint32_t off = static_cast<uint32_t>(std::lround((n.start + n.duration) * 960.0));
        events.push_back({on, 1, 0x90, static_cast<uint8_t>(n.midi), 100});
        events.push_back({off, 0, 0x80, static_cast<uint8_t>(n.midi), 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::string track;
    PutVariableLength(track, 0);
    track += std::string("\xc0", 1) + static_cast<char>(program - 1);
    uint32_t now = 0;
    for (const Event& e : events) {
        PutVariableLength(track, e.tick - now);
        now = e.tick;
        track.push_back(static_cast<char>(e.status));
        track.push_back(static_cast<char>(e.data1));
        track.push_back(static_cast<char>(e.data2));
    }
    PutVariableLength(track, 960); // let the last release ring out
    track += std::string("\xff\x2f\x00", 3);

    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string file = "MThd" + be32(6) + std::string("\x00\x00\x00\x01\x01\xe0", 6);
    file += "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
    return file;
}

// Runs a program with its arguments (no shell) and waits for it; its output goes to /dev/null. True when it ran
// and exited with 0.
inline bool RunQuietly(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Reads a 16-bit PCM WAV file and mixes its channels to mono floats in -1..1. False for anything else.
inline bool ReadWavMono(const std::string& path, std::vector<float>& out, uint32_t& rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return false;
    uint16_t channels = 0, bits = 0, format = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const size_t size = Le32(b, at + 4);
        const size_t body = at + 8;
        const size_t available = b.size() - body;
        if (id == "fmt " && size >= 16 && available >= 16) {
            format = static_cast<uint16_t>(static_cast<uint8_t>(b[body]) | static_cast<uint8_t>(b[body + 1]) << 8);
            channels = static_cast<uint16_t>(static_cast<uint8_t>(b[body + 2]) | static_cast<uint8_t>(b[body + 3]) << 8);
            rate = Le32(b, body + 4);
            bits = static_cast<uint16_t>(static_cast<uint8_t>(b[body + 14]) | static_cast<uint8_t>(b[body + 15]) << 8);
        } else if (id == "data") {
            if (format != 1 || bits != 16 || channels == 0)
                return false;
            const size_t bytes = std::min(size, available); // a file cut short is read as far as it goes
            const size_t frames = bytes / (2u * channels);
            out.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0.0;
                for (uint16_t c = 0; c < channels; ++c) {
                    const size_t p = body + (f * channels + c) * 2;
                    sum += static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(b[p]) |
                                                                      static_cast<uint8_t>(b[p + 1]) << 8));
                }
                out[f] = static_cast<float>(sum / channels / 32768.0);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// Renders the notes with a General MIDI program (counted from 1) at the given rate into a signal whose
// reference marks each note from 120 ms after its start (past the attack) to 40 ms before its end. Empty
// samples when fluidsynth or the sound font is missing or the render failed; why goes to error.
inline Signal RenderNotes(const std::string& folder, const std::string& name, const std::vector<Note>& notes,
                          int program, uint32_t rate, std::string& error)
{
    Signal s;
    s.name = name;
    s.rate = rate;
    if (!std::filesystem::exists(kSoundFont)) {
        error = std::string("sound font missing: ") + kSoundFont + " (scripts/setup installs timgm6mb-soundfont)";
        return s;
    }
    const std::string midi = folder + "/" + name + ".mid";
    const std::string wav = folder + "/" + name + ".wav";
    {
        const std::string bytes = MakeMidiFile(notes, program);
        std::ofstream(midi, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (!RunQuietly({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.8", "-r", std::to_string(rate),
                     "-O", "s16", "-T", "wav", "-F", wav, kSoundFont, midi})) {
        error = "fluidsynth did not render " + midi + " (scripts/setup installs fluidsynth)";
        return s;
    }
    uint32_t wavRate = 0;
    if (!ReadWavMono(wav, s.samples, wavRate) || wavRate != rate || s.samples.empty()) {
        error = "unreadable render " + wav;
        s.samples.clear();
        return s;
    }
    s.f0.assign(s.samples.size(), 0.0f);
    for (const Note& n : notes) {
        const size_t from = static_cast<size_t>((n.start + 0.12) * rate);
        const size_t to = std::min(s.samples.size(), static_cast<size_t>((n.start + n.duration - 0.04) * rate));
        for (size_t i = from; i < to; ++i)
            s.f0[i] = static_cast<float>(MidiToHz(n.midi));
    }
    return s;
}

// ---- Scoring ----

// The true fundamental of a span of samples: the mean over the span when every sample of it is scored, else 0.
inline double SpanReference(const Signal& s, size_t first, size_t length)
{
    if (first + length > s.f0.size() || length == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = first; i < first + length; ++i) {
        if (s.f0[i] <= 0.0f)
            return 0.0;
        sum += s.f0[i];
    }
    return sum / static_cast<double>(length);
}

struct ErrorCount
{
    uint32_t voiced = 0;
    uint32_t gross = 0; // more than 50 cents off, or no pitch at all
    double Rate() const { return voiced == 0 ? 0.0 : static_cast<double>(gross) / voiced; }
    void Add(const ErrorCount& o)
    {
        voiced += o.voiced;
        gross += o.gross;
    }
};

inline bool IsGrossError(double estimate, double reference)
{
    if (!(estimate > 0.0))
        return true;
    return std::fabs(1200.0 * std::log2(estimate / reference)) > 50.0;
}

} // namespace PitchSignals
