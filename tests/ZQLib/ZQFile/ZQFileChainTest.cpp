// The chain of file systems and the ZQFile_ interface over the start-up's file systems and the test tree.
#include "ZQFileTestSupport.h"

#include "ZODov/ZODov.h"
#include "ZQFile/ZQFileLegacy.h"

#include <cstdio>
#include <cstring>

namespace
{
using ChainTest = tFileTest;

// A file system that opens one name from a block of its own, to take the head of the chain in a test.
class tBlockFileSystem : public tFileSystem
{
  public:
    // Keeps the two pointers without copying, so the strings must outlive the object; the tests
    // pass literals. CreateFileHandles() is called here because a virtual call made from a base
    // constructor would not reach this class's CreateFileHandle().
    tBlockFileSystem(const char* pName, const char* pBytes) : m_pName(pName), m_pBytes(pBytes) { CreateFileHandles(); }
    uint32_t GetType() const override { return ZQFile_FourCC("tBlk"); }
    tFileHandle* CreateFileHandle() override { return new tHandle(this); }
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }

  private:
    class tHandle : public tFileHandle
    {
      public:
        explicit tHandle(tBlockFileSystem* pOwner) : tFileHandle(pOwner), m_pOwner(pOwner) {}
        void CloseFile() override { m_bOpen = false; }
        // The comparison is exact, including case and separators, so the name must arrive just as
        // it was given to the constructor. Returning false for another name is what lets the chain
        // go on to the next file system. Resetting the position matters because a handle can be
        // opened again after a close.
        bool OpenRead(const char* pFilename, unsigned long) override
        {
            m_bOpen = std::strcmp(pFilename, m_pOwner->m_pName) == 0;
            m_Position = 0;
            return m_bOpen;
        }
        // Measured up to the terminator, so the block's text cannot contain a zero byte. "from the
        // block" gives 14.
        long Length() const override { return static_cast<long>(std::strlen(m_pOwner->m_pBytes)); }
        long Position() const override { return m_Position; }
        bool SeekForward(long Offset) override
        {
            m_Position += Offset;
            return true;
        }
        bool IsOpen() const override { return m_bOpen; }
        // Precondition: Bytes is not negative and lies within Length() minus Position(). The count
        // comes back as it was asked.
        long Read(void* pDest, long Bytes) override
        {
            std::memcpy(pDest, m_pOwner->m_pBytes + m_Position, static_cast<size_t>(Bytes));
            m_Position += Bytes;
            return Bytes;
        }

      private:
        tBlockFileSystem* m_pOwner;
        bool m_bOpen = false;
        long m_Position = 0;
    };

    const char* m_pName;
    const char* m_pBytes;
};

TEST_F(ChainTest, StartUpChainsNameReplacementMultiResolutionMemoryAndDisc)
{
    // Collected from the head down, so the vector shows the order in which the file systems are
    // asked for a name.
    std::vector<uint32_t> types;
    for (tFileSystem* pFS = tFileSystem::GetRootFileSystem(); pFS; pFS = pFS->GetNextFileSystem())
        types.push_back(pFS->GetType());
    EXPECT_EQ(types, (std::vector<uint32_t>{ZQFile_FourCC("xNam"), ZQFile_FourCC("xMul"), ZQFile_FourCC("xMem"),
                                            ZQFile_FourCC("WiLe")}));
    // Three steps down from the xNam head: xMul, xMem, then WiLe. This relies on the order checked
    // just above.
    tFileSystem* pDisc =
        tFileSystem::GetRootFileSystem()->GetNextFileSystem()->GetNextFileSystem()->GetNextFileSystem();
    EXPECT_EQ(pDisc->GetFileSystemFlags(), 0x17u);
    EXPECT_TRUE(ZQFile_Initialise()); // a second start-up changes nothing
    EXPECT_EQ(tFileSystem::GetRootFileSystem()->GetType(), ZQFile_FourCC("xNam"));
}

