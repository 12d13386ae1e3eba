// Culling volumes under containers against the default camera's frustum (at the origin looking along +Y, near 32,
// far 80000, at distance d the view reaches x = +-0.5523 d and z = +-0.4142 d), with and without a guard band;
// portal boxes loaded from records, their visibility and their clipping.
#include "../ZQAsset/AssetTestSupport.h"
#include "../ZQCull/CullTestSupport.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldPortal.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <cmath>

namespace
{
using culltest::kHalfH;
using culltest::kHalfW;
// Results are compared as text, so that a failed check prints a name and not a number.
constexpr auto Name = culltest::ResultName;

// Makes a 640 x 480 screen without widescreen and a default camera current. The camera is
// initialised before its location and target are written, so that the values passed in are the
// ones in place when it becomes current.
void UseCamera(zqcamera& camera, const zqvector& at, const zqvector& target)
{
    __ZQScreen = tMSScreen{};
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    MSScreenHost_SetWideScreen(false, false);
    ZQCamera_Initialise(&camera);
    camera.Location = at;
    camera.Target = target;
    ZQCamera_SetCurrent(nullptr, &camera);
}

// Guard planes twice as wide as the view, for the default camera.
void SetGuardBand(bool on)
{
    zqcullfrustum* f = ZQCull_GetScreenPlanes();
    // The planes are written whether the band is on or off; the flag decides if they count.
    f->GuardBand = on ? 1 : 0;
    const float w = 2 * kHalfW, h = 2 * kHalfH;
    // These lengths make the normals unit vectors: (1 + w * w) / (lw * lw) = 1.
    const float lw = std::sqrt(1 + w * w), lh = std::sqrt(1 + h * h);
    // The normals point out of the view and the planes pass through the origin, hence the 0 at the
    // end. This one is the left side: a point is outside when -x - w * y > 0, which at y = 100
    // means x below about -110.5, twice the view's 55.2.
    f->Planes.Normal[6] = zqvector(-1 / lw, -w / lw, 0, 0);
    f->Planes.Normal[7] = zqvector(1 / lw, -w / lw, 0, 0);
    f->Planes.Normal[8] = zqvector(0, -h / lh, 1 / lh, 0);
    f->Planes.Normal[9] = zqvector(0, -h / lh, -1 / lh, 0);
}

// Gives its tests the default camera at the origin, a group for loaded portals and a block that
// holds them. The frustum is shared by the whole program, so a test that moves the camera or turns
// on the guard band changes what later code sees; SetUp and TearDown put both back to a known
// state.
class WorldCullTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        UseCamera(m_Camera, zqvector(0, 0, 0), zqvector(0, 1, 0));
        tZQWorldAPI_BBXPortal::Initialise();
        tZQAssetPool::CreateGroup("//Cull", true);
    }
    void TearDown() override
    {
        // The guard band would otherwise stay on in the shared frustum for the next test.
        SetGuardBand(false);
        m_Block.Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//Cull");
        tAssetTest::TearDown();
    }

    // Loads one portal record, which must name its asset Room, and returns null if the load fails.
    // The pointer is borrowed: the reference from Find is given back, and the room lives until
    // m_Block is released. A test that loads twice has to release the block in between.
    tZQWorldAPI_BBXPortal* LoadPortal(const std::string& record)
    {
        tAssetFileImage file("Portal.ast", "set\n" + record);
        if (!tZQAssetPool::Load("Portal", &m_Block, true))
            return nullptr;
        auto* p =
            static_cast<tZQWorldAPI_BBXPortal*>(tZQAssetPool::Find("Room", tZQWorldAPI_BBXPortal::TypeID(), false));
        if (p != nullptr)
            p->DecRef();
        return p;
    }

    tZQAssetBlock m_Block;
    zqcamera m_Camera;
};

