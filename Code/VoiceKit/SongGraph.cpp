/*
 * Turns notes into bars on a two-part pitch staff and elapsed time into marker positions. PlaceBar
 * serves both graphs, writing at the tail of a ring of bars. The paged graph fills a hidden page
 * that BeginNewPageMarker copies into the shown bars; the scrolling graph adds to the shown bars
 * directly, and its Update moves them left until MoveBars frees them at the head. A bar's x is
 * fixed when it is placed, so the base Start must have stored the widths first, and the paged
 * graph needs SetTimeToElapse for a page before that page's CalculateLine calls.
 */
#include "Code/VoiceKit/SongGraph.h"

#include "voicekit/scoring/MelodyNote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using Tivrel::VoiceMelodyScoring::MelodyNote;

namespace
{
unsigned long Ms(const Tivrel::Foundation::TivDate& Date)
{
    return static_cast<unsigned long>(Date.GetMilliSecondsAsFloat());
}
} // namespace

tSongGraphBase::tSongGraphBase()
    : fMAXTIME_OFFSET(100.0f), m_nStartTime{}, m_fSpeed{}, m_fNoteRatio{}, m_fLowestPos{}, m_fTimeWidth(0.0f),
      m_fFreqHeight(0.0f), m_fScoreWidth(0.0f), m_fTimeWidthOffset(0.0f), m_nTimeAhead{}, m_nPreviousTime{},
      m_nHeadNum{}, m_nTailNum{}, m_nLowestNote{}, m_nHighestNote{}
{
    for (auto& Bars : m_GraphDataArray)
        ClearBars(Bars);
}

void tSongGraphBase::ClearBars(tGraphData (&Bars)[NUM_BARS])
{
    // Zero bytes make bIsNote false, which marks a bar as empty. The array comes by reference, so
    // sizeof covers the whole ring and not a pointer.
    std::memset(static_cast<void*>(Bars), 0, sizeof Bars);
}

void tSongGraphBase::Reset(unsigned char Part)
{
    m_nHeadNum[Part] = 0;
    m_nTailNum[Part] = 0;
    ClearBars(m_GraphDataArray[Part]);
}

void tSongGraphBase::Start(unsigned long Time, tGraphData (*&rpBars)[NUM_BARS], const float* pBasePos, float Height,
                           float Width, float ScoreWidth)
{
    for (auto& Bars : m_GraphDataArray)
        ClearBars(Bars);
    // The caller gets the member array itself, not a copy, so later page swaps and scrolling have
    // to change its contents in place.
    rpBars = m_GraphDataArray;
    for (int Part = 0; Part < NUM_PARTS; ++Part)
    {
        m_nHeadNum[Part] = 0;
        m_nTailNum[Part] = 0;
        m_fLowestPos[Part] = pBasePos != nullptr ? pBasePos[Part] : 0.0f;
    }
    m_fFreqHeight = Height;
    m_fTimeWidth = Width;
    m_fScoreWidth = ScoreWidth;
    // The derived Start computes speeds and marker positions from the widths stored above, and
    // Seek may use those speeds, so this order must stay.
    Start();
    Seek(Time);
}

void tSongGraphBase::SetHighestAndLowestNote(unsigned char Part, unsigned char Highest, unsigned char Lowest)
{
    m_nHighestNote[Part] = Highest;
    m_nLowestNote[Part] = Lowest;
    m_fNoteRatio[Part] = Highest > Lowest ? 1.0f / float(Highest - Lowest) : 0.0f;
}

float tSongGraphBase::GetNotePositionY(unsigned char Part, float Pitch) const
{
    const float Lowest = m_nLowestNote[Part];
    const float Highest = m_nHighestNote[Part];
    if (!(Highest > Lowest) || std::isnan(Pitch))
        return m_fLowestPos[Part];
    // Pitches outside the part's range are held at its edges. With notes 48 to 72, a height of 120
    // and a base of 0, pitch 60 gives 0 - 120 x 1/24 x 12 = -60, halfway up.
    const float P = Pitch < Lowest ? Lowest : (Pitch > Highest ? Highest : Pitch);
    return m_fLowestPos[Part] - m_fFreqHeight * m_fNoteRatio[Part] * (P - Lowest);
}

