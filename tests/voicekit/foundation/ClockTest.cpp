/*
 * Tests time stamps, the distance between them and the shared stop watch against a tick counter
 * that the tests set by hand, so the expected times are exact. The fixture installs FakeTick once
 * the memory hooks are in place and takes it out before they are checked. StampAt moves the
 * counter and then reads the clock, so a stamp carries the tick it was given.
 */
#include "voicekit/foundation/ClockTime.h"
#include "voicekit/foundation/StopWatch.h"
#include "voicekit/foundation/TickSource.h"

#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

using Tivrel::Driver::StopWatch;
using Tivrel::Foundation::ClockTime;
using Tivrel::Foundation::SetTickSource;

namespace ClockTests
{

// The fixture does not reset this between tests, so a test sets it before it reads the clock.
uint32_t s_iFakeTick = 0;
uint32_t FakeTick()
{
    return s_iFakeTick;
}

class KitClock : public KitTest::KitFixture
{
  protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        SetTickSource(&FakeTick);
    }
    void TearDown() override
    {
        SetTickSource(nullptr);
        KitFixture::TearDown();
    }

    static ClockTime StampAt(uint32_t tick)
    {
        s_iFakeTick = tick;
        return ClockTime::GetCurentClockTime();
    }
};

TEST_F(KitClock, MillisecondsBetweenStampsAtTheConsoleRate)
{
    struct Case
    {
        uint32_t from, to;
        float milliseconds;
    };
    // The bus clock is 243 MHz, so the counter runs at 60.75 MHz: 60,750 ticks a millisecond.
    const Case cases[] = {
        {1000, 61750, 1.0f},
        {0xFFFFFFFFu - 30000, 30749, 1.0f}, // the counter wraps between the stamps
        {5, 5, 0.0f},
        {0, 60750 * 16, 16.0f},
        {0, 60749, 0.999f}, // whole microseconds: 999.98 us reads as 999
    };
    for (const Case& c : cases) {
        const ClockTime from = StampAt(c.from);
        const ClockTime to = StampAt(c.to);
        // Across the wrap the unsigned difference still counts: 30749 - (0xFFFFFFFF - 30000) is
        // 60750 modulo 2^32, which is one millisecond.
        EXPECT_FLOAT_EQ(ClockTime::GetTimeAsMillisecondsBetween(from, to), c.milliseconds) << c.from << " " << c.to;
    }
    EXPECT_TRUE(ClockTime::s_bIsInit);
}

TEST_F(KitClock, AssignmentCopiesTheStamp)
{
    ClockTime a = StampAt(100);
    const ClockTime b = StampAt(100 + 60750 * 3);
    EXPECT_FLOAT_EQ(ClockTime::GetTimeAsMillisecondsBetween(a, b), 3.0f);
    a = b;
    EXPECT_FLOAT_EQ(ClockTime::GetTimeAsMillisecondsBetween(a, b), 0.0f);
}

TEST_F(KitClock, StopWatchIsOneObjectClaimedThroughTheHooks)
{
    const uint64_t claimsBefore = KitTest::Hooks().claims;
    StopWatch* first = StopWatch::Instance();
    StopWatch* second = StopWatch::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->GetName(), "zrStopWatch StopWatch");
    // Claimed only by whichever test asked first; it lives until the program ends.
    if (KitTest::Hooks().claims != claimsBefore) {
        EXPECT_EQ(KitTest::Hooks().claims, claimsBefore + 1);
        // TearDown compares the blocks still live with this number, so the stop watch claimed here
        // is not reported as a leak.
        m_iKeptOnPurpose = 1;
    }

    s_iFakeTick = 4242;
    EXPECT_EQ(StopWatch::GetCurrentTimeReference(), 4242u);
    EXPECT_FLOAT_EQ(first->TimeInterval(0, 60750000), 1.0f);
    // From 6,075 ticks before the wrap to 6,075 after it is 12,150 ticks, which at 60.75 MHz is
    // 0.0002 s.
    EXPECT_FLOAT_EQ(first->TimeInterval(0xFFFFFFFFu - 6074, 6075), 0.0002f);
}

} // namespace ClockTests
