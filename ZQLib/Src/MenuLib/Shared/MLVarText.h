// The text a control reads from a bound variable: a string's, or a string array's entry at the control's index;
// null for a variable of any other type.
#pragma once

#include "ZQVars/ZQVars.h"

#include <cstdint>

inline const char* MLVarText(const tZQVars::tVar* pVar, const tZQVars::tVar::tValue* pValues, uint32_t Index)
{
    if (pVar == nullptr || pValues == nullptr)
        return nullptr;
    const tZQVars::tVar::tType Type = pVar->GetVarType();
    if (Type == tZQVars::tVar::TYPE_CONSTPSTRINGARRAY)
        return pVar->GetString(pValues, Index);
    if (Type == tZQVars::tVar::TYPE_STRING || Type == tZQVars::tVar::TYPE_CONSTPSTRING)
        return pVar->GetString(pValues);
    return nullptr;
}
