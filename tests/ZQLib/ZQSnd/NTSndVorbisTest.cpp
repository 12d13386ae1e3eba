// The Ogg Vorbis sound module under the sound manager, with the mixer on the stepped clock and its output captured:
// the four storage modes play libvorbis' samples, loops (with and without sections) are gapless, the handle and
// block limits, the voice mix (pan, levels, remote speakers, 3D, low-pass), and the faults it must survive.
#include "SndTestSupport.h"

#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/AXART/AXART.h"
#include "Platform/MIX/MIX.h"
#include "ZQSnd/WII/NTSnd_Vorbis.h"
#include "ZQSnd/ZQSndHandle.h"
#include "tests/ZQLib/ZQVorbis/VorbisReference.h"
#include "tests/support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace SndTest;
using VorbisTest::ReadFixture;
using VorbisTest::ReferenceDecode;

namespace
{
// The console's platform as far as the module needs it: it registers a real Vorbis module, hands it the
// preallocation request, and deletes it at close-down.
class tVorbisPlatform : public tZQSnd_Platform
{
  public:
    explicit tVorbisPlatform(tZQSndI* manager) : Module(new tNTSnd_Vorbis(nullptr))
    {
        if (manager)
            manager->RegisterModule(Module);
    }
    ~tVorbisPlatform() override { CloseDown(); }
    void CloseDown() override
    {
        delete Module;
        Module = nullptr;
    }
    tZQSysSoundMode SetSoundMode(tZQSysSoundMode mode) override { return mode; }
    void InitialisePreallocatedMemory(uint32_t count, uint32_t size) override { Module->Preallocate(count, size); }
    void SetGlobalVariable(char*, float) override {}
    void ReleaseExtendedData(void*) override {}

    tNTSnd_Vorbis* Module;
};

tZQSnd_Platform* MakeVorbisPlatform(tZQSndI* manager)
{
    return new tVorbisPlatform(manager);
}

const char* const kVorbisDefinition = R"(
zqf
type OGG
var VOL float=1
var VOLCHAN float=0
var VOLSCALE float=1
var MINDIST id=MIND float=1
var MAXDIST id=MAXD float=100
var OGGFILE string=
var STREAMED float=0
var PRECACHE float=0
var RMTE id=RMTE send float=5
var PRECACHECOM float=0
)";

const char* const kVorbisBank = R"(
eid
effect MONO type=OGG
var OGGFILE string=Sound/mono32k
effect STEREO type=OGG
var OGGFILE string=Sound/stereo32k.ogg
effect SHORT type=OGG
var OGGFILE string=Sound\short_mono
effect STREAM type=OGG
var OGGFILE string=Sound/short_mono
var STREAMED float=1
effect ONDEMAND type=OGG
var OGGFILE string=Sound/short_mono
var PRECACHE float=1
effect PRECACHED type=OGG
var OGGFILE string=Sound/long_mono
var STREAMED float=1
var PRECACHE float=1
effect PRECACHED_SMALL type=OGG
var OGGFILE string=Sound/short_mono
var STREAMED float=1
var PRECACHE float=1
effect SECTIONS type=OGG
var OGGFILE string=Sound/short_mono
var LOOPFILESTART string=Sound/section_start.ogg
var LOOPFILEEND string=Sound/section_end.ogg
effect ENDONLY type=OGG
var OGGFILE string=Sound/short_mono
var LOOPFILEEND string=Sound/section_end.ogg
effect EMPTY type=OGG
var OGGFILE string=Sound/empty
effect BAD type=OGG
var OGGFILE string=Sound/bad
effect MISSING type=OGG
var OGGFILE string=Sound/missing
var PRECACHE float=1
effect FILTERED type=OGG
var OGGFILE string=Sound/short_mono
var LPFCUTOFF float=1000
effect COMPUTED type=OGG
var OGGFILE string=Sound/short_mono
var LPFCUTOFF float=1000
var LPFFILTERTYPE float=1
effect REMOTE type=OGG
var OGGFILE string=Sound/stereo32k
var RMTE float=2
effect LENGTH type=OGG
var OGGFILE string=Sound/short_mono
var OGGLENGTHMS float=187.9
)";

std::string Fixture(const char* name)
{
    const std::vector<uint8_t> bytes = ReadFixture(name);
    return std::string(bytes.begin(), bytes.end());
}

// Interleaved frames of one channel.
std::vector<int16_t> ChannelOf(const std::vector<int16_t>& interleaved, int channels, int channel)
{
    std::vector<int16_t> out;
    for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += static_cast<size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

std::vector<int16_t> Concat(std::initializer_list<const std::vector<int16_t>*> parts)
{
    std::vector<int16_t> out;
    for (const std::vector<int16_t>* part : parts)
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// The first sample where the two differ over `count` samples, or -1.
long FirstDifference(const std::vector<int16_t>& got, const std::vector<int16_t>& want, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const int16_t g = i < got.size() ? got[i] : 0;
        const int16_t w = i < want.size() ? want[i] : 0;
        if (g != w)
        {
            return static_cast<long>(i);
        }
    }
    return -1;
}
} // namespace

