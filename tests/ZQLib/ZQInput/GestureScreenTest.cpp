// The gesture recorder's recording screen, one pass at a time: a button counts only once everything was let go of;
// recording and editing switch each other off and decide whether the recorder samples; values are chosen with
// LEFT and RIGHT (wrapping) and changed within -1 to 1; a finished gesture is accepted (averaged over the takes in
// averaging mode) and saved to a file that reads back equal; an empty or unwritable save keeps the screen open.
// And a frame of it (a golden PNG of tests/fixtures/zqinput that has been looked at).
#include "ZQInput/MSInputGestureRecorder.h"

#include "GestureFileReader.h"
#include "Platform/DVD/DVD.h"
#include "ZQInput/ZQInput.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/DebugLook.h"
#include "tests/support/FileStartUp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using tRecorder = tMSInputGestureRecorder;
using tScreen = tRecorder::tRecordScreen;
using A = tZQInput::tAction;

// The tests call Step with a mask of held buttons and check the returned pass together with the
// state of screen and recorder. Finish plants a complete gesture straight into the recorder,
// Accept takes it over into m_Stored, and a save writes m_Stored under the temporary output root.
// Step(0) is a pass with everything let go of, which has to come before a press that is meant to
// count as new. The sampling flag ms_IgnoreSamples is a static shared by all recorders, so the
// tests put it back when they end.
const bool kAllAxes[3] = {true, true, true};

// A finished gesture in the recorder: value v of sample i, axis a is (i + 1) * 0.05 * (a + 1) * sign.
void Finish(tRecorder& recorder, float sign = 1.0f)
{
    for (int i = 0; i < tRecorder::GESTURE_SAMPLES; ++i)
        for (int a = 0; a < 3; ++a)
            recorder.m_Samples[i][a] = sign * static_cast<float>(i + 1) * 0.05f * static_cast<float>(a + 1);
    // A full total together with no samples in progress is what makes the gesture count as
    // finished. The accept test sets the second number to 3 to have the same data refused.
    recorder.m_TotalSamplesRecorded = tRecorder::GESTURE_SAMPLES;
    recorder.m_NumSamplesRecorded = 0;
}

