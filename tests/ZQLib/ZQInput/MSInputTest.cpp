// The Wii Remote back end, with the remotes played from input scripts.
#include "InputTestSupport.h"

#include "ZQScreen/WII/WIIScreen.h"

#include <cmath>

using I = tZQInput;

namespace MSInputTests
{
// The tests play scripted remotes into the back end and check the read data, the combined status,
// the connection events, the motor and the port descriptions. A script line begins with a poll
// number and a channel, and each call of Frame runs one poll, so the number of Frame calls decides
// which lines are in force. Two callbacks added in SetUp record events in the fixture's
// tDeviceEvents, reached through s_pEvents. Through Veto a test also decides how the next offered
// connection is answered.
struct tDeviceEvents
{
    std::vector<tEventData> Changes;   // what the manager's list was told
    std::vector<intptr_t> Connections; // the channels offered to g_ZQCB_InputDeviceConnected
    long Veto = 0;                     // the answer to the next offer
};
// The callbacks are plain functions without a fixture, so they find the running test's record
// here. It is null between tests.
tDeviceEvents* s_pEvents = nullptr;

// Keeps a copy of the event, because the pointer leads to the back end's own event object, which a
// later change can fill anew.
long OnChange(void* data, void*)
{
    s_pEvents->Changes.push_back(*static_cast<const tEventData*>(data));
    EXPECT_EQ(data, &tMSInput::Get()->GetEventData());
    return 0;
}

// The channel number travels in the pointer value itself, so data must not be dereferenced. A
// non-zero return refuses the remote.
long OnConnection(void* data, void*)
{
    s_pEvents->Connections.push_back(reinterpret_cast<intptr_t>(data));
    return s_pEvents->Veto;
}

class MSInputTest : public tInputTest
{
  protected:
    void SetUp() override
    {
        // Has to come first: it creates the manager whose callback list is used below.
        tInputTest::SetUp();
        // Set before the callbacks are added, since they write through it without a null check.
        s_pEvents = &m_Events;
        tZQInput::Get()->GetCallBackList()->AddFn(OnChange, nullptr);
        g_ZQCB_InputDeviceConnected.AddFn(OnConnection, nullptr);
    }
    void TearDown() override
    {
        // This list is global and outlives the fixture, so the function has to come off before
        // s_pEvents is cleared.
        g_ZQCB_InputDeviceConnected.RemoveFn(OnConnection, nullptr);
        s_pEvents = nullptr;
        tInputTest::TearDown();
    }

