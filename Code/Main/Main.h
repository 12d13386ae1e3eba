// The game's global state and its shell: one tMain, tMain::m_Main, reached through tMain::Get(). It holds the mode
// the player chose, the song, difficulty and vocal parts, the rounds of a party game, the controller colours, the
// language's text tables, the pointer cursors and the current sing controller; and it runs the game: start-up
// (MainStartUp.cpp, with the start-up requests' loaders in MainLoaders.cpp), the frame (MainLoop.cpp), the modes and
// selections (MainModes.cpp), the developer settings and the language (MainLanguage.cpp).
//
// Setting a mode also publishes it to the main data store "//Menulib/Main/MainDS", so that layouts can show it.
#pragma once

#include "Code/Main/GameModes.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "ZQSys/ZQSys.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tMLScreen;
class tZQBitmap;
class tZQCursor;
class tZQText;
class tSong;
class tSongs;
class tSingEd;
class tDanceEd;
class tDanceMix;
class tStartUp;
class tZQAvatar;
class tZQAvatarAnimation;

class tMain
{
  public:
    using tRootGameMode = tGameModes::tRootGameMode;
    using tSubGameMode = tGameModes::tSubGameMode;
    using enum tGameModes::tRootGameMode;
    using enum tGameModes::tSubGameMode;
    enum tUniqueGameMode : int32_t
    {
        UNIQUEGAMEMODE_DANCECLASSIC = 0,
        UNIQUEGAMEMODE_DANCELASTMANSTANDING = 1,
        UNIQUEGAMEMODE_DANCEMIX = 2,
        UNIQUEGAMEMODE_PARTYCLASSIC = 3,
        UNIQUEGAMEMODE_PARTYLASTMANSTANDING = 4,
        UNIQUEGAMEMODE_PARTYTUGOFWAR = 5,
        UNIQUEGAMEMODE_PARTYMIX = 6,
        UNIQUEGAMEMODE_PARTYPASSTHEBOMB = 7,
        UNIQUEGAMEMODE_DANCEKNOWYOURSONG = 8,
        UNIQUEGAMEMODE_DANCEGROUPCOOP = 9,
        UNIQUEGAMEMODE_UNDEFINED = 10,
    };
    enum tDifficulty : int32_t
    {
        DIFFICULTY_EASY = 0,
        DIFFICULTY_MEDIUM = 1,
        DIFFICULTY_HARD = 2,
        DIFFICULTY_MAX = 3,
    };
    enum tWhichGame : int32_t
    {
        WHICHGAME_DANCE = 0,
        WHICHGAME_SING = 1,
        WHICHGAME_MAX = 2,
    };
    enum tRootVocalMode : int32_t
    {
        LEAD_ONLY = 0,
        BACKING_ONLY = 1,
        LEAD_AND_BACKING = 2,
        NUM_VOCAL_MODES = 3,
    };

    // The main data store's variables.
    static constexpr int32_t DS_DEBUG = MLDS_ID("Debu");
    static constexpr int32_t DS_ROOTGAMEMODE = MLDS_ID("RGMo");
    static constexpr int32_t DS_SUBGAMEMODE = MLDS_ID("SGMo");
    static constexpr int32_t DS_SHOWCONTROLLERNUMBER = MLDS_ID("SCNu");
    static constexpr int32_t DS_UNIQUEGAMEMODE = MLDS_ID("UGMo");
    static constexpr int32_t DS_SUBGAMEMODENAME = MLDS_ID("SGMN");
    static constexpr int32_t DS_ROOTGAMEMODENAME = MLDS_ID("RGMN");
    static constexpr int32_t DS_UNIQUEGAMEMODENAME = MLDS_ID("UGMN");
    static constexpr int32_t DS_MESSAGE = MLDS_ID("SMes");
    static constexpr int32_t DS_SONGTITLE = MLDS_ID("STit");
    static constexpr int32_t DS_SUBMESSAGE = MLDS_ID("Mess");

    static tMain& Get() { return m_Main; }
    static tMLDS* GetMainDS() { return m_pMainDS; }

    // ---- start-up (MainStartUp.cpp) ----
    // The whole game: developer settings, language, start-up, then the frame loop. Never returns.
    [[noreturn]] void Main();
    void StartUp();
    // The screens' entries of the song's load and the dance session that the game state answers (start-up's first
    // step).
    static void JoinSongServices();
    // Fades in the strap reminder in the intro language; true when it was shown.
    bool GetFirstIntroScreen();
    void LMWaitForAll(tStartUp* pStartUp);
    void LoadingRender();
    // Puts up the first screen once it is loaded; true from then on.
    bool DisplayFirstScreen();
    void InitialisePostLoad();
    void SetUpPadMapping();
    void SetLinkAnalogueAndDPad(bool Allow);
    void RegisterSaveChunks();
    void InitPCConnection() {}
    static long ScreenReadyCallback(void* pData, void* pUser);
    static bool WiiHomeMenuOpenedCallback(void* pData);
    static void WiiHomeMenuClosedCallback(void* pData);
    static const char* GetLangLocalAbbrv() { return m_pLangAbbrev; }

