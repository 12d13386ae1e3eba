// The mix of a voice after its samples are fetched (sample-rate conversion, biquad, levels, pan, span, sound modes,
// the Wii Remote mixes), the voice pool's priorities and stealing, and the frames: the callback chain, the stepped
// clock, the mixer thread and the interrupt lock.
#include "tests/support/AudioTestSupport.h"

#include "Platform/OS/OSThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr uint32_t kMixFrame = AX_FRAME_SAMPLES;

// A fixed seed gives the same samples on each run. The remainder lies in 0 to 2 * amplitude, so
// the result covers -amplitude to +amplitude with both ends included. It is cast to a signed type
// before the subtraction, since the generator's own type is unsigned.
std::vector<int16_t> RandomSamples(size_t count, uint32_t seed, int amplitude = 30000)
{
    std::mt19937 random(seed);
    std::vector<int16_t> out(count);
    for (int16_t& s : out)
        s = static_cast<int16_t>(static_cast<int32_t>(random() % (2 * amplitude + 1)) - amplitude);
    return out;
}

class AXMixTest : public tSteppedAudio
{
  protected:
    // A looped 16-bit PCM voice over `samples`, not yet running.
    AXVPB* Pcm16Voice(const std::vector<int16_t>& samples, uint32_t priority = 15)
    {
        // The samples are copied into an arena block because the voice is given an address in
        // audio memory, not a pointer to the vector.
        int16_t* data = static_cast<int16_t*>(AudioArenaBlock(samples.size() * 2));
        std::memcpy(data, samples.data(), samples.size() * 2);
        const uint32_t start = SampleAddress(data);
        AXVPB* voice = AXAcquireVoice(priority, nullptr, nullptr);
        if (!voice)
            return nullptr;
        // The end address is that of the last sample, not one past it, hence the -1. The loop and
        // current addresses are both the start, so a block one frame long repeats exactly once per
        // frame.
        const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, true, start, start + samples.size() - 1, start);
        AXSetVoiceAddr(voice, &addr);
        return voice;
    }
};

// ---- Levels, pan, span ------------------------------------------------------------------------------------------

TEST_F(AXMixTest, LevelsAreTenthsOfADecibelAndSilentFromMinus904)
{
    // Gains are Q15, so 32768 is unity and passes samples through unchanged.
    EXPECT_EQ(MIXHost_LevelToGain(0), 32768);
    for (int32_t level : {-903, -600, -200, -60, -1, 1, 60})
        EXPECT_EQ(MIXHost_LevelToGain(level), GainOf(level)) << level;
    // The cut-off is where a Q15 gain drops below one step: -90.3 dB works out at about 1.001 and
    // stays 1, while -90.4 dB is about 0.99 and must become 0.
    EXPECT_GT(MIXHost_LevelToGain(-903), 0);
    EXPECT_EQ(MIXHost_LevelToGain(-904), 0);
    EXPECT_EQ(MIXHost_LevelToGain(-906), 0);
    EXPECT_EQ(MIXHost_LevelToGain(-960), 0);
    EXPECT_EQ(MIXHost_LevelToGain(200), GainOf(60)) << "capped at +6 dB";
}

