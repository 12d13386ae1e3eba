// Movie playback end to end over the movies made at build time: frames on time against the sound clock (their
// numbers read back from the pixels), the sound through the voices, the queue, closing and deleting, the pause on
// the HOME menu and disc errors, names, looping, start times, automatic streams and files that cannot play.
#include "MovieTestSupport.h"

#include "Platform/AX/AX.h"
#include "Platform/AX/AXHost.h"
#include "Platform/VI/VI.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvFileReaderWii.h"
#include "ZQFMV/WII/WIIFMVStream.h"
#include "ZQFMV/WII/ZQFMVInternal.h"
#include "ZQThread/ZQThread.h"

#include <cmath>
#include <functional>

using namespace MovieTest;

namespace
{
constexpr int kCountFrames = 90; // count.usm: 3 s at 30 frames a second, 160 x 120, a 440 Hz tone at 48000 Hz
constexpr int kWidth = 160, kHeight = 120;

// Waits (in real time: the decode thread runs on its own) until the condition holds; false after 30 s. On a quiet
// machine a stream answers within milliseconds; on a busy one its decode thread can wait seconds for a core, and only
// a hang may fail the wait.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

void FrameSwap()
{
    g_ZQCB_FrameSwap.CallFns(nullptr);
}

tWIIFMVStream* Wii(tZQFMV::tStream* stream)
{
    return static_cast<tWIIFMVStream*>(stream);
}

// Calls fetch (after a frame swap) until it gives a frame, for as long as WaitFor waits.
void* WaitForFrame(const std::function<void*()>& fetch)
{
    void* frame = nullptr;
    WaitFor(
        [&]
        {
            FrameSwap();
            frame = fetch();
            return frame != nullptr;
        });
    return frame;
}

class ZQFMVPlaybackTest : public tMovieTest
{
  protected:
    void TearDown() override
    {
        // Whatever a test left open is wound down, so the next one starts with nothing playing.
        if (ZQFMVState::s_pPlayNext)
            ZQFMVState::s_pPlayNext->Close();
        if (tWIIFMVStream* current = ZQFMVState::s_pCurrentStream)
        {
            current->Close();
            WaitFor(
                [&]
                {
                    FrameSwap();
                    return ZQFMVState::s_pCurrentStream == nullptr;
                });
        }
        EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0) << "every stream deleted";
        tMovieTest::TearDown();
    }

    // Closes the stream and runs frame swaps until it has been deleted.
    void CloseAndWait(tZQFMV::tStream* stream)
    {
        const int32_t before = tZQFMV::tStream::GetStreamCount();
        stream->Close();
        EXPECT_TRUE(WaitFor(
            [&]
            {
                FrameSwap();
                return tZQFMV::tStream::GetStreamCount() < before;
            }));
    }
};

