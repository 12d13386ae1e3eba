/*
 * Checks the packer and the archive writer by their output. Streams from WadLZ_Compress go through
 * the engine's decoder and must give back the input, some within a size bound. Archives from
 * WadWriter_Build are compared with bytes put together by hand, or read at computed offsets, so a
 * change of field order, width or byte order shows up. Random data comes from fixed seeds and
 * stands for content that does not pack. The last test fills folder specs from a real directory
 * instead of building them in memory.
 */
#include "WadLZ.h"
#include "WadWriter.h"

#include "ZQCompress/ZQCompress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
using tBytes = std::vector<uint8_t>;

// The output of std::mt19937 is fixed by the C++ standard, so a seed gives the same bytes on every
// platform. Each byte is the low eight bits of one draw.
tBytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    tBytes b(n);
    for (uint8_t& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

// Takes the characters without a terminating zero, so "hello" is 5 bytes in the size and offset
// sums below.
tBytes FromString(const std::string& s)
{
    return tBytes(s.begin(), s.end());
}

// Decodes with the engine's decoder into a buffer of exactly the expected size.
tBytes Unpack(const tBytes& stream, size_t size)
{
    // The extra byte gives room for a stream that unpacks too long to show as a longer result, and
    // keeps the buffer from being empty when the expected size is 0.
    tBytes out(size + 1);
    const int32_t n = ZQCompress_Decompress(stream.data(), out.data(), static_cast<int32_t>(stream.size()), Compress_GT,
                                            static_cast<int32_t>(out.size()), nullptr);
    EXPECT_GE(n, 0);
    // A negative result means failure and becomes an empty buffer; cast straight to size_t it
    // would ask for an enormous one.
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}
} // namespace

TEST(WadLZ, StreamsDecodeWithTheEngineDecoder)
{
    // The two counters repeat together after 23 * 7 = 161 lines, so whole lines recur as well as
    // the words shared by neighbouring ones.
    std::string lyrics;
    for (int i = 0; i < 500; ++i)
        lyrics += "Song " + std::to_string(i % 23) + ",Artist " + std::to_string(i % 7) + ",1979,pop\r\n";
    tBytes farRepeat = RandomBytes(12000, 2);
    farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.end()); // distance 12000: the far form
    tBytes beyondWindow = RandomBytes(17000, 3);
    beyondWindow.insert(beyondWindow.end(), beyondWindow.begin(), beyondWindow.begin() + 500); // out of reach
    tBytes periods;
    // Four copies of a random unit make a repeat at a distance of one period and up to three
    // periods long. Neighbouring periods such as 9 and 10 or 8192 and 8193 try both sides of a
    // step.
    for (int period : {2, 3, 9, 10, 129, 130, 256, 257, 8192, 8193})
    {
        const tBytes unit = RandomBytes(static_cast<size_t>(period), static_cast<uint32_t>(period));
        for (int r = 0; r < 4; ++r)
            periods.insert(periods.end(), unit.begin(), unit.end());
    }
    const struct
    {
        const char* what;
        tBytes data;
        // The bounds show that matches are really found: 500 lines of over 13000 bytes must fit in
        // 3000, and 200000 equal bytes in 100. Noise may grow, but by no more than an eighth and
        // 16 bytes: 45016 for 40000.
        size_t maxPacked; // 0: no bound
    } cases[] = {
        {"nothing", {}, 0},
        {"one byte", {0x42}, 0},
        {"two bytes", {0x42, 0x42}, 0},
        {"catalogue text", FromString(lyrics), 3000},
        {"a run longer than one match", tBytes(200000, 'z'), 100},
        {"a far repeat", farRepeat, 12000 * 9 / 8 + 200},
        {"a repeat beyond the window", beyondWindow, 0},
        {"repeats of every length form", periods, 0},
        {"noise", RandomBytes(40000, 4), 40000 * 9 / 8 + 16},
    };
    for (const auto& t : cases)
    {
        // For "nothing" the vector is empty, so the packer gets a length of 0 and a pointer that
        // may be null.
        const tBytes packed = WadLZ_Compress(t.data.data(), t.data.size());
        EXPECT_EQ(Unpack(packed, t.data.size()), t.data) << t.what;
        if (t.maxPacked != 0)
        {
            EXPECT_LE(packed.size(), t.maxPacked) << t.what;
        }
    }
}

