#include "MenuLib/MLKeyboard.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "ZQInput/ZQInput.h"

#include <cstring>

tMLBaseControl* tMLKeyboard::m_pEditing = nullptr;
char tMLKeyboard::m_Caret[2][32] = {};
const char* tMLKeyboard::m_CaretName = tMLKeyboard::m_Caret[0];
bool tMLKeyboard::m_bCursorToggle = false;
int32_t tMLKeyboard::m_CursorTimer = 10;
int32_t tMLKeyboard::m_MaximumWidthPixels = -1;
tMLKeyboard::tInputMode tMLKeyboard::m_InputMode = tMLKeyboard::INPUT_TEXT;
char tMLKeyboard::m_SaveText[256] = {};
bool tMLKeyboard::m_bClosed = false;
bool tMLKeyboard::m_bCancelled = false;
bool tMLKeyboard::m_DeleteAllOnFirstPress = false;
const uint16_t* tMLKeyboard::m_pValidateList = nullptr;

namespace
{
constexpr int32_t CaretBlinkCalls = 10;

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
        if (value > 255)
            value = 256;
    }
    return value;
}
} // namespace

void tMLKeyboard::Initialise()
{
    std::strcpy(m_Caret[0], "{//Screens/cursor_on}");
    std::strcpy(m_Caret[1], "{//Screens/cursor_off}");
    m_bCursorToggle = false;
    m_CaretName = m_Caret[0];
    m_CursorTimer = CaretBlinkCalls;
    // Bound by name and not held: the function lives in the asset pool like the other built-ins.
    if (tMLScreenEventFn* pFn = tMLScreenEventFn::Find("//MenuLib/FReadKeyboardInput", true))
    {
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
        m_bCursorToggle = !m_bCursorToggle;
        m_CaretName = m_Caret[m_bCursorToggle ? 1 : 0];
        m_CursorTimer = CaretBlinkCalls;
    }
    if (key != 0)
        Unicode(key);
    return nullptr;
}

void tMLKeyboard::Key(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION && pControl != nullptr)
        Unicode(pControl->GetSelectFnParam());
}

void tMLKeyboard::Unicode(long)
{
    // No control is ever made the edited control here: a key has nothing to act on.
    if (m_pEditing == nullptr)
        return;
}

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
    const char* pEnd = pText + length - 1;
    const char* pBegin = pEnd;
    while (pBegin > pText && pBegin[-1] != '.')
        --pBegin;
    const long value = RunValue(pBegin, pEnd);
    return value >= 0 && value <= 255;
}

bool tMLKeyboard::ValidIPAddress(const char* pText)
{
    if (pText == nullptr || !OnlyDigitsAndDots(pText))
        return false;
    long numbers = 0;
    const char* pRun = pText;
    for (const char* p = pText;; ++p)
    {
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