TEST_F(ZQFMVPlaybackTest, FramesArriveOnTimeAgainstTheSoundClockWithTheSoundOnTheVoices)
{
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 1.0f);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; })) << stream->GetState();
    EXPECT_EQ(stream->GetWidth(), kWidth);
    EXPECT_EQ(stream->GetHeight(), kHeight);
    EXPECT_EQ(Wii(stream)->m_BPP.load(), 4);
    EXPECT_EQ(Wii(stream)->m_Length.load(), 3000);

    CriSmpMvSoundWii* sound = Wii(stream)->m_pSound;
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->axvoice[0], nullptr) << "the sound output exists once the player has started";
    auto clock = [&]
    {
        unsigned long long count = 0, unit = 0;
        sound->GetTime(count, unit);
        EXPECT_EQ(unit, 48000u);
        return unit ? double(count) / double(unit) : 0.0;
    };
    // The audio clock is stepped a frame (3 ms) at a time; as soon as it reaches a picture's time that picture,
    // and no other, comes out.
    int lastNumber = -1;
    for (int frame = 0; frame < 60; ++frame)
    {
        const double due = std::round(frame * 1000.0 / 30.0) / 1000.0; // the container keeps milliseconds
        for (int step = 0; step < 40 && clock() < due; ++step)
        {
            FrameSwap();
            EXPECT_EQ(stream->GetNextFrame(), nullptr) << "nothing before its time, frame " << frame;
            StepAudio(1);
        }
        void* picture = WaitForFrame([&] { return stream->GetNextFrame(); });
        ASSERT_NE(picture, nullptr) << "frame " << frame;
        const CriMvFrameInfo& info = Wii(stream)->m_FrameInfo;
        const int number = FrameNumber(static_cast<uint8_t*>(picture), kWidth, kHeight);
        EXPECT_EQ(number, frame) << "the picture shows its own number";
        EXPECT_EQ(info.frame_id, static_cast<uint32_t>(frame));
        const double time = double(info.time) / double(info.tunit);
        EXPECT_LE(time, clock() + 1e-6) << "frame " << frame;
        EXPECT_LT(clock() - time, 0.0046) << "at most one audio frame late, frame " << frame;
        EXPECT_EQ(stream->GetTime(), static_cast<uint32_t>(info.time * 1000 / info.tunit));
        lastNumber = number;
    }
    EXPECT_GE(lastNumber, 50);
    EXPECT_EQ(stream->GetState(), tZQFMV::PLAYING);

    // Stereo: two voices of priority 31, hard left and right, converting 48000 Hz to the mixer's 32000 Hz, fed
    // with the tone.
    ASSERT_EQ(sound->nch, 2u);
    for (uint32_t c = 0; c < 2; ++c)
    {
        AXVPB* voice = sound->axvoice[c];
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->priority, 31u);
        EXPECT_EQ(voice->pb.state, AX_PB_STATE_RUN);
        EXPECT_EQ((uint32_t(voice->pb.src.ratioHi) << 16) | voice->pb.src.ratioLo, 0x18000u);
        int peak = 0;
        for (uint32_t i = 0; i < CriSmpMvSoundWii::RING_SAMPLES; ++i)
            peak = std::max(peak, std::abs(int(sound->output_buffer[c][i])));
        EXPECT_GT(peak, 2000) << "the tone (an eighth of full scale) is in the ring";
    }
    // The clock is the samples the voices played: 96 mixer samples a frame at 1.5 movie samples each.
    const uint64_t framesBefore = AXHost_GetFrameCount();
    const double before = clock();
    StepAudio(10);
    EXPECT_EQ(AXHost_GetFrameCount() - framesBefore, 10u);
    EXPECT_NEAR((clock() - before) * 48000.0, 10 * 96 * 1.5, 1.0);

    CloseAndWait(stream);
    EXPECT_EQ(ZQFMVState::s_Playing, 0);
}

// Frames that do not wait for the retrace (--fast) each count as 1/60 s of the movie's time: the picture fetched at
// each frame is the latest one due at the frame clock, whatever the real time, the sound and the decoding threads'
// pace, so that two runs show the same pictures at the same frames.
TEST_F(ZQFMVPlaybackTest, WhileFramesDoNotWaitForTheRetraceTheMovieFollowsTheFrameClock)
{
    VIHost_SetPaced(false);
    std::vector<int> runs[2];
    for (std::vector<int>& shown : runs)
    {
        tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 1.0f);
        ASSERT_NE(stream, nullptr);
        for (int frame = 0; frame < 50; ++frame)
        {
            void* picture = stream->GetNextFrame();
            shown.push_back(picture != nullptr ? FrameNumber(static_cast<uint8_t*>(picture), kWidth, kHeight) : -1);
            FrameSwap();
            if (frame % 7 == 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(30)); // real time that must not count
        }
        CloseAndWait(stream);
    }
    VIHost_SetPaced(true);
    // The clock starts at the first fetch; frame k is at k / 60 s, and the movie's picture n at n / 30 s, kept in
    // whole milliseconds by the container.
    std::vector<int> expected;
    int last = -1;
    for (int frame = 0; frame < 50; ++frame)
    {
        const int64_t now = frame * 1000000LL / 60;
        int due = last;
        while (std::llround((due + 1) * 1000.0 / 30.0) * 1000 <= now)
            ++due;
        expected.push_back(due != last ? due : -1);
        last = due;
    }
    EXPECT_EQ(runs[0], expected);
    EXPECT_EQ(runs[1], expected);
}

