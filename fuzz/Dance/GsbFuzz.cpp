// Gesture pool files over any bytes: the input is "/songs/fuzz.gsb". Every set that loads is rated and scored, each
// example is warped against itself and against the first example, and the set is reduced, so every loaded stream
// reaches the matcher.
#include "Code/Dance/Gesture.h"

#include "fuzz/Dance/DanceFuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = DanceFuzz::Prepare("fuzz.gsb");
    if (!s_Ready || !DanceFuzz::Write(data, size))
        return 0;
    tGesturePool pool;
    if (!pool.Load("/songs/fuzz"))
        return 0;
    float sum = 0.0f;
    for (unsigned long s = 0; s < pool.GetNumSets(); ++s)
    {
        tGestureSet* pSet = pool.Get(s);
        sum += static_cast<float>(pSet->GetScore(0.1f) + pSet->GetRating(0.2f) + pool.GetIndex(pSet));
        sum += static_cast<float>(pSet->GetIconName()[0]);
        const tGesture* pFirst = pSet->Get(0);
        for (tGesture* pGesture = pSet->GetFirst(); pGesture != nullptr; pGesture = pSet->GetNext())
        {
            for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
            {
                const tSensorStream* pStream = pGesture->GetStream(hand, STREAM_ACCEL);
                const tSensorStream* pOther = pFirst->GetStream(hand, STREAM_ACCEL);
                sum += pGesture->DynamicTimeWarp(hand, STREAM_ACCEL, pStream->GetSamples(),
                                                 static_cast<unsigned long>(pStream->GetLength()), 10, nullptr);
                sum += pGesture->DynamicTimeWarp(hand, STREAM_ACCEL, pOther->GetSamples(),
                                                 static_cast<unsigned long>(pOther->GetLength()), 10, nullptr);
            }
        }
        pSet->Reduce(3);
    }
    // Whatever loaded writes out and loads back.
    const std::vector<unsigned char> bytes = pool.SaveToBytes();
    if (!DanceFuzz::Write(bytes.data(), bytes.size()))
        return 0;
    tGesturePool again;
    again.Load("/songs/fuzz");
    return sum == 1.0f && again.GetNumSets() == 7 ? 1 : 0; // keeps the reads
}
