/*
 * Packs registered chunks of game data into one save image and unpacks them again. Callbacks save,
 * load, reset and check a chunk's bytes, with defaults for those left null. The list is kept in ID
 * order, and Commit() closes it and gives each chunk its place in the image, so registration comes
 * before Commit() and Commit() before saving or loading. GetSaveData() refreshes the image from
 * the game and writes it out behind big-endian headers; RestoreData() checks a whole section, then
 * resets, copies and loads. Profile index -1 stands for the shared chunks, 0 and up for one
 * profile's slice.
 */
#include "Code/SaveGame/SaveSystem.h"

#include "Code/SaveGame/SaveGameHooks.h"
#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQText/ZQFontEncode.h"

#include <cstdio>
#include <cstring>

namespace
{
// The save image is claimed 16-byte aligned.
constexpr uint32_t CLAIM_ALIGN16 = tZODov::NORMAL | (4u << 8);

void PutWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t Word(const uint8_t* p)
{
    // Each byte is widened to 32 bits unsigned before its shift, so a top byte of 0x80 or more
    // cannot shift into a sign bit. The bytes 00 00 01 02 give 258.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

long CompareID(const void* a, const void* b)
{
    // RegisterSaveData() turns negative IDs away, so the difference of two IDs cannot overflow.
    // The ID is read from the first four bytes of what the sort hands over.
    return static_cast<long>(*static_cast<const int32_t*>(a)) - static_cast<long>(*static_cast<const int32_t*>(b));
}

// A block with a guard word on either side of Size bytes, for handing a chunk's bytes to its callbacks.
class tGuarded
{
  public:
    // The 8 extra bytes are the two guard words. With Size 5 the data lies at offsets 4 to 8 and
    // the second guard at 9, which is why the guards are copied with memcpy and not stored through
    // a word pointer.
    explicit tGuarded(unsigned long Size)
        : m_Size(Size), m_pBlock(static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(Size + 8), tZODov::NORMAL)))
    {
        if (!m_pBlock)
            return;
        const uint32_t cookie = tSaveSystem::CHUNK_COOKIE;
        std::memcpy(m_pBlock, &cookie, 4);
        std::memcpy(m_pBlock + 4 + Size, &cookie, 4);
        // Callbacks rely on this clearing: bytes they leave alone reach the save as zeros, not as
        // old heap contents.
        std::memset(m_pBlock + 4, 0, Size);
    }
    ~tGuarded()
    {
        if (m_pBlock)
            tZODov::Release(m_pBlock);
    }
    // The block has a single owner; a copy would release it a second time.
    tGuarded(const tGuarded&) = delete;
    tGuarded& operator=(const tGuarded&) = delete;

    uint8_t* Middle() const { return m_pBlock ? m_pBlock + 4 : nullptr; }
    // Reads the block without a null test, so callers must have found Middle() non-null first. A
    // changed guard means the callback wrote outside its Size bytes.
    void CheckCookies(const char* pName) const
    {
        uint32_t pre = 0, post = 0;
        std::memcpy(&pre, m_pBlock, 4);
        std::memcpy(&post, m_pBlock + 4 + m_Size, 4);
        ZQASSERTF(pre == tSaveSystem::CHUNK_COOKIE, ("Pre chunk cookie corruption during load function for %s", pName));
        ZQASSERTF(post == tSaveSystem::CHUNK_COOKIE,
                  ("Post chunk cookie corruption during load function for %s", pName));
    }

  private:
    unsigned long m_Size;
    uint8_t* m_pBlock;
};
} // namespace

// ---- Chunks ----------------------------------------------------------------------------------------------------

tSaveSystem::tSaveChunk::tSaveChunk(const tHeader& Header, void* pGameData, const char* pName, bool bSavePerProfile,
                                    tSaveFn pFnSave, tLoadFn pFnLoad, tResetFn pFnReset, tValidateFn pFnValidate,
                                    void* pUser)
    : m_Header(Header), m_pGameData(pGameData), m_pData(nullptr), m_pName(pName), m_bSavePerProfile(bSavePerProfile),
      m_pFnSave(pFnSave), m_pFnLoad(pFnLoad), m_pFnReset(pFnReset), m_pFnValidate(pFnValidate), m_pUser(pUser)
{
}

