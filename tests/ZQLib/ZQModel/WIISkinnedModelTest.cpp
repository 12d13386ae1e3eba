// Skinned models loaded from the model tool's files: the skin built at the end of the load (display list renumbered
// to the skinned vertices, positions and normals drawn from the skinned buffer), the vertices skinned from the posed
// bones against a float reference, at most once a frame and not while re-skinning is off, a mesh on a single bone
// drawn in that bone's space, the culling box that follows the bones, references that share or copy the skin, and
// morphs (delta and key-framed) written into every copy of each morphed point among the skin's input vertices.
#include "ModelTestSupport.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/ZQBinSort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace WIISkinnedModelTests
{
using tM = tWIIModel::tMesh;

std::string ArmText()
{
    std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/zqmodel/arm.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A turn about y by Angle radians, then a move.
msmatrix TurnY(float Angle, float X, float Y, float Z)
{
    msmatrix m = *ZQMatrix_GetUnity();
    m.m44[0][0] = std::cos(Angle), m.m44[0][2] = std::sin(Angle);
    m.m44[2][0] = -std::sin(Angle), m.m44[2][2] = std::cos(Angle);
    m.m44[0][3] = X, m.m44[1][3] = Y, m.m44[2][3] = Z;
    return m;
}

msmatrix Times(const msmatrix& a, const msmatrix& b)
{
    msmatrix r = *ZQMatrix_GetUnity();
    ZQMatrix_Multiply(&r, &a, &b);
    return r;
}

// The arm's bones posed: the shoulder moved and turned, the elbow bent, the wrist turned back.
void PoseArm(tZQModel* p, float Elbow, float Wrist)
{
    msmatrix* s = p->GetMatrixStack();
    s[0] = TurnY(0.2f, 10.0f, -5.0f, 3.0f);
    s[1] = Times(s[0], TurnY(Elbow, 0.0f, 0.0f, 120.0f));
    s[2] = Times(s[1], TurnY(Wrist, 0.0f, 0.0f, 95.0f));
}

zqvector Point(const tWIIModel::tData* pData, long Stream, long k)
{
    const uint8_t* q = pData->GetData(Stream, 0, k);
    float f[3];
    if (pData->GetStreamFormat(Stream) == tWIIModel::tData::FORMAT_S16)
        for (int c = 0; c < 3; ++c)
        {
            int16_t v;
            std::memcpy(&v, q + 2 * c, 2);
            f[c] = std::ldexp(static_cast<float>(v), -static_cast<int>(pData->GetStreamPrecision(Stream)));
        }
    else
        std::memcpy(f, q, sizeof f);
    return zqvector(f[0], f[1], f[2], 0.0f);
}

using tD = tWIIModel::tData;

// Block b (0 the base shape, then each target's in target order) of delta point k of a chunk's first group, at
// stream s (0 positions, 1 normals as the model tool writes them).
zqvector Block(const tD* pData, long b, long s, long k)
{
    const tD::tDeltaGroup* g = pData->GetDeltaGroup(0);
    const float* f = g->m_pData + (g->m_TargetStride / 4) * b + k * (pData->GetMorphTotals()->m_DeltaStride / 4) +
                     (tD::SLOT_BYTES / 4) * pData->GetStreamLocal(s);
    return zqvector(f[0], f[1], f[2], 0.0f);
}

// The delta-morphed shape: the base plus each target's offsets by its weight; the targets move no normal.
void DeltaShape(const tD* pData, const std::vector<float>& Weights, std::vector<zqvector>& rPos,
                std::vector<zqvector>& rNrm)
{
    rPos.clear();
    rNrm.clear();
    for (long k = 0; k < pData->GetNumMorphPoints(); ++k)
    {
        zqvector v = Block(pData, 0, 0, k);
        for (size_t t = 0; t < Weights.size(); ++t)
        {
            const zqvector d = Block(pData, static_cast<long>(t) + 1, 0, k);
            v = zqvector(v.X + Weights[t] * d.X, v.Y + Weights[t] * d.Y, v.Z + Weights[t] * d.Z, 0.0f);
        }
        rPos.push_back(v);
        rNrm.push_back(Block(pData, 0, 1, k));
    }
}

std::vector<uint8_t> DancerBytes()
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/dancer.ast", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dancer's four bones: its base moved and turned, each joint above bent by its own angle.
void PoseDancer(tZQModel* p, float Waist, float Chest, float Head)
{
    msmatrix* s = p->GetMatrixStack();
    s[0] = TurnY(0.1f, 5.0f, 0.0f, -2.0f);
    s[1] = Times(s[0], TurnY(Waist, 0.0f, 0.0f, 60.0f));
    s[2] = Times(s[1], TurnY(Chest, 0.0f, 0.0f, 60.0f));
    s[3] = Times(s[2], TurnY(Head, 0.0f, 0.0f, 60.0f));
}

class SkinnedModelTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ZQAnim_Initialise();
        tZQBinSort::SetSortBin(&m_Bins);
        tZQBinSort::InitSort(5, 256, 64);
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = zqvector(0, -600, 100);
        m_Camera.Target = zqvector(0, 0, 100);
        m_Camera.Up = zqvector(0, 0, 1);
        ZQCamera_UpdateMatrices(&m_Camera);
        // Culling tests against the current camera's frustum.
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        tZQModel::EnableReskinning(true);
    }
    void TearDown() override
    {
        tZQModel::EnableReskinning(true);
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
        ModelTest::TearDown();
    }

    // One frame of the scene graph for the model, then the sort bins' drawing, which skins the queued mesh.
    void Frame(tWIIModel* p, tM* pMesh)
    {
        const tZQCullResult cull = p->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
        ASSERT_NE(cull, ZQCULL_CULLED);
        p->Process(&m_Camera, cull);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE);
        EXPECT_TRUE(pMesh->WasEverSkinned() || pMesh->GetSkinData() == nullptr) << "the drawing skinned the mesh";
    }

    static tM* MeshOf(tZQModel* p) { return static_cast<tM*>(p->GetLOD(0)->GetMesh(0)); }

    // The output vertex of each point of the display list, in order (the model tool writes every point once).
    static std::vector<uint16_t> OutputVertices(const tM* pMesh)
    {
        long stride = 0;
        for (int a = 1; a < tM::NUM_ATTRIBS; ++a)
            stride += pMesh->HasAttrib(a) ? 2 : 0;
        std::vector<uint16_t> ids;
        const uint8_t* l = pMesh->GetDisplayList();
        for (uint32_t at = 0; at < pMesh->GetDisplayListLength();)
        {
            if (l[at] != 0x90 && l[at] != 0x98)
            {
                ++at;
                continue;
            }
            const uint32_t count = static_cast<uint32_t>(l[at + 1] << 8 | l[at + 2]);
            at += 3;
            for (uint32_t v = 0; v < count; ++v, at += static_cast<uint32_t>(stride))
            {
                ids.push_back(static_cast<uint16_t>(l[at] << 8 | l[at + 1]));
                EXPECT_EQ(l[at + 2] << 8 | l[at + 3], ids.back()) << "the normal index names the same vertex";
            }
        }
        return ids;
    }

    // Every point of the mesh against the weighted sum of its bones' posed x inverse bind transforms.
    void ExpectSkinnedAsTheReference(tWIIModel* p, const msmatrix* pStack, const char* pSkeleton)
    {
        const tWIIModel::tData* pData = MeshOf(p)->GetAttribData(tM::ATTR_POSITION);
        ASSERT_NE(pData, nullptr);
        std::vector<zqvector> pos, nrm;
        for (long k = 0; k < pData->GetNumPoints(); ++k)
        {
            pos.push_back(Point(pData, 0, k));
            nrm.push_back(Point(pData, 1, k));
        }
        ExpectSkinnedAsTheReference(p, pStack, pSkeleton, pos, nrm);
    }
    // The same for points whose shape is given: point k of the display list at Pos[k] with normal Nrm[k].
    void ExpectSkinnedAsTheReference(tWIIModel* p, const msmatrix* pStack, const char* pSkeleton,
                                     const std::vector<zqvector>& Pos, const std::vector<zqvector>& Nrm)
    {
        tM* pMesh = MeshOf(p);
        auto* pWeights = static_cast<tZQModel::tWeight*>(p->FindChunk(1, tZQModel::tWeight::TypeID(), false));
        const tZQSkeleton* pSkel = tZQSkeleton::Find(pSkeleton);
        ASSERT_NE(pWeights, nullptr);
        ASSERT_NE(pSkel, nullptr);
        const std::vector<uint16_t> ids = OutputVertices(pMesh);
        ASSERT_EQ(ids.size(), Pos.size());
        const WIISkin::tSKOVertex* pVB = pMesh->GetSkinVB();
        for (long k = 0; k < static_cast<long>(ids.size()); ++k)
        {
            const zqvector& pos = Pos[static_cast<size_t>(k)];
            const zqvector& nrm = Nrm[static_cast<size_t>(k)];
            const tZQModel::tZQVertexWeight* w = pWeights->GetVertWeight(k);
            float e[3] = {}, n[3] = {};
            for (int32_t b = 0; b < w->m_NumBones; ++b)
            {
                const msmatrix m = Times(pStack[w->m_BoneIndex[b]], *pSkel->GetInvBone(w->m_BoneIndex[b]));
                for (int c = 0; c < 3; ++c)
                {
                    e[c] += w->m_Weight[b] * (m.m44[c][0] * pos.X + m.m44[c][1] * pos.Y + m.m44[c][2] * pos.Z +
                                              m.m44[c][3]);
                    n[c] += w->m_Weight[b] * (m.m44[c][0] * nrm.X + m.m44[c][1] * nrm.Y + m.m44[c][2] * nrm.Z);
                }
            }
            ASSERT_LT(ids[static_cast<size_t>(k)], pMesh->GetSkinData()->GetNumVertices());
            const WIISkin::tSKOVertex& o = pVB[ids[static_cast<size_t>(k)]];
            ASSERT_NEAR(o.X, e[0], 0.05f) << "point " << k;
            ASSERT_NEAR(o.Y, e[1], 0.05f) << "point " << k;
            ASSERT_NEAR(o.Z, e[2], 0.05f) << "point " << k;
            ASSERT_NEAR(o.NX / 16384.0f, n[0], 0.002f) << "point " << k;
            ASSERT_NEAR(o.NY / 16384.0f, n[1], 0.002f) << "point " << k;
            ASSERT_NEAR(o.NZ / 16384.0f, n[2], 0.002f) << "point " << k;
        }
    }

    tZQBinSort m_Bins;
    zqcamera m_Camera;
};

