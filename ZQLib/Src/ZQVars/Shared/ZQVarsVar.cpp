// The operations of one variable on a value block.
#include "ZQDebug/ZQDebug.h"
#include "ZQVars/Shared/ZQVarsInternal.h"
#include "ZQVars/Shared/ZQVarsText.h"

#include <cstring>

using namespace ZQVarsInternal;

// Indexed by tType, so the rows must keep the order of the enumeration. The first number is the
// value's size in 32-bit words; -1 marks a type whose length is stored with the value, as a count
// word followed by that many words.
const tVar::tTypeSize tVar::TypeSizes[TYPE_NUMOF] = {
    {0, 0},  // TYPE_INVALID
    {1, 1},  // TYPE_CONSTPSTRING
    {1, 1},  // TYPE_INTEGER
    {1, 1},  // TYPE_FLOAT
    {2, 2},  // TYPE_VECTOR2
    {3, 4},  // TYPE_VECTOR3
    {4, 4},  // TYPE_VECTOR4
    {4, 4},  // TYPE_MATRIX22
    {9, 4},  // TYPE_MATRIX33
    {12, 4}, // TYPE_MATRIX43
    {16, 4}, // TYPE_MATRIX44
    {-1, 1}, // TYPE_DATA
    {-1, 1}, // TYPE_INTEGERARRAY
    {-1, 1}, // TYPE_CONSTPSTRINGARRAY
    {4, 1},  // TYPE_ZQ2DBOX
    {1, 1},  // TYPE_STRING
};

namespace
{
[[maybe_unused]] const char* NameOf(const tVar& Var)
{
    return Var.m_pName != nullptr ? Var.m_pName : "NULL";
}

// A text fit to be printed in a report: a pointer that cannot be text is not followed.
[[maybe_unused]] const char* Printable(const char* pText)
{
    if (pText == nullptr)
        return "NULL";
    return reinterpret_cast<uintptr_t>(pText) < 200 ? "?" : pText;
}

// The count word of an array variable; a negative count (a damaged block) counts as empty.
uint32_t Count(const tVar& Var, const tValue* pValues)
{
    const int32_t count = pValues[Var.m_DataIndex].m_Integer;
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
}

// The element Index of an array variable, or null when it lies outside the array.
template <typename V> V* Element(const tVar& Var, V* pValues, uint32_t Index)
{
    // With m_DataIndex 10 and a count of 3, index 2 gives word 13 and index 3 gives null. An empty
    // or negative count gives null for every index.
    const bool inside = Index < Count(Var, pValues);
    ZQASSERT(inside, "8;Array index out of bounds");
    return inside ? &pValues[Var.m_DataIndex + 1 + Index] : nullptr;
}

// A single word the value may be read or written as: not for a type of no size, and never a text handle's word
// through a non-text operation (it would lose or forge a reference).
bool PlainWord(const tVar& Var)
{
    const tVar::tType type = Var.GetVarType();
    return tVar::TypeSizes[type].Size != 0 && !HoldsText(type);
}

// The word takes over the reference that came with NewHandle, so the caller must not release it
// afterwards. Passing 0 empties the word.
void ReplaceHandle(tValue* pWord, uint32_t NewHandle)
{
    const uint32_t old = pWord->m_Handle;
    pWord->m_Handle = NewHandle;
    ZQVarsText::Release(old);
}

void CheckWrite(const tVar& Var)
{
    ZQASSERT(!(Var.GetFlags() & tZQVars::VARFLAG_READONLY), "8;Variable is read only");
}

// Used only inside assertion arguments, where the flag makes a setter report the variable's name
// and the value being written.
[[maybe_unused]] bool WriteBreak(const tVar& Var)
{
    return (Var.GetFlags() & tZQVars::VARFLAG_WRITEBREAK) != 0;
}
} // namespace