// The callback writes into a guarded block and the result is copied on afterwards, so an overrun
// hits the guard word before it reaches the neighbouring chunk in the image. If the block cannot
// be claimed, pData keeps what it held.
void tSaveSystem::tSaveChunk::SaveTo(void* pData, unsigned long Size)
{
    tGuarded block(Size);
    if (!block.Middle())
        return;
    if (m_pFnSave)
        m_pFnSave(block.Middle(), Size, m_pUser);
    else
        DefaultSave(*this, block.Middle(), Size);
    block.CheckCookies(GetSafeName());
    std::memcpy(pData, block.Middle(), Size);
}

// The callback reads from a copy, so the image stays as it was even if the callback writes to its
// input; the final comparison reports such a write. What the load callback returns is not looked
// at, so bad values have to be refused earlier, by Validate().
void tSaveSystem::tSaveChunk::RestoreFrom(const void* pData, unsigned long Size)
{
    tGuarded block(Size);
    if (!block.Middle())
        return;
    std::memcpy(block.Middle(), pData, Size);
    if (m_pFnLoad)
        m_pFnLoad(block.Middle(), Size, m_pUser);
    else
        DefaultLoad(*this, block.Middle(), Size);
    block.CheckCookies(GetSafeName());
    ZQASSERTF(std::memcmp(block.Middle(), pData, Size) == 0,
              ("Data was destroyed during load function for %s", GetSafeName()));
}

void tSaveSystem::tSaveChunk::Reset()
{
    // A missing reset callback is reported, yet the chunk is still cleared by DefaultReset() when
    // it has game data.
    ZQASSERTF(m_pFnReset != nullptr, ("No way to reset chunk %s", GetSafeName()));
    if (m_pFnReset)
        m_pFnReset(m_pUser);
    else
        DefaultReset(*this);
}

bool tSaveSystem::tSaveChunk::Validate(const void* pData, unsigned long Size) const
{
    // A chunk without a validate callback accepts whatever bytes it is given.
    return !m_pFnValidate || m_pFnValidate(pData, Size, m_pUser);
}

void tSaveSystem::tSaveChunk::DefaultSave(tSaveChunk& rChunk, void* pData, unsigned long Size)
{
    // A chunk registered without game data saves as the zeros the guarded block starts with.
    if (rChunk.m_pGameData)
        std::memcpy(pData, rChunk.m_pGameData, Size);
}

bool tSaveSystem::tSaveChunk::DefaultLoad(tSaveChunk& rChunk, const void* pData, unsigned long Size)
{
    if (rChunk.m_pGameData)
        std::memcpy(rChunk.m_pGameData, pData, Size);
    return true;
}

void tSaveSystem::tSaveChunk::DefaultReset(tSaveChunk& rChunk)
{
    // For a per-profile chunk m_Size covers all profiles, while the game data holds just one
    // profile's share. Clearing the full m_Size would run past its end.
    if (rChunk.m_pGameData)
        std::memset(rChunk.m_pGameData, 0,
                    rChunk.m_bSavePerProfile ? rChunk.m_Header.m_Size / NUM_PROFILES : rChunk.m_Header.m_Size);
}

// ---- The system ------------------------------------------------------------------------------------------------

tSaveSystem* tSaveSystem::Get()
{
    // Made on first use rather than before the program starts, so that the engine's lists and heaps it uses exist.
    static tSaveSystem s_Singleton;
    return &s_Singleton;
}

tSaveSystem* GetSaveData()
{
    return tSaveSystem::Get();
}

tSaveSystem::tSaveSystem() : tSaveSystem(1, 14, "KTRV")
{
    // Only this constructor adds the profile and motion chunks; a system made with the other one
    // starts with just those that m_ProfileShared registers.
    RegisterGameChunks();
}

tSaveSystem::tSaveSystem(unsigned short MajorVersion, unsigned short MinorVersion, const char* pFilename)
    : tSaveUtil(MajorVersion, MinorVersion, pFilename, pFilename), m_pChunks(nullptr), m_ActiveProfile(-1),
      m_pSaveImage(nullptr), m_SaveImageSize(0), m_bCommitted(false)
{
    m_ProfileShared.RegisterSaveChunks();
    g_ZQCB_Shutdown.AddFn(Shutdown_Callback, this);
}

