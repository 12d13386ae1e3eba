// The MCS0 header reader: the fields in file order for both header versions, and the files it refuses because
// the sample module would read or write outside its blocks with them.
#include "ZQSnd/WII/NTSnd_MCSFormat.h"

#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace NTSndMCSFormatTests
{
// The observer lambda captures nothing and finds the running test's list through this pointer,
// which is null between tests.
std::vector<std::string>* s_pFormatReports = nullptr;

// Writes v at byte offset at, lowest byte first, so 0x80000001 becomes 01 00 00 80. The vector
// must already hold at + 4 bytes.
void Put(std::vector<uint8_t>& h, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        h[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A version 2 stereo header whose two channels of 1000 bytes fill a file of 128 + 2000 bytes.
struct tHeader
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, 0);
    long fileSize = 128 + 2000;
    // Offset 4 is the version, 12 the channel count, 28 and 32 the positions of channels 0 and 1,
    // 56 the chunk size, 60 and 64 the channel sizes. The refusal cases change a few fields of
    // this otherwise acceptable header, so a refusal comes from that change.
    tHeader()
    {
        std::memcpy(bytes.data(), "MCS0", 4);
        Put(bytes, 4, 2);
        Put(bytes, 12, 2);
        Put(bytes, 28, 0);
        Put(bytes, 32, 1);
        Put(bytes, 56, MCS_STREAM_CHUNK);
        Put(bytes, 60, 1000);
        Put(bytes, 64, 1000);
    }
};

class MCSFormatTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the observer goes in, and cleared in TearDown after it has come out, so a
        // report cannot meet a null list.
        s_pFormatReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pFormatReports->push_back(r.pMessage); });
    }
    void TearDown() override
    {
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        s_pFormatReports = nullptr;
    }
    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
};

TEST_F(MCSFormatTest, ReadsBothVersions)
{
    tHeader h;
    Put(h.bytes, 16, 11);
    Put(h.bytes, 20, 22);
    Put(h.bytes, 24, 33);
    tNTSnd_MCSHeader out;
    // Streamed: one chunk row of two 16 KiB chunks.
    ASSERT_TRUE(NTSnd_ReadMCSHeader(h.bytes.data(), 128, 128 + 2 * MCS_STREAM_CHUNK, true, "a.mcs", out));
    EXPECT_EQ(out.m_iVersion, 2u);
    EXPECT_EQ(out.m_nChannels, 2u);
    EXPECT_EQ(out.m_iLoopStart, 11u);
    EXPECT_EQ(out.m_iLoopEnd, 22u);
    EXPECT_EQ(out.m_iOffset, 33u);
    EXPECT_EQ(out.m_iChannelOrder[1], 1u);
    EXPECT_EQ(out.m_iInterleavedChunkSize, MCS_STREAM_CHUNK);
    EXPECT_EQ(out.m_iChannelSize[0], 1000u);
    EXPECT_EQ(out.m_iChannelSize[1], 1000u);
    // The last row need not be padded to whole chunks: it holds the channels' ends one after the other.
    EXPECT_TRUE(NTSnd_ReadMCSHeader(h.bytes.data(), 128, 128 + 2000, true, "a.mcs", out));
    // Each channel has two whole chunks and 1000 bytes more, so the file is two full rows, four
    // chunks, and a last row of 2 * 1000 bytes.
    tHeader rows;
    Put(rows.bytes, 60, 2 * MCS_STREAM_CHUNK + 1000);
    Put(rows.bytes, 64, 2 * MCS_STREAM_CHUNK + 1000);
    EXPECT_TRUE(
        NTSnd_ReadMCSHeader(rows.bytes.data(), 128, 128 + 4 * MCS_STREAM_CHUNK + 2000, true, "rows.mcs", out));
    EXPECT_TRUE(m_Reports.empty());

    // Version 1 keeps the sizes at 52 and has no interleave fields.
    tHeader v1;
    // The 900 at offset 56 replaces the chunk size the constructor put there; the 1000s at 60 and
    // 64 stay and must be ignored. 700 + 900 fits the 2000 bytes of data.
    Put(v1.bytes, 4, 1);
    Put(v1.bytes, 52, 700);
    Put(v1.bytes, 56, 900);
    ASSERT_TRUE(NTSnd_ReadMCSHeader(v1.bytes.data(), 128, v1.fileSize, false, "b.mcs", out));
    EXPECT_EQ(out.m_iInterleavedChunkSize, 0u);
    EXPECT_EQ(out.m_iChannelSize[0], 700u);
    EXPECT_EQ(out.m_iChannelSize[1], 900u);
    EXPECT_TRUE(m_Reports.empty());
}