void tSongGraphBase::PlaceBar(tGraphData (&Bars)[NUM_BARS], unsigned char Part, const MelodyNote& Note,
                              const char* pSyllable, unsigned long Time, float Origin)
{
    const unsigned long S = Ms(Note.GetStartTime());
    const unsigned long E = Ms(Note.GetEndTime());
    // Times are unsigned, so each is compared before subtracting to keep it from wrapping. With
    // Time 10000, a note from 10500 to 11000 spans 500 to 1000 ms from Origin; one from 9800 to
    // 10300 keeps its full 500 ms and spans 0 to 500.
    const unsigned long Rel = S > Time ? S - Time : 0;
    const unsigned long Length = E > S ? E - S : 0;
    FillBar(Bars[m_nTailNum[Part]], Part, Note, pSyllable, Origin + GetTimePositionX(Part, Rel),
            Origin + GetTimePositionX(Part, Rel + Length));
    if (++m_nTailNum[Part] >= NUM_BARS)
        m_nTailNum[Part] = 0;
}

// ---- paged ----

tSongGraphPaged::tSongGraphPaged() : m_bSeeking(false), m_fMarkersPosX{}, m_fStartPosX{}, m_fPrevSpeed{}
{
    for (auto& Bars : m_GraphDataNextArray)
        ClearBars(Bars);
}

void tSongGraphPaged::Reset(unsigned char Part)
{
    m_nHeadNum[Part] = 0;
    m_nTailNum[Part] = 0;
    // Both the shown page and the prepared one go, or the next swap would bring old notes back.
    ClearBars(m_GraphDataArray[Part]);
    ClearBars(m_GraphDataNextArray[Part]);
}

void tSongGraphPaged::Start()
{
    for (int Part = 0; Part < NUM_PARTS; ++Part)
    {
        m_fSpeed[Part] = 0.0f;
        // Half the unused width, as a left margin. With widths 800 and 600 it is 100, and
        // CalculateLine's origin becomes 100 - 400 = -300, so the page spans -300 to 300 around
        // the centre.
        m_fStartPosX[Part] = 0.5f * (m_fTimeWidth - m_fScoreWidth);
        m_fMarkersPosX[Part] = 0.0f;
        ClearBars(m_GraphDataNextArray[Part]);
    }
}

void tSongGraphPaged::SetTimeToElapse(unsigned char Part, unsigned long Ms)
{
    // The old speed is saved first: the marker moves at m_fPrevSpeed while m_fSpeed lays out the
    // coming page's bars. A 2400 ms page over a score width of 600 gives 0.25 per ms.
    m_fPrevSpeed[Part] = m_fSpeed[Part];
    // A page of no length has nothing to spread: its notes start at the page's left.
    m_fSpeed[Part] = Ms != 0 ? m_fScoreWidth / float(Ms) : 0.0f;
}

void tSongGraphPaged::CalculateLine(unsigned char Part, const MelodyNote* pNote, const char* pSyllable,
                                   unsigned long PageStart)
{
    if (pNote != nullptr)
        PlaceBar(m_GraphDataNextArray[Part], Part, *pNote, pSyllable, PageStart,
                 m_fStartPosX[Part] - 0.5f * m_fTimeWidth);
}

void tSongGraphPaged::BeginNewPageMarker(unsigned char Part, unsigned long, unsigned long Time)
{
    // The tail indexes the prepared page, so the following page's notes fill it from the first bar
    // again.
    m_nTailNum[Part] = 0;
    m_nPreviousTime[Part] = Time;
    m_fMarkersPosX[Part] = 0.0f;
    std::memcpy(static_cast<void*>(m_GraphDataArray[Part]), m_GraphDataNextArray[Part], sizeof m_GraphDataArray[Part]);
    ClearBars(m_GraphDataNextArray[Part]);
}

