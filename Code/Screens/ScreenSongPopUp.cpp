/*
 * Keeps background songs going in the menus and shows a pop-up with the track, artist and album
 * texts once the players have been idle for a while. InitialisePreLoad builds the store the pop-up
 * reads, and InitialisePostLoad hooks PopUpUpdate to the pre-frame event. That update does the
 * rest: it stops or starts the music according to the current screen, then fills, shows and hides
 * the pop-up. What it remembers between frames lies in file-level variables and in nPopUpTime,
 * which ResetState clears together.
 */
#include "Code/Screens/ScreenSongPopUp.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/SelectSongCarousel.h"
#include "Code/Sing/SingEd.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

tMLScreen* tScreenSongPopUp::m_pScreen = nullptr;
tMLDS* tScreenSongPopUp::m_pPopUp = nullptr;
bool tScreenSongPopUp::m_bPopOn = false;
char tScreenSongPopUp::m_pTrack[TEXT_SIZE] = {};
char tScreenSongPopUp::m_pArtist[TEXT_SIZE] = {};
char tScreenSongPopUp::m_pAlbum[TEXT_SIZE] = {};
// Has two uses. While the pop-up is off it marks the start of the idle wait, and PopUp then sets
// it to the moment of showing, from which the display time is counted.
uint32_t tScreenSongPopUp::nPopUpTime = 0;
// Matched whole and case-sensitively against the current screen's name. "options" also asks for
// the song to be resumed afterwards.
const char tScreenSongPopUp::m_cAvoidScreens[NUM_AVOID][64] = {
    "hud_classic",   "selectsong", "hud_sing",  "controllerassign", "next_round", "newspaperload",
    "loadingingame", "options",    "hud_video", "calibration",      "newspaper",
};

namespace
{
// The update's own state.
long s_CurrentSong = -1;
bool s_bPlaying = false;
// True from the start of a song until its pop-up has been hidden, so each start shows it at most
// once.
bool s_bDisplayable = false;
bool s_bResume = false;
float s_fTimer = 0.0f;

constexpr float kVolume = 0.85f, kFade = 0.015f, kStart = 0.05f, kEnd = 0.98f;

// Up to n + 1 draws from the first n = catalogue size - 2 songs (at least one), stopping at one that is neither the
// last background song, nor the song the music played last, nor the shuffle entry; when none is found the last draw
// plays all the same, so that a small catalogue never leaves the menus silent.
long PickBackgroundSong(const tSongs* pSongs, long Previous, long Playing)
{
    // With 12 songs n is 10, giving up to 11 draws. With 2 songs the difference is 0, so n is held
    // at 1.
    const long n = pSongs->GetNumSongs() - 2 > 1 ? pSongs->GetNumSongs() - 2 : 1;
    long i = 0;
    for (long draw = 0; draw <= n; ++draw)
    {
        i = SelectSongCarousel::Wrap(SelectSongCarousel::Random(), n);
        const tSong* pSong = pSongs->GetSong(i);
        if (i != Previous && i != Playing && pSong != nullptr && pSong->GetType() != tSong::SONGTYPE_RANDOM)
            break;
    }
    return i;
}

bool Near(uint32_t a, uint32_t b)
{
    // Subtracting the smaller from the larger keeps the unsigned result from wrapping when the
    // input is older than the mark.
    const uint32_t d = a > b ? a - b : b - a;
    return d < tScreenSongPopUp::SHOW_AFTER_MS;
}

// Menu user 0's cursor on the pop-up's root control.
bool CursorOnPopUp(tMLScreen* pScreen)
{
    tZQCursor* pCursor = tMain::Get().GetCursor(0);
    tMLBaseControl* pRoot = pScreen != nullptr ? pScreen->GetRoot() : nullptr;
    tMLCursorInfo info;
    if (pCursor == nullptr || pRoot == nullptr || !info.InitCursor(pCursor))
        return false;
    float x = 0.0f, y = 0.0f;
    // With a matrix the cursor is brought into the control's own space before the box test;
    // without one the coordinates come from the cursor line. Either step failing counts as not on
    // the pop-up.
    if (const msmatrix* pMatrix = pRoot->GetMatrix())
    {
        if (!info.TransformCursor(pMatrix))
            return false;
        x = info.GetX();
        y = info.GetY();
    }
    else if (!info.IntersectCursorLine(x, y))
        return false;
    tZQ2DBox box;
    pRoot->GetBoundary(&box);
    return x >= box.TopLeft.X && x <= box.BotRight.X && y >= box.TopLeft.Y && y <= box.BotRight.Y;
}
} // namespace

