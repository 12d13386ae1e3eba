// The name-entry keyboard over the demo data's keyboard screen and font, driven as the game drives it: the menu
// user's pointer and remote buttons (the menu tests' input and cursor), or the computer's keyboard, each frame
// through ProcessKeyboard on the headless device. Names typed key by key are cut to what fits the profile button;
// OK, cancel and blank names; brackets halved on the way in and doubled on the way out; the menus' input held while
// the keyboard is open; the pointer's coordinates in 4:3 and 16:9; and a golden frame of the keyboard (a PNG of
// tests/fixtures/keyboard that has been looked at).
#include "tests/ZQLib/MenuLib/MLControlTestSupport.h"
#include "tests/ZQLib/MenuLib/MLTestCursor.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include "Code/Keyboard/KeyboardManager.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "Platform/TextInput/HostKeyboard.h"
#include "ZQFont/ZQFont.h"
#include "ZQText/ZQFontEncode.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using tCtrl = tMLBaseControl;
constexpr uint32_t kLEFT = 0x1, kRIGHT = 0x2, kUP = 0x4, kDOWN = 0x8, kA = 0x10, kB = 0x20, kHOME = 0x100;
constexpr uint32_t kONE = 0x40, kTWO = 0x80, kMINUS = 0x1000, kPLUS = 0x2000;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::u16string U16(const uint16_t* p)
{
    std::u16string s;
    for (; p != nullptr && *p != 0; ++p)
        s += static_cast<char16_t>(*p);
    return s;
}

class KeyboardTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        for (const char* file : {"Screens/common.xml", "Screens/keyboard.xml", "Corvane/def_font.fnt",
                                 "Corvane/def_font.ast"})
        {
            const std::string bytes = ReadFile(std::string(ZQ_DATA_DIR) + "/" + file);
            ASSERT_FALSE(bytes.empty()) << file;
            m_Root.Write(file, bytes);
        }
        MLBuiltIn_CreateFunctions();
        // The menus' font, as the main screen loads it at start-up (its glyph pages are bitmaps).
        tWIIBitmap::Initialise();
        ZQFont_Initialise(2048);
        tMLStyle::SetNumFonts(2, 1);
        ASSERT_TRUE(tMLStyle::LoadFont(0, 0, "Corvane/def_font", 1.0f, 1.0f, 0.0f));
        tZQAsset::FlushFinaliseList();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        if (m_bProfileStyle)
        {
            // The profile button's style, whose font measures names.
            tZQAssetPool::CreateGroup("//menulib/main/mainmenu", true);
            m_pProfile = new tMLStyle("profile_btn", "", true, 1, 60);
            m_pProfile->IncRef();
            tZQAssetPool::SetGroup(m_pGroup);
        }
        if (tLoadingManager::Get() == nullptr)
        {
            tLoadingManager::Init();
            tLoadingManager::Get()->Initialise(false);
        }
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        AimMenuCameraAsTheGame();
        tMenuLib::Get().SetCursor(0, &m_Cursor);
        m_pInput->User(0).ReadInput()->m_ValidCursorRead = true;

        tKeyboardManager& kb = tKeyboardManager::Get();
        kb.Reset(false);
        kb.ClearInputTextBuffer();
        EXPECT_TRUE(kb.IsClosed()) << "no keyboard before its screen has loaded";
        kb.LoadResourceFiles();
        for (int i = 0; i < 100 && kb.BusyLoadingFiles(); ++i)
            tLoadingManager::Get()->Update();
        tLoadingManager::Get()->Update();
        ASSERT_NE(kb.GetOnScreenKeyboard(), nullptr) << "built once its screen arrived";
        m_pKb = kb.GetOnScreenKeyboard();
    }
    void TearDown() override
    {
        tKeyboardManager::Get().Reset(false);
        HostKeyboard_Listen(false);
        tMenuLib::Get().SetCursor(0, nullptr);
        RestoreMenuVirtualWidth();
        tMenuLib::Get().Reset();
        tLoadingManager::Get()->FileCacheFlush();
        if (m_pProfile != nullptr)
            m_pProfile->Release();
        DropAssetGroup("//menulib/main/mainmenu");
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        ReleaseControls();
        tMLBaseControl::SetClipZone(nullptr);
        MSScreenHost_SetWideScreen(false, true);
        zq2dtest::StopScreen();
        tControlTest::TearDown();
    }

    // One frame of the game: user 0 holds Buttons, the menus update and poll their input, the keyboard runs; drawn,
    // it draws over a cleared frame (the frames that are not looked at skip the drawing, which costs most).
    void Frame(uint32_t Buttons = 0, bool bDraw = false)
    {
        m_pInput->User(0).Hold(Buttons);
        g_MenuTestTime += 16;
        tMenuLib::Get().Update(16.0f);
        tMenuLib::Get().PollInput();
        tKeyboardManager& kb = tKeyboardManager::Get();
        if (bDraw)
        {
            tZQ2DBox screen;
            ZQ2D_GetScreenRect(&screen);
            ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            if (!kb.IsClosed())
                kb.ProcessKeyboard();
        }
        else if (!kb.IsClosed())
            kb.UpdateKeyboard();
        tCtrl::EndFrame();
    }
    // A press and a release of the buttons.
    void Tap(uint32_t Buttons)
    {
        Frame(Buttons);
        Frame(0);
    }
    // The pointer on a key, then A: the key is pressed.
    void PointAndPress(tCtrl* pKey)
    {
        ASSERT_NE(pKey, nullptr);
        m_Cursor.MoveTo(static_cast<float>(pKey->GetCentreX()), static_cast<float>(pKey->GetCentreY()));
        Frame(0);
        Tap(kA);
    }
    // Types the text key by key with the pointer, pressing the shift key whenever a letter's case differs.
    void TypeWithPointer(const std::string& Text)
    {
        for (char c : Text)
        {
            int32_t code = static_cast<unsigned char>(c);
            if (c >= 'a' && c <= 'z')
                code = c - 'a' + 'A';
            if (code >= 'A' && code <= 'Z' && (c >= 'A' && c <= 'Z') != m_pKb->GetUpperCase())
                PointAndPress(m_pKb->FindKey(tOnScreenKeyboard::KEY_SHIFT));
            PointAndPress(m_pKb->FindKey(code));
        }
    }
    // Opens the keyboard with an initial name (engine text).
    void Open(const char* pName)
    {
        tKeyboardManager::Get().InitKeyboard(pName);
        ASSERT_FALSE(tKeyboardManager::Get().IsClosed());
        Frame(0);
    }
    static std::string Result()
    {
        bool shorted = true;
        const std::string text = tKeyboardManager::Get().GetInputText(&shorted);
        EXPECT_FALSE(shorted);
        return text;
    }
    // The width of an engine text in the profile button's font.
    float Width(const std::string& Text) const
    {
        const zqfontstyle style = *m_pProfile->GetZQFontStyle(MLSTATE_NORMAL, 0, 0xFFFFFFFF, 0.0f);
        return ZQFont_GetWidth(&style, Text.c_str(), nullptr);
    }

    tTempDataRoot m_Root;
    tTestCursor m_Cursor;
    tMLStyle* m_pProfile = nullptr;
    bool m_bProfileStyle = true;
    tOnScreenKeyboard* m_pKb = nullptr;
};