TEST_F(AXMixTest, InputFaderPanSpanAndSoundModeGiveTheExpectedSamples)
{
    struct tCase
    {
        const char* name;
        uint32_t mode;
        int32_t input, fader, pan, span;
        int32_t left, right; // expected gains, Q15
    };
    const int32_t centre = GainOf(-30); // each side of a centred voice: cos(pi / 4), -3.0 dB
    // Pan runs from 0 (left) to 127 (right) and span from 0 (rear) to 127 (front). Halfway back,
    // the front part is 3 dB down and the rear part 3 dB down twice. Their gains add to about
    // 39620, which is above unity, so a sample of 30000 reaches about 36270 and is clamped.
    const tCase cases[] = {
        {"stereo, hard left", MIX_SOUND_MODE_STEREO, 0, 0, 0, 127, 32768, 0},
        {"stereo, hard right", MIX_SOUND_MODE_STEREO, 0, 0, 127, 127, 0, 32768},
        {"stereo, centre", MIX_SOUND_MODE_STEREO, 0, 0, 64, 127, centre, centre},
        {"stereo, -6 dB input", MIX_SOUND_MODE_STEREO, -60, 0, 0, 127, GainOf(-60), 0},
        {"input and fader add", MIX_SOUND_MODE_STEREO, -30, -30, 0, 127, GainOf(-60), 0},
        {"stereo ignores span", MIX_SOUND_MODE_STEREO, 0, 0, 0, 0, 32768, 0},
        {"fader off", MIX_SOUND_MODE_STEREO, 0, MIX_LEVEL_OFF, 64, 127, 0, 0},
        {"input at -904", MIX_SOUND_MODE_STEREO, -904, 0, 0, 127, 0, 0},
        {"input at -903", MIX_SOUND_MODE_STEREO, -903, 0, 0, 127, GainOf(-903), 0},
        {"mono ignores pan", MIX_SOUND_MODE_MONO, -60, 0, 0, 127, GainOf(-60), GainOf(-60)},
        {"surround, front left", MIX_SOUND_MODE_SURROUND, 0, 0, 0, 127, 32768, 0},
        {"surround, rear left folds in 3 dB down", MIX_SOUND_MODE_SURROUND, 0, 0, 0, 0, GainOf(-30), 0},
        {"surround, halfway back", MIX_SOUND_MODE_SURROUND, 0, 0, 0, 64, GainOf(-30) + GainOf(-60), 0},
    };
    const std::vector<int16_t> samples = RandomSamples(kMixFrame, 3);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the channel is: no MIXUpdateSettings follows here, so MIXInitChannel has to
        // pick up the mode itself.
        MIXSetSoundMode(c.mode);
        AXVPB* voice = Pcm16Voice(samples);
        MIXInitChannel(voice, 0, c.input, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, c.pan, c.span, c.fader);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
        // Drops the previous case's frame, so that the comparison covers this case alone.
        m_Output.Clear();
        AXHost_StepFrames(1);
        std::vector<int16_t> left, right;
        for (int16_t s : samples)
        {
            // The shift rounds towards minus infinity, as the mixer must: a sample of -1 at half
            // gain stays -1, where a division would give 0.
            left.push_back(Clamp16((s * c.left) >> 15));
            right.push_back(Clamp16((s * c.right) >> 15));
        }
        EXPECT_EQ(m_Output.Channel(0), left);
        EXPECT_EQ(m_Output.Channel(1), right);
        MIXReleaseChannel(voice);
        AXFreeVoice(voice);
    }
}

