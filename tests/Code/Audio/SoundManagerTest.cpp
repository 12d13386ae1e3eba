// The game's sound manager over the engine's sound manager with recording modules: its start-up (volumes, the
// interface bank through the loading manager, the menu library's callbacks), the pool of 256 entities and its
// recycling, names and missing effects, sounds that wait for their data, the HOME mute, pitch, stops with fades and
// the mix-level rule.
#include "tests/ZQLib/ZQSnd/SndTestSupport.h"

#include "Code/Audio/SoundManager.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"

#include <gtest/gtest.h>

#include <string>

using namespace SndTest;

namespace
{
// Text of a sound bank with four effects, all of type MCS, so each sound the tests play from it
// leaves its voice in m_pPlatform->MCS.Voices. SetUp compiles it into the interface bank; one test
// loads it under another name.
const char* const kInterfaceBank = R"(
eid
effect UI_CLICK type=MCS
effect UI_LOOP type=MCS
effect UI_BACK1 type=MCS
effect UI_BACK2 type=MCS
)";

constexpr int32_t kPITCH = ZQSnd_FourCC("PITC");

// Each test gets a started engine, a compiled interface bank on disk and a new tSoundManager. The
// bank has only been asked for at that point, so a test that plays its effects runs one GameFrame
// first.
class SoundManagerTest : public tSoundTest
{
  protected:
    void SetUp() override
    {
        tSoundTest::SetUp();
        ASSERT_NE(StartUp(), nullptr);
        // TearDown leaves the loading manager alive, so only the first test to run creates it.
        // What it cached would carry over into the next test, which is why Destroy flushes it.
        if (tLoadingManager::Get() == nullptr)
        {
            tLoadingManager::Init();
            tLoadingManager::Get()->Initialise(false);
        }
        // The file has to be in place before Create, which already requests the bank.
        m_Root.Write("SOUND/UI_MUSIC.EID", AsString(Compile(kInterfaceBank)));
        tSoundManager::Create();
        m_pSM = tSoundManager::Get();
        ASSERT_NE(m_pSM, nullptr);
    }
    void TearDown() override
    {
        Destroy();
        tSoundTest::TearDown();
    }
    // The manager goes with its bank, and its request is handed over and dropped, so that the next manager makes its
    // own.
    static void Destroy()
    {
        tSoundManager::Destroy();
        tLoadingManager::Get()->Update();
        tLoadingManager::Get()->FileCacheFlush();
    }
    // One game frame: the loading manager hands over what has loaded, then both sound managers poll.
    void GameFrame()
    {
        // Update comes first so that a bank delivered in this frame is seen by the Poll after it:
        // the start-up test expects IsInitialised after a single frame.
        tLoadingManager::Get()->Update();
        m_pSM->Poll();
        Frame();
    }
    // Walks the whole pool, so 0 means every entity is claimed and NUM_SOUND_ENTITIES means
    // nothing is held.
    static int32_t FreeEntities()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < tSoundManager::NUM_SOUND_ENTITIES; ++i)
            n += tSoundManager::GetEntity(i)->IsFree() ? 1 : 0;
        return n;
    }
    // Works only while the entity has a handle. Recycling sets the handle to null, so a test that
    // checks a voice afterwards takes this reference beforehand.
    tFakeVoice& VoiceOfEntity(tSoundEntity* pEntity) { return VoiceOf(pEntity->GetHandle()); }
    // The pointer arrives by value, so only this local copy is nulled; the caller's pointer keeps
    // its old value.
    static void SafeStop(tSoundEntity* pEntity) { tSoundEntity::SafeAutomatedStopAndNull(&pEntity, 0); }

    // A copy of tSoundManager::Get(), used by GameFrame. A test that destroys and creates the
    // manager again must refresh it, or it points at the deleted one.
    tSoundManager* m_pSM = nullptr;
};

