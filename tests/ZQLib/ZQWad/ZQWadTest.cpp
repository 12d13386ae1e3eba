#include "ZQWad/ZQWad.h"

#include "WadWriter.h"
#include "ZODov/ZODov.h"
#include "ZQFile/ZQFile.h"
#include "ZQStream/ZQCSVFile.h"
#include "tests/support/AssertWatch.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using tBytes = std::vector<uint8_t>;

tBytes Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    tBytes b(n);
    for (uint8_t& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

tBytes FromString(const std::string& s)
{
    return tBytes(s.begin(), s.end());
}

std::string ToString(const tBytes& b)
{
    return std::string(b.begin(), b.end());
}

std::string Catalogue()
{
    std::string text = "#title,artist,year\r\n";
    for (int i = 0; i < 300; ++i)
        text += "\"Song " + std::to_string(i) + ", Part " + std::to_string(i % 3) + "\",Band " +
                std::to_string(i % 11) + "," + std::to_string(1960 + i % 50) + "\r\n";
    return text;
}

// The files of the test archive by path, and the tree that holds them. "Big/Tail.bin" ends in more incompressible
// data than the spare bytes behind an unpacked entry hold.
struct tTree
{
    std::map<std::string, tBytes> files;
    tWadFolderSpec root;
};

tTree MakeTree(bool compress)
{
    tBytes tail(20000, 0);
    const tBytes noise = Noise(16384, 7);
    tail.insert(tail.end(), noise.begin(), noise.end());

    tTree tree;
    tree.files = {
        {"Ten.bin", FromString("0123456789")},    {"Empty.dat", {}},      {"Songs/List.csv", FromString(Catalogue())},
        {"Songs/Pop/Hit.txt", FromString("hit")}, {"Big/Tail.bin", tail}, {"Big/Noise.bin", Noise(5000, 8)},
    };
    tWadFolderSpec big{"Big", {}, {{"Noise.bin", tree.files["Big/Noise.bin"], compress}, {"Tail.bin", tail, compress}}};
    tWadFolderSpec pop{"Pop", {}, {{"Hit.txt", tree.files["Songs/Pop/Hit.txt"], compress}}};
    tWadFolderSpec songs{"Songs", {pop}, {{"List.csv", tree.files["Songs/List.csv"], compress}}};
    tree.root = {"", {big, songs}, {{"Empty.dat", {}, compress}, {"Ten.bin", tree.files["Ten.bin"], compress}}};
    return tree;
}

std::string Build(const tWadFolderSpec& root, tWadOptions options)
{
    tBytes archive;
    std::string error;
    EXPECT_TRUE(WadWriter_Build(root, options, archive, error)) << error;
    return ToString(archive);
}

// The whole file through the chain, read in small pieces; "<none>" when no file system has it.
std::string ReadThroughChain(const char* pName, long piece = 7)
{
    const unsigned long handle = ZQFile_Open(pName);
    if (handle == 0)
        return "<none>";
    std::string out;
    char buffer[4096];
    for (long got; (got = ZQFile_ReadBytes(handle, buffer, piece)) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    ZQFile_Close(handle);
    return out;
}

tFileSystem* Disc()
{
    tFileSystem* pFS = tFileSystem::GetRootFileSystem();
    while (pFS->GetNextFileSystem())
        pFS = pFS->GetNextFileSystem();
    return pFS;
}

tFileSystem* Memory()
{
    for (tFileSystem* pFS = tFileSystem::GetRootFileSystem(); pFS; pFS = pFS->GetNextFileSystem())
        if (pFS->GetType() == ZQFile_FourCC("xMem"))
            return pFS;
    return nullptr;
}

// Deletes the archive's file system when the test ends, so the chain is as it was.
class tMounted
{
  public:
    explicit tMounted(const char* pName) : m_pWad(tWadFileSystem::Mount(pName)) {}
    ~tMounted() { delete m_pWad; }
    tMounted(const tMounted&) = delete;
    tMounted& operator=(const tMounted&) = delete;
    tWadFileSystem* operator->() const { return m_pWad; }
    tWadFileSystem* Get() const { return m_pWad; }

  private:
    tWadFileSystem* m_pWad;
};
} // namespace

TEST(Wad, ArchivesOfEachByteOrderAndVersionServeByteExactData)
{
    for (bool compress : {false, true})
    {
        const tTree tree = MakeTree(compress);
        for (bool little : {false, true})
            for (int32_t version : {256, 257, 258})
            {
                const std::string what = std::string(compress ? "compressed" : "plain") +
                                         (little ? " little-endian " : " big-endian ") + std::to_string(version);
                tTempDataRoot root;
                root.Write("test.wad", Build(tree.root, {little, version}));
                tMounted wad("test.wad");
                ASSERT_NE(wad.Get(), nullptr) << what;
                EXPECT_EQ(tFileSystem::GetRootFileSystem(), wad.Get()) << what;
                EXPECT_EQ(wad->GetVersion(), version) << what;
                for (const auto& [name, data] : tree.files)
                {
                    const tWadFileSystem::tWadFile* pFile = wad->GetFile(name.c_str());
                    ASSERT_NE(pFile, nullptr) << what << " " << name;
                    // Entries that packing does not shrink are stored plain, and so is Big/Tail.bin, whose
                    // unpacking in place would overtake its own packed bytes.
                    const bool packs = name == "Songs/List.csv";
                    EXPECT_EQ(pFile->IsCompressed(), compress && packs) << what << " " << name;
                    EXPECT_EQ(ZQFile_GetSize(name.c_str()), static_cast<long>(data.size())) << what << " " << name;
                    EXPECT_TRUE(ZQFile_Exists(name.c_str())) << what << " " << name;
                    EXPECT_EQ(ReadThroughChain(name.c_str()), ToString(data)) << what << " " << name;
                    void* pAll = nullptr;
                    const long all = ZQFile_ReadAll(name.c_str(), static_cast<long>(tZODov::NORMAL), &pAll, 1);
                    EXPECT_EQ(all, static_cast<long>(data.size())) << what << " " << name;
                    if (pAll != nullptr)
                    {
                        EXPECT_EQ(std::string(static_cast<char*>(pAll), static_cast<size_t>(all)), ToString(data));
                        tZODov::Release(pAll);
                    }
                }
                EXPECT_FALSE(ZQFile_Exists("Songs/Missing.csv")) << what;
            }
    }
}

TEST(Wad, NamesIgnoreLetterCaseAndTakeEitherSeparator)
{
    tTempDataRoot root;
    const tTree tree = MakeTree(true);
    root.Write("test.wad", Build(tree.root, {}));
    tMounted wad("test.wad");
    ASSERT_NE(wad.Get(), nullptr);
    const std::string hit = ToString(tree.files.at("Songs/Pop/Hit.txt"));
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {
        {"Songs\\Pop\\HIT.txt", true}, {"songs/pop/hit.TXT", true},
        {"/Songs/Pop/Hit.txt", true},  {"\\\\SONGS\\pop/Hit.txt", true},
        {"Songs/Pop/Hit", false},      {"Songs/Pop/Hit.txtx", false},
        {"Songs/Pop", false},          {"Pop/Hit.txt", false},
        {"Songs/Po/Hit.txt", false},   {"", false},
    };
    for (const auto& t : cases)
    {
        EXPECT_EQ(wad->GetFile(t.name) != nullptr, t.found) << t.name;
        EXPECT_EQ(ReadThroughChain(t.name), t.found ? hit : "<none>") << t.name;
    }
    EXPECT_NE(wad->GetFolder("songs\\POP"), nullptr);
    EXPECT_EQ(wad->GetFolder("Songs/Pop/Hit.txt"), nullptr);
    EXPECT_EQ(wad->GetFolder(""), nullptr);
}

TEST(Wad, AFileInTheArchiveAndOnTheDiscComesFromTheArchive)
{
    tTempDataRoot root;
    root.Write("Songs/List.csv", "from the disc");
    root.Write("Only/OnDisc.txt", "disc only");
    tWadFolderSpec songs{"Songs", {}, {{"List.csv", FromString("from the archive"), false}}};
    root.Write("test.wad", Build({"", {songs}, {}}, {}));
    EXPECT_EQ(ReadThroughChain("Songs/List.csv"), "from the disc");
    {
        tMounted wad("test.wad");
        ASSERT_NE(wad.Get(), nullptr);
        EXPECT_EQ(ReadThroughChain("songs\\list.csv"), "from the archive");
        EXPECT_EQ(ZQFile_GetSize("Songs/List.csv"), 16);
        EXPECT_EQ(ReadThroughChain("Only/OnDisc.txt"), "disc only");
    }
    EXPECT_EQ(ReadThroughChain("Songs/List.csv"), "from the disc");
}

TEST(Wad, ConsecutiveEntriesShareOneArchiveHandle)
{
    tTempDataRoot root;
    const tTree tree = MakeTree(false);
    root.Write("test.wad", Build(tree.root, {}));
    tMounted wad("test.wad");
    ASSERT_NE(wad.Get(), nullptr);
    tFileSystem* pDisc = Disc();
    EXPECT_EQ(pDisc->GetNumHandles(), 0);

    // The table lists a folder's files before its children's: Ten.bin lies before Songs/List.csv, which lies
    // before Songs/Pop/Hit.txt.
    ASSERT_LT(wad->GetFile("Ten.bin")->GetOffset(), wad->GetFile("Songs/List.csv")->GetOffset());
    ASSERT_LT(wad->GetFile("Songs/List.csv")->GetOffset(), wad->GetFile("Songs/Pop/Hit.txt")->GetOffset());
    EXPECT_EQ(ReadThroughChain("Ten.bin"), "0123456789");
    EXPECT_EQ(pDisc->GetNumHandles(), 1); // kept for the next entry

    const unsigned long list = ZQFile_Open("Songs/List.csv");
    ASSERT_NE(list, 0u);
    EXPECT_EQ(pDisc->GetNumHandles(), 1); // the same handle, moved forward

    // A second entry open at once reads through its own archive handle, closed with the entry.
    EXPECT_EQ(ReadThroughChain("Songs/Pop/Hit.txt", 2), "hit");
    EXPECT_EQ(pDisc->GetNumHandles(), 1);
    const unsigned long hit = ZQFile_Open("Songs/Pop/Hit.txt");
    EXPECT_EQ(pDisc->GetNumHandles(), 2);
    char three[3];
    EXPECT_EQ(ZQFile_ReadBytes(hit, three, 3), 3);
    EXPECT_EQ(std::string(three, 3), "hit");
    ZQFile_Close(hit);
    EXPECT_EQ(pDisc->GetNumHandles(), 1);

    std::string listed(static_cast<size_t>(ZQFile_GetSize(list)), '\0');
    EXPECT_EQ(ZQFile_ReadBytes(list, listed.data(), static_cast<long>(listed.size()) + 10),
              static_cast<long>(listed.size()));
    EXPECT_EQ(listed, Catalogue());
    ZQFile_Close(list);

    // An entry behind the shared handle: the disc cannot seek back, so the handle is dropped and a new one opened
    // in its place.
    EXPECT_EQ(ReadThroughChain("Ten.bin"), "0123456789");
    EXPECT_EQ(pDisc->GetNumHandles(), 1);
    EXPECT_EQ(ReadThroughChain("Songs/List.csv"), Catalogue());
    EXPECT_EQ(pDisc->GetNumHandles(), 1);
}

// Tail.bin is packed although unpacking it in place overtakes its packed bytes, as another writer may pack it: this
// reader moves the bytes not yet read aside and unpacks it whole.
TEST(Wad, ACompressedEntryIsUnpackedAndReadAsAMemoryFile)
{
    tTempDataRoot root;
    const tTree tree = MakeTree(true);
    root.Write("test.wad", Build(tree.root, {true, 258, false}));
    tMounted wad("test.wad");
    ASSERT_NE(wad.Get(), nullptr);
    const long memoryBefore = Memory()->GetNumHandles();
    const unsigned long tail = ZQFile_Open("Big/Tail.bin");
    ASSERT_NE(tail, 0u);
    EXPECT_EQ(Memory()->GetNumHandles(), memoryBefore + 1);
    EXPECT_EQ(ZQFile_GetSize(tail), 36384);
    EXPECT_TRUE(ZQFile_AdvancePtr(tail, 19990));
    char bytes[20];
    EXPECT_EQ(ZQFile_ReadBytes(tail, bytes, 20), 20);
    EXPECT_EQ(ZQFile_GetCurrentPtr(tail), 20010);
    EXPECT_EQ(std::string(bytes, 20), ToString(tBytes(tree.files.at("Big/Tail.bin").begin() + 19990,
                                                      tree.files.at("Big/Tail.bin").begin() + 20010)));
    ZQFile_Close(tail);
    EXPECT_EQ(Memory()->GetNumHandles(), memoryBefore);
    // The unpacked bytes can be read as a CSV file.
    tCSVFile csv(tCSVFile::STRIP_QUOTES | tCSVFile::SKIP_COMMENTS);
    ASSERT_TRUE(csv.ReadWholeFile("Songs/List.csv"));
    ASSERT_TRUE(csv.ReadLine());
    char field[64];
    ASSERT_TRUE(csv.GetField(0, field, sizeof field));
    EXPECT_STREQ(field, "Song 0, Part 0");
    int32_t year = 0;
    EXPECT_TRUE(csv.GetInt(2, &year));
    EXPECT_EQ(year, 1960);
}

namespace
{
// The small tree whose version 256 big-endian layout is spelled out in the packer's tests: the root's entry
// "a.txt" at byte 26 (size 26, compressed size 30, offset 34, flag 38), "Songs/list.csv" at byte 56 (60, 64,
// 68); data from byte 81; 150 bytes in all.
tWadFolderSpec SmallTree(bool compress)
{
    tWadFolderSpec songs{"Songs", {}, {{"list.csv", FromString(std::string(64, 'x')), compress}}};
    return {"", {songs}, {{"a.txt", FromString("hello"), false}}};
}

void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A root of "pad" (3000 bytes) and "tiny" (5 bytes), version 256 big-endian: tiny's entry starts at byte 40.
std::string PadAndTiny()
{
    return Build({"", {}, {{"pad", tBytes(3000, 'p'), false}, {"tiny", FromString("tiny!"), false}}}, {false, 256});
}

tWadFolderSpec Nested(int depth)
{
    tWadFolderSpec folder{"d", {}, {{"leaf", FromString("deep"), false}}};
    for (int i = 1; i < depth; ++i)
        folder = {"d", {folder}, {}};
    return {"", {folder}, {}};
}
} // namespace

TEST(Wad, ABadArchiveIsNotMountedAndTheDiscServesItsNames)
{
    const std::string small = Build(SmallTree(false), {false, 256});
    ASSERT_EQ(small.size(), 150u);
    auto patched = [&](size_t at, uint32_t v)
    {
        std::string s = small;
        Put32(s, at, v);
        return s;
    };
    std::string badMagic = small;
    badMagic[0] = 'X';
    std::string tooCompressed = PadAndTiny();
    Put32(tooCompressed, 40 + 4, 1100); // more packed bytes than the entry and the spare bytes hold
    Put32(tooCompressed, 40 + 8, 50);
    Put32(tooCompressed, 40 + 12, 1);
    std::string tooUnpacked = PadAndTiny();
    Put32(tooUnpacked, 40, 10000000); // more than 100 packed bytes can unpack to
    Put32(tooUnpacked, 40 + 4, 100);
    Put32(tooUnpacked, 40 + 8, 50);
    Put32(tooUnpacked, 40 + 12, 1);
    std::string noSpare = tooUnpacked;
    Put32(noSpare, 40, 0x7FFFFC00);
    std::string negativePacked = patched(60, 0xFFFFFFFF);
    Put32(negativePacked, 68, 1);

    const struct
    {
        const char* what;
        std::string archive;
        const char* report;
    } cases[] = {
        {"a wrong magic", badMagic, "has a corrupt header"},
        {"cut inside the header", small.substr(0, 10), "has a corrupt header"},
        {"a negative folder count", patched(12, 0xFFFFFFFF), "has a corrupt TOC"},
        {"a huge file count", patched(16, 0x7FFFFFFF), "has a corrupt TOC"},
        {"a huge folder count", patched(12, 0x10000000), "has a corrupt TOC"},
        {"a size running past the end", patched(26, 200), "has a corrupt TOC"},
        {"a negative size", patched(56, 0xFFFFFFF0), "has a corrupt TOC"},
        {"a negative offset", patched(34, 0xFFFFFFF0), "has a corrupt TOC"},
        {"an offset past the end", patched(64, 140), "has a corrupt TOC"},
        {"a negative compressed size", negativePacked, "has a corrupt TOC"},
        {"cut inside a folder body", small.substr(0, 60), "has a corrupt TOC"},
        {"cut inside a name", small.substr(0, 78), "has a corrupt TOC"},
        {"cut inside the data", small.substr(0, 149), "has a corrupt TOC"},
        {"a packed size the entry cannot hold", tooCompressed, "has a corrupt TOC"},
        {"an unpacked size its packed bytes cannot give", tooUnpacked, "has a corrupt TOC"},
        {"an unpacked size with no room for the spare bytes", noSpare, "has a corrupt TOC"},
        {"folders nested too deep", Build(Nested(200), {}), "has a corrupt TOC"},
    };
    for (const auto& t : cases)
    {
        tTempDataRoot root;
        root.Write("a.txt", "from the disc");
        root.Write("test.wad", t.archive);
        tAssertWatch watch;
        tFileSystem* pHead = tFileSystem::GetRootFileSystem();
        tMounted wad("test.wad");
        EXPECT_EQ(wad.Get(), nullptr) << t.what;
        EXPECT_EQ(watch.Count(t.report), 1) << t.what;
        EXPECT_EQ(watch.Count("test.wad"), 1) << t.what;
        EXPECT_EQ(tFileSystem::GetRootFileSystem(), pHead) << t.what;
        EXPECT_EQ(ReadThroughChain("a.txt"), "from the disc") << t.what;
    }

    // The same trees unpatched, and folders nested as deep as a name can reach, mount.
    for (const std::string& good : {small, PadAndTiny(), Build(Nested(100), {})})
    {
        tTempDataRoot root;
        root.Write("test.wad", good);
        tMounted wad("test.wad");
        EXPECT_NE(wad.Get(), nullptr);
    }
}

// A 64-bit offset's high half is not part of the offset: writers may leave anything there.
TEST(Wad, OnlyTheLowHalfOfA64BitOffsetIsRead)
{
    for (bool little : {false, true})
        for (int32_t version : {257, 258})
        {
            SCOPED_TRACE(testing::Message() << (little ? "little" : "big") << "-endian " << version);
            std::string archive = Build(SmallTree(false), {little, version});
            // The root's entry "a.txt": its offset follows the two sizes, after the header, the counts and the
            // folder name "Songs".
            const size_t offset = (version >= 258 ? 16 : 12) + 8 + 6 + 8;
            archive[offset + (little ? 4 : 0)] = 0x12; // a byte of the high half
            archive[offset + (little ? 7 : 3)] = static_cast<char>(0x80);
            tTempDataRoot root;
            root.Write("a.txt", "from the disc");
            root.Write("test.wad", archive);
            tAssertWatch watch;
            tMounted wad("test.wad");
            ASSERT_NE(wad.Get(), nullptr);
            EXPECT_EQ(watch.Count("corrupt"), 0);
            EXPECT_EQ(ReadThroughChain("a.txt"), "hello");
        }
}

// Versions other than 256 to 258 are read as the nearest known layout, with a report naming the archive.
TEST(Wad, AnUnknownVersionIsReportedAndReadAsTheNearestKnownOne)
{
    const struct
    {
        int32_t built, stored;
        const char* report;
    } cases[] = {{256, 255, "has version 255, which is not one of 256 to 258: it is read as version 256"},
                 {258, 259, "has version 259, which is not one of 256 to 258: it is read as version 258"},
                 {258, 0x7FFFFFFF, "it is read as version 258"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        std::string archive = Build(SmallTree(false), {false, c.built});
        Put32(archive, 8, static_cast<uint32_t>(c.stored));
        tTempDataRoot root;
        root.Write("test.wad", archive);
        tAssertWatch watch;
        tMounted wad("test.wad");
        ASSERT_NE(wad.Get(), nullptr);
        EXPECT_EQ(watch.Count(c.report), 1);
        EXPECT_EQ(watch.Count("test.wad"), 1);
        EXPECT_EQ(ReadThroughChain("Songs/list.csv"), std::string(64, 'x'));
    }
    // The known versions mount without a word.
    for (int32_t version : {256, 257, 258})
    {
        tTempDataRoot root;
        root.Write("test.wad", Build(SmallTree(false), {false, version}));
        tAssertWatch watch;
        tMounted wad("test.wad");
        EXPECT_NE(wad.Get(), nullptr);
        EXPECT_EQ(watch.Count("version"), 0) << version;
    }
}

TEST(Wad, AMissingArchiveIsNotMounted)
{
    tTempDataRoot root;
    tFileSystem* pHead = tFileSystem::GetRootFileSystem();
    EXPECT_EQ(tWadFileSystem::Mount("missing.wad"), nullptr);
    EXPECT_EQ(tFileSystem::GetRootFileSystem(), pHead);
}

TEST(Wad, AnEntryThatDoesNotUnpackToItsSizeFailsToOpen)
{
    std::string archive = Build(SmallTree(true), {false, 256});
    // The packed bytes of list.csv run from byte 86 to the end: all zero, they are literals that run out.
    std::fill(archive.begin() + 86, archive.end(), '\0');
    const struct
    {
        const char* what;
        bool onDisc;
    } cases[] = {{"the disc has no copy", false}, {"the disc's copy is read instead", true}};
    for (const auto& t : cases)
    {
        tTempDataRoot root;
        root.Write("test.wad", archive);
        if (t.onDisc)
            root.Write("Songs/list.csv", "disc copy");
        tMounted wad("test.wad");
        ASSERT_NE(wad.Get(), nullptr) << t.what;
        ASSERT_TRUE(wad->GetFile("Songs/list.csv")->IsCompressed());
        tAssertWatch watch;
        const long memoryBefore = Memory()->GetNumHandles();
        EXPECT_EQ(ReadThroughChain("Songs/list.csv"), t.onDisc ? "disc copy" : "<none>") << t.what;
        EXPECT_EQ(watch.Count("Decompression size unexpected"), 1) << t.what;
        EXPECT_EQ(Memory()->GetNumHandles(), memoryBefore) << t.what;
        EXPECT_EQ(ReadThroughChain("a.txt"), "hello") << t.what; // the shared handle was given back
    }
}

// An entry whose size is smaller than what its packed bytes unpack to would be read cut short: it is refused with a
// report, and the disc's file of that name, if any, is read instead.
TEST(Wad, AnEntryThatUnpacksToMoreThanItsSizeIsNotRead)
{
    std::string archive = Build(SmallTree(true), {false, 256});
    Put32(archive, 56, 60); // list.csv holds 64 bytes
    const struct
    {
        const char* what;
        bool onDisc;
    } cases[] = {{"the disc has no copy", false}, {"the disc's copy is read instead", true}};
    for (const auto& t : cases)
    {
        tTempDataRoot root;
        root.Write("test.wad", archive);
        if (t.onDisc)
            root.Write("Songs/list.csv", "disc copy");
        tMounted wad("test.wad");
        ASSERT_NE(wad.Get(), nullptr) << t.what;
        ASSERT_TRUE(wad->GetFile("Songs/list.csv")->IsCompressed());
        tAssertWatch watch;
        const long memoryBefore = Memory()->GetNumHandles();
        EXPECT_EQ(ReadThroughChain("Songs/list.csv"), t.onDisc ? "disc copy" : "<none>") << t.what;
        EXPECT_EQ(watch.Count("Entry 'list.csv' of test.wad unpacks to more than its size of 60 bytes"), 1)
            << t.what;
        EXPECT_EQ(Memory()->GetNumHandles(), memoryBefore) << t.what;
        EXPECT_EQ(ZQFile_GetSize("Songs/list.csv"), t.onDisc ? 9 : -1) << t.what;
        EXPECT_EQ(ReadThroughChain("a.txt"), "hello") << t.what; // the shared handle was given back
    }
}

TEST(Wad, DirectorySearchListsFoldersThenFiles)
{
    tTempDataRoot root;
    root.Write("test.wad", Build(MakeTree(false).root, {}));
    tMounted wad("test.wad");
    ASSERT_NE(wad.Get(), nullptr);
    tFileSystem::tFindHandle* pFind = wad->GetNextFindHandle();
    ASSERT_NE(pFind, nullptr);
    auto list = [&](const char* spec, unsigned long flags)
    {
        std::vector<std::string> names;
        for (bool more = pFind->Find(spec, flags); more; more = pFind->Next())
            names.push_back(std::string(pFind->GetResult().m_bDirectory ? "+" : "") + pFind->GetResult().m_Name +
                            (pFind->GetResult().m_bDirectory ? "" : ":" + std::to_string(pFind->GetResult().m_Size)));
        return names;
    };
    using tNames = std::vector<std::string>;
    EXPECT_EQ(list("*.*", 3), (tNames{"+Big", "+Songs", "Empty.dat:0", "Ten.bin:10"}));
    EXPECT_EQ(list("songs\\*.*", 3), (tNames{"+Pop", "List.csv:" + std::to_string(Catalogue().size())}));
    EXPECT_EQ(list("Songs/*.*", 1), (tNames{"List.csv:" + std::to_string(Catalogue().size())}));
    EXPECT_EQ(list("Big\\*.*", 2), tNames{});
    EXPECT_EQ(list("Nowhere\\*.*", 3), tNames{});

    tAssertWatch watch;
    EXPECT_EQ(list(std::string(300, 'a').c_str(), 3), tNames{});
    EXPECT_EQ(watch.Count("Overflow"), 1);
    EXPECT_EQ(list(("Songs\\" + std::string(40, 'p') + ".*").c_str(), 3), tNames{});
    pFind->Close();
}
