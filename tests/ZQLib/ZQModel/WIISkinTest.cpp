// Skin data: the builder's lists, fillers and refusals, the fixed-point skinning against a float reference, clones,
// and the display-list rewrite.
#include "../ZQAsset/AssetTestSupport.h"
#include "ZQModel/WIISkin.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace WIISkin;

namespace
{
struct tSkinDeleter
{
    void operator()(tSKNHeader* p) const
    {
        if (p != nullptr)
            p->Release();
    }
};
using tSkinPtr = std::unique_ptr<tSKNHeader, tSkinDeleter>;

tSkinPoint Point(float x, float y, float z, std::initializer_list<std::pair<long, float>> bones)
{
    tSkinPoint p{};
    p.Pos[0] = x, p.Pos[1] = y, p.Pos[2] = z;
    const float l = std::sqrt(x * x + y * y + z * z) + 1.0f;
    p.Nrm[0] = x / l, p.Nrm[1] = y / l, p.Nrm[2] = (z + 1.0f) / l;
    for (const auto& [bone, weight] : bones)
    {
        p.Bone[p.NumBones] = bone;
        p.Weight[p.NumBones] = weight;
        ++p.NumBones;
    }
    return p;
}

struct tBuilt
{
    tSkinPtr pSkin;
    std::vector<uint16_t> ids;
};

tBuilt Build(const std::vector<tSkinPoint>& points, long bones = 8, long shift = 10)
{
    tBuilt b;
    b.ids.assign(points.size(), 0xFFFF);
    b.pSkin.reset(BuildSkin(points.data(), static_cast<long>(points.size()), bones, shift, "test", b.ids.data()));
    return b;
}

// One reordered matrix per bone: a rotation about Z by 0.3 x bone, a scale of 1 + 0.1 x bone and a translation.
std::vector<float> Stack(long bones)
{
    std::vector<float> s(static_cast<size_t>(bones) * 12);
    for (long b = 0; b < bones; ++b)
    {
        const float a = 0.3f * static_cast<float>(b), k = 1.0f + 0.1f * static_cast<float>(b);
        float* m = &s[static_cast<size_t>(b) * 12];
        // Rows 0 to 2: the images of the X, Y and Z axes; row 3 the translation.
        const float rows[12] = {k * std::cos(a), k * std::sin(a), 0, -k * std::sin(a), k * std::cos(a), 0, 0, 0, k,
                                static_cast<float>(b), -2.0f * static_cast<float>(b), 0.5f};
        std::copy(rows, rows + 12, m);
    }
    return s;
}

// The float reference: the weighted sum of each bone's transform of the point.
void Reference(const tSkinPoint& p, const std::vector<float>& stack, float* pos, float* nrm)
{
    for (int c = 0; c < 3; ++c)
        pos[c] = nrm[c] = 0.0f;
    for (long i = 0; i < p.NumBones; ++i)
    {
        const float* m = &stack[static_cast<size_t>(p.Bone[i]) * 12];
        for (int c = 0; c < 3; ++c)
        {
            pos[c] += p.Weight[i] * (p.Pos[0] * m[c] + p.Pos[1] * m[3 + c] + p.Pos[2] * m[6 + c] + m[9 + c]);
            nrm[c] += p.Weight[i] * (p.Nrm[0] * m[c] + p.Nrm[1] * m[3 + c] + p.Nrm[2] * m[6 + c]);
        }
    }
}

std::vector<tSKOVertex> Skin(const tSKNHeader& skin, const std::vector<float>& stack)
{
    std::vector<tSKOVertex> out(static_cast<size_t>(skin.GetNumVertices()) + 8);
    skin.SkinVerts(out.data(), reinterpret_cast<const float(*)[4][3]>(stack.data()));
    return out;
}

void ExpectMatchesReference(const std::vector<tSkinPoint>& points, const tBuilt& b, const std::vector<float>& stack,
                            float posTol)
{
    const std::vector<tSKOVertex> out = Skin(*b.pSkin, stack);
    for (size_t i = 0; i < points.size(); ++i)
    {
        float pos[3], nrm[3];
        Reference(points[i], stack, pos, nrm);
        const tSKOVertex& o = out[b.ids[i]];
        EXPECT_NEAR(o.X, pos[0], posTol) << i;
        EXPECT_NEAR(o.Y, pos[1], posTol) << i;
        EXPECT_NEAR(o.Z, pos[2], posTol) << i;
        EXPECT_NEAR(o.NX / 16384.0f, std::clamp(nrm[0], -2.0f, 32767.0f / 16384.0f), 0.002f) << i;
        EXPECT_NEAR(o.NY / 16384.0f, std::clamp(nrm[1], -2.0f, 32767.0f / 16384.0f), 0.002f) << i;
    }
}
} // namespace

