// The layout of a string into lines: wrap at spaces and after hyphens, justification, alignment, embedded sprites,
// links and the bounding box. The layout is kept in the module's buffers for ZQFont_DoPlot to draw.
#include "ZODov/ZODov.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/Shared/ZQFontLayoutState.h"
#include "ZQFont/ZQFont.h"

#include <cmath>
#include <cstring>

// One global record holds the style copy, the font, the clip box, the write position in the
// character buffer and the links, and every function below works on it. ZQFontLayout_Run fills it
// in a fixed order: style and font, clip box, lines, box and links, then plotting. Lines are laid
// out around an origin at zero and unrotated; the origin and rotation enter the boxes at the end.
// Because the state is shared, a new run replaces the previous result.
tZQFontLayout g_ZQFontLayout;

namespace
{
// Half the extent of the clip box that stands for "no clipping"; overlap tests against it pass for
// any ordinary text position.
constexpr float kUnlimited = 99999.0f;

tZQFontLayout& L = g_ZQFontLayout;

bool IsSprite(const msfont_charpos& c)
{
    // A sprite is recognised by its pointer lying outside the current font's character array, so
    // L.pFont must still be the font the record was laid out with.
    return (reinterpret_cast<uintptr_t>(c.pChar) & 1) != 0 || !ZQFontLayout_IsGlyph(c.pChar);
}

// A link state that a wrap can take back.
struct tLinkState
{
    long Count;
    bool bOpen;
    tZQFontLayout::tLinkRange Open;
};

// Taken at every break point. The count and the open link are enough, since closed links are only
// appended to L.Links.
tLinkState SaveLinks()
{
    return tLinkState{L.NumLinks, L.bLinkOpen, L.OpenLink};
}

void RestoreLinks(const tLinkState& s)
{
    // Entries past the restored count stay in the array and are overwritten by the next link that
    // closes.
    L.NumLinks = s.Count;
    L.bLinkOpen = s.bOpen;
    L.OpenLink = s.Open;
}

// pEnd is one past the link's last character. A link that covers no character is dropped without a
// record, and the open flag is cleared in every case, so a caller that wants the link to go on
// must reopen it.
void CloseLink(msfont_charpos* pEnd, long Line)
{
    if (L.bLinkOpen && L.OpenLink.pFirst < pEnd && L.NumLinks < tZQFontLayout::MAX_LINKS)
    {
        tZQFontLayout::tLinkRange& r = L.Links[L.NumLinks++];
        r = L.OpenLink;
        r.pLast = pEnd - 1;
        r.Line = Line;
    }
    else if (L.bLinkOpen && L.OpenLink.pFirst < pEnd)
    {
        ZQASSERT(false, "Too many links in string");
        ++L.LinksDropped;
    }
    L.bLinkOpen = false;
}

// The x advance of a drawn character of code Code followed by the code of the string at pNext.
float Advance(long Code, const char* pNext)
{
    // The kerning depends on the following character, which is peeked so that the caller's
    // position stays put. At the end of the string the pair is made with code 0.
    const long next = ZQFontInternal_PeekCode(L.pFont, pNext);
    return (static_cast<float>(ZQFont_GetKernedWidth(L.pFont, Code, next)) + L.FS.GetItalicKerning()) *
           L.FS.GetTotalXScale();
}

// Lays out one line from *ppString; false when nothing more can be laid out (the line records are used up).
void LayOutLine(const char** ppString, float MaxWidth, float& y, bool& bFirstCharDone)
{
    const msfont* pFont = L.pFont;
    const float h = ZQFont_GetHeight(&L.FS, true);
    const float spacing = static_cast<float>(L.FS.LineSpacing) * L.FS.GetTotalYScale();
    const float italic = L.FS.m_Italic;
    msfont_charpos* const pFirst = L.pNext;
    msfont_line& line = L.pLines[L.NumLines];
    line = msfont_line{};
    line.m_pFirstChar = pFirst;
    float x = 0.0f;
    float lineHeight = h;
    bool bSprites = false;

    // The snapshot at the latest break point. These values belong together: whatever the loop
    // changes that must be undone by a wrap needs a copy here.
    bool bBreak = false;
    const char* pRestart = nullptr;
    float breakX = 0.0f;
    msfont_charpos* pBreakEnd = nullptr;
    tLinkState breakLinks{};
    bool bBreakFirstCharDone = false;

    const char* p = *ppString;
    enum
    {
        END_OVERFLOW,
        END_STRING,
        END_NEWLINE
    } ending = END_OVERFLOW;

    while (true)
    {
        // Without a break point the loop goes on even past MaxWidth, as there would be nothing to
        // go back to. The ending stays END_OVERFLOW, which always leads to the way back.
        if (x > MaxWidth && bBreak)
            break;
        const unsigned char lead = static_cast<unsigned char>(*p);
        if (lead == 0)
        {
            ending = END_STRING;
            break;
        }
        if (lead == '\n')
        {
            ending = END_NEWLINE;
            break;
        }
        // A sprite that found no room sets the flag without leaving the loop; the layout stops
        // here on the next pass.
        if (L.bCut)
        {
            ending = END_STRING;
            break;
        }
        long code = ZQFontInternal_ReadCode(pFont, &p);
        if ((code == '{' || code == '[') && *p == static_cast<char>(code))
            ++p; // written twice: the character itself
        else if (code == '{' || code == '[')
        {
            // The link's target is kept as a pointer into the string itself, so the string must
            // outlive any use of the links handed out.
            const char* pTagText = p;
            bool bClosed = false;
            p = ZQFontInternal_ReadTag(p, L.SpriteName, sizeof L.SpriteName, &bClosed);
            const size_t len = std::strlen(L.SpriteName);
            // A tag ending in '/' opens a link when none is open, in either kind of bracket. In
            // "{shop/}Buy{}" the link covers the three characters of "Buy".
            if (len > 0 && L.SpriteName[len - 1] == '/' && !L.bLinkOpen)
            {
                L.bLinkOpen = true;
                L.OpenLink = tZQFontLayout::tLinkRange{pTagText, L.pNext, nullptr, 0};
                continue;
            }
            if (code == '[')
                continue; // hidden text
            // While a link is open, any tag in braces ends it, whatever its text, so a sprite
            // cannot be placed inside a link.
            if (L.bLinkOpen)
            {
                CloseLink(L.pNext, L.NumLines);
                continue;
            }
            if (L.SpriteName[0] == '#')
                continue;
            // A trailing '#' asks for tinting and is not part of the name: "coin#" looks up
            // "coin".
            const bool bTinted = len > 0 && L.SpriteName[len - 1] == '#';
            if (bTinted)
                L.SpriteName[len - 1] = 0;
            tZQBitmap* pSprite = tZQBitmap::Find(L.SpriteName);
            if (pSprite != nullptr)
            {
                const float w = pSprite->GetSpriteWidth() * L.FS.m_XScale;
                const float sh = pSprite->GetSpriteHeight() * L.FS.m_YScale;
                pSprite->DecRef();
                if (pSprite->GetSpriteWidth() > 0 && L.pNext < L.pEnd)
                {
                    bSprites = true;
                    L.pNext->Position = x;
                    // The sprite shares the field with glyph pointers, and bit 0 carries the tint
                    // flag. This relies on bitmaps lying at even addresses; ZQFontLayout_Sprite
                    // masks the bit off again.
                    L.pNext->pChar =
                        reinterpret_cast<const msfontchar*>(reinterpret_cast<uintptr_t>(pSprite) | (bTinted ? 1u : 0u));
                    ++L.pNext;
                    x += w;
                    if (sh > lineHeight)
                        lineHeight = sh;
                }
                else if (L.pNext >= L.pEnd)
                    L.bCut = true;
                continue;
            }
            // No bitmap of that name: a '#' is laid out in its place as an ordinary character.
            code = '#';
        }
        if (code <= 32)
        {
            // A break point: the next line starts after this character.
            bBreak = true;
            pRestart = p;
            // Both the width and the end are taken before the space is stored, so a space at which
            // the line wraps is neither drawn nor measured.
            breakX = x;
            pBreakEnd = L.pNext;
            breakLinks = SaveLinks();
            bBreakFirstCharDone = bFirstCharDone;
        }
        if (code == '\t')
        {
            // Moves to the next multiple of the tab size and stores no record. With a tab size of
            // 40 and a scale of 1, x = 50 gives 40 - 10 = 30, so x becomes 80; at exactly 80 it
            // moves a full 40.
            const float tab = static_cast<float>(gMSFont.TabSize);
            x += (tab - std::fmod(x, tab)) * L.FS.GetTotalXScale();
            continue;
        }
        if (code == '\r')
            continue;
        if (code < 32)
        {
            // Not a character the font can draw: left out rather than stopping the program.
            ZQASSERTF(false, ("Attempt to plot invalid string: control code %ld skipped", code));
            continue;
        }
        const msfontchar* pGlyph = ZQFont_GetGlyph(pFont, code);
        // A code without a glyph is drawn as the font's first character.
        if (pGlyph == nullptr)
            pGlyph = &pFont->Characters[0];
        // Applies once per string, not per line. A narrower first glyph is centred in the given
        // width: width 20, glyph 12 and scale 1 move x by 4. The flag is part of the break
        // snapshot because a wrap can send this character to the next line.
        if (!bFirstCharDone)
        {
            bFirstCharDone = true;
            if (L.FS.m_FirstCharWidth != 0 && L.FS.m_FirstCharWidth > pGlyph->Width)
                x += (L.FS.m_FirstCharWidth - pGlyph->Width) * 0.5f * L.FS.m_XScale;
        }
        if (L.pNext >= L.pEnd)
        {
            // The text is longer than the buffers claimed: the rest is cut.
            L.bCut = true;
            ending = END_STRING;
            break;
        }
        L.pNext->Position = x;
        L.pNext->pChar = pGlyph;
        ++L.pNext;
        x += Advance(code, p);
        if (code == '-')
        {
            // Unlike a space, the hyphen stays on the line, so the snapshot is taken after it has
            // been stored and measured.
            bBreak = true;
            pRestart = p;
            breakX = x;
            pBreakEnd = L.pNext;
            breakLinks = SaveLinks();
            bBreakFirstCharDone = bFirstCharDone;
        }
        else if (!bBreak)
        {
            // One long word: break before the character that would overflow.
            const char* pPeek = p;
            const unsigned char next = static_cast<unsigned char>(*pPeek);
            // A newline or the terminator ends the line anyway, and an opening bracket may start a
            // tag that takes no width, so no break is forced before them.
            if (next != 0 && next != '\n' && next != '{' && next != '[')
            {
                const long nextCode = ZQFontInternal_ReadCode(pFont, &pPeek);
                const float nextAdvance = nextCode >= 32 ? Advance(nextCode, pPeek) : 0.0f;
                // With MaxWidth 50 and characters 20 wide, the second one leaves x = 40, and 40 +
                // 20 exceeds 50, so the break is set after two. The third is still stored, then
                // taken back. As the test follows a stored character, a line keeps at least one
                // even when MaxWidth is narrower than that, and the layout always advances.
                if (x + italic + nextAdvance > MaxWidth)
                {
                    bBreak = true;
                    pRestart = p;
                    breakX = x;
                    pBreakEnd = L.pNext;
                    breakLinks = SaveLinks();
                    bBreakFirstCharDone = bFirstCharDone;
                }
            }
        }
    }

    bool bLast = false;
    bool bNewLine = false;
    float width = x;
    msfont_charpos* pEnd = L.pNext;
    // The loop compares advances alone; the slant of the last character is added here. With x =
    // 98, an italic of 4 and a MaxWidth of 100, the end of the string has been reached but the
    // line still wraps at its break point.
    if (ending == END_STRING && (!bBreak || x + italic <= MaxWidth))
    {
        bLast = true;
        *ppString = p;
    }
    else if (ending == END_NEWLINE && (!bBreak || x <= MaxWidth))
    {
        bNewLine = true;
        *ppString = p + 1;
    }
    else
    {
        // Back to the break point: what was laid out after it goes to the next line.
        width = breakX;
        pEnd = pBreakEnd;
        L.pNext = pBreakEnd;
        RestoreLinks(breakLinks);
        bFirstCharDone = bBreakFirstCharDone;
        *ppString = pRestart;
        // Going back frees buffer records, so the remaining text gets another try on the next
        // line. If it does not fit there either, the flag is set again.
        L.bCut = false;
    }
    if (L.bCut)
        bLast = true;

    // NumLines stays as it is, so the next line reuses this line record.
    if (pEnd == pFirst)
    {
        // An empty line takes room but no record.
        y += h + spacing;
        L.bLastWasLast = bLast;
        return;
    }

    // A link still open continues on the next line.
    if (L.bLinkOpen)
    {
        // CloseLink clears the open state, so the target is saved first. A link running over two
        // lines becomes two entries with the same target, one for each line.
        const char* pTarget = L.OpenLink.pLink;
        CloseLink(pEnd, L.NumLines);
        L.bLinkOpen = true;
        L.OpenLink = tZQFontLayout::tLinkRange{pTarget, pEnd, nullptr, 0};
    }

    const float totalX = L.FS.GetTotalXScale();
    width += italic;
    const uint32_t format = L.FS.Format;
    // The last line of the text keeps its natural spacing; wrapped lines and lines ended by a
    // newline are both justified.
    if (!bLast || bNewLine)
    {
        const long n = static_cast<long>(pEnd - pFirst);
        const msfontchar* pSpace =
            &pFont->Characters[pFont->CharLookUp[32] < pFont->NoOfChars ? pFont->CharLookUp[32] : 0];
        long spaces = 0;
        // Trailing spaces do not count as gaps, otherwise part of the extra width would go to the
        // invisible end of the line.
        msfont_charpos* pLastNonSpace = pEnd;
        while (pLastNonSpace > pFirst && pLastNonSpace[-1].pChar == pSpace)
            --pLastNonSpace;
        for (msfont_charpos* c = pFirst; c < pLastNonSpace; ++c)
            spaces += c->pChar == pSpace;
        if ((format & ZQFONT_FULLSPACE) != 0 && spaces > 1)
        {
            // The spare width is shared among the inner spaces, and the shift builds up from left
            // to right. With 12 spare and 3 spaces, the words after them move by 4, 8 and 12.
            // Shifts are cut to whole units.
            const float per = (MaxWidth - width) / static_cast<float>(spaces);
            float offset = 0.0f;
            for (msfont_charpos* c = pFirst; c < pEnd; ++c)
            {
                c->Position += std::trunc(offset);
                if (c < pLastNonSpace && c->pChar == pSpace)
                    offset += per;
            }
            width = MaxWidth;
        }
        else if ((format & ZQFONT_FULL) != 0 && width < MaxWidth && n > 1)
        {
            const float extra = MaxWidth - width;
            // Spreads the spare width over all characters: the first stays and the last moves by
            // the whole amount. With 10 spare and 5 characters the shifts are 0, 2, 5, 7 and 10.
            for (long i = 0; i < n; ++i)
                pFirst[i].Position += std::trunc(static_cast<float>(i) * extra / static_cast<float>(n - 1));
            width = MaxWidth;
        }
    }
    // Positions stay relative to the line's start; alignment is a single offset per line. Right
    // alignment wins if both flags are set.
    float offset = 0.0f;
    if ((format & ZQFONT_RIGHT) != 0)
        offset = -width;
    else if ((format & ZQFONT_CENTRE) != 0)
        offset = -width * 0.5f;
    line.m_LineOffset = offset;
    line.m_EndChar = pEnd;
    line.m_MaxXPos = width;
    line.m_EmbededSpritesFound = bSprites;
    const float left = pFirst->Position + offset;
    // The box ends at the drawn width of the last character, not at its kerned advance.
    const float right = pEnd[-1].Position + offset + ZQFontLayout_CharWidth(pEnd[-1]) * totalX;
    if (left < L.Result.TopLeft.X)
        L.Result.TopLeft.X = left;
    if (right > L.Result.BotRight.X)
        L.Result.BotRight.X = right;
    line.m_YPos = y;
    if (lineHeight > h)
    {
        // Text is centred against a taller sprite: with a text height of 20 and a sprite of 32,
        // the line starts 6 lower and takes 32.
        line.m_YPos += (lineHeight - h) * 0.5f;
        line.m_Height = lineHeight;
    }
    else
        line.m_Height = h + spacing;
    y += line.m_Height;
    L.bLastWasLast = bLast;
    ++L.NumLines;
}
} // namespace

