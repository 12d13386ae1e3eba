// The asset-file reader over files written by the ast tool.
#include "AssetTestSupport.h"

#include <fstream>
#include <iterator>

namespace ZQAssetLoadTests
{
// A file that can't be opened fails the expectation and yields an empty vector, and the test then
// runs on with no bytes. EXPECT is used because the ASSERT macros need a function that returns
// void.
std::vector<uint8_t> ReadFixture(const char* pName)
{
    std::ifstream in(std::string(ZQ_AST_FIXTURES) + "/" + pName, std::ios::binary);
    EXPECT_TRUE(in.good()) << pName;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks an asset up without creating it. Find adds a reference for its caller, which is given back
// at once, so the counts the tests check stay undisturbed. The pointer is therefore borrowed: it
// is good while the block or another holder keeps the asset. The cast is unchecked, so ask for
// types whose class is tTestAsset.
tTestAsset* Get(const char* pPath, uint32_t type)
{
    tZQAsset* p = tZQAssetPool::Find(pPath, type, false);
    if (p != nullptr)
        p->DecRef();
    return static_cast<tTestAsset*>(p);
}

// A missing chunk gives the single byte 0xEE, so a comparison tells it from a chunk that is
// present but empty. The false keeps FindChunk from creating the chunk it is asked about.
std::vector<uint8_t> Bytes(const tZQAsset* pAsset, int32_t id)
{
    tZQAsset::tChunk* p = const_cast<tZQAsset*>(pAsset)->FindChunk(id, CHUNK_BYTES, false);
    return p != nullptr ? static_cast<tBytesChunk*>(p)->m_Bytes : std::vector<uint8_t>{0xEE};
}

// Gives each test the group "//Fix" to load into, so plain names such as "Alpha" are looked up
// there and the damaged-file test can check that the group stayed empty.
class LoadTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        m_pGroup = tZQAssetPool::CreateGroup("//Fix", true);
    }
    void TearDown() override
    {
        // The block is released first because it holds references to the loaded assets. As a
        // member it would otherwise live until after TearDown, past the deletion of the group and
        // the base class's own clean-up. The root is made current before "//Fix" is deleted.
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::DeleteGroup("//Fix", false);
        tAssetTest::TearDown();
    }
    tZQAssetGroup* m_pGroup = nullptr;
    tZQAssetBlock m_Block;
};

