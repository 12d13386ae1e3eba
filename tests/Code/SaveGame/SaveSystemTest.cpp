// The game's save data: its chunks laid out in order, the whole save of profiles and motion recording through a
// storage folder, the data sections it refuses (untouched game data), the stored values it checks, and the
// profiles' rankings.
#include "Code/SaveGame/SaveSystem.h"

#include "SaveTestSupport.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/SaveChunks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Reads a stored word, high byte first. Widening to unsigned before the shift keeps a first byte
// such as 0xFF out of an int's sign bit.
uint32_t SystemWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// The inverse of SystemWord: 0x0001000E is written as the bytes 00 01 00 0E. The tests use it both
// to build file headers and to plant bad values in a section.
void PutWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The game's save system with the front end's two chunks, registered in an order of their own.
struct tGameSave
{
    std::unique_ptr<tSaveSystem> pSystem = std::make_unique<tSaveSystem>();
    // The second value is the default that Reset restores; after Commit the chunk holds
    // 0xFFFFFFE2, not the 0 given first.
    tWordChunk Options{0, static_cast<int32_t>(0xFFFFFFE2)};
    tWordChunk Fitness{0, -1};

    // The system is handed the addresses of Options and Fitness and calls back with them on each
    // save and load, so a tGameSave has to stay where it was built.
    tGameSave()
    {
        // Chunk 50 is registered before chunk 40 on purpose: the layout has to follow the IDs and
        // not the order of these calls. Its last argument is the check for a profile index, which
        // lets -1 to 9 through.
        pSystem->RegisterSaveData(tSaveSystem::SID_ShapeUp, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                                  tWordChunk::Load, "Options", false, &Fitness, tSaveSystem::ValidateProfileIndexChunk);
        pSystem->RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                                  tWordChunk::Load, "Options", false, &Options);
        // Commit ends the registering, fixes the layout and puts every chunk at its defaults.
        pSystem->Commit();
    }
    tSaveSystem& operator*() { return *pSystem; }
    tSaveSystem* operator->() { return pSystem.get(); }
};

// Offsets in the data section of the game's save.
constexpr size_t PLAYERS = 12;                   // the first player record
// Each chunk is its data behind a 12-byte header of ID, size and version. The players' 141410
// bytes are ten records of 14141, so the groups' data starts at 12 + 141410 + 12 = 141434.
constexpr size_t GROUPS = PLAYERS + 141410 + 12; // the first group record
constexpr size_t RAW = GROUPS + 141410 + 12;     // the motion recording
constexpr size_t OPTIONS = RAW + 1036820 + 12;   // the option flags
constexpr size_t FITNESS = OPTIONS + 4 + 12;     // the fitness profile
constexpr unsigned long SECTION = FITNESS + 4;   // the whole data section

class SaveSystemTest : public ::testing::Test
{
  protected:
    // The data section of a save of the game's data now.
    std::vector<uint8_t> Section()
    {
        // The size covers the chunks and their headers only; the file's own header, trailer and
        // padding are added by Buffer.
        std::vector<uint8_t> data(m_Save->GetSaveSize());
        EXPECT_TRUE(m_Save->GetSaveData(data.data(), static_cast<unsigned long>(data.size())));
        return data;
    }
    // A file buffer around a data section, with its check word computed as the program computes it.
    std::vector<uint8_t> Buffer(const std::vector<uint8_t>& section)
    {
        // The size includes the padding, which stays zero and is covered by the check word like
        // the rest.
        std::vector<uint8_t> buffer(m_Save->GetSaveFileSize(), 0);
        PutWord(buffer.data() + 4, static_cast<uint32_t>(section.size()));
        // Major version 1 in the upper half and minor version 14 in the lower.
        PutWord(buffer.data() + 8, 0x0001000E);
        PutWord(buffer.data() + 12, tSaveUtil::PRE_COOKIE);
        std::copy(section.begin(), section.end(), buffer.begin() + 16);
        // The post-cookie follows the section directly, ahead of the padding and not at the end of
        // the buffer.
        PutWord(buffer.data() + 16 + section.size(), tSaveUtil::POST_COOKIE);
        // This has to come last, since the check word covers everything after itself: a byte
        // changed later would make the file fail for the wrong reason.
        PutWord(buffer.data(), static_cast<uint32_t>(tSaveUtil::CalcCRC(buffer.data() + 4, buffer.size() - 4)));
        return buffer;
    }

