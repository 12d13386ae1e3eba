/*
 * Loads one song's dance, plays its movie and scores the players' recorded motion against the
 * moves as the movie's time advances. Load fills the gesture pools and time lines and opens the
 * movie; IsLoaded is then polled until the movie has a frame bitmap, and Render runs one frame of
 * the current mode. In play, Render copies the movie's time to s_EditModeTime, which
 * RenderEditMode hands to Judge, the HUD hooks and the strips. The motion recorders are static and
 * outlive a controller: InitRaw has to run before RecordMotion can store or Judge can rate
 * anything.
 */
#include "Code/Dance/DanceEd.h"

#include "Code/Dance/DanceReport.h"
#include "Code/Dance/RawData.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"

#include <climits>
#include <cstdio>
#include <cstring>

// Start of the danced stretch in ms: Judge ignores earlier times, and the HUD hooks get it as
// their zero.
long tDanceEd::m_LastTime = 0;
tRawData* tDanceEd::s_pRaw[NUM_PLAYERS] = {};
long tDanceEd::s_EditModeTime = 0;
bool tDanceEd::s_ExitEditMode = false;

namespace
{
// One set of hooks serves all controllers. Members may be null, so each call tests its pointer
// first.
tDanceEd::tHooks s_Hooks;

// Ends a failed LoadHeader: the half-read file is closed and deleted here, and the null goes
// straight back to the caller.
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

// The strings are read only to move the file position past them; the text is thrown away.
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

bool SongHasBacking()
{
    return s_Hooks.pSongHasBacking != nullptr && s_Hooks.pSongHasBacking();
}

bool HardwarePaused()
{
    return s_Hooks.pHardwarePaused != nullptr ? s_Hooks.pHardwarePaused() : CRI_HardwarePaused();
}

tZQFMV::tStream* OpenMovie(const char* pPath, unsigned long SeekTime, float Volume)
{
    if (s_Hooks.pOpenStream != nullptr)
        return s_Hooks.pOpenStream(pPath, SeekTime, Volume);
    return tZQFMV::OpenStream(pPath, tZQFMV::NORMAL, true, SeekTime, Volume);
}

tZQBitmap* CreateMovieBitmap(long Width, long Height)
{
    if (s_Hooks.pCreateBitmap != nullptr)
        return s_Hooks.pCreateBitmap(Width, Height);
    return tZQBitmap::CreateBitmap("//FMV", static_cast<unsigned long>(Width), static_cast<unsigned long>(Height),
                                   BITMAP_MOVIE, 2, nullptr, nullptr, 0, 0);
}

// The crowd's level by group round.
constexpr long kCrowdLevels[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};

// Loads an icon asset file into a group of its own, keeping the current group.
void LoadIcons(const char* pGroup, const char* pPath, tZQAssetBlock& rBlock)
{
    tZQAssetGroup* pWas = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup(pGroup, true);
    tZQAssetPool::Load(pPath, &rBlock, false);
    tZQAssetPool::SetGroup(pWas);
}
} // namespace

// Replaces the whole set, so a member left null in Hooks falls back to its default even if it was
// set before.
void tDanceEd::SetHooks(const tHooks& Hooks)
{
    s_Hooks = Hooks;
}

tDanceEd::tDanceEd()
    : m_PausedByZQInputUser(-1), m_Path(), m_pGesturePool(), m_pTimeLine(), m_AutoLoad(false), m_bLoadFailed(false),
      m_Mode(MAINMENU), m_StreamVolume(1.0f), m_VideoAlpha(1.0f), m_pBitmap(nullptr), m_pStream(nullptr),
      m_pMoveCutter(nullptr)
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

// Only slots 0 and 2 own objects. Slot 1 is an alias of one of them, and deleting it too would
// free the same object twice. Each time line goes before the pool it was given.
tDanceEd::~tDanceEd()
{
    ForgetMoveCutter();
    CloseMovie();
    m_IconBlock.Release();
    m_IconBlockBacking.Release();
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
    // The old bitmap has to go before the new song loads: IsLoaded takes an existing bitmap as
    // proof that the movie is ready and would report success at once.
    CloseMovie();
    LoadDance();
}