// Gives each test its own recorder and an empty output folder. The save number starts at 0, so the
// first file saved is gesture_000, and m_Reports keeps the reported messages for the tests that
// expect a refusal.
class GestureScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tRecorder::ms_IgnoreSamples = false;
        tRecorder::ms_SaveNumber = 0;
        std::string pattern = (std::filesystem::temp_directory_path() / "zqout-XXXXXX").string();
        m_Out = mkdtemp(pattern.data());
        DVDHost_SetOutputRoot(m_Out.c_str());
    }
    void TearDown() override
    {
        DVDHost_SetOutputRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_Out, ignored);
        // A screen sets this static flag when it starts, and the flag outlives the test.
        tRecorder::ms_IgnoreSamples = false;
    }
    std::vector<uint8_t> Output(const std::string& name) const
    {
        std::ifstream file(m_Out + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    tAssertCapture m_Reports;
    tRecorder m_Recorder;
    std::string m_Out;
};

// One call of Step and the state expected right after it. The mask holds every button that is down
// in that pass, not just the new ones, and selected is -1 while nothing is being edited.
struct tStep
{
    uint32_t pressed;
    tScreen::tPass pass;
    bool recording, editing, ignoring;
    int32_t selected;
};

// A named run of steps on a newly built screen. The steps share that screen, so each expectation
// builds on the steps before it, and a step put in the middle shifts what follows.
struct tStepCase
{
    const char* name;
    std::vector<tStep> steps;
};

TEST_F(GestureScreen, ButtonsCountOnceAllWereLetGoAndSwitchTheModes)
{
    const tScreen::tPass C = tScreen::PASS_CONTINUE;
    // The columns are pressed, pass, recording, editing, ignoring and selected. Ignoring is the
    // opposite of recording in every row but the last of the editing case, where leaving the
    // editor turns sampling on with recording still off.
    const tStepCase cases[] = {
        {"a button held on entry waits for its release; recording toggles sampling",
         {{A::ACTION_BUTTON1, C, false, false, true, -1},
          {0, C, false, false, true, -1},
          {A::ACTION_BUTTON1, C, true, false, false, -1},
          {A::ACTION_BUTTON1, C, true, false, false, -1}, // still held
          {0, C, true, false, false, -1},
          {A::ACTION_BUTTON1, C, false, false, true, -1}}},
        {"editing selects value 0 and ends recording; leaving it samples again with recording off",
         {{0, C, false, false, true, -1},
          {A::ACTION_BUTTON1, C, true, false, false, -1},
          {0, C, true, false, false, -1},
          {A::ACTION_BUTTON3, C, false, true, true, 0},
          {0, C, false, true, true, 0},
          {A::ACTION_LEFT, C, false, true, true, 29}, // wraps from 0 to 29
          {0, C, false, true, true, 29},
          {A::ACTION_RIGHT, C, false, true, true, 0}, // and back
          {0, C, false, true, true, 0},
          {A::ACTION_RIGHT, C, false, true, true, 1},
          {0, C, false, true, true, 1},
          {A::ACTION_BUTTON1, C, true, false, false, -1}, // recording ends editing
          {0, C, true, false, false, -1},
          {A::ACTION_BUTTON3, C, false, true, true, 0},
          {0, C, false, true, true, 0},
          {A::ACTION_BUTTON3, C, false, false, false, -1}}},
        {"LEFT and RIGHT outside editing select nothing",
         {{0, C, false, false, true, -1}, {A::ACTION_RIGHT, C, false, false, true, -1}}},
        {"B leaves",
         {{0, C, false, false, true, -1}, {A::ACTION_BUTTON2, tScreen::PASS_LEAVE, false, false, true, -1}}},
        {"button 5 leaves with true",
         {{0, C, false, false, true, -1}, {A::ACTION_BUTTON5, tScreen::PASS_LEAVE_ACCEPT, false, false, true, -1}}},
        {"B held on entry does not leave", {{A::ACTION_BUTTON2, C, false, false, true, -1}}},
    };
    for (const tStepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tRecorder recorder;
        tScreen screen(recorder, false, kAllAxes);
        // The editing case ends with the flag false, so for the case after it this shows that the
        // constructor itself sets the flag.
        EXPECT_TRUE(tRecorder::ms_IgnoreSamples) << "the screen starts without sampling";
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const tStep& s = c.steps[i];
            SCOPED_TRACE(testing::Message() << "pass " << i);
            EXPECT_EQ(screen.Step(s.pressed), s.pass);
            EXPECT_EQ(screen.m_Recording, s.recording);
            EXPECT_EQ(screen.m_Editing, s.editing);
            EXPECT_EQ(tRecorder::ms_IgnoreSamples, s.ignoring);
            EXPECT_EQ(screen.m_Selected, s.selected);
        }
    }
}

TEST_F(GestureScreen, EditingChangesTheSelectedValueOnEveryPassWithinMinusOneToOne)
{
    Finish(m_Recorder);
    tScreen screen(m_Recorder, false, kAllAxes);
    screen.Step(0);
    screen.Step(A::ACTION_BUTTON3);
    screen.Step(0);
    // Values are numbered axis by axis, as axis * 10 + sample. LEFT from value 0 wraps to 29 = 2 *
    // 10 + 9.
    screen.Step(A::ACTION_LEFT); // value 29: sample 9 of the z axis, 0.5 * 3 = 1.5
    // A reference to the live sample, so the test can plant a new starting value between passes.
    float& value = m_Recorder.m_Samples[9][2];
    EXPECT_FLOAT_EQ(value, 1.5f);
    // DOWN raises it, held or not, but never above 1: a value beyond is brought to 1 at once.
    screen.Step(A::ACTION_DOWN);
    EXPECT_EQ(value, 1.0f);
    // One pass moves the value by 0.005: 0.99 becomes 0.995 and then 1.0, although DOWN is not let
    // go of in between.
    value = 0.99f;
    screen.Step(A::ACTION_DOWN);
    EXPECT_FLOAT_EQ(value, 0.995f);
    screen.Step(A::ACTION_DOWN);
    EXPECT_FLOAT_EQ(value, 1.0f);
    // UP lowers it, never below -1.
    value = -0.998f;
    // A full step would lead to -1.003, so the value stops at the limit, and the next pass leaves
    // it there.
    screen.Step(A::ACTION_UP);
    EXPECT_EQ(value, -1.0f);
    screen.Step(A::ACTION_UP);
    EXPECT_EQ(value, -1.0f);
    // Button 4 clears it.
    screen.Step(A::ACTION_BUTTON4);
    EXPECT_EQ(value, 0.0f);
    // Sample 8 of the z axis keeps its planted 9 * 0.05 * 3 = 1.35.
    EXPECT_FLOAT_EQ(m_Recorder.m_Samples[8][2], 1.35f) << "only the selected value changes";
}

