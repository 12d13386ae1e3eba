// The sample module "MCS": plays effects of the type "MCS" from MCS0 sample files (NTSnd_MCSFormat.h), one to six
// channels of DSP-ADPCM data, each channel on a voice of its own at the output position the file gives it.
//
// An effect plays in one of three ways, chosen by its variables:
//   - resident: the whole file is loaded with the bank and shared by every voice;
//   - pre-cached ("PRECACHE" 1): each voice reads the sample data on the "AudioStream" thread once claimed, and
//     frees it when released; it can start once its state is READY;
//   - streamed ("STREAMED" 1, wins over "PRECACHE"): each channel plays a ring of 32 KiB, refilled a 16 KiB half at
//     a time by the "AudioFrame" thread from a cache of eight packets that the "AudioStream" thread reads ahead.
// A repeating streamed voice reopens its file after the end and plays on from the data's start; a repeating
// resident or pre-cached voice loops over its own data.
//
// Threads: the main thread claims, starts, stops, pauses, sets attributes of and releases voices; the "AudioStream"
// thread (PollStreams) reads; the "AudioFrame" thread (ProcessAudioFrame) follows play positions and refills rings.
// One re-entrant mutex ("HandleAttribMutex") guards the voices between the main thread and the stream thread: the
// main thread waits for it, the stream thread only tries it and skips a busy voice. Whatever the frame thread
// reads or writes of a voice is changed by the others only with interrupts disabled (the process-wide interrupt
// lock), and the frame thread does its whole pass with interrupts disabled. The interrupt lock is always the
// innermost: nothing takes the mutex while holding it.
#pragma once

#include "Platform/AX/AX.h"
#include "ZQSnd/WII/NTSnd_MCSFormat.h"
#include "ZQSnd/ZQSndModule.h"
#include "ZQThread/ZQThread.h"

#include <atomic>
#include <cstdint>

class tNTSnd_Wii;
class tNTSnd_MCSEffect;
class tZQSnd_Effect;
class tZQSnd_IHandle;

// The stream reading state of a streamed voice.
struct tNTSnd_StreamLoadingManager
{
    static constexpr int32_t PRECACHE_BUFFERS = 8;

    void Reset();

    unsigned long m_FileHandle;   // open stream file, 0 when none
    uint32_t m_iFilePtrStart;     // file position of the data
    uint32_t m_iFileOffset;       // file position of the next read
    int32_t m_iCurrentReadPacket; // cache packet the next read fills, 0 to 7
    int32_t m_nPreCachedPackets;  // packets in the cache that some channel has still to take
    int32_t m_nPreCacheBuffers;   // 8
    int32_t m_iLastBlock;         // cache packet holding the end of the file, -1 while none waits in the cache
    int32_t m_iLastBlockSize;     // bytes in that packet
    int32_t m_nLastBlockTakers;   // channels that have still to take that packet
    bool m_bEndRead;              // the file has been read to its end (until it is opened again)
    bool m_bFinished;             // the file is read to its end and not repeating
};

// One channel's voice.
struct tNTSnd_StreamManager
{
    void Reset();

    AXVPB* m_Voice;              // null when none
    uint32_t m_iVoiceGeneration; // of m_Voice when acquired
    AXPBADDR m_Addr;
    AXPBADPCM m_ADPCM;
    tNTSnd_DSPADPCM m_DSPADPCM; // the channel's header as found in the played data
    uint8_t* m_pData;           // streamed: the ring; otherwise the channel's data
    uint32_t m_iDataPhysical;   // its physical byte address
    uint32_t m_iBufferStart;    // start and end addresses, nibbles
    uint32_t m_iBufferEnd;
    uint32_t m_iCurrentPtr; // physical byte positions
    uint32_t m_iPreviousPtr;
    uint32_t m_iHalfPtr;
    bool m_bThisChannelActive;
    uint32_t m_iBuffer;           // file channel played
    int32_t m_nSPreCachedPackets; // cache packets read and not yet taken by this channel
    bool m_bLastBlock;            // the data's end lies in what the voice has
    uint32_t m_iEndPtr;           // physical byte position of that end
    int32_t m_iCurrentLoadPacket; // next cache packet this channel takes, 0 to 7
};

class tNTSnd_MCS : public tZQSnd_Module
{
  public:
    static constexpr uint32_t MAX_HANDLES = 100;

    explicit tNTSnd_MCS(tNTSnd_Wii* wii);
    // Releases the voices still in use.
    ~tNTSnd_MCS() override;

    // Main thread: takes voices that have finished or were interrupted off the active list.
    void Poll() override;
    // Null for a file that cannot be opened or read or whose header is refused (the bank then fails to load).
    tZQSnd_ModEffect* Load(tZQSnd_Effect* effect, const char* bankPath, int32_t index) override;
    // "AudioFrame" thread, once a frame.
    void ProcessAudioFrame();
    // "AudioStream" thread, once a frame.
    void PollStreams();

    tNTSnd_Wii* m_pWii;
    void* m_pStreamBufferMemory; // always null

    // The voices in use (the active list); a voice's m_iMCSChannel is its index here.
    static std::atomic<class tNTSnd_MCSHandle*> m_pHandles[MAX_HANDLES];
};