void tDanceEd::LoadDance()
{
    m_bLoadFailed = false;
    // This early return leaves no stream open, because Load has just closed the movie. Callers
    // should check IsLoadFailed before polling IsLoaded, which asserts on a null stream.
    if (s_Hooks.pSongHasVerses != nullptr && !s_Hooks.pSongHasVerses())
    {
        SongData_Report("Failed to start %s, no verses", m_Path);
        m_bLoadFailed = true;
        return;
    }
    const bool bBacking = SongHasBacking();
    if (m_AutoLoad)
        LoadSng(m_Path, bBacking);
    // Without backing, slots 0 and 1 name the same time line after LoadSng; both calls then pass
    // false, so the second does not undo the first.
    m_pTimeLine[0]->SetBackingIcons(false);
    m_pTimeLine[1]->SetBackingIcons(bBacking);
    m_IconBlock.Release();
    m_IconBlockBacking.Release();
    LoadIcons("//gui/dance_icons", m_Path, m_IconBlock);
    if (bBacking)
    {
        // m_Path holds at most 255 characters, so with "Backing" and the terminator the name needs
        // at most 263 of these 264 bytes.
        char backing[PATH_LENGTH + 8];
        std::snprintf(backing, sizeof backing, "%sBacking", m_Path);
        LoadIcons("//gui/dance_icons/backing", backing, m_IconBlockBacking);
    }
    if (s_Hooks.pGroupRound != nullptr && s_Hooks.pStartCrowd != nullptr)
    {
        const long round = s_Hooks.pGroupRound();
        // Rounds past the table stay at its last level: round 5 gives level 2, and round 20 is
        // clamped to index 12, which gives level 3. A negative round starts no crowd.
        const long last = static_cast<long>(sizeof kCrowdLevels / sizeof kCrowdLevels[0]) - 1;
        if (round >= 0)
            s_Hooks.pStartCrowd(kCrowdLevels[round < last ? round : last]);
    }
    m_LastTime = s_Hooks.pRehearseStart != nullptr ? s_Hooks.pRehearseStart() : 0;
    if (s_Hooks.pResetFirstMove != nullptr)
        s_Hooks.pResetFirstMove();
    for (long slot = 0; slot < NUM_PLAYERS; ++slot)
    {
        if (!SlotActive(slot))
            continue;
        tTimeLine* pTimeLine = GetTimeLine(slot);
        // When the time line has nothing for the start of the stretch, the placement for time 0 is
        // announced instead; if that is null too, the slot gets no first move.
        tTimeLine::tInstance* pInstance = pTimeLine->GetInstance(m_LastTime);
        if (pInstance == nullptr)
            pInstance = pTimeLine->GetInstance(0);
        if (pInstance != nullptr && s_Hooks.pFirstMove != nullptr)
            s_Hooks.pFirstMove(slot, pInstance);
    }
    // The movie leads into the rehearsed stretch by four seconds.
    StartMovie(m_LastTime > 4000 ? m_LastTime - 4000 : 0);
}

// Both pointers are cleared after release, so a repeated call does nothing. Load and the
// destructor rely on this.
void tDanceEd::CloseMovie()
{
    if (m_pBitmap != nullptr)
    {
        m_pBitmap->SafeRelease();
        m_pBitmap = nullptr;
    }
    if (m_pStream != nullptr)
    {
        m_pStream->Close();
        m_pStream = nullptr;
    }
}

// Replaces only the stream; a frame bitmap that already exists is kept for the new one.
void tDanceEd::StartMovie(long Offset)
{
    if (m_pStream != nullptr)
    {
        m_pStream->Close();
        m_pStream = nullptr;
    }
    m_pStream = OpenMovie(m_Path, static_cast<unsigned long>(Offset > 0 ? Offset : 0), m_StreamVolume);
}

