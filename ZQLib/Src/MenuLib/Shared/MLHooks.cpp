// The hooks control: the game's size and render functions.
#include "MenuLib/MLHooks.h"

tMLHooks::tMLHooks(const char* pName, tMLStyle* pStyle) : tMLBaseControl(pName, pStyle, CTRLTYPE_HOOKS, true)
{
    // Passing false clears just the hook pointers and leaves the base part as its constructor set
    // it.
    Init(pStyle, false);
}

void tMLHooks::Init(tMLStyle* pStyle, bool bRecurse)
{
    if (bRecurse)
        tMLBaseControl::Init(pStyle);
    m_pMinHeight = nullptr;
    m_pMinWidth = nullptr;
    m_pRender = nullptr;
    for (tMLBaseControl*& p : m_pMoveDirection)
        p = nullptr;
}

// Null means no override for this direction, and is also the answer for a value outside the table.
tMLBaseControl* tMLHooks::PreMove(tDirection Direction) const
{
    return Direction >= 0 && Direction < MOVE_NumDirections ? m_pMoveDirection[Direction] : nullptr;
}

// False means no hook is set and leaves *pWidth untouched, so GetMinWidth falls back to the base
// width. A hook that answers 0 still counts.
bool tMLHooks::HookMinWidth(short* pWidth)
{
    if (m_pMinWidth == nullptr)
        return false;
    *pWidth = static_cast<short>(m_pMinWidth->Call(this, 0));
    return true;
}

bool tMLHooks::HookMinHeight(short Width, short* pHeight)
{
    if (m_pMinHeight == nullptr)
        return false;
    *pHeight = static_cast<short>(m_pMinHeight->Call(this, static_cast<long>(Width)));
    return true;
}

// True tells Render to go on with the base drawing, which is also the case without a hook. A hook
// that returns false replaces that drawing.
bool tMLHooks::HookRender(unsigned long ModulateColour, float HighTrans)
{
    return m_pRender == nullptr || m_pRender->Call(this, ModulateColour, HighTrans);
}

tMLBaseControl* tMLHooks::CreateCopy(const char* pName)
{
    return new tMLHooks(pName, nullptr);
}

// The type check guards the cast: a source of another type gives only its base part. Hook pointers
// are shared with the source, not duplicated.
void tMLHooks::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_HOOKS)
        return;
    const tMLHooks* pHooks = static_cast<const tMLHooks*>(pSrc);
    m_pMinHeight = pHooks->m_pMinHeight;
    m_pMinWidth = pHooks->m_pMinWidth;
    m_pRender = pHooks->m_pRender;
    for (long i = 0; i < MOVE_NumDirections; ++i)
        m_pMoveDirection[i] = pHooks->m_pMoveDirection[i];
}

long tMLHooks::GetMinWidth()
{
    short width = 0;
    return HookMinWidth(&width) ? width : tMLBaseControl::GetMinWidth();
}

long tMLHooks::GetMinHeight(short Width)
{
    short height = 0;
    return HookMinHeight(Width, &height) ? height : tMLBaseControl::GetMinHeight(Width);
}

void tMLHooks::Render(uint32_t Modulate, float HighlightAmount)
{
    if (HookRender(Modulate, HighlightAmount))
        tMLBaseControl::Render(Modulate, HighlightAmount);
}
