/*
 * Reads a pool of moves from a "GSB " chunk and writes one in the newest layout. Load takes the
 * file set by set, adapts to its version, and links copied moves to their sources by ID once the
 * sets exist. The first problem found is noted in pWhy, which stops the loops and ends in a report
 * and an empty pool. The pool owns its sets, so Release, which both forms of Load call first,
 * invalidates pointers handed out earlier.
 */
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/DanceReport.h"
#include "Code/Dance/Gesture.h"

#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstdio>
#include <cstring>

namespace
{
// The fewest bytes a stored example takes: an empty string, its word and three empty stream records per hand.
long MinGestureBytes(int Hands)
{
    return 1 + 4 + Hands * 3 * tSensorStream::RECORD_HEADER_BYTES;
}

// Writes the lowest bytes of the value, highest first: 0x0102 in two bytes becomes 01 02.
void Put(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutRecord(std::vector<unsigned char>& out, const tSensorStream& stream)
{
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(stream.GetRecordBytes()));
    // The pointer is taken after the resize, which may move the vector's memory.
    stream.AppendRecord(out.data() + at);
}
} // namespace

const char* Dance_FileName(const tZQAssetFile& File)
{
    return File.GetPathName() != nullptr ? File.GetPathName() : "(unnamed file)";
}

bool tGesturePool::Load(const char* pPath)
{
    Release();
    char name[300];
    std::snprintf(name, sizeof name, "%s.gsb", pPath != nullptr ? pPath : "");
    tZQAssetFile file;
    if (!file.Open(name))
        return false;
    file.SetPathName(name);
    Load(file);
    file.Close();
    return true;
}

bool tGesturePool::Load(tZQAssetFile& Handle)
{
    Release();
    const long version = tDanceEd::SkipChunksUntil(Handle, CHUNK_GSB, false);
    ZQASSERTL(version <= NEWEST_VERSION, ASSERT_DEFAULT, "GSB Chunk version too new");
    // Without the chunk there is nothing of a pool to read.
    if (version < 0)
        return true;
    // Files before version 2 hold one hand, so the second hand's stream stays empty and matches
    // nothing.
    const int hands = version >= 2 ? 2 : 1;
    const char* pWhy = nullptr;
    int32_t setCount = UNCOUNTED_SETS;
    if (version >= 2 && !Handle.Get32(&setCount))
        pWhy = "it ends before its set count";
    // A set takes at least its name and its example count.
    else if (version >= 2 && setCount > (Handle.GetSize() - Handle.GetCurrentPtr()) / (tGestureSet::NAME_LENGTH + 4))
        pWhy = "its set count is more than its bytes hold";
    std::vector<int32_t> copiedFrom;
    long sets = 0;
    // Files before version 2 have no count to stop at and end with the file or with a nameless
    // move.
    while (pWhy == nullptr && !Handle.EndOfFile() && sets < setCount)
    {
        tGestureSet* pSet = CreateGestureSet();
        ++sets;
        uint8_t ok = 0, perfect = 0, flip = 0;
        uint16_t score = 0;
        uint32_t id = 0, gestures = 0;
        int32_t iconOffset = 0, copied = -1;
        bool bRead = Handle.Get8s(reinterpret_cast<uint8_t*>(pSet->m_Name), tGestureSet::NAME_LENGTH);
        // A name that fills its field is cut to leave room for the terminator.
        pSet->m_Name[tGestureSet::NAME_LENGTH - 1] = 0;
        // Later versions added fields, so a group is read only where the version has it; the first
        // failed read skips the rest.
        if (bRead && version >= 1)
            bRead = Handle.Get8(&ok) && Handle.Get8(&perfect) && Handle.Get16(&score) && Handle.Get32(&id);
        if (bRead && version >= 4)
            bRead = Handle.Get32(&iconOffset);
        if (bRead && version >= 6)
            bRead = Handle.Get32(&copied) && Handle.Get8(&flip);
        if (bRead)
            bRead = Handle.Get32(&gestures);
        if (!bRead)
        {
            pWhy = "a move is cut short";
            break;
        }
        // Checked before any example is made, so that a damaged count cannot ask for more examples
        // than the file could hold.
        if (gestures > static_cast<uint32_t>((Handle.GetSize() - Handle.GetCurrentPtr()) / MinGestureBytes(hands)))
        {
            pWhy = "a move's example count is more than its bytes hold";
            break;
        }
        // Moves without thresholds get the same defaults as the constructor's, and a score of 0,
        // which is replaced below once the examples are read.
        if (version < 1 || (ok == 0 && perfect == 0))
        {
            ok = 30;
            perfect = 13;
            score = 0;
        }
        // A lower error is better, so the OK threshold may not lie below the perfect one: 15 with
        // 20 becomes 37.
        if (ok < perfect)
            ok = static_cast<uint8_t>(perfect + 17);
        pSet->m_OKRating = ok;
        pSet->m_PerfectRating = perfect;
        pSet->m_Score = score;
        pSet->m_ID = id;
        pSet->m_IconOffset = iconOffset;
        pSet->m_FlipIcon = flip != 0;
        // The source may come later in the file, so its ID is kept until the sets are loaded.
        copiedFrom.push_back(version >= 6 ? copied : -1);
        for (uint32_t g = 0; g < gestures && pWhy == nullptr; ++g)
        {
            tGesture* pGesture = pSet->CreateGesture();
            char unusedName[64];
            uint32_t unusedWord = 0;
            if (!Handle.GetString(unusedName, sizeof unusedName) || !Handle.Get32(&unusedWord))
            {
                pWhy = "a move is cut short";
                break;
            }
            for (int hand = 0; hand < hands && pWhy == nullptr; ++hand)
            {
                const char* pStreamWhy = nullptr;
                if (!pGesture->GetStream(hand, STREAM_ACCEL)->Load(Handle, static_cast<int>(version), &pStreamWhy))
                    pWhy = pStreamWhy;
                // The two records after the accelerometer's are not used.
                for (int dropped = 0; dropped < 2 && pWhy == nullptr; ++dropped)
                {
                    tSensorStream unused;
                    if (!unused.Load(Handle, static_cast<int>(version), &pStreamWhy))
                        pWhy = pStreamWhy;
                }
            }
        }
        if (pWhy != nullptr)
            break;
        // A move without a score gets one from the length of its first example: 120 samples give
        // 13, no example gives 10.
        if (pSet->m_Score == 0)
            pSet->m_Score = static_cast<uint16_t>(pSet->GetLength() / 40 + 10);
        // From version 5 on an icon chunk ends each move; getting past it puts the file at the
        // next move.
        if (version >= 5 && tDanceEd::SkipChunksUntil(Handle, tDanceEd::CHUNK_ICON, true) < 0)
        {
            pWhy = "a move's icon chunk is missing or damaged";
            break;
        }
        // A nameless move ends the pool. It stays as the last set, and CreateGestureSet hands it
        // out again.
        if (pSet->m_Name[0] == 0)
            break;
    }
    if (pWhy != nullptr)
    {
        SongData_Report("Gesture pool '%s' is damaged: %s", Dance_FileName(Handle), pWhy);
        Release();
        return true;
    }
    // An ID that no set carries leaves the move without a source, as -1 does.
    for (size_t i = 0; i < m_GesturePool.size() && i < copiedFrom.size(); ++i)
        m_GesturePool[i]->m_pCopiedFrom =
            copiedFrom[i] >= 0 ? GetFromID(static_cast<unsigned long>(copiedFrom[i])) : nullptr;
    return true;
}

