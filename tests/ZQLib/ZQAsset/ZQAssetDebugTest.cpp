// The asset browser's lists: sizes and numbers as shown, sorting by name and by size, the controls (moves, key
// repeat, pages of 28, select, back, quit), the rows offered for a group and an asset, and a drawn list (a golden
// PNG of tests/fixtures/zqassetdebug that has been looked at).
#include "ZQAsset/Debug/ZQAssetDebug.h"

#include "ZQBitmap/WIIBitmap.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using tList = tZQAssetDebugList;

std::vector<std::string> Column(const tList& list, int32_t column)
{
    std::vector<std::string> texts;
    for (const tList::tRow* pRow = list.GetRows(); pRow != nullptr; pRow = pRow->m_pNext)
        texts.push_back(pRow->GetString(column) ? pRow->GetString(column) : "");
    return texts;
}

TEST(AssetBrowser, SizesAndNumbersAreWrittenAsShown)
{
    const struct
    {
        long size;
        const char* text;
    } sizes[] = {{0, "0 B"},          {3583, "3583 B"},    {3584, "3.50 KB"}, {524287, "512.00 KB"},
                 {524288, "0.50 MB"}, {3 << 20, "3.00 MB"}};
    char text[32];
    for (const auto& c : sizes)
    {
        tList::FormatSize(text, c.size);
        EXPECT_STREQ(text, c.text) << c.size;
    }
    const struct
    {
        long value;
        const char* text;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-45678, "-45,678"}};
    for (const auto& c : numbers)
    {
        tList::FormatNumberWithCommas(text, c.value);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST(AssetBrowser, SortsByNameOrBySizeLargestFirst)
{
    tList list;
    const char* rows[][2] = {{"lights", "2.00 KB"}, {"default", "1.50 MB"}, {"cursor", "900 B"}, {"bank", "3.00 KB"}};
    for (const auto& r : rows)
        list.AddRow(nullptr, nullptr, nullptr, nullptr, r[0])->SetString(1, r[1]);
    tList::s_SortMode = 0;
    list.Sort(0, 1, false);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"bank", "cursor", "default", "lights"}));
    list.Sort(0, 1, true);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"lights", "default", "cursor", "bank"}));
    tList::s_SortMode = 1;
    list.Sort(1, 0, false);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"default", "bank", "lights", "cursor"}));
    tList::s_SortMode = 0;
}

TEST(AssetBrowser, ARowWithAControlCharacterIsReported)
{
    tAssertCapture capture;
    tList list;
    list.AddRow(nullptr, nullptr, nullptr, nullptr, "Name:\tfine");
    EXPECT_FALSE(capture.Saw("Invalid string"));
    list.AddRow(nullptr, nullptr, nullptr, nullptr, "two\nlines");
    EXPECT_TRUE(capture.Saw("Invalid string"));
}

uint32_t s_Now = 0;
uint32_t TestClock()
{
    return s_Now;
}

tZQInput::tReadData Holding(uint32_t actions)
{
    tZQInput::tReadData data{};
    data.m_Pressed = actions;
    return data;
}

int s_Selected = 0;
tList::RetType CountSelect(void*)
{
    ++s_Selected;
    return tList::RETTYPE_UPDATEBACK;
}

TEST(AssetBrowser, ControlsMoveRepeatSelectAndLeave)
{
    tList::s_fnClock = TestClock;
    s_Now = 1000;
    tList list;
    char name[16];
    for (int i = 0; i < 40; ++i)
    {
        std::snprintf(name, sizeof name, "row%02d", i);
        list.AddRow(nullptr, CountSelect, nullptr, nullptr, name);
    }
    auto current = [&] { return std::string(list.GetCurrentRow()->GetString(0)); };
    const tZQInput::tReadData none = Holding(0), down = Holding(tZQInput::ACTION_DOWN);

    EXPECT_EQ(list.Process(down), tList::RETTYPE_NONE);
    EXPECT_EQ(current(), "row01") << "the first press acts at once";
    s_Now += 16 * 25 - 1;
    list.Process(down);
    EXPECT_EQ(current(), "row01") << "no repeat before 16 ticks";
    s_Now += 1;
    list.Process(down);
    EXPECT_EQ(current(), "row02");
    s_Now += 2 * 25;
    list.Process(down);
    EXPECT_EQ(current(), "row03") << "then every 2 ticks";
    list.Process(none);
    list.Process(Holding(tZQInput::ACTION_UP));
    EXPECT_EQ(current(), "row02");

    list.Process(none);
    list.Process(Holding(tZQInput::ACTION_WINGRIGHT));
    EXPECT_EQ(current(), "row30") << "28 rows down";
    list.Process(none);
    list.Process(Holding(tZQInput::ACTION_WINGRIGHT));
    EXPECT_EQ(current(), "row39") << "stops at the last row";

    list.Process(none);
    s_Selected = 0;
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_SELECT)), tList::RETTYPE_UPDATEBACK);
    EXPECT_EQ(s_Selected, 1);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_SELECT)), tList::RETTYPE_NONE) << "held, not pressed again";
    list.Process(none);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_BACK)), tList::RETTYPE_BACK);
    list.Process(none);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_START)), tList::RETTYPE_QUIT);
    list.Process(none);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_BUTTON5)), tList::RETTYPE_QUIT);
    tList::s_fnClock = nullptr;
}