class tNTSnd_MCSEffect : public tZQSnd_ModEffect
{
  public:
    // `header` is the whole file image for a resident effect (it becomes the effect's), else the first
    // MCS_HEADER_SIZE bytes (the caller's). IsValid tells whether the file can be played.
    tNTSnd_MCSEffect(tNTSnd_MCS* module, const char* path, long fileSize, void* header, bool streamed, bool preCache);
    ~tNTSnd_MCSEffect() override;
    tNTSnd_MCSEffect(const tNTSnd_MCSEffect&) = delete;
    tNTSnd_MCSEffect& operator=(const tNTSnd_MCSEffect&) = delete;

    // The first free voice of the pool, bound to the handle; null when all are in use.
    tZQSnd_ModHandle* ClaimSound(tZQSnd_IHandle* handle) override;
    void Release() override;
    bool IsFileAvailable() override { return true; }
    bool IsValid() const { return m_bValid; }

    tNTSnd_MCS* m_pMCS;
    int32_t m_NumHandles;
    char m_cFilename[256];
    long m_iFileSize;
    uint32_t m_NumDataChannels;
    uint32_t m_iSampleRate;
    bool m_bStreamed;
    bool m_bPreCache;
    uint8_t* m_pMCSData; // resident: the sample data, MCS_HEADER_SIZE bytes into m_pImage
    void* m_pImage;      // resident: the file image
    bool m_bValid;
    tNTSnd_MCSHeader m_Header;

    static tNTSnd_MCSHandle m_Handles[tNTSnd_MCS::MAX_HANDLES];
};

class tNTSnd_MCSHandle : public tZQSnd_ModHandle
{
  public:
    static constexpr uint32_t RING_BYTES = 32768;
    static constexpr uint32_t HALF_BYTES = RING_BYTES / 2;
    static constexpr uint32_t PACKET_CHANNEL_BYTES = MCS_STREAM_CHUNK;
    // Played data of a streamed voice, per channel: its ring and its share of the eight cache packets.
    static constexpr uint32_t STREAM_BYTES_PER_CHANNEL =
        RING_BYTES + tNTSnd_StreamLoadingManager::PRECACHE_BUFFERS * PACKET_CHANNEL_BYTES;

    tNTSnd_MCSHandle() { Reset(false); }

    void Start() override;
    void Release() override;
    void Stop() override;
    void Pause(bool pause) override;
    tZQSnd::tState GetState() override { return m_State.load(); }
    // "VOL" and a zero byte, "MIND", "MAXD", "RMOT"; others are ignored. Always ERR_OK.
    tZQSnd::tError SetAttribute(int32_t id, float value) override;
    tZQSnd::tError BatchAttributes() override { return tZQSnd::ERR_OK; }
    tZQSnd::tError CloseBatchAttributes() override { return tZQSnd::ERR_OK; }
    void ClaimResources() override {}
    int32_t GetDataLengthMS() override { return -1; }

    // From ClaimSound, main thread.
    void Use(tZQSnd_IHandle* handle, tNTSnd_MCSEffect* effect);
    bool IsInUse() const { return m_bInUse; }

    // Seen by the tests.
    const tNTSnd_StreamManager& GetStreamManager(uint32_t position) const { return m_StreamManager[position % 6]; }
    const tNTSnd_StreamLoadingManager& GetLoadingManager() const { return m_SLM; }
    const void* GetPlayedData() const { return m_pStreamBuffer; }
    uint32_t GetPauseCount() const { return m_iPauseCount; }
    int32_t GetRemoteSpeaker() const { return m_iRemoteSpeaker; }
    float GetMinDistance() const { return m_fMinDist; }
    float GetMaxDistance() const { return m_fMaxDist; }

    // The one voice mutex of the module.
    static tZQMutex m_HandleMutex;

  private:
    friend class tNTSnd_MCS;

    bool IsStreamed() const;
    bool IsPreCached() const;
    bool Repeats() const;
    tNTSnd_StreamManager& ChannelManager(uint32_t fileChannel);

    bool PreBuffer();
    bool FirstFill();
    bool ClaimVoiceAndMixerChannel(uint32_t position);
    void SetUpMixer(tNTSnd_StreamManager& sm);
    void ConfigureBufferFormat(uint32_t position);
    void Buffer(uint32_t position, uint32_t half);
    void UpdatePreCache();
    void UpdateStream();
    bool OpenStreamFile();
    uint32_t ReadStream(void* to, uint32_t bytes);
    void FrameWork();
    void SetLevel(float level);
    void StopVoices();
    void FreePlayedData();
    void Reset(bool signal = true);

    float m_fLevel;
    float m_fDistance, m_fReverbSend, m_fPitch;
    bool m_bSoftLoop;
    float m_Pan;
    float m_fMinDist, m_fMaxDist;
    std::atomic<tZQSnd::tState> m_State;
    tNTSnd_MCSEffect* m_pEffect = nullptr;
    bool m_Interrupted;
    bool m_bInUse;
    uint32_t m_iPauseCount;
    int32_t m_iRemoteSpeaker;
    uint32_t m_iSampleFrequency;
    uint8_t* m_pStreamBuffer = nullptr;
    void* m_SPEntry;
    uint32_t m_iMCSChannel;
    tNTSnd_StreamLoadingManager m_SLM;
    tNTSnd_StreamManager m_StreamManager[MCS_MAX_CHANNELS];
};