// Where frames wait for the work they need (headless runs), a movie is finished at the fetch of its last picture, not
// at a later frame that hangs on the decoding thread's pace, and a stream closed or deleted part way is gone at once.
TEST_F(ZQFMVPlaybackTest, WhereFramesWaitForWorkersAMovieEndsWithItsLastPictureAndGoesWhenClosed)
{
    struct tWaiting
    {
        tWaiting()
        {
            VIHost_SetPaced(false);
            VIHost_SetWaitForWorkers(true);
        }
        ~tWaiting()
        {
            VIHost_SetWaitForWorkers(false);
            VIHost_SetPaced(true);
        }
    } waiting;
    // short.usm: pictures 0 to 29 over a second of frames.
    tZQFMV::tStream* once = tZQFMV::OpenStream("short", tZQFMV::NORMAL, false, 0, 1.0f);
    ASSERT_NE(once, nullptr);
    std::vector<uint64_t> finishedAt;
    for (int frame = 0; frame < 120 && !once->Finished(); ++frame)
    {
        if (once->GetNextFrame() != nullptr && once->Finished())
            finishedAt.push_back(Wii(once)->m_FrameInfo.frame_id);
        FrameSwap();
    }
    EXPECT_EQ(finishedAt, std::vector<uint64_t>{29}) << "finished with the fetch of its last picture";
    once->Close();
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0);

    for (const bool close : {true, false})
    {
        tZQFMV::tStream* stream = tZQFMV::OpenStream("short", tZQFMV::NORMAL, false, 0, 1.0f);
        ASSERT_NE(stream, nullptr);
        ASSERT_NE(WaitForFrame([&] { return stream->GetNextFrame(); }), nullptr);
        ASSERT_FALSE(stream->Finished());
        if (close)
            stream->Close();
        else
            stream->AsyncDelete();
        EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0) << (close ? "closed" : "deleted");
        EXPECT_EQ(ZQFMVState::s_pCurrentStream, nullptr);
    }
}

TEST_F(ZQFMVPlaybackTest, YUVFramesCarryTheSamePicture)
{
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, false, 0, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    // Without sound the timer runs in real time: fetch until a later picture has come (a busy machine decodes
    // slowly), keep the last.
    uint8_t* frame = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && (frame == nullptr || Wii(stream)->m_FrameInfo.frame_id < 5))
    {
        if (void* got = stream->GetNextYUVFrame(nullptr))
            frame = static_cast<uint8_t*>(got);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(frame, nullptr);
    const uint32_t id = Wii(stream)->m_FrameInfo.frame_id;
    EXPECT_GE(id, 5u);
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (frame[(kHeight / 2) * kWidth + kWidth * (2 * bit + 1) / 16] > 128)
            number |= 1 << bit;
    EXPECT_EQ(number, static_cast<int>(id));
    // The chroma planes follow the luma plane: grey.
    EXPECT_NEAR(frame[kWidth * kHeight + 10], 128, 4);
    EXPECT_NEAR(frame[kWidth * kHeight * 5 / 4 + 10], 128, 4);
    CloseAndWait(stream);
}

TEST_F(ZQFMVPlaybackTest, AStartTimePositionsThePlayerAndIsTheTimeUntilTheFirstFrame)
{
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 2000, 1.0f);
    EXPECT_EQ(stream->GetTime(), 2000u);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    EXPECT_EQ(stream->GetTime(), 2000u);
    auto* frame = static_cast<uint8_t*>(WaitForFrame([&] { return stream->GetNextFrame(); }));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(FrameNumber(frame, kWidth, kHeight), 60);
    EXPECT_EQ(stream->GetTime(), 2000u);
    CloseAndWait(stream);
}

