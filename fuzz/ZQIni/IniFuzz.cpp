// The ini reader over any bytes: each input is written as the one file of a private data root.
#include "ZQIni/ZQIni.h"

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Writes the input to disk, parses it with tZQIni, then looks up each section and variable by the
// name the walk returned. The static initialiser makes the temporary root once; if that fails,
// this and later inputs return at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static char s_Root[] = "/tmp/zqinifuzz-XXXXXX";
    static char s_File[sizeof s_Root + 16];
    static const bool s_Ready = [] {
        if (!mkdtemp(s_Root))
            return false;
        std::snprintf(s_File, sizeof s_File, "%s/fuzz.ini", s_Root);
        DVDHost_SetDataRoot(s_Root);
        ZQFile_Initialise();
        // The file goes first, since rmdir removes only an empty directory.
        std::atexit([] {
            std::remove(s_File);
            rmdir(s_Root);
        });
        return true;
    }();
    if (!s_Ready)
        return 0;
    // Mode "wb" truncates, so nothing of a longer earlier input remains.
    std::FILE* file = std::fopen(s_File, "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    // Closing flushes the bytes before the reader opens the file.
    std::fclose(file);

    tZQIni ini("fuzz.ini");
    for (tZQIni::tSection* section = ini.GetFirstSection(); section; section = section->GetNext())
    {
        (void)ini.GetSection(section->GetName());
        for (tZQIni::tVariable* variable = section->GetFirstVariable(); variable; variable = variable->GetNext())
        {
            (void)section->GetVariable(variable->GetName());
            (void)variable->GetInteger();
        }
    }
    return 0;
}
