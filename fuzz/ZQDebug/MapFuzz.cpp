// The linker map reader over any bytes: each input is written as the one file of a private data root and loaded;
// every symbol read must hold a name and lie within the table, and names of addresses must resolve. An empty file
// loads nothing and leaves the symbols of the one before.
#include "ZQDebug/ZQDebug.h"

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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
    static char s_Root[] = "/tmp/zqmapfuzz-XXXXXX";
    static char s_File[sizeof s_Root + 16];
    static const bool s_Ready = []
    {
        if (!mkdtemp(s_Root))
            return false;
        std::snprintf(s_File, sizeof s_File, "%s/fuzz.map", s_Root);
        DVDHost_SetDataRoot(s_Root);
        ZQFile_Initialise();
        // The report of a table that fills up is counted, not shown.
        ZQDebug_SetWarningLevel(ZQWARNING_OFF);
        std::atexit(
            []
            {
                std::remove(s_File);
                rmdir(s_Root);
            });
        return true;
    }();
    if (!s_Ready)
        return 0;
    std::FILE* file = std::fopen(s_File, "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    DVDHost_RescanDataRoot(); // the file may be new to the index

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
    return 0;
}
