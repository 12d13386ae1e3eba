// The release build's start-of-game flow after a storage device has been changed while the game is played, stepped as
// the frame swaps step it over temporary storage folders: a save file on the new device (here a damaged one) is
// loaded and judged before the auto-save notice; once the notice has been shown, the player is asked whether to
// overwrite the file or to play on without saving; a device whose measurement or load fails leaves the flow asking or
// going on, never waiting with nothing up.
#include "Code/Main/SolmarGame.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/support/SaveFolder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr const char* kDialog = "//MenuLib/main/profile_confirmation/";

class GameFlowRelease : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        static_assert(ZQ_LATER == 1, "the release flavour");
        tFrontEndTest::SetUp();
        m_pFlow = tSolmarGame::Get();
        m_pSave = GetSaveData();
    }
    void TearDown() override
    {
        m_pFlow->Reset();
        // A case whose device failed leaves the program's saving held back for the file it could not read; a load
        // that finds no file lets it go, as in the game, so that the next case starts with saving free.
        RunUntilIdle();
        {
            tSaveFolder none;
            m_pSave->SetSavingEnabled(true, 0);
            m_pSave->TriggerAutoload();
            RunUntilIdle();
            EXPECT_FALSE(m_pSave->IsSavingHeld());
        }
        m_pSave->SetSavingEnabled(false, -1);
        NANDHost_Reset();
        tFrontEndTest::TearDown();
    }

    // One frame: the menus, the flow's step at the frame swap, the save utility's poll and the storage's work.
    void Step()
    {
        Frame();
        tGame::Poll(nullptr, m_pFlow);
        m_pSave->Poll();
        NANDHost_WaitIdle();
        if (m_States.empty() || m_States.back() != m_pFlow->GetState())
            m_States.push_back(m_pFlow->GetState());
    }
    void StepUntil(const std::string& screen, int frames = 200)
    {
        for (int i = 0; i < frames && Current() != screen; ++i)
            Step();
    }
    // The save utility's work alone, at least one step of it.
    static void RunUntilIdle()
    {
        int polls = 0;
        do
        {
            GetSaveData()->Poll();
            NANDHost_WaitIdle();
        } while (GetSaveData()->Busy() && ++polls < 500);
    }
    // At least one frame, then as many as the save utility's work takes.
    void StepWhileBusy()
    {
        int frames = 0;
        do
            Step();
        while (m_pSave->Busy() && ++frames < 500);
    }

    // A save file and its banner as the game writes them, with one byte of the data changed: the game measures
    // it as a save file and refuses its contents as damaged when it loads it.
    struct tSaveFiles
    {
        std::string File, Banner;
        void PutInto(const tSaveFolder& Folder) const
        {
            Folder.Put("KTRV", File);
            Folder.Put("banner.bin", Banner);
        }
    };
    static tSaveFiles DamagedSaveFile()
    {
        tSaveFolder other;
        GetSaveData()->SetSavingEnabled(false, -1);
        GetSaveData()->SetSavingEnabled(true, 0);
        // The save goes to the device that the free-space check finds.
        GetSaveData()->TriggerFreespace();
        RunUntilIdle();
        GetSaveData()->TriggerAutosave(true);
        RunUntilIdle();
        EXPECT_EQ(GetSaveData()->GetResult(), tSaveUtil::RES_Success);
        tSaveFiles files{other.Get("KTRV"), other.Get("banner.bin")};
        EXPECT_GT(files.File.size(), 200u);
        files.File[files.File.size() / 2] ^= 0x5A;
        return files;
    }

    // The game played on the main menu with saving on, the auto-save notice shown or not, and the storage of
    // `folder` (which its caller has made) the current one.
    void PlayOnTheMainMenu(bool NoticeShown)
    {
        m_pFlow->Reset();
        m_pFlow->Initialise();
        // Off first: saving on takes the save layer's resources afresh for this storage.
        m_pSave->SetSavingEnabled(false, -1);
        m_pSave->SetSavingEnabled(true, 0);
        if (NoticeShown)
        {
            m_pFlow->ShowAutoSaveDialog();
            m_pFlow->SetIsAutoSaveWarningCompleted(true);
        }
        m_pFlow->SetState(tGame::MainGameScreens);
        GoTo(tScreenMainMenu::SCREEN_NAME);
        StepWhileBusy();
        Profile(tSaveSystem::PROFILE_PLAYER, 0)->Clear();
        m_States.clear();
    }

    tSolmarGame* m_pFlow = nullptr;
    tSaveSystem* m_pSave = nullptr;
    std::vector<tGame::tState> m_States;
};