TEST_F(WorldCullTest, BoxesAndSpheresUnderAContainer)
{
    struct Case
    {
        const char* what;
        float x0, y0, z0, x1, y1, z1; // the box in the container's space; the sphere is the box's inner ball
        bool guard;
        // In the second case the view ends at x = 49.7 for y = 90 and at 60.8 for y = 110, so
        // corners at x = 40 are inside and those at 70 outside. The guard band ends at 99.4 for y
        // = 90, so with it the same box needs no scissoring; a box that reaches x = 200 there
        // crosses it as well. It gives no relief at the near plane.
        tZQCullResult box;
        // Spheres make no use of the guard band: the inner ball of the second box, centre (55,
        // 100, 0) and radius 5, is scissored with it and without it.
        tZQCullResult sphere;
    } cases[] = {
        {"all corners inside", -5, 95, -5, 5, 105, 5, false, ZQCULL_ONSCREEN, ZQCULL_ONSCREEN},
        {"across the right plane", 40, 90, -5, 70, 110, 5, false, ZQCULL_SCISSORED, ZQCULL_SCISSORED},
        {"across the right plane, inside the guard band", 40, 90, -5, 70, 110, 5, true, ZQCULL_UNSCISSORED,
         ZQCULL_SCISSORED},
        {"across the right guard plane", 40, 90, -80, 200, 250, 80, true, ZQCULL_SCISSORED, ZQCULL_SCISSORED},
        {"across the near plane, inside the guard band", -5, 20, -5, 5, 40, 5, true, ZQCULL_SCISSORED,
         ZQCULL_SCISSORED},
        {"wholly right of the view", 100, 90, -5, 120, 110, 5, true, ZQCULL_CULLED, ZQCULL_CULLED},
        {"behind the eye", -5, -100, -5, 5, -50, 5, false, ZQCULL_CULLED, ZQCULL_CULLED},
    };
    for (const Case& k : cases)
    {
        SetGuardBand(k.guard);
        // The container sits 10 further along the view; the volumes are placed in its space.
        tZQWorldNode_List node("holder");
        // Set before ProcessWorld, which brings this offset into the matrix the volume is tested
        // with.
        node.GetLocator().SetPosition(0, 10, 0);
        tZQWorldAPI_BoundingBox box("box");
        // Taking 10 off y cancels the container's offset: 95 is stored as 85 and tested at 95
        // again, so the table can be read in world coordinates.
        box.GetBoundBox().m_Min = zqvector(k.x0, k.y0 - 10, k.z0);
        box.GetBoundBox().m_Max = zqvector(k.x1, k.y1 - 10, k.z1);
        node.SetZQWorldProcessAPI(&box, true);
        node.ProcessWorld(&m_Camera, false);
        EXPECT_STREQ(Name(box.GetResult()), Name(k.box)) << k.what;
        EXPECT_STREQ(Name(node.GetVisibility()), Name(k.box)) << k.what;
        // Tested again with the matrix unchanged, and whatever the parent state: the same answer, kept.
        EXPECT_STREQ(Name(box.IsVisible(ZQCULL_ONSCREEN, &m_Camera)), Name(k.box)) << k.what;
        EXPECT_STREQ(Name(box.GetResult()), Name(k.box)) << k.what;

        tZQWorldAPI_BoundingSphere sphere("sphere");
        // Half of the shortest side, the largest ball that fits in the box.
        const float r = std::min({k.x1 - k.x0, k.y1 - k.y0, k.z1 - k.z0}) / 2;
        sphere.m_Sphere.m_Centre = zqvector((k.x0 + k.x1) / 2, (k.y0 + k.y1) / 2 - 10, (k.z0 + k.z1) / 2);
        sphere.m_Sphere.m_Radius = r;
        node.SetZQWorldProcessAPI(&sphere, true);
        node.ProcessWorld(&m_Camera, false);
        EXPECT_STREQ(Name(node.GetVisibility()), Name(k.sphere)) << k.what;
        // The volumes are declared after the node and so are destroyed before it. Detaching the
        // last one keeps the node from holding a pointer to a dead object.
        node.SetZQWorldProcessAPI(nullptr, true);
    }
}

