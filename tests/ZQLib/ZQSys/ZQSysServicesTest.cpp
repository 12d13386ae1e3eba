/*
 * Exercises the system services through host hooks that set the console settings, script the disc
 * drive and the reset button, and choose the frame clock. Checks that end the program, or that
 * need state kept for the life of a process, run in a child process and are judged by its exit
 * code and its text on stderr. The children use 97 for a failed precondition and 98 for a program
 * that kept running when it should have left. Reset requests are only recorded when made; the
 * reset check of a later frame calls the shutdown callbacks and then leaves. Much of the state is
 * global, so tests put back callbacks, language and first-screen time themselves, while the
 * fixture resets console settings and drive.
 */
#include "ZQSys/ZQSys.h"

#include "Platform/DVD/DVD.h"
#include "Platform/OS/OSReset.h"
#include "Platform/OS/OSThread.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQIntroScreens/ZQIntroScreens.h"
#include "ZQSys/WII/MSSysInternal.h"
#include "tests/support/FreshProcessChecks.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class ServicesTest : public ::testing::Test
{
  protected:
    // In this style the child starts the test program afresh and runs the test again up to the
    // death statement, instead of continuing from a fork. That matters here because some tests
    // start threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override
    {
        SCHost_Reset();
        DVDHost_Reset();
    }
};

// ---- Time ------------------------------------------------------------------------------------------------------

TEST_F(ServicesTest, MillisecondsAndDifferencesHoldAcrossTheCountersWrap)
{
    // The time base ticks at a quarter of the bus clock, and a second has 1000 milliseconds, hence
    // the division by 4000.
    constexpr int64_t tick = OS_BUS_CLOCK / 4000; // 60750 ticks per millisecond
    struct tCase
    {
        OSTime start, now;
        uint32_t ms;
    };
    const tCase cases[] = {
        {0, 3 * tick, 3},
        {0, 3 * tick - 1, 2},                                     // whole milliseconds only
        {(int64_t(1) << 32) - tick, (int64_t(1) << 32) + 2 * tick, 3}, // the 32-bit tick counter wraps in between
        {12345, 12345 + int64_t(100000) * tick, 100000},          // 100 s: the tick counter wrapped once
        {0, (int64_t(1) << 32) * tick + 5 * tick, 5},             // 2^32 ms: the clock itself wraps
    };
    for (const tCase& c : cases)
        EXPECT_EQ(MSSysState::ElapsedMilliseconds(c.start, c.now), c.ms) << c.start << " " << c.now;

    // The subtraction is modulo 2^32: 16 - 0xFFFFFFF0 is 32.
    EXPECT_EQ(ZQSys_TimeDiff(0xFFFFFFFFu - 15, 16), 32u); // 16 ms before the wrap to 16 ms after it
    EXPECT_EQ(ZQSys_TimeDiff(100, 250), 150u);
    EXPECT_EQ(ZQSys_TimeDiff(7, 7), 0u);
    EXPECT_EQ(ZQSys_GetFastTimeFrequency(), 60750000u);
    EXPECT_EQ(static_cast<uint32_t>(ZQSys_GetFastTime() - ZQSys_GetFastTime()) > 0x80000000u, true);
}

// Only lower bounds and ranges are checked, since the real clock and the scheduler decide how long
// a sleep lasts.
TEST_F(ServicesTest, TheClockCountsFromTheTimersStartAndSleepWaitsAtLeastItsTime)
{
    MSSys_InitialiseTimers();
    const uint32_t start = ZQSys_GetTime();
    EXPECT_LT(start, 1000u);
    ZQSys_Sleep(5);
    EXPECT_GE(ZQSys_TimeDiff(start, ZQSys_GetTime()), 5u);
    const tZQRTC* date = ZQSys_GetDate();
    EXPECT_GE(date->m_Year, 2024);
    EXPECT_GE(date->m_Month, 1);
    EXPECT_LE(date->m_Month, 12);
    EXPECT_GE(date->m_Day, 1);
    EXPECT_LE(date->m_DayOfWeek, 6);
}