tSaveSystem::~tSaveSystem()
{
    // The callback holds this object's address, so it is taken off the list before anything is
    // released.
    g_ZQCB_Shutdown.RemoveFn(Shutdown_Callback, this);
    m_ProfileShared.UnregisterSaveChunks();
    if (m_pChunks)
        m_pChunks->ReleaseList();
    if (m_pSaveImage)
        tZODov::Release(m_pSaveImage);
}

void tSaveSystem::RegisterGameChunks()
{
    // Save() with a null buffer only measures here. The result must equal tProfile::RECORD_SIZE,
    // since ValidateAllProfiles() refuses a chunk of any other total size. The callbacks find the
    // profiles through the user pointer, so it has to be this system.
    const long record = m_PlayerProfiles[0].Save(nullptr);
    RegisterSaveData(SID_PProfiles, record * NUM_PROFILES, 1, m_PlayerProfiles, ResetAllPProfiles, SaveAllPProfiles,
                     LoadAllPProfiles, "PProfiles", false, this, ValidateAllProfiles);
    RegisterSaveData(SID_GProfiles, record * NUM_PROFILES, 1, m_GroupProfiles, ResetAllGProfiles, SaveAllGProfiles,
                     LoadAllGProfiles, "GProfiles", false, this, ValidateAllProfiles);
    RegisterSaveData(SID_RAWData, static_cast<long>(RAW_CHUNK_SIZE), 1, nullptr, ResetRaw, SaveRaw, LoadRaw, "Mot",
                     false, this);
}

void tSaveSystem::RegisterSaveData(tSaveID SaveID, long Size, long Version, void* pGameData, tResetFn pFnReset,
                                   tSaveFn pFnSave, tLoadFn pFnLoad, const char* pName, bool bSavePerProfile,
                                   void* pUser, tValidateFn pFnValidate)
{
    // A chunk registered late would have no slot in the image, a second one of an ID would make the file
    // ambiguous: both are refused.
    ZQASSERT(!m_bCommitted, "7ZX;Save chunks committed but RegisterSaveData has been called");
    ZQASSERTL(SaveID >= 0, ASSERT_FATAL, "7;Invalid save ID");
    ZQASSERTL(FindChunk(SaveID) == nullptr, ASSERT_FATAL, "7;Save ID already exists");
    // The asserts above report, but this test does the refusing, and it also turns away a negative
    // Size, which has no assert.
    if (m_bCommitted || SaveID < 0 || Size < 0 || FindChunk(SaveID) != nullptr)
        return;
    tSaveChunk::tHeader header;
    header.m_SaveID = SaveID;
    // Callers give the size of one profile's share; the header keeps the total, and SaveProfile()
    // and LoadProfile() divide it again to find a slice.
    header.m_Size = static_cast<uint32_t>(bSavePerProfile ? Size * NUM_PROFILES : Size);
    header.m_Version = static_cast<uint32_t>(Version);
    tSaveChunk* pChunk = ZQNEW(tZODov::NORMAL)
        tSaveChunk(header, pGameData, pName, bSavePerProfile, pFnSave, pFnLoad, pFnReset, pFnValidate, pUser);
    if (m_pChunks)
        pChunk->LinkNodeBefore(m_pChunks);
    // Sorting after each insertion makes the file's layout depend on the IDs alone, not on the
    // order in which screens register. The sort may change the first node, so the head is taken
    // from its result.
    m_pChunks = pChunk->Sort(CompareID);
}

tSaveSystem::tSaveChunk* tSaveSystem::FindChunk(tSaveID SaveID) const
{
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
        if (pChunk->m_Header.m_SaveID == SaveID)
            return pChunk;
    return nullptr;
}

// Fixes the chunk list and lays out the image. If the image cannot be claimed the system stays
// uncommitted, so saving and restoring are refused and Commit() may be called again.
void tSaveSystem::Commit()
{
    ZQASSERT(!m_bCommitted, "7ZX;Save chunks already committed");
    if (m_bCommitted)
        return;
    // Gives the game's data its defaults before any file is read. The default profile names are
    // looked up here, so the text hooks must be set by now.
    ResetAllChunks();
    const unsigned long size = GetSaveSize();
    if (m_pSaveImage)
        tZODov::Release(m_pSaveImage);
    m_pSaveImage = static_cast<unsigned char*>(ZQCLAIM(static_cast<int32_t>(size), CLAIM_ALIGN16));
    m_SaveImageSize = m_pSaveImage ? size : 0;
    if (!m_pSaveImage)
        return;
    std::memset(m_pSaveImage, 0, size);
    unsigned long offset = 0;
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
    {
        // Room for a header is left before each chunk's data, so the image has the same offsets as
        // the saved section. The gaps stay zero, as GetSaveData() writes the headers straight to
        // its output. With a header of H bytes and a first chunk of 100, the data starts at H and
        // the second chunk's at 2H + 100.
        offset += CHUNK_HEADER_SIZE;
        pChunk->m_pData = m_pSaveImage + offset;
        offset += pChunk->m_Header.m_Size;
    }
    m_bCommitted = true;
    // Comes after the flag is set: no chunk can be added from here on, so the size it works from
    // is final.
    RecalcBufferSize();
}

