/*
 * Takes a name from the loading of the keyboard's screen to finished text. A load callback builds
 * the keyboard object, and until that exists the calls that open, update or draw it return without
 * effect. InitKeyboard opens it; after that each ProcessKeyboard passes on pointer and buttons,
 * cuts the text to the allowed width and draws. OK and cancel only leave a request in
 * m_sCloseRequest, which UpdateKeyboard acts on later by closing the keyboard and, on OK, copying
 * the text. GetInputText encodes that copy, not the keyboard's live text.
 */
#include "Code/Keyboard/KeyboardManager.h"

#include "Code/Keyboard/OnScreenKeyboard.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "Platform/TextInput/HostKeyboard.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQInput/ZQInput.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQText/ZQFontEncode.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

tKeyboardManager tKeyboardManager::m_Singleton;
// Static, so that the observer, which holds no pointer to the manager, can set it directly.
signed char tKeyboardManager::m_sCloseRequest = -1;

namespace
{
// The menus' input comes back once every held action but the second direction set has been let go.
constexpr unsigned long kWaitForRelease = 0xFFC3FFFF;
// 48 bytes of text and the terminating zero.
constexpr long kMaxEncodedName = 49;

// The engine's action bits in the order they are looked at, and the keyboard's button each becomes.
struct tButtonMap
{
    uint32_t Action;
    uint32_t Button;
};
// The order is a priority: FeedPointer stops at the first match, so actions 0x11 together give
// BUTTON_LEFT and the A press is not passed on.
constexpr tButtonMap kButtons[] = {
    {0x1, tOnScreenKeyboard::BUTTON_LEFT},     {0x2, tOnScreenKeyboard::BUTTON_RIGHT},
    {0x4, tOnScreenKeyboard::BUTTON_UP},       {0x8, tOnScreenKeyboard::BUTTON_DOWN},
    {0x10, tOnScreenKeyboard::BUTTON_A},       {0x20, tOnScreenKeyboard::BUTTON_B},
    {0x100, tOnScreenKeyboard::BUTTON_HOME},   {0x40, tOnScreenKeyboard::BUTTON_1},
    {0x80, tOnScreenKeyboard::BUTTON_2},       {0x1000, tOnScreenKeyboard::BUTTON_MINUS},
    {0x2000, tOnScreenKeyboard::BUTTON_PLUS},
};

bool IsOpeningBracket(uint16_t c)
{
    return c == '{' || c == '[';
}

// Encodes one character (a bracket as its doubled pair) after n bytes of Out when it fits before Size - 1; false
// when it does not.
bool AppendEncoded(char* pOut, long& n, long Size, uint16_t c)
{
    // Holds both halves of a doubled bracket, because the pair is encoded before its size is
    // tested.
    unsigned char bytes[6];
    long count = ZQFont_EncodeChar(c, bytes);
    if (IsOpeningBracket(c))
        count += ZQFont_EncodeChar(c, bytes + count);
    // One byte is kept for the terminator. With Size 48 and n 46, a bracket pair of two bytes
    // makes 48 > 47 and is refused whole, leaving pOut and n as they were.
    if (n + count > Size - 1)
        return false;
    std::memcpy(pOut + n, bytes, static_cast<size_t>(count));
    n += count;
    pOut[n] = 0;
    return true;
}
} // namespace

tKeyboardManager::tKeyboardManager()
    : m_bClosed(true), m_bInputCancelled(false), m_KbUnicodeText{}, m_awcInputBuffer{}, m_MaxVisibleChars(16),
      m_MaxBufferSize(48), m_MaxWidthName{}, m_Layout(DEFAULT_LAYOUT), m_WideScreen(false), m_Release(0), m_Trigger(0),
      m_Hold(0), m_pManager(nullptr), m_SaveData{}, m_pFileKbScreen(nullptr), m_Language(ZQSYS_ENGLISH),
      m_Locality(ZQSYS_GB), m_UserIndex(0), m_bStyleReported(false)
{
    // The singleton is a static object, so this runs during static initialisation; what Reset does
    // with Initial set must not depend on static objects of other source files.
    Reset(true);
}

// Releases neither the keyboard nor the file reference; Reset(false) does that.
tKeyboardManager::~tKeyboardManager() = default;

tKeyboardManager* GetKeyboard()
{
    return &tKeyboardManager::Get();
}