// Unpaced frames (--fast), and paced frames that are the program's clock (a headless run): the clock is the frames
// swapped since the timers' start, each a 60 Hz frame, however long they take; a sleep does not move it. Paced again
// on the wall clock (a window), it reads the time base.
TEST_F(ServicesTest, WithUnpacedFramesTheClockFollowsTheFramesSwapped)
{
    // Both modes must act alike: time stands at 0 through the 20 ms sleep, and one swapped frame
    // moves it to 16, which is 1000 / 60 rounded down.
    for (const bool headless : {false, true})
    {
        SCOPED_TRACE(headless ? "paced, headless" : "unpaced");
        MSSys_InitialiseTimers();
        VIHost_SetPaced(headless);
        VIHost_SetFrameClock(headless);
        EXPECT_EQ(ZQSys_GetTime(), 0u);
        ZQSys_Sleep(20);
        EXPECT_EQ(ZQSys_GetTime(), 0u);
        // Calling the frame swap callbacks by hand stands for one swapped frame; the timers count
        // it there.
        g_ZQCB_FrameSwap.CallFns(nullptr);
        EXPECT_EQ(ZQSys_GetTime(), 16u);
    }
    VIHost_SetFrameClock(false);
    MSSys_InitialiseTimers();
    VIHost_SetPaced(false);
    EXPECT_EQ(ZQSys_GetTime(), 0u);
    ZQSys_Sleep(20);
    EXPECT_EQ(ZQSys_GetTime(), 0u);
    const struct
    {
        int frames;
        uint32_t ms;
    } cases[] = {{1, 16}, {2, 50}, {57, 1000}, {3600, 61000}};
    // The frame counts add up from case to case: after 1, 3, 60 and 3660 frames in all, frames *
    // 1000 / 60 gives 16, 50, 1000 and 61000. Because the total is converted and not each frame,
    // the rounding does not pile up.
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.frames; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        EXPECT_EQ(ZQSys_GetTime(), c.ms) << c.frames;
    }
    // The timers set up again count afresh.
    MSSys_InitialiseTimers();
    g_ZQCB_FrameSwap.CallFns(nullptr);
    EXPECT_EQ(ZQSys_GetTime(), 16u);
    // Paced with the frame clock off, so time runs on during the sleep without any frame being
    // swapped.
    VIHost_SetPaced(true);
    const uint32_t paced = ZQSys_GetTime();
    ZQSys_Sleep(30);
    EXPECT_GE(ZQSys_TimeDiff(paced, ZQSys_GetTime()), 30u);
}

// ---- Locale and console settings ---------------------------------------------------------------------------------

TEST_F(ServicesTest, ConsoleLanguagesMapToTheEngines)
{
    // Indexed by the console's language number. Numbers 0 and 7 to 9 give English.
    const tZQSysLanguage expect[] = {ZQSYS_ENGLISH, ZQSYS_ENGLISH, ZQSYS_GERMAN,  ZQSYS_FRENCH,  ZQSYS_SPANISH,
                                     ZQSYS_ITALIAN, ZQSYS_DUTCH,   ZQSYS_ENGLISH, ZQSYS_ENGLISH, ZQSYS_ENGLISH};
    for (int console = 0; console < 10; ++console)
    {
        // Portuguese is not in the table, so a call that left the language unchanged would show
        // up.
        ZQSys_SetLanguage(ZQSYS_PORTUGUESE);
        ASSERT_TRUE(SCHost_Set("language", std::to_string(console).c_str()));
        MSSys_InitialiseLanguage();
        EXPECT_EQ(ZQSys_GetLanguage(), expect[console]) << console;
    }
    // The setting takes a name as well as a number.
    ASSERT_TRUE(SCHost_Set("language", "german"));
    MSSys_InitialiseLanguage();
    EXPECT_EQ(ZQSys_GetLanguage(), ZQSYS_GERMAN);

    const long failsBefore = g_TotalAssertFails;
    // One past the table: the setting itself is accepted, but the engine keeps German and counts
    // one failed assertion.
    ASSERT_TRUE(SCHost_Set("language", "10"));
    MSSys_InitialiseLanguage();
    EXPECT_EQ(ZQSys_GetLanguage(), ZQSYS_GERMAN); // unchanged
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
    // The language is global and the fixture does not reset it, so later tests would otherwise
    // start in German.
    ZQSys_SetLanguage(ZQSYS_ENGLISH);
}

