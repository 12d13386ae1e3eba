// Dragging a group of slider thumbs with the remote's pointer: the thumb grabbed and every sibling of its radio group
// whose select parameter is even move together, kept inside their parent control. Static members only: one drag at
// a time.
#pragma once

#include "ZQ2D/ZQ2DTypes.h"

#include <cstdint>

class tMLBaseControl;

class tDrag
{
  public:
    enum tDragState
    {
        DRAGSTATE_NOTSTARTED = 0,
        DRAGSTATE_MOUSEDOWN = 1,
        DRAGSTATE_DRAGGING = 2,
    };
    // The most thumbs a group moves; further thumbs of a larger group stay where they are.
    static constexpr int32_t MAX_THUMBS = 8;

    // Starts dragging the thumb's group for a menu user; false while a drag runs.
    static bool StartDrag(tMLBaseControl* pThumbCtrl, long MenuUser);
    // Once a frame: moves the group with the pointer while menu user 0 holds select, ends the drag when it lets go.
    static void Poll();
    // The box of the thumb's group relative to the thumb: (left, top) to (right, bottom).
    static void CalculateThumbBounds(tZQ2DBox& rBox, tMLBaseControl* pThumb);
    // The group's left edge as a fraction of its free travel across the parent (null: the dragged thumb).
    static float GetRatioX(tMLBaseControl* pThumb);
    // Places the group at those fractions of its free travel (null: the dragged thumb).
    static void SetTo(float RatioX, float RatioY, tMLBaseControl* pThumb);
    static bool DragInProgress() { return m_DragState != DRAGSTATE_NOTSTARTED; }
    static bool IsDragging() { return m_Dragging; }
    static tMLBaseControl* GetDraggedThumb() { return m_pCurrentColouringThumb; }

  private:
    struct tColouringThumbInfo
    {
        long m_OffsetX;
        long m_OffsetY;
    };

    static tDragState m_DragState;
    static tMLBaseControl* m_pBounds;
    static tMLBaseControl* m_pCurrentColouringThumb;
    static long m_pRadioGroup;
    static long m_NumThumbs;
    static long m_StartX;
    static long m_StartY;
    static long m_MainThumbIndex;
    static bool m_Dragging;
    static tColouringThumbInfo m_pThumbs[MAX_THUMBS];
    static tZQ2DBox m_ThumbBounds;
};
