// A stopwatch in microseconds of the OS clock.
#pragma once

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

    int64_t start_cnt = 0;
    int64_t stop_cnt = 0;
    int32_t cnt_flag = 0;

  private:
    int64_t Elapsed() const;
};
