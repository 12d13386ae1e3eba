// The profile chooser on its layout: the rows (the new-profile row, the ranks by the current song's best score,
// the two columns), choosing, the high-score table, and renaming, creating and deleting profiles through the
// name-entry keyboard and the yes/no question, each of which asks for a forced save.
#include "Code/Keyboard/KeyboardManager.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenProfile.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "LoadingManager/LoadingManager.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"

#include <string>
#include <vector>

namespace
{
using tSP = tScreenProfile;
using tProfileDS = tScreenProfile::tScreenProfileSelectDS;
constexpr uint32_t PROFILE_BACK = tZQInput::ACTION_BACK;
// Open takes a list of profile slots that may not be chosen. Minus one fills an unused entry, so
// this list leaves all rows open.
const long kNoAvoid[tSP::NUM_AVOID] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Open takes a plain function pointer, which can't carry a test's own state, so Chosen records
// here. The list outlives a test, hence the clear in SetUp.
std::vector<long> g_Chosen;

// Opens the player profile chooser over the main menu and drives it through its data store, its
// row select functions and the keyboard manager. The song, the save switch and the keyboard are
// global, so SetUp and TearDown put back what a test may have changed.
class ProfileTest : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        tFrontEndTest::SetUp();
        g_Chosen.clear();
        tMain::Get().SetSong(nullptr);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        GetSaveData()->SetSavingEnabled(true, 0);
        // Drops a save request left from before, so that a later true can come from the test's own
        // steps alone.
        ConsumeForcedSave();
        // The chooser opens on top of this screen, which is where back from a high-score table
        // must land.
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        tKeyboardManager::Get().SetInputCancelled(false);
        GetSaveData()->SetSavingEnabled(false, -1);
        tMain::Get().SetSong(nullptr);
        tFrontEndTest::TearDown();
    }
    // Reads the pending flag first and then lets the save system deal with it. In the other order
    // the answer would be lost; without the second step one request would be counted again by the
    // next call.
    static bool ConsumeForcedSave()
    {
        const bool forced = GetSaveData()->IsForcedSavePending();
        GetSaveData()->CheckForPendingSave(true);
        return forced;
    }
    static tProfileDS& DS() { return *tSP::GetDataStore(); }
    static void Chosen(long Index) { g_Chosen.push_back(Index); }
    // A failed assertion here returns from this helper, not from the test that called it. The
    // frame after Open lets the screen change happen before the current screen is checked.
    void OpenPlayers(void (*pFn)(long) = Chosen, bool HighScores = false, const long* pAvoid = kNoAvoid)
    {
        tSP::Open(tSaveSystem::PROFILE_PLAYER, 0, pAvoid, pFn, false, HighScores);
        Frame();
        ASSERT_EQ(Current(), "profile");
    }
    // What row Row of the table shows: its name and rank text.
    static std::string Row(long Row)
    {
        // The data store answers for one row at a time, the one set here, and stays on it after
        // the call. A test may therefore read more variables of the same row directly afterwards.
        // The number is a table row, not a profile slot.
        DS().SetIndex(Row, nullptr);
        return std::string(DS().GetString(tProfileDS::VAR_NAME)) + " " + DS().GetString(tProfileDS::VAR_POSITIONSTRING);
    }
    static std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (long i = 0; i < DS().m_NumProfiles; ++i)
            rows.push_back(Row(i));
        return rows;
    }
    static void SetScore(long Index, long Score)
    {
        // The 7 is the ID of the song at index 1, which the rank test makes current and checks
        // before it sets scores. Index is the profile's slot, and the score goes under the
        // difficulty set at the time of the call.
        Profile(tSaveSystem::PROFILE_PLAYER, Index)->SetScoreAndPercent(7, false, tMain::Get().GetDifficulty(), Score,
                                                                       50);
    }
    // The keyboard, built once as start-up builds it.
    void BuildKeyboard()
    {
        for (const char* pFile : {"Screens/common.xml", "Screens/keyboard.xml"})
            m_Root.Write(pFile, ReadSource(std::string(KARAOKE_DATA) + "/" + pFile));
        // The loading manager and the keyboard outlive a test, so a later call finds them and must
        // not build them again.
        if (tLoadingManager::Get() == nullptr)
        {
            tLoadingManager::Init();
            tLoadingManager::Get()->Initialise(false);
        }
        tKeyboardManager& kb = tKeyboardManager::Get();
        if (kb.GetOnScreenKeyboard() != nullptr)
            return;
        kb.LoadResourceFiles();
        // Loading moves on with each update. The limit of 100 turns a load that never ends into a
        // test failure instead of a hang.
        for (int i = 0; i < 100 && kb.BusyLoadingFiles(); ++i)
            tLoadingManager::Get()->Update();
        tLoadingManager::Get()->Update();
        kb.LoadKeyboardResources();
    }
    // The player types a name and confirms it; the keyboard closes on the next frame.
    void Type(const std::u16string& Name)
    {
        tKeyboardManager& kb = tKeyboardManager::Get();
        ASSERT_FALSE(kb.IsClosed());
        kb.GetOnScreenKeyboard()->SetText(reinterpret_cast<const uint16_t*>(Name.c_str()));
        // The observer is a temporary that is gone after this statement, so its answer has to
        // reach the manager through shared state. UpdateKeyboard then acts on it and closes the
        // keyboard, and the frame that follows lets the profile screen take the name.
        tKeyboardManager::tEventObserver().onOK();
        kb.UpdateKeyboard();
        ASSERT_TRUE(kb.IsClosed());
        Frame();
    }
    // Runs the row's select function as the menus do for table row Row.
    static void Select(long Row, tAction Action = ACTION_MAINACTION)
    {
        // The named control serves to find the table: its parent holds the rows as children.
        // Children without a row value, with another row or without a select function are passed
        // over. The function is called directly, so a row's disabled state is not looked at here.
        tMLBaseControl* pTemplate = Control("//menulib/main/profile/ProfileRow");
        ASSERT_NE(pTemplate, nullptr);
        tMLBaseControl* pTable = pTemplate->GetParent();
        ASSERT_NE(pTable, nullptr);
        for (tMLBaseControl* p = pTable->GetChild(); p != nullptr; p = p->GetNext())
        {
            int32_t row = -1;
            if (p->GetRowValue(&row) && row == Row && p->GetSelectFn() != nullptr)
            {
                p->GetSelectFn()->Call(p, nullptr, Action, 0);
                return;
            }
        }
        FAIL() << "no table row " << Row;
    }
};

