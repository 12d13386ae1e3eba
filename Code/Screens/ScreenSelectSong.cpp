/*
 * Runs the song choice screen: a carousel of covers with an information panel, whose confirmed
 * entry starts the next step of the game. The list holds catalogue indices by position, and the
 * handlers pass list positions around until SongAt or PlayPreview translates them.
 * InitialisePreLoad makes the data store and binds the button functions, InitialisePostLoad then
 * finds the screen and records where the covers lie, and Open sets the mode before going there.
 * Entering the screen rebuilds the list, and the update eases the scroll position towards its
 * target and writes what the screen shows into the data store. While the carousel moves
 * m_CurrentSong is -1, which makes the confirm, cover click and high score handlers ignore input.
 */
#include "Code/Screens/ScreenSelectSong.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenJukebox.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "Code/Screens/ScreenSongPopUp.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/Screens/SelectSongCarousel.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

tScreenSelectSong::tMode tScreenSelectSong::m_Mode = tScreenSelectSong::MODE_NORMAL;
tScreenSelectSong::tSelectedFn tScreenSelectSong::m_SelectedFn = nullptr;
// Catalogue indices by list position, -1 in the slots not in use.
long tScreenSelectSong::m_nSongIDs[MAX_LIST] = {};
// The index of the last list entry, not a count: -1 is an empty list, and a list of three songs
// gives 2.
long tScreenSelectSong::m_nAvailableSongs = -1;
// The list position of the random entry, not its catalogue index; -1 when the list has none.
long tScreenSelectSong::m_nShuffle = -1;
// The list position at which the carousel rests, or -1 while it moves.
long tScreenSelectSong::m_CurrentSong = 0;
// The list position confirmed last. Random draws avoid it, and coming back to the screen selects
// it again.
long tScreenSelectSong::m_PreviousSong = 0;
// Target and position count in list entries and may lie outside the list, so that a scroll can run
// past either end. They are wrapped where a list position is needed.
float tScreenSelectSong::m_ScrollTarget = 0.0f;
float tScreenSelectSong::m_ScrollPosition = 0.0f;
float tScreenSelectSong::m_ScrollVelocity = 0.0f;
// The laid-out left, top, right and bottom of each cover control, between which the covers slide.
float tScreenSelectSong::m_CoverLocation[MAX_COVERS][4] = {};
long tScreenSelectSong::m_NumVideoControls = 0;
// The profile whose scores the lead row shows, m_Filter2 being the same for the backing row; -1
// shows the best profile.
long tScreenSelectSong::m_Filter1 = -1;
long tScreenSelectSong::m_Filter2 = -1;
// The score row whose profile is being picked: 0 is the lead row, anything else the backing row.
// It has to outlive the profile screen, because SelectedProfile gets nothing but the profile's
// index.
long tScreenSelectSong::m_EditingSlot = 0;
// Set when a click changes the fitness mix, so that the save is written once on leaving and not at
// each click.
bool tScreenSelectSong::m_SaveRequired = false;
tMLScreen* tScreenSelectSong::m_pScreen = nullptr;
tScreenSelectSong::tScreenSelectSongDS* tScreenSelectSong::m_pScreenSelectSongDS = nullptr;

