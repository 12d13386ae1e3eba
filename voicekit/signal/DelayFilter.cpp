/*
 * Wraps an STK echo as an effect whose delay comes from the current preset. The delay is read
 * again at the start of each Process, so a preset change takes effect with the next block. Samples
 * then pass through the echo one at a time, and Finish closes the block.
 */
#include "voicekit/signal/DelayFilter.h"

#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/stk/Echo.h"

namespace Tivrel::SignalProcessing
{

DelayFilter::DelayFilter(SignalBlockPusherIF& input) : Effect(input)
{
    SetName("Delay");
    stk::Stk::setSampleRate(static_cast<float>(input.SampleRate()));
    // The longest delay is given in samples, so one second's worth equals the sample rate and the
    // 1000 ms preset just fits.
    m_pEcho = ZR_NEW(stk::Echo, input.SampleRate());
    SetDelay(m_fDelay);
    FillParams();
}

DelayFilter::~DelayFilter()
{
    Foundation::ZR_DELETE(m_pEcho);
}

Effect* DelayFilter::CreateInstance(SignalBlockPusherIF& input)
{
    return ZR_NEW(DelayFilter, input);
}

void DelayFilter::SetDelay(float milliseconds)
{
    m_fDelay = milliseconds;
    // At 44100 samples per second, 150 ms gives 6615 samples; a fraction is cut off.
    const float samples = static_cast<float>(SampleRate()) * milliseconds / 1000.0f;
    if (m_pEcho != nullptr)
        m_pEcho->setDelay(Foundation::TruncateToUInt32(samples));
}

uint32_t DelayFilter::GetDelaySamples() const
{
    return m_pEcho != nullptr ? m_pEcho->getDelay() : 0;
}

void DelayFilter::FillParams()
{
    CreatePresets(3);
    AddPreset("150ms", {{"Delay", 150.0f, 0.0f, 10.0f}});
    AddPreset("450ms", {{"Delay", 450.0f, 0.0f, 10.0f}});
    AddPreset("1000ms", {{"Delay", 1000.0f, 0.0f, 10.0f}});
    MakeFirstPresetCurrent();
}

void DelayFilter::Process()
{
    SetDelay(CurrentValue(0, m_fDelay));
    if (m_pEcho != nullptr) {
        m_pEcho->setEffectMix(0.5f);
        const TivArray<float>& in = m_rPusher.AcqBlock();
        TivArray<float>& out = OutputBlock();
        const uint32_t n = BlockSamples();
        for (uint32_t i = 0; i < n; ++i)
            out[i] = m_pEcho->tick(in[i]);
    }
    Finish();
}

} // namespace Tivrel::SignalProcessing