TEST_F(ProfileTest, RanksFollowTheSongsBestScoresWithTiesSharedAndNoRankForNothing)
{
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 0, "Dora");
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 3, "ann");
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 5, "Bob");
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 6, "Cleo");
    // Without a current song: by name, ignoring case, and no ranks.
    OpenPlayers();
    // The list runs across the two columns while the order runs down them. Sorted, the names are
    // ann, Bob, Cleo, Dora: ann and Bob fill the first column at 0 and 2, Cleo and Dora the second
    // at 1 and 3.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ann -", "Cleo -", "Bob -", "Dora -", "New profile -"}))
        << "down the first column first, the new profile's row last";

    tMain::Get().SetSong(tMain::Get().GetSongs()->GetSong(1));
    ASSERT_EQ(tMain::Get().GetSong()->GetID(), 7);
    struct tCase
    {
        long Scores[4]; // Dora, ann, Bob, Cleo
        std::vector<std::string> Rows;
    };
    // In the first case Dora and ann share 500 and both rank 1st, with ann ahead by name. Bob's
    // 300 is then 3rd, not 2nd, and Cleo's zero gets no rank. Down the columns that reads ann,
    // Dora, then Bob, Cleo.
    const tCase cases[] = {
        {{500, 500, 300, 0}, {"ann 1st", "Bob 3rd", "Dora 1st", "Cleo -", "New profile -"}},
        {{100, 200, 300, 400}, {"Cleo 1st", "ann 3rd", "Bob 2nd", "Dora 4th", "New profile -"}},
        {{0, 0, 0, 0}, {"ann -", "Cleo -", "Bob -", "Dora -", "New profile -"}},
        {{50, 0, 50, 50}, {"Bob 1st", "Dora 1st", "Cleo 1st", "ann -", "New profile -"}},
    };
    for (const tCase& c : cases)
    {
        // These slots stand in the order of the scores: Dora, ann, Bob, Cleo. All four are written
        // in each case, and a lower score must replace a higher one, as the case of zeros after
        // 400 shows.
        const long indices[4] = {0, 3, 5, 6};
        for (int i = 0; i < 4; ++i)
            SetScore(indices[i], c.Scores[i]);
        OpenPlayers();
        EXPECT_EQ(Rows(), c.Rows) << c.Scores[0] << " " << c.Scores[1] << " " << c.Scores[2] << " " << c.Scores[3];
    }
}

