// Voices play their data bit for bit: 16-bit PCM and DSP-ADPCM, one-shot and looped, against samples worked out
// here from the formats' definitions, and the current address read back after every frame is where the next sample
// comes from.
#include "tests/support/AudioTestSupport.h"

#include <random>

namespace
{
constexpr uint32_t kFrame = AX_FRAME_SAMPLES;

// DSP-ADPCM as its definition reads: 8-byte frames, a header byte (predictor << 4 | scale) then 14 nibbles, high
// nibble first; sample = clamp16((nibble * 2^scale * 2048 + c1 * yn1 + c2 * yn2 + 1024) >> 11).
struct tAdpcmReference
{
    const uint8_t* data; // the first frame
    // Addresses count nibbles, so one byte covers two of them and an 8-byte frame covers 16.
    uint32_t base;       // nibble address of data
    // Eight pairs: predictor p uses coefs[2p] on the last sample and coefs[2p + 1] on the one
    // before it.
    int16_t coefs[16];
    uint32_t loop, end; // nibble addresses
    bool looped, stream;
    // The header to use after a loop. The loop address lies past its frame's header, so playing on
    // from there does not read it.
    uint16_t loopPs;
    int16_t loopYn1, loopYn2;

    // Plays from `current` with the given state; returns the samples and the address after each one.
    std::vector<int16_t> Play(uint32_t current, uint16_t ps, int16_t yn1, int16_t yn2, size_t count,
                              std::vector<uint32_t>* addresses)
    {
        std::vector<int16_t> out;
        bool stopped = false;
        while (out.size() < count)
        {
            // After the end of a one-shot the samples are zeros and the address stays one past the
            // end. Both lists still grow, so they keep the same index.
            if (stopped)
            {
                out.push_back(0);
                addresses->push_back(end + 1);
                continue;
            }
            const uint32_t offset = current - base;
            // The first two nibbles of each 16 are the header. They are loaded and skipped without
            // giving a sample.
            if (offset % 16 == 0)
            {
                ps = data[offset / 2];
                current += 2;
                continue;
            }
            const uint8_t byte = data[offset / 2];
            // An even offset is the high half of the byte. Values 8 to 15 stand for -8 to -1.
            int nibble = offset % 2 ? byte & 15 : byte >> 4;
            if (nibble >= 8)
                nibble -= 16;
            const int predictor = ps >> 4, scale = ps & 15;
            // With no history, a nibble of 7 at scale 3 gives 7 * 8 * 2048 + 1024, and the shift
            // by 11 makes that 56. The 1024 rounds to the nearest step.
            const int64_t sum = int64_t{nibble} * (int64_t{1} << scale) * 2048 + int64_t{coefs[2 * predictor]} * yn1 +
                                int64_t{coefs[2 * predictor + 1]} * yn2 + 1024;
            const int16_t sample = Clamp16(sum >> 11);
            // The older history value moves first, and what is remembered is the clamped sample,
            // as the decoder under test must do too.
            yn2 = yn1;
            yn1 = sample;
            out.push_back(sample);
            // The end address is inclusive: its nibble has just been played when the loop or the
            // stop takes effect.
            if (current == end)
            {
                if (looped)
                {
                    current = loop;
                    ps = loopPs;
                    // A stream continues with the samples it has just played, while an ordinary
                    // loop restarts from the stored pair.
                    if (!stream)
                    {
                        yn1 = loopYn1;
                        yn2 = loopYn2;
                    }
                }
                else
                    stopped = true;
            }
            else
                ++current;
            // This may be the address of a header, since the skip over it happens when the next
            // sample is asked for.
            addresses->push_back(stopped ? end + 1 : current);
        }
        return out;
    }
};

class AXVoiceTest : public tSteppedAudio
{
};

TEST_F(AXVoiceTest, Pcm16OneShotAndLoopedMixBitExactlyAndTheAddressFollows)
{
    struct tCase
    {
        const char* name;
        uint32_t length; // samples of data
        bool looped;
        uint32_t loopStart; // sample index the loop goes back to
        uint32_t frames;
    };
    // 250 samples end 58 into the third frame, while 192 end exactly on a frame boundary and leave
    // the third frame silent. The loop of 70 is shorter than a frame, so it can wrap twice within
    // one.
    const tCase cases[] = {
        {"one-shot ending inside a frame", 250, false, 0, 4},
        {"one-shot of exactly two frames", 192, false, 0, 3},
        {"looped from the start", 70, true, 0, 5},
        {"looped from the middle", 150, true, 37, 6},
    };
    std::mt19937 random(7);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int16_t* data = static_cast<int16_t*>(AudioArenaBlock(c.length * 2));
        // Covers the whole 16-bit range, -32768 included.
        for (uint32_t i = 0; i < c.length; ++i)
            data[i] = static_cast<int16_t>(static_cast<int32_t>(random() % 65536) - 32768);
        const uint32_t start = SampleAddress(data);
        AXVPB* voice = LeftVoice();
        ASSERT_NE(voice, nullptr);
        const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, c.looped, start + c.loopStart, start + c.length - 1, start);
        AXSetVoiceAddr(voice, &addr);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
        m_Output.Clear();

