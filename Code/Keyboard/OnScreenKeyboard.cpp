/*
 * Turns pointer, button and typed input into edits of one zero-terminated UTF-16 buffer and shows
 * the result through menu controls. The constructor walks the screen's control tree once and keeps
 * the keys and text field that the rest works on. UpdatePointer and UpdateHostKeyboard only store
 * input; Calc takes it, moves the highlight, presses keys and edits the text, and calls the
 * observer, which may close the keyboard from inside that call. Edits just set a flag, and the
 * next Draw of an open keyboard rewrites the text field.
 */
#include "Code/Keyboard/OnScreenKeyboard.h"

#include "Code/Keyboard/KeyboardManager.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "Platform/TextInput/HostKeyboard.h"
#include "ZQText/ZQFontEncode.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint16_t kCaret = '_';

bool IsLetterCode(int32_t Code)
{
    return Code >= 'A' && Code <= 'Z';
}

// Writes the UTF-16 text (at most MAX_TEXT characters) into the control, in the engine's text with '{' and '['
// doubled (one alone starts a format code).
void SetControlText(tMLBaseControl* pControl, const uint16_t* pText)
{
    const uint16_t* pDoubled = tKeyboardManager::DoubleOpeningBrackets(pText);
    // Room for 130 UTF-16 units at three bytes each plus a terminator: 64 characters, all doubled,
    // take 128. The zero fill matters when nothing is encoded, as the single byte then copied
    // below makes the control's text empty.
    unsigned char encoded[3 * (2 * tOnScreenKeyboard::MAX_TEXT + 2) + 1] = {};
    const long bytes = ZQFont_EncodeString(encoded, pDoubled, static_cast<long>(sizeof encoded));
    pControl->EnsureDataLargeEnough(bytes > 1 ? bytes : 2, -1, false, true);
    if (char* pDest = pControl->GetText())
        std::memcpy(pDest, encoded, static_cast<size_t>(bytes > 0 ? bytes : 1));
}

bool NameStartsWith(const tMLBaseControl* pControl, const char* pPrefix)
{
    const char* pName = pControl->GetName();
    return pName != nullptr && strncasecmp(pName, pPrefix, std::strlen(pPrefix)) == 0;
}
} // namespace

// Without a screen or root no key is collected, so IsValid stays false and the other methods find
// nothing to work on.
tOnScreenKeyboard::tOnScreenKeyboard(tMLScreen* pScreen, tObserver* pObserver) : m_pScreen(pScreen), m_pObserver(pObserver)
{
    if (m_pScreen == nullptr || m_pScreen->GetRoot() == nullptr)
        return;
    Collect(m_pScreen->GetRoot());
    m_Settings.UpperCase = true;
    ShowCase();
}

void tOnScreenKeyboard::LimitStringLength(uint32_t Chars)
{
    // Clamped so that the terminator fits: 0 becomes 1 and 100 becomes 63. SetText and Type rely
    // on this bound for their writes.
    m_Limit = Chars < 1 ? 1 : (Chars > MAX_TEXT - 1 ? MAX_TEXT - 1 : Chars);
    if (static_cast<uint32_t>(Length()) > m_Limit)
    {
        m_Text[m_Limit] = 0;
        m_bTextChanged = true;
    }
}

void tOnScreenKeyboard::ReflectSettings()
{
    m_bUpperCase = m_Settings.UpperCase;
    ShowCase();
}

void tOnScreenKeyboard::ChangeState()
{
    if (m_State == STATE_CLOSED)
    {
        m_State = STATE_OPEN;
        HostKeyboard_Listen(true);
        // Input left from before the opening is dropped, so the press that opened the keyboard
        // cannot also press a key. The text is kept.
        m_Trigger = m_Hold = m_Release = 0;
        m_NumTyped = 0;
        m_bPointer = false;
        // A position the pointer is unlikely to have, so that one already resting on a key counts
        // as moved in the first Calc and highlights it.
        m_LastPointerX = m_LastPointerY = -1.0f;
        m_bTextChanged = true;
        // The layout is needed before the first frame's pointer can find a key.
        if (m_pScreen != nullptr)
        {
            m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
            m_pScreen->UpdateTextAndPosition();
        }
        SetHighlight(m_NumKeys > 0 ? m_pKeys[0] : nullptr);
        return;
    }
    m_State = STATE_CLOSED;
    HostKeyboard_Listen(false);
    SetHighlight(nullptr);
    // SetHighlight leaves a pressed key's look alone, so that key is set back to normal here.
    if (m_pPressed != nullptr)
        m_pPressed->SetState(MLSTATE_NORMAL);
    m_pPressed = nullptr;
}