TEST_F(ServicesTest, CountryCodesGiveTerritories)
{
    // The codes 64 and 121 are European while their neighbours 63 and 122 are not, which pins both
    // ends of that range; 169 is European although it lies outside it. Codes without a territory
    // of their own give America.
    const std::pair<const char*, tZQSysTerritory> cases[] = {
        {"1", ZQSYS_JAPAN},    {"128", ZQSYS_JAPAN},  {"136", ZQSYS_KOREA},   {"160", ZQSYS_CHINA},
        {"64", ZQSYS_EUROPE},  {"110", ZQSYS_EUROPE}, {"121", ZQSYS_EUROPE},  {"169", ZQSYS_EUROPE},
        {"63", ZQSYS_AMERICA}, {"122", ZQSYS_AMERICA}, {"49", ZQSYS_AMERICA}, {"0", ZQSYS_AMERICA},
        {"255", ZQSYS_AMERICA},
    };
    for (const auto& [code, territory] : cases)
    {
        ASSERT_TRUE(SCHost_Set("country", code));
        EXPECT_EQ(ZQSys_GetTerritory(), territory) << code;
    }
    SCHost_Reset();
    EXPECT_EQ(ZQSys_GetTerritory(), ZQSYS_EUROPE); // the default console is in the United Kingdom

    const long failsBefore = g_TotalAssertFails;
    // The setting is accepted but names no known country: America is the fallback, this time with
    // a failed assertion.
    ASSERT_TRUE(SCHost_Set("country", "unknown"));
    EXPECT_EQ(ZQSys_GetTerritory(), ZQSYS_AMERICA);
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
}

TEST_F(ServicesTest, SoundModesFollowTheConsoleAndAnUnknownOneKeepsThePrevious)
{
    EXPECT_EQ(ZQSys_RestoreSoundMode(ZQSYS_SOUND_NOTSUPPORTED), ZQSYS_STEREO); // the default console
    const std::pair<const char*, tZQSysSoundMode> cases[] = {
        {"mono", ZQSYS_MONO}, {"surround", ZQSYS_DOLBYPROLOGICII}, {"1", ZQSYS_STEREO}, {"2", ZQSYS_DOLBYPROLOGICII}};
    for (const auto& [mode, expect] : cases)
    {
        ASSERT_TRUE(SCHost_Set("soundmode", mode));
        // The argument is not what comes back: mono is passed each time, yet the console's setting
        // decides the result.
        EXPECT_EQ(ZQSys_RestoreSoundMode(ZQSYS_MONO), expect) << mode;
    }
    const long failsBefore = g_TotalAssertFails;
    // The mode kept is the one from the last case above, "2", so this step depends on the order of
    // the cases.
    ASSERT_TRUE(SCHost_Set("soundmode", "3"));
    EXPECT_EQ(ZQSys_RestoreSoundMode(ZQSYS_SOUND_NOTSUPPORTED), ZQSYS_DOLBYPROLOGICII);
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
    EXPECT_EQ(ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_LETTERBOX), ZQSYS_SCREENASPECT_NORMAL);
    EXPECT_EQ(ZQSys_GetPlatform(), ZQSYS_WII);
}

// The development system is read once and kept, so each case runs in a process of its own.
[[noreturn]] void DevSystemChild(const char* type)
{
    char id[] = "CONSOLE_TYPE";
    char data[16] = {};
    if (type)
        std::snprintf(data, sizeof data, "%s", type);
    // A registry of one entry on the stack is enough, because the child leaves through _Exit and
    // nothing looks at it afterwards.
    tZQSys_Registry entry = {id, data, 0};
    __ZQSys.pRegistry = type ? &entry : nullptr;
    __ZQSys.NumRegs = type ? 1 : 0;
    const int first = ZQSys_GetDevSystem();
    __ZQSys.pRegistry = nullptr; // kept: a later change of the registry is not seen
    __ZQSys.NumRegs = 0;
    // The exit code carries the result to the parent. The value 99 means the second query, made
    // with the registry gone, gave a different answer from the first.
    std::_Exit(ZQSys_GetDevSystem() == first ? first : 99);
}

