// Avatars: the load through the composite model builder (a clone in a group of its own, its material baked through
// the white ramp into a DXT1 texture), what a load without its parent does, the matrices an update places, the
// reset that leaves nothing behind, and a golden frame of a baked, posed avatar.
#include "CMBTestSupport.h"

#include "Platform/GX/GXHostArrays.h"
#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQModel/ZQBinSort.h"

namespace
{
tWIIAvatar* NewAvatar(const char* pName)
{
    return static_cast<tWIIAvatar*>(tZQAssetPool::Find(pName, tZQAvatar::TypeID(), true));
}

tZQAvatar::tCreationDescription Description(const char* pMale, const char* pFemale)
{
    tZQAvatar::tCreationDescription d;
    d.m_InputUser = 1;
    d.m_Index = 2;
    d.m_pModelNameMale = pMale;
    d.m_pModelNameFemale = pFemale;
    return d;
}
} // namespace

TEST_F(CMBTest, TheAvatarTypeIsRegisteredOnceAndStartsUnloaded)
{
    EXPECT_FALSE(tWIIAvatar::Initialise()) << "the fixture registered it";
    tWIIAvatar* p = NewAvatar("//Avatars/player");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTypeID(), ZQAsset_FourCC("AVAT"));
    EXPECT_STREQ(p->GetType()->GetName(), "Avatar");
    EXPECT_EQ(p->GetAvatarState(), tZQAvatar::AvatarUnloaded);
    EXPECT_EQ(p->GetModel(), nullptr);
    EXPECT_EQ(p->GetCreationDescription().m_InputUser, 0);
    EXPECT_EQ(p->GetCreationDescription().m_pModelNameMale, nullptr);
    EXPECT_TRUE(p->IsMale());
    EXPECT_EQ(p->GetHeight(), 0.0f);
    // No nickname: an empty string when there is room, nothing written without.
    char name[16];
    std::memset(name, 'x', sizeof name);
    EXPECT_FALSE(p->GetNickname(name, 0));
    EXPECT_EQ(name[0], 'x');
    EXPECT_FALSE(p->GetNickname(name, sizeof name));
    EXPECT_EQ(name[0], 0);
    p->Release();
}

TEST_F(CMBTest, ALoadWithoutBothNamesOrWithoutItsParentLoadsNothing)
{
    ASSERT_NE(LoadFigure(), nullptr);
    const std::vector<std::string> before = cmbtest::PoolContents();
    const long group = tWIIAvatar::GetNextGroupNumber();
    tWIIAvatar* p = NewAvatar("//Avatars/player");
    tReports reports;
    tZQAvatar::tCreationDescription onlyMale = Description("Figure", nullptr);
    p->Load(&onlyMale);
    EXPECT_EQ(reports.Count("you must specify a parent model name"), 1);
    EXPECT_EQ(p->GetAvatarState(), tZQAvatar::AvatarUnloaded);
    tZQAvatar::tCreationDescription missing = Description("Nobody", "Nobody");
    p->Load(&missing);
    EXPECT_EQ(reports.Count("Failed to find model Nobody"), 1);
    EXPECT_EQ(p->GetAvatarState(), tZQAvatar::AvatarUnloaded);
    EXPECT_EQ(p->GetModel(), nullptr);
    EXPECT_EQ(tWIIAvatar::GetNextGroupNumber(), group);
    p->Release();
    EXPECT_EQ(cmbtest::PoolContents(), before);
}