// The order and widths must match what Load reads for version 6; the name goes out as its whole
// fixed field, zeros included.
std::vector<unsigned char> tGesturePool::SaveToBytes() const
{
    std::vector<unsigned char> out;
    Put(out, CHUNK_GSB, 4);
    Put(out, NEWEST_VERSION, 4);
    Put(out, static_cast<uint32_t>(m_GesturePool.size()), 4);
    for (const tGestureSet* pSet : m_GesturePool)
    {
        out.insert(out.end(), pSet->m_Name, pSet->m_Name + tGestureSet::NAME_LENGTH);
        Put(out, pSet->m_OKRating, 1);
        Put(out, pSet->m_PerfectRating, 1);
        Put(out, pSet->m_Score, 2);
        Put(out, pSet->m_ID, 4);
        Put(out, static_cast<uint32_t>(pSet->m_IconOffset), 4);
        // The link is saved as the source's ID, with all bits set for none, which Load reads back
        // as -1.
        Put(out, pSet->m_pCopiedFrom != nullptr ? pSet->m_pCopiedFrom->m_ID : 0xFFFFFFFFu, 4);
        Put(out, pSet->m_FlipIcon ? 1 : 0, 1);
        Put(out, pSet->GetNumGestures(), 4);
        for (unsigned long g = 0; g < pSet->GetNumGestures(); ++g)
        {
            const tGesture* pGesture = pSet->Get(g);
            out.push_back(0); // the example's unused string
            Put(out, 0, 4);
            for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
            {
                PutRecord(out, *pGesture->GetStream(hand, STREAM_ACCEL));
                const tSensorStream empty;
                PutRecord(out, empty);
                PutRecord(out, empty);
            }
        }
        // An empty icon chunk: the loader passes it by its size.
        Put(out, tDanceEd::CHUNK_ICON, 4);
        Put(out, 1, 4);
        Put(out, 4, 4);
    }
    return out;
}

bool tGesturePool::Save(const char* pPath) const
{
    char name[300];
    std::snprintf(name, sizeof name, "%s.gsb", pPath != nullptr ? pPath : "");
    const unsigned long handle = ZQFile_Create(name);
    if (handle == 0)
        return false;
    const std::vector<unsigned char> bytes = SaveToBytes();
    const long written = ZQFile_WriteBytes(handle, bytes.data(), static_cast<long>(bytes.size()));
    ZQFile_CloseCreate(handle);
    // The file is closed whatever was written, and a short write returns false.
    return written == static_cast<long>(bytes.size());
}

void tGesturePool::Release()
{
    for (tGestureSet* pSet : m_GesturePool)
        delete pSet;
    m_GesturePool.clear();
}

// A last set without a name is returned again instead of a new one, so a caller must name a set
// before asking for the next.
tGestureSet* tGesturePool::CreateGestureSet()
{
    if (!m_GesturePool.empty() && m_GesturePool.back()->m_Name[0] == 0)
        return m_GesturePool.back();
    tGestureSet* pSet = ZQNEW(tZODov::NORMAL) tGestureSet();
    m_GesturePool.push_back(pSet);
    return pSet;
}

// The first match wins when sets share an ID.
tGestureSet* tGesturePool::GetFromID(unsigned long ID) const
{
    for (tGestureSet* pSet : m_GesturePool)
        if (pSet->m_ID == ID)
            return pSet;
    return nullptr;
}

long tGesturePool::GetIndex(const tGestureSet* pSet) const
{
    for (size_t i = 0; i < m_GesturePool.size(); ++i)
        if (m_GesturePool[i] == pSet)
            return static_cast<long>(i);
    return -1;
}
