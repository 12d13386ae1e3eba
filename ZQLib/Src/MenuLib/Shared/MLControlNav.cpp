#include "MenuLib/MLBaseControl.h"

float tMLBaseControl::m_VScrollMargin = 0.42857143f;
float tMLBaseControl::PageUpPercent = 2.0f;
bool tMLBaseControl::m_IgnoreAcceptHighlight = false;

tMLBaseControl* tMLBaseControl::UpDown(bool, short, long, tMLBaseControl** ppScroll, tQuickNav, long)
{
    if (ppScroll != nullptr)
        *ppScroll = nullptr;
    return this;
}
tMLBaseControl* tMLBaseControl::LeftRight(bool, short, bool&, long, tMLBaseControl** ppScroll, bool, long)
{
    if (ppScroll != nullptr)
        *ppScroll = nullptr;
    return this;
}
bool tMLBaseControl::GetAcceptHighlight(bool, long, bool, bool, long) { return false; }
bool tMLBaseControl::GetAcceptHighlight(bool, long, bool, long, long) { return false; }
bool tMLBaseControl::GetAcceptHighlight(bool, long, bool, long, long, long) { return false; }
bool tMLBaseControl::GetAcceptHighlight(long, bool&, long, long, long) { return false; }
tMLBaseControl* tMLBaseControl::FindHighlightableControl(long, bool, tMenuLib::tDefaultCursor) { return nullptr; }
void tMLBaseControl::EnsureVisible(tMLBaseControl*, bool) {}
long tMLBaseControl::HowVisible(bool) { return 0; }
bool tMLBaseControl::Scroll(bool, long, tMLBaseControl**, tMLBaseControl*, bool) { return true; }
void tMLBaseControl::ScrollVTo(short) {}
tMLBaseControl* tMLBaseControl::FindScrollParent() { return nullptr; }
bool tMLBaseControl::GetQuickNav() const { return false; }
tMLBaseControl* tMLBaseControl::FindNextPrevMenuOpen(bool, bool, bool) { return nullptr; }
tMLBaseControl* tMLBaseControl::FindNextCtrlType(tCtrlType, bool) { return nullptr; }
tMLBaseControl* tMLBaseControl::FindOverOrClicked(bool) { return nullptr; }
tMLBaseControl* tMLBaseControl::FindChecked(bool) { return nullptr; }
void tMLBaseControl::ResetScrollPositions() {}
