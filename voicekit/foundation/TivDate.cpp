/*
 * Does the arithmetic and unit conversions of a time held as seconds and nanoseconds. Results
 * mostly pass through the two-argument constructor, which carries surplus nanoseconds into the
 * seconds. Multiplication goes through FromSeconds and so shares its rounding and its stop at
 * zero.
 */
#include "voicekit/foundation/TivDate.h"

#include "voicekit/foundation/KitNumbers.h"

#include <cmath>

namespace Tivrel::Foundation
{

// Constant initialisation has this ready before any dynamic initialiser runs, so static objects
// elsewhere may use it.
constinit const TivDate TivDate::ZeroTime(0, 0);

float TivDate::GetSecondsAsFloat() const
{
    return std::fmaf(1e-9f, static_cast<float>(m_iNanoSeconds), static_cast<float>(m_iSeconds));
}

float TivDate::GetMilliSecondsAsFloat() const
{
    const uint32_t milliseconds = m_iSeconds * 1000u; // wraps above 4,294,967 seconds, as the console did
    return std::fmaf(1e-6f, static_cast<float>(m_iNanoSeconds), static_cast<float>(milliseconds));
}

TivDate TivDate::FromMilliseconds(uint32_t milliseconds)
{
    return TivDate(milliseconds / 1000u, (milliseconds % 1000u) * 1000000u);
}

// A date is never negative: annotation files can hold negative times, which read as the zero time instead of
// wrapping into dates near the end of the range.
TivDate TivDate::FromSeconds(double seconds)
{
    if (!(seconds > 0.0)) // also NaN
        return ZeroTime;
    const int32_t whole = TruncateToInt32(seconds);
    const double fraction = seconds - whole;
    // The half rounds to the nearest nanosecond. When that reaches a full second the constructor
    // carries it: 1.9999999999 gives 1 s and 1,000,000,000 ns, which becomes 2 s.
    const double nano = std::fma(1e9, fraction, 0.5);
    return TivDate(static_cast<uint32_t>(whole), TruncateToUInt32(nano));
}

TivDate TivDate::Frame2Date(uint32_t frame, uint32_t rate)
{
    // The rate must not be zero. Frame 72,000 at 48,000 gives 1 s with 24,000 frames left, then
    // 500,000 microseconds, stored as 500,000,000 ns.
    const uint32_t seconds = frame / rate;
    const uint32_t rest = frame - seconds * rate;
    const float scaled = 1000000.0f * static_cast<float>(rest);
    const float quotient = scaled / static_cast<float>(rate);
    TivDate date;
    date.m_iSeconds = seconds;
    date.m_iNanoSeconds = TruncateToUInt32(1000.0f * quotient); // stored as computed, without the carry
    return date;
}

TivDate TivDate::operator+(const TivDate& other) const
{
    uint32_t nano = m_iNanoSeconds + other.m_iNanoSeconds;
    uint32_t seconds = m_iSeconds + other.m_iSeconds;
    if (nano >= kNanoPerSecond) {
        ++seconds;
        nano -= kNanoPerSecond;
    }
    return TivDate(seconds, nano);
}

TivDate TivDate::operator-(const TivDate& other) const
{
    if (other.m_iSeconds > m_iSeconds)
        return TivDate(0, 0);
    if (other.m_iSeconds == m_iSeconds) {
        if (other.m_iNanoSeconds < m_iNanoSeconds)
            return TivDate(0, m_iNanoSeconds - other.m_iNanoSeconds);
        return TivDate(0, 0);
    }
    if (other.m_iNanoSeconds <= m_iNanoSeconds)
        return TivDate(m_iSeconds - other.m_iSeconds, m_iNanoSeconds - other.m_iNanoSeconds);
    // Borrows one second: 5.2 s minus 2.7 s gives 5 - 2 - 1 = 2 s and 1,000,000,000 - 500,000,000
    // ns, which is 2.5 s.
    return TivDate(m_iSeconds - other.m_iSeconds - 1, kNanoPerSecond - (other.m_iNanoSeconds - m_iNanoSeconds));
}

TivDate TivDate::operator*(double factor) const
{
    const double fractionPart = (m_iNanoSeconds / 1e9) * factor;
    // A negative factor makes a negative product, which FromSeconds turns into the zero time.
    return FromSeconds(std::fma(static_cast<double>(m_iSeconds), factor, fractionPart));
}

TivDate TivDate::operator/(int32_t divisor) const
{
    const uint32_t n = static_cast<uint32_t>(divisor);
    const uint32_t seconds = m_iSeconds / n;
    const uint32_t rest = m_iSeconds - seconds * n;
    // The seconds left over by the integer division are moved into the nanoseconds: 7 s / 2 gives
    // 3 s, rest 1, then 500,000,000 ns. Rounding up can reach a full second, which the constructor
    // carries.
    const double nano =
        0.5 + (1e9 * static_cast<int32_t>(rest) + static_cast<double>(m_iNanoSeconds)) / static_cast<double>(divisor);
    return TivDate(seconds, TruncateToUInt32(nano));
}

double TivDate::operator/(const TivDate& other) const
{
    const double denominator =
        std::fma(1e9, static_cast<double>(other.m_iSeconds), static_cast<double>(other.m_iNanoSeconds));
    if (denominator == 0.0)
        return 0.0;
    return std::fma(1e9, static_cast<double>(m_iSeconds), static_cast<double>(m_iNanoSeconds)) / denominator;
}

} // namespace Tivrel::Foundation
