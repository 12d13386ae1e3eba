/*
 * Decodes an Ogg Vorbis stream, from memory or from a file read in asynchronous chunks, into
 * interleaved 16-bit samples. Buffers are claimed first; Initialise then parses the headers at
 * once for memory, while a fresh file stream starts a read whose completion lets Update do the
 * parsing. DecodeData alternates between ProcessDecode, which drains pages and packets, and
 * CopyChunkToBuffer, which feeds libogg and keeps one file chunk on its way. The read buffer,
 * chunk size and file handle are shared with the completions, and m_uReadingFile counts the
 * operations in flight: the decoder waits for 0 before it touches them.
 */
#include "ZQVorbis.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t SECONDARY_FLAGS = 0x500;       // the thread's current heap, 32-byte aligned
constexpr uint32_t CONVERSION_FLAGS = 0x80000520; // MEM1, 32-byte aligned
} // namespace

tZQVorbis::tZQVorbis()
    : m_eInitStep(tZQVorbis_INITIALISATION_PRIMARYBUFFER), m_bDoneFirstRead(false), m_bInitStarted(false),
      m_bValid(false), m_bStreamFinished(false), m_bEOSMarker(false), m_sSeqID(-1), m_pModHandle(nullptr),
      m_pInitialisedCallback(nullptr), m_ConvBuffer(nullptr), m_iConvSize(0), m_pSecondaryBuffer(nullptr),
      m_uReadingFile(0), m_bLooped(false), m_bLastPacket(false), m_sLastChunkSize(-1), m_bPacketStillRemains(false),
      m_pSourceBuffer(nullptr), m_pDestination(nullptr), m_iDataOffset(0), m_iDataLength(0), m_bFileStream(false),
      m_pFile(nullptr), m_iSampleRate(0), m_bAppendedData(false), m_bReadFailed(false), m_sRequestedChunk(0)
{
    std::memset(&m_OggSyncState, 0, sizeof(m_OggSyncState));
    std::memset(&m_OggStreamState, 0, sizeof(m_OggStreamState));
    std::memset(&m_OggPage, 0, sizeof(m_OggPage));
    std::memset(&m_OggPacket, 0, sizeof(m_OggPacket));
    std::memset(&m_VorbisInfo, 0, sizeof(m_VorbisInfo));
    std::memset(&m_VorbisComment, 0, sizeof(m_VorbisComment));
    std::memset(&m_VorbisDSPState, 0, sizeof(m_VorbisDSPState));
    std::memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
}

tZQVorbis::~tZQVorbis()
{
    // Reset waits for reads in flight, so it must come before Release frees the buffer those reads
    // write into.
    Reset();
    Release();
}

void tZQVorbis::WaitForReadsToEnd()
{
    // A completion still on its way writes into this decoder and may open the file again: it must have come before
    // the decoder goes or starts another stream, however long a loaded machine takes. Past the usual bound the wait
    // is reported, not ended.
    for (long step = 0; m_uReadingFile.load() != 0; ++step)
    {
        // Tested for equality, so a long wait is reported once and not on each later turn.
        ZQASSERTL(step != MAX_WAIT_STEPS, ASSERT_WARNING,
                  "VORBIS DECODER WARNING: Still waiting for a file read to end.");
        tZQThread::Sleep(2);
    }
}

void tZQVorbis::ClaimBufferSpace()
{
    // Must run before a file stream is initialised and before decoding. A buffer already held is
    // kept, so a repeated call claims just what is lacking.
    if (!m_pSecondaryBuffer)
        m_pSecondaryBuffer = tZODov::Claim(FILE_CHUNK, SECONDARY_FLAGS, __LINE__, __FILE__);
    if (!m_ConvBuffer)
        m_ConvBuffer = static_cast<int16_t*>(tZODov::Claim(CONV_BUFFER_BYTES, CONVERSION_FLAGS, __LINE__, __FILE__));
}

void tZQVorbis::Release()
{
    if (m_pSecondaryBuffer)
        tZODov::Release(m_pSecondaryBuffer);
    if (m_ConvBuffer)
        tZODov::Release(m_ConvBuffer);
    // Nulling the pointers makes a second Release do nothing and lets ClaimBufferSpace claim
    // afresh.
    m_pSecondaryBuffer = nullptr;
    m_ConvBuffer = nullptr;
}

