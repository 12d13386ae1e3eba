// The release build's song load on the loading manager's background thread, with the audio frames made on a thread
// of their own: the load starts the playback voice from the loading thread, the main thread waits for the load to be
// done and then sings, handing the kit's output to the voice while the frame callback sets it up, clears behind it
// and tears it down. Run under ThreadSanitizer with the "threads" label.
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include "LoadingManager/LoadingManager.h"
#include "tests/support/AudioTestSupport.h"

#include <atomic>
#include <thread>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
class SingLoadThreads : public tSingTest
{
  protected:
    void SetUp() override
    {
        // The voice library once for the program, as the game starts it: the kit's playback voice, made with the
        // kit once a program, registers its frame callback with it once, and a library quit and started again
        // between cases would have forgotten it. Each case plays into its own device.
        static bool s_bAudioStarted = false;
        if (!s_bAudioStarted)
        {
            s_bAudioStarted = true;
            AXHost_SetStepped(true);
            AIInit(nullptr);
            AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
            MIXInitSpecifyMem(nullptr);
        }
        AIHost_SetDevice(&m_Output);
        tSingTest::SetUp();
        if (tLoadingManager::Get() == nullptr)
        {
            tLoadingManager::Init();
            tLoadingManager::Get()->Initialise(true);
        }
        ASSERT_NE(tLoadingManager::Get()->GetThread(), nullptr) << "the load runs on its own thread";
    }
    void TearDown() override
    {
        StopAudio();
        tSingTest::TearDown();
        // The playback voice's stop, asked for when the case's last controller went, is carried out by the next
        // audio frame, as the mixer would: the voice is given back, and the next case's start is not taken for a
        // start while a voice is held.
        AXHost_StepFrames(1);
        AIHost_SetDevice(nullptr);
    }
    // Audio frames made continuously on another thread, as the mixer's own thread makes them.
    void StartAudio()
    {
        m_bRun = true;
        m_Audio = std::thread(
            [this]
            {
                while (m_bRun)
                {
                    AXHost_StepFrames(1);
                    std::this_thread::yield();
                }
            });
    }
    void StopAudio()
    {
        m_bRun = false;
        if (m_Audio.joinable())
            m_Audio.join();
    }
    tCaptureDevice m_Output;
    std::atomic<bool> m_bRun{false};
    std::thread m_Audio;
};

TEST_F(SingLoadThreads, ASongLoadsInTheBackgroundWhileTheAudioFramesRun)
{
    StartAudio();
    Tivrel::tTivSoundPlayer* pPlayer = nullptr;
    for (int Song = 0; Song < 3; ++Song)
    {
        {
            tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
            ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
            // The main thread only asks whether the load is done until it is.
            for (int i = 0; i < 5000 && !Sing.IsLoadDone(); ++i)
            {
                tLoadingManager::Get()->Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(Sing.IsLoadDone());
            ASSERT_FALSE(Sing.IsLoadFailed());
            EXPECT_TRUE(Sing.GetTivrelMgr()->IsKaraokeSongLoaded());
            ASSERT_NE(tWorld::Movie(), nullptr);
            while (tLoadingManager::Get()->AreFileLoadsPending())
                std::this_thread::yield();
            tLoadingManager::Get()->Update();

            pPlayer = tTivrelBase::GetSoundPlayer();
            ASSERT_NE(pPlayer, nullptr);
            for (int i = 0; i < 2000 && pPlayer->GetState() != Tivrel::tTivSoundPlayer::STATE_PLAYING; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(pPlayer->GetState(), Tivrel::tTivSoundPlayer::STATE_PLAYING) << "set up by an audio frame";

            // A second of singing: the kit's output goes to the voice while the frames play it; a stop and a start
            // requested in the middle.
            StartSong(Sing);
            for (int f = 0; f < 60; ++f)
            {
                tWorld::Movie()->m_Time = static_cast<uint32_t>(Sing.GetGameTime() + 16);
                Frame(Sing);
                if (f == 30)
                    pPlayer->Stop();
                if (f == 40)
                    pPlayer->Start();
            }
            EXPECT_FALSE(Sing.IsExit());
        }
        // The controller's end asks the voice to stop; the next song starts it once a frame has.
        for (int i = 0; i < 2000 && pPlayer->GetState() != Tivrel::tTivSoundPlayer::STATE_STOPPED; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(pPlayer->GetState(), Tivrel::tTivSoundPlayer::STATE_STOPPED);
    }
    StopAudio();
}
// A controller let go of (the player backs out) while its song still loads waits for the load, which writes into it.
TEST_F(SingLoadThreads, AControllerLetGoOfWhileItsSongLoadsWaitsForTheLoad)
{
    StartAudio();
    for (int i = 0; i < 3; ++i)
    {
        {
            tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
            ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
            // Loaded again at once: the first load ends before the second is queued.
            ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        }
        EXPECT_FALSE(tLoadingManager::Get()->AreFileLoadsPending());
        tLoadingManager::Get()->Update();
    }
    StopAudio();
}
} // namespace
