#include "Code/Dance/DanceEd.h"

#include "Code/Dance/DanceReport.h"
#include "Code/Dance/RawData.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"

#include <climits>
#include <cstdio>
#include <cstring>

long tDanceEd::m_LastTime = 0;
tRawData* tDanceEd::s_pRaw[NUM_PLAYERS] = {};

namespace
{
tDanceEd::tHooks s_Hooks;

tZQAssetFile* Refuse(tZQAssetFile* pFile)
{
    pFile->Close();
    delete pFile;
    return nullptr;
}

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

bool SkipStrings(tZQAssetFile& File, int Count)
{
    for (int i = 0; i < Count; ++i)
    {
        char unused[64];
        if (!File.GetString(unused, sizeof unused))
            return false;
    }
    return true;
}

bool SlotActive(long Slot)
{
    return s_Hooks.pIsSlotActive == nullptr || s_Hooks.pIsSlotActive(Slot);
}
} // namespace

void tDanceEd::SetHooks(const tHooks& Hooks)
{
    s_Hooks = Hooks;
}

tDanceEd::tDanceEd()
    : m_PausedByZQInputUser(-1), m_Path(), m_pGesturePool(), m_pTimeLine(), m_AutoLoad(false), m_bLoadFailed(false),
      m_Mode(MAINMENU)
{
    // Slot 2 keeps the backing part's objects; slot 1 names them, or the lead's when the song has no backing.
    for (int side : {0, 2})
    {
        m_pGesturePool[side] = ZQNEW(tZODov::NORMAL) tGesturePool();
        m_pTimeLine[side] = ZQNEW(tZODov::NORMAL) tTimeLine();
        m_pTimeLine[side]->SetGesturePool(m_pGesturePool[side]);
    }
    m_pGesturePool[1] = m_pGesturePool[2];
    m_pTimeLine[1] = m_pTimeLine[2];
}

tDanceEd::~tDanceEd()
{
    for (int side : {0, 2})
    {
        delete m_pTimeLine[side];
        delete m_pGesturePool[side];
    }
}

void tDanceEd::Load(const char* pPath, bool AutoLoadData, bool AutoPlay, bool)
{
    m_Mode = AutoPlay ? PLAYMODE : MAINMENU;
    m_AutoLoad = AutoLoadData;
    std::snprintf(m_Path, sizeof m_Path, "%s", pPath != nullptr ? pPath : "");
    LoadDance();
}

void tDanceEd::LoadDance()
{
    m_bLoadFailed = false;
    if (s_Hooks.pSongHasVerses != nullptr && !s_Hooks.pSongHasVerses())
    {
        SongData_Report("Failed to start %s, no verses", m_Path);
        m_bLoadFailed = true;
        return;
    }
    const bool bBacking = s_Hooks.pSongHasBacking != nullptr && s_Hooks.pSongHasBacking();
    if (m_AutoLoad)
        LoadSng(m_Path, bBacking);
    m_LastTime = s_Hooks.pRehearseStart != nullptr ? s_Hooks.pRehearseStart() : 0;
    if (s_Hooks.pResetFirstMove != nullptr)
        s_Hooks.pResetFirstMove();
    for (long slot = 0; slot < NUM_PLAYERS; ++slot)
    {
        if (!SlotActive(slot))
            continue;
        tTimeLine* pTimeLine = GetTimeLine(slot);
        tTimeLine::tInstance* pInstance = pTimeLine->GetInstance(m_LastTime);
        if (pInstance == nullptr)
            pInstance = pTimeLine->GetInstance(0);
        if (pInstance != nullptr && s_Hooks.pFirstMove != nullptr)
            s_Hooks.pFirstMove(slot, pInstance);
    }
}

bool tDanceEd::LoadSng(const char* pPath, bool ContainsBacking)
{
    const bool bLoaded = LoadSng(pPath, 0);
    if (ContainsBacking)
    {
        m_pGesturePool[1] = m_pGesturePool[2];
        m_pTimeLine[1] = m_pTimeLine[2];
        char backing[PATH_LENGTH + 8];
        std::snprintf(backing, sizeof backing, "%sBacking", pPath);
        if (!LoadSng(backing, 1))
            LoadSng(pPath, 1);
    }
    else
    {
        m_pTimeLine[2]->Reset();
        m_pGesturePool[2]->Release();
        m_pGesturePool[1] = m_pGesturePool[0];
        m_pTimeLine[1] = m_pTimeLine[0];
    }
    return bLoaded;
}

bool tDanceEd::LoadSng(const char* pPath, int Side)
{
    if (Side < 0 || Side > 2)
        return false;
    long version = 0, offset = 0, cardio = 0;
    tZQAssetFile* pFile = LoadHeader(pPath, version, offset, cardio);
    if (pFile == nullptr)
        return false;
    m_pGesturePool[Side]->Load(*pFile);
    m_pTimeLine[Side]->SetGesturePool(m_pGesturePool[Side]);
    m_pTimeLine[Side]->Load(*pFile, offset);
    pFile->Close();
    delete pFile;
    return true;
}

