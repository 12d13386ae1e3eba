// The control's bindings to data stores: the conditions and their logic, the cached visibility, checked state and
// radio groups, the disabled state, the per-frame refresh and the text block.
#include "MenuLib/MLBaseControl.h"

#include "MenuLib/MLDS.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLKeyboard.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
using tVar = tZQVars::tVar;

bool IsInteger(tVar::tType t)
{
    return t == tVar::TYPE_INTEGER || t == tVar::TYPE_INTEGERARRAY;
}
// Fixed strings, arrays of them and writable strings all count as text, so a condition on one
// tests whether it is empty rather than its value.
bool IsString(tVar::tType t)
{
    return t == tVar::TYPE_CONSTPSTRING || t == tVar::TYPE_CONSTPSTRINGARRAY || t == tVar::TYPE_STRING;
}
// The comparison ignores case, so "TRUE" and "true" both work as literal values in a binding text.
bool Is(const char* pText, const char* pWord)
{
    return strcasecmp(pText, pWord) == 0;
}
// Gives up one counted reference and clears the caller's pointer in the same step, so a second
// call does nothing. The tVar pointer kept beside the store belongs to that store, so callers must
// clear it too.
void DropStore(tMLDS*& rpStore)
{
    if (rpStore != nullptr)
        rpStore->DecRef();
    rpStore = nullptr;
}
// The main part's bytes for a stored main size (the wide variant adds the leading 0 byte).
int32_t MainPartBytes(int32_t MainSize)
{
    return MainSize < 0 ? 1 - MainSize : MainSize;
}

// A type number with no registered data type leaves the memory as it is.
void InitDataTypeMemory(long Type, char* pMemory)
{
    if (tMLDataType* pType = tMLDataType::GetDataType(Type))
        pType->InitMemory(pMemory);
}
} // namespace

// ---- binding by text -------------------------------------------------------------------------------------------

tZQVars::tVar* tMLBaseControl::FindVar(const char* pPath, tMLDS** ppStore, tZQVars::tVar** ppVar)
{
    if (pPath == nullptr)
        return nullptr;
    const char* pSlash = std::strrchr(pPath, '/');
    const char* pBack = std::strrchr(pPath, '\\');
    // Both kinds of slash are accepted, even mixed in one path; the one further to the right
    // separates store and variable.
    if (pBack != nullptr && (pSlash == nullptr || pBack > pSlash))
        pSlash = pBack;
    if (pSlash == nullptr)
        return nullptr;
    char storePath[256];
    const size_t n = static_cast<size_t>(pSlash - pPath);
    // A path with nothing before the separator names no store, and one of 256 or more characters
    // would leave no room for the closing 0.
    if (n == 0 || n >= sizeof storePath)
        return nullptr;
    std::memcpy(storePath, pPath, n);
    storePath[n] = 0;
    tZQAsset* pAsset = tZQAssetPool::Find(storePath, tZQAssetEx::TypeID(), false);
    // Only a data store binds: an asset of the same type that is not one cannot be read as one.
    tMLDS* pStore = dynamic_cast<tMLDS*>(pAsset);
    if (pStore == nullptr)
    {
        // The asset was found but is not a data store, so the reference is released through the
        // asset pointer.
        if (pAsset != nullptr)
            pAsset->DecRef();
        return nullptr;
    }
    tVar* pVar = pStore->FindVar(pSlash + 1);
    if (pVar == nullptr)
    {
        pStore->DecRef();
        return nullptr;
    }
    *ppStore = pStore;
    *ppVar = pVar;
    return pVar;
}

// Takes over the caller's reference on pStore, as FindVar hands it out, and gives up the reference
// on a different store held before. pVar must come from pStore, because nothing else keeps it
// alive.
void tMLBaseControl::SetVariable(tZQVars::tVar* pVar, tMLDS* pStore)
{
    if (m_pValues != nullptr && m_pValues != pStore)
        m_pValues->DecRef();
    m_pValues = pStore;
    m_pVariable = pVar;
}

// m_pVisVariable holds either a variable or another control, and FLAG_VISFROMCONTROL tells which.
// The flag must therefore still be intact when the reference is released, and it is cleared last.
void tMLBaseControl::DropVisibleBinding()
{
    if (Flag(FLAG_VISFROMCONTROL))
    {
        // A control that follows its own state holds no reference on itself, so none may be given
        // back here.
        if (m_pVisVariable != nullptr && m_pVisVariable != this)
            static_cast<tMLBaseControl*>(m_pVisVariable)->DecRef();
    }
    else
        DropStore(m_pVisValues);
    m_pVisValues = nullptr;
    m_pVisVariable = nullptr;
    SetFlag(FLAG_VISFROMCONTROL, false);
}

