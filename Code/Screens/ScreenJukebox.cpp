/*
 * Turns a picked song into a playing movie and runs it through the jukebox screen's menu events.
 * SelectSongCallback stores the path and start offset and opens the loading page; Load or
 * IsVideoLoaded opens the stream from them, and IsVideoLoaded makes the bitmap once the stream is
 * ready. From then on ScreenPreFrame starts, pauses and ends playback, ScreenUpdate fades and
 * draws, and ScreenHUDPostReadInput watches for a quit. The statics m_pStream, m_pBitmap,
 * m_bPlaying and m_bExit carry the state between these calls, and ScreenHUDLeave clears them.
 * Opening a movie, making its bitmap and reading pause and buttons go through a replaceable hook
 * table.
 */
#include "Code/Screens/ScreenJukebox.h"

#include "Code/Achievements/Trophies.h"
#include "Code/Audio/MusicManager.h"
#include "Code/Main/Blur.h"
#include "Code/Main/Cursor.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"

tScreenJukebox::tScreenJukeboxHUD* tScreenJukebox::m_pScreenJukebox = nullptr;
tMLScreen* tScreenJukebox::m_pScreen = nullptr;
tZQFMV::tStream* tScreenJukebox::m_pStream = nullptr;
tZQBitmap* tScreenJukebox::m_pBitmap = nullptr;
char tScreenJukebox::m_Path[256] = {};
unsigned long tScreenJukebox::m_nSkip = 0;
unsigned long tScreenJukebox::m_nTimeEnd = 0;
bool tScreenJukebox::m_bPlaying = false;
bool tScreenJukebox::m_bExit = false;
bool tScreenJukebox::m_Repeat = false;
signed char tScreenJukebox::m_nLastPlayed[tScreenJukebox::NUM_LAST_PLAYED] = {-1, 0, 0, 0, 0};
long tScreenJukebox::m_NumLastPlayed = 0;

namespace
{
using tDS = tScreenJukebox::tScreenJukeboxHUD;

const tZQVars::tVarCreationItem kVars[] = {
    {tZQVars::tVar::TYPE_INTEGER, "HideQuit", tDS::VAR_HIDEQUIT, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
};

tZQFMV::tStream* OpenMovie(const char* pPath, unsigned long SeekTime, float Volume)
{
    return tZQFMV::OpenStream(pPath, tZQFMV::NORMAL, true, SeekTime, Volume);
}

tZQBitmap* CreateMovieBitmap(long Width, long Height)
{
    return tZQBitmap::CreateBitmap("//FMV", static_cast<unsigned long>(Width), static_cast<unsigned long>(Height),
                                   BITMAP_MOVIE, 2, nullptr, nullptr, 0, 4);
}

// What menu user 0's controller pressed this frame, read straight from its input user.
uint32_t MenuUserPressed()
{
    // A negative user, a missing input system and a user without data each give 0, which reads as
    // no button pressed.
    const long User = tMenuLib::Get().GetCurrentUser(0);
    tZQInput* pInput = tZQInput::Get();
    tZQInput::tUser* pUser = User >= 0 && pInput != nullptr ? pInput->GetUser(static_cast<uint32_t>(User)) : nullptr;
    const tZQInput::tReadData* pRead = pUser != nullptr ? pUser->ReadInput() : nullptr;
    return pRead != nullptr ? pRead->m_Pressed : 0;
}

// The entries are matched by position, so their order must follow the fields of tSingEd::tHooks.
const tSingEd::tHooks kEngineHooks = {ZQSys_GetTime, OpenMovie, CreateMovieBitmap, CRI_HardwarePaused, MenuUserPressed};
const tSingEd::tHooks* s_pHooks = &kEngineHooks;

// A null stream is in no state at all, so callers may test m_pStream without checking it first.
bool IsState(tZQFMV::tStream* pStream, tZQFMV::tState State)
{
    return pStream != nullptr && pStream->GetState() == State;
}

constexpr uint32_t kQuitButtons =
    tZQInput::ACTION_BUTTON1 | tZQInput::ACTION_START | tZQInput::ACTION_SELECT | tZQInput::ACTION_BACK;
} // namespace

tDS::tScreenJukeboxHUD(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
    SetInteger(VAR_HIDEQUIT, 1);
}

tDS::~tScreenJukeboxHUD() = default;

void tScreenJukebox::SetHooks(const tSingEd::tHooks* pHooks)
{
    // The pointer is kept and the table is not copied, so a caller's table must outlive its use
    // here.
    s_pHooks = pHooks != nullptr ? pHooks : &kEngineHooks;
}

long tScreenJukebox::InitialisePreLoad()
{
    // The data store is made once; a later call reuses it and just hides the quit hint again.
    if (m_pScreenJukebox == nullptr)
        m_pScreenJukebox = new tScreenJukeboxHUD("//Menulib/Main/hud_video/hud_videods");
    m_pScreenJukebox->SetInteger(tDS::VAR_HIDEQUIT, 1);
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/hud_video/selectrow", SelectRowFn))
        pFn->DecRef();
    return 1;
}

long tScreenJukebox::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // A missing screen still reports 1, but no events are registered, and m_pScreen stays null,
    // which ScreenPreFrame counts as not being current.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PRERENDER2D, ScreenUpdate);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PREFRAME, ScreenPreFrame);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ScreenHUDPostReadInput);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ScreenHUDLeave);
    m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
    return 1;
}

