// The name-entry keyboard: lets a player type a profile name on the game's on-screen keyboard (OnScreenKeyboard.h),
// with the remote's pointer and buttons or, in a window, the computer's keyboard. Start-up requests the keyboard's
// screen ("Screens/keyboard.xml") and the keyboard is built once it has loaded; a screen opens it with an initial
// name (InitKeyboard), the main loop processes and draws it while it is open (ProcessKeyboard), and the screen reads
// the name (GetInputText) once it has closed. While it is open the menus take no input.
//
// Names are kept short enough for a menu button: at most 12 characters on the keyboard, never wider than "WWWWW" in
// the font of the profile button's style, and at most 16 characters and 48 bytes when handed back. The engine's text
// writes a literal '{' or '[' doubled; the keyboard shows and edits single ones, so names are halved on the way in
// and doubled on the way out.
//
// Main thread only.
#pragma once

#include "Code/Keyboard/OnScreenKeyboard.h"
#include "LoadingManager/LoadingManager.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>

class tKeyboardManager
{
  public:
    // Told by the keyboard of OK and cancel.
    class tEventObserver : public tOnScreenKeyboard::tObserver
    {
      public:
        void onOK() override;
        void onCancel() override;
    };

    static constexpr int32_t TEXT_SIZE = 64;
    // The longest text the bracket functions take.
    static constexpr int32_t BRACKET_BUFFER = 1203;
    // Characters the keyboard itself takes.
    static constexpr uint32_t KEYBOARD_CHARS = 12;
    // The layout of keys asked for: letters and digits, no line feed.
    static constexpr long DEFAULT_LAYOUT = 5;
    static constexpr const char* PROFILE_STYLE = "//menulib/main/mainmenu/profile_btn";

    static tKeyboardManager& Get() { return m_Singleton; }

    // Back to the state after construction (Initial: nothing built yet to destroy).
    void Reset(bool Initial);
    void SetLanguage(tZQSysLanguage Language) { m_Language = Language; }
    void SetLocality(tZQSysLocality Locality) { m_Locality = Locality; }

    // Requests the keyboard's screen (once); the keyboard is built when it has loaded.
    void LoadResourceFiles();
    // Builds the keyboard once its screen has loaded (does nothing before, or when it exists).
    void LoadKeyboardResources();
    bool BusyLoadingFiles() const;

    // Opens the keyboard with the name (engine text; null: empty) and blocks the menus' input. Without a keyboard
    // nothing happens.
    void InitKeyboard(const char* pName);
    void SetUserIndex(long UserIndex) { m_UserIndex = UserIndex; }
    void SetMaxVisibleChars(long Chars) { m_MaxVisibleChars = Chars; }
    void SetMaxBufferSize(long Bytes) { m_MaxBufferSize = Bytes; }
    // At most 63 characters are kept.
    void SetMaxWidthName(const char* pName);
    void ClearInputTextBuffer();
    void SetInputCancelled(bool bCancelled) { m_bInputCancelled = bCancelled; }
    bool InputCancelled() const { return m_bInputCancelled; }

    // Update, then Render: the main loop calls it while the keyboard is open.
    void ProcessKeyboard();
    bool IsClosed() const;
    // The name entered, as engine text (brackets doubled, at most the visible characters and the buffer size);
    // valid until the next call. *pbShorted is false.
    const char* GetInputText(bool* pbShorted);

    void OpenKb(const char* pName);
    void CloseKeyboard();
    void UpdateKeyboard();
    void RenderKeyboard();
    // Cuts the keyboard's text to what fits the width limit, and limits the typing to it.
    void CheckStringWidthAndSave();
    void ChangeLanguage();
    void ChangeConfigType(long Type);
    // True when, within its first 16 characters, the text ends having held only spaces.
    bool IsBlankOrAllSpaces() const;
    // Each "{{" and "[[" becomes one (a third starts a new pair); into a buffer shared by the calls.
    static const uint16_t* HalveOpeningBrackets(const uint16_t* pText);
    // Every '{' and '[' written twice; into a buffer shared by the calls.
    static const uint16_t* DoubleOpeningBrackets(const uint16_t* pText);

    tOnScreenKeyboard* GetOnScreenKeyboard() const { return m_pManager; }
    const uint16_t* GetUnicodeText() const { return m_KbUnicodeText; }
    bool GetWideScreen() const { return m_WideScreen; }
    long GetUserIndex() const { return m_UserIndex; }
    // The buttons given to the keyboard this frame.
    uint32_t GetTrigger() const { return m_Trigger; }
    uint32_t GetHold() const { return m_Hold; }
    uint32_t GetRelease() const { return m_Release; }

  private:
    tKeyboardManager();
    ~tKeyboardManager();
    tKeyboardManager(const tKeyboardManager&) = delete;
    tKeyboardManager& operator=(const tKeyboardManager&) = delete;

    static void OnScreenLoaded(tLMFileResult Result, tLMFile* pFile, void* pUser);
    // This frame's pointer and buttons of the user's cursor, given to the keyboard.
    void FeedPointer();

    bool m_bClosed;
    bool m_bInputCancelled;
    uint16_t m_KbUnicodeText[TEXT_SIZE];
    uint16_t m_awcInputBuffer[TEXT_SIZE];
    long m_MaxVisibleChars;
    long m_MaxBufferSize;
    char m_MaxWidthName[TEXT_SIZE];
    long m_Layout;
    bool m_WideScreen;
    uint32_t m_Release;
    uint32_t m_Trigger;
    uint32_t m_Hold;
    tOnScreenKeyboard* m_pManager;
    tOnScreenKeyboard::tSettings m_SaveData;
    tLMFile* m_pFileKbScreen;
    tEventObserver m_EventObserver;
    tZQSysLanguage m_Language;
    tZQSysLocality m_Locality;
    long m_UserIndex;
    bool m_bStyleReported; // the missing profile style is reported once an opening

    static tKeyboardManager m_Singleton;
    static signed char m_sCloseRequest; // -1 none, 1 OK, 0 cancel
};

tKeyboardManager* GetKeyboard();