namespace ZQVarsInternal
{
// An array with a count of 3 takes 4 words and an empty one takes 1. The count is read from the
// block, so it must be in place before this is called.
int32_t SlotWords(const tVar& Var, const tValue* pValues)
{
    const tVar::tType type = Var.GetVarType();
    if (IsVariableSize(type))
        return static_cast<int32_t>(Count(Var, pValues)) + 1;
    return tVar::TypeSizes[type].Size;
}

void ReleaseText(const tVar& Var, tValue* pValues)
{
    const tVar::tType type = Var.GetVarType();
    if (!HoldsText(type))
        return;
    tValue* slot = &pValues[Var.m_DataIndex];
    if (type == tVar::TYPE_CONSTPSTRINGARRAY)
    {
        // The elements start at slot[1]. The count in slot[0] is left alone, so the array keeps
        // its length with empty texts, and a second call finds only zero handles and releases
        // nothing.
        const uint32_t count = Count(Var, pValues);
        for (uint32_t i = 1; i <= count; ++i)
            ReplaceHandle(&slot[i], 0);
    }
    else
    {
        ReplaceHandle(slot, 0);
    }
}

// Call this once for each raw copy of the words. A second call would take references that no word
// owns, and those texts would never be released.
void TakeText(const tVar& Var, tValue* pValues)
{
    const tVar::tType type = Var.GetVarType();
    if (!HoldsText(type))
        return;
    tValue* slot = &pValues[Var.m_DataIndex];
    const uint32_t first = type == tVar::TYPE_CONSTPSTRINGARRAY ? 1 : 0;
    const uint32_t last = type == tVar::TYPE_CONSTPSTRINGARRAY ? Count(Var, pValues) : 0;
    // The upper bound is inclusive. A single text runs once with i = 0, an array of 3 runs from 1
    // to 3, and an empty array has first 1 and last 0 and does not run.
    for (uint32_t i = first; i <= last; ++i)
    {
        if (!ZQVarsText::AddRef(slot[i].m_Handle))
            slot[i].m_Handle = 0;
    }
}
} // namespace ZQVarsInternal

int32_t tVar::GetInteger(const tValue* pValues) const
{
    if (GetVarType() == TYPE_INTEGERARRAY)
    {
        // Without an index an array stands for its first element, and an empty array reads as 0.
        const tValue* e = Element(*this, pValues, 0);
        return e != nullptr ? e->m_Integer : 0;
    }
    ZQASSERT(GetVarType() == TYPE_INTEGER, "8;Not an integer");
    return TypeSizes[GetVarType()].Size != 0 ? pValues[m_DataIndex].m_Integer : 0;
}

int32_t tVar::GetInteger(const tValue* pValues, uint32_t Index) const
{
    ZQASSERT(GetVarType() == TYPE_INTEGERARRAY, "8;Not an integer array");
    if (GetVarType() != TYPE_INTEGERARRAY)
        return 0;
    const tValue* e = Element(*this, pValues, Index);
    return e != nullptr ? e->m_Integer : 0;
}

float tVar::GetFloat(const tValue* pValues) const
{
    ZQASSERT(GetVarType() == TYPE_FLOAT, "8;Not a float");
    // If execution goes on after a failed assertion, text types and types of no size give 0, while
    // other types give their first word read through m_Float.
    return PlainWord(*this) ? pValues[m_DataIndex].m_Float : 0.0f;
}

// The pointer belongs to the text table. For a TYPE_STRING variable it can be freed as soon as the
// word's reference goes, for instance on the next SetString, so it should not be kept across
// writes.
const char* tVar::GetString(const tValue* pValues) const
{
    const tType type = GetVarType();
    if (type == TYPE_CONSTPSTRINGARRAY)
    {
        const tValue* e = Element(*this, pValues, 0);
        return e != nullptr ? ZQVarsText::Get(e->m_Handle) : nullptr;
    }
    const bool text = type == TYPE_CONSTPSTRING || type == TYPE_STRING;
    ZQASSERT(text, "8;Not a string");
    return text ? ZQVarsText::Get(pValues[m_DataIndex].m_Handle) : nullptr;
}

const char* tVar::GetString(const tValue* pValues, uint32_t Index) const
{
    ZQASSERT(GetVarType() == TYPE_CONSTPSTRINGARRAY, "8;Not a string array");
    if (GetVarType() != TYPE_CONSTPSTRINGARRAY)
        return nullptr;
    const tValue* e = Element(*this, pValues, Index);
    return e != nullptr ? ZQVarsText::Get(e->m_Handle) : nullptr;
}

// Returns a view of the block's own words rather than a copy: a change made through it changes the
// variable, and the pointer is good only as long as the block.
tZQ2DBox* tVar::GetZQ2DBox(tValue* pValues) const
{
    ZQASSERT(GetVarType() == TYPE_ZQ2DBOX, "8;Not a tZQ2DBox");
    if (GetVarType() != TYPE_ZQ2DBOX)
        return nullptr;
    return reinterpret_cast<tZQ2DBox*>(&pValues[m_DataIndex]);
}

// No conversion is needed here because LoadValue has already turned the file's matrix into an
// msmatrix. For another type the caller's matrix is left untouched.
void tVar::GetMSMatrix(msmatrix* pmMatrix, const tValue* pValues) const
{
    ZQASSERT(GetVarType() == TYPE_MATRIX44, "8;Not a mat44");
    if (GetVarType() == TYPE_MATRIX44)
        std::memcpy(pmMatrix, &pValues[m_DataIndex], sizeof(msmatrix));
}

