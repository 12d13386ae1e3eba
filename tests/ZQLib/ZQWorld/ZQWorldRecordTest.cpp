// Container records read through the pool in either byte order, with parents and objects that load later
// (placeholders), refused records, objects that are not there, and what a record's flags do to processing.
#include "../ZQAsset/AssetTestSupport.h"
#include "WorldPoolCleanUp.h"
#include "WorldRecordText.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQWorld/ZQSplineModel.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldPortal.h"
#include "ZQWorld/ZQWorldVolumes.h"

namespace
{
// Loads small container records from asset text and checks the nodes the pool ends up with. The
// fixture registers the node and object types these records use and opens a "//World" group for
// them. Each test writes a text through tAssetFileImage, loads it into m_Block, looks the assets
// up by name and compares links, matrices, visibility, reference counts and reports. Tests that
// load the same names repeatedly release the block after each case, so that a lookup finds what
// the current text produced.
class WorldRecordTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        tZQWorldNode_List::Initialise();
        tZQWorldAPI_BoundingBox::Initialise();
        tZQWorldAPI_BoundingSphere::Initialise();
        tZQWorldAPI_BBXPortal::Initialise();
        tHvSplineModel::Initialise();
        tZQAssetPool::CreateGroup("//World", true);
        ZQCamera_Initialise(&m_Camera);
    }
    void TearDown() override
    {
        // The loaded data goes first and the group last. The pool is set back to its root group in
        // between, so that "//World" is not the current group when it is dropped.
        m_Block.Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        ReleaseContainers();
        DropAssetGroup("//World");
        tAssetTest::TearDown();
    }

    // Returns a borrowed pointer, or null if no asset of that type and name is found. Find hands
    // over a reference, which is given back at once, so the result is good only while something
    // else keeps the asset, and callers must not DecRef it.
    template <class T> T* Get(const char* pName)
    {
        T* p = static_cast<T*>(tZQAssetPool::Find(pName, T::TypeID(), false));
        if (p != nullptr)
            p->DecRef();
        return p;
    }
    tZQWorldNode_List* Node(const char* pName) { return Get<tZQWorldNode_List>(pName); }

    // Reused for every Load of a test. Tests that loop release it themselves and TearDown does so
    // once more, so a repeated Release has to be harmless.
    tZQAssetBlock m_Block;
    zqcamera m_Camera;
};