void tScreenJukebox::SelectSongCallback(tSong* pSong)
{
    m_bPlaying = false;
    m_bExit = false;
    // Unless m_Repeat is set, the list is emptied first and so holds just the new song afterwards;
    // -1 marks an empty slot.
    if (!m_Repeat)
    {
        for (signed char& id : m_nLastPlayed)
            id = -1;
        m_NumLastPlayed = 0;
    }
    // With no song the flags are already reset, but the old path stays and no loading page opens.
    if (pSong == nullptr)
        return;
    const signed char id = static_cast<signed char>(pSong->GetID());
    if (m_NumLastPlayed == NUM_LAST_PLAYED)
    {
        // A full list drops its oldest entry: 1, 2, 3, 4, 5 followed by song 6 becomes 2, 3, 4, 5,
        // 6.
        for (long i = 1; i < NUM_LAST_PLAYED; ++i)
            m_nLastPlayed[i - 1] = m_nLastPlayed[i];
        m_nLastPlayed[NUM_LAST_PLAYED - 1] = id;
    }
    else
        m_nLastPlayed[m_NumLastPlayed++] = id;
    pSong->GetPath(m_Path, sizeof m_Path);
    m_nSkip = pSong->GetVideoOffset();
    m_nTimeEnd = pSong->GetLength() > 0 ? static_cast<unsigned long>(pSong->GetLength()) * 1000 : 0;
    tMLHistory::MuteChangeScreen();
    tScreenLoadingInGame::Open();
}

void tScreenJukebox::Load()
{
    if (m_pStream != nullptr)
    {
        m_pStream->Close();
        m_pStream = nullptr;
    }
    // The stream starts at volume 0; ScreenUpdate raises it along with the picture's fade-in.
    m_pStream = s_pHooks->pOpenStream(m_Path, m_nSkip, 0.0f);
}

// Meant to be polled: each call looks at the stream's present state and takes at most one step,
// and the result turns true once the bitmap exists.
bool tScreenJukebox::IsVideoLoaded()
{
    // The release build's loading page opens the movie once, through Load, as it starts its work; the development
    // build's opens it at the page's first poll here.
    if (!ZQ_LATER && m_pStream == nullptr && m_Path[0] != '\0')
        m_pStream = s_pHooks->pOpenStream(m_Path, m_nSkip, 0.0f);
    if (m_pStream == nullptr || m_pBitmap != nullptr)
        return m_pBitmap != nullptr;
    const bool paused = s_pHooks->pHardwarePaused();
    // With ZQ_LATER set a failure is acted on even while the hardware is paused; without it the
    // failure waits, as the paused branch below returns false until the pause ends.
    if (IsState(m_pStream, tZQFMV::FAIL) && (ZQ_LATER || !paused))
    {
        // A movie that cannot be played leaves the loading page waiting for nothing: it goes back instead, and no
        // other movie is tried.
        ZQASSERTF(false, ("3@;The jukebox's movie %s cannot be played", m_Path));
        CloseMovie();
        // Without ZQ_LATER, a path left here would make the next poll find no stream and open the
        // same failing movie again.
        m_Path[0] = '\0';
        tMLHistory::Prev(false, 1, false);
    }
    else if (paused)
        return false;
    else if (IsState(m_pStream, tZQFMV::WAITING))
    {
        // Music still running is stopped while the stream waits; ScreenHUDLeave brings the title
        // music back when the player goes back.
        tMusicManager* pMusic = tMusicManager::Get();
        if (pMusic != nullptr && !pMusic->IsEnded())
            pMusic->Stop();
    }
    else if (IsState(m_pStream, tZQFMV::READY) || IsState(m_pStream, tZQFMV::PAUSED))
    {
        m_pBitmap = s_pHooks->pCreateBitmap(m_pStream->GetWidth(), m_pStream->GetHeight());
        m_pStream->Pause(true);
        // Set although the stream was just paused: ScreenPreFrame then finds a playing movie whose
        // stream is not PLAYING and lifts the pause on the jukebox's first unpaused frame.
        m_bPlaying = true;
    }
    return m_pBitmap != nullptr;
}

