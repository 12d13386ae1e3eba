#include "ZQEnv/ZQEnv.h"

#include "ZQDebug/ZQDebug.h"
#include "tests/support/FreshProcessChecks.h"

#include <gtest/gtest.h>

// The module is initialised once a process and never shut down: a fresh child process sees it before that.
TEST(ZQEnv, ClimateBeforeInitialiseAssertsAndStillFills)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    []
                    {
                        zqenvparams params = {ZQENVMONTH_JANUARY, 30.0f, 10.0f, ZQENVMONTH_JUNE, 8.0f, 2.0f};
                        zqenvclimate climate = {};
                        EXPECT_FALSE(g_bInitialised);
                        const long before = g_TotalAssertFails;
                        ZQEnv_CreateClimate(&climate, &params);
                        EXPECT_EQ(g_TotalAssertFails, before + 1);
                        EXPECT_NEAR(climate.Temperature[1], 30.0f, 1e-3f);
                        EXPECT_NEAR(climate.Temperature[7], 10.0f, 1e-3f);
                        EXPECT_NEAR(climate.RainFall[6], 8.0f, 1e-3f);
                        EXPECT_EQ(g_Params.MaxTemp, 30.0f);
                    }),
                ::testing::ExitedWithCode(0), "");
}

TEST(ZQEnv, DefaultClimate)
{
    ZQEnv_Initialise();
    EXPECT_TRUE(g_bInitialised);
    EXPECT_EQ(g_Location.Latitude, 70);
    EXPECT_EQ(g_Location.Longitude, 0);
    EXPECT_EQ(g_Params.HotMonth, ZQENVMONTH_JULY);
    EXPECT_EQ(g_Params.WetMonth, ZQENVMONTH_OCTOBER);
    const zqenvclimate& c = g_Location.Climate;
    struct
    {
        int month;
        float temperature, rain;
    } cases[] = {
        {7, 20.0f, 15.0f},    // hottest
        {1, -3.0f, 15.0f},    // coldest, six months on
        {10, 8.5f, 20.0f},    // wettest
        {4, 8.5f, 10.0f},     // driest
        {0, -1.4593f, 17.5f}, // five months after the hottest, two after the wettest
    };
    for (const auto& t : cases)
    {
        EXPECT_NEAR(c.Temperature[t.month], t.temperature, 0.02f) << t.month;
        EXPECT_NEAR(c.RainFall[t.month], t.rain, 0.02f) << t.month;
    }
    EXPECT_EQ(c.Temperature[7], 20.0f);
}

TEST(ZQEnv, WaveShape)
{
    float months[12];
    ZQEnv_CalculateClimateWave(months, 5.0f, 5.0f, 3);
    for (float v : months)
        EXPECT_EQ(v, 5.0f);

    // December as the top month lands on element 0; the bottom is six elements on.
    ZQEnv_CalculateClimateWave(months, 1.0f, -1.0f, 12);
    EXPECT_EQ(months[0], 1.0f);
    EXPECT_NEAR(months[6], -1.0f, 1e-3f);
    for (int i = 1; i < 6; ++i)
        EXPECT_NEAR(months[i], months[12 - i], 1e-3f) << i;
}

// The wave's cosine is the engine's polynomial, not the runtime's: with the top in December, element i is
// cos(i pi/6), which the engine's polynomial 1 - 0.4967y^2 + 0.03705y^4 puts at 0.8666116 for pi/6 and 0.4998633
// for pi/3 (the true values are 0.8660254 and 0.5).
TEST(ZQEnv, TheWaveUsesTheEnginesCosine)
{
    float months[12];
    ZQEnv_CalculateClimateWave(months, 1.0f, -1.0f, 12);
    EXPECT_NEAR(months[1], 0.8666116f, 2e-6f);
    EXPECT_NEAR(months[2], 0.4998633f, 2e-6f);
    EXPECT_NEAR(months[11], 0.8666116f, 2e-6f);
}