TEST_F(LoadTest, FixtureGivesItsGroupsAssetsAndChunks)
{
    // Load adds ".ast" to the name it is given, so the image is registered as "Fixture.ast" and
    // loaded as "Fixture". It has to exist before Load is called.
    tAssetFileImage file("Fixture.ast", ReadFixture("fixture.ast"));
    ASSERT_TRUE(tZQAssetPool::Load("Fixture", &m_Block, true));
    EXPECT_STREQ(m_Block.GetName(), "Fixture");
    // Seven records give seven slots, of which six are filled: two by Alpha and one each by Beta,
    // Source, Copy and Deferred. The record of unknown type keeps its slot, which stays empty.
    EXPECT_EQ(m_Block.GetNumIndicesInBlock(), 7);
    EXPECT_EQ(m_Block.GetNumAssetsInBlock(0), 6);

    tTestAsset* pAlpha = Get("Alpha", TYPE_TEST);
    ASSERT_NE(pAlpha, nullptr);
    EXPECT_EQ(pAlpha->m_Words, (std::vector<uint32_t>{0x11223344, 2}));
    EXPECT_EQ(pAlpha->m_Version, 3) << "the platform half of the version word is not the version";
    EXPECT_EQ(Bytes(pAlpha, 1), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(static_cast<tBytesChunk*>(pAlpha->FindChunk(1, CHUNK_BYTES, false))->m_Version, 5);
    EXPECT_EQ(Bytes(pAlpha, 2), (std::vector<uint8_t>{'h', 'i', 0, 0}));
    // The little-endian append added a chunk without resetting the asset.
    EXPECT_EQ(Bytes(pAlpha, 3), (std::vector<uint8_t>{0x02, 0x01}));
    // Alpha has two records in the file, hence two loads; the second one appended, so just the
    // first reset the asset.
    EXPECT_EQ(pAlpha->m_Loads, 2);
    EXPECT_EQ(pAlpha->m_Resets, 1);
    EXPECT_EQ(pAlpha->GetReferenceCount(), 2) << "one slot per record";
    EXPECT_TRUE(pAlpha->IsValid());

    // The unknown type was skipped with its reports; the next record loaded.
    EXPECT_EQ(m_Reports.Count("Failed to create asset named: Unknown, type: 5a5a5a5a"), 1);
    EXPECT_EQ(m_Reports.Count("while loading asset 'Unknown'"), 1);
    EXPECT_EQ(tZQAssetPool::Find("Unknown", 0, false), nullptr);

    tZQAssetGroup* pSub = tZQAssetPool::GetGroup("Sub");
    ASSERT_NE(pSub, nullptr);
    EXPECT_EQ(pSub->GetParent(), m_pGroup);
    tTestAsset* pBeta = Get("Sub/Beta", TYPE_TEST);
    ASSERT_NE(pBeta, nullptr);
    // The record's own data is read before its chunks, so the word survives although the chunk
    // that follows fails.
    EXPECT_EQ(pBeta->m_Words, std::vector<uint32_t>{0xBEEF});
    EXPECT_EQ(pBeta->GetFirstChunk(), nullptr) << "a failed chunk drops every chunk of its record";
    EXPECT_TRUE(pBeta->m_bEndError);
    EXPECT_EQ(m_Reports.Count("test chunk refuses its data"), 1);

    tTestAsset* pSource = Get("Source", TYPE_REF);
    tTestAsset* pCopy = Get("Copy", TYPE_REF);
    ASSERT_TRUE(pSource && pCopy);
    EXPECT_EQ(pCopy->ReferenceOf(), pSource);
    EXPECT_EQ(pCopy->GetRefFlags(), 3);
    EXPECT_EQ(pCopy->m_SetWord, 9);
    EXPECT_EQ(pCopy->m_Words, std::vector<uint32_t>{0x01020304});
    // Asserted before the next line dereferences the result. The copy has a chunk object of its
    // own, which points at the source's chunk as the one it references.
    ASSERT_NE(pCopy->FindChunk(1, CHUNK_SHARE7, false), nullptr);
    EXPECT_EQ(pCopy->FindChunk(1, CHUNK_SHARE7, false)->ReferenceOf(), pSource->FindChunk(1, CHUNK_SHARE7, false));

    tTestAsset* pDeferred = Get("Deferred", TYPE_DEFERRED);
    ASSERT_NE(pDeferred, nullptr);
    // These checks must come before the flush: a deferred asset becomes valid when the finalise
    // list is run, and one such asset is enough for the block to report that not all are valid.
    EXPECT_FALSE(pDeferred->IsValid());
    EXPECT_FALSE(m_Block.AreAssetsAllValid());
    EXPECT_TRUE(tZQAsset::FlushFinaliseList());
    EXPECT_TRUE(pDeferred->IsValid());
    EXPECT_TRUE(pBeta->IsValid()) << "a chunk failure is told to EndLoad; the asset is still finalised";
    EXPECT_TRUE(m_Block.AreAssetsAllValid());
}

TEST_F(LoadTest, ReloadInPlaceKeepsHoldersAndReleasesWhatTheFileLacks)
{
    tAssetFileImage fixture("Fixture.ast", ReadFixture("fixture.ast"));
    tAssetFileImage reload("Reload.ast", ReadFixture("reload.ast"));
    ASSERT_TRUE(tZQAssetPool::Load("Fixture", &m_Block, true));
    tZQAsset::FlushFinaliseList();
    tTestAsset* pAlpha = Get("Alpha", TYPE_TEST);
    tTestAsset* pBeta = Get("Sub/Beta", TYPE_TEST);
    // Alpha now has three references: two from its slots in the block and this one. It is this one
    // that carries Alpha through the last load, when the old block's slots are given up.
    pAlpha->IncRef(); // a holder outside the block
    const int32_t count = pAlpha->GetReferenceCount();

    // Loading the same file into the filled block is reported but still works. The assets keep
    // their addresses, so outside pointers remain good, and the count ends where it began because
    // the new slots' references replace the old ones. Two more records take m_Loads from 2 to 4.
    ASSERT_TRUE(tZQAssetPool::Load("Fixture", &m_Block, true));
    EXPECT_EQ(m_Reports.Count("You should not load into a block that already contains assets"), 1);
    EXPECT_EQ(Get("Alpha", TYPE_TEST), pAlpha);
    EXPECT_EQ(Get("Sub/Beta", TYPE_TEST), pBeta);
    EXPECT_EQ(pAlpha->GetReferenceCount(), count);
    EXPECT_EQ(pAlpha->m_Loads, 4);

    // Taken after the second load, so the difference below measures the third load alone.
    const int live = g_LiveAssets.load();
    ASSERT_TRUE(tZQAssetPool::Load("Reload", &m_Block, true));
    EXPECT_EQ(Get("Alpha", TYPE_TEST), pAlpha) << "kept by its holder and reloaded in place";
    EXPECT_EQ(pAlpha->m_Words, std::vector<uint32_t>{0x55});
    EXPECT_EQ(pAlpha->m_Version, 4);
    EXPECT_EQ(Bytes(pAlpha, 7), std::vector<uint8_t>{1});
    EXPECT_EQ(pAlpha->FindChunk(1, CHUNK_BYTES, false), nullptr) << "a reload ends with exactly its chunks";
    EXPECT_EQ(Get("Sub/Beta", TYPE_TEST), nullptr) << "released with the old block";
    EXPECT_EQ(g_LiveAssets.load(), live - 4) << "Beta, Source, Copy and Deferred";
    // One reference is the outside holder's, the other belongs to the single slot Alpha has in the
    // new block. The DecRef below leaves just the block's, which TearDown gives back.
    EXPECT_EQ(pAlpha->GetReferenceCount(), 2);
    pAlpha->DecRef();
}

TEST_F(LoadTest, RecordsThatReadLessOrMoreThanTheirData)
{
    tAssetFileImage file("Sizes.ast", "set\nasset TAST Short\ndata u32:1 u32:2\nchunk CBYT id=1\ndata u8:4\n"
                                      "asset TAST Long\ndata u32:1\nchunk CBYT id=1\ndata u8:5 u8:6 u8:7 u8:8 u8:9\n");
    // The assets are created before the load so that their reading can be altered first; the
    // records then load into these same objects. Find's references are held through the load and
    // given back at the end.
    tTestAsset* pShort = static_cast<tTestAsset*>(tZQAssetPool::Find("Short", TYPE_TEST, true));
    tTestAsset* pLong = static_cast<tTestAsset*>(tZQAssetPool::Find("Long", TYPE_TEST, true));
    // m_ReadExtra counts words relative to the record's data. Short has two words and reads one;
    // Long has one word and reads two, so its second word comes out of the chunk header that
    // follows.
    pShort->m_ReadExtra = -1;
    pLong->m_ReadExtra = 1;
    pShort->SetSafeToReload(true);
    pLong->SetSafeToReload(true);
    // No block is passed, so the test reaches the assets through the pointers it already holds.
    ASSERT_TRUE(tZQAssetPool::Load("Sizes", nullptr, true));
    EXPECT_EQ(pShort->m_Words, std::vector<uint32_t>{1});
    EXPECT_EQ(Bytes(pShort, 1), std::vector<uint8_t>{4}) << "the chunks follow the skipped data";
    EXPECT_EQ(m_Reports.Count("loaded too many bytes while loading asset 'Long'"), 1);
    EXPECT_EQ(pLong->m_Words.size(), 2u);
    // The chunk header was read from where the data reader stopped, so it does not frame its chunk.
    EXPECT_EQ(pLong->GetFirstChunk(), nullptr);
    pShort->Release();
    pLong->Release();
}

TEST_F(LoadTest, DuplicateRecordsFillTwoSlotsAndAFailedStartLoadLeavesNothing)
{
    tAssetFileImage file("Dup.ast", "set\nasset TAST Twice\ndata u32:1\nasset TAST Twice\ndata u32:2\n"
                                    "asset AVEC NotRegisteredHere\nasset TAST Broken\ndata u32:3\n");
    // Created ahead of the load so that its StartLoad can be told to fail. The reference from this
    // Find is the one still counted at the end.
    tTestAsset* pBroken = static_cast<tTestAsset*>(tZQAssetPool::Find("Broken", TYPE_TEST, true));
    pBroken->m_bFailStart = true;
    // Load succeeds although two of the four records give no asset: a record that can't be created
    // or started costs its own slot and not the whole file.
    ASSERT_TRUE(tZQAssetPool::Load("Dup", &m_Block, true));
    tTestAsset* pTwice = Get("Twice", TYPE_TEST);
    ASSERT_NE(pTwice, nullptr);
    // Both records name the same asset, so both slots hold the same pointer, each with a reference
    // of its own. The second record's word replaces the first's, leaving 2 and not 1, 2.
    EXPECT_EQ(m_Block.GetAsset(0), pTwice);
    EXPECT_EQ(m_Block.GetAsset(1), pTwice);
    EXPECT_EQ(pTwice->m_Words, std::vector<uint32_t>{2});
    EXPECT_EQ(pTwice->GetReferenceCount(), 2);
    EXPECT_EQ(m_Block.GetNumAssetsInBlock(0), 2);
    EXPECT_EQ(m_Reports.Count("while loading asset 'Broken'"), 1);
    EXPECT_EQ(pBroken->GetReferenceCount(), 1) << "the holder's reference; the load's own was given back";
    pBroken->Release();
}

TEST_F(LoadTest, DamagedFilesLoadNothing)
{
    struct tCase
    {
        const char* pWhat;
        std::string Text;
        // Zero leaves the compiled bytes as they are. A negative value marks the case whose second
        // set gets a spoilt magic instead of a cut.
        long Cut; // bytes cut off the end
    };
    // Three records: One with a chunk, Src, and Copy made from Src. The cases that build on it
    // damage one thing each, so the rest of the file is well formed.
    const std::string good = "set\nasset TAST One\ndata u32:1\nchunk CBYT id=1\ndata u32:2\n"
                             "asset TREF Src\nref TREF Copy from=Src\ndata u32:4\n";
    // Sizes and counts given in the text override those the compiler would work out, which is how
    // a file can claim more than it holds. In the third case substr(4) drops the leading "set" and
    // its newline, so a set that announces four records is followed by three.
    const tCase cases[] = {
        {"the last byte missing", good, 1},
        {"the last record cut", good, 12},
        {"more records announced than present", "set count=4\n" + good.substr(4), 0},
        {"a huge record count", "set count=0x7fffffff\nasset TAST One\n", 0},
        {"data past the end", "set\nasset TAST One datasize=1000\ndata u32:1\n", 0},
        {"a negative data size", "set\nasset TAST One datasize=-8\ndata u32:1 u32:2 u32:3\n", 0},
        {"a chunk past its record", "set\nasset TAST One\nchunk CBYT id=1 size=100\ndata u32:1\n", 0},
        {"chunk bytes not framing the chunks", "set\nasset TAST One chunkbytes=20\nchunk CBYT id=1\ndata u8:1\n", 0},
        {"a reference before its source", "set\nref TREF Copy from=Src\nasset TREF Src\nasset TAST One\n", 0},
        {"a name without its terminator", "set\nasset TAST One datasize=0 chunkbytes=0\ndata hex:41414141\n", 8},
        {"a second set with a bad magic", good + "set\nasset TAST Two\n", -1},
        {"nothing after the header", "set count=0\n", 0},
    };
    for (const tCase& c : cases)
    {
        std::vector<uint8_t> bytes = Compile(c.Text);
        if (c.Cut > 0)
            bytes.resize(bytes.size() - static_cast<size_t>(c.Cut));
        if (c.Cut < 0) // spoil the second set's magic
        {
            // The text of this case begins with the good set, so the length of that set compiled
            // alone is the offset at which the second set's magic starts. The first set stays
            // intact, and even so nothing of it may remain loaded.
            const std::vector<uint8_t> first = Compile(good);
            bytes[first.size()] = 'X';
        }
        tAssetFileImage file("Bad.ast", bytes);
        // The baseline is taken and the reports are cleared for each case, so the checks below
        // speak of this file alone: no asset left alive, none in the group, none in the block, and
        // exactly one report.
        const int live = g_LiveAssets.load();
        m_Reports.Clear();
        EXPECT_FALSE(tZQAssetPool::Load("Bad", &m_Block, true)) << c.pWhat;
        EXPECT_EQ(g_LiveAssets.load(), live) << c.pWhat;
        EXPECT_EQ(m_pGroup->GetNumAssets(), 0) << c.pWhat;
        EXPECT_EQ(m_Block.GetNumAssetsInBlock(0), 0) << c.pWhat;
        EXPECT_EQ(m_Reports.Count("is not an asset file"), 1) << c.pWhat;
    }
}

TEST_F(LoadTest, ByteOrderFollowsTheMagic)
{
    // "SAQZ" turns byte reversal on for the rest of the file: the count bytes 02 00 00 00 read as 2.
    tAssetFileImage little("Little.ast", "set order=little\nasset TAST A\ndata u32:0x01020304\nasset TAST B\n");
    // Byte 12 is the first byte of the record count. With the low byte first, a count of 2 starts
    // with 2.
    ASSERT_EQ(little.Bytes()[12], 2);
    ASSERT_TRUE(tZQAssetPool::Load("Little", &m_Block, true));
    EXPECT_EQ(Get("A", TYPE_TEST)->m_Words, std::vector<uint32_t>{0x01020304});
    EXPECT_EQ(m_Block.GetNumAssetsInBlock(0), 2);
    // The same count bytes after "ZQAS" in a file that never had a "SAQZ" set mean 0x02000000 records.
    tAssetFileImage big("Big.ast", "set count=0x02000000\nasset TAST A\ndata u32:0x01020304\nasset TAST B\n");
    // The count 0x02000000 is written high byte first, so the four count bytes equal those of the
    // little-endian file and the magic alone decides their meaning: 2 there, 2 * 16777216 =
    // 33554432 here.
    ASSERT_EQ(big.Bytes()[12], 2);
    m_Reports.Clear();
    EXPECT_FALSE(tZQAssetPool::Load("Big", nullptr, true));
    EXPECT_EQ(m_Reports.Count("File reports 33554432 assets"), 1);
}

// A set of big-endian words after a little-endian set: the reader keeps reversing words for the rest of the file,
// and the writer writes them so.
TEST_F(LoadTest, ABigSetAfterALittleOneIsWrittenAsTheReaderReadsIt)
{
    tAssetFileImage mixed("Mixed.ast", "set order=little\nasset TAST A\ndata u32:0x01020304\n"
                                       "set order=big\nasset TAST B\ndata u32:0x05060708\nasset TAST C\n");
    const std::vector<uint8_t>& bytes = mixed.Bytes();
    const size_t second = 16 + 24; // the first set's header, then its record: 16 bytes of words and the name "a"
    // Guards the indexing below: the second set starts at byte 40 and its count at byte 52, both
    // inside the 56 bytes required here.
    ASSERT_GT(bytes.size(), second + 16);
    EXPECT_EQ(std::string(bytes.begin() + second, bytes.begin() + second + 4), "ZQAS");
    // The set holds B and C. Its magic reads as big-endian, yet the count has its low byte first,
    // because the reversal started by the first set stays on.
    EXPECT_EQ(bytes[second + 12], 2) << "the record count, byte-reversed";
    ASSERT_TRUE(tZQAssetPool::Load("Mixed", &m_Block, true));
    EXPECT_EQ(Get("A", TYPE_TEST)->m_Words, std::vector<uint32_t>{0x01020304});
    EXPECT_EQ(Get("B", TYPE_TEST)->m_Words, std::vector<uint32_t>{0x05060708});
    EXPECT_EQ(m_Block.GetNumAssetsInBlock(0), 3);
}

// A record's chunk bytes that fall short of its chunks: the chunk is read whole, the shortfall is reported, and the
// next record follows the chunk.
TEST_F(LoadTest, AChunkLongerThanItsRecordCountsIsReportedAndBothRecordsLoad)
{
    // All three values are smaller than the chunk header and its 8 data bytes together, so the
    // outcome must be the same whichever point inside the chunk the record claims to end at.
    for (const char* chunkBytes : {"16", "20", "8"})
    {
        SCOPED_TRACE(chunkBytes);
        m_Reports.Clear();
        tAssetFileImage file("Short.ast", std::string("set\nasset TAST One chunkbytes=") + chunkBytes +
                                              "\ndata u32:1\nchunk CBYT id=1\ndata u32:7 u32:8\n"
                                              "asset TAST Two\ndata u32:9\n");
        ASSERT_TRUE(tZQAssetPool::Load("Short", &m_Block, true));
        EXPECT_EQ(m_Reports.Count("Chunks in file 'Short.ast' do not occupy the correct amount of data."), 1);
        EXPECT_EQ(m_Reports.Count("is not an asset file"), 0);
        tTestAsset* pOne = Get("One", TYPE_TEST);
        ASSERT_NE(pOne, nullptr);
        EXPECT_EQ(pOne->m_Words, std::vector<uint32_t>{1});
        const auto* pChunk = static_cast<const tBytesChunk*>(pOne->FindChunk(1, CHUNK_BYTES, false));
        ASSERT_NE(pChunk, nullptr) << "the chunk loaded";
        // The chunk keeps the bytes as they lie in the file, without word reversal: 7 is stored
        // high byte first as 0, 0, 0, 7.
        EXPECT_EQ(pChunk->m_Bytes, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 8}));
        ASSERT_NE(Get("Two", TYPE_TEST), nullptr);
        EXPECT_EQ(Get("Two", TYPE_TEST)->m_Words, std::vector<uint32_t>{9});
        // Emptied here so that the next pass loads into a block without assets and can't find One
        // or Two left over from this pass.
        m_Block.Release();
    }
}