// The text is an optional logic prefix followed by "true", "false", a store path or the name of
// another control, tried in that order. The old binding goes first, and a newly bound control
// counts as hidden until GetVisibleIgnoringColumnSetCache evaluates it. False is returned when the
// name matches neither a variable nor a control.
bool tMLBaseControl::SetVisible(const char* pText)
{
    const char* p = pText;
    const tLogic code = tMenuLib::ParseLogic(&p);
    const bool was = Flag(FLAG_VISIBLE);
    DropVisibleBinding();
    SetFlag(FLAG_VISIBLE, false);
    // m_Logic packs three conditions of four bits each: visibility in bits 0 to 3, checked in bits
    // 4 to 7 and disabled in bits 8 to 11. Clearing just one group leaves the other two conditions
    // alone.
    m_Logic = static_cast<uint16_t>(m_Logic & ~0xFu);
    if (p != nullptr && *p != 0)
    {
        m_Logic = static_cast<uint16_t>(m_Logic | code);
        if (Is(p, "true"))
            SetFlag(FLAG_VISIBLE, true);
        else if (Is(p, "false"))
        {
        }
        else
        {
            tMLDS* pStore = nullptr;
            tVar* pVar = nullptr;
            if (FindVar(p, &pStore, &pVar) != nullptr)
            {
                m_pVisValues = pStore;
                m_pVisVariable = pVar;
            }
            else
            {
                // A leading '@' binds to the other control's highlight instead of its checked
                // state, and is skipped before the name is looked up.
                const bool selected = *p == '@';
                SetVisSelected(selected);
                tMLBaseControl* pOther = Find(selected ? p + 1 : p, false);
                if (pOther == nullptr)
                    return false;
                // A control cannot keep itself alive: following its own state holds no reference.
                if (pOther == this)
                    pOther->DecRef();
                pOther->SetDependants(true);
                m_pVisVariable = pOther;
                SetFlag(FLAG_VISFROMCONTROL, true);
            }
        }
    }
    else if (code != LOGIC_NORMAL)
        SetFlag(FLAG_VISIBLE, true);
    // Compared with the state before the call, so a text that ends in the same visibility starts
    // no transition.
    if (Flag(FLAG_VISIBLE) != was)
        VisibilityChanged(Flag(FLAG_VISIBLE), false);
    return true;
}

// The old binding is dropped before a literal is applied, so setting "true" or "false" cannot
// write into the store that was bound before. An empty text without a logic prefix leaves the
// control unchecked and unbound.
bool tMLBaseControl::SetChecked(const char* pText)
{
    const char* p = pText;
    const tLogic code = tMenuLib::ParseLogic(&p);
    // The checked bit is cleared directly instead of through SetChecked(false), so neither the old
    // store nor the select function hears of this reset.
    m_State = static_cast<uint8_t>(m_State & ~4u);
    m_Logic = static_cast<uint16_t>(m_Logic & ~0xF0u);
    DropStore(m_pCheckedValues);
    m_pCheckedVariable = nullptr;
    if (p != nullptr && *p != 0)
    {
        m_Logic = static_cast<uint16_t>(m_Logic | code << 4);
        if (Is(p, "true"))
            return SetChecked(true), true;
        if (Is(p, "false"))
            return SetChecked(false), true;
        return FindVar(p, &m_pCheckedValues, &m_pCheckedVariable) != nullptr;
    }
    if (code != LOGIC_NORMAL)
        SetChecked(true);
    return true;
}

// Works like the checked text: drop the old binding, enable the control, then apply a literal or
// bind a variable. A bound variable takes effect in the next full pass of SetTextFromData, which
// evaluates it.
bool tMLBaseControl::SetDisabled(const char* pText)
{
    const char* p = pText;
    const tLogic code = tMenuLib::ParseLogic(&p);
    DropStore(m_pDisabledValues);
    m_pDisabledVariable = nullptr;
    m_Logic = static_cast<uint16_t>(m_Logic & ~0xF00u);
    SetDisabled(false);
    if (p != nullptr && *p != 0)
    {
        m_Logic = static_cast<uint16_t>(m_Logic | code << 8);
        if (Is(p, "true"))
            SetDisabled(true);
        else if (!Is(p, "false"))
            return FindVar(p, &m_pDisabledValues, &m_pDisabledVariable) != nullptr;
        return true;
    }
    if (code != LOGIC_NORMAL)
        SetDisabled(true);
    return true;
}

// A text without a separator is a plain number and is stored directly; "3" gives state set 3. The
// return value tells whether a variable was bound, so false is also the normal result for a
// number.
bool tMLBaseControl::SetStateSet(const char* pText)
{
    m_StateSet = 0;
    DropStore(m_pSSValues);
    m_pSSVariable = nullptr;
    if (pText == nullptr)
        return false;
    const char* pSlash = std::strrchr(pText, '/');
    const char* pBack = std::strrchr(pText, '\\');
    if (pBack != nullptr && (pSlash == nullptr || pBack > pSlash))
        pSlash = pBack;
    if (pSlash == nullptr)
    {
        m_StateSet = static_cast<uint8_t>(std::atoi(pText));
        return false;
    }
    char storePath[256];
    const size_t n = static_cast<size_t>(pSlash - pText);
    if (n == 0 || n >= sizeof storePath)
        return false;
    std::memcpy(storePath, pText, n);
    storePath[n] = 0;
    tZQAsset* pAsset = tZQAssetPool::Find(storePath, 0, false);
    tMLDS* pStore = dynamic_cast<tMLDS*>(pAsset);
    tVar* pVar = pStore != nullptr ? pStore->FindVar(pSlash + 1) : nullptr;
    if (pVar == nullptr)
    {
        // Covers both an asset that is no data store and a store without the variable; either way
        // one reference was taken and must go back.
        if (pAsset != nullptr)
            pAsset->DecRef();
        return false;
    }
    m_pSSValues = pStore;
    m_pSSVariable = pVar;
    return true;
}

// ---- evaluation ------------------------------------------------------------------------------------------------

bool tMLBaseControl::GetRowValue(int32_t* pRow)
{
    for (tMLBaseControl* p = this; p != nullptr; p = p->m_pParent)
    {
        if (p->GetCtrlType() == CTRLTYPE_TABLER && p->m_pValues != nullptr)
        {
            *pRow = p->m_SelectFnValue;
            return true;
        }
    }
    return false;
}

