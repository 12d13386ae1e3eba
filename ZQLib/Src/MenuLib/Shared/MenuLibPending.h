// PENDING: stand-ins for the calls the menu library makes into parts that do not exist yet (the control
// library's highlight search and drawing; the screens' highlight movement, pointer handling, selection,
// shortcuts, tool tips and menu placement; the menu world and camera of the rendering and scene-graph work).
// Each names the call it stands for; when the part lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"

#include <cstdint>

class tMLScreen;
class tZQText;

namespace MenuLibPending
{
// tMLControl3::Initialise() (3D controls).
inline void InitialiseControlClasses() {}

// The menu world: the containers "//Menulib/World" and "//MenuLib/WorldNonScreen", the secondary sort bin, the
// 2D materials and the default clip zone. Nothing is drawn yet.
inline void CreateWorldAndMaterials() {}
// tMenuLib::AddNode / RemoveNode of a screen's container node, and RefreshLightList().
inline void AttachScreenNode(tMLScreen*) {}
inline void DetachScreenNode(tMLScreen*) {}
inline void RefreshLightList() {}

// tMLVideo::ProcessPlayingVideos() (video control).
void ProcessPlayingVideos();

// tMLScreen::ReceivedDigitalInput(user) (pointer handling).
inline void ReceivedDigitalInput(tMLScreen*, long) {}
// The per-user work of tMLScreen::Process that belongs to highlight and movement, selection and the development
// build's layout adjustment: the highlight check of a user (unusable highlight moved, a new one found), then
// input: Movement (ProcessUserInput) and, after the shortcuts' first pass, NormalSelection or MenuSelection
// (ProcessUserSelection).
inline void CheckUserHighlight(tMLScreen*, long) {}
inline void ProcessUserInput(tMLScreen*, long) {}
inline void ProcessUserSelection(tMLScreen*, long) {}
// SetHighlight(user, reason, control, link, true) (highlight and movement), for queued highlight changes.
void SetHighlight(tMLScreen* pScreen, long User, tMLBaseControl* pControl, long Link);

// The play-sound callback that the game installs on the screens (DefaultPlaySound until it does), when menu sounds
// are on. No sound is played yet.
inline void PlayMenuSound(const char*) {}
// CloseMenu's hand-over of a chosen value to the control that opened a drop-down menu (control data binding).
inline void SetMenuValue(tMLScreen*, long) {}

// FindDefaultMenuCtrl's highlight search (control highlight search).
inline tMLBaseControl* FindDefaultMenuCtrl(tMLBaseControl*)
{
    return nullptr;
}

// ---- control text and drawing ----
// tMLKeyboard::CaretNameLength() (menu keyboard): no keyboard caret yet.
inline long KeyboardCaretNameLength()
{
    return 0;
}
// tMLScreen::PlotMouseCursor() (pointer handling): no pointer cursor is drawn yet.
inline void PlotMouseCursor() {}
// tMLScreen::SetCursor(-1, true, true) (pointer handling): a centring scroll re-places no cursor yet.
inline void ResetCursor(tMLScreen*) {}
// FindOverOrClicked(true) / FindChecked(true) (highlight navigation): the child a centring parent scrolls to.
inline tMLBaseControl* FindOverOrClicked(tMLBaseControl*)
{
    return nullptr;
}
inline tMLBaseControl* FindChecked(tMLBaseControl*)
{
    return nullptr;
}
// GetAcceptHighlight(true, 0, false, false, -1) (highlight navigation): whether the control can take the highlight.
inline bool AcceptsHighlight(tMLBaseControl*)
{
    return true;
}

// tMLMenu::GetMenuEnum(value) / GetMenuEnum() for a control that opens a menu (pop-up menus); null when the
// control it opens is not a menu.
const char* MenuEntryText(tMLBaseControl* pMenu, bool bValue, long Value);

// tMLScreen::GetMainText() / GetTRCText() (screen string tables): none is loaded yet.
inline tZQText* ScreenTextTable(bool)
{
    return nullptr;
}

// tMLScreen::CheckHighlight(user -1, control, null) (highlight search): until a new highlight can be searched for,
// every user's highlight on the control or inside it is dropped, so that no screen keeps a pointer to it.
void MoveHighlightsOff(tMLScreen* pScreen, tMLBaseControl* pControl);

// ---- history, highlight memory, placement, shortcuts, tool tips (mlscreens) ----
// The highlight change reasons are tMLScreen::tHighlightChangeReason; until the bodies of highlight navigation
// are written, these stand in for the calls below.
// tMLBaseControl::GetAcceptHighlight(user) (highlight navigation): an enabled control with a select function.
bool AcceptHighlight(tMLBaseControl* pCtrl, long User);
// tMLBaseControl::FindHighlightableControl(user, prefer visible, DEFCURSOR_NONE) (highlight navigation): the first
// control below pCtrl, in document order, that takes the highlight; a shown one first when PreferVisible.
tMLBaseControl* FindHighlightableControl(tMLBaseControl* pCtrl, long User, bool PreferVisible);
// tMLScreen::ResetHighlight(user, reason) (highlight and movement): each user's remembered or first highlightable
// control of the root becomes the highlight.
void ResetHighlight(tMLScreen* pScreen, long User, long Reason);
// tMLScreen::ResetAutoClick() (selection).
inline void ResetAutoClick(tMLScreen*) {}
// tMLScreen::FindParentArea(control) (highlight and movement): the nearest quick-navigation area holding the
// control, the control included; until controls carry the flag, one whose style makes it an area by default.
inline tMLBaseControl* FindParentArea(tMLBaseControl* pCtrl)
{
    for (tMLBaseControl* p = pCtrl; p != nullptr; p = p->GetParent())
        if (p->GetStyle() != nullptr && p->GetStyle()->GetQuickNavDefault())
            return p;
    return nullptr;
}
// ZQFont_GetWidth of a text in the menus' default font (fonts): the menus hold no default font style yet, so a
// long tool tip asks for no minimum width.
inline float DefaultFontTextWidth(const char*)
{
    return 0.0f;
}
// The edge smoothing's render-target work (rendering core): capturing the first pass into the post-process target,
// clearing the screen and offsetting the viewport by half a pixel before the second pass; and after it, plotting the
// captured pass over it half transparent and restoring the viewport. Not done yet: both passes simply draw.
inline void EdgeSmoothingBetweenPasses() {}
inline void EdgeSmoothingAfterPasses() {}
// The model meshes' sort and draw with the menu camera (models): no model is drawn yet.
inline void SortMeshList(unsigned long, bool) {}
} // namespace MenuLibPending

#include "ZQScreen/ZQScreen.h"

namespace MenuLibPending
{
// ZQ2D_GetSafeZone(box) (2D drawing): the TV-safe zone. Until the 2D module has one, the whole screen.
inline void GetSafeZone(tZQ2DBox* pBox)
{
    ZQ2D_GetScreenRect(pBox);
}
} // namespace MenuLibPending