int16_t tZQVorbis::ConvertSample(float x)
{
    // Adding a half and then truncating rounds positive samples to the nearest step: 0.5 gives
    // 16384, while 1.0 gives 32767.5 and is clamped to 32767. The clamps come before the cast
    // because converting a float outside the target's range is undefined.
    const float v = 0.5f + 32767.0f * x;
    if (!(v < 32767.0f)) // NaN saturates high, as the console's store does
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(v); // toward zero
}

void tZQVorbis::ClearLibraryState()
{
    // Clears in the reverse order of set-up, since the block refers to the synthesis state and
    // that refers to the stream info. The flags record which set-up calls were reached, because
    // header parsing can stop after any of them.
    if (m_bBlockInit)
        vorbis_block_clear(&m_VorbisBlock);
    if (m_bDSPInit)
        vorbis_dsp_clear(&m_VorbisDSPState);
    if (m_bStreamInit)
        ogg_stream_clear(&m_OggStreamState);
    if (m_bCommentInit)
        vorbis_comment_clear(&m_VorbisComment);
    if (m_bInfoInit)
        vorbis_info_clear(&m_VorbisInfo);
    if (m_bSyncInit)
        ogg_sync_clear(&m_OggSyncState);
    m_bBlockInit = m_bDSPInit = m_bStreamInit = m_bCommentInit = m_bInfoInit = m_bSyncInit = false;
}

void tZQVorbis::Initialise(void* pSource, unsigned long Length, bool bFileStream,
                           tZQVorbisInitialisedCallback pCallback, void* pOwner, bool bLooped, long Sequence)
{
    // pSource is an open file handle when bFileStream is set, else the start of the memory image;
    // Length is the size of the whole stream in bytes. The source must stay valid while decoding
    // goes on.
    m_pInitialisedCallback = pCallback;
    m_sSeqID = Sequence;
    m_pModHandle = pOwner;
    m_pSourceBuffer = pSource;
    m_iDataLength = Length;
    m_bFileStream = bFileStream;
    m_bInitStarted = true;
    // The former value tells a restart from a fresh start. A stream that was already looping has
    // its read state prepared by SetupForLoop, so it can go straight to the headers below.
    const bool bWasLooped = m_bLooped.exchange(bLooped);
    m_iDataOffset = 0;
    m_bStreamFinished = false;
    m_bEOSMarker = false;
    m_bAppendedData = false;
    m_bValid = false;
    m_bReadFailed = false;
    if (bFileStream)
        m_pFile = static_cast<tFileSystem::tFileHandle*>(pSource);
    // The old library state must go before ogg_sync_init overwrites it, or its memory would be
    // lost.
    ClearLibraryState();
    ogg_sync_init(&m_OggSyncState);
    m_bSyncInit = true;

    if (!bFileStream || bWasLooped)
    {
        // On this path the callback runs before Initialise returns.
        InitialiseSecondary();
        return;
    }
    if (!m_pSecondaryBuffer || !m_pFile.load())
    {
        FailInitialisation("VORBIS DECODER ERROR: No file or read buffer to decode from.\n");
        return;
    }
    // The result is not needed: a fresh stream gets false here even though its read has been
    // started. The completion then moves m_eInitStep on for Update.
    CopyChunkToBuffer(-1);
}

void tZQVorbis::Update()
{
    // The read completion merely sets the step; the parsing, which may wait for further reads,
    // happens on the caller of Update. The exchange moves the step on before parsing starts, so
    // further calls do not parse the same headers again.
    tZQVorbis_INITIALISATION expected = tZQVorbis_INITIALISATION_SECONDARYINITSTEP;
    if (m_eInitStep.compare_exchange_strong(expected, tZQVorbis_INITIALISATION_DONE))
        InitialiseSecondary();
}

void tZQVorbis::FailInitialisation(const char* pMessage)
{
    // The stream stays invalid, so DecodeData answers STREAM_DEAD. Library state set up so far is
    // left for the next Initialise or Reset to clear.
    ZQASSERT(false, pMessage);
    m_bValid = false;
    if (m_pInitialisedCallback)
        m_pInitialisedCallback(m_pModHandle.load(), false, m_sSeqID);
}