TEST_F(ZQFMVPlaybackTest, AMoviePlayedToItsEndFinishesAndALoopedOneWrapsItsTime)
{
    // short.usm: 1 s at 30 frames a second, 64 x 48, no sound, in an MPEG transport stream.
    tZQFMV::tStream* once = tZQFMV::OpenStream("short", tZQFMV::NORMAL, false, 0, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return once->GetState() == tZQFMV::READY; }));
    int fetched = 0;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            FrameSwap();
            fetched += once->GetNextFrame() != nullptr;
            return once->Finished();
        }));
    EXPECT_GT(fetched, 10);
    EXPECT_EQ(once->GetState(), tZQFMV::FINISHED);
    once->Close(); // a finished stream goes at once
    EXPECT_EQ(ZQFMVState::s_pCurrentStream, nullptr);

    tZQFMV::tStream* looped = tZQFMV::OpenStream("short", tZQFMV::LOOPED, false, 0, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return looped->GetState() == tZQFMV::READY; }));
    uint32_t last = 0;
    bool wrapped = false;
    WaitFor(
        [&]
        {
            FrameSwap();
            if (looped->GetNextFrame())
            {
                wrapped = wrapped || looped->GetTime() < last;
                last = looped->GetTime();
                EXPECT_LT(last, 1000u);
                EXPECT_EQ(FrameNumber(reinterpret_cast<uint8_t*>(Wii(looped)->m_pRGBBuffer), 64, 48),
                          static_cast<int>(Wii(looped)->m_FrameInfo.frame_id % 30));
            }
            return wrapped;
        });
    EXPECT_TRUE(wrapped) << "the time runs from 0 again";
    EXPECT_GE(Wii(looped)->m_FrameInfo.frame_id, 30u);
    EXPECT_EQ(looped->GetState(), tZQFMV::PLAYING) << "a looped movie never ends";
    looped->AsyncDelete();
    EXPECT_TRUE(WaitFor(
        [&]
        {
            FrameSwap();
            return tZQFMV::tStream::GetStreamCount() == 0;
        }));
}

TEST_F(ZQFMVPlaybackTest, AQueuedMovieWaitsAndBeginsWithItsOwnSettingsOnceThePlayingOneIsDeleted)
{
    tZQFMV::tStream* first = tZQFMV::OpenStream("short", tZQFMV::NORMAL, false, 0, 1.0f);
    tZQFMV::tStream* second = tZQFMV::OpenStream("count", tZQFMV::LOOPED, true, 1000, 0.5f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ZQFMVState::s_pPlayNext, second);
    EXPECT_EQ(second->GetState(), tZQFMV::WAITING);
    EXPECT_EQ(second->GetNextFrame(), nullptr);
    EXPECT_EQ(second->GetTime(), 1000u);

    first->Close();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            FrameSwap();
            return ZQFMVState::s_pCurrentStream == second;
        }));
    EXPECT_EQ(ZQFMVState::s_pPlayNext, nullptr);
    EXPECT_STREQ(Wii(second)->m_Name, "Movies/count.usm");
    ASSERT_TRUE(WaitFor([&] { return second->GetState() == tZQFMV::READY; }));
    auto* frame = static_cast<uint8_t*>(WaitForFrame([&] { return second->GetNextFrame(); }));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(FrameNumber(frame, kWidth, kHeight), 30) << "its start time";
    EXPECT_NE(Wii(second)->m_pSound->axvoice[0], nullptr) << "its sound";
    EXPECT_FLOAT_EQ(Wii(second)->m_pSound->GetVolume(), 0.5f);
}

TEST_F(ZQFMVPlaybackTest, ASecondQueuedMovieReplacesTheFirstWhichItsOwnerStillDeletes)
{
    tZQFMV::tStream* playing = tZQFMV::OpenStream("short", tZQFMV::LOOPED, false, 0, 1.0f);
    tZQFMV::tStream* older = tZQFMV::OpenStream("count", tZQFMV::NORMAL, false, 0, 1.0f);
    tZQFMV::tStream* newer = tZQFMV::OpenStream("short", tZQFMV::NORMAL, false, 0, 1.0f);
    EXPECT_TRUE(Reported("Already queuing a movie"));
    EXPECT_EQ(ZQFMVState::s_pPlayNext, newer);
    EXPECT_EQ(older->GetState(), tZQFMV::FINISHED) << "the older never plays";
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 3) << "nothing freed under its owner";
    older->AsyncDelete();
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 2);

    // Closing the queued stream empties the queue: nothing begins after the playing one.
    newer->Close();
    EXPECT_EQ(ZQFMVState::s_pPlayNext, nullptr);
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 1);
    CloseAndWait(playing);
    EXPECT_EQ(ZQFMVState::s_pCurrentStream, nullptr);
}

