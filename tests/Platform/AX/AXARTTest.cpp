// Voices placed by the articulation library: angle to pan and span, distance and volume to level, and sounds whose
// voice has moved on left alone.
#include "tests/support/AudioTestSupport.h"

#include <cmath>

namespace
{
const float kPi = static_cast<float>(std::acos(-1.0));

class AXARTTest : public tSteppedAudio
{
  protected:
    // The base class goes first, since everything after it needs a working voice pool. The 3D
    // articulator is added before the volume one, and the test of adding twice relies on that
    // order.
    void SetUp() override
    {
        tSteppedAudio::SetUp();
        m_pVoice = AXAcquireVoice(15, nullptr, nullptr);
        AXARTInitSound(&m_Sound, m_pVoice, 32000);
        AXARTInitArt3D(&m_3D);
        AXARTInitArtVolume(&m_Volume);
        AXARTAddArticulator(&m_Sound, &m_3D.art);
        AXARTAddArticulator(&m_Sound, &m_Volume.art);
        ASSERT_TRUE(AXARTAddSound(&m_Sound));
    }
    // Runs one service pass and reads the gains straight back from the voice, so these tests need
    // no mixed frame.
    AXHostVoiceGains Serviced()
    {
        AXARTServiceSounds();
        return AXHost_GetVoiceGains(m_pVoice);
    }
    AXVPB* m_pVoice = nullptr;
    AXART_SOUND m_Sound = {};
    AXART_3D m_3D = {};
    AXART_VOLUME m_Volume = {};
};

TEST_F(AXARTTest, AngleDistanceAndVolumeSetTheVoicesGains)
{
    struct tCase
    {
        const char* name;
        uint32_t mode;
        float hAngle, dist;
        int32_t volume; // tenths of a decibel
        int32_t left, right;
    };
    const int32_t centre = GainOf(-30);
    // The angles read as kPi ahead, 1.5 kPi right and 2 kPi behind; 2.5 kPi is a full turn plus a
    // quarter and must still come out left. Distances of 1 or less give full level, so 0.5 and 0
    // do not boost. Levels add in decibels: ten units are -200, and a volume of -60 makes -260.
    const tCase cases[] = {
        {"ahead, close: centred at full level", MIX_SOUND_MODE_STEREO, kPi, 1.0f, 0, centre, centre},
        {"to the right", MIX_SOUND_MODE_STEREO, 1.5f * kPi, 0.5f, 0, 0, 32768},
        {"to the left", MIX_SOUND_MODE_STEREO, 2.5f * kPi, 0.0f, 0, 32768, 0},
        {"ten units away: 1/10", MIX_SOUND_MODE_STEREO, 1.5f * kPi, 10.0f, 0, 0, GainOf(-200)},
        {"with the volume articulator", MIX_SOUND_MODE_STEREO, 1.5f * kPi, 10.0f, -60, 0, GainOf(-260)},
        {"behind, in surround: the rear folded 3 dB down", MIX_SOUND_MODE_SURROUND, 2.0f * kPi, 1.0f, 0, GainOf(-60),
         GainOf(-60)},
        {"mono", MIX_SOUND_MODE_MONO, 1.5f * kPi, 1.0f, -100, GainOf(-100), GainOf(-100)},
        {"a distance that is not a number is silent", MIX_SOUND_MODE_STEREO, kPi, NAN, 0, 0, 0},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MIXSetSoundMode(c.mode);
        m_3D.hAngle = c.hAngle;
        m_3D.dist = c.dist;
        m_3D.update = 1;
        // The attenuation is 16.16 fixed point, still in tenths of a decibel: -60 becomes
        // -3932160.
        m_Volume.attenuation = c.volume * 65536;
        const AXHostVoiceGains gains = Serviced();
        EXPECT_EQ(gains.main[0], c.left);
        EXPECT_EQ(gains.main[1], c.right);
        // The pass has to clear the flag it was given.
        EXPECT_EQ(m_3D.update, 0u);
    }
}

TEST_F(AXARTTest, ASoundWhoseVoiceMovedOnOrWasRemovedIsLeftAlone)
{
    m_3D.dist = 1.0f;
    EXPECT_GT(Serviced().main[0], 0);
    AXFreeVoice(m_pVoice);
    AXVPB* other = AXAcquireVoice(31, nullptr, nullptr);
    // The sound still holds this same pointer, so comparing pointers cannot reveal the change of
    // holder. That is the case under test.
    ASSERT_EQ(other, m_pVoice);
    AXHostVoiceGains set = {};
    // An arbitrary mark: a service pass that still wrote to this voice would replace it.
    set.main[0] = 1234;
    AXHost_SetVoiceGains(other, set);
    EXPECT_EQ(Serviced().main[0], 1234) << "the new holder's levels stay";

    AXARTInitSound(&m_Sound, other, 32000); // set up again for the new holder, with no articulators
    EXPECT_EQ(Serviced().main[0], GainOf(-30)) << "no articulators: full level, centred";
    // The pass before this one overwrote the mark with the centred level, so it is set again after
    // the removal.
    AXARTRemoveSound(&m_Sound);
    AXHost_SetVoiceGains(other, set);
    EXPECT_EQ(Serviced().main[0], 1234) << "removed: no longer serviced";
}

TEST_F(AXARTTest, AddingTwiceChangesNothingAndTheTableHasALimit)
{
    AXARTAddArticulator(&m_Sound, &m_3D.art);
    ASSERT_NE(m_Sound.articulators, nullptr);
    // The list must still be 3D, volume, end. Linking the 3D articulator in a second time could
    // drop the volume one or close the list into a ring.
    EXPECT_EQ(m_Sound.articulators->next, &m_Volume.art);
    EXPECT_EQ(m_Volume.art.next, nullptr);
    EXPECT_TRUE(AXARTAddSound(&m_Sound));
    // Gives up the fixture's own place, so that exactly AXART_MAX_SOUNDS more sounds fit.
    AXARTRemoveSound(&m_Sound);
    // Static because these sounds are still registered when the test body returns.
    static AXART_SOUND s_Many[AXART_MAX_SOUNDS + 1] = {};
    for (uint32_t i = 0; i < AXART_MAX_SOUNDS; ++i)
        EXPECT_TRUE(AXARTAddSound(&s_Many[i]));
    EXPECT_FALSE(AXARTAddSound(&s_Many[AXART_MAX_SOUNDS]));
    AXARTServiceSounds(); // sounds without a voice do nothing
}

TEST_F(AXARTTest, TheDistanceScaleDividesTheDistanceUntilTheLibraryStopsAgain)
{
    MIXSetSoundMode(MIX_SOUND_MODE_STEREO);
    m_3D.hAngle = 1.5f * kPi; // to the right: the right gain is the level
    m_3D.dist = 1000.0f;
    struct tCase
    {
        const char* name;
        float scale;
        int32_t right;
    } const cases[] = {
        {"the default scale: a thousand units away", 1.0f, GainOf(-600)},
        {"ten units a step: a hundred steps away", 10.0f, GainOf(-400)},
        {"a huge scale: no fall-off at all", 100000000.0f, 32768},
        {"a scale of 0 is ignored", 0.0f, 32768},
        {"a negative scale is ignored", -5.0f, 32768},
        {"a scale that is not a number is ignored", NAN, 32768},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AXARTSet3DDistanceScale(c.scale);
        EXPECT_EQ(Serviced().main[1], c.right);
    }
    AXARTSet3DDopplerScale(3.0f);
    EXPECT_EQ(AXARTHost_Get3DDopplerScale(), 3.0f);
    EXPECT_EQ(Serviced().main[1], 32768) << "the Doppler scale changes no level";
    // Quitting must put both scales back to 1, or the values set here would carry over into the
    // next use of the library.
    AXARTHost_Quit();
    EXPECT_EQ(AXARTHost_Get3DDistanceScale(), 1.0f);
    EXPECT_EQ(AXARTHost_Get3DDopplerScale(), 1.0f);
}
} // namespace
