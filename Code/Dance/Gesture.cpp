/*
 * Compares recorded movement examples with a performance and turns the resulting error, where
 * lower is better, into ratings and scores. tGesture does the comparing by time warping;
 * tGestureSet owns the examples of one move, judges an error against its two thresholds and, in
 * Reduce, warps its examples against each other to drop the unusual ones. Every warp fills the one
 * s_Cost matrix, so it must finish before the next begins.
 */
#include "Code/Dance/Gesture.h"

#include "Code/Dance/Graph.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Rows: example samples; columns: performance samples. Shared by every warp (the game warps on one thread).
float s_Cost[GestureSize][GestureSize];

float Distance(const zqvector& a, const zqvector& b)
{
    zqvector d = a;
    d -= b;
    return std::sqrt(d.Dot(d));
}

float Min3(float a, float b, float c)
{
    const float m = a < b ? a : b;
    return m < c ? m : c;
}
} // namespace

void tGesture::End()
{
    for (auto& hand : m_Stream)
        for (tSensorStream& stream : hand)
            stream.End();
}

void tGesture::Reset()
{
    for (auto& hand : m_Stream)
        for (tSensorStream& stream : hand)
            stream.Reset();
}

// Fills a table in which a cell holds the cheapest cost of aligning the two streams up to that
// pair of samples. Row 0 and column 0 serve only as the table's border, so the first sample of
// either stream adds no distance.
float tGesture::DynamicTimeWarp(int Hand, tStream Stream, const zqvector* pSamples, unsigned long Length,
                                unsigned long WindowSize, tGraph* pGraph) const
{
    const tSensorStream& example = m_Stream[Hand][Stream];
    const long n = example.GetLength();
    const long m = static_cast<long>(Length);
    // A hand without samples (an example recorded with one remote) matches nothing.
    if (n <= 0 || m <= 0)
        return FLT_MAX;
    if (n >= GestureSize || m >= GestureSize)
    {
        ZQASSERTF(false, ("A warp of %ld against %ld samples is outside 1 .. %ld", n, m, GestureSize - 1));
        return FLT_MAX / static_cast<float>(n + m);
    }
    const long w = static_cast<long>(WindowSize < static_cast<unsigned long>(GestureSize) ? WindowSize : GestureSize);
    // The last cell is only reached when it lies within the window of the last row.
    if (n - 1 - w > m - 1)
        return FLT_MAX / static_cast<float>(n + m);

    s_Cost[0][0] = 0.0f;
    for (long j = 1; j < m; ++j)
        s_Cost[0][j] = FLT_MAX;
    for (long i = 1; i < n; ++i)
    {
        // The columns from lo up to but not including hi are computed: with w = 10, i = 15 and m =
        // 40 these are 5 to 25.
        const long lo = i - w > 1 ? i - w : 1;
        const long hi = m < i + w + 1 ? m : i + w + 1;
        // Cells just outside the window may hold costs of an earlier warp. The one left of this
        // row and the one above its last column are read below, so both are put out of reach
        // first.
        s_Cost[i][lo - 1] = FLT_MAX;
        if (hi == i + w + 1)
            s_Cost[i - 1][hi - 1] = FLT_MAX;
        const zqvector g = example.GetSample(static_cast<unsigned long>(i));
        for (long j = lo; j < hi; ++j)
            s_Cost[i][j] = Distance(g, pSamples[j]) + Min3(s_Cost[i][j - 1], s_Cost[i - 1][j - 1], s_Cost[i - 1][j]);
        if (pGraph != nullptr && i < m)
            pGraph->AddValue(0, s_Cost[i][i]);
    }
    // Rows below the window's reach of the last column were not written by this warp.
    if (m - 1 > n - 1 + w)
        return FLT_MAX / static_cast<float>(n + m);
    // Dividing by both lengths makes long and short moves comparable: a path cost of 12 over 30
    // and 30 samples gives 0.2.
    return s_Cost[n - 1][m - 1] / static_cast<float>(n + m);
}

tGestureSet::tGestureSet()
    : m_Name(), m_OKRating(30), m_PerfectRating(13), m_SmallestError(255), m_LargestError(0), m_NumMovesSoFar(0),
      m_TotalError(0.0f), m_Score(0), m_ID(0), m_IconOffset(0), m_pCopiedFrom(nullptr), m_FlipIcon(false), m_Iter(0)
{
}

tGestureSet::~tGestureSet()
{
    for (tGesture* pGesture : m_GestureSet)
        delete pGesture;
}

tGesture* tGestureSet::CreateGesture()
{
    tGesture* pGesture = ZQNEW(tZODov::NORMAL) tGesture();
    m_GestureSet.push_back(pGesture);
    return pGesture;
}

tGesture* tGestureSet::GetFirst()
{
    m_Iter = 0;
    return Get(0);
}

tGesture* tGestureSet::GetNext()
{
    if (m_Iter < m_GestureSet.size())
        ++m_Iter;
    return Get(static_cast<unsigned long>(m_Iter));
}

void tGestureSet::SetName(const char* pName)
{
    // The whole field is written: a name shorter than it leaves zeros after it, a longer one is cut.
    std::memset(m_Name, 0, sizeof m_Name);
    if (pName != nullptr)
        std::memcpy(m_Name, pName, strnlen(pName, sizeof m_Name - 1));
}

