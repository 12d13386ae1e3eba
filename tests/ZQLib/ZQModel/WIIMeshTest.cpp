// The console's meshes: the display list's exact bytes, the attribute binding, the vertex-format list, and the
// meshes that are refused rather than misread.
#include "ModelTestSupport.h"
#include "Platform/GD/GD.h"
#include "ZQModel/WIIModelData.h"

#include <cstdio>
#include <cstring>

namespace WIIMeshTests
{
using tD = tWIIModel::tData;
using tM = tWIIModel::tMesh;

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

// One reference of a mesh: the data chunk's ID, the index size and the platform byte (0x08: the console).
struct tRef
{
    int32_t ID;
    int IndexSize;
    int Platform = 0x08;
};

// A model "M": data chunk 1 (streams, records, no delta groups unless given), mesh 1 of version 5 with these
// references (explicit masks), point and primitive counts and primitive bytes, one LOD naming the mesh. Model flags
// make it a version 3 model; the slots take Offset as their byte offset.
std::string MeshModel(int32_t DataFlags, const std::vector<int>& Streams, int32_t Stride, int32_t Points,
                      const std::string& Records, const std::vector<tRef>& Refs, int32_t MeshPoints, int32_t Prims,
                      const std::string& Primitives, int32_t WeightID = 0, const char* pMaterial = "m",
                      uint32_t ModelFlags = 0, int Offset = 0)
{
    std::string s = ModelFlags != 0 ? "set\nasset MDL M version=3\ndata i32:0 u32:" + std::to_string(ModelFlags) +
                                          " u32:0 rstr:\"\"\n"
                                    : std::string("set\nasset MDL M version=1\n");
    s += "chunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:1 u32:1 i32:0 i32:0\nchunk DATA id=1 version=1\ndata" +
         I(DataFlags) + I(WeightID) + I(Stride) + I(Points);
    for (int t : Streams)
        s += " i8:" + std::to_string(t);
    s += " i8:-128";
    for (size_t i = Streams.size() + 1; i < 16; ++i)
        s += " i8:0";
    s += Records + " i32:0\n";
    s += std::string("chunk MESH id=1 version=5\ndata rstr:") + pMaterial + F(-1) + F(-1) + F(-1) + F(1) + F(1) + F(1) +
         I(0) + I(MeshPoints) + I(Prims) + I(0) + F(0) + I(0) + I(0);
    for (size_t i = 0; i < 16; ++i)
    {
        if (i < Refs.size() && Refs[i].ID != 0)
            s += " u32:" + std::to_string(Refs[i].ID) + " i16:" + std::to_string(Offset) +
                 " u8:" + std::to_string(0x80 | Refs[i].IndexSize) + " u8:" + std::to_string(Refs[i].Platform);
        else
            s += " u32:0 i16:0 u8:0 u8:0";
    }
    return s + Primitives + "\n";
}

std::string Floats(int Count, float Value = 0.5f)
{
    std::string s;
    for (int i = 0; i < Count; ++i)
        s += F(Value);
    return s;
}

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

class WIIMeshTest : public ModelTest
{
  protected:
    tM* Mesh()
    {
        tZQModel* p = Model("M");
        return p != nullptr && p->GetNumLODs() > 0 ? static_cast<tM*>(p->GetLOD(0)->GetMesh(0)) : nullptr;
    }
};

// Position, normal, a colour and two sets of texture coordinates: five 16-bit indices a vertex, in attribute order,
// whatever the index sizes of the file.
TEST_F(WIIMeshTest, TheDisplayListHoldsTwoBytesPerAttribute)
{
    const std::vector<int> streams = {tD::DATA_POSXYZ, tD::DATA_NORMXYZ, tD::DATA_RGBA, tD::DATA_UV, tD::DATA_UV};
    // Slots 0..4 name streams 0..4 with index sizes 1, 2, 4, 2, 1 (10 bytes a point, 30 for the triangle, two filler
    // bytes to 32).
    const std::string prim = I(1) + I(3) +
                             " u8:0 u16:1 u32:2 u16:3 u8:0" // pos 0, nrm 1, clr 2, tex0 3, tex1 0
                             " u8:1 u16:2 u32:3 u16:0 u8:1"
                             " u8:2 u16:3 u32:0 u16:1 u8:2 u16:0";
    ASSERT_TRUE(
        LoadAst(MeshModel(0, streams, 44, 4, Floats(44), {{1, 1}, {1, 2}, {1, 4}, {1, 2}, {1, 1}}, 3, 1, prim)));
    tM* pMesh = Mesh();
    ASSERT_NE(pMesh, nullptr);
    std::vector<uint8_t> expected = {0x90, 0x00, 0x03, // triangles, format 0, 3 points
                                     0,    0,    0,    1, 0, 2, 0, 3, 0, 0,
                                     0,    1,    0,    2, 0, 3, 0, 0, 0, 1,  // points 0 and 1
                                     0,    2,    0,    3, 0, 0, 0, 1, 0, 2}; // point 2
    expected.resize(64, 0);                                                  // padded to a multiple of 32
    ASSERT_EQ(pMesh->GetDisplayListLength(), 64u);
    EXPECT_EQ(Bytes(pMesh->GetDisplayList(), 64), expected);
    EXPECT_EQ(pMesh->GetVertexFlags(), (1u << tM::ATTR_POSITION) | (1u << tM::ATTR_NORMAL) | (1u << tM::ATTR_COLOUR0) |
                                           (1u << tM::ATTR_TEX0) | (1u << (tM::ATTR_TEX0 + 1)));
    EXPECT_TRUE(static_cast<tWIIModel*>(Model("M"))->FlagIsSet(tWIIModel::FLAG_LIT)) << "normals light the model";
    // The attributes are the data chunk's streams.
    const tD* pData = pMesh->GetAttribData(tM::ATTR_POSITION);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pMesh->GetAttribArray(tM::ATTR_COLOUR0), pData->GetStreamData(2));
    EXPECT_EQ(pMesh->GetAttribArray(tM::ATTR_TEX0 + 1), pData->GetStreamData(4));
    EXPECT_EQ(pMesh->GetAttribStride(tM::ATTR_NORMAL), pData->GetStride(0));
    EXPECT_EQ(pMesh->GetAttribPrecision(tM::ATTR_NORMAL), 14);
    EXPECT_EQ(pMesh->GetSortBin(), 2);
    EXPECT_EQ(m_Reports.All(), std::vector<std::string>{});
}

