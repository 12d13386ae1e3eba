// The input script device: its commands seen through KPADRead, and the scripts it refuses.
#include "Platform/Host/Pad/ScriptPad.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace ScriptPadTests
{
// Runs short text scripts through an input device and checks what the pad calls report. The
// fixture installs one pad as the global host device for the length of each test. A test loads its
// script, then reads: each read is one poll of that channel, so the number of reads made so far
// decides which script lines are in force. Results come back in the shared sample array or from
// the pad's own counts and logs. The refusal tests install nothing and use a pad of their own.
class ScriptPadTest : public ::testing::Test
{
  protected:
    void SetUp() override { WPADHost_SetDevice(&m_Pad); }
    // The device is installed by address and m_Pad dies with the fixture, so the global pointer
    // must be cleared here or it would dangle.
    void TearDown() override { WPADHost_SetDevice(nullptr); }

    // ASSERT_TRUE returns from this helper only: after a refused script the failure is recorded,
    // but the calling test body still runs on.
    void Load(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(m_Pad.Load(text.data(), text.size(), &error)) << error;
        WPADHost_SetDevice(&m_Pad);
    }
    int32_t Read(int32_t chan) { return KPADRead(chan, m_Samples, KPAD_MAX_SAMPLES); }

    tScriptPad m_Pad;
    KPADStatus m_Samples[KPAD_MAX_SAMPLES] = {};
};

TEST_F(ScriptPadTest, CommandsLastFromTheirPollOn)
{
    Load("# a remote on channel 1\n"
         "2 1 connect\n"
         "3 1 hold A PLUS   # held from poll 3\n"
         "5 1 release a\n"
         "6 1 disconnect\n");
    // Indexed by poll, counted from 0. The remote connects at poll 2 with nothing held, so entries
    // 0 and 1 are never compared. At poll 5 the lower-case "a" releases A and leaves PLUS.
    const uint32_t expected[] = {
        0, 0, 0, KPAD_BUTTON_A | KPAD_BUTTON_PLUS, KPAD_BUTTON_A | KPAD_BUTTON_PLUS, KPAD_BUTTON_PLUS};
    for (int32_t poll = 0; poll < 6; ++poll)
    {
        const int32_t n = Read(1);
        ASSERT_EQ(n, poll >= 2 ? 1 : 0) << "poll " << poll;
        if (n)
        {
            EXPECT_EQ(m_Samples[0].hold, expected[poll]) << "poll " << poll;
        }
    }
    EXPECT_EQ(Read(1), 0);
    EXPECT_EQ(Read(0), 0); // other channels have their own polls and nothing connected
    // Six reads in the loop and one after it. The polls before the connect count too, although
    // they returned no samples.
    EXPECT_EQ(m_Pad.GetPollCount(1), 7);
    EXPECT_EQ(m_Pad.GetPollCount(0), 1);
}

TEST_F(ScriptPadTest, EveryFieldOfASample)
{
    // The ten lines for poll 0 must all be in force at the first read. Poll 1 then changes some
    // fields, and the rest carry over.
    Load("0 0 connect\n"
         "0 0 samples 2\n"
         "0 0 pointer 0.5 -0.25\n"
         "0 0 dist 1.5\n"
         "0 0 horizon 0 1\n"
         "0 0 acc 0.1 -0.9 0.2\n"
         "0 0 extension nunchuk\n"
         "0 0 stick -1 0.5\n"
         "0 0 nunchukacc 1 2 3\n"
         "0 0 error -2\n"
         "1 0 pointer off\n"
         "1 0 extension classic\n"
         "1 0 rstick 0.25 -0.75\n"
         "1 0 error 0\n");
    ASSERT_EQ(Read(0), 2);
    // The second sample is checked here, to show that the settings reach past the first one.
    const KPADStatus& s = m_Samples[1];
    EXPECT_GT(s.dpd_valid_fg, 0);
    EXPECT_FLOAT_EQ(s.pos.x, 0.5f);
    EXPECT_FLOAT_EQ(s.pos.y, -0.25f);
    EXPECT_FLOAT_EQ(s.dist, 1.5f);
    EXPECT_FLOAT_EQ(s.horizon.y, 1.0f);
    EXPECT_FLOAT_EQ(s.acc.z, 0.2f);
    EXPECT_EQ(s.data_format, KPAD_FORMAT_NUNCHUK);
    EXPECT_FLOAT_EQ(s.ex_status.fs.stick.x, -1.0f);
    EXPECT_FLOAT_EQ(s.ex_status.fs.acc.z, 3.0f);
    EXPECT_EQ(s.wpad_err, -2);

    ASSERT_EQ(Read(0), 2);
    EXPECT_EQ(m_Samples[0].dpd_valid_fg, 0);
    EXPECT_EQ(m_Samples[0].data_format, KPAD_FORMAT_CLASSIC);
    // No line sets this at poll 1: it is the 0.5 given by "stick" while the nunchuk was attached,
    // now seen as the left stick of the classic.
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.cl.lstick.y, 0.5f);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.cl.rstick.y, -0.75f);
    EXPECT_EQ(m_Samples[0].wpad_err, 0);
}

