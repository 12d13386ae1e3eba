// The stack trace and the symbols it names: the linker map file's table and the program's own symbols.
#include "ZQDebug/ZQDebug.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/Shared/ZQDebugInternal.h"
#include "ZQFile/ZQFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace
{
constexpr size_t kStackNameSize = 512;
constexpr size_t kMaxName = 260;

// The map file's table.
tSymbolInfo* s_pSymbols = nullptr;
long s_NumSymbols = 0;
char* s_pSymbolNames = nullptr;

// The program's own symbols, read once.
tSymbolInfo* s_pProgramSymbols = nullptr;
long s_NumProgramSymbols = 0;
char* s_pProgramNames = nullptr;
bool s_bProgramSymbolsTried = false;

unsigned long s_StackAddress[ZQDEBUG_MAX_STACK];
long s_StackSymbol[ZQDEBUG_MAX_STACK];
char s_StackName[ZQDEBUG_MAX_STACK][kStackNameSize];
long s_StackDepth = 0;

// The symbols a trace names: the map's when one is loaded.
const tSymbolInfo* ActiveSymbols(long& count)
{
    if (s_NumSymbols > 0)
    {
        count = s_NumSymbols;
        return s_pSymbols;
    }
    count = s_NumProgramSymbols;
    return s_pProgramSymbols;
}

void CopyName(char* pOut, const char* pName)
{
    int status = -1;
    char* pDemangled =
        pName[0] == '_' && pName[1] == 'Z' ? abi::__cxa_demangle(pName, nullptr, nullptr, &status) : nullptr;
    std::snprintf(pOut, kStackNameSize, "%s", status == 0 && pDemangled ? pDemangled : pName);
    std::free(pDemangled);
}

// The name with the extension added unless it has one; false when the result would not fit.
bool AddExtension(const char* name, const char* extension, char* result, size_t size)
{
    if (std::strlen(name) + 1 + std::strlen(extension) >= size)
        return false;
    ZQFile_AddExtension(name, extension, result);
    return true;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The hexadecimal number at the start of the text (0 when there is none); it ends at the first other character.
unsigned long ReadHex(const char* p)
{
    unsigned long value = 0;
    for (; IsHexDigit(*p); ++p)
        value = value * 16 + static_cast<unsigned long>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
    return value;
}

void ReleaseMapSymbols()
{
    if (s_pSymbols)
        tZODov::Release(s_pSymbols);
    if (s_pSymbolNames)
        tZODov::Release(s_pSymbolNames);
    s_pSymbols = nullptr;
    s_pSymbolNames = nullptr;
    s_NumSymbols = 0;
}
} // namespace

// ---- The trace -------------------------------------------------------------------------------------------------

__attribute__((noinline)) void ZQDebug_TraceStack()
{
    ZQDebug_ClearStack();
    if (s_NumSymbols == 0 && !s_bProgramSymbolsTried)
        ZQDebug_LoadProgramSymbols();
    // The walk starts inside the platform's own frames (how many depends on the build); the trace starts at the
    // address this function returns to.
    constexpr long kSpare = 8;
    unsigned long addresses[ZQDEBUG_MAX_STACK + kSpare];
    const long count = ZQDebug_HostBacktrace(addresses, ZQDEBUG_MAX_STACK + kSpare);
    const unsigned long caller = reinterpret_cast<unsigned long>(__builtin_return_address(0));
    long first = 0;
    while (first < count && first < kSpare && addresses[first] != caller)
        ++first;
    if (first == count || first == kSpare)
        first = 0;
    for (long i = first; i < count; ++i)
        MSDebug_FindFunction(addresses[i]);
}

void MSDebug_FindFunction(unsigned long address)
{
    if (s_StackDepth >= ZQDEBUG_MAX_STACK)
        return;
    long count = 0;
    const tSymbolInfo* pSymbols = ActiveSymbols(count);
    long found = -1;
    for (long i = 0; i < count; ++i)
    {
        if (address < pSymbols[i].StartAddress || address >= pSymbols[i].EndAddress)
            continue;
        found = i;
        if (pSymbols[i].pModule)
            break;
    }
    s_StackAddress[s_StackDepth] = address;
    s_StackSymbol[s_StackDepth] = found;
    s_StackName[s_StackDepth][0] = '\0';
    if (found >= 0)
        CopyName(s_StackName[s_StackDepth], pSymbols[found].pName ? pSymbols[found].pName : "");
    ++s_StackDepth;
}

long ZQDebug_GetStackDepth()
{
    return s_StackDepth;
}

unsigned long ZQDebug_GetStackAddress(long index)
{
    return index >= 0 && index < s_StackDepth ? s_StackAddress[index] : 0;
}

const char* ZQDebug_GetStackFunction(long index)
{
    if (index < 0 || index >= s_StackDepth)
        return "";
    if (s_StackSymbol[index] >= 0)
        return s_StackName[index];
    long count = 0;
    ActiveSymbols(count);
    return count == 0 ? "" : "(Unknown static function)";
}

void ZQDebug_ClearStack()
{
    s_StackDepth = 0;
}

// ---- Symbols ---------------------------------------------------------------------------------------------------

bool ZQDebug_LoadProgramSymbols()
{
    s_bProgramSymbolsTried = true;
    tSymbolInfo* pSymbols = nullptr;
    long count = 0;
    char* pNames = nullptr;
    if (!ZQDebug_ReadProgramSymbols(pSymbols, count, pNames))
        return false;
    ZQDebug_FreeProgramSymbols(s_pProgramSymbols, s_pProgramNames);
    s_pProgramSymbols = pSymbols;
    s_NumProgramSymbols = count;
    s_pProgramNames = pNames;
    return true;
}

const tSymbolInfo* ZQDebug_GetSymbols()
{
    return s_pSymbols;
}

long ZQDebug_GetNumSymbols()
{
    return s_NumSymbols;
}

bool ZQDebug_LoadSymbols(const char* name)
{
    char fileName[kMaxName];
    if (!name || !AddExtension(name, "map", fileName, sizeof fileName))
        return false;
    void* pData = nullptr;
    // The spare bytes end the text: the line walk below stops at the first terminator after the last line.
    const long size = ZQFile_ReadAll(fileName, tZODov::NORMAL | tZODov::ZERO | tZODov::TOP, &pData, 4);
    if (size <= 0)
    {
        if (pData)
            tZODov::Release(pData);
        return false;
    }
    ReleaseMapSymbols();
    s_pSymbols = static_cast<tSymbolInfo*>(
        ZQCLAIM(static_cast<int32_t>(ZQDEBUG_MAX_SYMBOLS * sizeof(tSymbolInfo)), tZODov::NORMAL | tZODov::ZERO));
    s_pSymbolNames = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(size), tZODov::NORMAL | tZODov::ZERO));
    if (!s_pSymbols || !s_pSymbolNames)
    {
        ReleaseMapSymbols();
        tZODov::Release(pData);
        return false;
    }

    char* p = static_cast<char*>(pData);
    char* const pEnd = p + size;
    long namesUsed = 0;
    bool bInText = false;
    while (p < pEnd)
    {
        while (p < pEnd && (*p == ' ' || *p == '\t'))
            ++p;
        char* pLine = p;
        while (p < pEnd && *p != '\r' && *p != '\n')
            ++p;
        const long length = static_cast<long>(p - pLine);
        while (p < pEnd && (*p == '\r' || *p == '\n'))
            *p++ = '\0';
        *(pLine + length) = '\0'; // the last line ends on the spare bytes

        if (!bInText)
        {
            bInText = std::strcmp(pLine, ".text section layout") == 0;
            continue;
        }
        if (std::strcmp(pLine, ".ctors section layout") == 0)
            break;
        // A symbol line holds its size at column 9, its address at column 16 and its name from column 37; a line
        // too short for a name is no symbol, so nothing is read past its end.
        if (length <= 37 || pLine[0] < '0' || pLine[0] > '9' || pLine[37] == '.' || pLine[37] == '*' || pLine[9] == '.')
            continue;
        if (s_NumSymbols == ZQDEBUG_MAX_SYMBOLS)
        {
            // The table is full: the symbols read so far are kept and the rest of the map is left.
            ZQASSERT(false, "Not enough symbols");
            break;
        }
        tSymbolInfo& symbol = s_pSymbols[s_NumSymbols++];
        const long nameLength = length - 37;
        std::memcpy(s_pSymbolNames + namesUsed, pLine + 37, static_cast<size_t>(nameLength) + 1);
        symbol.pModule = nullptr;
        symbol.pName = s_pSymbolNames + namesUsed;
        symbol.StartAddress = ReadHex(pLine + 16);
        symbol.EndAddress = symbol.StartAddress + ReadHex(pLine + 9);
        namesUsed += nameLength + 1;
    }

    // Shrinking in place keeps every name where the table points.
    if (namesUsed > 0)
        ZQREALLOC(s_pSymbolNames, static_cast<int32_t>(namesUsed), 0);
    tZODov::Release(pData);
    return true;
}