TEST_F(ProfileTest, TheNewProfileRowTakesTheFirstFreeSlotAndNeverShowsWithTenOrInAHighScoreTable)
{
    // Nine profiles leave slot 4 as the one gap, so the table has ten rows and its last row stands
    // for slot 4.
    for (long i = 0; i < 10; ++i)
        if (i != 4)
            MakeProfile(tSaveSystem::PROFILE_PLAYER, i, ("P" + std::to_string(i)).c_str());
    OpenPlayers();
    ASSERT_EQ(DS().m_NumProfiles, 10);
    EXPECT_EQ(DS().m_ProfileIndex[9], 4);
    EXPECT_EQ(tSP::GetLastProfileIndex(), 4);
    EXPECT_EQ(Row(9), "New profile -");
    // Still reads row 9, which the Row call above selected.
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_PROFILENUM), 0);
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_SCORE), -1);

    OpenPlayers(nullptr, true);
    EXPECT_EQ(DS().m_NumProfiles, 9) << "a high-score table offers no new profile";
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_HISCORETABLE), 1);

    MakeProfile(tSaveSystem::PROFILE_PLAYER, 4, "P4");
    OpenPlayers();
    EXPECT_EQ(DS().m_NumProfiles, 10);
    // The count is ten both with nine profiles plus the new row and with ten profiles, so the
    // names have to tell the two apart.
    for (long r = 0; r < 10; ++r)
        EXPECT_NE(Row(r), "New profile -");
}

TEST_F(ProfileTest, RenamingAndDeletingNeedSixRows)
{
    for (long rows = 4; rows <= 6; ++rows)
    {
        // Empties all ten slots, so that each pass has exactly rows - 1 profiles; the new-profile
        // row makes up the count. Six rows thus mean five profiles.
        for (long i = 0; i < 10; ++i)
            Profile(tSaveSystem::PROFILE_PLAYER, i)->Clear();
        for (long i = 0; i < rows - 1; ++i)
            MakeProfile(tSaveSystem::PROFILE_PLAYER, i, ("P" + std::to_string(i)).c_str());
        OpenPlayers();
        ASSERT_EQ(DS().m_NumProfiles, rows);
        const int32_t disabled = rows < 6 ? 1 : 0;
        EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_DELETEDISABLED), disabled) << rows;
        EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_RENAMEDISABLED), disabled) << rows;
        // Gives the buttons a frame to take over the flags from the data store before the control
        // itself is checked.
        Frame();
        tMLBaseControl* pDelete = Control("//menulib/main/profile/BtnDelete");
        ASSERT_NE(pDelete, nullptr);
        EXPECT_EQ(pDelete->GetDisabled(), disabled != 0) << rows;
    }
}