// A strip of 3 points with one 2-byte index slot reads 6 index bytes and skips 2 filler bytes: the list after it
// reads from the right place.
TEST_F(WIIMeshTest, StripsArePaddedToWholeWords)
{
    const std::string prims = I(0) + I(3) + " u16:2 u16:1 u16:0 u16:0xFFFF" + I(1) + I(3) + " u16:0 u16:1 u16:2 u16:0";
    ASSERT_TRUE(LoadAst(MeshModel(0, {tD::DATA_POSXYZ}, 12, 3, Floats(9), {{1, 2}}, 6, 2, prims)));
    tM* pMesh = Mesh();
    ASSERT_NE(pMesh, nullptr);
    ASSERT_EQ(pMesh->GetDisplayListLength(), 32u);
    const std::vector<uint8_t> expected = {0x98, 0, 3, 0, 2, 0, 1, 0, 0, 0x90, 0, 3, 0, 0, 0, 1,
                                           0,    2, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(pMesh->GetDisplayList(), 32), expected);
}

// A tangent frame replaces the normal: its index follows the position and the format list declares it.
TEST_F(WIIMeshTest, ATangentFrameTakesTheNormalsPlace)
{
    const std::vector<int> streams = {tD::DATA_POSXYZ, tD::DATA_NORMXYZ, tD::DATA_TANXYZFLIP};
    const std::string prim = I(1) + I(3) + " u16:0 u16:1 u16:2 u16:1 u16:2 u16:0 u16:2 u16:0 u16:1 u16:0";
    ASSERT_TRUE(LoadAst(MeshModel(0, streams, 40, 3, Floats(30), {{1, 2}, {1, 2}, {1, 2}}, 3, 1, prim)));
    tM* pMesh = Mesh();
    ASSERT_NE(pMesh, nullptr);
    EXPECT_TRUE(pMesh->HasAttrib(tM::ATTR_NBT));
    EXPECT_FALSE(pMesh->HasAttrib(tM::ATTR_NORMAL));
    const std::vector<uint8_t> vertices = {0x90, 0, 3, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 1};
    EXPECT_EQ(Bytes(pMesh->GetDisplayList(), vertices.size()), vertices);

    pMesh->BuildFormatDL();
    ASSERT_GT(pMesh->GetFormatListLength(), 0u);
    EXPECT_EQ(pMesh->GetFormatListLength() % 32, 0u);
    const uint8_t* p = pMesh->GetFormatList();
    // The descriptor: position and normal indexed with 16 bits.
    const std::vector<uint8_t> desc = {
        GD_CMD_LOAD_CP, GD_CP_VCD_LO, 0, 0, (3 << 3) | (3 << 1), 0, GD_CMD_LOAD_CP, GD_CP_VCD_HI, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(p, 12), desc);
    // The formats: position (fixed point, its fraction bits), then the frame.
    EXPECT_EQ(Bytes(p + 12, 12),
              (std::vector<uint8_t>{GD_CMD_LOAD_CP, GD_CP_VAT, GX_VA_POS, GX_POS_XYZ, GX_S16,
                                    static_cast<uint8_t>(pMesh->GetAttribPrecision(tM::ATTR_POSITION)), GD_CMD_LOAD_CP,
                                    GD_CP_VAT, GX_VA_NBT, GX_NRM_NBT, GX_S16, 14}));
    // The arrays: handles and strides, the frame's under the normal's registers.
    EXPECT_EQ(p[24], GD_CMD_LOAD_CP);
    EXPECT_EQ(p[25], GD_CP_ARRAY_BASE);
    EXPECT_EQ(p[36], GD_CMD_LOAD_CP);
    EXPECT_EQ(p[37], GD_CP_ARRAY_BASE + 1);
    EXPECT_EQ(p[47], pMesh->GetAttribStride(tM::ATTR_NBT));
}

