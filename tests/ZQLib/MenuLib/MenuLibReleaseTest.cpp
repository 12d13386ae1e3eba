// The release flavour compiles the assertions out: what is left of a refused request is its safe outcome.
#include "MenuLibTestSupport.h"

namespace
{
class MenuLibReleaseTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::SetGroup(m_pGroup);
    }
};

TEST_F(MenuLibReleaseTest, ANinthScreenChangeIsDroppedNotWrittenPastTheQueue)
{
    tMLScreen* pScreens[9];
    for (int i = 0; i < 9; ++i)
    {
        pScreens[i] = MakeScreen(("rel" + std::to_string(i)).c_str());
        tMenuLib::Get().GoTo(pScreens[i], i, false);
    }
    EXPECT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 8);
    EXPECT_EQ(tMenuLib::Get().GetGoTo(7).m_pGoToScreen, pScreens[7]);
    tMenuLib::Get().DoGoTo();
    EXPECT_EQ(tMLHistory::Get().GetCurrentScreen(), pScreens[7]);
}

TEST_F(MenuLibReleaseTest, AnEleventhMenuIsRefused)
{
    tMLScreen* pScreen = MakeScreen("relmenus");
    tMLBaseControl* pOpener = MakeControl("opener", pScreen->GetRoot());
    for (int i = 0; i < 11; ++i)
        pScreen->OpenMenu(0, MakeControl(("relmenu" + std::to_string(i)).c_str()), pOpener, 0, nullptr, 0);
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 10);
    EXPECT_EQ(tMLScreen::IsMenuOpen(tMLScreen::GetOpenMenu(9)), 9);
}

int g_Depth;
void* Reenter(tMLScreen* pScreen, long, void*, void*)
{
    ++g_Depth;
    pScreen->Process();
    return nullptr;
}

TEST_F(MenuLibReleaseTest, ProcessingIsNotReentered)
{
    tMLScreen* pScreen = MakeScreen("relproc");
    tMenuLib::Get().GoTo(pScreen, 0, false);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, Reenter);
    g_Depth = 0;
    tMenuLib::Get().Update(16.0f);
    EXPECT_EQ(g_Depth, 1);
}
} // namespace