TEST_F(GestureScreen, AcceptStoresTheFinishedGestureOrTheMeanOfTheTakes)
{
    // Both modes go through the same accepts, so the results differ only in how the takes are
    // combined.
    for (bool averaging : {false, true})
    {
        SCOPED_TRACE(averaging ? "averaging" : "single take");
        tRecorder recorder;
        tScreen screen(recorder, averaging, kAllAxes);
        screen.Step(0);
        // Nothing to accept yet, then a gesture still in progress.
        screen.Step(A::ACTION_WINGLEFT);
        screen.Step(0);
        Finish(recorder);
        // The buffer is full, but a non-zero number in progress is enough for the accept to be
        // refused.
        recorder.m_NumSamplesRecorded = 3;
        screen.Step(A::ACTION_WINGLEFT);
        screen.Step(0);
        EXPECT_EQ(screen.m_Stored[9][2], 0.0f);
        EXPECT_EQ(screen.m_Takes, 0);

        // Nothing but this number changes, and the same samples are now accepted: 10 * 0.05 * 3 =
        // 1.5.
        recorder.m_NumSamplesRecorded = 0;
        screen.Step(A::ACTION_WINGLEFT);
        screen.Step(0);
        EXPECT_FLOAT_EQ(screen.m_Stored[9][2], 1.5f);
        // A second take, the opposite of the first, three times.
        Finish(recorder, -1.0f);
        for (int take = 0; take < 3; ++take)
        {
            screen.Step(A::ACTION_WINGLEFT);
            screen.Step(0);
        }
        if (averaging)
        {
            EXPECT_EQ(screen.m_Takes, 4);
            // All four takes weigh the same: (1.5 - 4.5) / 4 = -0.75.
            EXPECT_FLOAT_EQ(screen.m_Stored[9][2], (1.5f - 3 * 1.5f) / 4.0f);
            EXPECT_FLOAT_EQ(screen.m_Stored[0][0], (0.05f - 3 * 0.05f) / 4.0f);
        }
        else
            EXPECT_FLOAT_EQ(screen.m_Stored[9][2], -1.5f);
    }
}

TEST_F(GestureScreen, AveragingKeepsTheLast64Takes)
{
    tScreen screen(m_Recorder, true, kAllAxes);
    Finish(m_Recorder);
    for (int take = 0; take < 64; ++take)
        screen.Accept();
    Finish(m_Recorder, -1.0f);
    for (int take = 0; take < 64; ++take)
        screen.Accept();
    // The number of takes goes on past 64 and so is not the divisor. The mean over all 128 would
    // be 0, while the last 64 alone give -1.5.
    EXPECT_EQ(screen.m_Takes, 128);
    EXPECT_FLOAT_EQ(screen.m_Stored[9][2], -1.5f) << "the first 64 takes were written over";
}

