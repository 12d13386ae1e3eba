// The sample module over the sound manager and the host's voice library on the stepped clock, with MCS0 files that
// mcs_encode writes from WAV images at test time: what the voices play against the source, streamed and pre-cached
// against resident, repeats, pauses, remote routing, the voice pool, and the files a bank refuses; and the console's
// platform playing them on its audio threads.
#include "McsEncoder.h"
#include "Platform/Host/Audio/SteppedAudioClock.h"
#include "SndTestSupport.h"
#include "ZODov/ZODov.h"
#include "ZQSnd/WII/NTSnd_MCS.h"
#include "ZQSnd/WII/NTSnd_Wii.h"
#include "ZQSnd/ZQSndHandle.h"
#include "tests/support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using SndTest::AsString;
using SndTest::Compile;

// Builds a 16-bit PCM WAV image: a 44-byte header, then the samples as they lie in memory, which
// fits the format on a little-endian host. For stereo at 32000 Hz the byte rate is 128000 and a
// sample frame is 4 bytes.
std::vector<uint8_t> Wav(const std::vector<int16_t>& interleaved, uint16_t channels, uint32_t rate)
{
    std::vector<uint8_t> w(44 + interleaved.size() * 2);
    auto le32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            w[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto le16 = [&](size_t at, uint16_t v)
    {
        w[at] = static_cast<uint8_t>(v);
        w[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(w.data(), "RIFF", 4);
    le32(4, static_cast<uint32_t>(w.size() - 8));
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    le32(16, 16);
    le16(20, 1);
    le16(22, channels);
    le32(24, rate);
    le32(28, rate * channels * 2);
    le16(32, static_cast<uint16_t>(channels * 2));
    le16(34, 16);
    std::memcpy(w.data() + 36, "data", 4);
    le32(40, static_cast<uint32_t>(interleaved.size() * 2));
    std::memcpy(w.data() + 44, interleaved.data(), interleaved.size() * 2);
    return w;
}

// A different tone on each channel, so a swapped or lost channel shows.
std::vector<int16_t> Tones(size_t frames, uint32_t channels)
{
    // Six entries, so channels must not exceed 6. The frequencies are in Hz at 32000 frames a
    // second, the rate McsFile gives the WAV image, and the peak of 11000 stays well inside 16
    // bits.
    const double freq[6] = {440.0, 1250.0, 700.0, 330.0, 900.0, 1800.0};
    std::vector<int16_t> s(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<int16_t>(
                std::lround(11000 * std::sin(2 * M_PI * freq[c] * static_cast<double>(i) / 32000)));
    return s;
}

// The MCS0 file that mcs_encode writes from the WAV image of these samples.
std::string McsFile(const std::vector<int16_t>& interleaved, uint32_t channels, bool streamed)
{
    const std::vector<uint8_t> wav = Wav(interleaved, static_cast<uint16_t>(channels), 32000);
    McsEncode::Pcm pcm;
    std::string error;
    EXPECT_TRUE(McsEncode::ParseWav(wav.data(), wav.size(), pcm, error)) << error;
    return AsString(McsEncode::WriteMcs(pcm, streamed));
}

// Source frames whose DSP-ADPCM channel (header and 8-byte frames of 14 samples) fills exactly `rows` chunks.
size_t FramesFillingRows(uint32_t rows)
{
    // The division comes before the multiplication, so a partial 8-byte frame is dropped and the
    // result is a multiple of 14. With 16 KiB chunks and a 96-byte header, one row gives 16288 / 8
    // * 14 = 28504 source frames.
    return (rows * MCS_STREAM_CHUNK - DSPADPCM_HEADER_SIZE) / 8 * 14;
}

// Ratio of signal energy to error energy over the first n samples, which both vectors must hold.
// The error is floored at 1 so identical signals do not divide by zero; 30 dB means the error has
// a thousandth of the signal's energy.
double SignalToNoiseDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got, size_t n)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i)
    {
        signal += static_cast<double>(want[i]) * want[i];
        const double d = static_cast<double>(want[i]) - got[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

std::vector<int16_t> ChannelOf(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t c)
{
    std::vector<int16_t> out;
    for (size_t i = c; i < interleaved.size(); i += channels)
        out.push_back(interleaved[i]);
    return out;
}

// A platform that registers the real sample module and nothing else, driven by the test instead of audio threads.
class tMCSPlatform : public tZQSnd_Platform
{
  public:
    explicit tMCSPlatform(tZQSndI* manager) : Module(nullptr)
    {
        // The module has to be registered while the manager is still starting, before the
        // definition file is read, because that file uses the type MCS.
        if (manager)
            manager->RegisterModule(&Module);
    }
    void CloseDown() override {}
    void ReleaseExtendedData(void*) override {}
    tNTSnd_MCS Module;
};

tZQSnd_Platform* MakeMCSPlatform(tZQSndI* manager)
{
    return new tMCSPlatform(manager);
}

// Declares effect type MCS with the defaults an effect gets for variables its bank does not set.
// REMOTE is 0 and STREAMED and PRECACHE are off, so a bare effect is resident and goes to the main
// output.
const char* const kDefinition = R"(
zqf
type MCS
var VOL float=1
var VOLCHAN float=0
var VOLSCALE float=1
var MINDIST id=MIND send float=2
var MAXDIST id=MAXD send float=50
var MCSFILE string=
var STREAMED float=0
var PRECACHE float=0
var FREQUENCY float=22050
var REMOTE id=RMOT send float=0
)";

std::vector<std::string>* s_pReports = nullptr;

// Runs module, manager and voice library in steps: the tests ask for frame and stream work through
// Frames or PollStreams, so the states between two steps can be checked exactly.
class NTSndMCSTest : public tSteppedAudio
{
  protected:
    void SetUp() override
    {
        tSteppedAudio::SetUp();
        // The mixer's settings reach the voices through the library's per-frame callback; without
        // it volume and routing would not be applied.
        AXRegisterCallback(MIXUpdateSettings);
        s_pReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pReports->push_back(r.pMessage); });
        ZQTrig_Initialise();
        // The factory must be in place, and the definition file written, before tZQSnd::Get()
        // below creates the manager and with it the platform.
        tZQSnd_Platform::SetHostFactory(MakeMCSPlatform);
        // Global volumes are static and would keep what an earlier test left.
        for (int32_t c = 0; c < tZQSnd::NUM_GLOBAL_VOLUMES; ++c)
            tZQSnd_IHandle::SetGlobalVolume(c, 1.0f);
        m_Root.Write("Corvane/WII.ZQF", AsString(Compile(kDefinition)));
        m_pSnd = dynamic_cast<tZQSndI*>(tZQSnd::Get());
        ASSERT_NE(m_pSnd, nullptr);
        m_pModule = &static_cast<tMCSPlatform*>(tZQSnd_Platform::m_pPlatform)->Module;
    }
    void TearDown() override
    {
        // Banks go first, while manager and module still exist to take their voices back; then the
        // manager, then the platform that owns the module. The pointers and the failure flag are
        // reset so the next test starts a new manager.
        for (tZQSnd_Block* bank : m_Banks)
            delete bank;
        delete tZQSnd::m_pZQSnd;
        tZQSnd::m_pZQSnd = nullptr;
        tZQSnd::m_InitialisationFailed = false;
        delete tZQSnd_Platform::m_pPlatform;
        tZQSnd_Platform::m_pPlatform = nullptr;
        tZQSnd_Platform::SetHostFactory(nullptr);
        // The voice table is static and outlives the module, so a voice left in use would carry
        // over into the next test.
        for (const tNTSnd_MCSHandle& voice : tNTSnd_MCSEffect::m_Handles)
            EXPECT_FALSE(voice.IsInUse()) << "every voice is given back with its bank";
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        tSteppedAudio::TearDown();
    }

    // A bank of one effect per (name, file, streamed, pre-cached, extra variable lines).
    struct tEffect
    {
        std::string name, file;
        bool streamed = false, preCache = false;
        std::string extra;
    };
    // Writes the bank as text, compiles it and loads it by name. A streamed effect A with file x
    // gives the lines "effect A type=MCS", "var MCSFILE string=x" and "var STREAMED float=1";
    // extra must bring its own line breaks. Returns null when the bank is refused. A loaded bank
    // is remembered for TearDown, so a test that deletes one itself must take it off m_Banks.
    tZQSnd_Block* LoadBank(const std::string& name, const std::vector<tEffect>& effects)
    {
        std::string description = "eid\n";
        for (const tEffect& e : effects)
        {
            description += "effect " + e.name + " type=MCS\nvar MCSFILE string=" + e.file + "\n";
            if (e.streamed)
                description += "var STREAMED float=1\n";
            if (e.preCache)
                description += "var PRECACHE float=1\n";
            description += e.extra;
        }
        m_Root.Write(name + ".EID", AsString(Compile(description)));
        tZQSnd_Block* bank = m_pSnd->LoadSoundBlock(name.c_str());
        if (bank)
            m_Banks.push_back(bank);
        return bank;
    }

    // Audio frames as the platform's threads run them: the mix, then the frame work, then the stream work; the
    // manager polls every fifth frame, as a game frame does.
    void Frames(uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            AXHost_StepFrames(1);
            m_pModule->ProcessAudioFrame();
            m_pModule->PollStreams();
            // The count lives in the fixture, so RunUntil's single-frame calls still poll at
            // frames 5, 10, 15 and do not start counting afresh.
            if (++m_FrameCount % 5 == 0)
                m_pSnd->Poll();
        }
    }
    // Frames until the handle reaches the state (at most `limit`); whether it did.
    bool RunUntil(tZQSnd_Handle* handle, tZQSnd::tState state, uint32_t limit)
    {
        for (uint32_t i = 0; i < limit && handle->GetState() != state; ++i)
            Frames(1);
        return handle->GetState() == state;
    }
    // The result is null when the effect got no voice. The casts assume that the handle came from
    // this manager and that its effect is of type MCS.
    static tNTSnd_MCSHandle* VoiceOf(tZQSnd_Handle* handle)
    {
        return static_cast<tNTSnd_MCSHandle*>(static_cast<tZQSnd_IHandle*>(handle)->GetModHandle());
    }
    bool Reported(const std::string& part) const
    {
        for (const std::string& r : m_Reports)
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
    tTempDataRoot m_Root;
    tZQSndI* m_pSnd = nullptr;
    tNTSnd_MCS* m_pModule = nullptr;
    std::vector<tZQSnd_Block*> m_Banks;
    uint32_t m_FrameCount = 0;
};

TEST_F(NTSndMCSTest, EveryWayOfPlayingGivesBackTheSourceSampleForSample)
{
    // Five chunks a channel: the streamed voices go round their rings twice, refilled from the cache.
    const size_t frames = FramesFillingRows(5) - 700;
    // Taking off 700 source frames, which is 50 ADPCM frames or 400 bytes a channel, leaves the
    // fifth chunk not quite full, so the end of the data and the end of the row differ.
    const std::vector<int16_t> source = Tones(frames, 2);
    m_Root.Write("Sound/tones.mcs", McsFile(source, 2, false));
    m_Root.Write("Sound/tones_s.mcs", McsFile(source, 2, true));
    // The second effect names the same file with a backslash and an extension, so both spellings
    // must lead to it.
    ASSERT_NE(LoadBank("Sound/Ways", {{"RESIDENT", "Sound/tones"},
                                      {"PRECACHED", "Sound\\tones.mcs", false, true},
                                      {"STREAMED", "Sound/tones_s", true, false}}),
              nullptr);

    struct tCase
    {
        const char* effect;
        tZQSnd::tState claimed; // the state once claimed
    };
    // Resident data came in with the bank, so the voice is ready at once. The other two have to
    // wait for stream work, which Frames does after each mix.
    const tCase cases[] = {
        {"RESIDENT", tZQSnd::READY}, {"PRECACHED", tZQSnd::BUFFERING}, {"STREAMED", tZQSnd::BUFFERING}};
    std::vector<int16_t> resident[2];
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.effect);
        tZQSnd_Handle* handle = m_pSnd->Claim(c.effect, 1.0f, 0);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->GetState(), c.claimed);
        ASSERT_TRUE(RunUntil(handle, tZQSnd::READY, 20));
        EXPECT_EQ(VoiceOf(handle)->GetStreamManager(0).m_DSPADPCM.num_samples, frames) << "the file's own header";

        // What was mixed while buffering is thrown away, so the capture begins with the voice's
        // first sample.
        m_Output.Clear();
        handle->Start();
        ASSERT_EQ(handle->GetState(), tZQSnd::PLAYING);
        ASSERT_TRUE(RunUntil(handle, tZQSnd::FINISHED, 2000));
        const std::vector<int16_t> left = m_Output.Channel(0), right = m_Output.Channel(1);
        ASSERT_GE(left.size(), frames);
        // ADPCM loses detail, so the resident pass is held against the source by a noise limit. It
        // then serves as the reference, and the two others decode the same data and must match it
        // bit for bit.
        if (resident[0].empty())
        {
            // File channel 0 plays on the left (position 0), channel 1 on the right (position 1).
            EXPECT_GT(SignalToNoiseDb(ChannelOf(source, 2, 0), left, frames), 30.0);
            EXPECT_GT(SignalToNoiseDb(ChannelOf(source, 2, 1), right, frames), 30.0);
            resident[0] = left;
            resident[1] = right;
        }
        else
        {
            EXPECT_TRUE(std::equal(left.begin(), left.begin() + static_cast<long>(frames), resident[0].begin()));
            EXPECT_TRUE(std::equal(right.begin(), right.begin() + static_cast<long>(frames), resident[1].begin()));
        }
        handle->Release();
    }
    EXPECT_FALSE(Reported("Failed to precache")) << "the cache kept ahead of the rings";
}