int32_t tMLBaseControl::GetArrayIndex()
{
    switch (GetArrayIndexSource())
    {
    case ARRAYINDEX_SELECTPARAM:
        return m_SelectFnValue;
    case ARRAYINDEX_ROW:
    {
        // The control's own select value stands in when no bound row encloses it.
        int32_t row = m_SelectFnValue;
        GetRowValue(&row);
        return row;
    }
    default:
        return 0;
    }
}

// The index is written to pIndex even when it lies outside, so callers may use it only when true
// is returned. With 4 elements, 0 to 3 pass while -1 and 4 fail.
bool tMLBaseControl::ArrayIndexInRange(const tZQVars::tVar* pVar, const tMLDS* pStore, uint32_t* pIndex)
{
    const int32_t index = GetArrayIndex();
    // For an array variable, the value slot at m_DataIndex holds the element count.
    const int32_t count = pStore->GetValues()[pVar->m_DataIndex].m_Integer;
    const bool inside = index >= 0 && index < count;
    MLREPORTF(inside, ("5@QJ;Array index %d outside the %d elements of '%s' in control %s", static_cast<int>(index),
                       static_cast<int>(count), pVar->GetName() != nullptr ? pVar->GetName() : "", GetName()));
    *pIndex = static_cast<uint32_t>(index);
    return inside;
}

// Reads a variable as a condition: Logic chooses the comparison and P is its right-hand side. A
// missing variable or store gives false whatever the logic, even for LOGIC_NOT and LOGIC_TRUE.
bool tMLBaseControl::GetBoolVal(tZQVars::tVar* pVar, tMLDS* pStore, tLogic Logic, long P)
{
    if (pVar == nullptr || pStore == nullptr)
        return false;
    const tVar::tType type = pVar->GetVarType();
    const tVar::tValue* pValues = pStore->GetValues();
    if (IsString(type))
    {
        const char* pText = nullptr;
        uint32_t index = 0;
        if (type == tVar::TYPE_CONSTPSTRINGARRAY)
        {
            // An index outside the array leaves pText null, which then counts as an empty string.
            if (ArrayIndexInRange(pVar, pStore, &index))
                pText = pVar->GetString(pValues, index);
        }
        else
            pText = pVar->GetString(pValues);
        const bool empty = pText == nullptr || *pText == 0;
        if (Logic == LOGIC_TRUE)
            return true;
        // Strings know just empty and not empty: every logic other than LOGIC_NOT and LOGIC_TRUE
        // asks for a non-empty text, and P is ignored.
        return Logic == LOGIC_NOT ? empty : !empty;
    }
    if (!IsInteger(type) && type != tVar::TYPE_FLOAT)
    {
        ZQASSERT(false, "5@QJ;bool who's type is not an integer, zqfrac or string");
        return false;
    }
    if (static_cast<uint32_t>(Logic) > LOGIC_EQROW)
    {
        ZQASSERT(false, "7QJ;Invalid Logic!");
        return false;
    }
    int32_t row = 0;
    // The search up the parents is made for the two row logics alone. Without a row, "equals row"
    // is false and "differs from row" is true.
    const bool hasRow = (Logic == LOGIC_EQROW || Logic == LOGIC_NEQROW) && GetRowValue(&row);
    if (type == tVar::TYPE_FLOAT)
    {
        const float v = pVar->GetFloat(pValues);
        const float p = static_cast<float>(P);
        switch (Logic)
        {
        case LOGIC_NORMAL:
            return v != 0.0f;
        case LOGIC_NOT:
            return v == 0.0f;
        case LOGIC_LT:
            return v < p;
        case LOGIC_LE:
            return v <= p;
        case LOGIC_GT:
            return v > p;
        case LOGIC_GE:
            return v >= p;
        case LOGIC_EQ:
            return v == p;
        case LOGIC_NE:
            return v != p;
        case LOGIC_NEQROW:
            return !hasRow || static_cast<float>(row) != v;
        case LOGIC_EQROW:
            return hasRow && static_cast<float>(row) == v;
        case LOGIC_TRUE:
            return true;
        // The bit logics have no meaning for a float and give false.
        default:
            return false;
        }
    }
    int32_t v = 0;
    if (type == tVar::TYPE_INTEGERARRAY)
    {
        uint32_t index = 0;
        // An element outside the array makes the condition false for every logic, including
        // LOGIC_NOT.
        if (!ArrayIndexInRange(pVar, pStore, &index))
            return false;
        v = pVar->GetInteger(pValues, index);
    }
    else
        v = pVar->GetInteger(pValues);
    const int32_t p = static_cast<int32_t>(P);
    // For the shift logics P is a bit number taken modulo 64. With v = 6 (binary 110), P = 1 finds
    // the bit set and P = 0 finds it clear. Numbers 32 to 63 count as clear bits, because shifting
    // a 32-bit value that far is undefined in C++.
    const uint32_t shift = static_cast<uint32_t>(p) & 63u;
    const bool bit = shift < 32 && ((static_cast<uint32_t>(v) >> shift) & 1u) != 0;
    switch (Logic)
    {
    case LOGIC_NORMAL:
        return v != 0;
    case LOGIC_NOT:
        return v == 0;
    case LOGIC_LT:
        return v < p;
    case LOGIC_LE:
        return v <= p;
    case LOGIC_GT:
        return v > p;
    case LOGIC_GE:
        return v >= p;
    case LOGIC_EQ:
        return v == p;
    case LOGIC_NE:
        return v != p;
    case LOGIC_AND:
        return (v & p) != 0;
    case LOGIC_OR:
        return (v | p) != 0;
    case LOGIC_NAND:
        return (v & p) == 0;
    case LOGIC_NEQROW:
        return !hasRow || row != v;
    case LOGIC_SHIFT:
        return bit;
    case LOGIC_NSHIFT:
        return !bit;
    case LOGIC_TRUE:
        return true;
    case LOGIC_EQROW:
        return hasRow && row == v;
    }
    return false;
}

