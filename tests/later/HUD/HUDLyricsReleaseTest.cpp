// The release build's lyric wipe at a syllable whose start and end are the same time: no division by its length,
// the syllable is highlighted whole once it has started.
#include "Code/HUD/ScreenHUD.h"

#include <gtest/gtest.h>

namespace
{
TEST(HUDLyricsRelease, ASyllableWithoutLengthIsHighlightedWholeOnceStarted)
{
    tScreenHUD::LyricData d{};
    // After the count-in, a 400 ms syllable 60 wide on the page at 100, half sung.
    ASSERT_EQ(tScreenHUD::WipeStep(d, 600, 500, 900, 100, 60.0f, true, 1), 1);
    ASSERT_EQ(tScreenHUD::WipeStep(d, 700, 500, 900, 100, 60.0f, false, 1), 31);
    const struct
    {
        unsigned long now;
        long width;
    } Cases[] = {
        {1250, 61},  // at its start it has not begun: the width stands at the end of the one before
        {1251, 81},  // then it is all there
        {5000, 81},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(tScreenHUD::WipeStep(d, c.now, 1250, 1250, 100, 20.0f, false, 61), c.width) << c.now;
}
} // namespace
