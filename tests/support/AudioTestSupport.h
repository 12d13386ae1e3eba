// What the audio tests share: blocks of audio memory, the addresses voices take, an output device that keeps every
// frame, the voice library started on the stepped clock, and WAV files read back.
#pragma once

#include "Platform/AI/AI.h"
#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/AXART/AXART.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// A block of the emulated console memory, taken from the top of MEM2 for the rest of the process. Only for tests
// that build no engine heap over the arenas (the Platform tests); engine tests claim from the heap. 32-byte aligned.
inline void* AudioArenaBlock(size_t bytes)
{
    static std::mutex s_Mutex;
    std::lock_guard<std::mutex> lock(s_Mutex);
    uintptr_t hi = reinterpret_cast<uintptr_t>(OSGetMEM2ArenaHi());
    hi = (hi - bytes) & ~static_cast<uintptr_t>(31);
    OSSetMEM2ArenaHi(reinterpret_cast<void*>(hi));
    std::memset(reinterpret_cast<void*>(hi), 0, bytes);
    return reinterpret_cast<void*>(hi);
}

// The addresses a voice takes for memory: 16-bit samples, or 4-bit nibbles.
inline uint32_t SampleAddress(const void* p)
{
    return OSCachedToPhysical(p) / 2;
}

inline uint32_t NibbleAddress(const void* p)
{
    return OSCachedToPhysical(p) * 2;
}

inline AXPBADDR MakeAddr(uint16_t format, bool loop, uint32_t loopAddress, uint32_t endAddress, uint32_t current)
{
    AXPBADDR addr = {};
    addr.loopFlag = loop ? 1 : 0;
    addr.format = format;
    addr.loopAddressHi = static_cast<uint16_t>(loopAddress >> 16);
    addr.loopAddressLo = static_cast<uint16_t>(loopAddress);
    addr.endAddressHi = static_cast<uint16_t>(endAddress >> 16);
    addr.endAddressLo = static_cast<uint16_t>(endAddress);
    addr.currentAddressHi = static_cast<uint16_t>(current >> 16);
    addr.currentAddressLo = static_cast<uint16_t>(current);
    return addr;
}

// A mixed sum saturated to a 16-bit sample.
inline int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// The 1.15 fixed-point gain of a level in tenths of a decibel; -90.4 dB and below is silence.
inline int32_t GainOf(int32_t tenthsOfDb)
{
    return tenthsOfDb <= -904 ? 0 : static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, tenthsOfDb / 200.0)));
}

// Keeps every frame it is given (interleaved stereo).
class tCaptureDevice : public tAIHostDevice
{
  public:
    bool Open(uint32_t rate, std::string*) override
    {
        m_Rate = rate;
        return true;
    }
    void Play(const int16_t* stereo, uint32_t frames) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Samples.insert(m_Samples.end(), stereo, stereo + 2 * frames);
    }
    std::vector<int16_t> Channel(int channel) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<int16_t> out;
        for (size_t i = static_cast<size_t>(channel); i < m_Samples.size(); i += 2)
            out.push_back(m_Samples[i]);
        return out;
    }
    size_t Frames() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Samples.size() / 2;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Samples.clear();
    }
    uint32_t m_Rate = 0;

  private:
    mutable std::mutex m_Mutex;
    std::vector<int16_t> m_Samples;
};

// The voice, mixer and articulation libraries on the stepped clock, their output captured.
class tSteppedAudio : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AXHost_SetStepped(true);
        AIHost_SetDevice(&m_Output);
        AIInit(nullptr);
        AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
        MIXInitSpecifyMem(nullptr);
    }
    void TearDown() override
    {
        AXHost_Quit();
        MIXHost_Quit();
        AXARTHost_Quit();
        AIHost_Close();
        AIHost_SetDevice(nullptr);
        AXHost_SetStepped(false);
    }

    // A voice at full level on the left only (stereo mode, pan 0), so the left output is the voice's own samples.
    static AXVPB* LeftVoice(uint32_t priority = 15)
    {
        AXVPB* voice = AXAcquireVoice(priority, nullptr, nullptr);
        if (voice)
            MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
        return voice;
    }

    tCaptureDevice m_Output;
};
