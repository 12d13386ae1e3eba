// One Ogg Vorbis stream decoded on request into interleaved signed 16-bit PCM, from a file image in memory or from
// an open file read asynchronously in 16 KiB chunks (one chunk always on its way while the previous one is
// decoded). libogg frames pages and assembles packets, libvorbis synthesises; both claim their memory from the
// engine heap (ZQVorbisAlloc.h).
//
// A decoder serves one owner at a time. The owner passes itself and a sequence number when it starts a stream
// and gets both back in the initialised callback, so it can ignore a callback meant for an earlier use.
//
// Streams of more than two channels are refused: the players' rings and decode buffers hold at most stereo.
#pragma once

#include "ZQFile/ZQFile.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <atomic>
#include <cstdint>

enum tZQVorbis_RESULT
{
    tZQVorbis_NEED_MORE_DATA = 0,
    tZQVorbis_SUCCESS = 1,      // every frame asked for was produced and the stream goes on
    tZQVorbis_STREAM_ENDED = 2, // the stream ended; the produced count says how many frames came before the end
    tZQVorbis_STREAM_DEAD = 3,  // no input could be fetched; nothing produced
};

enum tZQVorbis_INITIALISATION
{
    tZQVorbis_INITIALISATION_PRIMARYBUFFER = 0,     // initial; also while the first file chunk is being read
    tZQVorbis_INITIALISATION_SECONDARYINITSTEP = 1, // the first chunk has arrived; the header parse is due
    tZQVorbis_INITIALISATION_DONE = 2,              // the header parse has run
};

// What a file source needs of its owner: to be paused while the decoder waits for a read, and the name of its file
// to open it again for the next pass of a loop.
class tZQVorbisOwner
{
  public:
    virtual void Pause(bool bPause) = 0;
    virtual const char* GetStreamFileName() const = 0;

  protected:
    ~tZQVorbisOwner() = default;
};

using tZQVorbisInitialisedCallback = void (*)(void* pOwner, bool bSuccess, long Sequence);

class tZQVorbis
{
  public:
    static constexpr long FILE_CHUNK = 16384;
    static constexpr long MEMORY_CHUNK = 512;
    static constexpr long CONV_BUFFER_BYTES = 4096;
    static constexpr uint32_t MAX_CHANNELS = 2;
    // How long a decode waits for a file read before it gives the stream up, in 2 ms steps.
    static constexpr long MAX_WAIT_STEPS = 2500;

    tZQVorbis();
    ~tZQVorbis();
    tZQVorbis(const tZQVorbis&) = delete;
    tZQVorbis& operator=(const tZQVorbis&) = delete;

    void ClaimBufferSpace();
    void Release();

    // A memory source is a file image (or its head, extended later by AppendData) that stays valid meanwhile; a file
    // source is an open file handle positioned at its start, owned by the decoder from here on, and `pOwner` must
    // then be a tZQVorbisOwner* (converted to void* from that type).
    void Initialise(void* pSource, unsigned long Length, bool bFileStream, tZQVorbisInitialisedCallback pCallback,
                    void* pOwner, bool bLooped, long Sequence);
    void Update();
    void InitialiseSecondary();
    tZQVorbis_RESULT DecodeData(void* pDestination, long Frames, long& rProduced);
    void AppendData(void* pData, unsigned long Length);
    void SetNewBufferLocation(void* pData) { m_pSourceBuffer = pData; }
    void ForceAppended() { m_bAppendedData = true; }
    void SetupForLoop();
    void Reset();

    uint32_t GetNumChannels() const { return m_bInfoInit ? static_cast<uint32_t>(m_VorbisInfo.channels) : 0; }
    uint32_t GetFrequency() const { return m_iSampleRate; }
    bool GetValid() const { return m_bValid; }
    bool GetFinished() const { return m_bStreamFinished && !m_bLooped; }
    bool InitStarted() const { return m_bInitStarted; }
    unsigned long GetDataOffset() const { return m_iDataOffset; }
    bool GetDataAppended() const { return m_bAppendedData; }
    tFileSystem::tFileHandle* GetFilePointer() const { return m_pFile; }
    long CalculateExactPlayLengthMS() const { return -1; }
    tZQVorbis_INITIALISATION GetInitStep() const { return m_eInitStep.load(); }
    // File operations in flight.
    uint32_t GetReadsInFlight() const { return m_uReadingFile.load(); }

    // The float-to-16-bit store of the conversion: 0.5 + 32767 x, toward zero, saturated.
    static int16_t ConvertSample(float x);

  private:
    static void InitialiseSecondary(tFileSystem::tFileHandle* pHandle, void* pDecoder, long Result);
    static void FileReadFinishedCallback(tFileSystem::tFileHandle* pHandle, void* pDecoder, long Result);
    static void FileOpenFinishedCallback(tFileSystem::tFileHandle* pHandle, void* pDecoder);

    bool CopyChunkToBuffer(long Chunk);
    bool WaitForFile();
    void WaitForReadsToEnd();
    long ProcessDecode(long Target);
    void WriteOutputPCM(long Frames);
    void InformSamplesUsed(unsigned long Frames);
    void UpdateEndOfStream();
    void ClearLibraryState();
    void FailInitialisation(const char* pMessage);

    std::atomic<tZQVorbis_INITIALISATION> m_eInitStep;
    std::atomic<bool> m_bDoneFirstRead;
    bool m_bInitStarted;
    bool m_bValid;
    bool m_bStreamFinished;
    bool m_bEOSMarker;
    ogg_sync_state m_OggSyncState;
    ogg_stream_state m_OggStreamState;
    ogg_page m_OggPage;
    ogg_packet m_OggPacket;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisDSPState;
    vorbis_block m_VorbisBlock;
    long m_sSeqID;
    std::atomic<void*> m_pModHandle; // read by the file completions
    tZQVorbisInitialisedCallback m_pInitialisedCallback;
    int16_t* m_ConvBuffer;
    uint32_t m_iConvSize;
    void* m_pSecondaryBuffer;
    std::atomic<uint32_t> m_uReadingFile;
    std::atomic<bool> m_bLooped;
    std::atomic<bool> m_bLastPacket;
    std::atomic<long> m_sLastChunkSize;
    bool m_bPacketStillRemains;
    std::atomic<void*> m_pSourceBuffer;
    void* m_pDestination;
    unsigned long m_iDataOffset;
    unsigned long m_iDataLength;
    bool m_bFileStream;
    std::atomic<tFileSystem::tFileHandle*> m_pFile;
    uint32_t m_iSampleRate;
    bool m_bAppendedData;

    // Which library states are initialised, so each is cleared once and only after its init.
    bool m_bSyncInit = false;
    bool m_bStreamInit = false;
    bool m_bInfoInit = false;
    bool m_bCommentInit = false;
    bool m_bDSPInit = false;
    bool m_bBlockInit = false;
    // A file read came back short or failed: the stream ends with what was decoded.
    std::atomic<bool> m_bReadFailed;
    // The chunk asked for by the read in flight, to compare with what the read delivered.
    std::atomic<long> m_sRequestedChunk;
};