// Goes along the siblings and down into each one's children. Keys beyond MAX_KEYS are ignored, and
// a later text field replaces an earlier one.
void tOnScreenKeyboard::Collect(tMLBaseControl* pControl)
{
    for (; pControl != nullptr; pControl = pControl->GetNext())
    {
        if (NameStartsWith(pControl, "key_") && m_NumKeys < MAX_KEYS)
            m_pKeys[m_NumKeys++] = pControl;
        else if (NameStartsWith(pControl, "kbtext"))
            m_pTextField = pControl;
        Collect(pControl->GetChild());
    }
}

int32_t tOnScreenKeyboard::Length() const
{
    int32_t n = 0;
    while (n < MAX_TEXT - 1 && m_Text[n] != 0)
        ++n;
    return n;
}

// A null text empties the buffer. Unlike Type, this does not refuse control characters.
void tOnScreenKeyboard::SetText(const uint16_t* pText)
{
    int32_t n = 0;
    for (; pText != nullptr && pText[n] != 0 && static_cast<uint32_t>(n) < m_Limit; ++n)
        m_Text[n] = pText[n];
    m_Text[n] = 0;
    m_bTextChanged = true;
}

void tOnScreenKeyboard::SetFrame(float Width, float Height, bool bWideScreen)
{
    m_FrameWidth = Width > 0.0f ? Width : 640.0f;
    m_FrameHeight = Height > 0.0f ? Height : 480.0f;
    m_bWideScreen = bWideScreen;
}

// In 4:3 at the default frame size, (-300, 228) becomes (0, 0) and (300, -228) becomes (640, 480).
// In 16:9 the width is first stretched to 853.3, so X from -550 to 550 covers about -106.7 to
// 746.7, past both sides of the 640 screen.
void tOnScreenKeyboard::PointerToScreen(float X, float Y, float* pScreenX, float* pScreenY) const
{
    const float width = m_bWideScreen ? m_FrameWidth * 4.0f / 3.0f : m_FrameWidth;
    const float half = m_bWideScreen ? HALF_WIDTH_16_9 : HALF_WIDTH_4_3;
    *pScreenX = 320.0f + X * (width * 0.5f) / half;
    *pScreenY = 240.0f - Y * (m_FrameHeight * 0.5f) / HALF_HEIGHT;
}

void tOnScreenKeyboard::UpdatePointer(float X, float Y, uint32_t Trigger, uint32_t Hold, uint32_t Release)
{
    m_bPointer = std::isfinite(X) && std::isfinite(Y) && std::fabs(X) < 1.0e6f && std::fabs(Y) < 1.0e6f;
    m_PointerX = X;
    m_PointerY = Y;
    // Presses and releases add up until Calc takes them, so none is lost if this is called more
    // than once between two Calcs.
    m_Trigger |= Trigger;
    m_Hold = Hold;
    m_Release |= Release;
}

// Reads until the queue is empty even when m_Typed is full: the surplus is dropped instead of
// turning up in a later frame.
void tOnScreenKeyboard::UpdateHostKeyboard()
{
    for (uint16_t c = HostKeyboard_Read(); c != 0; c = HostKeyboard_Read())
        if (m_NumTyped < MAX_TEXT)
            m_Typed[m_NumTyped++] = c;
}

tMLBaseControl* tOnScreenKeyboard::KeyAt(float ScreenX, float ScreenY) const
{
    for (int32_t i = 0; i < m_NumKeys; ++i)
    {
        const tMLBaseControl* p = m_pKeys[i];
        const float x = p->GetScreenX(), y = p->GetScreenY();
        // The right and bottom edges are excluded, so a point on the border of two adjoining keys
        // belongs to one of them. Where keys overlap, the first in the layout's order wins.
        if (ScreenX >= x && ScreenX < x + p->GetWidth() && ScreenY >= y && ScreenY < y + p->GetHeight())
            return m_pKeys[i];
    }
    return nullptr;
}

tMLBaseControl* tOnScreenKeyboard::FindKey(int32_t Code) const
{
    for (int32_t i = 0; i < m_NumKeys; ++i)
        if (m_pKeys[i]->GetSelectFnParam() == Code)
            return m_pKeys[i];
    return nullptr;
}

