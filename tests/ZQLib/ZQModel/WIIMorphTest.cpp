// Vertex morphing: the blend kernels against the plain running sum, colours, the per-LOD control that applies only
// changed weights, and key-frame blends.
#include "ModelTestSupport.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/WIIQuant.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace WIIMorphTests
{
using tD = tWIIModel::tData;

std::string F(float f)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, " f32:%.9g", static_cast<double>(f));
    return buf;
}

std::string I(int32_t v)
{
    return " i32:" + std::to_string(v);
}

// A model "K": one LOD whose group ranges cover the chunk's group 0, and one delta-morphed (or key-framed) data
// chunk of these streams without base records: group 0 holds Points delta points and blocks for targets 1..n.
std::string MorphModel(int32_t Flags, const std::vector<int>& Streams, int32_t Stride, int32_t Points,
                       const std::vector<int>& Targets, const std::string& Blocks)
{
    std::string s = "set\nasset MDL K version=1\nchunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:0" + I(2) + I(1) +
                    I(1) + I(0) + I(Points) + "\nchunk DATA id=1 version=1\ndata" + I(Flags) + I(0) + I(Stride) + I(0);
    for (int t : Streams)
        s += " i8:" + std::to_string(t);
    s += " i8:-128";
    for (size_t i = Streams.size() + 1; i < 16; ++i)
        s += " i8:0";
    s += I(1) + I(static_cast<int32_t>(Targets.size() + 1)) + I(0);
    for (int t : Targets)
        s += I(t);
    return s + I(Points) + Blocks + "\n";
}

class WIIMorphTest : public ModelTest
{
  protected:
    tWIIModel* M() { return static_cast<tWIIModel*>(Model("K")); }
    tD* Data()
    {
        return M() != nullptr ? static_cast<tD*>(M()->FindChunk(1, tZQModel::tData::TypeID(), false)) : nullptr;
    }
    // The position of delta record d of the chunk as floats.
    static void Position(const tD* p, long d, float* pOut)
    {
        const uint8_t* pRec = p->GetStreamData(0) + p->GetStride(0) * (p->GetNumPoints() + d);
        const uint32_t f = static_cast<uint32_t>(p->GetStreamPrecision(0));
        GQRSetup7(f, GQR_TYPE_S16, f, GQR_TYPE_S16);
        for (int c = 0; c < 3; ++c)
            pOut[c] = PSQLoad(pRec + 2 * c, 7);
    }
};

// Every specialised kernel gives what the general running sum gives, for each count it serves (an odd count reads
// the spare entry of weight 0).
TEST_F(WIIMorphTest, EveryKernelEqualsThePlainMorph)
{
    // 2 delta points, 9 targets; values and weights are exact in single precision.
    std::string blocks;
    for (int t = 0; t < 10; ++t)
        for (int d = 0; d < 2; ++d)
            blocks += F(0.125f * static_cast<float>(t + d)) + F(-0.25f * static_cast<float>(t)) +
                      F(0.5f * static_cast<float>(d));
    ASSERT_TRUE(LoadAst(MorphModel(4, {tD::DATA_POSXYZ}, 12, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, blocks)));
    tD* pData = Data();
    ASSERT_NE(pData, nullptr);
    const tD::tDeltaGroup* pGroup = pData->GetDeltaGroup(0);
    const float weights[9] = {0.5f, 0.25f, -0.75f, 1.0f, 0.125f, 2.0f, -1.5f, 0.375f, 0.0625f};
    const struct
    {
        tD::tKernel Kernel;
        int Count;
    } cases[] = {{tD::KERNEL_1, 1}, {tD::KERNEL_2, 2}, {tD::KERNEL_4, 3}, {tD::KERNEL_4, 4},
                 {tD::KERNEL_6, 5}, {tD::KERNEL_6, 6}, {tD::KERNEL_8, 7}, {tD::KERNEL_8, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Count);
        EXPECT_EQ(tD::KernelFor(c.Count), c.Kernel);
        tD::tMorphInfo job{};
        job.StreamIndex = 0;
        job.NumDeltas = 2;
        job.NumTargets = c.Count;
        job.StartPoint = 0;
        job.pBase = pGroup->m_pData;
        for (int k = 0; k < c.Count; ++k)
        {
            job.pTargets[k] = pGroup->m_pData + (pGroup->m_TargetStride / 4) * (k + 1);
            job.Sliders[k] = weights[k];
        }
        job.pTargets[c.Count] = job.pTargets[c.Count - 1];
        job.Sliders[c.Count] = 0.0f;
        pData->MorphDirect(tD::KERNEL_N, job, 3);
        const std::vector<uint8_t> plain(pData->GetBuffer(), pData->GetBuffer() + pData->GetDataSize());
        std::memset(pData->GetBuffer(), 0, static_cast<size_t>(pData->GetDataSize()));
        pData->MorphDirect(c.Kernel, job, 3);
        EXPECT_EQ(std::vector<uint8_t>(pData->GetBuffer(), pData->GetBuffer() + pData->GetDataSize()), plain);
        EXPECT_NE(plain, std::vector<uint8_t>(plain.size(), 0));
    }
    EXPECT_EQ(tD::KernelFor(9), tD::KERNEL_N);
}

