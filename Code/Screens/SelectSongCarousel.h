// The arithmetic of the song selection's carousel, apart from the screen so that it can be checked on its own: which
// list entry each cover shows, where a step or a requested entry sends the carousel, when the tick sound may play,
// how the covers slide between their places, the rank texts of the high-score rows, and the draw of a random entry
// that never runs forever.
//
// N is the number of list entries; a position k shows entry k mod N in the middle.
#pragma once

namespace SelectSongCarousel
{
// The number of tries a random draw makes before it takes the first entry that fits in list order.
constexpr long MAX_DRAWS = 64;
// The tick sound plays at most once in this many ms.
constexpr unsigned long TICK_MS = 40;

// Value mod N made non-negative; 0 when N is 0 or less.
long Wrap(long Value, long N);
// The list entry cover control Icon of NumControls shows at Position, or -1 for none.
long SongNumberForIcon(long Icon, long NumControls, long N, float Position);
// The target that brings the carousel to entry P from entry 0, at least a quarter turn away.
long SpinTarget(long P, long N);
// The target after a step of Dir; with at most 5 entries (LastEntry below 5) it wraps from one end to the other.
float StepTarget(float Target, long Dir, long LastEntry);
// start + fraction x (end - start), truncated to a whole number.
long Interpolate(float Fraction, float Start, float End);

// The tick sound's rule: it plays when the whole position changes while the carousel moves and more than TICK_MS
// passed since it last played. The last whole position is kept in any case.
struct tTick
{
    long LastWhole = 0;
    unsigned long LastTime = 0;
    // True when the tick plays now.
    bool Step(float Position, float Velocity, unsigned long Now);
};

// The text key of a high-score rank 1 to 10 ("rank_01" ... "rank_10"); null for any other, which shows "-".
const char* RankKey(long Position);

// A random entry of 0 to N - 1 that pAvailable accepts: up to Tries draws of pRand() mod N, then the first accepted
// entry in order; -1 when none is accepted (or N is 0). pContext is handed to pAvailable.
long DrawAvailable(long N, long Tries, long (*pRand)(), bool (*pAvailable)(long Entry, const void* pContext),
                   const void* pContext = nullptr);

// The random numbers of the song screens' picks: std::rand unless a test plays a sequence (null goes back).
long Random();
void SetRandom(long (*pRand)());
} // namespace SelectSongCarousel
