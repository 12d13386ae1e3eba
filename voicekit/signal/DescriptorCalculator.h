// Calculators turn blocks into values (pitch, energy) and tell their observers when new values are ready.
#pragma once

#include "voicekit/signal/PushGraph.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class DescriptorCalculator;

class DescriptorObserverIF
{
  public:
    virtual ~DescriptorObserverIF() = default;
    // The calculator has new values.
    virtual void Update(DescriptorCalculator& calculator) = 0;
};

class DescriptorCalculator : public DatableIF, public virtual Processor
{
  public:
    DescriptorCalculator() = default;
    ~DescriptorCalculator() override = default;

    // Takes the date of the data the values were computed from.
    virtual void UpdateDate() = 0;
    // Computes (unless switched off), takes the date, then tells the observers.
    virtual void UpdateRoutine();

    // Always 0.
    uint32_t AddObserver(DescriptorObserverIF* observer);
    // 0, or 1 when the observer is not listed.
    uint32_t RemoveObserver(DescriptorObserverIF* observer);
    // Tells every observer in registration order.
    void Notify();

  private:
    TivList<DescriptorObserverIF*> m_oObservers;
};

// A calculator fed by a pusher of the graph: it runs on each of the pusher's blocks and carries its date.
class SignalDescriptorCalculator : public DescriptorCalculator, public SignalBlockReceiverIF
{
  public:
    explicit SignalDescriptorCalculator(SignalBlockPusherIF& input);
    ~SignalDescriptorCalculator() override = default;

    void UpdateDate() override;
    void Update() override { UpdateRoutine(); }
};

} // namespace Tivrel::SignalProcessing
