// The host disc over a small mixed-case tree made for each test, with a folder beside it that no name may reach,
// and the output root that writes are confined to.
#include "Platform/DVD/DVD.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Checks name lookup, reading, folder listing and confined writing against real files. Each
// fixture test gets a fresh temporary tree, points the process-wide data and output roots at it,
// and puts both back afterwards. A lookup turns a name into an entry number, which is opened, read
// and closed; the index behind it is built at a lookup and kept until a rescan or a new root.
// Refusals are told apart from plain misses by the text a call prints, so stdout is captured
// around those calls.
const char kList[] = "title,artist\nOne,Two\n";

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadHostFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// parent/data is the data root; parent/outside holds what must stay out of reach; parent/out is the output root.
class DiscTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "zqdisc-XXXXXX").string();
        m_Parent = mkdtemp(pattern.data());
        m_Root = m_Parent / "data";
        WriteHostFile(m_Root / "Songs" / "List.csv", kList);
        WriteHostFile(m_Root / "Songs" / "Pop" / "Hit.TXT", "hit");
        WriteHostFile(m_Root / "ui" / "Logo.tpl", "logo");
        WriteHostFile(m_Root / "Config.ini", "[config]\n");
        WriteHostFile(m_Parent / "outside" / "secret.txt", "secret");
        // A relative target is resolved from the folder that holds the link, so this one leads to
        // parent/outside.
        fs::create_directory_symlink("../outside", m_Root / "Linked");
        fs::create_symlink("../outside/secret.txt", m_Root / "LinkOut.txt");
        fs::create_symlink("Songs/List.csv", m_Root / "LinkIn.csv");
        // Points at the data root itself: a scan that followed it would meet the same tree again
        // without end.
        fs::create_directory_symlink(".", m_Root / "Loop");
        DVDHost_SetDataRoot(m_Root.c_str());
        // Neither out nor nested is made here; the write test relies on their being absent until
        // the first open.
        DVDHost_SetOutputRoot((m_Parent / "out" / "nested").c_str());
    }
    void TearDown() override
    {
        DVDHost_SetDataRoot(nullptr);
        DVDHost_SetOutputRoot(nullptr);
        // With an error code remove_all does not throw, and it removes the links themselves, not
        // what they point to.
        std::error_code ignored;
        fs::remove_all(m_Parent, ignored);
    }

    // The whole disc file, read as the drive reads: aligned buffer, whole 32-byte units.
    static std::string ReadDisc(int32_t entry)
    {
        DVDFileInfo info{};
        // Differs from the content of every file in the tree, so a failed open shows up in the
        // caller's comparison.
        if (!DVDFastOpen(entry, &info))
            return "<not opened>";
        // Rounds up to whole units: the 21 bytes of List.csv ask for 32.
        const int32_t length = static_cast<int32_t>((info.length + 31) / 32 * 32);
        std::vector<char> buffer(static_cast<size_t>(length) + 32);
        // Moves up to the next 32-byte boundary, within the 32 spare bytes: an address 8 past one
        // moves 24, and the outer remainder makes an aligned one move 0.
        char* aligned = buffer.data() + (32 - reinterpret_cast<uintptr_t>(buffer.data()) % 32) % 32;
        EXPECT_TRUE(DVDReadAsyncPrio(&info, aligned, length, 0, nullptr, 2));
        // Takes the count transferred, not the length asked, so the padding stays out of the
        // result.
        const std::string bytes(aligned, static_cast<size_t>(DVDGetTransferredSize(&info)));
        DVDClose(&info);
        return bytes;
    }

    fs::path m_Parent, m_Root;
};

struct tNameCase
{
    const char* pName;
    const char* pContent; // null: no such file
    bool bRefused;        // with a message naming it
};

TEST_F(DiscTest, NamesFindTheirFilesWhateverTheCaseAndSeparatorsAndNeverLeaveTheRoot)
{
    // Kept in a named string because the table below holds only its c_str pointer.
    const std::string outsideFile = (m_Parent / "outside" / "secret.txt").string();
    const tNameCase cases[] = {
        {"songs\\LIST.csv", kList, false},
        {"SONGS/list.CSV", kList, false},
        {"|Songs\\List.csv", kList, false},
        {"/Songs/List.csv", kList, false},
        {"Songs//./List.csv", kList, false},
        {"songs/pop/hit.txt", "hit", false},
        {"LinkIn.csv", kList, false},
        {"Songs/Missing.csv", nullptr, false},
        {"../outside/secret.txt", nullptr, true},
        {"Songs/../Config.ini", nullptr, true},
        {"LinkOut.txt", nullptr, true},
        {"linked/secret.txt", nullptr, false}, // the link itself is refused, so nothing is found below it
        {"Linked", nullptr, true},
        {"Loop/Config.ini", nullptr, false},
        {outsideFile.c_str(), nullptr, false}, // a host path names a place under the root, where there is nothing
    };
    for (const tNameCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        ::testing::internal::CaptureStdout();
        const int32_t entry = DVDConvertPathToEntrynum(c.pName);
        const std::string report = ::testing::internal::GetCapturedStdout();
        if (c.pContent)
        {
            ASSERT_GT(entry, 0);
            EXPECT_EQ(ReadDisc(entry), c.pContent);
        }
        else
            EXPECT_EQ(entry, -1);
        // The refusal must come from this very lookup and quote the name as it was asked for, not
        // as the host spells it.
        if (c.bRefused)
            EXPECT_NE(report.find(std::string("'") + c.pName + "' refused"), std::string::npos) << report;
        else
            EXPECT_EQ(report.find("refused"), std::string::npos) << report;
    }
    EXPECT_EQ(ReadHostFile(m_Parent / "outside" / "secret.txt"), "secret");
}