TEST_F(KeyboardTest, AName16CharactersLongIsCutToWhatFitsTheProfileButton)
{
    struct tCase
    {
        const char* pTyped;
        bool bCut; // narrower names stop at the keyboard's 12 characters, wider ones at the width of "WWWWW"
    } const cases[] = {{"iiiiiiiiiiiiiiii", false}, {"Maximilian Brown", true}};

    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pTyped);
        Open("");
        TypeWithPointer(c.pTyped);
        PointAndPress(m_pKb->FindKey(tOnScreenKeyboard::KEY_OK));
        ASSERT_TRUE(tKeyboardManager::Get().IsClosed());
        EXPECT_FALSE(tKeyboardManager::Get().InputCancelled());
        const std::string typed = c.pTyped;
        const std::string name = Result();
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(typed.compare(0, name.size(), name), 0) << "the name is the start of what was typed: " << name;
        EXPECT_LE(name.size(), 12u);
        if (!c.bCut)
            EXPECT_EQ(name, typed.substr(0, 12)) << "12 narrow characters are taken";
        else
        {
            EXPECT_LT(name.size(), 12u) << name;
            EXPECT_LE(Width(name), Width("WWWWW"));
            EXPECT_GT(Width(typed.substr(0, name.size() + 1)), Width("WWWWW")) << "one more would not fit: " << name;
        }
    }
}

