/*
 * Pins the arithmetic of a time value made of unsigned seconds and nanoseconds. Most tests pass a
 * table of ready results to ExpectDates, which compares the two parts exactly, so a lost carry or
 * a changed rounding shows up as a row number. The tables rest on a few rules: nanoseconds stay
 * below one second, differences stop at zero, and sums of seconds wrap at 32 bits.
 */
#include "voicekit/foundation/TivDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using Tivrel::Foundation::TivDate;

namespace
{

struct DateCase
{
    // The operation under test runs while the table is being built, so a row holds its result and
    // not its inputs.
    TivDate got;
    uint32_t seconds;
    uint32_t nano;
};

void ExpectDates(const char* what, const std::initializer_list<DateCase>& cases)
{
    int row = 0;
    for (const DateCase& c : cases) {
        EXPECT_EQ(c.got.GetSeconds(), c.seconds) << what << " row " << row;
        EXPECT_EQ(c.got.GetNanoSeconds(), c.nano) << what << " row " << row;
        ++row;
    }
}

} // namespace

TEST(TivDate, ConstructionCarriesNanosecondsIntoSeconds)
{
    // More than one second may have to be carried: 2,500,000,000 ns become 2 s and 500,000,000 ns,
    // and the largest 32-bit count gives 4 s and 294,967,295 ns.
    ExpectDates("construct", {
                                 {TivDate(), 0, 0},
                                 {TivDate(0, 2500000000u), 2, 500000000},
                                 {TivDate(3, 999999999), 3, 999999999},
                                 {TivDate(3, 1000000000), 4, 0},
                                 {TivDate(0, UINT32_MAX), 4, 294967295},
                                 {TivDate::ZeroTime, 0, 0},
                             });
}

TEST(TivDate, SumCarriesAndWrapsSeconds)
{
    // In the second row the nanoseconds add up to 1,200,000,000, so one second is carried: 1 + 2 +
    // 1 is 4 s, with 200,000,000 ns left. The last row wraps, as UINT32_MAX + 2 is 1 modulo 2^32.
    ExpectDates("sum", {
                           {TivDate(1, 999999999) + TivDate(0, 1), 2, 0},
                           {TivDate(1, 600000000) + TivDate(2, 600000000), 4, 200000000},
                           {TivDate(1, 5) + TivDate(0, 0), 1, 5},
                           {TivDate(UINT32_MAX, 0) + TivDate(2, 0), 1, 0},
                       });
}

TEST(TivDate, DifferenceBorrowsAndStopsAtZero)
{
    // For 6 s 100 ns less 5 s 200 ns a second is borrowed: 1,000,000,100 - 200 is 999,999,900 ns,
    // and no whole seconds remain. Where the right side is later, both parts become 0 instead of
    // wrapping.
    ExpectDates("difference", {
                                  {TivDate(5, 100) - TivDate(5, 200), 0, 0},
                                  {TivDate(5, 200) - TivDate(5, 100), 0, 100},
                                  {TivDate(5, 100) - TivDate(5, 100), 0, 0},
                                  {TivDate(6, 100) - TivDate(5, 200), 0, 999999900},
                                  {TivDate(6, 300) - TivDate(5, 200), 1, 100},
                                  {TivDate(6, 200) - TivDate(5, 200), 1, 0},
                                  {TivDate(5, 0) - TivDate(7, 0), 0, 0},
                                  {TivDate(5, 999999999) - TivDate(6, 0), 0, 0},
                                  {TivDate(UINT32_MAX, 0) - TivDate(0, 1), UINT32_MAX - 1, 999999999},
                              });
}

TEST(TivDate, ConversionsFromMillisecondsAndSeconds)
{
    // Fractions of a second round to the nearest nanosecond. That can reach a full second:
    // 0.9999999996 s rounds to 1,000,000,000 ns and has to be carried, giving 1 s and 0 ns.
    ExpectDates("from", {
                            {TivDate::FromMilliseconds(1234), 1, 234000000},
                            {TivDate::FromMilliseconds(999), 0, 999000000},
                            {TivDate::FromMilliseconds(UINT32_MAX), 4294967, 295000000},
                            {TivDate::FromSeconds(2.5), 2, 500000000},
                            {TivDate::FromSeconds(0.0000000004), 0, 0},
                            {TivDate::FromSeconds(0.0000000006), 0, 1},
                            {TivDate::FromSeconds(0.9999999996), 1, 0},
                            {TivDate::FromSeconds(1.9999999996), 2, 0},
                            {TivDate::FromSeconds(12.0), 12, 0},
                            {TivDate::FromSeconds(2147483648.25), 2147483648u, 250000000}, // whole part saturates, fraction carries
                            {TivDate::FromSeconds(-1.5), 0, 0}, // not (4294967295, 0): a date is never negative
                            {TivDate::FromSeconds(-0.25), 0, 0},
                            {TivDate::FromSeconds(std::nan("")), 0, 0},
                        });
}