// Meant to be called again until it returns true. Each call moves the start-up on by at most one
// step, and once the bitmap exists the stream's state is no longer looked at.
bool tDanceEd::IsLoaded()
{
    if (s_Hooks.pLoadsPending != nullptr && s_Hooks.pLoadsPending())
        return false;
    if (m_pBitmap != nullptr)
        return true;
    if (m_pStream == nullptr)
    {
        ZQASSERTF(false, ("m_pStream== null"));
        return false;
    }
    const tZQFMV::tState state = m_pStream->GetState();
    if (state == tZQFMV::FAIL)
    {
        m_pStream->Close();
        m_pStream = nullptr;
        if (strcasecmp(m_Path, FALLBACK_PATH) != 0)
        {
            ZQASSERTF(false, ("Failed to start stream %s using %s instead", m_Path, FALLBACK_PATH));
            m_pStream = OpenMovie(FALLBACK_PATH, 0, 1.0f);
            // The replacement stream has only just been opened, so its state is left to the next
            // call.
            return false;
        }
        ZQASSERTL(false, ASSERT_FATAL, "Failed to start stream.");
        return false;
    }
    if (HardwarePaused())
        return false;
    if (state != tZQFMV::READY && state != tZQFMV::PAUSED && state != tZQFMV::PLAYING)
        return false;
    // The movie is stopped as soon as it is found running, so that the song does not start before
    // Render releases it.
    if (state == tZQFMV::PLAYING)
        m_pStream->Pause(true);
    m_pBitmap = CreateMovieBitmap(m_pStream->GetWidth(), m_pStream->GetHeight());
    m_pStream->Pause(true);
    return m_pBitmap != nullptr;
}

bool tDanceEd::Render()
{
    switch (m_Mode)
    {
    case MAINMENU:
        m_Mode = MainMenu(-1);
        break;
    case EDITMODE:
    case PLAYMODE:
        // The movie is the play clock: it runs unless a player paused the dance.
        if (m_pStream != nullptr && m_pBitmap != nullptr && !HardwarePaused())
        {
            // The state is read once, before any pause change. In the frame that resumes the movie
            // it still says PAUSED, so the clock keeps its old value and follows the movie from
            // the next frame. During a pause the clock stands still.
            const tZQFMV::tState state = m_pStream->GetState();
            if (state == tZQFMV::PAUSED && m_PausedByZQInputUser == -1)
                m_pStream->Pause(false);
            else if (state == tZQFMV::PLAYING && m_PausedByZQInputUser != -1)
                m_pStream->Pause(true);
            if (state == tZQFMV::PLAYING && m_PausedByZQInputUser == -1)
                s_EditModeTime = static_cast<long>(m_pStream->GetTime());
        }
        // RenderEditMode returns false here, so edit and play mode last until SetMode chooses
        // another.
        if (RenderEditMode(m_Mode == EDITMODE))
            m_Mode = MAINMENU;
        break;
    case OUTPUTVIDEOTGA:
        if (WriteOutTGAVideo())
            m_Mode = MAINMENU;
        break;
    case FULLDANCERECORD:
        if (FullDanceRecord(m_pStream, m_pBitmap))
            m_Mode = MAINMENU;
        break;
    case CREATEMOVESFROMRAW:
        if (CreateMovesFromRawData(*m_pGesturePool[0], *m_pTimeLine[0], m_pStream, m_pBitmap))
            m_Mode = MAINMENU;
        break;
    case CREATEPRESETMOVESFROMRAW:
    case EXIT:
        break;
    }
    return m_Mode == EXIT;
}

void tDanceEd::GetMovieBox(tZQ2DBox& rBox) const
{
    const bool bWide = s_Hooks.pWideScreen != nullptr && s_Hooks.pWideScreen();
    if (bWide)
        ZQ2D_GetScreenRect(&rBox);
    else
        rBox.Set(0.0f, 60.0f, 640.0f, 420.0f);
}

