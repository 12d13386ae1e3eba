// tMain's state: the modes published to the main data store, the song, rounds, cursors, controller colours, blur
// and messages.
#include "Code/Main/Main.h"
#include "Code/Main/SolmarGame.h"

#include "Code/Main/Blur.h"
#include "Code/Main/Cursor.h"
#include "Code/Main/Songs.h"
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQText/ZQText.h"

#include <cstdio>

// Holds the single tMain object's run-time state and mirrors the parts the menus show into the
// main data store. Setters change the member and then write the store if one exists, so state
// stays right while m_pMainDS is null. The sub mode setter also derives the unique mode and the
// names shown for it from the root and sub modes. Controllers are matched to menu users, given one
// of four colours and let in through an insertion mask. The singing controller is owned here: a
// new one replaces the old, and the HUD lets go of it before it is deleted.
tMain tMain::m_Main;
tMLDS* tMain::m_pMainDS = nullptr;
// Null until GetFirstIntroScreen runs; from then on it points to that method's static buffer.
const char* tMain::m_pLangAbbrev = nullptr;
uint32_t gGameStartTime = 0;

namespace
{
uint32_t s_InsertionMask = 0; // the menu users that may take a controller
// 0 until the first colour is handed out, so the round in ControllerUse starts at 1.
int32_t s_LastColourGiven = 0;

// The front-end text of a key, the empty text for none.
const char* FrontEndText(const char* pKey)
{
    tZQText* pText = tMain::Get().GetMainText();
    // Before the main text is loaded the key itself comes back, so a caller gets the raw key
    // rather than null.
    if (pKey[0] == 0 || pText == nullptr)
        return pKey;
    return pText->MessageLookUp(pKey);
}

// One row of the tables below. UpdateUniqueGameMode uses the sub mode's value as the row index, so
// rows must keep the order of tSubGameMode, with one for each value below SUBGAMEMODE_GROUPCOOP.
// Modes that a root mode doesn't offer keep their place with an undefined row.
struct tModeName
{
    tMain::tUniqueGameMode Unique;
    const char* pSubKey;
};

// The unique mode and sub-mode name of each sub mode under the dance and party root modes.
const tModeName kDanceModes[] = {
    {tMain::UNIQUEGAMEMODE_DANCECLASSIC, "Dance_Classic"},
    {tMain::UNIQUEGAMEMODE_DANCELASTMANSTANDING, "Dance_Last_Man_Standing"},
    {tMain::UNIQUEGAMEMODE_UNDEFINED, ""}, // tug of war
    {tMain::UNIQUEGAMEMODE_UNDEFINED, ""}, // judged
    {tMain::UNIQUEGAMEMODE_UNDEFINED, ""}, // pass the bomb
    {tMain::UNIQUEGAMEMODE_DANCEMIX, "Dance_Mix"},
    {tMain::UNIQUEGAMEMODE_DANCEKNOWYOURSONG, "Dance_Know_Your_Song_Title"},
};
const tModeName kPartyModes[] = {
    {tMain::UNIQUEGAMEMODE_PARTYCLASSIC, "Party_Classic"},
    {tMain::UNIQUEGAMEMODE_PARTYLASTMANSTANDING, "Party_Last_Man_Standing"},
    {tMain::UNIQUEGAMEMODE_PARTYTUGOFWAR, "Party_Tug_Of_War"},
    {tMain::UNIQUEGAMEMODE_UNDEFINED, ""}, // judged
    {tMain::UNIQUEGAMEMODE_PARTYPASSTHEBOMB, "Party_Pass_The_Bomb_Title"},
    {tMain::UNIQUEGAMEMODE_PARTYMIX, "Party_Mix"},
    {tMain::UNIQUEGAMEMODE_UNDEFINED, ""}, // know your song
};
} // namespace

