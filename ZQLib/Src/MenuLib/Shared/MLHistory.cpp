#include "MenuLib/MLHistory.h"

#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"

tMLHistory::tChangeScreenReason tMLHistory::s_ChangeScreenReason = tMLHistory::CHANGESCREEN_GOTO;

tMLHistory& tMLHistory::Get()
{
    static tMLHistory s_History;
    return s_History;
}

tMLHistory& tMenuLib::GetHistory()
{
    return tMLHistory::Get();
}

void tMLHistory::GoTo(tMLScreen* pScreen, long Data1, void* pData, bool)
{
    if (pScreen == nullptr)
        return;
    const tChangeScreenReason saved = s_ChangeScreenReason;
    s_ChangeScreenReason = CHANGESCREEN_GOTO;
    tMenuLib& rLib = tMenuLib::Get();
    tMLScreen* pOld = m_pCurrent;
    const bool sub = m_bOpenAsSubScreen;
    m_bOpenAsSubScreen = false;
    if (pOld != nullptr && pOld != pScreen)
        pOld->CallEvent(tMenuLib::EVENT_LOSEFOCUS, CHANGESCREEN_GOTO, reinterpret_cast<void*>(m_Data1), m_pData);
    // The new screen goes after the current one, which then leaves unless the new one is its sub-screen.
    if (rLib.GetScreenIndex(pScreen) < 0)
        rLib.DoInsertScreen(pScreen, pScreen->GetInsertPosition(), Data1, pData, false, true);
    if (pOld != nullptr && pOld != pScreen && !sub && pOld->GetLeaveOption() != tMLScreen::LEAVE_KEEP)
        rLib.RemoveScreen(pOld, this);
    m_pCurrent = pScreen;
    m_Data1 = Data1;
    m_pData = pData;
    if (tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS())
        pGlobal->SetNextPrev(false, false);
    pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
    pScreen->CallEvent(tMenuLib::EVENT_GAINFOCUS, 0, nullptr, nullptr);
    s_ChangeScreenReason = saved;
}

void tMLHistory::CallLeaveEvent()
{
    if (m_pCurrent == nullptr)
        return;
    void* pResult = m_pCurrent->CallEvent(tMenuLib::EVENT_CLOSESCREEN, s_ChangeScreenReason,
                                          reinterpret_cast<void*>(m_Data1), m_pData);
    if (pResult != nullptr || m_pData != reinterpret_cast<void*>(-1))
        m_pData = pResult;
}

void tMLHistory::Forget(const tMLScreen* pScreen)
{
    if (m_pCurrent == pScreen)
    {
        m_pCurrent = nullptr;
        m_Data1 = 0;
        m_pData = nullptr;
    }
}
