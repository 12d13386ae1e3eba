/*
 * Copies names to the heap and frees them: null copies to null, and freeing nulls the caller's
 * pointer too.
 */
#include "MenuLib/MLFunc.h"

#include "ZODov/ZODov.h"

#include <cstring>

void MLFunc_FreeName(char*& rpName)
{
    delete[] rpName;
    rpName = nullptr;
}

char* MLFunc_CopyName(const char* pName)
{
    if (pName == nullptr)
        return nullptr;
    const size_t n = std::strlen(pName) + 1;
    char* pCopy = ZQNEW(tZODov::NORMAL) char[n];
    std::memcpy(pCopy, pName, n);
    return pCopy;
}
