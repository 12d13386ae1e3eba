// A pointer for the menu tests. Its ray is the one the engine's own cursor casts from the menu camera through its
// position on the virtual screen; a test of controls without a screen may cast it straight into the layout plane
// at its position instead.
#pragma once

#include "MenuLib/MenuLib.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQCursor/ZQCursor.h"

#include <cmath>

class tTestCursor : public tZQCursor
{
  public:
    void MoveTo(float x, float y)
    {
        m_X = x;
        m_Y = y;
        m_Moved = true;
    }
    void SetStraightRay(bool b) { m_Straight = b; }
    void SetUser(int32_t) override {}
    void SetInputs(tZQInput::tIndex, tZQInput::tIndex, tZQInput::tIndex, tZQInput::tIndex) override {}
    void SetBounds(float, float, float, float) override {}
    void SetPosition(float x, float y) override { MoveTo(x, y); }
    void SetSpeed(float, float) override {}
    void GetPosition(float& x, float& y) override
    {
        x = m_X;
        y = m_Y;
    }
    void GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera* camera) override
    {
        if (m_Straight || camera == nullptr)
        {
            start = zqvector(m_X, m_Y, -10.0f);
            end = zqvector(m_X, m_Y, 10.0f);
            return;
        }
        tZQCursorI ray;
        ray.SetBounds(-1.0e6f, 1.0e6f, -1.0e6f, 1.0e6f);
        ray.SetPosition(m_X, m_Y);
        ray.GetPosition3DLine(start, end, camera);
    }
    bool GetInside() override { return true; }
    uint32_t GetButtons() override { return 0; }
    void ShowCursor(bool) override {}
    void Poll() override {}
    void PostPoll() override { m_Moved = false; }
    bool HasMoved() override
    {
        const bool moved = m_Moved;
        m_Moved = false;
        return moved;
    }

  private:
    float m_X = 0.0f, m_Y = 0.0f;
    bool m_Moved = false;
    bool m_Straight = false;
};

// The menu camera where the game's main pointer puts it on entering a screen: 4000 units from the layout plane's
// origin, tilted 19 degrees down from its normal, up along -y; the layouts measured in the 640-unit virtual screen.
// Made current, as the menus' frame leaves it.
inline void AimMenuCameraAsTheGame()
{
    tMenuLib::SetVirtualWidth(640.0f);
    zqcamera* pCamera = tMenuLib::Get().GetCamera();
    ZQCamera_Initialise(pCamera);
    const float dy = -0.3285799f, dz = 0.9444762f, height = 4000.0f;
    pCamera->Location = zqvector(0.0f, -dy * height, -dz * height);
    pCamera->Target = zqvector(0.0f, 0.0f, 0.0f);
    pCamera->Up = zqvector(0.0f, -1.0f, 0.0f);
    ZQCamera_SetFovf(pCamera, 0.644271969795227f);
    pCamera->bUpdateMatrices = true;
    ZQCamera_SetCurrent(nullptr, pCamera);
}

// Back to the library's own width of the virtual screen.
inline void RestoreMenuVirtualWidth()
{
    tMenuLib::SetVirtualWidth(1920.0f);
}
