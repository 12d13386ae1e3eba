// The gesture recorder, alone and as the Wii Remote back end feeds it.
#include "ZQInput/MSInputGestureRecorder.h"

#include "GestureFileReader.h"
#include "InputTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
using tRecorder = tMSInputGestureRecorder;

KPADStatus Sample(float x, float y, float z, float speed)
{
    KPADStatus s = {};
    s.acc = {x, y, z};
    s.acc_value = std::sqrt(x * x + y * y + z * z);
    s.acc_speed = speed;
    return s;
}

const KPADStatus kMoving = Sample(3.0f, 0.0f, 0.0f, 1.0f); // starts and continues a gesture
const KPADStatus kResting = Sample(0.0f, -1.0f, 0.0f, 0.0f);

// Feeds samples until the gesture ends; returns the number fed, 0 when it never ended.
int FeedUntilEnd(tRecorder& recorder, const KPADStatus* samples, int count)
{
    for (int i = 0; i < count; ++i)
    {
        recorder.PollGestures(samples[i]);
        if (recorder.m_LastGestureValid)
            return i + 1;
    }
    return 0;
}

class GestureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tRecorder::ms_IgnoreSamples = false;
        tRecorder::ms_GestureThreshold = 1.0f;
        tRecorder::ms_EnableSpinning = true;
    }
    tRecorder m_Recorder;
};

TEST_F(GestureTest, OnlyASpeedAboveTheThresholdStartsAGesture)
{
    for (float speed : {0.0f, 0.3f, 0.45f})
    {
        m_Recorder.PollGestures(Sample(5.0f, 0.0f, 0.0f, speed));
        EXPECT_EQ(m_Recorder.m_NumSamplesRecorded, 0) << speed;
    }
    m_Recorder.PollGestures(Sample(1.0f, 0.0f, 0.0f, 0.46f));
    EXPECT_EQ(m_Recorder.m_NumSamplesRecorded, 1);
    EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, 1);
}

TEST_F(GestureTest, RestCountsFromTheSeventhSampleSoAnEarlyRestGivesNineSamples)
{
    KPADStatus samples[20];
    for (int i = 0; i < 5; ++i)
        samples[i] = kMoving;
    for (int i = 5; i < 20; ++i)
        samples[i] = kResting;
    EXPECT_EQ(FeedUntilEnd(m_Recorder, samples, 20), 9);
    EXPECT_EQ(m_Recorder.m_NumSamplesRecorded, 0);
    EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, 10);
}

TEST_F(GestureTest, AGestureThatNeverRestsEndsAt63Samples)
{
    for (int i = 0; i < 62; ++i)
        m_Recorder.PollGestures(kMoving);
    EXPECT_FALSE(m_Recorder.m_LastGestureValid);
    EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, 62);
    m_Recorder.PollGestures(kMoving);
    EXPECT_TRUE(m_Recorder.m_LastGestureValid);
    EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, 10);
}

TEST_F(GestureTest, ALargeSlowSampleNeitherRestsNorResetsAndAGestureNeverOutgrows63)
{
    // Two resting samples, then samples held high and still (not at rest, too slow to reset the count): the
    // gesture still ends at its 63rd sample even when that one is at rest.
    KPADStatus samples[63];
    for (int i = 0; i < 60; ++i)
        samples[i] = i == 7 || i == 8 ? kResting : (i < 10 ? kMoving : Sample(3.0f, 0.0f, 0.0f, 0.0f));
    samples[60] = samples[61] = samples[62] = kMoving;
    samples[62] = kResting; // its rest count is only 1 at sample 63
    EXPECT_EQ(FeedUntilEnd(m_Recorder, samples, 63), 63);
}

TEST_F(GestureTest, TheLastGestureLastsUntilTheFirstSampleOfALaterFrame)
{
    KPADStatus samples[12];
    for (int i = 0; i < 7; ++i)
        samples[i] = kMoving;
    for (int i = 7; i < 12; ++i)
        samples[i] = kResting;
    ASSERT_EQ(FeedUntilEnd(m_Recorder, samples, 12), 10);
    m_Recorder.PollGestures(kResting); // the same frame
    EXPECT_TRUE(m_Recorder.m_LastGestureValid);
    MSScreenHost_CountFrame();
    m_Recorder.PollGestures(kResting);
    EXPECT_FALSE(m_Recorder.m_LastGestureValid);
    for (const auto& sample : m_Recorder.m_LastGesture)
        EXPECT_EQ(sample[0], 0.0f);
}