// Sets the members only; nothing reaches the data store until a setter is called. The difficulty
// and vocal mode given here are replaced by start-up's defaults step.
tMain::tMain()
    : m_CurrentSubGameMode(SUBGAMEMODE_CLASSIC), m_CurrentUniqueGameMode(UNIQUEGAMEMODE_DANCECLASSIC),
      m_pDance(nullptr), m_pSing(nullptr), m_Short(false), m_pSong(nullptr),
      m_WhichGame(WHICHGAME_SING), m_CurrentRootGameMode(ROOTGAMEMODE_GROUP), m_Difficulty(DIFFICULTY_EASY),
      m_VocalMode(LEAD_ONLY), m_pSongs(nullptr), m_EnableCursors(0), m_NumberOfRounds(0),
      m_CurrentRound(0), m_TeamWins{}, m_ControllerOldColours{}, m_ControllerColours{}, m_ColoursInUse(0),
      m_Linked(false), m_pMainText(nullptr), m_pTRCText(nullptr), m_pCreditsText(nullptr), m_pLangPrefix(nullptr),
      m_Language(ZQSYS_LANG_NOTSUPPORTED), m_Locality(ZQSYS_DEFAULTLOCALITY), m_SkipLogos(false), m_SkipProfile(false),
      m_SkipMiiSelect(false), m_CheatTravelonNoTimer(false), m_CheatTravelonAlwaysRight(false),
      m_CheatTravelonFinishEarly(false), m_CheatInYourFaceCamera(false), m_IniGotoMode(0), m_IniGameMode(0),
      m_IniDifficulty(0), m_IniNumPlayers(0), m_IniPlayer{}, m_bGrabScreen(false), m_pMainScreens(nullptr),
      m_bEditing(false), m_pCursors{}, m_vShadowLightDir(), m_vShadowLightPos(), m_WideScreen(false),
      m_ZQInputUserThatOwnsTheProfile(0), m_PostProcessRenderBuffer(nullptr), m_bRestoredBackgroundMusic(false),
      m_StartTime(0), m_pAvatar{}, m_pAvatarAnimation(nullptr), m_AvatarInitAnim{}, m_AvatarPlayAnim{}, m_SignInState{}
{
}

// ---- modes ----

void tMain::SetRootGameMode(tRootGameMode Mode)
{
    // The unique mode and the names are not worked out again here. When both modes change, set the
    // root mode first and the sub mode after it, since SetSubGameMode does that work from both.
    m_CurrentRootGameMode = Mode;
    if (m_pMainDS != nullptr)
        m_pMainDS->SetInteger(DS_ROOTGAMEMODE, Mode);
}

void tMain::SetSubGameMode(tSubGameMode Mode)
{
    if (m_pMainDS != nullptr)
        m_pMainDS->SetInteger(DS_SUBGAMEMODE, Mode);
    // Must be stored before the next call, which reads the member and not the argument.
    m_CurrentSubGameMode = Mode;
    UpdateUniqueGameMode();
}