TEST_F(SoundManagerTest, StartUpSetsTheInterfaceVolumesLoadsTheBankAndBecomesTheMenuSoundPlayer)
{
    // Channels 0 to 3 start at 0.7, the rest at 1.0. Checking the target as well as the current
    // volume shows that no ramp is under way after start-up.
    for (int32_t c = 0; c < tZQSnd::NUM_GLOBAL_VOLUMES; ++c)
    {
        SCOPED_TRACE(c);
        const float expected = c < 4 ? 0.7f : 1.0f;
        EXPECT_FLOAT_EQ(m_pSnd->GetGlobalVolume(c), expected);
        EXPECT_FLOAT_EQ(m_pSnd->GetGlobalVolumeTarget(c), expected);
    }
    EXPECT_EQ(m_pPlatform->Preallocations, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x132000}}));
    EXPECT_EQ(tMLScreen::GetPlaySoundCallback(), &tSoundManager::PlayMenuSound);

    // Create leaves a pending request; the bank's effects and the initialised state are checked
    // only after the frame that delivers it.
    ASSERT_NE(m_pSM->GetInterfaceBankRequest(), nullptr);
    GameFrame();
    EXPECT_TRUE(m_pSM->IsInitialised()) << "the bank arrived and the title music was asked for";
    EXPECT_NE(m_pSnd->FindEffect("UI_CLICK"), nullptr);

    // The menus' sounds now play through the pool.
    auto* pEntity = static_cast<tSoundEntity*>(tMLScreen::GetPlaySoundCallback()("UI_CLICK", false));
    ASSERT_NE(pEntity, nullptr);
    EXPECT_TRUE(pEntity->Started());
    EXPECT_FALSE(pEntity->GetFlagSet(tSoundEntity::SE_NO_AUTO_RESET)) << "the pool recycles menu sounds";

    m_Reports.clear();
    // A second Create must only report: the instance that is already there stays in use, with its
    // pool and its bank.
    tSoundManager::Create();
    EXPECT_TRUE(Reported("SOUND ERROR: Sound Manager Already Initialised! You cannot create another instance!"));
    EXPECT_EQ(tSoundManager::Get(), m_pSM);
}

TEST_F(SoundManagerTest, ABankThatCannotBeLoadedLeavesTheTitleMusicOffAndEverythingElseWorking)
{
    // The manager from SetUp has already requested the good bank. It goes first, with its cached
    // request, so that the new manager reads the bad file written next.
    Destroy();
    m_Root.Write("SOUND/UI_MUSIC.EID", "not a bank");
    // The same effects under another bank name: UI_CLICK can then be found although the interface
    // bank fails to load.
    LoadBank("SOUND/Other", kInterfaceBank);
    tSoundManager::Create();
    m_pSM = tSoundManager::Get();
    // One frame is enough to deliver a good bank, so three leave no doubt that the state stays
    // uninitialised.
    for (int i = 0; i < 3; ++i)
        GameFrame();
    EXPECT_FALSE(m_pSM->IsInitialised());
    EXPECT_NE(tSoundManager::PlaySound("UI_CLICK", false, false, 1.0f), nullptr);
}

TEST_F(SoundManagerTest, GetBeforeCreateIsReportedAndNull)
{
    Destroy();
    m_Reports.clear();
    EXPECT_EQ(tSoundManager::Get(), nullptr);
    EXPECT_TRUE(Reported("SOUND ERROR: Sound Manager not created yet."));
    tSoundManager::Create();
    m_pSM = tSoundManager::Get();
}