TEST(WIISkin, PositionShiftFollowsTheLargestCoordinate)
{
    EXPECT_EQ(PositionShift(3.2f), 13);
    EXPECT_EQ(PositionShift(300.0f), 6);
    EXPECT_EQ(PositionShift(0.0f), 14);
    EXPECT_EQ(PositionShift(-5.0f), 14);
    EXPECT_EQ(PositionShift(1.0e8f), 0);
}

TEST(WIISkin, OneBoneListsWithFillers)
{
    std::vector<tSkinPoint> points;
    for (int i = 0; i < 100; ++i)
        points.push_back(Point(0.01f * i, 1, 0, {{3, 1.0f}}));
    tBuilt b = Build(points);
    ASSERT_TRUE(b.pSkin);
    EXPECT_EQ(b.pSkin->GetNumSK1List(), 1);
    EXPECT_EQ(b.pSkin->GetSK1List(0)->NumVertices, 100);
    EXPECT_EQ(b.pSkin->GetNumVertices(), 104); // 2080 bytes, stored back in 65 blocks
    EXPECT_EQ(b.pSkin->GetSingleBone(), 3);
    EXPECT_EQ(b.ids[99], 99);

    // Two bones, one each: not single; the second list starts after the first's fillers, on 32 bytes.
    std::vector<tSkinPoint> two;
    for (int i = 0; i < 10; ++i)
        two.push_back(Point(0, 0.1f * i, 0, {{i % 2, 1.0f}}));
    tBuilt c = Build(two);
    ASSERT_TRUE(c.pSkin);
    EXPECT_EQ(c.pSkin->GetSingleBone(), -1);
    ASSERT_EQ(c.pSkin->GetNumSK1List(), 2);
    EXPECT_EQ(c.pSkin->GetSK1List(1)->OutputBase, 160u);
    EXPECT_EQ(c.ids[1], 8);
    EXPECT_EQ(c.pSkin->GetNumVertices(), 16);

    // 300 on one bone: lists of 254 and 46.
    std::vector<tSkinPoint> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Point(0.001f * i, 0, 0, {{1, 1.0f}}));
    tBuilt d = Build(many);
    ASSERT_EQ(d.pSkin->GetNumSK1List(), 2);
    EXPECT_EQ(d.pSkin->GetSK1List(0)->NumVertices, 254);
    EXPECT_EQ(d.pSkin->GetSK1List(1)->NumVertices, 46);
    EXPECT_EQ(d.pSkin->GetSK1List(1)->OutputBase % 32, 0u);
    EXPECT_EQ(d.pSkin->GetSK1List(1)->OutputBase, 256u * 20u);
    for (long l = 0; l < 2; ++l)
    {
        const tSK1List* p = d.pSkin->GetSK1List(l);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->pVertices) % 32, 0u);
        EXPECT_LT(p->IVertexOffset, 32);
    }
    // Single-bone skins are moved into bone space once, like any other.
    ExpectMatchesReference(many, d, Stack(2), 0.002f);
}

TEST(WIISkin, PairsPreferThoseAlreadyCounted)
{
    for (bool pairFirst : {true, false})
    {
        std::vector<tSkinPoint> points;
        const tSkinPoint pair = Point(1, 2, 3, {{5, 0.25f}, {1, 0.75f}});
        const tSkinPoint three = Point(-1, 0.5f, 2, {{2, 0.2f}, {5, 0.3f}, {1, 0.5f}});
        points.push_back(pairFirst ? pair : three);
        points.push_back(pairFirst ? three : pair);
        tBuilt b = Build(points);
        ASSERT_TRUE(b.pSkin);
        ASSERT_EQ(b.pSkin->GetNumSKAcc1List(), 1);
        const tSKAccList* pAcc = b.pSkin->GetSKAcc1List(0);
        EXPECT_EQ(pAcc->Bone2, 0xFF);
        if (pairFirst)
        {
            // {1, 2, 5} joins pair (1, 5); bone 2 is accumulated.
            ASSERT_EQ(b.pSkin->GetNumSK2List(), 1);
            EXPECT_EQ(b.pSkin->GetSK2List(0)->NumVertices, 2);
            EXPECT_EQ(pAcc->Bone1, 2);
        }
        else
        {
            // {1, 2, 5} first counts (1, 2), bone 5 accumulated; {1, 5} then has a list of its own.
            ASSERT_EQ(b.pSkin->GetNumSK2List(), 2);
            EXPECT_EQ(b.pSkin->GetSK2List(0)->Bone1, 1);
            EXPECT_EQ(b.pSkin->GetSK2List(0)->Bone2, 2);
            EXPECT_EQ(pAcc->Bone1, 5);
        }
        ExpectMatchesReference(points, b, Stack(8), 0.002f);
    }
}

