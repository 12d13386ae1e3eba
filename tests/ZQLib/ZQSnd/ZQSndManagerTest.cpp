// The sound manager: its handle pool, Claim and Play, the global channels and their ramp, bank loading and
// unloading with the modules, listeners, what it passes to the platform, its debug list, the silent fallback when
// no platform can be made, and banks loaded on another thread while the main thread polls.
#include "SndTestSupport.h"

#include "ZQCallback/ZQCallback.h"
#include "ZQMatrix/ZQMatrix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace SndTest;

namespace
{
// The ID under which a voice receives the total volume; the ramp test counts how often it arrives.
constexpr int32_t kManagerVOL = ZQSnd_FourCC("VOL");

// CHIME has a VOL of 0.5, so a product with the claimed volume shows. ON3 listens to channel 3
// while the others keep their type's channel. MUSIC is the one OGG effect, which brings the second
// module into the tests.
const char* const kManagerBank = R"(
eid
effect TONE type=MCS
effect CHIME type=MCS
var VOL float=0.5
effect ON3 type=MCS
var VOLCHAN float=3
effect MUSIC type=OGG
)";
} // namespace

// Each test starts with a running manager and one loaded bank, whose pointer is kept so that the
// tests can unload it or check that it is the only one left in the list.
class ZQSndManagerTest : public tSoundTest
{
  protected:
    void SetUp() override
    {
        tSoundTest::SetUp();
        StartUp();
        m_pBank = LoadBank("Sound/Manager", kManagerBank);
        ASSERT_NE(m_pBank, nullptr);
    }
    // The cast gives access to the implementation's members and keeps a null result null, which
    // several tests here expect.
    tZQSnd_IHandle* Claim(const char* name, float volume = 1.0f, uint32_t flags = 0)
    {
        return static_cast<tZQSnd_IHandle*>(m_pSnd->Claim(name, volume, flags));
    }
    // NAN equals nothing, so a lookup that fails without writing a value also fails the comparison
    // made by the caller.
    float Requested(tZQSnd_Handle* handle, const char* name)
    {
        float value = NAN;
        EXPECT_TRUE(handle->GetAttribute(name, &value)) << name;
        return value;
    }

    tZQSnd_Block* m_pBank = nullptr;
};

// The search begins at the last slot, wraps to 0 and then goes upwards, each time from where the
// last one ended.
TEST_F(ZQSndManagerTest, TheFirstHandleIsTheLastOfThePoolThenTheFirst)
{
    const int32_t expected[] = {255, 0, 1, 2};
    for (int32_t index : expected)
        EXPECT_EQ(m_pSnd->GetHandleIndex(Claim("TONE")), index);
    // A handle given back is found again when the search comes round to it.
    tZQSnd_Handle* first = m_pSnd->GetHandle(0);
    first->Release();
    // Slot 0 is free again, yet 3 comes next: the search does not go back to the lowest free slot.
    // Slot 0 has its turn after the wrap.
    EXPECT_EQ(m_pSnd->GetHandleIndex(Claim("TONE")), 3);
}

// When all handles are in use, Claim and Play return null and take nothing away from a sound that
// is playing, so callers must cope with a null.
TEST_F(ZQSndManagerTest, AFullPoolGivesNoHandleAndCutsNothing)
{
    for (int32_t i = 0; i < tZQSndI::NUM_HANDLES; ++i)
        ASSERT_NE(Claim("TONE", 1.0f, tZQSnd::FLAG_AUTOSTART), nullptr) << i;
    EXPECT_EQ(m_pSnd->FindFreeHandle(), nullptr);
    EXPECT_EQ(m_pSnd->Claim("TONE", 1.0f, 0), nullptr);
    EXPECT_EQ(m_pSnd->Play("CHIME", 1.0f, 0), nullptr);
    for (const tFakeVoice& voice : m_pPlatform->MCS.Voices)
    {
        EXPECT_EQ(voice.Stops, 0);
        EXPECT_EQ(voice.Releases, 0);
        EXPECT_EQ(voice.State, tZQSnd::PLAYING);
    }
    // Only slot 77 is free now, so the search has to pass over all the used ones to find it.
    m_pSnd->GetHandle(77)->Release();
    EXPECT_EQ(m_pSnd->GetHandleIndex(Claim("TONE")), 77);
}

// The pool has plenty of free handles here; it is the module that has no second voice. Both this
// and an unknown effect name end in a null handle.
TEST_F(ZQSndManagerTest, WithoutAVoiceThereIsNoHandle)
{
    m_pPlatform->MCS.VoiceLimit = 1;
    ASSERT_NE(Claim("TONE"), nullptr);
    m_Reports.clear();
    EXPECT_EQ(m_pSnd->Claim("TONE", 1.0f, 0), nullptr);
    EXPECT_TRUE(Reported("Failed to claim sound ModHandle"));
    EXPECT_EQ(m_pSnd->Play("CHIME", 1.0f, 0), nullptr);
    EXPECT_EQ(m_pSnd->Claim("NOSUCH", 1.0f, 0), nullptr);
    EXPECT_EQ(m_pSnd->Play("NOSUCH", 1.0f, 0), nullptr);
}

