// Display lists whose arrays are flushed from another thread while the drawing thread calls them: the loading thread
// flushes each file's memory as it reads it while the menus draw their models every frame. No device is installed:
// the lists are decoded and kept, and nothing is drawn.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostArrays.h"
#include "Platform/OS/OSCache.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
constexpr int kVertices = 192;

// One list of triangles over kVertices indexed positions, padded with no-ops to whole 32-byte blocks.
std::vector<uint8_t> TriangleList()
{
    std::vector<uint8_t> list = {static_cast<uint8_t>(static_cast<uint32_t>(GX_TRIANGLES) | GX_VTXFMT0), 0, kVertices};
    for (int i = 0; i < kVertices; ++i)
    {
        list.push_back(0);
        list.push_back(static_cast<uint8_t>(i));
    }
    list.resize((list.size() + 31) / 32 * 32, 0);
    return list;
}

class GXDisplayList : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GXInit(nullptr, 0);
        GXHost_ForgetDisplayLists();
        for (int i = 0; i < kVertices; ++i)
            m_Positions[i] = {static_cast<float>(i), static_cast<float>(i % 7), 0.0f};
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetArray(GX_VA_POS, m_Positions.data(), sizeof(m_Positions[0]));
    }
    void TearDown() override { GXHost_ForgetDisplayLists(); }

    void Call() { GXCallDisplayList(m_List.data(), static_cast<uint32_t>(m_List.size())); }

    std::array<std::array<float, 3>, kVertices> m_Positions{};
    std::vector<uint8_t> m_List = TriangleList();
};

// A second thread flushes the lists' arrays, memory of nobody's and now and then a list's own memory, over and over,
// while the drawing thread calls two lists in turn. The written ranges must not reach the kept lists while the
// drawing thread reads them (a list dropped, or its noted ranges moved, under the reader read freed memory). Once
// the flushes are over, a list called again is run from its kept vertices, and a rewritten vertex is fetched again.
TEST_F(GXDisplayList, ArraysFlushedFromAnotherThreadWhileTheListsAreCalled)
{
    std::vector<uint8_t> other = TriangleList();
    auto callBoth = [&]
    {
        Call();
        GXCallDisplayList(other.data(), static_cast<uint32_t>(other.size()));
    };
    callBoth();
    ASSERT_EQ(GXHost_GetDisplayListStats().decoded, 2u);
    std::atomic<bool> stop{false};
    std::vector<uint8_t> elsewhere(256);
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; !stop.load(std::memory_order_relaxed) || i < 20000; ++i)
            {
                DCFlushRange(&m_Positions[i % kVertices], sizeof(m_Positions[0]));
                DCStoreRange(elsewhere.data() + i % 200, 16);
                if (i % 64 == 0)
                    DCFlushRange((i / 64) % 2 != 0 ? other.data() : m_List.data(), 32);
            }
        });
    for (int i = 0; i < 20000; ++i)
        callBoth();
    stop = true;
    writer.join();
    callBoth();
    const GXDisplayListStats settled = GXHost_GetDisplayListStats();
    EXPECT_EQ(settled.refused, 0u);
    Call();
    EXPECT_EQ(GXHost_GetDisplayListStats().decoded, settled.decoded);
    EXPECT_EQ(GXHost_GetDisplayListStats().reused, settled.reused + 1);

    const GXDisplayListStats before = GXHost_GetDisplayListStats();
    m_Positions[5][1] = 100.0f;
    DCFlushRange(&m_Positions[5], sizeof(m_Positions[5]));
    Call();
    EXPECT_EQ(GXHost_GetDisplayListStats().decoded, before.decoded);
    EXPECT_GT(GXHost_GetDisplayListStats().verticesRefetched, before.verticesRefetched);
}

// Written ranges wait for the drawing thread: the list's own memory rewritten from another thread has it decoded
// again at the next call, and more flushes than the queue keeps, folded into one range, still reach the vertices.
TEST_F(GXDisplayList, RangesWrittenElsewhereReachTheNextCall)
{
    Call();
    std::thread([&] { DCFlushRange(m_List.data(), static_cast<uint32_t>(m_List.size())); }).join();
    Call();
    EXPECT_EQ(GXHost_GetDisplayListStats().decoded, 2u);

    const GXDisplayListStats before = GXHost_GetDisplayListStats();
    std::thread(
        [&]
        {
            for (int i = 0; i < 5000; ++i)
                DCFlushRange(&m_Positions[i % kVertices], sizeof(m_Positions[0]));
        })
        .join();
    Call();
    const GXDisplayListStats after = GXHost_GetDisplayListStats();
    EXPECT_EQ(after.decoded, before.decoded) << "the list's own memory was not written";
    EXPECT_GE(after.verticesRefetched, before.verticesRefetched + kVertices);
}
// A kept list that is not called for a long while (a screen's models while a song plays) notes the ranges written
// meanwhile: however many flushes come, each between two calls of another list, what it holds stays small, and the
// rewritten vertex still reaches it when it is called again.
TEST_F(GXDisplayList, AListNotCalledHoldsFewRangesHoweverManyAreWritten)
{
    std::vector<uint8_t> other = TriangleList();
    auto callOther = [&] { GXCallDisplayList(other.data(), static_cast<uint32_t>(other.size())); };
    Call();
    std::vector<uint8_t> buffers(64 * 1024);
    for (uint32_t i = 0; i < 50000; ++i)
    {
        DCFlushRange(buffers.data() + (i * 24) % (buffers.size() - 16), 16);
        callOther();
    }
    EXPECT_LE(GXHost_GetDisplayListStats().rangesNoted, 200u);

    const GXDisplayListStats before = GXHost_GetDisplayListStats();
    m_Positions[9][0] = -3.0f;
    DCFlushRange(&m_Positions[9], sizeof(m_Positions[9]));
    Call();
    EXPECT_EQ(GXHost_GetDisplayListStats().decoded, before.decoded);
    EXPECT_GT(GXHost_GetDisplayListStats().verticesRefetched, before.verticesRefetched);
}
} // namespace