        // What the voice must play: the data, then (looped) the data from the loop start again and again, or
        // (one-shot) silence.
        std::vector<int16_t> expected;
        std::vector<uint32_t> addressAfter;
        uint32_t position = 0;
        bool ended = false;
        for (uint32_t i = 0; i < c.frames * kFrame; ++i)
        {
            expected.push_back(ended ? 0 : data[position]);
            // Once the sound has ended, the test short-circuits and the position stays put.
            if (!ended && ++position == c.length)
            {
                if (c.looped)
                    position = c.loopStart;
                else
                    ended = true;
            }
            // A finished one-shot rests one past its last sample; a looped voice already shows the
            // loop start once it has played the last one.
            addressAfter.push_back(ended ? start + c.length : start + position);
        }
        // Stepped one frame at a time, because the address can be compared only between frames.
        // The entry used is the one after that frame's last sample.
        for (uint32_t f = 0; f < c.frames; ++f)
        {
            AXHost_StepFrames(1);
            EXPECT_EQ(AXGetVoiceCurrentAddr(voice), addressAfter[(f + 1) * kFrame - 1]) << "after frame " << f;
        }
        EXPECT_EQ(m_Output.Channel(0), expected);
        EXPECT_EQ(m_Output.Channel(1), std::vector<int16_t>(expected.size(), 0)) << "panned hard left";
        EXPECT_EQ(voice->pb.state, c.looped ? AX_PB_STATE_RUN : AX_PB_STATE_STOP);
        AXFreeVoice(voice);
    }
}