void tScreenJukebox::Open()
{
    tTrophies::Get().Unlock(tTrophies::ACH_MY_TV);
    tMenuLib::Get().GoTo(SCREEN_NAME, 0, false);
    // The movie plays without the pointers over it; they come back as the jukebox closes.
    tCursor::ShowCursors(false);
    tMLHistory::MuteChangeScreen();
    // The data store outlives each movie, so a hint shown during the last one has to be hidden
    // again.
    if (m_pScreenJukebox != nullptr)
        m_pScreenJukebox->SetInteger(tDS::VAR_HIDEQUIT, 1);
}

bool tScreenJukebox::IsSongAvailable(long SongID)
{
    for (signed char id : m_nLastPlayed)
        if (id == SongID)
            return false;
    return true;
}

void tScreenJukebox::SelectRowFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION)
        FadeOut();
}

// The movie goes dark under the full-screen blur; when no blur was on its way, the blur is put after the jukebox.
void tScreenJukebox::FadeOut()
{
    // The movie's end, a quit button and the selected row can all ask for the fade; the first one
    // wins, and the blur is not started over.
    if (m_bExit)
        return;
    const long after = FrontEnd::tBlur::GetBlurAtTarget() ? tMenuLib::Get().GetCurrentScreenIndex() : -1;
    tMain::Get().SetBlurOut(after, FADE_SPEED, 0.0f, 0.5f, 1.0f);
    // From here on ScreenPreFrame sets the volume instead of ScreenUpdate, and quit buttons are
    // ignored.
    m_bExit = true;
}

void tScreenJukebox::UpdateVideo()
{
    if (m_pStream == nullptr)
        return;
    // A finished stream gives no new frame, so the bitmap keeps its last picture while the blur
    // covers it.
    if (m_pBitmap != nullptr && (IsState(m_pStream, tZQFMV::PLAYING) || IsState(m_pStream, tZQFMV::PAUSED)))
        m_pStream->GetNextFrame(m_pBitmap);
    else if (IsState(m_pStream, tZQFMV::FINISHED) && !m_bExit)
        FadeOut();
}

void tScreenJukebox::GetBox(tZQ2DBox* pBox)
{
    if (!tMain::Get().RunningInWideScreen())
    {
        // From 60 to 420 is 360 high, and 640 by 360 is 16:9, leaving bars of 60 above and below
        // in a height of 480.
        pBox->Set(0.0f, 60.0f, 640.0f, 420.0f);
        return;
    }
    ZQ2D_GetScreenRect(pBox);
}

long tScreenJukebox::GetAlpha(unsigned long MovieTime)
{
    // The times are unsigned, so without this test a time before the start would wrap to a huge
    // value and show the movie at full alpha. With m_nSkip at 10000, time 10100 gives 100 and
    // 10255 or later gives 255.
    if (MovieTime <= m_nSkip)
        return 0;
    const unsigned long t = MovieTime - m_nSkip;
    return t < 255 ? static_cast<long>(t) : 255;
}