unsigned long tSaveSystem::GetSaveSize()
{
    unsigned long size = 0;
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
        size += CHUNK_HEADER_SIZE + pChunk->m_Header.m_Size;
    return size;
}

// Copies game data into the image. Index -1 takes the shared chunks, a valid profile index takes
// that profile's slice of the per-profile chunks, and another value does nothing.
void tSaveSystem::SaveProfile(long Index)
{
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
    {
        // Chunks have no place in the image until Commit() has run.
        if (!pChunk->m_pData)
            continue;
        if (Index == -1 && !pChunk->m_bSavePerProfile)
            pChunk->SaveTo(pChunk->m_pData, pChunk->m_Header.m_Size);
        else if (Index >= 0 && Index < NUM_PROFILES && pChunk->m_bSavePerProfile)
        {
            const unsigned long slice = pChunk->m_Header.m_Size / NUM_PROFILES;
            // Slices lie one after another in profile order: with a slice of 40 bytes, index 2
            // covers bytes 80 to 119. The other profiles' slices are left as they are.
            pChunk->SaveTo(static_cast<uint8_t*>(pChunk->m_pData) + slice * Index, slice);
        }
    }
}

// The reverse of SaveProfile(), with the same meaning of Index. Per-profile game data has room for
// one profile, so loading another index overwrites it; save the current one first if its changes
// matter.
void tSaveSystem::LoadProfile(long Index)
{
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
    {
        if (!pChunk->m_pData)
            continue;
        if (Index == -1 && !pChunk->m_bSavePerProfile)
            pChunk->RestoreFrom(pChunk->m_pData, pChunk->m_Header.m_Size);
        else if (Index >= 0 && Index < NUM_PROFILES && pChunk->m_bSavePerProfile)
        {
            const unsigned long slice = pChunk->m_Header.m_Size / NUM_PROFILES;
            pChunk->RestoreFrom(static_cast<uint8_t*>(pChunk->m_pData) + slice * Index, slice);
        }
    }
}

// Clears the image as well as the game's data, so per-profile slices not yet loaded are lost too.
// The chunks keep their places in the image.
void tSaveSystem::ResetAllChunks()
{
    if (m_pSaveImage)
        std::memset(m_pSaveImage, 0, m_SaveImageSize);
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
        pChunk->Reset();
}

bool tSaveSystem::GetSaveData(void* pData, unsigned long Size)
{
    ZQASSERT(m_bCommitted, "Save chunks are not committed");
    if (!m_bCommitted || !pData)
        return false;
    // Only the shared chunks and the active profile can have changed in the game's data, so only
    // these are refreshed; the other profiles go out as they lie in the image.
    SaveProfile(-1);
    if (GetActiveProfileIndex() != -1)
        SaveProfile(GetActiveProfileIndex());
    uint8_t* pOut = static_cast<uint8_t*>(pData);
    unsigned long written = 0;
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
    {
        const unsigned long size = pChunk->m_Header.m_Size;
        // Checked before each write, so nothing lands past Size. On failure the output already
        // holds the earlier chunks and must not be used.
        if (written + CHUNK_HEADER_SIZE > Size)
        {
            ZQASSERT(false, "Buffer is not big enough for savegame");
            return false;
        }
        // A header is three big-endian words: ID, size, version. WalkDataSection() compares them
        // in this order.
        PutWord(pOut + written, static_cast<uint32_t>(pChunk->m_Header.m_SaveID));
        PutWord(pOut + written + 4, pChunk->m_Header.m_Size);
        PutWord(pOut + written + 8, pChunk->m_Header.m_Version);
        written += CHUNK_HEADER_SIZE;
        if (written + size > Size)
        {
            ZQASSERT(false, "Buffer is not big enough for savegame");
            return false;
        }
        ZQDebug_Printf("[SAVEGAME] Saving %d Bytes for chunk '%s'.\n", static_cast<int>(size), pChunk->GetSafeName());
        std::memcpy(pOut + written, pChunk->m_pData, size);
        written += size;
    }
    ZQASSERT(written == Size, "Chunks did not add up to the data size");
    // A buffer that is too large fails as well, because the reader refuses a section with bytes
    // left over.
    return written == Size;
}