TEST_F(WorldCullTest, VolumeRecordsInBothByteOrders)
{
    // The fixture registers the portal type only, so the two volume types are added here before
    // their records are read.
    tZQWorldAPI_BoundingBox::Initialise();
    tZQWorldAPI_BoundingSphere::Initialise();
    // The byte order changes between the first and the second record, and the third has two of the
    // six floats a box needs.
    tAssetFileImage file("Vol.ast", "set\nasset WBOX Big\ndata f32:-1 f32:-2 f32:-3 f32:4 f32:5 f32:6\n"
                                    "set order=little\nasset WSPH Little\ndata f32:7 f32:8 f32:9 f32:10\n"
                                    "asset WBOX Short\ndata f32:1 f32:2\n");
    // The result is not checked, because the short record is bad on purpose; the two good ones
    // must be there all the same.
    tZQAssetPool::Load("Vol", &m_Block, true);
    auto* big = static_cast<tZQWorldAPI_BoundingBox*>(tZQAssetPool::Find("Big", ZQAsset_FourCC("WBOX"), false));
    auto* little =
        static_cast<tZQWorldAPI_BoundingSphere*>(tZQAssetPool::Find("Little", ZQAsset_FourCC("WSPH"), false));
    ASSERT_TRUE(big && little);
    EXPECT_EQ((std::vector<float>{big->m_Box.m_Min.X, big->m_Box.m_Min.Y, big->m_Box.m_Min.Z, big->m_Box.m_Max.X,
                                  big->m_Box.m_Max.Y, big->m_Box.m_Max.Z}),
              (std::vector<float>{-1, -2, -3, 4, 5, 6}));
    EXPECT_EQ((std::vector<float>{little->m_Sphere.m_Centre.X, little->m_Sphere.m_Centre.Y, little->m_Sphere.m_Centre.Z,
                                  little->m_Sphere.m_Radius}),
              (std::vector<float>{7, 8, 9, 10}));
    // The comparison is exact: the type is registered with a capital X at the end.
    EXPECT_STREQ(big->GetType()->GetName(), "BoundingBoX");
    EXPECT_STREQ(little->GetType()->GetName(), "BoundingSphere");
    // The asset is itself the object a node can process. The cast matters, since a base class may
    // lie at another address within the object.
    EXPECT_EQ(big->GetProcessAPI(), static_cast<tZQWorldProcessAPI*>(big));
    // The report gives the name in lower case, although the record spells it Short.
    EXPECT_EQ(m_Reports.Count("Bounding box 'short' ends before its record does"), 1);
    // Find added a reference to each of the two, and here they are given back before TearDown
    // releases the block.
    big->DecRef();
    little->DecRef();
}

// A room from y = 200 to 300, x from -500 to 500 and z from -50 to 50, with a door in its near face (y = 200) whose
// vertices are ordered so that it faces the side where y < 200.
const std::string kRoom = "asset WPTL Room\ndata f32:-500 f32:200 f32:-50 f32:500 f32:300 f32:50 i32:1\n"
                          "data i32:4 f32:-20 f32:200 f32:-20 f32:-20 f32:200 f32:20 f32:20 f32:200 f32:20 "
                          "f32:20 f32:200 f32:-20\n";