    tDeviceEvents m_Events;
};

constexpr float kPi = 3.1415927f;

TEST_F(MSInputTest, ARemoteIsConnectedInThePollOfItsFirstSampleAndRemovedOnThe62ndEmptyPoll)
{
    Script("0 1 connect\n"
           "0 1 hold A\n"
           "10 1 disconnect\n");
    EXPECT_FALSE(User(1)->IsInputConnected());
    Frame();
    EXPECT_TRUE(User(1)->IsInputConnected());
    EXPECT_EQ(Read(1).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    ASSERT_EQ(m_Events.Changes.size(), 1u);
    // The event fields are bit masks with one bit per port or user, so channel 1 shows as 2.
    EXPECT_EQ(m_Events.Changes[0].m_PortInsertion, 1u << 1);
    EXPECT_EQ(m_Events.Changes[0].m_UserInsertion, 1u << 1);
    EXPECT_EQ(m_Events.Changes[0].m_PortRemoval, 0u);
    EXPECT_EQ(m_Events.Connections, std::vector<intptr_t>{1});

    // The Frame above was poll 0, and polls 1 to 9 still deliver samples.
    for (int poll = 1; poll <= 70; ++poll) // polls 10 to 70 are the first 61 empty ones
        Frame();
    EXPECT_EQ(m_Events.Changes.size(), 1u);
    EXPECT_TRUE(User(1)->IsInputConnected());
    EXPECT_EQ(Read(1).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT); // the last status stays
    // Poll 71 is the 62nd in a row without a sample. It removes the remote and empties its read
    // data.
    Frame();
    EXPECT_FALSE(User(1)->IsInputConnected());
    EXPECT_EQ(Read(1).m_Pressed, 0u);
    ASSERT_EQ(m_Events.Changes.size(), 2u);
    EXPECT_EQ(m_Events.Changes[1].m_PortRemoval, 1u << 1);
    EXPECT_EQ(m_Events.Changes[1].m_UserRemoval, 1u << 1);
    EXPECT_EQ(m_Events.Changes[1].m_PortInsertion, 0u);
    EXPECT_EQ(m_Events.Changes[1].m_UserInsertion, 0u);
}

TEST_F(MSInputTest, TheSamplesOfAFrameAreCombined)
{
    // Three samples: A only in the second; the acceleration jumps in the second and comes back in the third.
    Script("0 0 connect\n"
           "0 0 samples 3\n"
           "0 0 dist 1\n"
           "0 0 sample 0 dist 4\n"
           "0 0 sample 1 press A\n"
           "0 0 sample 1 acc 1 -1 0\n");
    Frame();
    const KPADStatus& status = *Back()->GetKPadStatus(0);
    // A is down in sample 1 alone, yet all three fields carry it. They gather the buttons of the
    // whole frame, so a press shorter than a frame is not lost.
    EXPECT_EQ(status.hold, KPAD_BUTTON_A);
    EXPECT_EQ(status.trig, KPAD_BUTTON_A);
    EXPECT_EQ(status.release, KPAD_BUTTON_A);
    EXPECT_FLOAT_EQ(status.acc.x, 1.0f / 3.0f); // the mean
    EXPECT_FLOAT_EQ(status.acc.y, -1.0f);
    EXPECT_FLOAT_EQ(status.acc_speed, 2.0f); // the sum of 0, 1 and 1
    // The distance is a mean as well: (4 + 1 + 1) / 3 = 2.
    EXPECT_FLOAT_EQ(status.dist, 2.0f);
    EXPECT_FLOAT_EQ(status.acc_value, 1.0f); // of the last sample
    EXPECT_EQ(Read(0).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    EXPECT_FLOAT_EQ(Read(0).m_AccelerationDelta, 2.0f);

    // The single samples stay available in their order beside the mean: 0, 1, 0 on the x axis.
    ASSERT_EQ(Back()->GetNumStoredAccelerations(0), 3u);
    EXPECT_FLOAT_EQ(Back()->GetStoredAccelerations(0)[1].X, 1.0f);
    EXPECT_FLOAT_EQ(Back()->GetStoredAccelerations(0)[2].X, 0.0f);
}

// Each sample's period is the display's frame time shared among the frame's samples: a spin lasts longer per frame
// at 50 Hz than at 60 Hz.
TEST_F(MSInputTest, TheSamplePeriodFollowsTheDisplaysFrameRate)
{
    Script("0 0 connect\n"
           "0 0 samples 2\n");
    // Spinning is a static switch, and the test turns it off again at the end.
    tMSInputGestureRecorder::ms_EnableSpinning = true;
    const struct
    {
        GXRenderModeObj* pMode;
        float periodMs;
    } cases[] = {{&GXNtsc480IntDf, 1000.0f / 60.0f / 2.0f}, {&GXPal528IntDf, 1000.0f / 50.0f / 2.0f}};
    for (const auto& c : cases)
    {
        MSScreen_InitRenderMode(c.pMode);
        tMSInputGestureRecorder& recorder = *Back()->GetGestureRecorder(0);
        // Spinning already, with neither sample of the frame due for a direction test.
        recorder.m_SpinDirection = tDirection_CW;
        recorder.m_SpinDuration = 0.0f;
        recorder.m_SpinSampleInterval = 1;
        Frame();
        // Two samples of half a frame each add up to one whole frame: about 16.7 ms at 60 Hz and
        // 20 ms at 50 Hz.
        EXPECT_FLOAT_EQ(recorder.m_SpinDuration, 2.0f * c.periodMs) << MSScreen_GetRenderModeFPS() << " Hz";
    }
    MSScreen_InitRenderMode(&GXNtsc480IntDf);
    tMSInputGestureRecorder::ms_EnableSpinning = false;
}

TEST_F(MSInputTest, SamplesWithAnErrorAreIgnored)
{
    Script("0 0 connect\n"
           "0 0 samples 2\n"
           "0 0 sample 0 hold B\n"
           "0 0 sample 0 error -3\n"
           "0 0 sample 1 hold A\n"
           "1 0 error -3\n");
    Frame();
    // Sample 0 is dropped with its B button, so A from sample 1 is all that counts and one
    // acceleration is stored.
    EXPECT_EQ(Read(0).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    EXPECT_EQ(Back()->GetNumStoredAccelerations(0), 1u);
    Frame(); // every sample bad: the remote is there, its status empty
    EXPECT_TRUE(User(0)->IsInputConnected());
    EXPECT_EQ(Read(0).m_Pressed, 0u);
}

TEST_F(MSInputTest, WithExtensionsDisabledTheNunchukNeverCounts)
{
    // The base SetUp puts this switch back to false for each test, so it is not undone here.
    MSInput_DissableExtensionControllers(true);
    Script("0 0 connect\n"
           "0 0 extension nunchuk\n"
           "0 0 stick 1 0\n"
           "0 0 hold A C Z\n");
    Frame();
    // C and Z are taken out of the status itself, not just out of the actions made from it.
    EXPECT_EQ(Back()->GetKPadStatus(0)->hold, KPAD_BUTTON_A);
    EXPECT_EQ(Read(0).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    EXPECT_FLOAT_EQ(Read(0).m_XOffset, 0.0f);
    EXPECT_FALSE(Back()->GetPort(0)->IsNunChukConnected());
}

TEST_F(MSInputTest, TheNunchukCountsWhileExtensionsAreEnabledAndLingersForFivePolls)
{
    Script("0 0 connect\n"
           "0 0 extension nunchuk\n"
           "0 0 stick 1 0\n"
           "0 0 nunchukacc 0 0 -2\n"
           "0 0 hold C Z\n"
           "1 0 extension none\n");
    Frame();
    // C and Z arrive as actions 6 and 7; the mask leaves other actions out of the comparison.
    EXPECT_EQ(Read(0).m_Pressed & (I::ACTION_BUTTON6 | I::ACTION_BUTTON7), I::ACTION_BUTTON6 | I::ACTION_BUTTON7);
    EXPECT_FLOAT_EQ(Read(0).m_XOffset, 1.0f);
    EXPECT_FLOAT_EQ(Read(0).m_ZAcceleration2, -2.0f);
    EXPECT_TRUE(Back()->GetPort(0)->IsNunChukConnected());
    // The extension is gone from poll 1 on. Polls 1 to 4 still report the nunchuk, and the fifth
    // poll without it drops it.
    for (int poll = 1; poll <= 4; ++poll)
    {
        Frame();
        EXPECT_TRUE(Back()->GetPort(0)->IsNunChukConnected()) << poll;
    }
    Frame();
    EXPECT_FALSE(Back()->GetPort(0)->IsNunChukConnected());
}

TEST_F(MSInputTest, AClassicControllerIsAcceptedButItsSticksReadNothing)
{
    Script("0 0 connect\n"
           "0 0 extension classic\n"
           "0 0 stick 1 1\n"
           "0 0 rstick -1 1\n"
           "0 0 acc 0 -1 1\n"
           "0 0 hold PLUS\n");
    Frame();
    EXPECT_TRUE(User(0)->IsInputConnected());
    const I::tReadData& d = Read(0);
    // Buttons still come through, although both scripted sticks read 0.
    EXPECT_EQ(d.m_Pressed, I::ACTION_WINGRIGHT);
    EXPECT_FLOAT_EQ(d.m_XOffset, 0.0f);
    EXPECT_FLOAT_EQ(d.m_YOffset, 0.0f);
    // An acceleration of 0 -1 1 is a pitch of pi/4, which a remote without an extension reads as
    // 1/13 on this axis.
    EXPECT_FLOAT_EQ(d.m_XOffset2, 0.0f); // no tilt either
    EXPECT_FLOAT_EQ(d.m_YOffset2, 0.0f);
}

TEST_F(MSInputTest, ThePointerInTheVirtualScreen)
{
    struct tCase
    {
        const char* pPointer;
        float RangeX, RangeY;
        bool WideScreen, Squash;
        bool Valid;
        float X, Y;
    };
    // The pointer's -1 to 1 covers 0 to 639 across, so 0.5 gives 479.25. A cursor range scales
    // that about the middle of the screen: with range 2, 479.25 * 2 - 320 = 638.5. Without a
    // pointer the cursor is put at 2048 times the range, far off the screen.
    const tCase cases[] = {
        {"0 0", 1, 1, false, false, true, 319.5f, 239.5f},
        {"0.5 -0.5", 1, 1, false, false, true, 479.25f, 119.75f},
        {"0.5 -0.5", 2, 0.5f, false, false, true, 638.5f, 179.875f},
        {"1.5 -3", 1, 1, false, false, true, 639.0f, 0.0f}, // clamped to the edges of the pointer's range
        {"1 0", 1, 1, true, false, true, 639.0f, 239.5f},
        {"1 0", 1, 1, true, true, true, 745.66667f, 239.5f}, // squashed: off the right edge
        {"off", 1, 1, false, false, false, 2048.0f, 2048.0f},
        {"off", 0.5f, 2, false, false, false, 1024.0f, 4096.0f},
    };
    std::string text = "0 0 connect\n0 0 dist 2.5\n0 0 horizon 0 1\n0 0 acc 0.25 -0.5 0.75\n";
    // Row i is scripted for poll i, so the loop below must run exactly one Frame per row, in table
    // order.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + " 0 pointer " + cases[i].pPointer + "\n";
    Script(text);
    for (const tCase& c : cases)
    {
        // The screen mode and cursor range have to be set before Frame, because the poll works out
        // the cursor with them.
        MSScreenHost_SetWideScreen(c.WideScreen, c.Squash);
        User(0)->SetCursorRange(c.RangeX, c.RangeY);
        Frame();
        const I::tReadData& d = Read(0);
        EXPECT_EQ(d.m_ValidCursorRead, c.Valid) << c.pPointer;
        EXPECT_NEAR(d.m_XCursor, c.X, 1e-3) << c.pPointer;
        EXPECT_NEAR(d.m_YCursor, c.Y, 1e-3) << c.pPointer;
        // Distance, roll and acceleration come with or without a pointer.
        EXPECT_FLOAT_EQ(d.m_ZDistance, 2.5f);
        // The scripted horizon of 0 1 is a quarter turn.
        EXPECT_FLOAT_EQ(d.m_CursorTilt, kPi / 2);
        EXPECT_FLOAT_EQ(d.m_XAcceleration, 0.25f);
        EXPECT_FLOAT_EQ(d.m_ZAcceleration, 0.75f);
        EXPECT_TRUE(d.IsHardwarePointer());
    }
}

TEST_F(MSInputTest, TheRemotesTiltIsTheSecondStick)
{
    // With the default dead zone of 48/128 of half a turn (3/16 of pi), a tilt of pi/4 reads 1/13 of full travel.
    struct tCase
    {
        const char* pAcc;
        float X2, Y2;
    };
    // What lies beyond the dead zone is stretched to full travel. In sixteenths of a half turn,
    // pi/4 is 4 and gives (4 - 3) / (16 - 3) = 1/13, a quarter turn is 8 and gives 5/13, and a
    // half turn gives 1.
    const tCase cases[] = {
        {"0 -1 0", 0, 0},
        {"0 -2 2", 1.0f / 13, 0}, // pitched up a quarter turn's half
        {"0 0 1", 5.0f / 13, 1},  // pitched up a quarter turn; the roll of a vertical remote is a half turn
        {"1 -1 0", 0, 1.0f / 13}, // rolled right
        {"-1 -1 -1", -1.0f / 13, -1.0f / 13},
        {"0.1 -1 0.1", 0, 0}, // inside the dead zone
    };
    std::string text = "0 0 connect\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + " 0 acc " + cases[i].pAcc + "\n";
    Script(text);
    for (const tCase& c : cases)
    {
        Frame();
        EXPECT_NEAR(Read(0).m_XOffset2, c.X2, 1e-5) << c.pAcc;
        EXPECT_NEAR(Read(0).m_YOffset2, c.Y2, 1e-5) << c.pAcc;
        // Tilt must not show up on the first stick, which belongs to the nunchuk.
        EXPECT_FLOAT_EQ(Read(0).m_XOffset, 0.0f) << c.pAcc;
    }
}

TEST_F(MSInputTest, TheHomeMenuSilencesEveryPort)
{
    Script("0 0 connect\n0 0 hold A\n0 0 pointer 0 0\n");
    MSScreenHost_SetHomeMenuActive(true);
    Frame();
    // The remote is silenced, not removed: it stays connected while its buttons and pointer read
    // as empty.
    EXPECT_TRUE(User(0)->IsInputConnected());
    EXPECT_EQ(Read(0).m_Pressed, 0u);
    EXPECT_FALSE(Read(0).m_ValidCursorRead);
    MSScreenHost_SetHomeMenuActive(false);
    Frame();
    // A was held all along and reads again in the first poll after the menu closes.
    EXPECT_EQ(Read(0).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
}

TEST_F(MSInputTest, AConnectionCanBeVetoed)
{
    Script("0 2 connect\n"
           "0 2 hold A\n"
           "2 2 connect\n");
    // A non-zero answer refuses the offer, and the back end then disconnects the remote.
    m_Events.Veto = 1;
    Frame();
    EXPECT_EQ(m_Events.Connections, std::vector<intptr_t>{2});
    EXPECT_EQ(m_Pad.GetDisconnectCount(2), 1);
    EXPECT_FALSE(User(2)->IsInputConnected());
    EXPECT_EQ(Read(2).m_Pressed, 0u);
    ASSERT_EQ(m_Events.Changes.size(), 1u);
    // The port saw the remote arrive, but no user was given it, so only the port bit is set.
    EXPECT_EQ(m_Events.Changes[0].m_PortInsertion, 1u << 2);
    EXPECT_EQ(m_Events.Changes[0].m_UserInsertion, 0u);

    m_Events.Veto = 0;
    Frame(); // the disconnected remote delivers nothing
    EXPECT_FALSE(User(2)->IsInputConnected());
    Frame(); // it comes back and is new again
    // The second connect line, at poll 2, leads to a second offer, which is now accepted.
    EXPECT_EQ(m_Events.Connections, (std::vector<intptr_t>{2, 2}));
    EXPECT_TRUE(User(2)->IsInputConnected());
    EXPECT_EQ(Read(2).m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    ASSERT_EQ(m_Events.Changes.size(), 2u);
    EXPECT_EQ(m_Events.Changes[1].m_UserInsertion, 1u << 2);
}

TEST_F(MSInputTest, BatteryInformationIsAskedForEveryThirtySeconds)
{
    Script("0 3 connect\n"
           "0 3 battery low\n"
           "4 3 battery ok\n");
    // The request needs more than 30000 ms since the last one, so exactly 30000 is still too
    // early.
    g_TestTime = 30000; // not yet 30 seconds after the last request (none, time 0)
    Frame();
    Frame();
    EXPECT_FALSE(User(3)->IsPowerLow());
    g_TestTime = 30001;
    Frame(); // asks
    EXPECT_FALSE(User(3)->IsPowerLow());
    Frame(); // the answer arrives with the next poll
    EXPECT_TRUE(User(3)->IsPowerLow());
    EXPECT_TRUE(Back()->GetPort(3)->IsPowerLow());
    // The last request was at 30001, so this is again exactly 30000 ms later and nothing is asked.
    g_TestTime = 60001; // battery ok from poll 4 on, asked again only after another 30 seconds
    Frame();
    Frame();
    EXPECT_TRUE(User(3)->IsPowerLow());
    // One millisecond more is enough. Two frames are needed, one to ask and one to receive the
    // answer.
    g_TestTime = 60002;
    Frame();
    Frame();
    EXPECT_FALSE(User(3)->IsPowerLow());
}

TEST_F(MSInputTest, VibrationPatterns)
{
    struct tCase
    {
        float Intensity;
        const char* pMotor; // per poll
    };
    // The motor is either on or off, so strength is the share of polls it runs: every second one
    // for 0.5 and every fourth for 0.25. At 0.95 it runs all the time and at 0.05 not at all.
    const tCase cases[] = {
        {1.0f, "11111111"},  {0.95f, "11111111"}, {0.5f, "01010101"},
        {0.25f, "00010001"}, {0.05f, "00000000"}, {0.0f, "00000000"},
    };
    Script("0 0 connect\n");
    for (const tCase& c : cases)
    {
        // Stopping for two polls lets each pattern start from its beginning, whatever the case
        // before it left behind.
        User(0)->Vibrate(0.0f, 0);
        Frame();
        Frame(); // stopped
        User(0)->Vibrate(c.Intensity, 0);
        std::string motor;
        for (int poll = 0; poll < 8; ++poll)
        {
            Frame();
            motor += WPADHost_IsMotorOn(0) ? '1' : '0';
        }
        EXPECT_EQ(motor, c.pMotor) << c.Intensity;
    }
    // None of the strengths in the table is reported, so the report below can only come from 1.5.
    EXPECT_TRUE(m_Reports.empty());
    User(0)->Vibrate(1.5f, 0);
    EXPECT_TRUE(Reported("Invalid m_fVibrateIntensity (1.50)"));
    Frame();
    EXPECT_TRUE(WPADHost_IsMotorOn(0)); // used all the same
}

TEST_F(MSInputTest, PortsDescribeThemselves)
{
    Script("0 0 connect\n");
    Frame();
    tPortI* port = Back()->GetPort(0);
    char name[64];
    // Port names count from 1, so port 0 is ZQPORT1 and port 11 is ZQPORT12.
    port->GetPortName(name, sizeof(name), 0);
    EXPECT_STREQ(name, "ZQPORT1");
    // The size includes the closing zero, so 4 leaves room for three characters.
    port->GetPortName(name, 4, 0);
    EXPECT_STREQ(name, "ZQP");
    Back()->GetPort(11)->GetPortName(name, sizeof(name), 0);
    EXPECT_STREQ(name, "ZQPORT12");
    port->GetDeviceName(name, sizeof(name));
    EXPECT_STREQ(name, "Wii Remote");
    port->GetDeviceName(name, 5);
    EXPECT_STREQ(name, "Wii ");
    // The script connects channel 0 only.
    Back()->GetPort(1)->GetDeviceName(name, sizeof(name));
    EXPECT_STREQ(name, "No device");

    EXPECT_STREQ(port->IDToSpriteName(I::ID_STICK2), "ERR");
    EXPECT_STREQ(port->IDToSpriteName(I::ID_ANALOG_00), "ERR");
    EXPECT_STREQ(port->IDToSpriteName(I::ID_BUTTON3), "BUTTONONE");
    EXPECT_STREQ(port->IDToSpriteName(I::ID_KESCAPE), "ERR");
    EXPECT_EQ(port->GetType(), I::DIGITAL);
    EXPECT_EQ(port->GetNumButtons(), 7);
    EXPECT_EQ(port->GetFeatures(), 2u);
    EXPECT_TRUE(port->IsIDConnected(I::ID_KESCAPE));
    // Starts at 9 so that a count of 0 proves the call wrote it.
    int32_t count = 9;
    port->GetKeyPressedHistory(&count, nullptr);
    EXPECT_EQ(count, 0);

    // Remotes use ports 0 to 3. The ports above exist but have no device, and asking for the
    // status of channel 4 gives null.
    for (uint32_t p = 4; p < I::NUM_PORTS; ++p)
        EXPECT_FALSE(Back()->GetPort(p)->IsDeviceConnected()) << p;
    EXPECT_EQ(Back()->GetKPadStatus(4), nullptr);
    EXPECT_EQ(Back()->GetPort(16), nullptr);
}

TEST_F(MSInputTest, TheBackEndSetsUpTheRemoteLibrary)
{
    // No Frame is needed here: creating the manager in SetUp has already done all of this.
    EXPECT_TRUE(WPADHost_HasAllocator());
    EXPECT_EQ(WPADHost_GetAutoSleepTime(), 4u);
    for (int32_t c = 0; c < tMSInput::NUM_CHANNELS; ++c)
    {
        const KPADHostParams params = KPADHost_GetParams(c);
        EXPECT_FLOAT_EQ(params.dist[0], 0.02f);
        EXPECT_FLOAT_EQ(params.dist[1], 0.98f);
        EXPECT_FLOAT_EQ(params.acc[0], 0.05f);
        EXPECT_FLOAT_EQ(params.acc[1], 0.95f);
        EXPECT_FLOAT_EQ(params.pos[0], 0.05f);
        EXPECT_FLOAT_EQ(params.pos[1], 0.95f);
    }
    // Blocks from Alloc32 go back through Free32, which answers 1 for this one.
    void* block = MSInput_Alloc32(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MSInput_Free32(block), 1);
}

} // namespace MSInputTests
