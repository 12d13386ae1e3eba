// Video mode descriptions over any bytes: the input (up to its first zero byte) is the registry's description of the
// mode "pal", which the registry key "vmode" names.
#include "ZQScreen/ZQScreen.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = []
    {
        // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        return true;
    }();
    (void)s_Ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    char vmode[] = "vmode", pal[] = "pal";
    tZQSys_Registry entries[] = {{vmode, pal, 0}, {pal, text.data(), 0}};
    __ZQSys.pRegistry = entries;
    __ZQSys.NumRegs = 2;
    tZQScreenMode mode;
    (void)ZQScreen_GetModeDescrip(&mode, nullptr);
    __ZQSys.pRegistry = nullptr;
    __ZQSys.NumRegs = 0;
    return 0;
}
