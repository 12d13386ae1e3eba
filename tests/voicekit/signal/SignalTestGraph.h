// Graph pieces for the signal tests: a source that plays a signal held in memory block by block, dated like a
// sample-synchronised microphone, and a receiver that records what it is given.
#pragma once

#include "voicekit/foundation/TivDate.h"
#include "voicekit/signal/PushGraph.h"
#include "voicekit/signal/SignalSource.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace SignalTest
{

using Tivrel::Foundation::TivDate;
using namespace Tivrel::SignalProcessing;

class VectorSource : public SignalSource
{
  public:
    VectorSource(uint32_t blockLength, uint32_t sampleRate) : SignalSource(blockLength, sampleRate)
    {
        m_iSamplingState = kOpened;
    }

    void SetSignal(std::vector<float> samples)
    {
        m_Samples = std::move(samples);
        m_Position = 0;
    }
    bool Finished() const { return m_Position >= m_Samples.size(); }

    uint32_t StartAutoSampling() override
    {
        m_iSamplingState = kSampling;
        m_Position = 0;
        SetDate(TivDate::ZeroTime);
        return 0;
    }
    uint32_t StopAutoSampling() override
    {
        if (IsSampling())
            m_iSamplingState = kStopped;
        return 0;
    }

    // The next block of the signal (zeros past its end), dated just after its last sample.
    void Process() override
    {
        TivArray<float>& block = OutputBlock();
        for (uint32_t i = 0; i < block.GetSize(); ++i)
            block[i] = m_Position + i < m_Samples.size() ? m_Samples[m_Position + i] : 0.0f;
        m_Position += block.GetSize();
        SetDate(TivDate::Frame2Date(static_cast<uint32_t>(m_Position), SampleRate()));
    }

    // Lets a test date the source as it likes.
    void ForceDate(const TivDate& date) { SetDate(date); }

  private:
    std::vector<float> m_Samples;
    size_t m_Position = 0;
};

// Keeps a copy of every block it receives with its date.
class BlockRecorder : public SignalBlockReceiverIF
{
  public:
    explicit BlockRecorder(SignalBlockPusherIF& pusher) : SignalBlockReceiverIF(pusher) {}

    void Process() override
    {
        const TivArray<float>& block = m_rPusher.AcqBlock();
        std::vector<float> copy(m_rPusher.OutputBlockLength());
        for (uint32_t i = 0; i < copy.size() && i < block.GetSize(); ++i)
            copy[i] = block[i];
        blocks.push_back(std::move(copy));
        dates.push_back(m_rPusher.AcqDate());
        if (onUpdate)
            onUpdate();
    }

    std::vector<std::vector<float>> blocks;
    std::vector<TivDate> dates;
    std::function<void()> onUpdate;
};

inline std::vector<float> Ramp(size_t n, float start = 0.0f, float step = 1.0f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = start + step * static_cast<float>(i);
    return v;
}

} // namespace SignalTest
