// The release build's lyric layout and highlight. InitialiseSing starts the song's pitch graph with the widths the
// layout has; when the stave has no width yet, or one no screen has, it asks to be run again on the next frames and
// re-lays the graph out (without losing its bars) once the layout reports a usable width. The highlight of the sung
// part of the current line grows with the song time, holds still during a count-in and is drawn clipped to the
// line's front control.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQFont/ZQFont.h"

tScreenHUD::LyricData tScreenHUD::m_lyricHighlightData[2] = {};

namespace
{
const zqfontstyle* FrontStyle(tMLBaseControl* pFront, unsigned long Modulate)
{
    const tMLStyle* pStyle = pFront->GetStyle();
    return pStyle != nullptr ? pStyle->GetZQFontStyle(pStyle->GetFontSizeState(), 0, uint32_t(Modulate), 0.0f)
                             : nullptr;
}

// The screen keeps its controls; the extra reference of the look-up goes at once.
tMLBaseControl* FindControl(const char* pName)
{
    tMLBaseControl* pControl = tMLBaseControl::Find(pName, false);
    if (pControl != nullptr)
        pControl->DecRef();
    return pControl;
}

long Width(const tMLBaseControl* pControl)
{
    return pControl != nullptr ? pControl->GetCurrentWidth() : 0;
}

float InternalWidth(const tMLBaseControl* pControl)
{
    if (pControl == nullptr)
        return 0.0f;
    const tMLStyle* pStyle = pControl->GetStyle();
    return float(pStyle != nullptr ? pStyle->GetInternalWidth(pControl->GetCurrentWidth())
                                   : pControl->GetCurrentWidth());
}

float InternalHeight(const tMLBaseControl* pControl)
{
    if (pControl == nullptr)
        return 0.0f;
    const tMLStyle* pStyle = pControl->GetStyle();
    return float(pStyle != nullptr ? pStyle->GetInternalHeight(pControl->GetCurrentHeight())
                                   : pControl->GetCurrentHeight());
}

} // namespace

long tScreenHUD::LayoutVerdict(long StaveWidth, long NextWidth, bool FirstRun)
{
    const long Limit = static_cast<long>(FirstRun ? FIRST_STAVE_WIDTH : MAX_STAVE_WIDTH);
    if (StaveWidth == 0)
        return 0;
    return StaveWidth > Limit || NextWidth > Limit ? StaveWidth : -1;
}

void tScreenHUD::ClearLyricData()
{
    m_lyricHighlightData[0] = LyricData{};
    m_lyricHighlightData[1] = LyricData{};
}

long tScreenHUD::InitialiseSing()
{
    FindControlsAndBitmaps();
    // The graph shows the lead part when anyone sings it, else the backing part.
    const tSingServices& s = tSingServices::Get();
    bool HasLead = false;
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        HasLead = HasLead || (s.IsActive(Slot) && !s.IsBacking(Slot));
    tMLBaseControl* pStave = m_pStave[HasLead ? 0 : 1];
    m_pCtrlNextLyrics = FindControl(HasLead ? "//MenuLib/Main/HUD_classic/paged_lyrics_next_lead"
                                            : "//MenuLib/Main/HUD_classic/paged_lyrics_next_back");
    const float Height = InternalHeight(pStave);
    const bool Retry = g_nInitialiseSing != -1 && g_nInitialiseSing != NOT_STARTED;
    if (!Retry && m_pCtrlDeadArea[0] != nullptr)
        m_fStartPos = float(m_pCtrlDeadArea[0]->GetScreenX());
    if (m_pSing != nullptr)
    {
        // A song loading in the background is not touched until its load is done: the HUD tries again next frame.
        if (!m_pSing->IsLoadDone())
        {
            g_nInitialiseSing = NOT_STARTED;
            return 0;
        }
        if (m_pSing->IsLoadFailed())
        {
            g_nInitialiseSing = -1;
            m_pSing = nullptr;
            Services().BackToSongSelection();
            return 0;
        }
        const float Lowest[2] = {
            Height + (m_pStave[0] != nullptr ? float(m_pStave[0]->GetScreenY()) : 0.0f),
            Height + (m_pStave[1] != nullptr ? float(m_pStave[1]->GetScreenY()) : 0.0f),
        };
        if (Retry)
        {
            // The graph is running: once the layout has usable widths it is laid out again, keeping its bars.
            g_nInitialiseSing = LayoutVerdict(Width(pStave), Width(m_pCtrlNextLyrics), false);
            if (g_nInitialiseSing != -1)
                return 0;
            m_pSing->RestartSongGraph(Lowest, Height, InternalWidth(pStave), InternalWidth(m_pCtrlNextLyrics));
            return 1;
        }
        g_nInitialiseSing = -1;
        if (m_pSing->IsPlaying())
            m_pSing->Resume();
        else
        {
            // The song starts with whatever widths the layout has; implausible ones are laid out again later.
            g_nInitialiseSing = LayoutVerdict(Width(pStave), Width(m_pCtrlNextLyrics), true);
            // The song opened the HUD while it was still loading: what each slot can score is known only now.
            CalculateMaxRating();
            StartVerseRecords(m_pSing->GetSongTime());
            m_pSing->Start(m_pSingGraphData, Lowest, Height, InternalWidth(pStave), InternalWidth(m_pCtrlNextLyrics));
            ClearLyricData();
        }
        g_bInitialiseSing = true;
        if (tTivrelBase* pDriver = Driver(); pDriver != nullptr && m_pScreenHUDDS != nullptr)
        {
            m_pScreenHUDDS->SetString(HUDVar::LLCu, pDriver->GetLyricsCurrent(0));
            m_pScreenHUDDS->SetString(HUDVar::LLNn, pDriver->GetLyricsNext(0));
            m_pScreenHUDDS->SetString(HUDVar::LBCu, pDriver->GetLyricsCurrent(1));
            m_pScreenHUDDS->SetString(HUDVar::LBNn, pDriver->GetLyricsNext(1));
        }
    }
    m_nPreviousValue = -1;
    for (tMLBaseControl* p : m_pLyricScroll)
        if (p != nullptr)
            p->SetCurrentWidth(1);
    return 1;
}

