// The asset browser's lists: sizes and numbers as shown, sorting by name and by size, the controls (moves, key
// repeat, pages of 28, select, back, quit), the rows offered for a group, an asset and a variable asset's
// variables, the gesture options, what leaving restores, and a drawn list (a golden
// PNG of tests/fixtures/zqassetdebug that has been looked at).
#include "ZQAsset/Debug/ZQAssetDebug.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQAssetEx/ZQAssetEx.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQLight/ZQLight.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using tList = tZQAssetDebugList;

// Collects one column in the order of the linked rows. A missing text becomes an empty string, so
// that rows without a value can be compared too.
std::vector<std::string> Column(const tList& list, int32_t column)
{
    std::vector<std::string> texts;
    for (const tList::tRow* pRow = list.GetRows(); pRow != nullptr; pRow = pRow->m_pNext)
        texts.push_back(pRow->GetString(column) ? pRow->GetString(column) : "");
    return texts;
}

TEST(AssetBrowser, SizesAndNumbersAreWrittenAsShown)
{
    // The pairs straddle both changes of unit. Bytes last up to 3583, since 3584 is 3.5 x 1024. KB
    // lasts up to 524287, which is 511.999 KB and rounds to 512.00, and 524288 is exactly half a
    // MB.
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
    // Commas count from the right in threes and the sign is no digit: 999 has none, 1000 has one,
    // and -45678 keeps its minus directly before the 45.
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
    // The sizes are only texts, so sorting by size has to take the unit into account: 1.50 MB,
    // 3.00 KB, 2.00 KB, 900 B. Going by the number alone would put "900 B" first.
    const char* rows[][2] = {{"lights", "2.00 KB"}, {"default", "1.50 MB"}, {"cursor", "900 B"}, {"bank", "3.00 KB"}};
    for (const auto& r : rows)
        list.AddRow(nullptr, nullptr, nullptr, nullptr, r[0])->SetString(1, r[1]);
    // The mode is static and shared by all lists, so it is set here rather than assumed, and put
    // back to 0 at the end for the tests that expect names in order.
    tList::s_SortMode = 0;
    list.Sort(0, 1, false);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"bank", "cursor", "default", "lights"}));
    // In mode 0 the last argument turns the order round.
    list.Sort(0, 1, true);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"lights", "default", "cursor", "bank"}));
    tList::s_SortMode = 1;
    // In mode 1 the size column is named first and the name column second. The largest comes first
    // although the last argument is false.
    list.Sort(1, 0, false);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"default", "bank", "lights", "cursor"}));
    tList::s_SortMode = 0;
}

TEST(AssetBrowser, ARowWithAControlCharacterIsReported)
{
    tAssertCapture capture;
    tList list;
    // A tab is accepted in a row text, as the gesture options use it to line up their values. The
    // good row comes first, because after the bad one a report could no longer be told to be
    // missing.
    list.AddRow(nullptr, nullptr, nullptr, nullptr, "Name:\tfine");
    EXPECT_FALSE(capture.Saw("Invalid string"));
    list.AddRow(nullptr, nullptr, nullptr, nullptr, "two\nlines");
    EXPECT_TRUE(capture.Saw("Invalid string"));
}

// The time in milliseconds that the lists see while TestClock is installed. It stands still until
// a test moves it, so repeats can be checked to the millisecond.
uint32_t s_Now = 0;
uint32_t TestClock()
{
    return s_Now;
}

// Describes what is held in one frame, not what was newly pressed; the list finds presses by
// comparing with the frame before. Everything else is zero, including the analogue values, so this
// counts as a button and not as a stick.
tZQInput::tReadData Holding(uint32_t actions)
{
    tZQInput::tReadData data{};
    data.m_Pressed = actions;
    return data;
}

// Counts the calls of CountSelect, whose return value is expected to come back unchanged from
// Process.
int s_Selected = 0;
tList::RetType CountSelect(void*)
{
    ++s_Selected;
    return tList::RETTYPE_UPDATEBACK;
}

