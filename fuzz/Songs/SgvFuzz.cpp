// Song header files over any bytes: the input is "/songs/fuzz.sgv"; its header is read, its chunks walked for the
// verse table and the book, and every value of a table that loads is read back.
#include "Code/Dance/DanceEd.h"
#include "Code/Sing/SingEd.h"
#include "Code/Sing/Verses.h"

#include "Platform/DVD/DVD.h"
#include "ZQAsset/ZQAssetFile.h"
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
char s_Root[] = "/tmp/sgvfuzz-XXXXXX";

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
    mkdir((std::string(s_Root) + "/songs").c_str(), 0700);
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    // Reports of refused files are expected: they are counted, not shown, and the run goes on.
    ZQDebug_SetWarningLevel(ZQWARNING_OFF);
    std::atexit(
        []
        {
            std::remove((std::string(s_Root) + "/songs/fuzz.sgv").c_str());
            rmdir((std::string(s_Root) + "/songs").c_str());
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
    std::FILE* file = std::fopen((std::string(s_Root) + "/songs/fuzz.sgv").c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    DVDHost_RescanDataRoot();

    long sum = 0;
    if (tVerses* verses = tVerses::Load("/songs/fuzz"))
    {
        for (long v = 0; v < verses->GetNumVerses(); ++v)
        {
            const tVerses::tVerse& verse = verses->GetVerse(v);
            sum += verse.m_StartTime + verse.m_Length + static_cast<long>(std::strlen(verse.m_VerseName));
        }
        for (long pair = 0; pair < tVerses::MAX_MIX_PAIRS; ++pair)
            sum += verses->GetMixStart(pair) + verses->GetMixEnd(pair);
        sum += verses->GetShortEndTime();
        delete verses;
    }
    // The walker on its own, from the header on, for any chunk ID the input names, passed over or not.
    long version = 0;
    if (tZQAssetFile* header = tSingEd::LoadHeader("/songs/fuzz", version))
    {
        uint32_t wanted = 0;
        if (size >= 4)
            std::memcpy(&wanted, data + size - 4, 4);
        sum += tDanceEd::SkipChunksUntil(*header, wanted, (size & 1) != 0);
        sum += tDanceEd::SkipChunksUntil(*header, 0x426F6F6B, false);
        header->Close();
        delete header;
    }
    return sum == 0x7FFFFFFF ? 1 : 0; // keeps the reads
}
