// One recorded stream of accelerometer vectors (one hand of one example of a dance move) with its statistics, and
// its record in gesture pool files: count, peak index, peak, average (x, y, z, w) and the samples divided by the
// peak, big-endian 32-bit words.
#pragma once

#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQAssetFile;

// The stream kinds of a hand: only the accelerometer.
enum tStream
{
    STREAM_ACCEL = 0,
    NUM_MOTIONSTREAMS = 1,
};

// A stream holds fewer than this many samples (10 s at 60 a second); the warp's cost matrix is this size square.
constexpr long GestureSize = 600;

class tSensorStream
{
  public:
    // Bytes of a record before its samples, and of one sample.
    static constexpr long RECORD_HEADER_BYTES = 28;
    static constexpr long SAMPLE_BYTES = 16;
    // Loaded samples are clamped to this on every axis.
    static constexpr float LOAD_LIMIT = 3000.0f;

    tSensorStream();
    ~tSensorStream();
    tSensorStream(const tSensorStream&) = delete;
    tSensorStream& operator=(const tSensorStream&) = delete;

    void Reset();
    // Appends a sample; past GestureSize samples the sample is dropped.
    void Record(zqvector& v);
    // Closes a recording: the average becomes a mean, the peak a length and the samples are scaled so the longest
    // has length 1. A stream without motion (peak 0) keeps its samples.
    void End();
    // Appends the record to a file opened by ZQFile_Create. The record holds the samples divided by the peak: an
    // ended recording's samples as they stand, a loaded stream's (at full scale) divided.
    void Save(unsigned long FileHandle) const;
    // The record as bytes (what Save writes).
    void AppendRecord(unsigned char* pOut) const;
    long GetRecordBytes() const { return RECORD_HEADER_BYTES + SAMPLE_BYTES * m_RecordIndex; }
    // Reads a record, smoothing the samples at full scale. False, with the stream left empty, when the record is
    // cut short, its count is negative, not below GestureSize or more than the bytes left hold, or its peak is not
    // a number of at least 0; pError then says which.
    bool Load(tZQAssetFile& File, int Version, const char** pError = nullptr);

    zqvector GetSample(unsigned long Index) const { return m_pvSample[Index]; }
    zqvector* GetSamples() { return m_pvSample; }
    const zqvector* GetSamples() const { return m_pvSample; }
    long GetLength() const { return m_RecordIndex; }
    float GetPeak() const { return m_fMax; }
    unsigned long GetPeakIndex() const { return m_MaxIndex; }
    const zqvector& GetAverage() const { return m_vAverage; }
    float GetPathLength() const { return m_fMag; }
    long GetCapacity() const { return m_Size; }
    void PlotGraph(float, float, float, float) const {}

  private:
    zqvector* m_pvSample;
    zqvector m_vAverage;
    float m_fMax;
    unsigned long m_MaxIndex;
    float m_fMag;
    long m_RecordIndex;
    long m_Size;
    // The samples are scaled to the peak (an ended recording), not at full scale (a loaded stream).
    bool m_bScaledToPeak;
};
