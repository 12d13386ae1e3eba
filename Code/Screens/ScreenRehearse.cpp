/*
 * Turns picked list rows into a range of verses, and that range into the song times a performance
 * sings. Open prepares the selection, title, columns and first row shown; SelectRow then edits the
 * selection pair, which counts for the performance once Confirm copies it to the confirmed pair
 * and hands its times to the host. StartTime and EndTime prefer the times of a running song and
 * fall back on the confirmed pair. CalculateStats fills the rating table that GetPercent reads.
 * All state is static, so there is a single selection at a time.
 */
#include "Code/Screens/ScreenRehearse.h"

#include "Code/Sing/Verses.h"

#include <cstdio>
#include <cstring>

long tScreenRehearse::m_TopVerse = 0;
long tScreenRehearse::m_MinSelection = -1;
long tScreenRehearse::m_MaxSelection = -1;
long tScreenRehearse::m_ConfirmedMinSelection = -1;
long tScreenRehearse::m_ConfirmedMaxSelection = -1;
bool tScreenRehearse::m_SelectionEdited = false;
bool tScreenRehearse::m_Paused = false;
long tScreenRehearse::m_ColumnOffset = 0;
// Indexed by row * 4 + player slot, not by screen column; GetPercent takes the column offset off.
signed char tScreenRehearse::m_Ratings[RATING_ROWS * 4] = {};
char tScreenRehearse::m_Title[32] = {};
bool tScreenRehearse::m_ShowContinue = false;
bool tScreenRehearse::m_ShowRehearse = false;

namespace
{
tScreenRehearse::tHost* s_pHost = nullptr;
// The end of a range without a last verse: the song's own end (the sing controller snaps it to a page's end).
constexpr long kSongEnd = 0x7FFFFFFF;
} // namespace

tScreenRehearse::tHost& tScreenRehearse::Host()
{
    return s_pHost != nullptr ? *s_pHost : ScreenRehearse_GameHost();
}

void tScreenRehearse::SetHost(tHost* pHost)
{
    s_pHost = pHost;
}

long tScreenRehearse::GetNumRows()
{
    tHost& h = Host();
    if (h.InDanceMix())
        return 4;
    const tVerses* pVerses = h.GetVerses();
    if (pVerses == nullptr)
        return 1;
    // Verses starting after the short version's end get no row, and the result stays at least 1 so
    // that row 0 always exists.
    if (h.UseShortVersion())
        for (long v = 0; v < pVerses->GetNumVerses(); ++v)
            if (pVerses->GetVerse(v).m_StartTime > pVerses->GetShortEndTime())
                return v > 0 ? v : 1;
    return pVerses->GetNumVerses() + 1;
}

void tScreenRehearse::Reset()
{
    m_ConfirmedMinSelection = 0;
    // Row r is verse r - 1, so the last verse is the row count minus 2: 10 verses make 11 rows and
    // a last verse of 9.
    m_ConfirmedMaxSelection = GetNumRows() - 2;
    m_MinSelection = m_MaxSelection = -1;
}

bool tScreenRehearse::RehearsingWholeSong()
{
    return m_MinSelection == 0 && m_MaxSelection == GetNumRows() - 2;
}

void tScreenRehearse::SetTopVerse(long Top)
{
    const long Rows = GetNumRows();
    if (Top > Rows - ROWS_SHOWN)
        Top = Rows - ROWS_SHOWN;
    // The lower clamp must come second: a list of 3 rows gives 3 - 5 = -2 above, which becomes 0
    // here.
    if (Top < 0)
        Top = 0;
    m_TopVerse = Top;
}

void tScreenRehearse::SetTitle()
{
    tHost& h = Host();
    m_ShowRehearse = m_ShowContinue = false;
    const char* pSuffix = "_SelectFirst";
    const char* pPrefix = "Rehearse";
    // A range preset by Open still asks for the first verse, because nothing has been picked yet.
    if (m_MinSelection == -1 || !m_SelectionEdited)
    {
        if (h.RootGameMode() != ROOTGAMEMODE_REHEARSE && h.InDanceMix())
            pPrefix = pSuffix = "";
    }
    else if (m_MaxSelection != -1)
    {
        pSuffix = "_Ready";
        (m_Paused ? m_ShowRehearse : m_ShowContinue) = true;
    }
    else
        pSuffix = "_SelectLast";
    std::snprintf(m_Title, sizeof m_Title, "%s%s", pPrefix, pSuffix);
}

