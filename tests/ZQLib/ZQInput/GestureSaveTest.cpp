// Saving gestures through the engine's files: the file under the output root reads back as the gesture that was
// recorded, the numbering goes on past the names that exist, and a file that cannot be made is reported.
#include "ZQInput/MSInputGestureRecorder.h"

#include "GestureFileReader.h"
#include "InputTestSupport.h"
#include "Platform/DVD/DVD.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using tRecorder = tMSInputGestureRecorder;

using gesturefile::FloatWord;
using gesturefile::Word;

// Each test saves through SaveGesture into a new temporary folder that serves as the output root,
// then looks at the resulting files with plain streams. The first test gets its samples from the
// recorder by way of PollGestures, while the others pass literal arrays. The save number is a
// static of the recorder that the tests share, so SetUp puts it back to 0 and file names can be
// predicted. TearDown detaches the output root before the folder is deleted.
class GestureSaveTest : public tInputTest
{
  protected:
    void SetUp() override
    {
        tInputTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "zqout-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, so it needs the string's own
        // writable storage.
        m_Out = mkdtemp(pattern.data());
        DVDHost_SetOutputRoot(m_Out.c_str());
        tRecorder::ms_SaveNumber = 0;
        tRecorder::ms_IgnoreSamples = false;
    }
    void TearDown() override
    {
        DVDHost_SetOutputRoot(nullptr);
        std::error_code ignored;
        // The error_code overload keeps a failed deletion from throwing out of TearDown.
        std::filesystem::remove_all(m_Out, ignored);
        tInputTest::TearDown();
    }

    std::vector<uint8_t> Output(const std::string& name) const
    {
        std::ifstream file(m_Out + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    bool OutputExists(const std::string& name) const { return std::filesystem::exists(m_Out + "/" + name); }

    tTempDataRoot m_Data;
    std::string m_Out;
};

TEST_F(GestureSaveTest, ARecordedGestureSavedReadsBackFromItsFile)
{
    // A swing that clips, then rest: the recorder finishes it into 10 unit-peak samples.
    tRecorder recorder;
    const float swing[][3] = {{1.0f, -0.5f, 0.2f}, {2.5f, 0.5f, 0.0f},  {3.6f, 1.0f, -0.4f}, {3.6f, 1.5f, -1.0f},
                              {2.0f, 1.0f, -0.5f}, {-1.0f, 0.5f, 0.3f}, {-2.5f, 0.0f, 0.6f}, {-1.5f, -0.5f, 0.4f}};
    for (const auto& a : swing)
    {
        KPADStatus s = {};
        s.acc = {a[0], a[1], a[2]};
        s.acc_value = 3.0f;
        s.acc_speed = 1.0f;
        recorder.PollGestures(s);
    }
    KPADStatus rest = {};
    rest.acc = {0.0f, -1.0f, 0.0f};
    rest.acc_value = 1.0f;
    // Stops at the first poll that leaves a valid gesture; three polls without one fail the
    // assertion below.
    for (int i = 0; i < 3 && !recorder.m_LastGestureValid; ++i)
        recorder.PollGestures(rest);
    ASSERT_TRUE(recorder.m_LastGestureValid);

    const bool all[3] = {true, true, true};
    ASSERT_TRUE(tRecorder::SaveGesture(recorder.m_LastGesture, all));
    const std::vector<uint8_t> file = Output("gestures/temp/gesture_000.ges");
    // A header of four 4-byte words (the sample count and one flag per axis) and 10 samples of
    // three floats: 16 + 120 = 136.
    ASSERT_EQ(file.size(), 136u);
    EXPECT_EQ(Word(file.data()), 10u);
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(Word(file.data() + 4 + 4 * a), 1u);
    // Samples are stored whole, one after another: sample 2 on axis 1 is at 16 + 24 + 4 = 44.
    for (int i = 0; i < 10; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(FloatWord(file.data() + 16 + 12 * i + 4 * a), recorder.m_LastGesture[i][a]) << i << ' ' << a;

    // Only the y axis: 56 bytes.
    const bool yOnly[3] = {false, true, false};
    ASSERT_TRUE(tRecorder::SaveGesture(recorder.m_LastGesture, yOnly));
    const std::vector<uint8_t> y = Output("gestures/temp/gesture_001.ges");
    ASSERT_EQ(y.size(), 56u);
    EXPECT_EQ(Word(y.data() + 4), 0u);
    EXPECT_EQ(Word(y.data() + 8), 1u);
    // With one axis the values are packed 4 bytes apart, so sample 9 is the last word, at 16 + 36
    // = 52.
    EXPECT_EQ(FloatWord(y.data() + 16 + 4 * 9), recorder.m_LastGesture[9][1]);
}

TEST_F(GestureSaveTest, NumberingSkipsNamesThatExistOnTheDiscAndUnderTheOutputRoot)
{
    // Only the first sample is given; the language sets the other nine to zero.
    const float gesture[10][3] = {{0.5f, 0.25f, -1.0f}};
    const bool all[3] = {true, true, true};
    // 000 comes with the data, 002 was saved by an earlier run.
    m_Data.Write("gestures/temp/gesture_000.ges", "old");
    std::filesystem::create_directories(m_Out + "/gestures/temp");
    std::ofstream(m_Out + "/gestures/temp/gesture_002.ges") << "earlier";

    ASSERT_TRUE(tRecorder::SaveGesture(gesture, all));
    ASSERT_TRUE(tRecorder::SaveGesture(gesture, all));
    // The copy in the data alone is enough to make the save pass over 000.
    EXPECT_FALSE(OutputExists("gestures/temp/gesture_000.ges"));
    EXPECT_EQ(Output("gestures/temp/gesture_001.ges").size(), 136u);
    const std::vector<uint8_t> earlier = Output("gestures/temp/gesture_002.ges");
    EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "earlier");
    EXPECT_EQ(Output("gestures/temp/gesture_003.ges").size(), 136u);
    // 000 is skipped, 001 written, 002 skipped and 003 written, which leaves 4 as the next number.
    EXPECT_EQ(tRecorder::ms_SaveNumber, 4);
}

TEST_F(GestureSaveTest, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten)
{
    const float gesture[10][3] = {{0.5f, 0.25f, -1.0f}};
    const bool all[3] = {true, true, true};
    // A plain file where the folder should be.
    std::ofstream(m_Out + "/gestures") << "in the way";
    EXPECT_FALSE(tRecorder::SaveGesture(gesture, all));
    EXPECT_TRUE(Reported("gestures/temp/gesture_000.ges could not be created"));
    EXPECT_EQ(tRecorder::ms_SaveNumber, 1); // the next save tries the next number
}
} // namespace