TEST_F(ZQFMVPlaybackTest, TheHomeMenuAndDiscErrorsPauseAndMuteThenTheVolumeFadesBack)
{
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 0.8f);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    ASSERT_NE(WaitForFrame([&] { return stream->GetNextFrame(); }), nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::PLAYING; }));
    CriSmpMvSoundWii* sound = Wii(stream)->m_pSound;

    struct tCause
    {
        const char* name;
        void (*set)(bool);
    };
    const tCause causes[] = {{"HOME menu", CRI_HomeMenuOpenClose}, {"disc error", CRI_DiskError}};
    for (const tCause& cause : causes)
    {
        SCOPED_TRACE(cause.name);
        cause.set(true);
        EXPECT_TRUE(CRI_HardwarePaused());
        EXPECT_FLOAT_EQ(sound->GetVolume(), 0.0f) << "muted at once";
        ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::PAUSED; }));
        EXPECT_EQ(stream->GetNextFrame(), nullptr);
        EXPECT_FLOAT_EQ(sound->GetVolume(), 0.0f) << "no fade while paused";

        cause.set(false);
        EXPECT_FALSE(CRI_HardwarePaused());
        ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::PLAYING; }));
        for (int call = 1; call <= 10; ++call)
        {
            stream->GetNextFrame();
            EXPECT_NEAR(sound->GetVolume(), 0.8f * std::min(1.0f, 0.1f * float(call)), 1e-4f) << call;
        }
        EXPECT_FLOAT_EQ(Wii(stream)->m_VolumeErrorScale, 1.0f);
    }

    // A stream that is not playing keeps its state under the HOME menu and is only muted.
    stream->Pause(true);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::PAUSED; }));
    CRI_HomeMenuOpenClose(true);
    CRI_HomeMenuOpenClose(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stream->GetState(), tZQFMV::PAUSED) << "the caller's pause stays";
    CloseAndWait(stream);
}

TEST_F(ZQFMVPlaybackTest, NamesAreLookedUpUnderMoviesAndBounded)
{
    struct tCase
    {
        const char* name;
        const char* file;
    };
    const tCase cases[] = {
        {"intro", "Movies/intro.usm"},
        {"Songs\\Video\\song1", "Songs/Video/song1.usm"},
        {"clip.mkv", "Movies/clip.mkv"},
        {"/abs/x.usm", "/abs/x.usm"},
    };
    for (const tCase& c : cases)
    {
        char file[256];
        ASSERT_TRUE(ZQFMV_MakeFileName(c.name, file, sizeof file));
        EXPECT_STREQ(file, c.file);
    }
    // A path of 127 characters fits; one more is refused without touching the queue.
    std::string longest = "Movies/" + std::string(116, 'a') + ".usm";
    ASSERT_EQ(longest.size(), 127u);
    tZQFMV::tStream* stream = tZQFMV::OpenStream(longest.c_str(), tZQFMV::NORMAL, false, 0, 1.0f);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(Wii(stream)->m_OrigName, longest.c_str());
    EXPECT_STREQ(Wii(stream)->m_Name, longest.c_str());
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::FAIL; })) << "no such file";
    CloseAndWait(stream);
    EXPECT_EQ(tZQFMV::OpenStream((longest + "x").c_str(), tZQFMV::NORMAL, false, 0, 1.0f), nullptr);
    EXPECT_EQ(tZQFMV::OpenStream("", tZQFMV::NORMAL, false, 0, 1.0f), nullptr);
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0);
}