long tScreenSongPopUp::InitialisePreLoad()
{
    if (m_pPopUp == nullptr)
    {
        m_pPopUp = new tMLDS("//Menulib/Main/songpopup/Info", true);
        static const tZQVars::tVarCreationItem kVars[] = {
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Track", VAR_TRACK, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Artist", VAR_ARTIST, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Album", VAR_ALBUM, 0},
            {tZQVars::tVar::TYPE_INTEGER, "Visible", VAR_VISIBLE, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
        };
        m_pPopUp->CreateVarsFromList(kVars);
        // The strings are set just once, here. PopUp later writes new text into these same arrays
        // without another SetString.
        m_pPopUp->SetString(VAR_TRACK, m_pTrack);
        m_pPopUp->SetString(VAR_ARTIST, m_pArtist);
        m_pPopUp->SetString(VAR_ALBUM, m_pAlbum);
        m_pPopUp->SetInteger(VAR_VISIBLE, 0);
    }
    return 1;
}

long tScreenSongPopUp::InitialisePostLoad()
{
    std::srand(ZQSys_GetTime());
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // A missing screen still returns 1, but PopUpUpdate is then not registered here, so no
    // background song is started.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PREFRAME, PopUpUpdate);
    m_pScreen->SetInsertPosition(tMLScreen::INSERT_LAST);
    return 1;
}

void tScreenSongPopUp::EnsureScreenVisible()
{
    if (m_pScreen != nullptr && tMenuLib::Get().GetScreenIndex(m_pScreen) < 0)
        tMenuLib::Get().InsertScreen(m_pScreen, tMLScreen::INSERT_LAST, false);
}

void tScreenSongPopUp::PopUp()
{
    m_bPopOn = true;
    nPopUpTime = ZQSys_GetTime();
    if (m_pPopUp != nullptr)
        m_pPopUp->SetInteger(VAR_VISIBLE, 1);
    if (m_pScreen != nullptr)
        m_pScreen->AddUpdate(10);
}

void tScreenSongPopUp::PopUp(const char* pcTrack, const char* pcArtist, const char* pcAlbum)
{
    // Null becomes an empty text, and longer texts are cut to TEXT_SIZE - 1 characters plus the
    // terminator. Passing the text through "%s" keeps a percent sign in a title from being read as
    // a format.
    std::snprintf(m_pTrack, sizeof m_pTrack, "%s", pcTrack != nullptr ? pcTrack : "");
    std::snprintf(m_pArtist, sizeof m_pArtist, "%s", pcArtist != nullptr ? pcArtist : "");
    std::snprintf(m_pAlbum, sizeof m_pAlbum, "%s", pcAlbum != nullptr ? pcAlbum : "");
    PopUp();
}

void tScreenSongPopUp::PopOff()
{
    if (!m_bPopOn)
        return;
    if (m_pScreen != nullptr)
        m_pScreen->AddUpdate(10);
    if (m_pPopUp != nullptr)
        m_pPopUp->SetInteger(VAR_VISIBLE, 0);
    m_bPopOn = false;
}

long tScreenSongPopUp::GetBackgroundSong()
{
    // s_CurrentSong outlives the stop so that the next draw can avoid it, hence the test of
    // s_bPlaying.
    return s_bPlaying ? s_CurrentSong : -1;
}

void tScreenSongPopUp::ResetState()
{
    PopOff();
    s_CurrentSong = -1;
    s_bPlaying = s_bDisplayable = s_bResume = false;
    s_fTimer = 0.0f;
    nPopUpTime = 0;
}

void* tScreenSongPopUp::PopUpUpdate(tMLScreen*, long, void*, void*)
{
    tMLScreen* pCurrent = tMLHistory::GetCurrentScreen();
    const char* pCur = pCurrent != nullptr && pCurrent->GetName() != nullptr ? pCurrent->GetName() : "";
    tMusicManager* pMusic = ScreenMenuMusic_Get();
    tMain& main = tMain::Get();
    const tSongs* pSongs = main.GetSongs();

    bool allowed = true;
    for (const char* pAvoid : m_cAvoidScreens)
        if (std::strcmp(pCur, pAvoid) == 0)
        {
            allowed = false;
            if (std::strcmp(pCur, "options") == 0)
                s_bResume = true;
        }
    if (tScreenRehearse::IsPaused())
    {
        allowed = false;
        s_bDisplayable = false;
    }
    // A null manager counts as ended, which is why the start below tests pMusic again.
    const bool ended = pMusic == nullptr || pMusic->IsEnded();

    if (!ended && !allowed && s_bPlaying)
    {
        PopOff();
        // The song selection and the player setup play their own previews, which go on.
        if (pMusic != nullptr && std::strcmp(pCur, "selectsong") != 0 && std::strcmp(pCur, "controllerassign") != 0)
            pMusic->Stop();
        // Clearing s_bPlaying makes this block run once per stop; otherwise it would go on acting
        // on music that other screens start.
        s_bPlaying = s_bDisplayable = false;
    }

    const tSingEd* pSing = main.GetSing();
    if ((pSing == nullptr || pSing->IsVideoReleased()) && ended && allowed && pMusic != nullptr && pSongs != nullptr &&
        pSongs->GetNumSongs() > 0)
    {
        PopOff();
        if (s_bResume)
        {
            pMusic->Continue(false, kVolume, kFade, kFade, kStart, kEnd);
            // The number is read back because the manager decides which song continues.
            s_CurrentSong = pMusic->GetCurrentSongNum();
            s_bResume = false;
        }
        else
        {
            const long i = PickBackgroundSong(pSongs, s_CurrentSong, pMusic->GetCurrentSongNum());
            pMusic->Play(static_cast<unsigned long>(i), false, kVolume, kFade, kFade, kStart, kEnd);
            tScreenSelectSong::SetCurrentSong(i);
            s_CurrentSong = i;
        }
        s_bPlaying = s_bDisplayable = true;
        nPopUpTime = ZQSys_GetTime();
    }

    if (!s_bDisplayable || !allowed)
        return nullptr;
    tMenuLib& lib = tMenuLib::Get();
    const uint32_t now = ZQSys_GetTime();
    if (!m_bPopOn)
    {
        // Any of the four users' input within SHOW_AFTER_MS of the mark moves the mark to now, so
        // the pop-up waits until all four have been idle that long.
        for (long user = 0; user < 4; ++user)
            if (Near(lib.GetLastInputTime(user), nPopUpTime))
            {
                nPopUpTime = now;
                return nullptr;
            }
        const tSong* pSong =
            s_CurrentSong >= 0 && s_CurrentSong < pSongs->GetNumSongs() ? pSongs->GetSong(s_CurrentSong) : nullptr;
        if (pSong != nullptr)
            PopUp(pSong->GetTitle(), pSong->GetArtist(), pSong->GetCover());
        return nullptr;
    }
    s_fTimer = (s_fTimer + static_cast<float>(now - nPopUpTime)) * 0.001f;
    bool hide = s_fTimer >= SHOW_SECONDS;
    // Input is ignored for the first second, so the pop-up can't vanish as soon as it appears.
    // After that the cursor over it, a button of user 0 or input newer than the showing hides it
    // early.
    if (!hide && s_fTimer > 1.0f)
    {
        hide = CursorOnPopUp(m_pScreen) || lib.GetButtons(0) != 0;
        for (long user = 0; user < 4 && !hide; ++user)
            hide = lib.GetLastInputTime(user) > nPopUpTime;
    }
    if (hide)
    {
        // s_bPlaying stays set: the song plays on and GetBackgroundSong still reports it.
        s_bDisplayable = false;
        s_fTimer = 0.0f;
        PopOff();
    }
    return nullptr;
}
