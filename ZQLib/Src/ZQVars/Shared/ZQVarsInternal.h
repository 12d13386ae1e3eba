// What the store's operations and the variables' operations share.
#pragma once

#include "ZQVars/ZQVars.h"

namespace ZQVarsInternal
{
using tVar = tZQVars::tVar;
using tValue = tZQVars::tVar::tValue;

inline bool IsVariableSize(tVar::tType Type)
{
    return tVar::TypeSizes[Type].Size < 0;
}

// The types whose words (for the array, its elements) hold text handles.
inline bool HoldsText(tVar::tType Type)
{
    return Type == tVar::TYPE_CONSTPSTRING || Type == tVar::TYPE_STRING || Type == tVar::TYPE_CONSTPSTRINGARRAY;
}

// The words the variable's value occupies in a block: the type's size, or the count word plus the elements.
int32_t SlotWords(const tVar& Var, const tValue* pValues);

// Drops the text references held by the variable's value in the block and clears those words.
void ReleaseText(const tVar& Var, tValue* pValues);

// Takes a reference of this block's own for every text handle in the variable's value (words copied from
// another block). A handle that names no text is cleared.
void TakeText(const tVar& Var, tValue* pValues);
} // namespace ZQVarsInternal