TEST_F(SoundManagerTest, The257thKeptSoundIsRefusedAndTheOthersPlayOn)
{
    GameFrame();
    // The third argument keeps the sound, which sets SE_NO_AUTO_RESET. With all 256 entities kept,
    // the pool has none to recycle for the next request.
    for (int32_t i = 0; i < tSoundManager::NUM_SOUND_ENTITIES; ++i)
        ASSERT_NE(tSoundManager::PlaySound("UI_CLICK", false, true, 1.0f), nullptr) << i;
    EXPECT_EQ(FreeEntities(), 0);
    m_Reports.clear();
    // Both ways of playing draw on the same pool, so a full pool gives the menus null too.
    EXPECT_EQ(tSoundManager::PlaySound("UI_CLICK", false, true, 1.0f), nullptr);
    EXPECT_TRUE(Reported("SOUND ERROR: Failed to claim sound entity!"));
    EXPECT_EQ(tSoundManager::PlayMenuSound("UI_CLICK", false), nullptr);

    // Kept sounds stay claimed however long they have finished, until their keeper gives them back.
    for (tFakeVoice& voice : m_pPlatform->MCS.Voices)
        voice.State = tZQSnd::FINISHED;
    GameFrame();
    EXPECT_EQ(FreeEntities(), 0);
    // Entity 17 stands for any one of the pool. Its voice has already finished, yet the entity
    // counts as free only after the next frame; a count of exactly 1 shows that the other 255 stay
    // claimed.
    tSoundEntity* pKept = tSoundManager::GetEntity(17);
    tSoundEntity::SafeAutomatedStopAndNull(&pKept, 0);
    EXPECT_EQ(pKept, nullptr);
    GameFrame();
    EXPECT_EQ(FreeEntities(), 1);
    EXPECT_TRUE(tSoundManager::GetEntity(17)->IsFree());
    EXPECT_NE(tSoundManager::PlaySound("UI_CLICK", false, true, 1.0f), nullptr);
}

TEST_F(SoundManagerTest, NamesOfUpTo63CharactersAreTakenOthersAreRefused)
{
    // The limit of 64 includes the terminating null: 63 characters need 64 and fit, 64 characters
    // need 65, the number in the report. Both strings must outlive the cases, which hold their
    // c_str pointers.
    const std::string name63(63, 'N'), name64 = name63 + "X";
    // Both names exist in the bank, so the longer one is refused for its length and not as a
    // missing effect.
    ASSERT_NE(LoadBank("SOUND/Names", "eid\neffect " + name63 + " type=MCS\neffect " + name64 + " type=MCS\n"), nullptr);
    struct tCase
    {
        const char* pName;
        bool bPlays;
        const char* pReport;
    } const cases[] = {
        {name63.c_str(), true, nullptr},
        {name64.c_str(), false, "SOUND ERROR: Effect Reference Name too long at 65, max is 64"},
        {"", false, "SOUND ERROR: Effect Reference Name is invalid!"},
        {nullptr, false, "SOUND ERROR: Effect Reference Name is invalid!"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pName != nullptr ? std::to_string(std::string(c.pName).size()) + " characters" : "null");
        m_Reports.clear();
        EXPECT_EQ(tSoundManager::PlaySound(c.pName, false, false, 1.0f) != nullptr, c.bPlays);
        if (c.pReport != nullptr)
        {
            EXPECT_TRUE(Reported(c.pReport)) << (m_Reports.empty() ? "no report" : m_Reports[0]);
        }
    }
}

TEST_F(SoundManagerTest, AMissingEffectIsSilenceReportedOnceByName)
{
    GameFrame();
    m_Reports.clear();
    // Two overloads and the menu call miss in each pass: nine misses over three passes for two
    // names, with a frame between passes to show that a reported name is remembered.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tSoundManager::PlaySound("NO_SUCH_SOUND", false, false, 1.0f), nullptr);
        EXPECT_EQ(tSoundManager::PlaySound("NO_SUCH_SOUND", nullptr, true, true, 3.0f, 1.0f), nullptr);
        EXPECT_EQ(tSoundManager::PlayMenuSound("ALSO_MISSING", true), nullptr);
        // A menu whose sound was missing holds null and may still ask to stop it, so the stopper
        // has to accept null.
        tSoundManager::StopMenuSound(nullptr, 10);
        GameFrame();
    }
    int reports = 0;
    for (const std::string& r : m_Reports)
        reports += r.find("No effect") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 2) << "one report for each name";
    EXPECT_TRUE(Reported("No effect \"NO_SUCH_SOUND\" is loaded"));
    EXPECT_TRUE(Reported("No effect \"ALSO_MISSING\" is loaded"));
    EXPECT_EQ(FreeEntities(), tSoundManager::NUM_SOUND_ENTITIES) << "no entity is held by a silent sound";
    EXPECT_TRUE(m_pPlatform->MCS.Voices.empty());
}

