// The lyric layout and the karaoke wipe: InitialiseSing lays the pitch graph and the lyric controls out from the
// menu layout and starts the song; the highlight sweeps the current lyric line syllable by syllable, growing within a
// syllable in proportion to the time since its start, from the measured end of the previous one; a new page starts
// it again.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"

tScreenHUD::LyricData tScreenHUD::m_lyricHighlightData[2] = {};

namespace
{
long Wipe(tScreenHUD::LyricData& rData, const tScreenHUD::SyllableTiming& t, long Current)
{
    return tScreenHUD::WipeStep(rData, t.Now, t.Start, t.End, t.PageStart, t.Width, t.CountDown, Current);
}

// The sung part is the line drawn again within the front control's width.
void PlotWithinWidth(const zqfontstyle* pStyle, const tMLBaseControl* pFront, const tMLBaseControl* pBehind,
                     const char* pLine)
{
    const tZQ2DBox Saved = *ZQ2D_GetClipZone();
    tZQ2DBox Clip = Saved;
    const float Right = float(pFront->GetScreenX()) + float(pFront->GetCurrentWidth());
    if (Clip.BotRight.X > Right)
        Clip.BotRight.X = Right;
    if (Clip.BotRight.X <= Clip.TopLeft.X)
        return;
    ZQ2D_SetClipZone(&Clip);
    ZQFont_Plot(pStyle, float(pBehind->GetCurrentWidth()), float(pFront->GetScreenX()),
                float(pFront->GetScreenY()) + 0.5f * float(pFront->GetCurrentHeight()), pLine, true, nullptr);
    ZQ2D_SetClipZone(&Saved);
}
} // namespace

void tScreenHUD::ClearLyricData()
{
    m_lyricHighlightData[0] = LyricData{};
    m_lyricHighlightData[1] = LyricData{};
}

long tScreenHUD::WipeStep(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                          unsigned long PageStart, float SyllableWidth, bool CountDown, long Current)
{
    if (rData.nTotalWidth > 0 && PageStart != rData.nPrevPageTime)
    {
        if (rData.nPrevPageTime != 0)
        {
            RestartLine(rData);
            Current = 1;
        }
        rData.nPrevPageTime = PageStart;
    }
    if (Now <= Start)
        return Current;
    if (CountDown)
    {
        rData.nTotalWidth = 1;
        return 1;
    }
    const float w = SyllableGrowth(rData, Now, Start, End, SyllableWidth);
    return rData.nPrevSyllableWidth + long(w);
}

void tScreenHUD::RenderLyrics(unsigned char Part, unsigned long ModulateColour)
{
    RenderLyricLine(Part, ModulateColour, Wipe, PlotWithinWidth);
}

long tScreenHUD::InitialiseSing()
{
    g_bInitialiseSing = true;
    FindControlsAndBitmaps();
    tMLBaseControl* pLead = m_pStave[0];
    tMLBaseControl* pBack = m_pStave[1];
    const float StaveHeight = pLead != nullptr ? float(pLead->GetCurrentHeight()) : 0.0f;
    if (m_pCtrlDeadArea[0] != nullptr)
        m_fStartPos = float(m_pCtrlDeadArea[0]->GetScreenX());
    if (m_pSing != nullptr)
    {
        // A song loading in the background is not touched until its load is done: the HUD tries again next frame.
        if (!m_pSing->IsLoadDone())
        {
            g_bInitialiseSing = false;
            return 0;
        }
        if (m_pSing->IsLoadFailed())
        {
            m_pSing = nullptr;
            Services().BackToSongSelection();
            return 0;
        }
        if (m_pSing->IsPlaying())
            m_pSing->Resume();
        else
        {
            const float LeadWidth = pLead != nullptr ? float(pLead->GetCurrentWidth()) : 0.0f;
            const float NextWidth = m_pCtrlNextLyrics != nullptr ? float(m_pCtrlNextLyrics->GetCurrentWidth()) : 0.0f;
            // A stave without width, or wider than any screen, is a broken layout: retrying every frame would
            // never start the song, so it is reported once and the player goes back to the song selection.
            if (LeadWidth < 1.0f || LeadWidth > MAX_STAVE_WIDTH || NextWidth > MAX_STAVE_WIDTH)
            {
                ZQASSERTL(LeadWidth >= 1.0f, ASSERT_DEFAULT, "pCtrlPitchLead is returning zero width!");
                ZQASSERTL(LeadWidth < 1.0f || (LeadWidth <= MAX_STAVE_WIDTH && NextWidth <= MAX_STAVE_WIDTH),
                          ASSERT_DEFAULT, "pCtrlPitchLead is returning a huge width!");
                m_pSing = nullptr;
                Services().BackToSongSelection();
                return 0;
            }
            const float Positions[2] = {StaveHeight + (pLead != nullptr ? float(pLead->GetScreenY()) : 0.0f),
                                        StaveHeight + (pBack != nullptr ? float(pBack->GetScreenY()) : 0.0f)};
            StartVerseRecords(m_pSing->GetSongTime());
            m_pSing->Start(m_pSingGraphData, Positions, StaveHeight, LeadWidth, NextWidth);
            ClearLyricData();
        }
    }
    ShowLyricLines();
    return 1;
}