void tZQVorbis::InitialiseSecondary()
{
    // A header cut short by the end of the input fails here instead of reading on past it.
    static const char* const kIncomplete = "VORBIS DECODER ERROR: Input ends inside the Vorbis headers.\n";
    if (!CopyChunkToBuffer(-1))
    {
        FailInitialisation(kIncomplete);
        return;
    }
    // 1 means a complete page, 0 that more bytes are needed, and a negative value that bytes were
    // skipped. Anything but 1 is refused, so the first page must lie whole at the start of the
    // first chunk.
    if (ogg_sync_pageout(&m_OggSyncState, &m_OggPage) != 1)
    {
        FailInitialisation("VORBIS DECODER ERROR: Input does not appear to be an Ogg bitstream.\n");
        return;
    }
    // The serial number binds the stream state to this logical stream; libogg rejects pages that
    // carry another one.
    ogg_stream_init(&m_OggStreamState, ogg_page_serialno(&m_OggPage));
    m_bStreamInit = true;
    vorbis_info_init(&m_VorbisInfo);
    m_bInfoInit = true;
    vorbis_comment_init(&m_VorbisComment);
    m_bCommentInit = true;
    if (ogg_stream_pagein(&m_OggStreamState, &m_OggPage) < 0)
    {
        FailInitialisation("VORBIS DECODER ERROR: Error reading first page of Ogg bitstream data.\n");
        return;
    }
    if (ogg_stream_packetout(&m_OggStreamState, &m_OggPacket) != 1)
    {
        FailInitialisation("VORBIS DECODER ERROR: Error reading initial header packet.\n");
        return;
    }
    if (vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &m_OggPacket) < 0)
    {
        FailInitialisation("VORBIS DECODER ERROR: This Ogg bitstream does not contain Vorbis audio data.\n");
        return;
    }
    // Vorbis has three header packets. The first was taken above; the comment and setup headers
    // remain, and they may share a page or run over several, so pages are fetched until both are
    // parsed.
    int headers = 0;
    while (headers < 2)
    {
        const int page = ogg_sync_pageout(&m_OggSyncState, &m_OggPage);
        if (page == 0)
        {
            if (!CopyChunkToBuffer(-1))
            {
                FailInitialisation(kIncomplete);
                return;
            }
            continue;
        }
        if (page < 0)
            continue; // a gap: page out again
        ogg_stream_pagein(&m_OggStreamState, &m_OggPage);
        while (headers < 2)
        {
            const int packet = ogg_stream_packetout(&m_OggStreamState, &m_OggPacket);
            if (packet == 0)
                break;
            // A gap between packets is fatal here, unlike in ProcessDecode, because no audio can
            // be decoded without complete headers.
            if (packet < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &m_OggPacket) < 0)
            {
                FailInitialisation("VORBIS DECODER ERROR: Corrupt secondary header. Exiting.\n");
                return;
            }
            ++headers;
        }
    }
    if (m_VorbisInfo.channels < 1 || static_cast<uint32_t>(m_VorbisInfo.channels) > MAX_CHANNELS)
    {
        FailInitialisation("VORBIS DECODER ERROR: Only mono and stereo streams can be played.\n");
        return;
    }
    m_iSampleRate = static_cast<uint32_t>(m_VorbisInfo.rate);
    // Frames converted per block: 256 for mono and 128 for stereo, which is 512 bytes of output
    // either way. The channel check above keeps the divisor from being 0.
    m_iConvSize = (512 / static_cast<uint32_t>(m_VorbisInfo.channels)) / 2;
    if (vorbis_synthesis_init(&m_VorbisDSPState, &m_VorbisInfo) != 0)
    {
        FailInitialisation("VORBIS DECODER ERROR: Failed to set up the synthesis.\n");
        return;
    }
    m_bDSPInit = true;
    if (vorbis_block_init(&m_VorbisDSPState, &m_VorbisBlock) != 0)
    {
        FailInitialisation("VORBIS DECODER ERROR: Failed to set up the synthesis.\n");
        return;
    }
    m_bBlockInit = true;
    m_bPacketStillRemains = false;
    // Set once every library state is ready, and before the callback, so the callback already
    // finds a decodable stream.
    m_bValid = true;
    if (m_pInitialisedCallback)
        m_pInitialisedCallback(m_pModHandle.load(), true, m_sSeqID);
}

