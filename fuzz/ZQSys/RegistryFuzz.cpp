// The registry reader over any bytes, given as a text in memory registered as a memory file.
#include "ZQSys/ZQSys.h"

#include "ZODov/ZODov.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = ZQFile_Initialise();
    (void)s_Ready;
    char name[tMemoryFileSystem::MEMPATH_SIZE];
    ZQFile_CreateMemPath(data, static_cast<long>(size), name);
    int32_t count = 0;
    tZQSys_Registry* table = ZQSys_ReadConfig(count, name);
    // The path is given back before the null check, so a refused text leaves no registration
    // behind for the next input.
    ZQFile_ReleaseMemPath(name);
    if (!table)
        return 0;
    // The lookups find the table through these globals, so it is installed for the loop and taken
    // out again before Release frees it, leaving no pointer to freed memory.
    __ZQSys.pRegistry = table;
    __ZQSys.NumRegs = count;
    for (int32_t i = 0; i < count; ++i)
    {
        (void)ZQSys_GetRegString(table[i].pID, nullptr);
        (void)ZQSys_GetRegInt(table[i].pID, 0);
        if (table[i].pData)
            (void)std::strlen(table[i].pData);
    }
    __ZQSys.pRegistry = nullptr;
    __ZQSys.NumRegs = 0;
    tZODov::Release(table);
    return 0;
}
