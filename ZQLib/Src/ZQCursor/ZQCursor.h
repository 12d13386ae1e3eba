// The engine's pointer: a position in the 640 by 480 virtual screen, the actions held, and a line into the scene
// under the pointer for picking. The menus keep one current cursor.
//
// tZQCursorI runs in one of two modes: driven by an input user (the remote's pointer places it, and where the
// pointer is not valid the user's first stick can move it), or, with no user (a negative user number), driven from
// outside through the mouse calls, which it turns into a sample with direction actions for the movement.
// Main thread only.
#pragma once

#include "ZQCamera/ZQCamera.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQCursor
{
  public:
    // The current cursor; the first call makes a tZQCursorI current.
    static tZQCursor* Get();
    // Makes the cursor current; with deleteOld the previous current cursor is destroyed first (never the one being
    // made current).
    static void SetCursor(tZQCursor* cursor, bool deleteOld);
    // A new tZQCursorI.
    static tZQCursor* New();

    virtual ~tZQCursor();
    virtual void SetUser(int32_t user) = 0;
    virtual void SetInputs(tZQInput::tIndex left, tZQInput::tIndex right, tZQInput::tIndex up,
                           tZQInput::tIndex down) = 0;
    virtual void SetBounds(float minX, float maxX, float minY, float maxY) = 0;
    virtual void SetPosition(float x, float y) = 0;
    virtual void SetSpeed(float x, float y) = 0;
    virtual void GetPosition(float& x, float& y) = 0;
    // The pick line under the pointer: in screen terms without a camera, in the scene with one.
    virtual void GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera* camera) = 0;
    virtual bool GetInside() = 0;
    virtual uint32_t GetButtons() = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void Poll() = 0;
    virtual void PostPoll() {}
    virtual bool HasMoved() = 0;
    virtual void SetMousePosition(float x, float y) {}
    virtual void SetMouseOutside() {}
    virtual float GetMousePositionX();
    virtual void CopyMouseData(tZQCursor* other) {}
    virtual float GetMousePositionY() { return 0.0f; }
    virtual uint32_t GetMouseButtons() { return 0; }
    virtual uint32_t GetMouseClearButtons() { return 0; }
    virtual void SetMouseButtons(bool first, bool second, bool third, bool fourth, bool fifth) {}
    virtual void SetMouseWheel(float movement) {}
    virtual int32_t GetMouseWheel() { return 0; }

  protected:
    tZQCursor() = default;

    static tZQCursor* m_pCursor;
};

class tZQCursorI : public tZQCursor
{
  public:
    tZQCursorI();

    void SetUser(int32_t user) override { m_ZQInputUser = user; }
    void SetInputs(tZQInput::tIndex left, tZQInput::tIndex right, tZQInput::tIndex up, tZQInput::tIndex down) override;
    void SetBounds(float minX, float maxX, float minY, float maxY) override;
    void SetPosition(float x, float y) override;
    void SetSpeed(float x, float y) override;
    void GetPosition(float& x, float& y) override;
    void GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera* camera) override;
    bool GetInside() override { return m_MouseInside; }
    uint32_t GetButtons() override { return m_MouseReadData.m_Pressed; }
    void ShowCursor(bool show) override {}
    void Poll() override;
    void PostPoll() override {}
    bool HasMoved() override { return m_PosX != m_PrevPosX || m_PosY != m_PrevPosY; }
    void SetMousePosition(float x, float y) override;
    void SetMouseOutside() override { m_MouseInside = false; }
    float GetMousePositionX() override { return m_MouseX; }
    void CopyMouseData(tZQCursor* other) override;
    float GetMousePositionY() override { return m_MouseY; }
    uint32_t GetMouseButtons() override { return m_MouseButtons; }
    uint32_t GetMouseClearButtons() override { return m_MouseClear; }
    void SetMouseButtons(bool first, bool second, bool third, bool fourth, bool fifth) override;
    void SetMouseWheel(float movement) override { m_MouseWheel += movement; }
    int32_t GetMouseWheel() override;

    // The sample of the last poll.
    const tZQInput::tReadData& GetReadData() const { return m_MouseReadData; }
    void SetPadCursorEmulation(bool on) { m_bPadCursorEmulation = on; }

  protected:
    void Clamp();

  private:
    void PollUser();
    void PollMouse();
    // Movement along one axis in mouse mode: presses the index of its direction with a value of the movement over
    // the speed, at least 1/255 and at most 1.
    void MouseAxis(float delta, float speed, tZQInput::tIndex negative, tZQInput::tIndex positive);

    int32_t m_ZQInputUser = 0;
    tZQInput::tIndex m_Left = tZQInput::INDEX_LEFT;
    tZQInput::tIndex m_Right = tZQInput::INDEX_RIGHT;
    tZQInput::tIndex m_Up = tZQInput::INDEX_UP;
    tZQInput::tIndex m_Down = tZQInput::INDEX_DOWN;
    float m_BoundMinX, m_BoundMaxX;
    float m_BoundMinY, m_BoundMaxY;
    float m_PosX = 320.0f, m_PosY = 240.0f;
    float m_PrevPosX = 320.0f, m_PrevPosY = 240.0f;
    float m_SpeedX = 1.0f, m_SpeedY = 1.0f;
    bool m_MouseInside = false;
    bool m_bPadCursorEmulation = true;
    float m_MouseX = 320.0f, m_MouseY = 240.0f;
    float m_MouseOldX = 320.0f, m_MouseOldY = 240.0f;
    uint32_t m_MouseButtons = 0;
    uint32_t m_MouseClear = 0;
    float m_MouseWheel = 0.0f;
    tZQInput::tReadData m_MouseReadData = {};
};
