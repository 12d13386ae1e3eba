// The keyboard's tests make a control the edited control, as nothing in the program does, and read its state.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLKeyboard.h"

#include <cstring>
#include <string>

struct tMLKeyboardTestAccess
{
    // Edits Text, where "|" marks the caret, in the control's text buffer (which must hold it with the caret).
    static void Edit(tMLBaseControl* pControl, const std::string& Text)
    {
        tMLKeyboard::m_pEditing = pControl;
        tMLKeyboard::m_bClosed = false;
        tMLKeyboard::m_bCancelled = false;
        const size_t caret = Text.find('|');
        const std::string after = Text.substr(caret + 1);
        tMLKeyboard::WriteEdited(pControl->GetText(), Text.data(), caret, after.c_str());
    }
    // The edited text with the caret shown as "|" (either caret text).
    static std::string Text(const tMLBaseControl* pControl)
    {
        std::string text = pControl->GetText();
        for (const char* pCaret : tMLKeyboard::m_Caret)
        {
            const size_t at = text.find(pCaret);
            if (at != std::string::npos)
                return text.replace(at, std::strlen(pCaret), "|");
        }
        return text;
    }
    // Back to the state of a start-up: nothing edited, free text, the caret on, no width limit set.
    static void Stop()
    {
        tMLKeyboard::m_pEditing = nullptr;
        tMLKeyboard::m_pCursor = nullptr;
        tMLKeyboard::m_DeleteAllOnFirstPress = false;
        tMLKeyboard::m_InputMode = tMLKeyboard::INPUT_TEXT;
        tMLKeyboard::m_MaximumWidthPixels = -1;
        tMLKeyboard::m_SaveText[0] = 0;
        tMLKeyboard::m_bCursorToggle = false;
        tMLKeyboard::m_CaretName = tMLKeyboard::m_Caret[0];
        tMLKeyboard::m_CursorTimer = 10;
    }
    static void SetDeleteAllOnFirstPress(bool b) { tMLKeyboard::m_DeleteAllOnFirstPress = b; }
    static bool DeleteAllOnFirstPress() { return tMLKeyboard::m_DeleteAllOnFirstPress; }
    static void SetMaximumWidthPixels(int32_t Pixels) { tMLKeyboard::m_MaximumWidthPixels = Pixels; }
    static void SetSaveText(const char* pText)
    {
        std::strncpy(tMLKeyboard::m_SaveText, pText, sizeof tMLKeyboard::m_SaveText - 1);
    }
    static bool Closed() { return tMLKeyboard::m_bClosed; }
    static bool Cancelled() { return tMLKeyboard::m_bCancelled; }
};
