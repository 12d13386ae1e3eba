/*
 * Turns the variables of a data store into what a control shows: a text, or for some types a
 * requested size. Each type is a static object that enters itself into a registry while it is
 * constructed, and controls refer to it by its index there. An update reads the variable, compares
 * it with the value cached in the control's data type memory and, if it differs, formats it and
 * passes it to ChangeText or a size setter. A pending text change overrides that comparison, so a
 * text held back during a fade is written later. The sort methods give tables a key and tell them
 * how to compare it.
 */
#include "MenuLib/MLDataType.h"
#include "MenuLib/Shared/MLReport.h"
#include "MenuLib/Shared/MLVarText.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQText/ZQFontEncode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using tType = tZQVars::tVar::tType;

// ---- registry --------------------------------------------------------------------------------------------------

// Filled while the program's static objects are built, before the engine heap exists: the list lives in the host
// allocator and is never released.
tMLDataType** tMLDataType::m_pDataTypes = nullptr;
// These start as constants, so they are set before the first type's constructor runs, in whatever
// order the source files are initialised.
long tMLDataType::m_NumDataTypes = 0;
long tMLDataType::m_MaxDataTypes = 0;

// Appends the object and so fixes its index. Entries are not moved or removed, so an index stays
// valid once it has been found.
tMLDataType::tMLDataType(const char* pName, long MinSpaceRequired)
    : m_pName(pName), m_MinSpaceRequired(MinSpaceRequired)
{
    if (m_NumDataTypes == m_MaxDataTypes)
    {
        const long capacity = m_MaxDataTypes + 32;
        auto** grown = static_cast<tMLDataType**>(std::calloc(static_cast<size_t>(capacity), sizeof(tMLDataType*)));
        // Without memory the type stays unregistered; the old list is still intact, and Find will
        // not know the new name.
        if (!grown)
            return;
        if (m_pDataTypes)
            std::memcpy(grown, m_pDataTypes, sizeof(tMLDataType*) * static_cast<size_t>(m_NumDataTypes));
        std::free(m_pDataTypes);
        m_pDataTypes = grown;
        m_MaxDataTypes = capacity;
    }
    m_pDataTypes[m_NumDataTypes++] = this;
}

// Ignores case, and the first type registered under a name wins. NOTYPE is not a valid index, and
// GetDataType rejects values outside the list.
long tMLDataType::Find(const char* pName)
{
    if (!pName)
        return NOTYPE;
    for (long i = 0; i < m_NumDataTypes; ++i)
        if (strcasecmp(m_pDataTypes[i]->m_pName, pName) == 0)
            return i;
    return NOTYPE;
}

// Accepts a few further names from layouts before the normal search. The flag tells the caller to
// take the array index from the select parameter: "IntegerArray" gives the type "integer" and
// true, "zqfrac" gives "decimal0" and false.
long tMLDataType::FindForLayout(const char* pName, bool* pIndexFromSelectParam)
{
    *pIndexFromSelectParam = false;
    if (!pName)
        return NOTYPE;
    struct tAlias
    {
        const char* pFrom;
        const char* pTo;
        bool Array;
    };
    static const tAlias s_Aliases[] = {{"zqfrac", "decimal0", false},
                                       {"floatPrecOne", "decimal1", false},
                                       {"IntegerArrayNonZero", "integernonzero", true},
                                       {"IntegerArray", "integer", true}};
    for (const tAlias& a : s_Aliases)
        if (strcasecmp(pName, a.pFrom) == 0)
        {
            *pIndexFromSelectParam = a.Array;
            return Find(a.pTo);
        }
    return Find(pName);
}

tMLDataType* tMLDataType::GetDataType(long Index)
{
    if (Index < 0 || Index >= m_NumDataTypes)
    {
        ZQASSERT(false, "Data type out of range (QJ)");
        return nullptr;
    }
    return m_pDataTypes[Index];
}

// Some types register a negative size, such as -4 or -1, which is returned with its sign, so
// callers must not use it directly as a byte count.
long tMLDataType::GetMinSpaceRequired(long Index)
{
    const tMLDataType* type = GetDataType(Index);
    return type ? type->m_MinSpaceRequired : 0;
}

