// The push graph that every signal object of the kit is a node of. A pusher holds its latest block of samples and
// tells its receivers, in registration order, when a new one is ready; each receiver processes it at once and,
// when it is a filter, pushes a block of its own further down (depth first). Any node can be switched off, which
// stops its work and everything its work would have started.
#pragma once

#include "voicekit/foundation/TivArray.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivList.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

using Foundation::TivArray;
using Foundation::TivDate;
using Foundation::TivList;

// The switchable work of a node. Every node class reaches it as a virtual base, so a node that both receives and
// pushes has a single on/off state.
class Processor
{
  public:
    Processor() = default;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;
    virtual ~Processor() = default;

    virtual void Process() = 0;

    // Off: the node's routine becomes DoNothing, so it neither processes nor notifies and keeps its last block
    // and date. On: the routine saved when it went off comes back. Setting the state it already has does nothing.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_bEnabled; }

    void DoProcess() { (this->*m_pCurrentRoutine)(); }
    void DoNothing() {}

  private:
    using Routine = void (Processor::*)();

    bool m_bEnabled = true;
    Routine m_pCurrentRoutine = &Processor::Process;
    Routine m_pSavedRoutine = &Processor::Process;
};

// Something that carries the time, since its source started, of the last sample of its latest data.
class DatableIF
{
  public:
    virtual ~DatableIF() = default;
    const TivDate& AcqDate() const { return m_oDate; }

  protected:
    void SetDate(const TivDate& date) { m_oDate = date; }

    TivDate m_oDate;
};

class SignalBlockReceiverIF;

// A producer of blocks of float samples at a fixed rate.
class SignalBlockPusherIF : public DatableIF, public virtual Processor
{
  public:
    // The rate is kept in 16 bits, as the kit's rates (16000 to 48000 Hz) need no more.
    SignalBlockPusherIF(uint32_t blockLength, uint32_t sampleRate);
    ~SignalBlockPusherIF() override = default;

    virtual uint32_t OutputBlockLength() const { return m_oOutputBlock.GetSize(); }
    virtual uint32_t SampleRate() const { return m_iSampleRate; }
    virtual const TivArray<float>& AcqBlock() const { return m_oOutputBlock; }

    // Always 0.
    uint32_t AddReceiver(SignalBlockReceiverIF* receiver);
    // 0, or 1 when the receiver is not listed; removes its first entry only.
    uint32_t RemoveReceiver(SignalBlockReceiverIF* receiver);
    // Updates every receiver in registration order.
    void Notify();

    const TivList<SignalBlockReceiverIF*>& GetReceivers() const { return m_oReceivers; }

  protected:
    TivArray<float>& OutputBlock() { return m_oOutputBlock; }
    void SetSampleRate(uint32_t sampleRate) { m_iSampleRate = static_cast<uint16_t>(sampleRate); }

  private:
    TivList<SignalBlockReceiverIF*> m_oReceivers;
    uint16_t m_iSampleRate;
    TivArray<float> m_oOutputBlock;
};

// A consumer of one pusher's blocks. It registers with the pusher when constructed and unregisters when destroyed,
// so consumers are built after and destroyed before their producers.
class SignalBlockReceiverIF : public virtual Processor
{
  public:
    explicit SignalBlockReceiverIF(SignalBlockPusherIF& pusher);
    ~SignalBlockReceiverIF() override;

    // The pusher has a new block.
    virtual void Update() { DoProcess(); }
    virtual uint32_t PusherSampleRate() const { return m_rPusher.SampleRate(); }

    SignalBlockPusherIF& GetPusher() const { return m_rPusher; }

  protected:
    SignalBlockPusherIF& m_rPusher;
};

// A node that reads one pusher's blocks and pushes blocks of its own at the same rate. Its Process reads the
// input's block, length and date, writes its own block, sets its own date and notifies its receivers.
class PushFilter : public SignalBlockReceiverIF, public SignalBlockPusherIF
{
  public:
    PushFilter(SignalBlockPusherIF& input, uint32_t blockLength);
    ~PushFilter() override = default;
};

} // namespace Tivrel::SignalProcessing