TEST_F(NTSndMCSTest, AStreamedFileShorterThanItsRingsPlaysAndEnds)
{
    const size_t frames = 3000;
    // 3000 source frames take 215 ADPCM frames, 1720 bytes and a header, well under one 16 KiB
    // chunk, so nothing is left to refill the rings with.
    const std::vector<int16_t> source = Tones(frames, 1);
    m_Root.Write("short.mcs", McsFile(source, 1, false));
    m_Root.Write("short_s.mcs", McsFile(source, 1, true));
    ASSERT_NE(LoadBank("Sound/Short", {{"RESIDENT", "short"}, {"STREAMED", "short_s", true, false}}), nullptr);
    std::vector<int16_t> played[2];
    int i = 0;
    for (const char* effect : {"RESIDENT", "STREAMED"})
    {
        SCOPED_TRACE(effect);
        tZQSnd_Handle* handle = m_pSnd->Claim(effect, 1.0f, 0);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(RunUntil(handle, tZQSnd::READY, 5)) << "the whole file is in the rings";
        m_Output.Clear();
        handle->Start();
        ASSERT_TRUE(RunUntil(handle, tZQSnd::FINISHED, 400)); // a padded chunk plays out
        played[i++] = m_Output.Channel(0);
        ASSERT_GE(played[i - 1].size(), frames);
        handle->Release();
    }
    EXPECT_TRUE(std::equal(played[0].begin(), played[0].begin() + static_cast<long>(frames), played[1].begin()));
    EXPECT_FALSE(Reported("Failed to precache"));
}

