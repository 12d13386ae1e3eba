// The movie kit's adapters on the console's services: the reader's asynchronous protocol over the disc, the system
// timer that leaves pauses out, and the sound outputs on priority-31 voices.
#include "MovieTestSupport.h"

#include "Platform/AX/AXHost.h"
#include "Platform/MIX/MIX.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvFileReaderWii.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvSystemTimer.h"
#include "ZQFMV/WII/ZQFMVInternal.h"

#include <chrono>
#include <cmath>
#include <functional>

using namespace MovieTest;

namespace
{
using AsyncStatus = CriMvFileReaderInterface::AsyncStatus;

// Offset and length of each disc read, in order. It sits outside the tests because the observer
// that fills it is a lambda without captures.
std::vector<std::pair<int32_t, int32_t>> s_Reads;

// Polls about once a millisecond, at most 5000 times, then asks once more and returns that answer.
// A request that never finishes therefore comes back as BUSY and fails the caller's comparison
// instead of hanging the run.
AsyncStatus Await(const std::function<AsyncStatus()>& status)
{
    for (int i = 0; i < 5000 && status() == CriMvFileReaderInterface::ASYNC_STATUS_BUSY; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return status();
}

class CriSmpMvAdapterTest : public tMovieTest
{
  protected:
    CriHeap Heap() const { return ZQFMVState::s_pCRIHeap; }
};

TEST_F(CriSmpMvAdapterTest, TheReaderPostsCommandsAndTheKitPollsTheirStatus)
{
    std::string bytes(1000, '\0');
    // Byte i holds i * 7 modulo 256. As 7 is odd, the pattern repeats only every 256 bytes, so
    // data from a slightly wrong offset cannot match: byte 150 is 1050 - 1024 = 26.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    m_pRoot->Write("Movies/bytes.usm", bytes);
    CriSmpMvFileReaderWii* reader = CriSmpMvFileReaderWii::Create(Heap());
    ASSERT_NE(reader, nullptr);
    // Before an open the size is -1 rather than 0, which keeps an unopened reader distinct from
    // one holding an empty file.
    EXPECT_EQ(reader->GetFileSize(), -1);
    EXPECT_EQ(reader->GetOpenStatus(), CriMvFileReaderInterface::ASYNC_STATUS_STOP);

    char missing[] = "Movies/none.usm";
    // The failed open must leave the reader usable, since the same object opens the real file
    // next.
    reader->Open(missing);
    EXPECT_EQ(Await([&] { return reader->GetOpenStatus(); }), CriMvFileReaderInterface::ASYNC_STATUS_ERROR);

    char name[] = "Movies/bytes.usm";
    reader->Open(name);
    ASSERT_EQ(Await([&] { return reader->GetOpenStatus(); }), CriMvFileReaderInterface::ASYNC_STATUS_COMPLETE);
    EXPECT_EQ(reader->GetFileSize(), 1000);

    s_Reads.clear();
    DVDHost_SetReadObserver([](int32_t offset, int32_t length) { s_Reads.emplace_back(offset, length); });
    struct tCase
    {
        long long seek;
        CriMvFileReaderInterface::SeekOrigin origin;
        long long position; // what Seek returns
        long long size;     // asked of the reader
        int32_t discLength; // asked of the disc
        long long got;
    };
    // The rows run in order on one reader, and the second depends on the first: reading 100 bytes
    // from 0 leaves the position at 100, so 50 from there gives 150. The third starts at 1000 - 40
    // = 960 and asks for 100 bytes, of which 40 remain.
    const tCase cases[] = {
        {0, CriMvFileReaderInterface::SEEK_FROM_BEGIN, 0, 100, 100, 100},
        {50, CriMvFileReaderInterface::SEEK_FROM_CURRENT, 150, 10, 10, 10},
        {-40, CriMvFileReaderInterface::SEEK_FROM_END, 960, 100, 40, 40}, // only the bytes up to the end
        {0, CriMvFileReaderInterface::SEEK_FROM_END, 1000, 64, 0, 0},
    };
    std::vector<unsigned char> buffer(128);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.position);
        s_Reads.clear();
        EXPECT_EQ(reader->Seek(c.seek, c.origin), c.position);
        EXPECT_TRUE(s_Reads.empty()) << "a seek alone does not touch the disc";
        reader->Read(buffer.data(), c.size);
        // Size and buffer may be looked at only after the status has left BUSY, because the read
        // is carried out after Read has returned.
        ASSERT_EQ(Await([&] { return reader->GetReadStatus(); }), CriMvFileReaderInterface::ASYNC_STATUS_COMPLETE);
        EXPECT_EQ(reader->GetReadSize(), c.got);
        // This holds for the last row too: at the end of the file a read of length 0 still goes to
        // the disc and completes with nothing read.
        ASSERT_EQ(s_Reads.size(), 1u);
        EXPECT_EQ(s_Reads[0], std::make_pair(static_cast<int32_t>(c.position), c.discLength));
        // The expected value is worked out from the position in the file, not the index in the
        // buffer, so it proves where the data came from.
        for (long long i = 0; i < c.got; ++i)
            ASSERT_EQ(buffer[i], static_cast<unsigned char>((c.position + i) * 7)) << i;
    }
    DVDHost_SetReadObserver(nullptr);

