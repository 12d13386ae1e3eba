// Two menu users' pointers drawn by their cursors on the headless screen, from the pictures the build makes
// (data/GUI/cursor.ast): each arrow's tip where its remote points, the controller's number on a badge beside it;
// the main pointer's 3D model (data/Models/cursor.txt, with the menu lights of data/Models/lights.txt) drawn in the
// menu world under the main arrow's tip at the layout's size; and what keeps a cursor from being drawn: another
// user's pointer while only menu user 0 may use the menus, a pointer off the screen, and a missing picture, which is
// reported.
#include "Code/Main/Cursor.h"
#include "Code/Main/Lights.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include "MenuLib/MLHistory.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQ3D/TEV.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class CursorGoldenTest : public tMenuLibTest
{
  protected:
    // A file the build makes in the data root, given to the test's data root.
    void CopyDataFile(const std::string& name)
    {
        std::ifstream in(std::string(KARAOKE_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << "the build makes data/" << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        m_Root.Write(name, bytes.str());
    }
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        CopyDataFile("GUI/cursor.ast");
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

// The menu world of the program: the models' types, the five mesh sort bins, the menu library's world with its
// camera, and the main cursor's model with the lights from the data, set up as the first screen does.
class CursorModelGoldenTest : public CursorGoldenTest
{
  protected:
    void SetUp() override
    {
        CursorGoldenTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* pFile : {"Models/cursor_materials.ast", "Models/cursor.ast", "Models/lights.ast"})
            CopyDataFile(pFile);
        tZQModel::Initialise();
        tTEV::Initialise();
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        tZQLight::Initialise();
        tZQWorldNode_List::Initialise();
        tZQWorldAPI_BoundingBox::Initialise();
        tWIIModel::Initialise(); // the game's five sort bins
        tZQBinSort::SetSortBin(&m_Bins);
        tZQBinSort::InitSort(5, 256, 2048);
        tMenuLib::Get().Initialise(nullptr, false);
        // The program's layouts are 640 units wide (data/Config.ini).
        tMenuLib::SetVirtualWidth(640.0f);
        // The menus' own 2D material finds no shader library here; the test draws none of it.
        m_Asserts.Clear();
        tZQAssetPool::CreateGroup("//Cursor", true);
        for (const char* pFile : {"Models/cursor_materials", "Models/cursor", "Models/lights"})
        {
            m_Models.push_back(std::make_unique<tZQAssetBlock>());
            ASSERT_TRUE(tZQAssetPool::Load(pFile, m_Models.back().get(), false)) << pFile;
        }
        tZQAssetPool::SetGroup(m_pGroup);
        tZQLight::SetGlobalMultiplier(1.0f);
        for (long n = 0; n < 2; ++n)
            m_pCursors[n]->InitCursorModel(n);
    }
    void TearDown() override
    {
        // The cursor's node and the lights' under it let their models and lights go, and leave the menu world,
        // which outlives the test.
        if (tZQWorldNode_List* pNonScreen = tMenuLib::GetWorldNonScreen())
            while (auto* pNode = static_cast<tZQWorldNode_List*>(pNonScreen->GetFirst()))
            {
                while (auto* pChild = static_cast<tZQWorldNode_List*>(pNode->GetFirst()))
                {
                    pChild->SetZQWorldProcessAPI(nullptr, true);
                    pNode->RemoveChild(pChild);
                }
                pNode->SetZQWorldProcessAPI(nullptr, true);
                pNonScreen->RemoveChild(pNode);
            }
        // The reference the cursor took for its node, which keeps it for the program's life.
        if (tZQModel* pModel = tZQModel::Find("//Cursor/cursor"))
            pModel->DecRef();
        tMenuLib::RefreshLightList();
        tLightsManager::DestroyLights();
        tZQLight::ClearLights();
        // The model before its materials.
        for (auto p = m_Models.rbegin(); p != m_Models.rend(); ++p)
            (*p)->Release();
        m_Models.clear();
        tZQAsset::FlushFinaliseList();
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
        tWIILightManager::Get().Reset();
        tMenuLib::SetVirtualWidth(1920.0f);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//Cursor");
        CursorGoldenTest::TearDown();
    }
    // The frame as the main loop draws it: the lights' step, the cursors' polls, the menu world through the sort
    // bins over a cleared screen, then the pointers.
    void Frame()
    {
        if (tLightsManager* pLights = tLightsManager::GetLightsManager())
            pLights->Update();
        for (tCursor* p : m_pCursors)
            p->Poll();
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        zqcamera* pCamera = tMenuLib::Get().GetCamera();
        ZQCamera_SetCurrent(nullptr, pCamera);
        if (tZQWorldNode_LightList* pLights = tMenuLib::GetWorldLightList())
            pLights->Process(pCamera);
        tMenuLib::GetWorldRoot()->SetDirty();
        tMenuLib::GetWorldRoot()->ProcessWorld(pCamera, false);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE);
        for (tCursor* p : m_pCursors)
            p->RenderCursor2D();
    }

    tZQBinSort m_Bins;
    std::vector<std::unique_ptr<tZQAssetBlock>> m_Models;
};

// Both users point, at places of their own: the main pointer's glowing ball has eased to where the main arrow's tip
// is (the screen has nothing to highlight), the size of the layout's units on the screen, lit by the menu lights;
// the second pointer has no model. Both arrows are drawn over the world with their controllers' numbers.
TEST_F(CursorModelGoldenTest, TwoUsersPointersWithTheMainOnesModelUnderItsTip)
{
    ASSERT_NE(tLightsManager::GetLightsManager(), nullptr);
    EXPECT_NE(tLightsManager::GetLightsManager()->GetFillLight(), nullptr);
    tCursor::SetMultiUserInput(true);
    Point(0, 200.0f, 180.0f);
    Point(1, 430.0f, 300.0f);
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    // The ball's middle, where the arrow's tip is: drawn in the ball's orange, not the cleared screen's grey.
    const uint32_t ball = zq2dtest::Pixel(197, 177);
    EXPECT_GT((ball >> 16) & 0xFF, 0x80u) << std::hex << ball;
    gxgolden::Compare("cursors/two_users_with_model", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    EXPECT_TRUE(m_Asserts.Messages().empty()) << m_Asserts.Messages().front();
}
} // namespace