long tScreenHUD::HighlightStep(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                               unsigned long PageStart, unsigned long FirstLyric, bool CountDown,
                               float SyllableWidth, long Current)
{
    if (PageStart != rData.nPrevPageTime)
    {
        // The first page seen keeps the record as the song's start left it.
        if (rData.nPrevPageTime != 0)
        {
            rData.nPrevLength = 0;
            rData.nTotalWidth = 1;
            rData.fPrevLyricWidth = 1.0f;
            rData.nPrevSyllableWidth = 1;
            Current = 1;
        }
        rData.nPrevPageTime = PageStart;
    }
    if (Now < FirstLyric && !CountDown)
    {
        rData.nPrevLength = 0;
        rData.nTotalWidth = 1;
        return 1;
    }
    if (CountDown)
        // The highlight holds still while the song counts in again.
        return rData.nPrevLength > 0 ? rData.nPrevLength : Current;
    if (Now <= Start)
        return Current;
    if (Start != rData.nPrevLyricTime)
    {
        rData.nPrevLyricTime = Start;
        rData.nPrevSyllableWidth = rData.nTotalWidth;
        rData.fPrevLyricWidth = SyllableWidth;
        rData.nTotalWidth = static_cast<short>(float(rData.nTotalWidth) + rData.fPrevLyricWidth);
    }
    // A syllable without length is sung the moment it starts: it is highlighted whole.
    float w = End > Start ? rData.fPrevLyricWidth * float(Now - Start) / float(End - Start) : rData.fPrevLyricWidth;
    if (w < 1.0f)
        w = 1.0f;
    rData.nPrevLength = static_cast<short>(long(w) + rData.nPrevSyllableWidth);
    return rData.nPrevLength > 0 ? rData.nPrevLength : 1;
}

void tScreenHUD::RenderLyrics(unsigned char Part, unsigned long ModulateColour)
{
    Part &= 1;
    tMLBaseControl* pFront = m_pLyricScroll[Part];
    tMLBaseControl* pBehind = m_pLyricsBehind[Part];
    if (!g_bInitialiseSing || pFront == nullptr || pBehind == nullptr)
        return;
    pFront->SetRelativeX(pBehind->GetRelativeX());
    const zqfontstyle* pStyle = FrontStyle(pFront, ModulateColour);
    tTivrelBase* pDriver = Driver();
    if (m_pSing == nullptr || pDriver == nullptr || pStyle == nullptr)
        return;
    const tTivrelBase::Lyrics Lyrics = pDriver->GetLyrics(Part);
    const tTivrelBase::AnnotationIterator& Syllable = Lyrics.currentSyllable;
    if (!Syllable.IsNull())
    {
        const unsigned long Start = Tivrel_Ms(Syllable.GetStartTime());
        const unsigned long End = Tivrel_Ms(Syllable.GetEndTime());
        const unsigned long PageStart =
            Lyrics.currentPageIter.IsNull() ? 0 : Tivrel_Ms(Lyrics.currentPageIter.GetStartTime());
        const Tivrel::Foundation::TivString* pText = Syllable.GetValueAs<Tivrel::Foundation::TivString>();
        const float Width = ZQFont_GetWidth(pStyle, pText != nullptr ? pText->GetString() : "", nullptr);
        const long w = HighlightStep(m_lyricHighlightData[Part], m_pSing->GetGameTime(), Start, End, PageStart,
                                     pDriver->GetFirstLyricTime(Part), m_pSing->IsCountDown(), Width,
                                     pFront->GetCurrentWidth());
        pFront->SetCurrentWidth(static_cast<short>(w));
    }
    // The sung part is the line drawn again within the front control's box, and nowhere else.
    tZQ2DBox* pKept = ZQ2D_GetSoftwareClipZone();
    const tZQ2DBox Kept = pKept != nullptr ? *pKept : tZQ2DBox{};
    tZQ2DBox Clip;
    Clip.Set(float(pFront->GetScreenX()), float(pFront->GetScreenY()),
             float(pFront->GetScreenX()) + float(pFront->GetCurrentWidth()),
             float(pFront->GetScreenY()) + float(pFront->GetCurrentHeight()));
    ZQ2D_SetSoftwareClipZone(&Clip);
    ZQFont_Plot(pStyle, float(pBehind->GetCurrentWidth()), float(pFront->GetScreenX()),
                float(pBehind->GetScreenY()) + 0.5f * float(pBehind->GetCurrentHeight()), Lyrics.cStrCurrent, true,
                nullptr);
    ZQ2D_SetSoftwareClipZone(pKept != nullptr ? &Kept : nullptr);
}