class AssetBrowserPool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tWIIBitmap::Initialise();
        tZQAssetGroup* pRoot = tZQAssetPool::GetRoot();
        tZQAssetPool::CreateGroup("//BrowserTest/songs", true);
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("cover", 64, 64, GX_TF_RGBA8, false, nullptr, nullptr));
        tZQAssetPool::CreateGroup("//BrowserTest", true);
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("logo", 128, 32, GX_TF_I8, false, nullptr, nullptr));
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("backdrop", 256, 256, GX_TF_RGB565, false, nullptr, nullptr));
        tZQAssetPool::CreateGroup("//Corvane", true);
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("EngineOwned", 8, 8, GX_TF_I8, false, nullptr, nullptr));
        tZQAssetPool::SetGroup(pRoot);
        for (tWIIBitmap* p : m_Bitmaps)
            ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
        tZQAssetPool::DeleteGroup("//BrowserTest", false);
    }
    std::vector<tWIIBitmap*> m_Bitmaps;
};

TEST_F(AssetBrowserPool, AGroupListsItsGroupsThenItsAssetsWithSizes)
{
    tList list;
    tZQAssetPool::GetRoot()->GetTotalSize(true);
    tZQAssetDebug::BuildGroupList(list, tZQAssetPool::GetGroup("//BrowserTest"));
    // Without icons loaded every row has the same (no) icon: groups and assets sort by name together.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"backdrop", "logo", "songs"}));
    char size[32];
    tList::FormatSize(size, m_Bitmaps[2]->GetSize());
    EXPECT_EQ(Column(list, 1)[0], size);
    tList::FormatSize(size, tZQAssetPool::GetGroup("//BrowserTest/songs")->GetTotalSize(false));
    EXPECT_EQ(Column(list, 1)[2], size);
}

TEST_F(AssetBrowserPool, ReleasingTheEnginesOwnAssetsIsNotOffered)
{
    tList game, engine;
    tZQAssetDebug::BuildAssetList(game, m_Bitmaps[1]);
    tZQAssetDebug::BuildAssetList(engine, m_Bitmaps[3]);
    const std::vector<std::string> gameRows = Column(game, 0), engineRows = Column(engine, 0);
    EXPECT_NE(std::find(gameRows.begin(), gameRows.end(), "Release"), gameRows.end());
    EXPECT_EQ(std::find(engineRows.begin(), engineRows.end(), "Release"), engineRows.end());
    EXPECT_NE(std::find(engineRows.begin(), engineRows.end(), "Increment Reference Count"), engineRows.end());
}

TEST_F(AssetBrowserPool, TheMainListAndAGroupListDraw)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tZQAssetDebug browser;
        tList main;
        browser.BuildMainList(main);
        main.Draw();
        // Below the memory line and the title, whose free-memory figure depends on what the process has claimed.
        gxgolden::Compare("zqassetdebug/main", zq2dtest::Capture(0, 70, 640, 380), 640, 380);

        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x006000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
        tZQAssetPool::GetRoot()->GetTotalSize(true);
        tList group;
        tZQAssetDebug::BuildGroupList(group, tZQAssetPool::GetGroup("//BrowserTest"));
        group.Process(Holding(tZQInput::ACTION_UP)); // from "songs" (made first) to "logo", its preview beside the rows
        group.Draw();
        gxgolden::Compare("zqassetdebug/group", zq2dtest::Capture(0, 70, 640, 380), 640, 380);
    }
    zq2dtest::StopScreen();
}
} // namespace