// pSort is written by the type, so it stays as it was when the control has no valid type index.
long tMLDataType::GetSort(tMLDataTypeControl* pControl, tSortType* pSort)
{
    tMLDataType* type = GetDataType(pControl->GetDataTypeIndex());
    return type ? type->DoGetSort(pControl, pSort) : 0;
}

namespace
{
long FloatToLong(float f)
{
    // Converting a NaN or a value out of range to an integer is undefined, so these cases are
    // handled before the cast. As a float, 2147483647 is rounded to 2147483648, which makes the
    // comparison exact. Other values lose their fraction: 2.9 becomes 2, -2.9 becomes -2.
    if (std::isnan(f))
        return 0;
    if (f >= 2147483647.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<long>(f);
}

float VarFloat(tMLDataTypeControl* pControl)
{
    const tZQVars::tVar* var = pControl->GetDataVar();
    const tZQVars::tVar::tValue* values = pControl->GetDataValues();
    return var && values && var->GetVarType() == tType::TYPE_FLOAT ? var->GetFloat(values) : 0.0f;
}

// Copied bytewise because the control's memory is a plain char area in which the value need not be
// aligned.
int32_t LoadInt32(const char* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreInt32(char* p, int32_t v)
{
    std::memcpy(p, &v, sizeof v);
}
} // namespace

// The common reader for number types: floats are clamped and truncated, arrays use the control's
// index, and a missing variable or one of another type counts as 0.
long tMLDataType::GetInteger(tMLDataTypeControl* pControl)
{
    const tZQVars::tVar* var = pControl->GetDataVar();
    const tZQVars::tVar::tValue* values = pControl->GetDataValues();
    if (!var || !values)
        return 0;
    switch (var->GetVarType())
    {
    case tType::TYPE_FLOAT:
        return FloatToLong(var->GetFloat(values));
    case tType::TYPE_INTEGER:
        return var->GetInteger(values);
    case tType::TYPE_INTEGERARRAY:
        return var->GetInteger(values, static_cast<uint32_t>(pControl->GetDataArrayIndex()));
    default:
        return 0;
    }
}

// Returns true when the text was written and false when it was put off until the control has faded
// out. A negative MaxLength means no limit, and a null text is treated as an empty one.
bool tMLDataType::ChangeText(tMLDataTypeControl* pControl, const char* pText, long MaxLength)
{
    if (pControl->GetHideWhenTextChanges())
    {
        if (pControl->GetDataTransition() != 0 && pControl->GetTransitionHidden())
        {
            // Fade out with the old text; the requested update writes the new one once hidden.
            pControl->RequestTextUpdateNextFrame();
            // The caller has cached the new value already, so the next update would see no
            // difference. This flag makes it go through anyway and write the text.
            pControl->SetTextChanging(true);
            pControl->SetVisibleFlag(false);
            return false;
        }
        // Without a fade to wait for, the transition is reset and the text replaced at once.
        pControl->SetDataTransition(0);
    }
    if (!pText)
        pText = "";
    size_t length = std::strlen(pText);
    if (MaxLength >= 0 && length > static_cast<size_t>(MaxLength))
        length = static_cast<size_t>(MaxLength);
    char* text = pControl->ReserveText(static_cast<long>(length) + 1, true);
    if (text)
    {
        // A move, not a copy, because pText may lie in the control's own text area.
        std::memmove(text, pText, length);
        text[length] = '\0';
    }
    pControl->SetTextChanging(false);
    return true;
}

long tMLDataType::DoGetSort(tMLDataTypeControl* pControl, tSortType* pSort)
{
    *pSort = SORT_INTEGER;
    const tZQVars::tVar* var = pControl->GetDataVar();
    const tZQVars::tVar::tValue* values = pControl->GetDataValues();
    return var && values ? var->GetInteger(values) : 0;
}

void tMLDataType::InitMemory(char* pMemory) const
{
    if (pMemory)
        *pMemory = '\0';
}

// The base accepts no real variable type, so each type that reads a variable has to override this.
bool tMLDataType::CanUseVariableType(tType Type) const
{
    return Type == tType::TYPE_INVALID;
}

// Gives 0 to 15 for a digit of either case and -1 for anything else, including the end of a
// string.
long MLDataType_ValForHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    ZQASSERT(false, "Invalid character");
    return -1;
}

// ---- the types -------------------------------------------------------------------------------------------------

namespace
{
bool IsIntType(tType t)
{
    return t == tType::TYPE_INTEGER || t == tType::TYPE_INTEGERARRAY;
}

// Accepts a variable of any type and leaves the control's text alone, for controls bound to data
// they do not display.
class tDTBlank : public tMLDataType
{
  public:
    tDTBlank() : tMLDataType("blank", 4) {}
    bool UpdateText(tMLDataTypeControl*) override { return false; }
    bool CanUseVariableType(tType) const override { return true; }
};

// A number shown as text: the text area holds at most TextLength characters, the cached value follows it.
class tDTNumber : public tMLDataType
{
  public:
    tDTNumber(const char* pName, long Size, long CacheOffset, const char* pInitialText)
        : tMLDataType(pName, Size), m_CacheOffset(CacheOffset), m_pInitialText(pInitialText)
    {
    }
    // The initial text has to be what the type shows for 0, because the cache starts at 0 as well:
    // a first update with 0 finds no change and leaves this text standing.
    void InitMemory(char* pMemory) const override
    {
        std::memset(pMemory, 0, static_cast<size_t>(m_MinSpaceRequired));
        std::strcpy(pMemory, m_pInitialText);
    }
    bool CanUseVariableType(tType t) const override { return IsIntType(t); }

