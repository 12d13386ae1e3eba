// The slider: its parts, their bindings and skins, the stretches they cover and the undo snapshot.
#include "MenuLib/MLSlider.h"

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/Shared/MLVarText.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Sized by VAR_MAX, so a variable added to tVarName without a tag here would get a null entry.
const char* const tMLSlider::SliderXMLTags[tSliderPart::VAR_MAX] = {"PartVar", "PartCol", "PartImage", "PartXRepeat"};

namespace
{
// The snapshot's header, followed by the parts.
struct tUndoHeader
{
    // The style pointer, like the skins in the parts behind it, is stored without a reference, so
    // a snapshot is usable only while others keep those objects alive.
    int32_t m_NumParts;
    tMLStyle* m_pBackStyle;
    uint32_t m_SliderFlags;
    float m_MinValue;
    float m_MaxValue;
};

// Moves alpha from the top byte to the bottom one: 0x80FF4020 becomes 0xFF402080.
uint32_t ArgbToRgba(uint32_t Argb)
{
    return (Argb << 8) | (Argb >> 24);
}
} // namespace

tMLSlider::tMLSlider(const char* pName, tMLStyle* pStyle)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_SLIDER, true), m_pParts(nullptr), m_NumParts(0), m_pBackStyle(nullptr),
      m_SliderFlags(0), m_MinValue(0.0f), m_MaxValue(100.0f)
{
    // The base constructor already has the style, hence false. The members need their initial
    // values above because Init first releases whatever parts and back style they name.
    Init(pStyle, false);
}

tMLSlider::~tMLSlider()
{
    SetSliderBackStyle(nullptr);
    ClearParts();
}

// A skin the part made itself is given up with Release, one found by name with DecRef. Clearing
// the pointer makes a second call harmless.
void tMLSlider::ReleasePartSkin(tSliderPart& Part)
{
    if (Part.m_pBitmap == nullptr)
        return;
    if (Part.m_bOwnsBitmap)
        Part.m_pBitmap->Release();
    else
        Part.m_pBitmap->DecRef();
    Part.m_pBitmap = nullptr;
    Part.m_bOwnsBitmap = false;
}

void tMLSlider::ClearParts()
{
    for (long i = 0; i < m_NumParts; ++i)
        ReleasePartSkin(m_pParts[i]);
    tZODov::Release(m_pParts);
    m_pParts = nullptr;
    m_NumParts = 0;
}

// Returns the slider to one part on a horizontal, unflipped bar from 0 to 100.
void tMLSlider::Init(tMLStyle* pStyle, bool bInit)
{
    if (bInit)
        tMLBaseControl::Init(pStyle);
    // The old parts must go first, or SetSliderNumParts would carry part 0 over with its old value
    // and bindings.
    ClearParts();
    m_MinValue = 0.0f;
    m_MaxValue = 100.0f;
    SetSliderBackStyle(nullptr);
    m_SliderFlags = 0;
    // Comes after the range is set, since the new part takes its value from the middle of it, here
    // 50.
    SetSliderNumParts(1);
}

// Resizes the part array and keeps the leading parts. Returns false, with the slider unchanged,
// for a count outside 0 to 0x10000 or when memory cannot be claimed; a count of 0 leaves no array.
bool tMLSlider::SetSliderNumParts(long Count)
{
    if (Count < 0 || Count > 0x10000)
        return false;
    tSliderPart* pNew = nullptr;
    if (Count > 0)
    {
        pNew = static_cast<tSliderPart*>(
            tZODov::Claim(static_cast<int32_t>(Count * sizeof(tSliderPart)), tZODov::NORMAL, __LINE__, GetName()));
        if (pNew == nullptr)
            return false;
    }
    const long kept = Count < m_NumParts ? Count : m_NumParts;
    // The byte copy carries the skin references over to the new array, so kept parts are not
    // released; tSliderPart must therefore remain copyable as plain bytes.
    if (kept > 0)
        std::memcpy(pNew, m_pParts, static_cast<size_t>(kept) * sizeof(tSliderPart));
    for (long i = kept; i < m_NumParts; ++i)
        ReleasePartSkin(m_pParts[i]);
    tZODov::Release(m_pParts);
    m_pParts = pNew;
    const long old = m_NumParts;
    m_NumParts = static_cast<int32_t>(Count);
    for (long i = old; i < Count; ++i)
    {
        tSliderPart& part = m_pParts[i];
        // MakeOrFind reads m_pBitmap, so the fresh memory has to be zeroed before it is called.
        std::memset(&part, 0, sizeof part);
        part.m_RGBA = 0xFFFFFFFFu;
        part.m_pBitmap = MakeOrFind(&part, "");
        // Three new parts over 0 to 100 get 25, 50 and 75. Parts that were kept do not move:
        // growing from one to three leaves part 0 at 50, followed by 50 and 75.
        part.m_Value = Count == 1 ? (m_MinValue + m_MaxValue) * 0.5f
                                  : m_MinValue + static_cast<float>(i + 1) * (m_MaxValue - m_MinValue) /
                                                     static_cast<float>(Count + 1);
    }
    return true;
}

