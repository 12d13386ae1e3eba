// The layout attributes that every control tag shares, each with the setter it drives, in the order a tag's
// attributes are applied. The layout reader and code that builds control trees by hand both go through this one
// table, so an attribute means the same in either.
//
// Values are text as a layout writes them: a truth value is true only for "true" (any case); numbers read as 0 when
// unreadable; the words of an enumeration compare without regard to case, and a word outside them leaves the
// setting as it was (except Break, which then means no break). An attribute that names the size of something
// (Width, Height, LineHeight, Break, Checkable, DefaultCursor, DelayRender) also stops the style from giving it.
#pragma once

class tMLBaseControl;

struct tMLControlAttribute
{
    const char* pName;
    // Applies the value; false when it could not (the reader reports it with the file and line).
    bool (*Apply)(tMLBaseControl* pControl, const char* pValue);
};

// The table in application order, and its length.
const tMLControlAttribute* MLAttributes_GetTable(long* pCount);
// The entry of that name (any case), or null.
const tMLControlAttribute* MLAttributes_Find(const char* pName);
// Applies one attribute by name; false for an unknown name or a value that could not be applied.
bool MLAttributes_Apply(tMLBaseControl* pControl, const char* pName, const char* pValue);