TEST_F(ServicesTest, TheConsoleTypeGivesTheDevelopmentSystem)
{
    // The type is compared without regard to case. An unknown type and a missing key both give the
    // devkit.
    const std::pair<const char*, tZQSysDevSystem> cases[] = {
        {"gdev", ZQSYS_DEVKIT},   {"DEVKIT", ZQSYS_DEVKIT}, {"Retail", ZQSYS_RETAIL},
        {"devlink", ZQSYS_DEBUG}, {"DEBUG", ZQSYS_DEBUG},   {"other", ZQSYS_DEVKIT},
        {nullptr, ZQSYS_DEVKIT},
    };
    for (const auto& [type, expect] : cases)
        EXPECT_EXIT(DevSystemChild(type), ::testing::ExitedWithCode(expect), "") << (type ? type : "no key");
}

// ---- Reset and power -------------------------------------------------------------------------------------------

std::vector<long> s_ShutdownCalls;
// How many first-phase calls are still to be refused; each refusal counts it down.
int s_Refusals = 0;

// The data pointer carries the phase number itself and is not an address. Phase 0 asks and may be
// refused by returning 1, phase 1 announces the shutdown. Each call is printed to stderr because
// that is where the parent matches the child's output.
long ShutdownCallback(void* data, void*)
{
    const long phase = static_cast<long>(reinterpret_cast<intptr_t>(data));
    s_ShutdownCalls.push_back(phase);
    std::fprintf(stderr, "shutdown %ld\n", phase);
    if (phase == 0 && s_Refusals > 0)
    {
        --s_Refusals;
        return 1;
    }
    return 0;
}

// Runs the frame cycle's reset check until it leaves the program.
[[noreturn]] void RunFrames()
{
    // The limit turns a request that never takes effect into exit code 98 instead of a hanging
    // test.
    for (int frame = 0; frame < 100; ++frame)
        MSSys_DoResetCheck(true);
    std::fprintf(stderr, "still running\n");
    std::_Exit(98);
}

// Runs one request from start to exit in the child. Stdout is sent to stderr first, so that text
// printed to either can be matched by the parent.
[[noreturn]] void RequestChild(void (*request)())
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    g_ZQCB_Shutdown.AddFn(ShutdownCallback, nullptr);
    MSSys_DoResetCheck(true); // nothing requested: nothing happens
    // Without a request the check must neither call the callbacks nor report a reset, otherwise
    // the output matched later would prove nothing.
    if (!s_ShutdownCalls.empty() || MSSys_IsResetting())
        std::_Exit(97);
    request();
    RunFrames();
}