// Before any auto-save notice, the new device's file is loaded and judged as the first load was: the flow waits in
// LoadGameInProcess, and only LoadGameCompleted, having judged the file damaged, asks about it; deleting it runs the
// load again, which finds nothing, and only then comes the notice. A device without a file changes nothing.
TEST_F(GameFlowRelease, AChangedDeviceHoldingASaveFileIsLoadedAndJudgedBeforeTheAutoSaveNotice)
{
    const tSaveFiles saved = DamagedSaveFile();
    {
        tSaveFolder empty;
        PlayOnTheMainMenu(false);
        m_pFlow->StorageDeviceChanged();
        StepWhileBusy();
        Step();
        EXPECT_EQ(m_pFlow->GetChangingDeviceState(), tGame::ChangingDeviceStateIdle);
        EXPECT_EQ(m_States, std::vector<tGame::tState>{tGame::MainGameScreens}) << "nothing to load";
        EXPECT_EQ(Current(), "mainmenu");
        EXPECT_EQ(tGame::m_Error, 0);
    }
    tSaveFolder storage;
    saved.PutInto(storage);
    PlayOnTheMainMenu(false);
    m_pFlow->StorageDeviceChanged();
    Step();
    EXPECT_EQ(m_pFlow->GetChangingDeviceState(), tGame::WaitingForExistingSize);
    StepWhileBusy();
    Step();
    EXPECT_EQ(m_pFlow->GetState(), tGame::LoadGameInProcess) << "the measured file's load started";
    EXPECT_EQ(Current(), "mainmenu") << "nothing asked before the load has been judged";
    StepUntil("profile_confirmation");
    ASSERT_EQ(Current(), "profile_confirmation");
    EXPECT_EQ(std::string(tScreenYesNoDialog::GetGeneralText()).rfind("The save file is damaged", 0), 0u)
        << tScreenYesNoDialog::GetGeneralText();
    EXPECT_EQ(m_States,
              (std::vector<tGame::tState>{tGame::MainGameScreens, tGame::LoadGameInProcess, tGame::LoadGameCompleted}));
    Choose(std::string(kDialog) + "BtnNo");
    StepUntil("autosave_warning");
    ASSERT_EQ(Current(), "autosave_warning");
    EXPECT_FALSE(storage.Exists("KTRV")) << "deleted";
    EXPECT_EQ(m_States,
              (std::vector<tGame::tState>{tGame::MainGameScreens, tGame::LoadGameInProcess, tGame::LoadGameCompleted,
                                          tGame::LoadGameStart, tGame::LoadGameInProcess, tGame::LoadGameCompleted,
                                          tGame::AutoSaveDialogShow, tGame::AutoSaveDialogInProcess}));
    EXPECT_EQ(m_pFlow->GetChangingDeviceState(), tGame::ChangingDeviceStateIdle);
    m_pFlow->SetIsAutoSaveWarningCompleted(true);
    StepUntil("mainmenu");
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(m_pFlow->GetState(), tGame::MainGameScreens);
    EXPECT_EQ(tGame::m_Error, 0);
}