// Another writer may end a streamed file right after its data: the last row then holds each channel's tail, one after
// the other, rather than whole chunks. The voices read it by the last-block rule, an equal share per channel.
TEST_F(NTSndMCSTest, AStreamedFileWhoseLastRowIsNotPaddedPlaysByTheLastBlockRule)
{
    const size_t frames = FramesFillingRows(3) - 700;
    const std::vector<int16_t> source = Tones(frames, 2);
    const std::string padded = McsFile(source, 2, true);
    // Reads the channel size from offset 60, low byte first; three bytes do for sizes under 16
    // MiB. The cast to uint8_t comes first because char may be signed, and a byte from 0x80 up
    // would spread its sign bit.
    const uint32_t size = static_cast<uint32_t>(static_cast<uint8_t>(padded[60])) |
                          static_cast<uint32_t>(static_cast<uint8_t>(padded[61])) << 8 |
                          static_cast<uint32_t>(static_cast<uint8_t>(padded[62])) << 16;
    // Three chunks less about 400 bytes: two whole rows and a tail of nearly 16000 bytes per
    // channel.
    const size_t rows = size / MCS_STREAM_CHUNK;
    const size_t tail = size % MCS_STREAM_CHUNK;
    ASSERT_EQ(rows, 2u);
    ASSERT_GT(tail, 0u);
    const size_t last = MCS_HEADER_SIZE + rows * 2 * MCS_STREAM_CHUNK;
    ASSERT_EQ(padded.size(), last + 2 * MCS_STREAM_CHUNK) << "mcs_encode pads the last row";
    // Keeps the tail of channel 0 and puts the tail of channel 1, which lies one chunk further on,
    // right behind it. Both tails have the same length, so an equal share per channel falls
    // exactly on the join.
    const std::string unpadded =
        padded.substr(0, last) + padded.substr(last, tail) + padded.substr(last + MCS_STREAM_CHUNK, tail);
    m_Root.Write("Sound/tones.mcs", McsFile(source, 2, false));
    m_Root.Write("Sound/tones_u.mcs", unpadded);
    ASSERT_NE(LoadBank("Sound/Unpadded", {{"RESIDENT", "Sound/tones"}, {"STREAMED", "Sound/tones_u", true, false}}),
              nullptr)
        << (m_Reports.empty() ? "" : m_Reports.front());
    std::vector<int16_t> played[2][2];
    int i = 0;
    for (const char* effect : {"RESIDENT", "STREAMED"})
    {
        SCOPED_TRACE(effect);
        tZQSnd_Handle* handle = m_pSnd->Claim(effect, 1.0f, 0);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(RunUntil(handle, tZQSnd::READY, 20));
        m_Output.Clear();
        handle->Start();
        ASSERT_TRUE(RunUntil(handle, tZQSnd::FINISHED, 2000));
        played[i][0] = m_Output.Channel(0);
        played[i][1] = m_Output.Channel(1);
        ASSERT_GE(played[i][0].size(), frames);
        ++i;
        handle->Release();
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(played[0][c].begin(), played[0][c].begin() + static_cast<long>(frames),
                               played[1][c].begin()))
            << "channel " << c << " plays as the resident file does, its tail included";
    EXPECT_FALSE(Reported("Failed to precache"));
}