TEST_F(AXMixTest, VoicesAddUpAndTheSumIsClamped)
{
    const std::vector<int16_t> a = RandomSamples(kMixFrame, 5), b = RandomSamples(kMixFrame, 6);
    AXVPB* va = Pcm16Voice(a);
    AXVPB* vb = Pcm16Voice(b);
    // Hard left at full level gives each voice a gain of exactly 32768, so the expected sum needs
    // no scaling.
    for (AXVPB* v : {va, vb})
    {
        MIXInitChannel(v, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
        AXSetVoiceState(v, AX_PB_STATE_RUN);
    }
    AXHost_StepFrames(1);
    std::vector<int16_t> expected;
    // The sum is formed in 32 bits before it is clamped: two samples of 30000 make 60000, which
    // has to come out as 32767 and not wrap to a negative value.
    for (uint32_t i = 0; i < kMixFrame; ++i)
        expected.push_back(Clamp16(int32_t{a[i]} + b[i]));
    EXPECT_EQ(m_Output.Channel(0), expected);
}

TEST_F(AXMixTest, MixerChangesWaitForTheUpdateAndFollowTheHolder)
{
    // A constant signal makes the last sample of the newest frame enough to read the gain from.
    const std::vector<int16_t> samples(kMixFrame, 10000);
    AXVPB* voice = Pcm16Voice(samples);
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    MIXSetInput(voice, -60);
    AXHost_StepFrames(1);
    EXPECT_EQ(m_Output.Channel(0).back(), 10000) << "not before the update";
    MIXUpdateSettings();
    AXHost_StepFrames(1);
    // 10000 at about half gain, truncated, is 5011.
    EXPECT_EQ(m_Output.Channel(0).back(), (10000 * GainOf(-60)) >> 15);

    // The voice is panned hard left, so the right channel can carry it only once the mono mode has
    // been applied.
    MIXSetSoundMode(MIX_SOUND_MODE_MONO);
    MIXUpdateSettings();
    AXHost_StepFrames(1);
    EXPECT_EQ(m_Output.Channel(1).back(), (10000 * GainOf(-60)) >> 15) << "a new sound mode reaches every channel";

    MIXReleaseChannel(voice);
    AXHost_StepFrames(1);
    EXPECT_EQ(m_Output.Channel(0).back(), 0) << "released: silent";

    // A channel left behind by a holder does not touch the voice's next holder.
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    // Leaves a change pending on the channel, so the later update has something stale that it
    // could wrongly write.
    MIXSetInput(voice, -300);
    AXFreeVoice(voice);
    AXVPB* again = AXAcquireVoice(15, nullptr, nullptr);
    ASSERT_EQ(again, voice);
    // This holder never called MIXInitChannel, so the call must not revive the previous holder's
    // channel. The voice keeps the zero gains it was acquired with.
    MIXSetInput(again, 0);
    MIXUpdateSettings();
    EXPECT_EQ(AXHost_GetVoiceGains(again).main[0], 0) << "the new holder has set up no channel";
}

// ---- Sample-rate conversion and biquad ---------------------------------------------------------------------------

TEST_F(AXMixTest, SampleRateConversionInterpolatesBetweenTheLastTwoSourceSamples)
{
    struct tCase
    {
        const char* name;
        uint32_t ratio; // 16.16
    };
    // Ratios are source samples per output sample. 44100 / 32000 is 1.378125, which truncates to
    // 0x160CC. The product is taken in 64 bits because 65536 * 44100 does not fit in a signed
    // 32-bit integer.
    const tCase cases[] = {
        {"unity (one sample late)", 0x10000},
        {"octave up", 0x20000},
        {"octave down", 0x8000},
        {"44100 Hz movie sound", static_cast<uint32_t>(65536ull * 44100 / 32000)},
        {"above the limit plays at the limit", 0x100000},
    };
    const std::vector<int16_t> source = RandomSamples(4096, 9);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AXVPB* voice = Pcm16Voice(source);
        MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
        AXSetVoiceSrcType(voice, AX_SRC_TYPE_RATIO);
        AXPBSRC src = {};
        // The voice takes the ratio as two halves: 0x160CC is passed as 1 and 0x60CC.
        src.ratioHi = static_cast<uint16_t>(c.ratio >> 16);
        src.ratioLo = static_cast<uint16_t>(c.ratio);
        AXSetVoiceSrc(voice, &src);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
        const uint32_t start = AXGetVoiceCurrentAddr(voice);
        m_Output.Clear();
        // Three frames, so that the fraction and the last two samples have to carry across frame
        // boundaries.
        AXHost_StepFrames(3);

        const uint32_t ratio = c.ratio > AX_SRC_MAX_RATIO ? AX_SRC_MAX_RATIO : c.ratio;
        std::vector<int16_t> expected;
        // The converter starts from two zero samples. At 0x8000, output 3 is therefore halfway
        // between 0 and source[0], and output 4 is source[0] itself.
        int32_t s0 = 0, s1 = 0;
        uint32_t frac = 0, next = 0;
        for (uint32_t i = 0; i < 3 * kMixFrame; ++i)
        {
            // The 64-bit product is needed: two samples can differ by 60000, and that times a
            // fraction near 65535 overflows 32 bits.
            expected.push_back(static_cast<int16_t>(s0 + ((int64_t{s1 - s0} * frac) >> 16)));
            // Each whole step in the fraction fetches one source sample: two per output at
            // 0x20000, one for every second output at 0x8000.
            for (frac += ratio; frac >= 0x10000; frac -= 0x10000)
            {
                s0 = s1;
                s1 = source[next++ % source.size()];
            }
        }
        EXPECT_EQ(m_Output.Channel(0), expected);
        // The address counts fetched samples, not outputs: an octave up, 288 outputs move it by
        // 576. The remainder follows the loop back to the start.
        EXPECT_EQ(AXGetVoiceCurrentAddr(voice), start + next % source.size()) << "one source sample per fetch";
        AXFreeVoice(voice);
    }
}