    // ---- the start-up requests' loaders (MainLoaders.cpp), run on the loading thread ----
    static tLMFileResult LMShadersFirst(tLMCustomLoadParams& rParams);
    static tLMFileResult LMShaders(tLMCustomLoadParams& rParams);
    static tLMFileResult LMInitialisePreLoad(tLMCustomLoadParams& rParams);
    static tLMFileResult LMSongs(tLMCustomLoadParams& rParams);
    static tLMFileResult LMDatabaseLoadFn(tLMCustomLoadParams& rParams);
    static tLMFileResult LMHeyboardResourcesFn(tLMCustomLoadParams& rParams);
    static tLMFileResult LMCreditsLoadFn(tLMCustomLoadParams& rParams);
    static tLMFileResult LMSoundLoadFn(tLMCustomLoadParams& rParams);
    void LoadDatabaseFiles() {}

    // ---- the frame (MainLoop.cpp) ----
    void MainLoop();
    void UpdateFrameTime();
    void GameUpdates();
    // What each build does of the frame's file-cache trim and right after the menus' update (MainFrameDetails.cpp).
    void TrimFileCache();
    void AfterMenuUpdate();
    void PollBusyStatus();
    void RenderShadows();
    void GameRenders();
    void RenderCursors();
    void RenderDebugInfo();
    void RenderFreeMemory();
    void RenderDebugShadowFrustrum() {}

    // ---- developer settings and language (MainLanguage.cpp) ----
    void LoadLocalIni();
    void SetUpLanguage();
    // False, changing nothing, when the current territory does not offer the language or its text tables are
    // missing.
    bool SetLanguage(tZQSysLanguage Language);
    tZQSysLanguage GetLanguage() const { return m_Language; }
    tZQSysLocality GetLocality() const { return m_Locality; }
    const char* GetLangPrefix() const { return m_pLangPrefix; }
    bool GetSkipLogos() const { return m_SkipLogos; }
    bool GetSkipProfile() const { return m_SkipProfile; }
    bool GetSkipMiiSelect() const { return m_SkipMiiSelect; }
    long GetIniNumPlayers() const { return m_IniNumPlayers; }
    long GetIniDifficulty() const { return m_IniDifficulty; }

    // ---- modes and selection (MainModes.cpp) ----
    tRootGameMode GetRootGameMode() const { return m_CurrentRootGameMode; }
    void SetRootGameMode(tRootGameMode Mode);
    tSubGameMode GetSubGameMode() const { return m_CurrentSubGameMode; }
    void SetSubGameMode(tSubGameMode Mode);
    tUniqueGameMode GetUniqueGameMode() const { return m_CurrentUniqueGameMode; }
    void UpdateUniqueGameMode();
    tDifficulty GetDifficulty() const { return m_Difficulty; }
    void SetDifficulty(tDifficulty Difficulty) { m_Difficulty = Difficulty; }
    tRootVocalMode GetVocalMode() const { return m_VocalMode; }
    void SetVocalMode(tRootVocalMode Mode) { m_VocalMode = Mode; }
    bool GetUseShortVersion() const { return m_Short; }
    void SetUseShortVersion(bool b) { m_Short = b; }
    tWhichGame GetWhichGame() const { return m_WhichGame; }
    tSongs* GetSongs() const { return m_pSongs; }
    tSong* GetSong() const { return m_pSong; }
    // Stores the song and shows its title in the main data store ("" for none).
    void SetSong(tSong* pSong);

    void StartRounds();
    void SetNumRounds(long Rounds) { m_NumberOfRounds = static_cast<int32_t>(Rounds); }
    long GetNumRounds() const { return m_NumberOfRounds; }
    long GetRound() const { return m_CurrentRound; }
    void NextRound() { ++m_CurrentRound; }
    long GetTeamWins(long Team) const { return m_TeamWins[Team]; }
    void SetTeamWins(long Team, long Wins) { m_TeamWins[Team] = static_cast<int32_t>(Wins); }

    // ---- the song's controller, which the game state owns (MainModes.cpp) ----
    tSingEd* GetSing() const { return m_pSing; }
    // A fresh controller for the difficulty in place of the one held, which goes.
    tSingEd* NewSing(tDifficulty Difficulty);
    // The loading page's load of the chosen song: a fresh controller for the chosen difficulty loads it for the
    // player setup's slots, and the HUD drives it. Without a chosen song, nothing.
    void LoadSong();
    // The song's load is over: the song is ready to sing, or it cannot be sung (its annotations or its movie could
    // not be read; the HUD's opening then goes back to the song selection). False without a controller.
    bool IsSongLoaded();
    // The debug screen's sing controller: a fresh one for the current difficulty, without a song, in place of the
    // one held; EndDebug lets it go (ReleaseSong).
    void StartDebug();
    void EndDebug() { ReleaseSong(); }
    // The controller goes (the HUD first lets go of it).
    void ReleaseSong();
    tDanceEd* GetDance() const { return m_pDance; }
    // The dance controller a developer's session debugs (the game itself makes none); the caller keeps it.
    void SetDance(tDanceEd* pDance) { m_pDance = pDance; }
    // The mix party's running order (DanceMix.h keeps it; null outside the mix mode).
    tDanceMix* GetDanceMix() const;

