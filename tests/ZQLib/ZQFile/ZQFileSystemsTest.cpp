// The memory, multi-resolution and name-replacement file systems, through the chain the start-up made.
#include "ZQFileTestSupport.h"

#include "ZODov/ZODov.h"

#include <cstdio>
#include <cstring>

namespace
{
using MemoryFileTest = tFileTest;
using MultiResTest = tFileTest;
using NameReplaceTest = tFileTest;

// ---- Memory files ----------------------------------------------------------------------------------------------

TEST_F(MemoryFileTest, ARegisteredBlockOpensAndReadsByItsPath)
{
    // The array holds 13 bytes, the 12 letters and the closing zero, but just 12 are registered,
    // so nothing read through the path may include the zero.
    static const char kBlock[] = "ABCDEFGHIJKL";
    char path[tMemoryFileSystem::MEMPATH_SIZE];
    // The call writes the path into the caller's buffer and returns that same pointer, so this
    // compares addresses, not text.
    EXPECT_EQ(ZQFile_CreateMemPath(kBlock, 12, path), path);
    EXPECT_EQ(path[0], '*');
    // Twelve is c in hexadecimal, so the path has the shape "*key,c".
    EXPECT_EQ(std::strstr(path, ",c") != nullptr, true) << path; // the size, in hexadecimal

    const unsigned long file = ZQFile_Open(path);
    ASSERT_NE(file, 0ul);
    // The file number is the handle's address, which lets the test ask the handle for things the
    // plain functions do not offer.
    auto* pHandle = reinterpret_cast<tFileSystem::tFileHandle*>(file);
    EXPECT_EQ(pHandle->GetParentFileSystem()->GetType(), ZQFile_FourCC("xMem"));
    EXPECT_TRUE(pHandle->IsInMemory());
    EXPECT_EQ(ZQFile_GetSize(file), 12);
    // Moving to 4 leaves 8 bytes, E to L, so a read of 9 is one too many and a read of 8 fits
    // exactly.
    EXPECT_TRUE(ZQFile_AdvancePtr(file, 4));
    char buffer[16] = {};
    // Directly on the handle, a read that runs past the end reads nothing; exactly the rest reads.
    EXPECT_EQ(pHandle->Read(buffer, 9), 0);
    // The refused read must not move the position, or the next read would not start at E.
    EXPECT_EQ(pHandle->Position(), 4);
    EXPECT_EQ(pHandle->Read(buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "EFGHIJKL");
    // The position is now 12, the end of the block. A negative count reads nothing, one step
    // forward would leave the block, and a step of -4 is refused although 8 lies inside it.
    EXPECT_EQ(pHandle->Read(buffer, -1), 0);
    EXPECT_FALSE(pHandle->SeekForward(1));
    EXPECT_FALSE(pHandle->SeekForward(-4));
    ZQFile_Close(file);

    EXPECT_EQ(ZQFile_GetSize(path), 12);
    EXPECT_TRUE(ZQFile_Exists(path));
    void* pCopy = nullptr;
    // Thirteen bytes are compared below although 12 are returned: the copy must have a zero after
    // the data, so that text can be used as a string.
    EXPECT_EQ(ZQFile_ReadAll(path, tZODov::NORMAL, &pCopy, 2), 12);
    EXPECT_EQ(std::memcmp(pCopy, kBlock, 13), 0);
    // The copy belongs to the caller, who gives it back to the allocator.
    tZODov::Release(pCopy);

    // A name that had an extension added still names the block.
    char withExtension[32];
    ZQFile_AddExtension(path, "txt", withExtension);
    EXPECT_EQ(ReadThroughChain(withExtension), "ABCDEFGHIJKL");

    // Releasing takes away the path only; kBlock itself still exists, so the failures below come
    // from the registration being gone.
    ZQFile_ReleaseMemPath(path);
    EXPECT_EQ(ZQFile_Open(path), 0ul);
    EXPECT_FALSE(ZQFile_Exists(path));
}

TEST_F(MemoryFileTest, OnlyPathsTheProgramRegisteredReachMemory)
{
    static const char kBlock[] = "registered";
    char path[tMemoryFileSystem::MEMPATH_SIZE];
    ZQFile_CreateMemPath(kBlock, 10, path);
    unsigned key = 0, size = 0;
    // The key and size are read back out of the path so that near misses can be built from them,
    // each wrong in one part.
    ASSERT_EQ(std::sscanf(path, "*%x,%x", &key, &size), 2);

    char byAddress[64], otherSize[64], otherKey[64];
    // The block's real address with its right size must still fail, because the first number is a
    // key to look up and not a pointer to follow.
    std::snprintf(byAddress, sizeof byAddress, "*%lx,%x",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(kBlock)), 10u);
    // The right key with size 11 instead of 10 fails too: both numbers have to match the
    // registration.
    std::snprintf(otherSize, sizeof otherSize, "*%x,%x", key, 11u);
    std::snprintf(otherKey, sizeof otherKey, "*%x,%x", key + 1, 10u);
    // The fixed names cover a missing key, a missing size, a key that is not hexadecimal, and a
    // key of nine hexadecimal digits, which does not fit in 32 bits.
    for (const char* pName : {static_cast<const char*>(byAddress), static_cast<const char*>(otherSize),
                              static_cast<const char*>(otherKey), "*", "*,", "*x,1", "*123456789,1"})
    {
        SCOPED_TRACE(pName);
        EXPECT_EQ(ZQFile_Open(pName), 0ul);
        EXPECT_EQ(ZQFile_GetSize(pName), -1);
    }
    // The real path still works after the failed attempts, so they have not disturbed the
    // registration.
    EXPECT_EQ(ReadThroughChain(path), "registered");
    ZQFile_ReleaseMemPath(path);

    // A block of no bytes opens empty; a block that cannot be one gives a path that opens nothing.
    ZQFile_CreateMemPath(nullptr, 0, path);
    // Size 0 means an empty file that exists, whereas -1, as above, means that nothing was found.
    EXPECT_EQ(ZQFile_GetSize(path), 0);
    ZQFile_ReleaseMemPath(path);
    // The buffer is written even when the size is refused, so a caller holds a valid string that
    // opens nothing rather than the previous path.
    ZQFile_CreateMemPath(kBlock, -1, path);
    EXPECT_STREQ(path, "*");
    EXPECT_EQ(ZQFile_Open(path), 0ul);
}

// ---- Multi-resolution ------------------------------------------------------------------------------------------

std::vector<std::string> Candidates(const char* pName)
{
    // The first call starts the walk and the second continues it until null. Only the name is
    // handed back each time, so the place in the walk is kept inside the library. Each result is
    // copied into a string before the next call.
    std::vector<std::string> names;
    for (const char* p = ZQFile_StartMultiRes(pName); p; p = ZQFile_NextMultiRes(pName))
        names.push_back(p);
    return names;
}

std::vector<std::string> Order()
{
    // Reads the table by index until null, so the result shows the priority in force at that
    // moment.
    std::vector<std::string> texts;
    for (long i = 0; const tResolution* pVariant = ZQFile_GetMultiRes(i); ++i)
        texts.push_back(pVariant->m_pPath);
    return texts;
}

// The lines mix both cases of the w prefix, a blank line, an entry without a third number, and
// both kinds of line ending; none of these may add or lose an entry.
const char kRes[] = "640_480_0\r\n"
                    "w854_480_1\r\n"
                    "W1280_720_2\r\n"
                    "\r\n"
                    "320_240\n";

TEST_F(MultiResTest, ABangNameTriesTheVariantsInPriorityOrderThenItself)
{
    // The list has to be on the disc before ZQFile_InitMultiRes, which reads it.
    m_Root.Write("MultiRes/Res.txt", kRes);
    ZQFile_InitMultiRes();
    // No screen yet and no '!' entry: the table's order.
    EXPECT_EQ(Order(), (std::vector<std::string>{"640_480_0", "w854_480_1", "W1280_720_2", "320_240"}));
    // The w prefix marks an entry as widescreen, and it stays part of the entry's path.
    EXPECT_EQ(ZQFile_GetMultiRes(1)->m_Widescreen, 1);
    // "320_240" has no third number, and -1 stands for that.
    EXPECT_EQ(ZQFile_GetMultiRes(3)->m_ID, -1);

    // For a wide 1280 x 720 screen the exact match leads, the other wide entry follows, and the
    // two entries without a w come last.
    ZQFile_SetResolution(1280, 720, true, 0);
    EXPECT_EQ(Order(), (std::vector<std::string>{"W1280_720_2", "w854_480_1", "320_240", "640_480_0"}));
    // The '!' is dropped, each variant's directory is put in front in the order above, and the
    // rest of the name, with its backslash, is left as it was. The bare name comes last as the
    // fallback.
    EXPECT_EQ(
        Candidates("!ui\\logo.tpl"),
        (std::vector<std::string>{"MultiRes/W1280_720_2/ui\\logo.tpl", "MultiRes/w854_480_1/ui\\logo.tpl",
                                  "MultiRes/320_240/ui\\logo.tpl", "MultiRes/640_480_0/ui\\logo.tpl", "ui\\logo.tpl"}));
    // Without the '!' the table is not consulted, and the name is its own single candidate.
    EXPECT_EQ(Candidates("ui\\logo.tpl"), (std::vector<std::string>{"ui\\logo.tpl"}));

    ZQFile_SetResolution(640, 480, false, 0);
    EXPECT_EQ(Order(), (std::vector<std::string>{"640_480_0", "w854_480_1", "W1280_720_2", "320_240"}));
    // The entry for this screen is the last one in the list and still moves to the front.
    ZQFile_SetResolution(320, 240, false, -1);
    EXPECT_EQ(Order(), (std::vector<std::string>{"320_240", "W1280_720_2", "w854_480_1", "640_480_0"}));

    // The first variant the disc has is opened; without any, the name itself.
    ZQFile_SetResolution(1280, 720, true, 0);
    // The files are added from the lowest priority up, plain, then 320_240, then w854_480_1, so
    // each read shows the new file overtaking the one found before. The changing case and slashes
    // show that these do not matter to the lookup.
    m_Root.Write("ui/Logo.tpl", "plain");
    EXPECT_EQ(ReadThroughChain("!UI/logo.tpl"), "plain");
    m_Root.Write("MultiRes/320_240/ui/logo.TPL", "quarter");
    EXPECT_EQ(ReadThroughChain("!ui/logo.tpl"), "quarter");
    m_Root.Write("MultiRes/w854_480_1/UI/logo.tpl", "wide");
    EXPECT_EQ(ReadThroughChain("!ui\\logo.tpl"), "wide");
    // The size is found by the same candidates: 4 is the length of "wide", where "quarter" would
    // give 7 and "plain" 5.
    EXPECT_EQ(ZQFile_GetSize("!ui\\logo.tpl"), 4);
    EXPECT_EQ(ReadThroughChain("!ui\\missing.tpl"), "<none>");
}

TEST_F(MultiResTest, AStartEntryChoosesTheOrderAndAPostfixGoesBeforeTheExtension)
{
    // The '!' moves the second entry to the front and is not kept in its path; the other two stay
    // in file order.
    m_Root.Write("MultiRes/Res.txt", "640_480_0\n!W1280_720_2\n854_480\n");
    ZQFile_InitMultiRes();
    EXPECT_EQ(Order(), (std::vector<std::string>{"W1280_720_2", "640_480_0", "854_480"}));

    // Reading an empty list drops the earlier entries, so the paths added below are the whole
    // table.
    m_Root.Write("MultiRes/Res.txt", "");
    ZQFile_InitMultiRes();
    EXPECT_EQ(Candidates("!fonts\\header.fnt"), (std::vector<std::string>{"fonts\\header.fnt"}));
    // With the last argument true the text goes into the file name before the extension and no
    // MultiRes directory is added; a name without an extension gets it at the end.
    ZQFile_MultiResAddPath("_480", 568, 320, -1, true, true);
    EXPECT_EQ(Candidates("!fonts\\header.fnt"),
              (std::vector<std::string>{"fonts\\header_480.fnt", "fonts\\header.fnt"}));
    EXPECT_EQ(Candidates("!fonts\\header"), (std::vector<std::string>{"fonts\\header_480", "fonts\\header"}));
    // With the last argument false the text is a directory under MultiRes, so one name can yield
    // both kinds of candidate.
    ZQFile_MultiResAddPath("Big", 1920, 1080, 7, true, false);
    EXPECT_EQ(Candidates("!a.b"), (std::vector<std::string>{"a_480.b", "MultiRes/Big/a.b", "a.b"}));

    // Both files exist, so reading "small font" proves that the variant is tried before the plain
    // name.
    m_Root.Write("fonts/header_480.fnt", "small font");
    m_Root.Write("fonts/header.fnt", "font");
    EXPECT_EQ(ReadThroughChain("!fonts/header.fnt"), "small font");
}

TEST_F(MultiResTest, LinesThatDoNotScanAreSkippedAndAHeightOfZeroIsRefused)
{
    struct tCase
    {
        const char* pText;
        std::vector<std::string> order;
        bool bEndReported;
    };
    // The rows cover text without numbers; a wrong separator, a missing height and a missing
    // width; a height of 0, also behind '!' and w; a last line without an ending, which is dropped
    // and reported; a width too large for its number, which loses the line, where an ID too large
    // does not; tabs and control codes parting entries as line ends do; and blank lines alone. The
    // literal with \x01 is split because the digits after it would otherwise join the escape.
    const tCase cases[] = {
        {"abc\n640_480\n", {"640_480"}, false},
        {"640x480\nw640_\n_480\n640_480\n", {"640_480"}, false},
        {"640_0_1\n!w1280_0\n320_240\n", {"320_240"}, false},
        {"640_480\n320_240", {"640_480"}, true},
        {"99999999999_480\n640_480_99999999999\n", {"640_480_99999999999"}, false},
        {"\t\t640_480\t\x01"
         "320_240\x1f",
         {"640_480", "320_240"},
         false},
        {"\n\n\n", {}, false},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pText);
        m_Root.Write("MultiRes/Res.txt", c.pText);
        // Reports pile up over the whole test, so each case counts just those added since this
        // point.
        const long reportsBefore = Reports("MultiRes/Res.txt must end in a blank line");
        ZQFile_InitMultiRes();
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Reports("MultiRes/Res.txt must end in a blank line") - reportsBefore, c.bEndReported ? 1 : 0);
    }
    // A number that does not fit gives no ID.
    m_Root.Write("MultiRes/Res.txt", "640_480_99999999999\n");
    ZQFile_InitMultiRes();
    ASSERT_NE(ZQFile_GetMultiRes(0), nullptr);
    EXPECT_EQ(ZQFile_GetMultiRes(0)->m_ID, -1);
}