struct tNameCase
{
    const char* pName;
    const char* pContent; // null: no file
};

TEST_F(ChainTest, NamesReachTheDiscInAnyCaseAndWithEitherSeparator)
{
    // The last two cases show that a whole path has to match: a longer name that begins with an
    // existing one does not open, and neither does a known file name in an unknown folder.
    const tNameCase cases[] = {
        {"songs\\LIST.csv", kListCsv},   {"Songs/List.csv", kListCsv},  {"SONGS//list.CSV", kListCsv},
        {"|songs\\list.csv", kListCsv},  {"/Songs/List.csv", kListCsv}, {"songs/pop/HIT.txt", "hit"},
        {"Songs/List.csv.bak", nullptr}, {"Missing/List.csv", nullptr},
    };
    for (const tNameCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(ReadThroughChain(c.pName), c.pContent ? c.pContent : "<none>");
        // A missing name measures -1 rather than 0, so a caller can tell "no file" from a size.
        EXPECT_EQ(ZQFile_GetSize(c.pName), c.pContent ? static_cast<long>(std::strlen(c.pContent)) : -1);
        EXPECT_EQ(ZQFile_Exists(c.pName), c.pContent != nullptr);
    }
    EXPECT_TRUE(ZQFile_Exists("songs\\pop")); // folders exist on the disc, though they do not open
    EXPECT_EQ(ZQFile_Open("songs\\pop"), 0ul);
}

TEST_F(ChainTest, NamesReachTheFileSystemsWithBackslashesAndSingleSeparators)
{
    struct tCase
    {
        const char* pIn;
        const char* pOut;
    };
    // A run of separators, mixed or not, becomes one backslash: the three between a and b in the
    // third case shrink to one. A leading or trailing separator is kept, and an empty name
    // converts successfully to an empty one.
    for (const tCase& c : {tCase{"Songs/List.csv", "Songs\\List.csv"}, tCase{"a//b", "a\\b"},
                           tCase{"a\\/\\b/", "a\\b\\"}, tCase{"//x", "\\x"}, tCase{"", ""}})
    {
        SCOPED_TRACE(c.pIn);
        char out[tFileSystem::MAX_PATH];
        EXPECT_TRUE(tFileSystem::ConvertFileName(c.pIn, out));
        EXPECT_STREQ(out, c.pOut);
    }
    // The longest name that fits: MAX_PATH - 1 characters and the terminator fill the output
    // exactly.
    const std::string longest(tFileSystem::MAX_PATH - 1, 'a');
    char out[tFileSystem::MAX_PATH];
    EXPECT_TRUE(tFileSystem::ConvertFileName(longest.c_str(), out));
    // One character more makes the conversion fail and leaves an empty string, not a shortened
    // name that could match another file. ZQFile_Open answers 0 for the same name.
    EXPECT_FALSE(tFileSystem::ConvertFileName((longest + "b").c_str(), out));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ZQFile_Open((longest + "b").c_str()), 0ul);
}