TEST_F(AXMixTest, BiquadFiltersInQ14AndKeepsItsHistoryWhenTheCoefficientsChange)
{
    const std::vector<int16_t> source = RandomSamples(3 * kMixFrame, 13, 20000);
    AXVPB* voice = Pcm16Voice(source);
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    // A 1000 Hz low-pass (b0, b1, b2, a1, a2), then one that boosts and clips.
    const int16_t first[5] = {197, 394, 197, 27950, -12400};
    // In Q14, 16384 is 1.0, so b0 alone is a gain of about 1.83 and takes a sample of 20000 to
    // about 36600. That makes the clamp part of what is tested.
    const int16_t second[5] = {30000, -12000, 8000, 9000, -4000};
    AXPBBIQUAD biquad = {};
    biquad.on = 1;
    biquad.b0 = first[0];
    biquad.b1 = first[1];
    biquad.b2 = first[2];
    biquad.a1 = first[3];
    biquad.a2 = first[4];
    AXSetVoiceBiquad(voice, &biquad);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    AXHost_StepFrames(2);
    // Passes nothing but the five coefficients, so the inputs and outputs remembered from the
    // second frame must go on feeding the filter.
    AXSetVoiceBiquadCoefs(voice, second[0], second[1], second[2], second[3], second[4]);
    AXHost_StepFrames(1);

    std::vector<int16_t> expected;
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (uint32_t i = 0; i < 3 * kMixFrame; ++i)
    {
        // The change takes effect at sample 192, the first of the third frame, while x1 to y2 run
        // on untouched.
        const int16_t* k = i < 2 * kMixFrame ? first : second;
        const int32_t x = source[i];
        // The feedback terms are added, so a1 and a2 carry the sign that this form needs. The sum
        // is kept in 64 bits so that five 16-bit products cannot overflow it.
        const int64_t sum =
            int64_t{k[0]} * x + int64_t{k[1]} * x1 + int64_t{k[2]} * x2 + int64_t{k[3]} * y1 + int64_t{k[4]} * y2;
        const int16_t y = Clamp16(sum >> 14);
        expected.push_back(y);
        // The older value is moved before the newer one replaces it. The output remembered is the
        // clamped one, so a clipped sample feeds back as clipped.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    EXPECT_EQ(m_Output.Channel(0), expected);
}

// ---- Wii Remote speakers ------------------------------------------------------------------------------------------

TEST_F(AXMixTest, RemoteMixesAreSixKilohertzMeansOfTheVoicesRoutedThere)
{
    // Two frames of ramp, looped, so the third mixed frame repeats the first. The distinct values
    // show which inputs went into each output.
    std::vector<int16_t> ramp(2 * kMixFrame);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(100 * i);
    AXVPB* voice = Pcm16Voice(ramp);
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 64, 127, MIX_LEVEL_OFF);
    // The first four levels are those of remotes 0 to 3: 1 plays at full level, 3 at -6 dB, and 0
    // and 2 are off. They work apart from the main fader, which is off here.
    MIXRmtSetVolumes(voice, 0, MIX_LEVEL_OFF, 0, MIX_LEVEL_OFF, -60, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF,
                     MIX_LEVEL_OFF);
    MIXUpdateSettings();
    AXSetVoiceState(voice, AX_PB_STATE_RUN);

    int16_t got[40];
    EXPECT_EQ(AXRmtGetSamples(1, got, 40), 0) << "nothing mixed yet";
    AXHost_StepFrames(1);
    // 96 samples at 32 kHz last as long as 18 at 6 kHz, so each frame adds 18, even when they are
    // silent.
    EXPECT_EQ(AXRmtGetSamples(1, got, 40), 18) << "the remote output is off until the voice is routed there";
    EXPECT_EQ(got[5], 0);
    AXSetVoiceRmtOn(voice, 1);
    AXHost_StepFrames(2);
    EXPECT_EQ(m_Output.Channel(0), std::vector<int16_t>(3 * kMixFrame, 0)) << "the main fader is off";
    // Three frames have left 54 samples, of which the call hands over no more than the 40 asked
    // for. Reading does not use them up; AXRmtAdvancePtr does that.
    ASSERT_EQ(AXRmtGetSamples(1, got, 40), 40);

    // Frame 3 played ramp[0 .. 95] again; its 18 remote samples begin at ring sample 36. Output j spans inputs
    // 16j/3 .. (16j + 16)/3, each input weighing the thirds of it inside the span.
    int16_t remote1[54], remote3[54];
    // Skips 14 of the 54, which leaves exactly 40. The position is shared by the remotes, so both
    // reads below begin at ring sample 14, and ring sample 36 lands at index 22.
    EXPECT_EQ(AXRmtAdvancePtr(14), 14);
    ASSERT_EQ(AXRmtGetSamples(1, remote1, 40), 40);
    ASSERT_EQ(AXRmtGetSamples(3, remote3, 40), 40);
    for (uint32_t j = 0; j < 18; ++j)
    {
        int64_t sum = 0, sum3 = 0;
        // Counting in thirds of an input keeps the weights whole. Output 0 takes inputs 0 to 4
        // three times and input 5 once: 3 * 1000 + 500 = 3500, and 3500 / 16 gives 218. Output 17
        // ends at third 287, the last third of input 95.
        for (uint32_t third = 16 * j; third < 16 * j + 16; ++third)
        {
            const int32_t x = ramp[third / 3];
            sum += x;
            // The level is applied to each input before the mean is taken. Scaling the mean
            // instead could round differently.
            sum3 += (x * GainOf(-60)) >> 15;
        }
        EXPECT_EQ(remote1[22 + j], sum / 16) << j;
        EXPECT_EQ(remote3[22 + j], sum3 / 16) << j;
    }
    int16_t silent[40];
    ASSERT_EQ(AXRmtGetSamples(0, silent, 40), 40);
    EXPECT_EQ(std::count(silent, silent + 40, 0), 40) << "remotes without a level hear nothing";
    EXPECT_EQ(AXRmtAdvancePtr(100), 40) << "no further than what was mixed";
    EXPECT_EQ(AXRmtGetSamples(1, got, 40), 0);
    EXPECT_EQ(AXRmtGetSamples(4, got, 40), 0) << "remotes are 0 to 3";
}