// ---- Name replacement ------------------------------------------------------------------------------------------

TEST_F(NameReplaceTest, RegisteredNamesOpenTheirReplacements)
{
    static const char kFont[] = "built-in font";
    char fontPath[tMemoryFileSystem::MEMPATH_SIZE];
    // Subtracting 1 leaves out the closing zero, so the block is the 13 bytes of the text.
    ZQFile_CreateMemPath(kFont, static_cast<long>(sizeof kFont - 1), fontPath);
    m_Root.Write("Other.ini", "[other]\n");
    // The list is flat, each name followed by its replacement, and ends at null. A replacement may
    // itself be a memory path, so it has to go through the chain again.
    const char* pairs[] = {"fonts\\header_480.fnt", fontPath, "Config.ini", "Other.ini", nullptr};
    ZQFile_SetupNameRemapping(pairs, false);

    EXPECT_EQ(ReadThroughChain("FONTS/HEADER_480.FNT"), "built-in font");
    EXPECT_EQ(ReadThroughChain("fonts/header_480.fnt"), "built-in font");
    // Config.ini is on the disc as well, so this shows that the replacement wins over a real file
    // of that name.
    EXPECT_EQ(ReadThroughChain("config.INI"), "[other]\n");
    EXPECT_EQ(ReadThroughChain("fonts/header_480.fn"), "<none>"); // another length never matches
    auto* pHandle = reinterpret_cast<tFileSystem::tFileHandle*>(ZQFile_Open("Config.ini"));
    ASSERT_NE(pHandle, nullptr);
    // The handle belongs to the replacement file system although the bytes come from Other.ini,
    // and IsInMemory answers for that disc file.
    EXPECT_EQ(pHandle->GetParentFileSystem()->GetType(), ZQFile_FourCC("xNam"));
    EXPECT_FALSE(pHandle->IsInMemory());
    pHandle->Close();

    // A null list with false empties the table, and the disc's own Config.ini is found again.
    ZQFile_SetupNameRemapping(nullptr, false);
    EXPECT_EQ(ReadThroughChain("Config.ini"), "[config]\nVirtualWidth = 704\n");
    // The block is released after the table is emptied, so no pair is left pointing at a path that
    // no longer opens.
    ZQFile_ReleaseMemPath(fontPath);
}

