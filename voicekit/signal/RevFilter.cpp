/*
 * Adds reverberation by passing each input block, sample by sample, through an stk::JCRev at an
 * effect mix of 0.2. Process takes the current reverb time first, so a preset change is heard from
 * the next block on.
 */
#include "voicekit/signal/RevFilter.h"

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/stk/JCRev.h"

namespace Tivrel::SignalProcessing
{

RevFilter::RevFilter(SignalBlockPusherIF& input) : Effect(input)
{
    SetName("Reverb");
    // Must precede the construction of the reverb, which scales its delay lengths by this static
    // rate.
    stk::Stk::setSampleRate(static_cast<float>(input.SampleRate()));
    m_pReverb = ZR_NEW(stk::JCRev, m_fReverbTime);
    FillParams();
}

RevFilter::~RevFilter()
{
    Foundation::ZR_DELETE(m_pReverb);
}

Effect* RevFilter::CreateInstance(SignalBlockPusherIF& input)
{
    return ZR_NEW(RevFilter, input);
}

void RevFilter::FillParams()
{
    CreatePresets(3);
    // ReverbTime is the time in seconds in which the tail falls by 60 dB.
    AddPreset("Bathroom", {{"ReverbTime", 0.2f, 0.0f, 10.0f}});
    AddPreset("Room", {{"ReverbTime", 1.0f, 0.0f, 10.0f}});
    AddPreset("Hall", {{"ReverbTime", 2.0f, 0.0f, 10.0f}});
    MakeFirstPresetCurrent();
}

void RevFilter::Process()
{
    m_fReverbTime = CurrentValue(0, m_fReverbTime);
    if (m_pReverb != nullptr) {
        m_pReverb->setT60(m_fReverbTime); // every block: the comb gains follow the preset
        m_pReverb->setEffectMix(0.2f);
        const TivArray<float>& in = m_rPusher.AcqBlock();
        TivArray<float>& out = OutputBlock();
        const uint32_t n = BlockSamples();
        // The reverb has two output channels; the argument 0 returns the first for this mono
        // block.
        for (uint32_t i = 0; i < n; ++i)
            out[i] = m_pReverb->tick(in[i], 0);
    }
    Finish();
}

} // namespace Tivrel::SignalProcessing