// Names keep at most 31 characters: a longer one is cut, with a report, and the record loads under the cut name.
TEST_F(LoadTest, ANameLongerThan31CharactersIsCutWithAReport)
{
    // 26 letters and 5 digits make exactly 31 characters, the longest part that is kept; the
    // file's name has 36.
    const std::string cut = "abcdefghijklmnopqrstuvwxyz01234";
    tAssetFileImage file("Long.ast", "set\nasset TAST " + cut + "56789\ndata u32:5\n");
    ASSERT_TRUE(tZQAssetPool::Load("Long", &m_Block, true));
    EXPECT_EQ(m_Reports.Count("Asset name '" + cut + "56789' has a part longer than 31 characters: it is cut to '" +
                              cut + "'"),
              1);
    tTestAsset* pAsset = Get(cut.c_str(), TYPE_TEST);
    ASSERT_NE(pAsset, nullptr);
    EXPECT_EQ(pAsset->m_Words, std::vector<uint32_t>{5});
    EXPECT_EQ(m_Block.GetNumAssetsInBlock(0), 1);
}

TEST_F(LoadTest, MissingAndTinyFiles)
{
    EXPECT_FALSE(tZQAssetPool::Load("Nowhere", nullptr, true));
    EXPECT_EQ(m_Reports.Count("File 'Nowhere.ast' does not exist."), 1);
    // With false as the last argument a missing file still fails the load but isn't reported. The
    // reports aren't cleared in between, so the count staying at 1 proves the silence.
    EXPECT_FALSE(tZQAssetPool::Load("Nowhere", nullptr, false));
    EXPECT_EQ(m_Reports.Count("does not exist"), 1);
    // Exactly 16 bytes, even a well-formed set header with no records, is not an asset file.
    tAssetFileImage header("Header.ast", "set count=0\n");
    ASSERT_EQ(header.Bytes().size(), 16u);
    EXPECT_FALSE(tZQAssetPool::Load("Header", nullptr, true));
    EXPECT_EQ(m_Reports.Count("File 'Header.ast' is not an asset file."), 1);
}

