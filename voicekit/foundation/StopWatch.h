// The microphone source's clock: tick readings and the seconds between two of them.
#pragma once

#include <cstdint>

namespace Tivrel::Driver
{

class StopWatch
{
  public:
    // The single stopwatch, claimed through the kit's hooks on first use and never destroyed.
    static StopWatch* Instance();

    StopWatch();
    void Initialize();

    static uint32_t GetCurrentTimeReference();
    // Seconds from the first tick reading to the second.
    float TimeInterval(uint32_t start, uint32_t end);

    const char* GetName() const { return m_pName; }

  private:
    // The console's stopwatch record is never read, only initialised under this name.
    const char* m_pName = nullptr;

    static StopWatch* m_pStopWatch;
};

} // namespace Tivrel::Driver