// The group co-op sub mode wins over any root mode; under the dance and party root modes the sub mode picks the
// unique mode and its name.
void tMain::UpdateUniqueGameMode()
{
    // These defaults stand for a root mode without a case below: an undefined unique mode and
    // empty names.
    tUniqueGameMode unique = UNIQUEGAMEMODE_UNDEFINED;
    const char* pSubKey = "";
    const char* pRootKey = "";
    const long sub = m_CurrentSubGameMode;
    const tModeName* pModes = nullptr;
    switch (m_CurrentRootGameMode)
    {
    case ROOTGAMEMODE_DANCE:
        pRootKey = "GameMode_Dance";
        pModes = kDanceModes;
        break;
    case ROOTGAMEMODE_PARTY:
        pRootKey = "GameMode_Party";
        pModes = kPartyModes;
        break;
    // This root mode and the two after it have no table, so they publish a root name, an undefined
    // unique mode and no sub-mode name.
    case ROOTGAMEMODE_SHAPE:
        pRootKey = "gamemode_karaoke";
        break;
    case ROOTGAMEMODE_REHEARSE:
        pRootKey = "GameMode_Rehearse";
        break;
    case ROOTGAMEMODE_PLAY:
        pRootKey = "GameMode_Jukebox";
        break;
    default:
        break;
    }
    // Tested before the tables are indexed, because this value lies just past their last row. It
    // also replaces the root name chosen above.
    if (m_CurrentSubGameMode == SUBGAMEMODE_GROUPCOOP)
    {
        unique = UNIQUEGAMEMODE_DANCEGROUPCOOP;
        pSubKey = "Dance_Group_Coop_Title";
        pRootKey = "GameMode_Dance";
    }
    else if (pModes != nullptr && sub >= 0 && sub < SUBGAMEMODE_GROUPCOOP)
    {
        // For example, row 2 gives tug of war under the party root mode, but an undefined mode
        // with an empty name under dance.
        unique = pModes[sub].Unique;
        pSubKey = pModes[sub].pSubKey;
    }
    // Kept even without a data store, so the game's own state doesn't depend on the menus being
    // up.
    m_CurrentUniqueGameMode = unique;
    if (m_pMainDS == nullptr)
        return;
    const char* pSubText = FrontEndText(pSubKey);
    const char* pRootText = FrontEndText(pRootKey);
    m_pMainDS->SetInteger(DS_UNIQUEGAMEMODE, unique);
    m_pMainDS->SetString(DS_SUBGAMEMODENAME, pSubText);
    m_pMainDS->SetString(DS_ROOTGAMEMODENAME, pRootText);
    // With a sub-mode name the two texts are joined by " - "; without one the root text stands
    // alone. Text beyond 255 characters is cut off.
    static char s_Combined[256];
    if (pSubKey[0] != 0)
        std::snprintf(s_Combined, sizeof s_Combined, "%s - %s", pRootText, pSubText);
    else
        std::snprintf(s_Combined, sizeof s_Combined, "%s", pRootText);
    m_pMainDS->SetString(DS_UNIQUEGAMEMODENAME, FrontEndText(s_Combined));
}

void tMain::SetSong(tSong* pSong)
{
    // The song is not owned: ReleaseSong deletes the singing controller and leaves this pointer as
    // it is. Null clears the published title.
    m_pSong = pSong;
    if (m_pMainDS != nullptr)
        m_pMainDS->SetString(DS_SONGTITLE, pSong != nullptr ? pSong->GetTitle() : "");
}

void tMain::StartRounds()
{
    // The number of rounds is a setting of its own and is left alone.
    m_CurrentRound = 0;
    m_TeamWins[0] = 0;
    m_TeamWins[1] = 0;
}

// ---- messages ----

void tMain::SetMessage(tAction Action, tMLBaseControl* pControl, bool)
{
    // Just the two focus changes affect the message; other actions leave the last one standing.
    if (Action != ACTION_GAINEDFOCUS && Action != ACTION_LOSTFOCUS)
        return;
    if (m_pMainDS == nullptr)
        return;
    if (Action == ACTION_GAINEDFOCUS && pControl != nullptr)
    {
        const char* pSub = pControl->GetSubText();
        const char* pText = pControl->GetText();
        m_pMainDS->SetString(DS_MESSAGE, pSub != nullptr ? pSub : "");
        m_pMainDS->SetString(DS_SUBMESSAGE, pText != nullptr ? pText : "");
    }
    else
    {
        // Reached when focus is lost, and also when it is gained without a control. The current
        // screen's own tool tip then takes the place of the control's texts; without a screen or a
        // tip the message is emptied.
        tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
        const char* pTip = pScreen != nullptr ? pScreen->GetResetToolTip() : nullptr;
        const char* pParent = pScreen != nullptr ? pScreen->GetResetToolTipParentText() : nullptr;
        m_pMainDS->SetString(DS_MESSAGE, pTip != nullptr ? FrontEndText(pTip) : "");
        m_pMainDS->SetString(DS_SUBMESSAGE, pParent != nullptr ? FrontEndText(pParent) : "");
    }
    tMLScreen::Update(false);
}

