// The slot of a graph into which an effect is plugged without rebuilding the graph. Empty, the switcher passes its
// input through: its receivers read the input's block. With a filter set, they read the filter's block.
#pragma once

#include "voicekit/signal/PushGraph.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

// The pusher an effect is built on inside a switcher: it answers with its input's block, length and rate, and
// never notifies, so the effect runs only when the switcher tells it.
class FakePusher : public SignalBlockPusherIF
{
  public:
    explicit FakePusher(SignalBlockPusherIF& input);
    ~FakePusher() override = default;

    uint32_t OutputBlockLength() const override { return m_pInput->OutputBlockLength(); }
    uint32_t SampleRate() const override { return m_pInput->SampleRate(); }
    const TivArray<float>& AcqBlock() const override { return m_pInput->AcqBlock(); }
    void Process() override {}

    // Takes the input's date, so that what is built on it carries the input's time.
    void FollowInputDate() { SetDate(m_pInput->AcqDate()); }

  private:
    SignalBlockPusherIF* m_pInput;
};

class FilterSwitcher : public PushFilter
{
  public:
    explicit FilterSwitcher(SignalBlockPusherIF& input);
    ~FilterSwitcher() override = default;

    // Swaps the current filter (not owned) among the switcher's receivers; null empties the slot. A filter set
    // after other receivers were attached is told after them, so they read its output of the block before.
    void SetFilter(PushFilter* filter);
    PushFilter* GetFilter() const { return m_pCurrentFilter; }
    // The pusher a filter is to be built on.
    SignalBlockPusherIF& GetFakePusher() { return m_oFakePusher; }

    void Process() override;

    uint32_t OutputBlockLength() const override;
    uint32_t SampleRate() const override;
    const TivArray<float>& AcqBlock() const override;
    uint32_t PusherSampleRate() const override { return SampleRate(); }

  private:
    PushFilter* m_pCurrentFilter = nullptr;
    FakePusher m_oFakePusher;
};

} // namespace Tivrel::SignalProcessing
