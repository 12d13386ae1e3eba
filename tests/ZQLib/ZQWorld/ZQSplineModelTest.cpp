// Spline models: the record and its knot chunks in either byte order, chunks that are refused, and references
// that share the knots.
#include "ZQWorld/ZQSplineModel.h"
#include "../ZQAsset/AssetTestSupport.h"

#include <vector>

namespace
{
// Runs its tests on small asset sets that are written as text, loaded from an image of a file and
// kept in a group of their own. The text builders below give every knot word a different value, so
// a wrong offset or byte order shows up as a wrong number. Get and Chunks then reach into what was
// loaded. The pointers they return stay usable while m_Block holds the set.
class SplineModelTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        tHvSplineModel::Initialise();
        tZQAssetPool::CreateGroup("//Splines", true);
    }
    void TearDown() override
    {
        // The block goes first, while the group its assets were loaded into still exists. The root
        // is made current before the group is dropped, so that the current group is not the one
        // that disappears.
        m_Block.Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//Splines");
        tAssetTest::TearDown();
    }
    // Returns a borrowed pointer, or null if there is no such asset: the reference that Find added
    // is given back at once, and the block keeps the asset.
    tHvSplineModel* Get(const char* pName)
    {
        auto* p = static_cast<tHvSplineModel*>(tZQAssetPool::Find(pName, tHvSplineModel::TypeID(), false));
        if (p != nullptr)
            p->DecRef();
        return p;
    }
    // Collects the spline chunks in the order the iterator gives them. No test relies on that
    // order matching the order in the text.
    static std::vector<tHvSplineModel::tSpline*> Chunks(tHvSplineModel* pModel)
    {
        std::vector<tHvSplineModel::tSpline*> chunks;
        tZQAssetChunkIterator<tHvSplineModel::tSpline> it(pModel, static_cast<int32_t>(ZQAsset_FourCC("SPCH")));
        for (tHvSplineModel::tSpline* c = it.GetNext(); c != nullptr; c = it.GetNext())
            chunks.push_back(c);
        return chunks;
    }

    tZQAssetBlock m_Block;
};

// Flags, position, rotation, bounds and the number of splines announced.
std::string Model(const std::string& name, int splines)
{
    // Fourteen words: flags 5, position (1, 2, 3), rotation (0.5, 0, 0), bounds from -1 to 1, then
    // the count. The count is free of how many chunks follow, which lets a test announce 5 splines
    // and supply two.
    return "asset SPLM " + name +
           "\ndata u32:0x5 f32:1 f32:2 f32:3 f32:0.5 f32:0 f32:0 f32:-1 f32:-1 f32:-1 f32:1 "
           "f32:1 f32:1 u32:" +
           std::to_string(splines) + "\n";
}

// A knot whose words count up from base, the flag word last.
std::string Knot(int base)
{
    // Knot(20) gives the floats 20 to 28 and the flag word 0xF0 + 20 = 260, ten words or 40 bytes
    // together.
    std::string s = "data";
    for (int i = 0; i < 9; ++i)
        s += " f32:" + std::to_string(base + i);
    return s + " u32:" + std::to_string(0xF0 + base) + "\n";
}

// Writes as many knots as knots says but puts announced into the header, so the two can disagree.
// The header has seven words, 28 bytes; with one knot the chunk is 68 bytes long, the figure one
// of the reports below quotes.
std::string Chunk(int id, int version, int knots, int announced)
{
    std::string s = "chunk SPCH id=" + std::to_string(id) + " version=" + std::to_string(version) +
                    "\ndata f32:-2 f32:-2 f32:-2 f32:2 f32:2 f32:2 u32:" + std::to_string(announced) + "\n";
    // The bases are 10, 20, 30, so word n of knot k, both counted from 0, holds 10 * (k + 1) + n.
    for (int k = 0; k < knots; ++k)
        s += Knot(10 * (k + 1));
    return s;
}