void tScreenRehearse::Open(bool Paused)
{
    tHost& h = Host();
    if (!Paused)
    {
        Reset();
        // Undoes the whole-song range Reset has just confirmed; with -1 in both, VerseStart gives
        // 0 and VerseEnd the end of the song.
        m_ConfirmedMinSelection = m_ConfirmedMaxSelection = -1;
    }
    m_Paused = Paused;
    m_SelectionEdited = false;
    SetTitle();
    // The pause menu's table moves the active players to the right-hand columns.
    m_ColumnOffset = 0;
    if (Paused)
        for (long s = 3; s >= 1 && !h.IsActive(s); --s)
            ++m_ColumnOffset;
    CalculateStats();
    if (h.RootGameMode() == ROOTGAMEMODE_REHEARSE)
    {
        m_MinSelection = m_ConfirmedMinSelection;
        m_MaxSelection = m_ConfirmedMaxSelection;
    }
    else
    {
        m_MinSelection = 0;
        m_MaxSelection = GetNumRows() - 2;
    }
    // The row of the first chosen verse; no selection (-1) gives row 0.
    long Top = m_MinSelection + 1;
    if (RehearsingWholeSong() || h.InDanceMix())
        Top = 0;
    SetTopVerse(Top > 0 ? Top : 0);
    ShowScreen();
}

void tScreenRehearse::SelectRow(long Row)
{
    const long v = Row - 1;
    const long Last = GetNumRows() - 2;
    m_SelectionEdited = true;
    // Picks cycle through three states: nothing chosen, first verse chosen, range complete. A
    // verse picked when the range is complete starts a new one.
    if (m_MinSelection == -1)
    {
        m_MinSelection = Row == 0 ? 0 : v;
        m_MaxSelection = Row == 0 ? Last : -1;
    }
    else if (m_MaxSelection == -1)
    {
        if (Row == 0)
        {
            m_MinSelection = 0;
            m_MaxSelection = Last;
        }
        else if (v >= m_MinSelection)
            m_MaxSelection = v;
        else
        {
            // A second pick above the first swaps the ends: row 5 then row 3 gives verses 2 to 4.
            m_MaxSelection = m_MinSelection;
            m_MinSelection = v;
        }
    }
    else if (Row == 0)
    {
        // Row 0 toggles: it clears a whole-song selection and widens any other range to the whole
        // song.
        const bool Whole = RehearsingWholeSong();
        m_MinSelection = Whole ? -1 : 0;
        m_MaxSelection = Whole ? -1 : Last;
    }
    else
    {
        m_MinSelection = v;
        m_MaxSelection = -1;
    }
    SetTitle();
}

void tScreenRehearse::Confirm()
{
    if (m_MinSelection == -1)
    {
        // Nothing chosen: the whole song.
        m_MinSelection = 0;
        m_MaxSelection = GetNumRows() - 2;
    }
    m_ConfirmedMinSelection = m_MinSelection;
    m_ConfirmedMaxSelection = m_MaxSelection != -1 ? m_MaxSelection : m_MinSelection;
    const long Start = VerseStart(m_ConfirmedMinSelection);
    const long End = VerseEnd(m_ConfirmedMaxSelection);
    Host().SetSungRange(static_cast<unsigned long>(Start), static_cast<unsigned long>(End));
}

long tScreenRehearse::VerseStart(long Verse)
{
    const tVerses* pVerses = Host().GetVerses();
    // Verse 0 also gives 0 rather than its own start time, so whatever precedes the first verse is
    // kept.
    if (pVerses == nullptr || Verse <= 0 || Verse >= pVerses->GetNumVerses())
        return 0;
    return pVerses->GetVerse(Verse).m_StartTime;
}

long tScreenRehearse::VerseEnd(long Verse)
{
    tHost& h = Host();
    const tVerses* pVerses = h.GetVerses();
    // Must precede the short-version check, which reads its end time from the table.
    if (pVerses == nullptr)
        return kSongEnd;
    long End = kSongEnd;
    // No last verse (-1) is the song's end, not a read before the table.
    if (Verse >= 0 && Verse < pVerses->GetNumVerses())
        End = pVerses->GetVerse(Verse).m_StartTime + pVerses->GetVerse(Verse).m_Length;
    // Caps a verse that runs over the short version's end, and the open end of the song too.
    if (h.UseShortVersion() && End > pVerses->GetShortEndTime())
        End = pVerses->GetShortEndTime();
    return End;
}