TEST(AssetBrowser, ControlsMoveRepeatSelectAndLeave)
{
    // The clock is static as well, so it is cleared at the end; otherwise later tests would run on
    // a time that stands still.
    tList::s_fnClock = TestClock;
    s_Now = 1000;
    tList list;
    char name[16];
    // 40 rows are more than one page of 28 but fewer than two, so the second page move has to be
    // cut short.
    for (int i = 0; i < 40; ++i)
    {
        std::snprintf(name, sizeof name, "row%02d", i);
        list.AddRow(nullptr, CountSelect, nullptr, nullptr, name);
    }
    auto current = [&] { return std::string(list.GetCurrentRow()->GetString(0)); };
    const tZQInput::tReadData none = Holding(0), down = Holding(tZQInput::ACTION_DOWN);

    EXPECT_EQ(list.Process(down), tList::RETTYPE_NONE);
    EXPECT_EQ(current(), "row01") << "the first press acts at once";
    // The first repeat is due after 16 x 25 = 400 ms. 399 ms must change nothing, and the one
    // added below makes it due exactly.
    s_Now += 16 * 25 - 1;
    list.Process(down);
    EXPECT_EQ(current(), "row01") << "no repeat before 16 ticks";
    s_Now += 1;
    list.Process(down);
    EXPECT_EQ(current(), "row02");
    // Once repeating, the step is 2 x 25 = 50 ms.
    s_Now += 2 * 25;
    list.Process(down);
    EXPECT_EQ(current(), "row03") << "then every 2 ticks";
    // An empty frame releases the button, so the next one counts as a new press. The clock no
    // longer moves from here on, which means every later move comes from a press and not from a
    // repeat.
    list.Process(none);
    list.Process(Holding(tZQInput::ACTION_UP));
    EXPECT_EQ(current(), "row02");

    list.Process(none);
    // From row 2 a page leads to 2 + 28 = 30. The next would lead to 58 and is held at 39, the
    // last row.
    list.Process(Holding(tZQInput::ACTION_WINGRIGHT));
    EXPECT_EQ(current(), "row30") << "28 rows down";
    list.Process(none);
    list.Process(Holding(tZQInput::ACTION_WINGRIGHT));
    EXPECT_EQ(current(), "row39") << "stops at the last row";

    list.Process(none);
    s_Selected = 0;
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_SELECT)), tList::RETTYPE_UPDATEBACK);
    EXPECT_EQ(s_Selected, 1);
    // The button is still down from the line above, so the callback must not run again.
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_SELECT)), tList::RETTYPE_NONE) << "held, not pressed again";
    list.Process(none);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_BACK)), tList::RETTYPE_BACK);
    list.Process(none);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_START)), tList::RETTYPE_QUIT);
    list.Process(none);
    EXPECT_EQ(list.Process(Holding(tZQInput::ACTION_BUTTON5)), tList::RETTYPE_QUIT);
    tList::s_fnClock = nullptr;
}

// A stick pushed part of the way moves at once, then every 5 x (1 - deflection) ticks of 25 ms; pushed all the way
// it repeats as a held button does.
TEST(AssetBrowser, AStickPartWayRepeatsTheFasterTheFurtherItIsPushed)
{
    tList::s_fnClock = TestClock;
    tList list;
    for (int i = 0; i < 40; ++i)
        list.AddRow(nullptr, nullptr, nullptr, nullptr, "row");
    const struct
    {
        float Deflection;
        uint32_t Interval; // ms until the next move after the first two
        // The times follow from 5 x (1 - deflection) x 25 ms: 0.2 gives 4 ticks or 100 ms, 0.6
        // gives 2 ticks or 50 ms, and 0.92 gives 0.4 of a tick or 10 ms. At 1.0 the button's times
        // apply, 400 ms and then 50 ms.
        uint32_t Delay;    // ms from the press to the first repeat
    } cases[] = {{0.2f, 100, 100}, {0.6f, 50, 50}, {0.92f, 10, 10}, {1.0f, 50, 400}};
    for (const auto& c : cases)
    {
        // This sets the clock back from where the previous case left it. The empty frame below
        // ends that case's push, so its timing does not carry over.
        s_Now = 5000;
        tZQInput::tReadData stick = Holding(tZQInput::ACTION_DOWN);
        stick.m_AnalogueValues[tZQInput::INDEX_DOWN] = c.Deflection;
        // The rows share one name, so the position is found by counting the rows before the
        // current one.
        auto position = [&]
        {
            int n = 0;
            for (const tList::tRow* pRow = list.GetRows(); pRow != list.GetCurrentRow(); pRow = pRow->m_pNext)
                ++n;
            return n;
        };
        list.Process(Holding(0));
        // The highlight stays where the last case left it. Four cases of three moves reach row 12
        // of 40, so the end of the list never stops a move.
        const int start = position();
        list.Process(stick);
        EXPECT_EQ(position(), start + 1) << c.Deflection << ": the first push acts at once";
        // One millisecond before it is due nothing may move, and at the due time exactly one row
        // is passed. The interval after it is checked in the same way.
        s_Now += c.Delay - 1;
        list.Process(stick);
        EXPECT_EQ(position(), start + 1) << c.Deflection;
        s_Now += 1;
        list.Process(stick);
        EXPECT_EQ(position(), start + 2) << c.Deflection;
        s_Now += c.Interval - 1;
        list.Process(stick);
        EXPECT_EQ(position(), start + 2) << c.Deflection;
        s_Now += 1;
        list.Process(stick);
        EXPECT_EQ(position(), start + 3) << c.Deflection;
    }
    tList::s_fnClock = nullptr;
}