TEST_F(NTSndMCSTest, APreCachedVoiceKeepsTheVolumeItWasGivenBeforeItsDataArrived)
{
    const std::vector<int16_t> source = Tones(6000, 1);
    m_Root.Write("v.mcs", McsFile(source, 1, false));
    ASSERT_NE(LoadBank("Sound/Volume", {{"RESIDENT", "v"}, {"PRECACHED", "v", false, true}}), nullptr);
    // Claims at the given volume, which for the pre-cached effect is before its data is loaded,
    // then plays 30 frames and returns the loudest sample on the left. EXPECT is used because
    // ASSERT cannot leave a lambda that returns a value.
    auto peakAt = [&](const char* effect, float volume)
    {
        tZQSnd_Handle* handle = m_pSnd->Claim(effect, volume, 0);
        EXPECT_TRUE(RunUntil(handle, tZQSnd::READY, 5));
        m_Output.Clear();
        handle->Start();
        Frames(30);
        int peak = 0;
        for (int16_t s : m_Output.Channel(0))
            peak = std::max(peak, std::abs(int{s}));
        handle->Release();
        return peak;
    };
    const int full = peakAt("RESIDENT", 1.0f);
    const int quiet = peakAt("RESIDENT", 0.25f);
    // A plain factor of 0.25 would give about full / 4; the peak has to come out lower. The
    // pre-cached peaks must equal the resident ones exactly, as the same data is decoded.
    EXPECT_LT(quiet, full / 4);
    EXPECT_EQ(peakAt("PRECACHED", 0.25f), quiet);
    EXPECT_EQ(peakAt("PRECACHED", 1.0f), full);
}

