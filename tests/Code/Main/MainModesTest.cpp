// The global game state: the modes published to the main data store with their names from the English front-end
// table, rounds, the cursor count, messages, controller colours and the cheat name. The menu tests' input manager
// and fixture stand in for the controllers and the menu library's start.
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "MenuLib/MLDS.h"
#include "tests/support/GameTextTables.h"
#include "ZQText/ZQText.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <fstream>
#include <sstream>
#include <string>

namespace
{
class MainModesTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        // The game's English tables, compiled from their sources as the build compiles them.
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        ASSERT_NE(tMain::Get().GetMainText(), nullptr);
        tLMCustomLoadParams params{};
        tMain::LMInitialisePreLoad(params);
        m_pStore = tMain::GetMainDS();
        ASSERT_NE(m_pStore, nullptr);
    }

    std::string Text(int32_t id) const
    {
        const char* p = m_pStore->GetString(id);
        return p != nullptr ? p : "(null)";
    }

    tTempDataRoot m_Root;
    tMLDS* m_pStore = nullptr;
};

struct tModeCase
{
    tMain::tRootGameMode root;
    tMain::tSubGameMode sub;
    tMain::tUniqueGameMode unique;
    const char* subName;
    const char* rootName;
    const char* combined;
};

TEST_F(MainModesTest, EachRootAndSubModeGivesItsUniqueModeAndNames)
{
    const tModeCase cases[] = {
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_TUGOFWAR, tMain::UNIQUEGAMEMODE_PARTYTUGOFWAR, "Tug of War",
         "Party", "Party - Tug of War"},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_JUDGED, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "Party", "Party"},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_KNOWYOURSONG, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "Party",
         "Party"},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_PASSTHEBOMB, tMain::UNIQUEGAMEMODE_PARTYPASSTHEBOMB,
         "Pass the Bomb", "Party", "Party - Pass the Bomb"},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, tMain::UNIQUEGAMEMODE_PARTYCLASSIC, "Classic", "Party",
         "Party - Classic"},
        {tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_LASTMANSTANDING, tMain::UNIQUEGAMEMODE_DANCELASTMANSTANDING,
         "Last Man Standing", "Dance", "Dance - Last Man Standing"},
        {tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_TUGOFWAR, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "Dance", "Dance"},
        {tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_KNOWYOURSONG, tMain::UNIQUEGAMEMODE_DANCEKNOWYOURSONG,
         "Know Your Song", "Dance", "Dance - Know Your Song"},
        // Group co-op wins over any root mode.
        {tMain::ROOTGAMEMODE_PLAY, tMain::SUBGAMEMODE_GROUPCOOP, tMain::UNIQUEGAMEMODE_DANCEGROUPCOOP, "Group Co-op",
         "Dance", "Dance - Group Co-op"},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_MIX, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "Karaoke", "Karaoke"},
        {tMain::ROOTGAMEMODE_REHEARSE, tMain::SUBGAMEMODE_CLASSIC, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "Rehearse",
         "Rehearse"},
        {tMain::ROOTGAMEMODE_PLAY, tMain::SUBGAMEMODE_MIX, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "Jukebox", "Jukebox"},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "", ""},
        {tMain::ROOTGAMEMODE_RECORDDANCE, tMain::SUBGAMEMODE_MIX, tMain::UNIQUEGAMEMODE_UNDEFINED, "", "", ""},
    };
    tMain& main = tMain::Get();
    for (const tModeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.root) + "/" + std::to_string(c.sub));
        main.SetRootGameMode(c.root);
        main.SetSubGameMode(c.sub);
        EXPECT_EQ(main.GetUniqueGameMode(), c.unique);
        EXPECT_EQ(m_pStore->GetInteger(tMain::DS_ROOTGAMEMODE), c.root);
        EXPECT_EQ(m_pStore->GetInteger(tMain::DS_SUBGAMEMODE), c.sub);
        EXPECT_EQ(m_pStore->GetInteger(tMain::DS_UNIQUEGAMEMODE), c.unique);
        EXPECT_EQ(Text(tMain::DS_SUBGAMEMODENAME), c.subName);
        EXPECT_EQ(Text(tMain::DS_ROOTGAMEMODENAME), c.rootName);
        EXPECT_EQ(Text(tMain::DS_UNIQUEGAMEMODENAME), c.combined);
    }
}

