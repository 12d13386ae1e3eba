// Sound handles as the game and the manager drive them: slot values and what reaches the module voice, the
// volume formula, attributes, automation timing, the generic 3D model, queues, and a voice given back late.
#include "SndTestSupport.h"

#include "ZQMatrix/ZQMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace SndTest;

namespace
{
// Four-character IDs under which the fake voice records what it is sent. Expected lists and
// voice.Last() are keyed by these and not by the variable names: EXTRA, for one, arrives as XTRA
// because the bank gives it that id.
constexpr int32_t kVOL = ZQSnd_FourCC("VOL");
constexpr int32_t kMIND = ZQSnd_FourCC("MIND");
constexpr int32_t kMAXD = ZQSnd_FourCC("MAXD");
constexpr int32_t kPITC = ZQSnd_FourCC("PITC");
constexpr int32_t kXTRA = ZQSnd_FourCC("XTRA");

// EXTRA is marked send and SILENT is not, so the first reaches the voice and the second stays in
// its slot. NEAR and FAR differ in the sign of MAXDIST, which picks what happens beyond that
// distance. The last effect carries a variable name of 36 characters for the automation name
// limit.
const char* const kHandleBank = R"(
eid
effect TONE type=MCS
var PITCH float=0.5
var EXTRA id=XTRA send float=4
var SILENT float=9
effect NEAR type=MCS
var MINDIST float=5
var MAXDIST float=50
effect FAR type=MCS
var MINDIST float=5
var MAXDIST float=-50
effect A_VERY_LONG_VARIABLE_NAME_HOLDER type=OGG
var ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 float=1
)";
} // namespace

class ZQSndHandleTest : public tSoundTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first, then the manager, then the bank, since loading needs a
        // running manager. A bank that fails to load is a fatal failure here, so gtest skips the
        // test body.
        tSoundTest::SetUp();
        StartUp();
        ASSERT_NE(LoadBank("Sound/Handles", kHandleBank), nullptr);
    }
    // Downcasts to the implementation type, which gives the tests the automation lists, queue
    // links and changed flag. A null from the manager stays null through the cast, so callers
    // assert on the result before using it.
    tZQSnd_IHandle* Claim(const char* name, float volume = 1.0f, uint32_t flags = 0)
    {
        return static_cast<tZQSnd_IHandle*>(m_pSnd->Claim(name, volume, flags));
    }
    // Starts from NAN, which compares equal to nothing. If the lookup fails without writing a
    // value, the caller's own comparison fails as well and cannot pass on a leftover number.
    float Requested(tZQSnd_Handle* handle, const char* name)
    {
        float value = NAN;
        EXPECT_TRUE(handle->GetAttribute(name, &value)) << name;
        return value;
    }
};

// Claim makes the first pass itself: the voice already holds five values before any Frame has run.
// Later passes send a variable only when its value differs from what was sent before.
TEST_F(ZQSndHandleTest, TheFirstPassSendsTheTotalVolumeAndEverySentVariableThenOnlyChanges)
{
    tZQSnd_IHandle* handle = Claim("TONE", 0.5f);
    ASSERT_NE(handle, nullptr);
    tFakeVoice& voice = VoiceOf(handle);
    // Total volume under the first type variable's ID; then the effect's own sent variables, then the type's
    // from slot 3 (PITCH is the effect's override of slot 5; LOCKED, MCSFILE, QUIET and SILENT are not sent).
    const std::vector<std::pair<int32_t, float>> first = {
        {kVOL, 0.5f}, {kXTRA, 4.0f}, {kMIND, 2.0f}, {kMAXD, 50.0f}, {kPITC, 0.5f}};
    // Comparing whole vectors checks the order and the absence of extra sends, not just the
    // values.
    EXPECT_EQ(voice.Attributes, first);
    EXPECT_EQ(voice.Batches, 1);
    EXPECT_EQ(voice.ClosedBatches, 1);
    EXPECT_EQ(Requested(handle, "VOL"), 0.5f) << "VOL times the claim's volume";
    EXPECT_EQ(Requested(handle, "QUIET"), 3.0f) << "a type default";
    EXPECT_EQ(Requested(handle, "SILENT"), 9.0f);
    EXPECT_EQ(Requested(handle, "MCSFILE"), 0.0f) << "a string's slot";

    // Dropping the first pass lets the next checks see what one frame adds.
    voice.Attributes.clear();
    Frame();
    EXPECT_TRUE(voice.Attributes.empty()) << "nothing changed";
    // The name is matched without regard to case. PITCH and QUIET both change here, but QUIET is
    // not a sent variable, so the next pass delivers PITCH alone.
    EXPECT_EQ(handle->SetAttribute("pitch", 0.25f), tZQSnd::ERR_OK);
    EXPECT_EQ(handle->SetAttribute("QUIET", 1.0f), tZQSnd::ERR_OK);
    Frame();
    EXPECT_EQ(voice.Attributes, (std::vector<std::pair<int32_t, float>>{{kPITC, 0.25f}}));
    // The pass clears the changed mark even though the new QUIET value never went to the voice.
    EXPECT_FALSE(handle->GetVarsChanged());
}