// Colours move a fraction of the way to each target, truncated toward zero: 200 towards 100 at 0.5 is 150, towards
// 101 is 151.
TEST_F(WIIMorphTest, ColourBlendsTruncateTowardZero)
{
    // One delta point, one target: red 200 -> 100, green 200 -> 101, blue 10 -> 255, alpha 255 -> 0.
    const std::string blocks = " u8:255 u8:10 u8:200 u8:200 u8:0 u8:255 u8:101 u8:100";
    ASSERT_TRUE(LoadAst(MorphModel(4, {tD::DATA_RGBA}, 4, 1, {1}, blocks)));
    tWIIModel* p = M();
    ASSERT_NE(p, nullptr);
    const float w[1] = {0.5f};
    p->Morph(w);
    p->ApplyMorph(0);
    const uint8_t* pC = Data()->GetStreamData(0);
    EXPECT_EQ(std::vector<uint8_t>(pC, pC + 4), (std::vector<uint8_t>{150, 151, 132, 128}));
}

// Weights applied per LOD only when they change; all weights 0 bring the base shape back.
TEST_F(WIIMorphTest, OnlyChangedWeightsAreApplied)
{
    std::string blocks = F(1) + F(2) + F(3) + F(10) + F(0) + F(0) + F(0) + F(0) + F(-2);
    ASSERT_TRUE(LoadAst(MorphModel(4, {tD::DATA_POSXYZ}, 12, 1, {1, 2}, blocks)));
    tWIIModel* p = M();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetNumMorphTargets(), 2);
    tD* pData = Data();
    float pos[3];
    const float w[2] = {0.5f, 0.25f};
    p->Morph(w);
    p->ApplyMorph(0);
    Position(pData, 0, pos);
    EXPECT_EQ(pos[0], 6.0f);
    EXPECT_EQ(pos[1], 2.0f);
    EXPECT_EQ(pos[2], 2.5f);

    // The same weights again: nothing is written (a record changed behind the morph's back stays).
    uint8_t* pRec = pData->GetStreamData(0);
    pRec[0] ^= 0x40;
    const std::vector<uint8_t> marked(pRec, pRec + 6);
    p->Morph(w);
    p->ApplyMorph(0);
    EXPECT_EQ(std::vector<uint8_t>(pRec, pRec + 6), marked);

    // A weight of 0.0005 counts as a change.
    const float tiny[2] = {0.5f, 0.0005f};
    p->Morph(tiny);
    p->ApplyMorph(0);
    Position(pData, 0, pos);
    EXPECT_NEAR(pos[2], 3.0f - 0.001f, 0.002f);

    const float zero[2] = {0.0f, 0.0f};
    p->Morph(zero);
    p->ApplyMorph(0);
    Position(pData, 0, pos);
    EXPECT_EQ(pos[0], 1.0f);
    EXPECT_EQ(pos[2], 3.0f);
}