// Once the notice has been shown, a file on the new device is not loaded over the game in progress: the player is
// asked. Overwrite keeps saving on and the next save writes the game over the file; playing on without saving runs
// the load again with saving off and leaves the file alone. Either way the question closes on the main menu.
TEST_F(GameFlowRelease, AfterTheNoticeTheOverwriteQuestionIsAskedAndEachAnswerGoesOn)
{
    const tSaveFiles saved = DamagedSaveFile();
    const std::string& file = saved.File;
    const struct
    {
        const char* button;
        bool saving;
    } cases[] = {{"BtnYes", true}, {"BtnNo", false}};
    for (const auto& c : cases)
    {
        tSaveFolder storage;
        saved.PutInto(storage);
        PlayOnTheMainMenu(true);
        MakeProfile(tSaveSystem::PROFILE_PLAYER, 0, "Rigel");
        m_States.clear();
        m_pFlow->StorageDeviceChanged();
        StepUntil("profile_confirmation", 50);
        ASSERT_EQ(Current(), "profile_confirmation") << c.button;
        EXPECT_EQ(m_pFlow->GetState(), tGame::ConfirmOverwrite) << c.button;
        EXPECT_EQ(std::string(tScreenYesNoDialog::GetGeneralText()).rfind("The storage you chose holds a save file", 0),
                  0u)
            << tScreenYesNoDialog::GetGeneralText();
        EXPECT_STREQ(tScreenYesNoDialog::GetButtonText(0), "Overwrite");
        EXPECT_STREQ(tScreenYesNoDialog::GetButtonText(1), "Play without saving");
        EXPECT_FALSE(m_pFlow->IsConfirmOverwriteMessageCompleted());
        // The question waits for its answer.
        for (int i = 0; i < 10; ++i)
            Step();
        EXPECT_EQ(Current(), "profile_confirmation") << c.button;
        EXPECT_STREQ(Profile(tSaveSystem::PROFILE_PLAYER, 0)->GetName(), "Rigel") << "nothing loaded over the game";
        EXPECT_EQ(std::find(m_States.begin(), m_States.end(), tGame::LoadGameInProcess), m_States.end());

        Choose(std::string(kDialog) + c.button);
        EXPECT_TRUE(m_pFlow->IsConfirmOverwriteMessageCompleted()) << c.button;
        for (int i = 0; i < 30; ++i)
            Step();
        EXPECT_EQ(Current(), "mainmenu") << c.button;
        EXPECT_EQ(m_pFlow->GetState(), tGame::MainGameScreens) << c.button;
        EXPECT_EQ(tGame::m_Error, 0) << c.button;
        EXPECT_EQ(m_pSave->IsSavingEnabled(), c.saving) << c.button;
        EXPECT_STREQ(Profile(tSaveSystem::PROFILE_PLAYER, 0)->GetName(), "Rigel") << c.button;
        m_pSave->TriggerAutosave(true);
        RunUntilIdle();
        EXPECT_EQ(storage.Get("KTRV") != file, c.saving) << c.button << ": overwritten only when asked to";
    }
}

// Faults of the new device: a file that may not be opened is reported by the game's watch as a storage that cannot
// be reached, and the game plays on without saving; a size that cannot be read is a fatal storage result, which asks
// nothing and loads nothing; a file whose read fails counts as a finished load with the game's defaults, as at the
// first load, with saving held. None leaves the flow waiting with nothing up, or a device change half done.
TEST_F(GameFlowRelease, AChangedDeviceThatFailsIsAskedAboutOrGoesOn)
{
    const tSaveFiles saved = DamagedSaveFile();
    const struct
    {
        const char* what;
        tNANDHostCall call;
        int32_t result;
        const char* question; // the start of the question's text, or null for none
        bool loaded;          // the file's load was started and judged
        bool saving;          // saving is on afterwards
    } cases[] = {
        {"a file that may not be opened", NANDHOST_OPEN, NAND_RESULT_ACCESS, "The storage cannot be reached", false,
         false},
        {"a size that cannot be read", NANDHOST_LENGTH, NAND_RESULT_ECC_CRIT, nullptr, false, true},
        {"a file that cannot be read", NANDHOST_READ, NAND_RESULT_CORRUPT, nullptr, true, false},
    };
    for (const auto& c : cases)
    {
        tSaveFolder storage;
        saved.PutInto(storage);
        PlayOnTheMainMenu(false);
        NANDHost_InjectFault(c.call, c.result, -1, "KTRV");
        m_pFlow->StorageDeviceChanged();
        for (int i = 0; i < 300 && Current() != "profile_confirmation"; ++i)
            Step();
        EXPECT_EQ(m_pFlow->GetChangingDeviceState(), tGame::ChangingDeviceStateIdle) << c.what;
        if (c.question != nullptr)
        {
            ASSERT_EQ(Current(), "profile_confirmation") << c.what;
            EXPECT_EQ(std::string(tScreenYesNoDialog::GetGeneralText()).rfind(c.question, 0), 0u)
                << c.what << ": " << tScreenYesNoDialog::GetGeneralText();
            EXPECT_EQ(tGame::m_Error, 1) << c.what;
            const bool oneButton = std::string(tScreenYesNoDialog::GetButtonText(1)).empty();
            Choose(std::string(kDialog) + (oneButton ? "BtnOnly" : "BtnYes"));
            for (int i = 0; i < 20; ++i)
                Step();
        }
        const bool judged = std::find(m_States.begin(), m_States.end(), tGame::LoadGameCompleted) != m_States.end();
        EXPECT_EQ(judged, c.loaded) << c.what;
        EXPECT_EQ(Current(), "mainmenu") << c.what;
        EXPECT_EQ(m_pFlow->GetState(), tGame::MainGameScreens) << c.what;
        EXPECT_EQ(tGame::m_Error, 0) << c.what;
        EXPECT_EQ(m_pSave->IsSavingEnabled(), c.saving) << c.what;
        EXPECT_TRUE(storage.Get("KTRV") == saved.File) << c.what << ": left alone";
        NANDHost_Reset();
    }
}
} // namespace