// ---- Voices, priorities, stealing ---------------------------------------------------------------------------------

struct tDropRecord
{
    int calls = 0;
    void* voice = nullptr;
    void* user = nullptr;
    // Whether interrupts were already off when the callback ran.
    bool interruptsWereDisabled = false;
    bool freeIt = false;
};
// The drop callback receives nothing but the voice, so the running test hands over its record
// here. It has to be set before a voice can be taken away.
tDropRecord* s_pDrop = nullptr;

void RecordDrop(void* voice)
{
    tDropRecord& record = *s_pDrop;
    ++record.calls;
    record.voice = voice;
    // Read during the call, because the field belongs to the next holder once the acquire returns.
    record.user = static_cast<AXVPB*>(voice)->userContext;
    // Disabling returns the previous state, which is how the state on entry is found out. It is
    // put back at once, so the probe changes nothing.
    const bool enabled = OSDisableInterrupts();
    record.interruptsWereDisabled = !enabled;
    OSRestoreInterrupts(enabled);
    if (record.freeIt)
        AXFreeVoice(static_cast<AXVPB*>(voice)); // a holder that frees what it loses must not free it twice
}

TEST_F(AXMixTest, AHigherPriorityTakesTheLowestLongestHeldVoiceAndItsHolderHearsInsideTheCall)
{
    tDropRecord record;
    s_pDrop = &record;
    // Nothing reads the values; each address marks one holder, so the callback can show whose
    // voice was lost.
    int users[AX_MAX_VOICES];
    AXVPB* voices[AX_MAX_VOICES];
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
    {
        // One voice at priority 14 (the 50th), the rest at 15.
        voices[i] = AXAcquireVoice(i == 50 ? 14 : 15, RecordDrop, &users[i]);
        ASSERT_NE(voices[i], nullptr);
    }
    // The lowest holder is itself at 14, and a request must be strictly higher to take a voice.
    EXPECT_EQ(AXAcquireVoice(14, nullptr, nullptr), nullptr) << "no stealing among equals";
    EXPECT_EQ(record.calls, 0);

    AXVPB* movie = AXAcquireVoice(31, nullptr, nullptr);
    EXPECT_EQ(movie, voices[50]) << "the lowest priority goes first";
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.voice, voices[50]);
    EXPECT_EQ(record.user, &users[50]) << "the callback sees the old holder";
    EXPECT_TRUE(record.interruptsWereDisabled);
    EXPECT_EQ(movie->priority, 31u);
    EXPECT_EQ(movie->userContext, nullptr);
    EXPECT_EQ(AXAcquireVoice(15, nullptr, nullptr), nullptr) << "all others are held at 15 or above";

    // From here the callback frees the voice while the acquire that takes it is still under way.
    record.freeIt = true;
    AXVPB* singer = AXAcquireVoice(16, nullptr, nullptr);
    // With the voice at 14 gone, the remaining candidates tie at 15, and voices[0] was acquired
    // first.
    EXPECT_EQ(singer, voices[0]) << "among equals, the one held longest";
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(singer->priority, 16u) << "the loser's free did not take it from the new holder";

    AXFreeVoice(voices[7]);
    EXPECT_EQ(AXAcquireVoice(1, nullptr, nullptr), voices[7]) << "a free voice before any stealing";
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(AXAcquireVoice(0, nullptr, nullptr), nullptr);
    // A priority of 32 would outrank each holder if it were accepted, so the null shows that the
    // range ends at 31.
    EXPECT_EQ(AXAcquireVoice(32, nullptr, nullptr), nullptr);
    // The record is a local of this test, so the pointer must not outlive it.
    s_pDrop = nullptr;
}