  protected:
    // Keeps Value as the cached 32-bit value; false when it was cached already and no text change is pending.
    bool Changed(tMLDataTypeControl* pControl, int32_t Value)
    {
        char* memory = pControl->GetDataTypeMemory();
        // A pending change counts as a difference even if the value is the same, since the text
        // for it has not been written yet.
        if (LoadInt32(memory + m_CacheOffset) == Value && !pControl->GetTextChanging())
            return false;
        StoreInt32(memory + m_CacheOffset, Value);
        return true;
    }
    bool Show(tMLDataTypeControl* pControl, const char* pText)
    {
        // One byte before the cache is kept for the terminator: with a cache at 12, up to 11
        // characters fit, and a longer text is cut.
        return ChangeText(pControl, pText, m_CacheOffset - 1);
    }

    long m_CacheOffset;
    const char* m_pInitialText;
};

class tDTInteger : public tDTNumber
{
  public:
    enum tKind
    {
        PLAIN,
        DASH,
        NONZERO
    };
    // Twelve bytes of text suffice for each 32-bit value, as "-2147483648" has 11 characters; the
    // four bytes after them hold the cache.
    tDTInteger(const char* pName, tKind Kind) : tDTNumber(pName, 16, 12, Kind == NONZERO ? "" : "0"), m_Kind(Kind) {}
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const int32_t value = static_cast<int32_t>(GetInteger(pControl));
        if (!Changed(pControl, value))
            return false;
        // Starts empty because a zero in the NONZERO kind skips both branches and shows nothing.
        char buffer[FORMATSIZE] = "";
        if (m_Kind == DASH && value < 0)
            std::strcpy(buffer, "-");
        else if (!(m_Kind == NONZERO && value == 0))
            std::snprintf(buffer, sizeof buffer, "%d", value);
        return Show(pControl, buffer);
    }

  private:
    tKind m_Kind;
};

class tDTFloat : public tDTNumber
{
  public:
    tDTFloat(const char* pName, long Precision, const char* pInitialText)
        : tDTNumber(pName, 16, 12, pInitialText), m_Precision(Precision)
    {
    }
    bool CanUseVariableType(tType t) const override { return t == tType::TYPE_FLOAT; }
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const float value = VarFloat(pControl);
        char* memory = pControl->GetDataTypeMemory();
        float cached;
        // Compared as a float, since two values with the same whole part can still give different
        // texts: 1.25 and 1.5 with two decimals.
        std::memcpy(&cached, memory + m_CacheOffset, sizeof cached);
        if (cached == value && !pControl->GetTextChanging())
            return false;
        std::memcpy(memory + m_CacheOffset, &value, sizeof value);
        char buffer[FORMATSIZE];
        FormatValue(buffer, value);
        return Show(pControl, buffer);
    }
    // Bounded to the buffer: a value too wide for it is cut, never written past it.
    void FormatValue(char* pDest, float Value) const
    {
        std::snprintf(pDest, FORMATSIZE, "%.*f", static_cast<int>(m_Precision), static_cast<double>(Value));
    }
    void InitMemory(char* pMemory) const override
    {
        tDTNumber::InitMemory(pMemory);
        const float zero = 0.0f;
        // Written as a float because UpdateText reads the cache back as one.
        std::memcpy(pMemory + m_CacheOffset, &zero, sizeof zero);
    }
    long DoGetSort(tMLDataTypeControl* pControl, tSortType* pSort) override
    {
        *pSort = SORT_FLOAT;
        return FloatToLong(VarFloat(pControl));
    }