    reader->Close();
    EXPECT_EQ(Await([&] { return reader->GetCloseStatus(); }), CriMvFileReaderInterface::ASYNC_STATUS_COMPLETE);
    reader->Read(buffer.data(), 10);
    EXPECT_EQ(Await([&] { return reader->GetReadStatus(); }), CriMvFileReaderInterface::ASYNC_STATUS_ERROR)
        << "a closed file cannot be read";
    reader->Destroy();
}

TEST_F(CriSmpMvAdapterTest, TheSystemTimerCountsOnlyTheTimeItRan)
{
    CriSmpMvSystemTimer* timer = CriSmpMvSystemTimer::Create(Heap());
    ASSERT_NE(timer, nullptr);
    unsigned long long count = 99, unit = 0;
    // The 99 put in beforehand shows that GetTime really writes the 0. The unit differs before and
    // after the start, 1000 against 1000000, so a count means nothing without the unit returned
    // with it.
    timer->GetTime(count, unit);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(unit, 1000u);

    timer->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer->Pause(1);
    unsigned long long atPause = 0;
    // A sleep lasts at least as long as asked, so 20 ms gives a firm lower bound of 20000. There
    // is no upper bound, as the sleep may overrun.
    timer->GetTime(atPause, unit);
    EXPECT_EQ(unit, 1000000u);
    EXPECT_GE(atPause, 20000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    timer->GetTime(count, unit);
    EXPECT_EQ(count, atPause) << "paused";
    // A busy machine may hold the test up anywhere: the time it ran since the pause ended is measured, not assumed.
    const auto resumed = std::chrono::steady_clock::now();
    timer->Pause(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    timer->GetTime(count, unit);
    const auto ran =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - resumed).count();
    // The clock was read before the pause ended and again after GetTime, so ran covers all the
    // timer can have added, with 1 ms to spare. If ran is 12000, the limit is atPause + 13000,
    // while counting the pause would add at least 70000.
    EXPECT_GE(count, atPause + 10000);
    EXPECT_LE(count, atPause + static_cast<unsigned long long>(ran) + 1000) << "the 60 ms paused are left out";
    // Started again, it counts from 0.
    timer->Stop();
    timer->Start();
    timer->GetTime(count, unit);
    // The count had passed 30000 before the stop, so a value below 10000 can only come from a
    // fresh start.
    EXPECT_LT(count, 10000u);
    timer->Destroy();
}

// Sample source for the sound output. obj points to the caller's running index, so each call
// carries on where the last one ended. Channel 0 gets the index modulo 1000 and the others its
// negative: index 5 gives 5 and -5. Returning nsmpl says the request was met in full.
unsigned long Ramp(void* obj, unsigned long nch, short* buffers[], unsigned long nsmpl)
{
    auto* next = static_cast<int*>(obj);
    for (unsigned long i = 0; i < nsmpl; ++i, ++*next)
        for (unsigned long c = 0; c < nch; ++c)
            buffers[c][i] = static_cast<short>((*next % 1000) * (c ? -1 : 1));
    return nsmpl;
}

TEST_F(CriSmpMvAdapterTest, SoundOutputsTakeVoicesPannedByChannelCountUpToFourOutputs)
{
    struct tCase
    {
        unsigned long channels;
        long created;
        std::vector<int32_t> pans; // right-hand gain zero (0), left-hand zero (127), or both equal (64)
    };
    // One channel is centred, two are split hard left and right, and the larger layouts are
    // centred on every voice. Counts of 0 and 7 are refused; their empty pan lists skip the voice
    // checks.
    const tCase cases[] = {{1, 1, {64}}, {2, 1, {0, 127}}, {3, 1, {64, 64, 64}}, {6, 1, {64, 64, 64, 64, 64, 64}},
                           {7, 0, {}},   {0, 0, {}}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.channels);
        CriSmpMvSoundWii* sound = CriSmpMvSoundWii::Create(Heap());
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->CreateOutput(Heap(), c.channels, 32000), c.created);
        for (size_t i = 0; i < c.pans.size(); ++i)
        {
            AXVPB* voice = sound->axvoice[i];
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(voice->priority, CriSmpMvSoundWii::VOICE_PRIORITY);
            const AXHostVoiceGains gains = AXHost_GetVoiceGains(voice);
            if (c.pans[i] == 0)
                EXPECT_TRUE(gains.main[0] > 0 && gains.main[1] == 0);
            else if (c.pans[i] == 127)
                EXPECT_TRUE(gains.main[0] == 0 && gains.main[1] > 0);
            else
                EXPECT_TRUE(gains.main[0] > 0 && gains.main[0] == gains.main[1]);
        }
        // This also runs after a refused CreateOutput, so it has to cope with there being no
        // output.
        sound->DestroyOutput();
        sound->Destroy();
    }

    // Four at once; the fifth is refused with a message.
    std::vector<CriSmpMvSoundWii*> outputs;
    for (int i = 0; i < 4; ++i)
    {
        outputs.push_back(CriSmpMvSoundWii::Create(Heap()));
        EXPECT_EQ(outputs.back()->CreateOutput(Heap(), 2, 48000), 1);
    }
    // The limit applies to outputs, not objects: a fifth object can be created, and only its
    // CreateOutput is turned down.
    CriSmpMvSoundWii* fifth = CriSmpMvSoundWii::Create(Heap());
    testing::internal::CaptureStdout();
    EXPECT_EQ(fifth->CreateOutput(Heap(), 1, 48000), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: No available CriSmpMvSound handle.\n"),
              std::string::npos);
    EXPECT_EQ(fifth->axvoice[0], nullptr);
    fifth->Destroy();
    for (CriSmpMvSoundWii* output : outputs)
        output->Destroy(); // gives its voices back although the kit never destroyed the output
    // The table is shared by all the objects, so an entry still set here would point to one
    // already destroyed.
    for (CriSmpMvSoundWii* entry : CriSmpMvSoundWii::g_cri_smpmv_sound_object_table)
        EXPECT_EQ(entry, nullptr);
}