TEST_F(ServicesTest, ARequestLeavesThroughTheShutdownCallbacksWithItsExitCode)
{
    struct tCase
    {
        const char* what;
        void (*request)();
        int code;
        const char* print;
    };
    // The last two cases make several requests before the first check. Power wins over reset and
    // menu, and the data manager wins over the menu, although the weaker request came first.
    const tCase cases[] = {
        {"power", [] { MSSys_PowerCallBack(); }, OS_EXIT_SHUTDOWN, "OSShutdownSystem"},
        {"reset", [] { MSSys_ForceReset(); }, OS_EXIT_RESTART, "OSRestart"},
        {"menu", [] { MSSys_ForceReturnToMenu(); }, OS_EXIT_RETURN_TO_MENU, "OSReturnToMenu"},
        {"data manager", [] { MSSys_ReturnToDataManager(); }, OS_EXIT_RETURN_TO_DATA_MANAGER,
         "OSReturnToDataManager"},
        {"shutdown first", [] { MSSys_ForceReset(); MSSys_ForceReturnToMenu(); MSSys_PowerCallBack(); },
         OS_EXIT_SHUTDOWN, "OSShutdownSystem"},
        {"data manager before menu", [] { MSSys_ForceReturnToMenu(); MSSys_ReturnToDataManager(); },
         OS_EXIT_RETURN_TO_DATA_MANAGER, "OSReturnToDataManager"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both phases have to come in order before the exit function's line. The middle part of
        // the pattern allows other output, over several lines, between them.
        EXPECT_EXIT(RequestChild(c.request), ::testing::ExitedWithCode(c.code),
                    std::string("shutdown 0\nshutdown 1\n(.|\n)*") + c.print + "\\(\\)");
    }
}

TEST_F(ServicesTest, ARefusingShutdownCallbackDelaysTheResetByAFrame)
{
    // The first two frames each ask in phase 0 and are refused, so the child goes on and prints
    // "frames done". The request stays pending, and the third frame passes both phases and leaves.
    EXPECT_EXIT(
        {
            g_ZQCB_Shutdown.AddFn(ShutdownCallback, nullptr);
            s_Refusals = 2;
            MSSys_PowerCallBack();
            MSSys_DoResetCheck(true);
            MSSys_DoResetCheck(true);
            std::fprintf(stderr, "frames done\n");
            MSSys_DoResetCheck(true);
            std::_Exit(98);
        },
        ::testing::ExitedWithCode(0), "shutdown 0\nshutdown 0\nframes done\nshutdown 0\nshutdown 1\n");
}

TEST_F(ServicesTest, TheTerminationSignalIsThePowerButton)
{
    // The signal handler has run by the time raise returns, so the request must already be visible
    // on the next line. The child then leaves through the normal reset check, not through the
    // signal.
    EXPECT_EXIT(
        {
            g_ZQCB_Shutdown.AddFn(ShutdownCallback, nullptr);
            OSSetPowerCallback(MSSys_PowerCallBack);
            std::raise(SIGTERM);
            if (!MSSys_IsResetting())
                std::_Exit(97);
            RunFrames();
        },
        ::testing::ExitedWithCode(0), "shutdown 0\nshutdown 1\n");
}

[[noreturn]] void ResetButtonChild()
{
    // The button reads as held four times and then as released.
    const bool held[] = {true, true, true, true, false};
    OSHostScriptResetButton(held, 5);
    MSSys_DoResetCheck(false); // waits through the four held reads
    // With false the check records the reset but does not leave, which is why "released" can still
    // be printed. The program ends in RunFrames, where the check is called with true.
    if (!MSSys_IsResetting() || OSGetResetButtonState())
        std::_Exit(97);
    std::fprintf(stderr, "released\n");
    RunFrames();
}

TEST_F(ServicesTest, TheResetButtonTakesEffectWhenLetGo)
{
    EXPECT_EXIT(ResetButtonChild(), ::testing::ExitedWithCode(OS_EXIT_RESTART), "released\n");
}

// ---- Disc drive ----------------------------------------------------------------------------------------------

std::vector<bool> s_DiskErrors;
// At file scope because the callback in the read test captures nothing and still has to change the
// file's state.
DVDFileInfo s_File;

// Called with true when an error begins and with false when it is over, so {true, false} means one
// complete error.
void DiskErrorCallback(bool started)
{
    s_DiskErrors.push_back(started);
}

TEST_F(ServicesTest, AnOpenCoverShowsTheErrorUntilTheDiscIsBack)
{
    s_DiskErrors.clear();
    MSSys_SetDiskErrorCallback(DiskErrorCallback);
    // The second open reading causes no second report, and a closed cover or a busy drive does not
    // yet end the error. Only the final state does.
    const int32_t script[] = {DVD_STATE_COVER_OPEN, DVD_STATE_COVER_OPEN, DVD_STATE_COVER_CLOSED, DVD_STATE_BUSY,
                              DVD_STATE_END};
    DVDHost_QueueDriveStatus(script, 5);
    MSSys_CheckDriveStatus();
    EXPECT_EQ(s_DiskErrors, (std::vector<bool>{true, false}));
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END); // the whole script was read

    // Without an error, busy and the harmless states end the check at once.
    s_DiskErrors.clear();
    // The check reads past the first three, including the unknown 42, and stops at busy. The open
    // cover behind it stays unread, which the status query below shows.
    const int32_t quiet[] = {DVD_STATE_WAITING, DVD_STATE_IGNORED, 42, DVD_STATE_BUSY, DVD_STATE_COVER_OPEN};
    DVDHost_QueueDriveStatus(quiet, 5);
    MSSys_CheckDriveStatus();
    EXPECT_TRUE(s_DiskErrors.empty());
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);

    for (int32_t fault : {DVD_STATE_FATAL_ERROR, DVD_STATE_WRONG_DISK, DVD_STATE_NO_DISK, DVD_STATE_RETRY})
    {
        s_DiskErrors.clear();
        // A stopped motor ends an error just as the end state does.
        const int32_t once[] = {fault, DVD_STATE_MOTOR_STOPPED};
        DVDHost_QueueDriveStatus(once, 2);
        MSSys_CheckDriveStatus();
        EXPECT_EQ(s_DiskErrors, (std::vector<bool>{true, false})) << fault;
    }
    MSSys_SetDiskErrorCallback(nullptr);
}