    // Members are built in this order and destroyed in reverse, so the clock and the folder are in
    // place before m_Save commits its chunks, whose calendars start on the clock's day, and they
    // outlast it.
    tSaveClock m_Clock;
    tSaveFolder m_Folder;
    tGameSave m_Save;
};

// Takes the section apart by the offsets above. The other tests plant their changes at those
// offsets, so a failure here makes their results meaningless too.
TEST_F(SaveSystemTest, ChunksAreLaidOutInAscendingIDOrder)
{
    EXPECT_EQ(m_Save->GetSaveSize(), SECTION);
    const std::vector<uint8_t> data = Section();
    const struct
    {
        size_t at;
        uint32_t id, size;
    } chunks[] = {{PLAYERS, 20, 141410}, {GROUPS, 25, 141410}, {RAW, 30, 1036820}, {OPTIONS, 40, 4}, {FITNESS, 50, 4}};
    // The offsets point at a chunk's data, so its ID, size and version are the three words before
    // it.
    for (const auto& c : chunks)
    {
        EXPECT_EQ(SystemWord(&data[c.at - 12]), c.id);
        EXPECT_EQ(SystemWord(&data[c.at - 8]), c.size);
        EXPECT_EQ(SystemWord(&data[c.at - 4]), 1u) << "version";
    }
    // The motion recording of a recorder that has recorded nothing yet.
    EXPECT_EQ(std::string(data.begin() + RAW, data.begin() + RAW + 4), "RAW ");
    EXPECT_EQ(SystemWord(&data[RAW + 4]), 1u);
    EXPECT_EQ(SystemWord(&data[RAW + 8]), 2u);
    EXPECT_EQ(SystemWord(&data[RAW + 16]), 28800u);
    EXPECT_EQ(SystemWord(&data[OPTIONS]), 0xFFFFFFE2u) << "every chunk at its defaults after Commit";
    EXPECT_EQ(SystemWord(&data[FITNESS]), 0xFFFFFFFFu);
}

TEST_F(SaveSystemTest, AfterCommitEveryProfileIsActiveWithItsDefaultName)
{
    for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
    {
        EXPECT_STREQ(m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, i)->GetName(),
                     ("Player" + std::to_string(i + 1)).c_str());
        EXPECT_STREQ(m_Save->GetProfile(tSaveSystem::PROFILE_GROUP, i)->GetName(),
                     ("Group" + std::to_string(i + 1)).c_str());
    }
    // No profile is chosen and no group has been used yet; -1 stands for none, as 0 is a valid
    // index.
    EXPECT_EQ(m_Save->GetActiveProfileIndex(), -1);
    EXPECT_EQ(m_Save->GetProfileShared()->GetLastUsedGroup(), -1);
    tAssertCapture asserts;
    // The indices are 0 to 9, so 10 is the first one outside.
    EXPECT_EQ(m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 10), nullptr);
    EXPECT_TRUE(asserts.Saw("Out of range profile index"));
}

