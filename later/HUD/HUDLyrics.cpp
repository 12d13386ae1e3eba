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
long Highlight(tScreenHUD::LyricData& rData, const tScreenHUD::SyllableTiming& t, long Current)
{
    return tScreenHUD::HighlightStep(rData, t.Now, t.Start, t.End, t.PageStart, t.FirstLyric, t.CountDown, t.Width,
                                     Current);
}

// The sung part is the line drawn again within the front control's box, and nowhere else.
void PlotWithinBox(const zqfontstyle* pStyle, const tMLBaseControl* pFront, const tMLBaseControl* pBehind,
                   const char* pLine)
{
    tZQ2DBox* pKept = ZQ2D_GetSoftwareClipZone();
    const tZQ2DBox Kept = pKept != nullptr ? *pKept : tZQ2DBox{};
    tZQ2DBox Clip;
    Clip.Set(float(pFront->GetScreenX()), float(pFront->GetScreenY()),
             float(pFront->GetScreenX()) + float(pFront->GetCurrentWidth()),
             float(pFront->GetScreenY()) + float(pFront->GetCurrentHeight()));
    ZQ2D_SetSoftwareClipZone(&Clip);
    ZQFont_Plot(pStyle, float(pBehind->GetCurrentWidth()), float(pFront->GetScreenX()),
                float(pBehind->GetScreenY()) + 0.5f * float(pBehind->GetCurrentHeight()), pLine, true, nullptr);
    ZQ2D_SetSoftwareClipZone(pKept != nullptr ? &Kept : nullptr);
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
        m_pSing->FinishLoadOnFrameClock();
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
    }
    ShowLyricLines();
    return 1;
}

long tScreenHUD::HighlightStep(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                               unsigned long PageStart, unsigned long FirstLyric, bool CountDown, float SyllableWidth,
                               long Current)
{
    if (PageStart != rData.nPrevPageTime)
    {
        // The first page seen keeps the record as the song's start left it.
        if (rData.nPrevPageTime != 0)
        {
            rData.nPrevLength = 0;
            RestartLine(rData);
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
    const float w = SyllableGrowth(rData, Now, Start, End, SyllableWidth);
    rData.nPrevLength = static_cast<short>(long(w) + rData.nPrevSyllableWidth);
    return rData.nPrevLength > 0 ? rData.nPrevLength : 1;
}

void tScreenHUD::RenderLyrics(unsigned char Part, unsigned long ModulateColour)
{
    RenderLyricLine(Part, ModulateColour, Highlight, PlotWithinBox);
}