TEST_F(WorldCullTest, PortalVisibility)
{
    tZQWorldAPI_BBXPortal* room = LoadPortal(kRoom);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->GetNumPortals(), 1);
    // The plane's value at a point is -y + 200: 200 for a camera at y = 0, which the door faces, 0
    // in the doorway itself, and -200 at y = 400 behind the room.
    EXPECT_NEAR(room->GetPortal(0).m_Plane.Normal.Y, -1.0f, 1e-6f);
    EXPECT_NEAR(room->GetPortal(0).m_Plane.D, 200.0f, 1e-4f);

    struct Case
    {
        // The text is more than a label: if it begins with "camera", the camera is inside the room
        // and the loop skips the check of the door.
        const char* what;
        zqvector at, target;
        // The parent's result as IsVisible receives it. ZQCULL_ONSCREEN spares the box its own
        // test, and ZQCULL_UNDEFINED makes it run.
        tZQCullResult handedDown;
        bool guard;
        tZQCullResult expected;
        // Tells on which side of the door's plane the camera is, not whether the door is on
        // screen. In the last case the view is turned 60 degrees to the right and reaches about 29
        // degrees to either side, so the door straight ahead along +Y is missed, yet it still
        // faces the camera. A camera exactly on the plane counts as faced.
        bool facing;
    } cases[] = {
        {"camera inside the room", {0, 250, 0}, {0, 251, 0}, ZQCULL_UNDEFINED, false, ZQCULL_SCISSORED, false},
        {"camera on the room's face", {0, 200, 50}, {0, 100, 50}, ZQCULL_UNDEFINED, false, ZQCULL_SCISSORED, false},
        {"door in view", {0, 0, 0}, {0, 1, 0}, ZQCULL_UNDEFINED, false, ZQCULL_SCISSORED, true},
        {"door in view, box not tested under an on-screen parent",
         {0, 0, 0},
         {0, 1, 0},
         ZQCULL_ONSCREEN,
         false,
         ZQCULL_ONSCREEN,
         true},
        {"the box asks for no guard band", {0, 100, 0}, {0, 101, 0}, ZQCULL_UNDEFINED, true, ZQCULL_SCISSORED, true},
        {"behind the room: the door faces away", {0, 400, 0}, {0, 0, 0}, ZQCULL_UNDEFINED, false, ZQCULL_CULLED, false},
        {"door's plane through the camera",
         {-600, 200, 0},
         {0, 200, 0},
         ZQCULL_UNDEFINED,
         false,
         ZQCULL_SCISSORED,
         true},
        {"doorway around the view, before the near plane",
         {0, 190, 0},
         {0, 191, 0},
         ZQCULL_UNDEFINED,
         false,
         ZQCULL_SCISSORED,
         true},
        {"room in view, door off screen",
         {0, 100, 0},
         {0.8660254f, 100.5f, 0},
         ZQCULL_UNDEFINED,
         false,
         ZQCULL_CULLED,
         true},
    };
    for (const Case& k : cases)
    {
        // The camera comes first, since the guard band is laid over the frustum of the camera that
        // is current.
        UseCamera(m_Camera, k.at, k.target);
        SetGuardBand(k.guard);
        EXPECT_STREQ(Name(room->IsVisible(k.handedDown, &m_Camera)), Name(k.expected)) << k.what;
        // The door is looked at only when the camera is outside the room.
        if (std::string(k.what).find("camera") != 0)
        {
            EXPECT_EQ(room->GetPortal(0).m_Visible != 0, k.facing) << k.what;
        }
    }
    // Looking away, the box is culled before the door is looked at.
    UseCamera(m_Camera, zqvector(0, 0, 0), zqvector(0, -1, 0));
    EXPECT_EQ(room->IsVisible(ZQCULL_UNDEFINED, &m_Camera), ZQCULL_CULLED);
}

TEST_F(WorldCullTest, PortalBoxUnderAMovedContainer)
{
    tZQWorldAPI_BBXPortal* room = LoadPortal(kRoom);
    ASSERT_NE(room, nullptr);
    tZQWorldNode_List node("holder");
    node.SetZQWorldProcessAPI(room, true);
    // Moved 1000 to the right: the camera at x = 1000 stands inside the room's local space.
    node.GetLocator().SetPosition(1000, 0, 0);
    UseCamera(m_Camera, zqvector(1000, 250, 0), zqvector(1000, 251, 0));
    node.ProcessWorld(&m_Camera, false);
    EXPECT_EQ(node.GetVisibility(), ZQCULL_SCISSORED);
    zqvector local(0);
    // The camera is taken into the room's space and returned in local: x = 1000 - 1000 = 0,
    // between -500 and 500.
    EXPECT_EQ(room->CameraInBox(&m_Camera.Location, local), 1u);
    EXPECT_NEAR(local.X, 0.0f, 1e-3f);
    UseCamera(m_Camera, zqvector(0, 250, 0), zqvector(0, 251, 0));
    // From x = 0 the local x is -1000, outside the box.
    EXPECT_EQ(room->CameraInBox(&m_Camera.Location, local), 0u);
    node.ProcessWorld(&m_Camera, false);
    // The room now spans x from 500 to 1500 and ends 50 ahead of the camera, where the view
    // reaches only 27.6 to the side.
    EXPECT_EQ(node.GetVisibility(), ZQCULL_CULLED) << "the moved room is off to the right";
    // The room belongs to the block and the node to this test, so the two are parted before either
    // goes away.
    node.SetZQWorldProcessAPI(nullptr, true);
}

