/*
 * Supplies the kit's tick count through a replaceable function and converts tick differences to
 * microseconds.
 */
#include "voicekit/foundation/TickSource.h"

#include <chrono>

namespace Tivrel::Foundation
{

namespace
{

uint32_t HostTickCounter()
{
    using namespace std::chrono;
    const uint64_t nano = static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
    const uint64_t rate = kBusClock / 4u;
    // Whole seconds and the remainder are scaled separately, because multiplying the full
    // nanosecond count by 60,750,000 would overflow 64 bits after about 303 seconds.
    const uint64_t ticks = (nano / 1000000000u) * rate + (nano % 1000000000u) * rate / 1000000000u;
    return static_cast<uint32_t>(ticks); // the console's counter wraps at 32 bits too
}

TickSourceFunction s_pTickSource = &HostTickCounter;

} // namespace

uint32_t GetTickCounter()
{
    return s_pTickSource();
}

uint32_t GetBusClock()
{
    return kBusClock;
}

void SetTickSource(TickSourceFunction source)
{
    s_pTickSource = source != nullptr ? source : &HostTickCounter;
}

uint32_t TicksToMicroseconds(uint32_t ticks)
{
    // This comes to 60,750,000 / 125,000 = 486, so one second of ticks gives 486,000,000 / 486 =
    // 1,000,000.
    const uint32_t perMicroEighth = (GetBusClock() / 4u) / 125000u;
    return (ticks * 8u) / perMicroEighth;
}

} // namespace Tivrel::Foundation