TEST_F(ScriptPadTest, SampleCommandsChangeOneSampleOfOnePoll)
{
    // Samples are numbered from 0, so "sample 1" is the middle one of three. Its press adds A to
    // the B already held.
    Load("0 2 connect\n"
         "0 2 samples 3\n"
         "0 2 hold B\n"
         "0 2 sample 1 press A\n"
         "0 2 sample 2 acc 0 0 -1\n");
    ASSERT_EQ(Read(2), 3);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_B);
    EXPECT_EQ(m_Samples[1].hold, KPAD_BUTTON_A | KPAD_BUTTON_B);
    EXPECT_EQ(m_Samples[2].hold, KPAD_BUTTON_B);
    // Sample 1 has no acc line of its own, so it shows the default acceleration; the line for
    // sample 2 must not leak into it.
    EXPECT_FLOAT_EQ(m_Samples[1].acc.y, -1.0f);
    EXPECT_FLOAT_EQ(m_Samples[2].acc.z, -1.0f);
    ASSERT_EQ(Read(2), 3);
    EXPECT_EQ(m_Samples[1].hold, KPAD_BUTTON_B); // only that poll
}

TEST_F(ScriptPadTest, ARemoteTheProgramDisconnectsStaysAwayUntilTheScriptConnectsItAgain)
{
    // The reads below are polls 0 to 3. The program's disconnect falls between polls 0 and 1, so
    // polls 1 and 2 are empty and the connect line of poll 3 brings the remote back.
    Load("0 3 connect\n"
         "3 3 connect\n"
         "3 3 battery low\n");
    EXPECT_EQ(Read(3), 1);
    WPADDisconnect(3);
    EXPECT_EQ(Read(3), 0);
    EXPECT_EQ(Read(3), 0);
    EXPECT_EQ(Read(3), 1);
    EXPECT_EQ(m_Pad.GetDisconnectCount(3), 1);

    WPADInfo info = {};
    EXPECT_TRUE(m_Pad.GetInfo(3, &info));
    EXPECT_NE(info.lowBat, 0);
    EXPECT_FALSE(m_Pad.GetInfo(0, &info));
}

TEST_F(ScriptPadTest, MotorChangesAreLoggedWithThePoll)
{
    Load("0 0 connect\n");
    // Two reads finish polls 0 and 1. A motor change is logged with the number of polls done, so
    // ON gets 2 and, after one more read, OFF gets 3.
    Read(0);
    Read(0);
    WPADControlMotor(0, WPAD_MOTOR_ON);
    Read(0);
    WPADControlMotor(0, WPAD_MOTOR_OFF);
    ASSERT_EQ(m_Pad.GetMotorChanges().size(), 2u);
    EXPECT_EQ(m_Pad.GetMotorChanges()[0].Poll, 2);
    EXPECT_TRUE(m_Pad.GetMotorChanges()[0].On);
    EXPECT_EQ(m_Pad.GetMotorChanges()[1].Poll, 3);
    EXPECT_FALSE(m_Pad.GetMotorChanges()[1].On);
}

