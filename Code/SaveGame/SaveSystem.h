// The game's save data: the 10 player and 10 group profiles, and the registry of save chunks through which every
// part of the game that wants something stored hands in a block of bytes. It is the game's save utility: the
// utility turns the chunks into the save file and back (SaveUtil.h).
//
// The data section of the file is every chunk in ascending ID order, each a 12-byte header (ID, size, version:
// big-endian words) followed by its bytes. A data section is taken only when it matches the registered chunks
// exactly and every chunk's own check accepts its bytes; it is checked whole before the game's data is touched, so
// a bad file leaves everything as it was.
//
// The chunks of a running game: 20 player profiles, 25 group profiles, 30 the first motion recorder's recording
// (written, never read back), 40 the options screen's flags and 50 the fitness screen's profile, which those
// screens register at start-up before Commit lays the image out.
#pragma once

#include "Code/SaveGame/Profile.h"
#include "Code/SaveGame/SaveUtil.h"
#include "ZQDLList/ZQDLList.h"

#include <cstdint>

class tSaveSystem : public tSaveUtil
{
  public:
    enum tSaveID : int32_t
    {
        SID_Invalid = -1,
        SID_PProfiles = 20,
        SID_GProfiles = 25,
        SID_RAWData = 30,
        SID_Options = 40,
        SID_ShapeUp = 50,
        SID_Dummy = 120,
    };

    enum tProfileType
    {
        PROFILE_PLAYER = 0,
        PROFILE_GROUP = 1,
    };

    static constexpr long NUM_PROFILES = 10;
    static constexpr unsigned long CHUNK_HEADER_SIZE = 12;
    // The guard word around a chunk's bytes while its callbacks run.
    static constexpr uint32_t CHUNK_COOKIE = 0xC0081E11;
    // The motion recorders hold eight minutes of samples; the save keeps the first one's whole recording.
    static constexpr unsigned long RAW_SAMPLES = 28800;
    static constexpr unsigned long RAW_CHUNK_SIZE = 20 + 36 * RAW_SAMPLES;

    using tResetFn = void (*)(void* pUser);
    using tSaveFn = void (*)(void* pData, unsigned long Size, void* pUser);
    using tLoadFn = bool (*)(const void* pData, unsigned long Size, void* pUser);
    // Whether stored bytes hold values the chunk's owner can take; asked before anything is restored.
    using tValidateFn = bool (*)(const void* pData, unsigned long Size, void* pUser);

    class tSaveChunk : public tZQTypedPrevNext<tSaveChunk>
    {
      public:
        struct tHeader
        {
            tSaveID m_SaveID = SID_Invalid;
            uint32_t m_Size = 0; // all slices for a per-profile chunk
            uint32_t m_Version = 0xFFFFFFFF;
        };

        tSaveChunk(const tHeader& Header, void* pGameData, const char* pName, bool bSavePerProfile, tSaveFn pFnSave,
                   tLoadFn pFnLoad, tResetFn pFnReset, tValidateFn pFnValidate, void* pUser);
        // The address of the chunk's save ID, the key by which the list is sorted.
        void* GetData() override { return &m_Header.m_SaveID; }
        ~tSaveChunk() override = default;

        // Fills Size bytes at pData from the game (through a guarded copy).
        void SaveTo(void* pData, unsigned long Size);
        // Hands Size bytes to the game (through a guarded copy).
        void RestoreFrom(const void* pData, unsigned long Size);
        void Reset();
        bool Validate(const void* pData, unsigned long Size) const;
        const char* GetSafeName() const { return m_pName ? m_pName : "(unknown)"; }

        static void DefaultSave(tSaveChunk& rChunk, void* pData, unsigned long Size);
        static bool DefaultLoad(tSaveChunk& rChunk, const void* pData, unsigned long Size);
        static void DefaultReset(tSaveChunk& rChunk);

        tHeader m_Header;
        void* m_pGameData;
        void* m_pData;
        const char* m_pName;
        bool m_bSavePerProfile;
        tSaveFn m_pFnSave;
        tLoadFn m_pFnLoad;
        tResetFn m_pFnReset;
        tValidateFn m_pFnValidate;
        void* m_pUser;
    };

    // The game's one save system, made on first use (major version 1, minor version 14, file "KTRV").
    static tSaveSystem* Get();

