// What the menu library's drawing tests start from: a drawing screen on the headless device and the control library
// started with its class-wide state as at start-up.
#pragma once

#include "MLStyleTestSupport.h"
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"

class tControlDrawingTest : public tStyleTest
{
  protected:
    void SetUp() override
    {
        tStyleTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        tMLBaseControl::Initialise();
        tZQAssetPool::RegisterAssetType(tMLScreen::GetAssetType());
        tMLScreen::ResetClassState();
        tMLBaseControl::ResetFrameClock();
        tMLBaseControl::ResetHyperLinkStyle();
        tZQAssetPool::SetGroup(m_pGroup);
    }
};