// The inverse of GetBoolVal: stores a value for which the condition yields B. Orderings, LOGIC_OR
// and LOGIC_TRUE are refused with an assertion, since no single value follows from them here.
void tMLBaseControl::SetBoolVal(tZQVars::tVar* pVar, tMLDS* pStore, tLogic Logic, bool B, long P)
{
    // A value that already gives the wanted answer is kept. With LOGIC_NORMAL and B true, a stored
    // 5 stays 5 instead of becoming 1.
    if (GetBoolVal(pVar, pStore, Logic, P) == B)
        return;
    ZQASSERTL(pVar != nullptr, ASSERT_CONDITION, "pVar");
    if (pVar == nullptr || pStore == nullptr)
        return;
    const tVar::tType type = pVar->GetVarType();
    tVar::tValue* pValues = pStore->GetValues();
    int32_t row = 0;
    const bool rowLogic = Logic == LOGIC_EQROW || Logic == LOGIC_NEQROW;
    const bool hasRow = rowLogic && GetRowValue(&row);
    if (IsInteger(type))
    {
        uint32_t index = 0;
        if (type == tVar::TYPE_INTEGERARRAY && !ArrayIndexInRange(pVar, pStore, &index))
            return;
        const int32_t v =
            type == tVar::TYPE_INTEGERARRAY ? pVar->GetInteger(pValues, index) : pVar->GetInteger(pValues);
        int32_t p = static_cast<int32_t>(P);
        if (rowLogic)
        {
            if (!hasRow)
            {
                MLREPORTF(false,
                          ("5@QJ;Logic EQROW or NEWROW used when control %s has no parent which is a tr", GetName()));
                return;
            }
            // From here on the row logics work like LOGIC_EQ and LOGIC_NE, with the row's value in
            // place of P.
            p = row;
        }
        const uint32_t shift = static_cast<uint32_t>(P) & 63u;
        // A bit number of 32 or more gives an empty mask, so the write leaves the value as it was.
        const uint32_t mask = shift < 32 ? 1u << shift : 0u;
        int32_t value = 0;
        switch (Logic)
        {
        case LOGIC_NORMAL:
            value = B ? 1 : 0;
            break;
        case LOGIC_NOT:
            value = B ? 0 : 1;
            break;
        case LOGIC_EQ:
        case LOGIC_EQROW:
            // Making the equality false needs some value other than p: 0 normally, and 1 when p
            // itself is 0. So p = 3 is cleared to 0 and p = 0 is cleared to 1.
            value = B ? p : (p == 0 ? 1 : 0);
            break;
        case LOGIC_NE:
        case LOGIC_NEQROW:
            value = B ? (p == 0 ? 1 : 0) : p;
            break;
        case LOGIC_AND:
            // Touches just the bits in p. With v = 4 and p = 3, B true stores 7, and B false on
            // that 7 gives back 4.
            value = B ? (v | p) : (v & ~p);
            break;
        case LOGIC_NAND:
            value = !B ? (v | p) : (v & ~p);
            break;
        case LOGIC_SHIFT:
            value = static_cast<int32_t>(B ? (static_cast<uint32_t>(v) | mask) : (static_cast<uint32_t>(v) & ~mask));
            break;
        case LOGIC_NSHIFT:
            value = static_cast<int32_t>(!B ? (static_cast<uint32_t>(v) | mask) : (static_cast<uint32_t>(v) & ~mask));
            break;
        default:
            ZQASSERT(false, "5@QJ;SetBoolVal does not support setting a Value with logic other than not or normal");
            return;
        }
        if (type == tVar::TYPE_INTEGERARRAY)
            pVar->SetInteger(pValues, value, index);
        else
            pVar->SetInteger(pValues, value);
        return;
    }
    if (type == tVar::TYPE_FLOAT)
    {
        float p = static_cast<float>(P);
        if (rowLogic)
        {
            if (!hasRow)
            {
                MLREPORTF(false, ("5@QJ;Logic EQROW used when control %s has no parent which is a tr", GetName()));
                return;
            }
            p = static_cast<float>(row);
        }
        // The same rules as for integers, limited to the logics that make sense without single
        // bits.
        float value = 0.0f;
        switch (Logic)
        {
        case LOGIC_NORMAL:
            value = B ? 1.0f : 0.0f;
            break;
        case LOGIC_NOT:
            value = B ? 0.0f : 1.0f;
            break;
        case LOGIC_EQ:
        case LOGIC_EQROW:
            value = B ? p : (p == 0.0f ? 1.0f : 0.0f);
            break;
        case LOGIC_NE:
        case LOGIC_NEQROW:
            value = B ? (p == 0.0f ? 1.0f : 0.0f) : p;
            break;
        default:
            ZQASSERT(false, "5@QJ;SetBoolVal does not support setting a Value with logic other than not or normal");
            return;
        }
        pVar->SetFloat(pValues, value);
        return;
    }
    if (IsString(type))
        ZQASSERT(false, "5@QJ;SetBoolVal does not support strings");
    else
        ZQASSERT(false, "5@QJ;bool who's type is not an integer, zqfrac or string");
}