namespace
{
// A root with the 5-byte "a.txt" and a folder "Songs" holding 64 equal bytes. The flag asks for
// compression of "list.csv" alone; "a.txt" stays plain. The folder is copied into the root, so it
// has to be filled before it is added.
tWadFolderSpec SmallTree(bool compress)
{
    tWadFolderSpec root;
    root.m_Files.push_back({"a.txt", FromString("hello"), false});
    tWadFolderSpec songs{"Songs", {}, {}};
    songs.m_Files.push_back({"list.csv", FromString(std::string(64, 'x')), compress});
    root.m_Folders.push_back(songs);
    return root;
}

// The list holds uint8_t, so a value computed at run time needs a cast at the call, while
// constants from 0 to 255 do not.
void Append(tBytes& out, std::initializer_list<uint8_t> bytes)
{
    out.insert(out.end(), bytes);
}
// Names are stored with their terminating zero: "Songs" takes 6 bytes.
void AppendName(tBytes& out, const char* name)
{
    out.insert(out.end(), name, name + std::strlen(name) + 1);
}
} // namespace

// In this version an entry has 16 bytes of numbers before its name: size, packed size, a 4-byte
// offset and the compression flag. Each folder starts with its folder count and file count.
TEST(WadWriter, LayoutOfAVersion256BigEndianArchive)
{
    tBytes archive;
    std::string error;
    ASSERT_TRUE(WadWriter_Build(SmallTree(false), {false, 256}, archive, error)) << error;

    tBytes expected;
    // The last four bytes are the version, 256 = 0x100, high byte first. The little-endian test
    // has the same two leading words with their bytes turned round.
    Append(expected, {0x44, 0x41, 0x57, 0x47, 0x61, 0xEA, 0x1A, 0x00, 0, 0, 1, 0});
    // Root: one folder, one file, the folder's name, then "a.txt" at offset 81.
    Append(expected, {0, 0, 0, 1, 0, 0, 0, 1});
    AppendName(expected, "Songs");
    // The packed size of 0 and the flag of 0 both mark the entry as plain.
    Append(expected, {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 81, 0, 0, 0, 0});
    AppendName(expected, "a.txt");
    // Songs: no folders, one file at offset 86.
    Append(expected, {0, 0, 0, 0, 0, 0, 0, 1});
    Append(expected, {0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 86, 0, 0, 0, 0});
    AppendName(expected, "list.csv");
    // 12 for the header, 8 + 6 + 16 + 6 for the root and 8 + 16 + 9 for Songs make 81, the offset
    // written for "a.txt". Data starts right behind the tables.
    ASSERT_EQ(expected.size(), 81u);
    // Data follows in the order of the entries with no padding, so "list.csv" starts at 81 + 5 =
    // 86.
    const std::string data = "hello" + std::string(64, 'x');
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(archive, expected);
}