// Goes through the section in step with the chunk list. The file must hold the same chunks in the
// same order, with equal sizes and versions; nothing is skipped or converted, so changing a
// chunk's size or version makes existing files fail here. Without bCopy it only checks; with bCopy
// it fills the image and leaves out the value checks, so a checking pass must come first.
bool tSaveSystem::WalkDataSection(const uint8_t* pData, unsigned long Size, bool bCopy)
{
    unsigned long offset = 0;
    for (tSaveChunk* pChunk = m_pChunks; pChunk; pChunk = pChunk->GetNext())
    {
        // offset never exceeds Size, so this subtraction cannot wrap, whereas adding to offset
        // could. With Size 100 and offset 96, the 4 bytes left cannot hold a header and the walk
        // ends.
        if (Size - offset < CHUNK_HEADER_SIZE)
            return false;
        const uint8_t* pHeader = pData + offset;
        offset += CHUNK_HEADER_SIZE;
        const unsigned long size = pChunk->m_Header.m_Size;
        if (Size - offset < size)
            return false;
        if (Word(pHeader) != static_cast<uint32_t>(pChunk->m_Header.m_SaveID) || Word(pHeader + 4) != size ||
            Word(pHeader + 8) != pChunk->m_Header.m_Version)
            return false;
        if (!bCopy && !pChunk->Validate(pData + offset, size))
        {
            ZQDebug_Printf("[SAVEGAME] Chunk '%s' holds values it cannot take.\n", pChunk->GetSafeName());
            return false;
        }
        if (bCopy)
        {
            ZQDebug_Printf("[SAVEGAME] Restoring %d Bytes for %s\n", static_cast<int>(size), pChunk->GetSafeName());
            std::memcpy(pChunk->m_pData, pData + offset, size);
        }
        offset += size;
    }
    if (offset != Size)
    {
        ZQASSERT(false, "Chunks did not add up to the data size");
        return false;
    }
    return true;
}

bool tSaveSystem::RestoreData(void* pData, unsigned long Size)
{
    ZQASSERT(m_bCommitted, "Save chunks are not committed");
    if (!m_bCommitted || !pData)
        return false;
    const uint8_t* pIn = static_cast<const uint8_t*>(pData);
    // The whole section is checked before anything of the game's data changes.
    if (!WalkDataSection(pIn, Size, false))
        return false;
    // Data that the load callbacks do not fill is left at its defaults instead of keeping values
    // from before the load.
    ResetAllChunks();
    if (!WalkDataSection(pIn, Size, true))
        return false;
    // Shared chunks load first, and the active index is read after them, so a change they make to
    // it takes effect. With no active profile the per-profile game data stays reset, while the
    // image holds every profile's slice from the file.
    LoadProfile(-1);
    if (GetActiveProfileIndex() != -1)
        LoadProfile(GetActiveProfileIndex());
    return true;
}

const char* tSaveSystem::GetSaveDescription()
{
    // One static buffer serves all calls, so the next call overwrites the text returned by the
    // last. The halves start at offsets 0 and 32.
    static char s_Description[DESCRIPTION_SIZE];
    std::memset(s_Description, 0, sizeof s_Description);
    const char* halves[2] = {SaveGame_TRCText("savegame_heading"), SaveGame_TRCText("savegame_description")};
    for (int i = 0; i < 2; ++i)
    {
        const char* pText = halves[i] ? halves[i] : "";
        ZQASSERT(std::strlen(pText) < 32, "7;Savegame description truncated");
        // A text of 32 bytes or more is cut at a character boundary so that each half ends within its 32 bytes.
        ZQFont_EncodeStringNCopy(reinterpret_cast<unsigned char*>(s_Description + 32 * i),
                                 reinterpret_cast<const unsigned char*>(pText), 32);
    }
    return s_Description;
}

