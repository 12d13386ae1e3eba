// The heap view over a heap of its own: its drawing (a golden frame that has been looked at), its input (zoom and
// pan limits, the panel's rows and feature switches, one step per press), its block labels, and its walk under the
// heap mutex while other threads change the heap.
#include "ZODov/View/ZODovView.h"

#include "ZODovTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
tZQInput::tReadData Pressing(uint32_t actions)
{
    tZQInput::tReadData data{};
    data.m_Pressed = actions;
    return data;
}

class HeapView : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tZODovHeapView::s_ZODovDebug_Menu = 1;
        tZODovHeapView::s_Selected = 0;
    }
};

// Blocks of known sizes, one marked and one released between claimed ones; the panel shown; the zoom over the
// first blocks, close enough that all labels show in the row under the bar.
TEST_F(HeapView, DrawsBothBarsLabelsRulerAndPanel)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tTestHeap heap(1 << 14, tTestHeap::QUIET, tZODov::TOP);
        uint8_t* a = heap.Claim(600, tZODov::NORMAL, 11, "Code/Songs.cpp");
        uint8_t* b = heap.Claim(900, tZODov::NORMAL, 22, "ZQLib/Src/ZQFont/Font.cpp");
        uint8_t* c = heap.Claim(1500, tZODov::NORMAL, 33, "Code\\Menu.cpp");
        uint8_t* d = heap.Claim(700, tZODov::NORMAL, 44, "Mic.cpp");
        heap->Mark(c, true);
        heap->Release(b);
        (void)a;
        (void)d;

        tZODovHeapView view(heap.Mem());
        view.Begin();
        view.DrawOverview();
        view.SetZoom(view.GetStart() + 1700.0, 1700.0);
        view.DrawFrame();
        view.DrawPanel();
        gxgolden::Compare("zodov/heapview", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    }
    zq2dtest::StopScreen();
}

// Zoomed into 40 bytes of a block holding "A" and a line feed: the bytes show as hex with their character below,
// and (below 16 bytes) their bits.
TEST_F(HeapView, DrawsBytesAndBitsWhenZoomedIn)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tTestHeap heap(1 << 14, tTestHeap::QUIET, tZODov::TOP);
        uint8_t* a = heap.Claim(64, tZODov::NORMAL, 1, "x.cpp");
        std::memcpy(a, "A\nKaraoke", 9);
        tZODovHeapView view(heap.Mem());
        view.Begin();
        tZODovHeapView::s_ZODovDebug_Menu = 0;
        view.SetZoom(OSCachedToPhysical(a) + 6.0, 6.0);
        view.DrawFrame();
        gxgolden::Compare("zodov/heapview_bytes", zq2dtest::Capture(0, 60, 640, 140), 640, 140);
    }
    zq2dtest::StopScreen();
}

TEST_F(HeapView, ZoomAndPanStayInsideTheUsedRange)
{
    tTestHeap heap(1 << 14);
    heap.Claim(1000);
    heap.Claim(1000);
    tZODovHeapView view(heap.Mem());
    view.Begin();
    const double range = static_cast<double>(view.GetTop()) - view.GetStart();
    ASSERT_GT(range, 2000.0);

    tZQInput::tReadData idle{};
    EXPECT_TRUE(view.Input(idle));
    // The start's 1 MiB half-width is beyond the range: it becomes the range, the centre the top.
    EXPECT_DOUBLE_EQ(view.GetHalfWidth(), range);
    EXPECT_DOUBLE_EQ(view.GetCentre(), view.GetTop());

    tZQInput::tReadData zoomIn{};
    zoomIn.m_AnalogueValues[tZQInput::INDEX_WINGRIGHT] = 1.0f;
    for (int i = 0; i < 200; ++i)
        view.Input(zoomIn);
    EXPECT_DOUBLE_EQ(view.GetHalfWidth(), 2.0) << "never below 2 bytes";

    tZQInput::tReadData left{};
    left.m_AnalogueValues[tZQInput::INDEX_LEFT] = 1.0f;
    view.SetZoom(view.GetStart() + 10.0, 1000.0);
    view.Input(left);
    EXPECT_DOUBLE_EQ(view.GetCentre(), view.GetStart()) << "the centre stops at the start";
    // The analogue value scales the pan: half a push pans half as far.
    view.SetZoom(view.GetStart() + 1000.0, 500.0);
    tZQInput::tReadData half{};
    half.m_AnalogueValues[tZQInput::INDEX_RIGHT] = 0.5f;
    view.Input(half);
    EXPECT_DOUBLE_EQ(view.GetCentre(), view.GetStart() + 1000.0 + 500.0 * 0.04 * 0.5);

    g_MemJump = view.GetStart() + 77;
    view.Input(idle);
    EXPECT_DOUBLE_EQ(view.GetCentre(), view.GetStart() + 77.0);
    EXPECT_EQ(g_MemJump, 0u);
}