    // A save system with the game's own chunks (profiles and motion recording) registered, as the game's one is.
    tSaveSystem();
    // A save system of its own file without any chunk registered: for tools and tests that store chunks of their
    // own through the same machinery.
    tSaveSystem(unsigned short MajorVersion, unsigned short MinorVersion, const char* pFilename);
    ~tSaveSystem() override;

    // ---- Registration and layout -------------------------------------------------------------------------------
    // Adds a chunk (before Commit). pFnValidate, when given, is asked about the chunk's stored bytes before a file
    // is taken; a chunk it refuses makes the whole file invalid.
    void RegisterSaveData(tSaveID SaveID, long Size, long Version, void* pGameData, tResetFn pFnReset, tSaveFn pFnSave,
                          tLoadFn pFnLoad, const char* pName, bool bSavePerProfile, void* pUser,
                          tValidateFn pFnValidate = nullptr);
    void Commit();
    tSaveChunk* FindChunk(tSaveID SaveID) const;
    bool IsCommitted() const { return m_bCommitted; }

    // ---- The utility's operations ------------------------------------------------------------------------------
    bool RestoreData(void* pData, unsigned long Size) override;
    unsigned long GetSaveSize() override;
    bool GetSaveData(void* pData, unsigned long Size) override;
    const char* GetSaveDescription() override;

    // ---- Chunks ------------------------------------------------------------------------------------------------
    // Index -1: every chunk that is not per profile; otherwise the per-profile chunks' slice of that profile.
    void SaveProfile(long Index);
    void LoadProfile(long Index);
    void ResetAllChunks();
    // Every chunk's data back to its defaults, as when the game returns to its start menu.
    void ClearProfilesAndUser() { ResetAllChunks(); }

    // ---- Profiles ----------------------------------------------------------------------------------------------
    tProfile* GetProfile(tProfileType Type, long Index);
    tProfileShared* GetProfileShared() { return &m_ProfileShared; }
    long GetActiveProfileIndex() const;
    long GetHighestScoreProfileIndex(tProfileType Type, long SongID, bool Backing, long eDifficulty);
    long GetPosition(tProfileType Type, long ProfileIndex, long SongID, bool Backing, long eDifficulty);

    // The display name: the system-message text "savegame_title".
    void InitDisplayName();

    // A pending save starts at once; 1 while the utility is busy, else 0.
    static long Shutdown_Callback(void* pData, void* pUser);

    // The check of the fitness screen's chunk (SID_ShapeUp): one big-endian word, the profile doing the fitness
    // programme, -1 (none) to 9. The fitness screen registers its chunk with it.
    static bool ValidateProfileIndexChunk(const void* pData, unsigned long Size, void* pUser);

  private:
    void RegisterGameChunks();
    // Walks a data section against the chunks; with bCopy also copies each chunk's bytes into its slot.
    bool WalkDataSection(const uint8_t* pData, unsigned long Size, bool bCopy);
    long ScoreOf(tProfileType Type, long Index, long SongID, bool Backing, long eDifficulty);

    static void ResetAllPProfiles(void* pUser);
    static void ResetAllGProfiles(void* pUser);
    static void SaveAllPProfiles(void* pData, unsigned long Size, void* pUser);
    static void SaveAllGProfiles(void* pData, unsigned long Size, void* pUser);
    static bool LoadAllPProfiles(const void* pData, unsigned long Size, void* pUser);
    static bool LoadAllGProfiles(const void* pData, unsigned long Size, void* pUser);
    static bool ValidateAllProfiles(const void* pData, unsigned long Size, void* pUser);
    static void ResetRaw(void* pUser);
    static void SaveRaw(void* pData, unsigned long Size, void* pUser);
    static bool LoadRaw(const void* pData, unsigned long Size, void* pUser);

    tProfileShared m_ProfileShared;
    tProfile m_PlayerProfiles[NUM_PROFILES];
    tProfile m_GroupProfiles[NUM_PROFILES];
    tSaveChunk* m_pChunks;
    long m_ActiveProfile;
    unsigned char* m_pSaveImage;
    unsigned long m_SaveImageSize;
    bool m_bCommitted;
};

// The game's save system (tSaveSystem::Get).
tSaveSystem* GetSaveData();
