// The options, the pause screen, the profile chooser and the group career's pages as drawn: their layouts with the
// demo font and the English tables on the headless device. The golden frames are PNGs of tests/fixtures/screens
// that have been looked at.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "Code/Main/GameMenus.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenProfile.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLAnimControl.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLStyle.h"
#include "ZQ3D/ZQ3D.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/ZQLight.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FreshProcessChecks.h"

#include <array>
#include <functional>

namespace
{
class FrontEndGolden : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        // The round-passed page's trophy: the model, material and animation types as start-up registers them, and
        // the 3D controls' animation controllers.
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        tWIIModel::Initialise();
        ZQ3D_Initialise();
        tZQWorldNode_List::Initialise();
        tZQWorldAPI_BoundingBox::Initialise();
        ZQAnim_Initialise();
        tMLControl3::Initialise();
        tMLAnimControl::Init();
        static bool s_bFonts = false;
        if (!s_bFonts)
        {
            ZQFont_Initialise(2048);
            s_bFonts = true;
        }
        s_bWithFont = true;
        // The styles' boxes and animations, as start-up makes them ready.
        tMLStyle::Initialise();
        tFrontEndTest::SetUp();
        // The layout plane and the menu camera as start-up sets them: the trophy is seen through that camera.
        ZQCamera_Initialise(tMenuLib::Get().GetCamera());
        GameMenus_SetUpLayout();
        tMenuLib::SetVirtualWidth(640.0f); // the game's Config.ini
        tZQAsset::FlushFinaliseList();
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        tScreenGameOptions::ResetState();
        tMain::Get().SetSong(nullptr);
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        tScreenGameOptions::ResetState();
        tMain::Get().SetSong(nullptr);
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tMenuLib::SetVirtualWidth(1920.0f);
        tFrontEndTest::TearDown();
        zq2dtest::StopScreen();
    }
    // Five seconds of frames, so that the screens' fade-in has ended, the last ones drawn over a cleared screen; the
    // last one is captured.
    std::vector<uint8_t> Draw()
    {
        for (int i = 0; i < 300; ++i)
        {
            Frame();
            if (i < 296)
                continue;
            tZQ2DBox all;
            ZQ2D_GetScreenRect(&all);
            ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            tMenuLib::Get().DoRender(false, 0, false);
        }
        return zq2dtest::Capture(0, 0, 640, 480);
    }

    // A few frames with the buttons held, the last drawn over a cleared screen and captured.
    std::vector<uint8_t> DrawHolding(uint32_t held)
    {
        for (int i = 0; i < 4; ++i)
            Frame(held);
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMenuLib::Get().DoRender(false, 0, false);
        return zq2dtest::Capture(0, 0, 640, 480);
    }

    std::array<short, 4> m_Saved{};
};

// Lyrics and the development switches on, the dance pictures off, a lag of 120 ms.
TEST_F(FrontEndGolden, TheOptions)
{
    const uint8_t stored[4] = {0xFF, 0xFF, 0xFF, 0xE9};
    ASSERT_TRUE(tScreenOptionsMain::LoadData(stored, 4, nullptr));
    MakeProfile(tSaveSystem::PROFILE_PLAYER, 0, "Ann")->SetLagValue(120.0f);
    GoTo(tScreenOptionsMain::SCREEN_NAME);
    ASSERT_EQ(Current(), "options_main");
    gxgolden::Compare("screens/options_main", Draw(), 640, 480);
    tScreenOptionsMain::ResetData(nullptr);
}

// The second remote gone over the main menu: the message with the remote named.
TEST_F(FrontEndGolden, ThePauseScreenWithARemoteGone)
{
    uint32_t mask = 1u << 1;
    g_ZQCB_UsersPadRemoved.CallFns(&mask);
    Frame();
    ASSERT_EQ(Current(), "options");
    gxgolden::Compare("screens/pause_remote_gone", Draw(), 640, 480);
}

