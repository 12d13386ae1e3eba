// Mounting any bytes as an archive: each input is registered as a memory file and mounted; when the table of
// contents is accepted, every file in it is opened by its path and read to its end, and the root is listed.
#include "ZQWad/ZQWad.h"

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
char s_Root[] = "/tmp/zqwadfuzz-XXXXXX";

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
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

// Entries whose unpacked size would make a run slow are passed over; their tables were still checked.
constexpr long MAX_READ = 4 << 20;

void ReadFolder(const tWadFileSystem::tWadFolder* pFolder, const std::string& path, int& budget)
{
    for (const tWadFileSystem::tWadFile* pFile = pFolder->GetFile(); pFile && budget > 0;
         pFile = pFile->GetNext(), --budget)
    {
        if (pFile->GetUncompressedSize() > MAX_READ)
            continue;
        const std::string name = path + pFile->GetName();
        const unsigned long handle = ZQFile_Open(name.c_str());
        if (handle == 0)
            continue;
        char buffer[4096];
        while (ZQFile_ReadBytes(handle, buffer, sizeof buffer) > 0)
        {
        }
        ZQFile_Close(handle);
    }
    for (const tWadFileSystem::tWadFolder* pChild = pFolder->GetChild(); pChild && budget > 0;
         pChild = pChild->GetNext())
        ReadFolder(pChild, path + pChild->GetName() + "\\", budget);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = Prepare();
    if (!s_Ready || size > 0x7FFFFFFF)
        return 0;
    char path[tMemoryFileSystem::MEMPATH_SIZE];
    ZQFile_CreateMemPath(size ? data : nullptr, static_cast<long>(size), path);
    tWadFileSystem* pWad = tWadFileSystem::Mount(path);
    if (pWad != nullptr)
    {
        int budget = 256;
        ReadFolder(pWad->GetRoot(), "", budget);
        if (tFileSystem::tFindHandle* pFind = pWad->GetNextFindHandle())
        {
            for (bool more = pFind->Find("*.*", 3); more; more = pFind->Next())
                (void)pFind->GetResult().m_Name[0];
            pFind->Close();
        }
        delete pWad;
    }
    ZQFile_ReleaseMemPath(path);
    return 0;
}