namespace
{
using tDS = tScreenSelectSong::tScreenSelectSongDS;
using tItem = tZQVars::tVarCreationItemVariableSize;
using tVar = tZQVars::tVar;

// The variables the screen's layout reads. The array variables have one element for each cover,
// and new variables go before the TYPE_INVALID entry that closes the table.
const tItem kVars[] = {
    {tVar::TYPE_CONSTPSTRING, "TrackName", tDS::VAR_NAME, 0, 0},
    {tVar::TYPE_CONSTPSTRING, "TrackArtist", tDS::VAR_ARTIST, 0, 0},
    {tVar::TYPE_CONSTPSTRING, "TrackGenre", tDS::VAR_GENRE, 0, 0},
    {tVar::TYPE_STRING, "TrackLength", tDS::VAR_LENGTH, 0, 0},
    {tVar::TYPE_CONSTPSTRINGARRAY, "NameID", tDS::VAR_COVER, 0, tScreenSelectSong::MAX_COVERS},
    {tVar::TYPE_INTEGER, "Scrolling", tDS::VAR_SCROLLING, 1, 0},
    {tVar::TYPE_INTEGER, "Checked", tDS::VAR_CHECKED, 1, 0},
    {tVar::TYPE_INTEGER, "HasBacking", tDS::VAR_BACKING, 1, 0},
    {tVar::TYPE_INTEGER, "LeadDifficulty", tDS::VAR_LEADDIFFICULTY, 1, 0},
    {tVar::TYPE_INTEGER, "BackDifficulty", tDS::VAR_BACKDIFFICULTY, 1, 0},
    {tVar::TYPE_STRING, "LeadHiScoreName", tDS::VAR_LEADHINAME, 1, 0},
    {tVar::TYPE_STRING, "BackHiScoreName", tDS::VAR_BACKHINAME, 1, 0},
    {tVar::TYPE_INTEGER, "LeadHiScore", tDS::VAR_LEADHISCORE, 1, 0},
    {tVar::TYPE_INTEGER, "BackHiScore", tDS::VAR_BACKHISCORE, 1, 0},
    {tVar::TYPE_INTEGER, "DisplaySongOptions", tDS::VAR_DISPLAYOPTIONS, 1, 0},
    {tVar::TYPE_STRING, "LeadPositionString", tDS::VAR_LEADPOSITION, 1, 0},
    {tVar::TYPE_STRING, "BackPositionString", tDS::VAR_BACKPOSITION, 1, 0},
    {tVar::TYPE_INTEGER, "LeadPercent", tDS::VAR_LEADPERCENT, 1, 0},
    {tVar::TYPE_INTEGER, "BackPercent", tDS::VAR_BACKPERCENT, 1, 0},
    {tVar::TYPE_INTEGER, "Mode", tDS::VAR_MODE, 1, 0},
    {tVar::TYPE_INTEGER, "SongType", tDS::VAR_SONGTYPE, 1, 0},
    {tVar::TYPE_INTEGER, "CardioPoints", tDS::VAR_CARDIO, 1, 0},
    {tVar::TYPE_STRING, "MessageTitle", tDS::VAR_MESSAGETITLE, 1, 0},
    {tVar::TYPE_STRING, "MessageBody", tDS::VAR_MESSAGEBODY, 1, 0},
    {tVar::TYPE_STRING, "LongShortButton", tDS::VAR_LONGSHORT, 1, 0},
    {tVar::TYPE_STRING, "DifficultyButton", tDS::VAR_DIFFICULTYBUTTON, 1, 0},
    {tVar::TYPE_STRING, "LeadBackingButton", tDS::VAR_LEADBACKINGBUTTON, 1, 0},
    {tVar::TYPE_INTEGERARRAY, "DisplayTick", tDS::VAR_TICK, 1, tScreenSelectSong::MAX_COVERS},
    {tVar::TYPE_INTEGERARRAY, "DisplayCross", tDS::VAR_CROSS, 1, tScreenSelectSong::MAX_COVERS},
    {tVar::TYPE_INTEGERARRAY, "DisplayCover", tDS::VAR_DISPLAYCOVER, 1, tScreenSelectSong::MAX_COVERS},
    {tVar::TYPE_INTEGER, "HideBacking", tDS::VAR_HIDEBACKING, 1, 0},
    {tVar::TYPE_INTEGER, "DisplayLeadBackingOpt", tDS::VAR_DISPLAYLEADBACKING, 1, 0},
    {tVar::TYPE_INTEGER, "DisplayLeadScore", tDS::VAR_DISPLAYLEADSCORE, 1, 0},
#if ZQ_LATER
    {tVar::TYPE_INTEGER, "KaraokeMode", tDS::VAR_KARAOKEMODE, 1, 0},
#endif
    {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

// The music settings of the previews.
constexpr float kVolume = 0.85f, kStart = 0.05f, kEnd = 0.95f;

// The entry confirmed before the previous one, for random picks.
long s_BeforePrevious = -1;
// The editing state at the last update, kept to notice the frame in which it changes.
bool s_bWasEditing = false;
// The song shown in the information panel last frame.
const tSong* s_pShownSong = nullptr;
// Lives across frames because the tick sound depends on how the scroll has moved since the last
// step.
SelectSongCarousel::tTick s_Tick;

// The covers of the catalogue's songs, "Songs/Covers" under "//songs/covers"; a data root without them shows none.
tZQAssetBlock s_Covers;
bool s_bCoversTried = false;

// Loads the cover block into an asset group of its own and leaves the current group as it was.
void LoadCovers()
{
    if (s_bCoversTried)
        return;
    // Set before the load, so that a data root without covers is tried once and not again at each
    // call.
    s_bCoversTried = true;
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup("//songs/covers", true);
    tZQAssetPool::Load("Songs/Covers", &s_Covers, false);
    // Later loads must not land in the cover group. With no earlier group, the root becomes the
    // current one.
    tZQAssetPool::SetGroup(pPrevious != nullptr ? pPrevious : tZQAssetPool::GetRoot());
}

// Gives IsSongAvailable the signature that the draw expects. It carries over that method's side
// effect, so it is no mere query.
bool Available(long Entry, const void*)
{
    return tScreenSelectSong::IsSongAvailable(Entry);
}

tMain& Main()
{
    return tMain::Get();
}

// True for the group root mode and also for group co-op under another root mode. It selects group
// profiles for the scores and hides the backing part.
bool IsGroupRoot()
{
    return Main().GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP ||
           Main().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP;
}

void Relayout()
{
    ScreenUtil_Relayout();
}

// Binds a handler to the path the layout uses. The reference that comes back is released at once,
// since nothing here needs the object afterwards.
void CreateSelectFn(const char* pPath, void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn(pPath, fn))
        pFn->DecRef();
}

// Gives a non-null string even for a null song or one without a cover, so the result can go
// straight into the data store.
const char* CoverOf(const tSong* pSong)
{
    return pSong != nullptr && pSong->GetCover() != nullptr ? pSong->GetCover() : "";
}

// The cover of the catalogue's first song, whether or not the list contains it. It fills the slots
// that have no song of their own.
const char* FirstCover()
{
    const tSongs* pSongs = Main().GetSongs();
    return pSongs != nullptr && pSongs->GetNumSongs() > 0 ? CoverOf(pSongs->GetSong(0)) : "";
}
} // namespace

tScreenSelectSong::tScreenSelectSongDS::tScreenSelectSongDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
}

tScreenSelectSong::tScreenSelectSongDS::~tScreenSelectSongDS() = default;

// Creates the data store on the first call and keeps it on later ones, while the texts and
// handlers are set again each time. It must run before the screen is used: without the data store
// the update does nothing and no cover is drawn.
long tScreenSelectSong::InitialisePreLoad()
{
    if (m_pScreenSelectSongDS == nullptr)
    {
        m_pScreenSelectSongDS = new tScreenSelectSongDS("//Menulib/Main/SelectSong/SelectSongDS");
        tDS& ds = *m_pScreenSelectSongDS;
        // The name, artist, cover and score values are placeholders that stand until the first
        // update of the screen writes real ones.
        ds.SetString(tDS::VAR_NAME, "Name");
        ds.SetString(tDS::VAR_ARTIST, "Artist");
        ds.SetString(tDS::VAR_GENRE, "Genre");
        for (uint32_t i = 0; i < MAX_COVERS; ++i)
        {
            ds.SetString(tDS::VAR_COVER, "NamID", i);
            ds.SetInteger(tDS::VAR_DISPLAYCOVER, 1, i);
        }
        ds.SetInteger(tDS::VAR_CHECKED, 0);
        ds.SetInteger(tDS::VAR_LEADDIFFICULTY, 0);
        ds.SetInteger(tDS::VAR_BACKDIFFICULTY, 0);
        ds.SetString(tDS::VAR_LEADHINAME, "Olek");
        ds.SetString(tDS::VAR_BACKHINAME, "Tolv");
        ds.SetInteger(tDS::VAR_LEADHISCORE, 15000);
        ds.SetInteger(tDS::VAR_BACKHISCORE, 10000);
        ds.SetString(tDS::VAR_LEADPOSITION, "");
        ds.SetString(tDS::VAR_BACKPOSITION, "");
        ds.SetInteger(tDS::VAR_LEADPERCENT, 0);
        ds.SetInteger(tDS::VAR_BACKPERCENT, 0);
        ds.SetInteger(tDS::VAR_SCROLLING, 0);
    }
    // These two write into the data store and return without effect if there is none, so they come
    // after its creation.
    SetDifficultyText();
    SetLeadBackingText();
    CreateSelectFn("//menulib/main/SelectSong/LeftRight", LeftRightFn);
    CreateSelectFn("//menulib/main/SelectSong/Continue", ContinueFn);
    CreateSelectFn("//menulib/main/SelectSong/ClickOnSong", ClickOnSongFn);
    CreateSelectFn("//menulib/main/SelectSong/ViewHighScores", ViewHighScoresFn);
    CreateSelectFn("//menulib/main/SelectSong/LongShortToggle", LongShortToggleFn);
    CreateSelectFn("//menulib/main/SelectSong/Difficulty", DifficultyFn);
    CreateSelectFn("//menulib/main/SelectSong/LeadBacking", LeadBackingFn);
    if (tMLRenderFn* pFn = tMLRenderFn::Find("//menuLib/main/SelectSong/RenderCover", true))
    {
        pFn->SetFn(RenderCover);
        pFn->DecRef();
    }
    return 1;
}

