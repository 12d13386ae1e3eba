// The Ogg Vorbis decoder against libvorbis' own decoding of the whole file at once: from memory and from files
// read asynchronously, at request sizes that cut packets anywhere; the header refusals; looping; and the
// libraries' memory coming from, and going back to, the engine heap.
#include "ZQVorbis/ZQVorbis.h"

#include "VorbisReference.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using VorbisTest::ReadFixture;
using VorbisTest::ReferenceDecode;

namespace
{
// Records what the decoder's initialisation callback delivered. Counting the calls lets a case
// tell "not called yet" from "called with false", and see a second call after a loop.
struct tInitLog
{
    int calls = 0;
    bool success = false;
    long sequence = 0;
    static void Callback(void* owner, bool ok, long sequence)
    {
        tInitLog* log = static_cast<tInitLog*>(owner);
        ++log->calls;
        log->success = ok;
        log->sequence = sequence;
    }
};

// A file source's owner: the decoder is handed its tZQVorbisOwner pointer.
struct tOwner : tInitLog, tZQVorbisOwner
{
    // tZQVorbisOwner is the second base, so its address can differ from that of the whole object.
    // The void pointer has to be made from exactly this type, because Callback casts it back to
    // the same one.
    void* Handle() { return static_cast<tZQVorbisOwner*>(this); }
    static void Callback(void* owner, bool ok, long sequence)
    {
        // Undoes Handle step by step: back to tZQVorbisOwner, down to tOwner, then up to tInitLog.
        // Casting the void pointer straight to tInitLog would point at the wrong base.
        tInitLog::Callback(static_cast<tInitLog*>(static_cast<tOwner*>(static_cast<tZQVorbisOwner*>(owner))), ok,
                           sequence);
    }
    std::string name;
    // Atomic, so the counts stay correct if Pause is called from a thread other than the test's.
    std::atomic<int> pauses{0};
    std::atomic<int> resumes{0};
    void Pause(bool b) override { ++(b ? pauses : resumes); }
    const char* GetStreamFileName() const override { return name.c_str(); }
};

// Decodes to the end in requests of `request` frames; checks every result on the way.
std::vector<int16_t> DecodeAll(tZQVorbis& decoder, long request, int channels)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(static_cast<size_t>(request * channels));
    // The guard bounds the loop, so a decoder that never reports its end shows up as a wrong
    // length instead of a hang.
    for (int guard = 0; guard < 1000000; ++guard)
    {
        // Starts at -1 so that a call that leaves the count unset fails the check for at least 0.
        long produced = -1;
        const tZQVorbis_RESULT r = decoder.DecodeData(buffer.data(), request, produced);
        EXPECT_TRUE(r == tZQVorbis_SUCCESS || r == tZQVorbis_STREAM_ENDED) << r;
        EXPECT_GE(produced, 0);
        EXPECT_LE(produced, request);
        // Success promises a full request; a short count may come only with the end of the stream,
        // and that last piece is still appended below.
        if (r == tZQVorbis_SUCCESS)
        {
            EXPECT_EQ(produced, request);
        }
        // produced counts frames while the vectors hold samples, so 16 stereo frames are 32
        // entries.
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced * channels);
        if (r != tZQVorbis_SUCCESS)
            break;
    }
    return out;
}

// Gives each case its own decoder with buffer space claimed, and gathers debug reports in
// m_Reports so that a case can look for a message or demand that there were none. The debug hooks
// are global, so TearDown has to take them out again.
class ZQVorbisTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The observer lambda captures nothing and reaches the fixture through this static
        // pointer, which must be set before the observer is installed.
        s_pReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pReports->push_back(r.pMessage); });
        m_Decoder.ClaimBufferSpace();
    }
    void TearDown() override
    {
        // Reset comes first, while the hooks are in place, so a report made during it still lands
        // in a live list. The pointer is cleared only after the observer that follows it is gone.
        m_Decoder.Reset();
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        s_pReports = nullptr;
    }
    bool Reported(const std::string& part) const
    {
        for (const std::string& r : m_Reports)
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Runs the owner's polls until the file source's header parse has run (bounded: the file worker answers).
    void UpdateUntilInitialised(tInitLog& log)
    {
        // Allows at least five seconds in steps of 1 ms. On a timeout it simply returns with calls
        // still 0, so callers must check the log afterwards.
        for (int i = 0; i < 5000 && log.calls == 0; ++i)
        {
            m_Decoder.Update();
            if (log.calls == 0)
                tZQThread::Sleep(1);
        }
    }

    // A file read's completion may still reach an owner after the case has moved on to the next stream: owners live
    // as long as the fixture, and go after the decoder, which waits for its reads.
    tOwner& NewOwner(const char* pName)
    {
        // The decoder holds raw pointers to owners, and a deque does not move its existing
        // elements when one is added at the end; a vector could.
        tOwner& owner = m_Owners.emplace_back();
        owner.name = pName;
        return owner;
    }

    static std::vector<std::string>* s_pReports;
    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
    std::deque<tOwner> m_Owners;
    // Members are destroyed in reverse order of declaration, so this has to stay the last one for
    // the decoder to go before the owners and the report list.
    tZQVorbis m_Decoder;
};
std::vector<std::string>* ZQVorbisTest::s_pReports = nullptr;
} // namespace