TEST_F(SoundManagerTest, ASoundWaitingForItsDataStartsOnThePollAfterItIsReadyButNotUnderTheHomeMenu)
{
    GameFrame();
    // Applies to voices made from here on: both sounds below begin without their data and can't
    // start when played.
    m_pPlatform->MCS.InitialState = tZQSnd::BUFFERING;
    tSoundEntity* pEarly = tSoundManager::PlaySound("UI_CLICK", false, true, 1.0f);
    tSoundEntity* pHome = tSoundManager::PlaySound("UI_LOOP", true, true, 1.0f);
    ASSERT_TRUE(pEarly != nullptr && pHome != nullptr);
    for (tSoundEntity* pEntity : {pEarly, pHome})
    {
        EXPECT_FALSE(pEntity->Started());
        EXPECT_TRUE(pEntity->GetFlagSet(tSoundEntity::SE_AUTOSTART_WHEN_READY));
    }
    GameFrame();
    EXPECT_FALSE(pEarly->Started()) << "still buffering";
    EXPECT_EQ(VoiceOfEntity(pEarly).Starts, 0);

    // Setting the fake voice's state plays the part of arriving data; the start itself must come
    // from the next poll, and only once.
    VoiceOfEntity(pEarly).State = tZQSnd::READY;
    GameFrame();
    EXPECT_TRUE(pEarly->Started());
    EXPECT_EQ(VoiceOfEntity(pEarly).Starts, 1);

    // Under the HOME menu a sound whose data arrives waits until the menu closes.
    m_pSM->SetIsInHomeScreen(true);
    VoiceOfEntity(pHome).State = tZQSnd::READY;
    // Outside the HOME menu the first of these frames would start the sound, as it did for pEarly.
    for (int i = 0; i < 3; ++i)
        GameFrame();
    EXPECT_FALSE(pHome->Started());
    m_pSM->SetIsInHomeScreen(false);
    GameFrame();
    EXPECT_TRUE(pHome->Started());
    EXPECT_TRUE(static_cast<tZQSnd_IHandle*>(pHome->GetHandle())->GetRepeat()) << "the loop flag reached the handle";

    tSoundEntity::SafeAutomatedStopAndNull(&pEarly, 0);
    tSoundEntity::SafeAutomatedStopAndNull(&pHome, 0);

    // A claim that blocks returns once the sound is ready; nothing to wait for is refused.
    m_pPlatform->MCS.InitialState = tZQSnd::READY;
    // New voices are ready from the outset again, so this claim has nothing to wait for.
    tSoundEntity* pBlocked = tSoundManager::PreCacheSound("UI_CLICK", false, true, 1.0f);
    ASSERT_NE(pBlocked, nullptr);
    EXPECT_TRUE(pBlocked->GetIsReady());
    EXPECT_FALSE(pBlocked->Started()) << "claimed, not started";
    EXPECT_TRUE(tSoundManager::BlockUntilPrecacheComplete(pBlocked));
    EXPECT_FALSE(tSoundManager::BlockUntilPrecacheComplete(nullptr));
}