// Language, locality and the entered text are left alone, so values set beforehand survive. After
// Reset(false) the file pointer is null, which lets LoadResourceFiles request the screen again.
void tKeyboardManager::Reset(bool Initial)
{
    m_MaxVisibleChars = 16;
    m_MaxBufferSize = 48;
    std::snprintf(m_MaxWidthName, sizeof m_MaxWidthName, "%s", "WWWWW");
    m_UserIndex = 0;
    m_bClosed = true;
    m_bInputCancelled = false;
    HostKeyboard_Listen(false);
    // The keyboard was built on the file's screen, so it is destroyed before the file reference is
    // dropped below.
    if (!Initial)
        delete m_pManager;
    m_pManager = nullptr;
    m_SaveData = tOnScreenKeyboard::tSettings{};
    m_WideScreen = false;
    m_Release = m_Trigger = m_Hold = 0;
    m_Layout = DEFAULT_LAYOUT;
    m_sCloseRequest = -1;
    if (!Initial && m_pFileKbScreen != nullptr)
        m_pFileKbScreen->DecRef();
    m_pFileKbScreen = nullptr;
}

void tKeyboardManager::SetMaxWidthName(const char* pName)
{
    // Going through "%s" keeps a percent sign in the name literal, and a longer name is cut with
    // its terminator in place.
    std::snprintf(m_MaxWidthName, sizeof m_MaxWidthName, "%s", pName != nullptr ? pName : "");
}

// Opening the keyboard does not do this: without it, the last accepted name stays readable until
// the next OK overwrites it.
void tKeyboardManager::ClearInputTextBuffer()
{
    std::memset(m_KbUnicodeText, 0, sizeof m_KbUnicodeText);
    std::memset(m_awcInputBuffer, 0, sizeof m_awcInputBuffer);
}

// ---- resources ---------------------------------------------------------------------------------------------------

void tKeyboardManager::LoadResourceFiles()
{
    // The file pointer is kept after a failed load too, so a failure is not requested again until
    // Reset. A missing loading manager leaves it null, and a later call tries again.
    if (m_pFileKbScreen != nullptr)
        return;
    tLoadingManager* pLM = tLoadingManager::Get();
    if (pLM == nullptr)
    {
        ZQASSERT(false, "3^;The keyboard's screen needs the loading manager");
        return;
    }
    // Loaded as the menus' screens are, into their group, named from the root: start-up asks from the loading thread,
    // while the main thread's current group is the menus' own.
    tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup("//MenuLib", false);
    m_pFileKbScreen = pLM->LoadFileCustom("keyboard", pGroup, nullptr, tMLScreen::LMLoadFn, nullptr, OnScreenLoaded, this);
}

void tKeyboardManager::OnScreenLoaded(tLMFileResult, tLMFile*, void* pUser)
{
    // The result passed in is not needed: LoadKeyboardResources asks m_pFileKbScreen for it, and
    // does nothing while that pointer is null or still pending.
    static_cast<tKeyboardManager*>(pUser)->LoadKeyboardResources();
}

bool tKeyboardManager::BusyLoadingFiles() const
{
    // Also false before anything was requested and after a failed load, so false alone does not
    // mean that a keyboard exists.
    return m_pFileKbScreen != nullptr && m_pFileKbScreen->IsPending();
}

void tKeyboardManager::LoadKeyboardResources()
{
    if (m_pManager != nullptr || m_pFileKbScreen == nullptr || m_pFileKbScreen->IsPending())
        return;
    // A failed load becomes a null screen and ends in the same branch as a screen without keys,
    // with m_pManager still null.
    tMLScreen* pScreen = m_pFileKbScreen->GetLoadResult() == LM_RESULT_LOADED
                             ? reinterpret_cast<tMLScreen*>(m_pFileKbScreen->GetFileData())
                             : nullptr;
    auto* pKeyboard = pScreen != nullptr ? new tOnScreenKeyboard(pScreen, &m_EventObserver) : nullptr;
    if (pKeyboard == nullptr || !pKeyboard->IsValid())
    {
        ZQASSERT(false, "3@;The keyboard's screen (Screens/keyboard.xml) has no keys or text field: no keyboard");
        delete pKeyboard;
        return;
    }
    // Set only once the keyboard is known to be valid, and before the two Change calls, which work
    // through this pointer and would otherwise return at once.
    m_pManager = pKeyboard;
    m_pManager->SetSecretInputMode(false);
    ChangeLanguage();
    ChangeConfigType(m_Layout);
    m_pManager->LimitStringLength(KEYBOARD_CHARS);
    m_pManager->LimitRowNum(1);

    // The settings for the first opening. Each OpenKb hands m_SaveData to the keyboard and each
    // CloseKeyboard replaces it with what the player left.
    m_SaveData = tOnScreenKeyboard::tSettings{};
    m_SaveData.Revision = 17;
    m_SaveData.Type = 17;
    m_SaveData.UpperCase = true;
    m_SaveData.InputMode = 2;
    m_SaveData.QwertyAbc = true;
    m_SaveData.NumLockOff = false;
    m_SaveData.AbcInputMode = 1;
    m_SaveData.OtherInputMode = 0;

    m_WideScreen = MSScreen_IsWideScreen();
    m_pManager->SetFrame(static_cast<float>(g_ZQScreen->Width), static_cast<float>(g_ZQScreen->FrameHeight),
                         m_WideScreen);
}

