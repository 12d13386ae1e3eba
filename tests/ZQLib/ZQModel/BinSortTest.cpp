// The render sort bins: drawing order by high key, low key and queue order, the phases of a sort, disabled bins,
// counted initialisation, refused entries, and the keys models give their meshes.
#include "ModelTestSupport.h"

#include "ZQCamera/ZQCamera.h"

#include <string>
#include <utility>
#include <vector>

namespace BinSortTests
{
// Records what it is asked to draw, as "name/high".
class tRecorder : public tZQSortBinAPI
{
  public:
    void ProcessSortBin(void* pParam, long HighOrder) override
    {
        m_Drawn.push_back(std::string(static_cast<const char*>(pParam)) + "/" + std::to_string(HighOrder));
    }
    long GetHighOrderSort(void* pParam, int16_t& rHighOrder) override
    {
        rHighOrder = static_cast<int16_t>(std::string(static_cast<const char*>(pParam)).size());
        return rHighOrder;
    }
    std::vector<std::string> m_Drawn;
};

class BinSortTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        tZQBinSort::SetSortBin(&m_Set);
        tZQBinSort::InitSort(3, 256, 2048);
    }
    void TearDown() override
    {
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
    }
    tZQBinSort m_Set;
    tRecorder m_API;
    tReports m_Reports;
};

TEST_F(BinSortTest, DrawingOrder)
{
    const struct
    {
        const char* pWhat;
        std::vector<std::pair<const char*, std::pair<long, long>>> Queued; // name, (low, high)
        std::vector<std::string> Drawn;
    } cases[] = {
        {"same keys keep the queue order", {{"A", {3, 2}}, {"B", {3, 2}}, {"C", {3, 2}}}, {"A/2", "B/2", "C/2"}},
        {"high key first, then low key",
         {{"x", {5, 0}}, {"y", {2, 1}}, {"z", {9, 0}}},
         {"x/0", "z/0", "y/1"}},
        {"the extremes of the key range", {{"top", {255, 255}}, {"bottom", {0, 0}}}, {"bottom/0", "top/255"}},
        {"a high key asked at sort time (-1)", {{"abc", {7, -1}}, {"a", {7, 2}}, {"ab", {0, -1}}},
         {"ab/2", "a/2", "abc/3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        m_API.m_Drawn.clear();
        for (const auto& q : c.Queued)
            EXPECT_TRUE(tZQBinSort::AddAPISortCall(1, &m_API, const_cast<char*>(q.first), q.second.first,
                                                   q.second.second));
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
        EXPECT_EQ(m_API.m_Drawn, c.Drawn);
        EXPECT_EQ(m_Set.GetNumMeshEntries(), 0) << "the pool is emptied by 0x02";
    }
}

TEST_F(BinSortTest, BinsAreDrawnInIndexOrder)
{
    tZQBinSort::AddAPISortCall(2, &m_API, const_cast<char*>("two"), 0, 0);
    tZQBinSort::AddAPISortCall(0, &m_API, const_cast<char*>("zero"), 9, 9);
    tZQBinSort::AddAPISortCall(1, &m_API, const_cast<char*>("one"), 0, 0);
    tZQBinSort::SortMeshList(0);
    EXPECT_EQ(m_API.m_Drawn, (std::vector<std::string>{"zero/9", "one/0", "two/0"}));
}

TEST_F(BinSortTest, Phases)
{
    char a[] = "a";
    // Clearing alone draws nothing queued since the last sort and leaves the bin unused.
    tZQBinSort::AddAPISortCall(0, &m_API, a, 1, 1);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_PHASES_GIVEN | tZQBinSort::SORT_CLEAR);
    EXPECT_TRUE(m_API.m_Drawn.empty());
    EXPECT_FALSE(m_Set.GetBin(0)->m_Used);
    // Sort without clearing draws, and a later draw-only pass draws the same again; then 0 sorts, draws, clears.
    tZQBinSort::AddAPISortCall(0, &m_API, a, 1, 1);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_PHASES_GIVEN | tZQBinSort::SORT_SORT);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_PHASES_GIVEN);
    EXPECT_EQ(m_API.m_Drawn, (std::vector<std::string>{"a/1", "a/1"}));
    tZQBinSort::SortMeshList(tZQBinSort::SORT_PHASES_GIVEN | tZQBinSort::SORT_CLEAR);
    EXPECT_EQ(m_API.m_Drawn.size(), 3u);
    tZQBinSort::SortMeshList(0);
    EXPECT_EQ(m_API.m_Drawn.size(), 3u) << "nothing left after the clear";
}

TEST_F(BinSortTest, ADisabledBinDrawsNothingButIsCleared)
{
    char a[] = "a";
    m_Set.EnableBin(0, false);
    tZQBinSort::AddAPISortCall(0, &m_API, a, 1, 1);
    tZQBinSort::SortMeshList(0);
    EXPECT_TRUE(m_API.m_Drawn.empty());
    m_Set.EnableBin(0, true);
    tZQBinSort::SortMeshList(0);
    EXPECT_TRUE(m_API.m_Drawn.empty());
}

TEST_F(BinSortTest, InitialisationIsCounted)
{
    tZQBinSort::InitSort(5, 16, 4); // other sizes: the first stay
    EXPECT_EQ(m_Set.GetNumBins(), 3);
    EXPECT_EQ(m_Set.GetBinSize(), 256);
    EXPECT_EQ(m_Set.GetMaxMeshEntries(), 2048);
    tZQBinSort::Release();
    EXPECT_TRUE(m_Set.IsInitialised());
    char a[] = "a";
    EXPECT_TRUE(tZQBinSort::AddAPISortCall(0, &m_API, a, 0, 0));
    tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    tZQBinSort set;
    tZQBinSort::SetSortBin(&set);
    EXPECT_FALSE(tZQBinSort::AddAPISortCall(0, &m_API, a, 0, 0));
    EXPECT_EQ(m_Reports.Count("has tZQBinSort::InitSort been called"), 1);
    tZQBinSort::SetSortBin(&m_Set);
}

