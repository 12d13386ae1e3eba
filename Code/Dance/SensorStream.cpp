/*
 * Gathers a hand's vectors with running statistics and converts them to and from big-endian
 * records. During recording the peak is a squared length and the average a sum; End turns both
 * into their final form, so it is called once, after the last Record and before the statistics are
 * read. Load replaces the contents with smoothed samples at full scale, while End leaves them at
 * unit scale. A flag keeps the two apart so that AppendRecord, which Save uses, divides by the
 * peak just once.
 */
#include "Code/Dance/SensorStream.h"

#include "Code/Dance/KalmanFilter.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQFile/ZQFile.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr long GROW_SAMPLES = 180;

void PutWord(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

void PutFloat(unsigned char* p, float value)
{
    // Copies the bit pattern instead of converting the value: 1.0 goes out as 3F 80 00 00.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutWord(p, bits);
}

float Clamp(float v, float limit)
{
    return v < -limit ? -limit : (v > limit ? limit : v);
}
} // namespace

tSensorStream::tSensorStream()
    : m_pvSample(nullptr), m_vAverage(0.0f), m_fMax(0.0f), m_MaxIndex(0), m_fMag(0.0f), m_RecordIndex(0), m_Size(0),
      m_bScaledToPeak(false)
{
}

tSensorStream::~tSensorStream()
{
    Reset();
}

void tSensorStream::Reset()
{
    m_RecordIndex = 0;
    m_fMax = 0.0f;
    m_fMag = 0.0f;
    m_MaxIndex = 0;
    m_vAverage = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    delete[] m_pvSample;
    m_pvSample = nullptr;
    m_Size = 0;
    m_bScaledToPeak = false;
}

void tSensorStream::Record(zqvector& v)
{
    // An empty stream grows to 180, 360, 540 and then 720 samples, which is past the GestureSize
    // limit tested below.
    if (m_RecordIndex >= m_Size)
    {
        const long size = m_Size + GROW_SAMPLES;
        zqvector* pNew = ZQNEW(tZODov::NORMAL) zqvector[size];
        for (long i = 0; i < m_RecordIndex; ++i)
            pNew[i] = m_pvSample[i];
        delete[] m_pvSample;
        m_pvSample = pNew;
        m_Size = size;
    }
    if (m_RecordIndex >= GestureSize)
        return;
    m_pvSample[m_RecordIndex] = v;
    // Absolute values keep opposite swings from cancelling: x values of 2 and -2 average to 2, not
    // 0.
    m_vAverage += zqvector(std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z));
    const float lengthSquared = v.Dot(v);
    // Comparing squares saves a root per sample. Of equally long samples the first stays the peak.
    if (lengthSquared > m_fMax)
    {
        m_fMax = lengthSquared;
        m_MaxIndex = static_cast<unsigned long>(m_RecordIndex);
    }
    if (m_RecordIndex > 0)
    {
        // The path length sums the distances between neighbouring samples, so the first adds
        // nothing. End does not rescale it.
        zqvector step = v;
        step -= m_pvSample[m_RecordIndex - 1];
        m_fMag += std::sqrt(step.Dot(step));
    }
    ++m_RecordIndex;
}

void tSensorStream::End()
{
    if (m_RecordIndex > 0)
        m_vAverage *= 1.0f / static_cast<float>(m_RecordIndex);
    // The root must come before the scaling: a squared peak of 9 becomes 3, and the samples are
    // multiplied by 1/3.
    m_fMax = std::sqrt(m_fMax);
    // A stream that never moved has no length to scale to.
    if (m_fMax > 0.0f)
    {
        const float scale = 1.0f / m_fMax;
        for (long i = 0; i < m_RecordIndex; ++i)
            m_pvSample[i] *= scale;
    }
    m_bScaledToPeak = true;
}