TEST_F(ServicesTest, DriveErrorsOnOtherThreadsAndJustAfterTheFirstScreenAreLeftAlone)
{
    s_DiskErrors.clear();
    MSSys_SetDiskErrorCallback(DiskErrorCallback);
    DVDHost_SetDriveStatus(DVD_STATE_COVER_OPEN);
    // The drive reports an open cover the whole time, so an empty list shows that the check does
    // nothing when called away from the main thread.
    std::thread worker([] { MSSys_CheckDriveStatus(); });
    worker.join();
    EXPECT_TRUE(s_DiskErrors.empty());
    DVDHost_SetDriveStatus(DVD_STATE_END);

    MSSys_InitialiseTimers();
    ZQSys_Sleep(2); // a recorded time is never 0
    tZQIntroScreens::SetTimeFirstScreenDisplayed(ZQSys_GetTime());
    const int32_t once[] = {DVD_STATE_COVER_OPEN};
    DVDHost_QueueDriveStatus(once, 1);
    MSSys_CheckDriveStatus(); // within 1000 ms of the first screen: the drive is not even read
    // Back to 0, meaning no first screen yet; otherwise a drive check in a later test could fall
    // into the same 1000 ms and be skipped.
    tZQIntroScreens::SetTimeFirstScreenDisplayed(0);
    EXPECT_TRUE(s_DiskErrors.empty());
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);
    MSSys_SetDiskErrorCallback(nullptr);
}

// The wait checks the drive while the file is unfinished. The script yields one error and its end,
// the callback's false then marks the file as finished, and the wait returns.
TEST_F(ServicesTest, AReadWaitsThroughADriveError)
{
    s_DiskErrors.clear();
    MSSys_SetDiskErrorCallback([](bool started) {
        s_DiskErrors.push_back(started);
        if (!started)
            s_File.cb.state = DVD_STATE_END; // the read completes once the disc is back
    });
    s_File.cb.state = DVD_STATE_COVER_OPEN;
    const int32_t script[] = {DVD_STATE_COVER_OPEN, DVD_STATE_END};
    DVDHost_QueueDriveStatus(script, 2);
    MSSys_DVDReadAsyncWait(&s_File);
    EXPECT_EQ(s_DiskErrors, (std::vector<bool>{true, false}));
    MSSys_SetDiskErrorCallback(nullptr);
}

// Requests the reset while the error is still showing, as a player pressing the button would.
void ResetOnDiskError(bool started)
{
    if (started)
        MSSys_ForceReset();
}

TEST_F(ServicesTest, AResetDuringADiscErrorReturnsToTheMenu)
{
    // The drive status never changes, so the error cannot end by itself and only the reset leads
    // out. Although a plain reset was requested, the exit code is the one for the menu.
    EXPECT_EXIT(
        {
            MSSys_SetDiskErrorCallback(ResetOnDiskError);
            DVDHost_SetDriveStatus(DVD_STATE_WRONG_DISK);
            MSSys_CheckDriveStatus();
            std::_Exit(98);
        },
        ::testing::ExitedWithCode(OS_EXIT_RETURN_TO_MENU), "");
}

// ---- Stack guard ---------------------------------------------------------------------------------------------

volatile bool s_KeepGoing = true;

// Uses up the stack in small steps of a little over 256 bytes. The volatile array and the addition
// after the call keep the compiler from turning the recursion into a loop, and the volatile flag
// keeps it from assuming that the recursion never ends.
int Recurse(int depth)
{
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (!s_KeepGoing)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

// The guard must be in place before the recursion starts. Here the thread guards its own stack, on
// channel 1.
void* GuardedWorker(void*)
{
    MSSys_ProtectStack(OSGetCurrentThread(), 1, "Worker");
    Recurse(0);
    return nullptr;
}

TEST_F(ServicesTest, AThreadOverrunningItsGuardedStackStopsTheProgram)
{
    // With 256 KiB of stack and more than 256 bytes per call, the overrun comes within about 1000
    // calls. The message must name the label given to the guard and be followed by the stop.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 256 * 1024);
            pthread_t thread;
            pthread_create(&thread, &attr, GuardedWorker, nullptr);
            pthread_join(thread, nullptr);
        },
        "STACK OVERWRITE: Detected on Worker thread at 0x[0-9A-F]+\n(.|\n)*STOP");
}