bool ZQFontLayout_IsGlyph(const msfontchar* p)
{
    // The pointer is only compared, not followed, so tagged sprite pointers can be passed in as
    // well.
    const msfont* pFont = L.pFont;
    return pFont != nullptr && (reinterpret_cast<uintptr_t>(p) & 1) == 0 && p >= pFont->Characters &&
           p < pFont->Characters + pFont->NoOfChars;
}

float ZQFontLayout_CharWidth(const msfont_charpos& c)
{
    if (!IsSprite(c))
        return c.pChar->Width;
    // A sprite's width is laid out at the layout scale; the caller multiplies by the total scale, so it is divided
    // by the glyph scale here.
    const tZQBitmap* pSprite = ZQFontLayout_Sprite(c);
    // A text scale of zero counts as 1 to avoid dividing by zero. A sprite 30 wide at a text scale
    // of 1.5 is returned as 20.
    const float textScale = L.FS.m_XTextScale != 0.0f ? L.FS.m_XTextScale : 1.0f;
    return pSprite != nullptr ? pSprite->GetSpriteWidth() / textScale : 0.0f;
}

tZQBitmap* ZQFontLayout_Sprite(const msfont_charpos& c)
{
    if (ZQFontLayout_IsGlyph(c.pChar))
        return nullptr;
    return reinterpret_cast<tZQBitmap*>(reinterpret_cast<uintptr_t>(c.pChar) & ~uintptr_t{1});
}