TEST_F(SaveSystemTest, AWholeSaveGoesThroughTheFolderAndBack)
{
    tProfile* pPlayer = m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 3);
    pPlayer->SetName("Ada");
    pPlayer->SetScoreAndPercent(49, false, 2, 9876, 88);
    pPlayer->SetLagValue(20.0f);
    m_Save->GetProfile(tSaveSystem::PROFILE_GROUP, 9)->SetActive(false);
    m_Save.Options.Value = 0x1D;
    m_Save.Fitness.Value = 3;
    m_Save->SetSavingEnabled(true, 0);
    // The load comes before the first save. Finding no file is a normal outcome and leaves saving
    // allowed.
    EXPECT_EQ(LoadNow(*m_Save), tSaveUtil::RES_FileNotFound);
    ASSERT_EQ(SaveNow(*m_Save), tSaveUtil::RES_Success);
    // The description, 16 bytes of header, the chunks, 4 bytes of trailer, padding to a multiple of 32.
    const size_t buffer = (SECTION + 20 + 31) / 32 * 32;
    // With numbers: the section is 1319708 bytes and 1319728 with header and trailer, which rounds
    // up to 1319744; the description makes it 1319808.
    EXPECT_EQ(m_Folder.Get("KTRV").size(), 64 + buffer);
    EXPECT_EQ(m_Save->GetSaveFileSize(), buffer);

    // A second system with its own defaults reads the file, so the values checked below can only
    // have come from the storage.
    tGameSave other;
    other->SetSavingEnabled(true, 0);
    ASSERT_EQ(LoadNow(*other), tSaveUtil::RES_Success);
    const tProfile* pLoaded = other->GetProfile(tSaveSystem::PROFILE_PLAYER, 3);
    EXPECT_STREQ(pLoaded->GetName(), "Ada");
    EXPECT_EQ(pLoaded->GetScore(49, false, 2), 9876);
    EXPECT_EQ(pLoaded->GetPercent(49, false, 2), 88);
    EXPECT_EQ(pLoaded->GetLagValue(), 16.0f) << "the lag is kept in steps of 8";
    // That a profile is inactive is saved as well: its default would be an active "Group10".
    EXPECT_EQ(other->GetProfile(tSaveSystem::PROFILE_GROUP, 9)->GetName(), nullptr);
    EXPECT_STREQ(other->GetProfile(tSaveSystem::PROFILE_GROUP, 8)->GetName(), "Group9");
    EXPECT_EQ(other.Options.Value, 0x1D);
    EXPECT_EQ(other.Fitness.Value, 3);
}

// A save written before the fitness screen kept its chunk (50) ends with the options' chunk: its data section is
// shorter than the game's, so the file is refused as of another layout, as any other, without anything of it
// handed to the game; the next save replaces it with the game's layout.
TEST_F(SaveSystemTest, ASaveOfTheLayoutBeforeTheFitnessChunkIsRefusedAndReplaced)
{
    {
        // The system brings the player, group and motion chunks itself, so only the options have
        // to be registered for the shorter layout. The block ends its life before the current
        // layout is loaded.
        tSaveSystem older;
        tWordChunk options{0, static_cast<int32_t>(0xFFFFFFE2)};
        older.RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                               tWordChunk::Load, "Options", false, &options);
        older.Commit();
        EXPECT_EQ(older.GetSaveSize(), SECTION - 16) << "one chunk header and word fewer";
        older.GetProfile(tSaveSystem::PROFILE_PLAYER, 3)->SetName("Ada");
        options.Value = 0x1D;
        older.SetSavingEnabled(true, 0);
        EXPECT_EQ(LoadNow(older), tSaveUtil::RES_FileNotFound);
        ASSERT_EQ(SaveNow(older), tSaveUtil::RES_Success);
    }
    const std::string olderFile = m_Folder.Get("KTRV");
    // The shorter section with header and trailer is 1319712 bytes, already a multiple of 32, so
    // this file has no padding and is 32 bytes shorter than the current one.
    EXPECT_EQ(olderFile.size(), 64 + (SECTION - 16 + 20 + 31) / 32 * 32);

    m_Save->SetSavingEnabled(true, 0);
    EXPECT_EQ(LoadNow(*m_Save), tSaveUtil::RES_FileInvalid);
    // Loads counts the calls that hand a chunk its data, so 0 shows that not even the options were
    // loaded, whose chunk both layouts have.
    EXPECT_EQ(m_Save.Options.Loads + m_Save.Fitness.Loads, 0) << "nothing of the file was taken";
    EXPECT_STREQ(m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 3)->GetName(), "Player4");
    EXPECT_EQ(m_Save.Fitness.Value, -1);

    // A file refused as invalid does not hold saving, so the next save can take its place.
    m_Save.Fitness.Value = 2;
    ASSERT_EQ(SaveNow(*m_Save), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Folder.Get("KTRV").size(), 64 + (SECTION + 20 + 31) / 32 * 32);
    tGameSave other;
    other->SetSavingEnabled(true, 0);
    ASSERT_EQ(LoadNow(*other), tSaveUtil::RES_Success);
    EXPECT_EQ(other.Fitness.Value, 2);
}