TEST_F(CriSmpMvAdapterTest, VolumesBecomeMixerLevels)
{
    CriSmpMvSoundWii* sound = CriSmpMvSoundWii::Create(Heap());
    ASSERT_EQ(sound->CreateOutput(Heap(), 1, 32000), 1);
    // Values outside 0 to 1 are clamped when stored: 2 becomes 1 and -1 becomes 0.
    const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& [volume, stored] : cases)
    {
        sound->SetVolume(volume);
        EXPECT_FLOAT_EQ(sound->GetVolume(), stored) << volume;
    }
    // The level reaches the voice at the mixer's next update: -60 (tenths of a decibel) for 0.5.
    sound->SetVolume(0.5f);
    StepAudio(1);
    int32_t expected[2];
    // -6 dB is a factor of about 0.501, the nearest tenth of a decibel to one half. Pan 64 is the
    // centre position of a single channel.
    MIXHost_MainGains(-60, 64, 127, expected);
    EXPECT_EQ(AXHost_GetVoiceGains(sound->axvoice[0]).main[0], expected[0]);
    sound->SetVolume(0.0f);
    StepAudio(1);
    EXPECT_EQ(AXHost_GetVoiceGains(sound->axvoice[0]).main[0], 0);
    sound->DestroyOutput();
    sound->Destroy();
}

