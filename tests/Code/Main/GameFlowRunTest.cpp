// The development program's start of a game, run headless with an input script on the demo data: the title, the
// start press, the load of the save file, the auto-save notice and the main menu, on a fresh storage and on one
// holding a damaged save file, whose dialog is answered either way.
#include "tests/support/IntroFrames.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class tScratch : public tScratchFolder
{
  public:
    tScratch() : tScratchFolder("gameflow") {}
};

// The script's frames count from the end of the demo data's intro screens.
tRun RunGame(const tScratch& scratch, const std::string& script, int frames)
{
    return RunCommand(std::string(KARAOKE_DBG) + " --fast --frames " + std::to_string(frames) + " --data " +
                      KARAOKE_DATA + " --out " + scratch.Path() + "/out --input " +
                      scratch.Write("input.txt", AfterIntros(script)));
}

// The song pop-up is put on screen by start-up's last step, at a frame that depends on how fast the loading thread
// is; it is no step of the flow.
const std::string kPopUpOpened = "menus: screen 'songpopup' opened";

// The lines that start with one of the prefixes, in order, but for the pop-up's.
std::vector<std::string> Lines(const std::string& output, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size())
    {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        if (line != kPopUpOpened)
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

const std::vector<std::string> kFlow = {"menus: screen", "[SAVEGAME] Result from", "[SAVEGAME] Dialog",
                                        "[SAVEGAME] Load Completed", "[SAVEGAME] Now Idle"};

// A save file the save layer reads but the game refuses: the wrong size for the save.
void WriteDamagedSave(const tScratch& scratch)
{
    scratch.Write("out/save/KTRV", std::string(4000, '\x5a'));
    scratch.Write("out/save/banner.bin", std::string(64, '\x01'));
}
} // namespace

// A fresh storage: no file is found, which counts as a finished load with the game's defaults; the auto-save notice
// comes once, then the main menu.
TEST(GameFlowRun, AFreshStartGoesFromTheTitleByWayOfTheAutoSaveNoticeToTheMainMenu)
{
    tScratch scratch;
    const tRun run = RunGame(scratch, "0 0 connect\n100 0 hold A\n101 0 hold\n150 0 hold A\n151 0 hold\n", 190);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Lines(run.Output, kFlow),
              (std::vector<std::string>{"menus: screen 'background_home' opened",
                                        "menus: screen 'series_shared' opened",
                                        "menus: screen 'title_logo' opened", "menus: screen 'startmenu' opened",
                                        "[SAVEGAME] Result from GetSaveData() is 2.", "[SAVEGAME] Load Completed.",
                                        "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened"}))
        << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
}

// A damaged save file puts up the question; each answer closes it and the game goes on: the first without saving
// (the file stays, and there is no auto-save notice), the second by deleting the file and its banner, after which
// the load runs again, finds nothing and goes on as a first start.
TEST(GameFlowRun, ADamagedSaveFileIsAnsweredByPlayingWithoutSavingOrByDeletingIt)
{
    struct tCase
    {
        const char* what;
        const char* answer; // the script's lines that choose the button
        bool fileKept;
        std::vector<std::string> after; // the flow's lines after the dialog was opened
    };
    const tCase cases[] = {
        {"play without saving", "170 0 hold A\n171 0 hold\n", true,
         {"[SAVEGAME] Now Idle, Reset state back to LoadGameStart.", "[SAVEGAME] Result from GetSaveData() is 1.",
          "[SAVEGAME] Load Completed.", "menus: screen 'mainmenu' opened"}},
        {"delete the save file", "160 0 hold RIGHT\n161 0 hold\n170 0 hold A\n171 0 hold\n230 0 hold A\n231 0 hold\n",
         false,
         {"[SAVEGAME] Now Idle, Reset state back to LoadGameStart.", "[SAVEGAME] Result from GetSaveData() is 2.",
          "[SAVEGAME] Load Completed.", "menus: screen 'autosave_warning' opened",
          "menus: screen 'mainmenu' opened"}},
    };
    for (const tCase& c : cases)
    {
        tScratch scratch;
        WriteDamagedSave(scratch);
        const tRun run = RunGame(scratch, std::string("0 0 connect\n100 0 hold A\n101 0 hold\n") + c.answer, 270);
        EXPECT_EQ(run.ExitCode, 0) << c.what << run.Output;
        std::vector<std::string> expected = {
            "menus: screen 'background_home' opened", "menus: screen 'series_shared' opened",
                                        "menus: screen 'title_logo' opened", "menus: screen 'startmenu' opened",
            "[SAVEGAME] Result from GetSaveData() is 8.",
            "[SAVEGAME] Dialog: The save file is damaged and cannot be used. Play on without saving, or delete the "
            "save file and start again?",
            "menus: screen 'profile_confirmation' opened"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Lines(run.Output, kFlow), expected) << c.what << "\n" << run.Output;
        EXPECT_EQ(scratch.Exists("out/save/KTRV"), c.fileKept) << c.what;
        EXPECT_EQ(scratch.Exists("out/save/banner.bin"), c.fileKept) << c.what;
        EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << c.what << run.Output;
    }
}