TEST_F(SaveSystemTest, ASectionThatDoesNotMatchTheChunksIsRefusedWhole)
{
    const std::vector<uint8_t> good = Section();
    // Both values differ from those in the section, so that a chunk restored by mistake shows.
    m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 0)->SetName("Kept");
    m_Save.Options.Value = 77;
    // Looks at the first chunk and at a late one. When chunk 40 is the wrong one, the players'
    // chunk before it still matches, and its name shows that all the headers are checked before
    // any data is taken.
    const auto untouched = [&]
    {
        EXPECT_STREQ(m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 0)->GetName(), "Kept");
        EXPECT_EQ(m_Save.Options.Value, 77);
    };
    const struct
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"chunk 20 of version 2", [](std::vector<uint8_t>& d) { PutWord(&d[PLAYERS - 4], 2); }},
        {"chunk 25 of another size", [](std::vector<uint8_t>& d) { PutWord(&d[GROUPS - 8], 141409); }},
        {"chunk 40 under another ID", [](std::vector<uint8_t>& d) { PutWord(&d[OPTIONS - 12], 41); }},
        {"a byte more", [](std::vector<uint8_t>& d) { d.push_back(0); }},
        {"a byte less", [](std::vector<uint8_t>& d) { d.pop_back(); }},
        {"the last chunk missing", [](std::vector<uint8_t>& d) { d.resize(d.size() - 16); }},
    };
    // Keeps the assertions that refused sections may raise from ending the test.
    tAssertCapture asserts;
    for (const auto& c : cases)
    {
        // Each case starts from the good section again, so that it holds one change only.
        std::vector<uint8_t> data = good;
        c.change(data);
        EXPECT_FALSE(m_Save->RestoreData(data.data(), static_cast<unsigned long>(data.size()))) << c.name;
        untouched();
    }
    // The same section without a change is taken, so the refusals above are due to the changes
    // alone.
    std::vector<uint8_t> data = good;
    EXPECT_TRUE(m_Save->RestoreData(data.data(), static_cast<unsigned long>(data.size())));
    EXPECT_STREQ(m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 0)->GetName(), "Player1");
}

TEST_F(SaveSystemTest, TheSaveFitsABufferOfItsSizeExactly)
{
    tAssertCapture asserts;
    std::vector<uint8_t> data(SECTION);
    EXPECT_TRUE(m_Save->GetSaveData(data.data(), SECTION));
    EXPECT_TRUE(asserts.Messages().empty());
    // One byte too few is refused and reported, while the exact size above passes without a
    // message.
    EXPECT_FALSE(m_Save->GetSaveData(data.data(), SECTION - 1));
    EXPECT_TRUE(asserts.Saw("Buffer is not big enough for savegame"));
}