TEST_F(ZQFMVPlaybackTest, FilesThatCannotPlayFailCleanly)
{
    std::string corrupt = ReadFile(std::string(ZQ_TEST_MOVIES) + "/count.usm").substr(0, 3000);
    for (size_t i = 200; i < corrupt.size(); i += 7)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    m_pRoot->Write("Movies/empty.usm", "");
    m_pRoot->Write("Movies/corrupt.usm", corrupt);
    m_pRoot->Write("Movies/text.usm", std::string(5000, 'x'));
    for (const char* name : {"missing", "empty", "corrupt", "text"})
    {
        SCOPED_TRACE(name);
        tZQFMV::tStream* stream = tZQFMV::OpenStream(name, tZQFMV::NORMAL, true, 0, 1.0f);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::FAIL; })) << stream->GetState();
        EXPECT_EQ(stream->GetNextFrame(), nullptr);
        CloseAndWait(stream);
        EXPECT_EQ(ZQFMVState::s_Playing, 0);
    }
}

TEST_F(ZQFMVPlaybackTest, AStreamWhoseThreadsCannotBeMadeFailsAndIsDeletedByClose)
{
    OSHostFailThreadCreation(1); // the reader's I/O thread
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 1.0f);
    OSHostFailThreadCreation(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetState(), tZQFMV::FAIL);
    EXPECT_EQ(Wii(stream)->m_pReader, nullptr);
    EXPECT_EQ(stream->GetNextFrame(), nullptr);
    CloseAndWait(stream);
    EXPECT_EQ(ZQFMVState::s_Playing, 0);
    EXPECT_EQ(ZQFMVState::s_pCurrentStream, nullptr);

    // Deleted asynchronously, it goes at once: it has no thread to wind down.
    OSHostFailThreadCreation(1);
    stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 1.0f);
    OSHostFailThreadCreation(0);
    stream->AsyncDelete();
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0);
    EXPECT_EQ(ZQFMVState::s_Playing, 0);
}

TEST_F(ZQFMVPlaybackTest, ADroppedVoiceFailsTheStream)
{
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    ASSERT_NE(WaitForFrame([&] { return stream->GetNextFrame(); }), nullptr);
    CriSmpMvSoundWii* sound = Wii(stream)->m_pSound;
    ASSERT_TRUE(WaitFor([&] { return sound->axvoice[1] != nullptr; }));
    // The voice library takes the second voice away, as for an acquirer of higher priority.
    AXVPB* taken = sound->axvoice[1];
    const bool enabled = OSDisableInterrupts();
    taken->callback(taken);
    OSRestoreInterrupts(enabled);
    EXPECT_EQ(sound->GetStatus(), CriMvSoundInterface::MVEASY_SOUND_STATUS_ERROR);
    EXPECT_EQ(sound->axvoice[0], nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::FAIL; }));
    AXFreeVoice(taken); // the test stood in for the acquirer
    CloseAndWait(stream);
}

TEST_F(ZQFMVPlaybackTest, AnAutomaticStreamIsABitmapSizedFromTheMovie)
{
    tZQBitmap* bitmap = tZQFMV::AddStream("short");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(tZQFMV::AddStream("short"), bitmap) << "found by name";
    bitmap->Release();
    auto* wii = static_cast<tWIIBitmap*>(bitmap);
    EXPECT_EQ(bitmap->GetFilterMode(), FILTER_BILINEAR);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            FrameSwap();
            return wii->GetWidth() == 64 && wii->GetHeight() == 48 && tAutoStream::m_pAutoStream &&
                   tAutoStream::m_pAutoStream->m_FrameInfo.tunit != 0;
        }));
    EXPECT_EQ(wii->GetImageFormat(), GX_TF_RGBA8);
    const int number = FrameNumber(static_cast<uint8_t*>(wii->GetImageData()), 64, 48);
    EXPECT_EQ(number, static_cast<int>(tAutoStream::m_pAutoStream->m_FrameInfo.frame_id % 30));
    EXPECT_EQ(tAutoStream::m_pAutoStream->GetBitmap(), bitmap);

    tAutoStream* stream = tAutoStream::m_pAutoStream;
    stream->AsyncDelete();

    EXPECT_TRUE(WaitFor(
        [&]
        {
            FrameSwap();
            return tZQFMV::tStream::GetStreamCount() == 0;
        }));
    EXPECT_EQ(tAutoStream::m_pAutoStream, nullptr);
}

