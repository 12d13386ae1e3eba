// The asset-file reader. A file is first checked whole (every set header, record header, name, size, chunk frame
// and reference order against the file's length), so that a damaged file creates nothing; then its records are
// loaded in file order through the pool.
#include "LoadingManager/LoadingManager.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each set has SETF right after its magic. The other two stand where a record's type would be, so
// the real type comes later: directly after APP@, but after the name for REF@.
constexpr uint32_t TAG_SETF = ZQAsset_FourCC("SETF");
constexpr uint32_t TAG_APPEND = ZQAsset_FourCC("APP@");
constexpr uint32_t TAG_REFERENCE = ZQAsset_FourCC("REF@");
// Longer names are cut to 255 characters in memory, yet GetStringRounded still reads them to their
// end, so the file position stays right.
constexpr long NAME_BUFFER = 256;
// The least a record can take: four words and a rounded name.
constexpr long MIN_RECORD_BYTES = 20;
// Four 32-bit words: type, version, unique ID and data size. It has to match the header arrays
// read in CheckFraming and LoadChunks.
constexpr long CHUNK_HEADER_BYTES = 16;

// The magic of a set; false when the bytes are neither form.
bool ReadMagic(tZQAssetFile& rFile, bool& rbSwap)
{
    char magic[4];
    // Read as single bytes, because the byte order is not known until the magic has been looked
    // at. SAQZ marks a file whose words are little-endian.
    if (!rFile.Get8s(reinterpret_cast<int8_t*>(magic), 4))
        return false;
    if (std::memcmp(magic, "SAQZ", 4) == 0)
    {
        rbSwap = true;
        return true;
    }
    return std::memcmp(magic, "ZQAS", 4) == 0;
}

// Makes names comparable by lowering ASCII letters and turning backslashes into slashes, so
// Tex\Wall and tex/wall both become tex/wall.
std::string NormalisedName(const char* pName)
{
    std::string s;
    for (const char* p = pName; *p != 0; ++p)
    {
        char c = *p == '\\' ? '/' : *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        s += c;
    }
    return s;
}

// A record already passed by the check, kept so that later references can find it.
struct tDeclared
{
    uint32_t Type;
    std::string Name;
};