// The pause menu the player opened over the main menu.
TEST_F(FrontEndGolden, ThePauseMenu)
{
    tMenuLib::Get().GoTo(tScreenGameOptions::SCREEN_NAME, 0, true);
    Frame();
    ASSERT_EQ(Current(), "options");
    gxgolden::Compare("screens/pause_menu", Draw(), 640, 480);
}

// Five singers ranked by their best scores of a song (two share the first place, one has none), the current one
// marked, and the row for a new profile.
TEST_F(FrontEndGolden, TheProfileChooser)
{
    tMain::Get().SetSong(tMain::Get().GetSongs()->GetSong(1));
    const long difficulty = tMain::Get().GetDifficulty();
    const struct
    {
        long Index;
        const char* pName;
        long Score;
    } singers[] = {{0, "Ann", 8200}, {1, "Bob", 9100}, {2, "Cleo", 9100}, {4, "Dora", 0}, {6, "Eve", 4500}};
    for (const auto& s : singers)
        MakeProfile(tSaveSystem::PROFILE_PLAYER, s.Index, s.pName)
            ->SetScoreAndPercent(7, false, difficulty, s.Score, 60);
    const long avoid[tScreenProfile::NUM_AVOID] = {6, -1, -1, -1, -1, -1, -1, -1};
    tScreenProfile::Open(tSaveSystem::PROFILE_PLAYER, 1, avoid, [](long) {}, false, false);
    Frame();
    ASSERT_EQ(Current(), "profile");
    gxgolden::Compare("screens/profile", Draw(), 640, 480);
}
// The round-passed page's trophy, as the page's layout binds it.
tMLControl3* Trophy()
{
    tMLBaseControl* p = tMLBaseControl::Find("//MenuLib/Main/well_done/WellDoneTrophy", false);
    if (p != nullptr)
        p->DecRef();
    return p != nullptr && p->GetCtrlType() == tMLBaseControl::CTRLTYPE_CONTROL3 ? static_cast<tMLControl3*>(p)
                                                                                 : nullptr;
}

// The group career's pages after a round: "The Larks" at round Round (its checkpoint's score 1500) sing it, two
// singers scoring 600 each, and the judges give Crosses with their meter at Bar.
class GroupPagesGolden : public FrontEndGolden
{
  protected:
    void SetUp() override
    {
        FrontEndGolden::SetUp();
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_GROUP);
        GetSaveData()->SetSavingEnabled(true, 0);
        m_pGroup = MakeProfile(tSaveSystem::PROFILE_GROUP, 3, "The Larks");
        // The layouts are read once, but the trophy's model references are made in the current group, the test's
        // own, which each test drops: each test makes the trophy's content anew and lets it go before the drop.
        if (tMLControl3* pTrophy = Trophy())
            pTrophy->SetModelPrefix("//Trophy/trophy", true);
    }
    void TearDown() override
    {
        if (tMLControl3* pTrophy = Trophy())
            pTrophy->SetModelPrefix(nullptr, true);
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        tZQAsset::FlushFinaliseList();
        GetSaveData()->SetSavingEnabled(false, -1);
        tSingServices::Reset();
        for (float& score : tScreenHUD::m_fScore)
            score = 0.0f;
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PLAY);
        FrontEndGolden::TearDown();
    }
    void RoundSung(long Round, long Crosses, float Bar)
    {
        const long difficulty = tMain::Get().GetDifficulty();
        m_pGroup->SetProgress(Round);
        m_pGroup->SetScoreAndPercent(tMain::Get().GetSongs()->GetGroupProgressID(), false, difficulty, 1500, 0);
        tScreenGroup::Start(3);
        Frame();
        if (Round != 0)
        {
            Choose("//MenuLib/Main/profile_confirmation/BtnYes");
            Frame();
        }
        ASSERT_EQ(tScreenGroup::GetRound(), Round);
        tSingServices::Get().Active[0] = tSingServices::Get().Active[1] = true;
        tScreenHUD::m_fScore[0] = tScreenHUD::m_fScore[1] = 600.0f;
        tScreenGroup::ShowEndRoundScreen(Crosses, Bar);
        Frame();
    }
    tProfile* m_pGroup = nullptr;
};

