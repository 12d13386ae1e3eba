// The chunk walker that song headers and the dance files share: which chunks it passes, where it leaves the file,
// and what it makes of damaged sizes.
#include "Code/Dance/DanceEd.h"

#include "ZQAsset/ZQAssetFile.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs tDanceEd::SkipChunksUntil over small files built in memory. Each case goes through Walk,
// which writes the bytes to a fresh temp root, walks them for the wanted ID and gives back the
// version with the file position. A version of -1 means the wanted chunk was not reached; the
// position shows how far the walk read. Sound files are checked for both, damaged ones for the
// version and the report.
const uint32_t kWanted = tSgvBuilder::Code("Want");

struct tWalk
{
    long version;
    long position; // where the file stands afterwards
};

tWalk Walk(const std::string& bytes, bool skipWanted)
{
    tTempDataRoot root;
    root.Write("chunks.bin", bytes);
    tZQAssetFile file;
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(file.Open("chunks.bin"));
    // The damage cases look for this name, in quotes, in the report.
    file.SetPathName("chunks.bin");
    const long version = tDanceEd::SkipChunksUntil(file, kWanted, skipWanted);
    return {version, file.GetCurrentPtr()};
}
} // namespace

TEST(DanceEdChunks, TheWalkPassesSizedChunksAndStopsWhereItMust)
{
    const std::string pad(6, 'x');
    const std::string sizedOther = tSgvBuilder().SizedChunk("Othr", 3, pad).Bytes();           // 16 + 6 bytes
    // The size word counts itself: 4 + 6 covers the word and the payload, so the next chunk begins
    // 12 + 6 = 18 bytes on.
    const std::string icon = tSgvBuilder().Id("Icon").Word(5).Word(4 + 6).Raw(pad).Bytes();    // 12 + 6 bytes
    const std::string plainOther = tSgvBuilder().PlainChunk("Othr", 3, pad).Bytes();          // 8 + 6 bytes
    const std::string sizedWanted = tSgvBuilder().SizedChunk("Want", 1, "abcd").Bytes();      // 16 + 4 bytes
    const std::string plainWanted = tSgvBuilder().PlainChunk("Want", 2, "abcd").Bytes();      // 8 + 4 bytes
    const long sizedLength = static_cast<long>(sizedOther.size());
    const long iconLength = static_cast<long>(icon.size());
    // Two passed chunks of 22 bytes and the 16-byte head of the wanted one put the file at 60.
    // With the skip flag the walk stops right behind the wanted chunk, at 16 + 4 = 20; going on
    // into the unsized chunk there would end at 28 with -1.
    const struct
    {
        const char* what;
        std::string bytes;
        bool skipWanted;
        tWalk expected;
    } cases[] = {
        {"a sized wanted chunk: at its payload", sizedWanted, false, {1, 16}},
        {"an unsized wanted chunk: at its payload", plainWanted, false, {2, 8}},
        {"sized chunks of other IDs are passed", sizedOther + sizedOther + sizedWanted, false,
         {1, 2 * sizedLength + 16}},
        {"an Icon chunk carries a size without SKIP", icon + sizedWanted, false, {1, iconLength + 16}},
        {"an unsized chunk of another ID ends the walk after its version", plainOther + sizedWanted, false,
         {-1, 8}},
        {"the end of the file ends the walk", sizedOther, false, {-1, sizedLength}},
        {"an empty file", "", false, {-1, 0}},
        {"with the skip flag a sized wanted chunk is passed, its version still given", sizedWanted + plainOther,
         true, {1, 20}},
        {"with the skip flag an unsized wanted chunk is not passed", plainWanted, true, {2, 8}},
    };
    for (const auto& c : cases)
    {
        const tWalk walk = Walk(c.bytes, c.skipWanted);
        EXPECT_EQ(walk.version, c.expected.version) << c.what;
        EXPECT_EQ(walk.position, c.expected.position) << c.what;
    }
}

TEST(DanceEdChunks, DamagedChunksEndTheWalkWithAReportNamingTheFile)
{
    // Follows each bad size, so that a walk that carried on past the damage could find version 1
    // instead of giving -1.
    const std::string wanted = tSgvBuilder().SizedChunk("Want", 1, "abcd").Bytes();
    const struct
    {
        const char* what;
        std::string bytes;
        bool reported;
    } cases[] = {
        {"a size below its own word", tSgvBuilder().Id("SKIP").Id("Othr").Word(0).Word(3).Bytes() + wanted, true},
        {"a size past the end of the file", tSgvBuilder().Id("SKIP").Id("Othr").Word(0).Word(4 + 100).Bytes() + wanted,
         true},
        {"a size of 4 GiB", tSgvBuilder().Id("SKIP").Id("Othr").Word(0).Word(0xFFFFFFFFu).Bytes() + wanted, true},
        {"a file that ends inside an ID", std::string("SKI"), false},
        {"a file that ends before a version", tSgvBuilder().Id("SKIP").Id("Othr").Bytes(), false},
        {"a file that ends before a size", tSgvBuilder().Id("SKIP").Id("Othr").Word(1).Bytes(), false},
    };
    for (const auto& c : cases)
    {
        // One capture a case, made before the walk, so a report from an earlier case cannot count
        // for this one.
        tAssertCapture asserts;
        EXPECT_EQ(Walk(c.bytes, false).version, -1) << c.what;
        EXPECT_EQ(asserts.Saw("'chunks.bin'"), c.reported) << c.what;
    }
}