TEST_F(AXVoiceTest, AdpcmOneShotLoopedAndStreamedMixBitExactlyAndTheAddressFollows)
{
    struct tCase
    {
        const char* name;
        uint32_t frames; // 8-byte ADPCM frames of data
        bool looped, stream;
        uint32_t loopFrame; // the frame the loop goes back to (its first sample)
        uint32_t endNibble; // the end address's nibble within the last frame (2 to 15)
        uint32_t mixFrames;
    };
    // A frame holds 14 samples. Twenty make 280 of the 288 mixed, so the last 8 are silent; eight
    // and a part ending at nibble 8 make 112 + 7 = 119. Both looping cases first reach their end
    // after 168 samples and go round at least twice in 384.
    const tCase cases[] = {
        {"one-shot, full last frame", 20, false, false, 0, 15, 3},
        {"one-shot ending mid-frame", 9, false, false, 0, 8, 2},
        {"looped sample", 12, true, false, 3, 15, 4},
        {"stream keeps its history at the loop", 12, true, true, 0, 15, 4},
    };
    std::mt19937 random(11);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t* data = static_cast<uint8_t*>(AudioArenaBlock(c.frames * 8));
        for (uint32_t f = 0; f < c.frames; ++f)
        {
            // Keeps the predictor within the eight coefficient pairs and the scale within 0 to 11.
            data[8 * f] = static_cast<uint8_t>((random() % 8) << 4 | (random() % 12));
            for (int b = 1; b < 8; ++b)
                data[8 * f + b] = static_cast<uint8_t>(random());
        }
        tAdpcmReference ref = {};
        ref.data = data;
        ref.base = NibbleAddress(data);
        for (int i = 0; i < 16; ++i)
            ref.coefs[i] = static_cast<int16_t>(static_cast<int32_t>(random() % 4096) - 2048);
        // The 2 steps over the loop frame's header to its first sample.
        ref.loop = ref.base + 16 * c.loopFrame + 2;
        ref.end = ref.base + 16 * (c.frames - 1) + c.endNibble;
        ref.looped = c.looped;
        ref.stream = c.stream;
        ref.loopPs = data[8 * c.loopFrame];
        // Arbitrary values that a looped voice has to load. For the stream they are a trap: using
        // them would change the samples after the loop.
        ref.loopYn1 = 1234;
        ref.loopYn2 = -567;

        AXVPB* voice = LeftVoice();
        ASSERT_NE(voice, nullptr);
        AXPBADPCM adpcm = {};
        std::memcpy(adpcm.coefs, ref.coefs, sizeof adpcm.coefs);
        // Playback starts past the first header, so its value has to be supplied here. The history
        // of 100 and -50 is the same one the reference starts from.
        adpcm.predScale = data[0];
        adpcm.yn1 = 100;
        adpcm.yn2 = -50;
        const AXPBADPCMLOOP loop = {ref.loopPs, ref.loopYn1, ref.loopYn2};
        const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_ADPCM, c.looped, ref.loop, ref.end, ref.base + 2);
        AXSetVoiceType(voice, c.stream ? AX_PB_TYPE_STREAM : AX_PB_TYPE_NORMAL);
        AXSetVoiceAdpcm(voice, &adpcm);
        AXSetVoiceAdpcmLoop(voice, &loop);
        AXSetVoiceAddr(voice, &addr);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
        m_Output.Clear();

        std::vector<uint32_t> addresses;
        // The reference decodes all the mixed frames in one go, so any state the voice loses at a
        // frame boundary shows up as a difference.
        const std::vector<int16_t> expected =
            ref.Play(ref.base + 2, data[0], 100, -50, c.mixFrames * kFrame, &addresses);
        for (uint32_t f = 0; f < c.mixFrames; ++f)
        {
            AXHost_StepFrames(1);
            const uint32_t after = addresses[(f + 1) * kFrame - 1];
            // A frame boundary may fall on a header nibble; the voice reads the header when it gets there.
            EXPECT_EQ(AXGetVoiceCurrentAddr(voice), after) << "after frame " << f;
        }
        EXPECT_EQ(m_Output.Channel(0), expected);
        EXPECT_EQ(voice->pb.state, c.looped ? AX_PB_STATE_RUN : AX_PB_STATE_STOP);
        AXFreeVoice(voice);
    }
}

TEST_F(AXVoiceTest, AdpcmAddressAdvancesFourteenSamplesPerSixteenNibbles)
{
    // From a frame's first sample, 96 samples are six whole frames and 12 samples of the seventh.
    uint8_t* data = static_cast<uint8_t*>(AudioArenaBlock(64 * 8));
    const uint32_t base = NibbleAddress(data);
    AXVPB* voice = LeftVoice();
    // 64 frames hold 896 samples, so the two steps below stay well clear of the end.
    const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_ADPCM, false, base + 2, base + 64 * 16 - 1, base + 2);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    AXHost_StepFrames(1);
    EXPECT_EQ(AXGetVoiceCurrentAddr(voice), base + 6 * 16 + 2 + 12);
    AXHost_StepFrames(1); // 192 samples: 13 frames and 10 samples
    // 13 * 16 + 2 + 10 is nibble 220 from the base, which is byte 110, or 13 * 8 + 6.
    EXPECT_EQ(AXGetVoiceCurrentAddr(voice), base + 13 * 16 + 2 + 10);
    // The byte position a module works out from it is the nibble address halved.
    EXPECT_EQ(AXGetVoiceCurrentAddr(voice) / 2, OSCachedToPhysical(data + 13 * 8 + 6));
}