// Play keeps one handle per effect and uses it again, with a new voice each time. Claim takes
// another handle at each call and leaves that one alone.
TEST_F(ZQSndManagerTest, PlaySoundsAnEffectOnceAtATimeAndClaimGivesIndependentHandles)
{
    tZQSnd_Handle* played = m_pSnd->Play("CHIME", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(played, nullptr);
    // Kept as a pointer to the voice, since the handle is bound to another one after the second
    // Play.
    tFakeVoice* first = &VoiceOf(played);
    EXPECT_EQ(first->Starts, 1);
    EXPECT_EQ(m_pSnd->Play("CHIME", 1.0f, tZQSnd::FLAG_AUTOSTART), played) << "restarted on the same handle";
    EXPECT_EQ(first->Releases, 1);
    EXPECT_EQ(VoiceOf(played).Starts, 1);
    // Stop by name acts on the effect's play handle and returns it; an effect that was never
    // played has none, so the answer is null.
    EXPECT_EQ(m_pSnd->Stop("CHIME", 0), played);
    EXPECT_EQ(VoiceOf(played).Stops, 1);
    EXPECT_EQ(m_pSnd->Stop("TONE", 0), nullptr) << "TONE has no play handle";

    tZQSnd_Handle* a = Claim("CHIME");
    tZQSnd_Handle* b = Claim("CHIME");
    EXPECT_TRUE(a && b && a != b && a != played && b != played);
    EXPECT_STREQ(m_pSnd->GetEffectIDFromHandle(a), "CHIME");
    EXPECT_EQ(m_pSnd->GetEffectIDFromHandle(nullptr), nullptr);
}

TEST_F(ZQSndManagerTest, ClaimClampsTheVolumeAndPlayDoesNot)
{
    tZQSnd_Handle* claimed = Claim("CHIME", 1.5f);
    ASSERT_NE(claimed, nullptr);
    EXPECT_TRUE(Reported("Invalid volume level (1.500) (should be between 0.0f and 1.0f)"));
    EXPECT_EQ(Requested(claimed, "VOL"), 0.5f) << "1.0 x VOL";
    EXPECT_EQ(Requested(Claim("CHIME", -2.0f), "VOL"), 0.0f);
    // The two claims above have left range reports, which would make the last check fail if they
    // stayed.
    m_Reports.clear();
    tZQSnd_Handle* played = m_pSnd->Play("CHIME", 1.5f, 0);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(Requested(played, "VOL"), 0.75f) << "1.5 x VOL";
    EXPECT_FALSE(Reported("Invalid volume level"));
}

// A known name selects the handles of that effect. A null name and one that finds no effect both
// select all of them, so a misspelt name pauses or stops everything.
TEST_F(ZQSndManagerTest, PauseAllAndStopAllSelectByEffect)
{
    tZQSnd_Handle* tone = Claim("TONE", 1.0f, tZQSnd::FLAG_AUTOSTART);
    tZQSnd_Handle* chime = Claim("CHIME", 1.0f, tZQSnd::FLAG_AUTOSTART);
    tZQSnd_Handle* music = Claim("MUSIC", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_TRUE(tone && chime && music);
    m_pSnd->PauseAll("CHIME", true);
    EXPECT_TRUE(VoiceOf(chime).GetPaused());
    EXPECT_FALSE(VoiceOf(tone).GetPaused());
    m_pSnd->PauseAll("NOT AN EFFECT", true);
    EXPECT_TRUE(VoiceOf(tone).GetPaused() && VoiceOf(music).GetPaused()) << "a name that finds nothing: all";
    m_pSnd->PauseAll(nullptr, false);
    EXPECT_FALSE(VoiceOf(tone).GetPaused() || VoiceOf(chime).GetPaused() || VoiceOf(music).GetPaused());

    // Taken as a base because loading may have collected already. The MCS count serves for OGG
    // too, so the test relies on both modules having been collected equally often up to here.
    const int collected = m_pPlatform->MCS.Collections;
    m_pSnd->StopAll("MUSIC", 0);
    EXPECT_EQ(VoiceOf(music).Stops, 1);
    EXPECT_EQ(VoiceOf(tone).Stops, 0);
    EXPECT_EQ(m_pPlatform->MCS.Collections, collected) << "one effect stopped: no collection";
    // Stopping everything also runs one collection in each module, which stopping a single effect
    // does not.
    m_pSnd->StopAll(nullptr, 0);
    EXPECT_EQ(VoiceOf(tone).Stops, 1);
    EXPECT_EQ(VoiceOf(chime).Stops, 1);
    EXPECT_EQ(m_pPlatform->MCS.Collections, collected + 1);
    EXPECT_EQ(m_pPlatform->OGG.Collections, collected + 1);
    // With a fade time nothing stops in the call: the handle gets a key point that stops it when
    // the time has passed.
    m_pSnd->StopAll(nullptr, 200);
    EXPECT_NE(static_cast<tZQSnd_IHandle*>(tone)->GetFirstKeyPoint(), nullptr) << "a fade stops later";
}

TEST_F(ZQSndManagerTest, AnAutomatedChannelRampsInAHundredPollsAndItsHandlesFollowEachFrame)
{
    tZQSnd_Handle* on3 = Claim("ON3");
    tZQSnd_Handle* on0 = Claim("TONE");
    ASSERT_TRUE(on3 && on0);
    EXPECT_EQ(m_pSnd->SetGlobalVolume_Automated(3, 0.0f), tZQSnd::ERR_OK);
    EXPECT_EQ(m_pSnd->GetGlobalVolume(3), 1.0f) << "only the target moves";
    // Claiming has already sent a volume, so the checks below use the difference from these
    // counts.
    const int sentBefore3 = VoiceOf(on3).Count(kManagerVOL), sentBefore0 = VoiceOf(on0).Count(kManagerVOL);
    int polls = 0;
    float previous = m_pSnd->GetGlobalVolume(3);
    // The comparison with 0 works because the ramp lands exactly on its target. The bound of 1000
    // ends the loop if it never does.
    while (m_pSnd->GetGlobalVolume(3) != 0.0f && polls < 1000)
    {
        Frame();
        ++polls;
        EXPECT_LT(m_pSnd->GetGlobalVolume(3), previous);
        // The small extra over 0.01 leaves room for rounding in the repeated subtraction.
        EXPECT_LE(previous - m_pSnd->GetGlobalVolume(3), 0.01002f) << "a step of 0.01";
        previous = m_pSnd->GetGlobalVolume(3);
        EXPECT_EQ(VoiceOf(on3).Last(kManagerVOL), previous) << "poll " << polls;
    }
    EXPECT_EQ(polls, 100);
    EXPECT_EQ(VoiceOf(on3).Count(kManagerVOL) - sentBefore3, 100) << "a new volume every frame of the ramp";
    // TONE is not on channel 3, so its voice must get no new volume during the ramp.
    EXPECT_EQ(VoiceOf(on0).Count(kManagerVOL) - sentBefore0, 0);
    Frame();
    // Once the target is reached the channel no longer marks its handles, and nothing more is
    // sent.
    EXPECT_EQ(VoiceOf(on3).Count(kManagerVOL) - sentBefore3, 100) << "at rest";
    // And back up to full.
    m_pSnd->SetGlobalVolume_Automated(3, 1.0f);
    for (polls = 0; m_pSnd->GetGlobalVolume(3) != 1.0f && polls < 1000; ++polls)
        Frame();
    EXPECT_EQ(polls, 100);
    EXPECT_EQ(VoiceOf(on3).Last(kManagerVOL), 1.0f);
}

// SetGlobalVolume sets live volume and target together, _Automated the target alone and
// _UpdateAuto the live volume alone. Poll closes any gap between the two, so setting just one of
// them starts a movement.
TEST_F(ZQSndManagerTest, GlobalVolumesAreSetLiveTargetedOrBoth)
{
    tZQSnd_Handle* on3 = Claim("ON3");
    ASSERT_NE(on3, nullptr);
    EXPECT_EQ(m_pSnd->SetGlobalVolume(-1, 0.5f), tZQSnd::ERR_OK);
    for (int32_t c = 0; c < 16; ++c)
    {
        EXPECT_EQ(m_pSnd->GetGlobalVolume(c), 0.5f);
        EXPECT_EQ(m_pSnd->GetGlobalVolumeTarget(c), 0.5f);
    }
    // Changing a channel marks the handles that play on it; without the mark the next pass would
    // not work out their total again.
    EXPECT_TRUE(static_cast<tZQSnd_IHandle*>(on3)->GetVarsChanged());
    Frame();
    EXPECT_EQ(VoiceOf(on3).Last(kManagerVOL), 0.5f);

    // For the three setters -2 is already an error: of the negative numbers tried here only -1
    // stands for all channels. The getter answers 0 for a channel it does not have.
    for (int32_t channel : {-2, 16, 99})
    {
        EXPECT_EQ(m_pSnd->SetGlobalVolume(channel, 0.1f), tZQSnd::ERR_VALUEOUTOFRANGE) << channel;
        EXPECT_EQ(m_pSnd->SetGlobalVolume_Automated(channel, 0.1f), tZQSnd::ERR_VALUEOUTOFRANGE) << channel;
        EXPECT_EQ(m_pSnd->SetGlobalVolume_UpdateAuto(channel, 0.1f), tZQSnd::ERR_VALUEOUTOFRANGE) << channel;
        EXPECT_EQ(m_pSnd->GetGlobalVolume(channel), 0.0f);
    }
    for (int32_t c = 0; c < 16; ++c)
        EXPECT_EQ(m_pSnd->GetGlobalVolume(c), 0.5f) << "nothing changed";

    // The live volume alone: Poll brings it back to the target.
    EXPECT_EQ(m_pSnd->SetGlobalVolume_UpdateAuto(3, 0.53f), tZQSnd::ERR_OK);
    // The target is still 0.5 while the live volume is 0.53, so Poll steps down: 0.52, 0.51, 0.50.
    // The test runs four frames, one more than the steps need, in case rounding leaves the third
    // just short.
    EXPECT_EQ(m_pSnd->GetGlobalVolumeTarget(3), 0.5f);
    Frame();
    EXPECT_FLOAT_EQ(m_pSnd->GetGlobalVolume(3), 0.52f);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(m_pSnd->GetGlobalVolume(3), 0.5f) << "within a step it lands on the target";
}

// Loading is all or nothing. FIRST was loaded before SECOND failed, so it has to be released
// again. THIRD does not appear among the released effects, and the bank never enters the manager's
// list.
TEST_F(ZQSndManagerTest, ABankWhoseEffectFailsToLoadIsAbandonedWhole)
{
    m_pPlatform->MCS.FailLoadOf = {"SECOND"};
    const int liveBefore = m_pPlatform->MCS.LiveEffects;
    EXPECT_EQ(LoadBank("Sound/Fails", "eid\neffect FIRST type=MCS\neffect SECOND type=MCS\neffect THIRD type=MCS\n"),
              nullptr);
    EXPECT_TRUE(Reported("Effect SECOND of Sound/Fails.EID could not be loaded"));
    EXPECT_EQ(m_pSnd->GetFirstBlock(), m_pBank) << "nothing registered";
    EXPECT_EQ(m_pSnd->FindEffect("FIRST"), nullptr);
    EXPECT_EQ(m_pPlatform->MCS.ReleasedEffects, std::vector<std::string>{"FIRST"}) << "what it had loaded is released";
    EXPECT_EQ(m_pPlatform->MCS.LiveEffects, liveBefore);
    // The loading progress is no longer forwarded.
    const tZQSnd_Progress before = m_pSnd->m_Progress;
    // Stands in for a file read after the failed load. If the loader's callback were still
    // registered, the percentage would change to 77.
    g_ZQCB_FileReadProgress.CallFns(reinterpret_cast<void*>(static_cast<intptr_t>(77)));
    EXPECT_EQ(m_pSnd->m_Progress.m_PercentOfFile, before.m_PercentOfFile);
}

namespace
{
std::vector<tZQSnd_Progress> g_Reported;
// Copies the progress while the callback runs, because the argument is only a pointer and the
// values at each single report are what the test compares.
long RecordProgress(void* data, void*)
{
    g_Reported.push_back(*static_cast<tZQSnd_Progress*>(data));
    return 0;
}
} // namespace

// The total is the sum of the modules' estimates: 3 for A, 1 for B, nothing for C, whose type has
// no module, and 3 for D, so 7. The index grows by an effect's estimate once that effect is done.
TEST_F(ZQSndManagerTest, LoadingReportsItsProgress)
{
    m_pPlatform->MCS.Estimate = 3;
    m_pPlatform->OGG.OnLoad = [](tZQSnd_Effect*)
    { g_ZQCB_FileReadProgress.CallFns(reinterpret_cast<void*>(static_cast<intptr_t>(40))); };
    g_Reported.clear();
    // The callback list is global, so the recorder is removed right after the load; otherwise
    // later loads would be recorded as well.
    g_ZQCB_SoundLoadingProgress.AddFn(RecordProgress, nullptr);
    const int endsBefore = m_pPlatform->MCS.EndEstimates + m_pPlatform->OGG.EndEstimates;
    tZQSnd_Block* bank =
        LoadBank("Sound/Progress", "eid\neffect A type=MCS\neffect B type=OGG\neffect C type=XYZ\neffect D type=MCS\n");
    g_ZQCB_SoundLoadingProgress.RemoveFn(RecordProgress, nullptr);
    ASSERT_NE(bank, nullptr);
    // A, B and D end their estimates with their own module. C has no module that could do it.
    EXPECT_EQ(m_pPlatform->MCS.EndEstimates + m_pPlatform->OGG.EndEstimates - endsBefore, 3)
        << "once per typed effect, by its module";
    EXPECT_EQ(m_pSnd->m_Progress.m_NumFiles, 3 + 1 + 3);
    EXPECT_EQ(m_pSnd->m_Progress.m_FileIndex, 7);
    EXPECT_EQ(m_pSnd->m_Progress.m_PercentOfFile, 40);
    // The file read's report, then one after every effect, typed or not.
    const int32_t fileIndex[] = {3, 3, 4, 4, 7};
    ASSERT_EQ(g_Reported.size(), 5u);
    // In order: A done at 3, the file read inside B still at 3, B done at 4, C done without adding
    // anything, D done at 7.
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(g_Reported[i].m_FileIndex, fileIndex[i]) << i;
        EXPECT_EQ(g_Reported[i].m_NumFiles, 7);
    }
    EXPECT_EQ(g_Reported[1].m_PercentOfFile, 40);
    EXPECT_EQ(m_pPlatform->MCS.Collections, m_pPlatform->OGG.Collections);
}

// Registering a second module with a known ID changes nothing: lookup still finds the first, and
// the second is not polled. OGG being polled before MCS shows that the latest registered comes
// first.
TEST_F(ZQSndManagerTest, ModulesRegisterOnceAndArePolledNewestFirst)
{
    tFakeModule again(ZQSnd_FourCC("MCS"));
    m_pSnd->RegisterModule(&again);
    EXPECT_EQ(m_pSnd->FindModule(ZQSnd_FourCC("MCS")), &m_pPlatform->MCS) << "the same ID is registered once";
    EXPECT_EQ(m_pSnd->FindModule(ZQSnd_FourCC("XYZ")), nullptr);
    std::vector<int32_t> order;
    m_pPlatform->MCS.PollLog = &order;
    m_pPlatform->OGG.PollLog = &order;
    Frame();
    EXPECT_EQ(order, (std::vector<int32_t>{ZQSnd_FourCC("OGG"), ZQSnd_FourCC("MCS")}));
    EXPECT_EQ(again.Polls, 0);
}

TEST_F(ZQSndManagerTest, UnloadingABankReleasesItsSoundsAndLeavesNoHandleOnIt)
{
    // A second bank that must come through the unload untouched, with its playing sound and as the
    // only entry in the list.
    tZQSnd_Block* other = LoadBank("Sound/Other", "eid\neffect KEEP type=MCS\n");
    ASSERT_NE(other, nullptr);
    tZQSnd_Handle* played = m_pSnd->Play("TONE", 1.0f, tZQSnd::FLAG_AUTOSTART);
    tZQSnd_Handle* claimed = Claim("MUSIC", 1.0f, tZQSnd::FLAG_AUTOSTART);
    tZQSnd_Handle* kept = Claim("KEEP", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_TRUE(played && claimed && kept);
    // The voices are looked up before the unload, since their handles are no longer bound to them
    // afterwards.
    tFakeVoice& playedVoice = VoiceOf(played);
    tFakeVoice& claimedVoice = VoiceOf(claimed);
    const int collections = m_pPlatform->MCS.Collections;
    Unload(m_pBank);
    EXPECT_EQ(playedVoice.Releases, 1);
    EXPECT_EQ(claimedVoice.Releases, 1);
    EXPECT_EQ(VoiceOf(kept).Releases, 0);
    // Each effect goes back to the module that loaded it, in the order of the bank.
    EXPECT_EQ(m_pPlatform->MCS.ReleasedEffects, (std::vector<std::string>{"TONE", "CHIME", "ON3"}));
    EXPECT_EQ(m_pPlatform->OGG.ReleasedEffects, std::vector<std::string>{"MUSIC"});
    EXPECT_EQ(m_pPlatform->MCS.Collections, collections + 1);
    EXPECT_EQ(m_pSnd->GetFirstBlock(), other);
    EXPECT_EQ(other->GetNext(), nullptr);
    EXPECT_EQ(m_pSnd->FindEffect("TONE"), nullptr);
    // Nothing is left pointing into the bank that went.
    EXPECT_EQ(m_pSnd->GetEffectIDFromHandle(played), nullptr);
    // The handle no longer knows an effect, so there is nothing to start again and the answer is
    // null.
    EXPECT_EQ(m_pSnd->ReuseHandle(played, 0), nullptr);
    // These calls go through the handles and effects that are left. A pointer into the deleted
    // bank would be followed here.
    m_pSnd->ReleaseTempHandles();
    m_pSnd->PauseAll(nullptr, true);
    Frame();
    EXPECT_STREQ(m_pSnd->GetEffectIDFromHandle(kept), "KEEP");
}

// Only the handles that Play keeps for its effects count as temporary; a claimed handle stays with
// its owner until that owner releases it.
TEST_F(ZQSndManagerTest, TempHandlesAreThoseOfPlay)
{
    tZQSnd_Handle* played = m_pSnd->Play("TONE", 1.0f, 0);
    tZQSnd_Handle* claimed = Claim("TONE");
    ASSERT_TRUE(played && claimed);
    m_pSnd->ReleaseTempHandles();
    EXPECT_FALSE(static_cast<tZQSnd_IHandle*>(played)->IsUsed());
    EXPECT_TRUE(static_cast<tZQSnd_IHandle*>(claimed)->IsUsed());
    // The effect must have forgotten its released handle, or this Play would start from one that
    // is no longer in use.
    tZQSnd_Handle* again = m_pSnd->Play("TONE", 1.0f, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(VoiceOf(again).Releases, 0) << "a fresh play handle, not a released one reused";
}

// The handle's requested VOL is taken as the new volume and multiplied by the effect's VOL once
// more: 0.8 x 0.5 = 0.4 after the claim, then 0.4 x 0.5 = 0.2 after the reuse. Reusing a handle
// again and again therefore makes such an effect quieter each time.
TEST_F(ZQSndManagerTest, ReusingAHandleStartsItAgainAtItsVolume)
{
    tZQSnd_Handle* handle = Claim("CHIME", 0.8f);
    ASSERT_NE(handle, nullptr);
    tFakeVoice* before = &VoiceOf(handle);
    EXPECT_EQ(m_pSnd->ReuseHandle(handle, tZQSnd::FLAG_AUTOSTART | tZQSnd::FLAG_REPEAT), handle);
    EXPECT_EQ(before->Releases, 1);
    EXPECT_NE(&VoiceOf(handle), before);
    EXPECT_EQ(VoiceOf(handle).Starts, 1);
    EXPECT_TRUE(handle->GetRepeat());
    EXPECT_FLOAT_EQ(Requested(handle, "VOL"), 0.5f * 0.4f) << "the requested VOL becomes the volume";
    EXPECT_EQ(m_pSnd->ReuseHandle(nullptr, 0), nullptr);
    // A handle outside the manager's pool is refused with null, just like a null pointer.
    tZQSnd_IHandle stranger;
    EXPECT_EQ(m_pSnd->ReuseHandle(&stranger, 0), nullptr) << "not one of the pool";
}

TEST_F(ZQSndManagerTest, ListenersTakeTheirMatrixAndItsInverse)
{
    msmatrix moved;
    ZQMatrix_CreateIT(&moved, 1.0f, 2.0f, 3.0f);
    // For the matrix -1 means all listeners. The inverse is worked out in the same call, so a
    // translation of 3 in Z appears as -3 there.
    m_pSnd->SetListener(-1, &moved);
    for (const tZQSnd_Listener& listener : tZQSndI::m_Listeners)
    {
        EXPECT_EQ(listener.m_Active, 1);
        EXPECT_EQ(listener.m_Matrix.gc.X, 1.0f);
        EXPECT_EQ(listener.m_WorldToListener.gc.Z, -3.0f);
    }
    // A null matrix switches a listener off. The same call with 7 finds no listener and must leave
    // the others active.
    m_pSnd->SetListener(2, nullptr);
    EXPECT_EQ(tZQSndI::m_Listeners[2].m_Active, 0);
    m_pSnd->SetListener(7, nullptr);
    const zqvector velocity(4.0f, 5.0f, 6.0f);
    m_pSnd->SetListenerVelocity(3, &velocity);
    m_pSnd->SetListenerVelocity(4, &velocity);
    // For velocities -1 does not mean all: the call is ignored like the one for 4, and listener 0
    // keeps its 0.
    m_pSnd->SetListenerVelocity(-1, &velocity);
    EXPECT_EQ(tZQSndI::m_Listeners[3].m_Velocity.Y, 5.0f);
    EXPECT_EQ(tZQSndI::m_Listeners[0].m_Velocity.Y, 0.0f);
    for (int32_t i : {0, 1, 3})
        EXPECT_EQ(tZQSndI::m_Listeners[i].m_Active, 1);
    zqvector anywhere(100.0f, 0.0f, 0.0f);
    // Listeners 0, 1 and 3 share one matrix, so the position is equally far from each of them; the
    // first is the one expected.
    EXPECT_EQ(tZQSndI::FindListener(&anywhere), &tZQSndI::m_Listeners[0]);
}

// The platform is told the mode once at start-up and again by UpdateSoundMode, which makes two
// entries. The other calls are handed on with their arguments unchanged.
TEST_F(ZQSndManagerTest, ThePlatformGetsTheSoundModeAndWhatIsMeantForIt)
{
    ASSERT_FALSE(m_pPlatform->Modes.empty());
    EXPECT_EQ(m_pSnd->GetSoundMode(), m_pPlatform->Modes.back());
    EXPECT_EQ(m_pSnd->GetSoundMode(), ZQSys_RestoreSoundMode(ZQSYS_SOUND_NOTSUPPORTED)) << "the console's";
    m_pSnd->UpdateSoundMode();
    EXPECT_EQ(m_pPlatform->Modes.size(), 2u);
    m_pSnd->InitialisePreallocatedMemory(0, 0x132000);
    EXPECT_EQ(m_pPlatform->Preallocations, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x132000}}));
    char name[] = "REVERB";
    m_pSnd->SetGlobalVariable(name, 0.5f);
    EXPECT_EQ(m_pPlatform->Variables, (std::vector<std::pair<std::string, float>>{{"REVERB", 0.5f}}));
    int data = 0;
    m_pSnd->ReleaseExtendedData(&data);
    EXPECT_EQ(m_pPlatform->Released, std::vector<void*>{&data});
}