// An engine thread's stack guarded from another thread: the host thread layer records each thread's stack.
std::atomic<bool> s_WorkerStarted{false};
// Second half of the handshake: the worker may recurse only after its stack has been guarded.
std::atomic<bool> s_WorkerGo{false};
OSThread s_Worker;

// Reports that it is running, then yields until the other thread has set the guard. Recursing
// earlier would overrun an unguarded stack.
void* WaitThenRecurse(void*)
{
    s_WorkerStarted.store(true);
    while (!s_WorkerGo.load())
        OSYieldThread();
    Recurse(0);
    return nullptr;
}

[[noreturn]] void GuardAnotherThread()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // No stack is passed in, so the address and size to guard have to come from the thread layer.
    // The thread does not run until it is resumed.
    if (!OSCreateThread(&s_Worker, WaitThenRecurse, nullptr, nullptr, 0, 16, 0))
        std::_Exit(97);
    OSResumeThread(&s_Worker);
    // Waits until the worker is really running before its stack is guarded.
    while (!s_WorkerStarted.load())
        OSYieldThread();
    MSSys_ProtectStack(&s_Worker, 2, "Loader");
    s_WorkerGo.store(true);
    OSJoinThread(&s_Worker, nullptr);
    // Reached only if the worker came back from the recursion. The parent then finds no overwrite
    // message and fails the test.
    std::_Exit(98);
}

TEST_F(ServicesTest, AnotherThreadsStackCanBeGuarded)
{
    EXPECT_DEATH(GuardAnotherThread(), "STACK OVERWRITE: Detected on Loader thread at 0x[0-9A-F]+\n(.|\n)*STOP");
}

// A channel guards one stack for the life of the process: the checks run in a fresh one, where channel 3 is free.
TEST_F(ServicesTest, StackGuardChannelsAreChecked)
{
    EXPECT_EXIT(RunChecksAndExit(
                    []
                    {
                        // Channels run from 0 to 3. Numbers 4 and -1 each add one failed
                        // assertion, the first use of 3 adds none, and using 3 again adds the
                        // third. A failed assertion here only counts and does not stop the
                        // program.
                        const long failsBefore = g_TotalAssertFails;
                        MSSys_ProtectStack(OSGetCurrentThread(), 4, "Bad");
                        MSSys_ProtectStack(OSGetCurrentThread(), -1, "Bad");
                        EXPECT_EQ(g_TotalAssertFails, failsBefore + 2);
                        MSSys_ProtectStack(OSGetCurrentThread(), 3, "Main");
                        EXPECT_EQ(g_TotalAssertFails, failsBefore + 2);
                        MSSys_ProtectStack(OSGetCurrentThread(), 3, "Again");
                        EXPECT_EQ(g_TotalAssertFails, failsBefore + 3);
                    }),
                ::testing::ExitedWithCode(0), "");
}

// ---- Data utilities ----------------------------------------------------------------------------------------------

TEST_F(ServicesTest, WordsAreSwappedAndComparedUnsigned)
{
    uint32_t words[] = {0x11223344u, 0xA0B0C0D0u, 0};
    // The count is in words, not bytes: 2 reverses the first two elements.
    ZQSys_Reverse32(words, 2);
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0xD0C0B0A0u);
    EXPECT_EQ(words[2], 0u);
    // A signed comparison would take 0xFFFFFFFF for -1 and sort it before 1.
    const uint32_t small = 1, big = 0xFFFFFFFFu;
    EXPECT_EQ(ZQSort_Cmpuint32(&small, &big), -1);
    EXPECT_EQ(ZQSort_Cmpuint32(&big, &small), 1);
    EXPECT_EQ(ZQSort_Cmpuint32(&big, &big), 0);

    std::vector<unsigned char> saved(10000, 0x5A); // more than the reset buffer holds: only 8192 bytes are kept
    // There is no expectation on the contents; the test passes if the oversized save and the
    // clearing both return.
    MSSys_InitResetData(saved.data(), static_cast<uint32_t>(saved.size()));
    MSSys_ClearResetData();
}
} // namespace