TEST_F(ZQSndHandleTest, AttributesAreSetByNameWithTheirChecks)
{
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    Frame(); // settle
    // The rows run in order on one handle and build on each other. Row two sets the 1.5 that row
    // one stored, so nothing is marked; MAXDIST is set to the 50 it already has. PAN is reported
    // as out of range although TONE has no such variable, so the range check does not depend on
    // the lookup.
    struct
    {
        const char* name;
        float value;
        tZQSnd::tError result;
        bool flagged; // the handle is marked changed
        const char* report;
    } cases[] = {
        {"VOL", 1.5f, tZQSnd::ERR_OK, true, "Volume set out of range (0.0f to 1.0f)"},
        {"vol", 1.5f, tZQSnd::ERR_OK, false, "Volume set out of range"}, // the same value: nothing changes
        {"VOL", -0.5f, tZQSnd::ERR_OK, true, "Volume set out of range"},
        {"LOCKED", 1.0f, tZQSnd::ERR_VARREADONLY, false, nullptr},
        {"NOSUCH", 1.0f, tZQSnd::ERR_VARNOTFOUND, false, nullptr},
        {"PAN", 2.0f, tZQSnd::ERR_VARNOTFOUND, false, "Pan set out of range (-1.0f to +1.0f)"},
        {"Extra", 6.0f, tZQSnd::ERR_OK, true, nullptr},
        {"MAXDIST", 50.0f, tZQSnd::ERR_OK, false, nullptr},
    };
    for (const auto& c : cases)
    {
        m_Reports.clear();
        // Clears the changed mark left by the row before, so the flag read below tells about this
        // row's call alone.
        handle->PassVarsToModule();
        EXPECT_EQ(handle->SetAttribute(c.name, c.value), c.result) << c.name;
        EXPECT_EQ(handle->GetVarsChanged(), c.flagged) << c.name;
        if (c.report)
            EXPECT_TRUE(Reported(c.report)) << c.name;
        else
            EXPECT_TRUE(m_Reports.empty()) << c.name << ": " << m_Reports[0];
    }
    // The range check for VOL only reports: the third row's -0.5 is kept as it is. LOCKED refused
    // its write and still holds 7.
    EXPECT_EQ(Requested(handle, "VOL"), -0.5f) << "stored though out of range";
    EXPECT_EQ(Requested(handle, "LOCKED"), 7.0f);
    float value = 0.0f;
    EXPECT_FALSE(handle->GetAttribute("NOSUCH", &value));
    // Lookup by slot number: a negative slot is refused, while slot 9 is EXTRA, which the table
    // last set to 6.
    EXPECT_FALSE(handle->GetAttribute(-1, &value));
    EXPECT_TRUE(handle->GetAttribute(9, &value));
    EXPECT_EQ(value, 6.0f);

    // ISPAUSED comes from the voice.
    ASSERT_TRUE(handle->GetAttribute("ISPAUSED", &value));
    EXPECT_EQ(value, 0.0f);
    handle->Pause(true);
    ASSERT_TRUE(handle->GetAttribute("ISPAUSED", &value));
    EXPECT_EQ(value, 1.0f);
    // Unlike the slot variables, which match in any case, this name is compared exactly. In lower
    // case it is looked up as an ordinary variable, and there is none.
    EXPECT_FALSE(handle->GetAttribute("ispaused", &value)) << "only in capitals";
}

