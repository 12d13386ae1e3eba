// The calibration message "//menulib/main/calibration": an overlay above the current screen with one of ten messages
// of the system-message table for the input user who calibrates a tracked controller. This game names no such user,
// so opening the screen hides it again at once; the game shell asks for the screen so that it shows no auto-save
// dialog while it is current.
#pragma once

#include <cstdint>

class tMLScreen;
class tMLDS;
class tCursor;

class tScreenCalibrate
{
  public:
    enum tCalibrateMessage : int32_t
    {
        CALIBRATE_MESSAGE_START = 0,
        CALIBRATE_MESSAGE_FAILED_NO_SPHERE,
        CALIBRATE_MESSAGE_FAILED_TOO_BRIGHT,
        CALIBRATE_MESSAGE_FAILED_MOTION,
        CALIBRATE_MESSAGE_BRIGHT,
        CALIBRATE_MESSAGE_MOTION,
        CALIBRATE_MESSAGE_SUCCESS,
        CALIBRATE_MESSAGE_PSEYE_NO_CONNECT,
        CALIBRATE_MESSAGE_PSEYE_SPHERE_NOT_VIS,
        CALIBRATE_MESSAGE_4CORNERS,
        CALIBRATE_MESSAGE_MAX,
    };

    static constexpr const char* SCREEN_NAME = "//menulib/main/calibration";
    static constexpr const char* DS_NAME = "//MenuLib/Main/calibration/ds";
    static constexpr int32_t VAR_SCREENVIS = 1;

    static long InitialiseDataStores();
    static long InitialiseEvents();

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tMLDS* GetDataStore() { return m_pDS; }
    static bool GetVisible() { return m_bVisible; }
    static long GetCalibrationUser() { return m_CalibrationZQUser; }
    static tCursor* GetCalibrationCursor() { return m_pCalibrationCursor; }
    static const char* GetMessageKey(tCalibrateMessage Message);

    static void SetCalibrationUser(long ZQUser) { m_CalibrationZQUser = ZQUser; }
    static void SetVisible(bool bVisible);
    static void SetWarning(bool Warning);
    static void SetButtonText() {}
    // Shows the message; when the overlay is hidden it is pushed above the current screen.
    static void DisplayMessage(tCalibrateMessage Message);
    static void Hide();

    static void* OnScreenOpen(tMLScreen* pScreen, long Param, void*, void*);
    static void* OnScreenClose(tMLScreen* pScreen, long Param, void*, void*);
    static void* OnGainFocus(tMLScreen*, long, void*, void*) { return nullptr; }
    static void* OnLoseFocus(tMLScreen*, long, void*, void*) { return nullptr; }
    static void* OnPostReadInput(tMLScreen*, long, void*, void*) { return nullptr; }

  private:
    static tMLScreen* m_pScreen;
    static tMLDS* m_pDS;
    static const char* const m_CalibrateMessage[CALIBRATE_MESSAGE_MAX];
    static long m_CalibrationZQUser;
    static bool m_bVisible;
    static bool m_bCalibrating, m_bCalibrated;
    static long m_Buttons;
    static long m_SuccessTimer;
    static long m_bOrigPauseState;
    static long m_CornersClicked;
    static bool m_bFourCornering;
    static bool m_bWarning;
    // The pointer of the calibrating user, hidden while the message is up.
    static tCursor* m_pCalibrationCursor;
};
