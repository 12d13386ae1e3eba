// The script token reader over any bytes: each input is a file in memory, opened by name through the chain of file
// systems, and read to its end; every token must lie inside the text and be terminated there.
#include "ZQScript/ZQScript.h"

#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tNamedMemoryFiles::Register("fuzz.txt", data, static_cast<long>(size));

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
    tNamedMemoryFiles::Forget("fuzz.txt");
    return 0;
}
