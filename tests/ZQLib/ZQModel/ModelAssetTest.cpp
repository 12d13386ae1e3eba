// The model asset: headers of every version in both byte orders, LOD numbering and selection, stacks, instancing,
// shadows, permissions, references, the colour-modifier filter, and the refusal of headers whose counts do not
// match their payload.
#include "ModelTestSupport.h"

#include "ZQCamera/ZQCamera.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Two LODs written coarse first, as the loader numbers them downwards: LOD 0 is the near one (distance 10).
std::string TwoLODModel(const std::string& name, int version, const std::string& header = "")
{
    return "model " + name + " version=" + std::to_string(version) + " " + header +
           "\n"
           "lod id=2 distance=50 meshes=2\n"
           "lod id=1 distance=10 meshes=1\n"
           "mesh id=1 material=near data=1\n"
           "mesh id=2 material=far data=2\n"
           "box id=1 size=2,4,6\n"
           "box id=2 size=2,4,6\n";
}
} // namespace

TEST_F(ModelTest, EveryVersionLoadsItsHeaderInBothByteOrders)
{
    struct tCase
    {
        int Version;
        uint32_t Flags;   // expected model flags
        uint32_t Groups;  // expected user groups
        int32_t Permit;   // expected permissions
        long StackCount;  // expected loaded stack
    };
    // The file carries flags 0x1000 (from 3), permissions 3 and groups 0x0F (from 4), one pre-built matrix (from 6)
    // and the shadow name "self" (from 2, this model's own name in other case).
    const tCase cases[] = {
        {0, 0, 0x00FFFFFF, 1, 0},
        {1, 0, 0x00FFFFFF, 1, 0},
        {2, 0x4 | 0x2000, 0x00FFFFFF, 1, 0},
        {3, 0x1000 | 0x4 | 0x2000, 0x00FFFFFF, 1, 0},
        {4, 0x1000 | 0x4 | 0x2000, 0x0F, 3, 0},
        {5, 0x1000 | 0x4 | 0x2000, 0x0F, 3, 0},
        {6, 0x1000 | 0x4 | 0x2000, 0x0F, 3, 1},
        {7, 0x1000 | 0x4 | 0x2000, 0x0F, 3, 1},
    };
    for (const char* order : {"big", "little"})
        for (const tCase& c : cases)
        {
            SCOPED_TRACE(std::string(order) + " version " + std::to_string(c.Version));
            const std::string text = std::string("order ") + order + "\n" +
                                     TwoLODModel("Self", c.Version, "flags=0x1000 permit=3 groups=0x0F shadow=SELF") +
                                     "stack 1,2,3\n";
            ASSERT_TRUE(LoadModels(text));
            tZQModel* p = Model("Self");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetModelFlags(), c.Flags);
            EXPECT_EQ(p->GetUserGroups(), c.Groups);
            EXPECT_EQ(p->GetPermissions(), c.Permit);
            EXPECT_EQ(p->GetLoadedStackSize(), c.StackCount);
            EXPECT_EQ(p->GetShadowObject(), c.Version >= 2 ? p : nullptr);
            ASSERT_EQ(p->GetNumLODs(), 2);
            EXPECT_EQ(p->GetLOD(0)->GetDistance(), 10.0f);
            EXPECT_EQ(p->GetLOD(1)->GetDistance(), 50.0f);
            EXPECT_EQ(p->GetLOD(0)->GetLODNum(), 0);
            EXPECT_EQ(p->GetLOD(1)->GetLODNum(), 1);
            EXPECT_EQ(p->GetLOD(0)->GetMesh(0)->GetUniqueID(), 1);
            EXPECT_EQ(p->GetStackSize(), 1);
            // The matrix stack starts from the pre-built matrix when there is one.
            EXPECT_EQ(p->GetMatrixStack()[0].m44[0][3], c.StackCount ? 1.0f : 0.0f);
            EXPECT_EQ(p->GetMatrixStack()[0].m44[2][3], c.StackCount ? 3.0f : 0.0f);
            // The bounds box is the primitives' box; the centre its middle.
            ASSERT_NE(p->GetBound(), nullptr);
            EXPECT_FLOAT_EQ(p->GetBound()->GetCullBox().m_Max.Z, 3.0f);
            EXPECT_FLOAT_EQ(p->GetCentre().Y, 0.0f);
            TearDown();
            SetUp();
        }
}