TEST_F(MainModesTest, TheRootModeAloneLeavesTheUniqueModeUntilTheSubModeIsSetAgain)
{
    tMain& main = tMain::Get();
    main.SetRootGameMode(tMain::ROOTGAMEMODE_PARTY);
    main.SetSubGameMode(tMain::SUBGAMEMODE_MIX);
    ASSERT_EQ(main.GetUniqueGameMode(), tMain::UNIQUEGAMEMODE_PARTYMIX);
    main.SetRootGameMode(tMain::ROOTGAMEMODE_DANCE);
    EXPECT_EQ(m_pStore->GetInteger(tMain::DS_ROOTGAMEMODE), tMain::ROOTGAMEMODE_DANCE);
    EXPECT_EQ(main.GetUniqueGameMode(), tMain::UNIQUEGAMEMODE_PARTYMIX);
    EXPECT_EQ(Text(tMain::DS_UNIQUEGAMEMODENAME), "Party - Mix");
    main.SetSubGameMode(tMain::SUBGAMEMODE_MIX);
    EXPECT_EQ(main.GetUniqueGameMode(), tMain::UNIQUEGAMEMODE_DANCEMIX);
    EXPECT_EQ(Text(tMain::DS_UNIQUEGAMEMODENAME), "Dance - Mix");
}

TEST_F(MainModesTest, RoundsSongAndCursorCount)
{
    tMain& main = tMain::Get();
    main.SetNumRounds(5);
    main.SetTeamWins(0, 3);
    main.SetTeamWins(1, 2);
    main.NextRound();
    main.StartRounds();
    EXPECT_EQ(main.GetRound(), 0);
    EXPECT_EQ(main.GetTeamWins(0), 0);
    EXPECT_EQ(main.GetTeamWins(1), 0);
    EXPECT_EQ(main.GetNumRounds(), 5);
    main.NextRound();
    main.NextRound();
    EXPECT_EQ(main.GetRound(), 2);

    main.SetSong(nullptr);
    EXPECT_EQ(main.GetSong(), nullptr);
    EXPECT_EQ(Text(tMain::DS_SONGTITLE), "");

    EXPECT_FALSE(main.IsCursorEnabled()) << "no cursor at start";
    main.RenableCursor();
    EXPECT_TRUE(main.IsCursorEnabled());
    main.DissableCursor();
    EXPECT_FALSE(main.IsCursorEnabled());
    // Enabling twice is reported, and the count goes on rising.
    main.RenableCursor();
    main.RenableCursor();
    EXPECT_TRUE(m_Asserts.Saw("Cursor enabled too many times!"));
    main.DissableCursor();
    EXPECT_TRUE(main.IsCursorEnabled());
    main.DissableCursor();
    EXPECT_FALSE(main.IsCursorEnabled());
}

TEST_F(MainModesTest, FocusShowsAControlsTextsAndLosingItTheScreensResetToolTip)
{
    tMain& main = tMain::Get();
    tMLScreen* pScreen = MakeScreen("Messages");
    tMLBaseControl* pButton = MakeControl("Button", pScreen->GetRoot());
    pButton->EnsureDataLargeEnough(8, 8, false, false);
    std::snprintf(pButton->GetText(), 8, "Sing");
    std::snprintf(pButton->GetSubText(), 8, "Songs");
    main.SetMessage(ACTION_GAINEDFOCUS, pButton, false);
    EXPECT_EQ(Text(tMain::DS_MESSAGE), "Songs");
    EXPECT_EQ(Text(tMain::DS_SUBMESSAGE), "Sing");
    // Other actions change nothing.
    main.SetMessage(ACTION_MAINACTION, nullptr, false);
    EXPECT_EQ(Text(tMain::DS_MESSAGE), "Songs");
    // Focus lost: the current screen's reset tool tip, looked up in the front-end table.
    pScreen->SetResetToolTip("Choose an option");
    tMLHistory::GoTo(pScreen, 0, nullptr, true);
    main.SetMessage(ACTION_LOSTFOCUS, pButton, false);
    EXPECT_EQ(Text(tMain::DS_MESSAGE), "Choose an option");
    EXPECT_EQ(Text(tMain::DS_SUBMESSAGE), "");
}

