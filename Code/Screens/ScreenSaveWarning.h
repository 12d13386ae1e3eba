// The auto-save warning "//MenuLib/Main/autosave_warning", which the start-of-game flow shows to tell the player that
// the game saves by itself: its button stays disabled while the save utility or the keyboard's files are busy, and
// the player's confirmation closes it and is reported to the flow. And the notification screen
// "//menulib/main/notification", which only needs finding.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenSaveWarning
{
  public:
    class tSaveWarningDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_BUTTONFLAG = MLDS_ID("Flag");
        static constexpr int32_t VAR_WARNBOXTOGGLE = MLDS_ID("Wtgl");
        static constexpr int32_t VAR_SHOWTEXT = MLDS_ID("STex");
        static constexpr int32_t VAR_SHOWSCREEN = MLDS_ID("SScr");

        explicit tSaveWarningDS(const char* pName);
        ~tSaveWarningDS() override;
        void SetIndex(long, tMLTableR*) override {}
        long GetNumIndices(long) override { return 0; }

        void ShowText(bool Show);
        void HideWarningFrame(bool Show);
    };

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/autosave_warning";

    static long InitialisePreLoad();
    static long InitialisePostLoad();
    static tSaveWarningDS* GetDataStore() { return m_pSaveWarningDS; }

    static void CloseAutoSaveWarning(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void* SaveWarningGainFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* SaveWarningUpdate(tMLScreen* pScreen, long Param, void*, void*);
    // Returns -1: once the player goes on, the warning is not gone back to.
    static void* SaveWarningLoseFocus(tMLScreen* pScreen, long Param, void*, void*);

  private:
    static tSaveWarningDS* m_pSaveWarningDS;
};

class tScreenNotification
{
  public:
    static constexpr const char* SCREEN_NAME = "//menulib/main/notification";

    static long InitialisePostLoad();
    static tMLScreen* GetScreen() { return m_pScreen; }

  private:
    static tMLScreen* m_pScreen;
};