// The browser's "Sound Test" page: the engine's debug list of every effect, sorted by name as the list sorts, run
// until it is left; choosing a row plays its effect.
TEST_F(ZQSndManagerTest, TheDebugListHasEveryEffectSortedAndChoosingOnePlaysIt)
{
    // Adds a name in small letters from the other module. The list sorts by character code, so
    // apple comes after TONE and not before BELL.
    ASSERT_NE(LoadBank("Sound/More", "eid\neffect BELL type=MCS\neffect apple type=OGG\n"), nullptr);
    // Static, so the lambda below can fill it without a capture. It has to be emptied by hand,
    // since it outlives a single run of the test.
    static std::vector<std::string> s_Rows;
    s_Rows.clear();
    // Takes the place of the interactive list: it walks the rows, chooses one through its select
    // function and returns as if the list had been left.
    tZQAssetDebugList::s_fnRun = [](tZQAssetDebugList& list)
    {
        const tZQAssetDebugList::tRow* pChime = nullptr;
        for (const tZQAssetDebugList::tRow* pRow = list.GetRows(); pRow != nullptr; pRow = pRow->m_pNext)
        {
            s_Rows.push_back(pRow->GetString(0));
            if (s_Rows.back() == "CHIME")
                pChime = pRow;
        }
        // The row of CHIME chosen, then the list left.
        EXPECT_NE(pChime, nullptr);
        // The expectation above does not end the function, and an ASSERT cannot be used in a
        // lambda that returns a value, so the null case needs its own check.
        if (pChime != nullptr)
        {
            EXPECT_EQ(pChime->m_pSelectFn(pChime->m_pUserData), tZQAssetDebugList::RETTYPE_NONE);
        }
        return tZQAssetDebugList::RETTYPE_NONE;
    };
    EXPECT_EQ(m_pSnd->Debug(nullptr), tZQAssetDebugList::RETTYPE_NONE);
    // The hook is static and would otherwise stay in place for the tests that follow.
    tZQAssetDebugList::s_fnRun = nullptr;
    EXPECT_EQ(s_Rows, (std::vector<std::string>{"BELL", "CHIME", "MUSIC", "ON3", "TONE", "apple"}));
    // CHIME played, started at once.
    tZQSnd_Effect* effect = m_pSnd->FindEffect("CHIME");
    // The effect holds the handle of its last Play here, and that is how the test reaches the
    // voice the row started.
    ASSERT_NE(effect->m_pCurHandle, nullptr);
    EXPECT_EQ(VoiceOf(effect->m_pCurHandle).Starts, 1);
    EXPECT_EQ(Requested(effect->m_pCurHandle, "VOL"), 0.5f);
}

