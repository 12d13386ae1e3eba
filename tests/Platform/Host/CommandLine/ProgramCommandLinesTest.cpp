// The command lines of the programs as built: the game programs and every tool print their usage with --help, end
// with status 2 before they start anything when a line is wrong, docs/flags.md names the flags their usage lists, and
// the README names only commands, flags and paths that exist.
#include "Platform/Host/HostOptions.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <glob.h>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
const std::map<std::string, std::string> kPrograms = {
    {"karaoke_dbg", PROGRAM_karaoke_dbg},
    {"karaoke_rel", PROGRAM_karaoke_rel},
    {"ast", PROGRAM_ast},
    {"dance", PROGRAM_dance},
    {"font", PROGRAM_font},
    {"mcs_encode", PROGRAM_mcs_encode},
    {"model", PROGRAM_model},
    {"score_song", PROGRAM_score_song},
    {"snd", PROGRAM_snd},
    {"song", PROGRAM_song},
    {"sprite", PROGRAM_sprite},
    {"text", PROGRAM_text},
    {"wad", PROGRAM_wad},
    {"gx_golden_scene", PROGRAM_gx_golden_scene},
};
const char* const kGames[] = {"karaoke_dbg", "karaoke_rel"};

// A folder of the test's own, removed afterwards.
class tScratch : public tScratchFolder
{
  public:
    tScratch() : tScratchFolder("commandline") {}
};

struct tRun
{
    int ExitCode = -1;
    std::string Out, Err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with its standard output and error into files of their own.
tRun RunProgram(const std::string& name, std::vector<std::string> args)
{
    tScratch streams;
    const std::string out = streams / "out", err = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string& program = kPrograms.at(name);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    tRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Out = ReadFile(out);
    run.Err = ReadFile(err);
    return run;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::string AfterFirstLine(const std::string& text)
{
    const size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(end + 1);
}

// The options' leads in a usage, "--frames N", "-h, --help": each option line is two spaces, the lead, two spaces or
// more, then what it does.
std::vector<std::string> UsageLeads(const std::string& usage)
{
    std::vector<std::string> leads;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  -", 0) == 0)
            leads.push_back(line.substr(2, line.find("  ", 2) - 2));
    return leads;
}

std::string Join(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args)
        line += arg + " ";
    return line;
}

// The usage of a program, as --help prints it.
std::string Usage(const std::string& name)
{
    const tRun help = RunProgram(name, {"--help"});
    EXPECT_EQ(help.ExitCode, 0) << name << help.Err;
    EXPECT_EQ(help.Err, "") << name;
    EXPECT_EQ(help.Out.rfind("usage: " + name + " ", 0), 0u) << help.Out;
    return help.Out;
}

TEST(GameCommandLine, TheUsageListsEveryOptionOfTheTableAndNothingStarts)
{
    for (const char* game : kGames)
    {
        SCOPED_TRACE(game);
        tScratch scratch;
        const tRun help = RunProgram(game, {"--out", scratch / "out", "--help"});
        EXPECT_EQ(help.ExitCode, 0);
        EXPECT_EQ(help.Err, "");
        EXPECT_FALSE(std::filesystem::exists(scratch / "out")) << "the game started";
        std::vector<std::string> expected;
        for (const CommandLine::tOption& option : HostOptions_Table())
            expected.push_back(std::string(option.pName) + (*option.pValues ? " " : "") + option.pValues);
        expected.push_back("-h, --help");
        EXPECT_EQ(UsageLeads(help.Out), expected) << help.Out;
        for (const CommandLine::tOption& option : HostOptions_Table())
            EXPECT_NE(help.Out.find(option.pHelp), std::string::npos) << option.pName;
        EXPECT_EQ(RunProgram(game, {"-h"}).Out, help.Out);
    }
}

TEST(GameCommandLine, AWrongLineEndsWithStatus2BeforeStartUp)
{
    const struct
    {
        std::vector<std::string> args;
        const char* said; // the first line, after "<program>: "
    } cases[] = {
        {{"--bogus-flag"}, "unknown option '--bogus-flag'"},
        {{"--frame", "600"}, "unknown option '--frame'"},
        {{"600"}, "unexpected argument '600'"},
        {{"--frames"}, "--frames needs a whole number of frames from 1 up"},
        {{"--frames", "--fast"}, "--frames needs a whole number of frames from 1 up"},
        {{"--frames", "abc"}, "--frames needs a whole number of frames from 1 up, not 'abc'"},
        {{"--frames", "0"}, "--frames needs a whole number of frames from 1 up, not '0'"},
        {{"--frames", "99999999999"}, "--frames needs a whole number of frames from 1 up, not '99999999999'"},
        {{"--tv", "secam"}, "--tv needs ntsc, pal, mpal or eurgb60, not 'secam'"},
        {{"--mic", "5", "take.wav"}, "--mic needs a slot from 1 to 4 and a WAV file, not '5 take.wav'"},
        {{"--mic", "1"}, "--mic needs a slot from 1 to 4 and a WAV file"},
        {{"--input"}, "--input needs FILE"},
        {{"--frames-out", "--window"}, "--frames-out needs DIR"},
    };
    for (const char* game : kGames)
    {
        const std::string usage = Usage(game);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(game) + " " + Join(c.args));
            tScratch scratch;
            // On an empty data folder a game that did start would end at once, its first screen missing, with
            // status 1 and its output folder made.
            std::vector<std::string> args = {"--data", scratch / "data", "--out", scratch / "out"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const tRun run = RunProgram(game, args);
            EXPECT_EQ(run.ExitCode, 2);
            EXPECT_EQ(FirstLine(run.Err), std::string(game) + ": " + c.said);
            EXPECT_EQ(AfterFirstLine(run.Err), usage);
            EXPECT_EQ(run.Out, "");
            EXPECT_FALSE(std::filesystem::exists(scratch / "out")) << "the game started";
        }
    }
}