// Walks the whole file without creating anything. Reports what is wrong and returns false for a file that does
// not hold together.
bool CheckFraming(tZQAssetFile& rFile, const char* pPath)
{
    const long size = rFile.GetSize();
    bool bSwap = false;
    long expected = 0;
    long records = 0;
    std::vector<tDeclared> declared;
    while (!rFile.EndOfFile())
    {
        uint32_t tag = 0;
        int32_t setWord = 0;
        int32_t count = 0;
        if (!ReadMagic(rFile, bSwap))
            return false;
        rFile.SetSwap(bSwap);
        if (!rFile.Get32(&tag) || tag != TAG_SETF || !rFile.Get32(&setWord) || !rFile.Get32(&count))
            return false;
        // Bounds the count by the bytes left before anything loops on it: with 100 bytes left, at
        // most 5 records can follow.
        const long room = size - rFile.GetCurrentPtr();
        if (count < 0 || count > room / MIN_RECORD_BYTES)
        {
            ZQASSERTF(false, ("Error loading %s. File reports %i assets. But it actually contains at most %i.", pPath,
                              static_cast<int>(count), static_cast<int>(room / MIN_RECORD_BYTES)));
            return false;
        }
        // Both totals run over all sets of the file, not just the current one.
        expected += count;
        for (int32_t i = 0; i < count; ++i)
        {
            if (rFile.EndOfFile())
            {
                ZQASSERTF(false, ("Error loading %s. File reports %i assets. But it actually contains %i.", pPath,
                                  static_cast<int>(expected), static_cast<int>(records)));
                return false;
            }
            ++records;
            uint32_t first = 0;
            uint32_t type = 0;
            uint32_t version = 0;
            int32_t dataSize = 0;
            int32_t chunkBytes = 0;
            if (!rFile.Get32(&first))
                return false;
            type = first;
            // For an append record the type to remember is that of the asset it adds to, not the
            // tag.
            if (first == TAG_APPEND && !rFile.Get32(&type))
                return false;
            char name[NAME_BUFFER];
            if (!rFile.Get32(&version) || !rFile.Get32(&dataSize) || !rFile.Get32(&chunkBytes) ||
                !rFile.GetStringRounded(name, sizeof name))
            {
                ZQASSERTF(false, ("Failed to load asset file '%s'", pPath));
                return false;
            }
            // After its name a reference record carries the source's type, the source's name and
            // the flags; its data begins only behind those.
            if (first == TAG_REFERENCE)
            {
                char source[NAME_BUFFER];
                uint32_t flags = 0;
                if (!rFile.Get32(&type))
                    return false;
                if (!rFile.GetStringRounded(source, sizeof source))
                {
                    ZQASSERTF(false, ("Failed to load reference name from asset file '%s'", pPath));
                    return false;
                }
                if (!rFile.Get32(&flags))
                {
                    ZQASSERTF(false, ("Failed to load reference modify flags from asset file '%s'", pPath));
                    return false;
                }
                // The source must come earlier in the file or be loaded already.
                const std::string wanted = NormalisedName(source);
                bool bKnown = false;
                for (const tDeclared& d : declared)
                    bKnown = bKnown || (d.Type == type && d.Name == wanted);
                if (!bKnown)
                {
                    // Passing false asks the pool only to look, since the check must not create
                    // anything. The reference that comes with a found asset is given back at once.
                    tZQAsset* pSource = tZQAssetPool::Find(source, type, false);
                    bKnown = pSource != nullptr;
                    if (pSource != nullptr)
                        pSource->DecRef();
                }
                if (!bKnown)
                {
                    ZQASSERTF(false, ("4@;Failed to find asset we are trying to reference. Parent assets must be "
                                      "loaded before any references (%s)",
                                      source));
                    return false;
                }
            }
            // Measured after all header fields, so it is what remains for data and chunks.
            // Subtracting in two steps avoids a sum that could overflow: with 100 left, 60 bytes
            // of data and 50 of chunks fail because 50 is more than 40.
            const long left = size - rFile.GetCurrentPtr();
            if (dataSize < 0 || chunkBytes < 0 || dataSize > left || chunkBytes > left - dataSize)
            {
                ZQASSERTF(false, ("4@;Asset '%s' in file '%s' claims more data than the file holds", name, pPath));
                return false;
            }
            if (!rFile.Skip(dataSize))
                return false;
            if (first != TAG_REFERENCE)
            {
                // Chunks are read while the record's count of chunk bytes is not used up; a chunk may run past that
                // count (the load reports it and goes on after the chunk), but never past the file.
                long remaining = chunkBytes;
                while (remaining > 0)
                {
                    int32_t header[4];
                    if (!rFile.Get32s(header, 4) || header[3] < 0 || header[3] > size - rFile.GetCurrentPtr() ||
                        !rFile.Skip(header[3]))
                    {
                        ZQASSERTF(false, ("Chunks in file '%s' run past the end of the file.", pPath));
                        return false;
                    }
                    // May drop below zero, which also ends the loop. With 40 chunk bytes, one
                    // chunk holding 30 takes 46 with its header and leaves -6.
                    remaining -= CHUNK_HEADER_BYTES + header[3];
                }
            }
            else if (!rFile.Skip(chunkBytes))
                return false;
            // Added only after the record has passed, so a reference cannot name itself as its
            // source.
            declared.push_back(tDeclared{type, NormalisedName(name)});
        }
    }
    return true;
}

// Ends the load's hold on a finished asset: it is handed to the block, or, without a block, the
// load's reference is dropped. Call it once for each asset that was kept.
void KeepOrDrop(tZQAsset* pAsset, tZQAssetBlock* pBlock)
{
    if (pBlock != nullptr)
        pBlock->AddAsset(pAsset);
    else
        pAsset->DecRef();
}

// Moves the file on to the end of the record; false when a reader already went past it.
bool SkipTo(tZQAssetFile& rFile, long End)
{
    const long position = rFile.GetCurrentPtr();
    if (position > End)
        return false;
    // An earlier limit could lie before End and make the skip fail, so it is replaced first. The
    // limit stays at End afterwards, and the next read beyond it needs a new one.
    rFile.SetReadLimit(End);
    return rFile.Skip(End - position);
}

