// The model's chunks and the skeleton asset: weights, skeletons, the vertex-data header and its swap format, the
// mesh header's references, info texts, the R-tree and collision data.
#include "ModelTestSupport.h"

#include <cmath>

namespace
{
// Smallest model body the tests share: LOD 1 names mesh 1, which draws from data chunk 1, and the
// box line supplies the geometry. The `weights=1` box lets a test append its own `weights id=1`
// line.
const char* const kBase = "lod id=1 distance=100 meshes=1\nmesh id=1 material=m data=1\nbox id=1 weights=1\n";

tZQModel::tWeight* Weights(tZQModel* p)
{
    // Chunks are looked up by id and type together, so the static_cast is right as long as the
    // type ID and the cast name the same class. The callers check for null before using the
    // result.
    return static_cast<tZQModel::tWeight*>(p->FindChunk(1, tZQModel::tWeight::TypeID(), false));
}
} // namespace

TEST_F(ModelTest, WeightsAreNormalised)
{
    ASSERT_TRUE(LoadModels(std::string("model W version=7\n") + kBase +
                           "weights id=1 version=2 root=10\n"
                           "vertex 10:0.5 11:0.495\n"
                           "vertex 12:0.4 13:0.5\n"
                           "vertex\n"
                           "vertex 15:1\n"));
    tZQModel* p = Model("W");
    ASSERT_NE(p, nullptr);
    tZQModel::tWeight* pW = Weights(p);
    ASSERT_NE(pW, nullptr);
    ASSERT_EQ(pW->GetNumVerts(), 4);
    EXPECT_EQ(pW->GetMaxWeights(), 2);
    // The first vertex sums to 0.995, so its last weight grows from 0.495 to 0.5 without a report.
    // The third vertex names no bones and stays empty, which is not reported as a bad sum either.
    const struct
    {
        std::vector<int32_t> Bones;
        std::vector<float> Weights;
    } expected[] = {{{0, 1}, {0.5f, 0.5f}}, {{2, 3}, {0.4f, 0.6f}}, {{}, {}}, {{5}, {1.0f}}};
    for (int v = 0; v < 4; ++v)
    {
        const tZQModel::tZQVertexWeight* pV = pW->GetVertWeight(v);
        // This has to be an ASSERT: the inner loop indexes the expected vectors by the loaded bone
        // count, so a larger count would read past their ends.
        ASSERT_EQ(pV->m_NumBones, static_cast<int32_t>(expected[v].Bones.size())) << v;
        for (int32_t b = 0; b < pV->m_NumBones; ++b)
        {
            EXPECT_EQ(pV->m_BoneIndex[b], expected[v].Bones[static_cast<size_t>(b)]) << v;
            EXPECT_NEAR(pV->m_Weight[b], expected[v].Weights[static_cast<size_t>(b)], 1e-6f) << v;
        }
    }
    EXPECT_EQ(m_Reports.Count("Vert not weighted to 1.0f"), 1) << "only the vertex summing to 0.9";
}