// A window asked for where no display can be reached: SDL would draw off screen, a game nobody sees. The game says
// why and ends instead.
TEST(GameCommandLine, AWindowWithNoDisplayToOpenOnIsRefusedWithTheReason)
{
    struct tEnvironment
    {
        std::map<std::string, std::string> saved;
        tEnvironment()
        {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
                if (const char* value = std::getenv(name))
                    saved[name] = value;
            setenv("DISPLAY", ":987", 1); // no X server listens there
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
        }
        ~tEnvironment()
        {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
                unsetenv(name);
            for (const auto& [name, value] : saved)
                setenv(name.c_str(), value.c_str(), 1);
        }
    } environment;
    for (const char* game : kGames)
    {
        SCOPED_TRACE(game);
        tScratch scratch;
        const tRun run = RunProgram(game, {"--data", scratch / "data", "--out", scratch / "out", "--window"});
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_NE(run.Err.find("graphics: no display to open the window on"), std::string::npos) << run.Err;
    }
}

const char* const kTools[] = {"ast", "dance", "font",   "mcs_encode", "model", "score_song",
                              "snd", "song",  "sprite", "text",       "wad",   "gx_golden_scene"};

// Each option the usage lists is one the tool reads: given alone, one that takes a value is said to lack it; a switch
// followed by an unknown option is passed over, and the unknown one is named.
TEST(ToolCommandLine, EveryOptionTheUsageListsIsOneTheToolReads)
{
    for (const char* tool : kTools)
    {
        SCOPED_TRACE(tool);
        const std::string usage = Usage(tool);
        const std::vector<std::string> leads = UsageLeads(usage);
        ASSERT_FALSE(leads.empty()) << usage;
        EXPECT_EQ(leads.back(), "-h, --help");
        for (size_t i = 0; i + 1 < leads.size(); ++i)
        {
            const std::string option = leads[i].substr(0, leads[i].find(' '));
            const bool takesValue = option != leads[i];
            const tRun run = takesValue ? RunProgram(tool, {option}) : RunProgram(tool, {option, "--not-an-option"});
            const std::string said = FirstLine(run.Err);
            EXPECT_EQ(run.ExitCode, 2) << option;
            if (takesValue)
                EXPECT_EQ(said.rfind(std::string(tool) + ": " + option + " needs ", 0), 0u) << said;
            else
                EXPECT_EQ(said, std::string(tool) + ": unknown option '--not-an-option'");
        }
    }
}

