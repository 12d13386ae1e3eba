#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"

bool tMLScreen::m_sIgnoreSelectButton = false;
bool tMLScreen::m_sMoveBack = false;
tMLBaseControl* tMLScreen::m_spMoveBack = nullptr;
int8_t tMLScreen::m_sToolTipDelay = 0;
int16_t tMLScreen::m_PressCursorX[tMenuLib::MAXUSERS] = {};
int16_t tMLScreen::m_PressCursorY[tMenuLib::MAXUSERS] = {};
int16_t tMLScreen::m_AnalogueScroll[tMenuLib::MAXUSERS] = {};

void tMLScreen::NormalSelection(long) {}
void tMLScreen::MenuSelection(long, bool) {}
void tMLScreen::PressHighlight(long, bool) {}
void tMLScreen::ReleaseSelect(long) {}
void tMLScreen::RunSelect(long, tMLBaseControl*, tMLBaseControl*, tAction) {}
