// The debug screen "//MenuLib/Main/Debug" of the development build: the front end of the dance editor. Its buttons
// pick a dance editor mode, or a song whose dance data is loaded; while a mode other than the editor's main menu
// runs, the editor draws itself over the screen, takes the controllers from the menus, and the screen's title names
// the mode. Entering the screen gives the game a fresh sing controller to debug with; leaving it backwards releases
// it. Everything but the title waits for a dance editor, which only a developer's session creates.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tSong;
enum tAction : int32_t;

class tScreenDebug
{
  public:
    class tScreenDebugDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_TITLE = MLDS_ID("Tite");
        static constexpr int32_t VAR_DEBUG = MLDS_ID("Debu");
        static constexpr int32_t VAR_MODE = MLDS_ID("Mode");
        explicit tScreenDebugDS(const char* pName);
        ~tScreenDebugDS() override;
        void SetIndex(long, tMLTableR*) override {}
        long GetNumIndices(long) override { return 4; }
    };

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/Debug";
    static constexpr const char* DS_NAME = "//Menulib/Main/Debug/DebugDS";
    // The select parameters that open the song selection.
    static constexpr long OPTION_LOAD_SONG = 7;
    static constexpr long OPTION_RECORD_SONG = 1;

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // The title of a dance editor mode, or null for a mode without one.
    static const char* TitleOf(long Mode);

    static void SelectDebug(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectSongedFn(tSong* pSong);
    static void SelectSongForRecordFn(tSong* pSong);

    static void* ScreenDebugPreFrame(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenDebugPostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenDebugUpdate(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenDebugLeave(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenDebugGainFocus(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenDebugDS* GetDataStore() { return m_pScreenDebugDS; }

  private:
    static tMLScreen* m_pScreen;
    static tScreenDebugDS* m_pScreenDebugDS;
};