TEST_F(WorldRecordTest, RecordsInBothByteOrdersWithPlaceholders)
{
    // The child comes before its parent and its box; the little-endian set's node hangs under the big one's.
    const std::string text = "set\n" + Container("Kid", 0x11, Translated(3, 0, 0), "WLST", "Top", "WBOX", "KidBox") +
                             Container("Top", 0x00, Translated(0, 10, 0), "", "", "NULL", "") +
                             "asset WBOX KidBox\ndata f32:-1 f32:-2 f32:-3 f32:1 f32:2 f32:3\n" + "set order=little\n" +
                             Container("Leaf", 0x108, Translated(0, 0, 5), "WLST", "Kid", "WSPH", "Ball") +
                             "asset WSPH Ball\ndata f32:1 f32:2 f32:3 f32:4\n";
    tAssetFileImage file("Scene.ast", text);
    ASSERT_TRUE(tZQAssetPool::Load("Scene", &m_Block, true));
    // Naming a parent or object whose record comes later is normal and must not be reported.
    EXPECT_EQ(m_Reports.All().size(), 0u);

    tZQWorldNode_List* top = Node("Top");
    tZQWorldNode_List* kid = Node("Kid");
    tZQWorldNode_List* leaf = Node("Leaf");
    auto* box = Get<tZQWorldAPI_BoundingBox>("KidBox");
    auto* ball = Get<tZQWorldAPI_BoundingSphere>("Ball");
    ASSERT_TRUE(top && kid && leaf && box && ball);

    // Kid asked for Top before Top's record was read, so this holds only if the later record
    // filled in the very placeholder Kid was given.
    EXPECT_EQ(kid->GetParent(), top);
    EXPECT_EQ(leaf->GetParent(), kid);
    EXPECT_EQ(top->GetFirst(), kid);
    // Kid's flags 0x11 contain 0x01 and Leaf's 0x108 contain 0x08; either bit puts the child on
    // list 0 of its parent.
    EXPECT_EQ(top->GetNumChildren(0), 1) << "mask 0x01: the inherit list";
    EXPECT_EQ(kid->GetNumChildren(0), 1) << "mask 0x08: the inherit list";
    EXPECT_EQ(kid->GetFlags(), 0x11u);
    EXPECT_EQ(leaf->GetAllFlags(), 0x108u);
    EXPECT_EQ(top->GetZQWorldProcessAPI(), &CNullNodeAPI);
    EXPECT_EQ(kid->GetZQWorldProcessAPI(), static_cast<tZQWorldProcessAPI*>(box));
    EXPECT_EQ(leaf->GetZQWorldProcessAPI(), static_cast<tZQWorldProcessAPI*>(ball));

    // KidBox's six floats are the minimum corner (-1, -2, -3) followed by the maximum corner (1,
    // 2, 3).
    EXPECT_FLOAT_EQ(box->GetBoundBox().m_Min.Y, -2.0f);
    EXPECT_FLOAT_EQ(box->GetBoundBox().m_Max.Z, 3.0f);
    EXPECT_FLOAT_EQ(ball->m_Sphere.m_Centre.Z, 3.0f) << "read from byte-reversed words";
    EXPECT_FLOAT_EQ(ball->m_Sphere.m_Radius, 4.0f);

    // Kid is in its parent's space, Leaf in the world's; each writes its object's stack.
    msmatrix* k = kid->GetWorldMatrix();
    EXPECT_EQ(k, &box->m_Matrix);
    // The translation sits in the fourth column. Kid's (3, 0, 0) under Top's (0, 10, 0) gives 3 in
    // X and 10 in Y.
    EXPECT_FLOAT_EQ(k->m44[0][3], 3.0f);
    EXPECT_FLOAT_EQ(k->m44[1][3], 10.0f);
    msmatrix* l = leaf->GetWorldMatrix();
    EXPECT_EQ(l, &ball->m_Matrix);
    // Kid stands at Y 10, yet Leaf stays at its own (0, 0, 5): the parent's translation is not
    // added.
    EXPECT_FLOAT_EQ(l->m44[1][3], 0.0f);
    EXPECT_FLOAT_EQ(l->m44[2][3], 5.0f);
}

TEST_F(WorldRecordTest, RefusedRecords)
{
    struct Case
    {
        const char* what;
        std::string record;
        // Expected exactly once. The container's name appears in lower case in these reports,
        // although the record spells it "Bad".
        const char* report;
    } cases[] = {
        {"a later version", Container("Bad", 0, Translated(0, 0, 0), "", "", "NULL", "", 2),
         "World asset version number 2 unrecognised"},
        {"a record without its object",
         "asset WLST Bad version=1\ndata u32:0 " + Translated(0, 0, 0) + " u32:0 rstr:\n",
         "Container 'bad' ends before its record does"},
        {"a matrix cut short", "asset WLST Bad version=0\ndata u32:0 f32:1 f32:0\n",
         "Container 'bad' ends before its record does"},
    };
    for (const Case& k : cases)
    {
        // Two of the cases expect the same text, so a report kept from the case before would spoil
        // the count.
        m_Reports.Clear();
        tAssetFileImage file("Bad.ast",
                             "set\n" + k.record + Container("Good", 0, Translated(0, 0, 0), "", "", "NULL", ""));
        tZQAssetPool::Load("Bad", &m_Block, true);
        EXPECT_EQ(Node("Bad"), nullptr) << k.what;
        EXPECT_NE(Node("Good"), nullptr) << k.what << ": the next record still loads";
        EXPECT_EQ(m_Reports.Count(k.report), 1) << k.what;
        // Each case loads "Good" again; one left over would let the lookup pass without the record
        // having been read.
        m_Block.Release();
    }
}

