// The HUD screen: its data store and render functions, its binding to the layout, opening for a song, starting the
// sing controller on entry, leaving and focus, and the table of services it hands over through.
#include "Code/HUD/ScreenHUD.h"

#include "Code/Achievements/Trophies.h"
#include "Code/Audio/MusicManager.h"
#include "Code/Audio/SoundEntity.h"
#include "Code/Audio/SoundManager.h"
#include "Code/Cheat/Cheat.h"
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/HUDSingHooks.h"
#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQTrig/ZQTrig.h"

#include <cstdio>
#include <iterator>
#include <vector>

// Sets up the HUD screen and carries one song through it. InitialisePreLoad connects the sing
// services, creates the data store and registers the render functions; InitialisePostLoad then
// finds the screen, attaches its events and looks up pictures and controls. StartSong makes a
// controller, LoadSong loads it with its slots, OpenSong opens the screen, and ReleaseSong, also
// reached through ScreenHUDLeave, lets go of the song again. These steps share m_pSing,
// m_pSingGraphData and g_bInitialiseSing with the drawing code, which tests them to see whether
// there is a song to draw. Calls out to other screens go through g_Services.
tScreenHUD::tScreenHUDDS* tScreenHUD::m_pScreenHUDDS = nullptr;
tMLScreen* tScreenHUD::m_pScreen = nullptr;
tSingEd* tScreenHUD::m_pSing = nullptr;
// The staves draw nothing until this is true; loading, opening and releasing a song set it back to
// false.
bool tScreenHUD::g_bInitialiseSing = false;
float tScreenHUD::m_fStartPos = 0.0f;
short tScreenHUD::m_nPreviousValue = -1;
tZQBitmap* tScreenHUD::m_pPitchFillBitmap = nullptr;
tZQBitmap* tScreenHUD::m_pPitchEdgeBitmap = nullptr;
tZQBitmap* tScreenHUD::m_pGoldNoteBitmap = nullptr;
tZQBitmap* tScreenHUD::m_pPageMarkersBitmap = nullptr;
tZQBitmap* tScreenHUD::m_pPlayerVocalOuter = nullptr;
tZQBitmap* tScreenHUD::m_pPlayerVocalInner = nullptr;
tMLBaseControl* tScreenHUD::m_pCtrlLyrics = nullptr;
tMLBaseControl* tScreenHUD::m_pCtrlNextLyrics = nullptr;
tMLBaseControl* tScreenHUD::m_pLyricsBehind[2] = {};
tMLBaseControl* tScreenHUD::m_pCtrlDeadArea[2] = {};
tMLBaseControl* tScreenHUD::m_pLyricScroll[2] = {};
tMLBaseControl* tScreenHUD::m_pStave[2] = {};
// Points to rows of NUM_BARS bars, one row for a part, so the first index is the part. It is set
// to null when a song is loaded, forgotten or released.
tSongGraphBase::tGraphData (*tScreenHUD::m_pSingGraphData)[tSongGraphBase::NUM_BARS] = nullptr;

