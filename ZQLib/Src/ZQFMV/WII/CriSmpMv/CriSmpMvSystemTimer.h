// The movie's system timer: microseconds of running time, the paused intervals left out.
#pragma once

#include "Platform/Movie/CriMv.h"
#include "ZQFMV/WII/CriSmp/CriSmpTimer.h"

class CriSmpMvSystemTimer : public CriMvSystemTimerInterface
{
  public:
    static CriSmpMvSystemTimer* Create(CriHeap heap);
    virtual void Destroy() = 0;
};

class CriSmpMvSystemTimerLoc : public CriSmpMvSystemTimer, public CriAllocator
{
  public:
    // Null when it cannot be claimed on the heap.
    static CriSmpMvSystemTimerLoc* Create(CriHeap heap);

    void Start() override;
    // The count goes back to 0.
    void Stop() override;
    // 1 stops the clock (the time run so far is kept); any other value runs it again.
    void Pause(long flag) override;
    // Before the first Start: 0 with unit 1000.
    void GetTime(unsigned long long& count, unsigned long long& unit) override;
    void Destroy() override;
    void Update() override {}

    CriHeap heap = nullptr;
    CriSmpTimer* smptim = nullptr;
    int32_t pause_flag = 0;
    float total_msec = 0.0f;
    unsigned long long time_count = 0;
    unsigned long long time_unit = 0;
    unsigned long long total_count = 0;

  private:
    ~CriSmpMvSystemTimerLoc() override = default;
};