// A pressed key keeps its clicked look while the highlight comes and goes; Calc gives it the
// fitting state on release.
void tOnScreenKeyboard::SetHighlight(tMLBaseControl* pKey)
{
    if (pKey == m_pHighlighted)
        return;
    if (m_pHighlighted != nullptr && m_pHighlighted != m_pPressed)
        m_pHighlighted->SetState(MLSTATE_NORMAL);
    m_pHighlighted = pKey;
    if (pKey != nullptr && pKey != m_pPressed)
        pKey->SetState(MLSTATE_OVER);
}

void tOnScreenKeyboard::Move(int32_t DirX, int32_t DirY)
{
    if (m_pHighlighted == nullptr)
    {
        SetHighlight(m_NumKeys > 0 ? m_pKeys[0] : nullptr);
        return;
    }
    // The nearest key in the direction, a step across counting double.
    const float fromX = static_cast<float>(m_pHighlighted->GetCentreX());
    const float fromY = static_cast<float>(m_pHighlighted->GetCentreY());
    tMLBaseControl* pBest = nullptr;
    float best = 0.0f;
    for (int32_t i = 0; i < m_NumKeys; ++i)
    {
        const float dx = static_cast<float>(m_pKeys[i]->GetCentreX()) - fromX;
        const float dy = static_cast<float>(m_pKeys[i]->GetCentreY()) - fromY;
        const float along = DirX != 0 ? dx * static_cast<float>(DirX) : dy * static_cast<float>(DirY);
        const float across = std::fabs(DirX != 0 ? dy : dx);
        // Rules out the highlighted key itself and keys level with or behind it. If none is left
        // the highlight stays put; it does not wrap round.
        if (along < 1.0f)
            continue;
        const float score = along + 2.0f * across;
        if (pBest == nullptr || score < best)
        {
            pBest = m_pKeys[i];
            best = score;
        }
    }
    if (pBest != nullptr)
        SetHighlight(pBest);
}

void tOnScreenKeyboard::Type(uint16_t c)
{
    const int32_t n = Length();
    // The limit is at most 63, so both the character and the new terminator stay inside m_Text.
    if (c < 32 || static_cast<uint32_t>(n) >= m_Limit)
        return;
    m_Text[n] = c;
    m_Text[n + 1] = 0;
    m_bTextChanged = true;
}

void tOnScreenKeyboard::DeleteLast()
{
    const int32_t n = Length();
    if (n == 0)
        return;
    m_Text[n - 1] = 0;
    m_bTextChanged = true;
}

void tOnScreenKeyboard::Press(tMLBaseControl* pKey)
{
    if (pKey == nullptr)
        return;
    const int32_t code = pKey->GetSelectFnParam();
    switch (code)
    {
    case KEY_SHIFT:
        // Stays switched until shift is pressed again; typing a letter does not reset it. The
        // settings record follows only at StoreSettings.
        m_bUpperCase = !m_bUpperCase;
        ShowCase();
        break;
    case KEY_DELETE:
        DeleteLast();
        break;
    case KEY_CANCEL:
        if (m_pObserver != nullptr)
            m_pObserver->onCancel();
        break;
    case KEY_OK:
        if (m_pObserver != nullptr)
            m_pObserver->onOK();
        break;
    default:
        // With shift off, 'A' (65) is typed as 'a' (97). Codes 5 to 31 get this far too, but Type
        // refuses them.
        if (code > 0 && code <= 0xFFFF)
            Type(static_cast<uint16_t>(IsLetterCode(code) && !m_bUpperCase ? code - 'A' + 'a' : code));
        break;
    }
}