TEST_F(GestureTest, IgnoredSamplesDropAnUnfinishedGesture)
{
    for (int i = 0; i < 4; ++i)
        m_Recorder.PollGestures(kMoving);
    tRecorder::ms_IgnoreSamples = true;
    m_Recorder.PollGestures(kMoving);
    tRecorder::ms_IgnoreSamples = false;
    EXPECT_EQ(m_Recorder.m_NumSamplesRecorded, 0);
    // Its raw samples are gone too, so that nothing takes them for a finished gesture.
    EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, 0);

    // A finished gesture, though, stays while samples are ignored.
    KPADStatus samples[12];
    for (int i = 0; i < 7; ++i)
        samples[i] = kMoving;
    for (int i = 7; i < 12; ++i)
        samples[i] = kResting;
    ASSERT_EQ(FeedUntilEnd(m_Recorder, samples, 12), 10);
    tRecorder::ms_IgnoreSamples = true;
    m_Recorder.PollGestures(kMoving);
    tRecorder::ms_IgnoreSamples = false;
    EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, tRecorder::GESTURE_SAMPLES);
}

struct tLengthCase
{
    int n;
    int output;
    float expected; // as a function of the ramp below
};

TEST_F(GestureTest, ResamplingAveragesEqualSlices)
{
    // Sample i holds i + 1 on x, -(i + 1) on y and 2 on z.
    auto fill = [this](int n)
    {
        m_Recorder.m_TotalSamplesRecorded = n;
        for (int i = 0; i < n; ++i)
        {
            m_Recorder.m_Samples[i][0] = static_cast<float>(i + 1);
            m_Recorder.m_Samples[i][1] = -static_cast<float>(i + 1);
            m_Recorder.m_Samples[i][2] = 2.0f;
        }
    };
    const tLengthCase cases[] = {
        {10, 0, 1.0f},
        {10, 9, 10.0f}, // unchanged
        {20, 0, 1.5f},
        {20, 4, 9.5f},                                             // the mean of samples 2b and 2b + 1
        {7, 3, 3.0f},                                              // [2.1, 2.8) lies inside sample 2
        {7, 0, 1.0f},                                              // [0, 0.7) inside sample 0
        {7, 1, (0.3f * 1 + 0.4f * 2) / 0.7f},                      // [0.7, 1.4) across samples 0 and 1
        {63, 9, (0.3f * 57 + 58 + 59 + 60 + 61 + 62 + 63) / 6.3f}, // [56.7, 63)
    };
    for (const tLengthCase& c : cases)
    {
        SCOPED_TRACE(c.n);
        fill(c.n);
        m_Recorder.NormaliseLength();
        EXPECT_EQ(m_Recorder.m_TotalSamplesRecorded, 10);
        EXPECT_NEAR(m_Recorder.m_Samples[c.output][0], c.expected, 1e-4f) << c.output;
        EXPECT_NEAR(m_Recorder.m_Samples[c.output][1], -c.expected, 1e-4f);
        EXPECT_NEAR(m_Recorder.m_Samples[c.output][2], 2.0f, 1e-5f);
    }
}

TEST_F(GestureTest, ClippedRunsAreRepairedButTheLastSampleIsNot)
{
    const float x[] = {0.0f, 1.0f, 2.0f, 3.5f, 3.5f, 2.0f, 1.0f, 3.4f, 3.4f, 3.4f};
    m_Recorder.m_TotalSamplesRecorded = 10;
    for (int i = 0; i < 10; ++i)
        m_Recorder.m_Samples[i][0] = x[i], m_Recorder.m_Samples[i][1] = 0.5f, m_Recorder.m_Samples[i][2] = -4.0f;
    m_Recorder.FixCappedIntensity();

    // The run 3 to 4 lies between samples 2 and 5.
    float y0 = 1.0f, y1 = 2.0f, y2 = 2.0f, y3 = 1.0f;
    const float before = 0.6f * (y1 - y0), after = 0.6f * (y2 - y3);
    y0 += before, y1 += before, y2 += after, y3 += after;
    for (int j : {3, 4})
    {
        const float v = tRecorder::CubicInterpolate(y0, y1, y2, y3, static_cast<float>(j - 2) / 3.0f);
        // Kept unless the repair reaches at least the whole-number magnitude of the clipped value.
        EXPECT_EQ(m_Recorder.m_Samples[j][0], std::fabs(std::trunc(v)) >= 3.0f ? v : 3.5f) << j;
    }
    // The run 7 to 9 reaches the end: repaired up to, not including, the last sample, between sample 6 and the
    // last sample with 0 after it. The curve stays below 3 at sample 7 (kept) and rises above 4 at sample 8.
    float z0 = 2.0f, z1 = 1.0f, z2 = 3.4f, z3 = 0.0f;
    const float into = 0.6f * (z1 - z0), outOf = 0.6f * (z2 - z3);
    z0 += into, z1 += into, z2 += outOf, z3 += outOf;
    const float v7 = tRecorder::CubicInterpolate(z0, z1, z2, z3, 1.0f / 3.0f);
    const float v8 = tRecorder::CubicInterpolate(z0, z1, z2, z3, 2.0f / 3.0f);
    ASSERT_LT(std::fabs(v7), 3.0f);
    ASSERT_GE(std::fabs(v8), 4.0f);
    EXPECT_EQ(m_Recorder.m_Samples[7][0], 3.4f);
    EXPECT_EQ(m_Recorder.m_Samples[8][0], v8);
    EXPECT_EQ(m_Recorder.m_Samples[9][0], 3.4f);
    // Sample 0 never opens a run; an axis clipped throughout keeps its first and last samples.
    EXPECT_EQ(m_Recorder.m_Samples[0][2], -4.0f);
    EXPECT_EQ(m_Recorder.m_Samples[9][2], -4.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m_Recorder.m_Samples[i][1], 0.5f);
}

