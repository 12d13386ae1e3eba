/*
 * Draws a menu screen in two passes. The first resets the clip zone and origin and plots the
 * background; the second draws the root control's tree and then the open menus from the bottom of
 * the stack up, so that later menus cover earlier ones. A shared count tells the controls being
 * drawn how many menus lie above them, and it goes back to zero after each use.
 */
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQSys/ZQSys.h"

tZQ2DBox tMLScreen::m_DefaultClipZone = {{0.0f, 0.0f}, {640.0f, 480.0f}};
tZQ2DCoord tMLScreen::m_sDefaultOrigin = {0.0f, 0.0f};

void tMLScreen::RenderPart1()
{
    ZQ2D_SetClipZone(&m_DefaultClipZone);
    ZQ2D_SetOrigin(m_sDefaultOrigin.X, m_sDefaultOrigin.Y);
    PlotBG();
}

void tMLScreen::PlotBG()
{
    if (m_pBackground != nullptr)
        m_pBackground->PlotAsBG(tZQBitmap::PLOTSOLID, 0xFFFFFFFF);
}

void tMLScreen::SetBackground(tZQBitmap* pBitmap)
{
    // The new bitmap gains its reference before the old one loses its own, so setting the bitmap
    // already in place cannot release it in between.
    if (pBitmap != nullptr)
        pBitmap->IncRef();
    if (m_pBackground != nullptr)
        m_pBackground->DecRef();
    m_pBackground = pBitmap;
}

void tMLScreen::EnsureHilightsVisible()
{
    const long users = tMenuLib::Get().GetNumActiveUsers();
    for (long u = 0; u < users && u < tMenuLib::MAXUSERS && m_sEnsureHighlightVisible != 0; ++u)
        if ((m_sEnsureHighlightVisible & (1u << u)) != 0 && m_pHighlighted[u] != nullptr)
            m_pHighlighted[u]->EnsureVisible(nullptr, true);
    // Clearing the whole mask also drops requests for users beyond the active count.
    m_sEnsureHighlightVisible = 0;
}

void tMLScreen::RenderPart2()
{
    const long tip = m_sToolTipOpen ? 1 : 0;
    // An open tooltip is in the menu count but does not cover anything: three open entries with a
    // tip give the root 2, then the entries 1, 0 and 0, the last clamped from -1.
    auto above = [tip](long n) { return static_cast<signed char>(n - tip < 0 ? 0 : n - tip); };
    if (m_pRoot != nullptr)
    {
        s_NumberOfMenusOpenAbove = above(m_sNumOpenMenus);
        m_pRoot->Draw(m_pScrollingBar[0][0], 255, 0xFFFFFFFF);
        s_NumberOfMenusOpenAbove = 0;
    }
    PostRender();

    for (long i = 0; i < m_sNumOpenMenus && i < MAXMENUS; ++i)
    {
        s_NumberOfMenusOpenAbove = above(m_sNumOpenMenus - 1 - i);
        tMLBaseControl* pMenu = m_spOpenMenus[i];
        if (pMenu == nullptr)
            continue;
        if (m_sUpdateModals)
        {
            pMenu->SetTextFromData(true);
            pMenu->CalcPositions();
            // A select function run by the refresh may have closed menus.
            if (i >= m_sNumOpenMenus || m_spOpenMenus[i] != pMenu)
                break;
        }
        const bool previewBelowTop = m_sNumOpenMenus >= 2 && GetMenuParent(m_sNumOpenMenus - 2) != nullptr &&
                                     GetMenuParent(m_sNumOpenMenus - 2)->GetParent() == nullptr;
        const bool fades =
            m_sMenuFadeType >= 0 && (i == m_sNumOpenMenus - 1 || (previewBelowTop && i == m_sNumOpenMenus - 2));
        // Row 0 belongs to the root's tree, so menu i uses row i + 1.
        tMLBaseControl* pScroll = m_pScrollingBar[i + 1][0];
        if (!fades)
        {
            pMenu->Draw(pScroll, 255, 0xFFFFFFFF);
            continue;
        }
        // At a fraction of 0 or less the menu is not drawn this frame; above 1 it is drawn in full
        // and the fade ends.
        const float fraction = static_cast<float>(ZQSys_GetTime() - m_sMenuFadeTime) / static_cast<float>(MenuFadeMS);
        if (fraction > 1.0f)
        {
            pMenu->Draw(pScroll, 255, 0xFFFFFFFF);
            m_sMenuFadeType = -1;
        }
        else if (fraction > 0.0f)
            pMenu->GetRoot()->Fade(nullptr, fraction, m_sMenuFadeType);
    }
    s_NumberOfMenusOpenAbove = 0;
    m_sUpdateModals = false;
    ZQ2D_SetOrigin(m_sDefaultOrigin.X, m_sDefaultOrigin.Y);
}
