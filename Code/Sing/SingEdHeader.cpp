/*
 * Opens a song's header, checks its magic and version, and hands back the file standing just past
 * the header fields, where the chunk walk can begin. The caller then owns the open file and must
 * close and delete it. A refusal closes and deletes it here and gives null.
 */
#include "Code/Sing/SingEd.h"

#include "Code/Dance/DanceEd.h"
#include "Code/Sing/SongDataReport.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstdio>

namespace
{
// Words of the header that this game does not use.
bool SkipWords(tZQAssetFile& File, int Count)
{
    for (int i = 0; i < Count; ++i)
    {
        uint32_t unused = 0;
        if (!File.Get32(&unused))
            return false;
    }
    return true;
}

tZQAssetFile* Refuse(tZQAssetFile* pFile)
{
    pFile->Close();
    delete pFile;
    return nullptr;
}
} // namespace

tZQAssetFile* tSingEd::LoadHeader(const char* pPath, long& rVersion)
{
    char name[256];
    const int length = std::snprintf(name, sizeof name, "%s.sgv", pPath != nullptr ? pPath : "");
    // Four characters go to the suffix and one to the terminator, so a path of 251 characters fits
    // and one of 252 is refused instead of opening a truncated name.
    if (length < 0 || length >= static_cast<int>(sizeof name))
    {
        SongData_Report("Song header path '%.64s...' is longer than %d characters", pPath,
                        static_cast<int>(sizeof name) - 1);
        return nullptr;
    }
    tZQAssetFile* pFile = ZQNEW(tZODov::NORMAL) tZQAssetFile();
    if (!pFile->Open(name))
        return Refuse(pFile);

    uint32_t word = 0;
    bool bRead = pFile->Get32(&word);
    if (bRead && word == tDanceEd::CHUNK_SKIP)
        bRead = pFile->Get32(&word);
    if (!bRead || word != SGV_MAGIC)
    {
        SongData_Report("Invalid Sgv file format (%s)", name);
        return Refuse(pFile);
    }
    int32_t version = 0;
    if (!pFile->Get32(&version))
    {
        SongData_Report("Song header '%s' ends inside its header", name);
        return Refuse(pFile);
    }
    // Set before the remaining fields are read, so the version may be filled in although the
    // result is null.
    rVersion = version;
    ZQASSERTF(version <= SGV_NEWEST_VERSION, ("Game needs to be updated to load this song. (%s)", name));
    if (version >= 7)
    {
        char unused[3];
        // The operands stand in file order and stop at the first failed read; reordering them
        // would misplace the reads.
        if (!SkipWords(*pFile, 1) || !pFile->GetString(unused, sizeof unused) ||
            !pFile->GetString(unused, sizeof unused) || (version > 7 && !SkipWords(*pFile, 2)))
        {
            SongData_Report("Song header '%s' ends inside its header", name);
            return Refuse(pFile);
        }
    }
    return pFile;
}
