// Gesture pool files: what a pool of each version loads to, the defaults of old sets, the refusal of damaged or
// outsized data (nothing is left half-loaded), and that what the pool writes loads back the same.
#include "Code/Dance/Gesture.h"

#include "ZQAsset/ZQAssetFile.h"
#include "tests/Code/Dance/DanceFileBuilder.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds gesture pool files in memory, writes them to a temporary data root and loads them through
// the path loader, then checks the resulting sets, examples and streams. Payload bytes come from
// the builder helpers, get a chunk header with the version under test from Gsb, and reach the pool
// through LoadPool. The last test takes its bytes from the pool's own writer instead, so saving
// and loading are checked against each other. The shared wave has four samples, the longest of
// them 1000, which is the peak the tests expect back.
const std::vector<tTestSample> kWave = {{0, 1000, 0}, {400, 800, 0}, {800, 400, 0}, {400, -200, 100}};

// Loads the bytes as "pool.gsb" through the path loader; the pool keeps what it read.
bool LoadPool(tGesturePool& pool, const std::string& bytes)
{
    // The root lives only until this function returns, so callers inspect the pool after the
    // file's root is gone. The file is written with its extension but asked for without it.
    tTempDataRoot root;
    root.Write("pool.gsb", bytes);
    return pool.Load("pool");
}

// Puts the payload behind a chunk header carrying the version, which decides how the loader reads
// the fields: the same payload under another number would be read with a different layout.
std::string Gsb(int32_t version, const std::string& payload)
{
    return tDanceBytes().PlainChunk("GSB ", version, payload).Bytes();
}
} // namespace

TEST(GesturePool, AVersion6PoolLoadsItsMovesExamplesAndIconSources)
{
    // The values after the name are the ID, the OK and perfect ratings, the score and the ID of
    // the set copied from, with -1 for none. The second move names 7, the first one's ID, not its
    // index 0.
    tTestMove clap{"clap", 7, 40, 20, 250, -1, {kWave, kWave}};
    tTestMove clapAgain{"clap_left", 8, 30, 13, 0, 7, {kWave}};
    tGesturePool pool;
    ASSERT_TRUE(LoadPool(pool, Gsb(6, GsbPayload({clap, clapAgain}))));
    ASSERT_EQ(pool.GetNumSets(), 2u);
    tGestureSet* first = pool.Get(0);
    EXPECT_STREQ(first->GetName(), "clap");
    EXPECT_EQ(first->m_OKRating, 40);
    EXPECT_EQ(first->m_PerfectRating, 20);
    EXPECT_EQ(first->m_Score, 250);
    EXPECT_EQ(first->GetNumGestures(), 2u);
    EXPECT_EQ(first->GetLength(), 4);
    // IDs and positions are separate: ID 8 sits at index 1. A null set has no position and gives
    // -1.
    EXPECT_EQ(pool.GetFromID(8), pool.Get(1));
    EXPECT_EQ(pool.GetIndex(pool.Get(1)), 1);
    EXPECT_EQ(pool.GetIndex(nullptr), -1);
    // A score of 0 becomes the length / 40 + 10; the copied-from ID names the icon's set.
    EXPECT_EQ(pool.Get(1)->m_Score, 10);
    EXPECT_STREQ(pool.Get(1)->GetIconName(), "clap");
    // Loaded samples are at full scale, smoothed from 0: the first moves 3.4 % of the way.
    const zqvector s0 = first->Get(0)->GetSample(0, STREAM_ACCEL, 0);
    EXPECT_NEAR(s0.Y, 1000.0f * 0.022f / 0.639f, 0.01f);
    // The peak stays that of the unsmoothed samples, 1000, although the first smoothed sample has
    // only reached about 34.4.
    EXPECT_FLOAT_EQ(first->Get(0)->GetStream(0, STREAM_ACCEL)->GetPeak(), 1000.0f);
    EXPECT_EQ(first->Get(0)->GetStream(1, STREAM_ACCEL)->GetLength(), 4);
}