TEST_F(NTSndMCSTest, AVoiceTakenOverByAHigherPriorityIsLeftToItsNewHolder)
{
    const std::vector<int16_t> source = Tones(20000, 1);
    m_Root.Write("t.mcs", McsFile(source, 1, false));
    ASSERT_NE(LoadBank("Sound/Taken", {{"MONO", "t"}}), nullptr);
    std::vector<AXVPB*> others;
    // Takes 95 of the 96 library voices at priority 20, so the sample voice gets the last one and
    // the pool is empty when the movie asks.
    for (uint32_t i = 0; i + 1 < AX_MAX_VOICES; ++i)
        others.push_back(AXAcquireVoice(20, nullptr, nullptr));
    tZQSnd_Handle* handle = m_pSnd->Claim("MONO", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(handle, nullptr);
    Frames(3);
    // A movie's voice: the only one of lower priority is the sample voice.
    AXVPB* movie = AXAcquireVoice(31, nullptr, nullptr);
    ASSERT_NE(movie, nullptr);
    // A mono file's voice is held by stream manager 2. This confirms that the voice taken is the
    // sample's, without which the checks below would prove nothing.
    ASSERT_EQ(movie, VoiceOf(handle)->GetStreamManager(2).m_Voice);
    // 64 silent 16-bit samples, looped from the first to the last at +63, so the movie voice does
    // not reach an end by itself and a stopped state would point to the sample voice.
    int16_t* loop = static_cast<int16_t*>(ZQCLAIM(64 * 2, tZODov::NORMAL | 0x500));
    std::memset(loop, 0, 64 * 2);
    const AXPBADDR addr =
        MakeAddr(AX_PB_FORMAT_PCM16, true, SampleAddress(loop), SampleAddress(loop) + 63, SampleAddress(loop));
    AXSetVoiceAddr(movie, &addr);
    AXSetVoiceState(movie, AX_PB_STATE_RUN);
    Frames(3);
    EXPECT_EQ(handle->GetState(), tZQSnd::FINISHED) << "its channel has gone";
    EXPECT_EQ(movie->pb.state, AX_PB_STATE_RUN) << "not stopped by the sample voice";
    handle->Release();
    EXPECT_EQ(movie->priority, 31u) << "not freed by the sample voice";
    // Freed before its buffer is released, as the running voice reads from it.
    AXFreeVoice(movie);
    tZODov::Release(loop);
    for (AXVPB* voice : others)
        AXFreeVoice(voice);
}

TEST_F(NTSndMCSTest, AStereoStreamIsReadyOnlyOnceEightPacketsFollowTheFirstRows)
{
    // Eleven chunks for each of two channels are 352 KiB, more than the 320 KiB of rings and cache
    // below. So it is the full cache, not the end of the file, that stops the reading after eight
    // packets.
    const std::vector<int16_t> source = Tones(FramesFillingRows(11), 2);
    m_Root.Write("long.mcs", McsFile(source, 2, true));
    ASSERT_NE(LoadBank("Sound/Long", {{"LONG", "long", true, false}}), nullptr);
    tZQSnd_Handle* handle = m_pSnd->Claim("LONG", 1.0f, 0);
    ASSERT_NE(handle, nullptr);
    tNTSnd_MCSHandle* voice = VoiceOf(handle);
    EXPECT_GE(tZODov::GetSize(voice->GetPlayedData()), 2 * 160 * 1024) << "two rings and the cache";
    // Claiming has already read two rows of two chunks, so the next read starts at 128 + 65536 =
    // 65664.
    EXPECT_EQ(voice->GetLoadingManager().m_iFileOffset, 128u + 2 * 2 * MCS_STREAM_CHUNK) << "the first 64 KiB";
    for (int packet = 1; packet <= 8; ++packet)
    {
        EXPECT_EQ(handle->GetState(), tZQSnd::BUFFERING) << packet;
        // PollStreams is called directly, without mixing, and reads one packet a call; the state
        // is still BUFFERING after seven.
        m_pModule->PollStreams();
        EXPECT_EQ(voice->GetLoadingManager().m_nPreCachedPackets, packet);
    }
    EXPECT_EQ(handle->GetState(), tZQSnd::READY);
    m_pModule->PollStreams();
    EXPECT_EQ(voice->GetLoadingManager().m_nPreCachedPackets, 8) << "a full cache reads nothing more";
    handle->Release();
}

TEST_F(NTSndMCSTest, RepeatingVoicesStartTheirDataAgain)
{
    // Three chunks a channel, no padding: the streamed file's end is a whole packet.
    const size_t frames = FramesFillingRows(3);
    const std::vector<int16_t> source = Tones(frames, 1);
    m_Root.Write("loop.mcs", McsFile(source, 1, false));
    m_Root.Write("loop_s.mcs", McsFile(source, 1, true));
    ASSERT_NE(LoadBank("Sound/Loops",
                       {{"RESIDENT", "loop"}, {"PRECACHED", "loop", false, true}, {"STREAMED", "loop_s", true, false}}),
              nullptr);
    const size_t decoded = (FramesFillingRows(3) + 13) / 14 * 14; // whole ADPCM frames
    for (const char* effect : {"RESIDENT", "PRECACHED", "STREAMED"})
    {
        SCOPED_TRACE(effect);
        tZQSnd_Handle* handle = m_pSnd->Claim(effect, 1.0f, tZQSnd::FLAG_REPEAT);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(RunUntil(handle, tZQSnd::READY, 20));
        m_Output.Clear();
        handle->Start();
        // Two and a half passes: the second is heard in full and the third has begun, which the
        // length check below needs.
        Frames(static_cast<uint32_t>(2.5 * static_cast<double>(decoded) / AX_FRAME_SAMPLES));
        EXPECT_EQ(handle->GetState(), tZQSnd::PLAYING);
        // A mono file plays in the centre: both sides carry it, 3 dB down.
        const std::vector<int16_t> out = m_Output.Channel(0);
        ASSERT_GT(out.size(), 2 * decoded + 2000);
        const std::vector<int16_t> head(out.begin(), out.begin() + 2000);
        // The second time round starts where the first ended (resident, pre-cached), or with the frame after
        // the end was seen (streamed: the file is opened again and its rows refill the ring).
        size_t again = 0;
        // Looks for the first 2000 samples again, from 100 samples before the expected end up to
        // two audio frames after it, and stops at the first match. Starting early catches a voice
        // that repeats too soon; again stays 0 when nothing matches.
        for (size_t k = decoded - 100; k < decoded + 2 * AX_FRAME_SAMPLES && !again; ++k)
            if (std::equal(head.begin(), head.end(), out.begin() + static_cast<long>(k)))
                again = k;
        ASSERT_NE(again, 0u) << "the data's start is heard again";
        if (std::strcmp(effect, "STREAMED") != 0)
        {
            EXPECT_EQ(again, decoded) << "without a gap";
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(decoded),
                                   out.begin() + static_cast<long>(decoded)));
        }
        else
        {
            // The whole second pass, read again from the file, equals the first.
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(frames),
                                   out.begin() + static_cast<long>(again)));
            EXPECT_NE(VoiceOf(handle)->GetLoadingManager().m_FileHandle, 0u);
        }
        handle->Release();
    }
}

