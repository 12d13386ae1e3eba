// The pitch staff behind the lyrics: per part (0 lead, 1 backing) a ring of 32 note bars in screen units relative
// to the staff's centre (smaller y higher up), the syllable and times of each bar, page markers, the vertical scale
// from MIDI pitches to heights and the horizontal speed from milliseconds to widths. The kit driver adds notes with
// CalculateLine; the sing controller starts, seeks and updates it each frame; the HUD reads the bars.
//
// tSongGraphPaged shows one lyric page at a time, spread over the score width, with a marker sweeping it; the page
// after it is prepared apart and shown when the lyric lines swap. tSongGraphScroll scrolls the notes from right to
// left, the staff showing 3000 ms.
#pragma once

#include "ZQVector/ZQVector.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{
class MelodyNote;
}

class tSongGraphBase
{
  public:
    static constexpr int NUM_PARTS = 2;
    static constexpr int NUM_BARS = 32;

    // The release build's bar holds a syllable of up to 127 characters and no debug texts.
    struct tGraphData
    {
        zqvector vecCoords[2]; // start and end point (x, y)
#if ZQ_LATER
        char cSyllable[128];
#else
        char cSyllable[16];
#endif
        bool bIsGoldNote;
        bool bIsRapNote;
        bool bIsHarmony;
        bool bIsNote; // false: an empty bar
#if !ZQ_LATER
        char cTimeStart[8];
        char cTimeEnd[8];
        char cNoteValue[8];
#endif
    };

    tSongGraphBase();
    virtual ~tSongGraphBase() = default;
    tSongGraphBase(const tSongGraphBase&) = delete;
    tSongGraphBase& operator=(const tSongGraphBase&) = delete;

    virtual void Reset(unsigned char Part);
    virtual void Start() = 0;
    virtual unsigned long Seek(unsigned long Time) = 0;
    virtual void Update(unsigned long Time) = 0;
    virtual void SetTimeToElapse(unsigned char Part, unsigned long Ms) = 0;
    virtual float GetMarkerPosX(unsigned char Part, unsigned char Marker) = 0;
    virtual void BeginNewPageMarker(unsigned char Part, unsigned long Time1, unsigned long Time2) = 0;
    virtual void CalculateLine(unsigned char Part, const Tivrel::VoiceMelodyScoring::MelodyNote* pNote,
                               const char* pSyllable, unsigned long Time) = 0;
#if ZQ_LATER
    // Re-lays the bars out for new widths, keeping those built (the paged graph; the others have nothing to do).
    virtual void Restart(const float* pLowestNotePos, float MaxNoteHeight, float MaxTimeWidth, float MaxScoreWidth) {}
#endif

    // Clears the bars, hands the caller the shown bars, stores the staff's measures (the two parts' base
    // positions, height, width and the width used for notes), then starts and seeks to Time.
    void Start(unsigned long Time, tGraphData (*&rpBars)[NUM_BARS], const float* pBasePos, float Height, float Width,
               float ScoreWidth);
    // A part whose highest and lowest notes are equal (one pitch only, or an empty note layer, which gives 0 and
    // 127) has no span to divide: its notes sit on the base line.
    void SetHighestAndLowestNote(unsigned char Part, unsigned char Highest, unsigned char Lowest);
    float GetTimePositionX(unsigned char Part, unsigned long Ms) const { return float(Ms) * m_fSpeed[Part]; }
    float GetNotePositionY(unsigned char Part, float Pitch) const;
    float GetNotePositionY(unsigned char Part, unsigned char Pitch) const { return GetNotePositionY(Part, float(Pitch)); }
    unsigned long GetTimeAhead() const { return m_nTimeAhead[0]; }
    void IgnoreStartPage(unsigned char Part, unsigned long Time) { m_nStartTime[Part] = Time; }

    const tGraphData (&GetBars(unsigned char Part) const)[NUM_BARS] { return m_GraphDataArray[Part]; }
    long GetHeadNum(unsigned char Part) const { return m_nHeadNum[Part]; }
    long GetTailNum(unsigned char Part) const { return m_nTailNum[Part]; }
    float GetSpeed(unsigned char Part) const { return m_fSpeed[Part]; }
    unsigned long GetStartTime(unsigned char Part) const { return m_nStartTime[Part]; }