TEST(GesturePool, OldSetsTakeTheDefaultThresholdsAndAVersion1SetHasOneHand)
{
    // A version 1 set stores its ratings, score and ID before the example count, and its example
    // has three streams where a version 6 example has six. Hand 1 therefore ends up with length 0.
    tDanceBytes v1;
    v1.Name("step").Byte(10).Byte(40).Half(55).Word(3).Word(1).String("").Word(0);
    v1.Stream(kWave, 1000).EmptyStream().EmptyStream();
    // Version 0 goes from the name straight to the example count, so both ratings and the score
    // must come from defaults: 4 samples give 4 / 40 + 10 = 10 in whole numbers.
    tDanceBytes v0;
    v0.Name("old").Word(1).String("").Word(0).Stream(kWave, 1000).EmptyStream().EmptyStream();
    // With both ratings 0 the stored score of 77 is dropped too. The set has no examples, so its
    // length is 0 and the score becomes 0 / 40 + 10 = 10.
    tDanceBytes zeros;
    zeros.Name("zero").Byte(0).Byte(0).Half(77).Word(1).Word(0);
    const struct
    {
        const char* what;
        std::string bytes;
        uint8_t ok, perfect;
        uint16_t score;
        long hand1Length;
    } cases[] = {
        {"version 1, OK below perfect: OK = perfect + 17", Gsb(1, v1.Bytes()), 57, 40, 55, 0},
        {"version 0: 30, 13 and the score from the length", Gsb(0, v0.Bytes()), 30, 13, 4 / 40 + 10, 0},
        {"both ratings 0: the defaults, score 0 then 10", Gsb(1, zeros.Bytes()), 30, 13, 10, 0},
    };
    for (const auto& c : cases)
    {
        tGesturePool pool;
        ASSERT_TRUE(LoadPool(pool, c.bytes)) << c.what;
        ASSERT_EQ(pool.GetNumSets(), 1u) << c.what;
        EXPECT_EQ(pool.Get(0)->m_OKRating, c.ok) << c.what;
        EXPECT_EQ(pool.Get(0)->m_PerfectRating, c.perfect) << c.what;
        EXPECT_EQ(pool.Get(0)->m_Score, c.score) << c.what;
        // The set with zero ratings has no example, so Get(0) gives null there and hand 1 can't be
        // checked.
        if (pool.Get(0)->Get(0) != nullptr)
        {
            EXPECT_EQ(pool.Get(0)->Get(0)->GetStream(1, STREAM_ACCEL)->GetLength(), c.hand1Length) << c.what;
        }
    }
}

TEST(GesturePool, ANameThatFillsItsFieldIsCutAndAnEmptyNameEndsTheReading)
{
    // 32 characters leave no room for the terminator, so the name keeps 31.
    tTestMove longName{std::string(32, 'x'), 1, 30, 13, 100, -1, {kWave}};
    tTestMove empty{"", 2, 30, 13, 100, -1, {}};
    tTestMove after{"after", 3, 30, 13, 100, -1, {kWave}};
    tGesturePool pool;
    ASSERT_TRUE(LoadPool(pool, Gsb(6, GsbPayload({longName, empty, after}))));
    // The set with the empty name stays in the pool as its last entry; the one after it is not
    // read, which makes two sets out of three.
    ASSERT_EQ(pool.GetNumSets(), 2u);
    EXPECT_EQ(std::string(pool.Get(0)->GetName()), std::string(31, 'x'));
    EXPECT_STREQ(pool.Get(1)->GetName(), "");
}

TEST(GesturePool, LoudStreamsAreClampedAndAStillStreamLoadsAsZeros)
{
    tTestMove loud{"loud", 1, 30, 13, 100, -1, {{{5000, 0, 0}, {-5000, 0, 0}}}};
    tTestMove still{"still", 2, 30, 13, 100, -1, {{{0, 0, 0}, {0, 0, 0}}}};
    tGesturePool pool;
    ASSERT_TRUE(LoadPool(pool, Gsb(6, GsbPayload({loud, still}))));
    ASSERT_EQ(pool.GetNumSets(), 2u);
    const tSensorStream* pLoud = pool.Get(0)->Get(0)->GetStream(0, STREAM_ACCEL);
    EXPECT_FLOAT_EQ(pLoud->GetPeak(), 3000.0f);
    // The clamp comes before the smoothing: 3000 * 0.022 / 0.639 is about 103.3, where an
    // unclamped 5000 would give about 172.
    EXPECT_NEAR(pLoud->GetSample(0).X, 3000.0f * 0.022f / 0.639f, 0.01f);
    const tSensorStream* pStill = pool.Get(1)->Get(0)->GetStream(0, STREAM_ACCEL);
    // A peak of 0 must not lead to a division that yields NaN; NaN equals nothing, so the exact
    // comparison with 0 would fail.
    EXPECT_EQ(pStill->GetPeak(), 0.0f);
    EXPECT_EQ(pStill->GetSample(1).X, 0.0f);
}

