/*
 * Shifts the voice's frequency by passing each input block, sample by sample, through an
 * stk::PitShift. The constructor builds the shifter and then the presets; after that, Process
 * takes the current shift once per block, fills the output block and ends with Finish, which it
 * calls even when there is no shifter.
 */
#include "voicekit/signal/PitchShiftFilter.h"

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/stk/PitShift.h"

namespace Tivrel::SignalProcessing
{

PitchShiftFilter::PitchShiftFilter(SignalBlockPusherIF& input) : Effect(input)
{
    SetName("PitchShift");
    // The rate is static, shared by the library's objects, and is set before the shifter is
    // constructed.
    stk::Stk::setSampleRate(static_cast<float>(input.SampleRate()));
    m_pPitShift = ZR_NEW(stk::PitShift);
    FillParams();
}

PitchShiftFilter::~PitchShiftFilter()
{
    Foundation::ZR_DELETE(m_pPitShift);
}

Effect* PitchShiftFilter::CreateInstance(SignalBlockPusherIF& input)
{
    return ZR_NEW(PitchShiftFilter, input);
}

void PitchShiftFilter::SetShift(float shift)
{
    m_fShift = shift;
    if (m_pPitShift != nullptr)
        m_pPitShift->setShift(shift);
}

void PitchShiftFilter::FillParams()
{
    CreatePresets(6);
    // Shift is a frequency ratio, not a number of semitones: 0.5 turns 440 Hz into 220 Hz, 2.0
    // into 880 Hz.
    AddPreset("-1 Octave", {{"Shift", 0.5f, -10.0f, 10.0f}});
    AddPreset("-1/2 Octave", {{"Shift", 0.75f, -10.0f, 10.0f}});
    AddPreset("-1/4 Octave", {{"Shift", 0.875f, -10.0f, 10.0f}});
    AddPreset("+1/4 Octave", {{"Shift", 1.25f, -10.0f, 10.0f}});
    AddPreset("+1/2 Octave", {{"Shift", 1.5f, -10.0f, 10.0f}});
    AddPreset("+1 Octave", {{"Shift", 2.0f, -10.0f, 10.0f}});
    MakeFirstPresetCurrent();
}

void PitchShiftFilter::Process()
{
    SetShift(CurrentValue(0, m_fShift));
    if (m_pPitShift != nullptr) {
        m_pPitShift->setEffectMix(1.0f);
        const TivArray<float>& in = m_rPusher.AcqBlock();
        TivArray<float>& out = OutputBlock();
        const uint32_t n = BlockSamples();
        // The lines fill from the first block on; what they give is heard only once the warm-up is over.
        for (uint32_t i = 0; i < n; ++i) {
            const float shifted = m_pPitShift->tick(in[i]);
            out[i] = m_iWarmUp > 0 ? 0.0f : shifted;
        }
    }
    // Counted in blocks, after the loop: the tenth block still sees 1 and is silent, the eleventh
    // sees 0 and is heard.
    if (m_iWarmUp > 0)
        --m_iWarmUp;
    Finish();
}

} // namespace Tivrel::SignalProcessing