void tSongGraphPaged::Update(unsigned long Time)
{
    for (int Part = 0; Part < NUM_PARTS; ++Part)
    {
        if (Time < m_nPreviousTime[Part])
            return;
        m_bSeeking = false;
        // Zero means no time has been seen yet; taking the current time makes the first step 0
        // instead of a jump.
        if (m_nPreviousTime[Part] == 0)
            m_nPreviousTime[Part] = Time;
        // Before the part's first page the markers rest, and they start from that page's start: the time waited
        // for it (the whole intro of a song whose first page starts late) would otherwise put them that far ahead
        // of the words.
        if (m_nStartTime[Part] > Time)
        {
            m_nPreviousTime[Part] = Time;
            continue;
        }
        // Time before the part's start does not count. With a start at 5000 and frames at 4990 and
        // 5010, the marker moves by 10 ms, not 20.
        const unsigned long From = std::max(m_nPreviousTime[Part], m_nStartTime[Part]);
        const unsigned long Dt = Time - From;
        m_nPreviousTime[Part] = Time;
        // The position counts down from 0 as the page is sung; Seek relies on this sign to get the
        // elapsed time back.
        m_fMarkersPosX[Part] -= float(Dt) * m_fPrevSpeed[Part];
    }
}

unsigned long tSongGraphPaged::Seek(unsigned long Time)
{
    m_fTimeWidthOffset = 0.0f;
    if (m_bSeeking)
        return Time;
    m_bSeeking = true;
    for (int Part = 0; Part < NUM_PARTS; ++Part)
    {
        // Recovers how long the marker has swept and rewinds the clock to where it began, so that
        // Update can place it for an earlier time too. At 0.25 per ms, a marker at -250 after
        // 21000 ms gives 1000: the clock returns to 20000, and Update(20500) puts the marker at
        // -125.
        const unsigned long Elapsed =
            m_fPrevSpeed[Part] != 0.0f ? static_cast<unsigned long>(-m_fMarkersPosX[Part] / m_fPrevSpeed[Part]) : 0;
        m_nTimeAhead[Part] = 0;
        m_fMarkersPosX[Part] = 0.0f;
        m_nPreviousTime[Part] = m_nPreviousTime[Part] > Elapsed ? m_nPreviousTime[Part] - Elapsed : 0;
    }
    return Time;
}

float tSongGraphPaged::GetMarkerPosX(unsigned char Part, unsigned char)
{
    return m_fMarkersPosX[Part];
}

// ---- scrolling ----

tSongGraphScroll::tSongGraphScroll() : m_fMarkersPosX{} {}

void tSongGraphScroll::Start()
{
    for (int Part = 0; Part < NUM_PARTS; ++Part)
    {
        // The speed is constant here, unlike the paged graph's: a staff 750 wide moves 0.25 per
        // ms. Markers start at the left edge, where Update leaves them still and
        // BeginNewPageMarker may take them.
        m_fSpeed[Part] = m_fTimeWidth / VISIBLE_MS;
        for (float& Marker : m_fMarkersPosX[Part])
            Marker = -0.5f * m_fTimeWidth;
    }
}

void tSongGraphScroll::CalculateLine(unsigned char Part, const MelodyNote* pNote, const char* pSyllable,
                                    unsigned long Time)
{
    // New bars enter at the right edge, beyond the scroll margin.
    if (pNote != nullptr)
        PlaceBar(m_GraphDataArray[Part], Part, *pNote, pSyllable, Time, m_fTimeWidthOffset + 0.5f * m_fTimeWidth);
}