// One bad vertex costs the chunk all its vertices, even when an earlier vertex is good, as in the
// 33-bone case. The model itself still loads and the chunk can still be found, with a vertex count
// of 0.
TEST_F(ModelTest, WeightsThatNameImpossibleBonesAreRefused)
{
    std::string many = "vertex";
    // Each weight is about 1/33, so the vertex sums to 1 within rounding and the bone count is the
    // one thing wrong with it.
    for (int b = 0; b < 33; ++b)
        many += " " + std::to_string(b) + ":0.03030303";
    // The range check works on the bone after the root is taken off: bone 3 with root 4 gives -1.
    // Bone 0 with root -2147483648 gives 2147483648, one more than a signed 32-bit integer holds,
    // so the report also shows that the subtraction is done in a wider type.
    const struct
    {
        const char* pWhat;
        std::string Weights;
        const char* pReport;
    } cases[] = {
        {"33 bones on a vertex", "weights id=1 version=1\nvertex 0:1\n" + many + "\n", "Invalid bone count"},
        {"a negative bone index", "weights id=1 version=1\nvertex 0:0.5 -1:0.5\n", "names bone -1"},
        {"a bone below the root offset", "weights id=1 version=2 root=4\nvertex 4:0.5 3:0.5\n", "names bone -1"},
        // The offset is the file's too: a bone past the 32-bit range once it is taken off is refused, not wrapped.
        {"a root offset past the bones' range", "weights id=1 version=2 root=-2147483648\nvertex 0:1\n",
         "names bone 2147483648"},
        {"an unknown version", "weights id=1 version=3\nvertex 0:1\n", "Unknown weight chunk version number (3)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        ASSERT_TRUE(LoadModels(std::string("model W version=7\n") + kBase + c.Weights));
        tZQModel* p = Model("W");
        ASSERT_NE(p, nullptr) << "the model loads; the chunk keeps nothing";
        ASSERT_NE(Weights(p), nullptr);
        EXPECT_EQ(Weights(p)->GetNumVerts(), 0);
        EXPECT_EQ(m_Reports.Count(c.pReport), 1);
        m_Reports.Clear();
        // Every pass loads a model with the same name, so the fixture is rebuilt by hand. TearDown
        // comes before SetUp because the framework has already called SetUp for the test and will
        // call TearDown once more at its end.
        TearDown();
        SetUp();
    }
    // A vertex count the chunk cannot hold is refused before anything is claimed.
    ASSERT_TRUE(LoadAst("set\nasset MDL W version=7\ndata i32:0 u32:0 u32:0 rstr:\"\" i32:1 u32:0 i32:0\n"
                        "chunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:0 i32:0 i32:0\n"
                        "chunk WGHT id=1 version=1\ndata i32:0x7FFFFFFF i32:1\n"));
    ASSERT_NE(Model("W"), nullptr);
    // 0x7FFFFFFF vertices are declared with no vertex data behind them. The chunk remains, empty,
    // as in the cases above.
    EXPECT_EQ(Weights(Model("W"))->GetNumVerts(), 0);
}

// Checks what loading derives from a skeleton (name offsets, inverse matrices) and which parts a
// referenced copy shares with its source.
TEST_F(ModelTest, SkeletonBonesNamesAndInverses)
{
    ASSERT_TRUE(LoadModels("skeleton Rig\nbone a at=1,2,3 length=2\nbone abcd parent=0 at=0,0,5 length=0.5\n"));
    tZQSkeleton* pSkel = tZQSkeleton::Find("Rig");
    ASSERT_NE(pSkel, nullptr);
    ASSERT_EQ(pSkel->GetNumBones(), 2);
    // Names are stored with their terminator and padded to a multiple of 4: "a" needs 2 bytes and
    // takes 4, "abcd" needs 5 and takes 8, which makes 12. The second name therefore starts 4
    // bytes after the first.
    EXPECT_EQ(pSkel->GetNameBlockSize(), 12) << "\"a\" takes 4 bytes and \"abcd\" 8";
    EXPECT_STREQ(pSkel->GetBoneName(0), "a");
    EXPECT_STREQ(pSkel->GetBoneName(1), "abcd");
    EXPECT_EQ(pSkel->GetBoneName(1) - pSkel->GetBoneName(0), 4);
    EXPECT_EQ(pSkel->GetParent(1), 0);
    EXPECT_EQ(pSkel->GetLength(1), 0.5f);
    for (long b = 0; b < 2; ++b)
    {
        msmatrix product;
        // A bone times its inverse must give the identity. The three rows compared hold the
        // rotation and, in column 3, the translation.
        ZQMatrix_Multiply(&product, pSkel->GetBone(b), pSkel->GetInvBone(b));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product.m44[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << b;
    }
    // Bone 0 stands at 1,2,3 without rotation, so its inverse moves by -1,-2,-3 and row 1 of
    // column 3 holds -2.
    EXPECT_EQ(pSkel->GetInvBone(0)->m44[1][3], -2.0f);

    // A reference changes its own matrices only.
    tZQAsset* pRef = tZQAssetPool::Reference("rig2", tZQSkeleton::TypeID(), *pSkel, 0);
    ASSERT_NE(pRef, nullptr);
    tZQSkeleton* pCopy = static_cast<tZQSkeleton*>(pRef);
    // Writes through the copy's matrix, then reads the source's: its x must still be the 1 from
    // `at=1,2,3`. The names are compared by pointer, not by text, because sharing the block is
    // what is being tested.
    pCopy->GetBone(0)->m44[0][3] = 99.0f;
    EXPECT_EQ(pSkel->GetBone(0)->m44[0][3], 1.0f);
    EXPECT_EQ(pCopy->GetBoneName(1), pSkel->GetBoneName(1)) << "the names are shared";
    // Gives back the reference made above. pCopy is the same object as pRef, so it must not be
    // used after this.
    pRef->Release();
}

TEST_F(ModelTest, SkeletonsThatDoNotAddUpAreRefused)
{
    // A 4x4 identity as 16 floats. The leading space lets it be appended straight after a parent
    // index, and it can be repeated once per bone.
    const std::string matrix = " f32:1 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 "
                               "f32:0 f32:0 f32:1";
    // The payload runs: bone count, name block size, names, parents, matrices, lengths. Each case
    // breaks one of these. The two names need 4 + 8 = 12 bytes but the second case declares 8; the
    // last case supplies 20 bytes of a 64-byte matrix.
    const struct
    {
        const char* pWhat;
        std::string Text;
    } cases[] = {
        {"version 2", "asset SKEL S version=2\ndata i32:1 i32:4 rstr:a i32:-1" + matrix + " f32:1\n"},
        {"a name block too small for its names", "asset SKEL S version=1\ndata i32:2 i32:8 rstr:a rstr:abcd i32:-1 "
                                                 "i32:0" + matrix + matrix + " f32:1 f32:1\n"},
        {"a parent out of range", "asset SKEL S version=1\ndata i32:1 i32:4 rstr:a i32:5" + matrix + " f32:1\n"},
        {"a bone its own parent", "asset SKEL S version=1\ndata i32:1 i32:4 rstr:a i32:0" + matrix + " f32:1\n"},
        {"more bones than the payload holds", "asset SKEL S version=1\ndata i32:1000 i32:4000 rstr:a\n"},
        {"a negative bone count", "asset SKEL S version=1\ndata i32:-1 i32:0\n"},
        {"a short matrix", "asset SKEL S version=1\ndata i32:1 i32:4 rstr:a i32:-1 f32:1 f32:0 zero:12\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        // The load's own result is left unchecked; what matters is that no skeleton S can be found
        // afterwards. Since no case may leave one behind, the name can be reused without
        // rebuilding the fixture.
        LoadAst("set\n" + c.Text);
        EXPECT_EQ(tZQSkeleton::Find("S"), nullptr);
    }
    // A model naming a skeleton that failed gets no skeleton and a stack of one matrix.
    m_Reports.Clear();
    ASSERT_TRUE(LoadAst("set\nasset SKEL S version=2\ndata i32:1 i32:4 rstr:a i32:-1" + matrix +
                        " f32:1\nasset MDL M version=7\ndata i32:0 u32:0 u32:0 rstr:\"\" i32:1 u32:0 i32:0\n"
                        "chunk LOD id=1 version=2\ndata f32:100 rstr:S i32:0 i32:0 i32:0\n"));
    ASSERT_NE(Model("M"), nullptr);
    EXPECT_EQ(Model("M")->GetLOD(0)->GetSkel(), nullptr);
    // The report is expected exactly once, so the reports are cleared before this load: the loop
    // above has already loaded a version 2 skeleton.
    EXPECT_EQ(Model("M")->GetStackSize(), 1);
    EXPECT_EQ(m_Reports.Count("tZQSkeleton version 2 unknown"), 1);
}

// The header lists stream types as signed bytes up to -128, in a field padded to 16 bytes. Loading
// condenses that list into the (count, width) pairs that GetMix returns.
TEST_F(ModelTest, VertexDataHeader)
{
    // The count is the number of 32-bit words in a point: position 3, normal 3 and uv 2 make 8,
    // and 8 * 4 bytes is the stride of 32. A colour is one word, so position and colour make 4. A
    // type 0 in the middle of the list adds nothing and does not end it.
    const struct
    {
        const char* pWhat;
        // Character 3 of this text is the digit of the first stream type. The loop uses it to tell
        // the layout that starts with `i8:4` and has no position, for which a lookup by position
        // must return null.
        std::string Streams;
        std::vector<int> Mix; // (count, width) pairs, then 0
        long Stride;
    } cases[] = {
        {"position, normal, uv", "i8:1 i8:2 i8:4 i8:-128 zero:12", {8, 32, 0}, 32},
        {"position, colour", "i8:1 i8:3 i8:-128 zero:13", {4, 32, 0}, 16},
        {"none between", "i8:1 i8:0 i8:2 i8:6 i8:-128 zero:11", {10, 32, 0}, 40},
        {"five texture coordinates", "i8:4 i8:4 i8:4 i8:4 i8:4 i8:-128 zero:10", {10, 32, 0}, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        ASSERT_TRUE(LoadAst("set\nasset MDL D version=1\nchunk LOD id=1 version=2\n"
                            "data f32:100 rstr:\"\" i32:0 i32:0 i32:0\nchunk DATA id=1 version=1\ndata i32:1 i32:0 "
                            "i32:" + std::to_string(c.Stride) + " i32:2 " + c.Streams + " zero:" +
                            std::to_string(2 * c.Stride) + " i32:0\n"));
        tZQModel* p = Model("D");
        ASSERT_NE(p, nullptr);
        auto* pData = static_cast<tZQModel::tData*>(p->FindChunk(1, tZQModel::tData::TypeID(), false));
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->GetNumPoints(), 2);
        EXPECT_TRUE(pData->IsEditable());
        const signed char* pMix = pData->GetMix();
        ASSERT_NE(pMix, nullptr);
        std::vector<int> mix;
        // GetMix returns a bare pointer with no length, so as many entries are read as the case
        // expects, including the closing 0.
        for (size_t i = 0; i < c.Mix.size(); ++i)
            mix.push_back(pMix[i]);
        EXPECT_EQ(mix, c.Mix);
        // An editable chunk's streams are listed by type.
        EXPECT_EQ(p->GetDataChunkForStream(tZQModel::tData::DATA_POSXYZ, 0), c.Streams[3] == '4' ? nullptr : pData);
        TearDown();
        SetUp();
    }
    // Each chunk has one fault. In the last, 1000 points of 12 bytes need 12000 bytes while the
    // data holds 12, enough for a single point.
    const struct
    {
        const char* pWhat;
        const char* pChunk;
    } refused[] = {
        {"version 2", "chunk DATA id=1 version=2\ndata i32:0 i32:0 i32:12 i32:0 i8:1 i8:-128 zero:14\n"},
        {"an unknown stream type", "chunk DATA id=1 version=1\ndata i32:0 i32:0 i32:12 i32:0 i8:9 i8:-128 zero:14\n"},
        {"more points than the chunk holds",
         "chunk DATA id=1 version=1\ndata i32:0 i32:0 i32:12 i32:1000 i8:1 i8:-128 zero:14 zero:12\n"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.pWhat);
        ASSERT_TRUE(LoadAst(std::string("set\nasset MDL D version=1\nchunk LOD id=1 version=2\n"
                                        "data f32:100 rstr:\"\" i32:0 i32:0 i32:0\n") +
                            c.pChunk));
        tZQModel* p = Model("D");
        ASSERT_NE(p, nullptr);
        auto* pData = static_cast<tZQModel::tData*>(p->FindChunk(1, tZQModel::tData::TypeID(), false));
        ASSERT_NE(pData, nullptr);
        // A refused chunk stays in the model but reads as empty: no points, and a stream list that
        // ends at once. Code that walks the streams then stops without a special case.
        EXPECT_EQ(pData->GetNumPoints(), 0);
        EXPECT_EQ(pData->GetStreamType(0), tZQModel::tData::DATA_END);
        TearDown();
        SetUp();
    }
}

// Mesh headers of versions 2 to 5 order their fields differently, yet must end in the same
// members. The loop also checks that the data reference resolves to chunk 7.
TEST_F(ModelTest, MeshHeaderVersionsAndReferences)
{
    // A data chunk of 300 points (implied 16-bit indices) written before the meshes that name it. The meshes hold no
    // primitives: the console reads none with implied indices.
    const std::string data = "chunk DATA id=7 version=1\ndata i32:0 i32:0 i32:12 i32:300 i8:1 i8:-128 zero:14 "
                             "zero:3600 i32:0\n";
    // A data reference is 8 bytes: a 32-bit id, a 16-bit value and two single bytes. Each case
    // writes the first one itself and this fills the other fifteen with zeros.
    const std::string empty15 = "zero:120";
    // With index size 0 the stride is implied by the 300 points, too many for one byte, so it is 2
    // and the normal stride 0; size 2 gives the reverse. In version 4, byte 0x82 yields size 2 and
    // the mask is 0x3FF whatever the file says. In version 5, the 0x80 bit keeps mask 0x0A as
    // written, while without it mask 0x02 becomes 0x302.
    const struct
    {
        const char* pWhat;
        std::string Mesh;
        float MaxX;
        long BiasZ;
        float BiasSort;
        long IndexSize;
        long Platform;
        long ImpliedStride, NormStride;
    } cases[] = {
        {"version 2: a box, no biases",
         "chunk MESH id=1 version=2\ndata rstr:m u32:0 u32:3 u32:0 f32:0 f32:0 f32:0 f32:4 f32:5 f32:6 "
         "u32:7 i16:0 u8:0 u8:2 " + empty15 + "\n",
         4.0f, 0, 0.0f, 0, 0x3FF, 2, 0},
        {"version 3: biases",
         "chunk MESH id=1 version=3\ndata rstr:m u32:0 u32:3 u32:0 f32:0 f32:0 f32:0 f32:4 f32:5 f32:6 "
         "i32:-2 f32:1.5 u32:7 i16:0 u8:0 u8:2 " + empty15 + "\n",
         4.0f, -2, 1.5f, 0, 0x3FF, 2, 0},
        {"version 4: every mask 0x3FF",
         "chunk MESH id=1 version=4\ndata rstr:m f32:0 f32:0 f32:0 f32:9 f32:5 f32:6 i32:0 i32:3 i32:0 i32:1 "
         "f32:2 i32:1 i32:0 u32:7 i16:0 u8:0x82 u8:0x08 " + empty15 + "\n",
         9.0f, 1, 2.0f, 2, 0x3FF, 0, 2},
        {"version 5: PC adds the PC family",
         "chunk MESH id=1 version=5\ndata rstr:m f32:0 f32:0 f32:0 f32:9 f32:5 f32:6 i32:0 i32:3 i32:0 i32:0 "
         "f32:0 i32:1 i32:0 u32:7 i16:0 u8:0x02 u8:0x02 " + empty15 + "\n",
         9.0f, 0, 0.0f, 2, 0x302, 0, 2},
        {"version 5: an explicit mask",
         "chunk MESH id=1 version=5\ndata rstr:m f32:0 f32:0 f32:0 f32:9 f32:5 f32:6 i32:0 i32:3 i32:0 i32:0 "
         "f32:0 i32:1 i32:0 u32:7 i16:0 u8:0x80 u8:0x0A " + empty15 + "\n",
         9.0f, 0, 0.0f, 0, 0x00A, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        ASSERT_TRUE(LoadAst("set\nasset MDL Me version=1\nchunk LOD id=1 version=2\n"
                            "data f32:100 rstr:\"\" i32:1 u32:1 i32:0 i32:0\n" + data + c.Mesh));
        tZQModel* p = Model("Me");
        ASSERT_NE(p, nullptr);
        tZQModel::tMesh* pMesh = p->GetLOD(0)->GetMesh(0);
        ASSERT_NE(pMesh, nullptr);
        EXPECT_EQ(pMesh->GetBounds().m_Max.X, c.MaxX);
        EXPECT_EQ(pMesh->GetBiasZ(), c.BiasZ);
        EXPECT_EQ(pMesh->GetBiasSort(), c.BiasSort);
        EXPECT_EQ(pMesh->GetDataID(0).m_IndexSize, c.IndexSize);
        EXPECT_EQ(pMesh->GetDataID(0).m_Platform, c.Platform);
        EXPECT_EQ(pMesh->GetImpliedIndexStride(), c.ImpliedStride);
        EXPECT_EQ(pMesh->GetNormIndexStride(), c.NormStride);
        // Slot 0 names chunk 7 and must give the very chunk the model holds. Slot 1 comes from the
        // zero filling and resolves to null.
        EXPECT_EQ(pMesh->GetDataChunk(0), p->FindChunk(7, tZQModel::tData::TypeID(), false));
        EXPECT_EQ(pMesh->GetDataChunk(1), nullptr);
        ASSERT_NE(pMesh->GetMaterial(), nullptr);
        EXPECT_STREQ(pMesh->GetMaterial()->GetName(), "m");
        TearDown();
        SetUp();
    }
    // A mesh named by a LOD before its own payload is the chunk that payload fills.
    ASSERT_TRUE(LoadModels(std::string("model Order version=7\n") + kBase));
    tZQModel* p = Model("Order");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetLOD(0)->GetMesh(0), p->FindChunk(1, tZQModel::tMesh::TypeID(), false));
    // The box is 6 faces of 2 triangles with 3 points each, 36 in all. A nonzero count shows that
    // the payload reached the chunk the LOD had already named.
    EXPECT_EQ(p->GetLOD(0)->GetMesh(0)->GetNumPoints(), 36);
}

// Texts left out of the line, here date and time, come back as empty strings and not as null.
// Quoted values keep their spaces.
TEST_F(ModelTest, InfoTexts)
{
    ASSERT_TRUE(LoadModels(std::string("model I version=7\n") + kBase +
                           "info user=ann exporter=\"model tool\" version=1.2 comment=\"a long comment\"\n"));
    tZQModel* p = Model("I");
    ASSERT_NE(p, nullptr);
    auto* pInfo = static_cast<tZQModel::tInfo*>(p->FindChunk(1, tZQModel::tInfo::TypeID(), false));
    ASSERT_NE(pInfo, nullptr);
    EXPECT_STREQ(pInfo->GetDate(), "");
    EXPECT_STREQ(pInfo->GetTime(), "");
    EXPECT_STREQ(pInfo->GetUserName(), "ann");
    EXPECT_STREQ(pInfo->GetExporter(), "model tool");
    EXPECT_STREQ(pInfo->GetVersion(), "1.2");
    EXPECT_STREQ(pInfo->GetComment(), "a long comment");
}

namespace
{
// Feeds a mesh the points of one primitive as the console mesh does while reading it.
void Feed(tZQModel::tMesh* pMesh, long type, const std::vector<zqvector>& points, bool bFlip = false)
{
    // Starting a primitive resets the triangle assembly, so two Feed calls in a row do not form a
    // triangle across their boundary. The mesh's CollisionInit must have run first. Type 0 is a
    // strip, 1 a list and 2 a fan.
    pMesh->CollisionPrimInit(0, type);
    for (const zqvector& p : points)
        pMesh->CollisionAddPoint(&p, bFlip);
}

bool Same(const zqvector& a, const zqvector& b)
{
    // Exact comparison is intended: collision vertices are expected to be the fed points
    // unchanged, so a tolerance would only hide a mix-up.
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}
} // namespace

TEST_F(ModelTest, CollisionStripsListsAndFans)
{
    ASSERT_TRUE(LoadModels(std::string("model C version=7 flags=0x100\n") + kBase));
    tZQModel* p = Model("C");
    ASSERT_NE(p, nullptr);
    tZQModel::tMesh* pMesh = p->GetLOD(0)->GetMesh(0);
    const std::vector<zqvector> pts = {zqvector(0, 0, 0), zqvector(1, 0, 0), zqvector(0, 1, 0), zqvector(1, 1, 0),
                                       zqvector(0, 2, 0)};
    // A strip swaps two corners on every second triangle to keep the winding, hence {2, 1, 3} and
    // not {1, 2, 3}. Flipping reverses each triangle's corners. The list makes one triangle of
    // five points and drops the two left over, while the fan keeps point 0 in each triangle.
    const struct
    {
        const char* pWhat;
        long Type;
        bool Flip;
        std::vector<std::vector<int>> Triangles; // indices into pts
    } cases[] = {
        {"strip", 0, false, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"strip flipped", 0, true, {{2, 1, 0}, {3, 1, 2}, {4, 3, 2}}},
        {"list", 1, false, {{0, 1, 2}}},
        {"fan", 2, false, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        // Starts the mesh's collection afresh for each case; otherwise the triangles of earlier
        // cases would add to the count.
        pMesh->CollisionInit(p->GetModelFlags());
        Feed(pMesh, c.Type, pts, c.Flip);
        pMesh->CollisionEnd();
        const tZQModel::tCollision* pC = pMesh->GetCollisionData();
        ASSERT_NE(pC, nullptr);
        ASSERT_EQ(pC->GetNumPolys(), static_cast<long>(c.Triangles.size()));
        for (size_t t = 0; t < c.Triangles.size(); ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(Same(pC->GetPoly(static_cast<long>(t))->GetVertex(k), pts[static_cast<size_t>(c.Triangles[t][static_cast<size_t>(k)])]))
                    << t << "," << k;
        EXPECT_FALSE(pC->HasEdges());
    }
    // The plane: normal (c - a) x (b - a) normalised, distance dot(normal, a).
    pMesh->CollisionInit(p->GetModelFlags());
    Feed(pMesh, 1, {zqvector(0, 0, 5), zqvector(1, 0, 5), zqvector(0, 1, 5)});
    // Here c - a is (0,1,0) and b - a is (1,0,0), so the normal is (0,0,-1) and the distance to
    // (0,0,5) is -5. CollisionEnd has not been called: the plane is already there once the third
    // point is in.
    const tZQModel::tCollision::tPoly* pPoly = pMesh->GetCollisionData()->GetPoly(0);
    EXPECT_EQ(pPoly->GetNormal().Z, -1.0f);
    EXPECT_EQ(pPoly->m_D, -5.0f);

    // Without the flag a mesh collects nothing.
    tZQModel::tMesh* pOther = p->GetLOD(0)->GetMesh(0);
    // This is the same mesh as pMesh and still holds the plane triangle. It is emptied first so
    // that a null result can be put down to the missing flag.
    pOther->CollisionDestroy();
    pOther->CollisionInit(0);
    Feed(pOther, 0, pts);
    EXPECT_EQ(pOther->GetCollisionData(), nullptr);
}

// An R-tree's records, words and 16-bit links alike, come out the same from a file in either byte order.
TEST_F(ModelTest, RTreeRecordsInBothByteOrders)
{
    for (const char* order : {"big", "little"})
    {
        SCOPED_TRACE(order);
        // The order is given twice, in the text and as an argument. The values are chosen to
        // expose a wrong swap: 0x102 would read back as 0x201, and swapping the two 16-bit links
        // as one 32-bit word would exchange them.
        ASSERT_TRUE(LoadModels(std::string("order ") + order + "\nmodel T version=7\n" + kBase +
                                   "rtree root=1\n"
                                   "record index=0x01000002 min=-1,-2,-3 max=4,5,6 sibling=7 child=0x102\n"
                                   "record index=5 min=0.5,0,0 max=1,1,1 sibling=0xFFFF child=3\n",
                               order));
        tZQModel* p = Model("T");
        ASSERT_NE(p, nullptr);
        auto* pTree = static_cast<tZQModel::tRTree*>(p->FindChunk(1, tZQModel::tRTree::TypeID(), false));
        ASSERT_NE(pTree, nullptr);
        EXPECT_EQ(pTree->GetRootIndex(), 1u);
        ASSERT_EQ(pTree->GetRecordCount(), 2);
        const tZQModel::tRTreeRecord* r = pTree->GetRecord(0);
        EXPECT_EQ((std::vector<float>{r->m_MinX, r->m_MinY, r->m_MinZ, r->m_MaxX, r->m_MaxY, r->m_MaxZ}),
                  (std::vector<float>{-1, -2, -3, 4, 5, 6}));
        EXPECT_EQ(r->m_Index, 0x01000002u);
        EXPECT_EQ(r->m_SiblingIndex, 7);
        EXPECT_EQ(r->m_FirstChildIndex, 0x102);
        r = pTree->GetRecord(1);
        EXPECT_EQ(r->m_MinX, 0.5f);
        EXPECT_EQ(r->m_Index, 5u);
        // 0xFFFF looks the same in both byte orders; this checks that the link is unsigned and
        // does not come back as -1.
        EXPECT_EQ(r->m_SiblingIndex, 0xFFFF);
        EXPECT_EQ(r->m_FirstChildIndex, 3);
        TearDown();
        SetUp();
    }
}

// A record's index holds the mesh in its top byte and the triangle in the low 24 bits, so
// 0x03000002 is triangle 2 of mesh 3. Dropping degenerate triangles shifts the later ones down,
// and the R-tree must follow. The order matters: collect the points, call CollisionEnd, then the
// model's CollisionInit, which applies the table.
TEST_F(ModelTest, DegenerateTrianglesAreRemappedInTheRTree)
{
    // Records of mesh 0's triangles 0..3 and one of mesh 3.
    ASSERT_TRUE(LoadModels(std::string("model R version=7 flags=0x100\n") + kBase +
                           "rtree\nrecord index=0\nrecord index=1\nrecord index=2\nrecord index=3\n"
                           "record index=0x03000002\n"));
    tZQModel* p = Model("R");
    ASSERT_NE(p, nullptr);
    tZQModel::tMesh* pMesh = p->GetLOD(0)->GetMesh(0);
    pMesh->CollisionInit(p->GetModelFlags());
    // A strip with a repeated point: triangles 1 and 2 of the strip are degenerate.
    Feed(pMesh, 0, {zqvector(0, 0, 0), zqvector(1, 0, 0), zqvector(0, 1, 0), zqvector(0, 1, 0), zqvector(1, 1, 0),
                    zqvector(2, 2, 0)});
    pMesh->CollisionEnd();
    const tZQModel::tCollision* pC = pMesh->GetCollisionData();
    // Six points give four strip triangles. The third and fourth points are equal, so the two
    // triangles using both are dropped. Triangle 0 stays 0 and triangle 3 becomes 1, which gives
    // the table {0, -1, -1, 1}.
    EXPECT_EQ(pC->GetNumPolys(), 2);
    ASSERT_EQ(pC->GetRemapCount(), 4);
    EXPECT_EQ(std::vector<int32_t>(pC->GetRemap(), pC->GetRemap() + 4), (std::vector<int32_t>{0, -1, -1, 1}));
    p->CollisionInit();
    EXPECT_EQ(pC->GetRemap(), nullptr) << "the table goes once used";
    auto* pTree = static_cast<tZQModel::tRTree*>(p->FindChunk(1, tZQModel::tRTree::TypeID(), false));
    ASSERT_NE(pTree, nullptr);
    // Records of dropped triangles become 0xFFFFFFFF, and the record of mesh 3 is left as it was.
    const std::vector<uint32_t> expected = {0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0x03000002};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(pTree->GetRecord(static_cast<long>(i))->m_Index, expected[i]) << i;

    // The table of a mesh renumbers only that mesh's records.
    const int32_t table[] = {0, -1, 1};
    pTree->Remap(3, table, 3);
    // Triangle 2 of mesh 3 is looked up as table[2], which is 1; the mesh byte is kept.
    EXPECT_EQ(pTree->GetRecord(4)->m_Index, 0x03000001u);
    // The same record now names triangle 1, which a table of one entry does not cover, so this
    // call must report it.
    pTree->Remap(3, table, 1);
    EXPECT_EQ(m_Reports.Count("Remap() Error Index out of range"), 1);
}

// Two triangles have six sides, of which one is shared, leaving five distinct edges. The shared
// one is kept if the surface folds there and dropped if it is flat.
TEST_F(ModelTest, CollisionEdges)
{
    const struct
    {
        const char* pWhat;
        zqvector Fourth; // the second triangle is (b, a, fourth) over the shared edge a-b
        long Edges;
    } cases[] = {
        {"coplanar: the shared edge is no edge", zqvector(1, -1, 0), 4},
        {"folded at 90 degrees: a crease", zqvector(0.5f, 0, -1), 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        // 0x20100 is the collecting flag 0x100 used by the other collision tests plus 0x20000,
        // which this test adds for the edges.
        ASSERT_TRUE(LoadModels(std::string("model E version=7 flags=0x20100\n") + kBase));
        tZQModel* p = Model("E");
        ASSERT_NE(p, nullptr);
        tZQModel::tMesh* pMesh = p->GetLOD(0)->GetMesh(0);
        pMesh->CollisionInit(p->GetModelFlags());
        const zqvector a(0, 0, 0), b(1, 0, 0);
        Feed(pMesh, 1, {a, b, zqvector(0.5f, 1, 0)});
        // The second triangle runs along the shared side from b to a, against the first, as
        // neighbours with the same winding do. In the folded case the normals are (0,0,-1) and
        // (0,1,0), at right angles.
        Feed(pMesh, 1, {b, a, c.Fourth});
        pMesh->CollisionEnd();
        // The edges are looked at after the model's CollisionInit, which has to follow
        // CollisionEnd so that it sees the finished triangles.
        p->CollisionInit();
        const tZQModel::tCollision* pC = pMesh->GetCollisionData();
        ASSERT_TRUE(pC->HasEdges());
        EXPECT_EQ(pC->GetNumEdges(), c.Edges);
        // The edges point at the triangles' own corners.
        for (long e = 0; e < pC->GetNumEdges(); ++e)
            EXPECT_FALSE(Same(*pC->GetEdge(e)->m_pVert[0], *pC->GetEdge(e)->m_pVert[1]));
        TearDown();
        SetUp();
    }
}

TEST_F(ModelTest, CollisionArraysAreCappedWithAReport)
{
    ASSERT_TRUE(LoadModels(std::string("model Big version=7 flags=0x100\n") + kBase));
    tZQModel* p = Model("Big");
    ASSERT_NE(p, nullptr);
    tZQModel::tMesh* pMesh = p->GetLOD(0)->GetMesh(0);
    pMesh->CollisionInit(p->GetModelFlags());
    // One strip of 16384 + 10 triangles.
    pMesh->CollisionPrimInit(0, 0);
    // A strip of n points gives n - 2 triangles, so MAX_POLYS + 12 points make ten more than fit.
    for (int i = 0; i < tZQModel::tCollision::MAX_POLYS + 12; ++i)
    {
        // The points zigzag between y = 0 and y = 1 while x grows: (0,0), (0,1), (1,0), (1,1). No
        // triangle is degenerate, so each one counts against the limit.
        const zqvector point(static_cast<float>(i / 2), static_cast<float>(i % 2), 0.0f);
        pMesh->CollisionAddPoint(&point, false);
    }
    pMesh->CollisionEnd();
    EXPECT_EQ(pMesh->GetCollisionData()->GetNumPolys(), tZQModel::tCollision::MAX_POLYS);
    EXPECT_EQ(pMesh->GetCollisionData()->GetRemapCount(), tZQModel::tCollision::MAX_REMAP);
    // Ten triangles are over the limit but each array reports once, and the triangles stored
    // before that are kept.
    EXPECT_EQ(m_Reports.Count("Exceeded collision poly array size"), 1);
    EXPECT_EQ(m_Reports.Count("Exceeded collision remap table size"), 1);
}
