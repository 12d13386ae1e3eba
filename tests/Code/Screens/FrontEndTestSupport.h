// The fixture of the front end's screen tests: the whole screen set of data/Screens loaded once for the program as
// start-up loads it (stores and functions, layouts, events) with the English tables and a catalogue of two single
// songs; the menu tests' input manager and clock stand in for the controllers and the time, and the game's own save
// system holds the profiles.
#pragma once

#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenStartMenu.h"
#include "Code/Screens/Screens.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLLayout.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GameTextTables.h"
#include "tests/support/TempDataRoot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class tFrontEndTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        ASSERT_NE(tMain::Get().GetMainText(), nullptr);
        ScreenServices_Reset();
        LoadScreensOnce();
        Screens_InitialiseGlobalEventHandlers();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tScreenStartMenu::ResetState();
        for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
            for (tSaveSystem::tProfileType type : {tSaveSystem::PROFILE_PLAYER, tSaveSystem::PROFILE_GROUP})
                GetSaveData()->GetProfile(type, i)->Clear();
        g_MenuTestTime = 100000;
    }

    void TearDown() override
    {
        // The reset of the menus releases the tables' rows: no screen may keep one highlighted.
        tMenuLib& lib = tMenuLib::Get();
        for (long i = 0; i < lib.GetNumScreens(); ++i)
            if (tMLScreen* pScreen = lib.GetScreen(i))
                pScreen->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
        tMenuLibTest::TearDown();
    }

    static std::string ReadSource(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Set by a program that draws the screens: the menus' font is there for the screen set to load.
    static inline bool s_bWithFont = false;

    void LoadScreensOnce()
    {
        static bool s_bLoaded = false;
        if (s_bLoaded)
            return;
        s_bLoaded = true;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KARAOKE_DATA) + "/Screens"))
            m_Root.Write("Screens/" + entry.path().filename().string(), ReadSource(entry.path().string()));
        m_Root.Write("GUI/hud.ast", ReadSource(std::string(KARAOKE_DATA) + "/GUI/hud.ast"));
        if (s_bWithFont)
            for (const char* pFile : {"Corvane/def_font.fnt", "Corvane/def_font.ast", "Models/trophy_materials.ast",
                                      "Models/trophy.ast"})
                m_Root.Write(pFile, ReadSource(std::string(KARAOKE_DATA) + "/" + pFile));
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        MLBuiltIn_CreateFunctions();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tLMCustomLoadParams params{};
        tMain::LMInitialisePreLoad(params);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetGroup("MenuLib");
        tMLScreen* pMain = tMLScreen::Find("main", true);
        ASSERT_NE(pMain, nullptr);
        pMain->Load(false);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tMain::Get().InitialisePostLoad();
        // Songs of groups 1 to 3 for the career's first rounds; the random entry leads the list.
        for (const char* pName : {"Alpha", "Beta", "Gamma"})
            m_Root.Write(std::string("songs/") + pName + ".sgv",
                         tSgvBuilder::File({{"Verse 1", 0, 600}}, tSgvBuilder::FourMixPairs()));
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Shuffle,Various,00:00,Shuffle,0,0,0,0\n"
                                       "Alpha Song,Someone,03:45,Alpha,7,0,0,1\n"
                                       "Beta Song,Nobody,02:30,Beta,49,0,0,2\n"
                                       "Gamma Song,Anyone,02:10,Gamma,12,0,0,3\n");
        tMain::LMSongs(params);
        ASSERT_NE(tMain::Get().GetSongs(), nullptr);
        Screens_RegisterStartScreenEvents(tScreenStartMenu::GetScreen());
        m_Asserts.Clear();
    }

    void Frame(uint32_t held0 = 0)
    {
        m_pInput->User(0).Hold(held0);
        g_MenuTestTime += 17;
        tMenuLib::Get().Update(17.0f);
    }
    void Tap(uint32_t buttons)
    {
        Frame(buttons);
        Frame(0);
    }
    void GoTo(const char* pName)
    {
        tMenuLib::Get().GoTo(pName, 0, false);
        Frame();
    }
    // Asset names are kept in lower case.
    static std::string Current()
    {
        tMLScreen* p = tMLHistory::GetCurrentScreen();
        return p != nullptr ? p->GetName() : "none";
    }
    static tMLBaseControl* Control(const std::string& path)
    {
        tMLBaseControl* p = tMLBaseControl::Find(path.c_str(), false);
        if (p != nullptr)
            p->DecRef();
        return p;
    }
    // Runs a control's select function as the menus do when it is chosen.
    static void Choose(const std::string& path, tAction action = ACTION_MAINACTION, long user = 0)
    {
        tMLBaseControl* p = Control(path);
        ASSERT_NE(p, nullptr) << path;
        ASSERT_NE(p->GetSelectFn(), nullptr) << path;
        p->GetSelectFn()->Call(p, nullptr, action, user);
    }
    static tProfile* Profile(tSaveSystem::tProfileType type, long index)
    {
        return GetSaveData()->GetProfile(type, index);
    }
    static tProfile* MakeProfile(tSaveSystem::tProfileType type, long index, const char* pName)
    {
        tProfile* p = Profile(type, index);
        p->Clear();
        p->SetActive(true);
        p->SetName(pName);
        return p;
    }

    tTempDataRoot m_Root;
};
