// PENDING: stand-ins for the calls the menu library makes into parts that do not exist yet (the control
// library's highlight search and drawing; the screens' highlight movement, pointer handling, selection,
// shortcuts, tool tips and menu placement; the menu world and camera of the rendering and scene-graph work).
// Each names the call it stands for; when the part lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "MenuLib/MLBaseControl.h"

#include <cstdint>

class tMLScreen;
class tZQText;

namespace MenuLibPending
{
// tMLControl3::Initialise() and tMLKeyboard::Initialise() (3D controls, menu keyboard).
inline void InitialiseControlClasses() {}

// The menu world: the containers "//Menulib/World" and "//MenuLib/WorldNonScreen", the secondary sort bin, the
// 2D materials and the default clip zone. Nothing is drawn yet.
inline void CreateWorldAndMaterials() {}
// tMenuLib::AddNode / RemoveNode of a screen's container node, and RefreshLightList().
inline void AttachScreenNode(tMLScreen*) {}
inline void DetachScreenNode(tMLScreen*) {}
inline void RefreshLightList() {}

// tMLVideo::ProcessPlayingVideos() (video control).
inline void ProcessPlayingVideos() {}

// tMLScreen::CloseToolTip() (tool tips): no tool tip opens yet.
inline void CloseToolTip(tMLScreen*) {}
// tMLScreen::ReceivedDigitalInput(user) (pointer handling).
inline void ReceivedDigitalInput(tMLScreen*, long) {}
// tMLScreen::GetAndZeroShortCutButtons(user) (shortcuts): no shortcut queues buttons yet.
inline uint32_t GetAndZeroShortCutButtons(tMLScreen*, long)
{
    return 0;
}
// The per-user work of tMLScreen::Process that belongs to highlight and movement, selection, shortcuts and the
// development build's layout adjustment: the highlight check of a user (unusable highlight moved, a new one
// found), then input (ShortCutsPreMove, Movement, ShortCutsPostMove, NormalSelection or MenuSelection).
inline void CheckUserHighlight(tMLScreen*, long) {}
inline void ProcessUserInput(tMLScreen*, long) {}
// SetHighlight(user, reason, control, link, true) (highlight and movement), for queued highlight changes.
void SetHighlight(tMLScreen* pScreen, long User, tMLBaseControl* pControl, long Link);

// The play-sound callback that the game installs on the screens (DefaultPlaySound until it does), when menu sounds
// are on. No sound is played yet.
inline void PlayMenuSound(const char*) {}
// CloseMenu's hand-over of a chosen value to the control that opened a drop-down menu (control data binding).
inline void SetMenuValue(tMLScreen*, long) {}

// PositionMenu (menu placement) and FindDefaultMenuCtrl's highlight search (control highlight search).
inline void PositionMenu(tMLBaseControl*, tMLBaseControl*, long, long) {}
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

// tMLMenu::GetMenuEnum(value) / GetMenuEnum() (pop-up menus): the entry text of a menu, none yet.
inline const char* MenuEntryText(tMLBaseControl*, bool, long)
{
    return nullptr;
}

// tMLScreen::GetMainText() / GetTRCText() (screen string tables): none is loaded yet.
inline tZQText* ScreenTextTable(bool)
{
    return nullptr;
}

// tMLScreen::CheckHighlight(user -1, control, null) (highlight search): until a new highlight can be searched for,
// every user's highlight on the control or inside it is dropped, so that no screen keeps a pointer to it.
void MoveHighlightsOff(tMLScreen* pScreen, tMLBaseControl* pControl);

// tMLHistory::Prev(keep forward history, 1, false) (navigation history): the history keeps only the current
// screen, so there is nothing to go back to yet.
inline void HistoryPrev(bool) {}
// tMLScreen::MoveToNextQuickNavArea(user, SHORTCUT_NONE, param) and MouseOver(user, control) (shortcuts).
inline void MoveToNextQuickNavArea(tMLScreen*, long, long, tMLBaseControl*) {}
// tMLTableD::SetSortColumn(column, 0) (tables): no table cell exists yet.
inline void SetSortColumn(tMLBaseControl*, long) {}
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
