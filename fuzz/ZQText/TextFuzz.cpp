// The text-table readers over any bytes: each input is loaded as a ".dat" string table, a ".txt" message file
// and an older compiled message file, and every message found is looked up and formatted.
#include "ZQText/ZQText.h"

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
char s_Root[] = "/tmp/zqtextfuzz-XXXXXX";
const char* const kNames[] = {"fuzz.dat", "fuzz.txt", "fuzz.msg"};

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    std::atexit([] {
        char path[sizeof s_Root + 16];
        for (const char* name : kNames)
        {
            std::snprintf(path, sizeof path, "%s/%s", s_Root, name);
            std::remove(path);
        }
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
    for (const char* name : kNames)
    {
        char path[sizeof s_Root + 16];
        std::snprintf(path, sizeof path, "%s/%s", s_Root, name);
        std::FILE* file = std::fopen(path, "wb");
        if (!file)
            return 0;
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
        DVDHost_RescanDataRoot(); // the disc is indexed once: show it the new file

        tZQText text(name);
        const tZQText_StringTable& table = text.GetStringTable();
        for (int32_t i = 0; i < table.GetStringCount() && i < 64; ++i)
            (void)text.MessageToString(table.MessageLookup(i, 0), i, "arg");
        int32_t index = 0;
        for (int32_t e = 0; table.IsLoaded() && e < 64; ++e)
        {
            const char* id = table.GetIDText(e, &index);
            if (!id)
                break;
            (void)text.MessageLookUp(id);
            (void)table.MessageLookup(index, 1);
        }
        (void)text.MessageToString("A", 1, 2, "three");
        (void)text.MessageLookUp("B");
    }
    return 0;
}