bool tZQVorbis::WaitForFile()
{
    // Returns true at once when nothing is in flight. Otherwise the owner, if there is one, is
    // paused while this thread sleeps, for at most MAX_WAIT_STEPS turns.
    bool bPaused = false;
    long steps = 0;
    while (m_uReadingFile.load() != 0)
    {
        if (steps == 0)
        {
            if (m_pModHandle)
                static_cast<tZQVorbisOwner*>(m_pModHandle.load())->Pause(true);
            bPaused = m_pModHandle != nullptr;
            ZQASSERTL(false, ASSERT_WARNING, "VORBIS DECODER WARNING: Stalling decoding! File reads not complete!");
        }
        if (++steps > MAX_WAIT_STEPS)
            break;
        tZQThread::Sleep(2);
    }
    // Undoes just a pause made above, so the owner is not resumed without having been paused.
    if (bPaused)
        static_cast<tZQVorbisOwner*>(m_pModHandle.load())->Pause(false);
    // The count is asked again instead of the step number, so a read that ended on the last turn
    // still succeeds.
    if (m_uReadingFile.load() != 0)
    {
        ZQASSERTL(false, ASSERT_WARNING, "VORBIS DECODER WARNING: File read timed out; the stream ends here.");
        return false;
    }
    return true;
}

bool tZQVorbis::CopyChunkToBuffer(long Chunk)
{
    if (m_bFileStream)
    {
        // Until the count is 0 a completion may still be filling the read buffer or exchanging the
        // file for a newly opened one, so the handle and its position are fetched after the wait.
        if (!WaitForFile())
            return false;
        tFileSystem::tFileHandle* pFile = m_pFile.load();
        if (!pFile || m_bReadFailed)
            return false;
        m_iDataOffset = static_cast<unsigned long>(pFile->Position());
        if (Chunk < 0)
            Chunk = FILE_CHUNK;
    }
    if (Chunk < 0)
        Chunk = MEMORY_CHUNK;
    bool bLast = false;
    // The comparison keeps the unsigned subtraction from wrapping when the offset lies beyond the
    // length.
    const unsigned long remaining = m_iDataLength > m_iDataOffset ? m_iDataLength - m_iDataOffset : 0;
    // With 100 bytes in all, offset 60 and a chunk of 50, 40 remain: the chunk shrinks to 40 and
    // is marked as the last. A chunk that fits exactly also counts as the last.
    if (static_cast<unsigned long>(Chunk) >= remaining && remaining != 0)
    {
        Chunk = static_cast<long>(remaining);
        bLast = true;
    }

    if (m_bFileStream)
    {
        if (!m_bDoneFirstRead)
        {
            if (remaining == 0)
                return false;
            // The count and the requested size are set before the read is issued, because its
            // completion may run before ReadAsync returns.
            ++m_uReadingFile;
            m_sRequestedChunk = Chunk;
            m_bLastPacket = false; // a file of one chunk is never opened again
            m_pFile.load()->ReadAsync(m_pSecondaryBuffer, Chunk, &tZQVorbis::InitialiseSecondary, this);
            // False here means that no bytes have reached libogg yet, not that the read failed.
            return false;
        }
        // Hand libogg the chunk that arrived, then ask for the next one while it is decoded.
        const long arrived = m_sLastChunkSize.load();
        // The size is 0 once a chunk has been handed over and no newer one has arrived.
        if (arrived <= 0)
            return false;
        char* pBuffer = ogg_sync_buffer(&m_OggSyncState, arrived);
        if (!pBuffer)
            return false;
        // The next read goes into this same buffer, so the bytes must be copied out first. The
        // size is likewise zeroed before that read, or the value stored by its completion could be
        // lost.
        std::memcpy(pBuffer, m_pSecondaryBuffer, static_cast<size_t>(arrived));
        m_sLastChunkSize = 0;
        // With nothing left to ask for, the chunk that arrived is still handed over and the call
        // succeeds.
        if (remaining != 0)
        {
            ++m_uReadingFile;
            m_sRequestedChunk = Chunk;
            m_bLastPacket = bLast;
            m_pFile.load()->ReadAsync(m_pSecondaryBuffer, Chunk, &tZQVorbis::FileReadFinishedCallback, this);
        }
        ogg_sync_wrote(&m_OggSyncState, arrived);
        return true;
    }

    // Memory: only what the image holds.
    if (remaining == 0 || !m_pSourceBuffer.load())
        return false;
    char* pBuffer = ogg_sync_buffer(&m_OggSyncState, Chunk);
    if (!pBuffer)
        return false;
    std::memcpy(pBuffer, static_cast<const char*>(m_pSourceBuffer.load()) + m_iDataOffset, static_cast<size_t>(Chunk));
    // The offset reaches the length when the last bytes have gone to libogg; DecodeData uses this
    // to see that the input is spent.
    m_iDataOffset += static_cast<unsigned long>(Chunk);
    ogg_sync_wrote(&m_OggSyncState, Chunk);
    m_sLastChunkSize = Chunk;
    return true;
}

