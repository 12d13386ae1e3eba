#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"

bool tMLScreen::m_sPlayedNoMove = false;
bool tMLScreen::m_sQuickNaved = false;
uint32_t tMLScreen::m_sPendingMove[tMenuLib::MAXUSERS] = {};

void tMLScreen::SetHighlight(long User, tHighlightChangeReason, tMLBaseControl* pControl, long, bool)
{
    SetHighlighted(User, pControl);
}
void tMLScreen::ResetHighlight(long, tHighlightChangeReason) {}
void tMLScreen::CheckHighlight(long, tMLBaseControl*, tMLBaseControl*) {}
void tMLScreen::SetCursor(long, bool, bool) {}
bool tMLScreen::Movement(long) { return false; }
tMLBaseControl* tMLScreen::MoveToNextQuickNavArea(long, long, long) { return nullptr; }
tMLBaseControl* tMLScreen::FindNextQuickNav(long, tMLBaseControl*, long, long) { return nullptr; }
void tMLScreen::PushOldHighlight(long, tMLBaseControl*, tMLBaseControl*) {}
void tMLScreen::CheckUserHighlight(long) {}
void tMLScreen::ProcessUserInput(long) {}
tMLBaseControl*& tMLScreen::ScrollingBarEntry(long User) { return m_pScrollingBar[0][User]; }
tMLBaseControl* tMLScreen::GetScrollingBar(long User) const { return m_pScrollingBar[0][User]; }