TEST_F(GestureScreen, SavingWritesTheStoredGestureAndLeaves)
{
    const bool xz[3] = {true, false, true};
    tScreen screen(m_Recorder, false, xz);
    screen.Step(0);
    // This fills the recorder only. The save looks at m_Stored, which is still empty until an
    // accept.
    Finish(m_Recorder);
    // Nothing accepted yet: the save is refused and the screen stays.
    EXPECT_EQ(screen.Step(A::ACTION_WINGRIGHT), tScreen::PASS_CONTINUE);
    EXPECT_TRUE(m_Reports.Saw("Saving gesture which contains no data"));
    EXPECT_FALSE(std::filesystem::exists(m_Out + "/gestures"));
    screen.Step(0);
    screen.Step(A::ACTION_WINGLEFT);
    screen.Step(0);
    EXPECT_EQ(screen.Step(A::ACTION_WINGRIGHT), tScreen::PASS_SAVED);

    gesturefile::tGesture file;
    // The refused save used up no number, so the first file is still 000.
    ASSERT_TRUE(gesturefile::Read(Output("gestures/temp/gesture_000.ges"), file));
    EXPECT_EQ(file.Count, 10u);
    EXPECT_TRUE(file.Axes[0]);
    EXPECT_FALSE(file.Axes[1]);
    EXPECT_TRUE(file.Axes[2]);
    // The y axis was left out of the file, so only x and z are compared. They must match exactly,
    // since the floats are stored without rounding.
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(file.Samples[i][0], screen.m_Stored[i][0]) << i;
        EXPECT_EQ(file.Samples[i][2], screen.m_Stored[i][2]) << i;
    }
}

TEST_F(GestureScreen, ASaveThatFailsKeepsTheScreenOpen)
{
    // No folder can be made where a plain file has the name, so the gesture file cannot be
    // created.
    std::ofstream(m_Out + "/gestures") << "in the way";
    tScreen screen(m_Recorder, false, kAllAxes);
    Finish(m_Recorder);
    // Gives the save something to write, so that it gets past the check for an empty gesture and
    // fails at the file.
    screen.Accept();
    screen.Step(0);
    EXPECT_EQ(screen.Step(A::ACTION_WINGRIGHT), tScreen::PASS_CONTINUE);
    EXPECT_TRUE(m_Reports.Saw("gestures/temp/gesture_000.ges could not be created"));
}

TEST(GestureScreenGolden, TheRecordingScreenShowsThePromptAndBothGestures)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    {
        // The inner block ends the lives of the debug look, the recorder and the screen before
        // StopScreen runs.
        const tDebugLook look(true);
        tRecorder recorder;
        const bool xy[3] = {true, true, false};
        tScreen screen(recorder, false, xy);
        // A swing to the right and up, finished, stored; then the current one edited with value 13 (sample 3 of
        // the y axis) selected.
        for (int i = 0; i < tRecorder::GESTURE_SAMPLES; ++i)
        {
            // The x axis climbs by 0.2 a sample to 1.0 at sample 5, then falls back to 0.2 at
            // sample 9.
            recorder.m_Samples[i][0] = (i < 5 ? 0.2f * static_cast<float>(i) : 1.0f - 0.2f * static_cast<float>(i - 5));
            recorder.m_Samples[i][1] = -0.1f * static_cast<float>(i);
            recorder.m_Samples[i][2] = 0.5f;
        }
        recorder.m_TotalSamplesRecorded = tRecorder::GESTURE_SAMPLES;
        screen.Accept();
        // Changing x after the accept makes the current gesture differ from the stored one, so the
        // picture can tell them apart.
        for (auto& sample : recorder.m_Samples)
            sample[0] *= -0.5f;
        screen.Step(0);
        screen.Step(tZQInput::ACTION_BUTTON3);
        screen.Step(0);
        // Editing starts at value 0, and each RIGHT needs a release after it to count again.
        // Thirteen of them reach 1 * 10 + 3.
        for (int i = 0; i < 13; ++i)
        {
            screen.Step(tZQInput::ACTION_RIGHT);
            screen.Step(0);
        }
        ASSERT_EQ(screen.m_Selected, 13);
        char prompt[512];
        screen.Prompt(prompt, sizeof prompt);
        EXPECT_NE(std::string(prompt).find("{//Corvane/DebugAsset/controller/BUTTONA} Record: OFF "), std::string::npos)
            << prompt;
        tZQ2DBox rect;
        ZQ2D_GetScreenRect(&rect);
        // Clears colour and alpha, so that nothing drawn earlier gets into the compared picture.
        ZQ2D_ClearRegion(&rect, 0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
        screen.Draw(prompt);
        gxgolden::Compare("zqinput/gesture_screen", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    }
    // This test has no fixture to put the static flag back, so it does so itself.
    tRecorder::ms_IgnoreSamples = false;
    zq2dtest::StopScreen();
}
} // namespace