// Row two traces the formula: 0.5 x 0.5 x 0.25 = 0.0625. VOLCHAN is a float cut down to a channel
// number, so 3.9 means channel 3 and gives 0.75 x 0.5 = 0.375. A value that names no channel from
// 0 to 15, NAN and 1e30 included, makes the total 0.
TEST_F(ZQSndHandleTest, TheTotalVolumeIsVolScaleTimesVolTimesTheChannel)
{
    struct
    {
        float vol, volScale, volChan, channelVolume, total;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},     {0.5f, 0.5f, 3.0f, 0.25f, 0.0625f}, {0.75f, 1.0f, 3.9f, 0.5f, 0.375f},
        {1.0f, 1.0f, 16.0f, 1.0f, 0.0f},    {1.0f, 1.0f, -1.0f, 1.0f, 0.0f},    {1.0f, 1.0f, 1e30f, 1.0f, 0.0f},
        {1.0f, 2.0f, 15.0f, 0.125f, 0.25f}, {1.0f, 1.0f, NAN, 1.0f, 0.0f},
    };
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    tFakeVoice& voice = VoiceOf(handle);
    for (const auto& c : cases)
    {
        // Only channels 3 and 15 get the row's volume. Had 3.9 been rounded up to channel 4, which
        // stays at 1.0, the total would be 0.75 and not 0.375.
        for (int32_t channel = 0; channel < 16; ++channel)
            m_pSnd->SetGlobalVolume(channel, channel == 3 || channel == 15 ? c.channelVolume : 1.0f);
        handle->SetAttribute("VOL", c.vol);
        handle->SetAttribute("VOLSCALE", c.volScale);
        handle->SetAttribute("VOLCHAN", c.volChan);
        // The three attributes are only stored by the calls above; the frame's pass multiplies
        // them and sends the result.
        Frame();
        EXPECT_EQ(voice.Last(kVOL), c.total) << c.vol << " " << c.volScale << " " << c.volChan;
    }
}

// The ramp takes its start time and start value on the first frame, so that step of 16 does not
// count. From there 50 of 100 gives 0.5, 75 gives 0.25, 99 gives 0.01, and 100 lands on the
// target.
TEST_F(ZQSndHandleTest, ARampStartsAFrameAfterItIsAddedAndEndsExactlyOnItsTarget)
{
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->AddAutomationPoint("VOL", 0.0f, 100, tZQSnd::AUTOMATION_EXP));
    struct
    {
        uint32_t step;
        float vol;
    } frames[] = {{16, 1.0f}, {50, 0.5f}, {25, 0.25f}, {24, 0.01f}, {1, 0.0f}, {16, 0.0f}};
    for (const auto& f : frames)
    {
        Frame(f.step);
        EXPECT_NEAR(Requested(handle, "VOL"), f.vol, 1e-6f) << "at " << g_Now;
    }
    // The loop allows a small error; the end value must have none, so it is checked again without
    // a tolerance.
    EXPECT_EQ(Requested(handle, "VOL"), 0.0f) << "exactly the target";
    EXPECT_EQ(handle->GetFirstValuePoint(), nullptr) << "freed once done";
    EXPECT_EQ(VoiceOf(handle).Last(kVOL), 0.0f);
}