// Needs the menu layout loaded. It returns 1 even when the screen is not found; m_pScreen then
// stays null, no events are registered and Open reports false.
long tScreenSelectSong::InitialisePostLoad()
{
    ScreenMenuMusic_UseCatalogue();
    LoadCovers();
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, SelectSongScreenEnter);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, SelectSongScreenUpdate);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, SelectSongScreenLeave);
    // Has to happen while the controls still stand where the layout put them, because UpdateSongDS
    // moves and resizes them from then on.
    StoreControlPositions();
    return 1;
}

// Translates the random entry's list position into its catalogue index, or gives -1 when the list
// has no such entry.
long tScreenSelectSong::GetShuffleNumber()
{
    return m_nShuffle >= 0 && m_nShuffle < MAX_LIST ? m_nSongIDs[m_nShuffle] : -1;
}

// Goes from list position to song in two steps, list to catalogue index and index to song. Null
// comes back if either is out of range, so callers can pass positions they have not checked.
tSong* tScreenSelectSong::SongAt(long i)
{
    const tSongs* pSongs = Main().GetSongs();
    const long id = GetEntry(i);
    if (pSongs == nullptr || id < 0 || id >= pSongs->GetNumSongs())
        return nullptr;
    return pSongs->GetSong(id);
}

// Prepares the mode and the callback, then goes to the screen. With a null SelectedFn, ContinueFn
// leads on to the group or controller screens itself; otherwise the callback decides what follows.
bool tScreenSelectSong::Open(tSelectedFn SelectedFn, tMode Mode, long SongIndex)
{
    m_nShuffle = -1;
    m_Mode = Mode;
    m_SelectedFn = SelectedFn;
    tDS* pDS = m_pScreenSelectSongDS;
    if (pDS != nullptr)
    {
        const tMain::tRootGameMode root = Main().GetRootGameMode();
        const tMain::tSubGameMode sub = Main().GetSubGameMode();
        // In this mode the part is fixed to lead, so the button that would change it is not
        // offered.
        pDS->SetInteger(tDS::VAR_DISPLAYLEADBACKING, sub == tMain::SUBGAMEMODE_PASSTHEBOMB ? 0 : 1);
        pDS->SetInteger(tDS::VAR_DISPLAYLEADSCORE, sub == tMain::SUBGAMEMODE_GROUPCOOP ? 0 : 1);
        pDS->SetInteger(tDS::VAR_DISPLAYOPTIONS,
                        root != tMain::ROOTGAMEMODE_GROUP && root != tMain::ROOTGAMEMODE_PLAY ? 1 : 0);
        pDS->SetInteger(tDS::VAR_MODE, Mode);
    }
    m_SaveRequired = false;
    tMenuLib::Get().GoTo(SCREEN_NAME, SongIndex, false);
    m_PreviousSong = 0;
    // Tells whether InitialisePostLoad found the screen, not how the change of screen went.
    return m_pScreen != nullptr;
}

// Rebuilds the list in catalogue order for the present mode. With five songs of which index 2 is
// left out, the list becomes 0, 1, 3, 4 and m_nAvailableSongs ends at 3. List positions are thus
// good for one build of the list only, while catalogue indices stay the same.
void tScreenSelectSong::FilterSongs()
{
    m_nAvailableSongs = -1;
    for (long& id : m_nSongIDs)
        id = -1;
    const tSongs* pSongs = Main().GetSongs();
    if (pSongs == nullptr)
        return;
    // The release build lists every song in group co-op, and songs that can only be played in the jukebox only
    // there.
    const bool coop = !ZQ_LATER && Main().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP;
    // This asks for the game's root mode, whereas the skip amount test below asks for the mode
    // given to Open; the two are set independently.
    const bool jukebox = Main().GetRootGameMode() == tMain::ROOTGAMEMODE_PLAY;
    for (long i = 0; i < pSongs->GetNumSongs(); ++i)
    {
        const tSong* pSong = pSongs->GetSong(i);
        if (pSong == nullptr || (coop && pSong->GetGroupNumber() == 0))
            continue;
        // In jukebox mode a negative skip amount keeps a song off the list.
        if (m_Mode == MODE_JUKEBOX && pSong->GetSkipAmount() < 0)
            continue;
        if (pSong->IsJukeboxOnly() && !jukebox)
            continue;
        // The catalogue may hold more songs than the list has room for: the rest are left out, not written past
        // its end.
        if (m_nAvailableSongs + 1 >= MAX_LIST)
        {
            ZQASSERTF(false, ("3@;The song list holds %ld songs; \"%s\" and the songs after it are not listed",
                              MAX_LIST, pSong->GetTitle()));
            break;
        }
        // The increment comes first because the counter names the last used slot: from -1, the
        // first song goes into slot 0.
        m_nSongIDs[++m_nAvailableSongs] = i;
        if (pSong->GetType() == tSong::SONGTYPE_RANDOM)
            m_nShuffle = m_nAvailableSongs;
    }
}