TEST_F(WorldCullTest, ClippingAgainstFivePlanes)
{
    // The polygons below have nothing to do with this room; it is loaded because ClipNGon is
    // called on an object.
    tZQWorldAPI_BBXPortal* room = LoadPortal(kRoom);
    ASSERT_NE(room, nullptr);
    struct Case
    {
        const char* what;
        // At y = 100 the view ends at x = 55.2. The triangle with a corner at x = 100 loses that
        // corner and gains two points on the plane, so three vertices become four; the rectangle
        // swaps two corners for two new ones and stays at four.
        std::vector<zqvector> polygon;
        long left; // 0: nothing left
    } cases[] = {
        {"wholly inside", {{-1, 100, -1}, {-1, 100, 1}, {1, 100, 1}, {1, 100, -1}}, 4},
        {"wholly before the near plane: ignored", {{-1, 10, -1}, {-1, 10, 1}, {1, 10, 1}, {1, 10, -1}}, 4},
        {"across the right plane", {{0, 100, -1}, {0, 100, 1}, {100, 100, 1}, {100, 100, -1}}, 4},
        {"one corner cut off", {{0, 100, 0}, {100, 100, 0}, {0, 100, 30}}, 4},
        {"wholly right of the view", {{100, 100, -1}, {100, 100, 1}, {120, 100, 1}}, 0},
        // One vertex on the far plane, one beyond it, one inside: two are left, which is nothing.
        {"a clip that leaves two vertices", {{0, 80000, 0}, {100, 90000, 0}, {0, 100, 0}}, 0},
    };
    for (const Case& k : cases)
    {
        // The clipper works in the buffers it is given, so it gets a copy and the table keeps its
        // polygon.
        std::vector<zqvector> src(k.polygon);
        // Cutting a convex polygon by a plane can add one vertex, so five planes can add five.
        // Both buffers have room for that beyond the largest portal loaded so far.
        src.resize(static_cast<size_t>(tZQWorldAPI_BBXPortal::GetMaxPortalSize() + 6), zqvector(0));
        std::vector<zqvector> dst(src.size(), zqvector(0));
        long count = static_cast<long>(k.polygon.size());
        // The count goes in as the polygon's size and comes back as what is left, and the clipped
        // vertices are read from src afterwards. With a result of 0 neither is looked at.
        const long result = room->ClipNGon(src.data(), dst.data(), count);
        EXPECT_EQ(result, k.left != 0 ? 1 : 0) << k.what;
        if (k.left != 0)
        {
            EXPECT_EQ(count, k.left) << k.what;
            // What is left lies inside the four sides and the far plane.
            const zqcullplanes& planes = ZQCull_GetScreenPlanes()->Planes;
            // Index 4, the near plane, is left out: vertices in front of it are kept by design, as
            // the second case shows.
            for (long i = 0; i < count; ++i)
                for (int p : {0, 1, 2, 3, 5})
                {
                    const zqvector& n = planes.Normal[p];
                    // Inside means a value of at most 0, as the normals point outwards; the small
                    // margin is for rounding.
                    EXPECT_LE(n.X * src[i].X + n.Y * src[i].Y + n.Z * src[i].Z + n.pad, 1e-3f) << k.what;
                }
        }
    }
    zqvector cross(0);
    // The fraction is passed negated: -0.25 gives the point a quarter of the way from the first
    // end to the second.
    tZQWorldAPI_BBXPortal::ClipLine(cross, zqvector(0, 0, 0), zqvector(10, 20, 30), -0.25f);
    EXPECT_EQ((std::vector<float>{cross.X, cross.Y, cross.Z}), (std::vector<float>{2.5f, 5, 7.5f}));
}