// Completion of a file's first read. A size other than the one asked for marks the read as failed,
// so the header parsing started by Update then fails as well.
void tZQVorbis::InitialiseSecondary(tFileSystem::tFileHandle*, void* pDecoder, long Result)
{
    tZQVorbis* self = static_cast<tZQVorbis*>(pDecoder);
    if (Result != self->m_sRequestedChunk.load())
        self->m_bReadFailed = true;
    self->m_sLastChunkSize = Result > 0 ? Result : 0;
    self->m_bDoneFirstRead = true;
    self->m_eInitStep = tZQVorbis_INITIALISATION_SECONDARYINITSTEP;
    // Lowered last: a waiting thread may go on as soon as the count is 0, even to destroy the
    // decoder, so nothing may touch self after this.
    --self->m_uReadingFile;
}

void tZQVorbis::FileReadFinishedCallback(tFileSystem::tFileHandle*, void* pDecoder, long Result)
{
    tZQVorbis* self = static_cast<tZQVorbis*>(pDecoder);
    if (Result != self->m_sRequestedChunk.load())
        self->m_bReadFailed = true;
    self->m_sLastChunkSize = Result > 0 ? Result : 0;
    bool bExpected = true;
    void* pOwner = self->m_pModHandle.load();
    // The exchange clears the last-chunk mark as it tests it, so one tail leads to one reopening.
    // Without an owner there is no file name to open, and the read ends in the usual way.
    if (self->m_bLooped && self->m_bLastPacket.compare_exchange_strong(bExpected, false) && pOwner)
    {
        // The tail is in the read buffer: open the file again now, so the next pass starts without a stall.
        tFileSystem::tFileHandle* pFile = self->m_pFile.exchange(nullptr);
        if (pFile)
            pFile->Close();
        // For a file stream this pointer is the handle as well, so the closed one must not stay
        // here for SetupForLoop to pass on.
        self->m_pSourceBuffer = nullptr;
        const char* pName = static_cast<tZQVorbisOwner*>(pOwner)->GetStreamFileName();
        tFileSystem::OpenReadAsync(pName, &tZQVorbis::FileOpenFinishedCallback, self, 0, nullptr);
        return; // the open's completion lowers the count
    }
    --self->m_uReadingFile;
}

void tZQVorbis::FileOpenFinishedCallback(tFileSystem::tFileHandle* pHandle, void* pDecoder)
{
    tZQVorbis* self = static_cast<tZQVorbis*>(pDecoder);
    if (!self->m_bLooped && pHandle)
    {
        // The decoder was reset meanwhile: nobody will read or close this file.
        pHandle->Close();
        pHandle = nullptr;
    }
    // A null handle from a failed open is stored too; CopyChunkToBuffer then returns false. Both
    // pointers are set before the count falls, so a waiting decoder finds the new file.
    self->m_pFile = pHandle;
    self->m_pSourceBuffer = pHandle;
    --self->m_uReadingFile;
}

void tZQVorbis::WriteOutputPCM(long Frames)
{
    // Two bytes per sample: 128 stereo frames make 512 bytes. Moving the destination on lets
    // successive blocks follow each other within one DecodeData call.
    const size_t bytes = static_cast<size_t>(Frames) * static_cast<size_t>(m_VorbisInfo.channels) * 2;
    std::memcpy(m_pDestination, m_ConvBuffer, bytes);
    m_pDestination = static_cast<char*>(m_pDestination) + bytes;
}

