// Two menu users' pointers drawn by their cursors on the headless screen, from the pictures the build makes
// (data/GUI/cursor.ast): each arrow's tip where its remote points, the controller's number on a badge beside it;
// and what keeps a cursor from being drawn: another user's pointer while only menu user 0 may use the menus, a
// pointer off the screen, and a missing picture, which is reported.
#include "Code/Main/Cursor.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include "MenuLib/MLHistory.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"

#include <fstream>
#include <sstream>
#include <string>

namespace
{
class CursorGoldenTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        std::ifstream in(std::string(KARAOKE_DATA) + "/GUI/cursor.ast", std::ios::binary);
        ASSERT_TRUE(in) << "the build makes data/GUI/cursor.ast";
        std::stringstream bytes;
        bytes << in.rdbuf();
        m_Root.Write("GUI/cursor.ast", bytes.str());
        tWIIBitmap::Initialise();
        tZQAssetPool::CreateGroup("//gui", true);
        ASSERT_TRUE(tZQAssetPool::Load("GUI/cursor", &m_Pictures, false))
            << (m_Asserts.Messages().empty() ? std::string() : m_Asserts.Messages().front());
        tZQAssetPool::SetGroup(m_pGroup);

        // A screen for the cursors' camera to look at.
        tMLScreen* pScreen = MakeScreen("pointing");
        tMLHistory::GoTo(pScreen, 0, nullptr, true);
        tMenuLib& lib = tMenuLib::Get();
        for (long n = 0; n < 2; ++n)
        {
            m_pCursors[n] = tCursor::Claim();
            m_pCursors[n]->SetMenuLibUser(n);
            lib.SetCursor(n, m_pCursors[n]);
            lib.SetCurrentUser(n, n);
            // Each remote on a port of its own: controller n + 1.
            m_pInput->User(static_cast<uint32_t>(n)).GetMapping().m_Map[tZQInput::INDEX_SELECT].m_Port =
                static_cast<int32_t>(n);
            m_pCursors[n]->SetTeam(-1);
            m_pCursors[n]->SetCursorType(tCursor::tCursorType_Pointer);
        }
    }
    void TearDown() override
    {
        tCursor::SetMultiUserInput(false);
        for (long n = 0; n < 2; ++n)
        {
            tMenuLib::Get().SetCursor(n, nullptr);
            delete m_pCursors[n];
        }
        tCursor::ForgetNumberPictures();
        m_Pictures.Release();
        zq2dtest::StopScreen();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//gui");
        tMenuLibTest::TearDown();
    }
    // Menu user n's remote points at (x, y) of the 640 x 480 screen, or off it.
    void Point(uint32_t n, float x, float y, bool onScreen = true)
    {
        tZQInput::tReadData* pSample = m_pInput->User(n).ReadInput();
        pSample->SetIsHardwarePointer(true);
        pSample->m_ValidCursorRead = onScreen;
        pSample->m_XCursor = x;
        pSample->m_YCursor = y;
    }
    void PollAndDraw()
    {
        for (tCursor* p : m_pCursors)
            p->Poll();
        for (tCursor* p : m_pCursors)
            p->RenderCursor2D();
    }

    tTempDataRoot m_Root;
    tZQAssetBlock m_Pictures;
    tCursor* m_pCursors[2] = {};
};

TEST_F(CursorGoldenTest, TwoUsersPointersWithTheirControllersNumbers)
{
    tCursor::SetMultiUserInput(true);
    Point(0, 200.0f, 180.0f);
    Point(1, 430.0f, 300.0f);
    PollAndDraw();
    gxgolden::Compare("cursors/two_users", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(CursorGoldenTest, WhatKeepsACursorFromBeingDrawn)
{
    const uint32_t background = zq2dtest::Pixel(300, 300);
    struct
    {
        const char* what;
        bool multiUser;
        bool onScreen;
        bool drawn[2];
    } cases[] = {
        {"only menu user 0 may use the menus", false, true, {true, false}},
        {"both pointers off the screen", true, false, {false, false}},
        {"both pointing", true, true, {true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(zq2dtest::StartScreen());
        tCursor::SetMultiUserInput(c.multiUser);
        Point(0, 100.0f, 100.0f, c.onScreen);
        Point(1, 300.0f, 300.0f, c.onScreen);
        PollAndDraw();
        // Inside each arrow's body, a few pixels below its tip.
        EXPECT_EQ(zq2dtest::Pixel(102, 112) != background, c.drawn[0]);
        EXPECT_EQ(zq2dtest::Pixel(302, 312) != background, c.drawn[1]);
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// A cursor whose pointer picture is missing reports it and draws nothing (its number picture alone would float).
TEST_F(CursorGoldenTest, AMissingPointerPictureIsReportedAndNothingDrawn)
{
    // The pictures go once nothing holds them.
    for (long n = 0; n < 2; ++n)
    {
        tMenuLib::Get().SetCursor(n, nullptr);
        delete m_pCursors[n];
        m_pCursors[n] = nullptr;
    }
    tCursor::ForgetNumberPictures();
    m_Pictures.Release();
    tCursor* pLost = tCursor::Claim();
    pLost->SetMenuLibUser(0);
    tMenuLib::Get().SetCursor(0, pLost);
    pLost->SetTeam(-1);
    const uint32_t background = zq2dtest::Pixel(300, 300);
    Point(0, 100.0f, 100.0f);
    pLost->Poll();
    pLost->RenderCursor2D();
    EXPECT_TRUE(m_Asserts.Saw("no mouse cursor texture"));
    for (int y = 90; y < 130; y += 4)
        for (int x = 90; x < 130; x += 4)
            EXPECT_EQ(zq2dtest::Pixel(x, y), background) << x << "," << y;
    tMenuLib::Get().SetCursor(0, nullptr);
    delete pLost;
}
} // namespace
