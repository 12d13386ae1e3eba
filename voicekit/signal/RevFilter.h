// The "Reverb" voice effect: a reverberator whose tail length is the preset's reverberation time.
#pragma once

#include "voicekit/signal/Effect.h"

namespace stk
{
class JCRev;
}

namespace Tivrel::SignalProcessing
{

class RevFilter : public Effect
{
  public:
    explicit RevFilter(SignalBlockPusherIF& input);
    ~RevFilter() override;
    static Effect* CreateInstance(SignalBlockPusherIF& input);

    float GetReverbTime() const { return m_fReverbTime; }
    const stk::JCRev* GetUnit() const { return m_pReverb; }

    void Process() override;
    void FillParams();

  private:
    float m_fReverbTime = 2.0f; // seconds
    stk::JCRev* m_pReverb = nullptr;
};

} // namespace Tivrel::SignalProcessing
