// The release build has no assertions: additions past the limits of the TEV state object are still refused there,
// and reads outside the ranges still answer null.
#include "Platform/GX/GXState.h"
#include "ZQ3D/TEV.h"

#include <gtest/gtest.h>

TEST(TEVRelease, LimitsHoldWithoutAssertions)
{
    tTEV tev;
    for (int i = 0; i < tTEV::MAX_STAGES; ++i)
        ASSERT_NE(tev.AddStage(), nullptr);
    EXPECT_EQ(tev.AddStage(), nullptr);
    EXPECT_EQ(tev.GetNumStages(), 15);
    for (int i = 0; i < tTEV::MAX_TEXCOORDS; ++i)
        tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    EXPECT_EQ(tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY), -1);
    EXPECT_EQ(tev.GetNumTexGens(), 8);
    for (int i = 0; i < tTEV::MAX_TEXTURES; ++i)
        tev.AddTexture(nullptr);
    EXPECT_EQ(tev.AddTexture(nullptr), -1);
    for (int i = 1; i < tTEV::MAX_SWAPTABLES; ++i)
        tev.AddSwapTable(GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_RED);
    EXPECT_EQ(tev.AddSwapTable(GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_RED), -1);
    for (int i = 0; i < tTEV::MAX_INDIRECTSTAGES; ++i)
        tev.AddIndirectStage();
    EXPECT_EQ(tev.AddIndirectStage(), nullptr);
    for (int i = 0; i < tTEV::MAX_INDIRECTMATRICES; ++i)
        tev.AddIndirectMatrix();
    EXPECT_EQ(tev.AddIndirectMatrix(), nullptr);
    for (int i = 0; i < tTEV::MAX_KONSTANTS; ++i)
        EXPECT_TRUE(tev.AddKonstant32({1, 2, 3, 4}, nullptr, nullptr, false));
    EXPECT_FALSE(tev.AddKonstant32({1, 2, 3, 4}, nullptr, nullptr, false));
    EXPECT_FALSE(tev.AddKonstant8(5, nullptr, nullptr));
    EXPECT_EQ(tev.GetNumKonstants(), 4);

    EXPECT_EQ(tev.GetStage(15), nullptr);
    EXPECT_EQ(tev.GetTexGen(-1), nullptr);
    EXPECT_EQ(tev.GetIndirectMatrix(3), nullptr);
    EXPECT_FALSE(tev.SetKonstantColour8(1, GX_TEV_KCSEL_1_4));

    // Full: no generator is left for a depth bias, so the object draws unbiased.
    tev.Apply(0x100);
    EXPECT_EQ(GXHost_GetState().numTexGens, 8);
    EXPECT_EQ(GXHost_GetState().numTevStages, 15);
    EXPECT_EQ(GXHost_GetState().zTexOp, GX_ZT_DISABLE);
}