TEST_F(ZQSndManagerTest, BanksLoadOnAnotherThreadWhileTheMainThreadPolls)
{
    std::atomic<bool> done{false};
    // Written before the thread starts, so the loader only reads the file.
    m_Root.Write("Sound/Loaded.EID", AsString(Compile("eid\neffect LOADED type=MCS\neffect LOADED2 type=OGG\n")));
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                tZQSnd_Block* bank = m_pSnd->LoadSoundBlock("Sound/Loaded");
                // An expectation and not an ASSERT: that would leave the lambda before done is
                // set, and the main loop would never end.
                EXPECT_NE(bank, nullptr);
                // Deleting the bank takes it out of the manager's list again, on the loader
                // thread, while the main thread may be searching that list.
                delete bank;
            }
            done = true;
        });
    int frames = 0;
    while (!done)
    {
        Frame();
        // The result is not checked, because the bank may or may not be loaded at this moment.
        // Playing and releasing in each round puts handles in the way of a bank that is being
        // deleted.
        m_pSnd->Play("LOADED%", 1.0f, tZQSnd::FLAG_AUTOSTART);
        m_pSnd->ReleaseTempHandles();
        // This effect belongs to the bank from SetUp and has to be found in every round, whatever
        // the other thread is doing to the list.
        EXPECT_NE(m_pSnd->FindEffect("TONE"), nullptr);
        ++frames;
    }
    // Joined before the final checks, so that the last delete is over and the list holds the first
    // bank alone.
    loader.join();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(m_pSnd->GetFirstBlock(), m_pBank);
    EXPECT_EQ(m_pSnd->FindEffect("LOADED"), nullptr);
}

