// Dance moves. A tGesture is one recorded example of a movement (an accelerometer stream per hand); a tGestureSet
// is a named move: its examples and the error thresholds that turn a match error into a rating and a score; a
// tGesturePool holds the moves of one song part, read from a gesture pool chunk ("GSB ") of a dance file or a
// ".gsb" file.
//
// A performance is compared with an example by dynamic time warping over one static cost matrix of GestureSize
// square, so no stream that reaches the matcher may hold GestureSize samples or more: the loader refuses them.
#pragma once

#include "Code/Dance/SensorStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class tGraph;
class tZQAssetFile;

class tGesture
{
  public:
    static constexpr int NUM_HANDS = 2;

    tGesture() = default;
    ~tGesture() { Reset(); }
    tGesture(const tGesture&) = delete;
    tGesture& operator=(const tGesture&) = delete;

    tSensorStream* GetStream(int Hand, tStream Stream) { return &m_Stream[Hand][Stream]; }
    const tSensorStream* GetStream(int Hand, tStream Stream) const { return &m_Stream[Hand][Stream]; }
    zqvector GetSample(int Hand, tStream Stream, unsigned long Index) const
    {
        return m_Stream[Hand][Stream].GetSample(Index);
    }
    long GetLength() const { return m_Stream[0][STREAM_ACCEL].GetLength(); }
    void Record(int Hand, tStream Stream, zqvector& v) { m_Stream[Hand][Stream].Record(v); }
    void End();
    void Reset();
    // The warp distance of this example's hand against Length performance samples, kept within WindowSize samples
    // of the diagonal, divided by the two lengths' sum. Lengths must lie in 1 .. GestureSize - 1; a warp whose last
    // cell lies outside the window has no path and gives the largest float divided by the lengths' sum.
    float DynamicTimeWarp(int Hand, tStream Stream, const zqvector* pSamples, unsigned long Length,
                          unsigned long WindowSize, tGraph* pGraph) const;

  private:
    tSensorStream m_Stream[NUM_HANDS][NUM_MOTIONSTREAMS];
};

class tGestureSet
{
  public:
    // The rating of a danced move or a sung lyric line; the same weights make maxima and accuracies.
    enum tRating : int32_t
    {
        RATING_NONE = -1,
        RATING_MISS = 0,
        RATING_OK = 1,
        RATING_GOOD = 2,
        RATING_PERFECT = 4,
    };
    static constexpr long NAME_LENGTH = 32;
    static constexpr unsigned long MAX_REDUCE = 16;

    tGestureSet();
    ~tGestureSet();
    tGestureSet(const tGestureSet&) = delete;
    tGestureSet& operator=(const tGestureSet&) = delete;

    tGesture* CreateGesture();
    tGesture* Get(unsigned long n) const { return n < m_GestureSet.size() ? m_GestureSet[n] : nullptr; }
    tGesture* GetFirst();
    tGesture* GetNext();
    unsigned long GetNumGestures() const { return static_cast<unsigned long>(m_GestureSet.size()); }
    long GetLength() const { return m_GestureSet.empty() ? 0 : m_GestureSet.front()->GetLength(); }
    // Keeps at most NAME_LENGTH - 1 characters.
    void SetName(const char* pName);
    const char* GetName() const { return m_Name; }
    const char* GetIconName() const { return m_pCopiedFrom != nullptr ? m_pCopiedFrom->GetName() : m_Name; }
    long GetIconOffset() const { return m_IconOffset; }
    bool GetFlipIcon() const { return m_FlipIcon; }
    void SetFlipIcon(bool bFlip) { m_FlipIcon = bFlip; }

    long GetScore(float MatchScore) const;
    tRating GetRating(float MatchScore) const;
    void UpdateDebugInfo(float MatchScore);
    // Keeps the Count most typical examples (those nearest the others by warp distance).
    void Reduce(unsigned long Count);

    char m_Name[NAME_LENGTH];
    uint8_t m_OKRating;
    uint8_t m_PerfectRating;
    uint8_t m_SmallestError;
    uint8_t m_LargestError;
    uint32_t m_NumMovesSoFar;
    float m_TotalError;
    uint16_t m_Score;
    uint32_t m_ID;
    int32_t m_IconOffset;
    tGestureSet* m_pCopiedFrom;
    bool m_FlipIcon;

  private:
    friend class tGesturePool;
    std::vector<tGesture*> m_GestureSet;
    size_t m_Iter;
};

class tGesturePool
{
  public:
    static constexpr uint32_t CHUNK_GSB = 0x47534220; // "GSB "
    static constexpr long NEWEST_VERSION = 6;
    // Set count of files before version 2, which carry none.
    static constexpr long UNCOUNTED_SETS = 1000000;

    tGesturePool() = default;
    ~tGesturePool() { Release(); }
    tGesturePool(const tGesturePool&) = delete;
    tGesturePool& operator=(const tGesturePool&) = delete;

    // "%s.gsb"; false only when it does not open.
    bool Load(const char* pPath);
    // From the file's position (a "GSB " chunk is looked for). A pool whose data is damaged (cut short, counts
    // that the bytes left cannot hold, a stream of GestureSize samples or more) is reported naming the file and
    // leaves the pool empty.
    bool Load(tZQAssetFile& Handle);
    // Writes "%s.gsb" in the layout Load reads (chunk version 6). False when the file cannot be made.
    bool Save(const char* pPath) const;
    // The bytes Save writes.
    std::vector<unsigned char> SaveToBytes() const;
    void Release();
    tGestureSet* CreateGestureSet();
    tGestureSet* Get(unsigned long Index) const
    {
        return Index < m_GesturePool.size() ? m_GesturePool[Index] : nullptr;
    }
    unsigned long GetNumSets() const { return static_cast<unsigned long>(m_GesturePool.size()); }
    tGestureSet* GetFromID(unsigned long ID) const;
    long GetIndex(const tGestureSet* pSet) const;

    // Development build: the host's answer to the prompt through the move namer (DanceTools.h), lower-cased, in a
    // buffer the namer owns (64 bytes); null in the release build. The answer names a file beside the recordings,
    // so only a bare base name is taken: an answer holding '/', '\\' or ".." is reported and asked again.
    static char* WaitForNamer(const char* pPrompt);

  private:
    std::vector<tGestureSet*> m_GesturePool;
};
