// The tables of services the game's parts reach one another through, as the whole program's start-up leaves them
// (the engine's start-up, the game's zqmainpreinit and zqmain, on the demo data, in a process of its own): as the
// third frame begins, no entry of the screens' table, the HUD's, the singing layer's, the save code's, the cheats'
// or the sing controller's is still a stand-in that answers nothing. A few entries are also asked, to see that they
// are the services themselves. Compiled once for each build.
//
// Not here, with their reason: the dance controller's hooks (tDanceEd::tHooks, tMoveStripHooks, tDanceJudgeHooks,
// tDanceToolHooks): the game state holds no dance controller, and the game never makes one (only a developer's
// session gives the debug screen one), so nothing of the game asks them anything.
#include "Code/Cheat/Cheat.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Blur.h"
#include "Code/Main/Main.h"
#include "Code/Main/MainTrace.h"
#include "Code/SaveGame/SaveGameHooks.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Sing/SingEdHooks.h"
#include "Code/VoiceKit/SingServices.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/GameInProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Problems;
int g_FramesBegun = 0;

template <typename tFn> const void* Address(tFn Fn)
{
    return reinterpret_cast<const void*>(Fn);
}

struct tEntry
{
    const char* pName;
    const void* pNow;
    const void* pStandIn;
};

#define ENTRY(table, standins, name) tEntry{#name, Address((table).name), Address((standins).name)}

// Every entry answers: it is set, and one that started as a stand-in is the service now.
void CheckTable(const char* pTable, const std::vector<tEntry>& Entries)
{
    for (const tEntry& e : Entries)
    {
        if (e.pNow == nullptr)
            g_Problems.push_back(std::string(pTable) + "." + e.pName + " is not set");
        else if (e.pStandIn != nullptr && e.pNow == e.pStandIn)
            g_Problems.push_back(std::string(pTable) + "." + e.pName + " is still its stand-in");
    }
}

// Entries that start as the table's own services: each is still the one it started as.
void CheckOwn(const char* pTable, const std::vector<tEntry>& Entries)
{
    for (const tEntry& e : Entries)
        if (e.pNow == nullptr || e.pNow != e.pStandIn)
            g_Problems.push_back(std::string(pTable) + "." + e.pName + " is not the one it started as");
}

void CheckScreenServices()
{
    static_assert(sizeof(tScreenServices) == 21 * sizeof(void (*)()), "an entry of the table is not checked here");
    const tScreenServices& s = ScreenServices_Get();
    const tScreenServices& i = ScreenServices_StandIns();
    // These start as stand-ins that answer nothing, which the shell's start-up replaces.
    const std::vector<tEntry> Entries = {
        ENTRY(s, i, CursorScreenLeave),
        ENTRY(s, i, CursorScreenEnter),
        ENTRY(s, i, CursorSetCameraBoundsFromScreen),
        ENTRY(s, i, CursorGetPendingCameraMove),
        ENTRY(s, i, CursorSetPendingCameraMove),
        ENTRY(s, i, SetUserCursorsToNoTeam),
        ENTRY(s, i, SetBackgroundForSeries),
        ENTRY(s, i, GetBackgroundSeriesID),
        ENTRY(s, i, GetMenuBackground),
        ENTRY(s, i, DancePausedByInputUser),
        ENTRY(s, i, LoadSong),
        ENTRY(s, i, IsSongLoaded),
        ENTRY(s, i, BlurGetValue),
    };
    // These start as the screens' own services, which the screens reach through the table.
    const std::vector<tEntry> OwnEntries = {
        ENTRY(s, i, ReleaseDanceMix),
        ENTRY(s, i, CreateMix),
        ENTRY(s, i, ProfileSetSelectedProfile),
        ENTRY(s, i, ProfileOpenGroupChooser),
        ENTRY(s, i, GroupStart),
        ENTRY(s, i, ProfileOpen),
        ENTRY(s, i, GroupIsTalentShowIndex),
        ENTRY(s, i, HUDOpen),
    };
    CheckTable("tScreenServices", Entries);
    CheckOwn("tScreenServices", OwnEntries);
    // Asked: the blur's value is the blur's, the song's load answers for a game state without a controller.
    if (s.BlurGetValue() != FrontEnd::tBlur::GetBlurValue())
        g_Problems.push_back("tScreenServices.BlurGetValue is not the full-screen blur's");
    if (s.IsSongLoaded() || tMain::Get().GetSing() != nullptr)
        g_Problems.push_back("no song is loaded before one is chosen");
    if (s.DancePausedByInputUser() != -1)
        g_Problems.push_back("without a dance session nobody paused one");
}

void CheckHUDServices()
{
    static_assert(sizeof(tScreenHUDServices) == 20 * sizeof(void (*)()), "an entry of the table is not checked here");
    const tScreenHUDServices& s = tScreenHUD::Services();
    const tScreenHUDServices& d = tScreenHUD::DefaultServices();
    // The HUD's own defaults are the engine's and its own: the sounds, the achievements, the party rules and the
    // sing controller's crowd. The rest, the screens' answers, start as stand-ins.
    CheckTable("tScreenHUDServices",
               {ENTRY(s, d, GoldenNote), ENTRY(s, d, ProfileName), ENTRY(s, d, ProfileIndex), ENTRY(s, d, SlotColour),
                ENTRY(s, d, ControllerNumber), ENTRY(s, d, ControllerColour), ENTRY(s, d, GroupName),
                ENTRY(s, d, OpenResults), ENTRY(s, d, EndGroupRound), ENTRY(s, d, GroupRound),
                ENTRY(s, d, BackToSongSelection), ENTRY(s, d, SlotColourID), ENTRY(s, d, PauseIfPadDisconnected),
                ENTRY(s, d, ClearWinMessage)});
    CheckOwn("tScreenHUDServices", {ENTRY(s, d, PlaySound), ENTRY(s, d, Unlock), ENTRY(s, d, PartyRating),
                                    ENTRY(s, d, PartyLives), ENTRY(s, d, PartyReset), ENTRY(s, d, EndCrowd)});
}

