// The script token reader over any bytes: each input is written as the one file of a private data root and read
// to its end; every token must lie inside the text and be terminated there.
#include "ZQScript/ZQScript.h"

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static char s_Root[] = "/tmp/zqscriptfuzz-XXXXXX";
    static char s_File[sizeof s_Root + 16];
    static const bool s_Ready = []
    {
        if (!mkdtemp(s_Root))
            return false;
        std::snprintf(s_File, sizeof s_File, "%s/fuzz.txt", s_Root);
        DVDHost_SetDataRoot(s_Root);
        ZQFile_Initialise();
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

    if (ZQScript_Load("fuzz") != static_cast<long>(size))
        std::abort();
    size_t total = 0;
    while (const char* token = ZQScript_Parse())
    {
        const size_t length = std::strlen(token);
        if (length == 0 || length > size)
            std::abort();
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(token[i]) <= 32 || token[i] == ';')
                std::abort();
        total += length + 1;
        if (total > size + 1)
            std::abort();
    }
    return 0;
}