// Key frames: (1 - t) x key A + t x key B, a key missing from the group standing for the base shape.
TEST_F(WIIMorphTest, KeyFrameBlends)
{
    // Base x = 0, key 1 (target 1) x = 4, key 2 (target 2) x = 8.
    std::string blocks = F(0) + F(0) + F(0) + F(4) + F(0) + F(0) + F(8) + F(0) + F(0);
    ASSERT_TRUE(LoadAst(MorphModel(2, {tD::DATA_POSXYZ}, 12, 1, {1, 2}, blocks)));
    tWIIModel* p = M();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNumMorphTargets(), 3) << "the base shape counts as target 0";
    const struct
    {
        long A, B;
        float T, X;
    } cases[] = {
        {2, 1, 0.25f, 0.75f * 8 + 0.25f * 4}, // A > B
        {1, 2, 0.25f, 0.75f * 4 + 0.25f * 8},
        {2, 5, 0.25f, 0.75f * 8}, // key B missing: the base
        {1, 1, 0.25f, 0.25f * 4}, // the same key: t x key + (1 - t) x base
        {0, 2, 0.5f, 4.0f},
    };
    tD* pData = Data();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.A * 10 + c.B);
        p->KeyFrameMorph(c.A, c.B, c.T);
        p->ApplyKeyFrameMorph(0);
        float pos[3];
        Position(pData, 0, pos);
        EXPECT_NEAR(pos[0], c.X, 1.0f / 1024);
    }
}

// The model's morph type comes from its first flagged chunk (here key-framed, with no groups of its own), the
// applied values from its first morphing chunk (here delta-morphed, one target): the key pair has no place to go.
// Applying it, on the model or on a reference with a morph of its own, touches nothing outside the values and
// leaves the shape as it is.
TEST_F(WIIMorphTest, AKeyPairWithoutRoomForItIsNotApplied)
{
    const std::string text =
        "set\nasset MDL K version=1\nchunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:0" + I(2) + I(1) + I(2) +
        I(0) + I(1) + "\nchunk DATA id=1 version=1\ndata" + I(2) + I(0) + I(12) + I(1) + " i8:1 i8:-128 zero:14" +
        F(0) + F(0) + F(0) + I(0) + "\nchunk DATA id=2 version=1\ndata" + I(4) + I(0) + I(12) + I(0) +
        " i8:1 i8:-128 zero:14" + I(1) + I(2) + I(0) + I(1) + I(1) + F(1) + F(2) + F(3) + F(10) + F(0) + F(0) + "\n";
    ASSERT_TRUE(LoadAst(text));
    tWIIModel* p = M();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetMorphType(), 2);
    ASSERT_NE(p->GetMorphState(), nullptr);
    ASSERT_EQ(p->GetMorphState()->m_NumDataChunks, 1);
    auto* pDelta = static_cast<tD*>(p->FindChunk(2, tZQModel::tData::TypeID(), false));
    ASSERT_NE(pDelta, nullptr);
    auto* pOwn = static_cast<tWIIModel*>(tZQAssetPool::Reference("KOwn", tZQModel::TypeID(), *p, 0x04));
    ASSERT_NE(pOwn, nullptr);
    for (tWIIModel* pModel : {p, pOwn})
    {
        SCOPED_TRACE(pModel->GetName());
        auto* pData = static_cast<tD*>(pModel->FindChunk(2, tZQModel::tData::TypeID(), false));
        ASSERT_NE(pData, nullptr);
        float before[3], after[3];
        Position(pData, 0, before);
        pModel->KeyFrameMorph(1, 0, 0.5f);
        pModel->ApplyKeyFrameMorph(0);
        Position(pData, 0, after);
        EXPECT_EQ(std::vector<float>(after, after + 3), std::vector<float>(before, before + 3));
    }
    EXPECT_EQ(m_Reports.Count("Not a valid key-frame morph model"), 2);
    pOwn->Release();
}

// The curtain of the menus opens: its second shape gathers the cloth up towards the top edge.
TEST_F(WIIMorphTest, TheCurtainMorphs)
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/curtain.ast", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(LoadBytes(bytes, "curtain"));
    auto* p = static_cast<tWIIModel*>(Model("curtain"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetMorphType(), 1);
    ASSERT_EQ(p->GetNumMorphTargets(), 2);
    auto* pData = static_cast<tD*>(p->FindChunk(1, tZQModel::tData::TypeID(), false));
    ASSERT_NE(pData, nullptr);
    float before[3], after[3];
    // The last vertex lies on the bottom edge (y = 480).
    const long last = pData->GetNumMorphPoints() - 1;
    Position(pData, last, before);
    const float open[2] = {0.0f, 1.0f};
    p->Morph(open);
    p->ApplyMorph(0);
    Position(pData, last, after);
    EXPECT_NEAR(before[1], 480.0f, 0.5f);
    EXPECT_NEAR(after[1], 120.0f, 0.5f);
    EXPECT_EQ(after[0], before[0]);
}