  private:
    long m_Precision;
};

class tDTPercent : public tDTNumber
{
  public:
    // The cache is a single byte at offset 7, which is enough as the shown value lies between -128
    // and 100. "100%" fits easily into the six characters before it.
    tDTPercent(const char* pName, bool Dash) : tDTNumber(pName, 8, 7, "0%"), m_Dash(Dash) {}
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        // Only the low byte counts, read as signed: 255 is -1. Negative values become 0, or "-" in
        // the dash variant, and 120 is shown as "100%".
        int value = static_cast<int8_t>(static_cast<uint8_t>(GetInteger(pControl) & 0xFF));
        if (!m_Dash && value < 0)
            value = 0;
        if (value > 100)
            value = 100;
        char* memory = pControl->GetDataTypeMemory();
        // The cache holds the value after clamping, so a change from 110 to 120 does not rebuild
        // the text.
        if (static_cast<int8_t>(memory[m_CacheOffset]) == value && !pControl->GetTextChanging())
            return false;
        memory[m_CacheOffset] = static_cast<char>(value);
        char buffer[FORMATSIZE];
        if (value < 0)
            std::strcpy(buffer, "-");
        else
            std::snprintf(buffer, sizeof buffer, "%d%%", value);
        return Show(pControl, buffer);
    }

  private:
    bool m_Dash;
};

class tDTRatio : public tDTNumber
{
  public:
    tDTRatio(const char* pName, bool Dash) : tDTNumber(pName, 12, 8, "0.00"), m_Dash(Dash) {}
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const int32_t value = static_cast<int32_t>(GetInteger(pControl));
        if (!Changed(pControl, value))
            return false;
        char buffer[FORMATSIZE];
        if (m_Dash && value < 0)
            std::strcpy(buffer, "-");
        else
        {
            // One sign for the whole number: -1234 is -12.34, -5 is -0.05.
            const long long magnitude = std::llabs(static_cast<long long>(value));
            std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", value < 0 ? "-" : "", magnitude / 100,
                          magnitude % 100);
        }
        return Show(pControl, buffer);
    }

  private:
    bool m_Dash;
};

// A value that sets one of the control's requested sizes instead of a text.
class tDTSize : public tMLDataType
{
  public:
    enum tTarget
    {
        WIDTH,
        HEIGHT,
        LINEHEIGHT
    };
    enum tRule
    {
        VALUE,
        NEGATIVE,
        OPPOSITE
    };
    // Initial is the value the control is assumed to have had before the first update. With the
    // rules NEGATIVE and OPPOSITE it is not 0, so that a first value of 0 counts as a change and
    // its size is requested.
    tDTSize(const char* pName, tTarget Target, tRule Rule, int16_t Initial)
        : tMLDataType(pName, -4), m_Target(Target), m_Rule(Rule), m_Initial(Initial)
    {
    }
    bool CanUseVariableType(tType t) const override { return IsIntType(t) || t == tType::TYPE_FLOAT; }
    void InitMemory(char* pMemory) const override { std::memcpy(pMemory, &m_Initial, sizeof m_Initial); }
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const int16_t value = static_cast<int16_t>(GetInteger(pControl));
        char* memory = pControl->GetDataTypeMemory();
        int16_t cached;
        std::memcpy(&cached, memory, sizeof cached);
        // The cache holds the raw value, not the size derived from it, so a different select
        // parameter alone does not cause a new request.
        if (cached == value)
            return false;
        std::memcpy(memory, &value, sizeof value);
        long size = value;
        if (m_Rule == NEGATIVE)
            size = -size;
        else if (m_Rule == OPPOSITE)
        {
            const long p = pControl->GetDataSelectFnParam();
            // The size is the value minus the whole, and the whole is 100 unless the select
            // parameter gives another: 30 becomes -70, and with a parameter of 50 it becomes -20.
            size -= p ? p : 100;
        }
        Apply(pControl, static_cast<short>(size));
        return true;
    }

  protected:
    void Apply(tMLDataTypeControl* pControl, short Size) const
    {
        if (m_Target == WIDTH)
            pControl->SetRequestedWidth(Size);
        else if (m_Target == HEIGHT)
            pControl->SetRequestedHeight(Size);
        else
            pControl->SetRequestedLineHeight(Size);
    }

  private:
    tTarget m_Target;
    tRule m_Rule;
    int16_t m_Initial;
};