long tScreenRehearse::StartTime(bool IgnoreCurrent)
{
    tHost& h = Host();
    // While a song is streaming, the controller's range wins over the confirmed verses.
    if (!IgnoreCurrent && h.HasSing() && h.HasSingStream())
        return static_cast<long>(h.GetSongStart());
    return VerseStart(GetStartVerse());
}

long tScreenRehearse::EndTime(bool IgnoreCurrent)
{
    tHost& h = Host();
    if (!IgnoreCurrent && h.HasSing() && h.HasSingStream())
        return static_cast<long>(h.GetSongEnd());
    return VerseEnd(GetEndVerse());
}

#if ZQ_LATER
long tScreenRehearse::GetStartTime(bool IgnoreCurrent)
{
    return StartTime(IgnoreCurrent);
}

long tScreenRehearse::GetEndTime(bool IgnoreCurrent)
{
    return EndTime(IgnoreCurrent);
}
#else
long tScreenRehearse::GetStartTime()
{
    return StartTime(false);
}

long tScreenRehearse::GetEndTime()
{
    return EndTime(false);
}
#endif

bool tScreenRehearse::PracticeThis(long Row)
{
    if (Row == 0)
        return RehearsingWholeSong();
    const long v = Row - 1;
    // The equality test marks the first verse while the last is still -1, when the range test
    // can't match.
    return v == m_MinSelection || (m_MinSelection < v && v <= m_MaxSelection);
}

long tScreenRehearse::GetPercent(long Row, long Column)
{
    if (Row < 0 || Row >= RATING_ROWS || Column < m_ColumnOffset || Column > 3)
        return -1;
    // With an offset of 2, column 3 reads slot 1.
    return m_Ratings[Row * 4 + Column - m_ColumnOffset];
}

void tScreenRehearse::StoreStats(long Slot, long Verse, long Max, long Got)
{
    // Verses past the 63rd have no row of their own; the song's total in row 0 still counts them.
    const long Row = Verse + 1;
    if (Row < 0 || Row >= RATING_ROWS)
        return;
    // Stays -1, shown as no percentage, when there was nothing to score or in the shape mode.
    long Percent = -1;
    if (Max != 0 && Host().RootGameMode() != ROOTGAMEMODE_SHAPE)
    {
        Percent = Got * 100 / Max;
        // Integer division would hide a small score: 1 of 300 gives 0, raised to 1 here.
        if (Got >= 1 && Percent == 0)
            Percent = 1; // something sung shows as something
    }
    m_Ratings[Row * 4 + Slot] = static_cast<signed char>(Percent);
}

void tScreenRehearse::CalculateStats()
{
    // Filling bytes with -1 works because each rating is a single signed char.
    std::memset(m_Ratings, -1, sizeof m_Ratings);
    tHost& h = Host();
    if (!h.HasSing())
        return;
    const tVerses* pVerses = h.GetVerses();
    const long Verses = pVerses != nullptr ? pVerses->GetNumVerses() : 0;
    const unsigned long Now = h.GetGameTime();
    const unsigned long SongStart = h.GetSongStart();
    for (long s = 0; s < 4; ++s)
    {
        long SumMax = 0, SumGot = 0, Record = 0;
        for (long v = 0; v < Verses; ++v)
        {
            const unsigned long Start = static_cast<unsigned long>(pVerses->GetVerse(v).m_StartTime);
            // Relies on the verses being in order of start time: the first one not yet begun ends
            // the slot's loop.
            if (Start >= Now)
                break;
            long Got = 0, Max = 0;
            // Verses before the sung range keep 0 of 0 and don't advance Record, since the host
            // counts records from the range's start. If singing starts at verse 3, that verse asks
            // for record 0.
            if (Start >= SongStart && !h.GetVersePercentage(s, Record++, Got, Max))
                return;
            SumMax += Max;
            SumGot += Got;
            StoreStats(s, v, Max, Got);
        }
        // Verse -1 lands in row 0. The total weighs verses by their maximum: 50 of 100 and 10 of
        // 300 make 60 of 400, so 15 percent.
        StoreStats(s, -1, SumMax, SumGot);
    }
}