TEST_F(DiscTest, HostNamesThatDifferOnlyByCaseAreReportedAndTheFirstIsUsed)
{
    // Needs a host file system that tells case apart; otherwise the second write would replace the
    // first.
    WriteHostFile(m_Root / "Dup" / "a.txt", "lower");
    WriteHostFile(m_Root / "Dup" / "A.TXT", "upper");
    DVDHost_RescanDataRoot();
    ::testing::internal::CaptureStdout();
    // The index is built again here, after the rescan, so the report falls inside the capture. 'A'
    // sorts before 'a' in bytes, which makes A.TXT the first whatever the order of creation.
    const int32_t entry = DVDConvertPathToEntrynum("dup/a.txt");
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("'Dup/A.TXT' and 'Dup/a.txt' differ only by case; 'Dup/A.TXT' is used"), std::string::npos)
        << report;
    ASSERT_GT(entry, 0);
    EXPECT_EQ(ReadDisc(entry), "upper");
}

TEST_F(DiscTest, ReadsKeepTheDrivesAlignmentAndStopAtTheEndOfTheFile)
{
    DVDFileInfo info{};
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("Songs/List.csv"), &info));
    EXPECT_EQ(info.length, sizeof kList - 1);
    alignas(32) char buffer[96];
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(DVDReadAsyncPrio(&info, buffer, 30, 0, nullptr, 2));     // length not in 32-byte units
    EXPECT_FALSE(DVDReadAsyncPrio(&info, buffer, 32, 2, nullptr, 2));     // offset not a multiple of 4
    EXPECT_FALSE(DVDReadAsyncPrio(&info, buffer + 4, 32, 0, nullptr, 2)); // address not 32-byte aligned
    ::testing::internal::GetCapturedStdout();

    // Static, so that the lambda needs no capture and can be passed as a plain function pointer.
    // No successful read gives -2, so a callback that did not run is noticed.
    static int32_t s_Result = -2;
    EXPECT_TRUE(DVDReadAsyncPrio(
        &info, buffer, 64, 4, [](int32_t result, DVDFileInfo*) { s_Result = result; }, 2));
    // Checked with no wait: the read has ended and its callback has run by the time the call
    // returns.
    EXPECT_EQ(DVDGetCommandBlockStatus(&info.cb), DVD_STATE_END);
    // 21 bytes less the offset of 4 leaves 17, although 64 were asked for.
    EXPECT_EQ(DVDGetTransferredSize(&info), static_cast<int32_t>(sizeof kList - 1 - 4));
    EXPECT_EQ(s_Result, DVDGetTransferredSize(&info));
    EXPECT_EQ(std::string(buffer, sizeof kList - 1 - 4), std::string(kList + 4));
    EXPECT_TRUE(DVDClose(&info));
    EXPECT_FALSE(DVDReadAsyncPrio(&info, buffer, 32, 0, nullptr, 2));

    EXPECT_FALSE(DVDFastOpen(DVDConvertPathToEntrynum("Songs"), &info)); // a folder is not a file
}

TEST_F(DiscTest, FoldersListTheirEntriesInByteOrderWithoutTheRefusedOnes)
{
    // A folder that does not open gives an empty list, which is what the check on Config.ini
    // relies on.
    const auto list = [](const char* folder)
    {
        std::vector<std::string> names;
        DVDDir dir;
        if (!DVDOpenDir(folder, &dir))
            return names;
        DVDDirEntry entry;
        while (DVDReadDir(&dir, &entry))
            names.push_back(std::string(entry.isDir ? "d:" : "f:") + entry.name);
        DVDCloseDir(&dir);
        return names;
    };
    EXPECT_EQ(list("SONGS"), (std::vector<std::string>{"f:List.csv", "d:Pop"}));
    // Capitals come before small letters in bytes, so ui is last. Linked, LinkOut.txt and Loop are
    // left out.
    EXPECT_EQ(list("/"), (std::vector<std::string>{"f:Config.ini", "f:LinkIn.csv", "d:Songs", "d:ui"}));
    EXPECT_TRUE(list("Config.ini").empty());

    DVDDir dir;
    ASSERT_TRUE(DVDOpenDir("ui", &dir));
    // The rescan alone is not relied on to rebuild: the lookup after it does that while the
    // listing is still open.
    DVDHost_RescanDataRoot();
    DVDConvertPathToEntrynum("ui"); // the index is built again
    DVDDirEntry entry;
    EXPECT_FALSE(DVDReadDir(&dir, &entry)); // a listing does not run on over a rebuilt index
}