// A talent-show round lost on the judges' three crosses.
TEST_F(GroupPagesGolden, TheUnluckyRound)
{
    RoundSung(1, 3, 0.2f);
    ASSERT_EQ(Current(), "unlucky_round");
    gxgolden::Compare("screens/group_unlucky_round", Draw(), 640, 480);
}

// A talent-show round passed with one cross, the page opened for the first time in the program. The trophy's spin
// plays while it is in its normal state and its controller keeps its place while the page is away, so a page opened
// again shows it further on: the case runs in a fresh process, whatever an earlier case opened.
TEST_F(GroupPagesGolden, TheRoundWellDone)
{
    auto FirstOpening = [&]
    {
        RoundSung(0, 1, 0.6f);
        ASSERT_EQ(Current(), "well_done");
        const std::vector<uint8_t> shown = Draw();
        gxgolden::Compare("screens/group_well_done", shown, 640, 480);
        // The trophy turns: a quarter of a second later its handles stand elsewhere in its box, and nothing else moved.
        for (int i = 0; i < 15; ++i)
            Frame();
        tMenuLib::Get().DoRender(false, 0, false);
        const std::vector<uint8_t> later = zq2dtest::Capture(0, 0, 640, 480);
        ASSERT_EQ(later.size(), shown.size());
        long inBox = 0, outside = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != later[i])
            {
                const size_t pixel = i / (shown.size() / (640 * 480));
                const long x = static_cast<long>(pixel % 640), y = static_cast<long>(pixel / 640);
                (x >= 270 && x < 370 && y >= 250 && y < 350 ? inBox : outside)++;
            }
        EXPECT_GT(inBox, 20);
        EXPECT_EQ(outside, 0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCaseAndExit(FirstOpening), ::testing::ExitedWithCode(0), "");
}

// The name of the material the trophy's cup is drawn with (its first mesh's), or "" when there is none.
std::string CupMaterial(const tMLControl3* pTrophy)
{
    const tZQModel* pShown = pTrophy != nullptr ? pTrophy->GetFirstModel(0) : nullptr;
    const tZQMaterial* pMaterial = pShown != nullptr ? pShown->GetMaterial(0, 0) : nullptr;
    return pMaterial != nullptr ? pMaterial->GetName() : "";
}

// The height of the trophy's container above its rest, which its moves set.
float TrophyLift(const tMLControl3* pTrophy)
{
    const zqvector* pAt = pTrophy->GetAnimNode()->GetLocator().GetPosition();
    return pAt != nullptr ? pAt->Y : 0.0f;
}

// The trophy's finish follows the round's crosses: one cross replaces its gold texture by the silver one, on
// materials of the page's own (one for each of the four meshes of the cup, its handles and its stem); a later round passed without a cross has it back on the shared gold material, and the
// page holds no material of its own any more.
TEST_F(GroupPagesGolden, TheTrophysFinishIsReplacedAndRestored)
{
    RoundSung(0, 1, 0.6f);
    ASSERT_EQ(Current(), "well_done");
    tMLControl3* pTrophy = Trophy();
    ASSERT_NE(pTrophy, nullptr);
    EXPECT_EQ(CupMaterial(pTrophy).rfind("trophy_cupsilver", 0), 0u) << CupMaterial(pTrophy);
    EXPECT_EQ(pTrophy->GetMaterials().GetNumAssetsInBlock(tZQMaterial::TypeID()), 4);
    const tZQModel* pShared = tZQModel::Find("//Trophy/trophy");
    ASSERT_NE(pShared, nullptr);
    EXPECT_STREQ(pShared->GetMaterial(0, 0)->GetName(), "trophy_cup!1") << "the shared model keeps its gold";

    RoundSung(1, 0, 0.6f);
    ASSERT_EQ(Current(), "well_done");
    ASSERT_EQ(Trophy(), pTrophy);
    EXPECT_EQ(CupMaterial(pTrophy), "trophy_cup!1");
    EXPECT_EQ(pTrophy->GetMaterials().GetNumAssetsInBlock(tZQMaterial::TypeID()), 0);
}