TEST_F(KeyboardTest, OKCancelAndABlankNameAndTheComputersKeyboard)
{
    // Cancel keeps nothing of what was typed.
    Open("Ava");
    TypeWithPointer("n");
    PointAndPress(m_pKb->FindKey(tOnScreenKeyboard::KEY_CANCEL));
    EXPECT_TRUE(tKeyboardManager::Get().IsClosed());
    EXPECT_TRUE(tKeyboardManager::Get().InputCancelled());
    EXPECT_EQ(Result(), "");

    // The pad: B deletes, PLUS confirms.
    Open("Zoey");
    Tap(kB);
    Tap(kPLUS);
    EXPECT_TRUE(tKeyboardManager::Get().IsClosed());
    EXPECT_FALSE(tKeyboardManager::Get().InputCancelled());
    EXPECT_EQ(Result(), "Zoe");

    // Only spaces count as cancelled.
    Open("");
    PointAndPress(m_pKb->FindKey(' '));
    PointAndPress(m_pKb->FindKey(' '));
    PointAndPress(m_pKb->FindKey(tOnScreenKeyboard::KEY_OK));
    EXPECT_TRUE(tKeyboardManager::Get().InputCancelled());

    // Typed on the computer: Backspace deletes, Return confirms; Escape cancels.
    Open("");
    for (uint16_t c : {uint16_t('K'), uint16_t('i'), uint16_t('m'), uint16_t('x'), uint16_t(HOSTKEY_BACKSPACE),
                       uint16_t('{'), uint16_t(HOSTKEY_ENTER), uint16_t('q')})
        HostKeyboard_Push(c);
    Frame(0);
    Frame(0);
    EXPECT_TRUE(tKeyboardManager::Get().IsClosed());
    EXPECT_FALSE(tKeyboardManager::Get().InputCancelled());
    EXPECT_EQ(Result(), "Kim{{") << "nothing after Return";
    EXPECT_FALSE(HostKeyboard_IsListening()) << "the computer's keyboard is a keyboard again once closed";
    Open("Ann");
    HostKeyboard_Push(HOSTKEY_ESCAPE);
    Frame(0);
    Frame(0);
    EXPECT_TRUE(tKeyboardManager::Get().IsClosed());
    EXPECT_TRUE(tKeyboardManager::Get().InputCancelled());
}

TEST_F(KeyboardTest, BracketsAreSingleOnTheKeyboardAndDoubledInTheName)
{
    Open("{{ab[[c");
    EXPECT_EQ(U16(m_pKb->GetText()), u"{ab[c");
    TypeWithPointer("[{");
    EXPECT_EQ(U16(m_pKb->GetText()), u"{ab[c[{");
    Tap(kPLUS);
    EXPECT_EQ(Result(), "{{ab[[c[[{{");

    // A doubled bracket is one character and never split from its double: cut to 3 visible characters, or to what
    // fits 5 bytes with the terminator.
    tKeyboardManager::Get().SetMaxVisibleChars(3);
    EXPECT_EQ(Result(), "{{ab");
    tKeyboardManager::Get().SetMaxVisibleChars(16);
    tKeyboardManager::Get().SetMaxBufferSize(5);
    EXPECT_EQ(Result(), "{{ab");
    tKeyboardManager::Get().SetMaxBufferSize(4);
    EXPECT_EQ(Result(), "{{a");
}

TEST(KeyboardBrackets, DoublingAndHalving)
{
    struct tCase
    {
        std::u16string In, Halved, Doubled;
    } const cases[] = {
        {u"abc", u"abc", u"abc"},
        {u"{{a", u"{a", u"{{{{a"},
        {u"{{{", u"{{", u"{{{{{{"}, // a third starts a new pair
        {u"[[x{{", u"[x{", u"[[[[x{{{{"},
        {u"{[", u"{[", u"{{[["},   // only equal brackets pair
        {u"a]}", u"a]}", u"a]}"}, // closing brackets are plain
        {u"", u"", u""},
    };
    for (const tCase& c : cases)
    {
        const std::vector<uint16_t> in(c.In.begin(), c.In.end() + 1);
        EXPECT_EQ(U16(tKeyboardManager::HalveOpeningBrackets(in.data())), c.Halved);
        EXPECT_EQ(U16(tKeyboardManager::DoubleOpeningBrackets(in.data())), c.Doubled);
    }
    // Long texts are kept to the buffer, a bracket never without its double.
    std::vector<uint16_t> many(2000, '{');
    many.push_back(0);
    EXPECT_EQ(U16(tKeyboardManager::DoubleOpeningBrackets(many.data())).size(), 1202u);
    EXPECT_EQ(U16(tKeyboardManager::HalveOpeningBrackets(many.data())).size(), 1000u);
}