// ---- cursors ----

void tMain::RenableCursor()
{
    // A count rather than a flag: RenderCursors draws while it is above 0, and a second enable
    // without a disable between them trips the assertion.
    ++m_EnableCursors;
    ZQASSERT(m_EnableCursors <= 1, "Cursor enabled too many times!");
}

// ---- controllers and colours ----

long tMain::GetControllerNumber(long MenuUser) const
{
    // Controller numbers start at 1, so port 0 is controller 1. A menu user with no input user
    // gives 0, meaning no controller. The port is taken from where the user's select button is
    // mapped.
    const long user = tMenuLib::Get().GetCurrentUser(MenuUser);
    if (user < 0)
        return 0;
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(user));
    if (pUser == nullptr)
        return 0;
    return 1 + pUser->GetMapping().m_Map[tZQInput::INDEX_SELECT].m_Port;
}

long tMain::GetMenuLibUser(long Controller) const
{
    // The reverse of GetControllerNumber, by search: the first match wins and -1 means none. Pass
    // 1 or more, as 0 would match the first menu user without a controller.
    for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
        if (GetControllerNumber(user) == Controller)
            return user;
    return -1;
}

// Colours 1 to 4 go round to the controllers as they join; a controller that leaves and comes back gets its last
// colour again unless someone took it meanwhile.
void tMain::ControllerUse(long Controller, bool InUse)
{
    // Two jobs in turn: the insertion mask is brought up to date for the menu users, then the
    // controller takes or gives back its colour. The mask part runs even for a controller number
    // outside 1 to 4.
    tMenuLib& lib = tMenuLib::Get();
    const long menuUser = GetMenuLibUser(Controller);
    if (menuUser >= 0)
    {
        if (InUse)
            s_InsertionMask |= 1u << menuUser;
        else
            s_InsertionMask &= ~(1u << menuUser);
        lib.SetInsertionUserMask(s_InsertionMask);
    }
    // Menu users without an input user lose their insertion bit here, whichever controller the
    // call is about.
    for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
        if (lib.GetCurrentUser(user) < 0)
        {
            s_InsertionMask &= ~(1u << user);
            lib.SetInsertionUserMask(s_InsertionMask);
        }

    const long slot = Controller - 1;
    if (slot < 0 || slot >= 4)
        return;
    if (!InUse)
    {
        // The colour is freed for others but remembered as the old one. Releasing twice changes
        // nothing, since the slot is already 0 the second time.
        if (m_ControllerColours[slot] != 0)
        {
            m_ColoursInUse &= ~(1u << m_ControllerColours[slot]);
            m_ControllerOldColours[slot] = m_ControllerColours[slot];
            m_ControllerColours[slot] = 0;
        }
        return;
    }
    // A controller that already has a colour keeps it, so repeated joins are harmless.
    if (m_ControllerColours[slot] != 0)
        return;
    // Bit n stands for colour n. Bit 0 is unused because 0 means no colour, so 0x1E is colours 1
    // to 4 all taken. Returning here also guarantees that the search loop below finds a free
    // colour and ends.
    if ((m_ColoursInUse & 0x1E) == 0x1E)
    {
        ZQASSERT(false, "All colours used already you can't ask for a 5th controller to be active");
        return;
    }
    // The remembered colour is preferred, but dropped if its bit shows that another controller has
    // it now.
    int32_t colour = m_ControllerOldColours[slot];
    if (colour != 0 && (m_ColoursInUse & (1u << colour)) != 0)
        colour = 0;
    if (colour == 0)
    {
        // Goes round 1, 2, 3, 4, 1 and skips colours in use: after 2, with 3 taken, the next is 4.
        // A colour given back from memory doesn't move this position.
        do
            s_LastColourGiven = s_LastColourGiven >= 4 ? 1 : s_LastColourGiven + 1;
        while ((m_ColoursInUse & (1u << s_LastColourGiven)) != 0);
        colour = s_LastColourGiven;
    }
    m_ColoursInUse |= 1u << colour;
    m_ControllerColours[slot] = colour;
    m_ControllerOldColours[slot] = colour;
    // A colour is remembered by one controller at a time, so the others forget it once it is given
    // out.
    for (long other = 0; other < 4; ++other)
    {
        if (other == slot)
            continue;
        if (m_ControllerOldColours[other] == colour)
            m_ControllerOldColours[other] = 0;
        if (m_ControllerColours[other] == colour)
        {
            // Cleared before the call below, which would otherwise return at once because the slot
            // still had a colour.
            m_ControllerColours[other] = 0;
            ZQASSERT(false, "Please check colour of controller - this code is untested");
            ControllerUse(other + 1, true);
        }
    }
}

