// The demo songs the build makes in data/Songs: the catalogue loads every song through the game's reader without a
// report, between them they carry what the song selection, the group mode and the singing layer read (a backing
// part, rap notes, golden notes, group rounds 1 to 10, the shuffle entry, a negative video offset), every annotation
// file passes the scoring kit's checks with the layers the singing layer asks for, and the covers load as bitmaps
// under the names the songs give them.
#include "Code/Main/Songs.h"
#include "Code/Sing/Verses.h"

#include "Platform/DVD/DVD.h"
#include "tests/ZQLib/ZQBitmap/BitmapTestSupport.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/voicekit/foundation/KitTestHooks.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

using Tivrel::Foundation::TivDate;
using Tivrel::VoiceMelodyScoring::AnnotationIterator;
using Tivrel::VoiceMelodyScoring::KaraokeSong;

namespace
{
constexpr long kDemoSongs = 10;

// The demo data root for a test's lifetime.
struct tDemoRoot
{
    tDemoRoot() { DVDHost_SetDataRoot(KARAOKE_DATA); }
    ~tDemoRoot() { DVDHost_SetDataRoot(nullptr); }
};

std::unique_ptr<KaraokeSong> ReadAnnotation(const std::string& idName, const std::string& suffix)
{
    std::ifstream in(std::string(KARAOKE_DATA) + "/Songs/" + idName + suffix, std::ios::binary);
    EXPECT_TRUE(in.good()) << idName << suffix;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<uint32_t>(text.size()), 0.0f);
}

long Count(const KaraokeSong& song, const char* layer, int value = -1)
{
    long n = 0;
    for (AnnotationIterator it = song.GetAnnotationAtTime(layer, TivDate::ZeroTime); !it.IsNull(); it.Next())
    {
        const uint8_t* v = it.GetValueAs<uint8_t>();
        n += value < 0 || (v != nullptr && *v == value);
        if (!it.HasNext())
            break;
    }
    return n;
}

class DemoSongs : public KitTest::KitFixture
{
};
} // namespace