bool tDanceEd::RenderEditMode(bool)
{
    tZQ2DBox box;
    GetMovieBox(box);
    // The clamp keeps the value within the colour's low byte: a video alpha of 0.5 gives 127 and
    // the colour 0xFFFFFF7F, while 2.0 is held at 255. At 0 neither movie nor strips are drawn,
    // but judging and the HUD's clock go on.
    float alpha = 255.0f * m_VideoAlpha;
    alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
    const long a = static_cast<long>(alpha);

    if (m_pStream != nullptr && a > 0)
    {
        if (m_pBitmap != nullptr)
        {
            m_pStream->GetNextFrame(m_pBitmap);
            m_pBitmap->PlotScaled(&box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFF00ul | static_cast<unsigned long>(a),
                                  1.0f);
        }
        // A finished movie starts again from the beginning, and the play clock follows it back on
        // later frames.
        if (m_pStream->Finished() && !HardwarePaused())
        {
            m_pStream->Pause(false);
            m_pStream->Seek(0);
        }
    }

    const long end = s_Hooks.pRehearseEnd != nullptr ? s_Hooks.pRehearseEnd() : LONG_MAX;
    // Both ends of the stretch count as inside. The timer bar and count-down below are outside
    // this test, so they are still updated during a pause or after the stretch.
    if (!s_ExitEditMode && s_EditModeTime >= m_LastTime && m_PausedByZQInputUser == -1 && s_EditModeTime <= end)
    {
        Judge(s_EditModeTime);
        if (s_Hooks.pUpdateTime != nullptr)
            s_Hooks.pUpdateTime(s_EditModeTime, m_LastTime);
    }
    if (s_Hooks.pUpdateTimerBar != nullptr)
        s_Hooks.pUpdateTimerBar(m_LastTime);
    if (s_Hooks.pUpdateCountDown != nullptr)
        s_Hooks.pUpdateCountDown(s_EditModeTime, m_LastTime);

    if (a > 0)
        PlotStrips(a);
    return false;
}

void tDanceEd::PlotStrips(long Alpha)
{
    const bool bParty = s_Hooks.pIsParty != nullptr && s_Hooks.pIsParty();
    if (bParty && SongHasBacking())
    {
        // Teams: slots 0 and 2 dance the lead on the left, 1 and 3 the backing on the right.
        if (SlotActive(0) || SlotActive(2))
            m_pTimeLine[0]->PlotGameTimeLine(s_EditModeTime, m_LastTime, false, 0, 2, Alpha);
        if (SlotActive(1) || SlotActive(3))
            m_pTimeLine[1]->PlotGameTimeLine(s_EditModeTime, m_LastTime, true, 1, 3, Alpha);
        return;
    }
    // Otherwise slots 0 and 1 share the first strip, and 2 and 3 the second. Without backing both
    // strips show the same time line, since slot 1 then names the lead's.
    m_pTimeLine[0]->PlotGameTimeLine(s_EditModeTime, m_LastTime, false, 0, 1, Alpha);
    m_pTimeLine[1]->PlotGameTimeLine(s_EditModeTime, m_LastTime, true, 2, 3, Alpha);
}

bool tDanceEd::LoadSng(const char* pPath, bool ContainsBacking)
{
    // The int argument selects the overload that loads a single side; a bool would call this
    // function again.
    const bool bLoaded = LoadSng(pPath, 0);
    if (ContainsBacking)
    {
        // An earlier song without backing may have left slot 1 naming the lead's objects. Pointing
        // it back to slot 2 first keeps the backing load from overwriting the lead just read.
        m_pGesturePool[1] = m_pGesturePool[2];
        m_pTimeLine[1] = m_pTimeLine[2];
        char backing[PATH_LENGTH + 8];
        std::snprintf(backing, sizeof backing, "%sBacking", pPath);
        // If the backing file cannot be opened or its header is refused, the backing part dances
        // the lead's moves, held in its own objects.
        if (!LoadSng(backing, 1))
            LoadSng(pPath, 1);
    }
    else
    {
        // The unused backing objects are emptied, the time line before the pool it was given, and
        // slot 1 then shares the lead's.
        m_pTimeLine[2]->Reset();
        m_pGesturePool[2]->Release();
        m_pGesturePool[1] = m_pGesturePool[0];
        m_pTimeLine[1] = m_pTimeLine[0];
    }
    // Reports the lead's load only; a missing backing file does not make it false.
    return bLoaded;
}