bool ZQFontLayout_IsTinted(const msfont_charpos& c)
{
    return (reinterpret_cast<uintptr_t>(c.pChar) & 1) != 0;
}

// Turns the screen clip box into the layout's own unrotated space, so lines can be tested without
// rotating them. Reads L.FS.Format, so the style must be set first.
void ZQFontLayout_SetClipRect(const tZQ2DBox& rScreenClip, float OriginX, float OriginY)
{
    const float ox = OriginX, oy = OriginY;
    const tZQ2DBox& c = rScreenClip;
    tZQ2DBox& r = L.ClipBox;
    switch (L.FS.Format & ZQFONT_ROTATE_MASK)
    {
    case ZQFONT_ROTATE_CCW90:
        // The inverse of the mapping applied to the result box in ZQFontLayout_Run. The axis that
        // flips also swaps its corners, to keep the top left the smaller: origin (100, 200) and
        // clip (0, 0) to (640, 480) give (-280, -100) to (200, 540).
        r = tZQ2DBox{{oy - c.BotRight.Y, c.TopLeft.X - ox}, {oy - c.TopLeft.Y, c.BotRight.X - ox}};
        break;
    case ZQFONT_ROTATE_CW90:
        r = tZQ2DBox{{c.TopLeft.Y - oy, ox - c.BotRight.X}, {c.BotRight.Y - oy, ox - c.TopLeft.X}};
        break;
    default:
        if ((L.FS.Format & ZQFONT_CUSTOMRENDER) != 0)
            r = tZQ2DBox{{-kUnlimited, -kUnlimited}, {kUnlimited, kUnlimited}};
        else
            r = tZQ2DBox{{c.TopLeft.X - ox, c.TopLeft.Y - oy}, {c.BotRight.X - ox, c.BotRight.Y - oy}};
        break;
    }
}

