/*
 * Edits a menu control's text in place, one key at a time, with the caret kept as a markup string
 * inside that text. FNReadInput reads a key from the input port and swaps two caret strings to
 * make it blink; Key passes on the code of a pressed menu key, and both hand their key to Unicode.
 * Unicode splits the text around the caret, changes the two halves and has WriteEdited join them
 * again. m_pEditing, m_pCursor and m_CaretName must agree with the text, or a key changes nothing
 * in it. Initialise must run first: it fills the caret strings and the list of typable characters.
 */
#include "MenuLib/MLKeyboard.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQInput/ZQInput.h"
#include "ZQText/ZQFontEncode.h"

#include <cstring>
#include <string>

tMLBaseControl* tMLKeyboard::m_pEditing = nullptr;
// Points into the edited control's own buffer, at the first byte of the caret. FindCaret checks it
// against the text before it is used.
char* tMLKeyboard::m_pCursor = nullptr;
char tMLKeyboard::m_Caret[2][32] = {};
// The caret string that stands in the text now. Its length tells how many bytes to skip after
// m_pCursor, so it may change only together with the text.
const char* tMLKeyboard::m_CaretName = tMLKeyboard::m_Caret[0];
bool tMLKeyboard::m_bCursorToggle = false;
int32_t tMLKeyboard::m_CursorTimer = 10;
// Positive is a limit in pixels, 0 is no limit, and a negative value makes MaximumWidth work one
// out from the number of characters allowed.
int32_t tMLKeyboard::m_MaximumWidthPixels = -1;
tMLKeyboard::tInputMode tMLKeyboard::m_InputMode = tMLKeyboard::INPUT_TEXT;
// The text that Unicode puts back when an IP address edit is cancelled while the address is not
// valid.
char tMLKeyboard::m_SaveText[256] = {};
bool tMLKeyboard::m_bClosed = false;
bool tMLKeyboard::m_bCancelled = false;
// While set, the next character from the valid list replaces the whole text. Moving the caret or
// deleting forwards clears it, so the text is then kept.
bool tMLKeyboard::m_DeleteAllOnFirstPress = false;
const uint16_t* tMLKeyboard::m_pValidateList = nullptr;

namespace
{
// The timer is lowered before it is tested for being below zero, so from 10 the caret changes on
// the 11th call.
constexpr int32_t CaretBlinkCalls = 10;
// A width limit of 0 means none.
constexpr float NoWidthLimit = 1000000.0f;

// The characters that may be typed unless a layout gives its own list: apostrophe, digits, "-", the letters in
// keyboard order, "_", space, ".", the capitals, and the accented letters (Latin-1).
const uint16_t s_pDefaultValidateArray[] = {
    '\'', '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  '-',  'q',  'w',  'e',  'r',  't',  'y',
    'u',  'i',  'o',  'p',  'a',  's',  'd',  'f',  'g',  'h',  'j',  'k',  'l',  'z',  'x',  'c',  'v',  'b',
    'n',  'm',  '_',  ' ',  '.',  'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  'A',  'S',  'D',
    'F',  'G',  'H',  'J',  'K',  'L',  'Z',  'X',  'C',  'V',  'B',  'N',  'M',  0xC7, 0xFC, 0xE9, 0xE2, 0xE4,
    0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5, 0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB,
    0xF9, 0xD6, 0xDC, 0xE1, 0xED, 0xFA, 0xF1, 0xD1, 0xD8, 0xDF, 0xF8, 0xDE, 0xFE, 0xF3, 0};

// The numbers of an IP text are read from a buffer of this many digits; a longer run is no number.
constexpr size_t MaxDigits = 31;

// An empty text passes, so the callers deal with that case themselves.
bool OnlyDigitsAndDots(const char* p)
{
    for (; *p != 0; ++p)
        if (!(*p == '.' || (*p >= '0' && *p <= '9')))
            return false;
    return true;
}

// The number of the digit run [pBegin, pEnd): -1 when empty or too long for its buffer, else its value (runs of
// leading zeros count; the value saturates above 255).
long RunValue(const char* pBegin, const char* pEnd)
{
    const size_t length = static_cast<size_t>(pEnd - pBegin);
    if (length == 0 || length > MaxDigits)
        return -1;
    long value = 0;
    for (const char* p = pBegin; p < pEnd; ++p)
    {
        value = value * 10 + (*p - '0');
        // Holding the value at 256 keeps a long run from overflowing: "3000" goes 3, 30, 300 held
        // as 256, then 2560 held as 256 again, which is still out of range for the callers.
        if (value > 255)
            value = 256;
    }
    return value;
}
} // namespace