// ---- Profiles ----------------------------------------------------------------------------------------------------

tProfile* tSaveSystem::GetProfile(tProfileType Type, long Index)
{
    ZQASSERT(Index >= 0 && Index < NUM_PROFILES, "Out of range profile index");
    if (Index < 0 || Index >= NUM_PROFILES)
        return nullptr;
    // Any type other than PROFILE_GROUP yields a player profile.
    return Type == PROFILE_GROUP ? &m_GroupProfiles[Index] : &m_PlayerProfiles[Index];
}

long tSaveSystem::GetActiveProfileIndex() const
{
    // An index out of range reads as -1, so callers need only one test for having no active
    // profile.
    return m_ActiveProfile >= 0 && m_ActiveProfile < NUM_PROFILES ? m_ActiveProfile : -1;
}

// In group co-op mode Backing plays no part, as the co-op score is kept by song and difficulty
// alone. An invalid index gives -1.
long tSaveSystem::ScoreOf(tProfileType Type, long Index, long SongID, bool Backing, long eDifficulty)
{
    const tProfile* pProfile = GetProfile(Type, Index);
    if (!pProfile)
        return -1;
    return SaveGame_IsGroupCoop() ? pProfile->GetCoopScore(SongID, eDifficulty)
                                  : pProfile->GetScore(SongID, Backing, eDifficulty);
}

long tSaveSystem::GetHighestScoreProfileIndex(tProfileType Type, long SongID, bool Backing, long eDifficulty)
{
    long best = -1;
    long index = -1;
    for (long i = 0; i < NUM_PROFILES; ++i)
    {
        if (!GetProfile(Type, i)->IsActive())
            continue;
        const long score = ScoreOf(Type, i, SongID, Backing, eDifficulty);
        // Strictly greater, so the lowest index wins a tie: scores of 500, 700 and 700 give index
        // 1. Starting from -1 lets a score of 0 win, and if no active profile scores above -1 the
        // result is -1.
        if (score > best)
        {
            best = score;
            index = i;
        }
    }
    ZQASSERTL(index >= 0, ASSERT_CONDITION, "Index>=0");
    return index;
}

// One plus the number of active profiles with a strictly higher score, so equal scores share a
// place: 900, 700, 700 and 500 rank 1, 2, 2 and 4. The profile asked about need not be active
// itself.
long tSaveSystem::GetPosition(tProfileType Type, long ProfileIndex, long SongID, bool Backing, long eDifficulty)
{
    const long score = ScoreOf(Type, ProfileIndex, SongID, Backing, eDifficulty);
    long position = 1;
    for (long i = 0; i < NUM_PROFILES; ++i)
        if (GetProfile(Type, i)->IsActive() && ScoreOf(Type, i, SongID, Backing, eDifficulty) > score)
            ++position;
    return position;
}

void tSaveSystem::InitDisplayName()
{
    SetDisplayName(SaveGame_TRCText("savegame_title"));
}

long tSaveSystem::Shutdown_Callback(void*, void* pUser)
{
    tSaveSystem* pSystem = static_cast<tSaveSystem*>(pUser);
    if (!pSystem)
        return 0;
    pSystem->CheckForPendingSave(true);
    // Busy() is read after the pending save has been looked at, so a save begun by that call is
    // counted. The answer is 1 while the system is busy.
    return pSystem->Busy() ? 1 : 0;
}

// ---- The game's chunks ------------------------------------------------------------------------------------------

namespace
{
void ResetProfiles(tProfile* pProfiles, const char* pKeyFormat)
{
    for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
    {
        pProfiles[i].Clear();
        char key[32];
        // Keys count from 1, so slot 0 of the players asks for "Player1". Without a text table the
        // key itself becomes the name. The format must take exactly one int.
        std::snprintf(key, sizeof key, pKeyFormat, static_cast<int>(i + 1));
        pProfiles[i].SetName(SaveGame_MainText(key));
        // Set after Clear(), so every slot ends up active, and the score searches take it into
        // account.
        pProfiles[i].SetActive(true);
    }
}

void SaveProfiles(const tProfile* pProfiles, void* pData)
{
    unsigned char* pOut = static_cast<unsigned char*>(pData);
    // Save() returns the bytes it wrote, which packs the records with no gaps. LoadProfiles()
    // steps the same way and depends on Load() taking as many bytes as Save() wrote.
    for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
        pOut += pProfiles[i].Save(pOut);
}

void LoadProfiles(tProfile* pProfiles, const void* pData)
{
    const unsigned char* pIn = static_cast<const unsigned char*>(pData);
    for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
        pIn += pProfiles[i].Load(pIn);
}
} // namespace