// Takes a list position and plays that song between the start and end settings, with the same fade
// in and out. Nothing happens without a music manager or when the position holds no song. Callers
// pass Loop as false for the random entry, so that the music ends and another song can be drawn.
void tScreenSelectSong::PlayPreview(long Entry, bool Loop, float Fade)
{
    tMusicManager* pMusic = ScreenMenuMusic_Get();
    const long id = GetEntry(Entry);
    if (pMusic != nullptr && id >= 0)
        pMusic->Play(static_cast<unsigned long>(id), Loop, kVolume, Fade, Fade, kStart, kEnd);
}

// Entering forwards starts afresh: no profile filters, carousel at entry 0. Coming back from a
// later screen keeps the filters and the scroll position and selects the entry confirmed last.
void* tScreenSelectSong::SelectSongScreenEnter(tMLScreen*, long Param, void*, void*)
{
    // The list comes first, since everything below looks entries up in it.
    FilterSongs();
    tScreenSongPopUp::PopOff();
    const bool back = tMLHistory::GetChangeScreenReason() == tMLHistory::CHANGESCREEN_PREV;
    bool used = false;
    if (!back)
    {
        m_Filter1 = -1;
        m_Filter2 = -1;
        ResetCoverPositions(false, true);
        // ResetCoverPositions has just put m_CurrentSong to 0, so this asks whether the list has a
        // first entry at all.
        used = GetEntry(m_CurrentSong) >= 0;
        if (used)
            m_PreviousSong = m_CurrentSong;
    }
    if (back || !used)
    {
        // The confirmed entry may no longer be in the rebuilt list, in which case the selection
        // falls back to entry 0.
        m_CurrentSong = m_PreviousSong;
        if (GetEntry(m_PreviousSong) < 0)
        {
            m_PreviousSong = 0;
            m_CurrentSong = 0;
        }
    }
    // The game state's difficulty and parts may have changed since the texts were made (the settings and the save
    // are read after start-up): the buttons show what will be sung.
    SetDifficultyText();
    SetLeadBackingText();
    PlayPreview(m_CurrentSong, m_CurrentSong != m_nShuffle, 0.025f);
    ScreenUtil_PlaySound("UI_GENERIC_TRANSITION_FORWARD#");
    // Only the target changes here, so the carousel visibly spins to the requested song in the
    // updates that follow. A negative Param leaves it where it is.
    if (Param >= 0)
        m_ScrollTarget = static_cast<float>(SelectSongCarousel::SpinTarget(Param, GetNumEntries()));
#if ZQ_LATER
    // Every mode but the fitness one sings karaoke.
    if (tDS* pDS = GetDataStore())
        pDS->SetInteger(tDS::VAR_KARAOKEMODE, Main().GetRootGameMode() == tMain::ROOTGAMEMODE_SHAPE ? 0 : 1);
#endif
    if (Main().GetSubGameMode() == tMain::SUBGAMEMODE_PASSTHEBOMB)
    {
        // Lead is forced for this mode, and the text is made again because the one set above may
        // show another part.
        Main().SetVocalMode(tMain::LEAD_ONLY);
        SetLeadBackingText();
    }
    return nullptr;
}

// Runs once a frame in three steps: follow changes of the editing state, move the carousel or
// settle it, then refresh the panel and the scores. The panel is refreshed even when nothing
// scrolls, so changes made by the buttons show up without further calls.
void* tScreenSelectSong::SelectSongScreenUpdate(tMLScreen*, long, void*, void*)
{
    tDS* pDS = m_pScreenSelectSongDS;
    if (pDS == nullptr)
        return nullptr;
    const long n = GetNumEntries();
    bool move = true;
    const bool editing = Main().GetEditing();
    if (editing != s_bWasEditing)
    {
        // On the way into editing, the covers go to their laid-out places so that the layout
        // itself is what gets edited.
        if (editing)
            ResetCoverPositions(true, false);
        else
        {
            // The edited places must be recorded before the reset, which would otherwise put the
            // controls back to the old ones.
            StoreControlPositions();
            ResetCoverPositions(false, false);
        }
        s_bWasEditing = editing;
        move = false;
    }
    if (move && !editing)
    {
        // At rest means exactly on the target with no speed left; while either differs, the branch
        // below keeps easing.
        if (m_ScrollTarget == m_ScrollPosition && m_ScrollVelocity == 0.0f)
        {
            // Still -1 from scrolling, so this is the first frame at rest. It runs once per
            // scroll, which keeps the preview from restarting each frame.
            if (m_CurrentSong == -1)
            {
                // Brings a position beyond the ends back into the list: with 12 entries, a rest at
                // -1 becomes 11. Target and position are set together so that no new scroll
                // begins.
                const long p = SelectSongCarousel::Wrap(static_cast<long>(std::floor(m_ScrollPosition)), n);
                m_ScrollPosition = m_ScrollTarget = static_cast<float>(p);
                m_CurrentSong = p;
                // On the random entry the music already playing goes on, and the draw further down
                // takes over once it has ended.
                if (p != m_nShuffle)
                    PlayPreview(p, true, 0.005f);
                else if (tMusicManager* pMusic = ScreenMenuMusic_Get())
                    pMusic->Continue(false, kVolume, 0.005f, 0.005f, kStart, kEnd);
            }
            pDS->SetInteger(tDS::VAR_SCROLLING, 0);
        }
        else
        {
            // Blocks confirming and clicking until the carousel rests, as the entry under the
            // player's cursor is still changing.
            m_CurrentSong = -1;
            tMLAnim2DVec::EaseTo(tMenuLib::Get().GetTimeStepMS(), 0.00001f, m_ScrollTarget, m_ScrollPosition,
                                 m_ScrollVelocity);
            // Follows the easing step so that the covers are placed for this frame's position.
            UpdateSongDS();
            Relayout();
        }
    }

    // Taken from the target, not the position, so the panel already describes the song the
    // carousel is heading for.
    const long m = SelectSongCarousel::Wrap(static_cast<long>(m_ScrollTarget), n);
    // The first test matters when the list has no random entry: m_nShuffle is then -1 and would
    // equal the -1 of a moving carousel.
    if (m_CurrentSong >= 0 && m_CurrentSong == m_nShuffle)
    {
        tMusicManager* pMusic = ScreenMenuMusic_Get();
        if (pMusic != nullptr && pMusic->IsEnded() && !tScreenJukebox::IsRepeating())
        {
            // The random previews come from the list; the draw gives up after a bounded number of tries.
            const long r = SelectSongCarousel::DrawAvailable(n, SelectSongCarousel::MAX_DRAWS,
                                                             SelectSongCarousel::Random, Available);
            // Played without looping, so that its end leads to the next draw.
            if (r >= 0)
                PlayPreview(r, false, 0.005f);
        }
    }

    const tSong* pSong = SongAt(m);
    // A change of song blanks name and artist for one frame, and the next update fills them in.
    // With no song they stay blank.
    if (pSong != s_pShownSong)
    {
        pDS->SetString(tDS::VAR_NAME, "");
        pDS->SetString(tDS::VAR_ARTIST, "");
        s_pShownSong = pSong;
    }
    else if (pSong != nullptr)
    {
        pDS->SetString(tDS::VAR_NAME, pSong->GetTitle());
        pDS->SetString(tDS::VAR_ARTIST, pSong->GetArtist());
    }
    char length[48];
    const long seconds = pSong != nullptr ? pSong->GetLength() : 0;
    // The seconds are padded to two digits: 185 seconds gives "3:05".
    std::snprintf(length, sizeof length, "%ld:%02ld", seconds / 60, seconds % 60);
    pDS->SetString(tDS::VAR_LENGTH, length);
    pDS->SetInteger(tDS::VAR_BACKING, pSong != nullptr && pSong->HasBacking() ? 1 : 0);
    pDS->SetInteger(tDS::VAR_HIDEBACKING, IsGroupRoot() ? 1 : 0);
    pDS->SetString(tDS::VAR_LONGSHORT,
                   ScreenUtil_MainText(Main().GetUseShortVersion() ? "UsingShortButton" : "UsingLongButton"));
    UpdateHighScores(m);
    Relayout();
    return nullptr;
}