TEST_F(ZQSndManagerTest, DestroyingTheManagerUnloadsItsBanksAndClosesThePlatform)
{
    tZQSnd_Handle* handle = Claim("TONE", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(handle, nullptr);
    tFakeVoice& voice = VoiceOf(handle);
    // The platform and the voice are still read after the manager is gone, so the test keeps its
    // own pointer and reference and relies on the fakes outliving it.
    tFakePlatform* platform = m_pPlatform;
    m_Banks.clear(); // the manager deletes them
    delete tZQSnd::m_pZQSnd;
    EXPECT_FALSE(tZQSnd::Created());
    EXPECT_EQ(platform->CloseDowns, 1);
    EXPECT_EQ(voice.Releases, 1);
    EXPECT_EQ(platform->MCS.LiveEffects, 0);
    EXPECT_EQ(platform->OGG.LiveEffects, 0);
}

// When no platform can be made the game gets a sound system that does nothing and answers everything.
TEST_F(ZQSndManagerTest, WithoutAPlatformTheSilentSystemAnswersEveryCall)
{
    // SetUp has already made a working manager, and Get hands back an existing one. It has to go
    // before the factory that makes no platform can take effect.
    ShutDown();
    tZQSnd_Platform::SetHostFactory(MakeNoPlatform);
    tZQSnd* snd = tZQSnd::Get();
    ASSERT_NE(snd, nullptr);
    EXPECT_TRUE(tZQSnd::Created());
    EXPECT_TRUE(tZQSnd::m_InitialisationFailed);
    EXPECT_NE(dynamic_cast<tZQSndNull*>(snd), nullptr);
    EXPECT_EQ(tZQSnd::Get(), snd) << "made once";

    msmatrix matrix = *ZQMatrix_GetUnity();
    zqvector vector(1.0f, 2.0f, 3.0f);
    char name[] = "X";
    snd->UpdateSoundMode();
    EXPECT_EQ(snd->GetSoundMode(), snd->GetSoundMode());
    // The silent system does not check channels: 16 is accepted here, while the working manager
    // refuses it. What is set is not kept either, and the volume reads 0 throughout.
    for (int32_t channel : {-1, 0, 15, 16})
    {
        EXPECT_EQ(snd->GetGlobalVolume(channel), 0.0f);
        EXPECT_EQ(snd->SetGlobalVolume(channel, 0.5f), tZQSnd::ERR_OK);
        EXPECT_EQ(snd->SetGlobalVolume_Automated(channel, 0.5f), tZQSnd::ERR_OK);
        EXPECT_EQ(snd->SetGlobalVolume_UpdateAuto(channel, 0.5f), tZQSnd::ERR_OK);
    }
    EXPECT_EQ(snd->Claim("TONE", 1.0f, 0), nullptr);
    EXPECT_EQ(snd->Play("TONE", 1.0f, 2), nullptr);
    EXPECT_EQ(snd->Stop("TONE", 10), nullptr);
    snd->PauseAll(nullptr, true);
    snd->StopAll("TONE", 0);
    // The bank file does exist, so the null from LoadSoundBlock comes from the silent system and
    // not from a missing file.
    m_Root.Write("Sound/Manager.EID", AsString(Compile(kManagerBank)));
    EXPECT_EQ(snd->LoadSoundBlock("Sound/Manager"), nullptr);
    EXPECT_EQ(snd->GetFirstBlock(), nullptr);
    snd->Poll();
    snd->SetListener(-1, &matrix);
    snd->SetListenerVelocity(0, &vector);
    snd->ReleaseTempHandles();
    EXPECT_EQ(snd->GetEffectIDFromHandle(nullptr), nullptr);
    snd->ReleaseExtendedData(nullptr);
    EXPECT_EQ(snd->ReuseHandle(nullptr, 0), nullptr);
    snd->InitialisePreallocatedMemory(1, 2);
    snd->SetGlobalVariable(name, 1.0f);
    EXPECT_EQ(snd->Debug(nullptr), tZQAssetDebugList::RETTYPE_NONE);
    EXPECT_EQ(snd->GetSoundBlockSize(), 0);
    EXPECT_EQ(snd->GetEffect(0), nullptr);
    EXPECT_EQ(snd->FindEffect("TONE"), nullptr);
}