TEST_F(NameReplaceTest, TheTableKeeps32PairsAndAFromWithoutAToMapsToItself)
{
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i)
        names.push_back("from" + std::to_string(i));
    // The pointers are taken once names is complete, because a growing vector may move its strings
    // and leave earlier pointers dangling.
    std::vector<const char*> pairs;
    for (const std::string& name : names)
    {
        pairs.push_back(name.c_str());
        pairs.push_back("to");
    }
    pairs.push_back(nullptr);
    ZQFile_SetupNameRemapping(pairs.data(), false);
    EXPECT_EQ(Reports("Maximum number of replace pairs reached (MAX_REPLACEPAIRS = 32)"), 1);
    EXPECT_STREQ(ZQFile_CheckForRemappedName("FROM30"), "to");
    // Pairs from0 to from30 keep their places, while the 33rd, from32, takes the last place from
    // from31.
    EXPECT_STREQ(ZQFile_CheckForRemappedName("from32"), "to");
    // A name without a replacement comes back as the very pointer passed in, so the check below
    // compares addresses.
    const char* pThirtyFirst = "from31";
    EXPECT_EQ(ZQFile_CheckForRemappedName(pThirtyFirst), pThirtyFirst); // overwritten by the 33rd

    // Appended: a from without a to ends the list and names itself, which the file systems below then open.
    const char* more[] = {"Ten.bin", nullptr, "never", "read", nullptr};
    ZQFile_SetupNameRemapping(more, true);
    // The answer has the spelling that was registered, not the one asked for.
    EXPECT_STREQ(ZQFile_CheckForRemappedName("ten.bin"), "Ten.bin");
    // Had the list been read beyond its null, this would answer "read".
    EXPECT_STREQ(ZQFile_CheckForRemappedName("never"), "never");
    EXPECT_EQ(ReadThroughChain("ten.bin"), kTenBytes);
    // The table is not part of the fixture and outlives the test, so it is emptied here for the
    // tests that follow.
    ZQFile_SetupNameRemapping(nullptr, false);
}

