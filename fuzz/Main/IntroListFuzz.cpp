// The intro screens' list "Startup/<language>.txt" over any bytes: the input is the list in a data root of its own.
// A list is taken whole or refused with a report; every entry of a taken one is read back.
#include "Code/Main/IntroScreens.h"

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
char s_Root[] = "/tmp/introfuzz-XXXXXX";

void WriteList(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen((std::string(s_Root) + "/Startup/list.txt").c_str(), "wb");
    if (file == nullptr)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
    mkdir((std::string(s_Root) + "/Startup").c_str(), 0700);
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    ZQDebug_SetWarningLevel(ZQWARNING_OFF);
    std::atexit(
        []
        {
            std::remove((std::string(s_Root) + "/Startup/list.txt").c_str());
            rmdir((std::string(s_Root) + "/Startup").c_str());
            rmdir(s_Root);
        });
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = Prepare();
    if (!s_Ready)
        return 0;
    WriteList(data, size);
    DVDHost_RescanDataRoot();
    tStartUp startUp("Startup/list.txt");
    size_t sum = std::strlen(startUp.GetError());
    for (long i = 0; i < startUp.GetNumScreens(); ++i)
    {
        const tStartUp::tScreen* screen = startUp.GetScreen(i);
        sum += std::strlen(screen->m_pName) + screen->m_Buttons + screen->m_Length + screen->m_Start + screen->m_End +
               static_cast<size_t>(screen->m_Repeat);
    }
    return sum == 0x7FFFFFFF ? 1 : 0; // keeps the reads
}