TEST_F(ModelTest, AnUnknownVersionIsRefused)
{
    EXPECT_TRUE(LoadAst("set\nasset MDL Eight version=8\ndata i32:0\n"));
    EXPECT_EQ(tZQModel::Find("Eight"), nullptr);
    EXPECT_EQ(m_Reports.Count("Model asset version number 8 unrecognised"), 1);
}

TEST_F(ModelTest, LODSelectionByDistance)
{
    ASSERT_TRUE(LoadModels(TwoLODModel("Near", 7) +
                           "model Far version=7\nlod id=1 distance=100 meshes=1\nmesh id=1 material=m data=1\n"
                           "box id=1\n"));
    tZQModel* pNear = Model("Near");
    tZQModel* pFar = Model("Far");
    ASSERT_NE(pNear, nullptr);
    ASSERT_NE(pFar, nullptr);
    // Switch distances 10 and 50 under the scale 20.
    const struct
    {
        tZQModel* pModel;
        float Distance;
        long Expected;
    } cases[] = {
        {pNear, 0.0f, 0},   {pNear, 150.0f, 0}, {pNear, 199.0f, 0}, {pNear, 200.0f, 1}, {pNear, 600.0f, 1},
        {pNear, 999.0f, 1}, {pNear, 1000.0f, -1}, // the last switch distance, 50, is below 100: not drawn
        {pFar, 1000.0f, 0}, {pFar, 5000.0f, 0},   // a last distance of 100 keeps the last LOD however far
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.pModel->GetRequiredLOD(c.Distance), c.Expected) << c.Distance;
        EXPECT_EQ(c.pModel->GetLODNumber(), c.Expected);
    }
    // A fixed LOD is kept whatever the distance.
    pNear->SetLODNumber(1);
    pNear->FixLOD(true);
    EXPECT_EQ(pNear->GetRequiredLOD(0.0f), 1);
    pNear->FixLOD(false);

    // Through a camera: the distance is the view-space depth of the centre, 0 behind the camera.
    zqcamera camera;
    ZQCamera_Initialise(&camera); // at the origin looking along +Y
    ZQCamera_UpdateMatrices(&camera);
    const struct
    {
        float Y;
        float Distance;
        long Lod;
    } placed[] = {{150.0f, 150.0f, 0}, {600.0f, 600.0f, 1}, {1000.0f, 1000.0f, -1}, {-300.0f, 0.0f, 0}};
    for (const auto& c : placed)
    {
        pNear->GetMatrixStack()[0] = *ZQMatrix_GetUnity();
        pNear->GetMatrixStack()[0].m44[1][3] = c.Y;
        float distance = -1.0f;
        EXPECT_EQ(pNear->GetRequiredLOD(&camera, &distance), c.Lod) << c.Y;
        EXPECT_NEAR(distance, c.Distance, 1e-3f) << c.Y;
    }
}

