// The Ogg Vorbis sound module ("OGG" and a zero byte): plays the effects of type "OGG" on the mixer's voices.
//
// An effect keeps its file in one of four ways, chosen at bank load by its variables STREAMED and PRECACHE: in
// memory (neither), streamed from disc by each voice's decoder (STREAMED), on demand into one of five dynamic blocks
// shared by the effect's voices (PRECACHE), or pre-cached (both): the first 51200 bytes at load, the rest read into
// a preallocated stream block while the first voice plays.
//
// Each voice takes one handle of a pool of 30 (at most 24 sounding or preparing at once). A handle owns a decoder,
// a 4096-sample ring per channel (mono or stereo) that its mixer voices loop over, and an interleaved decode buffer;
// the "AudioFrame" thread refills one half of a ring after the play position leaves it, a few handles a frame, the
// halves whose voices come back round to them soonest first. A looping effect may
// have a start section played once before the loop and an end section played once when the loop is told to stop.
//
// Threads: the main thread claims, starts, pauses, stops and releases; "AudioStream" (PollStreams) starts decoders,
// loads data and follows the low-pass cut-off; "AudioFrame" (ProcessAudioFrame) refills and gives back released
// handles. One re-entrant mutex guards all handles; the audio threads only try it. Long work (file reads, decoding)
// runs with it released, and counts only if the handle's sequence number is unchanged once it is taken again.
#pragma once

#include "Platform/AX/AX.h"
#include "Platform/AXART/AXART.h"
#include "ZQSnd/WII/NTSnd_VorbisFilter.h"
#include "ZQSnd/WII/NTSnd_Wii.h"
#include "ZQSnd/ZQSndModule.h"
#include "ZQThread/ZQThread.h"
#include "ZQVorbis/ZQVorbis.h"

#include <atomic>
#include <cstdint>

class tNTSnd_VorbisEffect;
class tNTSnd_VorbisHandle;

class tNTSnd_Vorbis : public tZQSnd_Module
{
  public:
    static constexpr uint32_t NUM_HANDLES = 30;
    static constexpr uint32_t MAX_ACTIVE_HANDLES = 24;
    static constexpr uint32_t NUM_STREAM_BLOCKS = 4;
    static constexpr uint32_t NUM_DYNAMIC_BLOCKS = 5;
    static constexpr uint32_t DYNAMIC_BLOCK_SIZE = 194560;
    static constexpr uint32_t PRECACHE_HEAD_SIZE = 51200;

    // The separate loop sections of an effect, each a whole Ogg file read at load; owns both blocks.
    class tLoopInfo
    {
      public:
        void* GetLoopStartData() const { return m_pOGGData_LOOPSTART; }
        uint32_t GetLoopStartLength_Bytes() const { return m_uLOOPSTART_Length; }
        void* GetLoopEndData() const { return m_pOGGData_LOOPEND; }
        uint32_t GetLoopEndLength_Bytes() const { return m_uLOOPEND_Length; }
        void Release();

        void* m_pOGGData_LOOPSTART = nullptr;
        uint32_t m_uLOOPSTART_Length = 0;
        void* m_pOGGData_LOOPEND = nullptr;
        uint32_t m_uLOOPEND_Length = 0;
    };

    explicit tNTSnd_Vorbis(tNTSnd_Wii* wii);
    ~tNTSnd_Vorbis() override;
    tNTSnd_Vorbis(const tNTSnd_Vorbis&) = delete;
    tNTSnd_Vorbis& operator=(const tNTSnd_Vorbis&) = delete;

    void Preallocate(uint32_t count, uint32_t size) override;
    void Poll() override {}
    tZQSnd_ModEffect* Load(tZQSnd_Effect* effect, const char* bankPath, int32_t index) override;

    void Release();
    void* UseDynamicMemBlock(tNTSnd_VorbisHandle* handle);
    void FreeDynamicMemBlock(void* block);
    bool IsDynamicMemBlock(const void* block) const;
    void* UsePreallocatedStreamBlock(tNTSnd_VorbisHandle* handle);
    void FreePreallocatedStreamBlock(void* block);
    bool IsPreallocatedStreamBlock(const void* block) const;
    uint32_t GetStreamBlockSize() const { return m_uStreamBlockSize; }
    // Refills at most this many halves in one audio frame (besides any whose voice is about to reach them), so
    // voices that cross the middles of their rings together have theirs spread over the following frames: a half
    // may wait until its voice comes back round to it, HALF_FRAMES later (about 21 frames).
    static constexpr uint32_t MAX_REFILLS_PER_FRAME = 4;
    // A half whose voice reaches it within this many output frames is refilled whatever the count.
    static constexpr int32_t URGENT_REFILL_FRAMES = 4 * AX_FRAME_SAMPLES;