TEST_F(DemoSongs, TheCatalogueLoadsEverySongWithWhatTheModesRead)
{
    tDemoRoot root;
    tAssertCapture asserts;
    testing::internal::CaptureStdout();
    tSongs songs("Songs", nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(asserts.Messages().empty()) << asserts.Messages().front();
    EXPECT_EQ(printed.find("Failed to load verses"), std::string::npos) << printed;
    ASSERT_EQ(songs.GetNumSongs(), kDemoSongs + 1);

    std::set<long> ids, groups;
    long random = 0, negativeSkip = 0;
    for (long i = 0; i < songs.GetNumSongs(); ++i)
    {
        const tSong* song = songs.GetSong(i);
        EXPECT_TRUE(ids.insert(song->GetID()).second) << "ID " << song->GetID() << " twice";
        if (song->GetType() == tSong::SONGTYPE_RANDOM)
        {
            ++random;
            continue;
        }
        EXPECT_EQ(song->GetType(), tSong::SONGTYPE_SINGLE) << song->GetIDName();
        EXPECT_GE(song->GetLength(), 60) << song->GetIDName();
        EXPECT_LE(song->GetLength(), 120) << song->GetIDName();
        negativeSkip += song->GetSkipAmount() < 0;
        const tVerses* verses = song->GetVerses();
        ASSERT_NE(verses, nullptr) << song->GetIDName();
        EXPECT_GE(verses->GetNumVerses(), 2) << song->GetIDName();
        if (verses->GetNumVerses() > 0)
            groups.insert(song->GetGroupNumber());
        // The short version ends inside the song, and the four mix sections are given in the file.
        EXPECT_LT(verses->GetShortEndTime(), song->GetLength() * 1000) << song->GetIDName();
        for (long pair = 0; pair < tVerses::MAX_MIX_PAIRS; ++pair)
        {
            EXPECT_LT(verses->GetMixStart(pair), verses->GetMixEnd(pair)) << song->GetIDName() << " pair " << pair;
            if (pair > 0)
            {
                EXPECT_LE(verses->GetMixEnd(pair - 1), verses->GetMixStart(pair)) << song->GetIDName();
            }
        }
    }
    EXPECT_EQ(random, 1);
    EXPECT_EQ(negativeSkip, 1);
    EXPECT_EQ(groups, (std::set<long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "one song for each group round";
    EXPECT_EQ(songs.GetGroupProgressIndex(), 0);
    EXPECT_EQ(songs.GetGroupHiScoreSongIndex(), 1);
}

TEST_F(DemoSongs, EveryAnnotationFilePassesTheKitsChecksWithTheLayersTheSingingLayerReads)
{
    tDemoRoot root;
    tAssertCapture asserts;
    testing::internal::CaptureStdout();
    tSongs songs("Songs", nullptr);
    testing::internal::GetCapturedStdout();
    long backingSongs = 0, rapSongs = 0, goldenSongs = 0;
    for (long i = 0; i < songs.GetNumSongs(); ++i)
    {
        const tSong* song = songs.GetSong(i);
        if (song->GetType() == tSong::SONGTYPE_RANDOM)
            continue;
        const std::string name = song->GetIDName();
        const auto lead = ReadAnnotation(name, "_lead_backing.trla");
        EXPECT_TRUE(KaraokeSong::CheckAnnotationFile(lead->GetAnnotationFile())) << name;
        for (const char* layer : {"notes", "pages", "lyrics"})
            EXPECT_GT(Count(*lead, layer), 0) << name << " " << layer;
        // The lead's page count bounds what the group files can split.
        const long pages = Count(*lead, "pages");
        EXPECT_GE(pages, 4) << name;
        backingSongs += lead->LayerExists("notes2") && lead->LayerExists("pages2");
        rapSongs += Count(*lead, "notes", 0) > 0 && Count(*lead, "notes_rap") > 0;
        goldenSongs += Count(*lead, "notes_golden") > 0;
        // The song is scored to its end: no note of the lead lies past the last page.
        EXPECT_LE(lead->GetSongEnd().GetSecondsAsFloat(), song->GetLength() + 0.5f) << name;

        long memberPages = 0;
        for (int members = 1; members <= 4; ++members)
        {
            const auto group = ReadAnnotation(name, "_" + std::to_string(members) + "P.trla");
            EXPECT_TRUE(KaraokeSong::CheckAnnotationFile(group->GetAnnotationFile())) << name << " " << members;
            long total = 0;
            for (int m = 1; m <= members; ++m)
            {
                const std::string suffix = m == 1 ? "" : std::to_string(m);
                EXPECT_TRUE(group->LayerExists(("notes" + suffix).c_str())) << name << " member " << m;
                total += Count(*group, ("pages" + suffix).c_str());
            }
            EXPECT_EQ(total, pages) << name << ": " << members << " members share the lead's pages";
            memberPages += total;
        }
        EXPECT_EQ(memberPages, 4 * pages);
    }
    EXPECT_EQ(backingSongs, 1);
    EXPECT_GE(rapSongs, 1);
    EXPECT_GE(goldenSongs, 3);
    EXPECT_TRUE(asserts.Messages().empty());
}

class DemoCovers : public BitmapTest
{
  protected:
    void TearDown() override
    {
        m_Covers.Release();
        tZQAsset::FlushFinaliseList();
        DropAssetGroup("//songs");
        BitmapTest::TearDown();
    }
    tZQAssetBlock m_Covers;
};

TEST_F(DemoCovers, EverySongsCoverLoadsAsABitmapUnderTheSongsCoverPath)
{
    tDemoRoot root;
    testing::internal::CaptureStdout();
    tSongs songs("Songs", nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(songs.GetNumSongs(), 0);
    tZQAssetPool::CreateGroup("//songs/covers", true);
    tZQAssetPool::SetGroup("//songs/covers");
    ASSERT_TRUE(tZQAssetPool::Load("Songs/Covers", &m_Covers, true));
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    long covers = 0;
    // The shuffle entry, which has no song of its own, has a cover too: the carousel shows it among the others.
    for (long i = 0; i < songs.GetNumSongs(); ++i)
    {
        const tSong* song = songs.GetSong(i);
        tZQBitmap* cover = tZQBitmap::Find(song->GetCover());
        ASSERT_NE(cover, nullptr) << song->GetCover();
        tWIIBitmap* wii = static_cast<tWIIBitmap*>(cover);
        EXPECT_TRUE(wii->IsValid()) << song->GetCover();
        EXPECT_EQ(cover->GetWidth(), 128) << song->GetCover();
        EXPECT_EQ(cover->GetHeight(), 128) << song->GetCover();
        cover->DecRef();
        ++covers;
    }
    EXPECT_EQ(covers, kDemoSongs + 1);
}