void* tScreenJukebox::ScreenPreFrame(tMLScreen*, long, void*, void*)
{
    if (m_pStream == nullptr)
        return nullptr;
    // During a hardware pause m_bPlaying is left as it is, so playback picks up by itself
    // afterwards.
    const bool hardwarePaused = s_pHooks->pHardwarePaused();
    if (!hardwarePaused)
    {
        // Another screen on top, such as the pause menu, makes this false and pauses the stream;
        // coming back resumes it.
        const bool current = m_pScreen != nullptr && tMLHistory::GetCurrentScreen() == m_pScreen;
        if (current && m_pBitmap != nullptr && !m_bPlaying)
        {
            m_bPlaying = true;
            m_pStream->Pause(false);
        }
        else if (!current && m_bPlaying)
        {
            m_bPlaying = false;
            m_pStream->Pause(true);
        }
    }
    if (m_bPlaying)
    {
        // The movie's clock includes the skipped part: with m_nSkip at 10000 the hint appears at
        // 14000.
        if (m_pStream->GetTime() >= m_nSkip + QUIT_HINT_MS && m_pScreenJukebox != nullptr)
            m_pScreenJukebox->SetInteger(tDS::VAR_HIDEQUIT, 0);
        if (!hardwarePaused && !IsState(m_pStream, tZQFMV::PLAYING))
            m_pStream->Pause(false);
        if (m_bExit)
        {
            // The sound fades with the picture.
            m_pStream->SetVolume(1.0f - FrontEnd::tBlur::GetBlurValue());
            // Going back waits until the blur is complete, so the change of screen happens behind
            // it.
            if (FrontEnd::tBlur::GetBlurAtTarget())
            {
                m_bPlaying = false;
                tMLHistory::Prev(true, 1, false);
            }
        }
    }
    ScreenUtil_Relayout();
    return nullptr;
}

void* tScreenJukebox::ScreenHUDPostReadInput(tMLScreen*, long, void*, void*)
{
    tMenuLib& lib = tMenuLib::Get();
    // The menu's own buttons are cleared for every user, so the press that quits the movie cannot
    // also work the menu; the hook reads the input user directly instead.
    for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
        lib.SetButtons(user, 0);
    // Buttons count once the movie plays and no fade is under way.
    if (IsState(m_pStream, tZQFMV::PLAYING) && !m_bExit && (s_pHooks->pMenuUserHeld() & kQuitButtons) != 0)
    {
        FadeOut();
        // With this cleared, the next song picked starts a new last-played list.
        m_Repeat = false;
    }
    return nullptr;
}

void* tScreenJukebox::ScreenUpdate(tMLScreen*, long, void*, void*)
{
    tZQ2DBox box;
    GetBox(&box);
    long alpha = 0;
    if (m_pStream != nullptr)
    {
        alpha = GetAlpha(m_pStream->GetTime());
        // Left alone during the fade-out, or it would overwrite the falling volume set in
        // ScreenPreFrame.
        if (!m_bExit)
            m_pStream->SetVolume(static_cast<float>(alpha) / 255.0f);
    }
    UpdateVideo();
    // The colour is white in the upper three bytes with alpha in the lowest, so the alpha must
    // stay within 0 to 255: 128 gives 0xFFFFFF80, and 255 draws the picture unchanged.
    if (m_pBitmap != nullptr)
        m_pBitmap->PlotScaled(&box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFF00ul | static_cast<unsigned long>(alpha),
                              1.0f);
    return nullptr;
}

// Both pointers are nulled after release, so calling this again, or with half a movie loaded, does
// nothing further.
void tScreenJukebox::CloseMovie()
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
    m_bPlaying = false;
}

void* tScreenJukebox::ScreenHUDLeave(tMLScreen*, long, void*, void*)
{
    tMain::Get().SetDefaultBlurBackIn();
    tCursor::ShowCursors(true);
    CloseMovie();
    m_bExit = false;
    m_Path[0] = '\0';
    // Leaving forwards to another screen does not start the title music.
    if (tMLHistory::GetChangeScreenReason() == tMLHistory::CHANGESCREEN_PREV)
        if (tMusicManager* pMusic = tMusicManager::Get())
            pMusic->SwitchMusic(tMusicManager::tMusic_TITLE);
    // As in the group career's CloseScreenRemoveFromHistory, -1 makes the history drop this
    // screen, so going back later does not land on a jukebox without a movie.
    return reinterpret_cast<void*>(-1);
}

// The data store, the screen pointer and the hooks are kept, so the jukebox can be used again
// without initialising it.
void tScreenJukebox::Reset()
{
    CloseMovie();
    m_bExit = false;
    m_Repeat = false;
    m_Path[0] = '\0';
    m_nSkip = 0;
    for (signed char& id : m_nLastPlayed)
        id = -1;
    m_NumLastPlayed = 0;
}
