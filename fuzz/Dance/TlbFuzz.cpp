// Time line files over any bytes: the input is "/songs/fuzz.tlb", its moves named from a fixed pool of two swings
// (IDs 1 and 2). A recorder holding a performance is judged across the whole time line, so every placement's window
// reaches the matcher with the durations and times the input gives.
#include "Code/Dance/RawData.h"
#include "Code/Dance/TimeLine.h"

#include "fuzz/Dance/DanceFuzzRoot.h"

#include <cmath>

namespace
{
tGesturePool* MakePool()
{
    tGesturePool* pPool = new tGesturePool();
    for (uint32_t id : {1u, 2u})
    {
        tGestureSet* pSet = pPool->CreateGestureSet();
        pSet->SetName(id == 1 ? "one" : "two");
        pSet->m_ID = id;
        tGesture* pGesture = pSet->CreateGesture();
        for (int k = 0; k < 30 * static_cast<int>(id); ++k)
        {
            zqvector v(900.0f * std::sin(0.2f * k), 500.0f * std::cos(0.1f * k), 100.0f);
            pGesture->Record(0, STREAM_ACCEL, v);
            pGesture->Record(1, STREAM_ACCEL, v);
        }
    }
    return pPool;
}

tRawData* MakeRecording()
{
    tRawData* pRaw = new tRawData(600);
    pRaw->SetStartTimeToNow();
    for (unsigned long k = 0; k < 700; ++k)
    {
        zqvector v(800.0f * std::sin(0.15f * k), 300.0f, 50.0f * std::cos(0.3f * k));
        pRaw->RecordPart(0, STREAM_ACCEL, v, k * 17);
        pRaw->RecordPart(1, STREAM_ACCEL, v, k * 17);
        pRaw->RecordNext();
    }
    return pRaw;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = DanceFuzz::Prepare("fuzz.tlb");
    static tGesturePool* s_pPool = MakePool();
    static tRawData* s_pRaw = MakeRecording();
    if (!s_Ready || !DanceFuzz::Write(data, size))
        return 0;
    tTimeLine timeLine;
    timeLine.SetGesturePool(s_pPool);
    if (!timeLine.Load("/songs/fuzz"))
        return 0;
    long sum = 0;
    // Judge at each placement's window edges and a little past them (at most a few dozen placements).
    int judged = 0;
    for (tTimeLine::tInstance* p = timeLine.GetFirstInstance(); p != nullptr && judged < 32;
         p = timeLine.GetNext(p), ++judged)
    {
        for (long t : {p->GetEnd() - 200, p->GetEnd(), p->GetEnd() + 200})
        {
            tTimeLine::tInstance* pRated = nullptr;
            sum += static_cast<long>(timeLine.Match(t, s_pRaw, &pRated, judged & 3) * 100.0f);
            sum += pRated != nullptr ? pRated->m_Slots[judged & 3].m_PreBonusScore : 0;
        }
        sum += timeLine.IsEndOfMove(p->GetEnd()) + timeLine.IsEmpty(p->m_StartTime);
        sum += timeLine.GetNumOccurances(p->GetEnd(), p->m_pGestureSet);
        sum += timeLine.GetInstance(p->m_StartTime) != nullptr;
    }
    const std::vector<unsigned char> bytes = timeLine.SaveToBytes();
    return sum == 0x7FFFFFFF && bytes.size() == 3 ? 1 : 0; // keeps the reads
}
