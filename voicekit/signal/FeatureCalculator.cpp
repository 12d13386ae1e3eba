/*
 * Builds one player's signal graph and answers for its pitch, energy and audio. The source feeds
 * three branches: an adapter with two pitch calculators, an energy calculator, and a voice chain
 * of compressor, gain and effect switcher that ends in the voice sink; a further sink takes the
 * source directly. StartReading only leaves a request, which the next FrameProcess carries out
 * before running the source and telling the scorer. Parts that could not be allocated stay null,
 * and the getters then return zero, null or an empty block.
 */
#include "voicekit/signal/FeatureCalculator.h"

#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/BufferSource.h"
#include "voicekit/signal/DrvMicrophone.h"
#include "voicekit/signal/FilterSwitcher.h"
#include "voicekit/signal/KaraokeEngineStatics.h"
#include "voicekit/signal/MicrophoneDriver.h"

#include <cstdio>

namespace Tivrel::VoiceMelodyScoring
{

using namespace SignalProcessing;
using Foundation::ZR_DELETE;

const char* const s_sCompressorPreset = "Compressor Test";

namespace
{

// Samples of the longest frame at the rate, as the buffers are sized.
uint32_t FrameIntervalSamples(uint32_t rate)
{
    // Adding 0.5 before truncating rounds to the nearest sample: 533.6 becomes 534 and 533.3
    // becomes 533.
    return Foundation::TruncateToUInt32(KaraokeEngineStatics::s_fMaxFrameInterval * static_cast<float>(rate) + 0.5);
}

} // namespace

uint32_t FeatureCalculator::StartReading()
{
    m_iState |= kStateReading;
    // Sampling does not begin here; FrameProcess picks the request up.
    m_bStartRequest = 1;
    return 0;
}

uint32_t FeatureCalculator::StopReading()
{
    // The bit must be cleared first, because TryToChangeSamplingState stops the source only when
    // nobody wants it. If stopping fails the bit is set again, so the state still matches the
    // running source.
    m_iState &= ~kStateReading;
    const uint32_t result = TryToChangeSamplingState(false);
    if (result != 0)
        m_iState |= kStateReading;
    return result;
}

void FeatureCalculator::NotifyFrameUpdate()
{
    // The scorer hears of frames only while reading; a source kept running for evaluation alone
    // does not reach it.
    if (IsReading() && m_pMelodyScorer != nullptr)
        m_pMelodyScorer->OnFrameUpdate();
}

void FeatureCalculator::SetComputeMode(zrComputeMode mode)
{
    m_eComputeMode = mode;
    UpdateComputeStatus();
}

FeatureCalculatorSpl::FeatureCalculatorSpl(int8_t microphone, uint16_t sampleRate)
    : FeatureCalculatorSpl(microphone, sampleRate, true)
{
}

FeatureCalculatorSpl::FeatureCalculatorSpl(int8_t microphone, uint16_t sampleRate, bool build)
    : m_iMicrophone(microphone), m_iSampleRate(sampleRate)
{
    // A deriving class with its own CreateSource passes false and builds the tree itself, since a
    // virtual call made from this constructor would reach this class's version.
    if (!build)
        return;
    const int32_t number = microphone + 1; // the name keeps the value given, whatever slot the source takes
    BuildSplTree();
    NameHolder(number);
}

FeatureCalculatorSpl::~FeatureCalculatorSpl()
{
    DestroySplTree();
}

void FeatureCalculatorSpl::NameHolder(int32_t number)
{
    // Microphone 0 gives "Player1" with visibility 1.
    char name[32];
    std::snprintf(name, sizeof(name), "Player%d", static_cast<int>(number));
    SetEffectHolderName(name);
    SetVisibility(static_cast<uint32_t>(number));
}

Microphone* FeatureCalculatorSpl::CreateSource()
{
    const uint32_t ring = Foundation::TruncateToUInt32(16000.0 * KaraokeEngineStatics::s_fMaxFrameInterval + 0.5);
    int32_t connected = 0;
    for (int8_t slot = 0; slot < Driver::MicrophoneDriver::GetMaxNumberOfDevices(); ++slot) {
        if (Driver::MicrophoneDriver::IsConnected(slot)) {
            ++connected;
            // m_iMicrophone arrives as a position among the connected microphones and becomes a
            // slot: with slots 0 and 2 connected, position 1 becomes slot 2. The break matters,
            // because after 2 is stored a third connected slot would match 2 + 1 and replace it.
            // With too few microphones connected, the given number is used as the slot.
            if (connected == m_iMicrophone + 1) {
                m_iMicrophone = slot;
                break;
            }
        }
    }
    auto* source = ZR_NEW(DrvMicrophone, m_iMicrophone, 160, ring, 16000, E_SAMPLE_SYNC_MODE,
                          KaraokeEngineStatics::GetGenerateSilencePolicy());
    // The source is kept even when the device is not open, so that ReOpen can try again later.
    if (source != nullptr && source->IsOpen())
        m_iState |= kStateOpen;
    return source;
}

void FeatureCalculatorSpl::BuildSplTree()
{
    // Each node below is built only when the one it reads from exists, so a failed allocation ends
    // its own branch and leaves the others working.
    m_pSignalSource = CreateSource();
    if (m_pSignalSource == nullptr)
        return; // the kit allocator failed: no graph, and every getter below copes
    Microphone& source = *m_pSignalSource;
    m_pAdapter = ZR_NEW(PushBufferAdapter, source, I_YIN_BLOCK_SIZE, I_PUSH_BUFFER_HOP);
    if (m_pAdapter != nullptr) {
        m_pPitchCalculator0 = ZR_NEW(PitchCalculator, *m_pAdapter, ZR_PITCH_MODE_TWO_LAGS);
        m_pPitchCalculator1 = ZR_NEW(PitchCalculator, *m_pAdapter, ZR_PITCH_MODE_WHOLE_BLOCK);
    }
    // Only a starting value: UpdateComputeStatus at the end chooses again from the compute mode.
    m_pCurrentPitchCalculator = m_pPitchCalculator0;
    m_pEnergyCalculator = ZR_NEW(EnergyCalculator, source);
    m_pCompressor = ZR_NEW(CompressorFilter, source);
    if (m_pCompressor != nullptr) {
        m_pCompressor->SetPreset(s_sCompressorPreset);
        m_pGainFilter = ZR_NEW(GainFilter, *m_pCompressor, 1.0f);
    }
    if (m_pGainFilter != nullptr) {
        FilterSwitcher* switcher = ZR_NEW(FilterSwitcher, *m_pGainFilter);
        SetFilterSwitcher(switcher);
        // Reads behind the switcher, so this sink holds the voice after compressor, gain and
        // effect.
        if (switcher != nullptr)
            m_pVoiceSink = ZR_NEW(BufferSink, *switcher, FrameIntervalSamples(switcher->SampleRate()),
                                  Foundation::TivString("MicBufferSink"));
    }
    // Reads the source itself, so this sink holds the voice without any of that processing.
    m_pOutputSink = ZR_NEW(BufferSink, source, FrameIntervalSamples(source.SampleRate()),
                           Foundation::TivString("OutputMicBufferSink"));
    // Comes last because it switches nodes on and off and skips those that are still null.
    UpdateComputeStatus();
}

void FeatureCalculatorSpl::DestroySplTree()
{
    // Nodes hold references to the nodes they read from, so the tree is taken down from the sinks
    // towards the source, which goes last.
    ZR_DELETE(m_pOutputSink);
    ZR_DELETE(m_pVoiceSink);
    if (m_pEffect != nullptr) {
        // The effect reads from the switcher's pusher and the switcher points to the effect, so it
        // is taken out of the slot and deleted while the switcher still exists.
        if (m_pSwitcher != nullptr)
            m_pSwitcher->SetFilter(nullptr);
        ZR_DELETE(m_pEffect);
    }
    FilterSwitcher* switcher = m_pSwitcher;
    ZR_DELETE(switcher);
    SetFilterSwitcher(nullptr);
    ZR_DELETE(m_pGainFilter);
    ZR_DELETE(m_pCompressor);
    ZR_DELETE(m_pEnergyCalculator);
    // This pointer owns nothing; it is one of the two calculators deleted next.
    m_pCurrentPitchCalculator = nullptr;
    ZR_DELETE(m_pPitchCalculator0);
    ZR_DELETE(m_pPitchCalculator1);
    ZR_DELETE(m_pAdapter);
    ZR_DELETE(m_pSignalSource);
}

uint32_t FeatureCalculatorSpl::FrameProcess()
{
    if (m_bStartRequest != 0) {
        // Does nothing when neither reading nor evaluating is on any more, for example after a
        // StopReading in the same frame. The request is used up whatever the result.
        TryToChangeSamplingState(true);
        m_bStartRequest = 0;
    }
    if (m_pSignalSource != nullptr)
        m_pSignalSource->DoOnFrame();
    // Comes after the source has run, so the scorer sees the values of this frame.
    NotifyFrameUpdate();
    return 0;
}

uint32_t FeatureCalculatorSpl::ReOpen()
{
    if (m_pSignalSource == nullptr)
        return VMS_ERR_NULL_POINTER;
    const uint32_t result = vmsConvertError(static_cast<DrvMicrophone*>(m_pSignalSource)->ReOpen());
    // Checked apart from the result: the device may be open although starting to sample failed.
    if (m_pSignalSource->IsOpen())
        m_iState |= kStateOpen;
    return result;
}

bool FeatureCalculatorSpl::IsOpen()
{
    // This only ever clears the bit. A device that comes back counts as open again once ReOpen has
    // set it. With a microphone source the question can also stop sampling, when the device is
    // gone.
    if (m_pSignalSource == nullptr || !m_pSignalSource->IsOpen())
        m_iState &= ~kStateOpen;
    return (m_iState & kStateOpen) != 0;
}

uint32_t FeatureCalculatorSpl::SampleRate()
{
    return m_pSignalSource != nullptr ? m_pSignalSource->SampleRate() : 0;
}

uint32_t FeatureCalculatorSpl::BlockLength()
{
    return m_pSignalSource != nullptr ? m_pSignalSource->OutputBlockLength() : 0;
}

const TivArray<float>& FeatureCalculatorSpl::GetLastAudioBlock()
{
    // The function returns a reference, so the empty block has to outlive the call.
    static const TivArray<float> s_oEmpty(0);
    return m_pSignalSource != nullptr ? m_pSignalSource->AcqBlock() : s_oEmpty;
}

TivDate FeatureCalculatorSpl::GetDate()
{
    return m_pSignalSource != nullptr ? m_pSignalSource->AcqDate() : TivDate::ZeroTime;
}

float FeatureCalculatorSpl::GetGain()
{
    return m_pGainFilter != nullptr ? m_pGainFilter->GetGain() : 0.0f;
}

void FeatureCalculatorSpl::SetGain(float gain)
{
    if (m_pGainFilter != nullptr)
        m_pGainFilter->SetGain(gain);
}

uint32_t FeatureCalculatorSpl::GetAvailableOutputDataLength()
{
    return m_pOutputSink != nullptr ? m_pOutputSink->GetAvailableDataLength() : 0;
}

int16_t* FeatureCalculatorSpl::GetAvailableOutputData()
{
    return m_pOutputSink != nullptr ? m_pOutputSink->GetAvailableIntData() : nullptr;
}

uint32_t FeatureCalculatorSpl::GetAvailableDataLength()
{
    return m_pVoiceSink != nullptr ? m_pVoiceSink->GetAvailableDataLength() : 0;
}

TivArray<float>* FeatureCalculatorSpl::GetAvailableData()
{
    return m_pVoiceSink != nullptr ? m_pVoiceSink->GetAvailableData() : nullptr;
}

int16_t* FeatureCalculatorSpl::GetAvailableIntData()
{
    return m_pVoiceSink != nullptr ? m_pVoiceSink->GetAvailableIntData() : nullptr;
}

void FeatureCalculatorSpl::ClearAudioBuffers()
{
    // For a microphone source this empties the ring and resets the driver; the sinks keep their
    // own data and are cleared separately.
    if (m_pSignalSource != nullptr)
        m_pSignalSource->FlushBuffer();
    if (m_pVoiceSink != nullptr)
        m_pVoiceSink->ClearBuffer();
    if (m_pOutputSink != nullptr)
        m_pOutputSink->ClearBuffer();
}

// The pitch values need a current pitch calculator (compute modes 0 and 1); without one they read 0.0.
float FeatureCalculatorSpl::Pitch()
{
    return m_pCurrentPitchCalculator != nullptr ? m_pCurrentPitchCalculator->Pitch() : 0.0f;
}

float FeatureCalculatorSpl::PitchQuality()
{
    return m_pCurrentPitchCalculator != nullptr ? m_pCurrentPitchCalculator->Quality() : 0.0f;
}

float FeatureCalculatorSpl::PitchEnergy()
{
    return m_pCurrentPitchCalculator != nullptr ? m_pCurrentPitchCalculator->Energy() : 0.0f;
}

float FeatureCalculatorSpl::Gain()
{
    // This is the current pitch calculator's energy, not the factor of the gain filter, which
    // GetGain returns.
    return PitchEnergy();
}

float FeatureCalculatorSpl::Energy()
{
    // Does not depend on the compute mode, as UpdateComputeStatus keeps this calculator enabled in
    // each of them.
    return m_pEnergyCalculator != nullptr ? m_pEnergyCalculator->Energy() : 0.0f;
}

float FeatureCalculatorSpl::MaxValue()
{
    return m_pEnergyCalculator != nullptr ? m_pEnergyCalculator->MaxValue() : 0.0f;
}

uint32_t FeatureCalculatorSpl::MaxIndex()
{
    return m_pEnergyCalculator != nullptr ? m_pEnergyCalculator->MaxIndex() : 0;
}

uint32_t FeatureCalculatorSpl::TryToChangeSamplingState(bool start)
{
    if (m_pSignalSource == nullptr)
        return VMS_ERR_NULL_POINTER;
    // Reading and evaluating share one source, so it starts when either wants it and stops only
    // when neither does. Stopping the reading during an evaluation changes nothing here and
    // returns 0.
    const bool wanted = IsReading() || IsEvaluating();
    if (start) {
        if (!m_pSignalSource->IsSampling() && wanted)
            return vmsConvertError(m_pSignalSource->StartAutoSampling());
    } else {
        if (m_pSignalSource->IsSampling() && !wanted)
            return vmsConvertError(m_pSignalSource->StopAutoSampling());
    }
    return 0;
}

void FeatureCalculatorSpl::UpdateComputeStatus()
{
    // Takes null, since any node may have failed to allocate.
    auto enable = [](Processor* p, bool on) {
        if (p != nullptr)
            p->SetEnabled(on);
    };
    switch (m_eComputeMode) {
    case ZR_COMPUTE_PITCH_MODE_0:
        m_pCurrentPitchCalculator = m_pPitchCalculator0;
        enable(m_pPitchCalculator0, true);
        enable(m_pPitchCalculator1, false);
        break;
    case ZR_COMPUTE_PITCH_MODE_1:
        m_pCurrentPitchCalculator = m_pPitchCalculator1;
        enable(m_pPitchCalculator1, true);
        enable(m_pPitchCalculator0, false);
        break;
    default:
        // With no current calculator, the pitch getters return 0.0 instead of values left from an
        // earlier mode.
        m_pCurrentPitchCalculator = nullptr;
        enable(m_pPitchCalculator0, false);
        enable(m_pPitchCalculator1, false);
        break;
    }
    enable(m_pEnergyCalculator, true);
    enable(m_pGainFilter, true);
    enable(m_pVoiceSink, true);
}

// The base is told not to build, because during its constructor this class's CreateSource is out
// of reach and the buffers and length are not set yet.
FeatureCalculatorBufferSource::FeatureCalculatorBufferSource(uint8_t player, const int16_t** buffers, uint32_t length,
                                                             uint16_t sampleRate)
    : FeatureCalculatorSpl(static_cast<int8_t>(player), sampleRate, false), m_ppBuffers(buffers), m_iLength(length)
{
    BuildSplTree(); // now over this class's own source
    NameHolder(player + 1);
}

Microphone* FeatureCalculatorBufferSource::CreateSource()
{
    // Only the first buffer of the list is read; a null list gives the source null data.
    const int16_t* data = m_ppBuffers != nullptr ? m_ppBuffers[0] : nullptr;
    auto* source = ZR_NEW(BufferSource, data, m_iLength, m_iLength, m_iSampleRate, E_SAMPLE_SYNC_MODE);
    if (source != nullptr) {
        source->SetSourceBuffer(m_iLength, data);
        // No device can be missing here, so the source counts as open as soon as it exists.
        m_iState |= kStateOpen;
    }
    return source;
}

uint32_t FeatureCalculatorBufferSource::FrameProcess()
{
    if (m_bStartRequest != 0) {
        if (m_pSignalSource != nullptr)
            m_pSignalSource->StartAutoSampling();
        m_bStartRequest = 0;
    }
    if (m_pSignalSource != nullptr)
        m_pSignalSource->DoOnFrame();
    NotifyFrameUpdate();
    return 0;
}

} // namespace Tivrel::VoiceMelodyScoring