TEST_F(SoundManagerTest, ThePoolRecyclesEndedSoundsAndKeepsKeptOnesUntilTheyAreGivenBack)
{
    GameFrame();
    tSoundEntity* pShort = tSoundManager::PlaySound("UI_CLICK", false, false, 1.0f);
    tSoundEntity* pKept = tSoundManager::PlaySound("UI_BACK1", false, true, 1.0f);
    ASSERT_TRUE(pShort != nullptr && pKept != nullptr);
    // Taken now because the short sound's entity has no handle once it is recycled, while its
    // voice can still be checked for the release.
    tFakeVoice& shortVoice = VoiceOfEntity(pShort);
    tFakeVoice& keptVoice = VoiceOfEntity(pKept);
    GameFrame();
    EXPECT_FALSE(pShort->IsFree()) << "still playing";
    shortVoice.State = tZQSnd::FINISHED;
    keptVoice.State = tZQSnd::FINISHED;
    GameFrame();
    EXPECT_TRUE(pShort->IsFree());
    EXPECT_EQ(pShort->GetHandle(), nullptr);
    EXPECT_EQ(shortVoice.Releases, 1) << "the handle went back to the engine";
    EXPECT_FALSE(pKept->IsFree());
    EXPECT_TRUE(pKept->GetFinished(false));

    // Given back with a fade: the volume ramps to 0 and the sound stops at its end; the pool takes it once ended.
    tSoundEntity* pFading = tSoundManager::PlaySound("UI_BACK2", false, true, 1.0f);
    ASSERT_NE(pFading, nullptr);
    auto* pHandle = static_cast<tZQSnd_IHandle*>(pFading->GetHandle());
    // A second pointer to the same entity: the call nulls the keeper's pointer, and pFading
    // remains for looking at the fade.
    tSoundEntity* pKeeper = pFading;
    tSoundEntity::SafeAutomatedStopAndNull(&pKeeper, 250);
    EXPECT_EQ(pKeeper, nullptr);
    // The fade is two queued points on the handle: VOL going to 0 over 250, then STOP.
    ASSERT_NE(pHandle->GetFirstValuePoint(), nullptr);
    EXPECT_STREQ(pHandle->GetFirstValuePoint()->cVariable, "VOL");
    EXPECT_EQ(pHandle->GetFirstValuePoint()->fPointValue, 0.0f);
    EXPECT_EQ(pHandle->GetFirstValuePoint()->uLifeSpan, 250u);
    ASSERT_NE(pHandle->GetFirstKeyPoint(), nullptr);
    EXPECT_STREQ(pHandle->GetFirstKeyPoint()->cVariable, "STOP");
    // The keep flag is dropped at once, while the fade still has to run; from then on the pool may
    // take the entity as soon as the sound ends.
    EXPECT_FALSE(pFading->GetFlagSet(tSoundEntity::SE_NO_AUTO_RESET));
    SafeStop(pKept);
}

TEST_F(SoundManagerTest, TheMenuStopperFadesOrStopsAtOnce)
{
    GameFrame();
    auto* pFaded = static_cast<tSoundEntity*>(tSoundManager::PlayMenuSound("UI_LOOP", true));
    auto* pCut = static_cast<tSoundEntity*>(tSoundManager::PlayMenuSound("UI_CLICK", true));
    ASSERT_TRUE(pFaded != nullptr && pCut != nullptr);
    // Taken before the stop, as the entity may lose its handle afterwards.
    tFakeVoice& cutVoice = VoiceOfEntity(pCut);
    tSoundManager::StopMenuSound(pFaded, 10);
    tSoundManager::StopMenuSound(pCut, 0);
    EXPECT_NE(static_cast<tZQSnd_IHandle*>(pFaded->GetHandle())->GetFirstKeyPoint(), nullptr);
    EXPECT_EQ(VoiceOfEntity(pFaded).Stops, 0) << "it stops at the end of its fade";
    EXPECT_EQ(cutVoice.Stops, 1);
    GameFrame();
    EXPECT_TRUE(pCut->IsFree()) << "a stopped menu sound goes back to the pool";
}

TEST_F(SoundManagerTest, OnlyAPitchShiftAbove0IsApplied)
{
    GameFrame();
    const struct
    {
        float fShift;
        int sent;
    } cases[] = {{2.0f, 1}, {0.0f, 0}, {-2.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fShift);
        const zqvector position(1.0f, 2.0f, 3.0f);
        tSoundEntity* pEntity = tSoundManager::PlaySound("UI_CLICK", &position, false, false, c.fShift, 1.0f);
        ASSERT_NE(pEntity, nullptr);
        auto* pHandle = static_cast<tZQSnd_IHandle*>(pEntity->GetHandle());
        // Starts at a value no case expects, so an attribute that was never written can't pass for
        // 0.
        float pitch = -1.0f;
        EXPECT_TRUE(pHandle->GetAttribute("PITCH", &pitch));
        EXPECT_EQ(pitch, c.sent ? c.fShift : 0.0f);
        EXPECT_TRUE(pHandle->Get3DFlag()) << "placed at its position";
    }
}

