// A player's motion recorder: the accelerometer vectors of both hands, resampled to 59.94 samples a second into
// rings of N samples with the time of each, which run forever (the oldest samples are overwritten). The dance judge
// matches the most recent part of a recording against a move (Match2); the development tools record whole dances
// into it and read recordings back from files. The first player's recorder is kept in the save file (chunk 30:
// "RAW ", version 1, 2 hands, the write index, N, the N times, then each hand's N samples as x, y, z, w floats;
// big-endian, 20 + 36 N bytes).
#pragma once

#include "Code/Dance/SensorStream.h"

#include <cstdint>

class tGestureSet;

class tRawData
{
  public:
    static constexpr int NUM_HANDS = 2;
    static constexpr uint32_t CHUNK_RAW = 0x52415720; // "RAW "
    // The float nearest 1000 / 59.94 ms.
    static constexpr float TIME_PER_SAMPLE = 16.683349609375f;

    explicit tRawData(unsigned long DataSize);
    ~tRawData();
    tRawData(const tRawData&) = delete;
    tRawData& operator=(const tRawData&) = delete;

    void Reset() { m_Index = 0; }
    void SetStartTimeToNow();
    // One input sample of a hand, at Time ms of the input's clock (hand 0's time leads the resampling).
    void RecordPart(int Hand, tStream Stream, zqvector& vSample, unsigned long Time);
    // Resamples up to the latest input.
    void RecordNext();
    zqvector GetSample(int Hand, tStream Stream, float fIndex) const;
    // Any position onto the ring (negative positions as signed counts back from the end).
    unsigned long Wrap(unsigned long i) const;
    unsigned long GetLength() const { return m_Index; }
    unsigned long GetSize() const { return m_RawDataSize; }
    unsigned long GetTime(unsigned long Index) const { return m_Times[Wrap(Index)]; }
    void FindMaximums(int Hand, tStream Stream, unsigned long StartRange, unsigned long EndRange, float* pMax) const;
    // The smallest error of the set's examples against the newest samples (1.0 when none matches better); a
    // recording without motion in the window matches nothing.
    float Match2(int Hand, tGestureSet* pGestureSet, float fTimeFlexPercent, unsigned long InDuration,
                 unsigned long EarliestStart);
    // Writes the save chunk (null: only its size) and returns its bytes.
    unsigned long SaveToMemory(unsigned char* pData) const;
    // A development recording file: version 1 and later "RAW ", version, hand count (at most 2), write index,
    // the N times, the hands' rings; version 0: the write index, hand 0's N samples, the N times. False when it
    // does not open or its hand count or write index does not fit this recorder; a short file leaves the rest of
    // the rings as they were.
    bool Load(const char* pPath);
    void PlotGraph(int, tStream, float, float, float, float, unsigned long) const {}

    struct tStats
    {
        unsigned long m_TotalIterations = 0;
        unsigned long m_ExpectedIterations = 0;
        float m_BestPercent = 0.0f;
    } Stats;

  private:
    unsigned long m_RawDataSize;
    uint32_t m_StartTime;
    float m_LastIndexTime;
    float m_TimePerSample;
    uint32_t* m_Times;
    zqvector m_RecordSample[NUM_HANDS][NUM_MOTIONSTREAMS][2];
    float m_RecordTime[NUM_HANDS][NUM_MOTIONSTREAMS][2];
    zqvector* m_vSample[NUM_MOTIONSTREAMS][NUM_HANDS];
    unsigned long m_Index;
};
