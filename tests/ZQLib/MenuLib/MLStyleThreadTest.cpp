// A layout read on the loading thread redefines a style (its state sets reallocated, skins and colours replaced)
// while the main thread reads it as drawing does: every read sees a whole style.
#include "MLStyleTestSupport.h"

#include "ZQFont/ZQFont.h"

#include <atomic>
#include <thread>

namespace
{
using tStyleThreads = tStyleTest;

TEST_F(tStyleThreads, ARedefinitionOnTheLoadingThreadNeverShowsHalfAStyle)
{
    Solid("A", 4, 4, 0xFFFF0000);
    Solid("B", 8, 8, 0xFF00FF00);
    bool redefined = false;
    tMLStyle* pStyle = Own(tMLStyle::ParseXML(*tAttrs{{"Id", "Busy"}, {"Sets", "2"}}, &redefined));
    ASSERT_NE(pStyle, nullptr);
    const std::string a = Path("A"), b = Path("B");
    tZQAssetGroup* pGroup = m_pGroup;
    std::atomic<bool> done{false};
    std::thread loader(
        [&]()
        {
            tZQAssetPool::SetGroup(pGroup);
            for (int i = 0; i < 200; ++i)
            {
                const std::string sets = std::to_string(1 + i % 4);
                const std::string colour = std::to_string(i % 256);
                tMLStyle* p = tMLStyle::ParseXML(
                    *tAttrs{{"Id", "Busy"}, {"Sets", sets.c_str()}, {"Image", (i & 1) ? a.c_str() : b.c_str()}},
                    &redefined);
                p->ParseXMLState(*tAttrs{{"BGColour", colour.c_str()}, {"FontSize", "1"}}, false);
                p->DecRef();
            }
            done = true;
        });
    long reads = 0;
    while (!done || reads == 0)
        for (long set = 0; set < 5; ++set)
            for (long state = 0; state < MLStates::NUMSTATES; ++state)
            {
                // Each record holds a colour of the state tag (one value in every channel) or a set's default.
                const uint32_t c = pStyle->GetBGColour(state, set, 0.0f, 0xFFFFFFFF, false);
                const uint32_t r = c >> 24;
                EXPECT_TRUE(c == ((r << 24) | (r << 16) | (r << 8) | r) || c == 0xFFFF00FF) << std::hex << c;
                const long sets = pStyle->GetNumSets();
                EXPECT_TRUE(sets >= 1 && sets <= 4) << sets;
                (void)pStyle->GetZQFontStyle(state, set, 0xFFFFFFFF, 0.25f)->FGColour;
                if (tMLRectRender* pSkin = pStyle->GetImage(tMLStyle::IMAGE_MAIN, 0))
                    (void)pSkin->GetZQBitmap(state);
                ++reads;
            }
    loader.join();
    EXPECT_GT(reads, 0);
}
} // namespace