// A skinned mesh with float positions knows its largest coordinate.
TEST_F(WIIMeshTest, SkinnedMeshesKnowTheirLargestCoordinate)
{
    const std::string records = F(0.5f) + F(-3) + F(2) + F(1) + F(1) + F(1) + F(0) + F(0) + F(0);
    const std::string prim = I(1) + I(3) + " u16:0 u16:1 u16:2 u16:0";
    ASSERT_TRUE(LoadAst(MeshModel(tD::FLAG_EDITABLE, {tD::DATA_POSXYZ}, 12, 3, records, {{1, 2}}, 3, 1, prim, 7)));
    tM* pMesh = Mesh();
    ASSERT_NE(pMesh, nullptr);
    EXPECT_TRUE(static_cast<tWIIModel*>(Model("M"))->FlagIsSet(tWIIModel::FLAG_SKIN));
    EXPECT_GE(pMesh->GetMaxCoordValue(), 3.0f);
    EXPECT_EQ(pMesh->GetSkinIndices(), nullptr) << "the point pairs go once the skin is built";
}

// Changing to a transparent material moves the mesh to the distance-sorted bin.
TEST_F(WIIMeshTest, ATransparentMaterialMovesTheMeshToBin3)
{
    ASSERT_TRUE(LoadAst(
        MeshModel(0, {tD::DATA_POSXYZ}, 12, 3, Floats(9), {{1, 2}}, 3, 1, I(1) + I(3) + " u16:0 u16:1 u16:2 u16:0")));
    tM* pMesh = Mesh();
    ASSERT_NE(pMesh, nullptr);
    EXPECT_EQ(pMesh->GetSortBin(), 2);
    tZQMaterial* pGlass = tZQMaterial::Find("glass", true);
    ASSERT_NE(pGlass, nullptr);
    pGlass->SetTransparent(true);
    pMesh->ChangeMaterial(*pGlass);
    pGlass->DecRef();
    EXPECT_EQ(pMesh->GetSortBin(), 3);
}