class ControllerColourTest : public MainModesTest
{
  protected:
    void SetUp() override
    {
        MainModesTest::SetUp();
        // Menu users 0 to 3 on input users 0 to 3, whose select action comes from ports 0 to 3: controllers 1 to 4.
        for (uint32_t n = 0; n < 4; ++n)
        {
            tZQInput::tMappingArray mapping{};
            mapping.m_Map[tZQInput::INDEX_SELECT].m_Port = static_cast<int32_t>(n);
            m_pInput->User(n).SetMapping(mapping);
            tMenuLib::Get().SetCurrentUser(n, n);
        }
        for (long controller = 1; controller <= 4; ++controller)
            tMain::Get().ControllerUse(controller, false);
    }
};

TEST_F(ControllerColourTest, ControllersAreNumberedByTheirMenuUsersSelectPort)
{
    tMain& main = tMain::Get();
    for (long user = 0; user < 4; ++user)
    {
        EXPECT_EQ(main.GetControllerNumber(user), user + 1);
        EXPECT_EQ(main.GetMenuLibUser(user + 1), user);
    }
    tMenuLib::Get().SetCurrentUser(2, -1);
    EXPECT_EQ(main.GetControllerNumber(2), 0) << "no input user";
    EXPECT_EQ(main.GetMenuLibUser(3), -1);
}

TEST_F(ControllerColourTest, ColoursGoRoundAndAReturningControllerGetsItsOwnBack)
{
    tMain& main = tMain::Get();
    // Whatever colour was handed out last, four controllers taking colours one after another get all four.
    unsigned seen = 0;
    for (long controller = 1; controller <= 4; ++controller)
    {
        main.ControllerUse(controller, true);
        const long colour = main.GetControllerColourID(controller);
        EXPECT_GE(colour, 1);
        EXPECT_LE(colour, 4);
        seen |= 1u << colour;
    }
    EXPECT_EQ(seen, 0x1Eu);
    const long second = main.GetControllerColourID(2);
    main.ControllerUse(2, false);
    EXPECT_EQ(main.GetControllerColourID(2), second) << "its last colour while it has none";
    main.ControllerUse(2, true);
    EXPECT_EQ(main.GetControllerColourID(2), second) << "nobody took it meanwhile";
    // Taking a colour twice changes nothing.
    main.ControllerUse(2, true);
    EXPECT_EQ(main.GetControllerColourID(2), second);
    EXPECT_EQ(main.GetControllerColourID(0), 0) << "no controller";
}

// A fifth colour is refused with a report; the search for a free colour would otherwise never end. Controller
// numbers outside 1 to 4 have no colour slot and change nothing.
TEST_F(ControllerColourTest, AFifthColourIsRefusedAndUnknownControllersChangeNothing)
{
    tMain& main = tMain::Get();
    for (long controller = 1; controller <= 4; ++controller)
        main.ControllerUse(controller, true);
    long colours[4];
    for (long controller = 1; controller <= 4; ++controller)
        colours[controller - 1] = main.GetControllerColourID(controller);
    for (long controller : {0L, 5L, 9L, -3L})
    {
        main.ControllerUse(controller, true);
        main.ControllerUse(controller, false);
    }
    for (long controller = 1; controller <= 4; ++controller)
        EXPECT_EQ(main.GetControllerColourID(controller), colours[controller - 1]);

    // Controller 4's colour cleared behind the colour bookkeeping's back: every colour is still in use.
    main.SetControllerColour(3, 0);
    main.ControllerUse(4, true);
    EXPECT_TRUE(m_Asserts.Saw("All colours used already you can't ask for a 5th controller to be active"));
    EXPECT_EQ(main.GetControllerColourID(4), colours[3]) << "no colour given; its last one stays";
}

TEST_F(MainModesTest, WithoutTheResultsStyleEveryColourIsWhite)
{
    EXPECT_EQ(tMain::GetColourFromStyle(1), 0xFFFFFFFFul);
    EXPECT_EQ(tMain::Get().GetControllerColour(0), 0xFFFFFFFFul);
}

// While the options do not allow cheats the name is a text no profile name can be; allowing them gives the
// development build its name.
TEST_F(MainModesTest, TheCheatNameIsAPlaceholderWhileCheatsAreNotAllowed)
{
    tScreenOptionsMain::ResetData(nullptr);
    const std::string name = tMain::GetCheatName();
    EXPECT_NE(name, "Kv3rPx9Dq");
    EXPECT_FALSE(name.empty());
    tScreenOptionsMain::SetAllowCheats(true);
    EXPECT_STREQ(tMain::GetCheatName(), "Kv3rPx9Dq");
    tScreenOptionsMain::ResetData(nullptr);
}
} // namespace