// ---- visibility ------------------------------------------------------------------------------------------------

bool tMLBaseControl::GetVisibleIgnoringColumnSetCache()
{
    const tLogic code = GetVisibleLogic();
    bool result;
    if (Flag(FLAG_VISFROMCONTROL))
    {
        const tMLBaseControl* pOther = static_cast<const tMLBaseControl*>(m_pVisVariable);
        if (pOther == nullptr)
            result = false;
        else if (GetVisSelected())
            result = pOther->GetState() == MLSTATE_OVER || pOther->GetState() == MLSTATE_CLICKED;
        else
            result = pOther->GetChecked();
        // Copies the whole state byte, so the checked bit comes along with the highlight state.
        if (pOther != nullptr && GetCopyStateFromVisible())
            m_State = pOther->m_State;
        // Another control offers just a yes or no, so LOGIC_NOT is the one logic that has an
        // effect on this kind of binding.
        if (code == LOGIC_NOT)
            result = !result;
    }
    else if (m_pVisValues != nullptr)
        result = GetBoolVal(static_cast<tVar*>(m_pVisVariable), m_pVisValues, code);
    else
    {
        // Without a binding the logic alone decides: LOGIC_NE and LOGIC_NOT hide the control, all
        // others show it.
        result = code != LOGIC_NE;
        if (code == LOGIC_NOT)
            result = !result;
    }
    const bool was = Flag(FLAG_VISIBLE);
    // Unless the control was visible and stays so, its highlight is reset, so it does not reappear
    // still marked as selected. A disabled control keeps that state.
    if (!(result && was) && GetState() != MLSTATE_DISABLED)
        SetState(MLSTATE_NORMAL);
    // The condition can also be tied to the current screen; a control without a screen is then
    // hidden. This comes after the highlight reset, which looks at the condition alone.
    if (result && GetVisibleIfCurrentScreen())
    {
        tMLScreen* pScreen = GetScreen();
        result = pScreen != nullptr && tMLHistory::Get().GetCurrentScreen() == pScreen;
    }
    SetFlag(FLAG_VISIBLE, result);
    // Without a hidden transition nothing may remain to be drawn, so the fade is cut off at once.
    if (!result && m_Transition != 0 && !GetTransitionHidden())
        m_Transition = 0;
    if (result != was)
    {
        VisibilityChanged(result, false);
        // A control that appears or disappears can move others, so the screen is asked to lay
        // itself out again.
        if (tMLScreen* pScreen = GetScreen())
            pScreen->AddUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
    }
    return result || (GetTransitionHidden() && m_Transition > 0);
}

void tMLBaseControl::SetVisibleFlag(bool b)
{
    if (Flag(FLAG_VISIBLE) == b)
        return;
    SetFlag(FLAG_VISIBLE, b);
    VisibilityChanged(b, false);
}

// Starts or skips the fade for this control and then its children. m_Transition runs from 0, gone,
// to 255, fully shown. A style speed of 255 or more jumps straight to the end value; otherwise the
// start time is noted, except that an instant hide drops to 0.
void tMLBaseControl::VisibilityChanged(bool bVisible, bool bInstant)
{
    if (m_pStyle != nullptr)
    {
        if (!bInstant)
            bInstant = m_pStyle->GetResetNonVisibleTransitions();
        if (m_pStyle->GetTransitionSpeed() >= 255)
            m_Transition = bVisible ? 255 : 0;
        else if (bVisible || !bInstant)
            m_FadeStartTime = ZQSys_GetTime();
        else
            m_Transition = 0;
    }
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->VisibilityChanged(bVisible && p->GetVisible(), bInstant);
}

// ---- checked and radio groups ----------------------------------------------------------------------------------