TEST(AssetBrowser, GestureOptionsToggleWhenSelectedAndTheListIsRebuilt)
{
    // The settings are static and outlive a browser, so the test starts from known values instead
    // of what an earlier one left.
    tZQAssetDebug::s_GestureAveraging = false;
    for (bool& axis : tZQAssetDebug::s_GestureAxes)
        axis = true;
    tList main, page;
    tZQAssetDebug browser;
    browser.BuildMainList(main);
    EXPECT_EQ(Column(main, 0).back(), "Gesture Recorder");
    tZQAssetDebug::BuildGestureList(page);
    EXPECT_EQ(Column(page, 0), (std::vector<std::string>{"Begin Recording", "Options"}));

    tList options;
    tZQAssetDebug::BuildGestureOptionsList(options);
    EXPECT_EQ(Column(options, 0), (std::vector<std::string>{"Averaging Mode:\tOFF", "X Axis:\t\t\tON",
                                                            "Y Axis:\t\t\tON", "Z Axis:\t\t\tON"}));
    const tZQInput::tReadData none = Holding(0), select = Holding(tZQInput::ACTION_SELECT),
                              down = Holding(tZQInput::ACTION_DOWN);
    // Each toggle leaves the options list so that the page above builds it again with the new setting.
    EXPECT_EQ(options.Process(select), tList::RETTYPE_UPDATEBACK);
    // The highlight is still on row 0 after the toggle. Two separate presses bring it to row 2, "Y
    // Axis", which is entry 1 of s_GestureAxes because row 0 is the averaging mode.
    options.Process(none);
    options.Process(down);
    options.Process(none);
    options.Process(down);
    options.Process(none);
    EXPECT_EQ(options.Process(select), tList::RETTYPE_UPDATEBACK);
    EXPECT_TRUE(tZQAssetDebug::s_GestureAveraging);
    EXPECT_EQ(std::vector<bool>(tZQAssetDebug::s_GestureAxes, tZQAssetDebug::s_GestureAxes + 3),
              (std::vector<bool>{true, false, true}));
    // The row texts are written when the list is built, so the new settings show only after it has
    // been cleared and built again.
    options.Clear();
    tZQAssetDebug::BuildGestureOptionsList(options);
    EXPECT_EQ(Column(options, 0), (std::vector<std::string>{"Averaging Mode:\tON", "X Axis:\t\t\tON",
                                                            "Y Axis:\t\t\tOFF", "Z Axis:\t\t\tON"}));
    // A second selection switches it back.
    options.Process(none);
    // No move comes before this selection, yet it switches the averaging: after the rebuild the
    // highlight is on the first row again.
    options.Process(select);
    EXPECT_FALSE(tZQAssetDebug::s_GestureAveraging);
}

TEST(AssetBrowser, LeavingRestoresTheControllerMappingGroupOriginAndColour)
{
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(0);
    // Kept as a copy, since SetMapping below changes what the user holds.
    const tZQInput::tMappingArray before = pUser->GetMapping();
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    tZQAssetGroup* pGroup = tZQAssetPool::GetCurrentGroup();
    ASSERT_NE(pGroup, nullptr);
    // ZQ2D_GetOrigin gives a pointer, so the value is copied out; through the pointer the test
    // would compare the origin with itself.
    const tZQ2DCoord origin = *ZQ2D_GetOrigin();
    const uint32_t colour = ZQScreen_GetColour();
    {
        // Takes the state when constructed and puts it back when the block ends. All the changes
        // therefore have to happen inside this block, after this line.
        const tZQAssetDebug::tSavedState saved;
        tZQInput::tMappingArray changed = before;
        // Adding 1 modulo 16 gives a port that differs from the old one and stays within 0 to 15,
        // for example 15 becomes 0.
        changed.m_Map[0].m_Port = (before.m_Map[0].m_Port + 1) % 16;
        changed.m_Map[1].m_ID = before.m_Map[2].m_ID;
        pUser->SetMapping(changed);
        ZQ2D_SetOrigin(12.0f, 34.0f);
        ZQScreen_SetColour(0x00006000);
        tZQAssetPool::SetGroup(tZQAssetPool::CreateGroup("//SavedStateTest", true));
        // Makes sure the change took effect; if it had not, the comparisons after the block would
        // pass without anything having been restored.
        ASSERT_EQ(pUser->GetMapping().m_Map[0].m_Port, changed.m_Map[0].m_Port);
    }
    const tZQInput::tMappingArray& after = pUser->GetMapping();
    for (int32_t i = 0; i < tZQInput::NUM_INDICES; ++i)
    {
        EXPECT_EQ(after.m_Map[i].m_ID, before.m_Map[i].m_ID) << i;
        EXPECT_EQ(after.m_Map[i].m_Port, before.m_Map[i].m_Port) << i;
    }
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), pGroup);
    EXPECT_EQ(ZQ2D_GetOrigin()->X, origin.X);
    EXPECT_EQ(ZQ2D_GetOrigin()->Y, origin.Y);
    EXPECT_EQ(ZQScreen_GetColour(), colour);
    // Deleted only now, when the restored group is current again and this one is no longer in use.
    tZQAssetPool::DeleteGroup("//SavedStateTest", false);
}

