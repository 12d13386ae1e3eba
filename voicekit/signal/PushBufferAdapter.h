// Regroups a pusher's blocks into windows of a fixed length taken every hop samples (overlapping when the hop is
// shorter than the window). Each window is dated at the time just after its last sample.
#pragma once

#include "voicekit/signal/PushGraph.h"
#include "voicekit/signal/RingFifo.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class PushBufferAdapter : public PushFilter
{
  public:
    // A hop of 0 means a hop of one window. The ring holds twice the larger of the input block and the window.
    PushBufferAdapter(SignalBlockPusherIF& input, uint32_t window, uint32_t hop);
    ~PushBufferAdapter() override = default;

    void Process() override;

    uint32_t GetHop() const { return m_iHop; }

  private:
    uint16_t m_iHop;
    Foundation::RingFifo m_oRing;
};

} // namespace Tivrel::SignalProcessing