TEST_F(ChainTest, ReadAllFillsTheExtraSpaceWithZerosAndReportsFailuresAsNothingRead)
{
    void* pBlock = nullptr;
    // The last argument asks for one byte beyond the file. The result still counts the file's 10
    // bytes alone, and the extra byte is the zero at index 10, which lets text be used as a C
    // string.
    ASSERT_EQ(ZQFile_ReadAll("ten.BIN", tZODov::NORMAL, &pBlock, 1), 10);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(std::memcmp(pBlock, kTenBytes, 10), 0);
    EXPECT_EQ(static_cast<char*>(pBlock)[10], '\0');
    // The block was claimed for the caller, who has to release it.
    tZODov::Release(pBlock);

    // Claim flags 0: the caller's own buffer.
    char buffer[16];
    // Filled with x so that the end of the zeros shows: bytes 0 to 9 come from the file, 10 to 12
    // are the three extra zeros, and byte 13 must still be x.
    std::memset(buffer, 'x', sizeof buffer);
    void* pOwn = buffer;
    EXPECT_EQ(ZQFile_ReadAll("Ten.bin", 0, &pOwn, 3), 10);
    EXPECT_EQ(pOwn, static_cast<void*>(buffer));
    EXPECT_EQ(std::string(buffer, 14), std::string(kTenBytes) + std::string(3, '\0') + "x");

    // Starts non-null on purpose: the null found after the failed read proves that ZQFile_ReadAll
    // cleared the pointer itself.
    pBlock = buffer;
    EXPECT_EQ(ZQFile_ReadAll("Missing.bin", tZODov::NORMAL, &pBlock, 1), 0);
    EXPECT_EQ(pBlock, nullptr);
    // With claim flags 0 the pointer is an input, so null leaves nowhere to read to. The call
    // reports it and returns 0.
    pOwn = nullptr;
    EXPECT_EQ(ZQFile_ReadAll("Ten.bin", 0, &pOwn, 0), 0);
    EXPECT_EQ(Reports("MemType was zero, but provided pointer is NULL"), 1);
    pBlock = nullptr;
    // A negative extra size is refused even though the file exists, and no block is handed out.
    EXPECT_EQ(ZQFile_ReadAll("Ten.bin", tZODov::NORMAL, &pBlock, -1), 0);
    EXPECT_EQ(pBlock, nullptr);
}