// Packs four characters with the first in the highest byte: "Cnt " becomes 0x436E7420. The code
// must have at least four characters, hence the space at the end, and they must be plain ASCII,
// since a negative char would spread its sign over the higher bytes.
int32_t FourCC(const char* pCode)
{
    return static_cast<int32_t>(static_cast<uint32_t>(pCode[0]) << 24 | static_cast<uint32_t>(pCode[1]) << 16 |
                                static_cast<uint32_t>(pCode[2]) << 8 | static_cast<uint32_t>(pCode[3]));
}

// Fills the pool with a small tree for the lists to show. The tests pick the bitmaps by index: 0
// "cover" in the songs group, 1 "logo" and 2 "backdrop" in "//BrowserTest", 3 "EngineOwned" in a
// group whose assets the browser treats as the engine's.
class AssetBrowserPool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tWIIBitmap::Initialise();
        tZQAssetGroup* pRoot = tZQAssetPool::GetRoot();
        tZQAssetPool::CreateGroup("//BrowserTest/songs", true);
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("cover", 64, 64, GX_TF_RGBA8, false, nullptr, nullptr));
        // The group exists already as the parent of songs. Asking for it again makes it current,
        // so the next two bitmaps go there and not into songs.
        tZQAssetPool::CreateGroup("//BrowserTest", true);
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("logo", 128, 32, GX_TF_I8, false, nullptr, nullptr));
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("backdrop", 256, 256, GX_TF_RGB565, false, nullptr, nullptr));
        tZQAssetPool::CreateGroup("//Corvane", true);
        m_Bitmaps.push_back(tWIIBitmap::CreateBitmap("EngineOwned", 8, 8, GX_TF_I8, false, nullptr, nullptr));
        // The bitmaps are made in whichever group is current, so the root is put back before a
        // test begins.
        tZQAssetPool::SetGroup(pRoot);
        for (tWIIBitmap* p : m_Bitmaps)
            ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        // The bitmaps are released before the group that holds them is deleted.
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
        tZQAssetPool::DeleteGroup("//BrowserTest", false);
    }
    // A variable asset "settings" in "//BrowserTest" with an integer, a float, two strings (one longer than a
    // value column shows), a read-only integer and a vector.
    tZQAssetEx* CreateSettings()
    {
        using tVar = tZQVars::tVar;
        tZQAssetEx::Initialise();
        tZQAssetGroup* pRoot = tZQAssetPool::GetCurrentGroup();
        // The asset is created in the current group, so that is switched for one call and put back
        // at once. The caller owns the reference returned and has to release it; a null result
        // means that the asset or its variables could not be made.
        tZQAssetPool::SetGroup(tZQAssetPool::GetGroup("//BrowserTest"));
        tZQAssetEx* pVars = tZQAssetPool::FindOrCreate<tZQAssetEx>("settings");
        tZQAssetPool::SetGroup(pRoot);
        // The entry with TYPE_INVALID ends the list, so new variables go before it.
        const tZQVars::tVarCreationItem items[] = {
            {tVar::TYPE_INTEGER, "Count", FourCC("Cnt "), 0},
            {tVar::TYPE_FLOAT, "Speed", FourCC("Sped"), 0},
            {tVar::TYPE_STRING, "Short", FourCC("Shrt"), 0},
            {tVar::TYPE_STRING, "Long", FourCC("Long"), 0},
            {tVar::TYPE_INTEGER, "Locked", FourCC("Lock"), tZQVars::VARFLAG_READONLY},
            {tVar::TYPE_VECTOR3, "Where", FourCC("Wher"), 0},
            {tVar::TYPE_INVALID, nullptr, 0, 0},
        };
        if (pVars == nullptr || !pVars->CreateVarsFromList(items))
            return nullptr;
        pVars->SetInteger(FourCC("Cnt "), -7);
        pVars->FindVar(FourCC("Sped"))->SetFloat(pVars->GetValues(), 1.25f);
        // This text has 10 characters and is shown whole. The next has 11 and is cut to its first
        // 8 and three dots, "eleven c...".
        pVars->SetString(FourCC("Shrt"), "ten chars!");
        pVars->SetString(FourCC("Long"), "eleven char");
        return pVars;
    }
    std::vector<tWIIBitmap*> m_Bitmaps;
};