TEST_F(MCSFormatTest, RefusesFilesThatDoNotFit)
{
    struct tCase
    {
        const char* what;
        void (*change)(tHeader&);
        bool streamed;
        const char* message; // a part of the report
    };
    // The data is 2000 bytes, so 1000 + 1001 is one too many. 1000 + 0xFFFFFF00 comes to 744 when
    // cut to 32 bits and would seem to fit, so the check must not wrap.
    const tCase cases[] = {
        {"magic", [](tHeader& h) { h.bytes[3] = '1'; }, false, "is not MCS format"},
        {"no channels", [](tHeader& h) { Put(h.bytes, 12, 0); }, false, "Invalid Channel Count 0"},
        {"seven channels", [](tHeader& h) { Put(h.bytes, 12, 7); }, false, "Invalid Channel Count 7"},
        {"huge channel count", [](tHeader& h) { Put(h.bytes, 12, 0x80000001u); }, false, "Invalid Channel Count"},
        {"position 6", [](tHeader& h) { Put(h.bytes, 32, 6); }, false, "Invalid channel order 6"},
        {"two channels on one position", [](tHeader& h) { Put(h.bytes, 32, 0); }, false, "Invalid channel order 0"},
        {"sizes beyond the file", [](tHeader& h) { Put(h.bytes, 64, 1001); }, false, "exceed its data"},
        {"sizes that wrap 32 bits", [](tHeader& h) { Put(h.bytes, 64, 0xFFFFFF00u); }, false, "exceed its data"},
        {"channel smaller than its header", [](tHeader& h) { Put(h.bytes, 60, 50); }, false, "too small"},
        {"streamed version 1", [](tHeader& h) { Put(h.bytes, 4, 1); }, true, "non-interleaved streamed"},
        {"streamed chunk of 8 KiB",
         [](tHeader& h)
         {
             // The file grows to 32768 data bytes so that its length gives no reason to refuse and
             // the chunk size is the fault reported.
             Put(h.bytes, 56, 8192);
             h.fileSize = 128 + 32768;
         },
         true, "Interleave chunk size 8192"},
        {"streamed, a channel longer than its share of an unpadded row",
         [](tHeader& h)
         {
             // The sizes still add up to 2000, but each channel's share of the row is 1000 bytes,
             // so channel 0 would run 500 bytes into channel 1's part.
             Put(h.bytes, 60, 1500);
             Put(h.bytes, 64, 500);
         },
         true, "Interleaved channels"},
        {"streamed, a whole row and a channel longer than its share after it",
         [](tHeader& h)
         {
             // After one full row 2000 bytes are left, again 1000 a channel, and channel 0 needs
             // 1500 of them.
             Put(h.bytes, 60, MCS_STREAM_CHUNK + 1500);
             Put(h.bytes, 64, MCS_STREAM_CHUNK + 500);
             h.fileSize = 128 + 2 * MCS_STREAM_CHUNK + 2000;
         },
         true, "Interleaved channels"},
        {"streamed chunk of 0",
         [](tHeader& h)
         {
             Put(h.bytes, 56, 0);
             h.fileSize = 128 + 32768;
         },
         true, "Interleave chunk size 0"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tHeader h;
        c.change(h);
        // Emptied for each case, since exactly one report per refusal is expected; that count is
        // asserted before element 0 is read.
        m_Reports.clear();
        tNTSnd_MCSHeader out;
        EXPECT_FALSE(NTSnd_ReadMCSHeader(h.bytes.data(), 128, h.fileSize, c.streamed, "bad.mcs", out));
        ASSERT_EQ(m_Reports.size(), 1u);
        EXPECT_NE(m_Reports[0].find(c.message), std::string::npos) << m_Reports[0];
    }
    // A chunk size that a resident file does not use is not checked.
    tHeader h;
    Put(h.bytes, 56, 8192);
    tNTSnd_MCSHeader out;
    EXPECT_TRUE(NTSnd_ReadMCSHeader(h.bytes.data(), 128, h.fileSize, false, "ok.mcs", out));
}

TEST_F(MCSFormatTest, RefusesAFileShorterThanItsHeader)
{
    tHeader h;
    tNTSnd_MCSHeader out;
    // Three ways to lack a header: 127 bytes handed over, a file size of 100, and no data at all.
    // Each must add one report, which makes the count of 3.
    EXPECT_FALSE(NTSnd_ReadMCSHeader(h.bytes.data(), 127, h.fileSize, false, "short.mcs", out));
    EXPECT_FALSE(NTSnd_ReadMCSHeader(h.bytes.data(), 128, 100, false, "short.mcs", out));
    EXPECT_FALSE(NTSnd_ReadMCSHeader(nullptr, 128, h.fileSize, false, "short.mcs", out));
    ASSERT_EQ(m_Reports.size(), 3u);
    EXPECT_NE(m_Reports[0].find("short.mcs has no header information"), std::string::npos);
}

TEST(DSPADPCMHeaderTest, ReadsWhatWasWrittenBigEndian)
{
    tNTSnd_DSPADPCM in = {};
    in.num_samples = 0x01020304;
    in.ca = 2;
    in.coef[0] = -2;
    in.coef[15] = 0x1234;
    in.ps = 0x35;
    in.yn1 = -300;
    in.yn2 = 17;
    uint8_t bytes[DSPADPCM_HEADER_SIZE];
    // The bytes are checked one by one as well as by reading them back, because a writer and a
    // reader with the same wrong byte order would still agree. The coefficient -2 is 0xFFFE, so
    // offsets 28 and 29 hold FF FE.
    NTSnd_WriteDSPADPCM(in, bytes);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[3], 0x04);
    EXPECT_EQ(bytes[27], 2); // current address, big-endian at 24
    EXPECT_EQ(bytes[28], 0xFF);
    EXPECT_EQ(bytes[29], 0xFE);
    tNTSnd_DSPADPCM out = {};
    NTSnd_ReadDSPADPCM(bytes, out);
    EXPECT_EQ(out.num_samples, in.num_samples);
    EXPECT_EQ(out.coef[0], -2);
    EXPECT_EQ(out.coef[15], 0x1234);
    EXPECT_EQ(out.ps, 0x35);
    EXPECT_EQ(out.yn1, -300);
    EXPECT_EQ(out.yn2, 17);
}

} // namespace NTSndMCSFormatTests