TEST_F(SkinnedModelTest, TheArmIsSkinnedFromItsPosedBones)
{
    ASSERT_TRUE(LoadModels(ArmText(), "Arm"));
    auto* p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->FlagIsSet(tWIIModel::FLAG_SKIN));
    EXPECT_EQ(p->GetStackSize(), 3) << "one matrix per bone";
    tM* pMesh = MeshOf(p);
    const WIISkin::tSKNHeader* pSkin = pMesh->GetSkinData();
    ASSERT_NE(pSkin, nullptr);
    EXPECT_EQ(pSkin->GetSingleBone(), -1);
    // The upper arm (576 points), forearm (384) and hand (96) take 1-bone lists of at most 254; the elbow's and
    // wrist's blends (96 points each) one 2-bone list each.
    EXPECT_EQ(pSkin->GetNumSK1List(), 3 + 2 + 1);
    EXPECT_EQ(pSkin->GetNumSK2List(), 2);
    EXPECT_EQ(pSkin->GetNumSKAcc1List(), 0);
    EXPECT_EQ(pMesh->GetSkinIndices(), nullptr) << "freed once the skin is built";
    EXPECT_TRUE(pMesh->OwnsSkinVB());
    EXPECT_EQ(pMesh->GetAttribArray(tM::ATTR_POSITION), reinterpret_cast<const uint8_t*>(pMesh->GetSkinVB()));
    EXPECT_EQ(pMesh->GetAttribStride(tM::ATTR_POSITION), 20);
    EXPECT_EQ(pMesh->GetAttribFormat(tM::ATTR_POSITION), tWIIModel::tData::FORMAT_F32);
    EXPECT_EQ(pMesh->GetAttribArray(tM::ATTR_NORMAL), reinterpret_cast<const uint8_t*>(pMesh->GetSkinVB()) + 12);
    EXPECT_EQ(pMesh->GetAttribFormat(tM::ATTR_NORMAL), tWIIModel::tData::FORMAT_S16);
    EXPECT_EQ(pMesh->GetAttribPrecision(tM::ATTR_NORMAL), 14);
    // The tool's weights along the arm: whole below the elbow's blend, shared within it and the wrist's.
    const tWIIModel::tData* pData = pMesh->GetAttribData(tM::ATTR_POSITION);
    auto* pWeights = static_cast<tZQModel::tWeight*>(p->FindChunk(1, tZQModel::tWeight::TypeID(), false));
    ASSERT_NE(pWeights, nullptr);
    ASSERT_EQ(pWeights->GetNumVerts(), pData->GetNumPoints());
    const struct
    {
        float Z;
        std::vector<std::pair<int32_t, float>> Bones;
    } along[] = {{20, {{0, 1.0f}}}, {120, {{0, 0.5f}, {1, 0.5f}}}, {180, {{1, 1.0f}}}, {220, {{1, 0.25f}, {2, 0.75f}}}};
    for (const auto& a : along)
    {
        long found = 0;
        for (long k = 0; k < pData->GetNumPoints(); ++k)
        {
            if (std::fabs(Point(pData, 0, k).Z - a.Z) > 0.01f || std::fabs(Point(pData, 1, k).Z) > 0.01f)
                continue;
            ++found;
            const tZQModel::tZQVertexWeight* w = pWeights->GetVertWeight(k);
            ASSERT_EQ(w->m_NumBones, static_cast<int32_t>(a.Bones.size())) << a.Z;
            for (int32_t b = 0; b < w->m_NumBones; ++b)
            {
                EXPECT_EQ(w->m_BoneIndex[b], a.Bones[static_cast<size_t>(b)].first) << a.Z;
                EXPECT_NEAR(w->m_Weight[b], a.Bones[static_cast<size_t>(b)].second, 1e-5f) << a.Z;
            }
        }
        EXPECT_GT(found, 0) << "side points at z " << a.Z;
    }

    // Straight, bent, then bent the other way: each pose is skinned afresh.
    const float poses[][2] = {{0.0f, 0.0f}, {1.2f, -0.6f}, {-1.6f, 0.5f}};
    for (const auto& pose : poses)
    {
        SCOPED_TRACE(pose[0]);
        PoseArm(p, pose[0], pose[1]);
        Frame(p, pMesh);
        ASSERT_NE(p->GetROPlotStack(), nullptr);
        ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "ArmBones");
    }
    EXPECT_EQ(m_Reports.Count("out of range"), 0);
    EXPECT_EQ(m_Reports.Count("skinning info"), 0);
    EXPECT_EQ(m_Reports.Count("Unused"), 0);
}

