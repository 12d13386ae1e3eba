// The input manager's implementation: 8 users over the 16 ports of the platform back end (tMSInput).
#pragma once

#include "ZQCallback/ZQCallback.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"

class tMSInput;
class tZQInputI;

class tUserI : public tZQInput::tUser
{
  public:
    tUserI();

    void SetID(int32_t id) override { m_UserID = id; }
    int32_t GetID() override { return m_UserID; }
    tZQInput::tReadData* ReadInput() override;
    tZQInput::tMappingArray& GetMapping() override { return m_Mapping; }
    void SetMapping(const tZQInput::tMappingArray& mapping) override;
    void EnablePressedHistory(bool enable, uint32_t length) override;
    void GetKeyPressedHistory(int32_t* count, tZQInput::tKeyHistory* history) override;
    void Vibrate(float intensity, uint32_t length) override;
    void UseVibrate(bool use) override;
    void PollVibrate() override;
    bool IsInputConnected() override;
    bool IsPowerLow() override;
    bool AllowLink(bool allow) override;
    bool GetAllowLink() override { return m_AllowLink; }
    const char* ActionToSpriteName(tZQInput::tAction action) override;
    void SetDeadZone1(float deadZone) override { m_DeadZone1 = deadZone; }
    void SetDeadZone2(float deadZone) override { m_DeadZone2 = deadZone; }
    void SetButtonRange(uint8_t range) override { m_AnalogueButtonRange = range; }
    void SetCursorRange(float x, float y) override { m_CursorRange = {x, y}; }
    float GetDeadZone1() override { return m_DeadZone1; }
    float GetDeadZone2() override { return m_DeadZone2; }
    uint8_t GetButtonRange() override { return m_AnalogueButtonRange; }
    float GetCursorRangeX() override { return m_CursorRange.X; }
    float GetCursorRangeY() override { return m_CursorRange.Y; }

    void SetZQInputIPointer(tZQInputI* manager) { m_pZQInputI = manager; }

    // For each half-axis k (index 26 + k), the index linked to it, -1 none.
    const int32_t* GetLinks() const { return m_Linked; }
    // The ports the mapping uses, packed from the front.
    int32_t GetNumPorts() const { return m_NumPorts; }
    const int32_t* GetPortIndices() const { return m_PortIndices; }

  private:
    // The user's ports that the manager knows, in the order of the port list.
    template <typename tFn> void ForEachPort(tFn fn);

    float m_DeadZone1;
    float m_DeadZone2;
    uint8_t m_AnalogueButtonRange;
    uint8_t m_Padding = 0;
    tZQInput::tMappingArray m_Mapping;
    int32_t m_Linked[tZQInput::NUM_HALFAXES];
    bool m_AllowLink;
    int32_t m_NumPorts;
    int32_t m_PortIndices[tZQInput::NUM_PORTS];
    uint32_t m_VibrateLength = 0;
    uint32_t m_VibrateStartTime = 0;
    bool m_bUseVibrate;
    tZQ2DCoord m_CursorRange;
    tZQInput::tReadData m_ReadData;
    int32_t m_UserID = 0;
    tZQInputI* m_pZQInputI = nullptr;
};

class tZQInputI : public tZQInput
{
  public:
    tZQInputI();
    ~tZQInputI() override;
    tZQInputI(const tZQInputI&) = delete;
    tZQInputI& operator=(const tZQInputI&) = delete;

    tUser* GetUser(uint32_t user) override;
    tPort* GetPort(uint32_t port) override;
    tZQCallBack* GetCallBackList() override { return &m_CBL; }
    void ScanPorts() override;

    // Dead-zone scaling: a value inside the dead zone reads 0, the rest of the travel is stretched linearly onto
    // the output range, and values beyond the limits are clamped.
    static float ScaleAnalogue(float value, float min, float max, float outMin, float outMax, float deadZone);

    // The per-frame poll: the back end polls the controllers, every user's timed vibration is checked, and the
    // next frame starts.
    void Poll();
    void PostPoll();
    bool GetReadFlag(uint32_t user) const { return user < NUM_USERS && m_ReadFlag[user]; }
    void SetReadFlag(uint32_t user, bool flag)
    {
        if (user < NUM_USERS)
            m_ReadFlag[user] = flag;
    }
    uint32_t GetFrameCounter() const { return m_FrameCounter; }
    tMSInput* GetMSInput() const { return m_pMSInput; }

  private:
    tUserI* m_pUsers;
    tZQCallBack m_CBL;
    tMSInput* m_pMSInput;
    bool m_ReadFlag[NUM_USERS];
    uint32_t m_FrameCounter;
    uint32_t m_LastScanFrame = 0;
    bool m_Scanned = false;
};
