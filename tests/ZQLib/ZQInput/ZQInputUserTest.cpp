// The input manager and its users, with the remotes played from input scripts.
#include "InputTestSupport.h"

#include <cmath>
#include <cstdio>

using I = tZQInput;

namespace ZQInputUserTests
{
// Adds nothing to tInputTest except the name that groups these tests. They follow one pattern:
// Script lists what each remote does by frame and channel, Frame moves on by one frame, and Read
// gives a user's sample for it.
class ZQInputUserTest : public tInputTest
{
};

// Nine significant digits bring a float back unchanged when the script is parsed. std::to_string
// keeps six decimals and would write 0.1 and its next neighbour alike.
std::string Float(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
    return text;
}

TEST_F(ZQInputUserTest, EachUserStartsOnItsOwnPortWithTheDefaultMapping)
{
    for (uint32_t n = 0; n < I::NUM_USERS; ++n)
    {
        const I::tMappingArray& mapping = User(n)->GetMapping();
        for (int32_t k = 0; k < I::NUM_INDICES; ++k)
        {
            // Controls and indices run in the same order, so index k maps to the control k places
            // after ID_LEFT.
            EXPECT_EQ(mapping.m_Map[k].m_ID, I::ID_LEFT + k);
            EXPECT_EQ(mapping.m_Map[k].m_Port, static_cast<int32_t>(n));
        }
        EXPECT_EQ(User(n)->GetID(), static_cast<int32_t>(n));
        const tUserI* user = static_cast<tUserI*>(User(n));
        // Asserted rather than expected, because the next line reads the first element of the port
        // list.
        ASSERT_EQ(user->GetNumPorts(), 1);
        EXPECT_EQ(user->GetPortIndices()[0], static_cast<int32_t>(n));
    }
    // The global default is left with port 0 everywhere.
    for (const I::tMapping& entry : g_DefaultMapping.m_Map)
        EXPECT_EQ(entry.m_Port, 0);
    EXPECT_EQ(tZQInput::Get()->GetCallBackList(), Input()->GetCallBackList());
}

TEST_F(ZQInputUserTest, RemoteButtonsReachTheirActions)
{
    struct tCase
    {
        const char* pButton;
        uint32_t Pressed;
    };
    // One control can set two actions: A gives both BUTTON1 and SELECT. The position in this table
    // is also the frame at which the script holds the button.
    const tCase cases[] = {
        {"LEFT", I::ACTION_LEFT},
        {"RIGHT", I::ACTION_RIGHT},
        {"UP", I::ACTION_UP},
        {"DOWN", I::ACTION_DOWN},
        {"A", I::ACTION_BUTTON1 | I::ACTION_SELECT},
        {"B", I::ACTION_BUTTON2 | I::ACTION_BACK},
        {"1", I::ACTION_BUTTON3},
        {"2", I::ACTION_BUTTON4},
        {"HOME", I::ACTION_BUTTON5 | I::ACTION_START},
        {"C", I::ACTION_BUTTON6},
        {"Z", I::ACTION_BUTTON7},
        {"MINUS", I::ACTION_WINGLEFT},
        {"PLUS", I::ACTION_WINGRIGHT},
    };
    std::string text = "0 1 connect\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + " 1 hold " + cases[i].pButton + "\n";
    Script(text);
    for (const tCase& c : cases)
    {
        // Exactly one Frame per case keeps the loop in step with the script, where case 4 is the
        // line "4 1 hold A".
        Frame();
        // The D-pad also moves the stick, so only the action bits are compared here.
        EXPECT_EQ(Read(1).m_Pressed, c.Pressed) << c.pButton;
        EXPECT_EQ(Read(0).m_Pressed, 0u) << "user 0 reads channel 0, which has no remote";
    }
}

TEST_F(ZQInputUserTest, TheDPadDrivesTheStickAndItsAngle)
{
    struct tCase
    {
        const char* pButtons;
        float X, Y;
        int32_t Angle;
        float Offset;
    };
    // A full turn is 4096, counted from DOWN at 0 through RIGHT at 1024 and UP at 2048 to LEFT at
    // 3072. UP RIGHT lies halfway at 1536, and its offset is 1 although the length of (1, 1) is
    // 1.414. A centred stick gives the same angle as RIGHT, so only the offset of 0 tells them
    // apart.
    const tCase cases[] = {
        {"LEFT", -1, 0, 3072, 1}, {"RIGHT", 1, 0, 1024, 1},    {"UP", 0, 1, 2048, 1},
        {"DOWN", 0, -1, 0, 1},    {"UP RIGHT", 1, 1, 1536, 1}, {"", 0, 0, 1024, 0},
    };
    std::string text = "0 0 connect\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + " 0 hold " + cases[i].pButtons + "\n";
    Script(text);
    for (const tCase& c : cases)
    {
        Frame();
        const I::tReadData& d = Read(0);
        EXPECT_FLOAT_EQ(d.m_XOffset, c.X) << c.pButtons;
        EXPECT_FLOAT_EQ(d.m_YOffset, c.Y) << c.pButtons;
        EXPECT_EQ(d.m_Angle, c.Angle) << c.pButtons;
        EXPECT_FLOAT_EQ(d.m_Offset, c.Offset) << c.pButtons;
    }
}

TEST_F(ZQInputUserTest, TheStickPressesTheLinkedDirectionUnlessLinkingIsOff)
{
    // -0.6875 on the Nunchuk stick is -0.5 after the default dead zone of 48/128.
    Script("0 0 connect\n"
           "0 0 extension nunchuk\n"
           "0 0 stick -0.6875 0\n");
    Frame();
    const I::tReadData& d = Read(0);
    EXPECT_FLOAT_EQ(d.m_XOffset, -0.5f);
    // The axis is signed, but each direction has its own value from 0 upwards: -0.5 on x becomes
    // 0.5 on LEFT, which is enough to press it.
    EXPECT_FLOAT_EQ(d.m_AnalogueValues[I::INDEX_LEFT], 0.5f);
    EXPECT_EQ(d.m_Pressed & I::ACTION_DPAD_ALL, I::ACTION_LEFT);
    EXPECT_EQ(d.m_Angle, 3072);
    EXPECT_FLOAT_EQ(d.m_Offset, 0.5f);

    // AllowLink returns the setting it replaces, so the first call gives true and the second
    // false.
    EXPECT_TRUE(User(0)->AllowLink(false)); // linking was on
    EXPECT_FALSE(User(0)->AllowLink(false));
    EXPECT_FALSE(User(0)->GetAllowLink());
    Frame();
    // Turning the link off affects only the direction's value and its action bit. The stick's own
    // offset is still reported.
    EXPECT_FLOAT_EQ(Read(0).m_XOffset, -0.5f);
    EXPECT_FLOAT_EQ(Read(0).m_AnalogueValues[I::INDEX_LEFT], 0.0f);
    EXPECT_EQ(Read(0).m_Pressed, 0u);
}

TEST_F(ZQInputUserTest, AValueMustExceedATenthToPress)
{
    // The smallest float above 0.1, to show that the threshold itself does not press but the very
    // next value does.
    const float justAbove = std::nextafter(0.1f, 1.0f);
    Script("0 0 connect\n"
           "0 0 extension nunchuk\n"
           "0 0 stick -0.1 0\n"
           "1 0 stick -" +
           Float(justAbove) + " 0\n");
    // With the default dead zone of 0.375 both stick values would be scaled to 0 and the threshold
    // never reached.
    User(0)->SetDeadZone1(0.0f);
    Frame();
    EXPECT_FLOAT_EQ(Read(0).m_AnalogueValues[I::INDEX_LEFT], 0.1f);
    EXPECT_EQ(Read(0).m_Pressed, 0u);
    Frame();
    // Compared exactly, since EXPECT_FLOAT_EQ accepts values a few steps apart and could not tell
    // this one from 0.1.
    EXPECT_EQ(Read(0).m_AnalogueValues[I::INDEX_LEFT], justAbove);
    EXPECT_EQ(Read(0).m_Pressed, I::ACTION_LEFT);
}

TEST_F(ZQInputUserTest, ASampleIsBuiltOncePerFrame)
{
    Script("0 0 connect\n"
           "0 0 hold A\n"
           "1 0 hold B\n");
    Frame();
    // The first read of a frame builds the sample and sets the read flag. Later reads in that
    // frame return the same sample.
    const I::tReadData* first = User(0)->ReadInput();
    EXPECT_EQ(first->m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    EXPECT_TRUE(Input()->GetReadFlag(0));
    // A change of the remote between two reads of one frame shows only in the next frame.
    Back()->GetKPadStatus(0)->hold = KPAD_BUTTON_2;
    const I::tReadData* second = User(0)->ReadInput();
    EXPECT_EQ(second, first);
    // The same address alone would not show that the sample was left as it was, so its contents
    // are checked too.
    EXPECT_EQ(second->m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    const uint32_t frames = Input()->GetFrameCounter();
    Frame();
    EXPECT_FALSE(Input()->GetReadFlag(0));
    EXPECT_EQ(Input()->GetFrameCounter(), frames + 1);
    // The script's "hold B" for this frame takes the place of the 2 button set by hand above, so
    // BUTTON4 does not appear.
    EXPECT_EQ(Read(0).m_Pressed, I::ACTION_BUTTON2 | I::ACTION_BACK);
}

TEST_F(ZQInputUserTest, TheSampleCarriesTheUsersSettings)
{
    Script("0 0 connect\n");
    // The user keeps the fraction and the getter returns 20.9, while the sample stores a whole
    // number, cut down to 20.
    User(0)->SetDeadZone1(20.9f);
    User(0)->SetDeadZone2(5.0f);
    User(0)->SetButtonRange(7);
    User(0)->SetCursorRange(0.5f, 2.0f);
    Frame();
    const I::tReadData& d = Read(0);
    EXPECT_EQ(d.m_DeadZone1, 20);
    EXPECT_EQ(d.m_DeadZone2, 5);
    EXPECT_EQ(d.m_AnalogueButtonRange, 7);
    EXPECT_FLOAT_EQ(d.m_XCursorRange, 0.5f);
    EXPECT_FLOAT_EQ(d.m_YCursorRange, 2.0f);
    EXPECT_TRUE(d.IsHardwarePointer());
    EXPECT_FLOAT_EQ(User(0)->GetDeadZone1(), 20.9f);
    EXPECT_EQ(User(0)->GetButtonRange(), 7);
    EXPECT_FLOAT_EQ(User(0)->GetCursorRangeY(), 2.0f);
}

TEST(ZQInputScale, DeadZoneScaling)
{
    struct tCase
    {
        float Value, Expected;
    };
    // What lies beyond the dead zone is stretched over the full range: (0.6875 - 0.375) / (1 -
    // 0.375) = 0.5. A value on the edge of the dead zone gives 0, and 1.2 is capped at 1. In the
    // call after the loop the value's own range is -4 to 4, so 2 becomes 0.5.
    const tCase cases[] = {
        {0.3f, 0.0f},  {0.375f, 0.0f},    {0.6875f, 0.5f}, {1.0f, 1.0f},    {1.2f, 1.0f},
        {-0.3f, 0.0f}, {-0.6875f, -0.5f}, {-1.2f, -1.0f},  {-0.375f, 0.0f}, {0.0f, 0.0f},
    };
    for (const tCase& c : cases)
        EXPECT_FLOAT_EQ(tZQInputI::ScaleAnalogue(c.Value, -1.0f, 1.0f, -1.0f, 1.0f, 0.375f), c.Expected) << c.Value;
    // Another output range is stretched the same way.
    EXPECT_FLOAT_EQ(tZQInputI::ScaleAnalogue(2.0f, -4.0f, 4.0f, -1.0f, 1.0f, 0.0f), 0.5f);
}

TEST_F(ZQInputUserTest, AMappingOfNoControlsHasNoPortsAndReadsNothing)
{
    Script("0 0 connect\n0 0 hold A LEFT\n0 0 battery low\n");
    I::tMappingArray none = {};
    // Each entry still names port 0, but an entry without a control does not count towards the
    // user's ports, so the list ends up empty.
    for (I::tMapping& entry : none.m_Map)
        entry = {I::ID_NONE, 0};
    User(0)->SetMapping(none);
    const tUserI* user = static_cast<tUserI*>(User(0));
    EXPECT_EQ(user->GetNumPorts(), 0);
    // Set before the frames are run, since time has to be past the 30 seconds when the port is
    // polled.
    g_TestTime = 40000; // the battery is asked after 30 seconds
    Frame();
    Frame();
    EXPECT_TRUE(Back()->GetPort(0)->IsPowerLow());
    const I::tReadData& d = Read(0);
    EXPECT_EQ(d.m_Pressed, 0u);
    EXPECT_FLOAT_EQ(d.m_XOffset, 0.0f);
    EXPECT_FALSE(d.m_ValidCursorRead);
    // A user without ports counts as connected and never as low on power, even though port 0
    // itself reports a low battery.
    EXPECT_TRUE(User(0)->IsInputConnected());
    EXPECT_FALSE(User(0)->IsPowerLow());
}

TEST_F(ZQInputUserTest, MappingOntoAnotherPortAndTheGamesStartButton)
{
    // The game's own mapping: INDEX_START on the 2 button, INDEX_BUTTON4 unmapped; user 5 reads remote 2.
    Script("0 2 connect\n0 2 hold 2\n1 2 hold HOME\n");
    // A copy is edited and takes effect only through SetMapping, so user 2 keeps the default and
    // reads the same remote differently.
    I::tMappingArray mapping = User(5)->GetMapping();
    for (I::tMapping& entry : mapping.m_Map)
        entry.m_Port = 2;
    mapping.m_Map[I::INDEX_START].m_ID = I::ID_BUTTON4;
    mapping.m_Map[I::INDEX_BUTTON4].m_ID = I::ID_NONE;
    User(5)->SetMapping(mapping);
    Frame();
    EXPECT_EQ(Read(5).m_Pressed, I::ACTION_START);
    EXPECT_EQ(Read(2).m_Pressed, I::ACTION_BUTTON4);
    Frame();
    // HOME still brings START along with BUTTON5 although INDEX_START now names another control,
    // so that pairing does not depend on the START entry.
    EXPECT_EQ(Read(5).m_Pressed, I::ACTION_BUTTON5 | I::ACTION_START);
    // The name follows the user's mapping: START now sits on the control of the 2 button. With the
    // default mapping it has no sprite and gives "ERR".
    EXPECT_STREQ(User(5)->ActionToSpriteName(I::ACTION_START), "BUTTONTWO");
}

TEST_F(ZQInputUserTest, InvalidPortsInAMappingAreReportedAndSkipped)
{
    I::tMappingArray mapping = User(3)->GetMapping();
    // Ports run from 0 to 15, so 16 and -1 are the nearest values outside on either side.
    mapping.m_Map[I::INDEX_BUTTON1].m_Port = 16;
    mapping.m_Map[I::INDEX_BUTTON2].m_Port = -1;
    User(3)->SetMapping(mapping);
    EXPECT_TRUE(Reported("Invalid port (16) specified in mapping"));
    EXPECT_TRUE(Reported("Invalid port (-1) specified in mapping"));
    const tUserI* user = static_cast<tUserI*>(User(3));
    // The bad entries add no port, and the remaining entries share port 3, which is listed once.
    ASSERT_EQ(user->GetNumPorts(), 1);
    EXPECT_EQ(user->GetPortIndices()[0], 3);
}

TEST_F(ZQInputUserTest, HalfAxesLinkToTheLastDigitalIndexNamingTheSameControl)
{
    I::tMappingArray mapping = User(0)->GetMapping();
    // INDEX_ANALOGUEUP3 (34 + 2) names the control of INDEX_BUTTON3 and INDEX_WINGLEFT on the same port.
    mapping.m_Map[I::INDEX_BUTTON3].m_ID = I::ID_ANALOG_10;
    mapping.m_Map[I::INDEX_WINGLEFT].m_ID = I::ID_ANALOG_10;
    mapping.m_Map[I::INDEX_ANALOGUEDOWN3].m_ID = I::ID_NONE;
    User(0)->SetMapping(mapping);
    const int32_t* links = static_cast<tUserI*>(User(0))->GetLinks();
    // Entry k is the index that half axis k drives, or -1 when it has no control. Axes whose
    // control no digital index names link to themselves, as 34 and 35 do. Entry 10 matches both
    // BUTTON3 and WINGLEFT and takes the later one.
    const int32_t expected[I::NUM_HALFAXES] = {0, 1, 2, 3, 18, 19, 20, 21, 34, 35, I::INDEX_WINGLEFT, -1};
    for (int32_t k = 0; k < I::NUM_HALFAXES; ++k)
        EXPECT_EQ(links[k], expected[k]) << k;
}

TEST_F(ZQInputUserTest, SpriteNamesOfActions)
{
    struct tCase
    {
        uint32_t Action;
        const char* pName;
    };
    // The name comes from the highest bit set. With no bit set it falls back to LEFT, and an
    // action without a sprite gives the text "ERR".
    const tCase cases[] = {
        {0, "LEFT"},
        {I::ACTION_LEFT, "LEFT"},
        {I::ACTION_BUTTON1, "BUTTONA"},
        {I::ACTION_BUTTON1 | I::ACTION_BUTTON3, "BUTTONONE"}, // the highest action named
        {I::ACTION_WINGRIGHT, "BUTTONPLUS"},
        {I::ACTION_START, "ERR"},
        {I::ACTION_DOWN2, "ANALOG_DOWN"},
        {I::ACTION_STICK, "DPAD"},
        {I::ACTION_STICK2, "ERR"},
    };
    for (const tCase& c : cases)
        EXPECT_STREQ(User(1)->ActionToSpriteName(static_cast<I::tAction>(c.Action)), c.pName) << c.Action;
}

TEST_F(ZQInputUserTest, OutOfRangeUsersAndPortsAreReported)
{
    // There are eight users and sixteen ports, so 8 and 16 are the first invalid numbers. Both
    // calls report the mistake and return null, while port 15 is still valid.
    EXPECT_EQ(tZQInput::Get()->GetUser(8), nullptr);
    EXPECT_TRUE(Reported("User out of range"));
    EXPECT_EQ(tZQInput::Get()->GetPort(16), nullptr);
    EXPECT_TRUE(Reported("Port out of range"));
    EXPECT_NE(tZQInput::Get()->GetPort(15), nullptr);
}

TEST_F(ZQInputUserTest, ScanningOnTwoSuccessiveFramesIsAUsageError)
{
    tZQInput::Get()->ScanPorts();
    tZQInput::Get()->ScanPorts(); // same frame
    EXPECT_TRUE(m_Reports.empty());
    // Two frames pass here, so the previous scan was not on the frame just before and the next one
    // is accepted. Further down only one Frame separates the scans, and that is reported.
    Frame();
    Frame();
    tZQInput::Get()->ScanPorts();
    EXPECT_TRUE(m_Reports.empty());
    Frame();
    tZQInput::Get()->ScanPorts();
    EXPECT_TRUE(Reported("USAGE ERROR - tZQInputI::ScanPorts() being called on two succesive frames"));
}

TEST_F(ZQInputUserTest, ATimedVibrationStopsAtTheFirstPollPastItsLength)
{
    Script("0 0 connect\n");
    Frame();
    // The length is counted from this time. At 5500 the elapsed 500 does not exceed the length,
    // and at 5501 it does.
    g_TestTime = 5000;
    User(0)->Vibrate(1.0f, 500);
    Frame();
    EXPECT_TRUE(WPADHost_IsMotorOn(0));
    g_TestTime = 5500; // exactly the length: still running
    Frame();
    EXPECT_TRUE(WPADHost_IsMotorOn(0));
    g_TestTime = 5501; // this poll stops the request, the next one the motor
    Frame();
    EXPECT_TRUE(WPADHost_IsMotorOn(0));
    Frame();
    EXPECT_FALSE(WPADHost_IsMotorOn(0));

    User(0)->Vibrate(1.0f, 0); // untimed
    g_TestTime = 900000;
    Frame();
    // A timed stop takes two polls to reach the motor, as seen above, so a single frame would not
    // prove that length 0 means no limit.
    Frame();
    EXPECT_TRUE(WPADHost_IsMotorOn(0));
    // Disabling vibration stops a running request as well as refusing new ones, and the motor is
    // off after a single frame.
    User(0)->UseVibrate(false);
    Frame();
    EXPECT_FALSE(WPADHost_IsMotorOn(0));
    User(0)->Vibrate(1.0f, 0); // ignored while disabled
    Frame();
    EXPECT_FALSE(WPADHost_IsMotorOn(0));
}

} // namespace ZQInputUserTests