TEST(TivDate, Frame2DateKeepsTheSinglePrecisionSteps)
{
    // The odd digits come from single precision: near 333 million floats lie 32 apart, so a third
    // of a second reads 333,333,344 ns. In the row for 96160 frames, 6 s are whole and the 160
    // frames left are 0.01 s; a single-precision quotient of the full count would lose digits of
    // that fraction.
    ExpectDates("frame", {
                             {TivDate::Frame2Date(48000, 48000), 1, 0},
                             {TivDate::Frame2Date(24000, 48000), 0, 500000000},
                             {TivDate::Frame2Date(1, 3), 0, 333333344},
                             {TivDate::Frame2Date(47999, 48000), 0, 999979200},
                             {TivDate::Frame2Date(96160, 16000), 6, 10000000},
                             {TivDate::Frame2Date(0, 16000), 0, 0},
                         });
}

TEST(TivDate, ScalingAndDivision)
{
    // Dividing by a whole number drops the remainder, so a third of a second is 333,333,333 ns. A
    // second that does not divide evenly passes into the nanoseconds: 3 s over 2 is 1 s and
    // 500,000,000 ns.
    ExpectDates("scale", {
                             {TivDate(3, 0) / 2, 1, 500000000},
                             {TivDate(1, 0) / 3, 0, 333333333},
                             {TivDate(2, 1) / 1, 2, 1},
                             {TivDate(0, 999999999) / 1, 0, 999999999},
                             {TivDate(2, 500000000) * 2.0, 5, 0},
                             {TivDate(4, 0) * 0.25, 1, 0},
                             {TivDate(1, 0) * 0.0, 0, 0},
                         });
    // A zero-length divisor gives 0.0 rather than infinity. Dividing one date by another gives a
    // plain ratio, not a date.
    EXPECT_EQ(TivDate(1, 0) / TivDate(0, 0), 0.0);
    EXPECT_EQ(TivDate(1, 0) / TivDate(2, 0), 0.5);
    EXPECT_EQ(TivDate(3, 0) / TivDate(0, 500000000), 6.0);
}

TEST(TivDate, FloatReadings)
{
    EXPECT_FLOAT_EQ(TivDate(2, 500000000).GetSecondsAsFloat(), 2.5f);
    EXPECT_EQ(TivDate(0, 0).GetSecondsAsFloat(), 0.0f);
    EXPECT_FLOAT_EQ(TivDate(1, 250000000).GetMilliSecondsAsFloat(), 1250.0f);
    // Seconds x 1000 is worked in 32 bits: 4,294,968 s wraps to 704 ms.
    EXPECT_FLOAT_EQ(TivDate(4294968, 0).GetMilliSecondsAsFloat(), 704.0f);
}

TEST(TivDate, ComparisonsTakeSecondsFirst)
{
    // The nanoseconds alone would say the opposite here; they count only when the seconds are
    // equal.
    EXPECT_TRUE(TivDate(2, 0) > TivDate(1, 999999999));
    EXPECT_TRUE(TivDate(1, 999999999) < TivDate(2, 0));
    EXPECT_TRUE(TivDate(1, 5) == TivDate(1, 5));
    EXPECT_TRUE(TivDate(1, 5) != TivDate(1, 6));
    EXPECT_TRUE(TivDate(1, 5) <= TivDate(1, 5));
    EXPECT_TRUE(TivDate(1, 5) >= TivDate(1, 5));
    EXPECT_FALSE(TivDate(1, 6) <= TivDate(1, 5));
    EXPECT_FALSE(TivDate(1, 5) < TivDate(1, 5));
    EXPECT_TRUE(TivDate(UINT32_MAX, 0) > TivDate(1, 0)); // seconds compare unsigned
    // Two 32-bit values and nothing more: a virtual method or another field would break this.
    static_assert(sizeof(TivDate) == 8);
}