// Records read whole and put in order field by field by their description: the host gets the same values from a
// file in either byte order, the bytes described as bytes stay as they are, and a read past the limit fails.
TEST_F(LoadTest, MixedRecordsComeInTheHostsOrderFromEitherByteOrder)
{
    struct tRecord
    {
        uint32_t Word;
        uint16_t Short;
        uint8_t Bytes[2];
        float Float;
    };
    // The fields take 4 + 2 + 2 + 4 bytes with no padding, so an array of records has the same
    // stride as the file and can be read whole.
    static_assert(sizeof(tRecord) == 12, "the file's record");
    // Pairs of a count and a width in bits, in the order of the fields: one of 32, one of 16, two
    // of 8, one of 32, then a zero after the last pair. It must change together with tRecord, or
    // the wrong bytes get reversed.
    static const signed char kDesc[] = {1, 32, 1, 16, 2, 8, 1, 32, 0};
    const struct
    {
        const char* pWhat;
        bool bLittle;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"big", false, {0x01, 0x02, 0x03, 0x04, 0x12, 0x34, 0xAA, 0xBB, 0x3F, 0xC0, 0x00, 0x00,
                        0x05, 0x06, 0x07, 0x08, 0x56, 0x78, 0xCC, 0xDD, 0xC0, 0x20, 0x00, 0x00}},
        {"little", true, {0x04, 0x03, 0x02, 0x01, 0x34, 0x12, 0xAA, 0xBB, 0x00, 0x00, 0xC0, 0x3F,
                          0x08, 0x07, 0x06, 0x05, 0x78, 0x56, 0xCC, 0xDD, 0x00, 0x00, 0x20, 0xC0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        tNamedMemoryFiles::Register("Mix.bin", c.Bytes.data(), static_cast<long>(c.Bytes.size()));
        tZQAssetFile file("Mix.bin");
        ASSERT_TRUE(file.IsOpen());
        // These bytes have no set header whose magic could tell the order, so it is set by hand
        // before the first read.
        file.SetSwap(c.bLittle);
        tRecord records[2] = {};
        ASSERT_TRUE(file.GetMix(records, kDesc, sizeof(tRecord), 2));
        EXPECT_EQ(records[0].Short, 0x1234);
        EXPECT_EQ(records[0].Word, 0x01020304u);
        EXPECT_EQ(records[0].Bytes[0], 0xAA);
        EXPECT_EQ(records[0].Bytes[1], 0xBB);
        // 1.5 is 0x3FC00000 and -2.5 is 0xC0200000 as 32-bit floats, so the float is reordered as
        // a 32-bit word like any other.
        EXPECT_EQ(records[0].Float, 1.5f);
        EXPECT_EQ(records[1].Short, 0x5678);
        EXPECT_EQ(records[1].Word, 0x05060708u);
        EXPECT_EQ(records[1].Bytes[1], 0xDD);
        EXPECT_EQ(records[1].Float, -2.5f);
        // Two records of 12 bytes use up all 24, so the read of one more must fail.
        EXPECT_TRUE(file.EndOfFile());
        EXPECT_FALSE(file.GetMix(records, kDesc, sizeof(tRecord), 1)) << "nothing left";
        // The file is closed before its bytes are forgotten, and the name is freed for the next
        // case.
        file.Close();
        tNamedMemoryFiles::Forget("Mix.bin");
    }
}

} // namespace ZQAssetLoadTests