TEST_F(SplineModelTest, ModelsAndKnotsInBothByteOrders)
{
    // Chunk versions 0 and 1 both have to load, and a chunk without knots is valid too.
    const std::string text = "set\n" + Model("Big", 5) + Chunk(1, 0, 2, 2) + Chunk(2, 1, 0, 0) + "set order=little\n" +
                             Model("Little", 1) + Chunk(1, 1, 3, 3);
    tAssetFileImage file("Spl.ast", text);
    ASSERT_TRUE(tZQAssetPool::Load("Spl", &m_Block, true));
    for (const char* name : {"Big", "Little"})
    {
        tHvSplineModel* model = Get(name);
        ASSERT_NE(model, nullptr) << name;
        EXPECT_EQ(model->m_Flags, 5u) << name;
        // The record has three floats for a vector, so pad must come out as 0 and not as the word
        // that follows in the file.
        EXPECT_EQ((std::vector<float>{model->m_WorldPos.X, model->m_WorldPos.Z, model->m_WorldRot.X,
                                      model->m_BoundsMin.Y, model->m_BoundsMax.Z, model->m_WorldPos.pad}),
                  (std::vector<float>{1, 3, 0.5f, -1, 1, 0}))
            << name;
        // The model itself is never shown, even under an on-screen parent. Both calls get a null
        // camera and must do without one.
        EXPECT_EQ(model->IsVisible(ZQCULL_ONSCREEN, nullptr), ZQCULL_CULLED);
        EXPECT_EQ(model->Process(nullptr, ZQCULL_ONSCREEN), 0);
    }
    tHvSplineModel* big = Get("Big");
    EXPECT_EQ(big->m_NumSplines, 5u) << "what the record says, whatever follows";
    std::vector<tHvSplineModel::tSpline*> chunks = Chunks(big);
    ASSERT_EQ(chunks.size(), 2u);
    // The chunks of one asset: find each by its knot count.
    tHvSplineModel::tSpline* two = chunks[0]->m_NumKnots == 2 ? chunks[0] : chunks[1];
    tHvSplineModel::tSpline* none = chunks[0]->m_NumKnots == 2 ? chunks[1] : chunks[0];
    EXPECT_EQ(none->m_NumKnots, 0u);
    // Without knots the pointer is null, so the count has to be checked before it is followed.
    EXPECT_EQ(none->m_pKnots, nullptr);
    ASSERT_EQ(two->m_NumKnots, 2u);
    EXPECT_FLOAT_EQ(two->m_BoundsMax.Y, 2.0f);
    const tHvSplineModel::tKnot& k = two->m_pKnots[1];
    // The second knot has base 20: position 20 to 22, incoming vector 23 to 25, outgoing vector 26
    // to 28.
    EXPECT_EQ((std::vector<float>{k.m_PosX, k.m_PosZ, k.m_InVecX, k.m_OutVecZ}), (std::vector<float>{20, 22, 23, 28}));
    EXPECT_EQ(k.m_Flags, 0xF0u + 20);

    tHvSplineModel* little = Get("Little");
    EXPECT_EQ(little->m_NumSplines, 1u);
    chunks = Chunks(little);
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0]->m_NumKnots, 3u);
    EXPECT_FLOAT_EQ(chunks[0]->m_pKnots[2].m_InVecY, 34.0f) << "swapped word by word";
    EXPECT_EQ(chunks[0]->m_pKnots[2].m_Flags, 0xF0u + 30);
    // A chunk that owns its knots counts them in its size; the reference test below relies on the
    // same rule.
    EXPECT_GT(chunks[0]->DoGetSize(), static_cast<long>(3 * sizeof(tHvSplineModel::tKnot)));
    EXPECT_EQ(m_Reports.All().size(), 0u);
}

