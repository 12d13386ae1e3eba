// The "Delay" voice effect: an echo of up to one second.
#pragma once

#include "voicekit/signal/Effect.h"

namespace stk
{
class Echo;
}

namespace Tivrel::SignalProcessing
{

class DelayFilter : public Effect
{
  public:
    explicit DelayFilter(SignalBlockPusherIF& input);
    ~DelayFilter() override;
    static Effect* CreateInstance(SignalBlockPusherIF& input);

    // The echo's delay in milliseconds, turned into whole samples at the filter's rate (at most one second).
    void SetDelay(float milliseconds);
    float GetDelay() const { return m_fDelay; }
    // The echo's delay in samples.
    uint32_t GetDelaySamples() const;

    void Process() override;
    void FillParams();

  private:
    float m_fDelay = 150.0f;
    stk::Echo* m_pEcho = nullptr;
};

} // namespace Tivrel::SignalProcessing