TEST_F(CriSmpMvAdapterTest, AVolumeSetBeforeTheOutputExistsIsTheLevelItsVoicesStartAt)
{
    // Neither value is full volume, so an early setting that got lost when the output was created
    // would show in the gain.
    for (const float volume : {0.0f, 0.5f})
    {
        SCOPED_TRACE(volume);
        CriSmpMvSoundWii* sound = CriSmpMvSoundWii::Create(Heap());
        sound->SetVolume(volume);
        ASSERT_EQ(sound->CreateOutput(Heap(), 1, 32000), 1);
        EXPECT_FLOAT_EQ(sound->GetVolume(), volume);
        StepAudio(1);
        // For volume 0 the array stays zeroed, so the voice must be fully silent from the start.
        int32_t expected[2] = {};
        if (volume > 0.0f)
            MIXHost_MainGains(-60, 64, 127, expected);
        EXPECT_EQ(AXHost_GetVoiceGains(sound->axvoice[0]).main[0], expected[0]);
        sound->DestroyOutput();
        sound->Destroy();
    }
}

TEST_F(CriSmpMvAdapterTest, TheSoundThreadRefillsTheRingAndStartsTheVoicesWhenItIsFull)
{
    CriSmpMvSoundWii* sound = CriSmpMvSoundWii::Create(Heap());
    ASSERT_EQ(sound->CreateOutput(Heap(), 2, 48000), 1);
    // Ramp advances this once per sample on every channel together, so it also measures how much
    // the sound thread has asked for.
    int next = 0;
    sound->SetCallbackGetSint16PcmData(Ramp, &next);
    StepAudio(2);
    EXPECT_EQ(next, 0) << "nothing is asked before Start";
    sound->Start();
    StepAudio(1);
    EXPECT_EQ(next, 1440) << "the whole ring at once";
    EXPECT_EQ(sound->axvoice[0]->pb.state, AX_PB_STATE_RUN);
    EXPECT_EQ(sound->axvoice[1]->pb.state, AX_PB_STATE_RUN);
    // Channel 1 carries the negated ramp, so -5 at index 5 shows that the channels were not
    // swapped and that filling began at the start of the ring.
    EXPECT_EQ(sound->output_buffer[1][5], -5);

    StepAudio(10);
    unsigned long long count = 0, unit = 0;
    sound->GetTime(count, unit);
    EXPECT_EQ(unit, 48000u);
    // 9 frames played since the voices started after the first refill, at 1.5 source samples per mixer sample.
    EXPECT_NEAR(double(count), 10 * 96 * 1.5, 96 * 1.5);
    // The first fill plus one new sample for each one played: with 1296 played, 2736 have been
    // asked for.
    EXPECT_EQ(static_cast<unsigned long long>(next), 1440 + count) << "refilled with what was played";

    sound->Pause(1);
    EXPECT_EQ(sound->GetStatus(), CriMvSoundInterface::MVEASY_SOUND_STATUS_STOP);
    // Had the clock kept running, these five frames would have added about 720 samples.
    StepAudio(5);
    unsigned long long paused = 0;
    sound->GetTime(paused, unit);
    EXPECT_EQ(paused, count) << "the clock stands while paused";
    sound->Pause(0);
    EXPECT_EQ(sound->GetStatus(), CriMvSoundInterface::MVEASY_SOUND_STATUS_EXEC);
    sound->Stop();
    StepAudio(1);
    EXPECT_EQ(sound->axvoice[0]->pb.state, AX_PB_STATE_STOP);
    sound->DestroyOutput();
    sound->Destroy();
}

TEST_F(CriSmpMvAdapterTest, KitHeapAlignmentCodes)
{
    // The code is 0x100 times the power of two, and values in between round down: 15 is treated as
    // 8 and gives 0x300, 127 as 64 and gives 0x600. Below 8 it stays at 0x200, even for 0.
    const std::pair<long, uint32_t> cases[] = {{0, 0x200},  {4, 0x200},  {8, 0x300},  {15, 0x300},
                                               {16, 0x400}, {32, 0x500}, {64, 0x600}, {127, 0x600}};
    for (const auto& [align, code] : cases)
        EXPECT_EQ(ZQFMV_CalcZODovAlign(align), code) << align;
    // The size of 100 is not a multiple of 64, so the alignment checked below must come from the
    // argument and not from the size.
    void* block = criHeap_AllocFix(Heap(), 100, "test block", 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(criHeap_Free(Heap(), block), 0);
}
} // namespace