void tZQVorbis::InformSamplesUsed(unsigned long Frames)
{
    // libvorbis offers the same samples again until they are reported as read, so whatever is not
    // reported here is kept for the next call.
    vorbis_synthesis_read(&m_VorbisDSPState, static_cast<int>(Frames));
}

void tZQVorbis::UpdateEndOfStream()
{
    // The marker persists after the last page, but the stream does not finish while decoded
    // samples are still waiting in libvorbis.
    if (ogg_page_eos(&m_OggPage))
        m_bEOSMarker = true;
    m_bStreamFinished = m_bEOSMarker && !m_bPacketStillRemains;
}

long tZQVorbis::ProcessDecode(long Target)
{
    // Writes up to Target frames, or without limit when Target is negative, and returns the count
    // written. Fewer than Target means that libogg needs more input or that the stream has
    // finished.
    long written = 0;
    const int channels = m_VorbisInfo.channels;
    while (!m_bStreamFinished)
    {
        // When the previous call stopped inside a packet, no page or packet is fetched; the loop
        // below first drains the samples left over.
        if (!m_bPacketStillRemains)
        {
            const int page = ogg_sync_pageout(&m_OggSyncState, &m_OggPage);
            if (page == 0)
                return written;
            if (page < 0)
                ZQASSERTL(false, ASSERT_WARNING,
                          "VORBIS DECODER WARNING: Corrupt or missing data in bitstream; decoding goes on.");
            else
                ogg_stream_pagein(&m_OggStreamState, &m_OggPage);
        }
        for (;;)
        {
            if (!m_bPacketStillRemains)
            {
                const int packet = ogg_stream_packetout(&m_OggStreamState, &m_OggPacket);
                if (packet == 0)
                    break; // next page
                // A gap or an undecodable packet is skipped and adds no samples; decoding goes on
                // with the next one.
                if (packet > 0 && vorbis_synthesis(&m_VorbisBlock, &m_OggPacket) == 0)
                    vorbis_synthesis_blockin(&m_VorbisDSPState, &m_VorbisBlock);
            }
            float** pcm = nullptr;
            int n;
            while ((n = vorbis_synthesis_pcmout(&m_VorbisDSPState, &pcm)) > 0)
            {
                // Takes at most one conversion block; the rest comes back from the next
                // vorbis_synthesis_pcmout. 300 stereo frames go out as 128, 128 and 44.
                const long b = n < static_cast<long>(m_iConvSize) ? n : static_cast<long>(m_iConvSize);
                // libvorbis keeps each channel in its own array, and the output interleaves them:
                // channel 1 of stereo frame 3 lands at index 7.
                for (int c = 0; c < channels; ++c)
                    for (long i = 0; i < b; ++i)
                        m_ConvBuffer[i * channels + c] = ConvertSample(pcm[c][i]);
                // With Target 1000, 900 written and a block of 128, just 100 frames are written
                // and reported; the other 28 wait in libvorbis for the next call. If Target was
                // met exactly, a following block comes through here with 0 frames.
                if (Target >= 0 && written + b > Target)
                {
                    m_bPacketStillRemains = true;
                    WriteOutputPCM(Target - written);
                    InformSamplesUsed(static_cast<unsigned long>(Target - written));
                    UpdateEndOfStream();
                    return Target;
                }
                WriteOutputPCM(b);
                written += b;
                InformSamplesUsed(static_cast<unsigned long>(b));
            }
            m_bPacketStillRemains = false;
            UpdateEndOfStream(); // the rest of the last page's packets are still decoded
        }
    }
    return written;
}

