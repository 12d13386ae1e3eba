// The menu backgrounds: the curtain's 500 ms close and open around a change of series, the globe series switching
// at once, the pause holding the fade, and an unknown series settling back on the default one.
#include "Code/Main/Background.h"
#include "MenuLib/MenuLib.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

namespace
{
class BackgroundTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::CreateGroup("//MenuLib/Main", true);
        m_pHome = MakeScreen("background_home");
        m_pGlobe = MakeScreen("background_globe");
        m_pShared = MakeScreen("series_shared");
        tZQAssetPool::SetGroup(m_pGroup);
        m_pMenu = MakeScreen("menu");
        tMenuLib::Get().InsertScreen(m_pMenu, 0, false);
        // The first screen's set-up: the manager, the home background, the shared series screen above it.
        tBackgroundManager::CreateBackgroundManager();
        Manager()->SetBackground("background_home");
        tMenuLib::Get().InsertScreen(m_pShared, 1, false);
    }
    void TearDown() override
    {
        tBackgroundManager::DestroyBackgroundManager();
        // The screens go with the fixture's own; the group holds the menu library's styles too, so it stays.
        tMenuLibTest::TearDown();
    }
    static tBackgroundManager* Manager() { return tBackgroundManager::GetBackgroundManager(); }
    static tMLScreen* Stack(long i) { return tMenuLib::Get().GetScreen(i); }
    static float Weight(long i) { return tBackgroundManager::GetMorphWeights()[i]; }

    tMLScreen* m_pHome = nullptr;
    tMLScreen* m_pGlobe = nullptr;
    tMLScreen* m_pShared = nullptr;
    tMLScreen* m_pMenu = nullptr;
};

TEST_F(BackgroundTest, TheFirstScreensSetUpPutsTheHomeBackgroundUnderTheSharedScreen)
{
    EXPECT_EQ(Manager()->GetBackground(), m_pHome);
    EXPECT_EQ(Stack(0), m_pHome);
    EXPECT_EQ(Stack(1), m_pShared);
    EXPECT_EQ(Stack(2), m_pMenu);
    // The shown series asked again, with the curtain open, changes nothing.
    Manager()->SetBackgroundForSeries(6);
    Manager()->Poll(17);
    EXPECT_EQ(Manager()->GetFade(), 0.0f);
    EXPECT_EQ(Weight(0), 1.0f);
    EXPECT_EQ(tMenuLib::Get().GetNumScreens(), 3);
}

TEST_F(BackgroundTest, ANewSeriesClosesTheCurtainOver500msThenOpensItOnTheSeriesShape)
{
    Manager()->SetBackgroundForSeries(3);
    struct
    {
        long ms;      // time since the request
        long series;  // shown series
        long morph;   // the morph with a weight
        float weight; // its weight
    } table[] = {
        // Closed at 500 ms; the poll that switches holds it closed, then it opens.
        {100, 6, 0, 0.8f}, {250, 6, 0, 0.5f}, {500, 6, 0, 0.0f}, {550, 3, 5, 0.0f},
        {600, 3, 5, 0.1f}, {750, 3, 5, 0.4f}, {1000, 3, 5, 0.9f}, {1050, 3, 5, 1.0f}, {1200, 3, 5, 1.0f},
    };
    long now = 0;
    for (const auto& row : table)
    {
        while (now < row.ms)
        {
            Manager()->Poll(50);
            now += 50;
        }
        EXPECT_EQ(Manager()->GetBackgroundSeriesID(), row.series) << row.ms;
        EXPECT_NEAR(Weight(row.morph), row.weight, 1e-5f) << row.ms;
        for (long i = 0; i < tBackgroundManager::NUM_MORPHS; ++i)
            if (i != row.morph)
            {
                EXPECT_EQ(Weight(i), 0.0f) << row.ms << " morph " << i;
            }
    }
    // The same background and the shared screen stay.
    EXPECT_EQ(Stack(0), m_pHome);
    EXPECT_EQ(Stack(1), m_pShared);
}

TEST_F(BackgroundTest, TheGlobeSeriesSwitchesAtOnceWithoutTheSharedScreen)
{
    Manager()->SetBackgroundForSeries(7);
    EXPECT_EQ(Manager()->GetBackgroundSeriesID(), 7);
    EXPECT_EQ(Manager()->GetBackground(), m_pGlobe);
    EXPECT_EQ(Stack(0), m_pGlobe);
    EXPECT_EQ(Stack(1), m_pMenu);
    // Leaving it switches at once too, and the shared screen comes back above the background.
    Manager()->SetBackgroundForSeries(6);
    EXPECT_EQ(Stack(0), m_pHome);
    EXPECT_EQ(Stack(1), m_pShared);
}

TEST_F(BackgroundTest, AnUnknownSeriesIsReportedAndTheCurtainOpensOnTheDefaultOne)
{
    Manager()->SetBackgroundForSeries(12);
    for (int frame = 0; frame < 40; ++frame)
        Manager()->Poll(50);
    EXPECT_TRUE(m_Asserts.Saw("Unexpected series index"));
    EXPECT_EQ(Manager()->GetBackgroundSeriesID(), 6);
    EXPECT_EQ(Manager()->GetFade(), 0.0f);
    EXPECT_EQ(Weight(0), 1.0f);
}
} // namespace
