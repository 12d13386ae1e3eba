// The crowd of a performance over the sound manager and the sound tests' recording modules, on the sound tests'
// clock (ZQSys_GetTime is wrapped onto it): the bank of each level, the ambience and intro, reactions only after the
// intro and at most one of them waiting for its delay, their intensity, the closing cheer, and every sound given
// back when the crowd is reset or goes.
#include "tests/ZQLib/ZQSnd/SndTestSupport.h"

#include "Code/Audio/SoundCrowd.h"
#include "Code/Audio/SoundManager.h"
#include "Platform/AXART/AXART.h"

#include <gtest/gtest.h>

#include <string>

using namespace SndTest;

extern "C" uint32_t __wrap__Z13ZQSys_GetTimev()
{
    return SndTest::g_Now;
}

namespace
{
// A crowd bank: every effect the crowd names, and one that says which bank it is.
std::string CrowdBank(const std::string& marker)
{
    std::string text = "eid\neffect " + marker + " type=MCS\neffect crowd_ambient type=MCS\neffect crowd_intro type=MCS\n";
    for (int e = 1; e <= 5; ++e)
        for (int v = 1; v <= 3; ++v)
            text += "effect crowd_e" + std::to_string(e) + "v" + std::to_string(v) + " type=MCS\n";
    for (int k = 1; k <= 4; ++k)
        text += "effect crowd_end" + std::to_string(k) + " type=MCS\n";
    return text;
}

class SoundCrowdTest : public tSoundTest
{
  protected:
    void SetUp() override
    {
        tSoundTest::SetUp();
        ASSERT_NE(StartUp(), nullptr);
        if (tLoadingManager::Get() == nullptr)
        {
            tLoadingManager::Init();
            tLoadingManager::Get()->Initialise(false);
        }
        for (const char* size : {"Small", "Medium", "Large", "Arena"})
            m_Root.Write(std::string("Sound/InGame/") + size + ".EID", AsString(Compile(CrowdBank(size))));
        tSoundManager::Create();
    }
    void TearDown() override
    {
        delete m_pCrowd;
        m_pCrowd = nullptr;
        tSoundManager::Destroy();
        // The requests handed over and dropped, so that the next test's manager makes its own.
        tLoadingManager::Get()->Update();
        tLoadingManager::Get()->FileCacheFlush();
        tSoundTest::TearDown();
    }
    void GameFrame(uint32_t ms = 16)
    {
        tSoundManager::Get()->Poll();
        Frame(ms);
    }
    // The effect a crowd sound plays.
    std::string EffectOf(const tSoundEntity* pEntity)
    {
        return pEntity != nullptr && pEntity->GetHandle() != nullptr
                   ? m_pSnd->GetEffectIDFromHandle(pEntity->GetHandle())
                   : std::string("none");
    }
    int Reactions() const
    {
        int n = 0;
        for (int32_t slot = 0; slot < tSoundCrowd::NUM_SLOTS; ++slot)
            n += m_pCrowd->GetReaction(slot) != nullptr ? 1 : 0;
        return n;
    }
    static int32_t FreeEntities()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < tSoundManager::NUM_SOUND_ENTITIES; ++i)
            n += tSoundManager::GetEntity(i)->IsFree() ? 1 : 0;
        return n;
    }

    tSoundCrowd* m_pCrowd = nullptr;
};

TEST_F(SoundCrowdTest, TheLevelChoosesTheBankKeptToTheFourSizes)
{
    const struct
    {
        long Level;
        const char* pBank;
    } cases[] = {{-2, "Small"}, {0, "Small"}, {1, "Medium"}, {2, "Large"}, {3, "Arena"}, {7, "Arena"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Level);
        EXPECT_EQ(std::string(tSoundCrowd::GetBankName(c.Level)), std::string("/Sound/InGame/") + c.pBank);
        tSoundCrowd crowd(c.Level);
        ASSERT_NE(crowd.GetBank(), nullptr);
        EXPECT_STREQ(crowd.GetBank()->GetEffect(0), c.pBank);
    }
    EXPECT_EQ(m_pSnd->FindEffect("crowd_ambient"), nullptr) << "each crowd's bank went with it";
}

