// The game's on-screen keyboard: a menu-library screen of keys ("Screens/keyboard.xml") that the keyboard manager
// (KeyboardManager.h) opens for a name. It is driven from outside once a frame, like a platform's text entry: the
// pointer (in the keyboard's own coordinates) with the remote's buttons, and the characters typed on the computer's
// keyboard (Platform/TextInput/HostKeyboard.h, with --window); Calc runs one frame of it and Draw draws it. A key
// under the pointer is highlighted; the control pad moves the highlight to the nearest key in its direction; A
// presses the highlighted key, B deletes the last character, PLUS confirms. Typing adds characters, Return confirms,
// Backspace deletes, Escape cancels. OK and cancel are reported to the observer.
//
// Keys are the layout's controls named "key_...": a key's select parameter is the character it types (letters as
// capitals, shown and typed in the case the shift key sets), or one of the KEY_ codes below. A key that types a
// character is labelled with it; the others keep their layout's text. The control named "KbText" shows the text with
// a caret.
//
// The pointer coordinates are those of a layout 600 units wide and 456 high over the frame, centred, x to the right and
// y up (1100 units wide in a 16:9 picture). They are turned back into the 640 by 480 screen with the frame's size.
//
// Main thread only.
#pragma once

#include <cstdint>

class tMLBaseControl;
class tMLScreen;

class tOnScreenKeyboard
{
  public:
    enum tState : int32_t
    {
        STATE_CLOSED = 0,
        STATE_OPEN = 2,
    };
    // The remote's buttons as the keyboard reads them.
    enum : uint32_t
    {
        BUTTON_LEFT = 0x0001,
        BUTTON_RIGHT = 0x0002,
        BUTTON_DOWN = 0x0004,
        BUTTON_UP = 0x0008,
        BUTTON_PLUS = 0x0010,
        BUTTON_2 = 0x0100,
        BUTTON_1 = 0x0200,
        BUTTON_B = 0x0400,
        BUTTON_A = 0x0800,
        BUTTON_MINUS = 0x1000,
        BUTTON_HOME = 0x8000,
    };
    // Keys that do something other than type.
    enum : int32_t
    {
        KEY_SHIFT = 1,
        KEY_DELETE = 2,
        KEY_CANCEL = 3,
        KEY_OK = 4,
    };
    enum tLanguage : int32_t
    {
        JP = 0,
        USA = 1,
        UK = 2,
        FR = 3,
        DE = 4,
        IT = 5,
        SP = 6,
        NL = 7,
    };
    enum tDestination : int32_t
    {
        DST_JP = 0,
        DST_US = 1,
        DST_EU = 2,
    };
    // The keyboard's settings, kept by its user between openings.
    struct tSettings
    {
        uint8_t Revision;
        uint8_t Type;
        uint8_t Dictionary;
        uint8_t Prediction;
        uint8_t SignPage;
        bool UpperCase; // the shift key's state
        uint8_t InputMode;
        bool QwertyAbc;
        bool NumLockOff;
        uint8_t AbcInputMode;
        uint8_t OtherInputMode;
    };
    // Told of OK and cancel (from Calc).
    class tObserver
    {
      public:
        virtual ~tObserver() = default;
        virtual void onOK() = 0;
        virtual void onCancel() = 0;
    };

    static constexpr int32_t MAX_TEXT = 64; // characters with the terminator
    static constexpr int32_t MAX_KEYS = 80;
    // The layout's pointer space: half its width (4:3 and 16:9) and half its height.
    static constexpr float HALF_WIDTH_4_3 = 300.0f;
    static constexpr float HALF_WIDTH_16_9 = 550.0f;
    static constexpr float HALF_HEIGHT = 228.0f;

    // Over a loaded keyboard screen (kept, not owned); IsValid says whether it has its text field and keys.
    tOnScreenKeyboard(tMLScreen* pScreen, tObserver* pObserver);
    tOnScreenKeyboard(const tOnScreenKeyboard&) = delete;
    tOnScreenKeyboard& operator=(const tOnScreenKeyboard&) = delete;
    bool IsValid() const { return m_pTextField != nullptr && m_NumKeys > 0; }