bool tMLBaseControl::SetChecked(bool B)
{
    if (GetChecked() == B)
        return true;
    // The early return above guarantees that the bit differs from B, so flipping it is the same as
    // setting it.
    m_State = static_cast<uint8_t>(m_State ^ 4u);
    if (m_pCheckedVariable != nullptr)
        SetBoolVal(m_pCheckedVariable, m_pCheckedValues, GetCheckedLogic(), B, m_SelectFnValue);
    CallSelectFn(this, ACTION_CHECKED, -1);
    if (tMLScreen* pScreen = GetScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
    return true;
}

// For changes that come from the store itself: the select function is called, but nothing is
// written back.
void tMLBaseControl::SetCheckedWithoutDS(bool B)
{
    if (GetChecked() == B)
        return;
    m_State = static_cast<uint8_t>(m_State ^ 4u);
    CallSelectFn(this, ACTION_CHECKED, -1);
}

// Brings the checked bit in line with the bound variable; an unbound control keeps its own state.
void tMLBaseControl::UpdateChecked()
{
    if (m_pCheckedVariable == nullptr)
        return;
    const bool b = GetBoolVal(m_pCheckedVariable, m_pCheckedValues, GetCheckedLogic());
    if (b != GetChecked())
        SetCheckedWithoutDS(b);
}

// A control outside a radio group toggles. Inside one it can only be switched on, and the rest of
// the group is cleared beforehand.
void tMLBaseControl::Check()
{
    if (!GetCheckable())
        return;
    if (m_RadioGroup != 0)
    {
        // The walk starts at the root and reaches this control too, so it must come before
        // SetChecked(true); the other order could clear the new choice again.
        GetRoot()->UnCheckRecursive(m_RadioGroup, this);
        SetChecked(true);
    }
    else
        SetChecked(!GetChecked());
}

void tMLBaseControl::UnCheckRecursive(long Group, tMLBaseControl* pChecking)
{
    if (m_RadioGroup == Group)
    {
        // Controls sharing variable, store and logic with the one being checked are left alone.
        // Unchecking them would write an interim value into the shared variable; the single write
        // that follows settles it, and their own bits follow in UpdateChecked.
        const bool sameBinding = pChecking != nullptr && m_pCheckedVariable != nullptr &&
                                 m_pCheckedVariable == pChecking->m_pCheckedVariable &&
                                 m_pCheckedValues == pChecking->m_pCheckedValues &&
                                 GetCheckedLogic() == pChecking->GetCheckedLogic();
        if (!sameBinding)
            SetChecked(false);
    }
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->UnCheckRecursive(Group, pChecking);
}

// Enabling ends the disabled state and leaves a highlighted control as it is.
void tMLBaseControl::SetDisabled(bool b)
{
    if (!b)
    {
        if (GetState() == MLSTATE_DISABLED)
            SetState(MLSTATE_NORMAL);
        return;
    }
    if (GetState() == MLSTATE_DISABLED)
        return;
    // The highlight has to leave the control before it is disabled. m_State also holds the checked
    // bit, so a control that is just checked takes this path too.
    if (m_State != 0)
        MoveHighlightsOff();
    SetState(MLSTATE_DISABLED);
}

// ---- refresh ---------------------------------------------------------------------------------------------------

void tMLBaseControl::SetTextFromData(bool bForce)
{
    if (TakeTextOutOfDate())
        bForce = true;
    if (!bForce && !GetUpdateTextPerFrame())
    {
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            if (p->GetVisible())
                p->SetTextFromData(false);
            else
                p->SetFlag(FLAG_TEXTOUTOFDATE, true);
        }
        return;
    }
    if (m_pSSVariable != nullptr && m_pSSValues != nullptr && IsInteger(m_pSSVariable->GetVarType()))
    {
        uint32_t index = 0;
        // The bound value is cut to 8 bits. With an array index outside the range the old state
        // set stays in use.
        if (m_pSSVariable->GetVarType() == tVar::TYPE_INTEGER)
            m_StateSet = static_cast<uint8_t>(m_pSSVariable->GetInteger(m_pSSValues->GetValues()));
        else if (ArrayIndexInRange(m_pSSVariable, m_pSSValues, &index))
            m_StateSet = static_cast<uint8_t>(m_pSSVariable->GetInteger(m_pSSValues->GetValues(), index));
    }
    UpdateChecked();
    // A bound condition takes precedence; the shortcut rule applies just to controls without one.
    if (m_pDisabledVariable != nullptr)
        SetDisabled(GetBoolVal(m_pDisabledVariable, m_pDisabledValues, GetDisabledLogic()));
    else if (m_pStyle != nullptr && m_pStyle->GetShortCut() != tMLStyle::SHORTCUT_NONE &&
             m_pStyle->GetShortCutAction() > tMLStyle::SHORTCUTACTION_AREA)
        SetDisabled(m_pStyle->GetShortCutDistance() < tMLScreen::GetNumberOfMenusOpenAbove());
    bool changed = false;
    if (m_DataType != NO_DATA_TYPE)
    {
        const long space = tMLDataType::GetMinSpaceRequired(m_DataType);
        if (m_pData == nullptr && space != 0)
        {
            EnsureDataLargeEnough(space, -1, true, true);
            // A negative size asks for the wide variant, whose data starts one byte after the
            // leading 0.
            if (m_pData != nullptr)
                InitDataTypeMemory(m_DataType, GetText() + (space < 0 ? 1 : 0));
        }
        if (tMLDataType* pType = tMLDataType::GetDataType(m_DataType))
            changed = pType->UpdateText(this);
    }
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
    {
        // In a full pass each child's condition is evaluated and cached anew before deciding
        // whether to refresh it.
        if (p->GetVisibleSetCache())
            p->SetTextFromData(true);
        else
            p->SetFlag(FLAG_TEXTOUTOFDATE, true);
    }
    // A changed text can have another size, so the positions are worked out again.
    if (changed)
        if (tMLScreen* pScreen = tMLScreen::GetUpdateTextAndPositionScreen())
            pScreen->AddUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
}

// Shows the entry of the menu this control opens: the one for the bound integer, or the menu's own
// current one when no integer is bound. Returns whether the text changed, which tells the caller
// if a new layout is needed.
bool tMLBaseControl::SetTextFromMenu()
{
    tMLBaseControl* pMenu = OpensAMenu();
    ZQASSERT(pMenu != nullptr, "menu data type can only be used with controls that open a menu");
    const char* pEntry = nullptr;
    if (pMenu != nullptr && pMenu->GetCtrlType() == CTRLTYPE_MENU)
    {
        const bool bound = m_pVariable != nullptr && m_pValues != nullptr && IsInteger(m_pVariable->GetVarType());
        tMLMenu* pTheMenu = static_cast<tMLMenu*>(pMenu);
        pEntry =
            bound ? pTheMenu->GetMenuEnum(m_pVariable->GetInteger(m_pValues->GetValues())) : pTheMenu->GetMenuEnum();
    }
    // Without a menu or an entry the text is emptied.
    if (pEntry == nullptr)
    {
        const bool changed = GetText() != nullptr && GetText()[0] != 0;
        if (changed)
            GetText()[0] = 0;
        return changed;
    }
    const long length = static_cast<long>(std::strlen(pEntry));
    EnsureDataLargeEnough(length + 1, -1, false, true);
    // The block may not have grown, so the room is checked again before copying. An entry of 4
    // characters needs at least 5 bytes for its closing 0.
    if (m_pData == nullptr || MainPartBytes(GetMainSize()) <= length)
        return false;
    return CompareAndCopy(GetText(), pEntry) != 0;
}

