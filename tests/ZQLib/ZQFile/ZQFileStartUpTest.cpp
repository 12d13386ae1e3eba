// The file start-up, each case in a process of its own (the file layer starts once per run).
#include "ZQFile/ZQFile.h"

#include "Platform/DVD/DVD.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQIni/ZQIni.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/TempDataRoot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Filled by the callbacks in the order they run. Each test body runs in a child process, so
// nothing carries over between cases.
std::vector<std::string> g_Calls;

// A file system a mount callback adds, as the game mounts its archive.
class tMountedFileSystem : public tFileSystem
{
  public:
    tMountedFileSystem() { CreateFileHandles(); }
    uint32_t GetType() const override { return ZQFile_FourCC("tMnt"); }
    // Makes no handles, as these tests look at its place in the chain and open nothing through it.
    tFileHandle* CreateFileHandle() override { return nullptr; }
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }
};

std::string ChainTypes()
{
    std::string types;
    for (tFileSystem* pFS = tFileSystem::GetRootFileSystem(); pFS; pFS = pFS->GetNextFileSystem())
    {
        // The code holds its four characters from the top byte down, so they are shifted out by
        // 24, 16, 8 and 0. A space follows each one, which is why the expected chains end in a
        // space.
        const uint32_t type = pFS->GetType();
        const char code[] = {static_cast<char>(type >> 24),
                             static_cast<char>(type >> 16),
                             static_cast<char>(type >> 8),
                             static_cast<char>(type),
                             ' ',
                             '\0'};
        types += code;
    }
    return types;
}

long Font(void* pData, void*)
{
    // Records the chain as it stands during the call, which shows that the built-in file systems
    // are already in place when callbacks run.
    g_Calls.push_back(std::string("font, chain ") + ChainTypes() + (pData ? "with data" : "no data"));
    return 0;
}

long Symbols(void*, void*)
{
    g_Calls.push_back("symbols");
    return 0;
}

long Mount(void*, void*)
{
    // Not kept in a variable: the constructor itself links the object into the chain, where it
    // stays until the process ends.
    new tMountedFileSystem();
    g_Calls.push_back("mount");
    return 0;
}

// Exits 0 when every check held, printing the ones that did not.
[[noreturn]] void Finish(const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems)
        std::fprintf(stderr, "problem: %s\n", problem.c_str());
    // Leaves without running static destructors or exit handlers, so the exit code depends on the
    // checks alone and not on how the file layer shuts down.
    std::_Exit(problems.empty() ? 0 : 1);
}

class FileStartUpTest : public ::testing::Test
{
  protected:
    // In this style the child starts the test program afresh instead of going on from a fork, so
    // it does not inherit the state of earlier tests.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FileStartUpTest, BuiltInFileSystemsComeFirstThenTheMountCallbacksNewestFirst)
{
    // Called inside EXPECT_EXIT, so its body runs in the child and the parent's file layer stays
    // unstarted.
    const auto run = []
    {
        std::vector<std::string> problems;
        // The game adds its callbacks in this order; the list calls the newest first.
        g_ZQCB_MountExtendedFileSystems.AddFn(Mount, nullptr);
        g_ZQCB_MountExtendedFileSystems.AddFn(Symbols, nullptr);
        g_ZQCB_MountExtendedFileSystems.AddFn(Font, nullptr);
        if (!ZQFile_Initialise())
            problems.push_back("start-up failed");
        // Font was added last and runs first, when tMnt is not yet in the chain. Mount runs last,
        // so its file system ends up at the head.
        const std::vector<std::string> expected = {"font, chain xNam xMul xMem WiLe no data", "symbols", "mount"};
        if (g_Calls != expected)
            problems.push_back("callbacks: " + (g_Calls.empty() ? std::string("none") : g_Calls.front()));
        if (ChainTypes() != "tMnt xNam xMul xMem WiLe ")
            problems.push_back("chain: " + ChainTypes());
        if (!DVDHost_IsInitialised())
            problems.push_back("the drive was not initialised");
        // A repeated start must neither call the three callbacks again nor add a second tMnt.
        ZQFile_Initialise();
        if (g_Calls.size() != 3 || ChainTypes() != "tMnt xNam xMul xMem WiLe ")
            problems.push_back("a second start-up did something");
        Finish(problems);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// A registry of one string entry, in place of a read ZQ.reg.
void InstallConsoleType(const char* pType)
{
    // Static because the registry entry keeps pointers to these buffers and is read after this
    // function has returned.
    static char s_Name[] = "CONSOLE_TYPE";
    static char s_Value[16];
    std::snprintf(s_Value, sizeof s_Value, "%s", pType);
    static tZQSys_Registry s_Entry;
    s_Entry = tZQSys_Registry{s_Name, s_Value, 0};
    __ZQSys.pRegistry = &s_Entry;
    __ZQSys.NumRegs = 1;
}

TEST_F(FileStartUpTest, ADebugConsoleLeavesTheDriveToTheSystem)
{
    const auto run = []
    {
        std::vector<std::string> problems;
        // Has to come before the start-up, which consults the console type when deciding about the
        // drive.
        InstallConsoleType("DEBUG");
        ZQFile_Initialise();
        if (DVDHost_IsInitialised())
            problems.push_back("the drive was initialised on a debug console");
        Finish(problems);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FileStartUpTest, StartingBeforeTheRegistryLeavesTheConsoleTypeToTheRegistry)
{
    const auto run = []
    {
        std::vector<std::string> problems;
        ZQFile_Initialise(); // as at start-up: the registry is read four steps later
        if (!DVDHost_IsInitialised())
            problems.push_back("the drive was not initialised");
        // Had the start-up stored a console type of its own, this later entry would have no effect
        // and the check below would fail.
        InstallConsoleType("RETAIL");
        if (ZQSys_GetDevSystem() != ZQSYS_RETAIL)
            problems.push_back("the console type was settled before the registry was read");
        Finish(problems);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FileStartUpTest, TheProgramReadsItsRegistryAndIniThroughTheChain)
{
    tTempDataRoot root;
    // Two entries, one string and one dword, give the count of 2 below, and the table keeps their
    // order, so index 0 is "none".
    root.Write("zq.REG", "\"debuglog\"=\"none\"\r\n\"SuppressFileAccessLogs\"=dword:1\r\n");
    root.Write("CONFIG.INI", "[config]\r\nVirtualWidth = 704\r\n");
    const auto run = []
    {
        std::vector<std::string> problems;
        ZQFile_Initialise();
        int32_t count = 0;
        tZQSys_Registry* pTable = ZQSys_ReadConfig(count, nullptr);
        if (!pTable || count != 2 || std::strcmp(pTable[0].pData, "none") != 0)
            problems.push_back("ZQ.reg was not read through the chain");
        tZQIni::SetDefault("Config.ini");
        // The file on the disc is CONFIG.INI while the program asks for Config.ini, so finding 704
        // also shows that case does not matter on this path. The spaces around the equals sign do
        // not disturb the number.
        const tZQIni::tVariable* pWidth = tZQIni::GetDefaultVar("config", "VirtualWidth");
        if (!pWidth || pWidth->GetInteger() != 704)
            problems.push_back("Config.ini was not read through the chain");
        Finish(problems);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
} // namespace