    void SetLanguage(tLanguage Language) { m_Language = Language; }
    tLanguage GetLanguage() const { return m_Language; }
    void SetDestination(tDestination Destination) { m_Destination = Destination; }
    tDestination GetDestination() const { return m_Destination; }
    // The arrangement of keys asked for (only the one keyboard exists).
    void SetConfig(long Config) { m_Config = Config; }
    long GetConfig() const { return m_Config; }
    // At most Chars characters (1 to 63): a longer text is cut, and typing stops there.
    void LimitStringLength(uint32_t Chars);
    uint32_t GetStringLimit() const { return m_Limit; }
    // One row of text only.
    void LimitRowNum(uint32_t Rows) { m_Rows = Rows; }
    void SetSecretInputMode(bool bSecret) { m_bSecret = bSecret; }

    // The settings: SetSettings takes a record, StoreSettings brings the record up to date with the keyboard,
    // GetSettings returns it, ReflectSettings applies it.
    void SetSettings(const tSettings& Settings) { m_Settings = Settings; }
    void StoreSettings() { m_Settings.UpperCase = m_bUpperCase; }
    const tSettings& GetSettings() const { return m_Settings; }
    void ReflectSettings();

    tState GetState() const { return m_State; }
    // Opens a closed keyboard, closes an open one.
    void ChangeState();

    // The text (UTF-16, zero-terminated), cut to the limit.
    void SetText(const uint16_t* pText);
    const uint16_t* GetText() const { return m_Text; }

    // This frame's pointer and buttons: the pointer far outside (or not a number) when there is none.
    void UpdatePointer(float X, float Y, uint32_t Trigger, uint32_t Hold, uint32_t Release);
    // Takes what was typed on the computer's keyboard since the last frame.
    void UpdateHostKeyboard();
    // One frame: the input given since the last one is applied.
    void Calc();
    // Lays the keyboard out and draws it, when open.
    void Draw();

    // The screen and the frame's size in pixels for the pointer's conversion (640 x 480, 4:3 until told).
    void SetFrame(float Width, float Height, bool bWideScreen);
    // The pointer given in the keyboard's space, on the 640 x 480 screen.
    void PointerToScreen(float X, float Y, float* pScreenX, float* pScreenY) const;

    tMLBaseControl* GetHighlighted() const { return m_pHighlighted; }
    // The key that types or does Code; null when there is none.
    tMLBaseControl* FindKey(int32_t Code) const;
    bool GetUpperCase() const { return m_bUpperCase; }
    tMLScreen* GetScreen() const { return m_pScreen; }

  private:
    // The keys and the text field under the control, in the layout's order.
    void Collect(tMLBaseControl* pControl);
    void Press(tMLBaseControl* pKey);
    void Type(uint16_t c);
    void DeleteLast();
    void Move(int32_t DirX, int32_t DirY);
    void SetHighlight(tMLBaseControl* pKey);
    tMLBaseControl* KeyAt(float ScreenX, float ScreenY) const;
    void ShowText();
    void ShowCase();
    int32_t Length() const;

    tMLScreen* m_pScreen;
    tObserver* m_pObserver;
    tMLBaseControl* m_pTextField = nullptr;
    tMLBaseControl* m_pKeys[MAX_KEYS] = {};
    int32_t m_NumKeys = 0;
    tMLBaseControl* m_pHighlighted = nullptr;
    tMLBaseControl* m_pPressed = nullptr;
    tState m_State = STATE_CLOSED;
    tLanguage m_Language = UK;
    tDestination m_Destination = DST_EU;
    long m_Config = 0;
    uint32_t m_Limit = MAX_TEXT - 1;
    uint32_t m_Rows = 1;
    bool m_bSecret = false;
    bool m_bUpperCase = true;
    tSettings m_Settings = {};
    uint16_t m_Text[MAX_TEXT] = {};
    // The input of the frame, applied by the next Calc.
    float m_PointerX = 0.0f, m_PointerY = 0.0f;
    bool m_bPointer = false;
    float m_LastPointerX = -1.0f, m_LastPointerY = -1.0f;
    uint32_t m_Trigger = 0, m_Hold = 0, m_Release = 0;
    uint16_t m_Typed[MAX_TEXT] = {};
    int32_t m_NumTyped = 0;
    bool m_bTextChanged = true;
    float m_FrameWidth = 640.0f, m_FrameHeight = 480.0f;
    bool m_bWideScreen = false;
};