TEST_F(ProfileTest, ChoosingHandsTheProfileIndexOverAndAvoidedRowsAreDisabled)
{
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 2, "Ann");
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 7, "Ben");
    // The list holds slots, not rows: 7 is Ben's slot, and by name he sits in row 1.
    const long avoid[tSP::NUM_AVOID] = {7, -1, -1, -1, -1, -1, -1, -1};
    OpenPlayers(Chosen, false, avoid);
    EXPECT_FALSE(DS().m_Dissabled[0]);
    EXPECT_TRUE(DS().m_Dissabled[1]) << "Ben is avoided";
    Select(0);
    // Row 0 is Ann, and the callback gets her slot 2 rather than the row number. Back later
    // reports -1 through the same callback.
    EXPECT_EQ(g_Chosen, std::vector<long>{2});
    Choose("//menulib/main/profile/BtnProfileBack");
    EXPECT_EQ(g_Chosen, (std::vector<long>{2, -1})) << "back tells the caller";
}

TEST_F(ProfileTest, AHighScoreTableIsOnlyLookedAtAndBackLeavesIt)
{
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 1, "Ann");
    tMain::Get().SetSong(tMain::Get().GetSongs()->GetSong(1));
    OpenPlayers(nullptr, true);
    EXPECT_STREQ(DS().GetString(tProfileDS::VAR_SCREENTITLE), "High scores");
    // This flag is shared by all controls, so it is cleared before the focus action that should
    // set it and again afterwards.
    tMLBaseControl::SetIgnoreAcceptHighlight(false);
    Select(0, ACTION_PREGAINFOCUS);
    EXPECT_TRUE(tMLBaseControl::GetIgnoreAcceptHighlight()) << "the rows refuse the highlight's accept";
    tMLBaseControl::SetIgnoreAcceptHighlight(false);
    Select(0, ACTION_GAINEDFOCUS);
    EXPECT_STREQ(DS().GetString(tProfileDS::VAR_MESSAGE), "Show the scores of Ann");
    Select(0, ACTION_LOSTFOCUS);
    EXPECT_STREQ(DS().GetString(tProfileDS::VAR_MESSAGE), "");
    // With no callback given, the main action on a row must leave the screen as it is.
    Select(0);
    EXPECT_EQ(Current(), "profile");
    Choose("//menulib/main/profile/BtnProfileBack");
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
}

TEST_F(ProfileTest, RenamingCreatingAndDeletingEachForceASave)
{
    BuildKeyboard();
    ASSERT_NE(tKeyboardManager::Get().GetOnScreenKeyboard(), nullptr);
    // Five profiles and the new row make six rows, the least at which renaming and deleting are
    // enabled.
    for (long i = 0; i < 5; ++i)
        MakeProfile(tSaveSystem::PROFILE_PLAYER, i, ("P" + std::to_string(i)).c_str());
    OpenPlayers();
    ASSERT_EQ(DS().m_NumProfiles, 6);

    // Rename: the mode, then the row; the keyboard opens on the name.
    DS().SetInteger(tProfileDS::VAR_EDITINGMODE, tSP::EDIT_RENAME);
    Choose("//menulib/main/profile/BtnRename");
    EXPECT_STREQ(DS().GetString(tProfileDS::VAR_EDITMESSAGE), "Choose the profile to rename");
    // In the rename mode a row opens the keyboard instead of reporting a choice. The mode falls
    // back to plain selecting at once, while the name is still being typed.
    Select(0);
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_KEYBOARDOPEN), 1);
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_EDITINGMODE), tSP::EDIT_SELECT);
    // Remembers the slot before typing, because rows are sorted by name and a new name can move
    // the profile to another row.
    const long renamed = DS().m_ProfileIndex[0];
    Type(u"Zed");
    EXPECT_STREQ(Profile(tSaveSystem::PROFILE_PLAYER, renamed)->GetName(), "Zed");
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_KEYBOARDOPEN), 0);
    EXPECT_TRUE(ConsumeForcedSave());

    // Create: the new profile's row opens the keyboard on an empty name; the free slot becomes the profile.
    const long newRow = DS().m_NumProfiles - 1;
    // Slots 0 to 4 are taken, so the new row stands for slot 5.
    ASSERT_EQ(DS().m_ProfileIndex[newRow], 5);
    Select(newRow);
    ASSERT_EQ(DS().GetInteger(tProfileDS::VAR_KEYBOARDOPEN), 1);
    Type(u"Nia");
    EXPECT_TRUE(Profile(tSaveSystem::PROFILE_PLAYER, 5)->IsActive());
    EXPECT_STREQ(Profile(tSaveSystem::PROFILE_PLAYER, 5)->GetName(), "Nia");
    EXPECT_EQ(DS().m_NumProfiles, 7);
    EXPECT_TRUE(ConsumeForcedSave());
    EXPECT_TRUE(g_Chosen.empty()) << "making a profile chooses nothing";

    // Delete: "no" keeps it and saves nothing; "yes" clears it.
    DS().SetInteger(tProfileDS::VAR_EDITINGMODE, tSP::EDIT_DELETE);
    Select(1);
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    // Taken while the question is open, since after a deletion row 1 can belong to another
    // profile.
    const long deleted = DS().m_ProfileIndex[1];
    EXPECT_STREQ(tScreenYesNoDialog::GetTitleText(), Profile(tSaveSystem::PROFILE_PLAYER, deleted)->GetName());
    Choose("//MenuLib/Main/profile_confirmation/BtnNo");
    Frame();
    EXPECT_EQ(Current(), "profile");
    EXPECT_TRUE(Profile(tSaveSystem::PROFILE_PLAYER, deleted)->IsActive());
    EXPECT_FALSE(ConsumeForcedSave());
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_EDITINGMODE), tSP::EDIT_SELECT);
    // "No" has also ended the delete mode, so it must be set again; otherwise the next Select
    // would choose the profile.
    DS().SetInteger(tProfileDS::VAR_EDITINGMODE, tSP::EDIT_DELETE);
    Select(1);
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    Choose("//MenuLib/Main/profile_confirmation/BtnYes");
    Frame();
    EXPECT_EQ(Current(), "profile");
    EXPECT_FALSE(Profile(tSaveSystem::PROFILE_PLAYER, deleted)->IsActive());
    EXPECT_EQ(DS().m_NumProfiles, 6) << "five profiles and the new one's row";
    EXPECT_TRUE(ConsumeForcedSave());
}