TEST_F(SplineModelTest, ChunksThatAreRefused)
{
    struct Case
    {
        const char* what;
        std::string chunk;
        // A count of -1 is stored as 4294967295. Multiplied by 40 bytes in signed 32 bits it would
        // become -40, which is less than 68, so a plain size comparison would let it through.
        const char* report;
    } cases[] = {
        {"a later chunk version", Chunk(1, 2, 1, 1), "Unknown spline chunk version number 2"},
        {"more knots than the chunk holds", Chunk(1, 0, 1, 2), "announces 2 knots, more than its 68 bytes hold"},
        {"a count that would overflow", Chunk(1, 0, 1, -1), "announces 4294967295 knots"},
        {"a header cut short", "chunk SPCH id=1\ndata f32:0 f32:0\n", "ends before its header does"},
    };
    for (const Case& k : cases)
    {
        // Earlier reports are dropped, because the count of 1 is meant for this case alone.
        m_Reports.Clear();
        tAssetFileImage file("Bad.ast", "set\n" + Model("Bad", 1) + k.chunk);
        tZQAssetPool::Load("Bad", &m_Block, true);
        EXPECT_EQ(m_Reports.Count(k.report), 1) << k.what;
        // Whatever becomes of the model, no chunk is left with knots it could not read.
        if (tHvSplineModel* bad = Get("Bad"))
        {
            for (tHvSplineModel::tSpline* c : Chunks(bad))
                EXPECT_EQ(c->m_NumKnots, 0u) << k.what;
        }
        // Empties the block for the next case, which loads another asset of the same name.
        m_Block.Release();
    }
}

TEST_F(SplineModelTest, AReferenceSharesTheKnots)
{
    tAssetFileImage file("Spl.ast", "set\n" + Model("Source", 1) + Chunk(1, 0, 2, 2) + "ref SPLM Copy from=Source\n");
    ASSERT_TRUE(tZQAssetPool::Load("Spl", &m_Block, true));
    tHvSplineModel* source = Get("Source");
    tHvSplineModel* copy = Get("Copy");
    ASSERT_TRUE(source && copy);
    EXPECT_EQ(copy->m_NumSplines, 1u);
    EXPECT_EQ(copy->m_Flags, 5u);
    EXPECT_FLOAT_EQ(copy->m_WorldPos.Y, 2.0f);
    std::vector<tHvSplineModel::tSpline*> from = Chunks(source), to = Chunks(copy);
    ASSERT_EQ(from.size(), 1u);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to[0]->m_pKnots, from[0]->m_pKnots) << "shared";
    EXPECT_EQ(to[0]->m_NumKnots, 2u);
    // Both chunks have two knots, so the difference in size can come only from who owns them.
    EXPECT_LT(to[0]->DoGetSize(), from[0]->DoGetSize()) << "the knots count once, with their owner";

    tHvSplineModel::tKnot* knots = from[0]->m_pKnots;
    // Resetting the borrowing chunk may clear its own pointer but must not free the array.
    to[0]->Reset();
    EXPECT_EQ(to[0]->m_pKnots, nullptr);
    EXPECT_EQ(from[0]->m_pKnots, knots) << "the referenced chunk keeps its knots";
    // An equal pointer would not reveal freed memory, so a value is read through it as well.
    EXPECT_FLOAT_EQ(from[0]->m_pKnots[1].m_PosX, 20.0f);
    EXPECT_EQ(m_Reports.All().size(), 0u);
}

TEST_F(SplineModelTest, ReloadingTheSharedChunkLeavesTheReferenceItsKnots)
{
    // A second set holds the source again while the copy shares its chunk's knots: whatever the reader makes of
    // the source, the copy's knots stay readable.
    const std::string source = Model("Source", 1) + Chunk(1, 0, 2, 2);
    tAssetFileImage file("Spl.ast", "set\n" + source + "ref SPLM Copy from=Source\nset\n" + Model("Source", 1) +
                                        Chunk(1, 0, 3, 3));
    // The result is left unchecked, as the test holds whether or not the reader counts the refused
    // reload as a failure.
    tZQAssetPool::Load("Spl", &m_Block, true);
    EXPECT_EQ(m_Reports.Count("Trying to reload an asset 'Source' that is being referenced"), 1);
    tHvSplineModel* copy = Get("Copy");
    ASSERT_NE(copy, nullptr);
    std::vector<tHvSplineModel::tSpline*> to = Chunks(copy);
    ASSERT_EQ(to.size(), 1u);
    // Two knots, not the three of the second source: the copy still describes the array it was
    // made from.
    ASSERT_EQ(to[0]->m_NumKnots, 2u);
    EXPECT_FLOAT_EQ(to[0]->m_pKnots[1].m_PosX, 20.0f) << "the copy's knots are still there to read";
    EXPECT_EQ(to[0]->m_pKnots[1].m_Flags, 0xF0u + 20);
}
} // namespace
