// What the asset browser shows of the menu library: a control's picture with its boundary and properties, the
// "Display Control" walk through a control tree with the pad, and a screen's root. Only the development build opens
// the browser.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"

namespace
{
// The group path of an asset, as the browser writes paths ("" without a group).
const char* GroupPath(const tZQAsset* pAsset, char* pBuffer, long Size)
{
    pBuffer[0] = '\0';
    if (pAsset != nullptr && pAsset->GetGroup() != nullptr)
        pAsset->GetGroup()->GetPath(pBuffer, Size, nullptr);
    return pBuffer;
}

// One line "Label<tab>group path and name"; the texts are arguments, never the format.
float NameLine(float X, float Y, const char* pLabel, const tZQAsset* pAsset)
{
    char path[256];
    return ZQFont_DrawString(X, Y, "%s\t%s%s", pLabel, GroupPath(pAsset, path, sizeof path), pAsset->GetName());
}
} // namespace

// ---- a control -------------------------------------------------------------------------------------------------

void tMLBaseControl::GetBoundary(tZQ2DBox* pBox) const
{
    const float x = GetScreenX(), y = GetScreenY();
    pBox->Set(x, y, x + static_cast<float>(m_Width), y + static_cast<float>(m_Height));
}

void tMLBaseControl::DrawBoundary(unsigned long Colour)
{
    tZQ2DBox box;
    GetBoundary(&box);
    const tZQ2DCoord corners[4] = {
        box.TopLeft, {box.BotRight.X, box.TopLeft.Y}, box.BotRight, {box.TopLeft.X, box.BotRight.Y}};
    for (int i = 0; i < 4; ++i)
        ZQ2D_PlotLine(corners[i], corners[(i + 1) % 4], static_cast<uint32_t>(Colour), 1.0f);
}

void tMLBaseControl::Preview(float& X, float& Y)
{
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    DrawBoundary(0xFFFFFFFF);
    // Drawn where it sits on its screen: its parents' offsets stand in for the draw they would have made.
    tZQ2DBox box;
    GetBoundary(&box);
    const short savedX = m_RenderOffsetX, savedY = m_RenderOffsetY;
    SetRenderOffset(static_cast<short>(static_cast<long>(box.TopLeft.X) - m_X),
                    static_cast<short>(static_cast<long>(box.TopLeft.Y) - m_Y));
    Draw(nullptr, 255, 0xFFFFFFFF);
    SetRenderOffset(savedX, savedY);
    ZQ2D_SetClipZone(&clip);

    if (m_pStyle == nullptr)
    {
        ZQASSERTF(false, ("Control %s has no style", GetName()));
        ZQASSERT(false, "!m_pStyle in tMLBaseControl::Preview");
        return;
    }
    Y = NameLine(X, Y, "Style", m_pStyle);
    Y = ZQFont_DrawString(X, Y, "Type\t%d", static_cast<int>(GetCtrlType()));
    Y = ZQFont_DrawString(X, Y, "Flags\t%x", static_cast<unsigned>(m_Flags));
    Y = ZQFont_DrawString(X, Y, "Flags2\t%x", static_cast<unsigned>(m_Flags2));
    const struct
    {
        const char* pLabel;
        const tMLBaseControl* pLink;
    } links[] = {{"Next", m_pNext}, {"Prev", m_pPrev}, {"Child", m_pChild}, {"Parent", m_pParent}};
    for (const auto& l : links)
        if (l.pLink != nullptr)
            Y = NameLine(X, Y, l.pLabel, l.pLink);
    if (m_pSelectFn != nullptr)
        Y = NameLine(X, Y, "SelectFn", m_pSelectFn);
    Y = ZQFont_DrawString(X, Y, "SelectFnParam\t%d", static_cast<int>(m_SelectFnValue));
    Y = ZQFont_DrawString(X, Y, "Position\t(%d,%d) Width=%d Height=%d", m_X, m_Y, m_Width, m_Height);
    Y = ZQFont_DrawString(X, Y, "Scroll\t%d", m_VertOffset);
    Y = ZQFont_DrawString(X, Y, "Break\t%d", static_cast<int>(GetBreak()));
    Y = ZQFont_DrawString(X, Y, "LineHeight\t%d,%d%%", m_LineHeight, m_LineHeightPerecent);
    Y = ZQFont_DrawString(X, Y, "Initial\tLineHeight=%d Width=%d Height=%d", m_InitialLineHeight, m_InitialWidth,
                          m_InitialHeight);
    Y = ZQFont_DrawString(X, Y, "State\t%d", static_cast<int>(m_State));
    const char* pText = GetText();
    Y = ZQFont_DrawString(X, Y, "Text\t'%s'", pText != nullptr ? pText : "");
}

tMLControlWalk::tMLControlWalk(tMLBaseControl* pControl)
    : m_pShown(pControl), m_pCurrent(pControl != nullptr ? pControl->GetChild() : nullptr)
{
}

void tMLControlWalk::Draw() const
{
    if (m_pShown == nullptr)
        return;
    float x = 0.0f, y = 0.0f;
    m_pShown->Preview(x, y);
    if (m_pCurrent != nullptr)
        m_pCurrent->DrawBoundary(0x0000FFFF);
}

bool tMLControlWalk::Step(uint32_t Pressed)
{
    if ((Pressed & tZQInput::ACTION_BACK) != 0 || m_pShown == nullptr)
        return false;
    if ((Pressed & tZQInput::ACTION_DOWN) != 0)
    {
        if (m_pCurrent != nullptr && m_pCurrent->GetNext() != nullptr)
            m_pCurrent = m_pCurrent->GetNext();
    }
    else if ((Pressed & tZQInput::ACTION_UP) != 0)
    {
        if (m_pCurrent != nullptr && m_pCurrent->GetPrev() != nullptr)
            m_pCurrent = m_pCurrent->GetPrev();
    }
    else if ((Pressed & tZQInput::ACTION_RIGHT) != 0)
    {
        if (m_pCurrent != nullptr)
        {
            m_pShown = m_pCurrent;
            m_pCurrent = m_pShown->GetChild();
        }
    }
    else if ((Pressed & tZQInput::ACTION_LEFT) != 0 && m_pShown->GetParent() != nullptr)
    {
        m_pCurrent = m_pShown;
        m_pShown = m_pShown->GetParent();
    }
    return true;
}

namespace
{
// The "Display Control" row: the walk, a frame at a time, until BACK.
tZQAssetDebugList::RetType DisplayControl(void* pUserData)
{
    tMLControlWalk walk(static_cast<tMLBaseControl*>(pUserData));
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(0);
    // What is held when the view opens (the press that chose it) is not a new press.
    uint32_t previous = pUser->ReadInput()->m_Pressed;
    for (;;)
    {
        walk.Draw();
        ZQScreen_Ready();
        const uint32_t held = pUser->ReadInput()->m_Pressed;
        const uint32_t pressed = held & ~previous;
        previous = held;
        if (!walk.Step(pressed))
            return tZQAssetDebugList::RETTYPE_NONE;
    }
}
} // namespace

void tMLBaseControl::DebugSelectAsset(tZQAssetDebugList& rList)
{
    rList.AddRow(nullptr, DisplayControl, this, nullptr, "Display Control");
}

// ---- a screen --------------------------------------------------------------------------------------------------

void tMLScreen::Preview(float& X, float& Y)
{
    if (m_pRoot != nullptr)
        Y = NameLine(X, Y, "Next", m_pRoot);
}