void tSongGraphScroll::MoveBars(unsigned char Part, float Dx)
{
    const float LeftEdge = -(0.5f * m_fTimeWidth + m_fTimeWidthOffset);
    for (long i = m_nHeadNum[Part]; i != m_nTailNum[Part]; i = (i + 1) % NUM_BARS)
    {
        tGraphData& rBar = m_GraphDataArray[Part][i];
        rBar.vecCoords[0].X += Dx;
        rBar.vecCoords[1].X += Dx;
        // Tests the bar's end point, so a long note stays until its tail has left too. The bar
        // cleared is the one at the head, which counts on bars leaving in the order they were
        // added.
        if (rBar.vecCoords[1].X <= LeftEdge)
        {
            std::memset(static_cast<void*>(&m_GraphDataArray[Part][m_nHeadNum[Part]]), 0, sizeof(tGraphData));
            m_nHeadNum[Part] = (m_nHeadNum[Part] + 1) % NUM_BARS;
        }
    }
}

void tSongGraphScroll::Update(unsigned long Time)
{
    for (unsigned char Part = 0; Part < NUM_PARTS; ++Part)
    {
        if (m_nPreviousTime[Part] == 0)
            m_nPreviousTime[Part] = Time;
        // A clock that went back gives no movement; the bars hold still and go on from the new
        // time.
        const unsigned long Dt = Time > m_nPreviousTime[Part] ? Time - m_nPreviousTime[Part] : 0;
        m_nPreviousTime[Part] = Time;
        const float Dx = -GetTimePositionX(Part, Dt);
        for (float& Marker : m_fMarkersPosX[Part])
            if (Marker > -0.5f * m_fTimeWidth)
                Marker += Dx;
        MoveBars(Part, Dx);
    }
}

unsigned long tSongGraphScroll::Seek(unsigned long Time)
{
    for (unsigned char Part = 0; Part < NUM_PARTS; ++Part)
    {
        m_fTimeWidthOffset = fMAXTIME_OFFSET * m_fSpeed[Part];
        const unsigned long Previous = m_nPreviousTime[Part];
        const unsigned long D = Previous > Time ? Previous - Time : Time - Previous;
        // Seeking back moves the bars right, seeking forward moves them left. From 5000 to 4000 at
        // 0.25 per ms, Dx is +250.
        float Dx = GetTimePositionX(Part, D);
        if (Previous <= Time)
            Dx = -Dx;
        for (float& Marker : m_fMarkersPosX[Part])
            if (Marker > 0.5f * m_fTimeWidth - m_fScoreWidth)
                Marker += Dx;
        MoveBars(Part, Dx);
        // Makes the next Update take its own time as the starting point, since the bars have
        // already been moved here.
        m_nPreviousTime[Part] = 0;
        // The time the notes need to cross the score width, plus the margin: 100 + 500 / 0.25 =
        // 2100 ms.
        m_nTimeAhead[Part] =
            m_fSpeed[Part] != 0.0f ? static_cast<unsigned long>(fMAXTIME_OFFSET + m_fScoreWidth / m_fSpeed[Part]) : 0;
    }
    return Time + m_nTimeAhead[0];
}

void tSongGraphScroll::BeginNewPageMarker(unsigned char Part, unsigned long End, unsigned long Time)
{
    // Takes the first marker that has passed the left end of the score width; when none has, no
    // marker is set. With widths 750 and 500 and an End 400 ms away, it is placed at 375 + 100 =
    // 475 and scrolls in; an End already past gives the right edge.
    for (float& Marker : m_fMarkersPosX[Part])
        if (Marker <= 0.5f * m_fTimeWidth - m_fScoreWidth)
        {
            Marker = 0.5f * m_fTimeWidth + GetTimePositionX(Part, Time > End ? 0 : End - Time);
            return;
        }
}

float tSongGraphScroll::GetMarkerPosX(unsigned char Part, unsigned char Marker)
{
    return Marker < NUM_MARKERS ? m_fMarkersPosX[Part][Marker] : 0.0f;
}