// ---- text block ------------------------------------------------------------------------------------------------

int32_t tMLBaseControl::GetMainSize() const
{
    if (m_pData == nullptr)
        return 0;
    int16_t size;
    std::memcpy(&size, m_pData, 2);
    return size;
}

int32_t tMLBaseControl::GetSubSize() const
{
    if (m_pData == nullptr)
        return 0;
    uint16_t size;
    std::memcpy(&size, m_pData + 2, 2);
    return size;
}

char* tMLBaseControl::GetText() const
{
    return m_pData != nullptr ? m_pData + 4 : nullptr;
}

// The sub text's place depends on the main size: with a stored main size of -20 it starts at byte
// 4 + 21 = 25. A block without a sub part gives null.
char* tMLBaseControl::GetSubText() const
{
    if (m_pData == nullptr || GetSubSize() == 0)
        return nullptr;
    return m_pData + 4 + MainPartBytes(GetMainSize());
}

// Makes the text block hold at least the given sizes; apart from 0 and 0, which frees it, it never
// shrinks. A SubSize of -1 means no demand on the sub part. Growing moves the block, so pointers
// from GetText or GetSubText must be fetched again afterwards.
void tMLBaseControl::EnsureDataLargeEnough(long MainSize, long SubSize, bool bKeepMain, bool bKeepSub)
{
    tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS();
    // The global tooltip may point into this block. That has to be found out before the block is
    // released, so that the pointer can be moved along or cleared.
    const bool toolTipIsOurs = pGlobal != nullptr && pGlobal->GetToolTip() == GetSubText();
    if (MainSize == 0 && SubSize == 0)
    {
        tZODov::Release(m_pData);
        m_pData = nullptr;
        if (toolTipIsOurs)
            pGlobal->SetToolTip(nullptr);
        return;
    }
    // The header keeps a signed 16-bit main size and an unsigned 16-bit sub size: larger texts cannot be held.
    const bool fits = MainSize >= -32767 && MainSize <= 32767 && SubSize >= -1 && SubSize <= 65535;
    ZQASSERTF(fits, ("7QJ;Text of %ld + %ld bytes too large for control %s", MainSize, SubSize, GetName()));
    if (!fits)
        return;
    int32_t mainSize = MainSize == 0 ? 1 : static_cast<int32_t>(MainSize);
    int32_t subSize = static_cast<int32_t>(SubSize);
    if (m_pData != nullptr)
    {
        const int32_t oldMain = GetMainSize();
        const int32_t oldSub = GetSubSize();
        // Sizes are compared in bytes, so a wide part of -20 (21 bytes) satisfies a request for
        // 21. If just the sub part is too small, the main part keeps its old size and variant.
        if (MainPartBytes(oldMain) >= MainPartBytes(mainSize))
        {
            if (oldSub >= subSize)
                return;
            mainSize = oldMain;
        }
        else if (oldSub > subSize)
            subSize = oldSub;
    }
    if (subSize < 0)
        subSize = 0;
    const int32_t mainBytes = MainPartBytes(mainSize);
    // For example, a main size of -20 with a sub size of 10 needs 21 + 10 + 4 = 35 bytes.
    const int32_t total = mainBytes + subSize + 4;
    char* pNew = static_cast<char*>(tZODov::Claim(total, tZODov::NORMAL, __LINE__, GetName()));
    // When no memory is available the old block stays in place, which is why callers check the
    // sizes again before they copy.
    if (pNew == nullptr)
        return;
    const int16_t mainField = static_cast<int16_t>(mainSize);
    const uint16_t subField = static_cast<uint16_t>(subSize);
    std::memcpy(pNew, &mainField, 2);
    std::memcpy(pNew + 2, &subField, 2);
    // Both parts start out as empty strings; the wide variant needs a second 0 after its leading
    // byte.
    pNew[4] = 0;
    if (mainSize < 0)
        pNew[5] = 0;
    if (subSize > 0)
        pNew[4 + mainBytes] = 0;
    if (m_pData != nullptr)
    {
        const int32_t oldMainBytes = MainPartBytes(GetMainSize());
        if (bKeepMain)
        {
            const int32_t n = oldMainBytes < mainBytes ? oldMainBytes : mainBytes;
            std::memcpy(pNew + 4, m_pData + 4, static_cast<size_t>(n));
        }
        const int32_t oldSub = GetSubSize();
        if (bKeepSub && oldSub > 0 && subSize > 0)
        {
            const int32_t n = oldSub < subSize ? oldSub : subSize;
            std::memcpy(pNew + 4 + mainBytes, m_pData + 4 + oldMainBytes, static_cast<size_t>(n));
            // The copied sub text may have been cut short, so its last byte is forced to 0.
            pNew[4 + mainBytes + subSize - 1] = 0;
        }
    }
    tZODov::Release(m_pData);
    m_pData = pNew;
    if (toolTipIsOurs)
        pGlobal->SetToolTip(GetSubText());
}