enum tRecordResult
{
    RECORD_DONE,
    RECORD_FILE_FAILED,
};

// The chunks of an asset or append record, from the current position while the record's chunk bytes (up to End)
// last. A chunk that runs past End is read whole; rChunksEnd is where the chunks ended, End or beyond. True when a
// chunk failed.
bool LoadChunks(tZQAssetFile& rFile, tZQAsset& rAsset, long End, const char* pPath, long& rChunksEnd)
{
    // Any error left from earlier work would otherwise be blamed on the first chunk.
    tZQAssetErr::Reset();
    bool bFailed = false;
    const long declared = End - rFile.GetCurrentPtr();
    long remaining = declared;
    rChunksEnd = End;
    while (remaining > 0)
    {
        // A chunk may run past the record's count of chunk bytes, never past the file.
        rFile.SetReadLimit(-1);
        int32_t header[4];
        if (!rFile.Get32s(header, 4))
        {
            ZQASSERTF(false,
                      ("%s '%s'", rFile.EndOfFile() ? "Unexpected end of asset file" : "Failed to read from asset file",
                       pPath));
            bFailed = true;
            break;
        }
        const int32_t chunkType = header[0];
        const int32_t version = header[1];
        const int32_t uniqueID = header[2];
        const int32_t chunkSize = header[3];
        const long start = rFile.GetCurrentPtr();
        // The check framed the chunks where the record says they start; a record whose own data ran into them has
        // these bytes read as a header, which may frame nothing.
        if (chunkSize < 0 || chunkSize > rFile.GetSize() - start)
        {
            bFailed = true; // reported below: the chunk bytes are not used up
            break;
        }
        // The size was checked just above, so it is not negative and each pass uses up at least
        // the 16 header bytes, which makes the loop end.
        remaining -= CHUNK_HEADER_BYTES + chunkSize;
        // A chunk starting at 980 with 40 bytes, in a record that ends at 1000, moves the end to
        // 1020, and the next record is then read from there.
        if (start + chunkSize > rChunksEnd)
            rChunksEnd = start + chunkSize;
        // Keeps a chunk's loader inside its own data; a read beyond it fails instead of taking
        // bytes of the next chunk.
        rFile.SetReadLimit(start + chunkSize);
        // After a failure the remaining chunks are only stepped over, so that rChunksEnd still
        // comes out right and the next record can be found.
        if (bFailed)
        {
            rFile.Skip(chunkSize);
            continue;
        }
        // A chunk with the same ID and type is reset and loaded again in place; only a new one is
        // created.
        tZQAsset::tChunk* pChunk = rAsset.FindChunk(uniqueID, chunkType, false);
        if (pChunk != nullptr)
            pChunk->StartReset();
        else
            pChunk = rAsset.CreateChunk(chunkType, uniqueID);
        // Without a chunk nothing is read, and CheckBytesRead below skips its data.
        if (pChunk != nullptr)
            pChunk->Load(rFile, chunkSize, version);
        // The outcome of a chunk's load is taken from the thread's error text, which is cleared
        // after reporting so it does not count against anything later.
        if (!tZQAssetErr::Ok())
        {
            ZQASSERTF(false, ("%s", tZQAssetErr::GetErr()));
            tZQAssetErr::Reset();
            bFailed = true;
        }
        // Also moves past whatever the chunk left unread, so the next header is read from the
        // right place.
        if (!CheckBytesRead(rFile, start, chunkSize, "Chunk read too much data"))
            bFailed = true;
    }
    // A record whose own data ran past its chunks has been reported already.
    ZQASSERTF(declared <= 0 || remaining == 0, ("Chunks in file '%s' do not occupy the correct amount of data.", pPath));
    rFile.SetReadLimit(rChunksEnd);
    return bFailed;
}
} // namespace