// Two complementary parts of one row: "BarL" asks for -v, "BarR" for v - 100.
class tDTBar : public tMLDataType
{
  public:
    // One byte of memory caches the value; its range is checked in UpdateText before it is stored.
    tDTBar(const char* pName, bool Right) : tMLDataType(pName, -1), m_Right(Right) {}
    bool CanUseVariableType(tType t) const override { return IsIntType(t) || t == tType::TYPE_FLOAT; }
    void InitMemory(char* pMemory) const override { *pMemory = 0; }
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const long value = GetInteger(pControl);
        // A bar's byte of memory holds 0 to 255; a value outside would be cut to another width.
        if (value < 0 || value > 255)
        {
            MLREPORTF(false, ("7@;Value of %s out of range (0-255)", pControl->GetDataTypeControlName()));
            return false;
        }
        char* memory = pControl->GetDataTypeMemory();
        // The cast back to unsigned is needed where char is signed: a stored 200 would otherwise
        // read as -56 and never match.
        if (static_cast<uint8_t>(*memory) == value)
            return false;
        const uint8_t low = static_cast<uint8_t>(value & 0xFF);
        *memory = static_cast<char>(low);
        // For a value of 30 the left bar requests -30 and the right one -70, so the two together
        // make up 100.
        pControl->SetRequestedWidth(static_cast<short>(m_Right ? low - 100 : -low));
        return true;
    }

  private:
    bool m_Right;
};

// The text comes from the control's menu and not from a variable, so it works without a data
// store. Its rows take no part in sorting, and updates are announced as slow.
class tDTMenu : public tMLDataType
{
  public:
    tDTMenu() : tMLDataType("menu", 1) {}
    bool UpdateText(tMLDataTypeControl* pControl) override { return pControl->SetTextFromMenu(); }
    long DoGetSort(tMLDataTypeControl*, tSortType* pSort) override
    {
        *pSort = SORT_NONE;
        return 0;
    }
    bool AllowNoDataStore() const override { return true; }
    bool TextUpdateIsSlow() const override { return true; }
    bool CanUseVariableType(tType t) const override { return t == tType::TYPE_INTEGER; }
};

// Recognises an address with all bits set, in the pointer's full width or in 32 bits, which a
// number stored as a string could produce. Null is not covered here; it means that there is no
// text, and callers test for it separately.
bool IsBadAddress(const char* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a == UINTPTR_MAX || a == 0xFFFFFFFFu;
}

class tDTStringBase : public tMLDataType
{
  public:
    tDTStringBase(const char* pName, long Size) : tMLDataType(pName, Size) {}

  protected:
    const char* ReadString(tMLDataTypeControl* pControl) const
    {
        return MLVarText(pControl->GetDataVar(), pControl->GetDataValues(),
                         static_cast<uint32_t>(pControl->GetDataArrayIndex()));
    }
    // Compares and copies in one pass; true when the text differed.
    static bool CompareAndCopy(tMLDataTypeControl* pControl, const char* pText, long Extra)
    {
        const size_t length = std::strlen(pText);
        // Extra is room beyond the text for editing. The comparison below reads the reserved area,
        // so it depends on the old text still being there after the call.
        char* text = pControl->ReserveText(static_cast<long>(length) + 1 + Extra, true);
        if (!text)
            return false;
        const bool differs = std::strcmp(text, pText) != 0;
        if (differs)
            std::memmove(text, pText, length + 1);
        return differs;
    }
};