TEST_F(DiscTest, TheRootIsIndexedOnceUntilItIsScannedAgainOrChanged)
{
    // This miss also builds the index, which is why the file written next stays unknown until the
    // rescan.
    EXPECT_EQ(DVDConvertPathToEntrynum("Late.txt"), -1);
    WriteHostFile(m_Root / "Late.txt", "late");
    EXPECT_EQ(DVDConvertPathToEntrynum("Late.txt"), -1);
    DVDHost_RescanDataRoot();
    EXPECT_EQ(ReadDisc(DVDConvertPathToEntrynum("late.TXT")), "late");

    // A new root drops the old index without a rescan, and names now start inside Songs.
    DVDHost_SetDataRoot((m_Root / "Songs").c_str());
    EXPECT_EQ(ReadDisc(DVDConvertPathToEntrynum("list.csv")), kList);
    EXPECT_EQ(DVDHost_GetDataRoot(), (m_Root / "Songs").string());
}

TEST_F(DiscTest, WritesLandUnderTheOutputRootMadeOnDemandAndNowhereElse)
{
    const fs::path out = m_Parent / "out" / "nested";
    EXPECT_FALSE(fs::exists(out));
    std::FILE* file = DVDHost_OpenOutputFile("Saves\\Slot1.dat", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("slot", file);
    std::fclose(file);
    EXPECT_EQ(ReadHostFile(out / "Saves" / "Slot1.dat"), "slot");

    file = DVDHost_OpenOutputFile("|/Saves/Slot1.dat", "a+");
    ASSERT_NE(file, nullptr);
    std::fputs("+more", file);
    std::fclose(file);
    EXPECT_EQ(ReadHostFile(out / "Saves" / "Slot1.dat"), "slot+more");

    // A leading separator starts at the output root, whatever the host has at that path.
    const std::string hostPath = (m_Parent / "outside" / "abs.dat").string();
    file = DVDHost_OpenOutputFile(hostPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // relative_path drops the leading slash, so the whole host path is repeated as folders below
    // the output root.
    EXPECT_TRUE(fs::exists(out / fs::path(hostPath).relative_path()));
    EXPECT_FALSE(fs::exists(hostPath));

    // Can only be made now, since the first open above created the output root.
    fs::create_directory_symlink(m_Parent / "outside", out / "Escape");
    fs::create_symlink(m_Parent / "outside" / "secret.txt", out / "Link.dat");
    struct tRefusal
    {
        const char* pName;
        const char* pMode;
    };
    // Covers climbing out, links to a folder and to a file, a folder as the target, an empty name
    // and a mode that only reads.
    for (const tRefusal& refusal :
         {tRefusal{"../escape.dat", "wb"}, tRefusal{"Saves/../../escape.dat", "wb"}, tRefusal{"Escape/new.dat", "wb"},
          tRefusal{"Link.dat", "wb"}, tRefusal{"Link.dat", "a+"}, tRefusal{"Saves", "wb"}, tRefusal{"", "wb"},
          tRefusal{"Saves/Slot1.dat", "rb"}})
    {
        SCOPED_TRACE(std::string(refusal.pName) + " " + refusal.pMode);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(DVDHost_OpenOutputFile(refusal.pName, refusal.pMode), nullptr);
        const std::string report = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(report.find(std::string("Output file '") + refusal.pName + "' refused"), std::string::npos) << report;
    }
    EXPECT_FALSE(fs::exists(m_Parent / "escape.dat"));
    // Both climbing names would land here: from out/nested, one step up is out, and Saves/../..
    // comes to the same.
    EXPECT_FALSE(fs::exists(m_Parent / "out" / "escape.dat"));
    EXPECT_FALSE(fs::exists(m_Parent / "outside" / "new.dat"));
    // Opening with "wb" empties a file at once, so intact contents show that the refusal came
    // before any open.
    EXPECT_EQ(ReadHostFile(m_Parent / "outside" / "secret.txt"), "secret");
    EXPECT_EQ(ReadHostFile(out / "Saves" / "Slot1.dat"), "slot+more");
}

// Uses no fixture, as it needs no tree; null drops any root set before.
TEST(DiscDefaults, RootsComeFromTheEnvironmentOrTheirDefaults)
{
    DVDHost_SetDataRoot(nullptr);
    DVDHost_SetOutputRoot(nullptr);
    const char* data = std::getenv("ZQ_DATA_ROOT");
    const char* out = std::getenv("ZQ_OUTPUT_ROOT");
    // A variable that is set but empty counts as unset.
    EXPECT_STREQ(DVDHost_GetDataRoot(), data && *data ? data : "data/");
    EXPECT_STREQ(DVDHost_GetOutputRoot(), out && *out ? out : "out/");
}
} // namespace