TEST_F(NTSndMCSTest, PausesNestAndAStartBeforeThePreCacheIsDoneIsRefused)
{
    const std::vector<int16_t> source = Tones(FramesFillingRows(2), 1);
    m_Root.Write("p.mcs", McsFile(source, 1, false));
    ASSERT_NE(LoadBank("Sound/Pause", {{"RESIDENT", "p"}, {"PRECACHED", "p", false, true}}), nullptr);

    tZQSnd_Handle* early = m_pSnd->Claim("PRECACHED", 1.0f, 0);
    ASSERT_NE(early, nullptr);
    // The refused start leaves a report and no lasting request: once the data is in, the state is
    // READY and not PLAYING.
    early->Start();
    EXPECT_EQ(early->GetState(), tZQSnd::BUFFERING) << "not started";
    EXPECT_TRUE(Reported("is not ready to start, pre-cache is not complete"));
    m_pModule->PollStreams();
    EXPECT_EQ(early->GetState(), tZQSnd::READY);
    early->Release();

    tZQSnd_Handle* handle = m_pSnd->Claim("RESIDENT", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(handle, nullptr);
    tNTSnd_MCSHandle* voice = VoiceOf(handle);
    Frames(10);
    const AXVPB* ax = voice->GetStreamManager(2).m_Voice;
    ASSERT_NE(ax, nullptr);
    // True when the voice's read address changed over three audio frames. The state cannot tell,
    // as a paused handle still says PLAYING.
    auto moves = [&]
    {
        const uint32_t before = AXGetVoiceCurrentAddr(ax);
        Frames(3);
        return AXGetVoiceCurrentAddr(ax) != before;
    };
    EXPECT_TRUE(moves());
    voice->Pause(true);
    voice->Pause(true);
    EXPECT_FALSE(moves());
    voice->Pause(false);
    EXPECT_FALSE(moves()) << "one resume of two pauses";
    EXPECT_EQ(handle->GetState(), tZQSnd::PLAYING);
    voice->Pause(false);
    EXPECT_TRUE(moves());
    // With no pause outstanding this must do nothing. Were the count to go to -1, the next pause
    // would bring it to 0 and the voice would play on.
    voice->Pause(false); // not below zero
    voice->Pause(true);
    EXPECT_FALSE(moves());
    handle->Release();
}

TEST_F(NTSndMCSTest, RemoteSpeakerChoiceRoutesTheVoices)
{
    const std::vector<int16_t> source = Tones(FramesFillingRows(2), 1);
    m_Root.Write("r.mcs", McsFile(source, 1, false));
    // The effects differ in REMOTE alone: 0 is the main output, 1 the first remote, and -2 neither
    // of them, so that voice is claimed but unheard.
    ASSERT_NE(LoadBank("Sound/Remote", {{"MAIN", "r"},
                                        {"REMOTE1", "r", false, false, "var REMOTE id=RMOT send float=1\n"},
                                        {"REMOTE2", "r", false, false, "var REMOTE id=RMOT send float=-2\n"}}),
              nullptr);
    struct tCase
    {
        const char* effect;
        bool main;      // heard on the main output
        int remote;     // the remote whose mix carries it, -1 for none
        uint16_t rmtOn; // the voice feeds the remotes
    };
    const tCase cases[] = {{"MAIN", true, -1, 0}, {"REMOTE1", false, 0, 1}, {"REMOTE2", false, -1, 0}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.effect);
        // Throws away remote samples still queued from the previous case, 40 at a time, so those
        // read below come from this effect.
        while (AXRmtAdvancePtr(40) > 0)
        {
        }
        m_Output.Clear();
        tZQSnd_Handle* handle = m_pSnd->Claim(c.effect, 1.0f, tZQSnd::FLAG_AUTOSTART);
        ASSERT_NE(handle, nullptr);
        Frames(20);
        const AXVPB* ax = VoiceOf(handle)->GetStreamManager(2).m_Voice;
        ASSERT_NE(ax, nullptr);
        EXPECT_EQ(ax->pb.rmtOn, c.rmtOn);
        int peak = 0;
        for (int16_t s : m_Output.Channel(0))
            peak = std::max(peak, std::abs(int{s}));
        // The tone peaks near 11000 and plays 3 dB down, about 7800, so 1000 separates it clearly
        // from silence.
        EXPECT_EQ(peak > 1000, c.main) << peak;
        for (int remote = 0; remote < AX_MAX_REMOTES; ++remote)
        {
            int16_t samples[40] = {};
            ASSERT_EQ(AXRmtGetSamples(remote, samples, 40), 40);
            int remotePeak = 0;
            for (int16_t s : samples)
                remotePeak = std::max(remotePeak, std::abs(int{s}));
            EXPECT_EQ(remotePeak > 1000, remote == c.remote) << remote << ": " << remotePeak;
        }
        handle->Release();
    }
}