// Entries the storage cannot hold are reported and not stored; the rest still draw.
TEST_F(BinSortTest, EntriesOutsideTheStorageAreRefused)
{
    const struct
    {
        long Bin, Low, High;
        const char* pReport;
    } cases[] = {
        {0, -1, 0, "LowSortOrder is invalid"},   {0, 256, 0, "LowSortOrder is invalid"},
        {0, 0, -2, "HighOrderSort is invalid"},  {0, 0, 256, "HighOrderSort is invalid"},
        {3, 0, 0, "Invalid BinNumber"},          {-1, 0, 0, "Invalid BinNumber"},
    };
    char bad[] = "bad";
    for (const auto& c : cases)
    {
        m_Reports.Clear();
        EXPECT_FALSE(tZQBinSort::AddAPISortCall(c.Bin, &m_API, bad, c.Low, c.High)) << c.pReport;
        EXPECT_EQ(m_Reports.Count(c.pReport), 1) << c.pReport;
    }
    EXPECT_EQ(m_Set.GetNumMeshEntries(), 0);

    std::vector<std::string> names(2049);
    for (size_t i = 0; i < names.size(); ++i)
    {
        names[i] = std::to_string(i);
        const bool bStored = tZQBinSort::AddAPISortCall(0, &m_API, names[i].data(), 0, 0);
        EXPECT_EQ(bStored, i < 2048) << i;
    }
    EXPECT_EQ(m_Reports.Count("Too many meshes to store"), 1);
    tZQBinSort::SortMeshList(0);
    ASSERT_EQ(m_API.m_Drawn.size(), 2048u);
    EXPECT_EQ(m_API.m_Drawn.back(), "2047/0");
}

// The keys a model gives its meshes, by the sort type of the mesh's bin, through the model's own queueing.
TEST_F(ModelTest, MeshSortKeys)
{
    tZQBinSort set;
    tZQBinSort::SetSortBin(&set);
    tZQBinSort::InitSort(5, 256, 2048);
    ASSERT_TRUE(LoadModels("model Keys version=7\nlod id=1 distance=1000 meshes=1,2,3\n"
                           "mesh id=1 material=mat data=1 biassort=300\nmesh id=2 material=mat data=1\n"
                           "mesh id=3 material=other data=1\nbox id=1\n"));
    tZQModel* p = Model("Keys");
    ASSERT_NE(p, nullptr);
    tZQModel::tMesh* pBiased = p->GetLOD(0)->GetMesh(0);
    tZQModel::tMesh* pPlain = p->GetLOD(0)->GetMesh(1);
    tZQModel::tMesh* pOther = p->GetLOD(0)->GetMesh(2);
    const struct
    {
        tZQModel::tMesh* pMesh;
        long Bin; // default table: 0 none, 1 material, 2 distance, 3 distance then material
        float Depth;
        long Low, High;
    } cases[] = {
        {pPlain, 0, 500.0f, 0, 0},
        {pPlain, 2, 0.0f, 254, 255},      // no bias: depth at least 1
        {pPlain, 2, 0.5f, 254, 255},
        {pPlain, 2, 300.7f, 255 - 44, 254}, // 300 = 0x12C
        {pBiased, 2, 100.0f, 255, 255},    // 100 - 300 floors at 0 with a bias
        {pBiased, 2, 556.0f, 255 - 0, 254},
        {pPlain, 3, 70000.0f, (70000 & 0xFFFF) >> 8, -1},
    };
    for (const auto& c : cases)
    {
        c.pMesh->SetSortBin(c.Bin);
        long low = -5, high = -5;
        p->GetSortKeys(c.pMesh, c.Depth, low, high);
        EXPECT_EQ(low, c.Low) << c.Bin << " at " << c.Depth;
        EXPECT_EQ(high, c.High) << c.Bin << " at " << c.Depth;
    }
    // Material bins hand out each material's index once per frame, in first-use order, until ResetSort.
    for (tZQModel::tMesh* pMesh : {pPlain, pBiased, pOther})
        pMesh->SetSortBin(1);
    long low = 0, high = 0;
    p->GetSortKeys(pOther, 0.0f, low, high);
    EXPECT_EQ(low, 0);
    p->GetSortKeys(pPlain, 0.0f, low, high);
    EXPECT_EQ(low, 1);
    p->GetSortKeys(pBiased, 0.0f, low, high);
    EXPECT_EQ(low, 1) << "the same material";
    pPlain->ResetSort();
    pOther->ResetSort();
    EXPECT_EQ(pOther->GetMaterial()->GetSortIndex(), -1);
    // A high key left open is resolved at sort time from the material.
    pPlain->SetSortBin(3);
    int16_t resolved = -1;
    EXPECT_EQ(p->GetHighOrderSort(pPlain, resolved), 0);
    EXPECT_EQ(resolved, 0);

    // Queued through Process: one entry per visible mesh with a material.
    for (tZQModel::tMesh* pMesh : {pPlain, pBiased, pOther})
        pMesh->SetSortBin(2);
    pOther->SetVisibility(false);
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    ZQCamera_UpdateMatrices(&camera);
    p->GetMatrixStack()[0].m44[1][3] = 300.0f;
    EXPECT_EQ(p->Process(&camera, ZQCULL_ONSCREEN), 1);
    EXPECT_EQ(set.GetNumMeshEntries(), 2);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    tZQBinSort::Release();
    tZQBinSort::SetSortBin(nullptr);
}

} // namespace BinSortTests