// A rough test made before any layout: true means the text can be skipped. The real size is not
// known yet, so MaxWidth stands for the width, and the height is one line or, without the
// single-line flag, a hundred. L.FS, L.pFont and L.ClipBox must be set.
bool ZQFont_Clip(float MaxWidth)
{
    const msfont* pFont = L.pFont;
    const uint32_t format = L.FS.Format;
    const float h1 = ZQFont_GetHeight(&L.FS, false);
    float t = (format & ZQFONT_SINGLELINE) != 0 ? h1 : 100.0f * h1;
    float o = 0.0f;
    if ((format & ZQFONT_MIDDLE) != 0)
        o = t * 0.5f;
    else if ((format & ZQFONT_BOTTOM) != 0)
        o = h1;
    else if ((format & ZQFONT_BASELINE) != 0 && pFont != nullptr)
        o = pFont->BaseLine;
    const float ys = L.FS.GetTotalYScale();
    o *= ys;
    t *= ys;
    const tZQ2DBox& c = L.ClipBox;
    if (c.BotRight.Y + o < 0.0f || o + c.TopLeft.Y - t > 0.0f)
        return true;
    if ((format & ZQFONT_RIGHT) != 0)
        return c.BotRight.X + MaxWidth < 0.0f || c.TopLeft.X > 0.0f;
    if ((format & ZQFONT_CENTRE) != 0)
        return c.BotRight.X + MaxWidth * 0.5f < 0.0f || c.TopLeft.X - MaxWidth * 0.5f > 0.0f;
    return c.BotRight.X < 0.0f || c.TopLeft.X - MaxWidth > 0.0f;
}

