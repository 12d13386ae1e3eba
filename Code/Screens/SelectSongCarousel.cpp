/*
 * Turns carousel positions into list entries and targets by plain arithmetic; only the random
 * source and the tick's two fields are state. Positions may run past either end of the list, and
 * Wrap folds them back when an entry is needed.
 */
#include "Code/Screens/SelectSongCarousel.h"

#include <cmath>
#include <cstdlib>

namespace SelectSongCarousel
{
namespace
{
long (*s_pRand)() = nullptr;
}

long Random()
{
    return s_pRand != nullptr ? s_pRand() : static_cast<long>(std::rand());
}

void SetRandom(long (*pRand)())
{
    s_pRand = pRand;
}

long Wrap(long Value, long N)
{
    if (N <= 0)
        return 0;
    // The remainder keeps the sign of Value: -1 with N 5 gives -1, then 4.
    const long r = Value % N;
    return r < 0 ? r + N : r;
}

long SongNumberForIcon(long Icon, long NumControls, long N, float Position)
{
    if (N <= 0)
        return -1;
    const long p = Wrap(static_cast<long>(std::floor(Position)), N);
    // With N 3 at position 0, covers 2, 3 and 4 show entries 0, 1 and 2; cover 1 gets 4, then -1,
    // and stays empty.
    if (N < 5)
    {
        // The few entries sit around the middle covers; the others stay empty.
        long e = 2;
        if (Icon >= 3 && Icon <= 5)
            e = Icon + p - 2;
        else if (Icon <= 2)
            e = Icon + p + 3;
        if (e >= N)
            e -= 5;
        return e < 0 ? -1 : e;
    }
    return (N + p - NumControls / 2 + 1 + N + Icon) % N;
}

long SpinTarget(long P, long N)
{
    // With N 20, entry 8 stays 8; entry 3 is nearer than 5 and becomes -17; entry 18 gives -2,
    // then 18.
    long d = P;
    if (P > N / 2)
        d = P - N;
    if (static_cast<unsigned long>(std::labs(d)) < static_cast<unsigned long>(N / 4))
        d = d < 0 ? d + N : d - N;
    return d;
}

float StepTarget(float Target, long Dir, long LastEntry)
{
    Target += static_cast<float>(Dir);
    if (LastEntry < 5)
    {
        if (Target < 0.0f)
            Target = static_cast<float>(LastEntry);
        else if (Target > static_cast<float>(LastEntry))
            Target = 0.0f;
    }
    return Target;
}

long Interpolate(float Fraction, float Start, float End)
{
    return static_cast<long>(Start + Fraction * (End - Start));
}

bool tTick::Step(float Position, float Velocity, unsigned long Now)
{
    // The 1000 keeps the sum positive for positions above -1000, so the cast rounds alike on both
    // sides of zero.
    const long whole = static_cast<long>(Position + 1000.0f + 0.5f);
    bool play = false;
    if (whole != LastWhole)
    {
        if (Velocity != 0.0f && Now - LastTime > TICK_MS)
        {
            play = true;
            LastTime = Now;
        }
        LastWhole = whole;
    }
    return play;
}

const char* RankKey(long Position)
{
    static const char* const kKeys[] = {"rank_01", "rank_02", "rank_03", "rank_04", "rank_05",
                                        "rank_06", "rank_07", "rank_08", "rank_09", "rank_10"};
    return Position >= 1 && Position <= 10 ? kKeys[Position - 1] : nullptr;
}

long DrawAvailable(long N, long Tries, long (*pRand)(), bool (*pAvailable)(long Entry, const void* pContext),
                   const void* pContext)
{
    if (N <= 0)
        return -1;
    for (long i = 0; i < Tries; ++i)
    {
        const long r = Wrap(pRand(), N);
        if (pAvailable(r, pContext))
            return r;
    }
    // Draws can repeat an entry, so only this scan shows that none is accepted.
    for (long r = 0; r < N; ++r)
        if (pAvailable(r, pContext))
            return r;
    return -1;
}
} // namespace SelectSongCarousel