TEST_F(SkinnedModelTest, SkinnedAtMostOnceAFrameAndNotWhileReskinningIsOff)
{
    ASSERT_TRUE(LoadModels(ArmText(), "Arm"));
    auto* p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    tM* pMesh = MeshOf(p);
    const size_t bytes = WIISkin::OutputBytes(pMesh->GetSkinData());
    const auto blank = [&]() { std::memset(pMesh->GetSkinVB(), 0, bytes); };
    const auto isBlank = [&]()
    {
        const auto* b = reinterpret_cast<const uint8_t*>(pMesh->GetSkinVB());
        return std::all_of(b, b + bytes, [](uint8_t v) { return v == 0; });
    };
    PoseArm(p, 0.8f, 0.3f);
    Frame(p, pMesh);
    EXPECT_FALSE(isBlank());
    // A second draw in the same frame (another pass, a reference) does not skin again.
    blank();
    pMesh->UpdateSkinnedVertices(p);
    EXPECT_TRUE(isBlank());
    // The next frame does.
    Frame(p, pMesh);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "ArmBones");
    // With re-skinning off a new pose is not skinned: the buffer keeps the last one.
    tZQModel::EnableReskinning(false);
    std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(pMesh->GetSkinVB()),
                                reinterpret_cast<const uint8_t*>(pMesh->GetSkinVB()) + bytes);
    PoseArm(p, -1.0f, 0.0f);
    Frame(p, pMesh);
    EXPECT_EQ(std::memcmp(before.data(), pMesh->GetSkinVB(), bytes), 0);
    tZQModel::EnableReskinning(true);
    Frame(p, pMesh);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "ArmBones");
}