// The pointer lasts until the part array is replaced, as SetSliderNumParts, Init and SliderUndo
// do.
const tMLSlider::tSliderPart* tMLSlider::GetSliderPart(long Part) const
{
    return Part >= 0 && Part < m_NumParts ? &m_pParts[Part] : nullptr;
}

uint32_t tMLSlider::GetSliderColour(long Part) const
{
    return Part >= 0 && Part < m_NumParts ? m_pParts[Part].m_RGBA : 0;
}

void tMLSlider::SetSliderIsVertical(bool b)
{
    m_SliderFlags = b ? m_SliderFlags | SLIDER_VERTICAL : m_SliderFlags & ~SLIDER_VERTICAL;
}

void tMLSlider::SetSliderIsFlipped(bool b)
{
    m_SliderFlags = b ? m_SliderFlags | SLIDER_FLIPPED : m_SliderFlags & ~SLIDER_FLIPPED;
}

// Part values are not rescaled to the new range. With Min equal to Max, GetPartSpans yields
// nothing and no part is drawn.
void tMLSlider::SetSliderMinMax(float Min, float Max)
{
    m_MinValue = Min;
    m_MaxValue = Max;
}

// Takes over the caller's reference to pStyle and gives up the one on the old style. A caller that
// wants to keep its own must call IncRef first, as SliderUndo does.
void tMLSlider::SetSliderBackStyle(tMLStyle* pStyle)
{
    if (m_pBackStyle != nullptr)
        m_pBackStyle->DecRef();
    m_pBackStyle = pStyle;
}

// Returns the skin for pName and settles the part's old one, but leaves it to the caller to store
// the result in m_pBitmap.
tMLRectRender* tMLSlider::MakeOrFind(tSliderPart* pPart, const char* pName)
{
    tMLRectRender* pFound = tMLRectRender::Find(pName, false);
    if (pPart->m_pBitmap != nullptr)
    {
        if (pPart->m_pBitmap == pFound)
        {
            // The part already holds a reference to this skin, so the one gained by Find is given
            // back; repeated refreshes leave the count level.
            pFound->DecRef();
            return pFound;
        }
        ReleasePartSkin(*pPart);
    }
    // Records which way ReleasePartSkin must later give the skin up, so it is set after the old
    // skin has been released under its own flag.
    pPart->m_bOwnsBitmap = pFound == nullptr;
    return pFound != nullptr ? pFound : tMLRectRender::MakeOrFind(pName, 1, 0.0f);
}

