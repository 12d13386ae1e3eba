// A stopwatch in microseconds of the OS clock, or of the movie module's frame clock while frames do not wait for the
// video output's retrace. On the frame clock it starts at its first reading after Start (made by the main thread as
// it fetches a frame), not at Start itself (made by a decoding thread at whatever frame it gets there).
#pragma once

#include <atomic>
#include <cstdint>

class CriSmpTimer
{
  public:
    // A started timer, claimed from the caller's current heap; null when it cannot be claimed.
    static CriSmpTimer* Create();
    virtual void Destroy() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual float GetElapseMsTime() = 0;
    virtual void PrintElapseMsTime() = 0;
    // count microseconds (unit 1000000) from Start to now, or to Stop once stopped.
    virtual void GetTime(unsigned long long& count, unsigned long long& unit) = 0;
    virtual ~CriSmpTimer() = default;
};

class CriSmpTimerLoc : public CriSmpTimer
{
  public:
    void Destroy() override;
    void Start() override;
    void Stop() override;
    float GetElapseMsTime() override;
    void PrintElapseMsTime() override;
    void GetTime(unsigned long long& count, unsigned long long& unit) override;

    std::atomic<int64_t> start_cnt{0};
    std::atomic<int64_t> stop_cnt{0};
    std::atomic<int32_t> cnt_flag{0};
    std::atomic<bool> frames{false};
    std::atomic<bool> start_pending{false};

  private:
    int64_t Now() const;
    // On the frame clock: a start still to be placed is placed now.
    void PlaceStart();
    int64_t Elapsed();
};