    void ProcessAudioFrame();
    void PollStreams();
    bool DropVoice(AXVPB* voice);
    tNTSnd_Wii* GetWii() const { return m_pWii; }

    // The module whose handles exist (one at a time); null when none.
    static tNTSnd_Vorbis* GetModule() { return s_pModule; }
    // Handle `index` of the pool (0 to NUM_HANDLES - 1); null without a module.
    static tNTSnd_VorbisHandle* GetPoolHandle(uint32_t index);

    // The active list: the handles in use, each at its m_iOGGChannel; the audio threads walk it.
    static tNTSnd_VorbisHandle* m_pHandles[NUM_HANDLES];

  private:
    tNTSnd_Wii* m_pWii;
    void* m_pStreamPreallocatedMem_Blocks[NUM_STREAM_BLOCKS];
    tNTSnd_VorbisHandle* m_pStreamPreallocatedMem_Blocks_Allocators[NUM_DYNAMIC_BLOCKS];
    bool m_bStreamPreallocatedMem_Blocks_INUSE[NUM_STREAM_BLOCKS];
    void* m_pDynamicPreallocatedMem_Blocks[NUM_DYNAMIC_BLOCKS];
    tNTSnd_VorbisHandle* m_pDynamicPreallocatedMem_Blocks_Allocators[NUM_DYNAMIC_BLOCKS];
    bool m_bDynamicPreallocatedMem_Blocks_INUSE[NUM_DYNAMIC_BLOCKS];
    void* m_pDynamicBlockMemory; // the one claim the five dynamic blocks are cut from
    uint32_t m_uStreamBlockSize;

    static tNTSnd_Vorbis* s_pModule;
};

class tNTSnd_VorbisEffect : public tZQSnd_ModEffect
{
  public:
    tNTSnd_VorbisEffect(tNTSnd_Vorbis* ogg, const char* filename, uint32_t size, void* data, bool streamed,
                        bool precache, tNTSnd_Vorbis::tLoopInfo* loopInfo);
    tNTSnd_VorbisEffect(const tNTSnd_VorbisEffect&) = delete;
    tNTSnd_VorbisEffect& operator=(const tNTSnd_VorbisEffect&) = delete;

    tZQSnd_ModHandle* ClaimSound(tZQSnd_IHandle* handle) override;
    // Stops and detaches the voices still playing it, gives its blocks back, then deletes the effect.
    void Release() override;

    void ReleaseFile();
    void IncRef() { ++m_iDataRefCount; }
    void DecRef()
    {
        if (m_iDataRefCount > 0)
            --m_iDataRefCount;
    }
    uint32_t GetRefCount() const { return m_iDataRefCount; }
    const char* GetFilename() const { return m_cFilename; }
    uint32_t GetFileSize() const { return m_iFileSize; }
    void SetFileSize(uint32_t size) { m_iFileSize = size; }
    void* GetOGGData() const { return m_pOGGData; }
    void SetOGGData(void* data) { m_pOGGData = data; }
    tNTSnd_Vorbis* GetOGG() const { return m_pOGG; }
    bool GetStreamed() const { return m_bStreamed; }
    bool GetPreCached() const { return m_bPreCache; }
    bool GetLoadedRestOfFile() const { return m_bLoadedEndOfFile; }
    void SetLoadedRestOfFile(bool loaded) { m_bLoadedEndOfFile = loaded; }
    bool GetIsSeperatedLoopFiles() const { return m_pLoopInfo != nullptr; }
    tNTSnd_Vorbis::tLoopInfo* GetSeperatedLoopFileInfo() const { return m_pLoopInfo; }
    // Pre-cached: the 51200-byte head read at load (the data while no stream block holds the whole file).
    void* GetHeadData() const { return m_pHeadData; }

  private:
    ~tNTSnd_VorbisEffect() override;

