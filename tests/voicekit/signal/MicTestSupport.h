// What the microphone tests share: the counting kit hooks, a fresh microphone library and driver for each test,
// paced virtual microphones, and a controllable tick counter.
#pragma once

#include "tests/voicekit/foundation/KitTestHooks.h"

#include "Platform/Host/HostMicrophones.h"
#include "Platform/Host/WavReader.h"
#include "voicekit/foundation/StopWatch.h"
#include "voicekit/foundation/TickSource.h"
#include "voicekit/signal/EffectFactory.h"
#include "voicekit/signal/EffectHolder.h"
#include "voicekit/signal/KaraokeEngineStatics.h"
#include "voicekit/signal/MicrophoneDriver.h"
#include "voicekit/signal/PushGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace MicTest
{

using Tivrel::Driver::MicrophoneDriver;

inline uint32_t& FakeTicks()
{
    static uint32_t ticks = 0;
    return ticks;
}

inline uint32_t ReadFakeTicks()
{
    return FakeTicks();
}

// Ticks of the console's counter in a number of seconds.
inline uint32_t SecondsToTicks(double seconds)
{
    return static_cast<uint32_t>(seconds * (Tivrel::Foundation::kBusClock / 4u));
}

class MicFixture : public KitTest::KitFixture
{
  protected:
    void SetUp() override
    {
        HostMicrophones::Shutdown();
        // What lives for the program: the stopwatch and the driver's work memory, claimed before the counting
        // hooks so that no test sees them as its own.
        Tivrel::Driver::StopWatch::Instance();
        static const bool s_bWorkMemory = [] {
            MicrophoneDriver::Init(&Tivrel::Foundation::MemoryManager::DefaultAllocationFunction, nullptr);
            return true;
        }();
        (void)s_bWorkMemory;
        MicrophoneDriver::ResetForTesting();
        FakeTicks() = 0;
        Tivrel::Foundation::SetTickSource(&ReadFakeTicks);
        KitTest::KitFixture::SetUp();
        ASSERT_EQ(MicrophoneDriver::Init(&KitTest::CountingAlloc, &KitTest::CountingFree), 0u);
    }

    void TearDown() override
    {
        HostMicrophones::Shutdown();
        MicrophoneDriver::ResetForTesting();
        Tivrel::SignalProcessing::EffectHolderManager::DestroyInstance();
        Tivrel::SignalProcessing::EffectFactory::DestroyInstance();
        Tivrel::Foundation::SetTickSource(nullptr);
        using Statics = Tivrel::VoiceMelodyScoring::KaraokeEngineStatics;
        Statics::s_iInputSampleRate = 16000;
        Statics::s_iOutputSampleRate = 0;
        Statics::s_iMicUpsampledOutputBlockLength = 160;
        Statics::s_eKaraokeEngineState = Tivrel::VoiceMelodyScoring::E_NOT_INITIALISED;
        for (const std::string& path : m_oFiles)
            std::remove(path.c_str());
        KitTest::KitFixture::TearDown();
    }

    void AttachPaced(int32_t slot, HostMicrophones::SourceKind source, uint32_t perFrame, double toneHz = 440.0,
                     const std::string& wav = "", std::vector<HostMicrophones::PlugEvent> script = {})
    {
        HostMicrophones::VirtualMicrophoneSpec spec;
        spec.source = source;
        spec.toneHz = toneHz;
        spec.toneAmplitude = 0.5;
        spec.wavPath = wav;
        spec.samplesPerFrame = perFrame;
        spec.script = std::move(script);
        std::string error;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(slot, spec, &error)) << error;
    }

    // A WAV file at 48000 Hz of the given samples, removed after the test.
    std::string WriteWav(const std::string& name, const std::vector<int16_t>& samples)
    {
        // Named after the process too: ctest runs the tests of one program side by side.
        const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
        EXPECT_TRUE(HostAudio::WriteWavFile(path, samples, 48000));
        m_oFiles.push_back(path);
        return path;
    }

    std::vector<std::string> m_oFiles;
};

using Tivrel::SignalProcessing::SignalBlockPusherIF;
using Tivrel::SignalProcessing::TivArray;

// A pusher whose blocks the test hands over one by one, of any length.
class ManualPusher : public SignalBlockPusherIF
{
  public:
    explicit ManualPusher(uint32_t rate) : SignalBlockPusherIF(0, rate) {}
    ~ManualPusher() override { m_pBlock.reset(); }
    void Process() override {}
    uint32_t OutputBlockLength() const override { return m_pBlock != nullptr ? m_pBlock->GetSize() : 0; }
    const TivArray<float>& AcqBlock() const override { return *m_pBlock; }

    void Feed(const std::vector<float>& values)
    {
        m_pBlock = std::make_unique<TivArray<float>>(static_cast<uint32_t>(values.size()));
        for (uint32_t i = 0; i < values.size(); ++i)
            (*m_pBlock)[i] = values[i];
        Notify();
    }
    void Feed(uint32_t n, float value) { Feed(std::vector<float>(n, value)); }

  private:
    std::unique_ptr<TivArray<float>> m_pBlock;
};

// A deterministic test signal: a ramp that makes every sample tell its index.
inline int16_t RampSample(uint32_t i)
{
    return static_cast<int16_t>(static_cast<int32_t>(i % 30000) - 15000);
}

} // namespace MicTest