// With ratings 30 and 13 and a score of 10, a is 0.30, b 0.13 and c 0.198. An error of 0.25 gives
// 1.49 * 10, cut to 14; 0.165 gives 2.97 * 10, cut to 29; below 0.13 it is 40. The two slopes meet
// at c with a factor of 2.
long tGestureSet::GetScore(float MatchScore) const
{
    const float a = m_OKRating / 100.0f;
    const float b = m_PerfectRating / 100.0f;
    const float c = a + 0.6f * (b - a);
    const float s = m_Score;
    const float e = MatchScore;
    // Written as a negation so that a NaN error also scores 0.
    if (!(e < a))
        return 0;
    if (e >= c)
        return static_cast<long>((1.0f + (e - a) / (c - a)) * s);
    if (e >= b)
        return static_cast<long>((2.0f + 2.0f * (e - c) / (b - c)) * s);
    return static_cast<long>(4.0f * s);
}

// OK and GOOD meet halfway between the thresholds, not at GetScore's c: with 30 and 13 that is
// 0.215, so 0.20 is GOOD while its score is still on the lower slope.
tGestureSet::tRating tGestureSet::GetRating(float MatchScore) const
{
    const float a = m_OKRating / 100.0f;
    const float b = m_PerfectRating / 100.0f;
    const float m = (a + b) * 0.5f;
    const float e = MatchScore;
    if (!(e < a))
        return RATING_MISS;
    if (e >= m)
        return RATING_OK;
    if (e >= b)
        return RATING_GOOD;
    return RATING_PERFECT;
}

void tGestureSet::UpdateDebugInfo(float MatchScore)
{
    m_TotalError += 100.0f * MatchScore;
    ++m_NumMovesSoFar;
    float clamped = 100.0f * MatchScore;
    clamped = !(clamped > 0.0f) ? 0.0f : (clamped > 100.0f ? 100.0f : clamped); // a NaN counts as 0
    const uint8_t p = static_cast<uint8_t>(clamped);
    m_SmallestError = p < m_SmallestError ? p : m_SmallestError;
    m_LargestError = p > m_LargestError ? p : m_LargestError;
}

void tGestureSet::Reduce(unsigned long Count)
{
    ZQASSERTL(Count <= MAX_REDUCE, ASSERT_CONDITION, "Count <= MaxNum");
    if (Count > MAX_REDUCE)
        Count = MAX_REDUCE;
    if (Count == 0)
        Count = 1;
    while (m_GestureSet.size() > MAX_REDUCE)
    {
        delete m_GestureSet.back();
        m_GestureSet.pop_back();
    }
    const size_t num = m_GestureSet.size();
    float table[MAX_REDUCE][MAX_REDUCE] = {};
    float totals[MAX_REDUCE] = {};
    float best[MAX_REDUCE];
    for (float& b : best)
        b = FLT_MAX;
    for (size_t i = 0; i < num; ++i)
    {
        for (size_t j = 0; j < num; ++j)
        {
            // One warp serves both directions, so a pair already entered from the other side is
            // skipped; only a distance of exactly 0 is worked out again.
            if (j == i || table[j][i] != 0.0f)
                continue;
            float d = 0.0f;
            for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
            {
                const tSensorStream* pOther = m_GestureSet[j]->GetStream(hand, STREAM_ACCEL);
                const long length = pOther->GetLength();
                // Only hands that hold samples are compared.
                if (length <= 0 || m_GestureSet[i]->GetStream(hand, STREAM_ACCEL)->GetLength() <= 0)
                    continue;
                // The window is half the other example's length. Lengths that differ too much,
                // such as 100 against 40 samples, have no path, and the huge distance puts both
                // totals over the limit below.
                d += m_GestureSet[i]->DynamicTimeWarp(hand, STREAM_ACCEL, pOther->GetSamples(),
                                                      static_cast<unsigned long>(length),
                                                      static_cast<unsigned long>(length / 2), nullptr);
            }
            table[i][j] = d;
            table[j][i] = d;
        }
        float total = 0.0f;
        for (size_t j = 0; j < num; ++j)
            total += table[i][j];
        totals[i] = total;
        // best holds the Count smallest totals in rising order: with Count 2, totals of 3, 1 and 2
        // leave 1 and 2, and cut becomes 2.
        for (unsigned long k = 0; k < Count; ++k)
        {
            if (total < best[k])
            {
                for (unsigned long move = Count - 1; move > k; --move)
                    best[move] = best[move - 1];
                best[k] = total;
                break;
            }
        }
    }
    const float cut = best[Count - 1];
    // Besides ranking within cut, a total must stay under 0.2 per example in the set: under 1.0
    // for five examples. Fewer than Count may therefore remain.
    const float limit = 0.2f * static_cast<float>(num);
    std::vector<tGesture*> kept;
    size_t remaining = num;
    for (size_t i = 0; i < num; ++i)
    {
        // The last example is kept whatever its total when all before it were deleted, so a set
        // that had examples never ends empty.
        if (remaining == 1 || (totals[i] <= cut && totals[i] < limit))
        {
            kept.push_back(m_GestureSet[i]);
            continue;
        }
        delete m_GestureSet[i];
        --remaining;
    }
    m_GestureSet.swap(kept);
    m_Iter = 0;
}