// Measures the text and, if asked, draws it. The returned box is normally the shared result, so a
// caller that needs it after the next run must copy it.
tZQ2DBox* ZQFontLayout_Run(const zqfontstyle* pFS, float MaxWidth, float orgX, float orgY, const char* pString,
                           bool DoPlot, tZQFontLink* pLinks, const tZQ2DBox& rScreenClip, float Origin2DX,
                           float Origin2DY)
{
    // Works on a copy, since the scales, spacing and shadow offsets are changed below and the
    // caller's style must not pile up those changes.
    L.FS = pFS != nullptr ? *pFS : zqfontstyle();
    L.pLinkArray = pLinks;
    msfont* pFont = L.FS.pFont;
    if (pFont == nullptr)
    {
        pFont = gMSFont.pDefaultFont;
        L.FS.m_XScale *= gMSFont.m_DefaultFontScale;
        L.FS.m_YScale *= gMSFont.m_DefaultFontScale;
    }
    L.pFont = pFont;
    L.FS.pFont = pFont;
    if (pFont == nullptr || gMSFont.pCharacters == nullptr || gMSFont.m_pLines == nullptr)
    {
        // Clears the counts so that no lines or links of an earlier run remain current when the
        // fallback does the work.
        L.NumLines = 0;
        ZQFontInternal_SetNumLinks(0);
        return ZQFontLayout_Fallback(&L.FS, MaxWidth, orgX, orgY, pString, DoPlot);
    }
    L.FS.LineSpacing += pFont->ExtraLineHeight;
    L.FS.m_ShadowXOffset *= L.FS.m_XScale;
    L.FS.m_ShadowYOffset *= L.FS.m_YScale;
    ZQFontLayout_SetClipRect(rScreenClip, Origin2DX + orgX, Origin2DY + orgY);
    L.NumLines = 0;
    L.NumLinks = 0;
    L.LinksDropped = 0;
    L.bLinkOpen = false;
    L.bCut = false;
    // The shortcut applies to plain drawing only: a measurement or a request for links needs the
    // full layout even if the text is off screen.
    if (DoPlot && pLinks == nullptr && (pString == nullptr || *pString == 0 || ZQFont_Clip(MaxWidth)))
    {
        L.Result = tZQ2DBox{{orgX, orgY}, {orgX, orgY}};
        L.bVisible = false;
        ZQFontInternal_SetNumLinks(0);
        return &L.Result;
    }
    if (pString == nullptr)
        pString = "";
    L.FS.m_OriginX = orgX;
    L.FS.m_OriginY = orgY;
    // The left edge starts high so that the first line lowers it; the right edge starts at the
    // origin and can only grow.
    L.Result = tZQ2DBox{{9999.0f, 0.0f}, {0.0f, 0.0f}};
    static int s_Nesting = 0;
    ++s_Nesting;
    ZQASSERT(s_Nesting == 1, "Function used recursively / multi-threadedly but we rely on globals");

    // The buffers hold what was claimed for them, whatever the latest initialisation's length.
    const int32_t capacity = gMSFont.MaxChars < gMSFont.m_ClaimedChars ? gMSFont.MaxChars : gMSFont.m_ClaimedChars;
    L.pLines = gMSFont.m_pLines;
    L.pNext = gMSFont.pCharacters;
    L.pEnd = gMSFont.pCharacters + (capacity > 0 ? capacity : 0);
    const long maxLines = gMSFont.m_MaxLines < tZQFontLayout::MAX_LINES ? gMSFont.m_MaxLines : tZQFontLayout::MAX_LINES;
    float y = 0.0f;
    bool bFirstCharDone = false;
    const char* p = pString;
    L.bLastWasLast = false;
    // An empty line adds no record but still advances the string. The flag is needed besides the
    // terminator test because cut text leaves characters unread. A newline at the very end adds no
    // further line.
    while (*p != 0 && !L.bLastWasLast)
    {
        if (L.NumLines >= maxLines)
        {
            ZQASSERT(false, "Too many lines memory corrupted!");
            break;
        }
        LayOutLine(&p, MaxWidth, y, bFirstCharDone);
    }
    // The part of an open link on a laid-out line has already been recorded, so this finds an
    // empty range and just clears the flag.
    if (L.bLinkOpen)
        CloseLink(L.pNext, L.NumLines > 0 ? L.NumLines - 1 : 0);
    if (L.NumLines == 0)
        L.Result.TopLeft.X = L.Result.BotRight.X = 0.0f;

    const float totalY = L.FS.GetTotalYScale();
    const float spacing = static_cast<float>(L.FS.LineSpacing) * totalY;
    // Spacing belongs between lines, so the one after the last line comes off its height and off
    // the total.
    if (L.NumLines > 0)
        L.pLines[L.NumLines - 1].m_Height -= spacing;
    y -= spacing;
    // YOffset is the distance from the top of the text down to the origin, so subtracting it from
    // a line's position aligns the whole block.
    const uint32_t format = L.FS.Format;
    if ((format & ZQFONT_MIDDLE) != 0)
        L.YOffset = y * 0.5f;
    else if ((format & ZQFONT_BOTTOM) != 0)
        L.YOffset = y;
    else if ((format & ZQFONT_BASELINE) != 0)
        L.YOffset = pFont->BaseLine * totalY;
    else
        L.YOffset = 0.0f;
    L.Result.TopLeft.Y = -L.YOffset;
    L.Result.BotRight.Y = y - L.YOffset;
    const tZQ2DBox& c = L.ClipBox;
    // Must come before the result is rotated and moved to the origin, because the clip box is in
    // layout space.
    L.bVisible = !(L.Result.BotRight.X < c.TopLeft.X || L.Result.TopLeft.X > c.BotRight.X ||
                   L.Result.BotRight.Y < c.TopLeft.Y || L.Result.TopLeft.Y > c.BotRight.Y);

    // Links.
    const float totalX = L.FS.GetTotalXScale();
    long count = L.NumLinks;
    if (pLinks != nullptr)
    {
        // Read before the new count is stored further down, since it tells how large the caller's
        // array may be.
        const long previous = ZQFont_GetNumLinks();
        for (long i = 0; i < count; ++i)
        {
            const tZQFontLayout::tLinkRange& r = L.Links[i];
            const msfont_line& line = L.pLines[r.Line];
            tZQFontLink& link = pLinks[i];
            link.m_pLink = r.pLink;
            link.m_CharPos.m_pFirst = r.pFirst;
            link.m_CharPos.m_pLast = r.pLast;
            link.m_CharPos.m_pLine = &L.pLines[r.Line];
            const float first = line.m_LineOffset + r.pFirst->Position;
            const float last = line.m_LineOffset + r.pLast->Position + ZQFontLayout_CharWidth(*r.pLast) * totalX;
            const float top = line.m_YPos - L.YOffset;
            const float bottom = line.m_YPos + line.m_Height * totalY - L.YOffset;
            switch (format & ZQFONT_ROTATE_MASK)
            {
            case ZQFONT_ROTATE_CCW90:
                // Text running upwards: layout x becomes decreasing screen y, and layout y becomes
                // screen x. With origin (100, 200), x from 10 to 60 and y from 0 to 20 give (100,
                // 140) to (120, 190).
                link.m_Box = tZQ2DBox{{orgX + top, orgY - last}, {orgX + bottom, orgY - first}};
                break;
            case ZQFONT_ROTATE_CW90:
                link.m_Box = tZQ2DBox{{orgX - bottom, orgY + first}, {orgX - top, orgY + last}};
                break;
            default:
                link.m_Box = tZQ2DBox{{orgX + first, orgY + top}, {orgX + last, orgY + bottom}};
                break;
            }
        }
        // An array sized by the last measurement has room for a terminating entry only when fewer were found.
        if (count < previous)
            pLinks[count].m_pLink = nullptr;
    }
    else
        count = 0;
    // Without an array to receive them, the links found are not reported and the count is zero.
    L.NumLinks = count;
    ZQFontInternal_SetNumLinks(count);

    tZQ2DBox& b = L.Result;
    switch (format & ZQFONT_ROTATE_MASK)
    {
    case ZQFONT_ROTATE_CCW90:
        // The new box is built completely from the old values before it is assigned, so b can
        // appear on both sides.
        b = tZQ2DBox{{orgX + b.TopLeft.Y, orgY - b.BotRight.X}, {orgX + b.BotRight.Y, orgY - b.TopLeft.X}};
        break;
    case ZQFONT_ROTATE_CW90:
        b = tZQ2DBox{{orgX - b.BotRight.Y, orgY + b.TopLeft.X}, {orgX - b.TopLeft.Y, orgY + b.BotRight.X}};
        break;
    default:
        b = tZQ2DBox{{b.TopLeft.X + orgX, b.TopLeft.Y + orgY}, {b.BotRight.X + orgX, b.BotRight.Y + orgY}};
        break;
    }
    // Lowered before plotting, so the check covers the layout alone.
    --s_Nesting;
    if (DoPlot && L.bVisible)
        ZQFont_DoPlot(-1, 0);
    return &L.Result;
}

