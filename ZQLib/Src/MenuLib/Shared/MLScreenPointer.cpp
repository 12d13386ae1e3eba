#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"

void tMLScreen::PointerMovement(long) {}
bool tMLScreen::MouseOver(long, tMLBaseControl*) { return false; }
void tMLScreen::ReceivedDigitalInput(long) {}
tMLBaseControl* tMLScreen::GetHighlightedBeforeMouseOver(long User) const { return m_pHighlightBeforeMouseOver[User]; }