TEST_F(ProfileTest, AnEmptyOrCancelledNameChangesNothing)
{
    BuildKeyboard();
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 0, "Ann");
    OpenPlayers();
    // With one profile, row 1 is the new-profile row and slot 1 the free slot that must stay
    // inactive.
    Select(1);
    ASSERT_EQ(DS().GetInteger(tProfileDS::VAR_KEYBOARDOPEN), 1);
    // Cancels in the same order as Type confirms: the observer's answer, the manager's update,
    // then a frame for the screen.
    tKeyboardManager::tEventObserver().onCancel();
    tKeyboardManager::Get().UpdateKeyboard();
    Frame();
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_KEYBOARDOPEN), 0);
    EXPECT_EQ(DS().m_EditingProfile, -1);
    EXPECT_FALSE(Profile(tSaveSystem::PROFILE_PLAYER, 1)->IsActive());
    EXPECT_FALSE(ConsumeForcedSave());
}

TEST_F(ProfileTest, BackInTheRenameModeLeavesTheModeAndStays)
{
    for (long i = 0; i < 6; ++i)
        MakeProfile(tSaveSystem::PROFILE_PLAYER, i, ("P" + std::to_string(i)).c_str());
    OpenPlayers();
    DS().SetInteger(tProfileDS::VAR_EDITINGMODE, tSP::EDIT_RENAME);
    Choose("//menulib/main/profile/BtnRename");
    // Back is used up by leaving the mode, so the caller gets no -1. The second frame would let a
    // screen change show, which makes the check that the chooser stays open meaningful.
    Frame(PROFILE_BACK);
    Frame();
    EXPECT_EQ(Current(), "profile");
    EXPECT_EQ(DS().GetInteger(tProfileDS::VAR_EDITINGMODE), tSP::EDIT_SELECT);
    EXPECT_STREQ(DS().GetString(tProfileDS::VAR_EDITMESSAGE), "");
    EXPECT_TRUE(g_Chosen.empty());
}
} // namespace
