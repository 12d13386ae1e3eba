/*
 * Wraps an STK chorus as an effect whose settings come from presets. Each Process first hands the
 * current preset's depth and frequency to the chorus, then runs the input block through it sample
 * by sample and ends with Finish. A value set through the setters therefore lasts only until a
 * Process finds a preset value to replace it.
 */
#include "voicekit/signal/ChorusFilter.h"

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/stk/Chorus.h"

namespace Tivrel::SignalProcessing
{

ChorusFilter::ChorusFilter(SignalBlockPusherIF& input) : Effect(input)
{
    SetName("Chorus");
    // The STK rate is shared by its classes, not held per object, and is set before the chorus is
    // built and its modulation frequency given.
    stk::Stk::setSampleRate(static_cast<float>(input.SampleRate()));
    m_pChorus = ZR_NEW(stk::Chorus, kBaseDelay);
    SetModDepth(m_fModDepth);
    SetModFrequency(m_fModFrequency);
    FillParams();
}

ChorusFilter::~ChorusFilter()
{
    Foundation::ZR_DELETE(m_pChorus);
}

Effect* ChorusFilter::CreateInstance(SignalBlockPusherIF& input)
{
    return ZR_NEW(ChorusFilter, input);
}

void ChorusFilter::SetModDepth(float depth)
{
    m_fModDepth = depth;
    if (m_pChorus != nullptr)
        m_pChorus->setModDepth(depth);
}

void ChorusFilter::SetModFrequency(float frequency)
{
    m_fModFrequency = frequency;
    if (m_pChorus != nullptr)
        m_pChorus->setModFrequency(frequency);
}

void ChorusFilter::FillParams()
{
    // Process reads these by position, so depth must stay at index 0 and frequency at index 1.
    CreatePresets(2);
    // "Alien" runs its oscillators faster than the declared range; it is applied as it is.
    AddPreset("Alien", {{"Depth", 0.9f, 0.0f, 10.0f}, {"Frequency", 20.9f, 0.0f, 10.0f}});
    AddPreset("Default2", {{"Depth", 0.2f, 0.0f, 10.0f}, {"Frequency", 5.0f, 0.0f, 10.0f}});
    MakeFirstPresetCurrent();
}

void ChorusFilter::Process()
{
    SetModDepth(CurrentValue(0, m_fModDepth));
    SetModFrequency(CurrentValue(1, m_fModFrequency));
    if (m_pChorus != nullptr) {
        m_pChorus->setEffectMix(0.5f);
        const TivArray<float>& in = m_rPusher.AcqBlock();
        TivArray<float>& out = OutputBlock();
        const uint32_t n = BlockSamples();
        for (uint32_t i = 0; i < n; ++i)
            out[i] = m_pChorus->tick(in[i], 0);
    }
    Finish();
}

} // namespace Tivrel::SignalProcessing
