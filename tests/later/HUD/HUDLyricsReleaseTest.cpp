// The release build's lyric highlight at a syllable whose start and end are the same time: no division by its
// length, the syllable is highlighted whole once it has started.
#include "Code/HUD/ScreenHUD.h"

#include <gtest/gtest.h>

namespace
{
TEST(HUDLyricsRelease, ASyllableWithoutLengthIsHighlightedWholeOnceStarted)
{
    tScreenHUD::LyricData d{};
    // A 400 ms syllable 60 wide on the page at 100, half sung.
    ASSERT_EQ(tScreenHUD::HighlightStep(d, 700, 500, 900, 100, 500, false, 60.0f, 1), 30);
    const struct
    {
        unsigned long now;
        long width;
    } Cases[] = {
        {1250, 61}, // at its start it has not begun: the width drawn last stands
        {1251, 80}, // then it is all there, after the 60 of the one before
        {5000, 80},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(tScreenHUD::HighlightStep(d, c.now, 1250, 1250, 100, 500, false, 20.0f, 61), c.width) << c.now;
}
} // namespace
