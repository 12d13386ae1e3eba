// What the movie tests share: the sound system and movie playback started once per process on the stepped audio
// clock (the voice library keeps its frame callbacks for the life of the process, as on the console), a throw-away
// data root holding the movies made at build time, the audio frames stepped by the test, and the frame number read
// back from a picture.
#pragma once

#include "Platform/DVD/DVD.h"
#include "Platform/GX/GXEnum.h"
#include "Platform/GX/GXTexture.h"
#include "Platform/Host/Audio/SteppedAudioClock.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvSoundWii.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSnd/ZQSndPlatform.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace MovieTest
{
inline HostAudio::tSteppedAudioClock* g_pClock = nullptr;
inline std::vector<std::string> g_Reports;

// Once per process: the clock, the sound platform over the demo data's definition file, then movie playback.
inline void StartOnce()
{
    if (g_pClock)
        return;
    g_pClock = new HostAudio::tSteppedAudioClock;
    tWIIBitmap::Initialise();
    DVDHost_SetDataRoot(ZQ_DEMO_DATA);
    (void)tZQSnd_Platform::GetPlatform(nullptr);
    ASSERT_TRUE(tZQFMV::Initialise());
    DVDHost_SetDataRoot(nullptr);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The sound thread has served the last frame once it has suspended itself again.
inline void WaitForSoundThread()
{
    for (int i = 0; i < 20000 && !OSIsThreadSuspended(&CriSmpMvSoundWii::g_cri_smpmv_sound_whole_thread); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Audio frames of 3 ms, each served by the movie's sound thread before the next.
inline void StepAudio(uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i)
    {
        g_pClock->AdvanceFrames(1);
        WaitForSoundThread();
    }
}

// The frame number shown by a picture of the test movies: eight bars across the picture, bit 0 at the left.
inline int FrameNumber(const uint8_t* argbTiles, int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    if (!GXHost_DecodeTexture(argbTiles, rgba.size(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                              GX_TF_RGBA8, nullptr, rgba.data()))
        return -1;
    const int dispWidth = width; // the test movies are whole tiles wide
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
    {
        const int x = dispWidth * (2 * bit + 1) / 16;
        const uint8_t green = rgba[(static_cast<size_t>(height / 2) * width + x) * 4 + 1];
        if (green > 128)
            number |= 1 << bit;
    }
    return number;
}

class tMovieTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_pReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pReports->push_back(r.pMessage); });
        StartOnce();
        m_pRoot = new tTempDataRoot;
        m_pRoot->Write("Movies/count.usm", ReadFile(std::string(ZQ_TEST_MOVIES) + "/count.usm"));
        m_pRoot->Write("Movies/short.usm", ReadFile(std::string(ZQ_TEST_MOVIES) + "/short.usm"));
    }
    void TearDown() override
    {
        delete m_pRoot;
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetHaltFn(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
    }

    bool Reported(const std::string& part) const
    {
        for (const std::string& r : m_Reports)
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }

    static inline std::vector<std::string>* s_pReports = nullptr;
    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
    tTempDataRoot* m_pRoot = nullptr;
};
} // namespace MovieTest