// A file whose check word has been recomputed passes that check: the values themselves are checked before any of
// them is taken.
TEST_F(SaveSystemTest, StoredValuesOutOfRangeMakeTheFileInvalid)
{
    const size_t record = PLAYERS + 14141 * 4; // player 4's record
    const size_t raw = record + 2353;          // its calendar
    // The days follow 24 bytes of calendar fields and take 32 bytes each; bytes 23 to 30 of a day
    // are its eight session songs.
    const size_t day = raw + 24 + 32 * 100;    // its 101st day
    // The cases try a limit from both sides where they can: a percentage of 100 passes and 101
    // does not, and song 49 passes and 50 does not. Days of the year count from 0, so 365 exists
    // only in a leap year, and a new calendar is prepared up to day 27, so today may be 27 but not
    // 28.
    const struct
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        bool bValid;
    } cases[] = {
        {"a name without its end", [&](std::vector<uint8_t>& d) { std::fill_n(&d[record], 49, 'A'); }, false},
        {"a name of 48 bytes", [&](std::vector<uint8_t>& d) { std::fill_n(&d[record], 48, 'A'); }, true},
        {"a percentage of 101", [&](std::vector<uint8_t>& d) { d[record + 1249 + 17] = 101; }, false},
        {"a percentage of -1", [&](std::vector<uint8_t>& d) { d[record + 1249] = 0xFF; }, false},
        {"a percentage of 100", [&](std::vector<uint8_t>& d) { d[record + 1249 + 299] = 100; }, true},
        {"a co-op percentage of 101", [&](std::vector<uint8_t>& d) { d[record + 2199 + 149] = 101; }, false},
        {"a group's percentage of 120", [&](std::vector<uint8_t>& d) { d[GROUPS + 1249] = 120; }, false},
        {"a calendar from 1969", [&](std::vector<uint8_t>& d) { PutWord(&d[raw + 12], 1969); }, false},
        {"day 365 of a year of 365 days",
         [&](std::vector<uint8_t>& d)
         {
             PutWord(&d[raw + 12], 2023);
             PutWord(&d[raw + 8], 365);
         },
         false},
        {"day 365 of a leap year",
         [&](std::vector<uint8_t>& d)
         {
             PutWord(&d[raw + 12], 2024);
             PutWord(&d[raw + 8], 365);
         },
         true},
        {"a weekday of 7", [&](std::vector<uint8_t>& d) { PutWord(&d[raw + 4], 7); }, false},
        {"today before day zero", [&](std::vector<uint8_t>& d) { PutWord(&d[raw + 16], 0xFFFFFFFF); }, false},
        {"today beyond the last prepared day", [&](std::vector<uint8_t>& d) { PutWord(&d[raw + 16], 28); }, false},
        {"today on the last prepared day", [&](std::vector<uint8_t>& d) { PutWord(&d[raw + 16], 27); }, true},
        {"a programme from before day zero", [&](std::vector<uint8_t>& d) { PutWord(&d[raw + 20], 0xFFFFFFFE); },
         false},
        {"a session song 50", [&](std::vector<uint8_t>& d) { d[day + 23] = 50; }, false},
        {"a session song -2", [&](std::vector<uint8_t>& d) { d[day + 30] = 0xFE; }, false},
        {"a session song 49", [&](std::vector<uint8_t>& d) { d[day + 30] = 49; }, true},
        {"a fitness profile 10", [&](std::vector<uint8_t>& d) { PutWord(&d[FITNESS], 10); }, false},
        {"a fitness profile -2", [&](std::vector<uint8_t>& d) { PutWord(&d[FITNESS], 0xFFFFFFFE); }, false},
        {"a fitness profile 9", [&](std::vector<uint8_t>& d) { PutWord(&d[FITNESS], 9); }, true},
    };
    // Taken before the loop, while the data is still at its defaults: a valid case is really
    // loaded and changes the game's data.
    const std::vector<uint8_t> good = Section();
    for (const auto& c : cases)
    {
        // Set again for each case, because a valid one before it has replaced both values with
        // those of its section.
        m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 4)->SetName("Kept");
        m_Save.Fitness.Value = 5;
        std::vector<uint8_t> section = good;
        c.change(section);
        // The check word is computed after the change, so a refusal can only come from the value
        // itself.
        std::vector<uint8_t> buffer = Buffer(section);
        EXPECT_EQ(m_Save->ProcessRestoredData(buffer.data(), static_cast<unsigned long>(buffer.size())), c.bValid)
            << c.name;
        // A valid file overwrites the name and the fitness profile, so they are expected to stay
        // only where the file is refused.
        if (!c.bValid)
        {
            EXPECT_STREQ(m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, 4)->GetName(), "Kept") << c.name;
            EXPECT_EQ(m_Save.Fitness.Value, 5) << c.name;
        }
    }
}