TEST_F(HeapView, ButtonsActOncePerPressAndThePanelRowsWrap)
{
    tTestHeap heap(1 << 14);
    heap.Claim(100);
    tZODovHeapView view(heap.Mem());
    view.Begin();
    const tZQInput::tReadData up = Pressing(tZQInput::ACTION_UP);
    const tZQInput::tReadData down = Pressing(tZQInput::ACTION_DOWN);
    const tZQInput::tReadData none = Pressing(0);

    // The press that opened the view does not count until everything has been let go.
    view.Input(up);
    EXPECT_EQ(tZODovHeapView::s_Selected, 0);
    view.Input(none);

    struct tStep
    {
        const tZQInput::tReadData* input;
        int32_t selected;
    };
    const tStep steps[] = {
        {&up, 10},               // row 0 up wraps to row 10
        {&up, 10},               // still held: no further step
        {&none, 10}, {&down, 0}, // row 10 down wraps to row 0
        {&none, 0},  {&down, 1}, {&none, 1}, {&up, 0},
    };
    for (const tStep& s : steps)
    {
        EXPECT_TRUE(view.Input(*s.input));
        EXPECT_EQ(tZODovHeapView::s_Selected, s.selected);
    }

    // STOP hides the panel, and with it hidden UP does nothing.
    view.Input(none);
    view.Input(Pressing(tZQInput::ACTION_STOP));
    EXPECT_EQ(tZODovHeapView::s_ZODovDebug_Menu, 0);
    view.Input(none);
    view.Input(up);
    EXPECT_EQ(tZODovHeapView::s_Selected, 0);

    view.Input(none);
    EXPECT_FALSE(view.Input(Pressing(tZQInput::ACTION_START))) << "START leaves";
}

TEST_F(HeapView, SelectSwitchesTheRowsFeatureForLaterClaimsOnly)
{
    tTestHeap heap(1 << 14, tTestHeap::QUIET);
    uint8_t* before = heap.Claim(100);
    tZODovHeapView view(heap.Mem());
    view.Begin();
    view.Input(Pressing(0));
    const uint32_t emptyFlags = heap.Mem().m_EmptyFlags.m_Value;
    for (int32_t row : {0, 2, 10})
    {
        SCOPED_TRACE(row);
        tZODovHeapView::s_Selected = row;
        const uint32_t flags = heap.Mem().m_Flags.m_Value;
        view.Input(Pressing(tZQInput::ACTION_SELECT));
        view.Input(Pressing(0));
        EXPECT_EQ(heap.Mem().m_Flags.m_Value, flags ^ (1u << row));
    }
    EXPECT_EQ(heap.Mem().m_EmptyFlags.m_Value, emptyFlags) << "the free blocks' word is not changed";
    // Claim numbers (row 2) were on and are now off: a block claimed now has none; the earlier one keeps its own.
    uint8_t* after = heap.Claim(100);
    EXPECT_EQ(tTestHeap::BlockOf(after)->m_Flags.GetClaimNum(), nullptr);
    EXPECT_NE(tTestHeap::BlockOf(before)->m_Flags.GetClaimNum(), nullptr);
}