TEST_F(AssetBrowserPool, AGroupListsItsGroupsThenItsAssetsWithSizes)
{
    tList list;
    // Called with true before the list is built, so that the group's row and the call with false
    // further down speak of the same totals.
    tZQAssetPool::GetRoot()->GetTotalSize(true);
    tZQAssetDebug::BuildGroupList(list, tZQAssetPool::GetGroup("//BrowserTest"));
    // Without icons loaded every row has the same (no) icon: groups and assets sort by name together.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"backdrop", "logo", "songs"}));
    char size[32];
    // Row 0 is "backdrop", which is bitmap 2 because the rows are sorted and the bitmaps are in
    // the order they were made. Row 2 is the group "songs", whose size is the total of what it
    // holds.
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
    // Shows that the engine's list was filled at all; an empty one would also lack "Release".
    EXPECT_NE(std::find(engineRows.begin(), engineRows.end(), "Increment Reference Count"), engineRows.end());
}

// Selects the row at Index from the top by the list's own controls; returns what the selection answered.
tList::RetType SelectRow(tList& list, int Index)
{
    const tZQInput::tReadData none = Holding(0);
    for (int i = 0; i < Index; ++i)
    {
        // The empty frame before each press makes it a new one, so the number of moves does not
        // hang on the repeat timing. The highlight has to be on the first row at the start, as it
        // is in a newly built list.
        list.Process(none);
        list.Process(Holding(tZQInput::ACTION_DOWN));
    }
    list.Process(none);
    return list.Process(Holding(tZQInput::ACTION_SELECT));
}