// Binds one property of a part to the variable named by pText, or, if no such variable is found,
// reads pText as a fixed value. A null pText just removes the binding and leaves the current value
// standing.
void tMLSlider::SetSliderPartVariable(tSliderPart::tVarName Var, const char* pText, long Part)
{
    if (Part < 0 || Part >= m_NumParts || Var < 0 || Var >= tSliderPart::VAR_MAX)
    {
        ZQASSERT(false, "Unhandled case");
        return;
    }
    tSliderPart& part = m_pParts[Part];
    part.m_pDS[Var] = nullptr;
    part.m_pVariable[Var] = nullptr;
    if (pText == nullptr)
        return;
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    if (FindVar(pText, &pStore, &pVar) != nullptr)
    {
        // The slider holds no reference on its parts' stores.
        pStore->DecRef();
        // The value is not fetched here; SetTextFromData reads it at its next refresh.
        part.m_pDS[Var] = pStore;
        part.m_pVariable[Var] = pVar;
        return;
    }
    switch (Var)
    {
    case tSliderPart::VAR_VALUE:
        // Text that is not a number leaves the value as it was.
        std::sscanf(pText, "%f", &part.m_Value);
        break;
    case tSliderPart::VAR_COLOUR:
    {
        unsigned int argb = 0;
        // The text is hexadecimal with alpha first. Integer variables, in contrast, are taken by
        // SetTextFromData as RGBA without conversion.
        if (std::sscanf(pText, "%x", &argb) == 1)
            part.m_RGBA = ArgbToRgba(argb);
        break;
    }
    case tSliderPart::VAR_BITMAP:
        part.m_pBitmap = MakeOrFind(&part, pText);
        break;
    case tSliderPart::VAR_XREPEAT:
        std::sscanf(pText, "%f", &part.m_Repeat);
        break;
    default:
        ZQASSERT(false, "Unhandled case");
        break;
    }
}

void tMLSlider::SetTextFromData(bool bForce)
{
    // Asked even when bForce is already set, and the outcome is passed on to the base class below.
    if (TakeTextOutOfDate())
        bForce = true;
    if (bForce || GetUpdateTextPerFrame())
    {
        using tVar = tZQVars::tVar;
        for (long i = 0; i < m_NumParts; ++i)
        {
            tSliderPart& part = m_pParts[i];
            if (const tVar* pVar = part.m_pVariable[tSliderPart::VAR_VALUE])
            {
                const tZQVars::tVar::tValue* pValues = part.m_pDS[tSliderPart::VAR_VALUE]->GetValues();
                switch (pVar->GetVarType())
                {
                case tVar::TYPE_FLOAT:
                    part.m_Value = pVar->GetFloat(pValues);
                    break;
                case tVar::TYPE_INTEGER:
                    part.m_Value = static_cast<float>(pVar->GetInteger(pValues));
                    break;
                case tVar::TYPE_INTEGERARRAY:
                    // The select function parameter picks the array element here and for the skin
                    // name, while the colour below goes by GetArrayIndex.
                    part.m_Value =
                        static_cast<float>(pVar->GetInteger(pValues, static_cast<uint32_t>(GetSelectFnParam())));
                    break;
                default:
                    ZQASSERT(false, "Invalid datatype used for SLIDER part");
                    break;
                }
            }
            if (const tVar* pVar = part.m_pVariable[tSliderPart::VAR_COLOUR])
            {
                const tZQVars::tVar::tValue* pValues = part.m_pDS[tSliderPart::VAR_COLOUR]->GetValues();
                // A colour variable of another type leaves the colour unchanged.
                if (pVar->GetVarType() == tVar::TYPE_INTEGERARRAY)
                    part.m_RGBA =
                        static_cast<uint32_t>(pVar->GetInteger(pValues, static_cast<uint32_t>(GetArrayIndex())));
                else if (pVar->GetVarType() == tVar::TYPE_INTEGER)
                    part.m_RGBA = static_cast<uint32_t>(pVar->GetInteger(pValues));
            }
            if (const tVar* pVar = part.m_pVariable[tSliderPart::VAR_BITMAP])
            {
                const char* pName = MLVarText(pVar, part.m_pDS[tSliderPart::VAR_BITMAP]->GetValues(),
                                              static_cast<uint32_t>(GetSelectFnParam()));
                // Runs at each refresh; an unchanged name finds the same skin, which MakeOrFind
                // keeps.
                part.m_pBitmap = MakeOrFind(&part, pName != nullptr ? pName : "");
            }
            if (const tVar* pVar = part.m_pVariable[tSliderPart::VAR_XREPEAT])
            {
                const tZQVars::tVar::tValue* pValues = part.m_pDS[tSliderPart::VAR_XREPEAT]->GetValues();
                if (pVar->GetVarType() == tVar::TYPE_INTEGER)
                    part.m_Repeat = static_cast<float>(pVar->GetInteger(pValues));
                else if (pVar->GetVarType() == tVar::TYPE_FLOAT)
                    part.m_Repeat = pVar->GetFloat(pValues);
            }
        }
    }
    tMLBaseControl::SetTextFromData(bForce);
}