// ---- opening and closing -----------------------------------------------------------------------------------------

void tKeyboardManager::ChangeLanguage()
{
    if (m_pManager == nullptr)
        return;
    // The destination follows the locality alone, whatever the language: French in Canada gives
    // DST_US with the FR keys.
    m_pManager->SetDestination(m_Locality == ZQSYS_US || m_Locality == ZQSYS_CA ? tOnScreenKeyboard::DST_US
                                                                                : tOnScreenKeyboard::DST_EU);
    // Kept for any language the switch does not list.
    tOnScreenKeyboard::tLanguage language = tOnScreenKeyboard::UK;
    switch (m_Language)
    {
    case ZQSYS_ENGLISH:
        language = m_Locality == ZQSYS_US ? tOnScreenKeyboard::USA : tOnScreenKeyboard::UK;
        break;
    case ZQSYS_GERMAN:
        language = tOnScreenKeyboard::DE;
        break;
    case ZQSYS_FRENCH:
        language = tOnScreenKeyboard::FR;
        break;
    case ZQSYS_SPANISH:
        language = tOnScreenKeyboard::SP;
        break;
    case ZQSYS_ITALIAN:
        language = tOnScreenKeyboard::IT;
        break;
    case ZQSYS_JAPANESE:
        language = tOnScreenKeyboard::JP;
        break;
    case ZQSYS_DANISH:
        language = tOnScreenKeyboard::NL;
        break;
    default:
        break;
    }
    m_pManager->SetLanguage(language);
}

void tKeyboardManager::ChangeConfigType(long Type)
{
    // A type outside 0 to 11 falls back to 0: both 12 and -1 become 0, while the default 5 passes
    // unchanged.
    if (m_pManager != nullptr)
        m_pManager->SetConfig(Type >= 0 && Type <= 11 ? Type : 0);
}

void tKeyboardManager::OpenKb(const char* pName)
{
    if (m_pManager == nullptr)
        return;
    if (pName == nullptr)
        pName = "";
    ZQASSERT(std::strlen(pName) < 256, "strlen(pName)<256");
    uint16_t decoded[256] = {};
    ZQFont_EncodeStringUTF16Sz(decoded, reinterpret_cast<const unsigned char*>(pName), 256);
    // The result lies in a static buffer, so it has to reach SetText before another text is
    // halved.
    const uint16_t* pHalved = HalveOpeningBrackets(decoded);
    // ChangeState both opens and closes, depending on the current state, so it may be used for
    // opening only when the keyboard is closed.
    if (m_pManager->GetState() != tOnScreenKeyboard::STATE_CLOSED)
        return;
    ChangeLanguage();
    ChangeConfigType(m_Layout);
    // Lifts a tighter limit that the width check may have left from the previous name.
    m_pManager->LimitStringLength(KEYBOARD_CHARS);
    m_pManager->SetSettings(m_SaveData);
    m_pManager->ReflectSettings();
    m_pManager->ChangeState();
    m_pManager->SetText(pHalved);
    m_bStyleReported = false;
    // The initial name may be too wide as well, so it is cut here instead of waiting for the first
    // update.
    CheckStringWidthAndSave();
}

