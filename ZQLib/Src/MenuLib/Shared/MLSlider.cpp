// The slider: its parts, their bindings and skins, the stretches they cover and the undo snapshot.
#include "MenuLib/MLSlider.h"

#include "MenuLib/MLDS.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLStyle.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>

const char* const tMLSlider::SliderXMLTags[tSliderPart::VAR_MAX] = {"PartVar", "PartCol", "PartImage", "PartXRepeat"};

namespace
{
// The snapshot's header, followed by the parts.
struct tUndoHeader
{
    int32_t m_NumParts;
    tMLStyle* m_pBackStyle;
    uint32_t m_SliderFlags;
    float m_MinValue;
    float m_MaxValue;
};

uint32_t ArgbToRgba(uint32_t Argb)
{
    return (Argb << 8) | (Argb >> 24);
}
} // namespace

tMLSlider::tMLSlider(const char* pName, tMLStyle* pStyle)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_SLIDER, true), m_pParts(nullptr), m_NumParts(0), m_pBackStyle(nullptr),
      m_SliderFlags(0), m_MinValue(0.0f), m_MaxValue(100.0f)
{
    Init(pStyle, false);
}

tMLSlider::~tMLSlider()
{
    SetSliderBackStyle(nullptr);
    ClearParts();
}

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

void tMLSlider::Init(tMLStyle* pStyle, bool bInit)
{
    if (bInit)
        tMLBaseControl::Init(pStyle);
    ClearParts();
    m_MinValue = 0.0f;
    m_MaxValue = 100.0f;
    SetSliderBackStyle(nullptr);
    m_SliderFlags = 0;
    SetSliderNumParts(1);
}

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
        std::memset(&part, 0, sizeof part);
        part.m_RGBA = 0xFFFFFFFFu;
        part.m_pBitmap = MakeOrFind(&part, "");
        part.m_Value = Count == 1 ? (m_MinValue + m_MaxValue) * 0.5f
                                  : m_MinValue + static_cast<float>(i + 1) * (m_MaxValue - m_MinValue) /
                                                     static_cast<float>(Count + 1);
    }
    return true;
}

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

void tMLSlider::SetSliderMinMax(float Min, float Max)
{
    m_MinValue = Min;
    m_MaxValue = Max;
}

void tMLSlider::SetSliderBackStyle(tMLStyle* pStyle)
{
    if (m_pBackStyle != nullptr)
        m_pBackStyle->DecRef();
    m_pBackStyle = pStyle;
}

tMLRectRender* tMLSlider::MakeOrFind(tSliderPart* pPart, const char* pName)
{
    tMLRectRender* pFound = tMLRectRender::Find(pName, false);
    if (pPart->m_pBitmap != nullptr)
    {
        if (pPart->m_pBitmap == pFound)
        {
            pFound->DecRef();
            return pFound;
        }
        ReleasePartSkin(*pPart);
    }
    pPart->m_bOwnsBitmap = pFound == nullptr;
    return pFound != nullptr ? pFound : tMLRectRender::MakeOrFind(pName, 1, 0.0f);
}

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
        part.m_pDS[Var] = pStore;
        part.m_pVariable[Var] = pVar;
        return;
    }
    switch (Var)
    {
    case tSliderPart::VAR_VALUE:
        std::sscanf(pText, "%f", &part.m_Value);
        break;
    case tSliderPart::VAR_COLOUR:
    {
        unsigned int argb = 0;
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
    if (Flag(FLAG_TEXTOUTOFDATE))
    {
        SetFlag(FLAG_TEXTOUTOFDATE, false);
        bForce = true;
    }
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
                if (pVar->GetVarType() == tVar::TYPE_INTEGERARRAY)
                    part.m_RGBA =
                        static_cast<uint32_t>(pVar->GetInteger(pValues, static_cast<uint32_t>(GetArrayIndex())));
                else if (pVar->GetVarType() == tVar::TYPE_INTEGER)
                    part.m_RGBA = static_cast<uint32_t>(pVar->GetInteger(pValues));
            }
            if (const tVar* pVar = part.m_pVariable[tSliderPart::VAR_BITMAP])
            {
                const tZQVars::tVar::tValue* pValues = part.m_pDS[tSliderPart::VAR_BITMAP]->GetValues();
                const tVar::tType type = pVar->GetVarType();
                const char* pName = nullptr;
                if (type == tVar::TYPE_CONSTPSTRINGARRAY)
                    pName = pVar->GetString(pValues, static_cast<uint32_t>(GetSelectFnParam()));
                else if (type == tVar::TYPE_STRING || type == tVar::TYPE_CONSTPSTRING)
                    pName = pVar->GetString(pValues);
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

long tMLSlider::GetPartSpans(float A, float B, tSpan* pSpans, long MaxSpans) const
{
    if (m_NumParts <= 0 || m_MaxValue == m_MinValue)
        return 0;
    const bool vertical = GetSliderIsVertical();
    const bool flipped = GetSliderIsFlipped();
    const float scale = (B - A) / (m_MaxValue - m_MinValue);
    auto place = [vertical](float p)
    { return vertical ? static_cast<float>(static_cast<long>(p)) : static_cast<float>(static_cast<long>(p + 0.5f)); };
    auto notBelowZero = [](float f) { return f < 0.0f ? 0.0f : f; };
    float previous;
    if (!flipped)
        previous = static_cast<float>(static_cast<long>(A));
    else
        previous = static_cast<float>(
            static_cast<long>(A + scale * notBelowZero(m_MaxValue - m_pParts[m_NumParts - 1].m_Value)));
    long count = 0;
    for (long n = 0; n < m_NumParts; ++n)
    {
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

void tMLSlider::ReleaseResources()
{
    for (long i = 0; i < m_NumParts; ++i)
        if (m_pParts[i].m_pBitmap != nullptr && m_pParts[i].m_pVariable[tSliderPart::VAR_BITMAP] != nullptr)
            m_pParts[i].m_pBitmap = MakeOrFind(&m_pParts[i], "");
    tMLBaseControl::ReleaseResources();
}

tMLBaseControl* tMLSlider::CreateCopy(const char* pName)
{
    return new tMLSlider(pName, nullptr);
}

void tMLSlider::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_SLIDER)
        return;
    long size = 0;
    void* pSnapshot = static_cast<tMLSlider*>(pSrc)->GetSliderUndoData(size);
    if (pSnapshot == nullptr)
        return;
    SliderUndo(pSnapshot);
    tZODov::Release(pSnapshot);
}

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
    if (header.m_pBackStyle != nullptr)
        header.m_pBackStyle->IncRef();
    SetSliderBackStyle(header.m_pBackStyle);
    m_SliderFlags = header.m_SliderFlags;
    m_MinValue = header.m_MinValue;
    m_MaxValue = header.m_MaxValue;
    return true;
}