long tMain::GetControllerColourID(long Controller) const
{
    if (Controller < 1 || Controller > 4)
        return 0;
    const long slot = Controller - 1;
    // A controller that has left still reports its last colour until someone else takes it; 0
    // means it has none to report.
    return m_ControllerColours[slot] != 0 ? m_ControllerColours[slot] : m_ControllerOldColours[slot];
}

unsigned long tMain::GetControllerColour(long Controller) const
{
    return GetColourFromStyle(GetControllerColourID(Controller));
}

unsigned long tMain::GetColourFromStyle(long ColourID)
{
    static tMLStyle* s_pStyle = nullptr;
    // A found style is kept for all later calls. A failed search is not remembered: the caller
    // gets white and the next call searches again.
    if (s_pStyle == nullptr)
    {
        s_pStyle = tMLStyle::Find("//MenuLib/Main/Results/results_edging", false);
        if (s_pStyle == nullptr)
            return 0xFFFFFFFFu;
    }
    return s_pStyle->GetColour(0, ColourID);
}

// ---- the song's controller ----

tSingEd* tMain::NewSing(tDifficulty Difficulty)
{
    // The old controller goes first, so there is at most one. The new one belongs to tMain, and
    // the returned pointer is good until the next NewSing or ReleaseSong. The cast below needs
    // both difficulty enums to have the same values.
    ReleaseSong();
    m_pSing = new tSingEd(static_cast<tSingEd::tDifficulty>(Difficulty));
    return m_pSing;
}

void tMain::StartDebug()
{
    // Makes a controller at the current difficulty without loading a song into it.
    NewSing(m_Difficulty);
}

void tMain::LoadSong()
{
    // Without a chosen song any existing controller stays in place.
    if (m_pSong == nullptr)
        return;
    // A song without a path fails its load, which says so.
    char Path[tSongs::PATH_BUFFER];
    m_pSong->GetPath(Path, sizeof Path);
    // The player setup's slots and parts sing it; a song without a backing part gives every slot the lead.
    const tSingServices& Sing = tSingServices::Get();
    // One bit per slot: slots 0 and 2 active give 5.
    unsigned long Active = 0, Backing = 0;
    for (long Slot = 0; Slot < tScreenHUD::NUM_SLOTS; ++Slot)
    {
        Active |= Sing.IsActive(Slot) ? 1ul << Slot : 0;
        Backing |= Sing.IsBacking(Slot) ? 1ul << Slot : 0;
    }
    tScreenHUD::LoadSong(NewSing(m_Difficulty), Path, m_pSong->HasBacking() ? 2 : 1, Active, Backing,
                         m_pSong->GetVideoOffset(), m_pSong->GetTivrelOffset());
}

bool tMain::IsSongLoaded()
{
    if (m_pSing == nullptr)
        return false;
    // Frames that are the program's clock (headless runs) wait here for the load and its movie, so that every run
    // shows the same frames.
    m_pSing->FinishLoadOnFrameClock();
    // A song that cannot be sung counts as loaded, so that a wait on this result ends for it too.
    return m_pSing->CannotBeSung() || m_pSing->IsLoaded();
}