// Skips the common beginning and copies from the first difference on. Returns 0 when the texts
// were equal and 1 when pDst was changed. There is no length check, so pDst must have room for all
// of pSrc and its closing 0.
long tMLBaseControl::CompareAndCopy(char* pDst, const char* pSrc)
{
    while (*pDst == *pSrc)
    {
        if (*pSrc == 0)
            return 0;
        ++pDst;
        ++pSrc;
    }
    while ((*pDst++ = *pSrc++) != 0)
    {
    }
    return 1;
}

// Makes and initialises the memory the type needs before the type becomes active. A type that
// needs no space leaves the block as it is.
void tMLBaseControl::SetDataType(long Type)
{
    if (Type != NO_DATA_TYPE)
    {
        const long space = tMLDataType::GetMinSpaceRequired(Type);
        if (space != 0)
        {
            EnsureDataLargeEnough(space, -1, true, true);
            if (m_pData != nullptr)
                InitDataTypeMemory(Type, GetText() + (space < 0 ? 1 : 0));
        }
    }
    m_DataType = static_cast<uint8_t>(Type);
}

// Remembers the text number and, if bCopy is set, copies the text into the block. The old main
// text is not carried over, since it is overwritten, while the sub text survives a move.
void tMLBaseControl::SetMainTextID(uint16_t ID, bool bCopy)
{
    m_TextID = ID;
    if (!bCopy || ID == NO_TEXT_ID)
        return;
    const tZQText* pTable = GetUsesTRCText() ? tMLScreen::GetTRCText() : tMLScreen::GetMainText();
    const char* pText = pTable != nullptr ? pTable->MessageLookUp(static_cast<int32_t>(ID)) : nullptr;
    if (pText == nullptr)
        return;
    const long length = static_cast<long>(std::strlen(pText));
    EnsureDataLargeEnough(length + 1, GetSubSize(), false, true);
    // The copy includes the closing 0, so the main part must be strictly larger than the length.
    if (m_pData != nullptr && MainPartBytes(GetMainSize()) > length)
        std::memcpy(GetText(), pText, static_cast<size_t>(length) + 1);
}

void tMLBaseControl::SetSubTextID(uint16_t ID, bool bCopy)
{
    m_SubTextID = ID;
    if (!bCopy || ID == NO_TEXT_ID)
        return;
    const tZQText* pTable = GetUsesTRCText() ? tMLScreen::GetTRCText() : tMLScreen::GetMainText();
    const char* pText = pTable != nullptr ? pTable->MessageLookUp(static_cast<int32_t>(ID)) : nullptr;
    if (pText == nullptr)
        return;
    const long length = static_cast<long>(std::strlen(pText));
    // Asks for the main part at its present size so that it is kept unchanged; without a block, a
    // single byte serves as an empty main text.
    EnsureDataLargeEnough(m_pData != nullptr ? GetMainSize() : 1, length + 1, true, false);
    if (GetSubText() != nullptr && GetSubSize() > length)
        std::memcpy(GetSubText(), pText, static_cast<size_t>(length) + 1);
}

// ---- the view a display data type has of the control -------------------------------------------------------

const tZQVars::tVar* tMLBaseControl::GetDataVar() const
{
    return m_pValues != nullptr ? m_pVariable : nullptr;
}

const tZQVars::tVar::tValue* tMLBaseControl::GetDataValues() const
{
    return m_pVariable != nullptr && m_pValues != nullptr ? m_pValues->GetValues() : nullptr;
}

long tMLBaseControl::GetDataArrayIndex() const
{
    return const_cast<tMLBaseControl*>(this)->GetArrayIndex();
}

// Returns the data type's working memory, which lies in the main part of the text block. The
// pointer is valid until the block grows; null means no block could be made.
char* tMLBaseControl::GetDataTypeMemory()
{
    const long space = tMLDataType::GetMinSpaceRequired(m_DataType);
    if (m_pData == nullptr)
    {
        // The type's memory is made when first asked for (a type set before any text block existed).
        EnsureDataLargeEnough(space == 0 ? 1 : space, -1, true, true);
        if (m_pData == nullptr)
            return nullptr;
        InitDataTypeMemory(m_DataType, GetText() + (space < 0 ? 1 : 0));
    }
    return GetText() + (space < 0 ? 1 : 0);
}

// The returned pointer replaces earlier ones, as the block may have moved. If it could not grow,
// the old and smaller block is returned, or null if there was none.
char* tMLBaseControl::ReserveText(long Size, bool KeepText)
{
    EnsureDataLargeEnough(Size, -1, KeepText, true);
    return GetText();
}

// Extra characters needed while text is being edited: the edit length plus the caret's name.
// Without an edit length it is 0.
long tMLBaseControl::GetEditExtra() const
{
    return m_EditLength != 0 ? m_EditLength + tMLKeyboard::CaretNameLength() : 0;
}

bool tMLBaseControl::GetHideWhenTextChanges() const
{
    return m_pStyle != nullptr && m_pStyle->GetHideWhenTextChanges();
}

// The request goes to the screen whose text and positions are being updated, and has no effect
// when there is none.
void tMLBaseControl::RequestTextUpdateNextFrame()
{
    if (tMLScreen* pScreen = tMLScreen::GetUpdateTextAndPositionScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
}