// Fills the lead and the backing score row for list position m. A row shows the profile chosen by
// its filter, or the best one for this song, part and difficulty if there is no filter. Without a
// profile it shows an empty name, zeros and no rank.
void tScreenSelectSong::UpdateHighScores(long m)
{
    tDS* pDS = m_pScreenSelectSongDS;
    tSaveSystem* pSave = tSaveSystem::Get();
    const tSong* pSong = SongAt(m);
    if (pDS == nullptr)
        return;
    const bool group = IsGroupRoot();
    const bool coop = Main().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP;
    const auto type = group ? tSaveSystem::PROFILE_GROUP : tSaveSystem::PROFILE_PLAYER;
    const long difficulty = Main().GetDifficulty();
    struct tRow
    {
        bool backing;
        long filter;
        int32_t name, percent, score, rank;
    };
    const tRow rows[2] = {
        {false, m_Filter1, tDS::VAR_LEADHINAME, tDS::VAR_LEADPERCENT, tDS::VAR_LEADHISCORE, tDS::VAR_LEADPOSITION},
        {true, m_Filter2, tDS::VAR_BACKHINAME, tDS::VAR_BACKPERCENT, tDS::VAR_BACKHISCORE, tDS::VAR_BACKPOSITION},
    };
    bool anyActive = false;
    // The null test in the loop condition makes the whole search skip when there is no save
    // system, leaving anyActive false.
    for (long i = 0; pSave != nullptr && i < tSaveSystem::NUM_PROFILES; ++i)
        anyActive = anyActive || pSave->GetProfile(type, i)->IsActive();
    for (long r = 0; r < 2; ++r)
    {
        const tRow& row = rows[r];
        const char* pName = "";
        long score = 0, percent = 0, position = 0;
        long index = row.filter;
        // The save system's best profile is asked for only while there is an active profile to be best.
        if (index < 0 && anyActive && pSong != nullptr && (!row.backing || pSong->HasBacking()))
            index = pSave->GetHighestScoreProfileIndex(type, pSong->GetID(), row.backing, difficulty);
        // Stays null when neither the filter nor the search gave an index, and the row then keeps
        // its zeros.
        tProfile* pProfile = index >= 0 && pSave != nullptr ? pSave->GetProfile(type, index) : nullptr;
        if (pProfile != nullptr && pSong != nullptr)
        {
            position = pSave->GetPosition(type, index, pSong->GetID(), row.backing, difficulty);
            // Co-op scores are kept per song and difficulty without regard to the part, so both
            // rows read the same kind of value.
            if (coop)
            {
                score = pProfile->GetCoopScore(pSong->GetID(), difficulty);
                percent = pProfile->GetCoopPercent(pSong->GetID(), difficulty);
            }
            else
            {
                score = pProfile->GetScore(pSong->GetID(), row.backing, difficulty);
                percent = pProfile->GetPercent(pSong->GetID(), row.backing, difficulty);
            }
            pName = pProfile->GetName();
        }
        // A rank needs both a place above 0 and a score other than 0; a profile that has not
        // scored on this song gets none.
        if (!(position > 0 && score != 0))
            position = -1;
        // Shifted by one so that 0 can mean no profile: index 0 is passed as 1, and -1 as 0.
        tScreenControllerAssign::SetProfileVar(r, index + 1, group);
        pDS->SetString(row.name, pName != nullptr ? pName : "");
        pDS->SetInteger(row.percent, static_cast<int32_t>(percent));
        pDS->SetInteger(row.score, static_cast<int32_t>(score));
        const char* pKey = SelectSongCarousel::RankKey(position);
        pDS->SetString(row.rank, pKey != nullptr ? ScreenUtil_MainText(pKey) : "-");
    }
}

