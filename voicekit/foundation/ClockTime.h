// A stamp of the console's tick counter: the scoring engine measures real frame and pause times with two.
#pragma once

#include <cstdint>

namespace Tivrel::Foundation
{

class ClockTime
{
  public:
    // Stamps now.
    ClockTime();
    ClockTime(const ClockTime&) = default;
    ClockTime& operator=(const ClockTime&) = default;

    static void Init();
    static ClockTime GetCurentClockTime();
    // Real milliseconds from the first stamp to the second; a counter wrap between them is absorbed.
    static float GetTimeAsMillisecondsBetween(const ClockTime& from, const ClockTime& to);

    static bool s_bIsInit;

  private:
    uint32_t m_oTick;
};

} // namespace Tivrel::Foundation
