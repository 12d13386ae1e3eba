// Bitmap skins: the state suffixes and the borrowing chain, animation frames over time, frame counts, data-store
// names and registered bitmap handles, and the placeholder skin.
#include "MLStyleTestSupport.h"

namespace
{
using tSkinTest = tStyleTest;
namespace S = MLStates;

// The two skins are built from partial sets of bitmaps, so the expected table spells out the
// borrowing order. Clicked takes over before normal, and disabled goes straight to normal.
TEST_F(tSkinTest, StatesWithoutABitmapBorrowAlongTheChain)
{
    tZQBitmap* pNormal = Solid("Button", 4, 4, 0xFF0000FF);
    tZQBitmap* pOver = Solid("Button_over", 4, 4, 0xFF00FF00);
    tZQBitmap* pCheckedOver = Solid("Toggle_overc", 4, 4, 0xFFFF0000);
    Solid("Toggle", 4, 4, 0xFFFFFFFF);
    tZQBitmap* pToggle = tZQBitmap::Find(Path("Toggle").c_str());
    // The pointer is wanted here only for comparison, so the reference that came with Find is
    // given back at once.
    pToggle->DecRef();

    tMLRectRender* pButton = Own(new tMLRectRender("ButtonSkin", Path("Button").c_str(), false));
    tMLRectRender* pToggleSkin = Own(new tMLRectRender("ToggleSkin", Path("Toggle").c_str(), false));
    struct Case
    {
        long state;
        tZQBitmap* button;
        tZQBitmap* toggle;
    };
    // Checked states borrow among themselves first: CLICKEDC takes the toggle's _overc bitmap,
    // while DISABLEDC skips it. Checked over does not borrow from plain over: the button has
    // Button_over, yet its OVERC falls through to the normal bitmap.
    const Case cases[] = {
        {S::NORMAL, pNormal, pToggle},        {S::OVER, pOver, pToggle},        {S::CLICKED, pOver, pToggle},
        {S::DISABLED, pNormal, pToggle},      {S::NORMALC, pNormal, pToggle},   {S::OVERC, pNormal, pCheckedOver},
        {S::CLICKEDC, pNormal, pCheckedOver}, {S::DISABLEDC, pNormal, pToggle},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(pButton->GetZQBitmap(c.state), c.button) << c.state;
        EXPECT_EQ(pToggleSkin->GetZQBitmap(c.state), c.toggle) << c.state;
    }
    // The eight states are the valid indices 0 to 7, so 8 and -1 lie just outside and must give
    // null rather than a neighbouring entry.
    EXPECT_EQ(pButton->GetZQBitmap(8), nullptr);
    EXPECT_EQ(pButton->GetZQBitmap(-1), nullptr);
    EXPECT_EQ(pButton->GetWidth(), 4);
    tMenuLib::Get().SetTexelSize(2.5f);
    // Sizes are reported in texels times the texel size: 4 * 2.5 = 10. The width of 4 above was
    // read before the size was changed.
    EXPECT_EQ(pButton->GetHeight(), 10);
}

// Frame f of a skin named Fire_001 is Fire_00(f+1), the state suffix before the number; the frame shown follows the
// clock, and jumps back to frame 0 every 65.536 s.
TEST_F(tSkinTest, FramesFollowTheClock)
{
    tZQBitmap* f1 = Solid("Fire_001", 2, 2, 0xFF000001);
    tZQBitmap* f2 = Solid("Fire_002", 2, 2, 0xFF000002);
    // There is no Fire_over_001, so the over state has a bitmap of its own in frame 1 only.
    tZQBitmap* o2 = Solid("Fire_over_002", 2, 2, 0xFF000003);
    tMLRectRender* pSkin = Own(new tMLRectRender("FireSkin", "", false));
    // The frame count has to be set before FindBitmaps, which looks up names only for the frames
    // the skin has at that moment.
    pSkin->SetFrames(2);
    pSkin->SetFPS(10);
    pSkin->FindBitmaps(Path("Fire_001").c_str());
    struct Case
    {
        uint32_t time;
        long state;
        tZQBitmap* expected;
    };
    // The frame is time * fps / 1000, modulo the frame count: 99 ms gives 0, 100 ms gives 1, and
    // 200 ms gives 2, which wraps to 0. Borrowing stays within a frame, so over at 50 ms shows f1
    // and clicked at 150 ms shows o2. The clock's wrap shows at 65536, where frame 655 would be
    // odd and give f2, but time restarts at 0 and gives f1.
    const Case cases[] = {
        {0, S::NORMAL, f1},     {99, S::NORMAL, f1},    {100, S::NORMAL, f2},   {199, S::NORMAL, f2},
        {200, S::NORMAL, f1},   {150, S::OVER, o2},     {50, S::OVER, f1},      {150, S::CLICKED, o2},
        {65535, S::NORMAL, f2}, {65536, S::NORMAL, f1}, {65636, S::NORMAL, f2},
    };
    for (const Case& c : cases)
    {
        g_MenuTestTime = c.time;
        EXPECT_EQ(pSkin->GetZQBitmap(c.state), c.expected) << c.time << " state " << c.state;
    }
    // A rate of 0 (or below) holds frame 0.
    g_MenuTestTime = 150;
    // At 150 ms a rate of 10 would show frame 1, so getting f1 here proves that the rate, not the
    // clock, holds the frame.
    pSkin->SetFPS(0);
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), f1);
    pSkin->SetFPS(-30);
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), f1);
    // A name without digits counts from _002; a name of digits only leaves an empty base.
    Solid("Glow", 2, 2, 0xFF000004);
    tZQBitmap* g2 = Solid("Glow_002", 2, 2, 0xFF000005);
    pSkin->SetFPS(10);
    pSkin->FindBitmaps(Path("Glow").c_str());
    // The clock still stands at 150 ms, so this reads frame 1, the first one whose name gets a
    // number added.
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), g2);
    pSkin->FindBitmaps("123");
    // The new search also drops what the previous one found: g2 is no longer shown although
    // nothing replaces it.
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), nullptr);
}

