// The registry reader over any bytes, given as a text in memory ("*address,size").
#include "ZQSys/ZQSys.h"

#include "ZODov/ZODov.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t s_Empty = 0;
    char name[64];
    std::snprintf(name, sizeof name, "*%lx,%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(size ? data : &s_Empty)),
                  static_cast<unsigned long>(size));
    int32_t count = 0;
    tZQSys_Registry* table = ZQSys_ReadConfig(count, name);
    if (!table)
        return 0;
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