TEST_F(AXVoiceTest, AStoppedVoiceKeepsItsPlaceAndResumes)
{
    int16_t* data = static_cast<int16_t*>(AudioArenaBlock(4 * kFrame * 2));
    // Each sample holds its own position plus one, so it shows where it came from and cannot be
    // mistaken for silence.
    for (uint32_t i = 0; i < 4 * kFrame; ++i)
        data[i] = static_cast<int16_t>(i + 1);
    const uint32_t start = SampleAddress(data);
    AXVPB* voice = LeftVoice();
    const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, false, start, start + 4 * kFrame - 1, start);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    AXHost_StepFrames(1);
    AXSetVoiceState(voice, AX_PB_STATE_STOP);
    AXHost_StepFrames(2);
    // Two stopped frames must not move the address on from the 96 samples already played.
    EXPECT_EQ(AXGetVoiceCurrentAddr(voice), start + kFrame);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    AXHost_StepFrames(1);
    const std::vector<int16_t> left = m_Output.Channel(0);
    ASSERT_EQ(left.size(), 4 * kFrame);
    EXPECT_EQ(left[kFrame], 0);
    // Output sample 288 is data sample 96, whose value is 97: one frame was played, two were
    // silent, and nothing was skipped.
    EXPECT_EQ(left[3 * kFrame], kFrame + 1) << "resumes where it stopped";
    EXPECT_EQ(left[4 * kFrame - 1], 2 * kFrame);
}

TEST_F(AXVoiceTest, AddressesOutsideAudioMemoryStopTheVoiceSilently)
{
    struct tCase
    {
        const char* name;
        uint16_t format;
        uint32_t current, end;
    };
    // The high address passes 32 bits when a 16-bit sample address is doubled into bytes, so a
    // check made after wrapping would see a smaller value.
    const tCase cases[] = {
        {"PCM16 below the arena", AX_PB_FORMAT_PCM16, 16, 4000},
        {"PCM16 running off its top", AX_PB_FORMAT_PCM16, 0xFFFFFF00u, 0xFFFFFFFFu},
        {"ADPCM below the arena", AX_PB_FORMAT_ADPCM, 2, 4000},
        {"a format the mixer does not play", 25, 0, 100},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AXVPB* voice = LeftVoice();
        // The voices are looped, so a stop cannot come from simply reaching the end of a one-shot.
        const AXPBADDR addr = MakeAddr(c.format, true, c.current, c.end, c.current);
        AXSetVoiceAddr(voice, &addr);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
        m_Output.Clear();
        AXHost_StepFrames(2);
        EXPECT_EQ(voice->pb.state, AX_PB_STATE_STOP);
        EXPECT_EQ(m_Output.Channel(0), std::vector<int16_t>(2 * kFrame, 0));
        AXFreeVoice(voice);
    }
}

TEST_F(AXVoiceTest, ALoopBehindItsEndStopsInsteadOfSpinning)
{
    int16_t* data = static_cast<int16_t*>(AudioArenaBlock(100 * 2));
    const uint32_t start = SampleAddress(data);
    AXVPB* voice = LeftVoice();
    // After 50 samples the voice jumps to sample 90, already past the end at 49, so counting up
    // would not meet the end again. Sample 90 is inside the block, so it is the order of the two
    // addresses that has to stop the voice.
    const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, true, start + 90, start + 49, start);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    AXHost_StepFrames(1);
    EXPECT_EQ(voice->pb.state, AX_PB_STATE_STOP);
}
} // namespace
