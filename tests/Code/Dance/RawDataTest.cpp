// The motion recorder: its ring positions, resampling of the input to 59.94 samples a second, interpolated reads,
// the maxima the matcher scales by, the matcher itself, the save chunk and development recordings.
#include "Code/Dance/RawData.h"

#include "tests/Code/Dance/DanceFileBuilder.h"
#include "tests/Code/Dance/DanceTraces.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void Put(tRawData& raw, int hand, float x, unsigned long time)
{
    zqvector v(x, 0.0f, 0.0f, 0.0f);
    raw.RecordPart(hand, STREAM_ACCEL, v, time);
}

// Writes samples into the ring exactly, one per resampling period, for hand 0 and negated for hand 1: each value is
// given at the last resampled time and again just after the next, so the resampling blends it with itself.
void Fill(tRawData& raw, const std::vector<float>& xs)
{
    raw.SetStartTimeToNow();
    for (size_t k = 0; k < xs.size(); ++k)
    {
        const unsigned long at = static_cast<unsigned long>(std::floor(k * double(tRawData::TIME_PER_SAMPLE)));
        const unsigned long next =
            static_cast<unsigned long>(std::floor((k + 1) * double(tRawData::TIME_PER_SAMPLE))) + 1;
        for (unsigned long t : {at, next})
        {
            Put(raw, 0, xs[k], t);
            Put(raw, 1, -xs[k], t);
            raw.RecordNext();
        }
    }
}

uint32_t WordAt(const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

float FloatAt(const std::vector<unsigned char>& bytes, size_t at)
{
    const uint32_t word = WordAt(bytes, at);
    float f = 0;
    std::memcpy(&f, &word, 4);
    return f;
}
} // namespace