TEST_F(KeyboardTest, TheMenusTakeNoInputWhileTheKeyboardIsOpenAndAfterUntilLetGo)
{
    EXPECT_FALSE(tMenuLib::Get().GetIgnoreInput());
    Open("Mia");
    EXPECT_TRUE(tMenuLib::Get().GetIgnoreInput());
    // PLUS pressed: the keyboard takes it in the next frame, while it is still held, and closes.
    Frame(kPLUS);
    Frame(kPLUS);
    EXPECT_TRUE(tKeyboardManager::Get().IsClosed());
    Frame(kPLUS);
    EXPECT_TRUE(tMenuLib::Get().GetIgnoreInput()) << "still held";
    Frame(0);
    EXPECT_FALSE(tMenuLib::Get().GetIgnoreInput());
}

TEST_F(KeyboardTest, OneButtonAFrameInTheirOrderAndEverythingLetGoWhenNobodyPoints)
{
    Open("");
    struct tCase
    {
        uint32_t Held;
        uint32_t Button;
    } const cases[] = {
        {kLEFT, tOnScreenKeyboard::BUTTON_LEFT},   {kRIGHT, tOnScreenKeyboard::BUTTON_RIGHT},
        {kUP, tOnScreenKeyboard::BUTTON_UP},       {kDOWN, tOnScreenKeyboard::BUTTON_DOWN},
        {kA, tOnScreenKeyboard::BUTTON_A},         {kB, tOnScreenKeyboard::BUTTON_B},
        {kHOME, tOnScreenKeyboard::BUTTON_HOME},   {kONE, tOnScreenKeyboard::BUTTON_1},
        {kTWO, tOnScreenKeyboard::BUTTON_2},       {kMINUS, tOnScreenKeyboard::BUTTON_MINUS},
        {kPLUS | kB, tOnScreenKeyboard::BUTTON_B}, {kHOME | kONE, tOnScreenKeyboard::BUTTON_HOME},
    };
    tKeyboardManager& kb = tKeyboardManager::Get();
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Held);
        m_pKb->SetText(nullptr);
        Frame(c.Held);
        EXPECT_EQ(kb.GetHold(), c.Button);
        EXPECT_EQ(kb.GetTrigger(), c.Button);
        Frame(c.Held);
        EXPECT_EQ(kb.GetTrigger(), 0u) << "held, not pressed again";
        Frame(0);
        EXPECT_EQ(kb.GetRelease(), c.Button);
        ASSERT_FALSE(kb.IsClosed());
    }
    // The remote goes away while A is held: A is let go.
    Frame(kA);
    m_pInput->User(0).Connect(false);
    Frame(kA);
    EXPECT_EQ(kb.GetHold(), 0u);
    EXPECT_EQ(kb.GetRelease(), tOnScreenKeyboard::BUTTON_A);
    m_pInput->User(0).Connect(true);
}

TEST_F(KeyboardTest, ThePadMovesTheHighlightAndThePointerPicksKeysIn4To3And16To9)
{
    Open("");
    EXPECT_EQ(m_pKb->GetHighlighted(), m_pKb->FindKey('1'));
    Tap(kRIGHT);
    EXPECT_EQ(m_pKb->GetHighlighted(), m_pKb->FindKey('2'));
    Tap(kDOWN);
    EXPECT_EQ(m_pKb->GetHighlighted(), m_pKb->FindKey('W'));
    Tap(kDOWN);
    Tap(kDOWN);
    Tap(kDOWN);
    EXPECT_EQ(m_pKb->GetHighlighted(), m_pKb->FindKey(tOnScreenKeyboard::KEY_SHIFT));
    Tap(kUP);
    Tap(kLEFT);
    EXPECT_EQ(m_pKb->GetHighlighted(), m_pKb->FindKey('Z')) << "nothing further left";
    Tap(kA);
    EXPECT_EQ(U16(m_pKb->GetText()), u"Z");
    Tap(kPLUS);

    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide);
        tKeyboardManager::Get().Reset(false);
        MSScreenHost_SetWideScreen(wide, true);
        tKeyboardManager::Get().LoadResourceFiles();
        tLoadingManager::Get()->Update();
        tKeyboardManager::Get().LoadKeyboardResources();
        m_pKb = tKeyboardManager::Get().GetOnScreenKeyboard();
        ASSERT_NE(m_pKb, nullptr);
        EXPECT_EQ(tKeyboardManager::Get().GetWideScreen(), wide);
        Open("");
        for (int32_t code : {int32_t('Q'), int32_t('0'), int32_t(tOnScreenKeyboard::KEY_OK), int32_t('!')})
        {
            tCtrl* pKey = m_pKb->FindKey(code);
            ASSERT_NE(pKey, nullptr);
            m_Cursor.MoveTo(static_cast<float>(pKey->GetCentreX()), static_cast<float>(pKey->GetCentreY()));
            Frame(0);
            Frame(0);
            EXPECT_EQ(m_pKb->GetHighlighted(), pKey) << code;
        }
    }
}