namespace
{
using tVar = tZQVars::tVar;
constexpr tVar::tType I = tVar::TYPE_INTEGER, IA = tVar::TYPE_INTEGERARRAY, S = tVar::TYPE_CONSTPSTRING,
                      SA = tVar::TYPE_CONSTPSTRINGARRAY, ST = tVar::TYPE_STRING, M = tVar::TYPE_MATRIX44;

// A row gives type, name and four-character id, and in its last column the number of elements of
// an array type (0 for a single value); PosV has six, as many as UpdatePositionMarkers writes. The
// row of TYPE_INVALID must stay last: the store's constructor cuts exactly one row off the end and
// puts it back behind the build's own variables.
const tZQVars::tVarCreationItemVariableSize kVars[] = {
    {I, "HideCtrls", MLDS_ID("Hide"), 0, 0},
    {I, "Debug", MLDS_ID("Debu"), 0, 0},
    {I, "DebugPerfect", MLDS_ID("DebP"), 0, 0},
    {I, "DebugRun", MLDS_ID("DebR"), 0, 0},
    {IA, "SlotActive", MLDS_ID("SAct"), 0, 5},
    {IA, "SlotColour", MLDS_ID("SCol"), 0, 5},
    {IA, "SlotColourTransNone", MLDS_ID("SCoT"), 0, 5},
    {IA, "SlotBacking", MLDS_ID("SBac"), 0, 5},
    {IA, "SlotVolumeHUD1", MLDS_ID("SVH1"), 0, 5},
    {I, "SlotVolumeLevelHUD2P1", MLDS_ID("SLP1"), 0, 0},
    {I, "SlotVolumeLevelHUD2P2", MLDS_ID("SLP2"), 0, 0},
    {I, "SlotVolumeLevelHUD2P3", MLDS_ID("SLP3"), 0, 0},
    {I, "SlotVolumeLevelHUD2P4", MLDS_ID("SLP4"), 0, 0},
    {I, "SlotBackingHUD2P1", MLDS_ID("SVP1"), 0, 0},
    {I, "SlotBackingHUD2P2", MLDS_ID("SVP2"), 0, 0},
    {I, "SlotBackingHUD2P3", MLDS_ID("SVP3"), 0, 0},
    {I, "SlotBackingHUD2P4", MLDS_ID("SVP4"), 0, 0},
    {IA, "ControllerColour", MLDS_ID("CCol"), 0, 5},
    {IA, "Positions", MLDS_ID("Posi"), 0, 6},
    {IA, "PositionVisible", MLDS_ID("PosV"), 0, 6},
    {I, "NumStars", MLDS_ID("Star"), 0, 0},
    {I, "Rating", MLDS_ID("Rate"), 0, 0},
    {I, "RatingMinus", MLDS_ID("RatM"), 0, 0},
    {I, "RatingPlus", MLDS_ID("RatP"), 0, 0},
    {IA, "Controller", MLDS_ID("Cont"), 0, 5},
    {I, "ControllerSlot1", MLDS_ID("Con1"), 0, 0},
    {I, "ControllerSlot2", MLDS_ID("Con2"), 0, 0},
    {I, "ControllerSlot3", MLDS_ID("Con3"), 0, 0},
    {I, "ControllerSlot4", MLDS_ID("Con4"), 0, 0},
    {I, "Perfect", MLDS_ID("Perf"), 0, 0},
    {I, "Perfect_2", MLDS_ID("Per2"), 0, 0},
    {I, "Perfect_3", MLDS_ID("Per3"), 0, 0},
    {I, "Perfect_4", MLDS_ID("Per4"), 0, 0},
    {I, "Perfect_5", MLDS_ID("Per5"), 0, 0},
    {I, "Good", MLDS_ID("Good"), 0, 0},
    {I, "Good_2", MLDS_ID("Goo2"), 0, 0},
    {I, "Good_3", MLDS_ID("Goo3"), 0, 0},
    {I, "Good_4", MLDS_ID("Goo4"), 0, 0},
    {I, "Good_5", MLDS_ID("Goo5"), 0, 0},
    {I, "Ok", MLDS_ID("Ok  "), 0, 0},
    {I, "Ok_2", MLDS_ID("Ok 2"), 0, 0},
    {I, "Ok_3", MLDS_ID("Ok 3"), 0, 0},
    {I, "Ok_4", MLDS_ID("Ok 4"), 0, 0},
    {I, "Ok_5", MLDS_ID("Ok 5"), 0, 0},
    {I, "Miss", MLDS_ID("Miss"), 0, 0},
    {I, "Miss_2", MLDS_ID("Mis2"), 0, 0},
    {I, "Miss_3", MLDS_ID("Mis3"), 0, 0},
    {I, "Miss_4", MLDS_ID("Mis4"), 0, 0},
    {I, "Miss_5", MLDS_ID("Mis5"), 0, 0},
    {I, "Run", MLDS_ID("Run "), 0, 0},
    {I, "Score", MLDS_ID("Scor"), 0, 0},
    {I, "Lives", MLDS_ID("Live"), 0, 0},
    {I, "Lives2", MLDS_ID("Liv2"), 0, 0},
    {I, "Lives3", MLDS_ID("Liv3"), 0, 0},
    {I, "Lives4", MLDS_ID("Liv4"), 0, 0},
    {I, "Invincible", MLDS_ID("Invi"), 0, 0},
    {I, "Invincible2", MLDS_ID("Inv2"), 0, 0},
    {I, "Invincible3", MLDS_ID("Inv3"), 0, 0},
    {I, "Invincible4", MLDS_ID("Inv4"), 0, 0},
    {I, "ShapeUpPoints", MLDS_ID("SUPo"), 0, 0},
    {M, "ShapeUpMatrix", MLDS_ID("SUMa"), 0, 0},
    {I, "TeamWon", MLDS_ID("TWon"), 0, 0},
    {I, "TeamAWin", MLDS_ID("AWin"), 0, 0},
    {I, "TeamBWin", MLDS_ID("BWin"), 0, 0},
    {I, "TeamAScore", MLDS_ID("ASco"), 0, 0},
    {I, "TeamARating", MLDS_ID("ARat"), 0, 0},
    {I, "TeamARatingMinus", MLDS_ID("ARaM"), 0, 0},
    {I, "TeamARatingPlus", MLDS_ID("ARaP"), 0, 0},
    {I, "TeamBScore", MLDS_ID("BSco"), 0, 0},
    {I, "TeamBRating", MLDS_ID("BRat"), 0, 0},
    {I, "TeamBRatingMinus", MLDS_ID("BRaM"), 0, 0},
    {I, "TeamBRatingPlus", MLDS_ID("BRaP"), 0, 0},
    // Icon handles of the tug of war (indices the party rules give out), never addresses.
    {I, "TeamALoseIcon", MLDS_ID("LIcA"), 0, 0},
    {I, "TeamBLoseIcon", MLDS_ID("LIcB"), 0, 0},
    {I, "NumCroseesVisible", MLDS_ID("NCro"), 0, 0},
    {I, "ShowClassicHUD", MLDS_ID("SCHu"), 0, 0},
    {I, "ShowMixLoading", MLDS_ID("SMix"), 0, 0},
    {I, "ShowThumbs", MLDS_ID("SThu"), 0, 0},
    {I, "ShowLeftTimeLine", MLDS_ID("SLTi"), 0, 0},
    {I, "ShowRightTimeLine", MLDS_ID("SRTi"), 0, 0},
    {I, "CountDown", MLDS_ID("Coun"), 0, 0},
    {ST, "MixCoverPath", MLDS_ID("MixC"), 0, 0},
    {S, "Minute", MLDS_ID("Mins"), 0, 0},
    {S, "Seconds", MLDS_ID("Secs"), 0, 0},
    {S, "VerseName", MLDS_ID("VNam"), 0, 0},
    {S, "LyricsLeadCurrent", MLDS_ID("LLCu"), 0, 0},
    {S, "LyricsLeadNext", MLDS_ID("LLNn"), 0, 0},
    {S, "LyricsBackCurrent", MLDS_ID("LBCu"), 0, 0},
    {S, "LyricsBackNext", MLDS_ID("LBNn"), 0, 0},
    {I, "DisplayVerseName", MLDS_ID("DVNa"), 0, 0},
    {SA, "Name", MLDS_ID("Name"), 0, 5},
    {I, "GoldLead", MLDS_ID("GldL"), 0, 0},
    {I, "GoldBacking", MLDS_ID("GldB"), 0, 0},
    {I, "DisplayBackingLyrics", MLDS_ID("DBLy"), 0, 0},
    {I, "DisplayBacking", MLDS_ID("DiBa"), 0, 0},
    {I, "Bomb1Visible", MLDS_ID("Bm1V"), 0, 0},
    {I, "Bomb2Visible", MLDS_ID("Bm2V"), 0, 0},
    {I, "Explosion1Visible", MLDS_ID("Ex1V"), 0, 0},
    {I, "Explosion2Visible", MLDS_ID("Ex2V"), 0, 0},
    {S, "Explosion1Img", MLDS_ID("Ex1I"), 0, 0},
    {S, "Explosion2Img", MLDS_ID("Ex2I"), 0, 0},
    {S, "Bomb1Img", MLDS_ID("Bm1I"), 0, 0},
    {S, "Bomb2Img", MLDS_ID("Bm2I"), 0, 0},
    {S, "NextPlayerStr", MLDS_ID("NxPS"), 0, 0},
    {I, "NextPlayerCol", MLDS_ID("NPCo"), 0, 0},
    {I, "Player1Life1", MLDS_ID("P1L1"), 0, 0},
    {I, "Player1Life2", MLDS_ID("P1L2"), 0, 0},
    {I, "Player1Life3", MLDS_ID("P1L3"), 0, 0},
    {I, "Player2Life1", MLDS_ID("P2L1"), 0, 0},
    {I, "Player2Life2", MLDS_ID("P2L2"), 0, 0},
    {I, "Player2Life3", MLDS_ID("P2L3"), 0, 0},
    {I, "NextPlayer1", MLDS_ID("NxP1"), 0, 0},
    {I, "NextPlayer2", MLDS_ID("NxP2"), 0, 0},
    {I, "NextPlayer3", MLDS_ID("NxP3"), 0, 0},
    {I, "NextPlayer4", MLDS_ID("NxP4"), 0, 0},
    {IA, "PlayerActive", MLDS_ID("PlAc"), 0, 5},
    {IA, "PlayerSinging", MLDS_ID("PlSi"), 0, 5},
    {I, "HideTimers", MLDS_ID("Timr"), 0, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

// ---- the services' stand-ins and engine defaults ----
tSoundEntity* EnginePlaySound(const char* pName, bool NoAutoReset)
{
    return tSoundManager::PlaySound(pName, false, NoAutoReset, tSoundManager::MENU_SOUND_VOLUME);
}
void EngineUnlock(long Achievement)
{
    tTrophies::Get().Unlock(static_cast<tTrophies::tAchievements>(Achievement));
}
// The stand-ins of the screens' answers: no profile counts a note, nobody is named, no colour, no controller, no
// round, and nothing to hand over to.
void NoGoldenNote(long) {}
const char* NoName(long, long)
{
    return "";
}
const char* NoGroupName()
{
    return "";
}
long NoProfile(long, long)
{
    return -1;
}
// Opaque white, which leaves a picture's own colours unchanged when multiplied in.
unsigned long NoColour(long)
{
    return 0xFFFFFFFFul;
}
long NoController(long)
{
    return 0;
}
void Nothing() {}
void NoRound(long) {}
long FirstRound()
{
    return 0;
}

// The controller is looked up at the moment of the call, so an ending that comes after the song
// was released is dropped.
void SingEndCrowd(long Ending)
{
    if (tSingEd* pSing = tScreenHUD::GetSing())
        pSing->EndCrowd(Ending);
}

// The rows are matched to the struct's members by position, the names in front being comments
// alone, so a new member needs its row at the same place. Members of like type, such as SlotColour
// and ControllerColour, could be swapped unnoticed.
const tScreenHUDServices kDefaults = {
    /* PlaySound */ EnginePlaySound,
    /* Unlock */ EngineUnlock,
    /* GoldenNote */ NoGoldenNote,
    /* ProfileName */ NoName,
    /* ProfileIndex */ NoProfile,
    /* SlotColour */ NoColour,
    /* ControllerNumber */ NoController,
    /* ControllerColour */ NoColour,
    /* GroupName */ NoGroupName,
    /* PartyRating */ HUDParty_Rating,
    /* PartyLives */ HUDParty_Lives,
    /* PartyReset */ HUDParty_Reset,
    /* OpenResults */ Nothing,
    /* EndGroupRound */ NoRound,
    /* GroupRound */ FirstRound,
    /* BackToSongSelection */ Nothing,
    /* SlotColourID */ NoController,
    /* EndCrowd */ SingEndCrowd,
    /* PauseIfPadDisconnected */ Nothing,
    /* ClearWinMessage */ Nothing,
};
// A working copy whose entries callers can overwrite through Services(); kDefaults stays untouched
// so that ResetServices can bring it back.
tScreenHUDServices g_Services = kDefaults;

// The kit driver's pages go to the HUD's scoring, the controller's clock to its count-in.
void ScoreFromKit(long Slot, long Rating, unsigned long Got, unsigned long, unsigned long Time, unsigned char Gold)
{
    // The kit's numbers are unsigned and its rating a plain long; they are cast here, and the
    // fourth value is not passed on.
    tScreenHUD::Score(Slot, static_cast<tGestureSet::tRating>(Rating), long(Got), long(Time), Gold);
}
void RatablePageFromKit(long Slot, unsigned long PageStart)
{
    tScreenHUD::AddRatablePage(Slot, PageStart);
}
void CountDownFromSing(unsigned long Time, unsigned long PauseTime)
{
    tScreenHUD::UpdateCountDown(long(Time), long(PauseTime));
}
void TimerFromSing(unsigned long Time)
{
    tScreenHUD::UpdateTimerBar(long(Time));
}

// The screen keeps its controls; the extra reference of the look-up goes at once.
tMLBaseControl* FindControl(const char* pName)
{
    tMLBaseControl* pControl = tMLBaseControl::Find(pName, false);
    if (pControl != nullptr)
        pControl->DecRef();
    return pControl;
}

bool RenderLeadVocals(tMLBaseControl*, unsigned long Modulate, float, void*)
{
    // The last argument is the colour of the bars not yet passed: dark grey for lead here, light
    // grey for backing below, both opaque. Gold notes do not use it.
    tScreenHUD::RenderVocals(0, Modulate, 0x202020FFul);
    return true;
}
bool RenderBackVocals(tMLBaseControl*, unsigned long Modulate, float, void*)
{
    tScreenHUD::RenderVocals(1, Modulate, 0xDEDEDEFFul);
    return true;
}
bool RenderPlayerLeadVocals(tMLBaseControl*, unsigned long Modulate, float, void*)
{
    tScreenHUD::RenderPlayerVocals(0, Modulate);
    return true;
}
bool RenderPlayerBackVocals(tMLBaseControl*, unsigned long Modulate, float, void*)
{
    tScreenHUD::RenderPlayerVocals(1, Modulate);
    return true;
}
bool RenderLeadLyrics(tMLBaseControl*, unsigned long Modulate, float, void*)
{
    tScreenHUD::RenderLyrics(0, Modulate);
    return true;
}
bool RenderBackLyrics(tMLBaseControl*, unsigned long Modulate, float, void*)
{
    tScreenHUD::RenderLyrics(1, Modulate);
    return true;
}

// The song's movie runs a sound thread of its own, which must neither outlive the frames nor claim memory once the
// shut-down has locked the heap: a shut-down while a song is held lets the song go first, then waits (a frame at a
// time, a few seconds at most) until the movie's stream has wound down.
constexpr long kMaxShutdownFrames = 180;
long s_ShutdownFrames = 0;

// Returns 1 to be asked again next frame and 0 when the shut-down may go on. The song is let go
// before the streams are counted, since its movie would otherwise keep the count above zero; after
// 180 frames, 3 s at 60 frames a second, the wait is given up even with a stream left.
long ShutdownCallback(void* pData, void*)
{
    if (pData != nullptr)
        return 0;
    if (tMain::Get().GetSing() != nullptr)
        tScreenHUD::ReleaseSong();
    if (tZQFMV::tStream::GetStreamCount() == 0 || s_ShutdownFrames >= kMaxShutdownFrames)
        return 0;
    ++s_ShutdownFrames;
    return 1;
}

// The statistics the development build's finish-song cheats write, slot by slot, while a song is sung.
bool CheatGetScores(long Slot, tCheatScores& rScores)
{
    // The slot is tested before it indexes the services or the arrays; a false return leaves
    // rScores untouched.
    if (tScreenHUD::GetSing() == nullptr || Slot < 0 || Slot >= tScreenHUD::NUM_SLOTS ||
        !tSingServices::Get().IsActive(Slot))
        return false;
    rScores.m_MaxRating = tScreenHUD::m_MaxRating[Slot];
    rScores.m_TotalMaxRating = tScreenHUD::m_TotalMaxRating[Slot];
    rScores.m_BestRun = tScreenHUD::m_BestRun[Slot];
    rScores.m_NumOK = tScreenHUD::m_NumOK[Slot];
    rScores.m_NumGood = tScreenHUD::m_NumGood[Slot];
    rScores.m_NumPerfect = tScreenHUD::m_NumPerfect[Slot];
    rScores.m_BestScore = tScreenHUD::m_BestScore[Slot];
    rScores.m_fScore = tScreenHUD::m_fScore[Slot];
    rScores.m_DisplayScore = tScreenHUD::m_DisplayScore[Slot];
    rScores.m_Rating = tScreenHUD::m_Rating[Slot];
    rScores.m_DisplayRating = tScreenHUD::m_DisplayRating[Slot];
    return true;
}

// Writes back what CheatGetScores read, except m_MaxRating and m_TotalMaxRating: those can be read
// but not changed through this hook.
void CheatSetScores(long Slot, const tCheatScores& Scores)
{
    if (Slot < 0 || Slot >= tScreenHUD::NUM_SLOTS)
        return;
    tScreenHUD::m_BestRun[Slot] = Scores.m_BestRun;
    tScreenHUD::m_NumOK[Slot] = Scores.m_NumOK;
    tScreenHUD::m_NumGood[Slot] = Scores.m_NumGood;
    tScreenHUD::m_NumPerfect[Slot] = Scores.m_NumPerfect;
    tScreenHUD::m_BestScore[Slot] = Scores.m_BestScore;
    tScreenHUD::m_fScore[Slot] = Scores.m_fScore;
    tScreenHUD::m_DisplayScore[Slot] = Scores.m_DisplayScore;
    tScreenHUD::m_Rating[Slot] = Scores.m_Rating;
    tScreenHUD::m_DisplayRating[Slot] = Scores.m_DisplayRating;
}

const tCheatScoresHook kCheatHook = {CheatGetScores, CheatSetScores, HUDParty_SetCheatRating, tScreenHUD::GetSing};
} // namespace

tScreenHUDServices& tScreenHUD::Services()
{
    return g_Services;
}

const tScreenHUDServices& tScreenHUD::DefaultServices()
{
    return kDefaults;
}

void tScreenHUD::ResetServices()
{
    g_Services = kDefaults;
}

tScreenHUD::tScreenHUDDS::tScreenHUDDS(const char* pName) : tMLDS(pName, true)
{
    // The build's own variables follow the common ones.
    using tItem = tZQVars::tVarCreationItemVariableSize;
    // Copies the common rows without their end mark, so that the build's rows can be added behind
    // them; the end mark goes on last. Left in the middle, it would close the list before the
    // added rows.
    std::vector<tItem> Items(std::begin(kVars), std::end(kVars) - 1);
    // FlavourVars may return null, for no variables of its own, or a list closed by a TYPE_INVALID
    // row.
    for (const tItem* p = FlavourVars(); p != nullptr && p->Type != tVar::TYPE_INVALID; ++p)
        Items.push_back(*p);
    Items.push_back(kVars[sizeof kVars / sizeof kVars[0] - 1]);
    CreateVarsFromList(Items.data());
}

tScreenHUD::tScreenHUDDS::~tScreenHUDDS() = default;

// Does nothing before InitialisePreLoad has made the store, so callers need no test of their own;
// long values are cut to 32 bits.
void tScreenHUD::SetDS(int32_t Id, long Value)
{
    if (m_pScreenHUDDS != nullptr)
        m_pScreenHUDDS->SetInteger(Id, static_cast<int32_t>(Value));
}

void tScreenHUD::SetDS(int32_t Id, long Value, uint32_t Index)
{
    if (m_pScreenHUDDS != nullptr)
        m_pScreenHUDDS->SetInteger(Id, static_cast<int32_t>(Value), Index);
}

// Without a store the answer is 0, which can't be told from a variable that holds 0.
long tScreenHUD::GetDS(int32_t Id)
{
    return m_pScreenHUDDS != nullptr ? m_pScreenHUDDS->GetInteger(Id) : 0;
}

void tScreenHUD::ProcessScreen()
{
    // With another screen current, such as the pause screen over the HUD, the update is left out.
    if (m_pScreen != nullptr && tMLHistory::GetCurrentScreen() == m_pScreen)
        tMLScreen::Update(false);
}

long tScreenHUD::InitialisePreLoad()
{
    // The fitness dial turns through the shared sine tables.
    ZQTrig_Initialise();
    // The hooks are connected before the test for an existing store, so a second call puts them
    // back in place without making the store and the render functions again.
    tSingServices::Get().pScore = ScoreFromKit;
    tSingServices::Get().pCountDown = CountDownFromSing;
    tSingServices::Get().pTimer = TimerFromSing;
    tSingServices::Get().pPartyFrame = HUDParty_SingFrame;
    tSingServices::Get().pRatablePage = RatablePageFromKit;
    tSingServices::Get().pSetFade = SetFade;
    HUDSingHooks_Connect();
    // The development build's finish-song cheats act on the song the HUD sings, when there is one.
    tCheat::SetScoresHook(kCheatHook);
    if (m_pScreenHUDDS != nullptr)
        return 1;
    m_pScreenHUDDS = new tScreenHUDDS("//Menulib/Main/HUD/HUDDS");
    // Set to 1 for the time between the two set-up calls; InitialisePostLoad ends by setting it to
    // 0.
    SetDS(HUDVar::Debu, 1);
    SetDS(HUDVar::SAct, 0);
    SetDS(HUDVar::Ok[0], 0);
    SetDS(HUDVar::Run, 0);
    SetDS(HUDVar::Miss[0], 0);
    SetDS(HUDVar::ASco, 0);
    SetDS(HUDVar::BSco, 0);
    SetDS(HUDVar::DebR, 1);
    SetDS(HUDVar::GldL, 0);
    SetDS(HUDVar::GldB, 0);
    SetDS(HUDVar::Timr, 1);
    ForgetLyricTexts();
    m_pScreenHUDDS->SetString(HUDVar::Mins, m_TimeMin);
    m_pScreenHUDDS->SetString(HUDVar::Secs, m_TimeSec);
    // A unit matrix, so that whatever is drawn through it is neither moved nor turned until
    // another one is set.
    m_pScreenHUDDS->SetMSMatrix(HUDVar::SUMa, ZQMatrix_GetUnity());

    struct
    {
        const char* pName;
        bool (*fn)(tMLBaseControl*, unsigned long, float, void*);
    } const Fns[] = {
        {"//MenuLib/Main/HUD/RenderLeadVocals", RenderLeadVocals},
        {"//MenuLib/Main/HUD/RenderPlayerLeadVocals", RenderPlayerLeadVocals},
        {"//MenuLib/Main/HUD/RenderLeadLyrics", RenderLeadLyrics},
        {"//MenuLib/Main/HUD/RenderBackVocals", RenderBackVocals},
        {"//MenuLib/Main/HUD/RenderPlayerBackVocals", RenderPlayerBackVocals},
        {"//MenuLib/Main/HUD/RenderBackLyrics", RenderBackLyrics},
    };
    // The reference that Create returns is dropped at once; the HUD keeps no pointer to these
    // functions, which are known by their names.
    for (const auto& f : Fns)
        if (tMLRenderFn* pFn = tMLRenderFn::Create(f.pName, f.fn))
            pFn->DecRef();
    return 1;
}

long tScreenHUD::InitialisePostLoad()
{
    // The screen can be missing, and then no event is attached; the pictures and controls are
    // still looked for and the call returns 1 all the same.
    m_pScreen = tMLScreen::Find(SCREEN_NAME, false);
    if (m_pScreen != nullptr)
    {
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PREFRAME, ScreenHUDPreFrame);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ScreenHUDPostReadInput);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PRERENDER2D, ScreenHUDUpdate);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTRENDER, ScreenHUDPostRender);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, ScreenHUDEnter);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ScreenHUDLeave);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, ScreenGainFocus);
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, ScreenLoseFocus);
        m_pScreen->UpdateTextAndPosition();
    }
    // The pictures come with the layout, held only by the loading manager's cache, which the menus empty before
    // any song is sung: the HUD takes its own references while they are there.
    FindControlsAndBitmaps();
    SetDS(HUDVar::Debu, 0);
    return 1;
}

