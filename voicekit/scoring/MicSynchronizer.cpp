/*
 * Builds and runs a pull chain in which each stage holds a reference to the one before it, from
 * the synchronizer over the source sinks to two sinks on the same switcher. Construction therefore
 * goes from source to sink and stops at the first stage that cannot be made, leaving the later
 * pointers null, and destruction goes the other way. Start arms a one-time alignment of the
 * sources, which FrameProcess carries out before it drives the synchronizer.
 */
#include "voicekit/scoring/MicSynchronizer.h"

#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/FilterSwitcher.h"
#include "voicekit/signal/KaraokeEngineStatics.h"

namespace Tivrel::VoiceMelodyScoring
{

using namespace SignalProcessing;
using Foundation::ZR_DELETE;

MicSynchronizer::MicSynchronizer()
{
    const float interval = KaraokeEngineStatics::s_fMaxFrameInterval;
    // Enough samples for the longest frame interval; adding 0.5 before truncating rounds to the
    // nearest whole sample.
    const uint32_t ring = Foundation::TruncateToUInt32(16000.0 * interval + 0.5);
    m_pSynchronizer = ZR_NEW(Synchronizer, m_oSources, 160, ring, 16000, E_SAMPLE_SYNC_MODE);
    if (m_pSynchronizer != nullptr) {
        const uint16_t inputRate = KaraokeEngineStatics::s_iInputSampleRate;
        const float r = static_cast<float>(inputRate) / static_cast<float>(m_pSynchronizer->SampleRate());
        // Scales the block by the rate ratio so that it lasts equally long: at an input rate of
        // 48000 a block of 160 becomes 3 x 160 = 480.
        const int32_t block =
            Foundation::TruncateToInt32(r * static_cast<float>(m_pSynchronizer->OutputBlockLength()));
        m_pUpsampler = ZR_NEW(UpsamplerStream, *m_pSynchronizer, inputRate, static_cast<uint16_t>(block));
    }
    if (m_pUpsampler != nullptr)
        m_pMasterGain = ZR_NEW(GainFilter, *m_pUpsampler, 1.0f);
    FilterSwitcher* switcher = m_pMasterGain != nullptr ? ZR_NEW(FilterSwitcher, *m_pMasterGain) : nullptr;
    SetFilterSwitcher(switcher);
    if (switcher != nullptr) {
        const uint32_t capacity =
            Foundation::TruncateToUInt32(interval * static_cast<float>(switcher->SampleRate()) + 0.5);
        m_pLeftSink =
            ZR_NEW(BufferSink, *switcher, capacity, Foundation::TivString("MicSynchronizerOutputLeftBufferSink"));
        m_pRightSink =
            ZR_NEW(BufferSink, *switcher, capacity, Foundation::TivString("MicSynchronizerOutputRightBufferSink"));
    }
    SetEffectHolderName("Microphone Master");
    SetVisibility(0);
}

MicSynchronizer::~MicSynchronizer()
{
    ZR_DELETE(m_pRightSink);
    ZR_DELETE(m_pLeftSink);
    if (m_pEffect != nullptr) {
        // The switcher has to let go of the effect before it is deleted, or it would keep a
        // dangling filter.
        if (m_pSwitcher != nullptr)
            m_pSwitcher->SetFilter(nullptr);
        ZR_DELETE(m_pEffect);
    }
    FilterSwitcher* switcher = m_pSwitcher;
    ZR_DELETE(switcher);
    // Clears the pointer held by the base class, whose destructor runs after this one.
    SetFilterSwitcher(nullptr);
    ZR_DELETE(m_pMasterGain);
    ZR_DELETE(m_pUpsampler);
    ZR_DELETE(m_pSynchronizer);
}

uint32_t MicSynchronizer::AddSource(BufferSink& sink)
{
    // The sink is listed even when there is no synchronizer and an error is returned. Duplicates
    // are not checked.
    m_oSources.PushBack(&sink);
    if (m_pSynchronizer == nullptr)
        return VMS_ERR_NULL_POINTER;
    m_pSynchronizer->AddSource(sink);
    return 0;
}

uint32_t MicSynchronizer::RemoveSource(BufferSink* const& sink)
{
    for (auto it = m_oSources.Begin(); !it.IsNull(); it.Next()) {
        if (*it.GetElement() == sink) {
            if (m_pSynchronizer != nullptr)
                m_pSynchronizer->RemoveSource(sink);
            m_oSources.Remove(sink);
            // Leaves at once, because the iterator must not be used after its list has changed.
            return 0;
        }
    }
    return VMS_ERR_FUNC_INVALID_PARAMETER;
}

void MicSynchronizer::SetMasterVolume(float gain)
{
    if (m_pMasterGain != nullptr)
        m_pMasterGain->SetGain(gain);
}

uint32_t MicSynchronizer::FrameProcess()
{
    if (KaraokeEngineStatics::GetEngineState() != E_STARTED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STARTED;
    // Sinks that began at different times hold unequal amounts, say 300 and 40 samples; emptying
    // both in the same frame drops that head start. With no sources the condition holds at once,
    // so a source added later is not waited for. The synchronizer also runs in the waiting frames.
    if (m_bFirstFrame != 0) {
        bool allHaveData = true;
        for (auto it = m_oSources.Begin(); !it.IsNull(); it.Next())
            if ((*it.GetElement())->GetAvailableDataLength() == 0)
                allHaveData = false;
        if (allHaveData) {
            m_bFirstFrame = 0;
            for (auto it = m_oSources.Begin(); !it.IsNull(); it.Next())
                (*it.GetElement())->ClearBuffer();
        }
    }
    if (m_pSynchronizer != nullptr)
        m_pSynchronizer->DoOnFrame();
    return 0;
}

uint32_t MicSynchronizer::Start()
{
    // Each Start aligns the sources afresh; Resume leaves the flag alone and so keeps the existing
    // alignment.
    m_bFirstFrame = 1;
    return m_pSynchronizer != nullptr ? vmsConvertError(m_pSynchronizer->StartAutoSampling()) : VMS_ERR_NULL_POINTER;
}

uint32_t MicSynchronizer::Stop()
{
    return m_pSynchronizer != nullptr ? vmsConvertError(m_pSynchronizer->StopAutoSampling()) : VMS_ERR_NULL_POINTER;
}

uint32_t MicSynchronizer::Pause()
{
    return m_pSynchronizer != nullptr ? vmsConvertError(m_pSynchronizer->PauseAutoSampling()) : VMS_ERR_NULL_POINTER;
}

uint32_t MicSynchronizer::Resume()
{
    return m_pSynchronizer != nullptr ? vmsConvertError(m_pSynchronizer->ResumeAutoSampling())
                                      : VMS_ERR_NULL_POINTER;
}

void MicSynchronizer::ClearBuffers()
{
    if (m_pLeftSink != nullptr)
        m_pLeftSink->ClearBuffer();
    if (m_pRightSink != nullptr)
        m_pRightSink->ClearBuffer();
}

} // namespace Tivrel::VoiceMelodyScoring