class NTSndVorbisTest : public tSoundTest
{
  protected:
    void SetUp() override
    {
        tSoundTest::SetUp();
        tZQSnd_Platform::SetHostFactory(MakeVorbisPlatform);
        AXHost_SetStepped(true);
        AIHost_SetDevice(&m_Output);
        AIInit(nullptr);
        AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
        MIXInitSpecifyMem(nullptr);
        // The platform's frame callback, less the wake-ups of its threads: the test runs their passes itself.
        AXRegisterCallback(
            []
            {
                AXARTServiceSounds();
                MIXUpdateSettings();
            });
        // Mono output: a voice at full level comes out unchanged, so the output is the decoded samples.
        MIXSetSoundMode(MIX_SOUND_MODE_MONO);
        for (const char* name :
             {"mono32k", "stereo32k", "short_mono", "long_mono", "empty", "section_start", "section_end"})
            m_Root.Write(std::string("Sound/") + name + ".ogg", Fixture((std::string(name) + ".ogg").c_str()));
        m_Root.Write("Sound/bad.ogg", std::string(3000, 'x'));
        // As StartUp does, over the Vorbis platform instead of the fake one.
        m_Root.Write("Corvane/WII.ZQF", AsString(Compile(kVorbisDefinition)));
        m_pSnd = dynamic_cast<tZQSndI*>(tZQSnd::Get());
        ASSERT_NE(m_pSnd, nullptr);
        m_pModule = static_cast<tVorbisPlatform*>(tZQSnd_Platform::m_pPlatform)->Module;
        ASSERT_NE(LoadBank("Sound/Vorbis", kVorbisBank), nullptr);
    }
    void TearDown() override
    {
        tSoundTest::TearDown();
        AXHost_Quit();
        MIXHost_Quit();
        AXARTHost_Quit();
        AIHost_Close();
        AIHost_SetDevice(nullptr);
        AXHost_SetStepped(false);
    }