TEST_F(tSkinTest, FrameCountsGrowShrinkAndRefuseZero)
{
    tZQBitmap* pBitmap = Solid("Plain", 2, 2, 0xFF808080);
    // The count is taken before the skin exists, so the later differences are exactly the
    // references the skin holds.
    const int32_t base = pBitmap->GetReferenceCount();
    tMLRectRender* pSkin = Own(new tMLRectRender("PlainSkin", Path("Plain").c_str(), false));
    // Borrowed states hold references too: a single bitmap fills all eight state slots, and each
    // slot counts once.
    EXPECT_EQ(pBitmap->GetReferenceCount(), base + 8); // one per state
    ASSERT_TRUE(pSkin->SetFrames(3));
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), pBitmap); // frame 0 kept
    pSkin->FindBitmaps(Path("Plain").c_str());
    // An unchanged total also shows that the search released the eight old references before or
    // after taking new ones. Empty frames do not borrow from frame 0.
    EXPECT_EQ(pBitmap->GetReferenceCount(), base + 8); // frames 1 and 2 find nothing of their own
    for (long bad : {0L, -4L})
    {
        EXPECT_FALSE(pSkin->SetFrames(bad));
        // A refused count leaves the skin as it was, still with three frames.
        EXPECT_EQ(pSkin->GetFrames(), 3);
    }
    EXPECT_TRUE(m_Asserts.Saw("a frame count of 0 is refused"));
    g_MenuTestTime = 20; // frame 1 at 60 fps: empty
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), nullptr);
    ASSERT_TRUE(pSkin->SetFrames(1));
    // With one frame left the clock's frame 1 wraps to 0, so the bitmap is back without another
    // search: shrinking keeps the frames that remain.
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), pBitmap);
    pSkin->ReleaseBitmaps();
    EXPECT_EQ(pBitmap->GetReferenceCount(), base);
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), nullptr);
}