TEST_F(AXMixTest, AnAcquiredVoiceIsStoppedSilentAndZeroed)
{
    std::vector<int16_t> samples(kMixFrame, 5000);
    AXVPB* voice = Pcm16Voice(samples);
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    // Freed while running, with an address and a full-level channel, so there is plenty for the
    // next acquire to reset.
    AXFreeVoice(voice);
    AXVPB* again = AXAcquireVoice(15, nullptr, nullptr);
    // Without this, the checks below might look at a voice that had never been used.
    ASSERT_EQ(again, voice);
    EXPECT_EQ(again->pb.state, AX_PB_STATE_STOP);
    EXPECT_EQ(AXGetVoiceCurrentAddr(again), 0u);
    const AXHostVoiceGains gains = AXHost_GetVoiceGains(again);
    EXPECT_EQ(gains.main[0] + gains.main[1], 0);
}

// ---- Frames ---------------------------------------------------------------------------------------------------------

std::vector<std::string> s_Calls;
bool s_CalledWithInterruptsEnabled = false;
// The callback that was registered before, kept so that the newer one can pass the call on.
AXFrameCallback s_Previous = nullptr;

void Note(const char* who)
{
    s_Calls.push_back(who);
    const bool enabled = OSDisableInterrupts();
    // Accumulates with |=, so a single call with interrupts enabled is remembered to the end.
    s_CalledWithInterruptsEnabled |= enabled;
    OSRestoreInterrupts(enabled);
}

void FirstCallback()
{
    Note("first");
}

void ChainedCallback()
{
    Note("chained");
    // Registering replaces the current callback. The older one goes on running only because the
    // newer one calls it.
    if (s_Previous)
        s_Previous();
}

TEST_F(AXMixTest, TheCallbackChainRunsOncePerFrameWithInterruptsDisabled)
{
    s_Calls.clear();
    s_CalledWithInterruptsEnabled = false;
    EXPECT_EQ(AXRegisterCallback(FirstCallback), nullptr);
    s_Previous = AXRegisterCallback(ChainedCallback);
    EXPECT_EQ(s_Previous, FirstCallback);
    // Counted as a difference, so the test does not depend on where the frame count stood.
    const uint64_t before = AXHost_GetFrameCount();
    AXHost_StepFrames(5);
    EXPECT_EQ(AXHost_GetFrameCount() - before, 5u);
    EXPECT_EQ(m_Output.Frames(), 5 * kMixFrame) << "a frame of 96 samples per callback";
    ASSERT_EQ(s_Calls.size(), 10u);
    for (size_t i = 0; i < s_Calls.size(); i += 2)
    {
        EXPECT_EQ(s_Calls[i], "chained");
        EXPECT_EQ(s_Calls[i + 1], "first");
    }
    EXPECT_FALSE(s_CalledWithInterruptsEnabled);
    EXPECT_EQ(m_Output.m_Rate, AI_SAMPLE_RATE);
}