bool tScreenHUD::LoadSong(tSingEd* pSing, const char* pSongPath, long NumParts, unsigned long ActiveSlots,
                          unsigned long BackingSlots, unsigned long VideoOffset, unsigned long TivrelOffset)
{
    tSingServices& s = tSingServices::Get();
    // Bit n stands for slot n: ActiveSlots 5 (binary 0101) makes slots 0 and 2 active. In a song
    // of one part the backing bits are ignored, so no slot sings backing.
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        s.Active[Slot] = (ActiveSlots >> Slot) & 1;
        s.Backing[Slot] = NumParts > 1 && ((BackingSlots >> Slot) & 1);
    }
    s.GroupRound = Services().GroupRound();
    static bool s_bShutdownRegistered = false;
    // The call-back is added with the first song and kept. The static holds AddFn's result, so a
    // failed attempt is made again with the next song.
    if (!s_bShutdownRegistered)
        s_bShutdownRegistered = g_ZQCB_Shutdown.AddFn(ShutdownCallback, nullptr);
    ForgetLyricTexts();
    // The old song's bars are dropped before the new controller takes over, and the sing flag is
    // lowered with them, so a drawing before the new song starts finds nothing to draw.
    m_pSingGraphData = nullptr;
    m_pSing = pSing;
    g_bInitialiseSing = false;
    // The verse records are there before the load, which gives each verse its highest possible sum.
    CreateVerseCache();
    // A null controller and a failed load end the same way: ReleaseSong undoes the verse cache and
    // the pointers set above, so the caller has nothing of the HUD's to tidy up after false.
    if (pSing == nullptr || !pSing->Load(pSongPath, VideoOffset, TivrelOffset))
    {
        ReleaseSong();
        return false;
    }
    return true;
}