// A data store names the bitmap by text ({...} strips to the name inside) or by a handle of the bitmap table; a
// number that is no registered handle shows nothing rather than being taken for an address.
TEST_F(tSkinTest, DataStoreVariablesNameOrHandABitmap)
{
    tZQBitmap* pIcon = Solid("Icon", 2, 2, 0xFF112233);
    tZQBitmap* pIconOver = Solid("Icon_over", 2, 2, 0xFF445566);
    tZQBitmap* pBadge = Solid("Badge", 2, 2, 0xFF778899);
    // A state variable is found by the same suffixes as a bitmap file, here Pic_clicked beside
    // Pic. The TYPE_INVALID entry ends the list.
    const tZQVars::tVarCreationItemVariableSize items[] = {
        {tZQVars::tVar::TYPE_STRING, "Pic", MLDS_ID("Pic_"), 0, 0},
        {tZQVars::tVar::TYPE_STRING, "Pic_clicked", MLDS_ID("PicC"), 0, 0},
        {tZQVars::tVar::TYPE_INTEGER, "Hand", MLDS_ID("Hand"), 0, 0},
        {tZQVars::tVar::TYPE_INTEGERARRAY, "Film", MLDS_ID("Film"), 0, 2},
        {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tMLDS* pDS = Store("Game", items);
    const std::string icon = "{" + Path("Icon") + "}";
    pDS->SetString(MLDS_ID("Pic_"), icon.c_str());
    pDS->SetString(MLDS_ID("PicC"), Path("Badge").c_str());

    tMLRectRender* pPic = Own(new tMLRectRender("PicSkin", Path("Game/Pic").c_str(), false));
    EXPECT_EQ(pPic->GetDS(), pDS);
    EXPECT_EQ(pPic->GetZQBitmap(S::NORMAL), pIcon);
    EXPECT_EQ(pPic->GetZQBitmap(S::OVER), pIconOver);       // the over form of the named bitmap
    EXPECT_EQ(pPic->GetZQBitmap(S::DISABLED), pIcon);       // no Icon_disabled: back along the chain
    EXPECT_EQ(pPic->GetZQBitmap(S::CLICKED), pBadge);       // its own variable
    pDS->SetString(MLDS_ID("Pic_"), Path("Badge").c_str()); // read on every draw
    EXPECT_EQ(pPic->GetZQBitmap(S::NORMAL), pBadge);

    const int32_t handle = tMLBitmapTable::Register(pIcon);
    ASSERT_GT(handle, 0);
    tMLRectRender* pHand = Own(new tMLRectRender("HandSkin", Path("Game/Hand").c_str(), false));
    pDS->SetInteger(MLDS_ID("Hand"), handle);
    EXPECT_EQ(pHand->GetZQBitmap(S::NORMAL), pIcon);
    // A handle stands for one exact bitmap: Icon_over exists but is not looked for, unlike when
    // the variable holds a name.
    EXPECT_EQ(pHand->GetZQBitmap(S::OVER), pIcon);
    // The last value is a real bitmap's address cut to 32 bits; it must be looked up in the table
    // like any other number and never dereferenced.
    for (int32_t bogus : {0, -1, 999, static_cast<int32_t>(reinterpret_cast<uintptr_t>(pBadge))})
    {
        pDS->SetInteger(MLDS_ID("Hand"), bogus);
        EXPECT_EQ(pHand->GetZQBitmap(S::NORMAL), nullptr) << bogus;
    }
    tMLBitmapTable::Unregister(handle);
    pDS->SetInteger(MLDS_ID("Hand"), handle);
    // A handle kept in the store after Unregister shows nothing, even though the number was valid
    // a moment ago.
    EXPECT_EQ(pHand->GetZQBitmap(S::NORMAL), nullptr);

    // An array gives one bitmap per frame; frames beyond the array show nothing.
    const int32_t h1 = tMLBitmapTable::Register(pIcon), h2 = tMLBitmapTable::Register(pBadge);
    pDS->SetInteger(MLDS_ID("Film"), h1, 0u);
    pDS->SetInteger(MLDS_ID("Film"), h2, 1u);
    tMLRectRender* pFilm = Own(new tMLRectRender("FilmSkin", "", false));
    // One frame more than the array has elements: at 10 fps, 200 ms selects frame 2, past the last
    // index of 1.
    pFilm->SetFrames(3);
    pFilm->SetFPS(10);
    pFilm->SetNameOrDS(Path("Game/Film").c_str(), tMLRectRender::VAR_BITMAP);
    const std::pair<uint32_t, tZQBitmap*> frames[] = {{0, pIcon}, {100, pBadge}, {200, nullptr}};
    for (const auto& [time, expected] : frames)
    {
        g_MenuTestTime = time;
        EXPECT_EQ(pFilm->GetZQBitmap(S::NORMAL), expected) << time;
    }
    // Earlier messages are cleared so that the check covers this one read: running past the
    // array's end is an ordinary case and raises no report.
    m_Asserts.Clear();
    g_MenuTestTime = 200;
    pFilm->GetZQBitmap(S::NORMAL);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(tSkinTest, BitmapTableHoldsAReferenceAndRefusesWhenFull)
{
    tZQBitmap* pBitmap = Solid("Held", 2, 2, 0xFFFFFFFF);
    const int32_t base = pBitmap->GetReferenceCount();
    std::vector<int32_t> handles;
    // Registering the same bitmap again is not merged: each call uses up a slot and adds a
    // reference. Filling the table this way needs it to be empty at the start.
    for (int i = 0; i < tMLBitmapTable::MAXBITMAPS; ++i)
        handles.push_back(tMLBitmapTable::Register(pBitmap));
    EXPECT_EQ(pBitmap->GetReferenceCount(), base + tMLBitmapTable::MAXBITMAPS);
    EXPECT_EQ(tMLBitmapTable::Register(pBitmap), 0);
    EXPECT_TRUE(m_Asserts.Saw("bitmap table is full"));
    EXPECT_EQ(tMLBitmapTable::Register(nullptr), 0);
    tMLBitmapTable::Unregister(handles[10]);
    EXPECT_EQ(tMLBitmapTable::Get(handles[10]), nullptr);
    // The freed slot is handed out again under the same number, so a handle must not be used after
    // it is unregistered: it may by then name another bitmap.
    EXPECT_EQ(tMLBitmapTable::Register(pBitmap), handles[10]);
    tMLBitmapTable::Clear();
    EXPECT_EQ(pBitmap->GetReferenceCount(), base);
}

TEST_F(tSkinTest, MakeOrFindSharesSkinsAndFallsBackToThePlaceholder)
{
    Solid("Panel", 4, 2, 0xFF202020);
    tMLRectRender* pA = Own(tMLRectRender::MakeOrFind(Path("Panel").c_str(), 1, 60.0f));
    tMLRectRender* pB = Own(tMLRectRender::MakeOrFind(Path("Panel").c_str(), 1, 60.0f));
    EXPECT_EQ(pA, pB);
    EXPECT_TRUE(pA->GetAutoGenerated());
    EXPECT_NE(pA->GetZQBitmap(S::NORMAL), nullptr);
    EXPECT_EQ(pA->GetGroup(), m_pGroup); // beside its bitmap

    struct Case
    {
        const char* name;
        bool reported;
    };
    // Only a name with both a group and a bitmap part that cannot be found is reported. An empty
    // or null name, a bare name, a group alone and the placeholder's own name in either case
    // quietly give the placeholder.
    const Case cases[] = {
        {"", false},
        {nullptr, false},
        {"menus/Missing", true},
        {"Missing", false},
        {"menus/RR-NoBitmap", false},
        {"menus/rr-nobitmap", false},
        {"menus/", false},
    };
    tMLRectRender* pPlaceholder = nullptr;
    for (const Case& c : cases)
    {
        m_Asserts.Clear();
        tMLRectRender* p = Own(tMLRectRender::MakeOrFind(c.name, 1, 60.0f));
        ASSERT_NE(p, nullptr);
        // The first result becomes the yardstick, so the remaining cases prove that one shared
        // placeholder is returned and not a new skin per bad name.
        if (pPlaceholder == nullptr)
            pPlaceholder = p;
        EXPECT_EQ(p, pPlaceholder) << (c.name ? c.name : "null");
        EXPECT_EQ(p->GetZQBitmap(S::NORMAL), nullptr);
        EXPECT_EQ(m_Asserts.Saw("Could not find or create RectRender"), c.reported) << (c.name ? c.name : "null");
    }
    // A frame count below one is taken as one, with a report, rather than dividing by it later.
    m_Asserts.Clear();
    Solid("Zero", 2, 2, 0xFF000000);
    tMLRectRender* pZero = Own(tMLRectRender::MakeOrFind(Path("Zero").c_str(), 0, 60.0f));
    EXPECT_EQ(pZero->GetFrames(), 1);
    EXPECT_TRUE(m_Asserts.Saw("asks for 0 frames"));
    EXPECT_NE(pZero->GetZQBitmap(S::NORMAL), nullptr);
}

TEST_F(tSkinTest, DataStoreSkinsLiveInTheirStoresGroup)
{
    const tZQVars::tVarCreationItemVariableSize items[] = {
        {tZQVars::tVar::TYPE_STRING, "Face", MLDS_ID("Face"), 0, 0},
        {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tMLDS* pDS = Store("Players", items);
    tZQBitmap* pFace = Solid("Face1", 2, 2, 0xFF00FFFF);
    pDS->SetString(MLDS_ID("Face"), Path("Face1").c_str());
    tMLRectRender* pSkin = Own(tMLRectRender::MakeOrFind(Path("Players/Face").c_str(), 1, 60.0f));
    EXPECT_EQ(pSkin->GetZQBitmap(S::NORMAL), pFace);
    EXPECT_TRUE(pSkin->GetAutoGenerated());
    ASSERT_NE(pSkin->GetGroup(), nullptr);
    // The group is named after the store, not the one holding the bitmap, as it is for a skin made
    // from a file.
    EXPECT_STRCASEEQ(pSkin->GetGroup()->GetName(), "Players");
    // The second call must find the skin in that group. The skin is shared by variable name,
    // whatever bitmap the variable names at the time.
    EXPECT_EQ(Own(tMLRectRender::MakeOrFind(Path("Players/Face").c_str(), 1, 60.0f)), pSkin);
}
} // namespace