// The voice's samples once the callback has set it up; each case that registers the callback clears it first.
int16_t* s_pData = nullptr;

void SetUpFromTheCallback()
{
    // Voice calls are allowed inside the frame callback (the singers' playback sets its voice up there).
    if (!s_pData)
    {
        s_pData = static_cast<int16_t*>(AudioArenaBlock(kMixFrame * 2));
        for (uint32_t i = 0; i < kMixFrame; ++i)
            s_pData[i] = 777;
        AXVPB* voice = AXAcquireVoice(16, nullptr, nullptr);
        MIXInitChannel(voice, 0, 0, -904, -904, -904, 0, 127, 0);
        const uint32_t start = SampleAddress(s_pData);
        const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, true, start, start + kMixFrame - 1, start);
        AXSetVoiceAddr(voice, &addr);
        // Without rate conversion the samples pass through undelayed, so the first sample of the
        // next frame is already 777.
        AXSetVoiceSrcType(voice, AX_SRC_TYPE_NONE);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
    }
}

TEST_F(AXMixTest, VoicesCanBeSetUpFromTheFrameCallbackAndPlayFromTheNextFrame)
{
    // The pointer is static and may still be set from an earlier run of this test, in which case
    // the callback would set up no voice.
    s_pData = nullptr;
    AXRegisterCallback(SetUpFromTheCallback);
    AXHost_StepFrames(2);
    const std::vector<int16_t> left = m_Output.Channel(0);
    ASSERT_EQ(left.size(), 2 * kMixFrame);
    // The first frame stays silent to its last sample: a voice set up in a frame's callback is not
    // heard in that same frame.
    EXPECT_EQ(left[kMixFrame - 1], 0);
    EXPECT_EQ(left[kMixFrame], 777);
}

// The real mixer thread: frames come without stepping, and not while someone holds the interrupt lock.
class AXThreadTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // The order matters: the mixer thread stops first, then the output closes, and the device
        // pointer is dropped before m_Output is destroyed. This also runs when an assertion ends a
        // test early, and it must tolerate a test that has already quit the library.
        AXHost_Quit();
        AIHost_Close();
        AIHost_SetDevice(nullptr);
    }
    // A member rather than a local of the test, so it is still alive when TearDown stops the
    // thread that writes to it.
    tCaptureDevice m_Output;
};

// Waits for an absolute frame count, not for that many more frames. It gives up after ten seconds,
// so a mixer thread that never runs fails the test instead of hanging it.
bool WaitForFrames(uint64_t count)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AXHost_GetFrameCount() < count)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(AXThreadTest, TheMixerThreadMakesFramesUntilQuitAndNeverDuringAGroupOfChanges)
{
    tCaptureDevice& output = m_Output;
    AIHost_SetDevice(&output);
    AIInit(nullptr);
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    ASSERT_TRUE(WaitForFrames(5));

    const bool enabled = OSDisableInterrupts();
    // Read after the lock is taken, so no frame can finish between the reading and the wait.
    const uint64_t held = AXHost_GetFrameCount();
    // A frame lasts 3 ms, so about ten would have come in this time if the lock did not hold them
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(AXHost_GetFrameCount(), held) << "no frame while the interrupt lock is held";
    OSRestoreInterrupts(enabled);
    ASSERT_TRUE(WaitForFrames(held + 3));

    AXHost_Quit();
    const uint64_t after = AXHost_GetFrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(AXHost_GetFrameCount(), after);
    // The device must have received each counted frame in full, with none dropped or cut short by
    // the quit.
    EXPECT_EQ(output.Frames(), after * kMixFrame);
    EXPECT_FALSE(AXIsInit());
}
} // namespace