    tZQText* GetMainText() const { return m_pMainText; }
    tZQText* GetTRCText() const { return m_pTRCText; }
    tZQText* GetCreditsText() const { return m_pCreditsText; }
    bool RunningInWideScreen() const { return m_WideScreen; }
    bool GetEditing() const { return false; }
    tMLScreen* GetMainScreens() const { return m_pMainScreens; }

    void SetMessage(tAction Action, tMLBaseControl* pControl, bool);

    void RenableCursor();
    void DissableCursor() { --m_EnableCursors; }
    bool IsCursorEnabled() const { return m_EnableCursors > 0; }
    tZQCursor* GetCursor(long Index) const { return m_pCursors[Index]; }

    long GetControllerNumber(long MenuUser) const;
    long GetMenuLibUser(long Controller) const;
    void ControllerUse(long Controller, bool InUse);
    long GetControllerColourID(long Controller) const;
    void SetControllerColour(long Index, long ColourID) { m_ControllerColours[Index] = static_cast<int32_t>(ColourID); }
    unsigned long GetControllerColour(long Controller) const;
    static unsigned long GetColourFromStyle(long ColourID);
    void UpdateMotionColours() {}
    void EnableMultiUserInput(bool Enable, bool SkipType5);

    void SetBlurOut(long ScreenIndex, float Speed, float Brightness, float PercentOfBrightness, float Blur);
    void SetDefaultBlurOut(long ScreenIndex);
    void SetBlurBackIn(float Speed, float Blur);
    void SetDefaultBlurBackIn();

    // The name that unlocks the group screen's star-rating test: in the development build, and only while the
    // options allow cheats; otherwise a text no profile name can equal.
    static const char* GetCheatName();

  private:
    friend struct tMainStartUpSteps;
    friend struct tMainLoopSteps;

    tMain();

    tSubGameMode m_CurrentSubGameMode;
    tUniqueGameMode m_CurrentUniqueGameMode;
    tDanceEd* m_pDance;
    tSingEd* m_pSing;
    bool m_Short;
    tSong* m_pSong;
    tWhichGame m_WhichGame;
    tRootGameMode m_CurrentRootGameMode;
    tDifficulty m_Difficulty;
    tRootVocalMode m_VocalMode;
    tSongs* m_pSongs;
    int32_t m_EnableCursors;
    int32_t m_NumberOfRounds;
    int32_t m_CurrentRound;
    int32_t m_TeamWins[2];
    int32_t m_ControllerOldColours[4];
    int32_t m_ControllerColours[4];
    uint32_t m_ColoursInUse;
    bool m_Linked;
    tZQText* m_pMainText;
    tZQText* m_pTRCText;
    tZQText* m_pCreditsText;
    const char* m_pLangPrefix;
    tZQSysLanguage m_Language;
    tZQSysLocality m_Locality;
    bool m_SkipLogos;
    bool m_SkipProfile;
    bool m_SkipMiiSelect;
    bool m_CheatTravelonNoTimer;
    bool m_CheatTravelonAlwaysRight;
    bool m_CheatTravelonFinishEarly;
    bool m_CheatInYourFaceCamera;
    int32_t m_IniGotoMode;
    int32_t m_IniGameMode;
    int32_t m_IniDifficulty;
    int32_t m_IniNumPlayers;
    int32_t m_IniPlayer[4];
    bool m_bGrabScreen;
    tMLScreen* m_pMainScreens;
    bool m_bEditing;
    tZQCursor* m_pCursors[4];
    zqvector m_vShadowLightDir;
    zqvector m_vShadowLightPos;
    bool m_WideScreen;
    int32_t m_ZQInputUserThatOwnsTheProfile;
    tZQBitmap* m_PostProcessRenderBuffer;
    bool m_bRestoredBackgroundMusic;
    uint32_t m_StartTime;
    tZQAvatar* m_pAvatar[4];
    tZQAvatarAnimation* m_pAvatarAnimation;
    bool m_AvatarInitAnim[4];
    bool m_AvatarPlayAnim[4];
    bool m_SignInState[4];

    static tMain m_Main;
    static tMLDS* m_pMainDS;
    static const char* m_pLangAbbrev;
};

// Engine time in ms at the start of tMain::Main.
extern uint32_t gGameStartTime;