TEST_F(WorldRecordTest, AnObjectThatIsNotThereGivesANullNode)
{
    struct Case
    {
        const char* type;
        const char* name;
    } cases[] = {
        {"ZZZZ", "Ghost"}, // a type nothing registered: no placeholder can be made
        {"TAST", "Plain"}, // an asset without a process interface
    };
    for (const Case& k : cases)
    {
        m_Reports.Clear();
        tAssetFileImage file("Odd.ast", "set\n" + Container("Holder", 0, Translated(1, 2, 3), "", "", k.type, k.name));
        ASSERT_TRUE(tZQAssetPool::Load("Odd", &m_Block, true)) << k.type;
        tZQWorldNode_List* holder = Node("Holder");
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->GetZQWorldProcessAPI(), &CNullNodeAPI) << k.type;
        // The object's name is reported as the record spells it.
        EXPECT_EQ(m_Reports.Count(std::string("Cannot get a Process API from ") + k.name +
                                  ", as that asset has not been loaded yet!"),
                  1)
            << k.type;
        // The null node gives a definite result, unscissored, and ProcessWorld then stores the
        // same one in the container.
        EXPECT_EQ(holder->IsVisible(ZQCULL_UNDEFINED, &m_Camera), ZQCULL_UNSCISSORED);
        holder->ProcessWorld(&m_Camera, false);
        EXPECT_EQ(holder->GetVisibility(), ZQCULL_UNSCISSORED);
        m_Block.Release();
    }
}

TEST_F(WorldRecordTest, AnObjectWhoseRecordIsRefusedStaysWhileItsContainerHoldsIt)
{
    // The door names its room before the room's record, which is refused: the room the container renders is the
    // placeholder, kept alive by the container rather than freed with the refused record.
    tAssetFileImage file("Door.ast", "set\n" + Container("Door", 0, Translated(0, 0, 0), "", "", "WPTL", "Room") +
                                         "asset WPTL Room\ndata zero:24 i32:-1\n");
    // The -1 is the portal count that gets the room's record refused.
    tZQAssetPool::Load("Door", &m_Block, true);
    EXPECT_EQ(m_Reports.Count("Portal 'room': portal count out of range"), 1);
    tZQWorldNode_List* door = Node("Door");
    ASSERT_NE(door, nullptr);
    // Find is called directly, not through Get, because the reference must still be held when the
    // count is read: one for the container and one for this lookup make 2.
    auto* room =
        static_cast<tZQWorldAPI_BBXPortal*>(tZQAssetPool::Find("Room", tZQWorldAPI_BBXPortal::TypeID(), false));
    ASSERT_NE(room, nullptr) << "still there";
    EXPECT_EQ(door->GetZQWorldProcessAPI(), static_cast<tZQWorldProcessAPI*>(room));
    EXPECT_EQ(room->GetReferenceCount(), 2) << "the container's and this test's";
    // Given back before the object is changed; otherwise the count further down would be 2 instead
    // of 1.
    room->DecRef();
    door->ProcessWorld(&m_Camera, false);
    EXPECT_NE(door->GetVisibility(), ZQCULL_UNDEFINED);
    // Given another object, the container lets the room go.
    door->SetZQWorldProcessAPI(&CNullNodeAPI, true);
    // The room may be gone by now or may still be found. Both are accepted, but if it is found,
    // the reference from this lookup must be the only one.
    room = static_cast<tZQWorldAPI_BBXPortal*>(tZQAssetPool::Find("Room", tZQWorldAPI_BBXPortal::TypeID(), false));
    if (room != nullptr)
    {
        EXPECT_EQ(room->GetReferenceCount(), 1) << "only this test's";
        room->DecRef();
    }
}