TEST_F(ChainTest, ReadBytesReadsAtMostWhatRemainsAndNothingForANegativeCount)
{
    const unsigned long file = ZQFile_Open("Ten.bin");
    ASSERT_NE(file, 0ul);
    char buffer[16] = {};
    // The position runs 0, 4, then 10. The refused read of -3 leaves it at 4, the request for 16
    // is cut to the 6 bytes left, and the next read at the end gives 0.
    EXPECT_EQ(ZQFile_ReadBytes(file, buffer, 4), 4);
    EXPECT_EQ(ZQFile_GetCurrentPtr(file), 4);
    EXPECT_EQ(ZQFile_ReadBytes(file, buffer, -3), 0);
    EXPECT_EQ(Reports("7:Trying to read negative number of bytes"), 1);
    EXPECT_EQ(ZQFile_GetCurrentPtr(file), 4);
    EXPECT_EQ(ZQFile_ReadBytes(file, buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(ZQFile_ReadBytes(file, buffer, 16), 0);
    EXPECT_EQ(ZQFile_GetSize(file), 10);

    // Moved past the end: reported, and nothing is read.
    EXPECT_TRUE(ZQFile_AdvancePtr(file, 5));
    EXPECT_EQ(ZQFile_GetCurrentPtr(file), 15);
    // 10 - 15 leaves -5 bytes, so one call makes both reports. The negative-count message stands
    // at 2 because the read of -3 above already made it once.
    EXPECT_EQ(ZQFile_ReadBytes(file, buffer, 1), 0);
    EXPECT_EQ(Reports("7:File position is greater than file size"), 1);
    EXPECT_EQ(Reports("7:Trying to read negative number of bytes"), 2);
    ZQFile_Close(file);

    // A disc move by 0 at the start reports failure, as the position it leaves is 0.
    const unsigned long again = ZQFile_Open("Ten.bin");
    EXPECT_FALSE(ZQFile_AdvancePtr(again, 0));
    // The failed move left the position at 0, so this one ends at 2 and the read below gives "23".
    EXPECT_TRUE(ZQFile_AdvancePtr(again, 2));
    EXPECT_EQ(ZQFile_ReadBytes(again, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "23");
    ZQFile_Close(again);
    EXPECT_EQ(ZQFile_ReadBytes(0, buffer, 2), 0);
}

TEST_F(ChainTest, AddExtensionKeepsANameWithAPointAnywhere)
{
    struct tCase
    {
        const char* pName;
        const char* pExtension;
        const char* pResult;
    };
    // A point anywhere in the path counts as an extension, even one in a folder name:
    // "folder.old/name" stays as it is. An empty name is still extended, to ".map".
    for (const tCase& c : {tCase{"name", "txt", "name.txt"}, tCase{"folder.old/name", "txt", "folder.old/name"},
                           tCase{"song.trla", "txt", "song.trla"}, tCase{"", "map", ".map"}})
    {
        SCOPED_TRACE(c.pName);
        char result[64];
        ZQFile_AddExtension(c.pName, c.pExtension, result);
        EXPECT_STREQ(result, c.pResult);
    }
    // Holds "x" beforehand so that the empty result shows the function writes its output even when
    // the name is null.
    char result[8] = "x";
    ZQFile_AddExtension(nullptr, "txt", result);
    EXPECT_STREQ(result, "");
    EXPECT_EQ(Reports("3:pFilename"), 1);
}

TEST_F(ChainTest, TheNewestFileSystemAnswersFirstAndThe33rdHandleFallsThroughToTheNext)
{
    // The same name exists on the disc and in the block with different content, so the text read
    // tells which file system answered.
    m_Root.Write("Pool.bin", "from the disc");
    tBlockFileSystem block("Pool.bin", "from the block");
    // Constructing the object was enough to put it at the head of the chain.
    ASSERT_EQ(tFileSystem::GetRootFileSystem(), &block);
    EXPECT_EQ(ReadThroughChain("Pool.bin"), "from the block");
    EXPECT_EQ(ReadThroughChain("Songs/List.csv"), kListCsv); // a name it does not know goes on down the chain

    std::vector<unsigned long> files;
    // One open more than the 32 handles the block file system has. The earlier reads closed their
    // handles, so the count starts from 0 here.
    for (int i = 0; i < 33; ++i)
        files.push_back(ZQFile_Open("Pool.bin"));
    // The number that ZQFile_Open returns is the address of a tFileHandle, which is why it can be
    // cast back to ask for its file system.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(reinterpret_cast<tFileSystem::tFileHandle*>(files[static_cast<size_t>(i)])->GetParentFileSystem(),
                  &block);
    ASSERT_NE(files[32], 0ul);
    EXPECT_EQ(reinterpret_cast<tFileSystem::tFileHandle*>(files[32])->GetParentFileSystem()->GetType(),
              ZQFile_FourCC("WiLe"));
    char buffer[16] = {};
    EXPECT_EQ(ZQFile_ReadBytes(files[32], buffer, 13), 13);
    EXPECT_EQ(std::string(buffer, 13), "from the disc");
    EXPECT_EQ(block.GetNumHandles(), 32);
    // These pin the edges of the message levels: 16 and 23 handles in use carry the prefix 4, 24
    // and 32 carry 6, and the 33rd request, which finds none free, carries 7. Each message appears
    // once, as the count rises by one with each open.
    EXPECT_EQ(Reports("4:Using 16 out of 32 file handles"), 1);
    EXPECT_EQ(Reports("4:Using 23 out of 32 file handles"), 1);
    EXPECT_EQ(Reports("6:Using 24 out of 32 file handles"), 1);
    EXPECT_EQ(Reports("6:Using 32 out of 32 file handles"), 1);
    EXPECT_EQ(Reports("7:Out of file handles, all 32 are in use"), 1);

    // The 33 files belong to two file systems, yet the same call closes them; each handle knows
    // its parent. The two counts below check both sides.
    for (unsigned long file : files)
        ZQFile_Close(file);
    EXPECT_EQ(block.GetNumHandles(), 0);
    EXPECT_EQ(MSFile_GetOpenCount(), 0);
}

TEST_F(ChainTest, AFileSystemLeavesTheChainWhenItIsDeleted)
{
    tFileSystem* pHead = tFileSystem::GetRootFileSystem();
    // The chain is now pSecond, pFirst, pHead, as a new file system goes in front.
    auto* pFirst = new tBlockFileSystem("a", "1");
    auto* pSecond = new tBlockFileSystem("b", "2");
    ASSERT_EQ(tFileSystem::GetRootFileSystem(), pSecond);
    // Removing the middle one has to join its neighbours; otherwise pSecond would still point at
    // the deleted object.
    delete pFirst; // from the middle
    EXPECT_EQ(pSecond->GetNextFileSystem(), pHead);
    EXPECT_EQ(ReadThroughChain("a"), "<none>");
    delete pSecond; // the head
    EXPECT_EQ(tFileSystem::GetRootFileSystem(), pHead);
}

TEST_F(ChainTest, WritesLandUnderTheOutputRootAndNowhereElse)
{
    // The Saves folder is not made by the test; the backslash in the name becomes a folder level
    // under the output root.
    const unsigned long file = ZQFile_Create("Saves\\Slot1.dat");
    ASSERT_NE(file, 0ul);
    EXPECT_EQ(ZQFile_WriteBytes(file, "slot data", 9), 9);
    // Zero and negative counts write nothing, so the file below must hold just the nine bytes of
    // "slot data".
    EXPECT_EQ(ZQFile_WriteBytes(file, "", 0), 0);
    EXPECT_EQ(ZQFile_WriteBytes(file, "x", -1), 0);
    ZQFile_CloseCreate(file);
    EXPECT_EQ(ReadHostFile(m_Out / "Saves" / "Slot1.dat"), "slot data");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_Root.Path()) / "Saves"));

    // A path next to the output root, not inside it, so a file appearing there would show that a
    // write got out.
    const std::filesystem::path beside = m_Out.parent_path() / (m_Out.filename().string() + "-escape.dat");
    EXPECT_EQ(ZQFile_Create(("../" + beside.filename().string()).c_str()), 0ul);
    EXPECT_FALSE(std::filesystem::exists(beside));
    // An absolute name is not refused but taken as relative to the output root: /tmp/a-escape.dat
    // would land in tmp/a-escape.dat under m_Out. The checks below look for it there and not at
    // the absolute place.
    const unsigned long absolute = ZQFile_Create(beside.c_str());
    ASSERT_NE(absolute, 0ul);
    ZQFile_CloseCreate(absolute);
    EXPECT_FALSE(std::filesystem::exists(beside));
    EXPECT_TRUE(std::filesystem::exists(m_Out / beside.relative_path()));
}