zqvector tVar::GetZQVector(const tValue* pValues) const
{
    ZQASSERT(GetVarType() == TYPE_VECTOR4, "8;Not a vec4");
    if (GetVarType() != TYPE_VECTOR4)
        return zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    const tValue* v = &pValues[m_DataIndex];
    return zqvector(v[0].m_Float, v[1].m_Float, v[2].m_Float, v[3].m_Float);
}

void tVar::SetInteger(tValue* pValues, int32_t Value) const
{
    if (GetVarType() == TYPE_INTEGERARRAY)
    {
        // Handed on before the checks below, so that they run once, in the indexed form.
        SetInteger(pValues, Value, 0);
        return;
    }
    CheckWrite(*this);
    ZQASSERTF(!WriteBreak(*this), ("7;WRITE to '%s' BREAKPOINT hit. Writing '%d'", NameOf(*this), Value));
    ZQASSERT(GetVarType() == TYPE_INTEGER, "8;Expected 'Integer'");
    if (PlainWord(*this))
        pValues[m_DataIndex].m_Integer = Value;
}

void tVar::SetInteger(tValue* pValues, int32_t Value, uint32_t Index) const
{
    CheckWrite(*this);
    ZQASSERTF(!WriteBreak(*this), ("7;WRITE to '%s' BREAKPOINT hit. Writing '%d'", NameOf(*this), Value));
    ZQASSERT(GetVarType() == TYPE_INTEGERARRAY, "8;Expected 'Integer Array'");
    if (GetVarType() != TYPE_INTEGERARRAY)
        return;
    // An index outside the array writes nothing. Setters do not alter the count word, so an array
    // cannot grow here.
    if (tValue* e = Element(*this, pValues, Index))
        e->m_Integer = Value;
}

void tVar::SetFloat(tValue* pValues, float f) const
{
    CheckWrite(*this);
    ZQASSERTF(!WriteBreak(*this), ("7;WRITE to '%s' BREAKPOINT hit. Writing '%f'", NameOf(*this), f));
    ZQASSERT(GetVarType() == TYPE_FLOAT, "8;Expected 'Float'");
    if (PlainWord(*this))
        pValues[m_DataIndex].m_Float = f;
}

void tVar::SetString(tValue* pValues, const char* pValue, uint32_t Index) const
{
    CheckWrite(*this);
    ZQASSERTF(!WriteBreak(*this), ("7;WRITE to '%s' BREAKPOINT hit. Writing '%s'", NameOf(*this), Printable(pValue)));
    ZQASSERT(GetVarType() == TYPE_CONSTPSTRINGARRAY, "8;Expected 'String Array'");
    if (GetVarType() != TYPE_CONSTPSTRINGARRAY)
        return;
    // Refer is reached only when the element exists; a handle taken for an index out of range
    // would have no word to own it. The text is not copied and must outlive its use.
    if (tValue* e = Element(*this, pValues, Index))
        ReplaceHandle(e, ZQVarsText::Refer(pValue));
}

void tVar::SetString(tValue* pValues, const char* pValue) const
{
    // Null is a valid value and ends as handle 0, so only non-null addresses below 200 are
    // reported.
    if (pValue != nullptr && reinterpret_cast<uintptr_t>(pValue) < 200)
    {
        ZQDebug_Printf("Trying to set string pointer to %08x\n",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(pValue)));
        ZQDebug_Break();
    }
    ZQASSERTL(!(GetFlags() & tZQVars::VARFLAG_READONLY), ASSERT_FATAL, "Variable is read only");
    ZQASSERTF(!WriteBreak(*this), ("7;WRITE to '%s' BREAKPOINT hit. Writing '%s'", NameOf(*this), Printable(pValue)));

    const tType type = GetVarType();
    if (type == TYPE_CONSTPSTRINGARRAY)
    {
        if (tValue* e = Element(*this, pValues, 0))
            ReplaceHandle(e, ZQVarsText::Refer(pValue));
        return;
    }
    const bool text = type == TYPE_CONSTPSTRING || type == TYPE_STRING;
    ZQASSERTL(text, ASSERT_FATAL, "Expected 'String'");
    if (!text)
        return;
    // The new text is taken before the old one goes, so a value set from its own text survives.
    const uint32_t handle = type == TYPE_STRING ? ZQVarsText::Copy(pValue) : ZQVarsText::Refer(pValue);
    // Copy gives 0 when the memory cannot be claimed, and the variable then ends up empty instead
    // of keeping its old text.
    ReplaceHandle(&pValues[m_DataIndex], handle);
}