void tMLKeyboard::Initialise()
{
    // The caret strings are 21 and 22 characters long, so each blink moves the text behind the
    // caret by one byte.
    std::strcpy(m_Caret[0], "{//Screens/cursor_on}");
    std::strcpy(m_Caret[1], "{//Screens/cursor_off}");
    m_bCursorToggle = false;
    m_CaretName = m_Caret[0];
    m_CursorTimer = CaretBlinkCalls;
    // Bound by name and not held: the function lives in the asset pool like the other built-ins.
    if (tMLScreenEventFn* pFn = tMLScreenEventFn::Find("//MenuLib/FReadKeyboardInput", true))
    {
        // A function that is already set is kept, so the game's own reader wins over this one.
        if (!pFn->HasFunction())
            pFn->SetFn(FNReadInput);
        pFn->DecRef();
    }
    if (tMLSelectFn* pKey = tMLSelectFn::Find("//MenuLib/FKey", true))
    {
        if (!pKey->HasFunction())
            pKey->SetFn(Key);
        pKey->DecRef();
    }
    m_pValidateList = s_pDefaultValidateArray;
    m_bClosed = false;
    m_bCancelled = false;
}

// Also used when a layout sizes an edited text, so that the caret has room in the buffer beside
// the typed characters.
long tMLKeyboard::CaretNameLength()
{
    return m_CaretName != nullptr ? static_cast<long>(std::strlen(m_CaretName)) : 0;
}

void* tMLKeyboard::FNReadInput(tMLScreen*, long, void*, void*, void*)
{
    long key = 0;
    if (tZQInput* pInput = tZQInput::Get())
        if (tZQInput::tPort* pPort = pInput->GetPort(0))
            key = pPort->ReadUnicodeFromKeyboard();
    if (--m_CursorTimer < 0)
    {
        m_CursorTimer = CaretBlinkCalls;
        // The toggle is false while the first string is in use, so the other one is then entry 1.
        const char* pOther = m_Caret[m_bCursorToggle ? 0 : 1];
        char* pText = m_pEditing != nullptr && m_pEditing->GetTextBufferSize() > 0 ? m_pEditing->GetText() : nullptr;
        char* pCaret = pText != nullptr ? FindCaret(pText) : nullptr;
        // With no caret in the text there is nothing to rewrite, and the name and toggle change by
        // themselves.
        bool toggle = true;
        if (pCaret != nullptr)
        {
            // The caret keeps its place; the two texts differ in length, so the rest of the text moves.
            const std::string before(pText, pCaret);
            // The old caret's length is needed here, so this must come before m_CaretName changes.
            const std::string after(pCaret + CaretNameLength());
            const char* pOld = m_CaretName;
            // WriteEdited inserts whatever m_CaretName names, so the new name has to be set before
            // the call and put back if the call fails.
            m_CaretName = pOther;
            toggle = WriteEdited(pText, before.data(), before.size(), after.c_str());
            if (!toggle)
                m_CaretName = pOld; // no room for the longer caret: it stays as it is until there is
        }
        if (toggle)
        {
            m_bCursorToggle = !m_bCursorToggle;
            m_CaretName = pOther;
        }
    }
    if (key != 0)
        Unicode(key);
    return nullptr;
}

// The select function of the on-screen keys: each key control carries its character or control
// code as its select parameter.
void tMLKeyboard::Key(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION && pControl != nullptr)
        Unicode(pControl->GetSelectFnParam());
}