// A refusal shows in the assert text and in an empty pool, not in the result of Load, which is
// still true. Most cases put a good set ahead of the damaged one, so a count of 0 proves that sets
// already read are dropped as well.
TEST(GesturePool, DamagedPoolsAreRefusedWholeNamingTheFile)
{
    const std::string good = GsbPayload({{"good", 1, 30, 13, 100, -1, {kWave}}});
    // Writes a version 6 set up to and including its example count; the caller appends the example
    // itself.
    auto set = [](uint32_t gestures)
    {
        // The lambda's return type is deduced as a value, so the builder is copied out before the
        // temporary dies.
        return tDanceBytes()
            .Name("bad")
            .Byte(30)
            .Byte(13)
            .Half(1)
            .Word(2)
            .Word(0)
            .Word(static_cast<uint32_t>(-1))
            .Byte(0)
            .Word(gestures);
    };
    // Exactly GestureSize samples is already too many; the longest stream accepted is shorter than
    // that.
    std::vector<tTestSample> longest(GestureSize, tTestSample{1, 0, 0});
    tDanceBytes tooLong = set(1);
    tooLong.String("").Word(0).Stream(longest, 1);
    tooLong.EmptyStream().EmptyStream().EmptyStream().EmptyStream().EmptyStream(); // the rest of the example
    // The third argument overrides the stored count: 500 samples are claimed while only 4 are
    // written.
    tDanceBytes claimsMore = set(1);
    claimsMore.String("").Word(0).Stream(kWave, 1000, 500);
    claimsMore.EmptyStream().EmptyStream().EmptyStream().EmptyStream().EmptyStream(); // the rest of the example
    // A negative count passes any check against an upper limit, so it has to be refused on its
    // own.
    tDanceBytes negative = set(1);
    negative.String("").Word(0).Stream(kWave, 1000, -5);
    negative.EmptyStream().EmptyStream().EmptyStream().EmptyStream().EmptyStream(); // the rest of the example
    // Every ordered comparison with NaN is false, so a plain test for a peak below 0 would let
    // this one through.
    tDanceBytes nanPeak = set(1);
    nanPeak.String("").Word(0).Stream(kWave, __builtin_nanf(""));
    nanPeak.EmptyStream().EmptyStream().EmptyStream().EmptyStream().EmptyStream(); // the rest of the example
    tDanceBytes negativePeak = set(1);
    negativePeak.String("").Word(0).Stream(kWave, -2.0f);
    negativePeak.EmptyStream().EmptyStream().EmptyStream().EmptyStream().EmptyStream(); // the rest of the example
    // Skips the 4-byte set count, so the set can be placed behind a different count.
    const std::string goodSet = good.substr(4);
    const struct
    {
        const char* what;
        std::string payload;
        const char* why;
    } cases[] = {
        {"a stream of GestureSize samples", tDanceBytes().Word(2).Raw(goodSet).Raw(tooLong.Bytes()).Bytes(),
         "longer than GestureSize"},
        {"a stream count past the bytes", tDanceBytes().Word(2).Raw(goodSet).Raw(claimsMore.Bytes()).Bytes(),
         "past the end"},
        {"a negative stream count", tDanceBytes().Word(2).Raw(goodSet).Raw(negative.Bytes()).Bytes(), "negative"},
        {"a peak that is not a number", tDanceBytes().Word(2).Raw(goodSet).Raw(nanPeak.Bytes()).Bytes(),
         "not a length"},
        {"a negative peak", tDanceBytes().Word(2).Raw(goodSet).Raw(negativePeak.Bytes()).Bytes(), "not a length"},
        {"an example count of 4 billion", tDanceBytes().Word(2).Raw(goodSet).Raw(set(0xFFFFFFFFu).Bytes()).Bytes(),
         "example count"},
        {"a set count of 2 billion", tDanceBytes().Word(0x7FFFFFFF).Raw(goodSet).Bytes(), "set count"},
        {"a set cut short", tDanceBytes().Word(2).Raw(goodSet).Name("cut").Byte(30).Bytes(), "cut short"},
        {"an icon chunk missing after a set", good.substr(0, good.size() - 15), "icon"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps a message from an earlier one from satisfying the
        // checks below.
        tAssertCapture asserts;
        tGesturePool pool;
        EXPECT_TRUE(LoadPool(pool, Gsb(6, c.payload))) << c.what;
        EXPECT_EQ(pool.GetNumSets(), 0u) << c.what;
        EXPECT_TRUE(asserts.Saw("'pool.gsb'")) << c.what;
        EXPECT_TRUE(asserts.Saw(c.why)) << c.what;
    }
}

TEST(GesturePool, AMissingFileOrChunkLeavesThePoolEmpty)
{
    tTempDataRoot root;
    root.Write("other.gsb", "TLB \0\0\0\1");
    tGesturePool pool;
    // The pool starts with one set, so the empty pool after the failed load shows that Load
    // discards the old contents.
    ASSERT_TRUE(LoadPool(pool, Gsb(6, GsbPayload({{"a", 1, 30, 13, 100, -1, {kWave}}}))));
    ASSERT_EQ(pool.GetNumSets(), 1u);
    EXPECT_FALSE(pool.Load("nowhere"));
    EXPECT_EQ(pool.GetNumSets(), 0u);
    // A file that can be read but holds no pool chunk counts as loaded, unlike a missing file, and
    // gives no sets.
    EXPECT_TRUE(LoadPool(pool, tDanceBytes().PlainChunk("TLB ", 2, "").Bytes()));
    EXPECT_EQ(pool.GetNumSets(), 0u);
}

TEST(GesturePool, WhatThePoolWritesLoadsBack)
{
    tGesturePool pool;
    tGestureSet* pSet = pool.CreateGestureSet();
    pSet->SetName("spin");
    pSet->m_OKRating = 35;
    pSet->m_PerfectRating = 15;
    pSet->m_Score = 120;
    pSet->m_ID = 42;
    pSet->SetFlipIcon(true);
    tGesture* pGesture = pSet->CreateGesture();
    for (const tTestSample& s : kWave)
    {
        zqvector v(s.x, s.y, s.z);
        pGesture->Record(0, STREAM_ACCEL, v);
        // Hand 1 gets x mirrored, so a mix-up of the hands on the way through the file would show
        // in the sign.
        zqvector w(-s.x, s.y, s.z);
        pGesture->Record(1, STREAM_ACCEL, w);
    }
    pGesture->End();
    tGestureSet* pCopy = pool.CreateGestureSet();
    pCopy->SetName("spin_copy");
    pCopy->m_ID = 43;
    // The link is a pointer in memory but an ID in the file, so the source set needs an ID of its
    // own for loading to find it again.
    pCopy->m_pCopiedFrom = pSet;
    pCopy->CreateGesture();
    // A set that is still unnamed is handed out again rather than a new one.
    tGestureSet* pBlank = pool.CreateGestureSet();
    EXPECT_EQ(pool.CreateGestureSet(), pBlank);
    pBlank->SetName("blank");
    pBlank->m_ID = 44;

    const std::vector<unsigned char> bytes = pool.SaveToBytes();
    tGesturePool loaded;
    // The saved bytes already include the chunk header, so they go to the loader without Gsb.
    ASSERT_TRUE(LoadPool(loaded, std::string(bytes.begin(), bytes.end())));
    ASSERT_EQ(loaded.GetNumSets(), 3u);
    const tGestureSet* pSpin = loaded.Get(0);
    EXPECT_STREQ(pSpin->GetName(), "spin");
    EXPECT_EQ(pSpin->m_OKRating, 35);
    EXPECT_EQ(pSpin->m_PerfectRating, 15);
    EXPECT_EQ(pSpin->m_Score, 120);
    EXPECT_EQ(pSpin->m_ID, 42u);
    EXPECT_TRUE(pSpin->GetFlipIcon());
    EXPECT_FLOAT_EQ(pSpin->Get(0)->GetStream(0, STREAM_ACCEL)->GetPeak(), 1000.0f);
    EXPECT_EQ(pSpin->Get(0)->GetStream(1, STREAM_ACCEL)->GetLength(), 4);
    // Sample 1 is the first that can show the sign, as the wave starts with x at 0.
    EXPECT_LT(pSpin->Get(0)->GetSample(1, STREAM_ACCEL, 1).X, 0.0f);
    // The ended recording loads back at full scale, smoothed from rest: the first step takes 0.022 / 0.639 of it.
    EXPECT_NEAR(pSpin->Get(0)->GetSample(0, STREAM_ACCEL, 0).Y, 1000.0f * 0.022f / 0.639f, 0.01f);
    // A loaded pool written again loads the same samples.
    const std::vector<unsigned char> again = loaded.SaveToBytes();
    tGesturePool reloaded;
    ASSERT_TRUE(LoadPool(reloaded, std::string(again.begin(), again.end())));
    const tSensorStream* pWas = pSpin->Get(0)->GetStream(0, STREAM_ACCEL);
    const tSensorStream* pNow = reloaded.Get(0)->Get(0)->GetStream(0, STREAM_ACCEL);
    ASSERT_EQ(pNow->GetLength(), pWas->GetLength());
    EXPECT_FLOAT_EQ(pNow->GetPeak(), pWas->GetPeak());
    // Smoothed once more on the way in, the samples stay at full scale (divided by the peak once too often they
    // would come back a thousandth of it).
    EXPECT_GT(pNow->GetSample(3).Length(), 0.1f * pWas->GetSample(3).Length());
    // Smoothing from rest again lags behind the samples, so they come back shorter, yet well above
    // the tenth allowed as the lower bound.
    EXPECT_LT(pNow->GetSample(3).Length(), pWas->GetSample(3).Length());
    // The copy must point at the set inside the loaded pool, not at the original it was saved
    // from.
    EXPECT_EQ(loaded.Get(1)->m_pCopiedFrom, pSpin);
    EXPECT_EQ(loaded.Get(1)->GetNumGestures(), 1u);
    EXPECT_STREQ(loaded.Get(2)->GetName(), "blank");
}
