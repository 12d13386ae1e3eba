// The system services against the real input manager and screen state: the reset check and the drive check stop
// every user's vibration, the drive check leaves a disc error alone while the HOME button menu is up, and the
// screen aspect follows the video output.
#include "tests/ZQLib/ZQInput/InputTestSupport.h"

#include "Platform/DVD/DVD.h"
#include "ZQSys/WII/MSSysInternal.h"

#include <vector>

namespace
{
constexpr int32_t kRemotes = 4;

class SysInputTest : public tInputTest
{
  protected:
    void SetUp() override
    {
        tInputTest::SetUp();
        s_DiskErrors.clear();
        MSSys_SetDiskErrorCallback([](bool started) { s_DiskErrors.push_back(started); });
    }

    void TearDown() override
    {
        MSSys_SetDiskErrorCallback(nullptr);
        DVDHost_Reset();
        MSScreenHost_SetHomeMenuActive(false);
        MSScreenHost_SetWideScreen(false, false);
        tInputTest::TearDown();
    }

    // Every remote connected, every user rumbling until told otherwise, and the motors running.
    void AllRumbling()
    {
        std::string script;
        for (int32_t channel = 0; channel < kRemotes; ++channel)
            script += "0 " + std::to_string(channel) + " connect\n";
        Script(script);
        Frame();
        for (uint32_t user = 0; user < kRemotes; ++user)
            User(user)->Vibrate(1.0f, 0);
        Frame();
        ASSERT_EQ(MotorsOn(), kRemotes);
    }

    static int32_t MotorsOn()
    {
        int32_t on = 0;
        for (int32_t channel = 0; channel < kRemotes; ++channel)
            on += WPADHost_IsMotorOn(channel) ? 1 : 0;
        return on;
    }

    static inline std::vector<bool> s_DiskErrors;
};

long RefuseShutdown(void* data, void*)
{
    return data == nullptr ? 1 : 0; // refuses the first phase: the program stays
}

TEST_F(SysInputTest, TheResetCheckStopsEveryUsersVibration)
{
    AllRumbling();
    g_ZQCB_Shutdown.AddFn(RefuseShutdown, nullptr);
    MSSys_ForceReset();
    MSSys_DoResetCheck(true);
    g_ZQCB_Shutdown.RemoveFn(RefuseShutdown, nullptr);
    MSSysState::s_bRequireReset.store(false);
    Frame(); // the motors follow at the next poll
    EXPECT_EQ(MotorsOn(), 0);
}

TEST_F(SysInputTest, ADriveErrorStopsEveryUsersVibration)
{
    AllRumbling();
    const int32_t script[] = {DVD_STATE_COVER_OPEN, DVD_STATE_END};
    DVDHost_QueueDriveStatus(script, 2);
    MSSys_CheckDriveStatus();
    EXPECT_EQ(s_DiskErrors, (std::vector<bool>{true, false}));
    Frame();
    EXPECT_EQ(MotorsOn(), 0);

    // Without an error the drive check leaves the rumble alone.
    AllRumbling();
    DVDHost_SetDriveStatus(DVD_STATE_END);
    MSSys_CheckDriveStatus();
    Frame();
    EXPECT_EQ(MotorsOn(), kRemotes);
}

TEST_F(SysInputTest, WhileTheHomeMenuIsUpOnlyAFatalDriveErrorIsShown)
{
    MSScreenHost_SetHomeMenuActive(true);
    for (int32_t status : {DVD_STATE_COVER_OPEN, DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_RETRY})
    {
        const int32_t script[] = {status, DVD_STATE_END};
        DVDHost_QueueDriveStatus(script, 2);
        MSSys_CheckDriveStatus();
        EXPECT_TRUE(s_DiskErrors.empty()) << status;
        EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END) << status; // the check returned at the error
    }
    const int32_t fatal[] = {DVD_STATE_FATAL_ERROR, DVD_STATE_END};
    DVDHost_QueueDriveStatus(fatal, 2);
    MSSys_CheckDriveStatus();
    EXPECT_EQ(s_DiskErrors, (std::vector<bool>{true, false}));

    s_DiskErrors.clear();
    MSScreenHost_SetHomeMenuActive(false);
    const int32_t open[] = {DVD_STATE_COVER_OPEN, DVD_STATE_END};
    DVDHost_QueueDriveStatus(open, 2);
    MSSys_CheckDriveStatus();
    EXPECT_EQ(s_DiskErrors, (std::vector<bool>{true, false}));
}

TEST_F(SysInputTest, TheScreenAspectFollowsTheVideoOutput)
{
    const struct
    {
        bool wide, squash;
        tZQSysScreenAspect expect;
    } cases[] = {
        {true, false, ZQSYS_SCREENASPECT_WIDESCREEN},
        {true, true, ZQSYS_SCREENASPECT_WIDESCREEN},
        {false, false, ZQSYS_SCREENASPECT_NORMAL},
    };
    for (const auto& c : cases)
    {
        MSScreenHost_SetWideScreen(c.wide, c.squash);
        // The argument is ignored: the output decides.
        EXPECT_EQ(ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_LETTERBOX), c.expect) << c.wide;
        EXPECT_EQ(ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NORMAL), c.expect) << c.wide;
    }
}
} // namespace