TEST_F(ZQFMVPlaybackTest, AStopIsNotUndoneByAFetchBeforeTheDecodeThreadTakesIt)
{
    tZQFMV::tStream* stream = tZQFMV::OpenStream("short", tZQFMV::LOOPED, false, 0, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    // The decode thread takes requests between its passes: both calls below come before the next one.
    tWIIFMVStream::s_pRequestMutex->Lock();
    stream->Stop();
    stream->GetNextFrame(); // in READY this asks for PLAYING
    EXPECT_EQ(Wii(stream)->m_RequestedState, tZQFMV::INTERRUPTED);
    stream->Pause(true);
    EXPECT_EQ(Wii(stream)->m_RequestedState, tZQFMV::INTERRUPTED);
    tWIIFMVStream::s_pRequestMutex->Unlock();
    EXPECT_TRUE(WaitFor([&] { return stream->Finished(); }));
    stream->Close();
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0);
}

TEST_F(ZQFMVPlaybackTest, TheModuleStateStaysWaitingAndResetIsDeprecated)
{
    EXPECT_EQ(tZQFMV::GetState(), tZQFMV::WAITING);
    tZQFMV::tStream* stream = tZQFMV::OpenStream("short", tZQFMV::LOOPED, false, 0, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    EXPECT_EQ(tZQFMV::GetState(), tZQFMV::WAITING);
    EXPECT_EQ(tZQFMV::Reset(), 1);
    EXPECT_TRUE(Reported("Deprecated functionality"));
    CloseAndWait(stream);
}

// The shut-down, asked (as the reset check asks, once a frame) before the heap is locked, waits while a closed stream
// winds down and then ends the movies' sound thread, which no audio frame wakes any more.
TEST_F(ZQFMVPlaybackTest, TheShutdownWaitsForAClosedStreamToWindDownThenEndsTheSoundThread)
{
    const long heapBefore = tZQFMV::GetHeapUsed();
    tZQFMV::tStream* stream = tZQFMV::OpenStream("count", tZQFMV::LOOPED, true, 0, 1.0f);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->GetState() == tZQFMV::READY; }));
    ASSERT_NE(WaitForFrame([&] { return stream->GetNextFrame(); }), nullptr);
    StepAudio(4);
    ASSERT_NE(Wii(stream)->m_pSound->axvoice[0], nullptr) << "its sound plays";
    // The kit's heap holds at least the 160 x 120 picture's frames while the movie plays.
    EXPECT_GT(tZQFMV::GetHeapUsed() - heapBefore, 160 * 120);
    stream->Close();
    int refusals = 0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            if (g_ZQCB_Shutdown.CallFns(nullptr) == 0)
                return true;
            ++refusals;
            // At the console's pace: the shut-down waits a number of frames for the decoding thread, which on a
            // busy machine takes longer than that many frames swapped back to back.
            FrameSwap();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            return false;
        }));
    EXPECT_GT(refusals, 0) << "the closed stream was waited for";
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0);
    EXPECT_EQ(tZQFMV::GetHeapUsed(), heapBefore) << "everything the movie held given back";
    OSThread* thread = &CriSmpMvSoundWii::g_cri_smpmv_sound_whole_thread;
    EXPECT_TRUE(OSIsThreadTerminated(thread));
    g_pClock->AdvanceFrames(3);
    EXPECT_TRUE(OSIsThreadTerminated(thread)) << "audio frames wake nothing";
    // Asked again, it has nothing left to do.
    EXPECT_EQ(g_ZQCB_Shutdown.CallFns(nullptr), 0);
    // Other owners' shut-downs may run for some frames yet: a movie asked for now would claim memory once the heap is
    // locked, so none is made.
    const int32_t streams = tZQFMV::tStream::GetStreamCount();
    EXPECT_EQ(tZQFMV::OpenStream("count", tZQFMV::NORMAL, true, 0, 1.0f), nullptr);
    EXPECT_EQ(tZQFMV::AddStream("count"), nullptr);
    EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), streams);
    // The other cases play movies with sound.
    ZQFMVState::s_bShutDown = false;
    EXPECT_EQ(CriSmpMvSoundWii::Initialize(), 1);
    EXPECT_FALSE(OSIsThreadTerminated(thread));
}
} // namespace
