// A control whose drawing and minimum size the game supplies: the layout names up to three functions that the
// game binds in code, and the control calls them in place of, or before, the ordinary text rendering and size
// rules. It still takes part in layout, highlighting and navigation like any other control.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"

class tMLHooks : public tMLBaseControl
{
  public:
    enum tDirection : int32_t
    {
        MOVE_Left = 0,
        MOVE_Right = 1,
        MOVE_Up = 2,
        MOVE_Down = 3,
        MOVE_NumDirections = 4,
    };

    tMLHooks(const char* pName, tMLStyle* pStyle);
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, bool bRecurse);

    // The functions belong to the named-function registry; the control only points to them.
    void SetRenderFn(tMLRenderFn* pFn) { m_pRender = pFn; }
    void SetMinWidthFn(tMLMinSizeFn* pFn) { m_pMinWidth = pFn; }
    void SetMinHeightFn(tMLMinSizeFn* pFn) { m_pMinHeight = pFn; }
    tMLBaseControl* PreMove(tDirection Direction) const;

    // The game's minimum width (measured at width 0) or height (at the width the layout measures it), truncated
    // to 16 bits; false without a function, when the base rule applies.
    bool HookMinWidth(short* pWidth);
    bool HookMinHeight(short Width, short* pHeight);
    // Calls the render function; true when the base rendering is to follow (always without a function).
    bool HookRender(unsigned long ModulateColour, float HighTrans);

    long GetMinWidth() override;
    long GetMinHeight(short Width) override;
    void Render(uint32_t Modulate, float HighlightAmount) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

  private:
    tMLBaseControl* m_pMoveDirection[MOVE_NumDirections];
    tMLMinSizeFn* m_pMinHeight;
    tMLMinSizeFn* m_pMinWidth;
    tMLRenderFn* m_pRender;
};
