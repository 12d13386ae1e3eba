// SDL2 capture devices in the microphone slots: hot-plug bookkeeping over a scripted device list, and real capture
// through SDL's file-reading audio driver, which stands in for a microphone on a machine without one.
#include "Platform/Host/HostMicrophones.h"
#include "Platform/NMIC/NMIC.h"
#include "Platform/NMIC/NMICHost.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace HostMicrophones;

std::vector<std::string> g_oDevices;

std::vector<std::string> ScriptedDevices()
{
    return g_oDevices;
}

class SdlCaptureTest : public ::testing::Test
{
  protected:
    void SetUp() override { Shutdown(); }
    void TearDown() override
    {
        Shutdown();
        SetSdlDeviceListerForTesting(nullptr);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILEIN");
    }
    unsigned char m_aWork[64] = {};
};

TEST_F(SdlCaptureTest, DevicesTakeFreeSlotsAndLeaveThemWhenUnplugged)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_oDevices = {"Headset A", "USB mic B"};
    SetSdlDeviceListerForTesting(&ScriptedDevices);
    ASSERT_EQ(NMICInit(4, m_aWork), NMIC_RESULT_SUCCESS);
    VirtualMicrophoneSpec spec;
    ASSERT_TRUE(AttachVirtualMicrophone(0, spec, nullptr)); // slot 0 is taken by a virtual microphone
    std::string error;
    ASSERT_TRUE(EnableSdlCapture(&error)) << error;
    EXPECT_EQ(GetSdlCaptureSlots(), (std::vector<std::string>{"", "Headset A", "USB mic B", ""}));

    NMICDeviceInfo info;
    ASSERT_EQ(NMICProbe(2, &info), NMIC_RESULT_SUCCESS);
    EXPECT_STREQ(info.name, "USB mic B");

    // A device pulled out leaves its slot; one plugged in takes the first free slot; nothing changes without one
    // of SDL's capture device events.
    g_oDevices = {"USB mic B", "Desk mic C"};
    EXPECT_EQ(NMICProbe(1, &info), NMIC_RESULT_SUCCESS);
    EXPECT_STREQ(info.name, "Headset A");
    SDL_Event event{};
    event.type = SDL_AUDIODEVICEADDED;
    event.adevice.iscapture = 0; // a playback device is none of ours
    SDL_PushEvent(&event);
    EXPECT_EQ(NMICProbe(1, &info), NMIC_RESULT_SUCCESS);
    EXPECT_STREQ(info.name, "Headset A");
    event.adevice.iscapture = 1;
    SDL_PushEvent(&event);
    EXPECT_EQ(NMICProbe(1, &info), NMIC_RESULT_SUCCESS);
    EXPECT_STREQ(info.name, "Desk mic C");
    EXPECT_EQ(GetSdlCaptureSlots(), (std::vector<std::string>{"", "Desk mic C", "USB mic B", ""}));

    // Two devices of one name are two devices; a fifth device waits for a slot.
    g_oDevices = {"USB mic B", "Desk mic C", "Twin", "Twin"};
    MarkSdlDevicesChanged();
    EXPECT_EQ(NMICProbe(3, &info), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(GetSdlCaptureSlots(), (std::vector<std::string>{"", "Desk mic C", "USB mic B", "Twin"}));
    DetachMicrophone(0); // frees slot 0 for the waiting twin
    EXPECT_EQ(NMICProbe(0, &info), NMIC_RESULT_SUCCESS);
    EXPECT_STREQ(info.name, "Twin");
}

TEST_F(SdlCaptureTest, CapturesThroughSdlFromTheDiskDriver)
{
    // SDL's disk driver reads its capture device's samples from a raw file at the opened format.
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_nmic_sdl_capture.raw";
    std::vector<int16_t> written(48000);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(written.data(), 2, written.size(), file), written.size());
    std::fclose(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);

    ASSERT_EQ(NMICInit(4, m_aWork), NMIC_RESULT_SUCCESS);
    std::string error;
    ASSERT_TRUE(EnableSdlCapture(&error)) << error;
    const std::vector<std::string> slots = GetSdlCaptureSlots();
    ASSERT_FALSE(slots[0].empty()) << "SDL's disk driver lists no capture device";

    NMICHandle handle = nullptr;
    const NMICOpenParam param{500, NMIC_SAMPLE_RATE, 16, 1};
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    std::vector<int16_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < 4800 && std::chrono::steady_clock::now() < deadline) {
        int16_t chunk[1024];
        uint32_t size = sizeof(chunk);
        ASSERT_EQ(NMICRead(handle, chunk, &size), NMIC_RESULT_SUCCESS);
        got.insert(got.end(), chunk, chunk + size / 2);
        if (size == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(NMICStop(handle), NMIC_RESULT_SUCCESS);
    ASSERT_GE(got.size(), 4800u);
    for (size_t i = 0; i < 4800; ++i)
        ASSERT_EQ(got[i], written[i]) << i;
    EXPECT_EQ(NMICClose(handle), NMIC_RESULT_SUCCESS);
    std::remove(path.c_str());
}

} // namespace
