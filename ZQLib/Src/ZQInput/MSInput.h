// The input manager's platform half: the Wii Remotes of the four channels, read through KPAD once a frame. It
// decides when a remote arrives or leaves, merges the samples of a frame into one status per channel, asks for
// battery information every 30 seconds and drives the rumble motors. Its 16 ports are what the users read: ports 0
// to 3 are the channels, ports 4 to 15 never have a device. Main thread only.
#pragma once

#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "ZQInput/MSInputGestureRecorder.h"
#include "ZQInput/ZQInput.h"
#include "ZQVector/ZQVector.h"

// The device changes of one poll. Bit c of the port masks is channel c; bit u of the user masks is user u.
struct tEventData
{
    uint32_t m_UserRemoval;
    uint32_t m_PortRemoval;
    uint32_t m_UserInsertion;
    uint32_t m_PortInsertion;
};

// A Wii Remote port.
class tPortI : public tZQInput::tPort
{
  public:
    static constexpr uint32_t DEVICE_NONE = 0;
    static constexpr uint32_t DEVICE_WIIREMOTE = 0xFFFFFFFF;

    tPortI() = default;

    void Vibrate(float intensity) override;
    void Read(const tZQInput::tMappingArray& mapping, const int32_t* rawMap, tZQInput::tReadData& sample) override;
    void SetID(int32_t id) override { m_PortID = id; }
    int32_t GetID() override { return m_PortID; }
    tZQInput::tMappingArray* GetDefaultMapping() override;
    int32_t GetNumButtons() override { return 7; }
    tZQInput::tDeviceType GetType() override { return tZQInput::DIGITAL; }
    uint32_t GetFeatures() override { return 2; }
    void GetDeviceName(char* buffer, int32_t length) override;
    void GetPortName(char* buffer, int32_t length, int32_t unused) override;
    bool IsDeviceConnected() override { return m_DeviceType != DEVICE_NONE; }
    bool IsPowerLow() override;
    bool IsIDConnected(tZQInput::tID id) override { return IsDeviceConnected(); }
    tZQInput::tID ReadUnmapped(float* value) override { return tZQInput::ID_NONE; }
    void EnablePressedHistory(bool enable, uint32_t length) override {}
    void GetKeyPressedHistory(int32_t* count, tZQInput::tKeyHistory* history) override;
    tZQInput::tKeyState ReadKeyState(tZQInput::tID id) override { return tZQInput::KEYSTATE_UP; }
    tZQInput::tID ReadKeyboard() override { return tZQInput::ID_NONE; }
    uint16_t ReadUnicodeFromKeyboard() override { return 0; }
    const char* IDToSpriteName(tZQInput::tID id) override;
    bool IsNunChukConnected() override { return m_NunChukConnect != 0; }
    void GainFocus() override {}
    void SetRawMapping(const tZQInput::tMappingArray& mapping, int32_t* rawMap, int32_t port) override;

    // Turns the requested intensity into motor switching, once per poll.
    void PollVibrate();

    // The remote's KPAD button bits for a control (0 when the remote has no such button).
    static uint32_t RawBits(tZQInput::tID id);

  private:
    friend class tMSInput;

    int32_t m_PortID = 0;
    uint32_t m_DeviceType = DEVICE_NONE;
    KPADStatus* m_pKPadStatus = nullptr; // the channel's combined status (ports 0 to 3)
    WPADInfo* m_pWPADInfo = nullptr;     // the channel's device information (ports 0 to 3)
    uint8_t m_NunChukConnect = 0;        // 5 after a poll with a Nunchuk sample, counting down
    float m_fVibrateIntensity = 0.0f;
    float m_fVibrateLevel = 0.0f;
    uint32_t m_iVibrateMotor = 0;
    bool m_bResetCombo = false;
    uint32_t m_iResetTimer = 0;
};

class tMSInput
{
  public:
    static constexpr int32_t NUM_CHANNELS = WPAD_CHANNELS;
    static constexpr int32_t NUM_PORTS = 16;
    static constexpr uint32_t MAX_STORED_ACCELERATIONS = 120;

    // The singleton, created on first use.
    static tMSInput* Get();
    // Destroys the singleton.
    static void CloseDown();

    // Port 0 to 15 (never null); null for another number.
    tPortI* GetPort(uint32_t port);
    // The channel's combined status of this frame.
    KPADStatus* GetKPadStatus(uint32_t channel);
    void Poll();
    void ProcessDeviceChanges();
    void ScanPorts() {}
    void CopyWPADInfo(int32_t channel);

    const tEventData& GetEventData() const { return m_EventData; }
    // The gesture recorder of channel 0 to 3, which sees every valid sample of its channel; another number is
    // reported and gives null.
    tMSInputGestureRecorder* GetGestureRecorder(int32_t user);
    // The raw accelerations of this frame's valid samples of a channel.
    uint32_t GetNumStoredAccelerations(uint32_t channel) const;
    const zqvector* GetStoredAccelerations(uint32_t channel) const;

  private:
    tMSInput();
    ~tMSInput();
    tMSInput(const tMSInput&) = delete;
    tMSInput& operator=(const tMSInput&) = delete;

    void PollChannel(int32_t channel);
    friend void WPADGetInfoFinished(int32_t channel, int32_t result);

    tPortI* m_pPorts;
    tMSInputGestureRecorder m_GestureRecorder[NUM_CHANNELS];
    zqvector m_StoredAccelerations[NUM_CHANNELS][MAX_STORED_ACCELERATIONS];
    uint32_t m_NumStoredAccelerations[NUM_CHANNELS];
    KPADStatus m_KPadStatus[NUM_CHANNELS];
    int32_t m_PadErr[NUM_CHANNELS];
    WPADInfo m_WPADInfo[NUM_CHANNELS];
    WPADInfo m_WPADInfoPending[NUM_CHANNELS];
    uint32_t m_WPADInfoLastTime[NUM_CHANNELS];
    int32_t m_NumBadReads[NUM_CHANNELS];
    tEventData m_EventData;

    static tMSInput* s_pMSInput;
};

// With true, extension controllers are ignored: a Nunchuk's buttons and stick never count and a Classic
// Controller's sticks read 0.
void MSInput_DissableExtensionControllers(bool disable);
// The WPAD library's allocator: claims from the engine heap; the release answers 1.
void* MSInput_Alloc32(uint32_t size);
int32_t MSInput_Free32(void* block);
// Completion of a device information request: takes the answer whatever the result.
void WPADGetInfoFinished(int32_t channel, int32_t result);
