// Dance files over any bytes: the input is "/songs/fuzz.sng", loaded by the dance controller for a song with a
// backing part (whose "fuzzBacking.sng" is missing, so the lead's file serves both parts); then every player is
// judged over the first ten seconds against recorders that hold a performance.
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/RawData.h"

#include "fuzz/Dance/DanceFuzzRoot.h"

#include <cmath>

namespace
{
bool Prepared()
{
    if (!DanceFuzz::Prepare("fuzz.sng"))
        return false;
    tDanceEd::tHooks hooks;
    hooks.pSongHasBacking = [] { return true; };
    hooks.pIsBacking = [](long slot) { return slot == 1; };
    tDanceEd::SetHooks(hooks);
    tDanceEd::InitRaw();
    for (int player = 0; player < tDanceEd::NUM_PLAYERS; ++player)
    {
        tRawData* pRaw = tDanceEd::s_pRaw[player];
        pRaw->SetStartTimeToNow();
        for (unsigned long k = 0; k < 700; ++k)
        {
            zqvector v(700.0f * std::sin(0.1f * k * (player + 1)), 200.0f, 400.0f * std::cos(0.2f * k));
            pRaw->RecordPart(0, STREAM_ACCEL, v, k * 17);
            pRaw->RecordPart(1, STREAM_ACCEL, v, k * 17);
            pRaw->RecordNext();
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = Prepared();
    if (!s_Ready || !DanceFuzz::Write(data, size))
        return 0;
    tDanceEd dance;
    dance.Load("/songs/fuzz", true, true, false);
    for (long t = 0; t < 10000; t += 250)
        dance.Judge(t);
    long sum = 0;
    for (int side = 0; side < 3; ++side)
        sum += static_cast<long>(dance.GetGesturePool(side)->GetNumSets());
    return sum == 0x7FFFFFFF ? 1 : 0; // keeps the reads
}