void tOnScreenKeyboard::Calc()
{
    // Input that arrives while closed is thrown away each frame.
    if (m_State != STATE_OPEN)
    {
        m_Trigger = m_Release = 0;
        m_NumTyped = 0;
        return;
    }
    // Taken and cleared before any observer call. Only the count of typed characters is reset; the
    // characters stay in m_Typed for the loop at the end.
    const uint32_t trigger = m_Trigger, release = m_Release;
    m_Trigger = m_Release = 0;
    const int32_t typed = m_NumTyped;
    m_NumTyped = 0;

    // The pointer highlights the key it moves onto.
    tMLBaseControl* pUnder = nullptr;
    if (m_bPointer)
    {
        float x = 0.0f, y = 0.0f;
        PointerToScreen(m_PointerX, m_PointerY, &x, &y);
        pUnder = KeyAt(x, y);
        // Only a pointer that has moved takes the highlight, otherwise one at rest would undo each
        // step of the control pad. Off the keys the highlight stays.
        if ((x != m_LastPointerX || y != m_LastPointerY) && pUnder != nullptr)
            SetHighlight(pUnder);
        m_LastPointerX = x;
        m_LastPointerY = y;
    }
    if (trigger & BUTTON_LEFT)
        Move(-1, 0);
    else if (trigger & BUTTON_RIGHT)
        Move(1, 0);
    else if (trigger & BUTTON_UP)
        Move(0, -1);
    else if (trigger & BUTTON_DOWN)
        Move(0, 1);

    // Settled before a new press, so that A released and pressed again within one frame leaves the
    // new key clicked.
    if ((release & BUTTON_A) && m_pPressed != nullptr)
    {
        m_pPressed->SetState(m_pPressed == m_pHighlighted ? MLSTATE_OVER : MLSTATE_NORMAL);
        m_pPressed = nullptr;
    }
    // Compared in the loop below: once a press or PLUS has closed the keyboard, the remaining
    // typed characters are dropped.
    const tState before = m_State;
    if (trigger & BUTTON_A)
    {
        // The key under the pointer comes before the highlighted one, even if the control pad has
        // just moved the highlight away.
        tMLBaseControl* pKey = pUnder != nullptr ? pUnder : m_pHighlighted;
        if (pKey != nullptr)
        {
            SetHighlight(pKey);
            if (m_pPressed != nullptr)
                m_pPressed->SetState(MLSTATE_NORMAL);
            // Set before Press, because an observer that closes the keyboard there relies on
            // m_pPressed to return the key to normal.
            m_pPressed = pKey;
            pKey->SetState(MLSTATE_CLICKED);
            Press(pKey);
        }
    }
    else if (trigger & BUTTON_B)
        DeleteLast();
    else if ((trigger & BUTTON_PLUS) && m_pObserver != nullptr)
        m_pObserver->onOK();

    // Typed characters, until one of them ends the entry.
    for (int32_t i = 0; i < typed && m_State == before; ++i)
    {
        const uint16_t c = m_Typed[i];
        if (c == HOSTKEY_ENTER)
        {
            if (m_pObserver != nullptr)
                m_pObserver->onOK();
            // Whatever was typed after Return is dropped, even if the keyboard stays open.
            break;
        }
        if (c == HOSTKEY_ESCAPE)
        {
            if (m_pObserver != nullptr)
                m_pObserver->onCancel();
            break;
        }
        if (c == HOSTKEY_BACKSPACE)
            DeleteLast();
        else
            Type(c);
    }
}

void tOnScreenKeyboard::ShowText()
{
    if (m_pTextField == nullptr)
        return;
    // Up to 63 characters, the caret and a terminator. Secret input shows one asterisk per
    // character and leaves m_Text as it is.
    uint16_t shown[MAX_TEXT + 1] = {};
    int32_t n = 0;
    for (; n < MAX_TEXT - 1 && m_Text[n] != 0; ++n)
        shown[n] = m_bSecret ? '*' : m_Text[n];
    shown[n] = kCaret;
    SetControlText(m_pTextField, shown);
}

void tOnScreenKeyboard::ShowCase()
{
    for (int32_t i = 0; i < m_NumKeys; ++i)
    {
        // The space key falls outside the range below and so keeps its layout's text.
        const int32_t code = m_pKeys[i]->GetSelectFnParam();
        // A key that types a character shows it, a letter in the case it types.
        if (code > ' ' && code <= 0xFFFF)
        {
            const uint16_t label[2] = {
                static_cast<uint16_t>(IsLetterCode(code) && !m_bUpperCase ? code - 'A' + 'a' : code), 0};
            SetControlText(m_pKeys[i], label);
        }
        else if (code == KEY_SHIFT)
            m_pKeys[i]->SetCheckedWithoutDS(m_bUpperCase);
    }
    if (m_pScreen != nullptr)
        m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
}

void tOnScreenKeyboard::Draw()
{
    if (m_State != STATE_OPEN || m_pScreen == nullptr || m_pScreen->GetRoot() == nullptr)
        return;
    // Done before the layout update, so the new text is laid out in the same frame.
    if (m_bTextChanged)
    {
        ShowText();
        m_bTextChanged = false;
        m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
    }
    m_pScreen->UpdateTextAndPosition();
    m_pScreen->RenderPart1();
    m_pScreen->GetRoot()->Draw(nullptr, 255, 0xFFFFFFFF);
}