void tSensorStream::AppendRecord(unsigned char* pOut) const
{
    // pOut must have room for GetRecordBytes() bytes; two samples need 28 + 32 = 60.
    PutWord(pOut, static_cast<uint32_t>(m_RecordIndex));
    PutWord(pOut + 4, static_cast<uint32_t>(m_MaxIndex));
    PutFloat(pOut + 8, m_fMax);
    PutFloat(pOut + 12, m_vAverage.X);
    PutFloat(pOut + 16, m_vAverage.Y);
    PutFloat(pOut + 20, m_vAverage.Z);
    PutFloat(pOut + 24, m_vAverage.pad);
    // Samples are stored divided by the peak: an ended recording's already are. A stream without motion is stored
    // as it is.
    const float scale = !m_bScaledToPeak && m_fMax > 0.0f ? 1.0f / m_fMax : 1.0f;
    for (long i = 0; i < m_RecordIndex; ++i)
    {
        unsigned char* p = pOut + RECORD_HEADER_BYTES + SAMPLE_BYTES * i;
        const zqvector& s = m_pvSample[i];
        PutFloat(p, s.X * scale);
        PutFloat(p + 4, s.Y * scale);
        PutFloat(p + 8, s.Z * scale);
        // The fourth component is written unscaled, and Load likewise does not multiply it by the
        // peak.
        PutFloat(p + 12, s.pad);
    }
}

void tSensorStream::Save(unsigned long FileHandle) const
{
    const long bytes = GetRecordBytes();
    unsigned char* pRecord = ZQNEW(tZODov::NORMAL) unsigned char[bytes];
    AppendRecord(pRecord);
    ZQFile_WriteBytes(FileHandle, pRecord, bytes);
    delete[] pRecord;
}

bool tSensorStream::Load(tZQAssetFile& File, int /*Version*/, const char** pError)
{
    const char* pWhy = nullptr;
    Reset();
    int32_t count = 0;
    uint32_t peakIndex = 0;
    float peak = 0.0f;
    float average[4] = {};
    // The first failed test gives the reason. The count is bounded before it sizes the allocation,
    // and the negated peak test also rejects NaN.
    if (!File.Get32(&count) || !File.Get32(&peakIndex) || !File.Get32(&peak) || !File.Get32s(average, 4))
        pWhy = "a stream record is cut short";
    else if (count < 0)
        pWhy = "a stream has a negative sample count";
    // The warp's cost matrix is GestureSize square: a longer stream would run past it.
    else if (count >= GestureSize)
        pWhy = "Song contains a gesture longer than GestureSize";
    else if (static_cast<long>(count) * SAMPLE_BYTES > File.GetSize() - File.GetCurrentPtr())
        pWhy = "a stream's samples run past the end of the file";
    else if (!(peak >= 0.0f) || std::isinf(peak))
        pWhy = "a stream's peak is not a length";
    if (pWhy != nullptr)
    {
        if (pError != nullptr)
            *pError = pWhy;
        return false;
    }

    m_Size = count;
    m_pvSample = count > 0 ? ZQNEW(tZODov::NORMAL) zqvector[count] : nullptr;
    m_MaxIndex = peakIndex;
    m_vAverage = zqvector(average[0], average[1], average[2], average[3]);

    // The filter is shared by all loads, so it is reset to keep the previous stream's state out of
    // this one.
    static tKalmanFilter<zqvector> s_Filter;
    s_Filter.Reset();
    // Samples are multiplied by the unlimited peak and then clamped: with a peak of 4000, 0.5
    // gives 2000 and 1.0 gives 3000.
    const float stored = peak > LOAD_LIMIT ? LOAD_LIMIT : peak;
    for (long i = 0; i < count; ++i)
    {
        float words[4] = {};
        if (!File.Get32s(words, 4))
        {
            Reset();
            if (pError != nullptr)
                *pError = "a stream record is cut short";
            return false;
        }
        zqvector v(Clamp(words[0] * peak, LOAD_LIMIT), Clamp(words[1] * peak, LOAD_LIMIT),
                   Clamp(words[2] * peak, LOAD_LIMIT), words[3]);
        m_pvSample[i] = s_Filter.Filter(v);
    }
    // The path length stays 0 after a load, since Reset cleared it and nothing here adds to it.
    m_RecordIndex = count;
    m_fMax = stored;
    return true;
}