// A small WAV file (16-bit mono PCM, a few samples of silence).
void WriteWav(const std::string& path)
{
    std::string bytes =
        std::string("RIFF") + std::string("\x2c\x00\x00\x00", 4) + "WAVEfmt " +
        std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00", 20) + "data" +
        std::string("\x08\x00\x00\x00", 4) + std::string(8, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ToolCommandLine, AWrongLineEndsWithStatus2AndWritesNothing)
{
    const std::string data = KARAOKE_DATA;
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // "@" in an argument stands for the case's scratch folder; "@/output" is where a tool that ran would write.
    const struct
    {
        const char* tool;
        std::vector<std::string> args;
        const char* said; // the first line, after "<tool>: "
    } cases[] = {
        {"ast", {"--bogus", data + "/Corvane/Def_txtr.txt", "@/output"}, "unknown option '--bogus'"},
        {"ast", {data + "/Corvane/Def_txtr.txt"}, "missing OUTPUT.ast"},
        {"ast", {data + "/Corvane/Def_txtr.txt", "@/output", "extra"}, "unexpected argument 'extra'"},
        {"model", {data + "/Models/cursor.txt", "@/output", "-v"}, "unknown option '-v'"},
        {"snd", {data + "/Corvane/WII.zqf.txt"}, "missing OUTPUT"},
        {"sprite", {"--out", "@/output", data + "/GUI/hud.txt"}, "unknown option '--out'"},
        {"text", {data + "/text/frontend/en.txt", "@/output", "@/more"}, "unexpected argument '@/more'"},
        {"dance", {"play", data + "/Dance/TwinkleStar.dance", "@/output"}, "'play' is neither build nor script"},
        {"dance", {"build", data + "/Dance/TwinkleStar.dance"}, "missing OUTPUT"},
        {"font", {ttf, "big", "@/output"}, "PIXEL_SIZE needs a whole number from 4 to 128, not 'big'"},
        {"font", {ttf, "18", "@/output", "17"}, "BORDER needs a whole number from 0 to 16, not '17'"},
        {"font", {"--size", "18", ttf, "@/output"}, "unknown option '--size'"},
        {"mcs_encode", {"--stream", "@/in.wav", "@/output"}, "unknown option '--stream'"},
        {"mcs_encode", {"@/in.wav"}, "missing OUTPUT.mcs"},
        {"song",
         {"bake", data + "/Songs/TwinkleStar.song", "@/output", "@/work"},
         "'bake' is none of build, takes and catalogue"},
        {"song", {"catalogue", "@/output", "@/work", "TwinkleStar", "--fonts"}, "--fonts needs FOLDER"},
        {"song", {"catalogue", "@/output"}, "missing WORKDIR"},
        {"wad", {"--version", "300", "@/folder", "@/output"}, "--version needs 256, 257 or 258, not '300'"},
        {"wad", {"@/folder", "@/output", "--compress"}, "--compress needs PATTERN"},
        {"wad", {"--compress-al", "@/folder", "@/output"}, "unknown option '--compress-al'"},
        {"score_song",
         {data + "/Songs/TwinkleStar_1P.trla", "@/in.wav", "--difficulty", "4"},
         "--difficulty needs 1 (the hardest), 2 or 3 (the easiest), not '4'"},
        {"score_song", {data + "/Songs/TwinkleStar_1P.trla", "@/in.wav", "--track"}, "--track needs NAME"},
        {"score_song", {"--fps", "30", data + "/Songs/TwinkleStar_1P.trla", "@/in.wav"}, "unknown option '--fps'"},
        {"gx_golden_scene",
         {"--frames", "0", "--frames-out", "@/output"},
         "--frames needs a whole number of frames from 1 up, not '0'"},
        {"gx_golden_scene", {"--frames-out", "@/output", "--fast"}, "unknown option '--fast'"},
    };
    std::map<std::string, std::string> usages;
    for (const auto& c : cases)
    {
        tScratch scratch;
        const std::string root = scratch / "";
        std::filesystem::create_directories(scratch / "folder");
        std::ofstream(scratch / "folder/file.txt") << "packed\n";
        WriteWav(scratch / "in.wav");
        std::vector<std::string> args;
        std::string said = c.said;
        for (std::string arg : c.args)
        {
            if (arg.rfind("@/", 0) == 0)
                arg = root + arg.substr(2);
            args.push_back(arg);
        }
        if (const size_t at = said.find("@/"); at != std::string::npos)
            said.replace(at, 2, root);
        SCOPED_TRACE(std::string(c.tool) + " " + Join(args));
        if (!usages.count(c.tool))
            usages[c.tool] = Usage(c.tool);
        const tRun run = RunProgram(c.tool, args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(FirstLine(run.Err), std::string(c.tool) + ": " + said);
        EXPECT_EQ(AfterFirstLine(run.Err), usages[c.tool]);
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(std::filesystem::exists(scratch / "output")) << "the tool wrote";
        EXPECT_FALSE(std::filesystem::exists(scratch / "output.fnt")) << "the tool wrote";
    }
}

// docs/flags.md: under each heading that names programs (in backticks), a table whose rows begin with a flag's lead in
// backticks; its leads are exactly those of each program's usage.
TEST(FlagsDoc, EachProgramsTableHasTheFlagsItsUsageLists)
{
    std::ifstream doc(std::string(KARAOKE_ROOT) + "/docs/flags.md");
    ASSERT_TRUE(doc) << "docs/flags.md";
    std::map<std::string, std::vector<std::string>> documented;
    std::vector<std::string> programs;
    for (std::string line; std::getline(doc, line);)
    {
        if (line.rfind("#", 0) == 0)
        {
            programs.clear();
            for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at))
            {
                const size_t end = line.find('`', at + 1);
                ASSERT_NE(end, std::string::npos) << line;
                programs.push_back(line.substr(at + 1, end - at - 1));
                at = end + 1;
            }
            for (const std::string& program : programs)
                EXPECT_TRUE(kPrograms.count(program)) << "docs/flags.md names a program that is not built: " << program;
            continue;
        }
        if (line.rfind("| `-", 0) != 0)
            continue;
        const size_t end = line.find('`', 3);
        ASSERT_NE(end, std::string::npos) << line;
        std::string lead = line.substr(3, end - 3);
        for (size_t escaped = lead.find("\\|"); escaped != std::string::npos; escaped = lead.find("\\|"))
            lead.erase(escaped, 1);
        EXPECT_FALSE(programs.empty()) << "a flag under no program: " << line;
        for (const std::string& program : programs)
            documented[program].push_back(lead);
    }
    for (const auto& [name, path] : kPrograms)
    {
        SCOPED_TRACE(name);
        std::vector<std::string> usage = UsageLeads(Usage(name));
        std::vector<std::string> doc = documented[name];
        std::sort(usage.begin(), usage.end());
        std::sort(doc.begin(), doc.end());
        EXPECT_EQ(doc, usage);
    }
}