TEST_F(SkinnedModelTest, AMeshOnOneBoneIsSkinnedIntoThatBonesSpaceOncePerShape)
{
    ASSERT_TRUE(LoadModels("skeleton Two\nbone root\nbone tip parent=0 at=0,0,50\n"
                           "model Block version=7\nbounds padding=30\nlod id=1 distance=1000 skeleton=Two meshes=1\n"
                           "mesh id=1 material=m data=1\nbox id=1 size=20,20,20 at=0,0,60\n"
                           "weights id=1 data=1 bones=1@0\nmorph data=1 target=1 scale=2,2,2 about=0,0,60\n",
                           "Block"));
    auto* p = static_cast<tWIIModel*>(Model("Block"));
    ASSERT_NE(p, nullptr);
    tM* pMesh = MeshOf(p);
    ASSERT_NE(pMesh->GetSkinData(), nullptr);
    EXPECT_EQ(pMesh->GetSkinData()->GetSingleBone(), 1);
    p->GetMatrixStack()[1] = TurnY(0.7f, 30.0f, 0.0f, 40.0f);
    Frame(p, pMesh);
    // The vertices are in the bone's space: the box's centre, 60 along z, is 10 beyond the tip at 50. (Its points are
    // those of a morph, at rest until it is given weights.)
    const msmatrix identity[2] = {*ZQMatrix_GetUnity(), *ZQMatrix_GetUnity()};
    const tWIIModel::tData* pData = pMesh->GetAttribData(tM::ATTR_POSITION);
    std::vector<zqvector> pos, nrm;
    DeltaShape(pData, {0.0f}, pos, nrm);
    ExpectSkinnedAsTheReference(p, identity, "Two", pos, nrm);
    // It is never skinned again, whatever the pose; the bone's matrix places it when drawn.
    std::memset(pMesh->GetSkinVB(), 0x5A, WIISkin::OutputBytes(pMesh->GetSkinData()));
    p->GetMatrixStack()[1] = TurnY(-0.4f, 0.0f, 10.0f, 0.0f);
    Frame(p, pMesh);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pMesh->GetSkinVB())[0], 0x5A);
    msmatrix view;
    pMesh->CalculateViewMatrix(&view, p);
    const msmatrix expected = Times(m_Camera.MSCamera.ViewMatrix, p->GetMatrixStack()[1]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(view.m44[r][c], expected.m44[r][c], 1e-4f) << r << "," << c;
    // A morph changes its input vertices: it is skinned into the bone's space again, in its new shape.
    for (float w : {1.0f, 0.5f})
    {
        SCOPED_TRACE(w);
        const std::vector<float> weights = {w};
        p->Morph(weights.data());
        Frame(p, pMesh);
        DeltaShape(pData, weights, pos, nrm);
        ExpectSkinnedAsTheReference(p, identity, "Two", pos, nrm);
    }
}

