#include "ZQScript/ZQScript.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstdio>
#include <cstring>

namespace
{
char* s_pScriptData = nullptr;
bool s_bScriptDataOwned = false;
char* s_pScriptPtr = nullptr;
char* s_pScriptEnd = nullptr;

constexpr size_t kMaxName = 260;

// The name with the extension added unless it has one; false when the result would not fit.
bool AddExtension(const char* name, const char* extension, char* result, size_t size)
{
    if (std::strlen(name) + 1 + std::strlen(extension) >= size)
        return false;
    ZQFile_AddExtension(name, extension, result);
    return true;
}
} // namespace

long ZQScript_Load(const char* name)
{
    if (s_bScriptDataOwned && s_pScriptData)
        tZODov::Release(s_pScriptData);
    s_pScriptData = nullptr;
    s_bScriptDataOwned = false;
    s_pScriptPtr = nullptr;
    s_pScriptEnd = nullptr;

    char fileName[kMaxName];
    void* pData = nullptr;
    // One spare byte after the text: the last token of a text that ends without a break is terminated there, and
    // never on the text's own last byte.
    const long size = name && AddExtension(name, "txt", fileName, sizeof fileName)
                          ? ZQFile_ReadAll(fileName, tZODov::NORMAL, &pData, 1)
                          : 0;
    if (size <= 0)
    {
        if (pData)
            tZODov::Release(pData);
        // An empty script: Parse answers null without the "no script" assertion.
        static char s_Empty[1] = {};
        s_pScriptPtr = s_Empty;
        s_pScriptEnd = s_Empty;
        return 0;
    }
    s_pScriptData = static_cast<char*>(pData);
    s_bScriptDataOwned = true;
    s_pScriptPtr = s_pScriptData;
    s_pScriptEnd = s_pScriptData + size;
    return size;
}

char* ZQScript_Parse()
{
    if (!s_pScriptPtr)
    {
        ZQASSERT(false, "No script file loaded");
        return nullptr;
    }
    char* pToken = nullptr;
    while (s_pScriptPtr < s_pScriptEnd)
    {
        char* p = s_pScriptPtr++;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ';')
        {
            *p = '\0';
            while (s_pScriptPtr < s_pScriptEnd && *s_pScriptPtr != '\n')
                ++s_pScriptPtr;
            if (pToken)
                return pToken;
            continue;
        }
        if (c > 32 && !pToken)
            pToken = p;
        else if (c <= 32 && pToken)
        {
            *p = '\0';
            return pToken;
        }
    }
    // The spare byte after the text is already the terminator.
    return pToken;
}