TEST_F(AssetBrowserPool, AVariableAssetListsItsVariablesAndOffersTheirChanges)
{
    using tVar = tZQVars::tVar;
    tZQAssetEx* pVars = CreateSettings();
    ASSERT_NE(pVars, nullptr);

    tList asset, bitmap;
    tZQAssetDebug::BuildAssetList(asset, pVars);
    tZQAssetDebug::BuildAssetList(bitmap, m_Bitmaps[1]);
    const std::vector<std::string> assetRows = Column(asset, 0), bitmapRows = Column(bitmap, 0);
    EXPECT_NE(std::find(assetRows.begin(), assetRows.end(), "Browse Variables"), assetRows.end());
    EXPECT_EQ(std::find(bitmapRows.begin(), bitmapRows.end(), "Browse Variables"), bitmapRows.end());

    tList variables;
    tZQAssetDebug::BuildVariableList(variables, pVars);
    // The list notes its asset in a static pointer, which is why the test clears it after the
    // asset has been released.
    EXPECT_EQ(tZQAssetDebug::s_pAssetEx, pVars);
    // Sorted by name, not in the order in which CreateSettings made them. A float is shown with
    // three decimals, and the vector has no text in this column.
    EXPECT_EQ(Column(variables, 0), (std::vector<std::string>{"Count", "Locked", "Long", "Short", "Speed", "Where"}));
    EXPECT_EQ(Column(variables, 1), (std::vector<std::string>{"-7", "0", "eleven c...", "ten chars!", "1.250", ""}));

    // Every variable offers the breakpoint. Only the integer and the string that can be written
    // offer changes of value; the read-only integer, the float and the vector do not.
    const std::string kSet = "Set Breakpoint on Write";
    const struct
    {
        const char* pID;
        std::vector<std::string> rows;
    } offers[] = {
        {"Cnt ", {kSet, "Increment value", "Decrement value", "Set to 0", "Set to 0xffffffff"}},
        {"Shrt", {kSet, "Set to null string", "Set to 'Test String'"}},
        {"Lock", {kSet}},
        {"Sped", {kSet}},
        {"Wher", {kSet}},
    };
    for (const auto& offer : offers)
    {
        tList actions;
        tZQAssetDebug::BuildVariableActions(actions, pVars->FindVar(FourCC(offer.pID)));
        EXPECT_EQ(Column(actions, 0), offer.rows) << offer.pID;
    }

    // Each change leaves the actions list so that it is built again, showing the new state.
    tVar* pCount = pVars->FindVar(FourCC("Cnt "));
    // The steps build on each other from -7: increment gives -6, decrement -7, 0xffffffff reads as
    // -1, increment gives 0, setting to 0 keeps 0, and decrement gives -1. Changing the order
    // changes the expected values.
    const struct
    {
        int row;
        int32_t expected;
    } changes[] = {{1, -6}, {2, -7}, {4, -1}, {1, 0}, {3, 0}, {2, -1}};
    for (const auto& change : changes)
    {
        // A new list for each change puts the highlight back on the first row, from which
        // SelectRow counts.
        tList actions;
        tZQAssetDebug::BuildVariableActions(actions, pCount);
        EXPECT_EQ(SelectRow(actions, change.row), tList::RETTYPE_UPDATEBACK);
        EXPECT_EQ(pVars->GetInteger(FourCC("Cnt ")), change.expected) << "row " << change.row;
    }
    {
        tList actions;
        tZQAssetDebug::BuildVariableActions(actions, pCount);
        EXPECT_EQ(SelectRow(actions, 0), tList::RETTYPE_UPDATEBACK);
        EXPECT_NE(pCount->GetFlags() & tZQVars::VARFLAG_WRITEBREAK, 0);
        // The label is chosen when the list is built, so it turns to "Clear" only in the rebuilt
        // list. Row 0 then takes the flag away again.
        actions.Clear();
        tZQAssetDebug::BuildVariableActions(actions, pCount);
        EXPECT_EQ(Column(actions, 0)[0], "Clear Breakpoint on Write");
        SelectRow(actions, 0);
        EXPECT_EQ(pCount->GetFlags() & tZQVars::VARFLAG_WRITEBREAK, 0);
    }
    tVar* pShort = pVars->FindVar(FourCC("Shrt"));
    {
        tList actions;
        tZQAssetDebug::BuildVariableActions(actions, pShort);
        SelectRow(actions, 2);
        EXPECT_STREQ(pVars->GetString(FourCC("Shrt")), "Test String");
        actions.Clear();
        tZQAssetDebug::BuildVariableActions(actions, pShort);
        SelectRow(actions, 1);
        const char* pText = pVars->GetString(FourCC("Shrt"));
        // Either form of an empty text is accepted, a null pointer or a string of no characters.
        EXPECT_TRUE(pText == nullptr || *pText == '\0');
    }
    pVars->Release();
    // The asset has been released, so the browser must not keep pointing to it.
    tZQAssetDebug::s_pAssetEx = nullptr;
}

TEST_F(AssetBrowserPool, TheMainListAndAGroupListDraw)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        // The browser and the lists live in this inner block so that they are gone before the
        // screen is stopped.
        tZQAssetDebug browser;
        tList main;
        browser.BuildMainList(main);
        main.Draw();
        // Below the memory line and the title, whose free-memory figure depends on what the process has claimed.
        gxgolden::Compare("zqassetdebug/main", zq2dtest::Capture(0, 70, 640, 380), 640, 380);

        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        // Cleared between the pictures, so that nothing of the previous one shows in the next.
        ZQ2D_ClearRegion(&screen, 0x006000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
        tZQAssetPool::GetRoot()->GetTotalSize(true);
        tList group;
        tZQAssetDebug::BuildGroupList(group, tZQAssetPool::GetGroup("//BrowserTest"));
        group.Process(Holding(tZQInput::ACTION_UP)); // from "songs" (made first) to "logo", its preview beside the rows
        group.Draw();
        gxgolden::Compare("zqassetdebug/group", zq2dtest::Capture(0, 70, 640, 380), 640, 380);

        // A variable asset's variables with the integer's preview (its write breakpoint on) beside them.
        tZQAssetEx* pVars = CreateSettings();
        ASSERT_NE(pVars, nullptr);
        pVars->FindVar(FourCC("Cnt "))->m_Flags |= tZQVars::VARFLAG_WRITEBREAK;
        ZQ2D_ClearRegion(&screen, 0x006000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
        // Worked out again, because the variable asset has joined the tree since the last time.
        tZQAssetPool::GetRoot()->GetTotalSize(true);
        tList variables;
        tZQAssetDebug::BuildVariableList(variables, pVars);
        variables.Draw();
        gxgolden::Compare("zqassetdebug/variables", zq2dtest::Capture(0, 70, 640, 380), 640, 380);
        pVars->Release();
        tZQAssetDebug::s_pAssetEx = nullptr;
    }
    zq2dtest::StopScreen();
}
// The previews the browser draws beside a variable asset's and a light's rows: one line each, one under the other,
// in the default font on its half-transparent box (golden PNGs of tests/fixtures/zqassetdebug that have been looked
// at).
TEST_F(AssetBrowserPool, VariableAssetAndLightPreviewsDrawTheirLines)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        // Draws one preview on a cleared screen and compares the whole picture. Preview takes y by
        // reference and moves it on, so the distance covered tells whether each line made room: 13
        // lines need at least 156 units, 14 need 168.
        const auto preview = [&](tZQAsset& asset, const char* golden, int lines)
        {
            ZQ2D_ClearRegion(&screen, 0x006000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
            float x = screen.TopLeft.X + 16.0f;
            float y = screen.TopLeft.Y + 16.0f;
            const float top = y;
            asset.Preview(x, y);
            EXPECT_GE(y - top, 12.0f * static_cast<float>(lines)) << golden << ": every line moves the next one down";
            gxgolden::Compare(std::string("zqassetdebug/") + golden, zq2dtest::Capture(0, 0, 640, 480), 640, 480);
        };
        tZQAssetEx* pVars = CreateSettings();
        ASSERT_NE(pVars, nullptr);
        preview(*pVars, "preview_variables", 13);
        pVars->Release();

        // A local object that nobody releases; it ends with this block, before the screen stops.
        tZQLight light("spot");
        light.SetType(tZQLight::SPOT);
        light.SetAmbient(0.1f, 0.2f, 0.3f);
        light.SetDiffuse(1, 0.5f, 0.25f);
        light.SetPosition(1, 2, 3);
        light.SetDirection(0, 0, -1);
        light.SetLinearAttenuation(2);
        light.SetSpotCutOff(512);
        // Sets bits 0, 2 and 31, so the preview has to deal with both ends of the word.
        light.SetUserGroups(0x80000005u);
        preview(light, "preview_light", 14);
    }
    zq2dtest::StopScreen();
}