// Assigns a song to each cover slot for the present scroll position and slides the covers between
// neighbouring laid-out places. It runs while the carousel scrolls, after a reset, and after a
// click in the fitness mix.
void tScreenSelectSong::UpdateSongDS()
{
    tDS* pDS = m_pScreenSelectSongDS;
    if (pDS == nullptr)
        return;
    // Is 1 on a whole position and falls as the scroll moves towards the next entry: 2.25 gives
    // 0.75. Using floor keeps this true below zero, where -0.25 gives 0.25.
    const float fraction = 1.0f - (m_ScrollPosition - std::floor(m_ScrollPosition));
    if (s_Tick.Step(m_ScrollPosition, m_ScrollVelocity, ZQSys_GetTime()))
        ScreenUtil_PlaySound("random");
    tProfile* pFitness = m_Mode == MODE_FITNESSMIX ? tScreenShapeUp::GetProfile() : nullptr;
    // Stops one short because slot i slides between places i and i + 1. The last control lends its
    // place as an end point and is not moved itself.
    for (long i = 0; i + 1 < m_NumVideoControls; ++i)
    {
        const auto index = static_cast<uint32_t>(i);
        const long e = GetSongNumberForIcon(i);
        const tSong* pSong = SongAt(e);
        tMLBaseControl* pCtrl = GetVideoCtrl(i);
        // A slot without a song still gets a cover name but is marked as not displayed, and
        // RenderCover then skips it.
        if (pSong == nullptr)
        {
            pDS->SetString(tDS::VAR_COVER, FirstCover(), index);
            pDS->SetInteger(tDS::VAR_DISPLAYCOVER, 0, index);
        }
        else
        {
            pDS->SetString(tDS::VAR_COVER, CoverOf(pSong), index);
            // The transition is set just when a hidden cover comes back, not on every frame in
            // which it is visible.
            if (pDS->GetInteger(tDS::VAR_DISPLAYCOVER, index) == 0)
            {
                pDS->SetInteger(tDS::VAR_DISPLAYCOVER, 1, index);
                if (pCtrl != nullptr)
                    pCtrl->SetTransition(255);
            }
        }
        const long id = pSong != nullptr ? pSong->GetID() : -1;
        // The song's ID indexes the profile's fitness table, so it is checked against the table's
        // bounds first. A slot outside the fitness mix shows neither tick nor cross; inside it,
        // exactly one of them.
        if (pFitness != nullptr && id >= 0 && id < tSong::MAX_SONGID)
        {
            const bool in = pFitness->GetSaveRaw().m_FitnessMix[id] != 0;
            pDS->SetInteger(tDS::VAR_TICK, in ? 1 : 0, index);
            pDS->SetInteger(tDS::VAR_CROSS, in ? 0 : 1, index);
        }
        else
        {
            pDS->SetInteger(tDS::VAR_TICK, 0, index);
            pDS->SetInteger(tDS::VAR_CROSS, 0, index);
        }
        if (pCtrl == nullptr)
            continue;
        const float* a = m_CoverLocation[i];
        const float* b = m_CoverLocation[i + 1];
        const long x = SelectSongCarousel::Interpolate(fraction, a[0], b[0]);
        const long y = SelectSongCarousel::Interpolate(fraction, a[1], b[1]);
        // The size is interpolated on its own from the two places' widths, so the cover grows or
        // shrinks evenly as it slides.
        const auto w = static_cast<short>(SelectSongCarousel::Interpolate(fraction, a[2] - a[0], b[2] - b[0]));
        const auto h = static_cast<short>(SelectSongCarousel::Interpolate(fraction, a[3] - a[1], b[3] - b[1]));
        pCtrl->SetPosition(x, y);
        pCtrl->SetCurrentWidth(w);
        pCtrl->SetCurrentHeight(h);
        pCtrl->SetWidth(w);
        pCtrl->SetHeight(h);
        // Comes last, because the children are laid out from the position and size just set.
        pCtrl->CalcChildPositions();
    }
    // Holds until an update finds the carousel at rest and writes 0.
    pDS->SetInteger(tDS::VAR_SCROLLING, 1);
}

// Gives the list position shown in a cover slot. The answer follows m_ScrollPosition, so it must
// be asked for again after the carousel has moved.
long tScreenSelectSong::GetSongNumberForIcon(long Cover)
{
    return SelectSongCarousel::SongNumberForIcon(Cover, m_NumVideoControls, GetNumEntries(), m_ScrollPosition);
}

// Puts the controls on their laid-out places and takes the carousel back to entry 0 at rest.
// Callers rely on m_CurrentSong being 0 afterwards.
void tScreenSelectSong::ResetCoverPositions(bool LeaveInEditorLocation, bool)
{
    tDS* pDS = m_pScreenSelectSongDS;
    for (long i = 0; i < m_NumVideoControls; ++i)
    {
        if (tMLBaseControl* pCtrl = GetVideoCtrl(i))
        {
            const float* a = m_CoverLocation[i];
            pCtrl->SetPosition(static_cast<long>(a[0]), static_cast<long>(a[1]));
            const auto w = static_cast<short>(a[2] - a[0]);
            const auto h = static_cast<short>(a[3] - a[1]);
            pCtrl->SetCurrentWidth(w);
            pCtrl->SetCurrentHeight(h);
            pCtrl->SetWidth(w);
            pCtrl->SetHeight(h);
        }
        if (pDS != nullptr)
        {
            const tSong* pSong = SongAt(GetSongNumberForIcon(i));
            pDS->SetString(tDS::VAR_COVER, pSong != nullptr ? CoverOf(pSong) : FirstCover(), static_cast<uint32_t>(i));
            pDS->SetInteger(tDS::VAR_DISPLAYCOVER, 1, static_cast<uint32_t>(i));
        }
    }
    Relayout();
    if (pDS != nullptr)
        pDS->SetInteger(tDS::VAR_SCROLLING, 0);
    m_CurrentSong = 0;
    m_ScrollTarget = m_ScrollPosition = m_ScrollVelocity = 0.0f;
    // Needs the scroll values zeroed above, as it places the covers from them. It is left out for
    // editing because it would slide the controls off the places just restored.
    if (!LeaveInEditorLocation)
        UpdateSongDS();
}

// Finds a cover control by number, or gives null. The reference from the lookup is released before
// returning, so the pointer is borrowed: callers must not release it, and they look it up anew
// instead of keeping it.
tMLBaseControl* tScreenSelectSong::GetVideoCtrl(long Cover)
{
    char name[64];
    std::snprintf(name, sizeof name, "//menulib/main/selectsong/video_%ld", Cover);
    tMLBaseControl* pCtrl = tMLBaseControl::Find(name, false);
    if (pCtrl != nullptr)
        pCtrl->DecRef();
    return pCtrl;
}

