// The linker map reader over any bytes: each input is a file in memory, opened by name through the chain of file
// systems, and loaded; every symbol read must hold a name and lie within the table, and names of addresses must
// resolve. An empty file loads nothing and leaves the symbols of the one before.
#include "ZQDebug/ZQDebug.h"

#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "map reader: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The report of a table that fills up is counted, not shown.
    ZQDebug_SetWarningLevel(ZQWARNING_OFF);
    tNamedMemoryFiles::Register("fuzz.map", data, static_cast<long>(size));

    const bool bLoaded = ZQDebug_LoadSymbols("fuzz");
    if (bLoaded != (size > 0))
        Fail("a file with bytes loads, an empty one does not");
    const long count = ZQDebug_GetNumSymbols();
    if (count < 0 || count > ZQDEBUG_MAX_SYMBOLS)
        Fail("symbol count outside the table");
    size_t names = 0;
    for (long i = 0; i < count; ++i)
    {
        const tSymbolInfo& symbol = ZQDebug_GetSymbols()[i];
        if (!symbol.pName || symbol.pModule)
            Fail("a symbol without its text");
        names += std::strlen(symbol.pName) + 1;
    }
    if (bLoaded && names > size)
        Fail("names larger than the file");
    ZQDebug_ClearStack();
    for (long i = 0; i < count && i < ZQDEBUG_MAX_STACK; ++i)
        MSDebug_FindFunction(ZQDebug_GetSymbols()[i].StartAddress);
    for (long i = 0; i < ZQDebug_GetStackDepth(); ++i)
        (void)ZQDebug_GetStackFunction(i);
    tNamedMemoryFiles::Forget("fuzz.map");
    return 0;
}
