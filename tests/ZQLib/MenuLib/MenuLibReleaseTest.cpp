// The release flavour compiles the assertions out: what is left of a refused request is its safe outcome.
#include "MenuLibTestSupport.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLXMLText.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <string>

namespace
{
// Pushes the menu library past its limits and checks the state left behind, not a reported
// assertion: a change queue that stays at eight, a menu list that stays at ten, a nested Process
// call that does not set off the event again. The last test loads two faulty layouts and looks for
// the messages in captured standard output. The fixture makes m_pGroup the asset pool's current
// group once the base SetUp has run.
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
        // The nine screens differ because a request for the same screen as the last one queued is
        // dropped as a repeat and would not fill the queue.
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
    // relmenu0 to relmenu9 fill the list and relmenu10 is turned away, so the last valid index is
    // 9.
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 10);
    EXPECT_EQ(tMLScreen::IsMenuOpen(tMLScreen::GetOpenMenu(9)), 9);
}

int g_Depth;
void* Reenter(tMLScreen* pScreen, long, void*, void*)
{
    ++g_Depth;
    // If this nested call fired the event again, the handler would call itself without end.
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

// The release build has no assertions, but the author of a layout still hears of its faults: they are printed, with
// the file and the line.
TEST_F(MenuLibReleaseTest, BadLayoutDataIsPrinted)
{
    tTempDataRoot root;
    root.Write("Screens/rel.xml", "<MenuLib><style Id='S' TransitionSpeed='300'/><basectrl Id='croot' Style='S'>"
                                  "<basectrl Id='a' Style='S'/><basectrl Id='a' Style='S'/></basectrl></MenuLib>");
    // The explicit length keeps the zero bytes: built from the bare literal, the string would end
    // after the '<', at three bytes instead of six.
    root.Write("Screens/wide.xml", std::string("\xFF\xFE<\0M\0", 6));
    MLLayout_Install();
    tMLScreen* pScreen = MakeScreen("rel", false);
    testing::internal::CaptureStdout();
    tMLLayoutLoader loader;
    loader.Load("Screens/rel.xml", false, nullptr, pScreen);
    loader.Load("Screens/wide.xml", false, nullptr, pScreen);
    const std::string out = testing::internal::GetCapturedStdout();
    tMLXML::ReleaseCache();
    tMLXML::tDefine::ReleaseAll();
    EXPECT_NE(out.find("MenuLib: Number '300' is outside 0 to 255 on line 1 of Screens/rel.xml; 255 is used"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("MenuLib: Control 'a' is defined a second time at line 1 of Screens/rel.xml"), std::string::npos)
        << out;
    EXPECT_NE(out.find("MenuLib: 'Screens/wide.xml' is UTF-16 text"), std::string::npos) << out;
}
} // namespace
