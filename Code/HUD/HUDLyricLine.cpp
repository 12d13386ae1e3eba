// The current lyric line of a part, as both builds draw it: the front control follows the line behind it, its width
// is the sung part that the build's highlight step gives for the current syllable, and the sung part is drawn over
// the line in the front control's font. The steps' bookkeeping of pages and syllables is shared too.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"
#include "ZQFont/ZQFont.h"

#include <algorithm>
#include <climits>

namespace
{
// The line's widths are kept in shorts. A page wider than a short holds (song data is the users' own: a page of long
// syllables in a wide font) is highlighted up to that width and drawn clipped there.
constexpr float kWidestLine = float(SHRT_MAX);

const zqfontstyle* FrontStyle(tMLBaseControl* pFront, unsigned long Modulate)
{
    const tMLStyle* pStyle = pFront->GetStyle();
    return pStyle != nullptr ? pStyle->GetZQFontStyle(pStyle->GetFontSizeState(), 0, uint32_t(Modulate), 0.0f)
                             : nullptr;
}
} // namespace

void tScreenHUD::ShowLyricLines()
{
    // Without a loaded song there is no driver, and the lines keep their texts.
    if (tTivrelBase* pDriver = Driver(); pDriver != nullptr && m_pScreenHUDDS != nullptr)
    {
        m_pScreenHUDDS->SetString(HUDVar::LLCu, pDriver->GetLyricsCurrent(0));
        m_pScreenHUDDS->SetString(HUDVar::LLNn, pDriver->GetLyricsNext(0));
        m_pScreenHUDDS->SetString(HUDVar::LBCu, pDriver->GetLyricsCurrent(1));
        m_pScreenHUDDS->SetString(HUDVar::LBNn, pDriver->GetLyricsNext(1));
    }
    m_nPreviousValue = -1;
    for (tMLBaseControl* p : m_pLyricScroll)
        if (p != nullptr)
            p->SetCurrentWidth(1);
}

void tScreenHUD::RestartLine(LyricData& rData)
{
    rData.nTotalWidth = 1;
    rData.fPrevLyricWidth = 1.0f;
    rData.nPrevSyllableWidth = 1;
}

float tScreenHUD::SyllableGrowth(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                                 float SyllableWidth)
{
    if (Start != rData.nPrevLyricTime)
    {
        rData.nPrevLyricTime = Start;
        rData.nPrevSyllableWidth = rData.nTotalWidth;
        rData.fPrevLyricWidth = SyllableWidth;
        rData.nTotalWidth = static_cast<short>(std::min(float(rData.nTotalWidth) + rData.fPrevLyricWidth, kWidestLine));
    }
    // A syllable without length is sung the moment it starts: it is highlighted whole.
    const float w =
        End > Start ? rData.fPrevLyricWidth * float(Now - Start) / float(End - Start) : rData.fPrevLyricWidth;
    // The steps add the width before the syllable: together they stay within the widest line.
    return std::min(w < 1.0f ? 1.0f : w, kWidestLine - float(rData.nPrevSyllableWidth));
}

void tScreenHUD::RenderLyricLine(unsigned char Part, unsigned long ModulateColour, tHighlightStepFn Step,
                                 tPlotSungFn Plot)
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
        const Tivrel::Foundation::TivString* pText = Syllable.GetValueAs<Tivrel::Foundation::TivString>();
        SyllableTiming Timing{};
        Timing.Now = m_pSing->GetGameTime();
        Timing.Start = Tivrel_Ms(Syllable.GetStartTime());
        Timing.End = Tivrel_Ms(Syllable.GetEndTime());
        Timing.PageStart = Lyrics.currentPageIter.IsNull() ? 0 : Tivrel_Ms(Lyrics.currentPageIter.GetStartTime());
#if ZQ_LATER
        Timing.FirstLyric = pDriver->GetFirstLyricTime(Part);
#endif
        Timing.CountDown = m_pSing->IsCountDown();
        Timing.Width = ZQFont_GetWidth(pStyle, pText != nullptr ? pText->GetString() : "", nullptr);
        pFront->SetCurrentWidth(
            static_cast<short>(Step(m_lyricHighlightData[Part], Timing, pFront->GetCurrentWidth())));
    }
    Plot(pStyle, pFront, pBehind, Lyrics.cStrCurrent);
}