// A reference with a morph of its own draws its own copy of the curtain: its level of detail lists its own mesh
// over its own vertex data, which its weights move; the source keeps its shape.
TEST_F(WIIMorphTest, AReferenceWithItsOwnMorphDrawsItsOwnShape)
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/curtain.ast", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LoadBytes(bytes, "curtain"));
    auto* p = static_cast<tWIIModel*>(Model("curtain"));
    ASSERT_NE(p, nullptr);
    auto* pOwn = static_cast<tWIIModel*>(tZQAssetPool::Reference("CurtainOwn", tZQModel::TypeID(), *p, 0x04));
    ASSERT_NE(pOwn, nullptr);
    ASSERT_EQ(pOwn->GetNumMorphTargets(), 2);
    tZQModel::tMesh* pMesh = pOwn->GetLOD(0)->GetMesh(0);
    ASSERT_NE(pMesh, p->GetLOD(0)->GetMesh(0)) << "the reference draws a mesh of its own";
    auto* pData = static_cast<tD*>(pMesh->GetDataChunk(0));
    auto* pSourceData = static_cast<tD*>(p->GetLOD(0)->GetMesh(0)->GetDataChunk(0));
    ASSERT_NE(pData, pSourceData);
    EXPECT_EQ(pData->GetParent(), pOwn);
    const long last = pData->GetNumMorphPoints() - 1;
    const float open[2] = {0.0f, 1.0f};
    pOwn->Morph(open);
    pOwn->ApplyMorph(0);
    float mine[3], theirs[3];
    Position(pData, last, mine);
    Position(pSourceData, last, theirs);
    EXPECT_NEAR(mine[1], 120.0f, 0.5f);
    EXPECT_NEAR(theirs[1], 480.0f, 0.5f);
    pOwn->Release();
}

// The meshes' data scanned again: the same curtain gives the same chunk list, targets and group ranges and still
// morphs; with its mesh gone from the LOD nothing is left to morph.
TEST_F(WIIMorphTest, RescanningTheMeshesRebuildsTheMorphLists)
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/curtain.ast", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LoadBytes(bytes, "curtain"));
    auto* p = static_cast<tWIIModel*>(Model("curtain"));
    ASSERT_NE(p, nullptr);
    auto* pData = static_cast<tD*>(p->FindChunk(1, tZQModel::tData::TypeID(), false));
    ASSERT_NE(pData, nullptr);
    tZQModel::tLOD* pLOD = p->GetLOD(0);
    const long width = pLOD->GetMaxGroups();
    ASSERT_NE(pLOD->GetGroupRanges(pData), nullptr);
    const std::vector<int32_t> ranges(pLOD->GetGroupRanges(pData), pLOD->GetGroupRanges(pData) + width);

    p->UpdateMeshInfo();
    EXPECT_EQ(p->GetMorphType(), 1);
    EXPECT_EQ(p->GetNumMorphTargets(), 2);
    ASSERT_NE(p->GetMorphState(), nullptr);
    EXPECT_EQ(p->GetMorphState()->m_NumDataChunks, 1);
    EXPECT_EQ(p->GetMorphState()->m_pDataChunks[0], pData);
    EXPECT_EQ(pLOD->GetNumDataChunks(), 1);
    ASSERT_EQ(pLOD->GetMaxGroups(), width);
    ASSERT_NE(pLOD->GetGroupRanges(pData), nullptr);
    EXPECT_EQ(std::vector<int32_t>(pLOD->GetGroupRanges(pData), pLOD->GetGroupRanges(pData) + width), ranges);
    float after[3];
    const float open[2] = {0.0f, 1.0f};
    p->Morph(open);
    p->ApplyMorph(0);
    Position(pData, pData->GetNumMorphPoints() - 1, after);
    EXPECT_NEAR(after[1], 120.0f, 0.5f);

    pLOD->SetMeshes(0, nullptr);
    p->UpdateMeshInfo();
    EXPECT_EQ(p->GetMorphType(), 0);
    EXPECT_EQ(p->GetNumMorphTargets(), 0);
    EXPECT_EQ(p->GetMorphState()->m_NumDataChunks, 0);
    EXPECT_EQ(m_Reports.Count("NumGroupInfo"), 0);
}

} // namespace WIIMorphTests
