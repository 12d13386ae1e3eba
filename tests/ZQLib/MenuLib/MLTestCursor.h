// A pointer for the menu tests that casts a ray straight into the screen at its position.
#pragma once

#include "ZQCursor/ZQCursor.h"

class tTestCursor : public tZQCursor
{
  public:
    void MoveTo(float x, float y)
    {
        m_X = x;
        m_Y = y;
        m_Moved = true;
    }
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
    void GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera*) override
    {
        start = zqvector(m_X, m_Y, -10.0f);
        end = zqvector(m_X, m_Y, 10.0f);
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
};