TEST_F(NTSndMCSTest, AHundredVoicesAtMostAndThoseWithoutAMixerVoiceAreInterrupted)
{
    const std::vector<int16_t> source = Tones(2000, 1);
    m_Root.Write("m.mcs", McsFile(source, 1, false));
    ASSERT_NE(LoadBank("Sound/Many", {{"MONO", "m"}}), nullptr);
    std::vector<tZQSnd_Handle*> handles;
    // Handles are held and not released, so the pools run dry: claims 0 to 95 get a library voice,
    // while 96 to 99 get a module voice but no library voice and come back INTERRUPTED.
    for (uint32_t i = 0; i < tNTSnd_MCS::MAX_HANDLES; ++i)
    {
        tZQSnd_Handle* handle = m_pSnd->Claim("MONO", 1.0f, 0);
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(VoiceOf(handle), nullptr) << i;
        // The voice library has 96 voices.
        EXPECT_EQ(handle->GetState(), i < AX_MAX_VOICES ? tZQSnd::READY : tZQSnd::INTERRUPTED) << i;
        handles.push_back(handle);
    }
    tZQSnd_Handle* extra = m_pSnd->Claim("MONO", 1.0f, 0);
    // Either the manager gives no handle or it gives one without a voice; the null test comes
    // first because VoiceOf reads the handle.
    EXPECT_TRUE(extra == nullptr || VoiceOf(extra) == nullptr) << "the 101st gets no voice";
    EXPECT_TRUE(Reported("No voice free for"));
    // Interrupted voices leave the module's list during frame work, so slots 96 to 99 are checked
    // after some frames have run.
    Frames(5);
    for (uint32_t i = 0; i < tNTSnd_MCS::MAX_HANDLES; ++i)
        EXPECT_EQ(tNTSnd_MCS::m_pHandles[i].load() != nullptr, i < AX_MAX_VOICES) << "interrupted leave the list";
    for (tZQSnd_Handle* handle : handles)
        handle->Release();
    if (extra)
        extra->Release();
    // Every voice of the library is free again.
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
        EXPECT_EQ(AXHost_GetVoice(i)->priority, AX_PRIORITY_FREE) << i;
}

TEST_F(NTSndMCSTest, ABankWithAFileTheVoicesCannotPlayIsRefused)
{
    const std::string good = McsFile(Tones(3000, 2), 2, false);
    const std::string goodStreamed = McsFile(Tones(3000, 2), 2, true);
    // Takes the file by value, so each case changes its own copy and the good image stays whole.
    // The value goes in low byte first.
    auto with = [](std::string file, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
        return file;
    };
    struct tCase
    {
        const char* what;
        std::string file; // empty: no file
        bool streamed;
        const char* message;
    };
    // The first two cases carry no message and must load, which shows that the refusals of the
    // changed copies come from their changes.
    const tCase cases[] = {
        {"a good file", good, false, nullptr},
        {"a good streamed file", goodStreamed, true, nullptr},
        {"no file", "", false, "Failed to load MCS file"},
        {"an empty file", std::string(), false, "size is 0"},
        {"not MCS0", "RIFF" + good.substr(4), false, "is not MCS format"},
        {"seven channels", with(good, 12, 7), false, "Invalid Channel Count 7"},
        {"no channels", with(good, 12, 0), false, "Invalid Channel Count 0"},
        {"two channels on one position", with(good, 32, 0), false, "Invalid channel order"},
        {"a position past the sixth", with(good, 28, 6), false, "Invalid channel order"},
        {"a channel longer than the file", with(good, 64, 0x7FFFFFF0), false, "exceed its data"},
        {"a streamed file of another chunk size", with(goodStreamed, 56, 8192), true, "Interleave chunk size"},
        {"a streamed file of version 1", with(goodStreamed, 4, 1), true, "non-interleaved streamed audio"},
    };
    int n = 0;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Reports.clear();
        const std::string name = "case" + std::to_string(n++);
        // The missing and the empty file both have empty text, so the case's name decides whether
        // a file of 0 bytes is written.
        if (!c.file.empty() || std::string(c.what) == "an empty file")
            m_Root.Write(name + ".mcs", c.file);
        tZQSnd_Block* bank = LoadBank("Sound/Bank" + name, {{"FX", name, c.streamed, false}});
        EXPECT_EQ(bank != nullptr, c.message == nullptr);
        if (c.message)
            EXPECT_TRUE(Reported(c.message)) << (m_Reports.empty() ? "" : m_Reports.front());
        if (bank)
        {
            tZQSnd_Handle* handle = m_pSnd->Claim("FX", 1.0f, 0);
            ASSERT_NE(handle, nullptr);
            EXPECT_NE(handle->GetState(), tZQSnd::INTERRUPTED);
            handle->Release();
            // This bank is the last one LoadBank stored. Taking it off the list keeps TearDown
            // from deleting it again, and deleting it here leaves the name FX to the next case's
            // bank. The handle is released before that.
            m_Banks.pop_back();
            delete bank;
        }
    }
}
} // namespace

