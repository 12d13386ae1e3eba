#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLCursorInfo.h"

tMLCursorInfo::tMLCursorInfo()
    : m_vStart(0.0f), m_vEnd(0.0f), m_pOriginalCursor(nullptr), m_fPosX(0), m_fPosY(0), m_OffsetX(0), m_OffsetY(0)
{
}
bool tMLCursorInfo::InitCursor(tZQCursor*) { return false; }
bool tMLCursorInfo::InitRay(const zqvector&, const zqvector&) { return false; }
bool tMLCursorInfo::IntersectCursorLine(float&, float&) const { return false; }
bool tMLCursorInfo::TransformCursor(const msmatrix*) { return false; }
void tMLCursorInfo::AddOffset(float, float) {}
void tMLCursorInfo::ResetCursor() {}
void tMLCursorInfo::GetDirection(zqvector* pOut) const { *pOut = m_vEnd; }

tMLBaseControl* tMLBaseControl::HitTest(const tMLCursorInfo&, bool, long) { return nullptr; }
tMLBaseControl::tInside tMLBaseControl::IsPointInside(const tMLCursorInfo&) { return INSIDE_False; }
void tMLBaseControl::TransformCursor(tMLCursorInfo&) {}
void tMLBaseControl::SetHighlightedLink(long) {}
void tMLBaseControl::CheckIfLinkNeedsToBeHighlighted() {}
long tMLBaseControl::GetLinkCentreX(long) { return 0; }
long tMLBaseControl::GetLinkCentreY(long) { return 0; }
void tMLBaseControl::GetLinkRect(long, tZQ2DBox*) {}
long tMLBaseControl::FindQuickNavLink(long, bool, bool, tQuickNav, tMLBaseControl*) { return -1; }
msmatrix* tMLBaseControl::GetMatrix() { return nullptr; }
tMLBaseControl* tMLBaseControl::GetParentControl3() { return nullptr; }
tMLBaseControl* tMLBaseControl::FindParentArea() { return nullptr; }
tMLBaseControl* tMLBaseControl::FindCtrlInheritsRenderStateOfDataType(long) { return nullptr; }
tMLBaseControl* tMLBaseControl::FindCtrlInheritsRenderStateEditable() { return nullptr; }
long tMLBaseControl::GainFocus(long, bool) { return 0; }
tMLFuncFourParams<void, tMLBaseControl*, tMLBaseControl*, tAction, long>*
tMLBaseControl::CreateFunction(const char*, void (*)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    return nullptr;
}