// A reference of its own shares the display list and binds its own copy of editable data.
TEST_F(WIIMeshTest, ReferencesShareTheDisplayList)
{
    ASSERT_TRUE(LoadAst(MeshModel(tD::FLAG_EDITABLE, {tD::DATA_POSXYZ}, 12, 3, Floats(9), {{1, 2}}, 3, 1,
                                  I(1) + I(3) + " u16:0 u16:1 u16:2 u16:0")));
    tZQModel* pSource = Model("M");
    ASSERT_NE(pSource, nullptr);
    tZQAsset* pRef = tZQAssetPool::Reference("edit", tZQModel::TypeID(), *pSource, 0x02);
    ASSERT_NE(pRef, nullptr);
    auto* pRefMesh = static_cast<tM*>(pRef->FindChunk(1, tZQModel::tMesh::TypeID(), false));
    ASSERT_NE(pRefMesh, nullptr);
    tM* pMesh = Mesh();
    ASSERT_NE(pRefMesh, pMesh);
    EXPECT_EQ(pRefMesh->GetDisplayList(), pMesh->GetDisplayList());
    auto* pRefData = pRef->FindChunk(1, tZQModel::tData::TypeID(), false);
    ASSERT_NE(pRefData, nullptr);
    EXPECT_EQ(pRefMesh->GetAttribData(tM::ATTR_POSITION), pRefData) << "the reference draws its own vertices";
    pRef->Release();
    EXPECT_NE(Mesh()->GetDisplayList(), nullptr) << "the source keeps its list";
}

// The largest primitive the list's 16-bit count holds loads; one more point is refused.
TEST_F(WIIMeshTest, APrimitiveHoldsAtMost65535Points)
{
    for (int32_t count : {65535, 65536})
    {
        SCOPED_TRACE(count);
        m_Reports.Clear();
        LoadAst(MeshModel(0, {tD::DATA_POSXYZ}, 12, 1, Floats(3), {{1, 1}}, count, 1,
                          I(1) + I(count) + " zero:" + std::to_string((count + 3) / 4 * 4)));
        if (count == 65535)
        {
            ASSERT_NE(Mesh(), nullptr);
            EXPECT_EQ(Mesh()->GetDisplayList()[1], 0xFF);
            EXPECT_EQ(Mesh()->GetDisplayList()[2], 0xFF);
        }
        else
        {
            EXPECT_EQ(Model("M"), nullptr);
            EXPECT_EQ(m_Reports.Count("a primitive of 65536 points or more"), 1);
        }
        TearDown();
        SetUp();
    }
}

