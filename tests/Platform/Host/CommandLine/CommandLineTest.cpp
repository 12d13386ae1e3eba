// The programs' command-line reader: a table of options read into options and operands, what a user is told when the
// line is wrong, the usage with every option on its own line, and the operands of a command's form.
#include "Platform/Host/CommandLine/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The check behind --frames. It looks at the option's one value and drops the number read, since
// only the verdict counts.
bool IsSmall(const std::vector<std::string>& values)
{
    long number = 0;
    return CommandLine::WholeNumber(values[0], 1, 9, number);
}

// The words of the second field say how many values an option takes: none for --fast, two for
// --mic. The fourth field words the error when a value is missing or refused; without it the error
// shows the second field, as in "--mic needs SLOT FILE". The last is a check on the values.
const CommandLine::tOption kOptions[] = {
    {"--fast", "", "goes fast"},
    {"--frames", "N", "ends after N frames", "a number from 1 to 9", IsSmall},
    {"--mic", "SLOT FILE", "a microphone"},
    {"--data", "DIR", "the data"},
};
// Each line of the second field is a form of the command and gets its own line in the usage.
const CommandLine::tProgram kProgram{"demo", "[options] IN OUT\nlist", "Does what demos do.", kOptions};

// Puts the program's name in front, as in main's argv. The pointers are not copied, so the texts
// have to outlive the result, as literals do. No null pointer ends the list; readers go by the
// count.
std::vector<const char*> Argv(const std::vector<const char*>& args)
{
    std::vector<const char*> argv = {"demo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string Line(const std::vector<const char*>& args)
{
    std::string line;
    for (const char* arg : args)
        line += std::string(arg) + " ";
    return line;
}

TEST(CommandLine, AWrongLineSaysWhichOptionAndWhatItTakes)
{
    using CommandLine::tRead;
    // A lone "-" is an ordinary operand or value, but any other word with a leading "-" is not
    // taken as a value, so "--frames --fast" lacks its number. Names have to match in full:
    // neither "--frame" nor "--fast=1" is accepted. Reading ends at the first help or error, so
    // "--bogus --help" is wrong while "--help --bogus" is help.
    const struct
    {
        std::vector<const char*> args;
        tRead read;
        const char* error;
    } cases[] = {
        {{"in", "--fast", "out"}, tRead::Run, ""},
        {{"--data", "-", "-"}, tRead::Run, ""},
        {{"--frames"}, tRead::Wrong, "--frames needs a number from 1 to 9"},
        {{"--frames", "--fast"}, tRead::Wrong, "--frames needs a number from 1 to 9"},
        {{"--frames", "0"}, tRead::Wrong, "--frames needs a number from 1 to 9, not '0'"},
        {{"--frames", "abc", "in"}, tRead::Wrong, "--frames needs a number from 1 to 9, not 'abc'"},
        {{"--mic", "1"}, tRead::Wrong, "--mic needs SLOT FILE"},
        {{"--mic", "1", "--data", "d"}, tRead::Wrong, "--mic needs SLOT FILE"},
        {{"--data", "--help"}, tRead::Wrong, "--data needs DIR"},
        {{"--bogus-flag"}, tRead::Wrong, "unknown option '--bogus-flag'"},
        {{"in", "--frame", "3"}, tRead::Wrong, "unknown option '--frame'"},
        {{"--fast=1"}, tRead::Wrong, "unknown option '--fast=1'"},
        {{"-x"}, tRead::Wrong, "unknown option '-x'"},
        {{"--bogus", "--help"}, tRead::Wrong, "unknown option '--bogus'"},
        {{"in", "--help", "--bogus"}, tRead::Help, ""},
        {{"-h"}, tRead::Help, ""},
    };
    for (const auto& c : cases)
    {
        const std::vector<const char*> argv = Argv(c.args);
        CommandLine::tArguments arguments;
        // Starts with text in it, so the cases that expect no error also show that Read clears
        // what was there.
        std::string error = "stale";
        EXPECT_EQ(CommandLine::Read(kProgram, static_cast<int>(argv.size()), argv.data(), arguments, error), c.read)
            << Line(c.args);
        EXPECT_EQ(error, c.error) << Line(c.args);
    }
}

TEST(CommandLine, TheOptionsAndOperandsAreKeptInTheirOrder)
{
    const std::vector<const char*> argv = Argv(
        {"in", "--mic", "2", "a.wav", "--frames", "3", "--fast", "--mic", "1", "b.wav", "--frames", "7", "out", "-"});
    CommandLine::tArguments arguments;
    std::string error;
    ASSERT_EQ(CommandLine::Read(kProgram, static_cast<int>(argv.size()), argv.data(), arguments, error),
              CommandLine::tRead::Run)
        << error;
    EXPECT_EQ(arguments.Operands, (std::vector<std::string>{"in", "out", "-"}));
    // Every use of an option is kept, repeats included: two --mic, two --frames and one --fast,
    // which came third and so has index 2.
    ASSERT_EQ(arguments.Options.size(), 5u);
    EXPECT_STREQ(arguments.Options[2].pOption->pName, "--fast");
    EXPECT_TRUE(arguments.Options[2].Values.empty());
    EXPECT_STREQ(arguments.Value("--frames"), "7") << "the last time counts";
    // The values of both uses come in one flat list, so a reader of --mic steps through it two at
    // a time.
    EXPECT_EQ(arguments.All("--mic"), (std::vector<std::string>{"2", "a.wav", "1", "b.wav"}));
    EXPECT_TRUE(arguments.Has("--fast"));
    EXPECT_FALSE(arguments.Has("--data"));
    // The second argument is what an option that was not given falls back on.
    EXPECT_STREQ(arguments.Value("--data", "data/"), "data/");
}

TEST(CommandLine, TheUsageHasTheFormsTheTextAndEveryOptionOnALine)
{
    const std::string usage = CommandLine::Usage(kProgram);
    // The help texts line up two blanks after the longest lead, "--mic SLOT FILE" with 15
    // characters, so "--fast" is followed by 11 blanks. The line for -h is added by Usage; the
    // table has no such entry.
    const char* lines[] = {"usage: demo [options] IN OUT\n",
                           "       demo list\n",
                           "Does what demos do.\n",
                           "options:\n",
                           "  --fast           goes fast\n",
                           "  --frames N       ends after N frames\n",
                           "  --mic SLOT FILE  a microphone\n",
                           "  --data DIR       the data\n",
                           "  -h, --help       prints this usage and ends\n"};
    std::string expected;
    for (const char* line : lines)
        expected += line;
    EXPECT_EQ(usage, expected);
}

// Parse returns the status to exit with, or nothing when the program should go on. Help is status
// 0 with the usage on standard output; a wrong line is status 2 with the error and the usage on
// standard error. Both streams are captured each time to show that the other one stays empty.
TEST(CommandLine, ParseEndsTheProgramAfterHelpOrAWrongLine)
{
    CommandLine::tArguments arguments;
    const std::vector<const char*> help = Argv({"--help"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommandLine::Parse(kProgram, static_cast<int>(help.size()), help.data(), arguments), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), CommandLine::Usage(kProgram));

    const std::vector<const char*> wrong = Argv({"--frames", "x"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommandLine::Parse(kProgram, static_cast<int>(wrong.size()), wrong.data(), arguments), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo: --frames needs a number from 1 to 9, not 'x'\n" + CommandLine::Usage(kProgram));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The same arguments object went through the refused line before, and still has to end with
    // this line's value.
    const std::vector<const char*> right = Argv({"--frames", "2", "in", "out"});
    EXPECT_EQ(CommandLine::Parse(kProgram, static_cast<int>(right.size()), right.data(), arguments), std::nullopt);
    EXPECT_STREQ(arguments.Value("--frames"), "2");
}

TEST(CommandLine, TheOperandsMustFitTheForm)
{
    // In a form, a plain name must be given, one in brackets may be left out, and one followed by
    // "..." takes any number, even none. Checking starts at operand number first: with 1 the
    // command word "list" is skipped, so {"list", "o"} has OUT but lacks WORK.
    const struct
    {
        const char* names;
        std::vector<std::string> operands;
        size_t first;
        const char* refusal; // the first line printed; empty when they fit
    } cases[] = {
        {"IN OUT", {"a", "b"}, 0, ""},
        {"IN OUT", {}, 0, "demo: missing IN"},
        {"IN OUT", {"a"}, 0, "demo: missing OUT"},
        {"IN OUT", {"a", "b", "c"}, 0, "demo: unexpected argument 'c'"},
        {"STEM [BORDER]", {"a"}, 0, ""},
        {"STEM [BORDER]", {"a", "4"}, 0, ""},
        {"STEM [BORDER]", {"a", "4", "x"}, 0, "demo: unexpected argument 'x'"},
        {"STEM [BORDER]", {}, 0, "demo: missing STEM"},
        {"OUT WORK NAME...", {"list", "o", "w"}, 1, ""},
        {"OUT WORK NAME...", {"list", "o", "w", "x", "y"}, 1, ""},
        {"OUT WORK NAME...", {"list", "o"}, 1, "demo: missing WORK"},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        const std::optional<int> end = CommandLine::CheckOperands(kProgram, c.operands, c.names, c.first);
        // Taken right after the call, so that only what CheckOperands printed is compared.
        const std::string printed = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(std::string(c.names) + " / " + std::to_string(c.operands.size()));
        if (*c.refusal == '\0')
        {
            EXPECT_EQ(end, std::nullopt);
            EXPECT_EQ(printed, "");
        }
        else
        {
            EXPECT_EQ(end, 2);
            EXPECT_EQ(printed, std::string(c.refusal) + "\n" + CommandLine::Usage(kProgram));
        }
    }
}

TEST(CommandLine, AWholeNumberIsTheWholeTextInItsRange)
{
    // The whole text has to be the number: a leading blank or plus, a hexadecimal prefix, a
    // fraction or a trailing letter is refused. Both limits are part of the range. The 23-digit
    // number is refused, not cut down to the largest long. Where whole is false the last column is
    // not used.
    const struct
    {
        const char* text;
        long min, max;
        bool whole;
        long value;
    } cases[] = {
        {"1", 1, 9, true, 1},
        {"9", 1, 9, true, 9},
        {"0", 1, 9, false, 0},
        {"10", 1, 9, false, 0},
        {"-3", -5, 5, true, -3},
        {"", 1, 9, false, 0},
        {"3x", 1, 9, false, 0},
        {" 3", 1, 9, false, 0},
        {"+3", 1, 9, false, 0},
        {"0x3", 0, 9, false, 0},
        {"2.5", 1, 9, false, 0},
        {"99999999999999999999999", 1, 9, false, 0},
        {"2147483647", 1, 2147483647, true, 2147483647},
    };
    for (const auto& c : cases)
    {
        // -77 lies outside the range of every case, so finding it afterwards shows that a refused
        // text leaves the caller's number untouched.
        long value = -77;
        EXPECT_EQ(CommandLine::WholeNumber(c.text, c.min, c.max, value), c.whole) << c.text;
        EXPECT_EQ(value, c.whole ? c.value : -77) << c.text;
    }
}
} // namespace