TEST_F(HeapView, LabelsNameTheBlock)
{
    tTestHeap heap(1 << 14, tTestHeap::QUIET);
    uint8_t* described = heap.Claim(100, tZODov::NORMAL, 42, "Code/Main/Main.cpp");
    heap->Mark(described, true);
    uint8_t* gap = heap.Claim(100);
    heap.Claim(100);
    heap->SetDebugFeatures(0, tZODov_Flags::DESCRIPTOR | tZODov_Flags::CLAIMNUM, 0);
    uint8_t* bare = heap.Claim(100);
    heap->Release(gap);
    // The released block lies between two claimed ones: the only free block apart from the rest of the heap.
    const tZODov_Block* freeBlock = nullptr;
    for (const tZODov_Block* b = heap.Mem().m_pStart; b != heap.Mem().m_pEnd; b = b->m_pNext)
        if (b->IsEmpty() && freeBlock == nullptr && b->GetSize() < 1000)
            freeBlock = b;
    ASSERT_NE(freeBlock, nullptr);

    const tZODov_Block* block = tTestHeap::BlockOf(described);
    const std::string text = tZODovHeapView::LabelText(block);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "File  : Main.cpp\nLine  : 42\nClaim : %d\nAddr  : 0x%x\nData  : 0x%x\nSize  : %d\nData size: "
                  "%d\nMarked: Yes\n",
                  static_cast<int>(block->m_Flags.GetClaimNum()->m_ClaimNum),
                  static_cast<unsigned>(OSCachedToPhysical(block)), static_cast<unsigned>(block->m_pData.m_Physical),
                  static_cast<int>(block->GetSize()), static_cast<int>(block->GetDataSize()));
    EXPECT_EQ(text, expected);

    const std::string freeText = tZODovHeapView::LabelText(freeBlock);
    EXPECT_EQ(freeText.rfind("Addr  : 0x", 0), 0u) << freeText;
    EXPECT_NE(freeText.find("Empty\nSize  : " + std::to_string(freeBlock->GetSize()) + "\nMarked: No\n"),
              std::string::npos)
        << freeText;

    const std::string bareText = tZODovHeapView::LabelText(tTestHeap::BlockOf(bare));
    EXPECT_EQ(bareText.rfind("Addr  : 0x", 0), 0u) << "no descriptor, no claim number: " << bareText;
}

// Another thread holds the heap mutex (as a claim in progress does): the frame's walk waits for it. The frame is
// drawn on this thread, the one whose graphics context is current.
TEST_F(HeapView, AFrameWalksTheBlocksUnderTheHeapMutex)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tTestHeap heap(1 << 14);
        heap.Claim(100);
        tZODovHeapView view(heap.Mem());
        view.Begin();

        std::atomic<bool> locked{false}, released{false};
        std::thread holder(
            [&]
            {
                ZODov_LockHeapMutex();
                locked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                released = true;
                ZODov_UnlockHeapMutex();
            });
        while (!locked)
            std::this_thread::yield();
        view.DrawFrame();
        EXPECT_TRUE(released) << "the frame was drawn while another thread held the heap mutex";
        holder.join();
    }
    zq2dtest::StopScreen();
}

// Between two frames the block the view starts from is released and merged into its free neighbour: the next
// frame must not walk from it.
TEST_F(HeapView, AFrameAfterTheHeapChangedStartsFromARealBlock)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        tTestHeap heap(1 << 14);
        uint8_t* first = heap.Claim(200);
        uint8_t* second = heap.Claim(200);
        uint8_t* third = heap.Claim(200);
        heap.Claim(200);
        tZODovHeapView view(heap.Mem());
        view.Begin();
        view.SetZoom(OSCachedToPhysical(tTestHeap::BlockOf(third)) + 100.0, 100.0);
        view.DrawFrame();
        heap->Release(second);
        heap->Release(third); // merges with the free block before it
        heap->Release(first);
        view.DrawFrame();
        bool found = false;
        for (const tZODov_Block* b = heap.Mem().m_pStart; b != heap.Mem().m_pEnd; b = b->m_pNext)
            found = found || b == view.GetFirstVisible();
        EXPECT_TRUE(found) << "the view starts from a block that is no longer in the heap";
    }
    zq2dtest::StopScreen();
}
} // namespace
