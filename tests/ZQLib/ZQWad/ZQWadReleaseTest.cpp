// The release build has no assertions: what is wrong with an archive still reaches its console, one line a report,
// naming the archive.
#include "ZQWad/ZQWad.h"

#include "WadWriter.h"
#include "ZQFile/ZQFile.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Build(const tWadFolderSpec& root, tWadOptions options)
{
    std::vector<uint8_t> archive;
    std::string error;
    EXPECT_TRUE(WadWriter_Build(root, options, archive, error)) << error;
    return std::string(archive.begin(), archive.end());
}

void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// "a.txt" plain at byte 26, "Songs/list.csv" (64 bytes, compressed) at byte 56, version 256 big-endian.
std::string SmallArchive()
{
    tWadFolderSpec songs{"Songs", {}, {{"list.csv", std::vector<uint8_t>(64, 'x'), true}}};
    return Build({"", {songs}, {{"a.txt", {'h', 'e', 'l', 'l', 'o'}, false}}}, {false, 256});
}

// Mounts the archive, opens the name through the chain and gives what the console printed meanwhile.
std::string Console(const std::string& archive, const char* pOpen)
{
    tTempDataRoot root;
    root.Write("test.wad", archive);
    testing::internal::CaptureStdout();
    tWadFileSystem* pWad = tWadFileSystem::Mount("test.wad");
    if (pOpen != nullptr)
        ZQFile_Close(ZQFile_Open(pOpen));
    delete pWad;
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(WadRelease, ReportsReachTheConsoleWithoutTheirPrefix)
{
    std::string badToc = SmallArchive();
    Put32(badToc, 12, 0xFFFFFFFF); // a negative folder count
    std::string badMagic = SmallArchive();
    badMagic[0] = 'X';
    std::string newer = SmallArchive();
    Put32(newer, 8, 300);
    std::string tooSmall = SmallArchive();
    Put32(tooSmall, 56, 60);
    const struct
    {
        const char* what;
        std::string archive;
        const char* open;
        const char* line;
    } cases[] = {
        {"a corrupt header", badMagic, nullptr, "WAD File test.wad has a corrupt header\n"},
        {"a corrupt table", badToc, nullptr, "WAD File test.wad has a corrupt TOC\n"},
        {"an unknown version", newer, nullptr,
         "WAD File test.wad has version 300, which is not one of 256 to 258: it is read as version 258\n"},
        {"an entry too small for what it unpacks to", tooSmall, "Songs/list.csv",
         "Entry 'list.csv' of test.wad unpacks to more than its size of 60 bytes: it is not read from the archive\n"},
    };
    for (const auto& c : cases)
    {
        const std::string out = Console(c.archive, c.open);
        EXPECT_NE(out.find(c.line), std::string::npos) << c.what << ":\n" << out;
        EXPECT_EQ(out.find("6ZX;"), std::string::npos) << c.what;
        EXPECT_EQ(out.find("6;"), std::string::npos) << c.what;
    }
    EXPECT_EQ(Console(SmallArchive(), "Songs/list.csv").find("WAD File"), std::string::npos) << "a good archive";
}
