/*
 * Turns pairs of 32-bit tick readings into elapsed seconds, through one object made on first use.
 */
#include "voicekit/foundation/StopWatch.h"

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/foundation/TickSource.h"

namespace Tivrel::Driver
{

StopWatch* StopWatch::m_pStopWatch = nullptr;

StopWatch* StopWatch::Instance()
{
    if (m_pStopWatch == nullptr)
        m_pStopWatch = ZR_NEW(StopWatch);
    return m_pStopWatch;
}

StopWatch::StopWatch()
{
    Initialize();
}

void StopWatch::Initialize()
{
    m_pName = "zrStopWatch StopWatch";
}

uint32_t StopWatch::GetCurrentTimeReference()
{
    return Foundation::GetTickCounter();
}

float StopWatch::TimeInterval(uint32_t start, uint32_t end)
{
    // The unsigned subtraction stays right when the counter wraps once between the readings: from
    // 0xFFFFFFF0 to 0x10 is 32 ticks.
    const uint32_t micro = Foundation::TicksToMicroseconds(end - start);
    return static_cast<float>(micro) / 1000000.0f;
}

} // namespace Tivrel::Driver