void tKeyboardManager::InitKeyboard(const char* pName)
{
    // Without a keyboard nothing opens, so nothing may hold the menus' input.
    if (m_pManager == nullptr)
    {
        ZQASSERT(false, "3^;The keyboard is not loaded yet (BusyLoadingFiles)");
        return;
    }
    m_bClosed = false;
    // Drops a request left from earlier, which would make the first update close the keyboard
    // again.
    m_sCloseRequest = -1;
    // UpdateKeyboard undoes this when it finds the keyboard closed, so updates have to go on until
    // then or the menus stay blocked.
    tMenuLib::Get().SetIgnoreInput(true, 0);
    OpenKb(pName);
    // User 0 points after every opening; a caller wanting another user must call SetUserIndex
    // after InitKeyboard, not before.
    m_UserIndex = 0;
}

void tKeyboardManager::CloseKeyboard()
{
    // Acts only on a fully open keyboard, because ChangeState in another state would not mean
    // closing.
    if (m_pManager == nullptr || m_pManager->GetState() != tOnScreenKeyboard::STATE_OPEN)
        return;
    m_pManager->StoreSettings();
    m_SaveData = m_pManager->GetSettings();
    m_pManager->ChangeState();
}

bool tKeyboardManager::IsClosed() const
{
    // Asks the keyboard itself, not m_bClosed. Without a keyboard the answer is true, so a caller
    // waiting for the end does not wait forever.
    return m_pManager == nullptr || m_pManager->GetState() == tOnScreenKeyboard::STATE_CLOSED;
}

void tKeyboardManager::tEventObserver::onOK()
{
    // Only noted here: the keyboard is not closed from inside its own callback but later by
    // UpdateKeyboard, which may still turn OK into a cancel when the text is blank.
    m_sCloseRequest = 1;
    tKeyboardManager::Get().SetInputCancelled(false);
}

void tKeyboardManager::tEventObserver::onCancel()
{
    // No text is copied for a cancel, so GetInputText would still give the earlier name; callers
    // have to ask InputCancelled first.
    m_sCloseRequest = 0;
    tKeyboardManager::Get().SetInputCancelled(true);
}

// ---- each frame --------------------------------------------------------------------------------------------------

void tKeyboardManager::ProcessKeyboard()
{
    UpdateKeyboard();
    RenderKeyboard();
}

// Needs m_pManager, which UpdateKeyboard has checked. A user index out of range, a missing cursor
// or an unassigned input user all end in the branch for nobody pointing.
void tKeyboardManager::FeedPointer()
{
    tMenuLib& rLib = tMenuLib::Get();
    tZQCursor* pCursor = m_UserIndex >= 0 && m_UserIndex < tMenuLib::MAXUSERS ? rLib.GetCursor(m_UserIndex) : nullptr;
    const long inputUser = m_UserIndex >= 0 && m_UserIndex < tMenuLib::MAXUSERS ? rLib.GetCurrentUser(m_UserIndex) : -1;
    tZQInput::tUser* pUser = pCursor != nullptr && inputUser >= 0 ? tZQInput::Get()->GetUser(inputUser) : nullptr;
    if (pUser == nullptr || !pUser->IsInputConnected())
    {
        // Nobody points: whatever was held is let go, and the pointer is nowhere near a key.
        m_Trigger = 0;
        // Read before m_Hold is cleared, so the keyboard gets the release once and nothing on the
        // next frame.
        m_Release = m_Hold;
        m_Hold = 0;
        m_pManager->UpdatePointer(FLT_MAX, FLT_MAX, m_Trigger, m_Hold, m_Release);
        return;
    }
    const tZQInput::tReadData* pRead = pUser->ReadInput();
    uint32_t buttons = 0;
    for (const tButtonMap& map : kButtons)
        if ((pRead->m_Pressed & map.Action) != 0)
        {
            buttons = map.Button; // one button a frame
            break;
        }
    // m_Hold still has last frame's button here, so it must be updated last. A held over two
    // frames gives no trigger and no release; when left joins it and wins, left triggers and A is
    // released.
    m_Trigger = buttons & ~m_Hold;
    m_Release = m_Hold & ~buttons;
    m_Hold = buttons;

    float x = FLT_MAX, y = FLT_MAX;
    // Without a valid cursor the position stays at FLT_MAX, but the buttons are still passed on.
    if (pRead->m_ValidCursorRead)
    {
        float cx = 0.0f, cy = 0.0f;
        pCursor->GetPosition(cx, cy);
        float width = g_ZQScreen->Width > 0 ? static_cast<float>(g_ZQScreen->Width) : 640.0f;
        const float height = g_ZQScreen->FrameHeight > 0 ? static_cast<float>(g_ZQScreen->FrameHeight) : 480.0f;
        if (m_WideScreen)
            width = width * 4.0f / 3.0f;
        const float half = m_WideScreen ? tOnScreenKeyboard::HALF_WIDTH_16_9 : tOnScreenKeyboard::HALF_WIDTH_4_3;
        // Cursor positions are centred on 320, 240 and are scaled to the keyboard's own half
        // sizes. On a 640 wide 4:3 screen, cx 480 gives 160 / 320, half of HALF_WIDTH_4_3; on a
        // wide one the divisor is about 426.7, so the edge is reached near cx 746.7.
        x = (cx - 320.0f) / (width * 0.5f) * half;
        // The sign is turned so that a cursor above the middle gets a positive y: with height 480,
        // cy 120 gives half of HALF_HEIGHT.
        y = -(tOnScreenKeyboard::HALF_HEIGHT * (cy - 240.0f) / (height * 0.5f));
    }
    m_pManager->UpdatePointer(x, y, m_Trigger, m_Hold, m_Release);
}