    tNTSnd_Vorbis* m_pOGG;
    char m_cFilename[256];
    uint32_t m_iFileSize;
    bool m_bStreamed;
    bool m_bPreCache;
    void* m_pOGGData;
    uint32_t m_iDataRefCount;
    bool m_bLoadedEndOfFile;
    tNTSnd_Vorbis::tLoopInfo* m_pLoopInfo;
    void* m_pHeadData;
};

class tNTSnd_VorbisHandle : public tZQSnd_ModHandle, public tZQVorbisOwner
{
  public:
    static constexpr uint32_t RING_SAMPLES = 4096;
    static constexpr uint32_t RING_BYTES = RING_SAMPLES * 2;
    static constexpr uint32_t HALF_BYTES = RING_BYTES / 2;
    static constexpr uint32_t HALF_FRAMES = RING_SAMPLES / 2;
    static constexpr uint32_t CLAIMED_BYTES = 24576; // two rings and the decode buffer
    static constexpr uint32_t DECODE_OFFSET = 16384;
    static constexpr uint32_t VOICE_PRIORITY = 15;
    // Restarts of an empty pass allowed within one refill before a looping sound is taken as ended.
    static constexpr uint32_t MAX_EMPTY_LOOP_PASSES = 2;

    using __BIQUAD_COEF = tNTSnd_BiquadCoef;

    struct tVChannelBuffer
    {
        void Reset();

        AXVPB* m_Voice = nullptr;
        AXPBADDR m_Addr{};
        uint32_t m_iBufferStart = 0;
        uint32_t m_iBufferEnd = 0;
        uint32_t m_iCurrentPtr = 0;
        uint32_t m_iEndPtr = 0;
        uint32_t m_iPreviousPtr = 0;
        uint32_t m_iHalfPtr = 0;
        AXART_3D m_AXART3D{};
        AXART_SOUND m_AXARTSound{};
        AXART_VOLUME m_AXARTLevel{};
        AXPBBIQUAD m_AXBIQUAD{};
        void* m_pWorkBuffer = nullptr;
    };

    tNTSnd_VorbisHandle();
    ~tNTSnd_VorbisHandle() override;
    tNTSnd_VorbisHandle(const tNTSnd_VorbisHandle&) = delete;
    tNTSnd_VorbisHandle& operator=(const tNTSnd_VorbisHandle&) = delete;

    // tZQSnd_ModHandle
    void Start() override;
    void Release() override;
    void Stop() override;
    void Pause(bool pause) override;
    tZQSnd::tState GetState() override { return m_State; }
    tZQSnd::tError SetAttribute(int32_t id, float value) override;
    tZQSnd::tError BatchAttributes() override { return tZQSnd::ERR_OK; }
    tZQSnd::tError CloseBatchAttributes() override { return tZQSnd::ERR_OK; }
    void Update3D(zqvector& relPosition, zqvector& relVelocity) override;
    void ClaimResources() override;
    int32_t GetDataLengthMS() override;

    // tZQVorbisOwner
    const char* GetStreamFileName() const override;

    void Use(tZQSnd_IHandle* soundHandle, tNTSnd_VorbisEffect* effect);
    void Reset();
    void PerformPreBuffer();
    static void DecoderInitialisedCallback(void* handle, bool success, long sequence);
    void DecoderInitialised();
    void UpdatePreCache();
    void* ReallocUP(void* data, long size);
    void* ReallocDOWN(void* data);
    void ClaimBufferSpace();
    void ConfigureBufferFormat(uint32_t channel);
    void Buffer(bool secondHalf);
    void ResetForLoop();
    bool IsLooped() const;
    void ProcessStop();
    void ReleaseThreaded();
    // The effect is going away (its bank is released): the voices stop, the effect's blocks go back to their pools,
    // and the handle forgets it. Lock held.
    void DetachEffect();
    // The audio frame of a playing handle: reads channel 0's play position; true when the voice has played past the
    // end of a stream that ended (the voices are stopped and the state is FINISHED).
    bool ProcessPlayingFrame();
    // Notes the half the voice has just left, if any (from the play position read by ProcessPlayingFrame), as due
    // for a refill; a half still due from before is refilled at once (it is late).
    void NoteRefillDue();
    // Output frames left before the voice comes back round to the half that is due; -1 when none is due.
    int32_t FramesBeforeRefillNeeded() const;
    // Refills the half that is due, if any.
    void RefillDue();
    // The play position becomes the previous one.
    void EndPlayingFrame();
    // The channel that played the voice forgets it (interrupts disabled, no lock needed); false when none of its
    // channels had it.
    bool ForgetVoice(AXVPB* voice);
    // Whether a voice was taken away since the last call.
    bool TakeVoiceLost();
    // Stops the sound at once after the mixer took one of its voices. Lock held.
    void StopForLostVoice();