TEST_F(GestureTest, CubicInterpolationRunsFromTheSecondToTheThirdValue)
{
    EXPECT_FLOAT_EQ(tRecorder::CubicInterpolate(0.0f, 1.0f, 2.0f, 3.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(tRecorder::CubicInterpolate(0.0f, 1.0f, 2.0f, 3.0f, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(tRecorder::CubicInterpolate(0.0f, 1.0f, 2.0f, 3.0f, 0.5f), 1.5f);
}

struct tIntensityCase
{
    float peak;
    float threshold;
    float intensity;
};

TEST_F(GestureTest, TheGestureIsScaledToAUnitPeakAndGivenAnIntensity)
{
    const tIntensityCase cases[] = {
        {2.5f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f},  {6.0f, 1.0f, 1.0f},
        {9.0f, 1.0f, 1.0f}, {4.25f, 1.0f, 0.5f}, {2.5f, 0.5f, (2.5f - 1.25f) / 3.5f},
    };
    for (const tIntensityCase& c : cases)
    {
        SCOPED_TRACE(c.peak);
        tRecorder::ms_GestureThreshold = c.threshold;
        m_Recorder.m_TotalSamplesRecorded = 10;
        for (int i = 0; i < 10; ++i)
            m_Recorder.m_Samples[i][0] = 0.0f, m_Recorder.m_Samples[i][1] = 0.0f, m_Recorder.m_Samples[i][2] = 0.0f;
        m_Recorder.m_Samples[4][0] = c.peak * 0.6f; // length c.peak
        m_Recorder.m_Samples[4][1] = -c.peak * 0.8f;
        m_Recorder.m_Samples[7][2] = c.peak / 2.0f;
        m_Recorder.NormaliseIntensity();
        EXPECT_FLOAT_EQ(m_Recorder.m_Samples[4][0], 0.6f);
        EXPECT_FLOAT_EQ(m_Recorder.m_Samples[4][1], -0.8f);
        EXPECT_FLOAT_EQ(m_Recorder.m_Samples[7][2], 0.5f);
        EXPECT_NEAR(m_Recorder.m_LastGestureMaxMagnitude, c.intensity, 1e-6f);
    }
}

TEST_F(GestureTest, AGestureWithoutMotionKeepsItsSamplesAndHasNoIntensity)
{
    m_Recorder.m_TotalSamplesRecorded = 10;
    std::memset(m_Recorder.m_Samples, 0, sizeof m_Recorder.m_Samples);
    m_Recorder.NormaliseIntensity();
    for (int i = 0; i < 10; ++i)
        for (float value : m_Recorder.m_Samples[i])
            EXPECT_EQ(value, 0.0f); // not 0 / 0
    EXPECT_EQ(m_Recorder.m_LastGestureMaxMagnitude, 0.0f);
}

// An acceleration whose gravity-compensated direction has the given angle.
KPADStatus AtAngle(float radians)
{
    return Sample(std::cos(radians), std::sin(radians), -1.0f, 0.0f);
}

struct tSpinCase
{
    float angles[4]; // the angle at the four tests, the last one crossing pi
    tDirection direction;
};

TEST_F(GestureTest, FourAgreeingTestsSetTheSpinDirectionAndCrossingPiKeepsIt)
{
    const tSpinCase cases[] = {
        {{2.0f, 2.5f, 3.0f, -3.0f}, tDirection_CW},    // up through +pi
        {{-2.0f, -2.5f, -3.0f, 3.0f}, tDirection_CCW}, // down through -pi
    };
    for (const tSpinCase& c : cases)
    {
        SCOPED_TRACE(c.direction);
        tRecorder recorder;
        for (int test = 0; test < 4; ++test)
        {
            EXPECT_EQ(recorder.m_SpinDirection, tDirection_None) << test;
            recorder.PollSpinning(AtAngle(c.angles[test]), 4.0f); // a test runs on every tenth sample
            for (int i = 0; i < 9; ++i)
                recorder.PollSpinning(Sample(0.0f, 0.0f, 0.0f, 0.0f), 4.0f);
        }
        EXPECT_EQ(recorder.m_SpinDirection, c.direction);
        EXPECT_FLOAT_EQ(recorder.m_SpinDuration, 9 * 4.0f); // the samples since the direction was taken
        EXPECT_GT(recorder.m_SpinSpeed, 0.005f);
    }
}

TEST_F(GestureTest, AStillRemoteIsNotSpinningAndIsTestedAgainAtOnce)
{
    m_Recorder.PollSpinning(AtAngle(1.0f), 4.0f);
    m_Recorder.PollSpinning(AtAngle(1.0f), 4.0f); // not a test sample
    EXPECT_EQ(m_Recorder.m_SpinSampleInterval, 2);
    for (int i = 0; i < 8; ++i)
        m_Recorder.PollSpinning(AtAngle(1.0f), 4.0f);
    m_Recorder.PollSpinning(AtAngle(1.0f), 4.0f); // the next test: no change
    EXPECT_EQ(m_Recorder.m_SpinSampleInterval, 0);
    EXPECT_EQ(m_Recorder.m_SpinDirection, tDirection_None);
    tRecorder::ms_EnableSpinning = false;
    m_Recorder.PollSpinning(AtAngle(2.0f), 4.0f);
    EXPECT_EQ(m_Recorder.m_SpinLastAcceleration.X, 0.0f);
    EXPECT_EQ(m_Recorder.m_SpinNumErrors, 0);
}

// The gesture file, read back field by field as big-endian words.
using gesturefile::FloatWord;
using gesturefile::Word;

TEST_F(GestureTest, AGestureFileHoldsTheIncludedAxesBigEndianAndReadsBack)
{
    float gesture[10][3];
    for (int i = 0; i < 10; ++i)
        for (int a = 0; a < 3; ++a)
            gesture[i][a] = 0.1f * static_cast<float>(i) - 0.25f * static_cast<float>(a);
    struct tCase
    {
        bool axes[3];
        int32_t size;
    } cases[] = {
        {{false, true, false}, 56}, {{true, true, true}, 136}, {{true, false, true}, 96}, {{false, false, false}, 16}};
    for (const tCase& c : cases)
    {
        uint8_t file[tRecorder::MAX_FILE_SIZE + 8];
        std::memset(file, 0xCD, sizeof file);
        ASSERT_EQ(tRecorder::BuildGestureFile(gesture, c.axes, file), c.size);
        EXPECT_EQ(file[c.size], 0xCD); // nothing written past the file
        EXPECT_EQ(Word(file), 10u);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(Word(file + 4 + 4 * a), c.axes[a] ? 1u : 0u);
        const uint8_t* p = file + 16;
        for (int i = 0; i < 10; ++i)
            for (int a = 0; a < 3; ++a)
                if (c.axes[a])
                {
                    EXPECT_EQ(FloatWord(p), gesture[i][a]) << i << a;
                    p += 4;
                }
    }
    const bool yOnly[3] = {false, true, false};
    uint8_t file[tRecorder::MAX_FILE_SIZE];
    tRecorder::BuildGestureFile(gesture, yOnly, file);
    const uint8_t head[] = {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file, head, sizeof head), 0);
}

class GestureBackEndTest : public tInputTest
{
};

TEST_F(GestureBackEndTest, TheBackEndFeedsEachChannelsRecorderItsSamples)
{
    // Remote 1 swings hard for ten polls, then comes to rest.
    Script("0 1 connect\n"
           "0 1 acc 0 -1 0\n"
           "1 1 acc 3 0 0\n"
           "2 1 acc -3 0 0\n"
           "3 1 acc 3 0 0\n"
           "4 1 acc -3 0 0\n"
           "5 1 acc 3 0 0\n"
           "6 1 acc -3 0 0\n"
           "7 1 acc 3 0 0\n"
           "8 1 acc 0 -1 0\n");
    tMSInputGestureRecorder* pRecorder = Back()->GetGestureRecorder(1);
    ASSERT_NE(pRecorder, nullptr);
    bool bEnded = false;
    for (int frame = 0; frame < 12 && !bEnded; ++frame)
    {
        MSScreenHost_CountFrame();
        Frame();
        bEnded = pRecorder->m_LastGestureValid;
    }
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(pRecorder->m_TotalSamplesRecorded, 10);
    EXPECT_EQ(Back()->GetGestureRecorder(0)->m_NumSamplesRecorded, 0); // channel 0 has no remote
    EXPECT_EQ(Back()->GetGestureRecorder(0)->m_LastGestureValid, false);
    EXPECT_EQ(Back()->GetGestureRecorder(4), nullptr);
    EXPECT_EQ(m_Reports.back(), "Invalid User");
}
} // namespace