void tKeyboardManager::UpdateKeyboard()
{
    if (m_pManager == nullptr)
        return;
    // Back to the full limit on every update, since the width check below may have lowered it. A
    // player who deletes a wide letter can then type several narrow ones.
    m_pManager->LimitStringLength(KEYBOARD_CHARS);
    m_pManager->Calc();
    FeedPointer();
    m_pManager->UpdateHostKeyboard();
    CheckStringWidthAndSave();

    // Handled after the width check, so the text copied below has already been cut to fit.
    if (m_sCloseRequest != -1)
    {
        CloseKeyboard();
        if (m_sCloseRequest == 1)
        {
            const uint16_t* pText = m_pManager->GetText();
            int32_t n = 0;
            // Stops at 63 characters, which leaves index 63 for the terminator.
            for (; n < TEXT_SIZE - 1 && pText[n] != 0; ++n)
                m_KbUnicodeText[n] = pText[n];
            m_KbUnicodeText[n] = 0;
            // OK on a blank name counts as a cancel and overrides the false set by onOK.
            if (IsBlankOrAllSpaces())
                m_bInputCancelled = true;
        }
        else
            m_bInputCancelled = true;
        m_sCloseRequest = -1;
    }
    // Tested on every update, not only after a request, so if closing takes several frames the
    // menus stay blocked until it is over.
    if (m_pManager->GetState() == tOnScreenKeyboard::STATE_CLOSED)
    {
        m_bClosed = true;
        tMenuLib::Get().SetIgnoreInput(false, kWaitForRelease);
    }
}

void tKeyboardManager::RenderKeyboard()
{
    if (IsClosed())
        return;
    m_pManager->Draw();
    // The keyboard's drawing leaves the hardware as it pleased: everything is sent again next time.
    MSScreen_SetDirty();
    tTEV::SetDirty();
    tWIILightManager::SetDirty();
}

// ---- names -------------------------------------------------------------------------------------------------------

void tKeyboardManager::CheckStringWidthAndSave()
{
    if (m_pManager == nullptr)
        return;
    const uint16_t* pText = m_pManager->GetText();
    if (pText == nullptr)
        return;
    tMLStyle* pStyle = tMLStyle::Find(PROFILE_STYLE, false);
    if (pStyle == nullptr)
    {
        if (!m_bStyleReported)
            ZQASSERT(false, "Unable to find style //menulib/main/profile/profile_button - length limiting will not work "
                            "correctly");
        m_bStyleReported = true;
        return;
    }
    // The characters as they are counted (a bracket with its double once), and the bytes each ends at.
    char encoded[kMaxEncodedName] = {};
    long ends[TEXT_SIZE] = {};
    long bytes = 0;
    long chars = 0;
    for (; pText[chars] != 0 && chars < m_MaxVisibleChars && chars < TEXT_SIZE; ++chars)
    {
        if (!AppendEncoded(encoded, bytes, kMaxEncodedName, pText[chars]))
            break;
        // With one byte for each character, "a[b" is encoded as "a[[b" and the ends are 1, 3 and
        // 4. Cutting to two characters at 3 keeps the bracket pair whole.
        ends[chars] = bytes;
    }
    const long counted = chars;
    // Measured in the profile button's font (a style without one draws in the default font).
    zqfontstyle style = *pStyle->GetZQFontStyle(MLSTATE_NORMAL, 0, 0xFFFFFFFF, 0.0f);
    // The font style was copied by value above, so the measuring below no longer needs this
    // reference.
    pStyle->DecRef();
    const float limit = ZQFont_GetWidth(&style, m_MaxWidthName, nullptr);
    // Takes characters off the end until the rest is no wider than the limit; an equal width
    // passes. If not even one character fits, chars reaches 0 and the keyboard is still given a
    // limit of 1.
    while (chars > 0)
    {
        encoded[ends[chars - 1]] = 0;
        if (ZQFont_GetWidth(&style, encoded, nullptr) <= limit)
            break;
        --chars;
    }
    ZQASSERT(chars >= 0, "Issue with string char count");
    // The keyboard takes a new limit at once: the text is cut to it and typing stops there.
    if (chars < counted)
        m_pManager->LimitStringLength(static_cast<uint32_t>(chars > 0 ? chars : 1));
}