void tScreenHUD::OpenSong()
{
    // Lowered before Open, so that a flag raised during the opening would stay raised.
    g_bInitialiseSing = false;
    Open();
}

bool tScreenHUD::StartSong(const char* pSongPath, long NumParts, unsigned long ActiveSlots, unsigned long BackingSlots,
                           tTivrelBase::tDifficulty Difficulty)
{
    // The controller comes from tMain and goes through tMain's ReleaseSong; m_pSing merely points
    // to it. The cast needs the two difficulty enums to give the same values to the same
    // difficulties.
    tSingEd* pSing = tMain::Get().NewSing(static_cast<tMain::tDifficulty>(Difficulty));
    if (!LoadSong(pSing, pSongPath, NumParts, ActiveSlots, BackingSlots, 0, 0))
        return false;
    OpenSong();
    return true;
}

// Replaces the four lyric lines, lead and backing, current and next, so that the store no longer
// shows text held by a driver.
void tScreenHUD::ForgetLyricTexts()
{
    if (m_pScreenHUDDS != nullptr)
        for (int32_t Id : {HUDVar::LLCu, HUDVar::LLNn, HUDVar::LBNn, HUDVar::LBCu})
            m_pScreenHUDDS->SetString(Id, "");
}

void tScreenHUD::ReleaseSong()
{
    // The lyric lines the store shows are the driver's, which goes with the song.
    ForgetLyricTexts();
    HUDParty_ReleasePictures();
    ReleaseVerseCache();
    // The HUD's own pointers are cleared before tMain lets the song go, so neither is left
    // pointing into a song that is gone.
    m_pSing = nullptr;
    m_pSingGraphData = nullptr;
    g_bInitialiseSing = false;
    tMain::Get().ReleaseSong();
}