// Runs without the fixture: the mix-level lookup needs neither an engine nor a created sound
// manager.
TEST(SoundMixLevels, WithoutATableEveryNamedSoundPlaysAtItsOwnVolume)
{
    tSoundMixLevels levels;
    EXPECT_EQ(levels.GetMixLevel(nullptr), 0.0f);
    EXPECT_EQ(levels.GetMixLevel(""), 0.0f);
    EXPECT_EQ(levels.GetMixLevel("crowd_e1v1"), 1.0f);
    EXPECT_EQ(tSoundManager::LookUpMixLevel("UI_CLICK"), 1.0f);
    const struct
    {
        const char* pElement;
        const char* pName;
        bool bMatch;
    } cases[] = {
        {"crowd_e#", "crowd_e3v2", true},   // over the shorter length, the '#' not counted
        {"crowd_e3v2", "crowd_e3v2", true},
        {"crowd_e3v2", "crowd_e3", true},   // the name is the shorter
        {"UI_BACK#", "UI_BACK#", true},     // a family name
        {"crowd_e#", "crowd_end1", true},
        {"crowd_f#", "crowd_e3v2", false},
        {"UI_BACK", "UI_FORWARD", false},
    };
    // The comparison covers the shorter length, less a closing '#'. For "crowd_e#" and
    // "crowd_e3v2" that is the 7 characters "crowd_e", so they match; "crowd_f#" differs at the
    // seventh. A family name therefore also takes in "crowd_end1".
    for (const auto& c : cases)
        EXPECT_EQ(tSoundMixLevels::NamesMatch(c.pElement, c.pName), c.bMatch) << c.pElement << " / " << c.pName;
}

TEST_F(SoundManagerTest, TheHomeMenuRampsTheInterfaceChannelsToSilenceAndBackToFullLevel)
{
    m_pSM->SetIsInHomeScreen(true);
    EXPECT_TRUE(m_pSM->GetIsInHomeScreenSet());
    for (int32_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ(m_pSnd->GetGlobalVolumeTarget(c), 0.0f);
        EXPECT_FLOAT_EQ(m_pSnd->GetGlobalVolume(c), 0.7f) << "the volume ramps, it does not jump";
    }
    EXPECT_EQ(m_pSnd->GetGlobalVolumeTarget(4), 1.0f) << "other channels are left alone";
    // The limit of 200 frames ends the loop if the ramp stalls; the checks after it then fail
    // instead of the test hanging.
    int frames = 0;
    while (m_pSnd->GetGlobalVolume(0) > 0.0f && frames < 200)
    {
        GameFrame();
        ++frames;
    }
    EXPECT_EQ(m_pSnd->GetGlobalVolume(3), 0.0f);
    // From 0.7 at 0.01 a frame takes about 70 frames; 69 leaves room for rounding in the repeated
    // subtraction.
    EXPECT_GE(frames, 69) << "0.01 a frame";

    // Closing the menu aims at 1.0, not at the 0.7 set at start-up, so these channels end up
    // louder than before it was opened.
    m_pSM->SetIsInHomeScreen(false);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(m_pSnd->GetGlobalVolumeTarget(c), 1.0f);
    for (frames = 0; m_pSnd->GetGlobalVolume(0) < 1.0f && frames < 200; ++frames)
        GameFrame();
    // An exact comparison: the ramp has to land on 1.0 itself, on all four channels, though the
    // loop watched only channel 0.
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(m_pSnd->GetGlobalVolume(c), 1.0f);
}
} // namespace