class tDTString : public tDTStringBase
{
  public:
    tDTString(const char* pName, bool Caps) : tDTStringBase(pName, 1), m_Caps(Caps) {}
    bool AllowNoDataStoreInXMLOnly() const override { return true; }
    bool CanUseVariableType(tType t) const override
    {
        return t == tType::TYPE_CONSTPSTRING || t == tType::TYPE_CONSTPSTRINGARRAY || t == tType::TYPE_STRING;
    }
    long DoGetSort(tMLDataTypeControl* pControl, tSortType* pSort) override
    {
        *pSort = SORT_STRING;
        // With SORT_STRING the key is the address of the shown text, so it can be used only as
        // long as that text stays where it is.
        return static_cast<long>(reinterpret_cast<intptr_t>(pControl->GetDataText()));
    }
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const char* text = ReadString(pControl);
        // The address is tested before anything reads through it; a bad one is replaced by a
        // visible marker, so the update goes on with a real string.
        if (IsBadAddress(text))
        {
            ZQASSERTF(false, ("Caught invalid address %08lX (would have been treated as a string)",
                              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text) & 0xFFFFFFFFu)));
            text = "ADDRESS_ERROR";
        }
        if (!text)
        {
            const char* current = pControl->GetDataText();
            // A missing string clears the control, but a text that is empty already counts as
            // unchanged unless a change is pending.
            if ((current && current[0]) || pControl->GetTextChanging())
                return ChangeText(pControl, nullptr);
            return false;
        }
        if (m_Caps)
        {
            // One buffer shared by all controls of this type: the text has to be copied into the
            // control before the next update overwrites it.
            static char s_Caps[CAPSBUFFERSIZE];
            [[maybe_unused]] const long needed = ZQFont_ToUpper(
                reinterpret_cast<unsigned char*>(s_Caps), reinterpret_cast<const unsigned char*>(text), CAPSBUFFERSIZE);
            ZQASSERT(needed <= CAPSBUFFERSIZE, "CAPSSTRING too long - string has been truncated");
            text = s_Caps;
        }
        const long extra = pControl->GetEditExtra();
        if (pControl->GetHideWhenTextChanges())
        {
            // The room for editing is reserved here because ChangeText asks for no more than the
            // text and its terminator.
            pControl->ReserveText(static_cast<long>(std::strlen(text)) + 1 + extra, true);
            const char* current = pControl->GetDataText();
            if (current && std::strcmp(current, text) == 0 && !pControl->GetTextChanging())
                return false;
            // Goes through ChangeText, as a direct copy would replace the text while the control
            // is still visible and skip the fade.
            return ChangeText(pControl, text);
        }
        return CompareAndCopy(pControl, text, extra);
    }

  private:
    bool m_Caps;
};