TEST_F(SoundCrowdTest, TheIntensityFollowsTheExcitementAndTheTrendWithin1To5)
{
    const struct
    {
        float Excite;
        long Dir;
        float Random;
        long Intensity;
    } cases[] = {
        {0.0f, -1, 0.99f, 1}, // never 0
        {0.0f, 0, 0.5f, 1},   {0.1f, -1, 0.99f, 1}, {0.5f, 0, 0.9f, 2},  {0.5f, 1, 0.6f, 3},
        {0.5f, -1, 0.6f, 1},  {0.99f, 0, 0.0f, 4},  {1.0f, 1, 0.99f, 5}, // never above 5
        {1.0f, -1, 0.5f, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tSoundCrowd::Intensity(c.Excite, c.Dir, c.Random), c.Intensity)
            << c.Excite << " " << c.Dir << " " << c.Random;
}

TEST_F(SoundCrowdTest, ReactionsWaitForTheIntroThenAtMostOneSlotWaitsForItsDelay)
{
    m_pCrowd = new tSoundCrowd(1);
    m_pCrowd->UpdateCrowd(1.0f, 1);
    EXPECT_EQ(AXARTHost_Get3DDistanceScale(), 100000000.0f);
    EXPECT_EQ(AXARTHost_Get3DDopplerScale(), 100000000.0f);
    EXPECT_EQ(EffectOf(m_pCrowd->GetAmbient()), "crowd_ambient");
    EXPECT_EQ(EffectOf(m_pCrowd->GetIntro()), "crowd_intro");
    EXPECT_TRUE(static_cast<tZQSnd_IHandle*>(m_pCrowd->GetAmbient()->GetHandle())->GetRepeat());
    EXPECT_FALSE(m_pCrowd->GetAmbient()->GetHandle()->GetState() == tZQSnd::READY) << "started at once";

    // However excited, nothing reacts while the intro plays (1.6 s: less than any slot's delay).
    for (int i = 0; i < 100; ++i)
    {
        GameFrame();
        m_pCrowd->UpdateCrowd(1.0f, 1);
    }
    EXPECT_EQ(Reactions(), 0);

    VoiceOf(m_pCrowd->GetIntro()->GetHandle()).State = tZQSnd::FINISHED;
    GameFrame();
    m_pCrowd->UpdateCrowd(1.0f, 1);
    EXPECT_EQ(m_pCrowd->GetReaction(0), nullptr) << "the first idle slot waits for its delay";
    ASSERT_EQ(Reactions(), 2) << "the second and third start at once";
    for (int32_t slot = 1; slot < tSoundCrowd::NUM_SLOTS; ++slot)
    {
        tSoundEntity* pReaction = m_pCrowd->GetReaction(slot);
        const std::string effect = EffectOf(pReaction);
        EXPECT_EQ(effect.substr(0, 9), "crowd_e5v") << effect;
        auto* pHandle = static_cast<tZQSnd_IHandle*>(pReaction->GetHandle());
        EXPECT_TRUE(pHandle->Get3DFlag()) << "placed around the listener";
        float volume = 0.0f;
        pHandle->GetAttribute("VOL", &volume);
        EXPECT_FLOAT_EQ(volume, 0.4f);
        EXPECT_TRUE(pReaction->GetFlagSet(tSoundEntity::SE_NO_AUTO_RESET));
    }

    // The first slot's delay is 2 to 7 seconds from the crowd's start.
    Advance(7000);
    GameFrame();
    m_pCrowd->UpdateCrowd(0.0f, -1);
    ASSERT_NE(m_pCrowd->GetReaction(0), nullptr);
    EXPECT_EQ(EffectOf(m_pCrowd->GetReaction(0)).substr(0, 9), "crowd_e1v") << "a calm crowd: intensity 1";

    // A reaction that has ended frees its slot, which then waits again.
    tSoundEntity* pEnded = m_pCrowd->GetReaction(1);
    VoiceOf(pEnded->GetHandle()).State = tZQSnd::FINISHED;
    GameFrame();
    m_pCrowd->UpdateCrowd(0.5f, 0);
    EXPECT_EQ(m_pCrowd->GetReaction(1), nullptr);
    EXPECT_TRUE(pEnded->IsFree()) << "given back to the pool";
    m_pCrowd->UpdateCrowd(0.5f, 0);
    EXPECT_EQ(m_pCrowd->GetReaction(1), nullptr) << "the only idle slot waits for its new delay";
    Advance(7000);
    m_pCrowd->UpdateCrowd(0.5f, 0);
    EXPECT_NE(m_pCrowd->GetReaction(1), nullptr);
}

TEST_F(SoundCrowdTest, TheClosingCheerIsKeptTo1To4AndEverySoundGoesBackWithTheCrowd)
{
    m_pCrowd = new tSoundCrowd(3);
    m_pCrowd->UpdateCrowd(0.5f, 0);
    VoiceOf(m_pCrowd->GetIntro()->GetHandle()).State = tZQSnd::FINISHED;
    m_pCrowd->UpdateCrowd(0.5f, 0);
    const struct
    {
        long Ending;
        const char* pEffect;
    } cases[] = {{9, "crowd_end4"}, {-3, "crowd_end1"}, {2, "crowd_end2"}};
    for (const auto& c : cases)
    {
        m_pCrowd->EndCrowd(c.Ending);
        EXPECT_EQ(EffectOf(m_pCrowd->GetOutro()), c.pEffect) << c.Ending;
    }
    EXPECT_LT(FreeEntities(), tSoundManager::NUM_SOUND_ENTITIES - 4);

    // Reset silences everything and hands it all back, before the bank can go.
    m_pCrowd->Reset();
    EXPECT_EQ(FreeEntities(), tSoundManager::NUM_SOUND_ENTITIES);
    EXPECT_EQ(m_pCrowd->GetAmbient(), nullptr);
    EXPECT_EQ(m_pCrowd->GetOutro(), nullptr);
    EXPECT_EQ(Reactions(), 0);
    for (const tFakeVoice& voice : m_pPlatform->MCS.Voices)
        EXPECT_EQ(voice.Releases, 1);

    // Played again and destroyed while everything sounds: nothing is left holding a handle of the gone bank.
    m_pCrowd->UpdateCrowd(0.5f, 0);
    m_pCrowd->EndCrowd(1);
    delete m_pCrowd;
    m_pCrowd = nullptr;
    EXPECT_EQ(FreeEntities(), tSoundManager::NUM_SOUND_ENTITIES);
    for (int i = 0; i < 3; ++i)
        GameFrame();
    EXPECT_EQ(FreeEntities(), tSoundManager::NUM_SOUND_ENTITIES);
}
} // namespace