TEST_F(KeyboardTest, TheConsolesLanguageAndCountryChooseTheKeyboardsLanguageAndRegion)
{
    using K = tOnScreenKeyboard;
    struct tCase
    {
        tZQSysLanguage Language;
        tZQSysLocality Locality;
        K::tLanguage Expected;
        K::tDestination Destination;
    } const cases[] = {
        {ZQSYS_ENGLISH, ZQSYS_US, K::USA, K::DST_US}, {ZQSYS_ENGLISH, ZQSYS_GB, K::UK, K::DST_EU},
        {ZQSYS_ENGLISH, ZQSYS_CA, K::UK, K::DST_US},  {ZQSYS_GERMAN, ZQSYS_GB, K::DE, K::DST_EU},
        {ZQSYS_FRENCH, ZQSYS_CA, K::FR, K::DST_US},   {ZQSYS_SPANISH, ZQSYS_US, K::SP, K::DST_US},
        {ZQSYS_ITALIAN, ZQSYS_GB, K::IT, K::DST_EU},  {ZQSYS_JAPANESE, ZQSYS_GB, K::JP, K::DST_EU},
        {ZQSYS_DANISH, ZQSYS_GB, K::NL, K::DST_EU},   {ZQSYS_SWEDISH, ZQSYS_GB, K::UK, K::DST_EU},
        {ZQSYS_PORTUGUESE, ZQSYS_US, K::UK, K::DST_US},
    };
    tKeyboardManager& kb = tKeyboardManager::Get();
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Language) + " " + std::to_string(c.Locality));
        kb.SetLanguage(c.Language);
        kb.SetLocality(c.Locality);
        Open("");
        EXPECT_EQ(m_pKb->GetLanguage(), c.Expected);
        EXPECT_EQ(m_pKb->GetDestination(), c.Destination);
        EXPECT_EQ(m_pKb->GetConfig(), tKeyboardManager::DEFAULT_LAYOUT);
        Tap(kPLUS);
    }
    // Configurations outside the known twelve are the default one.
    for (const long type : {-1L, 0L, 11L, 12L})
    {
        kb.ChangeConfigType(type);
        EXPECT_EQ(m_pKb->GetConfig(), type == 11 ? 11 : 0) << type;
    }
    kb.SetLanguage(ZQSYS_ENGLISH);
    kb.SetLocality(ZQSYS_GB);
}

TEST_F(KeyboardTest, WithoutItsScreenTheKeyboardNeitherOpensNorHoldsTheMenus)
{
    tKeyboardManager& kb = tKeyboardManager::Get();
    kb.Reset(false);
    EXPECT_FALSE(kb.BusyLoadingFiles());
    m_Asserts.Clear();
    kb.InitKeyboard("Mia");
    EXPECT_TRUE(m_Asserts.Saw("The keyboard is not loaded yet"));
    EXPECT_TRUE(kb.IsClosed());
    EXPECT_FALSE(tMenuLib::Get().GetIgnoreInput()) << "nothing would ever give the menus their input back";
    kb.ProcessKeyboard(); // nothing to process or draw
    EXPECT_STREQ(kb.GetInputText(nullptr), "");
}

TEST_F(KeyboardTest, TheKeyboardAsDrawn)
{
    Open("Mia");
    PointAndPress(m_pKb->FindKey(tOnScreenKeyboard::KEY_SHIFT));
    tCtrl* pKey = m_pKb->FindKey('K');
    m_Cursor.MoveTo(static_cast<float>(pKey->GetCentreX()), static_cast<float>(pKey->GetCentreY()));
    // The fade-in and the highlight's animation run to their ends.
    for (int i = 0; i < 8; ++i)
        Frame(0, true);
    gxgolden::Compare("keyboard/keyboard_open", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

class KeyboardWithoutProfileStyleTest : public KeyboardTest
{
  protected:
    void SetUp() override
    {
        m_bProfileStyle = false;
        KeyboardTest::SetUp();
    }
};

TEST_F(KeyboardWithoutProfileStyleTest, WithoutTheProfileStyleOnlyTheKeyboardsLimitHoldsAndThatIsReportedOnce)
{
    m_Asserts.Clear();
    Open("");
    TypeWithPointer("Maximilian Brown");
    int reports = 0;
    for (const std::string& r : m_Asserts.Messages())
        reports += r.find("Unable to find style //menulib/main/profile/profile_button") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
    Tap(kPLUS);
    EXPECT_EQ(Result(), "Maximilian B");
}
} // namespace