tZQAssetFile* tDanceEd::LoadHeader(const char* pPath, long& Version, long& Offset, long& CardioPoints)
{
    char name[PATH_LENGTH + 8];
    const int length = std::snprintf(name, sizeof name, "%s.sng", pPath != nullptr ? pPath : "");
    if (length < 0 || length >= static_cast<int>(sizeof name))
        return nullptr;
    tZQAssetFile* pFile = ZQNEW(tZODov::NORMAL) tZQAssetFile();
    if (!pFile->Open(name))
        return Refuse(pFile);
    // The report names the file through the file's own name, which must outlive it: keep a copy with the file.
    static thread_local char s_Name[PATH_LENGTH + 8];
    std::memcpy(s_Name, name, sizeof s_Name);
    pFile->SetPathName(s_Name);

    uint32_t word = 0;
    bool bRead = pFile->Get32(&word);
    if (bRead && word == CHUNK_SKIP)
        bRead = pFile->Get32(&word);
    if (!bRead || word != SNG_MAGIC)
    {
        SongData_Report("Invalid Sng file format (%s)", name);
        return Refuse(pFile);
    }
    int32_t version = 0;
    if (!pFile->Get32(&version))
    {
        SongData_Report("Dance file '%s' ends inside its header", name);
        return Refuse(pFile);
    }
    ZQASSERTL(version <= SNG_NEWEST_VERSION, ASSERT_DEFAULT, "Game needs to be updated to load this song.");
    Version = version;
    Offset = 0;
    CardioPoints = 1000;
    int32_t offset = 0, cardio = 1000;
    bRead = (version < 7 || SkipWords(*pFile, 1)) && SkipStrings(*pFile, 3) && (version < 5 || SkipStrings(*pFile, 1));
    if (bRead && version >= 8)
        bRead = pFile->Get32(&offset) && SkipWords(*pFile, 1);
    if (bRead && version >= 10)
        bRead = pFile->Get32(&cardio);
    if (!bRead)
    {
        SongData_Report("Dance file '%s' ends inside its header", name);
        return Refuse(pFile);
    }
    Offset = offset;
    CardioPoints = cardio;
    return pFile;
}

tTimeLine* tDanceEd::GetTimeLine(long Player) const
{
    const bool bBacking = s_Hooks.pIsBacking != nullptr && s_Hooks.pIsBacking(Player);
    return bBacking ? m_pTimeLine[1] : m_pTimeLine[0];
}

void tDanceEd::Judge(long EditModeTime)
{
    const long end = s_Hooks.pRehearseEnd != nullptr ? s_Hooks.pRehearseEnd() : LONG_MAX;
    if (EditModeTime < m_LastTime || m_PausedByZQInputUser != -1 || EditModeTime > end)
        return;
    for (long slot = 0; slot < NUM_PLAYERS; ++slot)
    {
        if (!SlotActive(slot) || s_pRaw[slot] == nullptr)
            continue;
        tTimeLine::tInstance* pInstance = nullptr;
        const float error = GetTimeLine(slot)->Match(EditModeTime, s_pRaw[slot], &pInstance, slot);
        if (error >= 0.99f || pInstance == nullptr)
            continue;
        tTimeLine::tInstance::tSlot& record = pInstance->m_Slots[slot];
        if (record.m_AddedToScore)
            continue;
        if (s_Hooks.pScore != nullptr)
            s_Hooks.pScore(slot, record.m_Rating, record.m_PreBonusScore, pInstance, EditModeTime);
        record.m_AddedToScore = true;
        pInstance->m_pGestureSet->UpdateDebugInfo(record.m_MatchError);
    }
}

void tDanceEd::InitRaw()
{
    static bool s_bShutdownRegistered = false;
    for (tRawData*& pRaw : s_pRaw)
        if (pRaw == nullptr)
            pRaw = ZQNEW(tZODov::NORMAL) tRawData(RAW_SAMPLES);
    if (!s_bShutdownRegistered)
        s_bShutdownRegistered = g_ZQCB_Shutdown.AddFn(
            [](void*, void*) -> long
            {
                ReleaseRaw();
                return 0;
            },
            nullptr);
}

void tDanceEd::RecordMotion(long Player, const float* pHand0G, const float* pHand1G, unsigned long TimeMs)
{
    if (Player < 0 || Player >= NUM_PLAYERS || s_pRaw[Player] == nullptr || pHand0G == nullptr)
        return;
    const float* hands[2] = {pHand0G, pHand1G != nullptr ? pHand1G : pHand0G};
    for (int hand = 0; hand < 2; ++hand)
    {
        zqvector sample(1000.0f * hands[hand][0], -1000.0f * hands[hand][2], -1000.0f * hands[hand][1]);
        s_pRaw[Player]->RecordPart(hand, STREAM_ACCEL, sample, TimeMs);
    }
    s_pRaw[Player]->RecordNext();
}

void tDanceEd::ReleaseRaw()
{
    for (tRawData*& pRaw : s_pRaw)
    {
        delete pRaw;
        pRaw = nullptr;
    }
}

unsigned long tDanceEd::SaveRawToMemory(unsigned char* pData)
{
    return s_pRaw[0] != nullptr ? s_pRaw[0]->SaveToMemory(pData) : 0;
}