TEST_F(ModelTest, InstancingReadsEveryPresentStream)
{
    const std::string text = "model Crowd version=7\n"
                             "instances count=2 streams=POSITION,COLOURMOD,MATRIX,UVSCALE\n"
                             "instancedata POSITION 1 2 3 4 5 6\n"
                             "instancedata COLOURMOD 0x11223344 0x55667788\n"
                             "instancedata MATRIX 1 0 0 7 0 1 0 8 0 0 1 9 0 0 0 1 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1\n"
                             "lod id=1 distance=100 meshes=1\nmesh id=1 material=m data=1\nbox id=1\n";
    ASSERT_TRUE(LoadModels(text));
    tZQModel* p = Model("Crowd");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetMaxInstances(), 2);
    EXPECT_EQ(p->GetInstancedStride(), 12 + 4 + 64 + 8);
    EXPECT_EQ(p->GetModelFlags() & (0x40 | 0x4000), 0x40u | 0x4000u);
    const int8_t* pStreams = p->GetInstancedStreams();
    EXPECT_EQ(std::vector<int>(pStreams, pStreams + 5), (std::vector<int>{0, 4, 1, 3, -128}));
    const uint8_t* pData = static_cast<const uint8_t*>(p->GetInstancedData());
    float position[3];
    std::memcpy(position, pData + 88, 12); // instance 1
    EXPECT_EQ(position[2], 6.0f);
    uint32_t colour = 0;
    std::memcpy(&colour, pData + 88 + 12, 4);
    EXPECT_EQ(colour, 0x55667788u);
    msmatrix m;
    std::memcpy(&m, pData + 16, 64); // instance 0's matrix, as given row by row
    EXPECT_EQ(m.m44[0][3], 7.0f);
    EXPECT_EQ(m.m44[2][3], 9.0f);
    EXPECT_EQ(m.m44[3][0], 0.0f);
    std::memcpy(&m, pData + 88 + 16, 64);
    EXPECT_EQ(m.m44[1][1], 2.0f);
    // A stream without data stays zero.
    float scale[2];
    std::memcpy(scale, pData + 80, 8);
    EXPECT_EQ(scale[0], 0.0f);
}