// The rows fit scaling by 32767, adding 0.5 and dropping the fraction: 0.5 gives 16383.5 + 0.5 =
// 16384, but -0.5 gives -16383.5 + 0.5 = -16383. That is why -1.0 ends at -32766, and only input
// beyond the range, such as -1.5, reaches -32768.
TEST(ZQVorbisConvertTest, StoresSaturatedTowardZero)
{
    const struct
    {
        float in;
        int16_t out;
    } rows[] = {{1.0f, 32767},   {0.0f, 0},     {-1.0f, -32766}, {1.5f, 32767},
                {-1.5f, -32768}, {0.5f, 16384}, {-0.5f, -16383}, {-0.00001f, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(tZQVorbis::ConvertSample(r.in), r.out) << r.in;
}

TEST_F(ZQVorbisTest, MemorySourceEqualsLibvorbisAtAnyRequestSize)
{
    for (const char* name : {"mono32k.ogg", "stereo32k.ogg"})
    {
        const std::vector<uint8_t> file = ReadFixture(name);
        ASSERT_FALSE(file.empty()) << name;
        int channels = 0;
        const std::vector<int16_t> reference = ReferenceDecode(file, channels);
        // Guards against a comparison that passes because both decodings came out empty or very
        // short.
        ASSERT_GT(reference.size(), 32000u);
        for (long request : {1L, 7L, 128L, 2048L, 4999L, 400000L})
        {
            SCOPED_TRACE(std::string(name) + " request " + std::to_string(request));
            tInitLog log;
            // One decoder serves all the runs, so each starts by dropping the stream before it.
            m_Decoder.Reset();
            m_Decoder.Initialise(const_cast<uint8_t*>(file.data()), file.size(), false, &tInitLog::Callback, &log,
                                 false, 77);
            // A memory source is parsed inside Initialise, so the callback has already run here
            // and no polling is needed.
            ASSERT_EQ(log.calls, 1);
            ASSERT_TRUE(log.success);
            EXPECT_EQ(log.sequence, 77);
            EXPECT_EQ(m_Decoder.GetNumChannels(), static_cast<uint32_t>(channels));
            EXPECT_EQ(m_Decoder.GetFrequency(), 32000u);
            EXPECT_EQ(m_Decoder.CalculateExactPlayLengthMS(), -1);
            const std::vector<int16_t> got = DecodeAll(m_Decoder, request, channels);
            ASSERT_EQ(got.size(), reference.size());
            EXPECT_TRUE(got == reference);
            EXPECT_TRUE(m_Decoder.GetFinished());

            // After the end: ended, nothing produced.
            std::vector<int16_t> more(16 * channels);
            long produced = -1;
            EXPECT_EQ(m_Decoder.DecodeData(more.data(), 16, produced), tZQVorbis_STREAM_ENDED);
            EXPECT_EQ(produced, 0);
        }
    }
    // Covers all the files and request sizes above: decoding good streams must not raise a single
    // report.
    EXPECT_TRUE(m_Reports.empty());
}

TEST_F(ZQVorbisTest, FileSourceEqualsLibvorbisAtAnyRequestSize)
{
    tTempDataRoot root;
    for (const char* name : {"mono32k.ogg", "stereo32k.ogg", "short_mono.ogg"})
    {
        const std::vector<uint8_t> file = ReadFixture(name);
        root.Write(name, std::string(file.begin(), file.end()));
        int channels = 0;
        const std::vector<int16_t> reference = ReferenceDecode(file, channels);
        for (long request : {3L, 2048L, 100000L})
        {
            SCOPED_TRACE(std::string(name) + " request " + std::to_string(request));
            // A new owner for each run starts its call and pause counts at zero.
            tOwner& owner = NewOwner(name);
            m_Decoder.Reset();
            tFileSystem::tFileHandle* handle = tFileSystem::OpenRead(name, 0, nullptr);
            ASSERT_NE(handle, nullptr);
            m_Decoder.Initialise(handle, static_cast<unsigned long>(handle->Length()), true, &tOwner::Callback,
                                 owner.Handle(), false, 5);
            // Nothing is parsed until the first chunk is in and the owner polls.
            EXPECT_EQ(owner.calls, 0);
            // Unlike a memory source, this one needs Update calls before its headers are parsed.
            UpdateUntilInitialised(owner);
            ASSERT_EQ(owner.calls, 1);
            ASSERT_TRUE(owner.success);
            EXPECT_EQ(m_Decoder.GetInitStep(), tZQVorbis_INITIALISATION_DONE);
            const std::vector<int16_t> got = DecodeAll(m_Decoder, request, channels);
            ASSERT_EQ(got.size(), reference.size());
            EXPECT_TRUE(got == reference);
            // Every pause for a slow read was resumed.
            EXPECT_EQ(owner.pauses.load(), owner.resumes.load());
        }
    }
}

TEST_F(ZQVorbisTest, HeaderFailuresCallBackWithFalse)
{
    const std::vector<uint8_t> good = ReadFixture("stereo32k.ogg");
    struct tCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> notOgg(3000, 'x');
    std::vector<uint8_t> badFirstPacket = good;
    // The page header takes 27 bytes and a one-entry segment table, so the packet starts at byte
    // 28. That byte is the packet type, and the next is the first letter of "vorbis".
    badFirstPacket[28 + 1] ^= 0xFF; // "vorbis" of the identification header
    // libogg checks page CRCs: fix the first page's after changing it.
    {
        // Bytes 22 to 25 hold the page's CRC, which is computed with the field itself taken as
        // zero.
        badFirstPacket[22] = badFirstPacket[23] = badFirstPacket[24] = badFirstPacket[25] = 0;
        // Adds the fixed 27 bytes, the segment count in byte 26 and the one segment length in byte
        // 27. This holds only because the first page has a single segment: with the 30-byte
        // identification header it comes to 27 + 1 + 30 = 58.
        const size_t pageLength = 27 + badFirstPacket[26] + badFirstPacket[27];
        ogg_page page;
        // The page points into the vector, so the new checksum is written straight into
        // badFirstPacket.
        page.header = badFirstPacket.data();
        page.header_len = 27 + badFirstPacket[26];
        page.body = badFirstPacket.data() + page.header_len;
        page.body_len = static_cast<long>(pageLength) - page.header_len;
        ogg_page_checksum_set(&page);
    }
    // With a first page of 58 bytes, a cut at 40 falls inside it and one at 100 leaves it whole
    // but breaks off the headers that follow.
    const tCase cases[] = {
        {"not Ogg", notOgg, "does not appear to be an Ogg bitstream"},
        {"cut inside the first page", std::vector<uint8_t>(good.begin(), good.begin() + 40), "Ogg bitstream"},
        {"cut after the first page", std::vector<uint8_t>(good.begin(), good.begin() + 100), "ends inside"},
        {"cut inside the set-up header", std::vector<uint8_t>(good.begin(), good.begin() + 1500), "ends inside"},
        {"not Vorbis", badFirstPacket, "does not contain Vorbis audio"},
        {"three channels", ReadFixture("three_channels.ogg"), "Only mono and stereo"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Several cases expect the same text, such as "ends inside", so a report left from the
        // case before could hide a missing one.
        m_Reports.clear();
        m_Decoder.Reset();
        tInitLog log;
        // An exact-size copy, so a read past the image shows under the address sanitizer.
        std::vector<uint8_t> image = c.bytes;
        m_Decoder.Initialise(image.data(), image.size(), false, &tInitLog::Callback, &log, false, 9);
        EXPECT_EQ(log.calls, 1);
        EXPECT_FALSE(log.success);
        EXPECT_FALSE(m_Decoder.GetValid());
        EXPECT_TRUE(Reported(c.message));
        std::vector<int16_t> out(64);
        long produced = -1;
        // A stream that failed to initialise answers as dead, not as ended, and produces nothing.
        EXPECT_EQ(m_Decoder.DecodeData(out.data(), 32, produced), tZQVorbis_STREAM_DEAD);
        EXPECT_EQ(produced, 0);
    }
}

TEST_F(ZQVorbisTest, ExactRequestAtTheEndEndsTheStream)
{
    const std::vector<uint8_t> file = ReadFixture("mono32k.ogg");
    int channels = 0;
    const std::vector<int16_t> reference = ReferenceDecode(file, channels);
    // The file is mono, so the number of samples is also the number of frames.
    const long total = static_cast<long>(reference.size());
    tInitLog log;
    m_Decoder.Initialise(const_cast<uint8_t*>(file.data()), file.size(), false, &tInitLog::Callback, &log, false, 1);
    std::vector<int16_t> out(static_cast<size_t>(total));
    long produced = 0;
    EXPECT_EQ(m_Decoder.DecodeData(out.data(), total - 100, produced), tZQVorbis_SUCCESS);
    EXPECT_EQ(produced, total - 100);
    // Exactly 100 frames are left, so the request is filled and the result is still STREAM_ENDED:
    // the end is reported along with the last frames, not by a further empty call. The start
    // address is worked out from the old count before the call overwrites produced.
    EXPECT_EQ(m_Decoder.DecodeData(out.data() + produced, 100, produced), tZQVorbis_STREAM_ENDED);
    EXPECT_EQ(produced, 100);
    EXPECT_TRUE(out == reference);
}

TEST_F(ZQVorbisTest, MemoryLoopPlaysAgainFromTheFirstSample)
{
    const std::vector<uint8_t> file = ReadFixture("stereo32k.ogg");
    int channels = 0;
    const std::vector<int16_t> reference = ReferenceDecode(file, channels);
    tInitLog log;
    m_Decoder.Initialise(const_cast<uint8_t*>(file.data()), file.size(), false, &tInitLog::Callback, &log, true, 1);
    EXPECT_EQ(DecodeAll(m_Decoder, 2048, channels), reference);
    EXPECT_FALSE(m_Decoder.GetFinished()); // looping streams are never finished
    // For a memory source, SetupForLoop is followed by a new Initialise with the same image, which
    // is why the callback count reaches 2.
    m_Decoder.SetupForLoop();
    m_Decoder.Initialise(const_cast<uint8_t*>(file.data()), file.size(), false, &tInitLog::Callback, &log, true, 1);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(DecodeAll(m_Decoder, 2048, channels), reference);
}

TEST_F(ZQVorbisTest, FileLoopReopensTheFileAndPlaysFromTheFirstSample)
{
    tTempDataRoot root;
    for (const char* name : {"mono32k.ogg", "short_mono.ogg"})
    {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFixture(name);
        root.Write(name, std::string(file.begin(), file.end()));
        int channels = 0;
        const std::vector<int16_t> reference = ReferenceDecode(file, channels);
        tOwner& owner = NewOwner(name);
        m_Decoder.Reset();
        tFileSystem::tFileHandle* handle = tFileSystem::OpenRead(name, 0, nullptr);
        ASSERT_NE(handle, nullptr);
        m_Decoder.Initialise(handle, static_cast<unsigned long>(handle->Length()), true, &tOwner::Callback,
                             owner.Handle(), true, 5);
        UpdateUntilInitialised(owner);
        ASSERT_TRUE(owner.success);
        // No Initialise or polling comes between passes: after SetupForLoop the decoder must be
        // valid at once and deliver the file from its first sample again. The last pass also calls
        // SetupForLoop, so the next Reset or the TearDown meets a stream that was just set up to
        // loop.
        for (int pass = 0; pass < 3; ++pass)
        {
            SCOPED_TRACE(pass);
            ASSERT_TRUE(m_Decoder.GetValid());
            EXPECT_EQ(DecodeAll(m_Decoder, 1000, channels), reference);
            m_Decoder.SetupForLoop();
        }
    }
}

// The file worker runs its jobs in turn: a read whose completion waits on a latch holds back every read queued
// behind it, so a decoder's read is certain to be in flight while the case resets the decoder.
struct tWorkerLatch
{
    std::atomic<bool> released{false};
    std::atomic<bool> entered{false};
    static void Callback(tFileSystem::tFileHandle*, void* pLatch, long)
    {
        tWorkerLatch* latch = static_cast<tWorkerLatch*>(pLatch);
        latch->entered = true;
        // Gives up after at least ten seconds, so the file worker is not held for good if the
        // latch is never released.
        for (int i = 0; i < 5000 && !latch->released.load(); ++i)
            tZQThread::Sleep(2);
    }
};

TEST_F(ZQVorbisTest, ResetWaitsForAReadInFlightSoTheNextStreamStartsClean)
{
    tTempDataRoot root;
    const std::vector<uint8_t> first = ReadFixture("mono32k.ogg");
    const std::vector<uint8_t> next = ReadFixture("short_mono.ogg");
    root.Write("mono32k.ogg", std::string(first.begin(), first.end()));
    root.Write("short_mono.ogg", std::string(next.begin(), next.end()));
    int channels = 0;
    const std::vector<int16_t> reference = ReferenceDecode(next, channels);

    tWorkerLatch latch;
    char scratch[16];
    tFileSystem::tFileHandle* blocker = tFileSystem::OpenRead("mono32k.ogg", 0, nullptr);
    ASSERT_NE(blocker, nullptr);
    // The 16 bytes read don't matter; this read is there for its completion, which occupies the
    // worker.
    blocker->ReadAsync(scratch, sizeof(scratch), &tWorkerLatch::Callback, &latch);
    // Only once the callback has been entered is the worker known to be held, and only then will
    // the decoder's read queue up behind it.
    for (int i = 0; i < 5000 && !latch.entered.load(); ++i)
        tZQThread::Sleep(1);
    ASSERT_TRUE(latch.entered.load());

    // The first stream's opening read is queued behind the latch; the decoder is reset before it completes.
    tOwner& abandoned = NewOwner("mono32k.ogg");
    tFileSystem::tFileHandle* handle = tFileSystem::OpenRead("mono32k.ogg", 0, nullptr);
    ASSERT_NE(handle, nullptr);
    m_Decoder.Initialise(handle, static_cast<unsigned long>(handle->Length()), true, &tOwner::Callback,
                         abandoned.Handle(), true, 1);
    // Reset blocks this thread until the read completes, so the latch has to be released from
    // another one. The 50 ms delay gives Reset time to start waiting first.
    std::thread release([&latch] {
        tZQThread::Sleep(50);
        latch.released = true;
    });
    m_Decoder.Reset();
    release.join();

    // The second stream is a different file, so data left over from the first would show in the
    // comparison with the reference.
    tOwner& owner = NewOwner("short_mono.ogg");
    handle = tFileSystem::OpenRead("short_mono.ogg", 0, nullptr);
    ASSERT_NE(handle, nullptr);
    m_Decoder.Initialise(handle, static_cast<unsigned long>(handle->Length()), true, &tOwner::Callback,
                         owner.Handle(), false, 2);
    UpdateUntilInitialised(owner);
    ASSERT_TRUE(owner.success);
    EXPECT_EQ(DecodeAll(m_Decoder, 1000, channels), reference);
    // Headers are parsed during the owner's polls, and the first stream was reset before any, so
    // its callback must never have run.
    EXPECT_EQ(abandoned.calls, 0);
    blocker->Close();
}

TEST_F(ZQVorbisTest, LibraryMemoryComesFromTheEngineHeap)
{
    const std::vector<uint8_t> file = ReadFixture("stereo32k.ogg");
    // Taken after SetUp has claimed the decoder's buffer space, so that claim is part of the
    // baseline and the growth measured below comes from opening the stream.
    const int32_t before = tZODov::UsedMem(0x20, true);
    tInitLog log;
    m_Decoder.Initialise(const_cast<uint8_t*>(file.data()), file.size(), false, &tInitLog::Callback, &log, false, 1);
    ASSERT_TRUE(log.success);
    // The synthesis state of a stereo stream takes tens of kilobytes.
    EXPECT_GT(tZODov::UsedMem(0x20, true) - before, 16 * 1024);
    // Reset has to return everything taken since the baseline: the figure must match exactly, so
    // even a small block left behind fails.
    m_Decoder.Reset();
    EXPECT_EQ(tZODov::UsedMem(0x20, true), before);
}