// A round passed without a cross: the gold trophy turns while the quit button holds the highlight. Moved up onto the
// trophy, the highlight plays its hop (the second trigger, held at 10 units up); the select button held on it plays
// its press (the third, sunk to 4 units below its rest and tipped back), and let go it is highlighted again and hops
// anew. Nothing is chosen: the page stays.
TEST_F(GroupPagesGolden, TheTrophyHighlightedAndPressed)
{
    RoundSung(0, 0, 0.6f);
    ASSERT_EQ(Current(), "well_done");
    tMLControl3* pTrophy = Trophy();
    ASSERT_NE(pTrophy, nullptr);
    EXPECT_EQ(CupMaterial(pTrophy), "trophy_cup!1");
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(pTrophy->GetState(), MLSTATE_NORMAL);
    EXPECT_EQ(pTrophy->GetCurrentAnimType(), 0);

    Tap(tZQInput::ACTION_UP);
    ASSERT_EQ(pTrophy->GetState(), MLSTATE_OVER);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(pTrophy->GetCurrentAnimType(), 1);
    EXPECT_NEAR(TrophyLift(pTrophy), 10.0f, 0.01f);
    gxgolden::Compare("screens/group_well_done_trophy_highlighted", DrawHolding(0), 640, 480);

    for (int i = 0; i < 40; ++i)
        Frame(tZQInput::ACTION_SELECT);
    EXPECT_EQ(pTrophy->GetState(), MLSTATE_CLICKED);
    EXPECT_EQ(pTrophy->GetCurrentAnimType(), 2);
    EXPECT_NEAR(TrophyLift(pTrophy), -4.0f, 0.01f);
    gxgolden::Compare("screens/group_well_done_trophy_pressed", DrawHolding(tZQInput::ACTION_SELECT), 640, 480);

    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(Current(), "well_done");
    EXPECT_EQ(pTrophy->GetState(), MLSTATE_OVER);
    EXPECT_EQ(pTrophy->GetCurrentAnimType(), 1);
}

