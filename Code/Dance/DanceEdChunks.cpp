#include "Code/Dance/DanceEd.h"

#include "Platform/OS/OS.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>

namespace
{
// Damaged song data is named in both builds: an assertion in the development build, a console line in the release.
void ReportDamagedChunk(const tZQAssetFile& File, unsigned long ID, uint32_t Size, long Room)
{
    const char* pName = File.GetPathName() != nullptr ? File.GetPathName() : "(unnamed file)";
#if ZQ_DEVTOOLS
    ZQASSERTF(false, ("Chunk 0x%08lx of '%s' has the size %lu, but only %ld bytes follow its size word", ID, pName,
                      static_cast<unsigned long>(Size), Room));
#else
    OSReport("Chunk 0x%08lx of '%s' has the size %lu, but only %ld bytes follow its size word\n", ID, pName,
             static_cast<unsigned long>(Size), Room);
#endif
}
} // namespace

long tDanceEd::SkipChunksUntil(tZQAssetFile& File, unsigned long WantedID, bool bSkipWanted)
{
    bool bSized = true;
    unsigned long id = 0;
    long version = -1;
    while (bSized && id != WantedID && !File.EndOfFile())
    {
        uint32_t word = 0;
        if (!File.Get32(&word))
            return -1;
        bSized = word == CHUNK_SKIP;
        if (bSized && !File.Get32(&word))
            return -1;
        id = word;
        if (id == CHUNK_ICON)
            bSized = true;
        int32_t chunkVersion = 0;
        if (!File.Get32(&chunkVersion))
            return -1;
        version = chunkVersion;
        long skip = 0;
        if (bSized)
        {
            uint32_t size = 0;
            if (!File.Get32(&size))
                return -1;
            // The size counts its own word; a smaller one, or one past the end, would send the walk into the
            // middle of other data.
            const long room = File.GetSize() - File.GetCurrentPtr();
            if (size < 4 || static_cast<long>(size - 4) > room)
            {
                ReportDamagedChunk(File, id, size, room);
                return -1;
            }
            skip = static_cast<long>(size - 4);
        }
        if (id == WantedID && !bSkipWanted)
            break;
        if (skip != 0 && !File.Skip(skip))
            return -1;
    }
    return id == WantedID ? version : -1;
}
