// The menu library's in-place text editor. Keys come from on-screen key buttons ("//MenuLib/FKey") or the
// keyboard read by the screen-event function "//MenuLib/FReadKeyboardInput"; an input mode limits entry to an IP
// address. In this program no control ever becomes the edited control (names are entered through the console's
// software keyboard), so the editor receives keys and ignores them; opening, closing and updating it do nothing.
#pragma once

#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLBaseControl;
class tMLScreen;

class tMLKeyboard
{
  public:
    enum tInputMode : int32_t
    {
        INPUT_TEXT = 0,
        INPUT_IPADDRESS = 1,
    };

    // Once, from the menu manager's start-up: caret texts and timer, the read-input function, the default list of
    // characters that may be typed.
    static void Initialise();
    // The read-input event function: blinks the caret and hands a typed character on.
    static void* FNReadInput(tMLScreen* pScreen, long Param, void* p1, void* p2, void* pData);
    // The select function of an on-screen key: its select parameter is the key.
    static void Key(tMLBaseControl* pControl, tMLBaseControl* pOther, tAction Action, long User, void* pData);
    // Applies one key to the edited text; without an edited control the key is ignored.
    static void Unicode(long Key);
    static long CaretNameLength();
    static void Open() {}
    // Nothing is torn down; the flags only record how the edit ended.
    static void Close(bool bCancelled)
    {
        m_bClosed = true;
        m_bCancelled = bCancelled;
    }
    static void UpdateKeyboard() {}

    // The text could still become an IP address as more is typed.
    static bool PotentiallyValidIPAddress(const char* pText);
    // Four numbers from 0 to 255 separated by three dots.
    static bool ValidIPAddress(const char* pText);

    static tMLBaseControl* GetEditing() { return m_pEditing; }
    static const char* GetCaretName() { return m_CaretName; }
    static long GetCursorTimer() { return m_CursorTimer; }
    static void SetInputMode(tInputMode Mode) { m_InputMode = Mode; }
    static tInputMode GetInputMode() { return m_InputMode; }
    static const uint16_t* GetValidateList() { return m_pValidateList; }

  private:
    // Nothing in the program makes a control the edited control; the editing tests do, through this fixture.
    friend struct tMLKeyboardTestAccess;

    // The caret token inside the edited text, or null when the text has none where m_pCursor says.
    static char* FindCaret(char* pText);
    // Writes before + caret + after into the edited text and puts m_pCursor at the caret; false when it would not
    // fit the text's buffer (the text is left as it was).
    static bool WriteEdited(char* pText, const char* pBefore, size_t BeforeLength, const char* pAfter);
    static bool InValidateList(long Key);
    // The width limit of the edited text in pixels (1000000 when there is none).
    static float MaximumWidth(long MaximumLength);
    static float TextWidth(const char* pText);
    // Enter and escape in IP mode: before + after in the 256-character work buffers; false, with a report naming
    // the buffer, when it does not fit.
    static bool JoinForIP(char (&Final)[256], const char* pBefore, size_t BeforeLength, const char* pAfter);

    static tMLBaseControl* m_pEditing;
    static char* m_pCursor;
    static char m_Caret[2][32];
    static const char* m_CaretName;
    static bool m_bCursorToggle;
    static int32_t m_CursorTimer;
    static int32_t m_MaximumWidthPixels;
    static tInputMode m_InputMode;
    static char m_SaveText[256];
    static bool m_bClosed;
    static bool m_bCancelled;
    static bool m_DeleteAllOnFirstPress;
    static const uint16_t* m_pValidateList;
};