TEST(RawData, WrapPutsAnyPositionOnTheRing)
{
    tRawData raw(100);
    const struct
    {
        long in;
        unsigned long out;
    } cases[] = {{-1, 99}, {100, 0}, {99, 99}, {0, 0}, {250, 50}, {-150, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(raw.Wrap(static_cast<unsigned long>(c.in)), c.out) << c.in;
}

TEST(RawData, AnInputStepOf50MsGivesAnInterpolatedSampleThenTheLatest)
{
    tRawData raw(100);
    raw.SetStartTimeToNow();
    raw.Reset();
    Put(raw, 0, 1.0f, 0);
    Put(raw, 1, 10.0f, 0);
    raw.RecordNext();
    EXPECT_EQ(raw.GetLength(), 0u);
    Put(raw, 0, 4.0f, 50);
    Put(raw, 1, 40.0f, 50);
    raw.RecordNext();
    ASSERT_EQ(raw.GetLength(), 2u);
    const float f = tRawData::TIME_PER_SAMPLE / 50.0f;
    EXPECT_NEAR(raw.GetSample(0, STREAM_ACCEL, 0.0f).X, 4.0f * f + 1.0f * (1.0f - f), 1e-5f);
    EXPECT_NEAR(raw.GetSample(1, STREAM_ACCEL, 0.0f).X, 40.0f * f + 10.0f * (1.0f - f), 1e-4f);
    EXPECT_FLOAT_EQ(raw.GetSample(0, STREAM_ACCEL, 1.0f).X, 4.0f);
    EXPECT_FLOAT_EQ(raw.GetSample(1, STREAM_ACCEL, 1.0f).X, 40.0f);
    // A longer step: 100 ms more gives six samples, the first interpolated, then the latest repeated.
    Put(raw, 0, 10.0f, 150);
    Put(raw, 1, 0.0f, 150);
    raw.RecordNext();
    EXPECT_EQ(raw.GetLength(), 8u);
    EXPECT_LT(raw.GetSample(0, STREAM_ACCEL, 2.0f).X, 10.0f);
    EXPECT_FLOAT_EQ(raw.GetSample(0, STREAM_ACCEL, 3.0f).X, 10.0f);
    EXPECT_FLOAT_EQ(raw.GetSample(0, STREAM_ACCEL, 7.0f).X, 10.0f);
}

// The recorder reports input that comes out of order, and only that: 60 Hz input in whole ms lands between the
// resampled times on most samples, and a new take's times start again from 0.
TEST(RawData, OnlyOutOfOrderInputIsReported)
{
    const std::vector<unsigned long> inOrder = []
    {
        std::vector<unsigned long> times;
        for (unsigned long k = 0; k < 240; ++k)
            times.push_back(k * 1000 / 60); // 0, 16, 33, 50, 66, ...
        return times;
    }();
    const struct
    {
        const char* what;
        std::vector<std::vector<unsigned long>> takes; // each take begins with SetStartTimeToNow
        size_t reports;
    } cases[] = {
        {"four seconds at 60 Hz in whole ms", {inOrder}, 0},
        {"a repeated time", {{0, 16, 33, 33, 50, 66}}, 0},
        {"a second take from 0 after a long first one", {inOrder, {0, 16, 33, 50}}, 0},
        {"one sample 20 ms early", {{0, 16, 33, 50, 30, 66, 83, 100}}, 1},
        {"two late-comers", {{0, 100, 50, 200, 150, 300}}, 2},
    };
    for (const auto& c : cases)
    {
        tRawData raw(600);
        tAssertCapture asserts;
        for (const auto& take : c.takes)
        {
            raw.SetStartTimeToNow();
            raw.Reset();
            for (unsigned long t : take)
            {
                Put(raw, 0, 1.0f, t);
                Put(raw, 1, 1.0f, t);
                raw.RecordNext();
            }
        }
        EXPECT_EQ(asserts.Messages().size(), c.reports) << c.what;
        for (const std::string& m : asserts.Messages())
            EXPECT_NE(m.find("m_RecordTime[0][0][0] <= m_LastIndexTime"), std::string::npos) << m;
        for (tAssertLevel level : asserts.Levels())
            EXPECT_EQ(level, ASSERT_CONDITION) << c.what;
    }
    // The sample after a late-comer still resamples from it, and the take runs on at 59.94 a second.
    tRawData raw(600);
    raw.SetStartTimeToNow();
    tAssertCapture asserts;
    for (unsigned long t : {0ul, 50ul, 40ul, 1000ul})
    {
        Put(raw, 0, static_cast<float>(t), t);
        raw.RecordNext();
    }
    EXPECT_EQ(raw.GetLength(), 59u);
}

TEST(RawData, FractionalReadsBlendNeighboursAcrossTheRingsEnd)
{
    tRawData raw(20);
    std::vector<float> xs;
    for (int i = 0; i < 20; ++i)
        xs.push_back(static_cast<float>(i * i));
    Fill(raw, xs);
    EXPECT_EQ(raw.GetLength(), 0u); // twenty samples wrapped the ring once
    EXPECT_FLOAT_EQ(raw.GetSample(0, STREAM_ACCEL, 10.25f).X, 0.75f * 100.0f + 0.25f * 121.0f);
    EXPECT_FLOAT_EQ(raw.GetSample(0, STREAM_ACCEL, 19.5f).X, 0.5f * 361.0f + 0.5f * 0.0f);
    EXPECT_FLOAT_EQ(raw.GetSample(1, STREAM_ACCEL, 3.0f).X, -9.0f);
}

TEST(RawData, MaximaRunToTheNewestSample)
{
    tRawData raw(10);
    Fill(raw, {1, -5, 2, 3, 0});
    float maxima[5] = {-1, -1, -1, -1, -1};
    raw.FindMaximums(0, STREAM_ACCEL, 0, 5, maxima);
    const float expected[5] = {5, 5, 3, 3, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(maxima[i], expected[i]) << i;
    // A range that reaches past the newest sample has nothing to take a maximum from there.
    float beyond[3] = {-1, -1, -1};
    raw.FindMaximums(0, STREAM_ACCEL, 4, 7, beyond);
    EXPECT_FLOAT_EQ(beyond[0], 0.0f);
    EXPECT_FLOAT_EQ(beyond[2], 0.0f);
}

TEST(RawData, TheMatcherFindsAPerformedMoveAndMissesAStillRemote)
{
    tGestureSet swing;
    AddExample(swing, SwingTrace());
    const struct
    {
        const char* what;
        std::vector<zqvector> before;
        std::vector<zqvector> performed;
        bool matched;
    } cases[] = {
        {"the move itself", std::vector<zqvector>(30, zqvector(0, 0, 1000, 0)), SwingTrace(), true},
        {"the move played 10 % slower", std::vector<zqvector>(30, zqvector(0, 0, 1000, 0)), SwingTrace(66), true},
        {"a still remote (gravity only)", {}, std::vector<zqvector>(90, zqvector(0, 0, 1000, 0)), false},
        {"a remote that reads nothing", {}, std::vector<zqvector>(90, zqvector(0, 0, 0, 0)), false},
        {"another move", {}, SwingTrace(60, 3.1f), false},
    };
    for (const auto& c : cases)
    {
        tRawData raw(600);
        raw.SetStartTimeToNow();
        double t = 0.0;
        FeedTrace(raw, c.before, t);
        FeedTrace(raw, c.performed, t);
        const float error = raw.Match2(0, &swing, 10.0f, 0, 1000);
        if (c.matched)
            EXPECT_LT(error, 0.13f) << c.what; // within the default perfect threshold
        else
            EXPECT_GE(error, 0.30f) << c.what; // at or past the default OK threshold: a miss
    }
}

TEST(RawData, TheSaveChunkHoldsTheWholeRecording)
{
    tRawData full(28800);
    EXPECT_EQ(full.SaveToMemory(nullptr), 1036820u);

    tRawData raw(3);
    Fill(raw, {1.5f, -2.0f});
    std::vector<unsigned char> bytes(raw.SaveToMemory(nullptr));
    ASSERT_EQ(bytes.size(), 20u + 36u * 3u);
    EXPECT_EQ(raw.SaveToMemory(bytes.data()), bytes.size());
    EXPECT_EQ(WordAt(bytes, 0), 0x52415720u); // "RAW "
    EXPECT_EQ(WordAt(bytes, 4), 1u);
    EXPECT_EQ(WordAt(bytes, 8), 2u);
    EXPECT_EQ(WordAt(bytes, 12), 2u); // the write index
    EXPECT_EQ(WordAt(bytes, 16), 3u);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 20 + 12), 1.5f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 20 + 12 + 16), -2.0f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 20 + 12 + 48), -1.5f);
}