TEST(WIISkin, MixedMeshSkinsAsTheFloatReference)
{
    std::vector<tSkinPoint> points;
    for (int i = 0; i < 700; ++i)
    {
        const float x = std::sin(0.1f * i) * 3.0f, y = std::cos(0.07f * i) * 3.0f, z = 0.004f * i;
        switch (i % 5)
        {
        case 0:
            points.push_back(Point(x, y, z, {{i % 7, 1.0f}}));
            break;
        case 1:
            points.push_back(Point(x, y, z, {{i % 3, 0.6f}, {3 + i % 4, 0.4f}}));
            break;
        case 2:
            points.push_back(Point(x, y, z, {{0, 0.5f}, {4, 0.3f}, {6, 0.2f}}));
            break;
        default:
            points.push_back(Point(x, y, z, {{7, 0.4f}, {1, 0.3f}, {i % 2 ? 2 : 5, 0.2f}, {6, 0.1f}}));
            break;
        }
    }
    const long shift = PositionShift(3.0f);
    tBuilt b = Build(points, 8, shift);
    ASSERT_TRUE(b.pSkin);
    EXPECT_EQ(b.pSkin->GetNumSK2Vert(), 140 + 140 + 280);
    EXPECT_EQ(b.pSkin->GetNumSKAcc1Vert(), 140 + 2 * 280);
    for (long l = 0; l < b.pSkin->GetNumSK2List(); ++l)
    {
        EXPECT_LE(b.pSkin->GetSK2List(l)->NumVertices, 203);
        EXPECT_EQ(b.pSkin->GetSK2List(l)->OutputBase % 32, 0u);
    }
    for (long l = 0; l < b.pSkin->GetNumSKAcc1List(); ++l)
        EXPECT_LE(b.pSkin->GetSKAcc1List(l)->NumVertices, 203);
    // Positions carry 2^-13 steps scaled by up to about 1.7, normals and weights 2^-14.
    ExpectMatchesReference(points, b, Stack(8), 0.003f);

    // Identity matrices with weights summing to 1 give back the bind pose.
    std::vector<float> identity(8 * 12, 0.0f);
    for (long k = 0; k < 8; ++k)
        identity[static_cast<size_t>(k) * 12] = identity[static_cast<size_t>(k) * 12 + 4] =
            identity[static_cast<size_t>(k) * 12 + 8] = 1.0f;
    const std::vector<tSKOVertex> out = Skin(*b.pSkin, identity);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(out[b.ids[i]].X, points[i].Pos[0], 0.0005f) << i;

    // A clone skins alike and outlives its source.
    tSkinPtr clone(b.pSkin->Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->GetVertices(), b.pSkin->GetVertices());
    const std::vector<tSKOVertex> before = Skin(*b.pSkin, Stack(8));
    b.pSkin.reset();
    const std::vector<tSKOVertex> after = Skin(*clone, Stack(8));
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(after[b.ids[i]].X, before[b.ids[i]].X);
}

TEST(WIISkin, NormalsSaturate)
{
    tSkinPoint p = Point(0, 0, 0, {{0, 1.0f}});
    p.Nrm[0] = 1.0f, p.Nrm[1] = 0, p.Nrm[2] = 0;
    tBuilt b = Build({p}, 1);
    std::vector<float> stack = {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0};
    const std::vector<tSKOVertex> out = Skin(*b.pSkin, stack);
    EXPECT_EQ(out[0].NX, 32767);
}