// The main loop's shadow pass on the round-passed page, with the menu lights as the program hangs them (under the
// main pointer's node in the menu world), the program's highest shadow quality and the two screens the program keeps
// beneath every page: the page's top-level 3D controls, the trophy and its stand, are listed, and the trophy casts,
// so the fill light takes the first light buffer and its texture matrix, and goes back where it was after the pass.
// The main menu, which has no 3D control, leaves the pass out and the light without a buffer for its models to sample.
TEST_F(GroupPagesGolden, TheShadowPassGivesTheFillLightABufferWhereA3DControlCasts)
{
    m_Root.Write("Models/lights.ast", ReadSource(std::string(KARAOKE_DATA) + "/Models/lights.ast"));
    tZQLight::Initialise();
    tZQAssetGroup* pGroup = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup("//Cursor", true);
    tZQAssetBlock lights;
    const bool loaded = tZQAssetPool::Load("Models/lights", &lights, false);
    tZQAssetPool::SetGroup(pGroup);
    auto* pPointer =
        static_cast<tZQWorldNode_List*>(tZQAssetPool::Find("shadow_test_pointer", tZQWorldNode_List::TypeID(), true));
    tLightsManager::CreateLights(pPointer);
    tMenuLib::AddNodeNonScreen(pPointer);
    const long quality = tZQModel::GetShadowQuality();
    tZQModel::SetShadowQuality(tZQModel::SHADOW_QUALITY_HIGHEST);
    // The screen's light buffers, made again now that bitmaps can be made, and the default sort bins as start-up
    // makes them.
    ZQScreen_CreateLightBuffers();
    tZQBinSort bins;
    tZQBinSort* pSavedBins = tZQBinSort::GetSortBin();
    tZQBinSort::SetSortBin(&bins);
    tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
    // Whatever the case's end, the lights, the bins and the quality go back.
    struct tPutBack
    {
        std::function<void()> Fn;
        ~tPutBack() { Fn(); }
    } putBack{[&]
              {
                  tZQModel::SetShadowQuality(quality);
                  tZQBinSort::Release();
                  tZQBinSort::SetSortBin(pSavedBins);
                  if (tZQWorldNode_List* pWorld = tMenuLib::GetWorldNonScreen())
                      pWorld->RemoveChild(pPointer);
                  while (auto* pNode = static_cast<tZQWorldNode_List*>(pPointer->GetFirst()))
                  {
                      pNode->SetZQWorldProcessAPI(nullptr, true);
                      pPointer->RemoveChild(pNode);
                  }
                  tMenuLib::RefreshLightList();
                  tLightsManager::DestroyLights();
                  tZQLight::ClearLights();
                  lights.Release();
                  tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
                  DropAssetGroup("//Cursor");
                  tZQAssetPool::SetGroup(pGroup);
              }};
    ASSERT_TRUE(loaded);
    tWIILight* pFill = dynamic_cast<tWIILight*>(tLightsManager::GetLightsManager()->GetFillLight());
    ASSERT_NE(pFill, nullptr);
    tMenuLib& lib = tMenuLib::Get();
    auto beneath = [&]
    {
        for (const char* pName : {"//MenuLib/Main/series_shared", "//MenuLib/Main/background_home"})
            if (tMLScreen* p = tMLScreen::Find(pName, false))
            {
                if (lib.GetScreenIndex(p) < 0)
                    lib.InsertScreen(p, 0, false);
                p->DecRef();
            }
    };
    // The main loop's shadow step and drawing, as many frames as asked.
    auto frames = [&](int n)
    {
        for (int i = 0; i < n; ++i)
        {
            Frame();
            tLightsManager::GetLightsManager()->Update();
            tZQ2DBox all;
            ZQ2D_GetScreenRect(&all);
            ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            tMain::Get().RenderShadows();
            lib.Render(false);
        }
    };

    RoundSung(0, 0, 0.6f);
    ASSERT_EQ(Current(), "well_done");
    beneath();
    tMLScreen* pPage = tMLScreen::Find("//MenuLib/Main/well_done", false);
    ASSERT_NE(pPage, nullptr);
    pPage->DecRef();
    ASSERT_EQ(lib.GetScreenIndex(pPage), 2);
    ASSERT_EQ(pPage->GetNumShadows(), 2) << "the trophy's stand and the trophy";
    frames(30);
    tZQBitmap* pBuffer = tZQBitmap::Find("//Corvane/LightBuffer0");
    ASSERT_NE(pBuffer, nullptr);
    pBuffer->DecRef();
    EXPECT_EQ(pFill->GetRenderTarget(), pBuffer);
    EXPECT_EQ(pFill->GetTextureMatrixReg(), static_cast<uint32_t>(GX_TEXMTX7));
    const zqvector before = pFill->GetPosition();
    tMain::Get().RenderShadows();
    const zqvector after = pFill->GetPosition();
    EXPECT_EQ(std::vector<float>({after.X, after.Y, after.Z}), std::vector<float>({before.X, before.Y, before.Z}))
        << "lowered for the pass and raised again";

    GoTo(tScreenMainMenu::SCREEN_NAME);
    beneath();
    frames(3);
    EXPECT_EQ(pFill->GetRenderTarget(), nullptr) << "no caster: no pass and no buffer to sample";
}

// A newspaper round with no cross and the judges' meter near its top: five stars on the paper.
TEST_F(GroupPagesGolden, TheNewspaperOfAFiveStarRound)
{
    RoundSung(5, 0, 0.95f);
    ASSERT_EQ(Current(), "newspaper");
    ASSERT_EQ(tScreenGroup::GetStars(), 5);
    gxgolden::Compare("screens/group_newspaper_five_stars", Draw(), 640, 480);
}
} // namespace