// Can be called again: the font and both buffers are obtained only while they are missing. A
// later, larger length does not enlarge the character buffer, which is why the claimed size is
// kept apart from MaxChars and ZQFontLayout_Run takes the smaller of the two.
void ZQFont_Initialise(long MaxLength)
{
    gMSFont.MaxChars = static_cast<int32_t>(MaxLength);
    gMSFont.m_MaxLines = tZQFontLayout::MAX_LINES;
    if (gMSFont.pDefaultFont == nullptr)
        gMSFont.pDefaultFont = ZQFont_LoadFont(gMSFont.m_pPath);
    if (gMSFont.pCharacters == nullptr && MaxLength > 0)
    {
        gMSFont.pCharacters = static_cast<msfont_charpos*>(
            ZQCLAIM(static_cast<int32_t>(MaxLength * sizeof(msfont_charpos)), tZODov::NORMAL | tZODov::ZERO));
        // If the claim fails the size is 0 and the pointer stays null, which sends
        // ZQFontLayout_Run to its fallback.
        gMSFont.m_ClaimedChars = gMSFont.pCharacters != nullptr ? static_cast<int32_t>(MaxLength) : 0;
    }
    if (gMSFont.m_pLines == nullptr)
        gMSFont.m_pLines = static_cast<msfont_line*>(ZQCLAIM(
            static_cast<int32_t>(tZQFontLayout::MAX_LINES * sizeof(msfont_line)), tZODov::NORMAL | tZODov::ZERO));
    MSFont_Initialise(MaxLength);
}