    tZQSnd_IHandle* Claim(const char* name, uint32_t flags = 0)
    {
        return static_cast<tZQSnd_IHandle*>(m_pSnd->Claim(name, 1.0f, flags));
    }
    static tNTSnd_VorbisHandle* VoiceOf(tZQSnd_Handle* handle)
    {
        return handle ? static_cast<tNTSnd_VorbisHandle*>(static_cast<tZQSnd_IHandle*>(handle)->GetModHandle())
                      : nullptr;
    }
    // The audio threads' passes, as the platform runs them after a frame.
    void AudioPasses()
    {
        m_pModule->ProcessAudioFrame();
        m_pModule->PollStreams();
    }
    // Stream polls and audio frames (no mixer frame) until the handle leaves BUFFERING; file sources read on the
    // file worker meanwhile.
    tZQSnd::tState Prepare(tZQSnd_Handle* handle)
    {
        for (int i = 0; i < 2000 && handle->GetState() == tZQSnd::BUFFERING; ++i)
        {
            m_pModule->PollStreams();
            m_pModule->ProcessAudioFrame();
            if (handle->GetState() == tZQSnd::BUFFERING)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return handle->GetState();
    }
    // Claims, prepares and starts the effect; null (with a failure) when it does not reach PLAYING.
    tZQSnd_IHandle* Play(const char* name, uint32_t flags = 0)
    {
        tZQSnd_IHandle* handle = Claim(name, flags);
        EXPECT_NE(handle, nullptr) << name;
        if (!handle)
            return nullptr;
        EXPECT_EQ(Prepare(handle), tZQSnd::READY) << name;
        handle->Start();
        EXPECT_EQ(handle->GetState(), tZQSnd::PLAYING) << name;
        return handle->GetState() == tZQSnd::PLAYING ? handle : nullptr;
    }
    // Mixer frames, each followed by the audio threads' passes.
    void Frames(uint32_t frames)
    {
        for (uint32_t f = 0; f < frames; ++f)
        {
            AXHost_StepFrames(1);
            AudioPasses();
        }
    }
    // Frames until the handle's state is not PLAYING; the frames run.
    uint32_t FramesUntilEnd(tZQSnd_Handle* handle, uint32_t limit)
    {
        uint32_t f = 0;
        while (f < limit && handle->GetState() == tZQSnd::PLAYING)
        {
            Frames(1);
            ++f;
        }
        return f;
    }
    static uint32_t FramesFor(size_t samples) { return static_cast<uint32_t>(samples / AX_FRAME_SAMPLES + 1); }
    std::vector<int16_t> Decoded(const char* fixture, int* channels = nullptr)
    {
        int c = 0;
        std::vector<int16_t> pcm = ReferenceDecode(ReadFixture(fixture), c);
        if (channels)
            *channels = c;
        return pcm;
    }
    uint32_t ActiveHandles() const
    {
        uint32_t n = 0;
        for (tNTSnd_VorbisHandle* h : tNTSnd_Vorbis::m_pHandles)
            n += h != nullptr;
        return n;
    }

    tCaptureDevice m_Output;
    tNTSnd_Vorbis* m_pModule = nullptr;
};

// Each storage mode plays exactly libvorbis' samples, then silence; the voice stops, FINISHED, on the first frame
// after it has played the last sample, and the handle goes back to the pool after its release.
TEST_F(NTSndVorbisTest, EveryStorageModePlaysTheDecodedSamplesAndFinishes)
{
    m_pSnd->InitialisePreallocatedMemory(1, 128 * 1024);
    struct tCase
    {
        const char* effect;
        const char* fixture;
    };
    const tCase cases[] = {
        {"SHORT", "short_mono.ogg"},           // in memory (backslashes in the name)
        {"STREAM", "short_mono.ogg"},          // streamed from disc
        {"ONDEMAND", "short_mono.ogg"},        // read into a dynamic block by the first voice
        {"PRECACHED_SMALL", "short_mono.ogg"}, // pre-cached but small enough to be loaded whole
        {"PRECACHED", "long_mono.ogg"},        // head at load, the rest into a stream block while it plays
        {"MONO", "mono32k.ogg"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.effect);
        m_Output.Clear();
        const std::vector<int16_t> want = Decoded(c.fixture);
        tZQSnd_IHandle* handle = Play(c.effect);
        ASSERT_NE(handle, nullptr);
        const uint32_t frames = FramesUntilEnd(handle, FramesFor(want.size()) + 50);
        EXPECT_EQ(handle->GetState(), tZQSnd::FINISHED);
        // Stopped within the frame after the one that played the last sample.
        EXPECT_GE(frames, FramesFor(want.size()) - 1);
        EXPECT_LE(frames, FramesFor(want.size()) + 1);
        const std::vector<int16_t> got = m_Output.Channel(0);
        EXPECT_EQ(FirstDifference(got, want, want.size()), -1);
        // Silence after the end, up to the stop.
        for (size_t i = want.size(); i < got.size(); ++i)
            ASSERT_EQ(got[i], 0) << "sample " << i;
        handle->Release();
        AudioPasses();
        EXPECT_EQ(ActiveHandles(), 0u);
        EXPECT_FALSE(handle->IsUsed());
    }
}

// A stereo file takes two voices, left and right; in stereo mode each output is one channel's samples.
TEST_F(NTSndVorbisTest, StereoFilePlaysItsChannelsLeftAndRight)
{
    MIXSetSoundMode(MIX_SOUND_MODE_STEREO);
    int channels = 0;
    const std::vector<int16_t> want = Decoded("stereo32k.ogg", &channels);
    ASSERT_EQ(channels, 2);
    tZQSnd_IHandle* handle = Play("STEREO");
    ASSERT_NE(handle, nullptr);
    const tNTSnd_VorbisHandle* voice = VoiceOf(handle);
    ASSERT_NE(voice->GetChannelBuffer(0).m_Voice, nullptr);
    ASSERT_NE(voice->GetChannelBuffer(1).m_Voice, nullptr);
    const size_t frames = want.size() / 2;
    FramesUntilEnd(handle, FramesFor(frames) + 50);
    EXPECT_EQ(handle->GetState(), tZQSnd::FINISHED);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(FirstDifference(m_Output.Channel(ch), ChannelOf(want, 2, ch), frames), -1) << "channel " << ch;
}

// A looping sound goes on with the stream's beginning inside the same half: three passes are the file three times
// over, without a gap; a stop ends it at once.
TEST_F(NTSndVorbisTest, LoopsAreGaplessFromMemoryAndFromDisc)
{
    const std::vector<int16_t> pass = Decoded("short_mono.ogg");
    const std::vector<int16_t> want = Concat({&pass, &pass, &pass});
    for (const char* effect : {"SHORT", "STREAM"})
    {
        SCOPED_TRACE(effect);
        m_Output.Clear();
        tZQSnd_IHandle* handle = Play(effect, tZQSnd::FLAG_REPEAT);
        ASSERT_NE(handle, nullptr);
        Frames(FramesFor(want.size()));
        EXPECT_EQ(handle->GetState(), tZQSnd::PLAYING);
        EXPECT_EQ(FirstDifference(m_Output.Channel(0), want, want.size()), -1);
        handle->Stop(0);
        EXPECT_EQ(handle->GetState(), tZQSnd::INTERRUPTED);
        handle->Release();
        AudioPasses();
        EXPECT_EQ(ActiveHandles(), 0u);
    }
}

// Start section once, the main part while looping; a stop waits for the next loop point, plays the end section
// and finishes. A second stop ends it at once.
TEST_F(NTSndVorbisTest, LoopSectionsPlayStartLoopAndEndWithoutGaps)
{
    const std::vector<int16_t> start = Decoded("section_start.ogg");
    const std::vector<int16_t> main = Decoded("short_mono.ogg");
    const std::vector<int16_t> end = Decoded("section_end.ogg");

    tZQSnd_IHandle* handle = Play("SECTIONS", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(handle, nullptr);
    // Into the second pass of the main part.
    Frames(FramesFor(start.size() + main.size() + 1000));
    handle->Stop(0);
    EXPECT_EQ(handle->GetState(), tZQSnd::PLAYING);
    const std::vector<int16_t> want = Concat({&start, &main, &main, &end});
    FramesUntilEnd(handle, FramesFor(want.size()) + 100);
    EXPECT_EQ(handle->GetState(), tZQSnd::FINISHED);
    EXPECT_EQ(FirstDifference(m_Output.Channel(0), want, want.size()), -1);
    handle->Release();
    AudioPasses();

    // A second stop does not wait for the end section.
    tZQSnd_IHandle* again = Play("SECTIONS", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(again, nullptr);
    Frames(10);
    again->Stop(0);
    EXPECT_EQ(again->GetState(), tZQSnd::PLAYING);
    again->Stop(0);
    EXPECT_EQ(again->GetState(), tZQSnd::INTERRUPTED);
    again->Release();
    AudioPasses();
    EXPECT_EQ(ActiveHandles(), 0u);
}

// A sound with an end section released before it plays stops at once and goes back to the pool, instead of waiting
// for an end section that never comes.
TEST_F(NTSndVorbisTest, EndSectionSoundReleasedBeforeStartIsGivenBack)
{
    for (bool prepared : {false, true})
    {
        SCOPED_TRACE(prepared ? "READY" : "BUFFERING");
        tZQSnd_IHandle* handle = Claim("ENDONLY", tZQSnd::FLAG_REPEAT);
        ASSERT_NE(handle, nullptr);
        if (prepared)
            EXPECT_EQ(Prepare(handle), tZQSnd::READY);
        handle->Release();
        EXPECT_EQ(VoiceOf(handle)->GetState(), tZQSnd::INTERRUPTED);
        AudioPasses();
        EXPECT_FALSE(handle->IsUsed());
        EXPECT_EQ(ActiveHandles(), 0u);
    }
}

// At most 24 voices sound or prepare at once: the 25th is refused with a warning (not a stop of the development
// build); a voice that has ended but is not yet released does not count.
TEST_F(NTSndVorbisTest, TwentyFifthSoundIsRefusedUntilOneEnds)
{
    std::vector<tZQSnd_IHandle*> handles;
    for (int i = 0; i < 24; ++i)
    {
        handles.push_back(Claim("SHORT"));
        ASSERT_NE(handles.back(), nullptr) << i;
    }
    m_Reports.clear();
    EXPECT_EQ(Claim("SHORT"), nullptr);
    EXPECT_TRUE(Reported("Failed to claim a vorbis handle"));
    EXPECT_FALSE(Reported("8;"));

    handles[3]->Stop(0); // INTERRUPTED, still held
    tZQSnd_IHandle* extra = Claim("SHORT");
    EXPECT_NE(extra, nullptr);
    handles.push_back(extra);
    for (tZQSnd_IHandle* h : handles)
        if (h)
            h->Release();
    AudioPasses();
    EXPECT_EQ(ActiveHandles(), 0u);
}

// Voices that cross the middles of their rings in the same frame have the played halves refilled a few a frame, yet
// each before its voice comes back round to it.
TEST_F(NTSndVorbisTest, RefillsOfVoicesStartedTogetherAreSpreadOverFrames)
{
    const std::vector<int16_t> want = Decoded("mono32k.ogg");
    constexpr uint32_t kRing = tNTSnd_VorbisHandle::RING_SAMPLES;
    constexpr uint32_t kHalf = tNTSnd_VorbisHandle::HALF_FRAMES;
    ASSERT_GE(want.size(), size_t{kRing + kHalf});
    std::vector<tZQSnd_IHandle*> handles;
    for (int i = 0; i < 24; ++i)
    {
        handles.push_back(Claim("MONO"));
        ASSERT_NE(handles.back(), nullptr) << i;
        ASSERT_EQ(Prepare(handles.back()), tZQSnd::READY) << i;
    }
    for (tZQSnd_IHandle* h : handles)
        h->Start();
    // A ring's first half holds the samples of the sound's third half once it has been refilled.
    auto refilled = [&]
    {
        uint32_t n = 0;
        for (tZQSnd_IHandle* h : handles)
        {
            const auto* ring = static_cast<const int16_t*>(VoiceOf(h)->GetChannelBuffer(0).m_pWorkBuffer);
            n += std::equal(ring, ring + kHalf, want.begin() + kRing) ? 1 : 0;
        }
        return n;
    };
    uint32_t before = 0;
    uint32_t frame = 0;
    // The voices play the ring's start again at frame kRing / AX_FRAME_SAMPLES.
    for (; frame < kRing / AX_FRAME_SAMPLES && before < handles.size(); ++frame)
    {
        Frames(1);
        const uint32_t now = refilled();
        EXPECT_LE(now - before, tNTSnd_Vorbis::MAX_REFILLS_PER_FRAME) << "frame " << frame;
        if (frame < kHalf / AX_FRAME_SAMPLES)
            EXPECT_EQ(now, 0u) << "nothing is refilled before the voices cross the middle";
        before = now;
    }
    EXPECT_EQ(before, handles.size()) << "every first half refilled before the voices reach it";
    for (tZQSnd_IHandle* h : handles)
        EXPECT_EQ(h->GetState(), tZQSnd::PLAYING);
    for (tZQSnd_IHandle* h : handles)
        h->Release();
    AudioPasses();
    EXPECT_EQ(ActiveHandles(), 0u);
}

// Pauses nest; resuming with none outstanding changes nothing. Start before READY leaves the handle buffering.
TEST_F(NTSndVorbisTest, PausesNestAndStartWaitsForReady)
{
    tZQSnd_IHandle* early = Claim("SHORT");
    ASSERT_NE(early, nullptr);
    m_Reports.clear();
    early->Start();
    EXPECT_TRUE(Reported("is not ready to start"));
    EXPECT_EQ(early->GetState(), tZQSnd::BUFFERING);
    early->Release();
    AudioPasses();

    tZQSnd_IHandle* handle = Play("MONO", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(handle, nullptr);
    tNTSnd_VorbisHandle* voice = VoiceOf(handle);
    AXVPB* ax = voice->GetChannelBuffer(0).m_Voice;
    struct tStep
    {
        bool pause;
        bool paused;
    };
    const tStep steps[] = {{true, true}, {true, true}, {false, true}, {false, false}, {false, false}, {true, true}};
    for (const tStep& step : steps)
    {
        voice->Pause(step.pause);
        EXPECT_EQ(voice->GetPaused(), step.paused);
        EXPECT_EQ(ax->pb.state, step.paused ? AX_PB_STATE_STOP : AX_PB_STATE_RUN);
    }
    // Paused voices do not move.
    const uint32_t before = AXGetVoiceCurrentAddr(ax);
    Frames(5);
    EXPECT_EQ(AXGetVoiceCurrentAddr(ax), before);
    handle->Release();
    AudioPasses();
}

// Pan and span of the voices, levels (1.0 full, 0.0 the table's silence), a remote speaker route (console fader
// off, one voice, the chosen remote only, its cut-off not followed) and what "RMTE" values select.
TEST_F(NTSndVorbisTest, VoiceMixPansLevelsAndRemoteRoutes)
{
    MIXSetSoundMode(MIX_SOUND_MODE_STEREO);
    int32_t centre[2] = {};
    MIXHost_MainGains(0, 64, 127, centre);
    int32_t left[2] = {};
    MIXHost_MainGains(0, 0, 127, left);
    int32_t right[2] = {};
    MIXHost_MainGains(0, 127, 127, right);

    tZQSnd_IHandle* mono = Play("SHORT", tZQSnd::FLAG_REPEAT);
    tZQSnd_IHandle* stereo = Play("STEREO", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    MIXUpdateSettings();
    AXVPB* monoVoice = VoiceOf(mono)->GetChannelBuffer(0).m_Voice;
    EXPECT_EQ(VoiceOf(mono)->GetChannelBuffer(1).m_Voice, nullptr);
    EXPECT_EQ(AXHost_GetVoiceGains(monoVoice).main[0], centre[0]);
    EXPECT_EQ(AXHost_GetVoiceGains(monoVoice).main[1], centre[1]);
    for (int ch = 0; ch < 2; ++ch)
    {
        const AXHostVoiceGains gains = AXHost_GetVoiceGains(VoiceOf(stereo)->GetChannelBuffer(ch).m_Voice);
        EXPECT_EQ(gains.main[0], ch == 0 ? left[0] : right[0]) << ch;
        EXPECT_EQ(gains.main[1], ch == 0 ? left[1] : right[1]) << ch;
    }

    // Levels: 1.0 gives input 0 (full), 0.0 gives -906 (silent).
    EXPECT_EQ(tNTSnd_Wii::ConvertToDecibels(1.0f), 0);
    EXPECT_EQ(tNTSnd_Wii::ConvertToDecibels(0.0f), -906);
    VoiceOf(mono)->SetAttribute(ZQSnd_FourCC("VOL"), 0.0f);
    MIXUpdateSettings();
    EXPECT_EQ(AXHost_GetVoiceGains(monoVoice).main[0], 0);
    VoiceOf(mono)->SetAttribute(ZQSnd_FourCC("VOL"), 1.0f);
    MIXUpdateSettings();
    EXPECT_EQ(AXHost_GetVoiceGains(monoVoice).main[0], centre[0]);

    // The remote effect: RMTE 2 selects the third remote; one voice although the file is stereo.
    tZQSnd_IHandle* remote = Play("REMOTE", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(remote, nullptr);
    MIXUpdateSettings();
    tNTSnd_VorbisHandle* remoteVoice = VoiceOf(remote);
    EXPECT_EQ(remoteVoice->GetRemoteSpeaker(), tNTSnd_Wii::tNTSnd_RemoteSpeaker_3);
    ASSERT_NE(remoteVoice->GetChannelBuffer(0).m_Voice, nullptr);
    EXPECT_EQ(remoteVoice->GetChannelBuffer(1).m_Voice, nullptr);
    const AXHostVoiceGains gains = AXHost_GetVoiceGains(remoteVoice->GetChannelBuffer(0).m_Voice);
    EXPECT_EQ(gains.main[0], 0);
    EXPECT_EQ(gains.main[1], 0);
    for (int r = 0; r < AX_MAX_REMOTES; ++r)
        EXPECT_EQ(gains.remote[r], r == 2 ? MIXHost_LevelToGain(0) : 0) << r;
    EXPECT_EQ(remoteVoice->GetChannelBuffer(0).m_Voice->pb.rmtOn, 1);
    EXPECT_TRUE(tNTSnd_Wii::GetSpeakerControl(2).m_bSpeakerActive);
    remote->Release();
    AudioPasses();
    EXPECT_FALSE(tNTSnd_Wii::GetSpeakerControl(2).m_bSpeakerActive);

    struct tRemoteCase
    {
        float value;
        tNTSnd_Wii::tNTSnd_RemoteSpeakers remote;
    };
    const tRemoteCase rmte[] = {
        {0.0f, tNTSnd_Wii::tNTSnd_RemoteSpeaker_1},     {2.0f, tNTSnd_Wii::tNTSnd_RemoteSpeaker_3},
        {3.9f, tNTSnd_Wii::tNTSnd_RemoteSpeaker_4},     {4.0f, tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE},
        {-1.0f, tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE}, {NAN, tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE}};
    for (const tRemoteCase& c : rmte)
    {
        EXPECT_EQ(VoiceOf(mono)->SetAttribute(ZQSnd_FourCC("RMTE"), c.value), tZQSnd::ERR_OK);
        EXPECT_EQ(VoiceOf(mono)->GetRemoteSpeaker(), c.remote) << c.value;
    }
    mono->Release();
    stereo->Release();
    AudioPasses();
}

// The low-pass filter: on from the start with the table's row (or the computed form), following LPFCUTOFF within
// one stream poll, the cut-off held to 0 ... 16000; effects without it play unfiltered.
TEST_F(NTSndVorbisTest, LowPassFilterStartsOnAndFollowsTheCutOff)
{
    tZQSnd_IHandle* plain = Play("SHORT", tZQSnd::FLAG_REPEAT);
    tZQSnd_IHandle* filtered = Play("FILTERED", tZQSnd::FLAG_REPEAT);
    tZQSnd_IHandle* computed = Play("COMPUTED", tZQSnd::FLAG_REPEAT);
    ASSERT_TRUE(plain && filtered && computed);
    EXPECT_EQ(VoiceOf(plain)->GetChannelBuffer(0).m_Voice->pb.biquad.on, 0);

    const AXPBBIQUAD& table = VoiceOf(filtered)->GetChannelBuffer(0).m_Voice->pb.biquad;
    EXPECT_EQ(table.on, 1);
    EXPECT_EQ(table.b0, 197); // the 1000 Hz row
    EXPECT_EQ(table.a1, 27950);
    const AXPBBIQUAD& calc = VoiceOf(computed)->GetChannelBuffer(0).m_Voice->pb.biquad;
    EXPECT_EQ(calc.on, 1);
    // Worked with exact sines and cosines; the engine's polynomial ones move 1 - c by 2 units and 2c by 4.
    EXPECT_NEAR(calc.b0, 157, 1);
    EXPECT_NEAR(calc.b1, 314, 2);
    EXPECT_NEAR(calc.a1, 32138, 4);
    EXPECT_NEAR(calc.a2, -16104, 1);

    struct tSweep
    {
        float value;
        int16_t b0;
        float held;
        bool warned;
    };
    const tSweep sweep[] = {{12800.0f, 11248, 12800.0f, false},
                            {12799.0f, 8305, 12799.0f, false},
                            {20000.0f, 14074, 16000.0f, true},
                            {79.0f, 1, 79.0f, false},
                            {-5.0f, 1, 0.0f, true}};
    for (const tSweep& s : sweep)
    {
        m_Reports.clear();
        ASSERT_EQ(filtered->SetAttribute("LPFCUTOFF", s.value), tZQSnd::ERR_OK);
        m_pModule->PollStreams();
        EXPECT_EQ(table.b0, s.b0) << s.value;
        EXPECT_EQ(table.on, 1);
        EXPECT_FLOAT_EQ(VoiceOf(filtered)->GetLPFFreq(), s.held);
        EXPECT_EQ(Reported("Invalid frequency for low pass filter"), s.warned) << s.value;
    }
    plain->Release();
    filtered->Release();
    computed->Release();
    AudioPasses();
}

// A positioned sound is articulated by the module: its own 3D takes the handle's relative position (angles in
// radians about pi, the distance, the closing speed), and the volume articulator takes the level.
TEST_F(NTSndVorbisTest, PositionedSoundIsArticulatedIn3D)
{
    tZQSnd_IHandle* handle = Claim("SHORT", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(handle, nullptr);
    const zqvector where(0.0f, 0.0f, 5.0f);
    handle->SetPosition(&where);
    ASSERT_EQ(Prepare(handle), tZQSnd::READY);
    handle->Start();
    ASSERT_EQ(handle->GetState(), tZQSnd::PLAYING);
    EXPECT_FALSE(handle->m_UseGeneric3D);
    tNTSnd_VorbisHandle* voice = VoiceOf(handle);
    const tNTSnd_VorbisHandle::tVChannelBuffer& channel = voice->GetChannelBuffer(0);
    EXPECT_EQ(channel.m_AXARTSound.axvpb, channel.m_Voice);

    zqvector position(3.0f, 0.0f, 4.0f);
    zqvector velocity(0.0f, 0.0f, 0.0f);
    voice->Update3D(position, velocity);
    EXPECT_FLOAT_EQ(channel.m_AXART3D.dist, 5.0f);
    EXPECT_EQ(channel.m_AXART3D.update, 1u);
    const float expected = 3.14159265f + static_cast<float>(ZQTrig_ATan2(3.0f, 4.0f)) * (6.28318531f / 4096.0f);
    EXPECT_NEAR(channel.m_AXART3D.hAngle, expected, 1e-5f);
    zqvector nearer(0.0f, 0.0f, 2.0f);
    voice->Update3D(nearer, velocity);
    EXPECT_FLOAT_EQ(channel.m_AXART3D.closingSpeed, 3.0f);

    voice->SetLevel(0.0f);
    EXPECT_EQ(channel.m_AXARTLevel.attenuation, -906 * 65536);
    handle->Release();
    AudioPasses();
    EXPECT_EQ(ActiveHandles(), 0u);
}

// Faults: headers that do not parse end the handle (INTERRUPTED) instead of buffering for ever; an empty looping
// file stops instead of restarting without end; a missing on-demand file ends INTERRUPTED.
TEST_F(NTSndVorbisTest, BrokenAndEmptyFilesEndInsteadOfHanging)
{
    struct tCase
    {
        const char* effect;
        uint32_t flags;
        tZQSnd::tState prepared;
        const char* report;
    };
    const tCase cases[] = {
        {"BAD", 0, tZQSnd::INTERRUPTED, "Decoder failed to initialise"},
        {"MISSING", 0, tZQSnd::INTERRUPTED, "Failed to open file Sound/missing.ogg"},
        {"EMPTY", tZQSnd::FLAG_REPEAT, tZQSnd::READY, nullptr},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.effect);
        m_Reports.clear();
        tZQSnd_IHandle* handle = Claim(c.effect, c.flags);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Prepare(handle), c.prepared);
        if (c.report)
            EXPECT_TRUE(Reported(c.report));
        if (c.prepared == tZQSnd::READY)
        {
            handle->Start();
            FramesUntilEnd(handle, 200);
            EXPECT_EQ(handle->GetState(), tZQSnd::FINISHED);
        }
        handle->Release();
        AudioPasses();
        EXPECT_EQ(ActiveHandles(), 0u);
    }
}

// Five dynamic blocks: a sixth on-demand sound gets none, is reported as a warning and ends INTERRUPTED without
// reading anything; the voices of one effect share its block, given back when the last of them ends.
TEST_F(NTSndVorbisTest, DynamicBlocksAreSharedLimitedAndGivenBack)
{
    std::string bank = "eid\n";
    for (int i = 0; i < 6; ++i)
        bank +=
            "effect OD" + std::to_string(i) + " type=OGG\nvar OGGFILE string=Sound/short_mono\nvar PRECACHE float=1\n";
    tZQSnd_Block* extra = LoadBank("Sound/OnDemand", bank);
    ASSERT_NE(extra, nullptr);

    // Two voices of one effect: one block.
    tZQSnd_IHandle* a = Claim("OD0");
    tZQSnd_IHandle* b = Claim("OD0");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Prepare(a), tZQSnd::READY);
    EXPECT_EQ(Prepare(b), tZQSnd::READY);
    tNTSnd_VorbisEffect* effect = VoiceOf(a)->GetEffect();
    EXPECT_EQ(effect->GetRefCount(), 2u);
    EXPECT_TRUE(m_pModule->IsDynamicMemBlock(effect->GetOGGData()));

    std::vector<tZQSnd_IHandle*> others;
    for (int i = 1; i < 5; ++i)
    {
        others.push_back(Claim(("OD" + std::to_string(i)).c_str()));
        EXPECT_EQ(Prepare(others.back()), tZQSnd::READY) << i;
    }
    m_Reports.clear();
    tZQSnd_IHandle* sixth = Claim("OD5");
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(Prepare(sixth), tZQSnd::INTERRUPTED);
    EXPECT_TRUE(Reported("OUT OF PREALLOCATED DYNAMIC BLOCKS"));
    EXPECT_FALSE(Reported("8;"));
    sixth->Release();

    // One voice of OD0 ending keeps the block for the other.
    a->Release();
    AudioPasses();
    EXPECT_EQ(effect->GetRefCount(), 1u);
    EXPECT_NE(effect->GetOGGData(), nullptr);
    b->Start();
    const std::vector<int16_t> want = Decoded("short_mono.ogg");
    m_Output.Clear();
    FramesUntilEnd(b, FramesFor(want.size()) + 10);
    EXPECT_EQ(b->GetState(), tZQSnd::FINISHED);
    EXPECT_EQ(FirstDifference(m_Output.Channel(0), want, want.size()), -1);
    b->Release();
    AudioPasses();
    EXPECT_EQ(effect->GetOGGData(), nullptr);

    // Its block is free again: the sixth effect now gets one.
    tZQSnd_IHandle* retry = Claim("OD5");
    EXPECT_EQ(Prepare(retry), tZQSnd::READY);
    retry->Release();
    for (tZQSnd_IHandle* h : others)
        h->Release();
    AudioPasses();
    EXPECT_EQ(ActiveHandles(), 0u);
}

// Releasing a bank while its sounds play stops them, gives their blocks back to the pools (not to the heap) and
// leaves no voice pointing at the deleted effect; the pools serve the next bank.
TEST_F(NTSndVorbisTest, ReleasingABankStopsItsVoicesAndGivesTheirBlocksBack)
{
    m_pSnd->InitialisePreallocatedMemory(1, 128 * 1024);
    std::string bank = "eid\n";
    for (int i = 0; i < 5; ++i)
        bank +=
            "effect OD" + std::to_string(i) + " type=OGG\nvar OGGFILE string=Sound/short_mono\nvar PRECACHE float=1\n";
    bank += "effect PC type=OGG\nvar OGGFILE string=Sound/long_mono\nvar STREAMED float=1\nvar PRECACHE float=1\n";
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        tZQSnd_Block* block = LoadBank("Sound/Round" + std::to_string(round), bank);
        ASSERT_NE(block, nullptr);
        std::vector<tZQSnd_IHandle*> handles;
        for (int i = 0; i < 5; ++i)
            handles.push_back(Play(("OD" + std::to_string(i)).c_str(), tZQSnd::FLAG_REPEAT));
        handles.push_back(Play("PC", tZQSnd::FLAG_REPEAT));
        for (tZQSnd_IHandle* h : handles)
            ASSERT_NE(h, nullptr);
        Frames(3);
        // The pre-cached effect's rest is in the stream block by now.
        EXPECT_TRUE(m_pModule->IsPreallocatedStreamBlock(VoiceOf(handles.back())->GetEffect()->GetOGGData()));
        std::vector<tNTSnd_VorbisHandle*> voices;
        for (tZQSnd_IHandle* h : handles)
            voices.push_back(VoiceOf(h));
        Unload(block);
        for (tNTSnd_VorbisHandle* v : voices)
        {
            EXPECT_EQ(v->GetEffect(), nullptr);
            EXPECT_EQ(v->GetState(), tZQSnd::INTERRUPTED);
        }
        Frames(2);
        EXPECT_EQ(ActiveHandles(), 0u);
    }
}

// Two voices of a pre-cached effect share its stream block: stopping one leaves the other playing the whole file.
TEST_F(NTSndVorbisTest, StoppingOneVoiceOfAPreCachedEffectKeepsTheSharedBlock)
{
    m_pSnd->InitialisePreallocatedMemory(1, 128 * 1024);
    const std::vector<int16_t> want = Decoded("long_mono.ogg");
    tZQSnd_IHandle* first = Play("PRECACHED");
    ASSERT_NE(first, nullptr);
    Frames(2);
    tNTSnd_VorbisEffect* effect = VoiceOf(first)->GetEffect();
    ASSERT_TRUE(effect->GetLoadedRestOfFile());
    void* block = effect->GetOGGData();

    m_Output.Clear();
    tZQSnd_IHandle* second = Play("PRECACHED");
    ASSERT_NE(second, nullptr);
    first->Stop(0);
    first->Release();
    EXPECT_EQ(effect->GetOGGData(), block);
    FramesUntilEnd(second, FramesFor(want.size()) + 10);
    EXPECT_EQ(second->GetState(), tZQSnd::FINISHED);
    EXPECT_EQ(FirstDifference(m_Output.Channel(0), want, want.size()), -1);
    second->Release();
    AudioPasses();
    // The last voice gave the block back; the head is the effect's data again.
    EXPECT_FALSE(effect->GetLoadedRestOfFile());
    EXPECT_FALSE(m_pModule->IsPreallocatedStreamBlock(effect->GetOGGData()));
}

// A pre-cached file that does not fit the stream block (or finds none) is refused instead of overrunning it; the
// effect keeps its head.
TEST_F(NTSndVorbisTest, PreCachedFileTooBigForTheStreamBlockIsRefused)
{
    for (uint32_t size : {0u, 60u * 1024})
    {
        SCOPED_TRACE(size);
        if (size)
            m_pSnd->InitialisePreallocatedMemory(1, size);
        tZQSnd_IHandle* handle = Play("PRECACHED");
        ASSERT_NE(handle, nullptr);
        tNTSnd_VorbisEffect* effect = VoiceOf(handle)->GetEffect();
        Frames(1);
        EXPECT_EQ(handle->GetState(), tZQSnd::INTERRUPTED);
        EXPECT_EQ(effect->GetOGGData(), effect->GetHeadData());
        EXPECT_FALSE(effect->GetLoadedRestOfFile());
        handle->Release();
        AudioPasses();
    }
}

// A voice taken by the mixer for an acquirer of higher priority stops its sound (INTERRUPTED, also a loop with an
// end section); the handle never touches the voice again, and goes back to the pool on release.
TEST_F(NTSndVorbisTest, VoiceTakenByTheMixerStopsTheSound)
{
    tZQSnd_IHandle* handle = Play("ENDONLY", tZQSnd::FLAG_REPEAT);
    ASSERT_NE(handle, nullptr);
    AXVPB* taken = VoiceOf(handle)->GetChannelBuffer(0).m_Voice;
    std::vector<AXVPB*> others;
    while (AXVPB* v = AXAcquireVoice(15, nullptr, nullptr))
        others.push_back(v);
    AXVPB* higher = AXAcquireVoice(20, nullptr, this);
    EXPECT_EQ(higher, taken);
    EXPECT_EQ(handle->GetState(), tZQSnd::INTERRUPTED);
    EXPECT_EQ(VoiceOf(handle)->GetChannelBuffer(0).m_Voice, nullptr);
    handle->Release();
    AudioPasses();
    EXPECT_EQ(ActiveHandles(), 0u);
    // The new holder keeps the voice.
    EXPECT_EQ(higher->userContext, this);
    EXPECT_EQ(higher->priority, 20u);
    AXFreeVoice(higher);
    for (AXVPB* v : others)
        AXFreeVoice(v);
}

// The length comes from the OGGLENGTHMS variable, the fraction dropped; without it the length is unknown (-1).
TEST_F(NTSndVorbisTest, DataLengthComesFromTheEffectVariable)
{
    tZQSnd_IHandle* with = Claim("LENGTH");
    tZQSnd_IHandle* without = Claim("SHORT");
    ASSERT_TRUE(with && without);
    EXPECT_EQ(VoiceOf(with)->GetDataLengthMS(), 187);
    EXPECT_EQ(VoiceOf(without)->GetDataLengthMS(), -1);
    with->Release();
    without->Release();
    AudioPasses();
}
