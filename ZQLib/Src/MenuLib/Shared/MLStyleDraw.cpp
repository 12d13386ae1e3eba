// What a style does for its controls: background and side images, the highlight cross-fade and pulse, the text
// style from the class-wide font table.
#include "MenuLib/MLStyle.h"

#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQSys/ZQSys.h"
#include "ZQTrig/ZQTrig.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

using tLock = std::lock_guard<std::recursive_mutex>;

// Pulses a colour with the clock: the upper three bytes are scaled by one common factor, while the
// low byte, which GetInterpolatedColour fades as alpha, passes through unchanged. The result
// depends on the time of the call, so it has to be computed afresh for each draw.
uint32_t tMLStyle::Modulate(uint32_t c)
{
    ZQTrig_Initialise();
    // One full swing takes 4096 / 3, about 1365 clock units.
    const uint32_t angle = (3u * ZQSys_GetTime()) % 4096u;
    // For a sine between -1 and 1 the factor runs from 156 to 256, so a byte of 255 swings between
    // 156 and full brightness.
    const long k = static_cast<long>(50.0f * ZQTrig_TableSin(static_cast<int32_t>(angle))) + 206;
    uint32_t out = c & 0xFF;
    for (int shift = 24; shift >= 8; shift -= 8)
    {
        long v = static_cast<long>((c >> shift) & 0xFF) * k / 255;
        // At the peak 255 * 256 / 255 gives 256, which no longer fits a byte and would carry into
        // the neighbouring channel when shifted.
        if (v > 255)
            v = 255;
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// Fetches the colour of the state and, for a highlighted state, applies the fade position t.
// CrossFade blends towards the unhighlighted colour; without it only the alpha is scaled, for a
// layer laid over one already drawn. A t of 0 skips both steps, so a highlighted state then shows
// its full colour.
uint32_t tMLStyle::GetInterpolatedColour(tStateColour Which, long State, long Set, float t, uint32_t Mod,
                                         bool CrossFade) const
{
    uint32_t c = GetColour(State, Set, Which);
    if (MLStates::IsOver(State) && t != 0.0f)
    {
        if (CrossFade)
        {
            const uint32_t n = GetColour(MLStates::WithoutHighlight(State), Set, Which);
            uint32_t out = 0;
            for (int shift = 24; shift >= 0; shift -= 8)
            {
                const float a = static_cast<float>((c >> shift) & 0xFF), b = static_cast<float>((n >> shift) & 0xFF);
                // All four bytes blend, alpha included: 0xFF highlighted over 0x00 normal at t =
                // 0.25 gives 63.
                out |= (static_cast<uint32_t>(a * t + b * (1.0f - t)) & 0xFF) << shift;
            }
            c = out;
        }
        else
            c = (c & 0xFFFFFF00u) | (static_cast<uint32_t>(static_cast<float>(c & 0xFF) * t) & 0xFF);
    }
    // A Mod of all ones means no modulation and skips the multiplication.
    return Mod != 0xFFFFFFFFu ? Modulate(c, Mod) : c;
}

// Draws the background in one or two passes and then, if asked, the side images. At t of 0 or 1
// the given state is drawn once as it stands; in between, the normal skin goes down first and the
// highlighted one fades in over it. An invalid state or a style without sets draws nothing.
void tMLStyle::Draw(short X, short Y, short W, short H, long State, long Set, float t, uint32_t Mod, bool SideImages)
{
    tLock lock(tMLRectRender::GetLock());
    if (m_NumStateSets < 1 || State < 0 || State >= MLStates::NUMSTATES)
        return;
    Set = ClampSet(Set);
    long s = State;
    bool bOnePass = false, bCrossFade = false;
    if (t != 0.0f && t != 1.0f)
    {
        s = MLStates::WithoutHighlight(State);
        tMLRectRender* pMain = SkinOf(Set, IMAGE_MAIN);
        // If both states show the same bitmap, a single pass with a blended colour does the work
        // of two. Laying the same picture over itself would make its translucent parts denser
        // during the fade.
        if ((s == MLStates::NORMAL || s == MLStates::NORMALC) && pMain != nullptr &&
            pMain->GetZQBitmap(s) == pMain->GetZQBitmap(MLStates::WithHighlight(s)))
        {
            s = MLStates::WithHighlight(s);
            bOnePass = true;
            bCrossFade = true;
        }
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        // The second pass lays the highlight skin over the normal one with its alpha scaled by t.
        const uint32_t colour = GetBGColour(s, Set, t, Mod, bCrossFade);
        tMLRectRender* pSkin = SkinOf(Set, IMAGE_MAIN);
        tMLRectRender* pAlpha = SkinOf(Set, IMAGE_ALPHA);
        if (pSkin != nullptr)
        {
            // The alpha object lives to the end of this block, so it spans the DrawScaled call
            // below; moving it into a narrower scope would end it before the skin is drawn.
            const tMenuLib::tAlphaDraw alpha(pAlpha != nullptr ? pAlpha->GetZQBitmap(s) : nullptr, ASSERT_DEFAULT);
            // DrawScaled gets the right and bottom edges rather than a size: X = 10 and W = 100
            // pass 110.
            pSkin->DrawScaled(X, Y, static_cast<float>(X + W), static_cast<float>(Y + H), s, colour, GetBGPlotType());
        }
        // Only a normal state in mid-fade goes on to a second pass. Any other state has no
        // highlight layer to add here and ends after one.
        if (t == 0.0f || t == 1.0f || bOnePass || (s != MLStates::NORMAL && s != MLStates::NORMALC))
            break;
        s = MLStates::WithHighlight(s);
    }
    // The side images take the caller's State, not s, and no t, so they switch with the state
    // instead of fading. The box is reduced by the padding first.
    if (SideImages)
        DrawLCRImages(static_cast<float>(X + m_PadLeft), static_cast<float>(Y + m_PadTop),
                      static_cast<float>(W - m_PadWidth), static_cast<float>(H - m_PadHeight), State, Set, Mod);
}

// Draws the left, right and centre images around a content box, each in its own size and colour.
// It locks again although Draw already holds the lock, which works because the mutex is recursive.
void tMLStyle::DrawLCRImages(float X, float Y, float W, float H, long State, long Set, uint32_t Mod)
{
    tLock lock(tMLRectRender::GetLock());
    if (m_NumStateSets < 1 || State < 0 || State >= MLStates::NUMSTATES)
        return;
    Set = ClampSet(Set);
    const tState st = StateOf(State, Set);
    struct tSide
    {
        tGraphic slot;
        uint32_t present;
        uint32_t colour;
    };
    const tSide sides[3] = {{IMAGE_LEFT, FLAG_LEFTIMAGE, st.m_ILColour},
                            {IMAGE_RIGHT, FLAG_RIGHTIMAGE, st.m_IRColour},
                            {IMAGE_CENTRE, FLAG_CENTREIMAGE, st.m_IMColour}};
    for (const tSide& side : sides)
    {
        tMLRectRender* pSkin = SkinOf(Set, side.slot);
        if (pSkin == nullptr)
            continue;
        uint32_t colour = side.colour;
        // The pulse flag of an image sits FLAG_PULSE_SHIFT bits above its presence flag. Both must
        // be set, and the state highlighted, before the image pulses.
        const uint32_t pulse = side.present | (side.present << FLAG_PULSE_SHIFT);
        if ((m_Flags & pulse) == pulse && MLStates::IsOver(State))
            colour = Modulate(colour);
        if (Mod != 0xFFFFFFFFu)
            colour = Modulate(colour, Mod);
        const float iw = static_cast<float>(pSkin->GetWidth()), ih = static_cast<float>(pSkin->GetHeight());
        // Centres the image on the height of the box: Y = 100, H = 40 and an image 16 high give
        // 112.
        const float y = Y + H * 0.5f - ih * 0.5f;
        float x = 0.0f;
        // The left and right images stand outside the box, pushed away by the margin on their
        // inner side; only the centre image lies within it, with its left margin as an offset from
        // the middle.
        if (side.slot == IMAGE_LEFT)
            x = X - iw - m_ImageRightMargin[IMAGE_LEFT];
        else if (side.slot == IMAGE_RIGHT)
            x = X + W + m_ImageLeftMargin[IMAGE_RIGHT];
        else
            x = X + (W - iw) * 0.5f + m_ImageLeftMargin[IMAGE_CENTRE];
        pSkin->Draw(x, y, State, colour);
    }
}

// ---- text style ------------------------------------------------------------------------------------------------

const tMLStyle::tFont* tMLStyle::GetFont(long State, long Set, long SizeOffset, long) const
{
    tLock lock(tMLRectRender::GetLock());
    if (s_ppFonts == nullptr || m_NumFontSizes < 1 || m_NumFontStyles < 1)
        return nullptr;
    const tState st = StateOf(State, Set);
    long size = static_cast<long>(static_cast<int32_t>(st.m_FontSize)) + SizeOffset;
    long style = static_cast<long>(static_cast<int32_t>(st.m_FontStyle));
    // The offset is added before clamping, so a step past either end stays on the last font there:
    // with 4 sizes, size 3 plus 2 becomes 3.
    size = size < 0 ? 0 : (size >= m_NumFontSizes ? m_NumFontSizes - 1 : size);
    style = style < 0 ? 0 : (style >= m_NumFontStyles ? m_NumFontStyles - 1 : style);
    // Styles vary fastest in the table: with 3 styles, size 2 and style 1 are at index 7. Every
    // function that touches the table must use this same formula.
    return s_ppFonts[style + size * m_NumFontStyles];
}

// Fills one static record with colours, font and effects for the text renderer and returns its
// address. The next call for any style overwrites it, so the values must be used or copied before
// then.
const zqfontstyle* tMLStyle::GetZQFontStyle(long State, long Set, uint32_t Mod, float t) const
{
    tLock lock(tMLRectRender::GetLock());
    static zqfontstyle s_Style;
    long s = State;
    // A normal state in mid-fade is looked up as its highlighted partner, because the blends below
    // work from the highlighted side back to the plain one.
    if (t != 0.0f && (State == MLStates::NORMAL || State == MLStates::NORMALC))
        s = MLStates::WithHighlight(State);
    s_Style.BGColour = 0;
    s_Style.FGColour = GetInterpolatedColour(StateColour_FGColour, s, Set, t, Mod, true);
    s_Style.m_FirstCharBGColour = GetInterpolatedColour(StateColour_FirstCharColour, s, Set, t, Mod, true);
    s_Style.ShadowColour = GetInterpolatedColour(StateColour_ShadowColour, s, Set, t, Mod, true);
    s_Style.m_OutlineColour = GetInterpolatedColour(StateColour_OutlineColour, s, Set, t, Mod, true);
    s_Style.Format = m_TextFormat;
    s_Style.LineSpacing = m_LineSpacing;
    const float texel = tMenuLib::Get().GetTexelSize();
    s_Style.m_XScale = texel;
    s_Style.m_YScale = texel;
    const tFont* f = GetFont(s, Set, 0, 0);
    if (f == nullptr)
    {
        s_Style.pFont = nullptr;
        s_Style.m_XTextScale = s_Style.m_YTextScale = 1.0f;
        s_Style.m_Italic = 0.0f;
    }
    else
    {
        // The font face itself cannot be blended, so it changes to that of the state as soon as
        // the fade starts; only the scales and the slant move gradually.
        s_Style.pFont = f->m_pFont;
        s_Style.m_XTextScale = f->m_XTextScale;
        s_Style.m_YTextScale = f->m_YTextScale;
        s_Style.m_Italic = f->m_Italic;
        // Between the states the text scales blend from the unhighlighted font's; without one, the highlighted
        // font's own values apply.
        const tFont* g = MLStates::IsOver(s) && t != 0.0f ? GetFont(MLStates::WithoutHighlight(s), Set, 0, 0) : nullptr;
        if (g != nullptr)
        {
            // Plain scale 1.0 and highlighted scale 1.5 at t = 0.5 give 1.25.
            s_Style.m_XTextScale = g->m_XTextScale + t * (f->m_XTextScale - g->m_XTextScale);
            s_Style.m_YTextScale = g->m_YTextScale + t * (f->m_YTextScale - g->m_YTextScale);
            s_Style.m_Italic = g->m_Italic + t * (f->m_Italic - g->m_Italic);
        }
    }
    // Dividing by the texel size converts the width into texels: 12 at a texel size of 0.5 becomes
    // 24.
    s_Style.m_FirstCharWidth = static_cast<int16_t>(m_FirstCharWidth / texel);
    if (s_Style.m_FirstCharWidth != 0)
        s_Style.m_FirstGapWidth = static_cast<int16_t>(m_FirstGapWidth / texel);
    // The blur is held in hundredths, so 50 becomes 0.5.
    s_Style.m_ShadowBlur = m_ShadowBlur / 100.0f;
    s_Style.m_ShadowXOffset = m_ShadowXOffset;
    s_Style.m_ShadowYOffset = m_ShadowYOffset;
    s_Style.m_OutlineWidth = m_OutlineWidth;
    return &s_Style;
}

// ---- font table ------------------------------------------------------------------------------------------------

void tMLStyle::SetNumFonts(long Sizes, long Styles)
{
    tLock lock(tMLRectRender::GetLock());
    if (Sizes < 0)
        Sizes = 0;
    if (Styles < 0)
        Styles = 0;
    // The trailing parentheses set every slot to null, which the other functions read as an empty
    // slot.
    tFont** pNew = Sizes * Styles > 0 ? new tFont*[static_cast<size_t>(Sizes * Styles)]() : nullptr;
    if (s_ppFonts != nullptr)
    {
        // Dropped entries go first, while every entry that may share their font is still in the table to be
        // counted; then the kept ones move.
        for (long size = 0; size < m_NumFontSizes; ++size)
            for (long style = 0; style < m_NumFontStyles; ++style)
                if (size >= Sizes || style >= Styles)
                    ReleaseFontHelper(style + size * m_NumFontStyles);
        for (long size = 0; size < m_NumFontSizes && size < Sizes; ++size)
            for (long style = 0; style < m_NumFontStyles && style < Styles; ++style)
                pNew[style + size * Styles] = s_ppFonts[style + size * m_NumFontStyles];
        // Only the array of pointers goes; the kept records now belong to the new table.
        delete[] s_ppFonts;
    }
    s_ppFonts = pNew;
    // The counts change last, since the release and copy loops above still index the old table
    // with them.
    m_NumFontSizes = static_cast<int32_t>(Sizes);
    m_NumFontStyles = static_cast<int32_t>(Styles);
}

// Empties one slot and frees the font and path only if no other slot uses them. Index must lie
// within the table, as it is not checked here.
void tMLStyle::ReleaseFontHelper(long Index)
{
    tFont* p = s_ppFonts != nullptr ? s_ppFonts[Index] : nullptr;
    if (p == nullptr)
        return;
    long users = 0;
    // The count includes the slot itself, so 1 means it is the last user. Pointers are compared,
    // not text, because LoadFont copies both pointers when it shares a font.
    for (long i = 0; i < static_cast<long>(m_NumFontSizes) * m_NumFontStyles; ++i)
        if (s_ppFonts[i] != nullptr && s_ppFonts[i]->m_pFont == p->m_pFont && s_ppFonts[i]->m_pPath == p->m_pPath)
            ++users;
    if (users == 1)
    {
        if (p->m_pFont != nullptr)
            ZQFont_ReleaseFont(p->m_pFont);
        delete[] p->m_pPath;
    }
    delete p;
    s_ppFonts[Index] = nullptr;
}

// Puts a font into a slot, sharing the loaded font and path of any slot that already names the
// same file. Scales and slant belong to each slot, so one file can appear at several proportions.
bool tMLStyle::LoadFont(long Size, long Style, const char* pPath, float XScale, float YScale, float Italic)
{
    tLock lock(tMLRectRender::GetLock());
    if (Size < 0 || Size >= m_NumFontSizes)
    {
        MLREPORTF(false, ("5@QJ;Font size out of range in LoadFont"));
        return false;
    }
    if (Style < 0 || Style >= m_NumFontStyles)
    {
        MLREPORTF(false, ("5@QJ;Font style out of range in LoadFont"));
        return false;
    }
    if (pPath == nullptr)
        pPath = "";
    const long index = Style + Size * m_NumFontStyles;
    // The old entry goes before the search, so a font used by this slot alone is loaded anew even
    // for the same path. pPath must not point at the slot's own stored path, which may be freed
    // here.
    ReleaseFontHelper(index);
    const tFont* pMatch = nullptr;
    for (long style = 0; style < m_NumFontStyles && pMatch == nullptr; ++style)
        for (long size = 0; size < m_NumFontSizes && pMatch == nullptr; ++size)
        {
            const tFont* p = s_ppFonts[style + size * m_NumFontStyles];
            // The match ignores case, so two spellings of a path that differ only in case share
            // the font loaded first.
            if (p != nullptr && p->m_pPath != nullptr && strcasecmp(p->m_pPath, pPath) == 0)
                pMatch = p;
        }
    tFont* pNew = new tFont;
    if (pMatch != nullptr)
    {
        pNew->m_pFont = pMatch->m_pFont;
        pNew->m_pPath = pMatch->m_pPath;
    }
    else
    {
        pNew->m_pFont = ZQFont_LoadFont(pPath);
        pNew->m_pPath = new char[std::strlen(pPath) + 1];
        std::strcpy(pNew->m_pPath, pPath);
    }
    pNew->m_XTextScale = XScale;
    pNew->m_YTextScale = YScale;
    pNew->m_Italic = Italic;
    s_ppFonts[index] = pNew;
    return true;
}

// Returns the path the table owns, valid only until the slot is released. Null means an empty slot
// or an index out of range.
const char* tMLStyle::GetFontPath(long Size, long Style)
{
    if (Size < 0 || Size >= m_NumFontSizes)
    {
        ZQASSERT(false, "Size < m_NumFontSizes");
        return nullptr;
    }
    if (Style < 0 || Style >= m_NumFontStyles)
    {
        ZQASSERT(false, "Style < m_NumFontStyles");
        return nullptr;
    }
    const tFont* p = s_ppFonts[Style + Size * m_NumFontStyles];
    return p != nullptr ? p->m_pPath : nullptr;
}

float tMLStyle::GetFontXScale(long Size, long Style)
{
    // A non-null path proves that the indices are in range and the slot is filled, so the record
    // can be read directly; otherwise the neutral scale is returned.
    return GetFontPath(Size, Style) != nullptr ? s_ppFonts[Style + Size * m_NumFontStyles]->m_XTextScale : 1.0f;
}

float tMLStyle::GetFontYScale(long Size, long Style)
{
    return GetFontPath(Size, Style) != nullptr ? s_ppFonts[Style + Size * m_NumFontStyles]->m_YTextScale : 1.0f;
}

float tMLStyle::GetFontItalic(long Size, long Style)
{
    return GetFontPath(Size, Style) != nullptr ? s_ppFonts[Style + Size * m_NumFontStyles]->m_Italic : 0.0f;
}

// Reloads each font from another folder under its old file name. Slots that shared a file share
// again: the first one loads the new path, the next finds it there, and the old font is freed with
// its last user.
void tMLStyle::ChangeFontFolder(const char* pFolder)
{
    tLock lock(tMLRectRender::GetLock());
    if (pFolder == nullptr)
        return;
    for (long size = 0; size < m_NumFontSizes; ++size)
        for (long style = 0; style < m_NumFontStyles; ++style)
        {
            const tFont* p = s_ppFonts[style + size * m_NumFontStyles];
            if (p == nullptr || p->m_pPath == nullptr)
                continue;
            const char* pSep = nullptr;
            for (const char* c = p->m_pPath; *c != '\0'; ++c)
                if (*c == '/' || *c == '\\')
                    pSep = c;
            // A path without a folder part has nothing to replace and stays as it is.
            if (pSep == nullptr)
                continue;
            // pSep still includes the separator, so folder "B" and "A/x.ttf" give "B/x.ttf". The
            // folder is passed without a trailing slash.
            const std::string path = std::string(pFolder) + pSep;
            // The scales are copied out because LoadFont deletes the record p points to before it
            // stores the new one.
            const float x = p->m_XTextScale, y = p->m_YTextScale, i = p->m_Italic;
            LoadFont(size, style, path.c_str(), x, y, i);
        }
}