namespace
{
// The console's platform itself: it creates and registers the module, and its "AudioFrame" and "AudioStream"
// threads run the module's frame and stream work as the stepped clock makes frames.
class NTSndMCSPlatformTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_pReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pReports->push_back(r.pMessage); });
        ZQTrig_Initialise();
        for (int32_t c = 0; c < tZQSnd::NUM_GLOBAL_VOLUMES; ++c)
            tZQSnd_IHandle::SetGlobalVolume(c, 1.0f);
        // The device and the clock are there before a test creates the manager, since the
        // platform's threads then wait for frames the clock makes. No factory is set, so the
        // manager makes its own platform.
        AIHost_SetDevice(&m_Output);
        m_pClock = new HostAudio::tSteppedAudioClock;
        m_Root.Write("Corvane/WII.ZQF", AsString(Compile(kDefinition)));
    }
    void TearDown() override
    {
        delete m_pBank;
        // Closing down waits for each audio thread's next frame: the clock goes on meanwhile.
        std::atomic<bool> done{false};
        // Deleting the manager blocks until the audio threads have had their frame, so it runs on
        // a thread of its own while this one steps the clock. The flag is set last and join
        // follows, so the manager is gone before the libraries below are shut down.
        std::thread closer(
            [&]
            {
                delete tZQSnd::m_pZQSnd;
                tZQSnd::m_pZQSnd = nullptr;
                done = true;
            });
        while (!done)
        {
            m_pClock->AdvanceFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        closer.join();
        delete tZQSnd_Platform::m_pPlatform;
        tZQSnd_Platform::m_pPlatform = nullptr;
        // The libraries are shut down once manager and platform are gone, and the clock is deleted
        // after them.
        AXHost_Quit();
        MIXHost_Quit();
        AXARTHost_Quit();
        AIHost_Close();
        AIHost_SetDevice(nullptr);
        delete m_pClock;
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
    }

    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
    tTempDataRoot m_Root;
    tCaptureDevice m_Output;
    HostAudio::tSteppedAudioClock* m_pClock = nullptr;
    tZQSnd_Block* m_pBank = nullptr;
};

TEST_F(NTSndMCSPlatformTest, TheConsolePlatformPlaysSampleEffectsOnItsAudioThreads)
{
    // The length is 4 past a multiple of 14, so the last ADPCM frame is partly filled as well as
    // the last chunk.
    const size_t frames = FramesFillingRows(3) - 500;
    const std::vector<int16_t> source = Tones(frames, 2);
    m_Root.Write("tone.mcs", McsFile(source, 2, false));
    m_Root.Write("tone_s.mcs", McsFile(source, 2, true));
    m_Root.Write("Sound/Console.EID", AsString(Compile("eid\neffect TONE type=MCS\nvar MCSFILE string=tone\n"
                                                       "effect STREAM type=MCS\nvar MCSFILE string=tone_s\n"
                                                       "var STREAMED float=1\n")));
    tZQSndI* snd = dynamic_cast<tZQSndI*>(tZQSnd::Get());
    ASSERT_NE(snd, nullptr);
    ASSERT_NE(dynamic_cast<tNTSnd_Wii*>(tZQSnd_Platform::m_pPlatform), nullptr);
    m_pBank = snd->LoadSoundBlock("Sound/Console");
    ASSERT_NE(m_pBank, nullptr) << "the platform registered the sample module before the definition file was read";

    std::vector<int16_t> left[2];
    int i = 0;
    for (const char* effect : {"TONE", "STREAM"})
    {
        SCOPED_TRACE(effect);
        tZQSnd_Handle* handle = snd->Claim(effect, 1.0f, 0);
        ASSERT_NE(handle, nullptr);
        // Real threads take real time, so the waits end by a 20 second deadline shared by
        // buffering and playing; a stuck thread then fails the test and does not hang it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (handle->GetState() != tZQSnd::READY && std::chrono::steady_clock::now() < giveUp)
        {
            m_pClock->AdvanceFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(handle->GetState(), tZQSnd::READY) << "the stream thread filled the cache";
        m_Output.Clear();
        handle->Start();
        for (uint32_t f = 0; handle->GetState() != tZQSnd::FINISHED && std::chrono::steady_clock::now() < giveUp; ++f)
        {
            m_pClock->AdvanceFrames(1);
            // Each frame's work is done before the next frame, as the console's thread priorities see to.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (f % 5 == 0)
                snd->Poll();
        }
        EXPECT_EQ(handle->GetState(), tZQSnd::FINISHED) << "the frame thread saw the end";
        left[i] = m_Output.Channel(0);
        ASSERT_GE(left[i].size(), frames);
        ++i;
        handle->Release();
    }
    // The resident pass is held against the source, and the streamed one against the resident
    // pass. A ring that ran dry would show as a difference in the samples.
    EXPECT_GT(SignalToNoiseDb(ChannelOf(source, 2, 0), left[0], frames), 30.0);
    EXPECT_TRUE(std::equal(left[0].begin(), left[0].begin() + static_cast<long>(frames), left[1].begin()))
        << "the stream thread kept ahead of the rings";
}
} // namespace