// Cuts the stretch A to B into one span per visible part and returns how many were written. Over 0
// to 200 with a range of 0 to 100, parts at 25 and 75 cover 0-50 and 50-150, and the rest stays
// bare. Flipped, part 1 covers 50-150 and part 0 covers 150-200.
long tMLSlider::GetPartSpans(float A, float B, tSpan* pSpans, long MaxSpans) const
{
    // An empty range would divide by zero in scale.
    if (m_NumParts <= 0 || m_MaxValue == m_MinValue)
        return 0;
    const bool vertical = GetSliderIsVertical();
    const bool flipped = GetSliderIsFlipped();
    const float scale = (B - A) / (m_MaxValue - m_MinValue);
    // Snaps to whole pixels, by truncation on a vertical bar and by rounding on a horizontal one:
    // 37.5 becomes 37 or 38.
    auto place = [vertical](float p)
    { return vertical ? static_cast<float>(static_cast<long>(p)) : static_cast<float>(static_cast<long>(p + 0.5f)); };
    auto notBelowZero = [](float f) { return f < 0.0f ? 0.0f : f; };
    float previous;
    // An unflipped bar fills from A, whereas a flipped one starts at the mirrored value of its
    // last part and leaves the stretch before it bare.
    if (!flipped)
        previous = static_cast<float>(static_cast<long>(A));
    else
        previous = static_cast<float>(
            static_cast<long>(A + scale * notBelowZero(m_MaxValue - m_pParts[m_NumParts - 1].m_Value)));
    long count = 0;
    for (long n = 0; n < m_NumParts; ++n)
    {
        // Flipped parts are taken last to first so that positions still rise from A to B.
        const long i = flipped ? m_NumParts - 1 - n : n;
        float end;
        if (!flipped)
            end = place(A + scale * (m_pParts[i].m_Value - m_MinValue));
        else if (i == 0)
            end = place(B);
        else
        {
            const float d = m_MaxValue - m_pParts[i - 1].m_Value;
            end = place(A + scale * (vertical ? d : notBelowZero(d)));
        }
        // A part that ends at or before the previous one gets no span and does not move the edge,
        // so values are expected in ascending order.
        if (end <= previous)
            continue;
        if (end > B)
            end = B;
        if (count < MaxSpans)
            pSpans[count++] = {i, previous, end};
        previous = end;
    }
    return count;
}

// Lets go of the skins that come from a variable, since SetTextFromData can fetch them again. A
// skin set by a fixed name is kept, because nothing here would restore it.
void tMLSlider::ReleaseResources()
{
    for (long i = 0; i < m_NumParts; ++i)
        if (m_pParts[i].m_pBitmap != nullptr && m_pParts[i].m_pVariable[tSliderPart::VAR_BITMAP] != nullptr)
            m_pParts[i].m_pBitmap = MakeOrFind(&m_pParts[i], "");
    tMLBaseControl::ReleaseResources();
}

// The new slider has no style and one default part; the contents arrive through CopyFrom.
tMLBaseControl* tMLSlider::CreateCopy(const char* pName)
{
    return new tMLSlider(pName, nullptr);
}

void tMLSlider::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    // The type test has to precede the cast below. A source of another type has its base part
    // copied and nothing more.
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_SLIDER)
        return;
    long size = 0;
    // Copies by way of an undo snapshot, so SliderUndo takes the references this slider needs on
    // the shared skins and style.
    void* pSnapshot = static_cast<tMLSlider*>(pSrc)->GetSliderUndoData(size);
    if (pSnapshot == nullptr)
        return;
    SliderUndo(pSnapshot);
    tZODov::Release(pSnapshot);
}