void tSaveSystem::ResetAllPProfiles(void* pUser)
{
    // pUser is the system given at registration; the cast has no check behind it, so these chunks
    // must not be registered with another pointer.
    ResetProfiles(static_cast<tSaveSystem*>(pUser)->m_PlayerProfiles, "Player%d");
}

void tSaveSystem::ResetAllGProfiles(void* pUser)
{
    ResetProfiles(static_cast<tSaveSystem*>(pUser)->m_GroupProfiles, "Group%d");
}

void tSaveSystem::SaveAllPProfiles(void* pData, unsigned long, void* pUser)
{
    SaveProfiles(static_cast<tSaveSystem*>(pUser)->m_PlayerProfiles, pData);
}

void tSaveSystem::SaveAllGProfiles(void* pData, unsigned long, void* pUser)
{
    SaveProfiles(static_cast<tSaveSystem*>(pUser)->m_GroupProfiles, pData);
}

bool tSaveSystem::LoadAllPProfiles(const void* pData, unsigned long, void* pUser)
{
    LoadProfiles(static_cast<tSaveSystem*>(pUser)->m_PlayerProfiles, pData);
    return true;
}

bool tSaveSystem::LoadAllGProfiles(const void* pData, unsigned long, void* pUser)
{
    LoadProfiles(static_cast<tSaveSystem*>(pUser)->m_GroupProfiles, pData);
    return true;
}

// Serves both profile chunks. One bad record makes the checking pass of RestoreData() fail, so the
// whole file is refused before any profile has changed.
bool tSaveSystem::ValidateAllProfiles(const void* pData, unsigned long Size, void*)
{
    if (Size != static_cast<unsigned long>(tProfile::RECORD_SIZE * NUM_PROFILES))
        return false;
    const unsigned char* pIn = static_cast<const unsigned char*>(pData);
    for (long i = 0; i < NUM_PROFILES; ++i)
        if (!tProfile::IsValidRecord(pIn + tProfile::RECORD_SIZE * i))
            return false;
    return true;
}

// Does nothing, as the chunk has no game data, but it must be registered: Reset() asserts on a
// chunk without a reset callback.
void tSaveSystem::ResetRaw(void*) {}

void tSaveSystem::SaveRaw(void* pData, unsigned long Size, void*)
{
    unsigned char* pOut = static_cast<unsigned char*>(pData);
    unsigned long written = 0;
    // The writer is not told the size, so it must keep within RAW_CHUNK_SIZE bytes.
    if (const auto pWriter = SaveGame_GetHooks().pSaveMotionRecording)
        written = pWriter(pOut);
    else if (Size >= 20)
    {
        // A recorder that has recorded nothing: its header, and rings of zeros (the block arrives cleared).
        std::memcpy(pOut, "RAW ", 4);
        PutWord(pOut + 4, 1);
        PutWord(pOut + 8, 2);
        PutWord(pOut + 12, 0);
        PutWord(pOut + 16, static_cast<uint32_t>(RAW_SAMPLES));
        // Only the 20 header bytes are written here, but the zeros behind them count as written
        // too, so the line printed below shows 0.
        written = RAW_CHUNK_SIZE;
    }
    ZQDebug_Printf("[SAVEGAME] %d error\n", static_cast<int>(Size - written));
}

// The recording is kept in the file for the development tools; the game never reads it back.
bool tSaveSystem::LoadRaw(const void*, unsigned long, void*)
{
    return true;
}

// The index is one big-endian word. FF FF FF FF reads as -1, no active profile, and passes; FF FF
// FF FE is -2 and is refused, as is NUM_PROFILES itself.
bool tSaveSystem::ValidateProfileIndexChunk(const void* pData, unsigned long Size, void*)
{
    if (Size != 4 || !pData)
        return false;
    const int32_t index = static_cast<int32_t>(Word(static_cast<const uint8_t*>(pData)));
    return index >= -1 && index < NUM_PROFILES;
}