tZQVorbis_RESULT tZQVorbis::DecodeData(void* pDestination, long Frames, long& rProduced)
{
    rProduced = 0;
    // A valid stream with nothing to fill, or without a conversion buffer, gives success and 0
    // frames; an invalid stream is dead.
    if (!m_bValid || !m_ConvBuffer || !pDestination || Frames <= 0)
        return m_bValid ? tZQVorbis_SUCCESS : tZQVorbis_STREAM_DEAD;
    long remaining = Frames;
    // Set once per call, as WriteOutputPCM moves it on. The caller must provide Frames * channels
    // * 2 bytes.
    m_pDestination = pDestination;
    for (;;)
    {
        if (m_bStreamFinished)
        {
            rProduced = Frames - remaining;
            return tZQVorbis_STREAM_ENDED;
        }
        const long got = ProcessDecode(remaining);
        if (got == remaining)
        {
            rProduced = Frames;
            // If the request was met with no samples waiting, ProcessDecode ran out of pages or
            // finished. With the input spent too, the end is reported along with these last frames
            // instead of on another, empty call.
            if (m_iDataOffset == m_iDataLength && !m_bPacketStillRemains)
                m_bStreamFinished = true;
            return m_bStreamFinished ? tZQVorbis_STREAM_ENDED : tZQVorbis_SUCCESS;
        }
        remaining -= got;
        if (m_bStreamFinished)
            continue;
        if (m_iDataOffset != m_iDataLength)
        {
            // More input has reached libogg, so decoding is tried again for the frames still
            // lacking.
            if (CopyChunkToBuffer(-1))
                continue;
            if (Frames - remaining > 0 || m_bReadFailed)
            {
                // A read that failed or never came ends the stream with what was decoded.
                m_bStreamFinished = true;
                continue;
            }
            ZQASSERTL(false, ASSERT_WARNING, "FAIL!");
            rProduced = 0;
            return tZQVorbis_STREAM_DEAD;
        }
        // The input is spent and the last pass gave nothing, so the stream ends even if no
        // end-of-stream page was seen.
        if (!m_bPacketStillRemains && got == 0)
            m_bStreamFinished = true;
    }
}

void tZQVorbis::AppendData(void* pData, unsigned long Length)
{
    // The read offset is kept, so for a memory stream pData must hold the whole image from its
    // start and Length its new total. With offset 4096 and a new Length of 8192, copying goes on
    // at byte 4096. A stream that has already finished is not revived.
    m_pSourceBuffer = pData;
    m_iDataLength = Length;
    m_bAppendedData = true;
}

void tZQVorbis::SetupForLoop()
{
    m_eInitStep = tZQVorbis_INITIALISATION_PRIMARYBUFFER;
    m_bStreamFinished = false;
    m_bLastPacket = false;
    // Makes CopyChunkToBuffer hand over the chunk already read or on its way instead of issuing a
    // first read.
    m_bDoneFirstRead = true;
    ClearLibraryState();
    m_bValid = false;
    // A memory stream stays cleared and invalid until Initialise is called for it again.
    if (!m_bFileStream)
        return;
    // CopyChunkToBuffer zeroed the size when it handed the chunk over; restoring it makes the same
    // bytes go to libogg once more.
    if (m_iDataLength <= static_cast<unsigned long>(FILE_CHUNK) && m_uReadingFile.load() == 0)
    {
        // A file of one chunk is never opened again: the read buffer still holds all of it, from its first byte.
        m_sLastChunkSize = static_cast<long>(m_iDataLength);
    }
    // No callback is passed, so a restart is not announced; a failure shows in the stream staying
    // invalid.
    Initialise(m_pSourceBuffer.load(), m_iDataLength, true, nullptr, m_pModHandle.load(), true, m_sSeqID);
}

void tZQVorbis::Reset()
{
    // A late completion would otherwise land in the next stream: it would take its size for the new read's and
    // mark that read failed, or hand the old file's bytes to the new stream.
    WaitForReadsToEnd();
    m_sSeqID = -1;
    m_sLastChunkSize = -1;
    // Taking the handle out by exchange leaves nothing behind that could be closed a second time.
    if (tFileSystem::tFileHandle* pFile = m_pFile.exchange(nullptr))
        pFile->CloseAsync(nullptr, nullptr);
    m_bLooped = false;
    m_eInitStep = tZQVorbis_INITIALISATION_PRIMARYBUFFER;
    m_pModHandle = nullptr;
    m_pInitialisedCallback = nullptr;
    m_bLastPacket = false;
    m_bDoneFirstRead = false;
    m_bInitStarted = false;
    // The library state goes, but the two claimed buffers stay for the next stream until Release.
    ClearLibraryState();
    m_bStreamFinished = false;
    m_bEOSMarker = false;
    m_bPacketStillRemains = false;
    m_iDataLength = 0;
    m_iDataOffset = 0;
    m_pSourceBuffer = nullptr;
    m_bFileStream = false;
    m_bValid = false;
    m_bAppendedData = false;
    m_iSampleRate = 0;
    m_bReadFailed = false;
}
