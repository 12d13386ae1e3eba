// The "Chorus" voice effect: a two-voice chorus of which the first voice is heard.
#pragma once

#include "voicekit/signal/Effect.h"

namespace stk
{
class Chorus;
}

namespace Tivrel::SignalProcessing
{

class ChorusFilter : public Effect
{
  public:
    static constexpr float kBaseDelay = 200.0f; // samples

    explicit ChorusFilter(SignalBlockPusherIF& input);
    ~ChorusFilter() override;
    static Effect* CreateInstance(SignalBlockPusherIF& input);

    void SetModDepth(float depth);
    void SetModFrequency(float frequency);
    float GetModDepth() const { return m_fModDepth; }
    float GetModFrequency() const { return m_fModFrequency; }

    void Process() override;
    void FillParams();

  private:
    float m_fModDepth = 0.05f;
    float m_fModFrequency = 4.0f;
    stk::Chorus* m_pChorus = nullptr;
};

} // namespace Tivrel::SignalProcessing