// Ramps of one variable queue behind each other, while those of different variables run side by
// side. A ramp takes its start value on the frame it begins, and an ending ramp leaves its target
// as the start for the next.
TEST_F(ZQSndHandleTest, RampsOfOneVariableRunOneAfterTheOther)
{
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->AddAutomationPoint("VOL", 0.5f, 100, tZQSnd::AUTOMATION_LIN));
    Frame(50); // the first ramp begins
    // Written over on the next frame, because a running ramp works from its own start value and
    // target: 1.0 + (0.5 - 1.0) x 50 / 100 = 0.75.
    handle->SetAttribute("VOL", 0.9f);
    // With a lifespan of 0 this ramp would be over at once if it ran beside the first. It has to
    // wait instead, so VOL still reads 0.5 when the first one ends.
    ASSERT_TRUE(handle->AddAutomationPoint("VOL", 0.0f, 0, tZQSnd::AUTOMATION_LIN));
    ASSERT_TRUE(handle->AddAutomationPoint("PITCH", 1.5f, 0, tZQSnd::AUTOMATION_LIN));
    Frame(50);
    EXPECT_FLOAT_EQ(Requested(handle, "VOL"), 0.75f) << "the first ramp goes on";
    EXPECT_EQ(Requested(handle, "PITCH"), 0.5f) << "another variable's ramp begins with its start value";
    Frame(50);
    EXPECT_EQ(Requested(handle, "VOL"), 0.5f) << "the first ends";
    EXPECT_EQ(Requested(handle, "PITCH"), 1.5f) << "a lifespan of 0 reaches its target the next frame";
    Frame(16);
    EXPECT_EQ(Requested(handle, "VOL"), 0.5f) << "the second starts from the first one's target, not 0.9";
    Frame(16);
    EXPECT_EQ(Requested(handle, "VOL"), 0.0f);
    EXPECT_EQ(handle->GetFirstValuePoint(), nullptr);
}