void CheckSingServices()
{
    const tSingServices& s = tSingServices::Get();
    const tSingServices None{};
    std::vector<tEntry> Entries = {
        ENTRY(s, None, pProfileLag),      ENTRY(s, None, pScore),           ENTRY(s, None, pCountDown),
        ENTRY(s, None, pTimer),           ENTRY(s, None, pRatablePage),     ENTRY(s, None, pMicConnected),
        ENTRY(s, None, pMicDisconnected), ENTRY(s, None, pOpenPauseMenu),   ENTRY(s, None, pPartyFrame),
        ENTRY(s, None, pOtherScreenOnTop), ENTRY(s, None, pShowLyrics),     ENTRY(s, None, pFatalMicrophoneError),
        ENTRY(s, None, pBlurOut),         ENTRY(s, None, pBlurValue),       ENTRY(s, None, pWideScreen),
        ENTRY(s, None, pSetFade),         ENTRY(s, None, pMixStage),        ENTRY(s, None, pShowNextMixSong),
        ENTRY(s, None, pNextMixSong),     ENTRY(s, None, pMixSongGoing),    ENTRY(s, None, pMixSongLoaded),
        ENTRY(s, None, pMixSection),
    };
    // The crowd's sound 10 s before the song's end is the release build's controller's; the development build's
    // asks for none.
    if (ZQ_LATER)
        Entries.push_back(ENTRY(s, None, pEndCrowd));
    else if (s.pEndCrowd != nullptr)
        g_Problems.push_back("tSingServices.pEndCrowd: the development build's controller asks for no end crowd");
    CheckTable("tSingServices", Entries);
    // Asked: the lag is the first player profile's, the blur's value the full-screen blur's, and blurring out sets
    // the full-screen blur going towards 1.
    tProfile* pFirst = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, 0);
    const float Lag = pFirst->GetLagValue();
    pFirst->SetLagValue(104.0f);
    if (s.pProfileLag != nullptr && s.pProfileLag() != 104.0f)
        g_Problems.push_back("tSingServices.pProfileLag does not read the first player profile's lag");
    pFirst->SetLagValue(Lag);
    if (s.pBlurValue != nullptr && s.pBlurValue() != FrontEnd::tBlur::GetBlurValue())
        g_Problems.push_back("tSingServices.pBlurValue is not the full-screen blur's");
    if (s.pBlurOut != nullptr)
    {
        const float Before = FrontEnd::tBlur::GetBlurValue();
        s.pBlurOut(0.5f);
        FrontEnd::tBlur::BeginFrame();
        if (!(FrontEnd::tBlur::GetBlurValue() > Before))
            g_Problems.push_back("tSingServices.pBlurOut does not blur the screen");
        FrontEnd::tBlur::SetBlur(0.0f);
        FrontEnd::tBlur::SetBlurSpeed(1.0f);
        FrontEnd::tBlur::BeginFrame();
    }
}

void CheckHooks()
{
    const tSaveGameHooks& h = SaveGame_GetHooks();
    const tSaveGameHooks None{};
    CheckTable("tSaveGameHooks",
               {tEntry{"pMainText", h.pMainText, nullptr}, tEntry{"pTRCText", h.pTRCText, nullptr},
                ENTRY(h, None, pIsGroupCoop), ENTRY(h, None, pIsFitnessDebug), ENTRY(h, None, pGetTime),
                ENTRY(h, None, pGetDate), ENTRY(h, None, pSaveMotionRecording)});
    const tCheatScoresHook& c = tCheat::GetScoresHook();
    const tCheatScoresHook NoHook{};
    CheckTable("tCheatScoresHook", {ENTRY(c, NoHook, pGetScores), ENTRY(c, NoHook, pSetScores),
                                    ENTRY(c, NoHook, pSetCheatRating), ENTRY(c, NoHook, pGetSing)});
    // The sing controller's hooks are the engine's unless a test puts its own in.
    const tSingEd::tHooks& e = SingEd_Hooks();
    const tSingEd::tHooks NoHooks{};
    CheckTable("tSingEd::tHooks",
               {ENTRY(e, NoHooks, pGetTime), ENTRY(e, NoHooks, pOpenStream), ENTRY(e, NoHooks, pCreateBitmap),
                ENTRY(e, NoHooks, pHardwarePaused), ENTRY(e, NoHooks, pMenuUserHeld)});
    if (SingEd_Hooks().pGetTime != ZQSys_GetTime)
        g_Problems.push_back("the sing controller's clock is not the engine's");
}

void Observe(const tMainStep& step)
{
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1 || ++g_FramesBegun < 3)
        return;
    CheckScreenServices();
    CheckHUDServices();
    CheckSingServices();
    CheckHooks();
    for (const std::string& problem : g_Problems)
        std::fprintf(stderr, "problem: %s\n", problem.c_str());
    EndGameOnScratch(g_Problems.empty());
}

[[noreturn]] void RunTheGame()
{
    RunGameOnScratch(KARAOKE_DATA, "karaoke-services", Observe);
}
} // namespace

TEST(StartUpServices, NoServiceIsLeftAStandInOnceTheGameHasStarted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunTheGame(), ::testing::ExitedWithCode(0), "");
}