// Returns the caret's place in the text, or null when m_pCursor is unset, lies outside the text,
// has too few bytes after it, or points at something other than the current caret string.
char* tMLKeyboard::FindCaret(char* pText)
{
    if (m_pCursor == nullptr || pText == nullptr)
        return nullptr;
    const size_t length = std::strlen(pText);
    const size_t caret = static_cast<size_t>(CaretNameLength());
    // The cursor is trusted only while it still points at the caret inside this text.
    if (m_pCursor < pText || m_pCursor > pText + length || static_cast<size_t>(pText + length - m_pCursor) < caret ||
        std::strncmp(m_pCursor, m_CaretName, caret) != 0)
        return nullptr;
    return m_pCursor;
}

// Writes before, caret and after into the edited control and moves m_pCursor to the new caret. On
// failure the text and m_pCursor stay as they were.
bool tMLKeyboard::WriteEdited(char* pText, const char* pBefore, size_t BeforeLength, const char* pAfter)
{
    const size_t caret = static_cast<size_t>(CaretNameLength());
    const size_t after = std::strlen(pAfter);
    const long size = m_pEditing->GetTextBufferSize();
    // The equal case is refused because the terminator needs a byte too: with a buffer of 32 and a
    // caret of 21, 10 more bytes fit and 11 do not.
    if (size <= 0 || BeforeLength + caret + after >= static_cast<size_t>(size))
        return false;
    // The parts may come from the text itself: build the result aside first.
    std::string result(pBefore, BeforeLength);
    result += m_CaretName;
    result += pAfter;
    std::memcpy(pText, result.c_str(), result.size() + 1);
    m_pCursor = pText + BeforeLength;
    return true;
}

// The list ends at a zero. Without a list no character can be typed.
bool tMLKeyboard::InValidateList(long Key)
{
    if (m_pValidateList == nullptr)
        return false;
    for (const uint16_t* p = m_pValidateList; *p != 0; ++p)
        if (*p == Key)
            return true;
    return false;
}

namespace
{
// The edited control's font at its style's font-size state; null without a style or a font.
const zqfontstyle* EditFont(const tMLBaseControl* pControl)
{
    const tMLStyle* pStyle = pControl->GetStyle();
    if (pStyle == nullptr)
        return nullptr;
    const zqfontstyle* pFS = pStyle->GetZQFontStyle(pStyle->GetFontSizeState(), 0, 0xFFFFFFFF, 0.0f);
    return pFS != nullptr && pFS->pFont != nullptr ? pFS : nullptr;
}
} // namespace

float tMLKeyboard::TextWidth(const char* pText)
{
    const zqfontstyle* pFS = EditFont(m_pEditing);
    return pFS != nullptr && *pText != 0 ? ZQFont_GetWidth(pFS, pText, nullptr) : 0.0f;
}

// The width a typed text must stay below. MaximumLength counts the caret's bytes, which are taken
// off again before the "o"s are counted: 31 with a caret of 21 gives the width of 10 "o"s.
float tMLKeyboard::MaximumWidth(long MaximumLength)
{
    if (m_MaximumWidthPixels == 0)
        return NoWidthLimit;
    if (m_MaximumWidthPixels > 0)
        return static_cast<float>(m_MaximumWidthPixels);
    // Without a font nothing can be measured, and nothing is drawn either.
    if (EditFont(m_pEditing) == nullptr)
        return NoWidthLimit;
    // As many "o"s as characters may be typed (the caret takes no width).
    long characters = MaximumLength - CaretNameLength();
    if (characters < 0)
        characters = 0;
    return static_cast<float>(characters) * TextWidth("o");
}

