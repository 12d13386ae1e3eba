// The data root of the dance fuzz targets: a fresh temporary folder with "songs/", which the input is written into
// under a fixed name before each run; reports of refused files are counted, not shown.
#pragma once

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace DanceFuzz
{
inline char s_Root[] = "/tmp/dancefuzz-XXXXXX";
inline std::string s_Written;

inline bool Prepare(const char* pName)
{
    if (!mkdtemp(s_Root))
        return false;
    mkdir((std::string(s_Root) + "/songs").c_str(), 0700);
    s_Written = std::string(s_Root) + "/songs/" + pName;
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    ZQDebug_SetWarningLevel(ZQWARNING_OFF);
    std::atexit(
        []
        {
            std::remove(s_Written.c_str());
            rmdir((std::string(s_Root) + "/songs").c_str());
            rmdir(s_Root);
        });
    return true;
}

inline bool Write(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(s_Written.c_str(), "wb");
    if (file == nullptr)
        return false;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    DVDHost_RescanDataRoot();
    return true;
}
} // namespace DanceFuzz