TEST_F(CMBTest, EachLoadMakesABakedCloneInAGroupOfItsOwnAndResetTakesItAway)
{
    tZQModel* pFigure = LoadFigure();
    ASSERT_NE(pFigure, nullptr);
    const int32_t parentRefs = pFigure->GetReferenceCount();
    tWIIAvatar* pFirst = NewAvatar("//Avatars/player1");
    tWIIAvatar* pSecond = NewAvatar("//Avatars/player2");
    const std::vector<std::string> before = cmbtest::PoolContents();
    const long group = tWIIAvatar::GetNextGroupNumber();

    tReports reports;
    tZQAvatar::tCreationDescription d = Description("Figure", "Figure");
    pFirst->Load(&d);
    pSecond->Load(&d);
    cmbtest::RunSafeReleases();
    EXPECT_EQ(reports.All().size(), 0u) << (reports.All().empty() ? "" : reports.All()[0]);

    for (int i = 0; i < 2; ++i)
    {
        tWIIAvatar* p = i == 0 ? pFirst : pSecond;
        SCOPED_TRACE(i);
        EXPECT_EQ(p->GetAvatarState(), tZQAvatar::AvatarReady);
        EXPECT_EQ(p->GetCreationDescription().m_Index, 2);
        EXPECT_EQ(p->GetCreationDescription().m_pModelNameMale, d.m_pModelNameMale);
        tZQModel* pModel = p->GetModel();
        ASSERT_NE(pModel, nullptr);
        EXPECT_EQ(pModel->ReferenceOf(), pFigure);
        EXPECT_EQ(pModel->GetReferenceCount(), 1) << "only its creation reference";
        EXPECT_EQ(std::string(pModel->GetGroup()->GetName()), "avatars_cmb_" + std::to_string(group + i));
        EXPECT_EQ(pModel->GetGroup()->GetParent(), m_pGroup);
        tZQMaterial* pMaterial = pModel->GetMaterial(0, 0);
        ASSERT_NE(pMaterial, nullptr);
        EXPECT_EQ(pMaterial->GetGroup(), pModel->GetGroup());
        auto* pBaked = static_cast<tWIIBitmap*>(pMaterial->GetEffect(0)->GetBitmap(0));
        ASSERT_NE(pBaked, nullptr);
        EXPECT_EQ(pBaked->GetImageFormat(), GX_TF_CMPR) << "DXT1";
        EXPECT_EQ(pBaked->GetWidth(), 64);
        EXPECT_EQ(pBaked->GetGroup(), pModel->GetGroup());
    }
    EXPECT_EQ(tWIIAvatar::GetNextGroupNumber(), group + 2);
    EXPECT_EQ(pFigure->GetMaterial(0, 0)->GetName(), std::string("skin"));

    // A load over a load replaces the first model; a reset leaves the pool as it was.
    pFirst->Load(&d);
    EXPECT_EQ(std::string(pFirst->GetModel()->GetGroup()->GetName()), "avatars_cmb_" + std::to_string(group + 2));
    EXPECT_EQ(tZQAssetPool::GetGroup(("//Avatars/avatars_cmb_" + std::to_string(group)).c_str()), nullptr);
    pFirst->Unload();
    pSecond->Reset();
    cmbtest::RunSafeReleases();
    EXPECT_EQ(pFirst->GetAvatarState(), tZQAvatar::AvatarUnloaded);
    EXPECT_EQ(pSecond->GetModel(), nullptr);
    EXPECT_EQ(cmbtest::PoolContents(), before);
    EXPECT_EQ(m_pGroup->GetChild(), nullptr) << "the composites' groups are deleted";
    EXPECT_EQ(pFigure->GetReferenceCount(), parentRefs);
    pFirst->Release();
    pSecond->Release();
}

TEST_F(CMBTest, AnUpdatePlacesThePoseScaledAndMovedIntoTheModel)
{
    ASSERT_NE(LoadFigure(), nullptr);
    tWIIAvatar* p = NewAvatar("//Avatars/player");
    tZQAvatar::tCreationDescription d = Description("Figure", "Figure");
    p->Load(&d);
    ASSERT_NE(p->GetModel(), nullptr);
    tZQAnimList* pMoves = tZQAnimList::Find("FigureMoves");
    ASSERT_NE(pMoves, nullptr);
    p->InitialiseAnimation(pMoves->GetAnim(0));
    EXPECT_EQ(p->GetNodes(), 3);
    ASSERT_EQ(p->GetModel()->GetStackSize(), 3);

    msmatrix pose[3];
    for (int i = 0; i < 3; ++i)
        ZQMatrix_CreateIT(&pose[i], 1.0f * i, 2.0f, 3.0f);
    for (msmatrix& m : pose)
        m.m44[3][0] = m.m44[3][1] = m.m44[3][2] = 0.0f, m.m44[3][3] = 1.0f;
    msmatrix world;
    ZQMatrix_CreateIT(&world, 100.0f, 0.0f, -5.0f);
    world.m44[3][0] = world.m44[3][1] = world.m44[3][2] = 0.0f, world.m44[3][3] = 1.0f;
    p->SetWorldMatrix(world);
    tReports reports;
    p->Update(pose, nullptr);
    EXPECT_EQ(reports.Count("doesn't match"), 0);
    EXPECT_EQ(p->GetMatrixStackIn(), pose);
    const msmatrix* pStack = p->GetModel()->GetMatrixStack();
    for (int i = 0; i < 3; ++i)
    {
        // The pose, then ten times larger, then moved by the world matrix.
        EXPECT_FLOAT_EQ(pStack[i].m44[0][0], 10.0f);
        EXPECT_FLOAT_EQ(pStack[i].m44[0][3], 10.0f * i + 100.0f);
        EXPECT_FLOAT_EQ(pStack[i].m44[1][3], 20.0f);
        EXPECT_FLOAT_EQ(pStack[i].m44[2][3], 25.0f);
    }

    // An animation of more nodes than the model's stack: reported, and only the stack's entries are written.
    std::string text = "animlist Long\n";
    for (int i = 0; i < 8; ++i)
        text += "animnode n" + std::to_string(i) + (i > 0 ? " parent=" + std::to_string(i - 1) : "") + "\n";
    text += "clip frames=1\nanim id=1\n";
    // Its own block: a load into the fixture's block would release the figure.
    tZQAssetBlock block;
    m_Files.push_back(std::make_unique<tAssetFileImage>("Long.ast", CompileModel(text)));
    ASSERT_TRUE(tZQAssetPool::Load("Long", &block, true));
    tZQAnimList* pLong = tZQAnimList::Find("Long");
    ASSERT_NE(pLong, nullptr);
    p->InitialiseAnimation(pLong->GetAnim(0));
    EXPECT_EQ(p->GetNodes(), 8);
    msmatrix longPose[8];
    for (msmatrix& m : longPose)
        m = *ZQMatrix_GetUnity();
    p->Update(longPose, nullptr);
    EXPECT_EQ(reports.Count("StackSize=3, Nodes=8"), 1);
    EXPECT_FLOAT_EQ(pStack[2].m44[0][3], 100.0f);
    block.Release();
    p->Release();
}