TEST_F(ScriptPadTest, LinesMayComeInAnyPollOrder)
{
    // Poll 5 is the sixth read, so the loop uses up polls 0 to 4 first.
    Load("5 0 hold A\n"
         "0 0 connect\n");
    for (int poll = 0; poll < 5; ++poll)
        Read(0);
    ASSERT_EQ(Read(0), 1);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_A);
}

TEST(ScriptPadRefusal, BadLinesAreRefusedWithTheirLineNumber)
{
    struct tCase
    {
        const char* pLine;
        const char* pReason;
    };
    // Some numbers fail by range and not by spelling: 1e39 is above the largest float, about
    // 3.4e38, and 99999999999 does not fit in 32 bits.
    const tCase cases[] = {
        {"0 0", "expected <poll> <channel> <command>"},
        {"x 0 connect", "bad poll number 'x'"},
        {"-1 0 connect", "bad poll number '-1'"},
        {"99999999999 0 connect", "bad poll number"},
        {"0 4 connect", "bad channel '4' (0 to 3)"},
        {"0 0 jump", "unknown command 'jump'"},
        {"0 0 hold Q", "unknown button 'Q'"},
        {"0 0 press", "'press' needs at least one button"},
        {"0 0 samples 17", "\"samples\" needs a count from 0 to 16"},
        {"0 0 pointer 1", "'pointer' takes 2 number(s) or off"},
        {"0 0 acc 0 nan 0", "bad number 'nan'"},
        {"0 0 acc 0 1e39 0", "bad number '1e39'"},
        {"0 0 dist 1.0x", "bad number '1.0x'"},
        {"0 0 extension motionplus", "\"extension\" takes none, nunchuk or classic"},
        {"0 0 error 300", "\"error\" needs a code from -128 to 127"},
        {"0 0 battery half", "\"battery\" takes low or ok"},
        {"0 0 sample 16 hold A", "\"sample\" needs a sample number from 0 to 15"},
        {"0 0 sample 1 connect", "'connect' cannot apply to one sample"},
        {"0 0 sample 1", "missing command"},
    };
    for (const tCase& c : cases)
    {
        tScriptPad pad;
        const std::string text = std::string("0 0 connect\n\n") + c.pLine + "\n";
        std::string error;
        EXPECT_FALSE(pad.Load(text.data(), text.size(), &error)) << c.pLine;
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // message may go on after the reason.
        EXPECT_EQ(error.rfind(std::string("line 3: ") + c.pReason, 0), 0u) << c.pLine << " -> " << error;
        // Nothing of a refused script is kept.
        KPADStatus sample[KPAD_MAX_SAMPLES];
        EXPECT_EQ(pad.Read(0, sample, KPAD_MAX_SAMPLES), 0) << c.pLine;
    }
}

TEST(ScriptPadRefusal, FilesAreNamedInTheReason)
{
    tScriptPad pad;
    std::string error;
    EXPECT_FALSE(pad.LoadFile("/nonexistent/script.txt", &error));
    EXPECT_EQ(error, "/nonexistent/script.txt: cannot be opened");

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zq_script_pad_test.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load. The lines end in CR LF, and the CR must not show up in the quoted command.
    std::ofstream(path) << "0 0 connect\r\n0 0 hold A\r\n1 0 wave\r\n";
    EXPECT_FALSE(pad.LoadFile(path.c_str(), &error));
    EXPECT_EQ(error, path.string() + ": line 3: unknown command 'wave'");

    // Opening the stream again replaces the bad script, and the same pad must accept a good file
    // after a refusal.
    std::ofstream(path) << "0 0 connect\r\n0 0 hold A\r\n";
    EXPECT_TRUE(pad.LoadFile(path.c_str(), &error));
    KPADStatus sample[KPAD_MAX_SAMPLES];
    ASSERT_EQ(pad.Read(0, sample, KPAD_MAX_SAMPLES), 1);
    EXPECT_EQ(sample[0].hold, KPAD_BUTTON_A);
    std::filesystem::remove(path);
}

} // namespace ScriptPadTests