TEST_F(WorldCullTest, PortalRecordsThatAreRefused)
{
    struct Case
    {
        const char* what;
        // What follows the six floats of the bounds. A vertex takes 12 bytes, so zero:36 holds
        // three of them and zero:32 breaks off in the third. The huge counts must be turned down
        // by comparing them with the record's length, before memory is sized by them.
        std::string record;
    } cases[] = {
        {"a portal of two vertices", "data i32:1 i32:2 f32:0 f32:0 f32:0 f32:1 f32:1 f32:1\n"},
        {"a negative portal count", "data i32:-1\n"},
        {"a negative vertex count", "data i32:1 i32:-3 zero:36\n"},
        {"a portal count the record cannot hold", "data i32:1000000 i32:3 zero:36\n"},
        {"a vertex count the record cannot hold", "data i32:1 i32:100000000 zero:36\n"},
        {"a record that stops in a vertex", "data i32:1 i32:3 zero:32\n"},
    };
    for (const Case& k : cases)
    {
        m_Reports.Clear();
        // Read before the load, to show that a refused record has not raised the shared maximum on
        // its way to failing.
        const long maxSize = tZQWorldAPI_BBXPortal::GetMaxPortalSize();
        EXPECT_EQ(LoadPortal("asset WPTL Room\ndata zero:24\n" + k.record), nullptr) << k.what;
        EXPECT_EQ(m_Reports.Count("Portal 'room'"), 1) << k.what;
        EXPECT_EQ(tZQWorldAPI_BBXPortal::GetMaxPortalSize(), maxSize) << k.what << ": the work areas are untouched";
        m_Block.Release();
    }
}

TEST_F(WorldCullTest, WorkAreasGrowWithTheLargestPortals)
{
    tZQWorldAPI_BBXPortal* room = LoadPortal(kRoom);
    ASSERT_NE(room, nullptr);
    // These maxima are static and keep growing with what earlier tests loaded, so the new record
    // is built from their present values and not from fixed numbers.
    const long portals = tZQWorldAPI_BBXPortal::GetMaxNumPortals();
    const long size = tZQWorldAPI_BBXPortal::GetMaxPortalSize();
    const zqvector* area = tZQWorldAPI_BBXPortal::GetClipWorkArea();
    // Three portals, the last with more vertices than any before.
    std::string record = "asset WPTL Room\ndata zero:24 i32:" + std::to_string(portals + 2) + "\n";
    // This loop writes portals + 1 triangles; with the large portal after it the record has the
    // portals + 2 it announced.
    for (long i = 0; i < portals + 1; ++i)
        record += "data i32:3 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:0 f32:1\n";
    // With a maximum of 4 so far, for example, this portal gets 7 vertices. They lie on a circle
    // of radius 1 at y = 100, a tenth of a radian apart.
    record += "data i32:" + std::to_string(size + 3);
    for (long v = 0; v < size + 3; ++v)
        record += " f32:" + std::to_string(std::cos(v * 0.1f)) + " f32:100 f32:" + std::to_string(std::sin(v * 0.1f));
    record += "\n";
    // The first room has to go before a second asset of the same name is loaded.
    m_Block.Release();
    room = LoadPortal(record);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(tZQWorldAPI_BBXPortal::GetMaxNumPortals(), portals + 2);
    EXPECT_EQ(tZQWorldAPI_BBXPortal::GetMaxPortalSize(), size + 3);
    EXPECT_NE(tZQWorldAPI_BBXPortal::GetClipWorkArea(), area) << "replaced";
    // The new buffers are used: the large portal at y = 100 is tested and seen.
    UseCamera(m_Camera, zqvector(0, 0, 0), zqvector(0, 1, 0));
    EXPECT_NE(room->IsVisible(ZQCULL_UNDEFINED, &m_Camera), ZQCULL_CULLED);
}
} // namespace
