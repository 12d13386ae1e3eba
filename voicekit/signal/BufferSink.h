// The end of a graph branch: collects the samples pushed to it until someone takes them. Full, it drops its
// oldest samples (a whole input block's worth) to keep the newest.
#pragma once

#include "voicekit/foundation/TivString.h"
#include "voicekit/signal/PushGraph.h"
#include "voicekit/signal/RingFifo.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class BufferSink : public SignalBlockReceiverIF, public DatableIF
{
  public:
    BufferSink(SignalBlockPusherIF& input, uint32_t capacity, const Foundation::TivString& name);
    ~BufferSink() override = default;

    void Process() override;

    uint32_t GetAvailableDataLength() const { return m_oRing.Length(); }
    // The n oldest samples, taken out of the sink, at the start of the float output array (which keeps the
    // capacity as its size); null when n is 0 or more than the sink holds, and then nothing is taken.
    TivArray<float>* GetAvailableData(uint32_t n);
    TivArray<float>* GetAvailableData() { return GetAvailableData(GetAvailableDataLength()); }
    // The n oldest samples, taken out of the sink, as 16-bit samples at the start of the 16-bit output array;
    // when n is 0 or more than the sink holds, the array comes back unchanged and nothing is taken.
    int16_t* GetAvailableIntData(uint32_t n);
    int16_t* GetAvailableIntData() { return GetAvailableIntData(GetAvailableDataLength()); }
    // Zeroes both output arrays and empties the sink.
    void ClearBuffer();

    uint32_t GetCapacity() const { return m_iCapacity; }
    const Foundation::TivString& GetName() const { return m_oName; }

  private:
    uint32_t m_iCapacity;
    Foundation::TivString m_oName;
    Foundation::RingFifo m_oRing;
    TivArray<float> m_oOutput;
    TivArray<int16_t> m_oIntOutput;
};

} // namespace Tivrel::SignalProcessing
