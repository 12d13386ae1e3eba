/*
 * Turns motion input that arrives at uneven times into evenly spaced samples, kept in one ring per
 * hand and stream, and compares the newest stretch with the examples of a move. RecordPart takes
 * in a hand's newest input; RecordNext then interpolates and moves m_Index on. m_Index is the next
 * slot to write, and the matching treats it as the end of the performance. Match2 stretches the
 * window before it to the example's length, smooths it, warps it and scales the error by the
 * window's largest acceleration.
 */
#include "Code/Dance/RawData.h"

#include "Code/Dance/Gesture.h"
#include "Code/Dance/KalmanFilter.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
void PutWord(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

void PutFloat(unsigned char* p, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutWord(p, bits);
}

zqvector Blend(const zqvector& a, float fa, const zqvector& b, float fb)
{
    zqvector r = a;
    r *= fa;
    zqvector s = b;
    s *= fb;
    r += s;
    return r;
}
} // namespace

tRawData::tRawData(unsigned long DataSize)
    : m_RawDataSize(DataSize > 0 ? DataSize : 1), m_StartTime(0), m_LastIndexTime(0.0f),
      m_TimePerSample(TIME_PER_SAMPLE), m_Times(nullptr), m_RecordSample(), m_RecordTime(), m_vSample(), m_Index(0)
{
    m_Times = ZQNEW(tZODov::NORMAL) uint32_t[m_RawDataSize]();
    for (auto& stream : m_vSample)
        for (zqvector*& pRing : stream)
        {
            pRing = ZQNEW(tZODov::NORMAL) zqvector[m_RawDataSize];
            for (unsigned long i = 0; i < m_RawDataSize; ++i)
                pRing[i] = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
        }
    for (auto& hand : m_RecordSample)
        for (auto& stream : hand)
            for (zqvector& v : stream)
                v = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

tRawData::~tRawData()
{
    delete[] m_Times;
    for (auto& stream : m_vSample)
        for (zqvector* pRing : stream)
            delete[] pRing;
}

// The rings and m_Index are left alone, so a new take goes on writing behind the last one.
void tRawData::SetStartTimeToNow()
{
    m_StartTime = ZQSys_GetTime();
    m_LastIndexTime = 0.0f;
    // A new take's input times start again from 0: the last take's times are no order to keep.
    for (auto& hand : m_RecordTime)
        for (auto& stream : hand)
            stream[0] = stream[1] = 0.0f;
}

unsigned long tRawData::Wrap(unsigned long i) const
{
    const long long n = static_cast<long long>(m_RawDataSize);
    long long s = static_cast<long long>(i);
    // The remainder takes the sign of s, so a negative one is raised by one ring length: with 1000
    // samples, 1003 becomes 3 and -5 becomes 995.
    s %= n;
    if (s < 0)
        s += n;
    return static_cast<unsigned long>(s);
}

void tRawData::RecordPart(int Hand, tStream Stream, zqvector& vSample, unsigned long Time)
{
    if (Hand < 0 || Hand >= NUM_HANDS)
        return;
    m_RecordSample[Hand][Stream][1] = vSample;
    // The raw input also goes into the slot at m_Index without moving on; RecordNext overwrites it
    // once a resampled value is due.
    m_vSample[Stream][Hand][m_Index] = vSample;
    // Only hand 0 sets the time; RecordNext resamples both hands by it.
    if (Hand == 0)
    {
        m_RecordTime[0][Stream][1] = static_cast<float>(Time);
        m_Times[m_Index] = ZQSys_TimeDiff(m_StartTime, ZQSys_GetTime());
    }
}

// Moves the resampled time forward by m_TimePerSample as long as the latest input lies beyond the
// next step, storing one sample per hand and stream at each step. Call it after RecordPart has
// taken both hands' inputs, because the latest input becomes the previous one at the end.
void tRawData::RecordNext()
{
    const float previousTime = m_RecordTime[0][STREAM_ACCEL][0];
    const float latestTime = m_RecordTime[0][STREAM_ACCEL][1];
    // Input that comes out of order (earlier than the input before it) is reported. It resamples nothing: the
    // resampled time already stands within one period of the later input. An input that lands between two
    // resampled times, as 60 Hz input in whole ms does on most samples, is in order.
    ZQASSERTL(previousTime <= latestTime, ASSERT_CONDITION, "m_RecordTime[0][0][0] <= m_LastIndexTime");
    while (latestTime > m_LastIndexTime + m_TimePerSample)
    {
        const float t = m_LastIndexTime + m_TimePerSample;
        // Inputs that share a time have no span to interpolate over: the latest stands.
        const float span = latestTime - previousTime;
        // f is the share of the latest input: with inputs at 25 and 38 and t at 30 it is 5 / 13,
        // about 0.38, and the earlier input gets the other 0.62.
        const float f = span > 0.0f ? (t - previousTime) / span : 1.0f;
        for (int hand = 0; hand < NUM_HANDS; ++hand)
        {
            for (int stream = 0; stream < NUM_MOTIONSTREAMS; ++stream)
            {
                zqvector* sample = m_RecordSample[hand][stream];
                m_vSample[stream][hand][m_Index] = Blend(sample[1], f, sample[0], 1.0f - f);
                sample[0] = sample[1];
            }
        }
        m_Times[m_Index] = m_StartTime + static_cast<uint32_t>(static_cast<float>(m_Index) * m_TimePerSample);
        m_LastIndexTime = t;
        if (++m_Index >= m_RawDataSize)
            m_Index = 0;
    }
    // Runs even when no sample was due, so the next call interpolates from this input.
    for (int hand = 0; hand < NUM_HANDS; ++hand)
        for (int stream = 0; stream < NUM_MOTIONSTREAMS; ++stream)
        {
            m_RecordSample[hand][stream][0] = m_RecordSample[hand][stream][1];
            m_RecordTime[hand][stream][0] = m_RecordTime[hand][stream][1];
        }
}

// Blends two neighbouring slots, across the ring's end if need be: index 999.25 in a ring of 1000
// takes 0.75 of slot 999 and 0.25 of slot 0.
zqvector tRawData::GetSample(int Hand, tStream Stream, float fIndex) const
{
    const unsigned long i0 = Wrap(static_cast<unsigned long>(static_cast<long long>(fIndex)));
    const unsigned long i1 = Wrap(i0 + 1);
    const float f = fIndex - std::floor(fIndex);
    const zqvector* pRing = m_vSample[Stream][Hand];
    return Blend(pRing[i0], 1.0f - f, pRing[i1], f);
}

// Gives, for each slot of the range, the largest vector length from there up to the newest sample.
// The slots up to the largest one share it, so they are filled in one run and the search resumes
// behind it: lengths 2, 5, 3, 4 give 5, 5, 4, 4. pMax must have room for the wrapped difference of
// the two ends.
void tRawData::FindMaximums(int Hand, tStream Stream, unsigned long StartRange, unsigned long EndRange,
                            float* pMax) const
{
    const unsigned long count = Wrap(EndRange - StartRange);
    const zqvector* pRing = m_vSample[Stream][Hand];
    unsigned long p = Wrap(StartRange);
    unsigned long k = 0;
    while (k < count)
    {
        // The largest sample from p up to the newest one.
        float best = -1.0f;
        unsigned long bestAt = p;
        for (unsigned long q = p; q != m_Index; q = Wrap(q + 1))
        {
            const float lengthSquared = pRing[q].Dot(pRing[q]);
            if (lengthSquared > best)
            {
                best = lengthSquared;
                bestAt = q;
            }
        }
        if (best < 0.0f)
        {
            // The range reaches past the newest sample: nothing newer to take a maximum from.
            for (; k < count; ++k)
                pMax[k] = 0.0f;
            break;
        }
        unsigned long run = Wrap(bestAt + 1 - p);
        if (run == 0)
            run = 1;
        const float length = std::sqrt(best);
        for (unsigned long r = 0; r < run && k < count; ++r)
            pMax[k++] = length;
        p = Wrap(bestAt + 1);
    }
}

// Returns the lowest error over the move's examples, at most 1.0, which is also the answer when
// nothing could be compared. The window runs up to the newest sample and starts the smaller of the
// duration and EarliestStart before m_Index.
float tRawData::Match2(int Hand, tGestureSet* pGestureSet, float fTimeFlexPercent, unsigned long InDuration,
                       unsigned long EarliestStart)
{
    // Performance samples pass one filter for the whole run, as they did while they were judged before.
    static tKalmanFilter<zqvector> s_Filter;
    // Both statics are shared by all recorders, so two matches must not overlap. The filter's
    // state carries over from one example to the next.
    static zqvector s_Performance[GestureSize];
    constexpr unsigned long MARGIN = 12;
    float best = 1.0f;
    if (pGestureSet == nullptr || Hand < 0 || Hand >= NUM_HANDS)
        return best;
    for (unsigned long g = 0; g < pGestureSet->GetNumGestures(); ++g)
    {
        const tGesture* pExample = pGestureSet->Get(g);
        const long exampleLength = pExample->GetLength();
        if (exampleLength <= 0 || exampleLength >= GestureSize)
            continue;
        float result = 1.0f;
        // With a duration of 48 and EarliestStart 60, startOffset is 48, lateEnd 36 and endOffset
        // 35, so the range covers 13 slots from 48 before m_Index.
        const unsigned long duration = InDuration != 0 ? InDuration : static_cast<unsigned long>(exampleLength);
        const unsigned long startOffset = duration < EarliestStart ? duration : EarliestStart;
        const unsigned long lateEnd = duration - MARGIN; // below the margin this wraps and EarliestStart is taken
        const unsigned long endOffset = (lateEnd < EarliestStart ? lateEnd : EarliestStart) - 1;
        const unsigned long startRange = Wrap(m_Index - startOffset);
        const unsigned long endRange = Wrap(m_Index - endOffset);
        const unsigned long range = Wrap(endRange - startRange);
        if (range == 0)
            continue;
        std::vector<float> maxima(range);
        FindMaximums(Hand, STREAM_ACCEL, startRange, endRange, maxima.data());
        const unsigned long i = 0;
        const unsigned long start = startRange;
        const unsigned long length = Wrap(m_Index - start);
        // Spreads the example's sample count over the window, so a slower or faster performance is
        // first brought to the example's length: 48 slots for 40 samples step by 1.2.
        const float step = static_cast<float>(length) / static_cast<float>(exampleLength);
        for (long k = 0; k < exampleLength; ++k)
        {
            zqvector v = GetSample(Hand, STREAM_ACCEL, static_cast<float>(start) + step * static_cast<float>(k));
            s_Performance[k] = s_Filter.Filter(v);
        }
        // A window without motion has no scale to compare at: it matches nothing.
        if (maxima[0] > 0.0f)
        {
            // The window's largest acceleration scales the error: a warp result of 0.3 at a peak
            // of 2 counts as 0.15. An example without samples for this hand gives a value far
            // above 1.0 and so changes nothing.
            const float error = pExample->DynamicTimeWarp(Hand, STREAM_ACCEL, s_Performance,
                                                          static_cast<unsigned long>(exampleLength), 10, nullptr) *
                                (1.0f / maxima[0]);
            if (error < result)
            {
                result = error;
                Stats.m_BestPercent =
                    2.0f * (static_cast<float>(i) * fTimeFlexPercent) / static_cast<float>(range) - fTimeFlexPercent;
            }
        }
        if (result < best)
            best = result;
    }
    return best;
}

// Call it with null first to learn the size to allocate. A slot takes 4 bytes of time and 16 per
// hand, so 1000 slots need 20 + 36000 bytes.
unsigned long tRawData::SaveToMemory(unsigned char* pData) const
{
    const unsigned long size = 20 + 36 * m_RawDataSize;
    if (pData == nullptr)
        return size;
    PutWord(pData, CHUNK_RAW);
    PutWord(pData + 4, 1);
    PutWord(pData + 8, NUM_HANDS);
    PutWord(pData + 12, static_cast<uint32_t>(m_Index));
    PutWord(pData + 16, static_cast<uint32_t>(m_RawDataSize));
    unsigned char* p = pData + 20;
    for (unsigned long i = 0; i < m_RawDataSize; ++i, p += 4)
        PutWord(p, m_Times[i]);
    // The slots go out in ring order, not by age, and only the acceleration is stored.
    for (int hand = 0; hand < NUM_HANDS; ++hand)
        for (unsigned long i = 0; i < m_RawDataSize; ++i, p += 16)
        {
            const zqvector& v = m_vSample[STREAM_ACCEL][hand][i];
            PutFloat(p, v.X);
            PutFloat(p + 4, v.Y);
            PutFloat(p + 8, v.Z);
            PutFloat(p + 12, v.pad);
        }
    return size;
}

bool tRawData::Load(const char* pPath)
{
    tZQAssetFile file;
    if (pPath == nullptr || !file.Open(pPath))
        return false;
    uint32_t first = 0;
    if (!file.Get32(&first))
    {
        file.Close();
        return false;
    }
    // Without the chunk word, the first word is already the write index and the file holds one
    // hand.
    uint32_t version = 0, hands = 1, index = first;
    if (first == CHUNK_RAW && !(file.Get32(&version) && file.Get32(&hands) && file.Get32(&index)))
    {
        file.Close();
        return false;
    }
    // Checked before anything is changed, so a file refused here leaves the recorder as it was.
    // The index must lie inside this ring.
    if (hands > NUM_HANDS || index >= m_RawDataSize)
    {
        ZQASSERTF(false, ("Recording '%s' has %lu hands and the write index %lu, which this recorder of %lu samples "
                          "cannot take",
                          pPath, static_cast<unsigned long>(hands), static_cast<unsigned long>(index), m_RawDataSize));
        file.Close();
        return false;
    }
    m_Index = index;
    auto readSamples = [&](zqvector* pRing)
    {
        for (unsigned long i = 0; i < m_RawDataSize; ++i)
        {
            float w[4];
            if (!file.Get32s(w, 4))
                return false;
            pRing[i] = zqvector(w[0], w[1], w[2], w[3]);
        }
        return true;
    };
    auto readTimes = [&]()
    {
        for (unsigned long i = 0; i < m_RawDataSize; ++i)
            if (!file.Get32(&m_Times[i]))
                return false;
        return true;
    };
    // With the chunk word the times come before the samples, without it after them.
    if (first == CHUNK_RAW)
    {
        bool bRead = readTimes();
        for (uint32_t hand = 0; hand < hands && bRead; ++hand)
            bRead = readSamples(m_vSample[STREAM_ACCEL][hand]);
    }
    else if (readSamples(m_vSample[STREAM_ACCEL][0]))
        readTimes();
    file.Close();
    return true;
}