// The README's commands as written: each code span, and each line of its code blocks (without its comment), split at
// blanks, and each link's target. A code block line is marked as such.
struct tReadmeCommand
{
    std::vector<std::string> Words;
    bool CodeBlock = false;
    std::string Where; // the README's line
};

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::vector<tReadmeCommand> ReadmeCommands(const std::string& path)
{
    std::vector<tReadmeCommand> commands;
    std::ifstream readme(path);
    bool inBlock = false;
    int number = 0;
    for (std::string line; std::getline(readme, line);)
    {
        ++number;
        const std::string where = "README.md:" + std::to_string(number) + ": " + line;
        if (line.rfind("```", 0) == 0)
        {
            inBlock = !inBlock;
            continue;
        }
        if (inBlock)
        {
            const std::vector<std::string> words = Words(line.substr(0, line.find('#')));
            if (!words.empty())
                commands.push_back({words, true, where});
            continue;
        }
        // A link's or a picture's target is a path named too.
        for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at))
        {
            const size_t end = line.find(')', at);
            if (end == std::string::npos)
                break;
            commands.push_back({{line.substr(at + 2, end - at - 2)}, false, where});
            at = end;
        }
        for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at))
        {
            const size_t end = line.find('`', at + 1);
            if (end == std::string::npos)
                break;
            const std::vector<std::string> words = Words(line.substr(at + 1, end - at - 1));
            if (!words.empty())
                commands.push_back({words, false, where});
            at = end + 1;
        }
    }
    return commands;
}