    bool IsInUse() const { return m_bInUse; }
    bool GetWantsToPostInitSetup() const { return m_bWantsToPostInitSetup; }
    bool GetWantsToReleaseThreaded() const { return m_bWantsToReleaseThreaded; }
    tNTSnd_Wii::tNTSnd_RemoteSpeakers GetRemoteSpeaker() const { return m_eRemoteSpeaker; }
    tNTSnd_VorbisEffect* GetEffect() const { return m_pEffect; }
    tZQVorbis& GetDecoder() { return m_VorbisDecoder; }
    void SetState(tZQSnd::tState state) { m_State = state; }
    uint32_t GetSequenceID() const { return m_iSequenceID; }
    uint32_t GetOGGChannel() const { return m_iOGGChannel; }
    const tVChannelBuffer& GetChannelBuffer(uint32_t channel) const { return m_ChannelBuffers[channel & 1]; }
    float GetLPFFreq() const { return m_fLPFFreq; }
    bool GetStreamEnded() const { return m_bStreamEnded; }
    // Work done with the lock released (decoding, file reads) that touches the effect's data.
    bool IsWorkingUnlocked() const { return m_iUnlockedWork.load() != 0; }

    // The voice mix.
    void SetLevel(float level);
    void UpdateLPF();
    static void CalcBiquadCoeffs(__BIQUAD_COEF* coefficients, float cutOff);
    static const __BIQUAD_COEF& LookUpLPFTable(unsigned long cutOff);
    static int16_t ConvertToWiiFixedPoint(float value);
    static void GetSimplePanData(unsigned long index, unsigned long* pan, unsigned long* span);

    static tZQMutex m_HandleMutex;

  private:
    // The voices Start acquires: one per decoder channel, one only on a remote speaker.
    uint32_t VoiceCount() const;
    float VolumeScale() const;
    void SetUpVoiceOutput(uint32_t channel);
    void SetUpVoiceFilter(uint32_t channel);
    void Coefficients(__BIQUAD_COEF* coefficients) const;
    void StopVoices();
    void EndStreamAt(uint32_t frames, void* const destinations[2]);
    void GiveBackEffectData();
    const char* EffectName() const;
    void Interrupt();

    tZQVorbis m_VorbisDecoder;
    float m_fLevel;
    float m_fLPFFreq;
    bool m_bWantsToReleaseThreaded;
    bool m_bWantsToPostInitSetup;
    bool m_bStoppingForEndSection;
    bool m_bDoneStartLoopSectionComplete;
    bool m_bTriggeredEndOfLoop;
    tNTSnd_Wii::tNTSnd_RemoteSpeakers m_eRemoteSpeaker;
    tZQSnd::tState m_State;
    tNTSnd_VorbisEffect* m_pEffect;
    bool m_bUseButterworth;
    bool m_bInUse;
    int32_t m_iLPFCutOffVarIndex;
    int32_t m_iVolScaleVarIndex;
    uint32_t m_iPauseCount;
    tFileSystem::tFileHandle* m_pFile;
    uint32_t m_iOGGChannel;
    uint32_t m_iSequenceID;
    void* m_pPreBufferedChunk;
    tVChannelBuffer m_ChannelBuffers[2];
    void* m_pDecodingBuffer;
    void* m_pClaimedBuffer;
    // The stream ended where it could not go on (a looping pass that gave nothing): the voice finishes at the end.
    bool m_bStreamEnded;
    // The half of the ring waiting for its refill: -1 none, 0 the first, 1 the second.
    int8_t m_iRefillDue;
    // The voices were acquired for a positioned sound handle (3D articulation).
    bool m_b3D;
    // The remote speaker the running voice was routed to at Start.
    tNTSnd_Wii::tNTSnd_RemoteSpeakers m_eRoutedSpeaker;
    uint32_t m_uVoices;
    std::atomic<int32_t> m_iUnlockedWork;
    std::atomic<bool> m_bVoiceLost;
};