bool tZQAssetPool::Load(const char* pPath, tZQAssetBlock* pBlock, bool bReportMissing)
{
    // The memory-load mode is switched off in this program, so Load is LoadEx.
    return LoadEx(pPath, pBlock, bReportMissing);
}

// Checks the file, then loads it record by record. A record that cannot be loaded is usually
// reported and skipped, while damage to the structure ends the load with false. Assets finished
// before such a failure stay where they were put, so false does not mean that nothing was loaded.
bool tZQAssetPool::LoadEx(const char* pPath, tZQAssetBlock* pBlock, bool bReportMissing)
{
    if (pPath == nullptr)
        return false;
    char path[512];
    // The extension is added only when the path has no dot at all: level1 becomes level1.ast, but
    // ../level1 is used unchanged because of its dots. A leading * also keeps the path as given.
    if (std::strchr(pPath, '.') == nullptr && pPath[0] != '*')
        std::snprintf(path, sizeof path, "%s.ast", pPath);
    else
        std::snprintf(path, sizeof path, "%s", pPath);

    tZQAssetFile file;
    if (!file.Open(path))
    {
        ZQASSERTF(!bReportMissing, ("File '%s' does not exist.", path));
        return false;
    }
    // A set header alone is 16 bytes: magic, tag, set word and count. A file has to hold more than
    // that.
    if (file.GetSize() <= 16 || !CheckFraming(file, path))
    {
        ZQASSERTF(false, ("File '%s' is not an asset file.", path));
        return false;
    }
    // The check read the file through; the load starts again from its beginning.
    if (!file.Open(path))
        return false;

    // Holds the block's former assets until the end of the load, so that one which the file
    // contains again is reloaded in place instead of being destroyed and created anew.
    tZQAssetBlock oldAssets;
    if (pBlock != nullptr)
    {
        if (pBlock->GetNumAssetsInBlock(0) > 0)
        {
            pBlock->Move(oldAssets);
            ZQASSERT(false, "You should not load into a block that already contains assets. Any assets that were in "
                            "the block and have not been reloaded will be released.");
        }
        // Move leaves behind only what the temporary block had no room for: released now rather than lost.
        pBlock->Release();
        pBlock->SetAssetBlock(0, GetCurrentGroup() != nullptr ? GetCurrentGroup() : GetRoot(), pPath, 0);
        file.SetPathName(pBlock->GetName());
    }
    else
        file.SetPathName(pPath);

    bool bSwap = false;
    bool bFailed = false;
    long expected = 0;
    long records = 0;
    while (!bFailed && !file.EndOfFile())
    {
        uint32_t tag = 0;
        int32_t setWord = 0;
        int32_t count = 0;
        // The previous set may have left a limit behind, which would stop the next header from
        // being read.
        file.SetReadLimit(-1);
        if (!ReadMagic(file, bSwap))
        {
            bFailed = true;
            break;
        }
        file.SetSwap(bSwap);
        if (!file.Get32(&tag) || tag != TAG_SETF || !file.Get32(&setWord) || !file.Get32(&count))
        {
            bFailed = true;
            break;
        }
        expected += count;
        // The size asked for is the running total: sets of 3 and 2 records ask for 3, then 5.
        if (pBlock != nullptr)
            pBlock->ResizeAssetBlock(expected);

        for (int32_t i = 0; i < count && !bFailed && !file.EndOfFile(); ++i)
        {
            // The last record left its limit at its own end, and this header lies beyond that.
            file.SetReadLimit(-1);
            ++records;
            uint32_t first = 0;
            uint32_t type = 0;
            uint32_t versionWord = 0;
            int32_t dataSize = 0;
            int32_t chunkBytes = 0;
            char name[NAME_BUFFER];
            // If this fails, first stays 0 and matches neither tag, so the two flags below are
            // still well defined.
            bool bRead = file.Get32(&first);
            const bool bAppend = first == TAG_APPEND;
            const bool bReference = first == TAG_REFERENCE;
            type = first;
            if (bRead && bAppend)
                bRead = file.Get32(&type);
            bRead = bRead && file.Get32(&versionWord) && file.Get32(&dataSize) && file.Get32(&chunkBytes);
            if (!bRead || !file.GetStringRounded(name, sizeof name))
            {
                ZQASSERTF(false, ("Failed to load asset file '%s'", path));
                bFailed = true;
                break;
            }
            if (bReference && !file.Get32(&type))
            {
                bFailed = true;
                break;
            }
            // Only the low 16 bits are the version: 0x00030002 gives 2.
            const long version = static_cast<long>(versionWord & 0xFFFF);

            tZQAsset* pAsset = nullptr;
            // A reference record must not create its asset here, because Reference below makes it
            // from the source.
            if (!bReference)
            {
                // Finds the asset or creates it. The load holds a reference from here on, and each
                // way out of the record has to give it up through KeepOrDrop, DecRef or Release.
                pAsset = Find(name, type, true);
                ZQASSERTF(pAsset != nullptr,
                          ("Failed to create asset named: %s, type: %08x", name, static_cast<unsigned>(type)));
            }
            if (pAsset != nullptr)
            {
                if (pAsset->IgnoreReloads())
                {
                    // The whole record is passed over, data and chunks, and the asset is kept as
                    // it already stands.
                    SkipTo(file, file.GetCurrentPtr() + dataSize + chunkBytes);
                    KeepOrDrop(pAsset, pBlock);
                    continue;
                }
                // Use by others is only reported; the reload still goes ahead. The message leaves
                // out the load's own reference, so a count of 3 is shown as 2.
                if (!pAsset->SafeToReload())
                {
                    ZQASSERTF(pAsset->GetReferenceCount() < 3,
                              ("Trying to reload an asset '%s' that is in use (NumReferences == %d)", name,
                               static_cast<int>(pAsset->GetReferenceCount() - 1)));
                    [[maybe_unused]] tZQAssetReferenceable* pRef = pAsset->GetAssetReferenceable();
                    ZQASSERTF(pRef == nullptr || pRef->GetReference() == nullptr,
                              ("Trying to reload an asset '%s' that is being referenced", name));
                }
                // An append record adds to what the asset already has, so its contents are not
                // reset.
                if (!bAppend)
                    pAsset->StartReset();
            }

            if (bReference)
            {
                char source[NAME_BUFFER];
                uint32_t flags = 0;
                if (!file.GetStringRounded(source, sizeof source))
                {
                    ZQASSERTF(false, ("Failed to load reference name from asset file '%s'", path));
                    bFailed = true;
                    break;
                }
                if (!file.Get32(&flags))
                {
                    ZQASSERTF(false, ("Failed to load reference modify flags from asset file '%s'", path));
                    bFailed = true;
                    break;
                }
                // The type, source name and flags come before this point and are not part of
                // dataSize.
                const long dataStart = file.GetCurrentPtr();
                const long recordEnd = dataStart + dataSize + chunkBytes;
                tZQAsset* pSource = Find(source, type, false);
                if (pSource == nullptr)
                {
                    ZQASSERTF(false,
                              ("4@;Failed to find asset we are trying to reference. Parent assets must be loaded "
                               "before any references (%s)",
                               source));
                    bFailed = true;
                    break;
                }
                pSource->DecRef();
                tZQAssetReferenceable* pFrom = pSource->GetAssetReferenceable();
                tZQAsset* pNew = pFrom != nullptr ? Reference(name, type, *pFrom, flags) : nullptr;
                if (pNew == nullptr)
                {
                    // Reported by the pool: the record is skipped.
                    ZQASSERTF(pFrom != nullptr, ("Asset '%s' cannot be referenced (file '%s')", source, path));
                    // Skipping the record lets the load go on with the next one; only failing to
                    // reach the record's end stops it.
                    if (!SkipTo(file, recordEnd))
                        bFailed = true;
                    continue;
                }
                file.SetReadLimit(recordEnd);
                // This loader is given the set word from the set header, where StartLoad gets the
                // record's version.
                const bool bLoaded = pNew->GetAssetReferenceable()->LoadReferenceData(file, setWord);
                // SkipTo is called first in either case. A failure here ends the whole load,
                // whereas a failed StartLoad costs only its own record.
                if (!SkipTo(file, recordEnd) || !bLoaded)
                {
                    pNew->DecRef();
                    bFailed = true;
                    break;
                }
                KeepOrDrop(pNew, pBlock);
                continue;
            }

            // With the data at 200, 60 bytes of it and 40 of chunks, dataEnd is 260 and recordEnd
            // is 300.
            const long dataStart = file.GetCurrentPtr();
            const long dataEnd = dataStart + dataSize;
            const long recordEnd = dataEnd + chunkBytes;
            // The limit is the end of the record, not of the data, so an asset that reads too far
            // into its chunks is caught by the check on position below.
            file.SetReadLimit(recordEnd);
            if (pAsset == nullptr || !pAsset->StartLoad(file, dataSize, version))
            {
                if (!SkipTo(file, recordEnd))
                    bFailed = true;
                ZQASSERTF(false, ("Failed to load asset file '%s' while loading asset '%s'", path, name));
                // Nothing half-loaded stays behind: an asset that nobody else holds goes with its record.
                if (pAsset != nullptr)
                {
                    // A count of 1 means that only this load holds the asset. With other holders,
                    // just the load's own reference is dropped.
                    if (pAsset->GetReferenceCount() == 1)
                        pAsset->Release();
                    else
                        pAsset->DecRef();
                }
                continue;
            }
            // DeleteOldChunks works on these marks after the chunks are loaded. Append records
            // leave out both steps, so the chunks from earlier records stay.
            if (!bAppend)
                pAsset->MarkChunksAsOld();
            const long position = file.GetCurrentPtr();
            // The chunks start at dataEnd, so any data the asset left unread has to be skipped
            // first.
            if (position < dataEnd)
                file.Skip(dataEnd - position);
            ZQASSERTF(position <= dataEnd,
                      ("Asset file '%s' loaded too many bytes while loading asset '%s'", path, name));

            long chunksEnd = recordEnd;
            const bool bChunkFailed = LoadChunks(file, *pAsset, recordEnd, path, chunksEnd);
            // Goes to where the chunks really ended, which may be beyond recordEnd.
            if (!SkipTo(file, chunksEnd))
                bFailed = true;
            if (!bAppend)
            {
                // After a failed chunk all of them are marked again, including those just loaded,
                // so that no partial set is left for the asset to use.
                if (bChunkFailed)
                    pAsset->MarkChunksAsOld();
                pAsset->DeleteOldChunks();
            }
            // Cleared so that the test after EndLoad sees only errors from EndLoad itself.
            tZQAssetErr::Reset();
            const bool bFinaliseNow = pAsset->EndLoad(bChunkFailed);
            if (!tZQAssetErr::Ok())
            {
                // Load end found the record unusable (and reported why): the asset goes as one whose StartLoad
                // failed, never finalised.
                tZQAssetErr::Reset();
                ZQASSERTF(false, ("Failed to load asset file '%s' while loading asset '%s'", path, name));
                if (pAsset->GetReferenceCount() == 1)
                    pAsset->Release();
                else
                    pAsset->DecRef();
                continue;
            }
            // EndLoad decides when the asset is finalised: at once, or later from the list.
            if (bFinaliseNow)
                pAsset->Finalise();
            else
                tZQAsset::AddToFinaliseList(pAsset);
            KeepOrDrop(pAsset, pBlock);
        }
        // Runs once per set, after its last record, not after each asset.
        file.SetReadLimit(-1);
        tLoadingManager::LoadingSuspendedCheck(tLoadingManager::SUSPEND_CHECK_AFTER_ASSET);
    }
    // Differs when the file ended before the promised number of records. After another failure the
    // totals mean nothing, so the test is left out.
    if (!bFailed && records != expected)
    {
        ZQASSERTF(false, ("Error loading %s. File reports %i assets. But it actually contains %i.", path,
                          static_cast<int>(expected), static_cast<int>(records)));
        bFailed = true;
    }
    file.Close();
    // Done only now, when reloaded assets are already held by the new block; those the file did
    // not contain lose the old block's hold here.
    oldAssets.Release();
    if (bFailed)
    {
        ZQASSERTF(false, ("File '%s' is not an asset file.", path));
        return false;
    }
    return true;
}
