// Where a pop-up menu opens: next to the control it belongs to, in the direction its style or caller asks, flipped
// to the other side when there is no room, limited with a scroll bar when it fits neither way, and always inside the
// layout rectangle. The geometry is kept apart from the controls so that every case can be checked on its own;
// tMLScreen::CalcMenuPosition lays the menu out and hands it here.
#pragma once

#include <cstdint>

struct tMLMenuPlace
{
    // Direction codes.
    enum : int32_t
    {
        DIR_CENTRE = 0,
        DIR_UP = 1,
        DIR_DOWN = 2,
        DIR_LEFT = 3,
        DIR_RIGHT = 4,
        DIR_CENTRE_NOFADE = 5,
        DIR_FROMSTYLE = -1,
        DIR_FROMSTYLE_OR_DOWN = -2,
    };
    // The fade type of a menu that appears at once.
    static constexpr int32_t FADE_NONE = -1;

    // In: the anchor rectangle, the menu's laid-out size, the direction (0 to 5) and the layout rectangle.
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width = 0, Height = 0;
    int32_t Direction = DIR_DOWN;
    int32_t ScreenX = 0, ScreenY = 0, ScreenW = 0, ScreenH = 0;

    // Out: the menu's top left, how it fades in (the direction it came from, 0 centred, -1 none), and whether it
    // scrolls vertically within ScrollRoom layout units (-1 when not limited).
    int32_t X = 0, Y = 0;
    int32_t FadeType = DIR_DOWN;
    bool ScrollV = false;
    int32_t ScrollRoom = -1;

    // A direction from the caller (-1, -2) resolved with the anchor style's menu arrow; codes outside 0 to 5
    // open downwards.
    static int32_t ResolveDirection(long Direction, long StyleArrow);
    // Computes X, Y, FadeType, ScrollV and ScrollRoom.
    void Calc();
    // The height the menu has once its scroll limit applies.
    int32_t ShownHeight() const { return ScrollV && ScrollRoom >= 0 && ScrollRoom < Height ? ScrollRoom : Height; }
};