bool tKeyboardManager::IsBlankOrAllSpaces() const
{
    // "  A" gives false at the letter, two spaces alone give true at the terminator, and 16 spaces
    // give true without looking further.
    for (int32_t i = 0; i < 16; ++i)
    {
        if (m_KbUnicodeText[i] == 0)
            return true;
        if (m_KbUnicodeText[i] != ' ')
            return false;
    }
    return true;
}

const uint16_t* tKeyboardManager::HalveOpeningBrackets(const uint16_t* pText)
{
    static uint16_t s_Buffer[BRACKET_BUFFER + 1];
    int32_t n = 0;
    for (int32_t i = 0; pText != nullptr && pText[i] != 0 && n < BRACKET_BUFFER; ++i)
    {
        s_Buffer[n++] = pText[i];
        // Only two equal brackets merge: "{{[[a" becomes "{[a", while "{[" stays as it is. Reading
        // one ahead stays within the text, since the current character is not the terminator.
        if (IsOpeningBracket(pText[i]) && pText[i + 1] == pText[i])
            ++i;
    }
    s_Buffer[n] = 0;
    return s_Buffer;
}

const uint16_t* tKeyboardManager::DoubleOpeningBrackets(const uint16_t* pText)
{
    // Separate from the buffer for halving, so the result of one function can be passed to the
    // other.
    static uint16_t s_Buffer[BRACKET_BUFFER + 1];
    int32_t n = 0;
    // Null gives an empty text. With 1202 characters written an ordinary one still fits, but a
    // bracket ends the copy.
    for (int32_t i = 0; pText != nullptr && pText[i] != 0 && n < BRACKET_BUFFER; ++i)
    {
        // A bracket and its double go together or not at all.
        if (IsOpeningBracket(pText[i]) && n + 2 > BRACKET_BUFFER)
            break;
        s_Buffer[n++] = pText[i];
        if (IsOpeningBracket(pText[i]))
            s_Buffer[n++] = pText[i];
    }
    s_Buffer[n] = 0;
    return s_Buffer;
}

const char* tKeyboardManager::GetInputText(bool* pbShorted)
{
    static char s_Buffer[256];
    if (pbShorted != nullptr)
        *pbShorted = false;
    ZQASSERT(m_MaxBufferSize < 256, "m_MaxBufferSize < 256");
    // Clamped as well as asserted, so s_Buffer is not overrun where asserts do nothing. The size
    // includes the terminator: 48 allows 47 bytes of text, 300 becomes 255, and 0 becomes 1, which
    // gives an empty string.
    const long size = m_MaxBufferSize < 1 ? 1 : (m_MaxBufferSize > 255 ? 255 : m_MaxBufferSize);
    // A doubled bracket counts as one character and is never split from its double.
    long bytes = 0;
    s_Buffer[0] = 0;
    // Whichever limit is met first ends the name. A character that does not fit stops the loop
    // rather than being skipped, so the result is always the beginning of what was typed.
    for (long i = 0; i < m_MaxVisibleChars && i < TEXT_SIZE && m_KbUnicodeText[i] != 0; ++i)
        if (!AppendEncoded(s_Buffer, bytes, size, m_KbUnicodeText[i]))
            break;
    return s_Buffer;
}