TEST_F(SkinnedModelTest, TheCullingBoxFollowsTheBones)
{
    ASSERT_TRUE(LoadModels(ArmText(), "Arm"));
    auto* p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    msmatrix* s = p->GetMatrixStack();
    s[0] = TurnY(0.0f, 100.0f, 0.0f, 0.0f);
    s[1] = TurnY(0.0f, 100.0f, 0.0f, 120.0f);
    s[2] = TurnY(0.0f, 180.0f, 30.0f, 150.0f);
    EXPECT_NE(p->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    // The bones' translations widened by the volume padding of 40, in world space.
    const tZQCullBox& box = p->GetBound()->GetCullBox();
    EXPECT_FLOAT_EQ(box.m_Min.X, 60.0f);
    EXPECT_FLOAT_EQ(box.m_Min.Y, -40.0f);
    EXPECT_FLOAT_EQ(box.m_Min.Z, -40.0f);
    EXPECT_FLOAT_EQ(box.m_Max.X, 220.0f);
    EXPECT_FLOAT_EQ(box.m_Max.Y, 70.0f);
    EXPECT_FLOAT_EQ(box.m_Max.Z, 190.0f);
    // The sphere: half the largest extent, about the box's middle in the model's space (under matrix 0).
    EXPECT_FLOAT_EQ(p->GetBound()->GetCullSphere().m_Radius, 115.0f);
    EXPECT_NEAR(p->GetCentre().X, 40.0f, 1e-4f);
    EXPECT_NEAR(p->GetCentre().Y, 15.0f, 1e-4f);
    EXPECT_NEAR(p->GetCentre().Z, 75.0f, 1e-4f);
    EXPECT_EQ(m_Reports.Count("no translation"), 0);
    // Hidden or wholly transparent, it is culled, as a rigid model is.
    p->SetAlpha(0);
    EXPECT_EQ(p->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    p->SetAlpha(255);
    p->SetVisible(false);
    EXPECT_EQ(p->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    p->SetVisible(true);
    EXPECT_NE(p->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    ASSERT_TRUE(LoadModels("model Cube version=7\nlod id=1 distance=1000 meshes=1\nmesh id=1 material=m data=1\n"
                           "box id=1 size=20,20,20\n",
                           "Cube"));
    tZQModel* pCube = Model("Cube");
    ASSERT_NE(pCube, nullptr);
    EXPECT_NE(pCube->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    pCube->SetAlpha(0);
    EXPECT_EQ(pCube->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);

    // Bones all at one point and no padding: the box is empty, which is reported.
    TearDown();
    SetUp();
    std::string text = ArmText();
    text.replace(text.find("bounds padding=40"), 17, "bounds padding=0");
    ASSERT_TRUE(LoadModels(text, "Arm"));
    p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    p->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
    EXPECT_EQ(m_Reports.Count("Skinned model has no translation on any of its bones! (arm)"), 1);
}

TEST_F(SkinnedModelTest, ReferencesShareOrCopyTheSkin)
{
    ASSERT_TRUE(LoadModels(ArmText(), "Arm"));
    auto* p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    tM* pMesh = MeshOf(p);
    // A reference of its own vertices skins a copy of the skin into a buffer of its own.
    auto* pOwn = static_cast<tWIIModel*>(tZQAssetPool::Reference("ArmOwn", tZQModel::TypeID(), *p, 0x02));
    ASSERT_NE(pOwn, nullptr);
    auto* pOwnMesh = static_cast<tM*>(pOwn->FindChunk(1, tZQModel::tMesh::TypeID(), false));
    ASSERT_NE(pOwnMesh, nullptr);
    EXPECT_EQ(MeshOf(pOwn), pOwnMesh) << "the reference's level of detail draws its own mesh";
    ASSERT_NE(pOwnMesh, pMesh);
    EXPECT_TRUE(pOwnMesh->OwnsSkinVB());
    EXPECT_NE(pOwnMesh->GetSkinVB(), pMesh->GetSkinVB());
    ASSERT_NE(pOwnMesh->GetSkinData(), nullptr);
    EXPECT_NE(pOwnMesh->GetSkinData(), pMesh->GetSkinData());
    EXPECT_EQ(pOwnMesh->GetAttribArray(tM::ATTR_POSITION), reinterpret_cast<const uint8_t*>(pOwnMesh->GetSkinVB()));
    PoseArm(p, 0.9f, 0.0f);
    PoseArm(pOwn, -0.9f, 0.4f);
    Frame(p, pMesh);
    Frame(pOwn, pOwnMesh);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "ArmBones");
    ExpectSkinnedAsTheReference(pOwn, pOwn->GetMatrixStack(), "ArmBones");
    pOwn->Release();
    // The source keeps its own skin and buffer.
    Frame(p, pMesh);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "ArmBones");
}

// Weights the skinning cannot take leave the mesh without a skin, reported at the load; drawing it then skins
// nothing and reads nothing outside the data.
TEST_F(SkinnedModelTest, SkinsThatCannotBeBuiltAreReported)
{
    const std::string head = "skeleton Three\nbone a\nbone b parent=0 at=0,0,10\nbone c parent=1 at=0,0,20\n"
                             "model Bad version=7\nlod id=1 distance=1000 skeleton=Three meshes=1\n"
                             "mesh id=1 material=m data=1\n";
    std::string five = "vertex 0:0.2 1:0.2 2:0.2 0:0.2 1:0.2\n";
    std::string fiveAll;
    for (int v = 0; v < 36; ++v)
        fiveAll += five;
    const struct
    {
        const char* pWhat;
        std::string Body;
        const char* pReport;
    } cases[] = {
        {"a bone past the skeleton", "box id=1 size=4,4,4\nweights id=1 data=1 bones=5@0\n",
         "iBone0 is out of range of the skeleton (5 / 3)"},
        {"fewer weights than points", "box id=1 size=4,4,4 weights=1\nweights id=1\nvertex 0:1\n",
         "Skinned point 1 has no weights (bad)"},
        {"five bones on a point", "box id=1 size=4,4,4 weights=1\nweights id=1\n" + fiveAll,
         "Wii skinning only supports 1-4 bones per vert (bad, 5)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        ASSERT_TRUE(LoadModels(head + c.Body, "Bad"));
        auto* p = static_cast<tWIIModel*>(Model("Bad"));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->FlagIsSet(tWIIModel::FLAG_SKIN));
        tM* pMesh = MeshOf(p);
        EXPECT_EQ(m_Reports.Count(c.pReport), 1);
        EXPECT_EQ(pMesh->GetSkinData(), nullptr);
        EXPECT_EQ(pMesh->GetSkinVB(), nullptr);
        Frame(p, pMesh);
        EXPECT_EQ(m_Reports.Count("pSkin"), 1) << "drawing without a skin is reported";
        m_Reports.Clear();
        TearDown();
        SetUp();
    }
}

// ---- Morphing skins ----------------------------------------------------------------------------------------------

// The demo's dancer: every point of its tube is a morphed point; its skin keeps, per point, where its copy lies
// among the skin's input vertices, and each frame skins the shape its weights give.
TEST_F(SkinnedModelTest, TheDancerIsSkinnedFromItsMorphedShape)
{
    const std::vector<uint8_t> bytes = DancerBytes();
    ASSERT_FALSE(bytes.empty()) << "data/Models/dancer.ast";
    ASSERT_TRUE(LoadBytes(bytes, "dancer"));
    auto* p = static_cast<tWIIModel*>(Model("dancer"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->FlagIsSet(tWIIModel::FLAG_SKIN));
    EXPECT_EQ(p->GetMorphType(), 1);
    ASSERT_EQ(p->GetNumMorphTargets(), 2);
    tM* pMesh = MeshOf(p);
    const tD* pData = pMesh->GetAttribData(tM::ATTR_POSITION);
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(pData->GetNumPoints(), 0) << "the tube is all morphed points";
    const long points = pData->GetNumMorphPoints();
    ASSERT_EQ(pMesh->GetNumPoints(), points);
    // One copy per point: each follows one bone or blends two.
    const tM::tMorphLOD* pRecord = pMesh->GetMorphLOD();
    ASSERT_NE(pRecord, nullptr);
    ASSERT_EQ(pRecord->NumChunks, 1);
    const tM::tMorphLOD::tChunkInfo& rInfo = pRecord->Chunks[0];
    EXPECT_EQ(rInfo.pDataChunk, pData);
    EXPECT_EQ(rInfo.Precision, pMesh->GetSkinData()->GetPositionShift());
    ASSERT_EQ(rInfo.NumIndices, points + 1);
    ASSERT_EQ(rInfo.NumPointers, points);
    const WIISkin::tSKIVertex* pFirst = pMesh->GetSkinData()->GetVertices();
    for (long k = 0; k < points; ++k)
    {
        ASSERT_EQ(rInfo.pIndices[k], k);
        ASSERT_GE(rInfo.ppPoints[k], pFirst);
        ASSERT_LT(rInfo.ppPoints[k],
                  pFirst + pMesh->GetSkinData()->GetNumSK1Vert() + pMesh->GetSkinData()->GetNumSK2Vert());
    }

    const struct
    {
        std::vector<float> Weights;
        float Waist, Chest, Head;
    } frames[] = {
        {{0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},   {{1.0f, 0.0f}, 0.4f, 0.5f, 0.6f},
        {{0.5f, 0.8f}, -0.3f, -0.6f, 0.5f}, {{0.5f, 0.8f}, 0.2f, 0.2f, 0.2f}, // the same shape, another pose
        {{0.0f, 0.0f}, 0.2f, 0.2f, 0.2f},                                     // back to the tube as it was made
    };
    std::vector<zqvector> pos, nrm;
    for (const auto& f : frames)
    {
        SCOPED_TRACE(f.Weights[0] * 10 + f.Weights[1] + f.Waist);
        p->Morph(f.Weights.data());
        PoseDancer(p, f.Waist, f.Chest, f.Head);
        Frame(p, pMesh);
        DeltaShape(pData, f.Weights, pos, nrm);
        ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "DancerBones", pos, nrm);
    }
    // The positions' morphing switched off: new weights leave the skin's input as it was.
    p->EnableMorphingStream(tD::DATA_POSXYZ, false);
    const std::vector<float> puffed = {1.0f, 0.0f};
    p->Morph(puffed.data());
    Frame(p, pMesh);
    DeltaShape(pData, {0.0f, 0.0f}, pos, nrm);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "DancerBones", pos, nrm);
    p->EnableMorphingStream(tD::DATA_POSXYZ, true);
    const std::vector<float> squeezed = {0.0f, 1.0f};
    p->Morph(squeezed.data());
    Frame(p, pMesh);
    DeltaShape(pData, squeezed, pos, nrm);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "DancerBones", pos, nrm);
    EXPECT_EQ(m_Reports.All(), std::vector<std::string>{});
}

// A point on three bones has two copies among the skin's input vertices (its 2-bone list's and its accumulated
// list's): the morph writes both.
TEST_F(SkinnedModelTest, AMorphedPointOnThreeBonesMovesBothItsCopies)
{
    std::string text = "skeleton Three\nbone a\nbone b parent=0 at=0,0,10\nbone c parent=1 at=0,0,20\n"
                       "model Tri version=7\nbounds padding=20\nlod id=1 distance=1000 skeleton=Three meshes=1\n"
                       "mesh id=1 material=m data=1\nbox id=1 size=8,8,8 at=0,0,10 weights=1\n"
                       "morph data=1 target=1 scale=2,1,3 about=0,0,10\nweights id=1\n";
    for (int v = 0; v < 36; ++v)
        text += "vertex 0:0.5 1:0.3 2:0.2\n";
    ASSERT_TRUE(LoadModels(text, "Tri"));
    auto* p = static_cast<tWIIModel*>(Model("Tri"));
    ASSERT_NE(p, nullptr);
    tM* pMesh = MeshOf(p);
    ASSERT_NE(pMesh->GetSkinData(), nullptr);
    EXPECT_EQ(pMesh->GetSkinData()->GetNumSK2List(), 1);
    EXPECT_EQ(pMesh->GetSkinData()->GetNumSKAcc1List(), 1);
    const tM::tMorphLOD::tChunkInfo& rInfo = pMesh->GetMorphLOD()->Chunks[0];
    ASSERT_EQ(rInfo.NumIndices, 37);
    ASSERT_EQ(rInfo.NumPointers, 72);
    for (long k = 0; k <= 36; ++k)
        ASSERT_EQ(rInfo.pIndices[k], 2 * k);
    msmatrix* s = p->GetMatrixStack();
    s[0] = TurnY(0.3f, 0.0f, 0.0f, 0.0f);
    s[1] = Times(s[0], TurnY(0.5f, 0.0f, 0.0f, 10.0f));
    s[2] = Times(s[1], TurnY(-0.4f, 0.0f, 0.0f, 10.0f));
    const tD* pData = pMesh->GetAttribData(tM::ATTR_POSITION);
    std::vector<zqvector> pos, nrm;
    for (float w : {0.75f, 0.0f})
    {
        SCOPED_TRACE(w);
        const std::vector<float> weights = {w};
        p->Morph(weights.data());
        Frame(p, pMesh);
        DeltaShape(pData, weights, pos, nrm);
        ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "Three", pos, nrm);
    }
}

// A key-framed arm: its second key is the tube widened; the skin takes (1 - t) x key A + t x key B.
TEST_F(SkinnedModelTest, KeyFramesBlendTheSkinsInput)
{
    std::string text = ArmText();
    text.replace(text.find("rings=12 at=0,0,120"), 19, "rings=12 at=0,0,120 flags=2");
    text.replace(text.find("weights id=1 data=1"), 0, "morph data=1 target=1 scale=1.8,1.8,1 about=0,0,0\n");
    ASSERT_TRUE(LoadModels(text, "Arm"));
    auto* p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetMorphType(), 2);
    EXPECT_EQ(p->GetNumMorphTargets(), 2) << "the base shape is key 0";
    tM* pMesh = MeshOf(p);
    const tD* pData = pMesh->GetAttribData(tM::ATTR_POSITION);
    ASSERT_NE(pMesh->GetMorphLOD(), nullptr);
    const struct
    {
        long A, B;
        float T;
    } cases[] = {{1, 0, 0.25f}, {0, 1, 0.25f}, {1, 1, 0.5f}, {0, 0, 0.0f}};
    std::vector<zqvector> pos, nrm;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.A * 10 + c.B);
        p->KeyFrameMorph(c.A, c.B, c.T);
        PoseArm(p, 0.7f, -0.2f);
        Frame(p, pMesh);
        // Key 0 is the base shape; A equal to B blends that key with the base.
        const long b = c.A == c.B ? 0 : c.B;
        pos.clear();
        nrm.clear();
        for (long k = 0; k < pData->GetNumMorphPoints(); ++k)
        {
            const zqvector a = Block(pData, c.A, 0, k), e = Block(pData, b, 0, k);
            const float t = c.A == c.B ? 1.0f - c.T : c.T;
            pos.push_back(zqvector((1 - t) * a.X + t * e.X, (1 - t) * a.Y + t * e.Y, (1 - t) * a.Z + t * e.Z, 0));
            nrm.push_back(Block(pData, 0, 1, k));
        }
        ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "ArmBones", pos, nrm);
    }
}