TEST_F(ChainTest, NamesOutsideTheDataRootAndMadeUpMemoryPathsAreRefused)
{
    const std::filesystem::path root(m_Root.Path());
    const std::filesystem::path outside = root.parent_path() / (root.filename().string() + "-outside.txt");
    std::ofstream(outside) << "secret";
    // The link lies inside the data root while its target lies outside, so its name alone looks
    // harmless. The rescan follows because the link was made directly on the host, after the root
    // was set up.
    std::filesystem::create_symlink(outside, root / "Out.txt");
    DVDHost_RescanDataRoot();

    char madeUp[64];
    // Built from the address and length of real, readable bytes, so a refusal cannot come from a
    // bad address; the block was simply not registered as a memory path.
    std::snprintf(madeUp, sizeof madeUp, "*%lx,%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(kListCsv)),
                  static_cast<unsigned long>(sizeof kListCsv - 1));
    const std::string up = "../" + outside.filename().string();
    // The cast turns the array into a const char*, as the elements of a braced list in a range-for
    // must share one type.
    for (const char* pName : {up.c_str(), outside.c_str(), "Out.txt", static_cast<const char*>(madeUp), "*0,0", "*"})
    {
        SCOPED_TRACE(pName);
        EXPECT_EQ(ZQFile_Open(pName), 0ul);
        void* pBlock = nullptr;
        EXPECT_EQ(ZQFile_ReadAll(pName, tZODov::NORMAL, &pBlock, 0), 0);
        EXPECT_EQ(pBlock, nullptr);
    }
    // This file lies beside the temporary root, not in it, so the test removes it by itself.
    std::filesystem::remove(outside);
}
} // namespace