// Meshes that would be misread, or bound to what the processor cannot draw, refuse the asset with the reason.
TEST_F(WIIMeshTest, MeshesThatCannotBeReadAreRefused)
{
    const std::string tri = I(1) + I(3) + " u16:0 u16:1 u16:2 u16:0";
    const std::string pos = Floats(9);
    const struct
    {
        const char* pWhat;
        std::string Model;
        const char* pReason;
    } cases[] = {
        {"implied indices", MeshModel(0, {1}, 12, 3, pos, {{1, 0}}, 3, 1, I(1) + I(3) + " zero:8"), "implied indices"},
        {"an index size of 3", MeshModel(0, {1}, 12, 3, pos, {{1, 3}}, 3, 1, I(1) + I(3) + " zero:12"),
         "an index size other than 1, 2 or 4"},
        {"a fan", MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 3, 1, I(2) + I(3) + " zero:8"),
         "a primitive type other than strips and lists"},
        {"an index past the vertices",
         MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 3, 1, I(1) + I(3) + " u16:0 u16:3 u16:1 u16:0"),
         "an index past its data's vertices"},
        {"a 4-byte index past 16 bits",
         MeshModel(0, {1}, 12, 3, pos, {{1, 4}}, 3, 1, I(1) + I(3) + " u32:0x10000 u32:1 u32:2"),
         "an index past its data's vertices"},
        {"more points than declared", MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 2, 1, tri),
         "more points than the mesh declares"},
        {"short primitives", MeshModel(0, {1}, 12, 3, pos, {{1, 1}}, 1, 1, I(1) + I(1) + " u8:0"), "short"},
        {"more primitives than the chunk holds", MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 3, 1000, tri),
         "more primitives than the chunk holds"},
        // Its buffers are sized from the count: points the chunk cannot hold would claim memory for nothing.
        {"more points than the chunk holds", MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 1000000000, 1, tri),
         "more points than the chunk holds"},
        {"a skinned mesh with more points than the chunk holds",
         MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 500000000, 1, tri, 1), "more points than the chunk holds"},
        {"a third colour", MeshModel(0, {3, 3, 3}, 12, 1, " u32:0 u32:0 u32:0", {{1, 2}, {1, 2}, {1, 2}}, 0, 0, ""),
         "you can only have 2 colour streams"},
        {"a second position", MeshModel(0, {1, 1}, 24, 1, Floats(6), {{1, 2}, {1, 2}}, 0, 0, ""),
         "you can only have 1 position"},
        // A collision model reads each point's position at its slot's byte offset: one that leaves the vertex
        // would read another vertex's bytes, or memory past the data.
        {"a collision offset past the data",
         MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 3, 1, tri, 0, "m", tZQModel::MODELFLAG_COLLISION, 4096),
         "a collision point outside its vertex data"},
        {"a collision offset before the data",
         MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 3, 1, tri, 0, "m", tZQModel::MODELFLAG_COLLISION, -4096),
         "a collision point outside its vertex data"},
        {"a collision offset reaching into the next vertex",
         MeshModel(0, {1}, 12, 3, pos, {{1, 2}}, 3, 1, tri, 0, "m", tZQModel::MODELFLAG_COLLISION, 4),
         "a collision point outside its vertex data"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        m_Reports.Clear();
        LoadAst(c.Model);
        EXPECT_EQ(Model("M"), nullptr);
        EXPECT_EQ(m_Reports.Count(c.pReason), 1) << ::testing::PrintToString(m_Reports.All());
        TearDown();
        SetUp();
    }
}

// Another platform's slot is read past and never drawn.
TEST_F(WIIMeshTest, OtherPlatformsSlotsAreSkipped)
{
    const std::string prim = I(1) + I(3) + " u16:0 u16:9 u16:1 u16:9 u16:2 u16:9";
    ASSERT_TRUE(
        LoadAst(MeshModel(0, {tD::DATA_POSXYZ, tD::DATA_UV}, 20, 3, Floats(15), {{1, 2}, {1, 2, 0x02}}, 3, 1, prim)));
    tM* pMesh = Mesh();
    ASSERT_NE(pMesh, nullptr);
    EXPECT_EQ(pMesh->GetVertexFlags(), 1u << tM::ATTR_POSITION);
    EXPECT_EQ(Bytes(pMesh->GetDisplayList(), 9), (std::vector<uint8_t>{0x90, 0, 3, 0, 0, 0, 1, 0, 2}));
}

} // namespace WIIMeshTests