// A reference with a morph of its own copies the record into its own copy of the skin, and the two shapes go their
// own ways; a reference without one morphs through its source's.
TEST_F(SkinnedModelTest, AReferenceWithItsOwnMorphMorphsItsOwnSkin)
{
    ASSERT_TRUE(LoadBytes(DancerBytes(), "dancer"));
    auto* p = static_cast<tWIIModel*>(Model("dancer"));
    ASSERT_NE(p, nullptr);
    auto* pOwn = static_cast<tWIIModel*>(tZQAssetPool::Reference("DancerOwn", tZQModel::TypeID(), *p, 0x04));
    auto* pShared = static_cast<tWIIModel*>(tZQAssetPool::Reference("DancerShared", tZQModel::TypeID(), *p, 0x00));
    ASSERT_NE(pOwn, nullptr);
    ASSERT_NE(pShared, nullptr);
    tM* pMesh = MeshOf(p);
    tM* pOwnMesh = MeshOf(pOwn);
    ASSERT_NE(pOwnMesh, pMesh);
    EXPECT_EQ(MeshOf(pShared)->GetMorphLOD(), pMesh->GetMorphLOD());
    const tM::tMorphLOD* pRecord = pOwnMesh->GetMorphLOD();
    ASSERT_NE(pRecord, nullptr);
    ASSERT_NE(pRecord, pMesh->GetMorphLOD());
    ASSERT_EQ(pRecord->NumChunks, 1);
    const tD* pOwnData = pOwnMesh->GetAttribData(tM::ATTR_POSITION);
    EXPECT_EQ(pRecord->Chunks[0].pDataChunk, pOwnData);
    EXPECT_NE(pOwnData, pMesh->GetAttribData(tM::ATTR_POSITION));
    const WIISkin::tSKNHeader* pOwnSkin = pOwnMesh->GetSkinData();
    ASSERT_NE(pOwnSkin, pMesh->GetSkinData());
    for (long k = 0; k < pRecord->Chunks[0].NumPointers; ++k)
        ASSERT_EQ(pRecord->Chunks[0].ppPoints[k] - pOwnSkin->GetVertices(),
                  pMesh->GetMorphLOD()->Chunks[0].ppPoints[k] - pMesh->GetSkinData()->GetVertices());

    const std::vector<float> puffed = {1.0f, 0.0f}, squeezed = {0.0f, 1.0f};
    p->Morph(puffed.data());
    pOwn->Morph(squeezed.data());
    PoseDancer(p, 0.3f, 0.3f, 0.3f);
    PoseDancer(pOwn, -0.3f, 0.1f, 0.0f);
    Frame(p, pMesh);
    Frame(pOwn, pOwnMesh);
    std::vector<zqvector> pos, nrm;
    DeltaShape(pMesh->GetAttribData(tM::ATTR_POSITION), puffed, pos, nrm);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "DancerBones", pos, nrm);
    DeltaShape(pOwnData, squeezed, pos, nrm);
    ExpectSkinnedAsTheReference(pOwn, pOwn->GetMatrixStack(), "DancerBones", pos, nrm);
    pShared->Release();
    pOwn->Release();
    // The source keeps its own record and shape.
    Frame(p, pMesh);
    DeltaShape(pMesh->GetAttribData(tM::ATTR_POSITION), puffed, pos, nrm);
    ExpectSkinnedAsTheReference(p, p->GetMatrixStack(), "DancerBones", pos, nrm);
}

} // namespace WIISkinnedModelTests