  protected:
    static void ClearBars(tGraphData (&Bars)[NUM_BARS]);
    // Fills a bar from the note: its points at x0..x1 on the note's height, the syllable (cut to the field) and the
    // times and pitch as texts.
    void FillBar(tGraphData& rBar, unsigned char Part, const Tivrel::VoiceMelodyScoring::MelodyNote& Note,
                 const char* pSyllable, float X0, float X1) const;
    // Puts the note into the part's next bar of Bars (the tail then advances, wrapping): x from Origin, the
    // note's start measured from Time (Origin itself once the note has begun), and its length.
    void PlaceBar(tGraphData (&Bars)[NUM_BARS], unsigned char Part, const Tivrel::VoiceMelodyScoring::MelodyNote& Note,
                  const char* pSyllable, unsigned long Time, float Origin);

    const float fMAXTIME_OFFSET;
    unsigned long m_nStartTime[NUM_PARTS];
    tGraphData m_GraphDataArray[NUM_PARTS][NUM_BARS];
    float m_fSpeed[NUM_PARTS];
    float m_fNoteRatio[NUM_PARTS];
    float m_fLowestPos[NUM_PARTS];
    float m_fTimeWidth, m_fFreqHeight, m_fScoreWidth, m_fTimeWidthOffset;
    unsigned long m_nTimeAhead[NUM_PARTS];
    unsigned long m_nPreviousTime[NUM_PARTS];
    long m_nHeadNum[NUM_PARTS], m_nTailNum[NUM_PARTS];
    unsigned char m_nLowestNote[NUM_PARTS], m_nHighestNote[NUM_PARTS];
};

class tSongGraphPaged : public tSongGraphBase
{
  public:
    tSongGraphPaged();
    using tSongGraphBase::Start;
    void Reset(unsigned char Part) override;
    void Start() override;
    unsigned long Seek(unsigned long Time) override;
    void Update(unsigned long Time) override;
    void SetTimeToElapse(unsigned char Part, unsigned long Ms) override;
    float GetMarkerPosX(unsigned char Part, unsigned char Marker) override;
    void BeginNewPageMarker(unsigned char Part, unsigned long Time1, unsigned long Time2) override;
    void CalculateLine(unsigned char Part, const Tivrel::VoiceMelodyScoring::MelodyNote* pNote, const char* pSyllable,
                       unsigned long Time) override;
#if ZQ_LATER
    void Restart(const float* pLowestNotePos, float MaxNoteHeight, float MaxTimeWidth, float MaxScoreWidth) override;
    float GetStartPosX(unsigned char Part) const { return m_fStartPosX[Part]; }
    float GetTimeWidth() const { return m_fTimeWidth; }
    float GetScoreWidth() const { return m_fScoreWidth; }
#endif

    const tGraphData (&GetNextBars(unsigned char Part) const)[NUM_BARS] { return m_GraphDataNextArray[Part]; }

  private:
    bool m_bSeeking;
    float m_fMarkersPosX[NUM_PARTS];
    float m_fStartPosX[NUM_PARTS];
    float m_fPrevSpeed[NUM_PARTS];
    tGraphData m_GraphDataNextArray[NUM_PARTS][NUM_BARS];
};

class tSongGraphScroll : public tSongGraphBase
{
  public:
    static constexpr int NUM_MARKERS = 4;
    // The staff shows this many milliseconds.
    static constexpr float VISIBLE_MS = 3000.0f;

    tSongGraphScroll();
    using tSongGraphBase::Start;
    void Start() override;
    unsigned long Seek(unsigned long Time) override;
    void Update(unsigned long Time) override;
    void SetTimeToElapse(unsigned char, unsigned long) override {}
    float GetMarkerPosX(unsigned char Part, unsigned char Marker) override;
    void BeginNewPageMarker(unsigned char Part, unsigned long End, unsigned long Time) override;
    void CalculateLine(unsigned char Part, const Tivrel::VoiceMelodyScoring::MelodyNote* pNote, const char* pSyllable,
                       unsigned long Time) override;

  private:
    // Moves the part's bars by Dx, expiring those that leave the staff at the left.
    void MoveBars(unsigned char Part, float Dx);

    float m_fMarkersPosX[NUM_PARTS][NUM_MARKERS];
};