bool tDanceEd::LoadSng(const char* pPath, int Side)
{
    if (Side < 0 || Side > 2)
        return false;
    long version = 0, offset = 0, cardio = 0;
    // A refused header returns before the pool or time line is touched, so the side keeps what it
    // held.
    tZQAssetFile* pFile = LoadHeader(pPath, version, offset, cardio);
    if (pFile == nullptr)
        return false;
    // The order follows the file, where the pool's chunk precedes the time line's, and the time
    // line has its pool set before it loads.
    m_pGesturePool[Side]->Load(*pFile);
    m_pTimeLine[Side]->SetGesturePool(m_pGesturePool[Side]);
    m_pTimeLine[Side]->Load(*pFile, offset);
    pFile->Close();
    delete pFile;
    return true;
}

// On success the caller owns the open file and must close and delete it, as LoadSng does.
tZQAssetFile* tDanceEd::LoadHeader(const char* pPath, long& Version, long& Offset, long& CardioPoints)
{
    char name[PATH_LENGTH + 8];
    const int length = std::snprintf(name, sizeof name, "%s.sng", pPath != nullptr ? pPath : "");
    // A name that would be cut short is refused before any file is created. The buffer has 264
    // bytes, so with ".sng" a path of up to 259 characters fits.
    if (length < 0 || length >= static_cast<int>(sizeof name))
        return nullptr;
    tZQAssetFile* pFile = ZQNEW(tZODov::NORMAL) tZQAssetFile();
    if (!pFile->Open(name))
        return Refuse(pFile);
    // The report names the file through the file's own name, which must outlive it: keep a copy with the file.
    static thread_local char s_Name[PATH_LENGTH + 8];
    // The buffer is shared by all calls on a thread, so the next LoadHeader overwrites it. Finish
    // with one file before opening another on the same thread.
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
    // The && chain reads the fields in file order and stops at the first failure. Version 4 skips
    // three strings; version 6 skips four; version 8 skips a word and four strings, then reads the
    // offset and skips a word; version 10 also reads the cardio points.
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
    // Handed over only after the whole header was read; a header cut short after its version
    // leaves the defaults, 0 and 1000.
    Offset = offset;
    CardioPoints = cardio;
    return pFile;
}

tTimeLine* tDanceEd::GetTimeLine(long Player) const
{
    const bool bBacking = s_Hooks.pIsBacking != nullptr && s_Hooks.pIsBacking(Player);
    return bBacking ? m_pTimeLine[1] : m_pTimeLine[0];
}

// Checks the stretch and the pause itself, so it can also be called without RenderEditMode.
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
        // An error of 0.99 or more, or no placement, means there is nothing to rate for this slot
        // in this frame.
        if (error >= 0.99f || pInstance == nullptr)
            continue;
        // The record is kept per slot within the placement, so players sharing a time line are
        // each scored on the same move. Its flag stops a placement that Match returns again in
        // later frames from being scored twice.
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
    // Existing recorders and their recordings are kept; only empty entries are filled, so repeated
    // calls do no harm.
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
    // With one remote, both hands point at the same motion, so the recorder gets a sample for each
    // hand either way.
    const float* hands[2] = {pHand0G, pHand1G != nullptr ? pHand1G : pHand0G};
    for (int hand = 0; hand < 2; ++hand)
    {
        // An input of (0.5, 0.25, 1.0) g is recorded as (500, -1000, -250): the last two axes swap
        // places and change sign.
        zqvector sample(1000.0f * hands[hand][0], -1000.0f * hands[hand][2], -1000.0f * hands[hand][1]);
        s_pRaw[Player]->RecordPart(hand, STREAM_ACCEL, sample, TimeMs);
    }
    // Called once per input, after both hands' parts are in.
    s_pRaw[Player]->RecordNext();
}

// The entries are set to null, so RecordMotion and Judge skip them afterwards and InitRaw can
// create them anew.
void tDanceEd::ReleaseRaw()
{
    for (tRawData*& pRaw : s_pRaw)
    {
        delete pRaw;
        pRaw = nullptr;
    }
}

// Gives 0 when there is no first recorder, before InitRaw or after ReleaseRaw.
unsigned long tDanceEd::SaveRawToMemory(unsigned char* pData)
{
    return s_pRaw[0] != nullptr ? s_pRaw[0]->SaveToMemory(pData) : 0;
}