// Records the controls' places and counts them. Counting stops at the first number not found, so
// the layout must number its covers from 0 without a gap: with 0, 1 and 3 present, two are used.
void tScreenSelectSong::StoreControlPositions()
{
    m_NumVideoControls = 0;
    for (long i = 0; i < MAX_COVERS; ++i)
    {
        tMLBaseControl* pCtrl = GetVideoCtrl(i);
        if (pCtrl == nullptr)
            break;
        const float x = pCtrl->GetRelativeX(), y = pCtrl->GetRelativeY();
        m_CoverLocation[i][0] = x;
        m_CoverLocation[i][1] = y;
        // Uses the initial size, since the current one is changed by scrolling. A control at x 40
        // with width 128 gets the right edge 168.
        m_CoverLocation[i][2] = x + pCtrl->GetInitialWidth();
        m_CoverLocation[i][3] = y + pCtrl->GetInitialHeight();
        ++m_NumVideoControls;
    }
}

void tScreenSelectSong::LeftRightFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    const long param = pControl->GetSelectFnParam();
    // Steps from the target, not the position, so presses during a scroll add up. A control
    // without a parameter counts as a step of -1.
    m_ScrollTarget = SelectSongCarousel::StepTarget(m_ScrollTarget, param != 0 ? param : -1, m_nAvailableSongs);
    StopSong(static_cast<long>(m_ScrollTarget));
}

// Fades the preview out when the carousel is heading for another song. The music stays on when the
// target is the random entry or the very song being played; that comparison uses catalogue
// indices, because PlayPreview hands those to the music manager.
void tScreenSelectSong::StopSong(long Target)
{
    const long e = SelectSongCarousel::Wrap(Target, GetNumEntries());
    tMusicManager* pMusic = ScreenMenuMusic_Get();
    if (pMusic == nullptr || e == m_nShuffle || GetEntry(e) == pMusic->GetCurrentSongNum())
        return;
    pMusic->Stop(0.025f);
}

// In the fitness mix a click switches the song in or out of the mix. Elsewhere a click on the
// selected cover confirms it, and a click on another one scrolls there.
void tScreenSelectSong::ClickOnSongFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr || m_CurrentSong < 0)
        return;
    long e = GetSongNumberForIcon(pControl->GetSelectFnParam());
    if (m_Mode == MODE_FITNESSMIX)
    {
        tProfile* pFitness = tScreenShapeUp::GetProfile();
        const tSong* pSong = SongAt(e);
        const long id = pSong != nullptr ? pSong->GetID() : -1;
        if (pFitness == nullptr || id < 0 || id >= tSong::MAX_SONGID)
            return;
        // A reference into the profile's save data, so the change takes effect at once; writing it
        // out waits until the screen is left.
        int8_t& flag = pFitness->GetSaveRaw().m_FitnessMix[id];
        flag = flag != 0 ? 0 : 1;
        // Only taking a song out is checked. If the count then returns a message key, the song
        // goes back in and the dialog shows that message.
        if (flag == 0)
            if (const char* pKey = tScreenShapeUp::CountValidFitnessSongs())
            {
                flag = 1;
                tScreenYesNoDialog::Reset(ScreenUtil_MainText("FitnessMixErrorTitle"), ScreenUtil_MainText(pKey));
                tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("ok"));
                tScreenYesNoDialog::Open(nullptr);
            }
        m_SaveRequired = true;
        // The ticks and crosses are otherwise refreshed by scrolling, and the carousel is at rest
        // here.
        UpdateSongDS();
        Relayout();
        return;
    }
    if (e != m_CurrentSong)
        StopSong(e);
    else
        ContinueFn(pControl, nullptr, ACTION_MAINACTION, User, nullptr);
    const long n = GetNumEntries();
    // Takes the short way round the ring. With 12 entries and entry 10 selected, a click on entry
    // 1 becomes 13, three steps on instead of nine back; with entry 1 selected, entry 11 becomes
    // -1.
    if (e > m_CurrentSong + 3)
        e -= n;
    else if (e < m_CurrentSong - 3)
        e += n;
    m_ScrollTarget = static_cast<float>(e);
}

// Decides whether a random draw may take entry i, and remembers the previous song when it says
// yes. Call it for real draws only, as each acceptance changes what later ones refuse.
bool tScreenSelectSong::IsSongAvailable(long i)
{
    const long n = GetNumEntries();
    if (i < 0 || i >= n)
        return false;
    // The size limits leave something to draw in short lists. A random entry and two songs make n
    // 3, so refusing the previous song leaves one; with three songs n is 4, and refusing both
    // recent ones again leaves one.
    if (i == m_PreviousSong && n > 2)
        return false;
    if (i == s_BeforePrevious && n > 3)
        return false;
    if (GetEntry(i) < 0 || i == m_nShuffle)
        return false;
    s_BeforePrevious = m_PreviousSong;
    return true;
}

// Confirms the selected entry: settles a random pick, sets the game's song, then hands over to the
// callback, the group profile screen or the controller screen, in that order of precedence.
void tScreenSelectSong::ContinueFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || m_CurrentSong < 0)
        return;
    if (m_Mode == MODE_FITNESSMIX)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "Should not be called, continue button should not be visible.");
        return;
    }
    long chosen = m_CurrentSong;
    // In group co-op the random entry is passed on as it is; elsewhere it is turned into a real
    // song here.
    if (chosen == m_nShuffle && Main().GetSubGameMode() != tMain::SUBGAMEMODE_GROUPCOOP)
    {
        chosen = SelectSongCarousel::DrawAvailable(GetNumEntries(), SelectSongCarousel::MAX_DRAWS,
                                                   SelectSongCarousel::Random, Available);
        if (chosen < 0)
        {
            // Nothing but the shuffle entry (or the songs just sung) to pick from: nothing is confirmed.
            ZQASSERTL(false, ASSERT_WARNING, "The shuffle entry has no song to pick");
            return;
        }
    }
    // Holds the drawn song, not the random entry, so later draws avoid it and coming back selects
    // it.
    m_PreviousSong = chosen;
    Main().SetSong(SongAt(chosen));
    if (m_SelectedFn != nullptr)
    {
        m_SelectedFn(SongAt(chosen));
        return;
    }
    if (Main().GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP)
    {
        const tSongs* pSongs = Main().GetSongs();
        // Outside co-op the catalogue's group high score song, when there is one, replaces the
        // player's choice.
        if (Main().GetSubGameMode() != tMain::SUBGAMEMODE_GROUPCOOP && pSongs != nullptr &&
            pSongs->GetGroupHiScoreSongIndex() >= 0)
            Main().SetSong(pSongs->GetSong(pSongs->GetGroupHiScoreSongIndex()));
        long lastGroup = -1;
        if (tSaveSystem* pSave = tSaveSystem::Get())
            lastGroup = pSave->GetProfileShared()->GetLastUsedGroup();
        // No profile has the index -1, so nothing is excluded from the choice.
        const long avoid[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        ScreenServices_Get().ProfileOpen(tSaveSystem::PROFILE_GROUP, lastGroup, avoid, tScreenMainMenu::SelectedGroup,
                                         false, false);
        return;
    }
    tScreenControllerAssign::Open(true);
}