// A coordinate, normal or weight that is not a number (a damaged file's) has no fixed-point value: it is stored as
// 0, as the graphics processor's conversions store it, and never converted unchecked.
TEST(WIISkin, ValuesThatAreNotNumbersStoreAsZero)
{
    const float nan = std::nanf("");
    tSkinPoint p = Point(1, 2, 3, {{0, 0.5f}, {1, nan}});
    p.Pos[1] = nan;
    p.Nrm[2] = nan;
    tBuilt b = Build({p}, 2);
    ASSERT_NE(b.pSkin, nullptr);
    const tSKIVertex& v = b.pSkin->GetVertices()[0];
    EXPECT_EQ(v.X, 1024);
    EXPECT_EQ(v.Y, 0);
    EXPECT_EQ(v.Z, 3072);
    EXPECT_EQ(v.NZ, 0);
    EXPECT_EQ(b.pSkin->GetWeights()[0], 8192);
    EXPECT_EQ(b.pSkin->GetWeights()[1], 0);
}

// Bone matrices come from files too (pre-built stacks, skeletons): a normal skinned by one that is not a number
// stores as 0, as the builder's values do, and the position keeps the float the matrix gives.
TEST(WIISkin, NormalsSkinnedByAMatrixThatIsNotANumberStoreAsZero)
{
    const float nan = std::nanf("");
    for (long bones : {1, 2})
    {
        SCOPED_TRACE(bones);
        tSkinPoint p = bones == 1 ? Point(1, 2, 3, {{0, 1.0f}}) : Point(1, 2, 3, {{0, 0.5f}, {1, 0.5f}});
        tBuilt b = Build({p}, 2);
        ASSERT_NE(b.pSkin, nullptr);
        std::vector<float> stack = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        stack[0] = nan;
        const std::vector<tSKOVertex> out = Skin(*b.pSkin, stack);
        EXPECT_EQ(out[0].NX, 0);
        EXPECT_TRUE(std::isnan(out[0].X));
    }
}

TEST(WIISkin, RefusesWhatItCannotSkin)
{
    tReports reports;
    ZQDebug_SetHaltFn([](tAssertLevel) {});
    struct tCase
    {
        const char* pName;
        tSkinPoint point;
        long bones;
        const char* pReport;
    };
    tSkinPoint none = Point(0, 0, 0, {});
    tSkinPoint five = Point(0, 0, 0, {{0, 0.2f}, {1, 0.2f}, {2, 0.2f}, {3, 0.4f}});
    five.NumBones = 5;
    const tCase cases[] = {
        {"129 bones", Point(0, 0, 0, {{0, 1}}), 129, "More bones in model than we expected - increase the buffer (129 > 128)"},
        {"no bone", none, 8, "only supports 1-4 bones per vert (test, 0)"},
        {"five bones", five, 8, "only supports 1-4 bones per vert (test, 5)"},
        {"bone 0 outside", Point(0, 0, 0, {{8, 1}}), 8, "iBone0 is out of range of the skeleton (8 / 8)"},
        {"bone 2 outside", Point(0, 0, 0, {{1, 0.5f}, {2, 0.3f}, {-1, 0.2f}}), 8, "iBone2 is out of range"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        reports.Clear();
        tBuilt b = Build({c.point}, c.bones);
        EXPECT_FALSE(b.pSkin);
        EXPECT_EQ(reports.Count(c.pReport), 1) << ::testing::PrintToString(reports.All());
    }
    EXPECT_TRUE(Build({Point(0, 0, 0, {{127, 1}})}, 128).pSkin);
}

TEST(WIISkin, DisplayListIndicesPointAtTheOutputVertices)
{
    // Position and normal indices (4 bytes a vertex): a 0x90 list of 2, a byte that is no command, a 0x98 strip of 1.
    std::vector<uint8_t> list = {0x90, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02,
                                 0x00, 0x98, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x61};
    const uint16_t ids[3] = {0x0102, 0x0304, 0x0506};
    RewriteDisplayList(list.data(), static_cast<uint32_t>(list.size()), 4, true, ids, 3);
    const std::vector<uint8_t> expect = {0x90, 0x00, 0x02, 0x03, 0x04, 0x03, 0x04, 0x05, 0x06, 0x05, 0x06,
                                         0x00, 0x98, 0x00, 0x01, 0x01, 0x02, 0x01, 0x02, 0x61};
    EXPECT_EQ(list, expect);
    // Without normals only the first index of each vertex changes.
    std::vector<uint8_t> plain = {0x98, 0x00, 0x01, 0x00, 0x02, 0x00, 0x07};
    RewriteDisplayList(plain.data(), static_cast<uint32_t>(plain.size()), 4, false, ids, 3);
    EXPECT_EQ(plain, (std::vector<uint8_t>{0x98, 0x00, 0x01, 0x05, 0x06, 0x00, 0x07}));
}