// This version differs in two ways besides byte order: a fourth header word gives the size of the
// tables, and offsets take 8 bytes, which makes an entry 20 bytes and its name.
TEST(WadWriter, LayoutOfAVersion258LittleEndianArchiveWithACompressedEntry)
{
    tBytes archive;
    std::string error;
    ASSERT_TRUE(WadWriter_Build(SmallTree(true), {true, 258}, archive, error)) << error;
    // The temporary string lives until the end of the statement, long enough for the call to read
    // it.
    const tBytes packed = WadLZ_Compress(reinterpret_cast<const uint8_t*>(std::string(64, 'x').data()), 64);
    // If the run did not shrink, the writer would store it plain and the layout below would not
    // apply. It also makes sure that the packed size fits the single byte it is cast to.
    ASSERT_LT(packed.size(), 64u);

    tBytes expected;
    Append(expected, {0x47, 0x57, 0x41, 0x44, 0x00, 0x1A, 0xEA, 0x61, 2, 1, 0, 0});
    // In order: root counts, "Songs", entry, "a.txt", Songs counts, entry, "list.csv". The sum is
    // 77.
    const uint8_t tocSize = 8 + 6 + 20 + 6 + 8 + 20 + 9;
    Append(expected, {tocSize, 0, 0, 0});
    Append(expected, {1, 0, 0, 0, 1, 0, 0, 0});
    AppendName(expected, "Songs");
    // 16 + 77 = 93, which still fits one byte, so the other seven bytes of the offset are 0.
    const uint8_t dataStart = 16 + tocSize;
    Append(expected, {5, 0, 0, 0, 0, 0, 0, 0, dataStart, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    AppendName(expected, "a.txt");
    Append(expected, {0, 0, 0, 0, 1, 0, 0, 0});
    Append(expected, {64, 0, 0, 0, static_cast<uint8_t>(packed.size()), 0, 0, 0});
    // The offset is 93 + 5 = 98, just behind "hello", and the flag of 1 marks the entry as packed.
    Append(expected, {static_cast<uint8_t>(dataStart + 5), 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    AppendName(expected, "list.csv");
    ASSERT_EQ(expected.size(), dataStart);
    Append(expected, {'h', 'e', 'l', 'l', 'o'});
    expected.insert(expected.end(), packed.begin(), packed.end());
    EXPECT_EQ(archive, expected);
}

// Both entries ask for compression, but neither noise nor an empty file gets smaller by it.
TEST(WadWriter, EntriesThatDoNotShrinkAreStoredPlain)
{
    tWadFolderSpec root;
    root.m_Files.push_back({"noise.bin", RandomBytes(3000, 9), true});
    root.m_Files.push_back({"empty", {}, true});
    tBytes archive;
    std::string error;
    ASSERT_TRUE(WadWriter_Build(root, {false, 257}, archive, error)) << error;
    // Header 12, counts 8, then the first entry: sizes, an 8-byte offset and the flag, all of which say plain.
    const tBytes entry(archive.begin() + 20, archive.begin() + 40);
    // 3000 is 0x0BB8, high byte first, and the packed size behind it is 0.
    EXPECT_EQ(tBytes(entry.begin(), entry.begin() + 8), (tBytes{0, 0, 0x0B, 0xB8, 0, 0, 0, 0}));
    EXPECT_EQ(tBytes(entry.begin() + 16, entry.end()), (tBytes{0, 0, 0, 0}));
    // Version 257 keeps the 12-byte header but has the 8-byte offsets. The empty file adds its
    // entry and name and no data, so the total is 3076.
    EXPECT_EQ(archive.size(), 12u + 8 + (20 + 10) + (20 + 6) + 3000);
}

// A reader that unpacks an entry in place reads its packed bytes from the end of a buffer of the unpacked size and
// 1024 bytes more while it writes from the start: long runs that pack small, followed by data that does not pack,
// overtake the bytes not yet read. Such an entry is stored plain; the others stay packed.
TEST(WadWriter, EntriesThatAReaderUnpackingInPlaceWouldSpoilAreStoredPlain)
{
    // The zeros pack to very little, so a reader has written 20000 bytes while nearly all of the
    // packed noise is still unread. With 1024 spare bytes the buffer is 37408 long, so a stream of
    // more than 17408 bytes begins before position 20000.
    tBytes overtaking(20000, 0);
    const tBytes noise = RandomBytes(16384, 7);
    overtaking.insert(overtaking.end(), noise.begin(), noise.end());
    std::string lyrics;
    for (int i = 0; i < 300; ++i)
        lyrics += "Line " + std::to_string(i % 17) + " of the song, sung again\r\n";
    const tBytes text = FromString(lyrics);

    const tBytes packedOvertaking = WadLZ_Compress(overtaking.data(), overtaking.size());
    // Otherwise the entry would be stored plain for not shrinking, and the check for unpacking in
    // place would not be what decides.
    ASSERT_LT(packedOvertaking.size(), overtaking.size()) << "it packs smaller";
    EXPECT_EQ(Unpack(packedOvertaking, overtaking.size()), overtaking) << "a reader with its own copy unpacks it";
    EXPECT_FALSE(WadLZ_UnpacksInPlace(packedOvertaking, overtaking.data(), overtaking.size(), WAD_UNPACK_SPARE));
    const tBytes packedText = WadLZ_Compress(text.data(), text.size());
    EXPECT_TRUE(WadLZ_UnpacksInPlace(packedText, text.data(), text.size(), WAD_UNPACK_SPARE));
    // The same stream and size that passed above, but with other contents to compare against. The
    // text is shorter than the other buffer, so the read stays inside it.
    EXPECT_FALSE(WadLZ_UnpacksInPlace(packedText, overtaking.data(), text.size(), WAD_UNPACK_SPARE))
        << "other data than the stream's";

    for (bool inPlace : {true, false})
    {
        SCOPED_TRACE(inPlace ? "checked for unpacking in place" : "not checked");
        tWadFolderSpec root;
        root.m_Files.push_back({"big.bin", overtaking, true});
        root.m_Files.push_back({"song.txt", text, true});
        tWadOptions options;
        options.m_bUnpacksInPlace = inPlace;
        tBytes archive;
        std::string error;
        ASSERT_TRUE(WadWriter_Build(root, options, archive, error)) << error;
        // Header 16, counts 8, then the entries: 20 bytes of numbers and the name ("big.bin" and its zero: 8).
        const auto word = [&](size_t at)
        { return uint32_t{archive[at]} << 24 | uint32_t{archive[at + 1]} << 16 | uint32_t{archive[at + 2]} << 8 | archive[at + 3]; };
        // The first entry's numbers run from 24 to 44 and its name to 52, where the second entry
        // starts.
        const size_t big = 24, song = big + 20 + 8;
        EXPECT_EQ(word(big), overtaking.size());
        // With the option off the same data is packed, so being plain is due to the check alone.
        EXPECT_EQ(word(big + 4), inPlace ? 0u : packedOvertaking.size());
        EXPECT_EQ(word(song + 4), packedText.size());
        EXPECT_EQ(word(song + 16), 1u) << "song.txt stays packed";
    }
}

TEST(WadWriter, TreesThatCannotBeStoredAreRefused)
{
    // A refusal needs both a false result and a message; failing silently does not count.
    const auto refused = [](const tWadFolderSpec& root, const tWadOptions& options)
    {
        tBytes archive;
        std::string error;
        const bool built = WadWriter_Build(root, options, archive, error);
        return !built && !error.empty();
    };
    // One below and one above 256 to 258, the versions built in the tests above.
    EXPECT_TRUE(refused(SmallTree(false), {false, 255}));
    EXPECT_TRUE(refused(SmallTree(false), {false, 259}));

    // "A.TXT" clashes with the "a.txt" already in the root: names that differ only in case count
    // as the same.
    tWadFolderSpec twins = SmallTree(false);
    twins.m_Files.push_back({"A.TXT", FromString("again"), false});
    EXPECT_TRUE(refused(twins, {}));
    // A folder and a file of one parent share their names too, so the file "songs" clashes with
    // the folder "Songs".
    tWadFolderSpec folderAndFile = SmallTree(false);
    folderAndFile.m_Files.push_back({"songs", {}, false});
    EXPECT_TRUE(refused(folderAndFile, {}));
    for (const char* bad : {"", "a/b", "a\\b"})
    {
        tWadFolderSpec root = SmallTree(false);
        // Placed in the subfolder, so the check has to reach below the root.
        root.m_Folders[0].m_Files.push_back({bad, {}, false});
        EXPECT_TRUE(refused(root, {})) << bad;
    }
}

TEST(WadWriter, FoldersAreReadSortedWithCompressionByPattern)
{
    // mkdtemp writes the final name over the X's, so it needs a string that can be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "wadpack-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    std::filesystem::create_directories(dir / "songs" / "deep");
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before the folder is read.
    std::ofstream(dir / "zeta.txt") << "z";
    std::ofstream(dir / "alpha.csv") << "a,b";
    std::ofstream(dir / "songs" / "list.csv") << "x,y";
    std::ofstream(dir / "songs" / "deep" / "tune.bin") << "tune";

    tWadFolderSpec root;
    std::string error;
    ASSERT_TRUE(WadWriter_ReadFolder(dir.string(), {"*.csv", "songs/deep/*"}, root, error)) << error;
    ASSERT_EQ(root.m_Files.size(), 2u);
    // "zeta.txt" was created first, so this order comes from sorting.
    EXPECT_EQ(root.m_Files[0].m_Name, "alpha.csv");
    EXPECT_TRUE(root.m_Files[0].m_bCompress);
    EXPECT_EQ(root.m_Files[1].m_Name, "zeta.txt");
    EXPECT_FALSE(root.m_Files[1].m_bCompress);
    ASSERT_EQ(root.m_Folders.size(), 1u);
    ASSERT_EQ(root.m_Folders[0].m_Files.size(), 1u);
    EXPECT_TRUE(root.m_Folders[0].m_Files[0].m_bCompress);
    EXPECT_EQ(root.m_Folders[0].m_Files[0].m_Data, FromString("x,y"));
    ASSERT_EQ(root.m_Folders[0].m_Folders.size(), 1u);
    EXPECT_TRUE(root.m_Folders[0].m_Folders[0].m_Files[0].m_bCompress);

    EXPECT_FALSE(WadWriter_ReadFolder((dir / "missing").string(), {}, root, error));
    std::filesystem::remove_all(dir);
}