TEST_F(WorldRecordTest, ParentsThatCannotHoldTheNode)
{
    tAssetFileImage file("Odd.ast", "set\n" + Container("Self", 0, Translated(0, 0, 0), "WLST", "Self", "NULL", "") +
                                        Container("Misplaced", 0, Translated(0, 0, 0), "TAST", "Plain", "NULL", ""));
    // A bad parent does not fail the load: both nodes exist afterwards, without a parent.
    ASSERT_TRUE(tZQAssetPool::Load("Odd", &m_Block, true));
    EXPECT_EQ(m_Reports.Count("Node <self> has itself as an ancestor"), 1);
    EXPECT_EQ(Node("Self")->GetParent(), nullptr);
    EXPECT_EQ(m_Reports.Count("World node <misplaced> names <plain> as its parent, which is not a container"), 1);
    EXPECT_EQ(Node("Misplaced")->GetParent(), nullptr);
}

TEST_F(WorldRecordTest, AContainerIsNoObject)
{
    // Two containers naming each other, and one naming itself, as their object: each renders nothing.
    tAssetFileImage file("Odd.ast", "set\n" + Container("One", 0, Translated(0, 0, 0), "", "", "WLST", "Two") +
                                        Container("Two", 0, Translated(0, 0, 0), "", "", "WLST", "One") +
                                        Container("Me", 0, Translated(0, 0, 0), "", "", "WLST", "Me"));
    // The three records cover an object not yet loaded (Two, when One is read), one already loaded
    // (One, when Two is read) and the container itself.
    ASSERT_TRUE(tZQAssetPool::Load("Odd", &m_Block, true));
    for (const char* name : {"One", "Two", "Me"})
    {
        tZQWorldNode_List* node = Node(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->GetZQWorldProcessAPI(), &CNullNodeAPI) << name;
        // The refused object is not kept either, so One and Two do not hold references to each
        // other.
        EXPECT_EQ(node->GetObjectAsset(), nullptr) << name;
    }
    EXPECT_EQ(m_Reports.Count("Container <one> names the container <Two> as its object"), 1);
    EXPECT_EQ(m_Reports.Count("Container <two> names the container <One> as its object"), 1);
    EXPECT_EQ(m_Reports.Count("Container <me> names the container <Me> as its object"), 1);
}

TEST_F(WorldRecordTest, AlwaysOnScreenOverridesACullingObject)
{
    // A spline model always culls; flag 0x100 puts its container on screen all the same.
    struct Case
    {
        uint32_t flags;
        tZQCullResult result;
        // Whether the holder's child is reached when the holder is processed.
        bool childProcessed;
    } cases[] = {
        {0x000, ZQCULL_CULLED, false},
        {0x100, ZQCULL_ONSCREEN, true},
    };
    for (const Case& k : cases)
    {
        tAssetFileImage file("Spl.ast",
                             "set\n" + Container("Holder", k.flags, Translated(0, 0, 0), "", "", "SPLM", "Curves") +
                                 Container("Child", 0x02, Translated(0, 0, 0), "WLST", "Holder", "NULL", "") +
                                 "asset SPLM Curves\ndata u32:0 zero:48 u32:0\n");
        ASSERT_TRUE(tZQAssetPool::Load("Spl", &m_Block, true));
        tZQWorldNode_List* holder = Node("Holder");
        tZQWorldNode_List* child = Node("Child");
        ASSERT_TRUE(holder && child);
        holder->ProcessWorld(&m_Camera, false);
        EXPECT_EQ(holder->GetVisibility(), k.result) << k.flags;
        // A child that was not reached keeps ZQCULL_UNDEFINED. The nodes are loaded afresh for
        // each case, so no result carries over from the one before.
        EXPECT_EQ(child->GetVisibility() != ZQCULL_UNDEFINED, k.childProcessed) << k.flags;
        m_Block.Release();
    }
    // Reports are not cleared between the cases, so this covers both loads.
    EXPECT_EQ(m_Reports.All().size(), 0u);
}
} // namespace