TEST_F(SaveSystemTest, RankingsShareEqualScoresAndPreferTheLowerIndex)
{
    const auto player = [&](long i) { return m_Save->GetProfile(tSaveSystem::PROFILE_PLAYER, i); };
    // Players 2 and 5 tie at 500 with 8 behind them. The 900 of player 1 and the 1000 of player 6
    // are in other tables and must not count here.
    player(2)->SetScoreAndPercent(7, true, 1, 500, 50);
    player(5)->SetScoreAndPercent(7, true, 1, 500, 50);
    player(8)->SetScoreAndPercent(7, true, 1, 400, 40);
    player(1)->SetScoreAndPercent(7, false, 1, 900, 90); // the lead part: another table
    player(6)->SetCoopScoreAndPercent(7, 1, 1000, 100);
    EXPECT_EQ(m_Save->GetHighestScoreProfileIndex(tSaveSystem::PROFILE_PLAYER, 7, true, 1), 2);
    // A position is one more than the number of active profiles with a higher score. Players 2 and
    // 5 share 1, player 8 has two above it and is 3, and player 0, with no score, has three above
    // it and is 4.
    EXPECT_EQ(m_Save->GetPosition(tSaveSystem::PROFILE_PLAYER, 2, 7, true, 1), 1);
    EXPECT_EQ(m_Save->GetPosition(tSaveSystem::PROFILE_PLAYER, 5, 7, true, 1), 1);
    EXPECT_EQ(m_Save->GetPosition(tSaveSystem::PROFILE_PLAYER, 8, 7, true, 1), 3);
    EXPECT_EQ(m_Save->GetPosition(tSaveSystem::PROFILE_PLAYER, 0, 7, true, 1), 4);
    player(2)->SetActive(false);
    // With player 2 inactive the other 500 leads, and player 8 has only one profile above it.
    EXPECT_EQ(m_Save->GetHighestScoreProfileIndex(tSaveSystem::PROFILE_PLAYER, 7, true, 1), 5);
    EXPECT_EQ(m_Save->GetPosition(tSaveSystem::PROFILE_PLAYER, 8, 7, true, 1), 2) << "inactive profiles do not count";

    // From here the same calls rank by the co-op scores. Only player 6 has one, so player 5 falls
    // to 2 despite its 500 in the backing part.
    tSaveClock::SetGroupCoop(true);
    EXPECT_EQ(m_Save->GetHighestScoreProfileIndex(tSaveSystem::PROFILE_PLAYER, 7, true, 1), 6);
    EXPECT_EQ(m_Save->GetPosition(tSaveSystem::PROFILE_PLAYER, 5, 7, true, 1), 2);

    tAssertCapture asserts;
    for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
        m_Save->GetProfile(tSaveSystem::PROFILE_GROUP, i)->SetActive(false);
    // With no active profile there is no index to return: the result is -1 and is reported as
    // well, so a caller must not use it unchecked.
    EXPECT_EQ(m_Save->GetHighestScoreProfileIndex(tSaveSystem::PROFILE_GROUP, 7, true, 1), -1);
    EXPECT_TRUE(asserts.Saw("Index>=0"));
}

TEST_F(SaveSystemTest, ChunksThatCannotBeLaidOutAreRefused)
{
    tAssertCapture asserts;
    // Unlike the default system, one built with a version and a name has no chunks of its own, so
    // the size below counts only what is registered here.
    tSaveSystem system(1, 14, "TEST");
    tWordChunk word;
    system.RegisterSaveData(static_cast<tSaveSystem::tSaveID>(-3), 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                            tWordChunk::Load, "Negative", false, &word);
    EXPECT_TRUE(asserts.Saw("Invalid save ID"));
    system.RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                            tWordChunk::Load, "Options", false, &word);
    // The second registration asks for 8 bytes, so had it replaced the first, the size would be 20
    // and not 16.
    system.RegisterSaveData(tSaveSystem::SID_Options, 8, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                            tWordChunk::Load, "Again", false, &word);
    EXPECT_TRUE(asserts.Saw("Save ID already exists"));
    system.Commit();
    system.RegisterSaveData(tSaveSystem::SID_ShapeUp, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                            tWordChunk::Load, "Late", false, &word);
    EXPECT_TRUE(asserts.Saw("Save chunks committed but RegisterSaveData has been called"));
    // 12 bytes of header and a word of 4: the negative ID, the repeated one and the late one have
    // added nothing.
    EXPECT_EQ(system.GetSaveSize(), 16u) << "only the one chunk";
    EXPECT_EQ(system.FindChunk(tSaveSystem::SID_ShapeUp), nullptr);
    system.Commit();
    EXPECT_TRUE(asserts.Saw("Save chunks already committed"));
}

TEST_F(SaveSystemTest, APendingSaveIsWrittenAtShutdown)
{
    m_Save->SetSavingEnabled(true, 0);
    LoadNow(*m_Save);
    // This only leaves a save pending; nothing polls the system before the shutdown callback does.
    m_Save->TriggerAutosave(false);
    // The callback returns 1 while a save still has to finish and 0 once nothing is left, so
    // shutdown has to wait and ask again.
    EXPECT_EQ(tSaveSystem::Shutdown_Callback(nullptr, m_Save.pSystem.get()), 1) << "started at once, and running";
    // The callback does not wait for the save it started; the system still has to be polled until
    // it is done.
    RunUntilIdle(*m_Save);
    EXPECT_TRUE(m_Folder.Exists("KTRV"));
    EXPECT_EQ(tSaveSystem::Shutdown_Callback(nullptr, m_Save.pSystem.get()), 0);
}
} // namespace