// The figure bent at its joint and turned an eighth of a turn, drawn by the avatar through the sort bins with the
// texture it baked: the parent's quadrants in their own colours (the white ramp changes none of them) around the
// limb, the yellow frame at its ends.
TEST_F(CMBTest, GoldenABakedAvatarPosedAndDrawn)
{
    ASSERT_NE(LoadFigure(), nullptr);
    tWIIAvatar* p = NewAvatar("//Avatars/player");
    tZQAvatar::tCreationDescription d = Description("Figure", "Figure");
    p->Load(&d);
    ASSERT_EQ(p->GetAvatarState(), tZQAvatar::AvatarReady);
    tZQAnimList* pMoves = tZQAnimList::Find("FigureMoves");
    ASSERT_NE(pMoves, nullptr);
    p->InitialiseAnimation(pMoves->GetAnim(0));
    // Turned an eighth of a turn, so that the seam between two quadrants faces the camera.
    msmatrix world;
    ZQMatrix_CreateIR(&world, 0, 0, 512);
    p->SetWorldMatrix(world);
    // The bake drew into the embedded buffer: the frame starts from a cleared screen.
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);

    // The scene as the model goldens set it: camera, five sort bins, a warm key light and a blue fill.
    GXHost_ForgetDisplayLists();
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    camera.Location = zqvector(60, -520, 180);
    camera.Target = zqvector(40, 0, 130);
    camera.Up = zqvector(0, 0, 1);
    ZQCamera_SetCurrent(nullptr, &camera);
    tZQBinSort bins;
    tZQBinSort::SetSortBin(&bins);
    tWIIModel::Initialise(); // the game's five sort bins
    tZQBinSort::InitSort(5, 256, 64);
    tZQLight key("key");
    key.SetType(tZQLight::DIRECTION);
    key.SetDirection(zqvector(0.5f, 0.8f, -1.0f).Normalised());
    key.SetDiffuse(1.0f, 0.95f, 0.85f);
    key.SetConstantAttenuation(1);
    tZQLight fill("fill");
    fill.SetType(tZQLight::DIRECTION);
    fill.SetDirection(zqvector(-0.8f, -0.2f, 0.3f).Normalised());
    fill.SetDiffuse(0.15f, 0.2f, 0.45f);
    fill.SetConstantAttenuation(1);
    tZQLight::ClearLights();
    key.Plot();
    fill.Plot();
    tZQLight::SetGlobalAmbient(0x303030FF);
    tZQLight::SetGlobalMultiplier(1.0f);

    tZQDisplayFrame frame;
    frame.Initialise(3, -1, 1);
    frame.Build(pMoves->GetAnim(0), 1.0f, nullptr);
    frame.SetPosition(ZQMatrix_GetUnity());
    msmatrix pose[3];
    frame.BuildMatrixStack(pose, 0, nullptr, nullptr);
    p->Update(pose, &frame);
    p->Render(true);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    gxgolden::Compare("zqavatar/baked_avatar", gxgolden::Capture(0, 0, 640, 480), 640, 480);
    EXPECT_LE(p->GetNumLights(), 2);

    tZQLight::ClearLights();
    tZQBinSort::Release();
    tZQBinSort::SetSortBin(nullptr);
    tWIILightManager::Get().Reset();
    p->Release();
}