void tVar::SetMSMatrix(tValue* pValues, const msmatrix* pValue) const
{
    CheckWrite(*this);
    ZQASSERTF(!WriteBreak(*this), ("7;WRITE to '%s' BREAKPOINT hit. Writing 'msmatrix'", NameOf(*this)));
    ZQASSERT(GetVarType() == TYPE_MATRIX44, "8;Expected 'msmatrix'");
    if (GetVarType() == TYPE_MATRIX44)
        std::memcpy(&pValues[m_DataIndex], pValue, sizeof(msmatrix));
}

// Fills the variable's slot from the file and returns the words it occupies, or 0 on failure. The
// slot must already hold valid words, since its old text handles are released first. A size that
// is refused leaves the old value in place; a later failure leaves the slot zeroed. MaxWords must
// not exceed the room in the block from m_DataIndex on.
int32_t tVar::LoadValue(tZQVarsReader& File, tValue* pValues, const char* pExtraData, int32_t ExtraBytes,
                        int32_t MaxWords) const
{
    const tType type = GetVarType();
    int32_t words = TypeSizes[type].Size;
    // A variable-size value is preceded in the file by its total length in words, count word
    // included. An array of 3 is stored as 4, 3 and then its three elements.
    if (words < 0 && !File.Get32(&words))
        return 0;
    // A fixed type of no size reads nothing; a variable value has at least its count word.
    if (words < 1 || words > MaxWords)
        return 0;

    // Whatever text the slot held (an inherited value copied from the parent) is let go first.
    ReleaseText(*this, pValues);
    tValue* slot = &pValues[m_DataIndex];
    // This has to follow ReleaseText, which needs the old count and the old handles to know what
    // to let go.
    std::memset(slot, 0, sizeof(tValue) * static_cast<size_t>(words));
    // The two lengths must agree: a total of 4 requires a count of 3. Otherwise later reads, which
    // trust the count word, could run past the words loaded here.
    if (!File.Get32s(reinterpret_cast<int32_t*>(slot), words) ||
        (IsVariableSize(type) && slot[0].m_Integer != words - 1))
    {
        // For text types these words are still file offsets, so they are wiped directly. Going
        // through ReplaceHandle would release texts that belong to other words.
        std::memset(slot, 0, sizeof(tValue) * static_cast<size_t>(words));
        return 0;
    }

    // Only types whose file form differs from their form in memory need work here; the others are
    // complete as read.
    switch (type)
    {
    case TYPE_CONSTPSTRING:
    case TYPE_CONSTPSTRINGARRAY:
    {
        // Offsets into the record's string pool become handles to the text there.
        const int32_t first = type == TYPE_CONSTPSTRINGARRAY ? 1 : 0;
        // This bound is exclusive: an array of 3 has 4 words and converts slots 1 to 3, while a
        // single text converts slot 0.
        const int32_t end = type == TYPE_CONSTPSTRINGARRAY ? words : 1;
        for (int32_t i = first; i < end; ++i)
        {
            const int32_t offset = slot[i].m_Integer;
            // With 20 extra bytes, offsets 0 to 19 are accepted, and one offset of -1 or 20
            // refuses the whole value.
            if (offset < 0 || offset >= ExtraBytes)
            {
                // The words before this one hold handles already, the rest still offsets.
                for (int32_t j = first; j < i; ++j)
                    ReplaceHandle(&slot[j], 0);
                // Clears the count and the offsets not yet converted, so that a later ReleaseText
                // does not take an offset for a handle.
                std::memset(slot, 0, sizeof(tValue) * static_cast<size_t>(words));
                return 0;
            }
            // The handle points into the pool itself, so the pool must stay in memory while the
            // variable or any copy of it is in use.
            slot[i].m_Handle = ZQVarsText::Refer(pExtraData + offset);
        }
        break;
    }
    case TYPE_STRING:
        // A word from a file is no text the store owns: the variable starts empty.
        slot[0].m_Handle = 0;
        break;
    case TYPE_MATRIX44:
    {
        // The file holds a zqmatrix, while GetMSMatrix and SetMSMatrix work on an msmatrix.
        // Converting between two locals keeps source and result from overlapping in the slot.
        zqmatrix zq;
        std::memcpy(&zq, slot, sizeof zq);
        msmatrix ms;
        ZQMatrix_ZQToMS(&ms, &zq);
        std::memcpy(slot, &ms, sizeof ms);
        break;
    }
    default:
        break;
    }
    // Includes the count word but not the length word that precedes it in the file, so an array of
    // 3 returns 4.
    return words;
}
