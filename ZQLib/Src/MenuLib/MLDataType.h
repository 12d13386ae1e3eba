// Display data types: named formatters through which a control bound to a data-store variable shows it, as its
// text ("integer", "decimal2", "percent", "ratio", "string", ...) or as one of its requested sizes ("SetWidth",
// "BarL", ...), and which give the value as a sort key for table columns. The 27 types are created with the
// program's static objects and registered in a fixed order; a type's index is its place in that order, and a
// control keeps the index (255 for none).
//
// A type keeps the last value it applied in the control's text block (its "memory"), so a refresh with an
// unchanged value costs nothing: a type of positive size N owns a text area of N bytes whose text starts at the
// beginning, with the cached value after the longest text it writes; a type of negative size -N shows no text and
// owns the N bytes after the empty text's terminator; size 1 (strings) only asks for a text area, grown to fit.
//
// The control reaches the types through tMLDataTypeControl, the view of itself it gives them.
#pragma once

#include "ZQVars/ZQVars.h"

#include <cstdint>

// What a display data type reads and changes of the control it updates.
class tMLDataTypeControl
{
  public:
    virtual ~tMLDataTypeControl() = default;

    virtual const char* GetDataTypeControlName() const = 0;
    // The control's data type index (255 for none).
    virtual long GetDataTypeIndex() const = 0;
    // The bound variable and the values of its store; both null when unbound.
    virtual const tZQVars::tVar* GetDataVar() const = 0;
    virtual const tZQVars::tVar::tValue* GetDataValues() const = 0;
    // The element of an array variable the control shows.
    virtual long GetDataArrayIndex() const = 0;

    // The type's memory, made for the type's size (see above) and initialised with its InitMemory.
    virtual char* GetDataTypeMemory() = 0;
    virtual const char* GetDataText() const = 0;
    // Makes the main text area at least Size bytes, keeping the sub-text (and the main text when KeepText), and
    // returns it.
    virtual char* ReserveText(long Size, bool KeepText) = 0;
    // The extra text room of an editable control (edit length and the keyboard caret's name), else 0.
    virtual long GetEditExtra() const = 0;

    // The text-changing flag: set while the control fades out to show a new text.
    virtual bool GetTextChanging() const = 0;
    virtual void SetTextChanging(bool b) = 0;
    // The style's hide-while-text-changes setting.
    virtual bool GetHideWhenTextChanges() const = 0;
    virtual long GetDataTransition() const = 0;
    virtual void SetDataTransition(long Transition) = 0;
    // Flag 0x80000: the control is hidden by its transition.
    virtual bool GetTransitionHidden() const = 0;
    virtual void SetVisibleFlag(bool b) = 0;
    // A one-frame text update of the screen whose layout update is running.
    virtual void RequestTextUpdateNextFrame() = 0;

    virtual void SetRequestedWidth(short Width) = 0;
    virtual void SetRequestedHeight(short Height) = 0;
    virtual void SetRequestedLineHeight(short Height) = 0;
    virtual long GetDataSelectFnParam() const = 0;
    // The menu entry chosen by the value becomes the text; true when it changed.
    virtual bool SetTextFromMenu() = 0;
};

class tMLDataType
{
  public:
    enum tSortType : int32_t
    {
        SORT_NOTSETYET = 0,
        SORT_NONE = 1,
        SORT_INTEGER = 2,
        SORT_FLOAT = 3,
        SORT_STRING = 4,
    };
    static constexpr long NOTYPE = 255;
    // The buffer a number is formatted into.
    static constexpr long FORMATSIZE = 16;
    static constexpr long CAPSBUFFERSIZE = 2048;

    tMLDataType(const char* pName, long MinSpaceRequired);
    virtual ~tMLDataType() = default;
    tMLDataType(const tMLDataType&) = delete;
    tMLDataType& operator=(const tMLDataType&) = delete;

    // Brings the control up to date with its variable; true when its text or size changed.
    virtual bool UpdateText(tMLDataTypeControl* pControl) = 0;
    // Stores the kind of sort key and returns the key.
    virtual long DoGetSort(tMLDataTypeControl* pControl, tSortType* pSort);
    virtual bool AllowNoDataStore() const { return false; }
    virtual bool AllowNoDataStoreInXMLOnly() const { return false; }
    virtual bool TextUpdateIsSlow() const { return false; }
    virtual void InitMemory(char* pMemory) const;
    virtual bool CanUseVariableType(tZQVars::tVar::tType Type) const;

    const char* GetName() const { return m_pName; }
    long GetMinSpaceRequired() const { return m_MinSpaceRequired; }

    // The index of the type of that name (case ignored), or NOTYPE.
    static long Find(const char* pName);
    // As Find, for the layout's DataType attribute: "zqfrac", "floatPrecOne", "IntegerArray" and
    // "IntegerArrayNonZero" stand for other types; the array names set *pIndexFromSelectParam.
    static long FindForLayout(const char* pName, bool* pIndexFromSelectParam);
    static long GetNumDataTypes() { return m_NumDataTypes; }
    // Null (reported) for an index out of range.
    static tMLDataType* GetDataType(long Index);
    static long GetMinSpaceRequired(long Index);
    static long GetSort(tMLDataTypeControl* pControl, tSortType* pSort);
    // The control's value: a float truncated toward zero (clamped to 32 bits), an integer, an array element.
    static long GetInteger(tMLDataTypeControl* pControl);
    // Puts a new text (null: empty) into the control, honouring the style's hide-while-text-changes; true when the
    // text changed now. At most MaxLength characters are written when MaxLength is not negative.
    static bool ChangeText(tMLDataTypeControl* pControl, const char* pText, long MaxLength = -1);

  protected:
    const char* m_pName;
    long m_MinSpaceRequired;

  private:
    static tMLDataType** m_pDataTypes;
    static long m_NumDataTypes;
    static long m_MaxDataTypes;
};

// A hexadecimal digit's value; any other character is reported and gives -1.
long MLDataType_ValForHex(char c);