// Joins the halves without the caret, since the address checks accept digits and dots only.
// Returns false when the result and its terminator do not fit in 256 bytes.
bool tMLKeyboard::JoinForIP(char (&Final)[256], const char* pBefore, size_t BeforeLength, const char* pAfter)
{
    char InputStr[256];
    if (BeforeLength >= sizeof InputStr)
    {
        ZQASSERT(false, "fixed size char array 'InputStr' is smaller than the string being copied into it");
        return false;
    }
    std::memcpy(InputStr, pBefore, BeforeLength);
    InputStr[BeforeLength] = 0;
    const size_t after = std::strlen(pAfter);
    if (BeforeLength + after >= sizeof Final)
    {
        ZQASSERT(false, "fixed size char array 'FinalStr' is smaller than the string being copied into it");
        return false;
    }
    std::memcpy(Final, InputStr, BeforeLength);
    std::memcpy(Final + BeforeLength, pAfter, after + 1);
    return true;
}

void tMLKeyboard::Unicode(long Key)
{
    // No control is made the edited control in this program: a key then has nothing to act on.
    if (m_pEditing == nullptr)
        return;
    char* pText = m_pEditing->GetTextBufferSize() > 0 ? m_pEditing->GetText() : nullptr;
    char* pCaret = FindCaret(pText);
    if (pCaret != nullptr)
    {
        const size_t caret = static_cast<size_t>(CaretNameLength());
        std::string before(pText, pCaret);
        std::string after(pCaret + caret);
        const auto* pBefore = reinterpret_cast<const unsigned char*>(before.c_str());
        const auto* pAfter = reinterpret_cast<const unsigned char*>(after.c_str());
        // The start of the character before the caret and the end of the one after it.
        const size_t prev =
            before.empty()
                ? 0
                : static_cast<size_t>(ZQFont_EncodeStringPrevChar(pBefore + before.size() - 1, pBefore) - pBefore);
        // A character may take more than one byte, so prev and next are byte offsets of whole
        // characters: prev into the text before the caret, next into the text after it.
        const size_t next = static_cast<size_t>(ZQFont_EncodeStringNextChar(pAfter) - pAfter);
        bool write = true;
        // Codes from 32 up, apart from 127, are characters to insert; the rest, negative ones
        // included, are commands for the switch below.
        if (Key >= 32 && Key != 127)
        {
            write = false;
            // A space is refused while nothing stands before the caret, so one cannot be typed at
            // the start of a text.
            if (InValidateList(Key) && !(Key == ' ' && before.empty()))
            {
                if (m_DeleteAllOnFirstPress)
                {
                    m_DeleteAllOnFirstPress = false;
                    before.clear();
                    after.clear();
                    // Set here already, so the old text goes even when the new character is then
                    // refused.
                    write = true;
                }
                // Zeroed so that the encoded bytes can be used as a terminated string.
                unsigned char encoded[4] = {};
                const long encodedLength = ZQFont_EncodeChar(static_cast<uint16_t>(Key), encoded);
                // The smaller of two limits, both counting the caret: a buffer of 64 allows 63
                // bytes, but an edit length of 10 with a caret of 21 brings that down to 31.
                long maximumLength = m_pEditing->GetTextBufferSize() - 1;
                if (maximumLength > m_pEditing->GetEditLength() + CaretNameLength())
                    maximumLength = m_pEditing->GetEditLength() + CaretNameLength();
                // Built without the caret, so that the width and address checks see just the
                // visible text.
                const std::string typed = before + reinterpret_cast<const char*>(encoded) + after;
                if (static_cast<long>(before.size() + caret + after.size()) + encodedLength <= maximumLength &&
                    TextWidth(typed.c_str()) < MaximumWidth(maximumLength))
                {
                    if (m_InputMode != INPUT_IPADDRESS || PotentiallyValidIPAddress(typed.c_str()))
                    {
                        before += reinterpret_cast<const char*>(encoded);
                        write = true;
                    }
                    // Digits, space and apostrophe leave caps lock alone. This stands outside the
                    // address check, so a character refused there still gets here.
                    if (!((Key >= '0' && Key <= '9') || Key == ' ' || Key == '\''))
                        if (tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS())
                            pGlobal->SetCapsLock(-1);
                }
            }
        }
        else
        {
            switch (Key)
            {
            case 8:
            case 9:
                // When nothing stands before the caret, prev is 0 and the text stays as it is.
                before.resize(prev);
                break;
            case 1:
                // Moves the caret one character left. The character has to be copied to the other
                // half before it is cut from this one.
                after.insert(0, before, prev, std::string::npos);
                before.resize(prev);
                m_DeleteAllOnFirstPress = false;
                break;
            case 2:
                before.append(after, 0, next);
                after.erase(0, next);
                m_DeleteAllOnFirstPress = false;
                break;
            case 3:
                before.clear();
                after.clear();
                break;
            case 4:
                after.insert(0, before);
                before.clear();
                m_DeleteAllOnFirstPress = false;
                break;
            case 5:
                before += after;
                after.clear();
                m_DeleteAllOnFirstPress = false;
                break;
            case 127:
                after.erase(0, next);
                m_DeleteAllOnFirstPress = false;
                break;
            case 10:
            case 13:
            {
                write = false;
                char FinalStr[256];
                // In IP mode the edit closes only on a complete, valid address; otherwise the key
                // does nothing and typing goes on.
                if (m_InputMode != INPUT_IPADDRESS ||
                    (JoinForIP(FinalStr, before.data(), before.size(), after.c_str()) && ValidIPAddress(FinalStr)))
                    Close(false);
                break;
            }
            case 27:
            {
                write = false;
                char FinalStr[256];
                // A valid address, or a text in the other modes, is not put back here before
                // closing.
                if (m_InputMode == INPUT_IPADDRESS &&
                    !(JoinForIP(FinalStr, before.data(), before.size(), after.c_str()) && ValidIPAddress(FinalStr)))
                {
                    // The text before the edit comes back without a caret: the edit is over.
                    ZQFont_EncodeStringNCopy(reinterpret_cast<unsigned char*>(pText),
                                             reinterpret_cast<const unsigned char*>(m_SaveText),
                                             m_pEditing->GetTextBufferSize());
                    m_pCursor = nullptr;
                }
                Close(true);
                break;
            }
            default:
                write = false;
                if (Key >= -3 && Key <= -1)
                    UpdateKeyboard();
                break;
            }
        }
        if (write)
            WriteEdited(pText, before.data(), before.size(), after.c_str());
    }
    if (tMLScreen* pScreen = m_pEditing->GetScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
}

// The check made while typing. A number is tested once the dot after it is typed: "999" passes,
// since it may still be changed, but "999." fails, and so does a dot with no digits before it. An
// empty text passes.
bool tMLKeyboard::PotentiallyValidIPAddress(const char* pText)
{
    if (pText == nullptr || !OnlyDigitsAndDots(pText))
        return false;
    const size_t length = std::strlen(pText);
    if (length == 0 || pText[length - 1] != '.')
    {
        // Digit runs still have to fit their buffer.
        const char* pRun = pText;
        for (const char* p = pText;; ++p)
            if (*p == '.' || *p == 0)
            {
                if (static_cast<size_t>(p - pRun) > MaxDigits)
                    return false;
                if (*p == 0)
                    return true;
                pRun = p + 1;
            }
    }
    // Reached only when the text ends in a dot. The search runs back to the dot before it: in
    // "192.168." it finds 168.
    const char* pEnd = pText + length - 1;
    const char* pBegin = pEnd;
    while (pBegin > pText && pBegin[-1] != '.')
        --pBegin;
    const long value = RunValue(pBegin, pEnd);
    return value >= 0 && value <= 255;
}

// The check made on closing: exactly four numbers from 0 to 255 with single dots between them.
// "1.2.3" has too few, and "1.2.3.4." fails on the empty run after its last dot.
bool tMLKeyboard::ValidIPAddress(const char* pText)
{
    if (pText == nullptr || !OnlyDigitsAndDots(pText))
        return false;
    long numbers = 0;
    const char* pRun = pText;
    for (const char* p = pText;; ++p)
    {
        // The terminator ends a run just as a dot does, so the last number is tested too.
        if (*p != '.' && *p != 0)
            continue;
        const long value = RunValue(pRun, p);
        if (value < 0 || value > 255)
            return false;
        ++numbers;
        if (*p == 0)
            break;
        pRun = p + 1;
    }
    return numbers == 4;
}