// An asset class that records the browser's closing call, with a chunk type shared by reference (linked, 7).
std::vector<std::string> s_Ended;
constexpr uint32_t TYPE_RECORDER = ZQAsset_FourCC("TREC");
constexpr int32_t CHUNK_LINKED = static_cast<int32_t>(ZQAsset_FourCC("CLNK"));

// A chunk that reads nothing, reports a fixed size of 48 and answers 7 to every request to share
// it, so that references to it are linked.
class tLinkedChunk : public tZQAsset::tChunk
{
  public:
    tLinkedChunk(int32_t id, tZQAsset& parent, const tType* pType) : tChunk(id, parent), m_pType(pType) {}
    const tType* GetType() const override { return m_pType; }
    bool Load(tZQAssetFile&, long, long) override { return true; }
    unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long) override { return 7; }
    long DoGetSize() override { return 48; }

  private:
    const tType* m_pType;
};

class tRecorderAsset : public tZQAssetReferenceable
{
  public:
    class tRecorderType : public tZQAsset::tType
    {
      public:
        // The chunk type is a member declared further down, but members are constructed before
        // this body runs, so its address can be registered here.
        tRecorderType() : tZQAsset::tType(TYPE_RECORDER, "Recorder") { RegisterChunkType(&m_Linked); }
        tZQAsset* DoCreate(const char* pName) override { return new tRecorderAsset(pName, this); }

      private:
        class tLinkedType : public tZQAsset::tChunk::tType
        {
          public:
            tLinkedType() : tType(CHUNK_LINKED, "Linked") {}
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override
            {
                return new tLinkedChunk(LocalID, rParent, this);
            }
        } m_Linked;
    };

    tRecorderAsset(const char* pName, const tType* pType) : tZQAssetReferenceable(pName), m_pType(pType) {}
    const tType* GetType() const override { return m_pType; }
    // Appends the bare name without its path, so s_Ended holds the order in which the assets were
    // told.
    void EndAssetBrowser() override { s_Ended.emplace_back(GetName()); }

  private:
    const tType* m_pType;
};

tRecorderAsset::tRecorderType& RecorderType()
{
    static tRecorderAsset::tRecorderType s_Type;
    return s_Type;
}

// Finds the asset at the path or makes it, registering the class first so that the pool knows the
// type. The tests put the current group back after using it and release what it returns.
tZQAsset* Recorder(const char* pPath)
{
    tZQAssetPool::RegisterAssetType(RecorderType());
    return tZQAssetPool::Find(pPath, TYPE_RECORDER, true);
}