// The stop is timed from the call, the ramp from the first frame after it, so the ramp lags by one
// frame of 100. After four frames VOL is 1 - 300 / 500 = 0.4, and the fifth frame reaches 500 and
// stops the voice at 0.2.
TEST_F(ZQSndHandleTest, AStopWithAFadeStopsOnTheFirstFrameAtOrAfterItsTime)
{
    tZQSnd_IHandle* handle = Claim("TONE", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(handle, nullptr);
    tFakeVoice& voice = VoiceOf(handle);
    EXPECT_EQ(voice.Starts, 1);
    EXPECT_EQ(handle->GetStartTime(), g_Now);
    handle->Stop(500);
    for (int frame = 1; frame <= 4; ++frame)
    {
        Frame(100);
        EXPECT_EQ(voice.Stops, 0) << "at " << g_Now;
    }
    EXPECT_FLOAT_EQ(Requested(handle, "VOL"), 0.4f); // the ramp began a frame after the call
    Frame(100);
    EXPECT_EQ(voice.Stops, 1);
    EXPECT_FLOAT_EQ(Requested(handle, "VOL"), 0.2f) << "stopped before the ramp reached 0";
    // Without a fade the stop goes to the voice inside the call, with no frame needed, and it is
    // passed on although the voice was already stopped.
    handle->Stop(0);
    EXPECT_EQ(voice.Stops, 2) << "at once";
}

// Key times count from the call: after 16 only the start is due, after 32 the pause at 30, after
// 132 the three keys at 100. Those three share a time and run in the order they were added.
TEST_F(ZQSndHandleTest, KeysRunInOrderAndAReleaseEndsTheUpdate)
{
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    tFakeVoice& voice = VoiceOf(handle);
    voice.bDeferRelease = true; // so the handle stays bound and its lists can be seen
    ASSERT_TRUE(handle->AddAutomationPoint("start", 0.0f, 0, tZQSnd::AUTOMATION_LIN));
    ASSERT_TRUE(handle->AddAutomationPoint("Pause", 0.0f, 30, tZQSnd::AUTOMATION_LIN));
    ASSERT_TRUE(handle->AddAutomationPoint("UNPAUSE", 0.0f, 100, tZQSnd::AUTOMATION_LIN));
    ASSERT_TRUE(handle->AddAutomationPoint("RELEASE", 0.0f, 100, tZQSnd::AUTOMATION_LIN));
    ASSERT_TRUE(handle->AddAutomationPoint("STOP", 0.0f, 100, tZQSnd::AUTOMATION_LIN));
    // Far from finished when the release runs, so the empty value list further down shows that a
    // release drops running ramps too.
    ASSERT_TRUE(handle->AddAutomationPoint("PITCH", 2.0f, 1000, tZQSnd::AUTOMATION_LIN));
    Frame(16);
    EXPECT_EQ(voice.Starts, 1);
    EXPECT_TRUE(voice.Pauses.empty());
    Frame(16);
    EXPECT_EQ(voice.Pauses, std::vector<bool>{true});
    Frame(100);
    EXPECT_EQ(voice.Pauses, (std::vector<bool>{true, false})) << "the key before the release ran";
    EXPECT_EQ(voice.Releases, 1);
    EXPECT_EQ(voice.Stops, 0) << "the key after it did not";
    EXPECT_EQ(handle->GetFirstKeyPoint(), nullptr);
    EXPECT_EQ(handle->GetFirstValuePoint(), nullptr);
    EXPECT_TRUE(handle->IsUsed()) << "until the voice is given back";
    // Giving the voice back is the second half of a release; only this frees the handle for the
    // pool.
    voice.GiveBack();
    EXPECT_FALSE(handle->IsUsed());
}

// A name is accepted if it is a variable of the effect or one of the five key words, in any case.
// A refused name leaves no point behind.
TEST_F(ZQSndHandleTest, AutomationNeedsAVariableOrAKeyWord)
{
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->AddAutomationPoint("NOSUCH", 1.0f, 10, tZQSnd::AUTOMATION_LIN));
    EXPECT_TRUE(Reported("the variable NOSUCH does not exist for this effect and is not a keyword: TONE"));
    EXPECT_EQ(handle->GetFirstValuePoint(), nullptr);
    for (const char* key : {"stop", "Start", "PAUSE", "unpause", "ReLeAsE"})
        EXPECT_TRUE(handle->AddAutomationPoint(key, 0.0f, 10000, tZQSnd::AUTOMATION_LIN)) << key;

    tZQSnd_IHandle* holder = Claim("A_VERY_LONG_VARIABLE_NAME_HOLDER");
    ASSERT_NE(holder, nullptr);
    m_Reports.clear();
    // This variable does exist in the bank, so the refusal comes from the length alone. The name
    // has 36 characters and the report says 37.
    EXPECT_FALSE(holder->AddAutomationPoint("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0.0f, 10, tZQSnd::AUTOMATION_LIN));
    EXPECT_TRUE(Reported("SOUND ERROR: Automation Variable name is too long at 37"));
    EXPECT_EQ(holder->GetFirstValuePoint(), nullptr);
    // Empties the key list, where the five key words above are still waiting with their time of
    // 10000.
    handle->ClearAutomation();
    EXPECT_EQ(handle->GetFirstKeyPoint(), nullptr);
}

// Full volume up to MINDIST, then 1 - (distance - MINDIST) / MAXDIST: at 30 that is 1 - 25 / 50 =
// 0.5. At 50 it gives 0.1, the same as the MINDIST / MAXDIST held beyond, so NEAR has no jump
// there. Pan runs from 0 at +X over 63 in the middle to 127 at -X, and the voice is told (64 -
// pan) / 64.
TEST_F(ZQSndHandleTest, TheGenericModelAttenuatesByDistanceAndPansByAngle)
{
    m_pSnd->SetListener(-1, ZQMatrix_GetUnity());
    struct
    {
        const char* effect;
        zqvector position;
        float vol3d;
        int32_t pan;
        float stereo; // what the voice is told, NAN when nothing
    } cases[] = {
        {"NEAR", zqvector(0.0f, 0.0f, 60.0f), 5.0f / 50.0f, 63, (64.0f - 63.0f) / 64.0f}, // beyond: MINDIST/MAXDIST
        {"NEAR", zqvector(0.0f, 0.0f, -30.0f), 1.0f - 25.0f / 50.0f, 63, (64.0f - 63.0f) / 64.0f},
        {"NEAR", zqvector(2.0f, 0.0f, 0.0f), 1.0f, 0, 1.0f}, // inside MINDIST: full
        {"NEAR", zqvector(-20.0f, 0.0f, 0.0f), 1.0f - 15.0f / 50.0f, 127, -0.984375f},
        {"FAR", zqvector(0.0f, 0.0f, 60.0f), 0.0f, 128, NAN}, // a negative MAXDIST silences beyond it
        {"FAR", zqvector(30.0f, 0.0f, 0.0f), 1.0f - 25.0f / 50.0f, 0, 1.0f},
    };
    for (const auto& c : cases)
    {
        tZQSnd_IHandle* handle = Claim(c.effect);
        ASSERT_NE(handle, nullptr);
        tFakeVoice& voice = VoiceOf(handle);
        handle->SetPosition(&c.position);
        handle->Start(); // positioned and changed: 3D is worked out before the voice starts
        EXPECT_FLOAT_EQ(handle->Get3DVolume(), c.vol3d) << c.effect << " " << c.position.Z;
        EXPECT_EQ(handle->Get3DPan(), c.pan);
        // The silenced FAR row has pan 128, outside the 0 to 127 of the audible rows, and its
        // voice must be told no pan.
        if (std::isnan(c.stereo))
            EXPECT_TRUE(voice.Pans.empty());
        else
            EXPECT_EQ(voice.Pans, std::vector<float>{c.stereo});
        EXPECT_FLOAT_EQ(voice.Last(kVOL), c.vol3d) << "the total volume carries it";
        handle->Release();
    }
}

// The 3D volume is worked out again in each frame from the current listener, without another
// SetPosition. At a distance of 60 the sound lies beyond MAXDIST and gets 5 / 50 = 0.1.
TEST_F(ZQSndHandleTest, PlayingPositionedSoundsFollowTheListenerEachFrame)
{
    msmatrix listener;
    ZQMatrix_CreateIT(&listener, 0.0f, 0.0f, 100.0f);
    m_pSnd->SetListener(0, &listener);
    tZQSnd_IHandle* handle = Claim("NEAR", 1.0f, tZQSnd::FLAG_AUTOSTART);
    ASSERT_NE(handle, nullptr);
    const zqvector where(0.0f, 0.0f, 160.0f); // 60 ahead of the listener
    handle->SetPosition(&where);
    Frame();
    EXPECT_FLOAT_EQ(handle->Get3DVolume(), 0.1f);
    // The listener moves to within 10 of the sound, which gives 1 - (10 - 5) / 50 = 0.9.
    ZQMatrix_CreateIT(&listener, 0.0f, 0.0f, 150.0f);
    m_pSnd->SetListener(0, &listener);
    Frame();
    EXPECT_FLOAT_EQ(handle->Get3DVolume(), 1.0f - 5.0f / 50.0f);
    // Only a playing voice is followed.
    VoiceOf(handle).State = tZQSnd::READY;
    // From the origin the sound is 160 away, which would give 0.1. The value stays at 0.9 because
    // the voice no longer reports PLAYING.
    m_pSnd->SetListener(0, ZQMatrix_GetUnity());
    Frame();
    EXPECT_FLOAT_EQ(handle->Get3DVolume(), 1.0f - 5.0f / 50.0f);
}

// With its own 3D the module is handed a position relative to the listener, here 15 - 10 = 5 in X,
// and the sum of both velocities, 0.5 + 1 = 1.5 in X. The generic volume and pan are left alone.
TEST_F(ZQSndHandleTest, AModuleThatArticulatesItselfGetsListenerSpace)
{
    m_pPlatform->MCS.bUseOwn3D = true;
    msmatrix listener;
    ZQMatrix_CreateIT(&listener, 10.0f, 0.0f, 0.0f);
    m_pSnd->SetListener(0, &listener);
    const zqvector listenerVelocity(1.0f, 2.0f, 3.0f);
    m_pSnd->SetListenerVelocity(0, &listenerVelocity);
    tZQSnd_IHandle* handle = Claim("NEAR");
    ASSERT_NE(handle, nullptr);
    const zqvector where(15.0f, 1.0f, 2.0f), velocity(0.5f, 0.0f, 0.0f);
    handle->SetPosition(&where);
    handle->SetVelocity(&velocity);
    handle->Start();
    tFakeVoice& voice = VoiceOf(handle);
    ASSERT_EQ(voice.RelPositions.size(), 1u);
    EXPECT_EQ(voice.RelPositions[0].X, 5.0f);
    EXPECT_EQ(voice.RelPositions[0].Y, 1.0f);
    EXPECT_EQ(voice.RelPositions[0].Z, 2.0f);
    EXPECT_EQ(voice.RelVelocities[0].X, 1.5f) << "the listener's velocity is added";
    EXPECT_EQ(voice.RelVelocities[0].Y, 2.0f);
    EXPECT_EQ(voice.RelVelocities[0].Z, 3.0f);
    EXPECT_TRUE(voice.Pans.empty()) << "no generic pan";
    // The sound is about 5.48 away, just outside MINDIST, so the generic model would have given
    // about 0.99. Exactly 1 shows that it did not run.
    EXPECT_EQ(handle->Get3DVolume(), 1.0f);
}

// x->QueueSound(y) puts x right after y, and GetNext and GetPrev must agree on both sides.
// Releasing one member releases the ones linked to it.
TEST_F(ZQSndHandleTest, AQueueIsReleasedAsAWholeEvenWhenItLoops)
{
    tZQSnd_IHandle* a = Claim("TONE");
    tZQSnd_IHandle* b = Claim("TONE");
    tZQSnd_IHandle* c = Claim("NEAR");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b->QueueSound(a), 0);
    EXPECT_EQ(c->QueueSound(b), 0);
    EXPECT_EQ(a->GetNext(), b);
    EXPECT_EQ(b->GetPrev(), a);
    EXPECT_EQ(c->GetPrev(), b);
    // Queueing c after a instead takes b out of a's place.
    EXPECT_EQ(c->QueueSound(a), 0);
    // c was the neighbour of b and now follows a, so b loses both its links; a stale one would let
    // a later release reach b.
    EXPECT_EQ(a->GetNext(), c);
    EXPECT_EQ(b->GetPrev(), nullptr);
    EXPECT_EQ(b->GetNext(), nullptr);
    // A queue that loops: a -> c -> a.
    EXPECT_EQ(a->QueueSound(c), 0);
    EXPECT_EQ(c->GetNext(), a);
    // The walk along the queue has to end although a and c point at each other. b was taken out
    // before and must keep its voice.
    a->Release();
    EXPECT_FALSE(a->IsUsed());
    EXPECT_FALSE(c->IsUsed());
    EXPECT_TRUE(b->IsUsed());
    EXPECT_EQ(VoiceOf(b).Releases, 0);
}

// A voice given back from the module's own thread after the handle was initialised again on a new voice (Play of
// an effect that is already playing) leaves the new voice bound.
TEST_F(ZQSndHandleTest, ALateFinalReleaseOnlyFreesTheVoiceItWasSentFor)
{
    // With deferred release a voice that is let go stays outstanding until GiveBack, which leaves
    // room for the second Play in between.
    m_pPlatform->MCS.bDeferRelease = true;
    tZQSnd_Handle* handle = m_pSnd->Play("TONE", 1.0f, 0);
    ASSERT_NE(handle, nullptr);
    tFakeVoice* old = &VoiceOf(handle);
    ASSERT_EQ(m_pSnd->Play("TONE", 1.0f, 0), handle) << "the same handle";
    tFakeVoice* now = &VoiceOf(handle);
    ASSERT_NE(now, old);
    EXPECT_EQ(old->Releases, 1);
    // The late voice is compared with the one bound now. If the handle were freed without that
    // check, it would lose a voice that is still in use.
    old->GiveBack();
    EXPECT_EQ(static_cast<tZQSnd_IHandle*>(handle)->GetModHandle(), now);
    EXPECT_TRUE(static_cast<tZQSnd_IHandle*>(handle)->IsUsed());
    // Releases the current voice directly and gives it back; this time it is the bound one, so the
    // handle becomes free.
    now->Release();
    now->GiveBack();
    EXPECT_FALSE(static_cast<tZQSnd_IHandle*>(handle)->IsUsed());
}

TEST_F(ZQSndHandleTest, StatesAreNamedAndAHandleWithoutAVoiceDoesNothing)
{
    tZQSnd_IHandle* handle = Claim("TONE");
    ASSERT_NE(handle, nullptr);
    tFakeVoice& voice = VoiceOf(handle);
    // The position in this list is the numeric state, from 0 for WAITING to 6 for INTERRUPTED. A
    // number outside it, such as the 9 below, reads as ERROR.
    const char* const names[] = {"WAITING", "BUFFERING", "READY", "SPOOLING", "PLAYING", "FINISHED", "INTERRUPTED"};
    for (int32_t state = 0; state < 7; ++state)
    {
        voice.State = static_cast<tZQSnd::tState>(state);
        EXPECT_EQ(handle->GetState(), state);
        EXPECT_STREQ(handle->GetStateString(), names[state]);
    }
    voice.State = static_cast<tZQSnd::tState>(9);
    EXPECT_STREQ(handle->GetStateString(), "ERROR");
    EXPECT_EQ(handle->GetDataLengthMS(), 1234);
    EXPECT_TRUE(handle->IsValid());

    // Keeps the handle bound after Release, which gives the state in between: still valid, but
    // with no live voice to act on.
    voice.bDeferRelease = true;
    handle->Release();
    // Released, not yet given back: the voice is no longer live.
    EXPECT_EQ(handle->GetState(), tZQSnd::READY);
    EXPECT_TRUE(handle->IsValid());
    m_Reports.clear();
    EXPECT_EQ(handle->GetDataLengthMS(), -1);
    EXPECT_TRUE(Reported("Looking for data length on a handle that has no effect or mod effect!"));
    // None of these may reach the released voice, whose counters must stay at zero.
    handle->Start();
    handle->Stop(0);
    handle->Pause(true);
    EXPECT_EQ(voice.Starts, 0);
    EXPECT_EQ(voice.Stops, 0);
    EXPECT_TRUE(voice.Pauses.empty());
    float paused = 0.0f;
    // ISPAUSED is answered by the voice and not by a slot, so without a live voice the lookup
    // fails.
    EXPECT_FALSE(handle->GetAttribute("ISPAUSED", &paused));
}

// These functions belong to the handle class and take one channel at a time. Here -1 is refused
// like any other number outside 0 to 15, whereas the manager's SetGlobalVolume takes it for all
// channels. A refused channel reads as 0, and untouched ones stay at 1.
TEST_F(ZQSndHandleTest, TheHandlesSeeSixteenGlobalChannels)
{
    EXPECT_EQ(tZQSnd_IHandle::SetGlobalVolume(15, 0.5f), tZQSnd::ERR_OK);
    EXPECT_EQ(tZQSnd_IHandle::GetGlobalVolume(15), 0.5f);
    for (int32_t channel : {-1, 16, 1000})
    {
        EXPECT_EQ(tZQSnd_IHandle::SetGlobalVolume(channel, 0.25f), tZQSnd::ERR_VALUEOUTOFRANGE) << channel;
        EXPECT_EQ(tZQSnd_IHandle::GetGlobalVolume(channel), 0.0f) << channel;
    }
    for (int32_t channel = 0; channel < 15; ++channel)
        EXPECT_EQ(tZQSnd_IHandle::GetGlobalVolume(channel), 1.0f) << channel;
}