TEST(RawData, RecordingsLoadBothLayoutsAndRefuseWhatDoesNotFit)
{
    tTempDataRoot root;
    tDanceBytes v1;
    v1.Id("RAW ").Word(1).Word(2).Word(2);
    for (uint32_t t : {10u, 20u, 30u, 40u})
        v1.Word(t);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, -1.0f, -2.0f, -3.0f, -4.0f})
        v1.Float(x).Float(0).Float(0).Float(0);
    root.Write("v1.bin", v1.Bytes());
    tDanceBytes v0;
    v0.Word(3);
    for (float x : {5.0f, 6.0f, 7.0f, 8.0f})
        v0.Float(x).Float(0).Float(0).Float(0);
    for (uint32_t t : {1u, 2u, 3u, 4u})
        v0.Word(t);
    root.Write("v0.bin", v0.Bytes());
    root.Write("short.bin", tDanceBytes().Id("RAW ").Word(1).Word(2).Word(1).Word(99).Bytes());
    root.Write("index.bin", tDanceBytes().Id("RAW ").Word(1).Word(2).Word(4).Bytes());
    root.Write("hands.bin", tDanceBytes().Id("RAW ").Word(1).Word(3).Word(0).Bytes());

    tRawData raw(4);
    ASSERT_TRUE(raw.Load("v1.bin"));
    EXPECT_EQ(raw.GetLength(), 2u);
    EXPECT_EQ(raw.GetTime(2), 30u);
    EXPECT_FLOAT_EQ(raw.GetSample(1, STREAM_ACCEL, 3.0f).X, -4.0f);
    ASSERT_TRUE(raw.Load("v0.bin"));
    EXPECT_EQ(raw.GetLength(), 3u);
    EXPECT_FLOAT_EQ(raw.GetSample(0, STREAM_ACCEL, 0.0f).X, 5.0f);
    EXPECT_EQ(raw.GetTime(3), 4u);
    EXPECT_FLOAT_EQ(raw.GetSample(1, STREAM_ACCEL, 0.0f).X, -1.0f); // version 0 holds one hand
    // A short file leaves the rest of the rings as they were.
    ASSERT_TRUE(raw.Load("short.bin"));
    EXPECT_EQ(raw.GetLength(), 1u);
    EXPECT_EQ(raw.GetTime(0), 99u);
    EXPECT_EQ(raw.GetTime(1), 2u); // from the version-0 file before
    EXPECT_FALSE(raw.Load("missing.bin"));
    tAssertCapture asserts;
    EXPECT_FALSE(raw.Load("index.bin"));
    EXPECT_FALSE(raw.Load("hands.bin"));
    EXPECT_EQ(asserts.Messages().size(), 2u);
    EXPECT_EQ(raw.GetLength(), 1u);
}