TEST(AssetBrowser, LeavingTellsEveryAssetOfTheTreeSubtreesFirst)
{
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    std::vector<tZQAsset*> assets;
    // Five assets on four levels: one in the root, one in "//EndTest", one in each of its two
    // child groups, and one a level deeper.
    for (const char* pPath :
         {"//EndTest/top", "//EndTest/inner/middle", "//EndTest/inner/deep/bottom", "//EndTest/other/side", "//first"})
        assets.push_back(Recorder(pPath));
    tZQAssetPool::SetGroup(pCurrent);
    // Emptied just before the browser opens, so that only its own closing is recorded.
    s_Ended.clear();
    {
        tZQAssetDebug browser;
        EXPECT_TRUE(s_Ended.empty()) << "nothing is told while the browser is open";
    }
    // Checked first, because at() gives the size for a name that is missing, and that is no
    // position. The order of the two sibling groups is left open and not tested.
    ASSERT_EQ(s_Ended.size(), assets.size());
    auto at = [](const char* pName) { return std::find(s_Ended.begin(), s_Ended.end(), pName) - s_Ended.begin(); };
    EXPECT_LT(at("bottom"), at("middle")) << "a child group's assets before its parent's";
    EXPECT_LT(at("middle"), at("top"));
    EXPECT_LT(at("side"), at("top"));
    // With five entries the last position is 4.
    EXPECT_EQ(at("first"), static_cast<long>(s_Ended.size()) - 1) << "the root's own assets come last";
    for (tZQAsset* pAsset : assets)
        pAsset->Release();
    tZQAssetPool::DeleteGroup("//EndTest", false);
}

// An asset's chunk list with the highlighted chunk's preview: its type, flags, the reference links to the chunk it
// shares (parent), the next chunk sharing that one (sibling) and the first chunk sharing it (child), each as the
// owning asset's path and the chunk's unique ID. A row text the font cannot draw shows as invalid characters.
TEST_F(AssetBrowserPool, AChunkPreviewShowsItsReferenceLinks)
{
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    tZQAsset* pSource = Recorder("//L/src");
    tZQAsset* pFirst = Recorder("//L/one");
    tZQAsset* pSecond = Recorder("//L/two");
    tZQAssetPool::SetGroup(pCurrent);
    // 0x2A is 42, which the chunk list shows as "042".
    tZQAsset::tChunk* pShared = pSource->CreateChunk(CHUNK_LINKED, 0x2A);
    ASSERT_NE(pShared, nullptr);
    // Stays unshared, so the list of the second asset must have one row and not two.
    pSource->CreateChunk(CHUNK_LINKED, 3);
    // The order of these two calls decides the links: a new sharer is put at the head, so the
    // second asset's chunk comes first and leads on to the first asset's.
    ASSERT_TRUE(pShared->Reference(*pFirst, *pSource, 0));
    ASSERT_TRUE(pShared->Reference(*pSecond, *pSource, 0));
    tZQAsset::tChunk* pSecondsChunk = pSecond->GetFirstChunk();
    ASSERT_NE(pSecondsChunk, nullptr);
    ASSERT_EQ(pSecondsChunk->ReferenceOf(), pShared);
    ASSERT_EQ(pShared->GetReference(), pSecondsChunk) << "the newest sharer heads the list";
    ASSERT_EQ(pSecondsChunk->GetNextReference(), pFirst->GetFirstChunk());

    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x006000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
        tList list;
        tZQAssetDebug::BuildChunkList(list, pSecond);
        ASSERT_EQ(Column(list, 0), (std::vector<std::string>{"042"}));
        list.Draw();
        gxgolden::Compare("zqassetdebug/chunks", zq2dtest::Capture(0, 70, 640, 380), 640, 380);

        // A text the font cannot draw is reported, and the row shows that instead.
        ZQ2D_ClearRegion(&screen, 0x006000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
        // Has to exist before the list is drawn, since the text is reported while drawing and not
        // when the row is added.
        tAssertCapture capture;
        tList invalid;
        // The hex escape ends after 01 because the "t" that follows is no hex digit, so the text
        // holds one control character.
        invalid.AddRow(nullptr, nullptr, nullptr, nullptr, "ok")->SetString(1, "bad\x01text");
        invalid.Draw();
        EXPECT_TRUE(capture.Saw("ZQFont_CheckPlotable(pString)"));
        gxgolden::Compare("zqassetdebug/invalid", zq2dtest::Capture(0, 230, 640, 30), 640, 30);
    }
    zq2dtest::StopScreen();
    // The two sharers are released before the source, whose chunk theirs refer to.
    for (tZQAsset* pAsset : {pSecond, pFirst, pSource})
        pAsset->Release();
    tZQAssetPool::DeleteGroup("//L", false);
}
} // namespace
