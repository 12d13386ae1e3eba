/*
 * Stamps hold raw ticks; conversion to time happens only on the difference of two.
 */
#include "voicekit/foundation/ClockTime.h"

#include "voicekit/foundation/TickSource.h"

namespace Tivrel::Foundation
{

bool ClockTime::s_bIsInit = false;

ClockTime::ClockTime()
{
    if (!s_bIsInit)
        Init();
    m_oTick = GetTickCounter();
}

void ClockTime::Init()
{
    s_bIsInit = true;
}

ClockTime ClockTime::GetCurentClockTime()
{
    return ClockTime();
}

float ClockTime::GetTimeAsMillisecondsBetween(const ClockTime& from, const ClockTime& to)
{
    // Unsigned subtraction carries across a wrap: from 0xFFFFFFF0 to 0x10 is 0x20 ticks.
    const uint32_t micro = TicksToMicroseconds(to.m_oTick - from.m_oTick);
    return static_cast<float>(micro / 1000.0);
}

} // namespace Tivrel::Foundation