void tScreenSelectSong::DifficultyFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    ScreenUtil_PlaySound("toggle");
    // Steps through the three difficulties and wraps: from 2, (2 + 1) % 3 gives 0.
    Main().SetDifficulty(static_cast<tMain::tDifficulty>((Main().GetDifficulty() + 1) % 3));
    SetDifficultyText();
    Relayout();
}

void tScreenSelectSong::SetDifficultyText()
{
    if (m_pScreenSelectSongDS == nullptr)
        return;
    const char* pKey = nullptr;
    switch (Main().GetDifficulty())
    {
    case tMain::DIFFICULTY_EASY:
        pKey = "easy";
        break;
    case tMain::DIFFICULTY_MEDIUM:
        pKey = "medium";
        break;
    case tMain::DIFFICULTY_HARD:
        pKey = "hard";
        break;
    default:
        // An unknown difficulty leaves the button's text as it was.
        return;
    }
    m_pScreenSelectSongDS->SetString(tDS::VAR_DIFFICULTYBUTTON, ScreenUtil_MainText(pKey));
}

void tScreenSelectSong::LeadBackingFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    // The part is fixed to lead in this mode, so the press is ignored even if the button can be
    // reached.
    if (Action != ACTION_MAINACTION || Main().GetSubGameMode() == tMain::SUBGAMEMODE_PASSTHEBOMB)
        return;
    ScreenUtil_PlaySound("toggle");
    Main().SetVocalMode(static_cast<tMain::tRootVocalMode>((Main().GetVocalMode() + 1) % 3));
    SetLeadBackingText();
    Relayout();
}

void tScreenSelectSong::SetLeadBackingText()
{
    if (m_pScreenSelectSongDS == nullptr)
        return;
    const tMain::tRootVocalMode mode = Main().GetVocalMode();
    const char* pKey = mode == tMain::LEAD_ONLY ? "Lead" : mode == tMain::BACKING_ONLY ? "Backing" : "genre_group";
    m_pScreenSelectSongDS->SetString(tDS::VAR_LEADBACKINGBUTTON, ScreenUtil_MainText(pKey));
}

void tScreenSelectSong::LongShortToggleFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    // No text is set here, because the update writes this button's label every frame.
    Main().SetUseShortVersion(!Main().GetUseShortVersion());
    Relayout();
}

// Opens the profile choice for one score row. The row's present filter goes along as the starting
// profile, and SelectedProfile receives the answer.
void tScreenSelectSong::ViewHighScoresFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr || m_CurrentSong < 0)
        return;
    m_EditingSlot = pControl->GetSelectFnParam();
    Main().SetSong(SongAt(m_CurrentSong));
    const auto type = Main().GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP ? tSaveSystem::PROFILE_GROUP
                                                                            : tSaveSystem::PROFILE_PLAYER;
    const long avoid[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ScreenServices_Get().ProfileOpen(type, m_EditingSlot == 0 ? m_Filter1 : m_Filter2, avoid, SelectedProfile,
                                     m_EditingSlot != 0, true);
}

// Picking the profile that is already the filter clears it and brings back the best score; a
// negative index changes nothing. The screen is then entered as a step back, which is what keeps
// the filters from being reset.
void tScreenSelectSong::SelectedProfile(long Index)
{
    if (Index >= 0)
    {
        long& filter = m_EditingSlot == 0 ? m_Filter1 : m_Filter2;
        filter = filter == Index ? -1 : Index;
    }
    tMLHistory::Prev(true, 1, false);
}

// Lets a preview that is still playing go on into the next screen, and writes the save if the
// fitness mix was changed.
void* tScreenSelectSong::SelectSongScreenLeave(tMLScreen*, long, void*, void*)
{
    if (tMusicManager* pMusic = ScreenMenuMusic_Get())
        if (!pMusic->IsEnded())
            pMusic->Continue(true, 0.8f, 0.005f, 0.02f, kStart, kEnd);
    if (m_SaveRequired)
    {
        m_SaveRequired = false;
        if (tSaveSystem* pSave = tSaveSystem::Get())
            pSave->SaveProgress(true);
    }
    return nullptr;
}

// Draws the cover for the control's array index, scaled to the size that UpdateSongDS gave it. A
// hidden slot, a missing name or a bitmap that is not loaded draws nothing, and the result is true
// in every case.
bool tScreenSelectSong::RenderCover(tMLBaseControl* pControl, unsigned long Colour, float)
{
    if (pControl == nullptr || m_pScreenSelectSongDS == nullptr)
        return true;
    const long i = pControl->GetArrayIndex();
    if (i < 0 || i >= MAX_COVERS ||
        m_pScreenSelectSongDS->GetInteger(tDS::VAR_DISPLAYCOVER, static_cast<uint32_t>(i)) == 0)
        return true;
    const char* pName = m_pScreenSelectSongDS->GetString(tDS::VAR_COVER, static_cast<uint32_t>(i));
    // The lookup's reference is held just for this draw and released after plotting.
    tZQBitmap* pCover = pName != nullptr && pName[0] != 0 ? tZQBitmap::Find(pName) : nullptr;
    if (pCover == nullptr)
        return true;
    const float x = tMLBaseControl::GetRenderOffsetX(), y = tMLBaseControl::GetRenderOffsetY();
    tZQ2DBox box;
    box.Set(x, y, x + pControl->GetWidth(), y + pControl->GetHeight());
    pCover->PlotScaled(&box, tZQBitmap::PLOTMODULATEALPHA, Colour, 1.0f);
    pCover->DecRef();
    return true;
}