void tMain::ReleaseSong()
{
    // The member is cleared before anything is torn down, so that GetSing no longer hands out the
    // controller that is going. Calling this with no controller does nothing.
    tSingEd* pSing = m_pSing;
    m_pSing = nullptr;
    // The HUD drives the controller no more before it goes.
    if (pSing != nullptr && tScreenHUD::GetSing() == pSing)
        tScreenHUD::ReleaseSong();
    delete pSing;
}

tDanceMix* tMain::GetDanceMix() const
{
    return DanceMix_Get();
}

// With several users, menu users 1 to 3 take any controller but the one that pressed start.

void tMain::EnableMultiUserInput(bool Enable, bool)
{
    // Enabling twice stops here, which leaves the users' masks as they are. Disabling always runs
    // through.
    if (tCursor::GetEnableMultiUser() && Enable)
        return;
    tMenuLib& lib = tMenuLib::Get();
    const long main = tSolmarGame::Get()->GetZQInputUserIndex();
    lib.SetAllowedUserMask(0, 1ul << main);
    lib.SetCurrentUser(0, main);
    if (Enable)
    {
        // Bit 8 is left out along with the main user's bit: for main user 0 the mask is
        // 0xFFFFFEFE. The final AND keeps it to 32 bits where unsigned long is wider.
        for (long user = 1; user < tMenuLib::MAXUSERS; ++user)
            lib.SetAllowedUserMask(user, ~(0x100ul | (1ul << main)) & 0xFFFFFFFFul);
    }
    else
    {
        tCursor::SetUserCursorsToNoTeam();
        for (long user = 1; user < tMenuLib::MAXUSERS; ++user)
            lib.SetAllowedUserMask(user, 0);
        // Just menu user 0 may still take a controller; the bits ControllerUse had set for the
        // others are dropped.
        s_InsertionMask = 1;
        lib.SetInsertionUserMask(s_InsertionMask);
    }
    tCursor::SetMultiUserInput(Enable);
}

// ---- blur ----

void tMain::SetBlurOut(long ScreenIndex, float Speed, float Brightness, float PercentOfBrightness, float Blur)
{
    FrontEnd::tBlur::SetBlur(Blur);
    FrontEnd::tBlur::SetBlurBrightness(Brightness);
    FrontEnd::tBlur::SetBlurPercentOfBrightness(PercentOfBrightness);
    FrontEnd::tBlur::SetBlurSpeed(Speed);
    // A screen that isn't on the stack has a negative index: the blur values are still set, but no
    // full-screen effect is attached.
    if (ScreenIndex >= 0)
        tMenuLib::Get().EnableFullScreenEffectAfterScreen(ScreenIndex, FrontEnd::tBlur::Apply);
}

void tMain::SetDefaultBlurOut(long ScreenIndex)
{
    SetBlurOut(ScreenIndex, 0.03f, 0.5f, 0.5f, 1.0f);
}

void tMain::SetBlurBackIn(float Speed, float Blur)
{
    // Brightness and its percentage keep the values of the last SetBlurOut, and the effect
    // attached to the screen is not removed here.
    FrontEnd::tBlur::SetBlur(Blur);
    FrontEnd::tBlur::SetBlurSpeed(Speed);
}

void tMain::SetDefaultBlurBackIn()
{
    SetBlurBackIn(0.04f, 0.0f);
}

// ---- the cheat name ----

const char* tMain::GetCheatName()
{
    // Latin-1 letters, punctuation and the signs "±", "§" and "£": no profile name can be typed to equal it.
    static const char kPlaceholder[] = "#No\xB1Name\xA7Matches~This\xA3Text!?[]{}^|<>\\";
#if ZQ_DEVTOOLS
    if (tScreenOptionsMain::GetAllowCheats())
        return "Kv3rPx9Dq";
#endif
    // Reached in builds without the development tools, and in development builds while cheats are
    // not allowed, so the result is never null.
    return kPlaceholder;
}