// Headers whose counts the payload cannot hold are refused whole: nothing of the model stays in the pool.
TEST_F(ModelTest, HeadersThatDoNotMatchTheirPayloadAreRefused)
{
    const char* lod = "chunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:0 i32:0 i32:0\n";
    const struct
    {
        const char* pWhat;
        std::string Header; // the version 7 header's data lines
    } cases[] = {
        {"instance count x stride beyond the payload", "data i32:30000 i32:2 i8:1 i8:-128 u8:0\n"},
        {"no stream types", "data i32:2 i32:0\n"},
        {"more than 64 stream types", "data i32:2 i32:65 zero:65\n"},
        {"a stream count beyond the payload", "data i32:2 i32:60 i8:0 i8:-128\n"},
        {"an unknown stream type", "data i32:1 i32:2 i8:9 i8:-128 u8:0\n"},
        {"a negative stream type", "data i32:1 i32:2 i8:-3 i8:-128 u8:0\n"},
        {"no terminator", "data i32:1 i32:2 i8:0 i8:0 u8:0 u8:0\n"},
        {"present data beyond the payload", "data i32:3 i32:2 i8:4 i8:-128 u8:1 u32:1\n"},
        {"more instances than a record count holds", "data i32:40000 i32:2 i8:4 i8:-128 u8:0 zero:160000\n"},
        {"a loaded stack beyond the payload",
         "data i32:0 u32:0 u32:0 rstr:\"\" i32:1 u32:0 i32:5 zero:64\n"},
        {"a negative loaded stack", "data i32:0 u32:0 u32:0 rstr:\"\" i32:1 u32:0 i32:-1\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        LoadAst(std::string("set\nasset MDL Bad version=7\n") + c.Header + lod);
        EXPECT_EQ(tZQModel::Find("Bad"), nullptr);
        EXPECT_GE(m_Reports.Count("Failed to load asset file"), 1);
        m_Reports.Clear();
    }
}

// A model that ends its load without a usable LOD table is not loaded: it stays invalid, has no LODs and its
// processing touches nothing.
TEST_F(ModelTest, AModelWithoutUsableLODsIsNotLoaded)
{
    const struct
    {
        const char* pWhat;
        std::string Text;
    } cases[] = {
        {"no chunks", "model Empty version=7\n"},
        {"no LOD chunk", "model Empty version=7\nmesh id=1 material=m data=1\nbox id=1\n"},
        {"LOD IDs with a gap", "model Empty version=7\nlod id=1 distance=10 meshes=1\nlod id=3 distance=50 meshes=1\n"
                               "mesh id=1 material=m data=1\nbox id=1\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        ASSERT_TRUE(LoadModels(c.Text));
        tZQModel* p = tZQModel::Find("Empty");
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->IsValid());
        EXPECT_EQ(p->GetNumLODs(), 0);
        EXPECT_EQ(p->GetRequiredLOD(0.0f), -1);
        zqcamera camera;
        ZQCamera_Initialise(&camera);
        EXPECT_EQ(p->Process(&camera, ZQCULL_ONSCREEN), 0) << "no level of detail to draw";
        p->PlotModel(nullptr, 0, nullptr);
        EXPECT_GE(m_Reports.Count("not loaded"), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(ModelTest, SkinnedStackSizeComesFromTheSkeleton)
{
    const std::string text = "skeleton Rig\nbone root\nbone arm parent=0 at=0,0,2\nbone hand parent=1 at=0,0,1\n"
                             "model Skinned version=7\nstack 0,0,0\nstack 0,0,2\nstack 0,0,3\n"
                             "lod id=1 distance=100 skeleton=Rig meshes=1\nmesh id=1 material=m data=1\nbox id=1\n"
                             "model Orphan version=7\nlod id=1 distance=100 skeleton=Missing meshes=1\n"
                             "mesh id=1 material=m data=1\nbox id=1\n";
    ASSERT_TRUE(LoadModels(text));
    tZQModel* p = Model("Skinned");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStackSize(), 3);
    EXPECT_EQ(p->GetMatrixStack()[2].m44[2][3], 3.0f);
    tZQModel* pOrphan = Model("Orphan");
    ASSERT_NE(pOrphan, nullptr);
    EXPECT_EQ(pOrphan->GetLOD(0)->GetSkel(), nullptr);
    EXPECT_EQ(pOrphan->GetStackSize(), 1);
}

TEST_F(ModelTest, ShadowModelsAndTheShadowInstance)
{
    const std::string text = TwoLODModel("Caster", 7) + TwoLODModel("Receiver", 7, "shadow=caster") +
                             TwoLODModel("Lonely", 7, "shadow=Nowhere");
    ASSERT_TRUE(LoadModels(text));
    tZQModel* pCaster = Model("Caster");
    tZQModel* pReceiver = Model("Receiver");
    tZQModel* pLonely = Model("Lonely");
    ASSERT_NE(pReceiver, nullptr);
    EXPECT_EQ(pReceiver->GetShadowObject(), pCaster);
    EXPECT_EQ(pReceiver->GetModelFlags() & 0x2004, 0x2000u) << "casts a shadow, not its own";
    ASSERT_NE(pLonely, nullptr);
    EXPECT_EQ(pLonely->GetShadowObject(), nullptr);
    EXPECT_EQ(m_Reports.Count("Shadow 'Nowhere' must be loaded before model 'lonely'"), 1);

    // The load made the shadow instance (below the highest shadow quality).
    tZQModel* pShadow = pReceiver->GetShadowModel();
    ASSERT_NE(pShadow, nullptr);
    EXPECT_STREQ(pShadow->GetName(), "receiver_shadow_");
    EXPECT_EQ(pShadow->GetFromModel(), pCaster);
    EXPECT_EQ(pShadow->GetModelFlags(), pReceiver->GetModelFlags() | 0x2u);
    EXPECT_EQ(pShadow->GetStack(), pReceiver->GetStack()) << "the instance is drawn in its caster's pose";
}

TEST_F(ModelTest, ReferencesShareOrCopyByTheirFlags)
{
    const std::string text = "model Source version=7\n"
                             "instances count=2 streams=POSITION\ninstancedata POSITION 1 2 3 4 5 6\n"
                             "lod id=1 distance=100 meshes=1\nmesh id=1 material=m data=1\nbox id=1 flags=1\n"
                             "model Locked version=7 permit=0\nlod id=1 distance=100 meshes=1\n"
                             "mesh id=1 material=m data=1\nbox id=1\n";
    ASSERT_TRUE(LoadModels(text));
    tZQModel* pSource = Model("Source");
    ASSERT_NE(pSource, nullptr);
    const struct
    {
        unsigned long Flags;
        bool SharedStacks, SharedInstances, SharedBounds, SharedLODs, EditableData;
    } cases[] = {
        {0x00, false, true, true, true, false},  {0x80, true, true, true, true, false},
        {0x10, false, false, true, true, false}, {0x02, false, true, false, false, true},
        {0x04, false, true, true, true, false}, {0x81, true, true, true, false, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Flags);
        const std::string name = "copy" + std::to_string(n++);
        tZQAsset* pAsset = tZQAssetPool::Reference(name.c_str(), tZQModel::TypeID(), *pSource, c.Flags);
        ASSERT_NE(pAsset, nullptr);
        tZQModel* pRef = static_cast<tZQModel*>(pAsset);
        EXPECT_TRUE(pRef->IsValid());
        EXPECT_EQ(pRef->GetStack() == pSource->GetStack(), c.SharedStacks);
        EXPECT_EQ(pRef->GetInstancedData() == pSource->GetInstancedData(), c.SharedInstances);
        EXPECT_EQ(std::memcmp(pRef->GetInstancedData(), pSource->GetInstancedData(), 24), 0);
        EXPECT_EQ(pRef->GetBound() == pSource->GetBound(), c.SharedBounds);
        EXPECT_EQ(pRef->GetLOD(0) == pSource->GetLOD(0), c.SharedLODs);
        EXPECT_EQ(pRef->GetLOD(0)->GetDistance(), 100.0f);
        EXPECT_EQ(pRef->GetNumLODs(), 1);
        auto* pData = static_cast<tZQModel::tData*>(pRef->FindChunk(1, tZQModel::tData::TypeID(), false));
        EXPECT_EQ(pData != nullptr && pData->IsEditable(), c.EditableData);
        pAsset->Release();
    }
    // The source's data is editable, so MODIFY_VERTS copies it without a report (data that is not editable is
    // shared instead, never copied).
    EXPECT_EQ(m_Reports.Count("MODIFY_VERTS Specified but the data chunk we are referencing is not editable"), 0);

    tZQModel* pLocked = Model("Locked");
    ASSERT_NE(pLocked, nullptr);
    EXPECT_EQ(tZQAssetPool::Reference("nope", tZQModel::TypeID(), *pLocked, 0), nullptr);
    EXPECT_EQ(m_Reports.Count("Reference of 'locked' is not permitted"), 1);
}

TEST_F(ModelTest, AReferenceWithItsOwnMeshesListsThemInItsLODs)
{
    // The LOD comes before the mesh in the file, so it is referenced before the mesh's copy exists.
    ASSERT_TRUE(LoadModels("model Source version=7\nlod id=1 distance=100 meshes=1,2\n"
                           "mesh id=1 material=m data=1\nmesh id=2 material=m data=2\nbox id=1\nbox id=2\n"));
    tZQModel* pSource = Model("Source");
    ASSERT_NE(pSource, nullptr);
    auto* pRef = static_cast<tZQModel*>(tZQAssetPool::Reference("own", tZQModel::TypeID(), *pSource, 0x01));
    ASSERT_NE(pRef, nullptr);
    ASSERT_NE(pRef->GetLOD(0), pSource->GetLOD(0));
    ASSERT_EQ(pRef->GetNumMeshes(0), 2);
    for (long m = 0; m < 2; ++m)
    {
        tZQModel::tMesh* pMesh = pRef->GetLOD(0)->GetMesh(m);
        ASSERT_NE(pMesh, nullptr);
        EXPECT_EQ(pMesh->GetParent(), pRef) << "mesh " << m << " is the reference's own copy";
        EXPECT_NE(pMesh, pSource->GetLOD(0)->GetMesh(m));
        EXPECT_EQ(pSource->GetLOD(0)->GetMesh(m)->GetParent(), pSource);
    }
    pRef->Release();
}

TEST_F(ModelTest, ColourModifierFilter)
{
    const struct
    {
        const char* pFilter;
        bool Expected;
    } cases[] = {
        {"", false},
        {"Name:tinted", true},
        {"name,TINTED", true},
        {"Group:tints", true},
        {"Name:tints", false}, // a group name under the keyword Name picks no model of that group
        {"Name:other,Group:tints", true},
        {"Group:other:Name:tinted", true},
        {"tinted", false},
        {"Name", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pFilter);
        tZQModel::SetColourModifierFilter(c.pFilter);
        if (!tZQAssetPool::SetGroup("//Tints"))
            tZQAssetPool::CreateGroup("//Tints", true);
        ASSERT_TRUE(LoadModels(TwoLODModel("Tinted", 7)));
        tZQModel* p = Model("Tinted");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((p->GetModelFlags() & 0x4000) != 0, c.Expected);
        TearDown();
        SetUp();
    }
    tZQModel::SetColourModifierFilter("");
}

// The demo's models, as the build writes them into the data root, load into the groups the game finds them in.
TEST_F(ModelTest, TheDemoModelsLoad)
{
    const struct
    {
        const char* pFile;
        const char* pGroup;
        const char* pName;
        long Meshes;
    } cases[] = {
        {"cursor", "//Cursor", "cursor", 2},
        {"curtain", "//Backgrounds/series_shared", "curtain", 1},
        {"background", "//Backgrounds", "background", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pFile);
        std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/" + c.pFile + ".ast", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        if (!tZQAssetPool::SetGroup(c.pGroup))
            tZQAssetPool::CreateGroup(c.pGroup, true);
        ASSERT_TRUE(LoadBytes(bytes, c.pFile));
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        const std::string path = std::string(c.pGroup) + "/" + c.pName;
        tZQModel* p = tZQModel::Find(path.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsValid());
        ASSERT_EQ(p->GetNumLODs(), 1);
        ASSERT_EQ(p->GetNumMeshes(0), c.Meshes);
        for (long m = 0; m < c.Meshes; ++m)
        {
            EXPECT_NE(p->GetMaterial(0, m), nullptr);
            EXPECT_GT(p->GetLOD(0)->GetMesh(m)->GetNumPoints(), 0);
        }
        ASSERT_NE(p->GetBound(), nullptr);
        EXPECT_GT(p->GetBound()->GetCullSphere().m_Radius, 1.0f);
        EXPECT_EQ(m_Reports.All(), std::vector<std::string>{});
        TearDown();
        SetUp();
    }
}

// A reload in place deletes the chunks it does not reach; a chunk that a LOD or mesh names without a record of its
// own is emptied and kept, never left for the loader to delete under the pointer.
TEST_F(ModelTest, AReloadKeepsTheChunksItsLODsName)
{
    const std::vector<uint8_t> bytes = CompileModel("model Again version=7\nlod id=1 distance=100 meshes=1,2\n"
                                                    "mesh id=1 material=m data=1,5\nbox id=1\n");
    ASSERT_TRUE(LoadBytes(bytes, "Again"));
    ASSERT_TRUE(LoadBytes(bytes, "Again2"));
    tZQModel* p = Model("Again");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetNumMeshes(0), 2);
    tZQModel::tMesh* pNamedOnly = p->GetLOD(0)->GetMesh(1);
    EXPECT_EQ(pNamedOnly, p->FindChunk(2, tZQModel::tMesh::TypeID(), false));
    EXPECT_EQ(pNamedOnly->GetNumPoints(), 0);
    EXPECT_EQ(pNamedOnly->GetMaterial(), nullptr);
    // The first data chunk takes slots 0 to 2, the next slot 3.
    tZQModel::tData* pData = p->GetLOD(0)->GetMesh(0)->GetDataChunk(3);
    EXPECT_EQ(pData, p->FindChunk(5, tZQModel::tData::TypeID(), false));
    EXPECT_EQ(pData->GetNumPoints(), 0);
}