// The smaller step for a change of song within a mix: the controller stays, so m_pSing is kept,
// while the missing bars make RenderVocals return early until new ones are set.
void tScreenHUD::ForgetSong()
{
    ForgetLyricTexts();
    m_pSingGraphData = nullptr;
}

void tScreenHUD::FindControlsAndBitmaps()
{
    struct
    {
        tZQBitmap*& rp;
        const char* pName;
    } const Bitmaps[] = {
        {m_pPitchFillBitmap, "//GUI/hud/pitch_fill_std"},
        {m_pPitchEdgeBitmap, "//GUI/hud/pitch_edge_std"},
        {m_pGoldNoteBitmap, "//GUI/hud/pitch_bar_gold"},
        {m_pPageMarkersBitmap, "//GUI/hud/page_marker"},
        {m_pPlayerVocalOuter, "//gui/hud/sing_pos_marker_outer"},
        {m_pPlayerVocalInner, "//gui/hud/sing_pos_marker_inner"},
    };
    // Pointers already filled are left alone, so calling this again takes no second reference to a
    // bitmap; what was missing the first time gets another try.
    for (const auto& b : Bitmaps)
        if (b.rp == nullptr)
            b.rp = tZQBitmap::Find(b.pName);
    struct
    {
        tMLBaseControl*& rp;
        const char* pName;
    } const Controls[] = {
        {m_pCtrlLyrics, "//MenuLib/Main/HUD_classic/lyrics"},
        {m_pCtrlNextLyrics, "//MenuLib/Main/HUD_classic/paged_lyrics_next_lead"},
        {m_pLyricsBehind[0], "//MenuLib/Main/HUD_classic/behind_lyrics_current_lead"},
        {m_pLyricsBehind[1], "//MenuLib/Main/HUD_classic/behind_lyrics_current_back"},
        {m_pCtrlDeadArea[0], "//MenuLib/Main/HUD_classic/dead_area_lead"},
        {m_pCtrlDeadArea[1], "//MenuLib/Main/HUD_classic/dead_area_backing"},
        {m_pLyricScroll[0], "//MenuLib/Main/HUD_classic/front_lyrics_current_lead"},
        {m_pLyricScroll[1], "//MenuLib/Main/HUD_classic/front_lyrics_current_back"},
        {m_pStave[0], "//MenuLib/Main/HUD_classic/stave_lead"},
        {m_pStave[1], "//MenuLib/Main/HUD_classic/stave_backing"},
    };
    // Controls differ from the bitmaps above: FindControl keeps no reference, so these pointers
    // are good as long as the screen owns the controls.
    for (const auto& c : Controls)
        if (c.rp == nullptr)
            c.rp = FindControl(c.pName);
}

