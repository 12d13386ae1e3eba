// The kit's time: whole seconds plus nanoseconds, never negative. Every song time, duration and offset is one.
#pragma once

#include <cstdint>

namespace Tivrel::Foundation
{

class TivDate
{
  public:
    constexpr TivDate() = default;
    // Carries whole seconds out of the nanoseconds.
    constexpr TivDate(uint32_t seconds, uint32_t nanoSeconds) : m_iSeconds(seconds), m_iNanoSeconds(nanoSeconds)
    {
        while (m_iNanoSeconds >= kNanoPerSecond) {
            ++m_iSeconds;
            m_iNanoSeconds -= kNanoPerSecond;
        }
    }
    constexpr TivDate(const TivDate&) = default;
    constexpr TivDate& operator=(const TivDate&) = default;

    uint32_t GetSeconds() const { return m_iSeconds; }
    uint32_t GetNanoSeconds() const { return m_iNanoSeconds; }
    float GetSecondsAsFloat() const;
    float GetMilliSecondsAsFloat() const;

    static TivDate FromMilliseconds(uint32_t milliseconds);
    // Negative seconds (and NaN) give the zero time.
    static TivDate FromSeconds(double seconds);
    // The date of sample (or frame) number frame at rate samples per second, worked in single precision.
    static TivDate Frame2Date(uint32_t frame, uint32_t rate);

    TivDate operator+(const TivDate& other) const;
    // Stops at zero: a later right operand gives the zero time.
    TivDate operator-(const TivDate& other) const;
    TivDate operator*(double factor) const;
    // The divisor must be positive.
    TivDate operator/(int32_t divisor) const;
    // The ratio of the two dates; 0.0 when the divisor is the zero time.
    double operator/(const TivDate& other) const;

    bool operator<(const TivDate& o) const
    {
        return m_iSeconds != o.m_iSeconds ? m_iSeconds < o.m_iSeconds : m_iNanoSeconds < o.m_iNanoSeconds;
    }
    bool operator>(const TivDate& o) const { return o < *this; }
    bool operator<=(const TivDate& o) const { return !(o < *this); }
    bool operator>=(const TivDate& o) const { return !(*this < o); }
    bool operator==(const TivDate& o) const { return m_iSeconds == o.m_iSeconds && m_iNanoSeconds == o.m_iNanoSeconds; }
    bool operator!=(const TivDate& o) const { return !(*this == o); }

    static const TivDate ZeroTime;
    static constexpr uint32_t kNanoPerSecond = 1000000000u;

  private:
    uint32_t m_iSeconds = 0;
    uint32_t m_iNanoSeconds = 0;
};

} // namespace Tivrel::Foundation