TEST_F(NameReplaceTest, ReplacementsThatLeadRoundInACircleOpenNothing)
{
    // a.txt leads to b.txt and that to A.TXT, which closes the circle because case is ignored.
    // self.txt leads to its own name in another case, which counts as no replacement and opens the
    // disc file.
    const char* pairs[] = {"a.txt", "b.txt", "b.txt", "A.TXT", "self.txt", "SELF.TXT", nullptr};
    ZQFile_SetupNameRemapping(pairs, false);
    EXPECT_EQ(ZQFile_Open("a.txt"), 0ul);
    EXPECT_GE(Reports("Name replacements lead round in a circle"), 1);
    m_Root.Write("self.txt", "self");
    EXPECT_EQ(ReadThroughChain("self.txt"), "self");
    ZQFile_SetupNameRemapping(nullptr, false);
}

TEST(NameCompare, LettersFoldAndBackslashesAreSlashes)
{
    struct tCase
    {
        const char* pA;
        const char* pB;
        long length;
        int sign;
    };
    // A length of 2 stops before c and d differ. '[' and '{' lie as far apart as a capital and its
    // small letter, but they are not letters and must stay different. A length of 0 compares
    // equal.
    for (const tCase& c :
         {tCase{"Fonts\\A.fnt", "fonts/a.FNT", 11, 0}, tCase{"abc", "abd", 3, -1}, tCase{"abc", "abd", 2, 0},
          tCase{"b", "A", 1, 1}, tCase{"a\\", "a/", 2, 0}, tCase{"[", "{", 1, -1}, tCase{"", "", 0, 0}})
    {
        SCOPED_TRACE(std::string(c.pA) + " " + c.pB);
        const long result = memicmp_slash(c.pA, c.pB, c.length);
        // Reduces the result to -1, 0 or 1, since its sign matters and its size does not.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}
} // namespace