void* tScreenHUD::ScreenHUDLeave(tMLScreen*, long Reason, void*, void*)
{
    // RenderVocals shifts these areas while the song runs; putting them back at the start position
    // makes the next song begin from there.
    for (tMLBaseControl* p : m_pCtrlDeadArea)
        if (p != nullptr)
            p->SetScreenX(static_cast<short>(m_fStartPos));
    // A step back lets go of the movie and the verse cache here, and ReleaseSong further down
    // releases the cache a second time, so ReleaseVerseCache has to bear being called when there
    // is none.
    if (Reason == tMLHistory::CHANGESCREEN_PREV)
    {
        if (m_pSing != nullptr)
            m_pSing->ReleaseVideo();
        ReleaseVerseCache();
        // Back in the menus, the title's music.
        if (tSoundManager::Exists())
            tMusicManager::Get()->SwitchMusic(tMusicManager::tMusic_TITLE);
    }
    // The history keeps the entry for a return from the pause screen; any other way out forgets it.
    // The screen changed to: the history's change in hand, or the next one queued.
    const tMenuLib& Lib = tMenuLib::Get();
    // The history's change is asked first and the queue just when that gives nothing; with the
    // queue empty too, pNext stays null and the song counts as left for good.
    const tMLScreen* pNext = tMLHistory::GetChangeScreenTo();
    if (pNext == nullptr && Lib.GetNumGoTosInQueue() > 0)
        pNext = Lib.GetGoTo(0).m_pGoToScreen;
    // The search's reference goes at once: the screen lives for the whole run.
    tMLScreen* pPause = tMLScreen::Find("//MenuLib/Main/Rehearse", false);
    if (pPause != nullptr)
        pPause->DecRef();
    // The null test matters when the pause screen was not found: two nulls would compare equal and
    // keep the song as if it were paused.
    if (pNext != nullptr && pNext == pPause)
        return nullptr;
    // Left for good (the results, a group round's end, the menus): the song with its kit, voices and movie goes
    // now rather than with the next song, and the menus light their world again.
    ReleaseSong();
    if (tLightsManager* pLights = tLightsManager::GetLightsManager())
        pLights->SetMenusLit(true);
    // A result of -1 makes the history forget this entry, while the null returned above for the
    // pause screen keeps it.
    return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}