// Returns a block holding the header and then the parts, which the caller frees with
// tZODov::Release. On failure it returns null and sets Size to 0.
void* tMLSlider::GetSliderUndoData(long& Size) const
{
    Size = static_cast<long>(sizeof(tUndoHeader) + static_cast<size_t>(m_NumParts) * sizeof(tSliderPart));
    char* pData = static_cast<char*>(tZODov::Claim(static_cast<int32_t>(Size), tZODov::NORMAL, __LINE__, GetName()));
    if (pData == nullptr)
    {
        Size = 0;
        return nullptr;
    }
    const tUndoHeader header = {m_NumParts, m_pBackStyle, m_SliderFlags, m_MinValue, m_MaxValue};
    std::memcpy(pData, &header, sizeof header);
    if (m_NumParts > 0)
        std::memcpy(pData + sizeof header, m_pParts, static_cast<size_t>(m_NumParts) * sizeof(tSliderPart));
    return pData;
}

// Replaces parts, back style, flags and range by those of a snapshot. pData stays with the caller.
// When it returns false the slider is unchanged, because the memory is claimed before anything is
// released.
bool tMLSlider::SliderUndo(const void* pData)
{
    if (pData == nullptr)
        return false;
    tUndoHeader header;
    std::memcpy(&header, pData, sizeof header);
    if (header.m_NumParts < 1)
    {
        ZQASSERT(false, "Undo data is corrupt");
        return false;
    }
    tSliderPart* pParts = static_cast<tSliderPart*>(tZODov::Claim(
        static_cast<int32_t>(header.m_NumParts * sizeof(tSliderPart)), tZODov::NORMAL, __LINE__, GetName()));
    if (pParts == nullptr)
        return false;
    std::memcpy(pParts, static_cast<const char*>(pData) + sizeof header,
                static_cast<size_t>(header.m_NumParts) * sizeof(tSliderPart));
    // The snapshot's skins gain their references before the current ones lose theirs: they may be the same.
    for (long i = 0; i < header.m_NumParts; ++i)
        if (pParts[i].m_pBitmap != nullptr)
            pParts[i].m_pBitmap->IncRef();
    ClearParts();
    m_pParts = pParts;
    m_NumParts = header.m_NumParts;
    // The extra reference is for SetSliderBackStyle to take over, and it comes first because the
    // snapshot's style may be the current one.
    if (header.m_pBackStyle != nullptr)
        header.m_pBackStyle->IncRef();
    SetSliderBackStyle(header.m_pBackStyle);
    m_SliderFlags = header.m_SliderFlags;
    m_MinValue = header.m_MinValue;
    m_MaxValue = header.m_MaxValue;
    return true;
}

