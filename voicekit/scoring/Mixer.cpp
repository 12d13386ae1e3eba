/*
 * Mixes the microphone signal into two separate channels, left and right, and delivers each at the
 * output rate. Every channel is its own chain of synchronizer, effect switcher, gain, upsampler
 * and sink, and the microphone synchronizer's two sinks are attached as sources during
 * construction. FrameProcess drives both synchronizers while the engine is started, and the free
 * functions at the end interleave the two sinks into one stereo buffer. The microphone
 * synchronizer is not owned here, and its sinks must stay alive as long as they are mixed.
 */
#include "voicekit/scoring/Mixer.h"

#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/EffectFactory.h"
#include "voicekit/signal/KaraokeEngineStatics.h"

namespace Tivrel::VoiceMelodyScoring
{

using namespace SignalProcessing;
using Foundation::ZR_DELETE;

Mixer::Mixer(MicSynchronizer* sync, uint16_t outputRate) : m_pMicSynchronizer(sync), m_iOutputRate(outputRate)
{
    Create();
    SetVisibility(0);
    SetEffectHolderName("Master Out");
}

Mixer::~Mixer()
{
    DestroyChannel(m_aChannels[1]);
    DestroyChannel(m_aChannels[0]);
}

// Each stage takes a reference to the one before, so building stops at the first that cannot be
// made. The later pointers then stay unset, which is why the other methods test them before use.
void Mixer::BuildChannel(Channel& channel, const char* sinkName)
{
    const uint16_t inputRate = KaraokeEngineStatics::s_iInputSampleRate;
    const float interval = KaraokeEngineStatics::s_fMaxFrameInterval;
    const uint32_t ring = Foundation::TruncateToUInt32(static_cast<float>(inputRate) * interval + 0.5);
    channel.synchronizer = ZR_NEW(Synchronizer, channel.sources, KaraokeEngineStatics::GetMicUpsampledOutputBlockLength(),
                                  ring, inputRate, E_SAMPLE_SYNC_MODE);
    if (channel.synchronizer == nullptr)
        return;
    channel.switcher = ZR_NEW(FilterSwitcher, *channel.synchronizer);
    if (channel.switcher == nullptr)
        return;
    channel.gain = ZR_NEW(GainFilter, *channel.switcher, 1.0f);
    if (channel.gain == nullptr)
        return;
    const float q = static_cast<float>(m_iOutputRate) / static_cast<float>(inputRate);
    // Keeps the block's duration across the rate change: from 24000 to 48000, a block of 240
    // becomes 480.
    const int32_t block = Foundation::TruncateToInt32(q * static_cast<float>(channel.gain->OutputBlockLength()));
    channel.upsampler = ZR_NEW(UpsamplerStream, *channel.gain, m_iOutputRate, static_cast<uint16_t>(block));
    if (channel.upsampler == nullptr)
        return;
    const uint32_t capacity = Foundation::TruncateToUInt32(static_cast<float>(m_iOutputRate) * interval + 0.5);
    channel.sink = ZR_NEW(BufferSink, *channel.upsampler, capacity, Foundation::TivString(sinkName));
}

// Runs against the build order, so no stage outlives one it reads from. The effect goes before the
// switcher, since it was created on the switcher's pusher, and only after the switcher has
// released it.
void Mixer::DestroyChannel(Channel& channel)
{
    ZR_DELETE(channel.sink);
    ZR_DELETE(channel.upsampler);
    ZR_DELETE(channel.gain);
    if (channel.switcher != nullptr)
        channel.switcher->SetFilter(nullptr);
    ZR_DELETE(channel.effect);
    ZR_DELETE(channel.switcher);
    ZR_DELETE(channel.synchronizer);
}

// Returns 0 even if a channel could not be completed; that shows only in its null pointers.
uint32_t Mixer::Create()
{
    BuildChannel(m_aChannels[0], "MixerLeftChannelOutputBufferSink");
    BuildChannel(m_aChannels[1], "MixerRightChannelOutputBufferSink");
    AddMicSynchronizer();
    return 0;
}

uint32_t Mixer::AddMicSynchronizer()
{
    if (m_pMicSynchronizer != nullptr) {
        if (BufferSink* left = m_pMicSynchronizer->GetLeftDataBuffer())
            AddLeftChannelSource(*left);
        if (BufferSink* right = m_pMicSynchronizer->GetRightDataBuffer())
            AddRightChannelSource(*right);
    }
    return 0;
}

void Mixer::AddLeftChannelSource(BufferSink& sink)
{
    // Listed even without a synchronizer, in which case nothing reads the sink.
    m_aChannels[0].sources.PushBack(&sink);
    if (m_aChannels[0].synchronizer != nullptr)
        m_aChannels[0].synchronizer->AddSource(sink);
}

void Mixer::AddRightChannelSource(BufferSink& sink)
{
    m_aChannels[1].sources.PushBack(&sink);
    if (m_aChannels[1].synchronizer != nullptr)
        m_aChannels[1].synchronizer->AddSource(sink);
}

uint32_t Mixer::FrameProcess()
{
    if (KaraokeEngineStatics::GetEngineState() != E_STARTED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STARTED;
    for (Channel& channel : m_aChannels)
        if (channel.synchronizer != nullptr)
            channel.synchronizer->DoOnFrame();
    return 0;
}

void Mixer::SetMicrophoneMasterVolume(float gain)
{
    if (m_pMicSynchronizer != nullptr)
        m_pMicSynchronizer->SetMasterVolume(gain);
}

// Both synchronizers are checked before either is touched, so a missing one changes nothing. If
// the left operation fails the right is not tried; if the right fails, the left has already
// changed state and is not put back.
template <class Operation> uint32_t Mixer::BothChannels(Operation operation)
{
    if (m_aChannels[0].synchronizer == nullptr || m_aChannels[1].synchronizer == nullptr)
        return VMS_ERR_NULL_POINTER;
    const uint32_t left = vmsConvertError(operation(*m_aChannels[0].synchronizer));
    if (left != 0)
        return left;
    return vmsConvertError(operation(*m_aChannels[1].synchronizer));
}

uint32_t Mixer::Start()
{
    return BothChannels([](Synchronizer& s) { return s.StartAutoSampling(); });
}

uint32_t Mixer::Stop()
{
    return BothChannels([](Synchronizer& s) { return s.StopAutoSampling(); });
}

uint32_t Mixer::Pause()
{
    return BothChannels([](Synchronizer& s) { return s.PauseAutoSampling(); });
}

uint32_t Mixer::Resume()
{
    return BothChannels([](Synchronizer& s) { return s.ResumeAutoSampling(); });
}

void Mixer::ClearBuffers()
{
    for (Channel& channel : m_aChannels)
        if (channel.sink != nullptr)
            channel.sink->ClearBuffer();
}

void Mixer::SetMicInputDataLength(uint32_t n)
{
    for (Channel& channel : m_aChannels)
        if (channel.synchronizer != nullptr)
            channel.synchronizer->SetMinInputDataLength(n);
}

// Each channel gets its own effect instance, built on its own switcher. The old one is detached
// before deletion so that the switcher never points at freed memory. A null name removes the
// effect; the closing SetFilter then counts on ZR_DELETE having nulled the pointer.
void Mixer::SetEffect(const char* name)
{
    m_oEffectName = name != nullptr ? name : "";
    for (Channel& channel : m_aChannels) {
        if (channel.switcher != nullptr)
            channel.switcher->SetFilter(nullptr);
        ZR_DELETE(channel.effect);
        if (name != nullptr && channel.switcher != nullptr) {
            if (EffectFactory* factory = EffectFactory::GetInstance())
                channel.effect = factory->CreateEffect(name, channel.switcher->GetFakePusher());
        }
        if (channel.switcher != nullptr)
            channel.switcher->SetFilter(channel.effect);
    }
}

Effect* Mixer::GetEffect()
{
    // The left channel's effect stands for both, as SetEffect gives the two channels the same one
    // by name.
    return m_aChannels[0].effect;
}

void Mixer::SetEffectPreset(const char* preset)
{
    if (GetEffect() == nullptr)
        return;
    for (Channel& channel : m_aChannels)
        if (channel.effect != nullptr)
            channel.effect->SetPreset(preset);
}

// Counts interleaved values, not stereo frames: 100 samples waiting on the left give 200. The
// right sink is not consulted.
uint32_t GetProcessedDataLength(const Mixer& mixer)
{
    const BufferSink* left = mixer.GetLeftDataBuffer();
    return left != nullptr ? 2 * left->GetAvailableDataLength() : 0;
}

// Fills the buffer left first and puts zeros where the right side is short: 3 left and 2 right
// samples give L0 R0 L1 R1 L2 0. The number written is not returned, so the caller has to take it
// from GetProcessedDataLength beforehand, limited by the capacity.
int16_t* TakeProcessedData(Mixer& mixer, int16_t* stereo, uint32_t capacity)
{
    uint32_t n = GetProcessedDataLength(mixer);
    if (n == 0 || stereo == nullptr)
        return stereo;
    BufferSink* leftSink = mixer.GetLeftDataBuffer();
    BufferSink* rightSink = mixer.GetRightDataBuffer();
    // Both lengths are taken before the data is fetched. The left sink cannot be null here, since
    // n would have been 0.
    const uint32_t leftCount = n / 2;
    const uint32_t rightCount = rightSink != nullptr ? rightSink->GetAvailableDataLength() : 0;
    const int16_t* left = leftSink->GetAvailableIntData();
    const int16_t* right = rightCount != 0 ? rightSink->GetAvailableIntData() : nullptr;
    if (n > capacity)
        n = capacity & ~1u;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t frame = j / 2;
        if ((j & 1u) == 0)
            stereo[j] = frame < leftCount ? left[frame] : 0;
        else
            stereo[j] = frame < rightCount ? right[frame] : 0;
    }
    return stereo;
}

} // namespace Tivrel::VoiceMelodyScoring