// The program a word starts: one of ours by its name, as built (under build/), or scripts/run, which hands its
// arguments to the development build. Empty for any other word.
std::string ProgramOf(const std::string& word)
{
    if (word == "scripts/run")
        return "karaoke_dbg";
    const std::string name = word.substr(word.rfind('/') + 1);
    if (kPrograms.count(name) && (name == word || word.rfind("build/", 0) == 0))
        return name;
    return "";
}

// A word that names a file or folder of the tree: a relative path with a folder in it. Paths under build/ are a
// build's output, under out/ the programs' (their default output folder), and a leading "/" is the machine's.
bool IsTreePath(const std::string& word)
{
    return word.find('/') != std::string::npos && word[0] != '/' && word[0] != '-' && word[0] != '$' &&
           word.find("://") == std::string::npos && word.rfind("build/", 0) != 0 && word.rfind("out/", 0) != 0;
}

bool OnPath(const std::string& command)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + command).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool TreeHas(const std::string& relative)
{
    std::string path = std::string(KARAOKE_ROOT) + "/" + relative;
    while (!path.empty() && (path.back() == ',' || path.back() == '.' || path.back() == ':'))
        path.pop_back();
    if (path.find_first_of("*?[") == std::string::npos)
        return std::filesystem::exists(path);
    glob_t found;
    const bool any = glob(path.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

// Every flag the README gives a program is one that program's usage lists (a flag on its own, one that some program
// lists); every path it names is in the tree; each line of its code blocks starts with one of our programs, a file
// of the tree or a command the machine has.
TEST(ReadmeDoc, EveryCommandFlagAndPathItNamesExists)
{
    std::map<std::string, std::set<std::string>> flags;
    std::set<std::string> anyFlag;
    for (const auto& [name, path] : kPrograms)
        for (const std::string& lead : UsageLeads(Usage(name)))
            for (std::string flag : Words(lead))
            {
                if (flag.back() == ',')
                    flag.pop_back();
                if (flag[0] != '-')
                    continue;
                flags[name].insert(flag);
                anyFlag.insert(flag);
            }
    const std::vector<tReadmeCommand> commands = ReadmeCommands(std::string(KARAOKE_ROOT) + "/README.md");
    ASSERT_FALSE(commands.empty());
    size_t programsNamed = 0;
    for (const tReadmeCommand& command : commands)
    {
        SCOPED_TRACE(command.Where);
        const std::string& first = command.Words.front();
        if (command.CodeBlock)
        {
            EXPECT_TRUE(!ProgramOf(first).empty() || TreeHas(first) || OnPath(first))
                << "no such command: " << first;
        }
        // Flags count for the program that starts the command, or any program's when the command is a flag alone;
        // a command of another kind (cmake, ctest) takes flags of its own.
        std::string program = ProgramOf(first);
        const bool checksFlags = !program.empty() || first[0] == '-';
        programsNamed += !program.empty();
        for (const std::string& word : command.Words)
        {
            if (const std::string named = ProgramOf(word); !named.empty())
            {
                program = named;
            }
            else if (checksFlags && word.size() > 1 && word[0] == '-' && word != "--")
            {
                EXPECT_TRUE(program.empty() ? anyFlag.count(word) > 0 : flags[program].count(word) > 0)
                    << word << " is not an option of " << (program.empty() ? "any program" : program);
            }
            if (IsTreePath(word))
            {
                EXPECT_TRUE(TreeHas(word)) << word << " is not in the tree";
            }
        }
    }
    EXPECT_GT(programsNamed, 0u) << "the README names none of the programs";
}
} // namespace