// A string whose first characters are its sort key and are not shown.
class tDTSortString : public tDTStringBase
{
  public:
    // KeyLength must not exceed 8: DoGetSort shifts the digit at position i by 28 - 4 * i bits,
    // which would turn negative after that.
    tDTSortString(const char* pName, long KeyLength, long Size) : tDTStringBase(pName, Size), m_KeyLength(KeyLength) {}
    bool CanUseVariableType(tType t) const override { return t == tType::TYPE_CONSTPSTRING || t == tType::TYPE_STRING; }
    bool UpdateText(tMLDataTypeControl* pControl) override
    {
        const char* text = ReadString(pControl);
        if (!text)
        {
            const char* current = pControl->GetDataText();
            if (current && current[0])
            {
                pControl->ReserveText(1, false)[0] = '\0';
                return true;
            }
            return false;
        }
        if (IsBadAddress(text))
        {
            ZQASSERTF(false, ("Caught invalid address %08lX (would have ben treated as a string)",
                              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text) & 0xFFFFFFFFu)));
            text = "ADDRESS_ERROR";
        }
        else
        {
            // The key is skipped, but never beyond the string's end.
            const size_t length = std::strlen(text);
            // With a key of one character "AName" shows "Name". With a key of eight, a string of
            // five characters shows nothing, as the pointer stops at its terminator.
            text += length < static_cast<size_t>(m_KeyLength) ? length : static_cast<size_t>(m_KeyLength);
        }
        return CompareAndCopy(pControl, text, pControl->GetEditExtra());
    }
    // Reads the key from the variable itself, since the control's text no longer contains it.
    long DoGetSort(tMLDataTypeControl* pControl, tSortType* pSort) override
    {
        *pSort = SORT_INTEGER;
        const char* text = ReadString(pControl);
        const uintptr_t a = reinterpret_cast<uintptr_t>(text);
        if (IsBadAddress(text) || a == 0xA110CCEDu)
        {
            ZQASSERTF(false, ("Invalid Pointer '%s' = 0x%08lX", "pText", static_cast<unsigned long>(a & 0xFFFFFFFFu)));
            return 0;
        }
        if (!text)
        {
            if (m_KeyLength > 1)
                ZQASSERT(false, "6@QJ;oh crap");
            return 0;
        }
        if (m_KeyLength == 1)
            return static_cast<unsigned char>(text[0]);
        // Eight hexadecimal digits, most significant first; a digit missing at the string's end counts as invalid.
        uint32_t key = 0;
        bool ended = false;
        for (long i = 0; i < m_KeyLength; ++i)
        {
            // Once the end is reached the flag stays set, so text[i] is not read beyond the
            // terminator.
            ended = ended || text[i] == '\0';
            const long digit = MLDataType_ValForHex(ended ? '\0' : text[i]);
            key |= static_cast<uint32_t>(digit) << (28 - 4 * i);
        }
        // "0000001F" gives 31. The key is signed, so one that starts with 8 or above is negative
        // and sorts before the others.
        return static_cast<long>(static_cast<int32_t>(key));
    }

  private:
    long m_KeyLength;
};

// Constructed in this order; the order is every type's index.
tDTBlank s_DTBlank;
// A new type belongs at the end: inserted further up, it would shift the index of all types after
// it.
tDTInteger s_DTInteger("integer", tDTInteger::PLAIN);
tDTFloat s_DTFloat("decimal0", 0, "0");
tDTFloat s_DTFloatPrecOne("decimal1", 1, "0.0");
tDTFloat s_DTFloatPrecTwo("decimal2", 2, "0.00");
tDTFloat s_DTFloatPrecFour("decimal4", 4, "0.0000");
tDTInteger s_DTIntegerDash("integerDash", tDTInteger::DASH);
tDTInteger s_DTIntegerNonZero("integerNonZero", tDTInteger::NONZERO);
tDTMenu s_DTMenu;
tDTPercent s_DTPercent("percent", false);
tDTPercent s_DTPercentDash("percentDash", true);
tDTSize s_DTSetHeight("SetHeight", tDTSize::HEIGHT, tDTSize::VALUE, 0);
tDTSize s_DTSetNegHeight("SetNegHeight", tDTSize::HEIGHT, tDTSize::NEGATIVE, -1);
tDTSize s_DTSetNegLHeight("SetNegLHeight", tDTSize::LINEHEIGHT, tDTSize::NEGATIVE, -1);
tDTSize s_DTSetNegHeightOpp("SetNegHeightOpp", tDTSize::HEIGHT, tDTSize::OPPOSITE, -100);
tDTSize s_DTSetNegLHeightOpp("SetNegLHeightOpp", tDTSize::LINEHEIGHT, tDTSize::OPPOSITE, -100);
tDTSize s_DTSetWidth("SetWidth", tDTSize::WIDTH, tDTSize::VALUE, 0);
tDTSize s_DTSetNegWidth("SetNegWidth", tDTSize::WIDTH, tDTSize::NEGATIVE, -1);
tDTSize s_DTSetNegWidthOpp("SetNegWidthOpp", tDTSize::WIDTH, tDTSize::OPPOSITE, -100);
tDTBar s_DTBarL("BarL", false);
tDTBar s_DTBarR("BarR", true);
tDTRatio s_DTRatio("ratio", false);
tDTRatio s_DTRatioDash("ratioDash", true);
tDTSortString s_DTSortString("sortString", 1, 1);
tDTSortString s_DTSortStringWide("sortStringWide", 8, 8);
tDTString s_DTString("string", false);
tDTString s_DTCapsString("CAPSstring", true);
} // namespace
