// The reader of "MultiRes/Res.txt" over any bytes: each input is the file of a private data root; the variants are
// read, ordered for a few screens, and a '!' name is opened through them.
#include "ZQFile/ZQFile.h"

#include "Platform/DVD/DVD.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
char s_Root[] = "/tmp/zqmultiresfuzz-XXXXXX";
char s_File[sizeof s_Root + 32];

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
    std::snprintf(s_File, sizeof s_File, "%s/MultiRes", s_Root);
    std::filesystem::create_directory(s_File);
    std::snprintf(s_File, sizeof s_File, "%s/MultiRes/Res.txt", s_Root);
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(s_Root, ignored);
        });
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = Prepare();
    if (!s_Ready)
        return 0;
    std::FILE* file = std::fopen(s_File, "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    DVDHost_RescanDataRoot();

    ZQFile_InitMultiRes();
    const long screens[][2] = {{640, 480}, {1280, 720}, {0, 0}, {-640, 480}, {2147483647, 1}};
    for (const auto& screen : screens)
    {
        ZQFile_SetResolution(screen[0], screen[1], screen[0] > 1000, 1);
        for (long i = 0; const tResolution* pVariant = ZQFile_GetMultiRes(i); ++i)
            (void)pVariant->m_pPath[0];
        for (const char* p = ZQFile_StartMultiRes("!ui\\logo.tpl"); p; p = ZQFile_NextMultiRes("!ui\\logo.tpl"))
            (void)p[0];
    }
    const unsigned long opened = ZQFile_Open("!MultiRes/Res.txt");
    ZQFile_Close(opened);
    return 0;
}