// Draws the back style first and the parts over it. Without a style the bar uses the transition's
// modulate colour, alpha plotting and no rotation.
void tMLSlider::Draw_Background(const tMLAnimTransition& rTransition, tMLState State, float Fraction)
{
    const float* c = &rTransition.m_Coords[4 * tMLAnimTransition::BOX_CONTROL];
    const float x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
    tMLStyle* pStyle = GetStyle();
    const uint32_t bg = pStyle != nullptr
                            ? pStyle->GetBGColour(State, GetStateSet(), Fraction, rTransition.m_Modulate, true)
                            : rTransition.m_Modulate;
    const tZQBitmap::tPlotType plot = pStyle != nullptr ? pStyle->GetBGPlotType() : tZQBitmap::PLOTMODULATEALPHA;
    if (m_pBackStyle != nullptr)
        m_pBackStyle->Draw(static_cast<short>(x0), static_cast<short>(y0), static_cast<short>(x1 - x0),
                           static_cast<short>(y1 - y0), State, GetStateSet(), Fraction, rTransition.m_Modulate, false);
    const bool vertical = GetSliderIsVertical();
    // a and b bound the bar along its length, which is y when vertical and x otherwise.
    const float a = vertical ? y0 : x0;
    const float b = vertical ? y1 : x1;
    // GetPartSpans writes at most one span per part, so this size is enough.
    std::vector<tSpan> spans(static_cast<size_t>(m_NumParts > 0 ? m_NumParts : 0));
    const long count = GetPartSpans(a, b, spans.data(), static_cast<long>(spans.size()));
    const long rotation = pStyle != nullptr ? static_cast<long>(pStyle->GetRotation()) : 0;
    for (long n = 0; n < count; ++n)
    {
        const tSpan& span = spans[static_cast<size_t>(n)];
        const tSliderPart& part = m_pParts[span.m_Part];
        const uint32_t colour = tMLStyle::Modulate(part.m_RGBA, bg);
        tZQBitmap* pBitmap = part.m_pBitmap != nullptr ? part.m_pBitmap->GetZQBitmap(State) : nullptr;
        // Repeating needs a bitmap with a real size and a bar of positive length, since all three
        // are divisors below; other cases go to DrawScaled.
        if (part.m_Repeat != 0.0f && pBitmap != nullptr && pBitmap->GetWidth() > 0 && pBitmap->GetHeight() > 0 && b > a)
        {
            // The texture repeats Repeat times over the whole bar, so each part shows its own stretch of it.
            const float k =
                part.m_Repeat * (static_cast<float>(pBitmap->GetSpriteWidth()) / pBitmap->GetWidth()) / (b - a);
            const float vmax = static_cast<float>(pBitmap->GetSpriteHeight()) / pBitmap->GetHeight();
            // With a repeat of 4 on a bar from 0 to 200 and a sprite as wide as its texture, k is
            // 0.02, so a span from 50 to 150 runs from 1 to 3. Neighbouring parts therefore join
            // without a seam in the pattern.
            const float u0 = k * (span.m_Start - a), u1 = k * (span.m_End - a);
            tZQ2DCoordColUV quad[4];
            if (vertical)
            {
                // U follows the length of the bar, so on a vertical bar it runs down the screen.
                quad[0].Set(x0, span.m_Start, u0, 0.0f, colour);
                quad[1].Set(x1, span.m_Start, u0, vmax, colour);
                quad[2].Set(x0, span.m_End, u1, 0.0f, colour);
                quad[3].Set(x1, span.m_End, u1, vmax, colour);
            }
            else
            {
                quad[0].Set(span.m_Start, y0, u0, 0.0f, colour);
                quad[1].Set(span.m_Start, y1, u0, vmax, colour);
                quad[2].Set(span.m_End, y0, u1, 0.0f, colour);
                quad[3].Set(span.m_End, y1, u1, vmax, colour);
            }
            // A rotated style turns the texture: each point takes the coordinates of the point r places before
            // it round the quad.
            static const int s_VerticalCycle[4] = {0, 1, 3, 2};
            static const int s_HorizontalCycle[4] = {0, 2, 3, 1};
            const int* cycle = vertical ? s_VerticalCycle : s_HorizontalCycle;
            if (rotation % 4 != 0)
            {
                // A second array is needed because turning in place would read coordinates already
                // overwritten. With a rotation of 1 on a horizontal bar, point 0 takes those of
                // point 1 and point 2 those of point 0.
                tZQ2DCoordColUV turned[4];
                for (int i = 0; i < 4; ++i)
                {
                    turned[cycle[i]] = quad[cycle[i]];
                    const tZQ2DCoordColUV& from = quad[cycle[(i + 4 - rotation % 4) % 4]];
                    turned[cycle[i]].U = from.U;
                    turned[cycle[i]].V = from.V;
                }
                std::memcpy(quad, turned, sizeof quad);
            }
            ZQ2D_PlotTexturedQuad(pBitmap, quad, static_cast<tZQ2DPlotType>(plot));
        }
        else
        {
            ZQASSERT(part.m_Repeat == 0.0f || part.m_pBitmap == nullptr || pBitmap != nullptr,
                     "7QJ;Missing Texture - should not happen.");
            if (part.m_pBitmap != nullptr)
            {
                if (vertical)
                    part.m_pBitmap->DrawScaled(x0, span.m_Start, x1, span.m_End, GetRenderState(), colour, plot);
                else
                    part.m_pBitmap->DrawScaled(span.m_Start, y0, span.m_End, y1, GetRenderState(), colour, plot);
            }
        }
    }
}
