// The voices of the Vorbis module: claiming, preparing the decoder, the rings and their refills, loops with
// sections, stopping and giving back.
#include "ZQSnd/WII/NTSnd_Vorbis.h"

#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"
#include "Platform/OS/OSCache.h"
#include "Platform/OS/OSThread.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQSnd/ZQSndData.h"
#include "ZQSnd/ZQSndHandle.h"

#include <cstring>

namespace
{
constexpr uint32_t HANDLE_MEMORY_FLAGS = 0x520; // heap 1, 32-byte aligned

// Counts work that runs while the handle's mutex is let go. It is built before the unlock and
// destroyed after the lock is taken again, so the counter stays above zero for the whole gap. A
// copy would count down twice for one count up, hence the deleted copy operations.
class tUnlockedWork
{
  public:
    explicit tUnlockedWork(std::atomic<int32_t>& counter) : m_rCounter(counter) { ++m_rCounter; }
    ~tUnlockedWork() { --m_rCounter; }
    tUnlockedWork(const tUnlockedWork&) = delete;
    tUnlockedWork& operator=(const tUnlockedWork&) = delete;

  private:
    std::atomic<int32_t>& m_rCounter;
};

// Both end states count as over. Code that has let go of the lock asks this again before it
// touches the rings or the state.
bool IsOver(tZQSnd::tState state)
{
    return state == tZQSnd::FINISHED || state == tZQSnd::INTERRUPTED;
}

// The owner pointer the decoder hands back to the callback: the handle as the decoder's owner interface, for
// memory and file sources alike.
void* AsOwner(tNTSnd_VorbisHandle* handle)
{
    return static_cast<void*>(static_cast<tZQVorbisOwner*>(handle));
}

// Undoes AsOwner by the same two steps. A direct cast from void* to the handle would give a wrong
// address if the owner base does not lie at the start of the object.
tNTSnd_VorbisHandle* FromOwner(void* owner)
{
    return static_cast<tNTSnd_VorbisHandle*>(static_cast<tZQVorbisOwner*>(owner));
}
} // namespace

// Forgets the voice and the ring without freeing either. ReleaseThreaded must have freed the voice
// before this runs, or its pointer is lost.
void tNTSnd_VorbisHandle::tVChannelBuffer::Reset()
{
    m_Voice = nullptr;
    m_pWorkBuffer = nullptr;
    m_iCurrentPtr = m_iEndPtr = m_iPreviousPtr = m_iHalfPtr = 0;
    m_iBufferStart = m_iBufferEnd = 0;
    m_AXARTSound.axvpb = nullptr;
}

tNTSnd_VorbisHandle::tNTSnd_VorbisHandle()
    : m_fLevel(1.0f), m_fLPFFreq(2000.0f), m_bWantsToReleaseThreaded(false), m_bWantsToPostInitSetup(false),
      m_bStoppingForEndSection(false), m_bDoneStartLoopSectionComplete(false), m_bTriggeredEndOfLoop(false),
      m_eRemoteSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE), m_State(tZQSnd::WAITING), m_pEffect(nullptr),
      m_bUseButterworth(false), m_bInUse(false), m_iLPFCutOffVarIndex(-1), m_iVolScaleVarIndex(-1), m_iPauseCount(0),
      m_pFile(nullptr), m_iOGGChannel(0), m_iSequenceID(0), m_pPreBufferedChunk(nullptr), m_pDecodingBuffer(nullptr),
      m_pClaimedBuffer(nullptr), m_bStreamEnded(false), m_iRefillDue(-1), m_b3D(false),
      m_eRoutedSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE), m_uVoices(0), m_iUnlockedWork(0), m_bVoiceLost(false)
{
    // This first call claims the memory. The ring pointers are set by a later call, because Reset
    // clears them.
    ClaimBufferSpace();
    m_VorbisDecoder.ClaimBufferSpace();
    Reset();
}

tNTSnd_VorbisHandle::~tNTSnd_VorbisHandle()
{
    if (m_pFile)
        m_pFile->Close();
    m_pFile = nullptr;
    // The rings and the decoding buffer are slices of this one block, so a single release covers
    // them.
    tZODov::Release(m_pClaimedBuffer);
}

// Gives an empty string instead of null, so the result can go straight to a %s in the debug
// output.
const char* tNTSnd_VorbisHandle::EffectName() const
{
    tZQSnd_IHandle* handle = GetZQIHandle();
    tZQSnd_Effect* effect = handle ? handle->GetEffect() : nullptr;
    return effect && effect->GetName() ? effect->GetName() : "";
}

const char* tNTSnd_VorbisHandle::GetStreamFileName() const
{
    return m_pEffect ? m_pEffect->GetFilename() : "";
}

// Works in two stages. The first call claims and clears the block and places the decoding buffer;
// a later call finds the block present and points the two rings into it. DecoderInitialised makes
// that later call for each use.
void tNTSnd_VorbisHandle::ClaimBufferSpace()
{
    if (!m_pClaimedBuffer)
    {
        m_pClaimedBuffer = ZQCLAIM(CLAIMED_BYTES, HANDLE_MEMORY_FLAGS);
        ZQASSERT(m_pClaimedBuffer, "SOUND ERROR: Failed to claim the buffers of a Vorbis handle!");
        if (!m_pClaimedBuffer)
            return;
        std::memset(m_pClaimedBuffer, 0, CLAIMED_BYTES);
        m_pDecodingBuffer = static_cast<uint8_t*>(m_pClaimedBuffer) + DECODE_OFFSET;
        return;
    }
    for (uint32_t ch = 0; ch < 2; ++ch)
        m_ChannelBuffers[ch].m_pWorkBuffer = static_cast<uint8_t*>(m_pClaimedBuffer) + ch * RING_BYTES;
}

// Puts the handle back to its idle values. It neither frees voices nor drops the reference on the
// effect, so ReleaseThreaded does both before calling it. The sequence number is left alone, since
// work still under way compares against it.
void tNTSnd_VorbisHandle::Reset()
{
    m_bUseButterworth = false;
    m_iLPFCutOffVarIndex = -1;
    m_iVolScaleVarIndex = -1;
    m_fLPFFreq = 2000.0f;
    m_bWantsToReleaseThreaded = false;
    m_bTriggeredEndOfLoop = false;
    m_bStoppingForEndSection = false;
    m_bWantsToPostInitSetup = false;
    m_bDoneStartLoopSectionComplete = false;
    m_bStreamEnded = false;
    m_iRefillDue = -1;
    m_eRemoteSpeaker = tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE;
    m_eRoutedSpeaker = tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE;
    m_b3D = false;
    m_uVoices = 0;
    m_bVoiceLost = false;
    m_iPauseCount = 0;
    m_pPreBufferedChunk = nullptr;
    SetPaused(false);
    if (m_pFile)
        m_pFile->Close();
    m_pFile = nullptr;
    m_iOGGChannel = 0;
    if (tZQSnd_IHandle* handle = GetZQIHandle())
    {
        // The link is cut before the sound handle is told, so a call back from it already finds no
        // sound handle here.
        SetZQIHandle(nullptr);
        handle->SignalFinalRelease(this);
    }
    m_VorbisDecoder.Reset();
    m_State = tZQSnd::WAITING;
    m_fLevel = 1.0f;
    m_ChannelBuffers[0].Reset();
    m_ChannelBuffers[1].Reset();
    m_pEffect = nullptr;
    m_bInUse = false;
    m_bReleased = false;
}

// Takes the handle for one play of the effect. The effect must not be null, as it is dereferenced
// without a test; the sound handle may be. Nothing is decoded here: the state BUFFERING makes the
// next UpdatePreCache start the preparation.
void tNTSnd_VorbisHandle::Use(tZQSnd_IHandle* soundHandle, tNTSnd_VorbisEffect* effect)
{
    m_HandleMutex.Lock();
    ZQASSERT(!m_ChannelBuffers[0].m_AXARTSound.axvpb, "8XJ;AXART voice 0 is not NULL");
    ZQASSERT(!m_ChannelBuffers[1].m_AXARTSound.axvpb, "8XJ;AXART voice 1 is not NULL");
    Reset();
    // A new number per use lets callbacks and file work begun for an earlier use notice that their
    // result is no longer wanted.
    ++m_iSequenceID;
    SetZQIHandle(soundHandle);
    float filterType = 0.0f;
    // The attribute has to exist and be above zero; otherwise the Butterworth form stays off.
    m_bUseButterworth = soundHandle && soundHandle->GetAttribute("LPFFILTERTYPE", &filterType) && filterType > 0.0f;
    if (soundHandle)
    {
        // Without a sound handle both indices keep the -1 that Reset gave them.
        m_iLPFCutOffVarIndex = soundHandle->FindAttributeIndex("LPFCUTOFF");
        m_iVolScaleVarIndex = soundHandle->FindAttributeIndex("VOLSCALE");
    }
    SetPaused(false);
    m_pEffect = effect;
    bool placed = false;
    // Takes the first empty slot and remembers its index for ReleaseThreaded. With no slot free
    // the index stays 0, which is why the release compares the slot with this handle before
    // clearing it.
    for (uint32_t i = 0; i < tNTSnd_Vorbis::NUM_HANDLES && !placed; ++i)
    {
        if (!tNTSnd_Vorbis::m_pHandles[i])
        {
            tNTSnd_Vorbis::m_pHandles[i] = this;
            m_iOGGChannel = i;
            placed = true;
        }
    }
    ZQASSERT(placed, "SOUND ERROR: No OGG channels free!");
    if (effect->GetStreamed() && effect->GetPreCached())
    {
        // The head is what the effect's data goes back to when the stream block is returned, see
        // ReallocDOWN.
        m_pPreBufferedChunk = effect->GetHeadData();
        ZQASSERT(m_pPreBufferedChunk, "SOUND ERROR: Pre-buffered chunk is NULL!");
    }
    // Every voice counts, so that a block the effect's data was read into on demand (also for an effect whose file
    // failed to load at bank load) goes back to its pool with the last voice.
    effect->IncRef();
    m_State = tZQSnd::BUFFERING;
    m_bInUse = true;
    m_HandleMutex.Unlock();
}

// ---- Preparing the decoder --------------------------------------------------------------------------------------

void tNTSnd_VorbisHandle::PerformPreBuffer()
{
    const uint32_t seq = m_iSequenceID;
    tNTSnd_VorbisEffect* effect = m_pEffect;
    if (!effect)
        return;
    // A pre-cached effect is streamed too, but it decodes from memory and so takes the other path.
    const bool streamed = effect->GetStreamed() && !effect->GetPreCached();
    if (streamed)
    {
        // Loop sections are not played from a streamed effect: once the start section had ended, its decoder would
        // have no file to go on with. The stream plays (and loops) the effect's own file.
        if (!m_pFile)
        {
            tFileSystem::tFileHandle* file = nullptr;
            {
                // The lock is free while the file is opened, so other threads need not wait for
                // the disc.
                tUnlockedWork work(m_iUnlockedWork);
                m_HandleMutex.Unlock();
                file = tFileSystem::OpenRead(effect->GetFilename(), 0, nullptr);
                if (file)
                    file->SetPriority(static_cast<tFileSystem::tFSPriority>(0));
                m_HandleMutex.Lock();
            }
            if (!file)
            {
                ZQASSERTF(false, ("SOUND ERROR: Failed to open stream file %s", effect->GetFilename()));
                return;
            }
            if (seq != m_iSequenceID || m_pEffect != effect)
            {
                // The use it was opened for has ended meanwhile.
                file->Close();
                return;
            }
            m_pFile = file;
            effect->SetFileSize(static_cast<uint32_t>(file->Length()));
        }
        tFileSystem::tFileHandle* file = m_pFile;
        // The file passes to the decoder here. Were the member left set, Reset would close the
        // file under it.
        m_pFile = nullptr;
        m_VorbisDecoder.Initialise(file, effect->GetFileSize(), true, DecoderInitialisedCallback, AsOwner(this),
                                   IsLooped(), static_cast<long>(seq));
        return;
    }

    // The effect has no data in memory yet, so the whole file is read into a dynamic block first.
    if (!effect->GetOGGData())
    {
        ZQDebug_Printf("AUDIO: Using dynamic block for effect %s: ", EffectName());
        tNTSnd_Vorbis* module = effect->GetOGG();
        void* block = module ? module->UseDynamicMemBlock(this) : nullptr;
        if (!block)
        {
            // Nothing to read into: the sound does not play.
            Interrupt();
            return;
        }
        long size = 0;
        bool loaded = false;
        [[maybe_unused]] const char* failure = nullptr;
        {
            tUnlockedWork work(m_iUnlockedWork);
            m_HandleMutex.Unlock();
            tFileSystem::tFileHandle* file = tFileSystem::OpenRead(effect->GetFilename(), 0, nullptr);
            if (!file)
                failure = "SOUND ERROR: Failed to open file %s!";
            else
            {
                file->SetPriority(static_cast<tFileSystem::tFSPriority>(0));
                size = file->Length();
                // The size is tested before the read, so the read stays inside the block. A file
                // of exactly the block size still fits.
                if (size > static_cast<long>(tNTSnd_Vorbis::DYNAMIC_BLOCK_SIZE))
                    failure = "SOUND ERROR: %s is too big, max dynamic load is 190k!";
                else if (size <= 0 || file->Read(block, size) != size)
                    failure = "SOUND ERROR: Failed to read file %s!";
                else
                    loaded = true;
                file->Close();
            }
            m_HandleMutex.Lock();
        }
        if (!loaded)
        {
            ZQASSERTF(false, (failure, effect->GetFilename()));
            // After a change of sequence the state belongs to another use and must not be touched;
            // the block is given back either way.
            if (seq == m_iSequenceID)
                Interrupt();
            ZQDebug_Printf("AUDIO: HANDLE FAIL Freeing dynamic block for effect %s: ", EffectName());
            module->FreeDynamicMemBlock(block);
            return;
        }
        // The effect was taken away or the handle used anew during the read. No effect has taken
        // over the block yet, so it must be given back here.
        if (m_pEffect != effect || seq != m_iSequenceID)
        {
            ZQDebug_Printf("AUDIO: HANDLE FAIL 3 Freeing dynamic block for effect that was released during mutex "
                           "unlock!\n");
            module->FreeDynamicMemBlock(block);
            return;
        }
        if (effect->GetOGGData())
        {
            // Another voice of the effect loaded it meanwhile: the voices share that block.
            module->FreeDynamicMemBlock(block);
        }
        else
        {
            effect->SetFileSize(static_cast<uint32_t>(size));
            effect->SetOGGData(block);
        }
    }

    const bool precached = effect->GetStreamed() && effect->GetPreCached();
    // Until the rest of a pre-cached file is in memory, the decoder may see no more than the head.
    // A file shorter than the head keeps its own length.
    uint32_t length = effect->GetFileSize();
    if (precached && !effect->GetLoadedRestOfFile())
        length = std::min<uint32_t>(length, tNTSnd_Vorbis::PRECACHE_HEAD_SIZE);
    if (length == 0)
    {
        ZQASSERT(false, "SOUND ERROR: Failed to get correct data size from file!");
        Interrupt();
        return;
    }
    void* source = effect->GetOGGData();
    tNTSnd_Vorbis::tLoopInfo* loops = effect->GetSeperatedLoopFileInfo();
    if (loops && loops->GetLoopStartData())
    {
        // With a start section the decoder begins there, and the flag for its completion stays
        // false until ResetForLoop moves on.
        source = loops->GetLoopStartData();
        length = loops->GetLoopStartLength_Bytes();
    }
    else
        m_bDoneStartLoopSectionComplete = true; // the main part plays from the start

    m_VorbisDecoder.Initialise(source, length, false, DecoderInitialisedCallback, AsOwner(this), IsLooped(),
                               static_cast<long>(seq));
    // A voice that joins a pre-cached effect whose whole file is already in memory decodes all of it.
    if (precached && effect->GetLoadedRestOfFile() && source == effect->GetOGGData())
        m_VorbisDecoder.ForceAppended();
}

// Takes the decoder's answer. Success just raises a flag, and the rings are filled later by
// DecoderInitialised. The sequence number is the one passed to Initialise, so an answer for an
// earlier use changes nothing.
void tNTSnd_VorbisHandle::DecoderInitialisedCallback(void* handle, bool success, long sequence)
{
    tNTSnd_VorbisHandle* self = FromOwner(handle);
    if (!self)
        return;
    if (!success)
    {
        ZQASSERT(false, "SOUND ERROR: Decoder failed to initialise!");
        // Headers that do not parse never will: the sound ends instead of buffering for ever. (A loop pass that
        // fails while playing is ended by the refill.)
        if (static_cast<uint32_t>(sequence) == self->m_iSequenceID && self->m_State == tZQSnd::BUFFERING)
            self->Interrupt();
        return;
    }
    if (static_cast<uint32_t>(sequence) == self->m_iSequenceID)
        self->m_bWantsToPostInitSetup = true;
}

// Fills both halves of the rings and makes the sound ready to start. Buffer lets go of the lock
// while decoding, so the sound may be stopped in between; the state is therefore tested again
// after the first half.
void tNTSnd_VorbisHandle::DecoderInitialised()
{
    m_bWantsToPostInitSetup = false;
    if (IsOver(m_State))
        return;
    // Points the rings into the claimed block again, since Reset cleared them. Without this,
    // Buffer would return at once with nothing decoded.
    ClaimBufferSpace();
    Buffer(false);
    if (IsOver(m_State))
        return;
    Buffer(true);
    // A stop during the second half has changed the state, and that must not be overwritten with
    // READY.
    if (m_State == tZQSnd::BUFFERING)
        m_State = tZQSnd::READY;
}

// Does one of two jobs by state: it starts the preparation of a buffering sound, or, once a
// pre-cached sound plays from its head, it reads the rest of the file. The mutex must be held on
// entry and is let go during the read.
void tNTSnd_VorbisHandle::UpdatePreCache()
{
    if (m_State == tZQSnd::BUFFERING && !m_VorbisDecoder.InitStarted())
    {
        PerformPreBuffer();
        return;
    }
    tNTSnd_VorbisEffect* effect = m_pEffect;
    if (m_State != tZQSnd::PLAYING || !effect || !effect->GetStreamed() || !effect->GetPreCached() ||
        effect->GetLoadedRestOfFile())
        return;
    const uint32_t seq = m_iSequenceID;
    const uint32_t size = effect->GetFileSize();
    // A file no longer than the head has no rest to read, and the subtraction further down would
    // wrap below zero.
    if (size <= tNTSnd_Vorbis::PRECACHE_HEAD_SIZE)
    {
        ZQASSERT(false, "SOUND ERROR: This sample is too small to use streamed precaching!");
        return;
    }
    void* block = ReallocUP(effect->GetOGGData(), static_cast<long>(size));
    if (!block)
    {
        // No stream block to read the rest into: the sound cannot go on past its head.
        ZQASSERT(false, "SOUND ERROR: Failed to re-allocate memory for stream buffer!");
        Interrupt();
        return;
    }
    // The effect and the decoder move to the new block before the read. It already holds a copy of
    // the head, so the voice can go on decoding while the rest arrives behind it.
    effect->SetOGGData(block);
    m_VorbisDecoder.SetNewBufferLocation(block);

    bool opened = false;
    bool loaded = false;
    {
        tUnlockedWork work(m_iUnlockedWork);
        m_HandleMutex.Unlock();
        tFileSystem::tFileHandle* file = tFileSystem::OpenRead(effect->GetFilename(), 0, nullptr);
        if (file)
        {
            opened = true;
            file->SetPriority(static_cast<tFileSystem::tFSPriority>(0));
            // The head was copied by ReallocUP, so the read starts behind it and covers just the
            // remaining bytes.
            const long rest = static_cast<long>(size - tNTSnd_Vorbis::PRECACHE_HEAD_SIZE);
            // The length must match the size the block was checked against. The tests run in
            // order, so a wrong length or a failed seek means no read at all.
            loaded = file->Length() == static_cast<long>(size) &&
                     file->SeekForward(static_cast<long>(tNTSnd_Vorbis::PRECACHE_HEAD_SIZE)) &&
                     file->Read(static_cast<uint8_t*>(block) + tNTSnd_Vorbis::PRECACHE_HEAD_SIZE, rest) == rest;
            file->Close();
        }
        m_HandleMutex.Lock();
    }
    if (!opened)
        ZQASSERTF(false, ("SOUND ERROR: Failed to open file %s!", effect->GetFilename()));
    if (m_pEffect != effect || seq != m_iSequenceID)
    {
        if (seq == m_iSequenceID)
            Interrupt();
        return;
    }
    tZQSnd_IHandle* soundHandle = GetZQIHandle();
    if (loaded)
    {
        if (soundHandle)
            soundHandle->SetAttribute("PRECACHECOM", 1.0f);
        m_VorbisDecoder.AppendData(block, size);
        // From here on loop passes and joining voices use the whole length, and UpdatePreCache
        // does not load again.
        effect->SetLoadedRestOfFile(true);
        return;
    }
    if (soundHandle)
        soundHandle->SetAttribute("PRECACHECOM", 0.0f);
    // The block goes back; the voices play on from the head (the next stream poll tries again).
    if (effect->GetOGG())
        effect->GetOGG()->FreePreallocatedStreamBlock(block);
    // Effect and decoder both have to leave the block, because once it is back in the pool another
    // sound can claim it.
    effect->SetOGGData(effect->GetHeadData());
    effect->SetLoadedRestOfFile(false);
    m_VorbisDecoder.SetNewBufferLocation(effect->GetOGGData());
}

// Moves a pre-cached effect from its head to a stream block and returns the block, or null with
// nothing kept. The data must hold at least PRECACHE_HEAD_SIZE bytes, as that many are copied
// whatever the size. The caller still has to store the new pointer in the effect and the decoder.
void* tNTSnd_VorbisHandle::ReallocUP(void* data, long size)
{
    ZQDebug_Printf("AUDIO: Using Preallocated block for effect %s: ", EffectName());
    tNTSnd_Vorbis* module = m_pEffect ? m_pEffect->GetOGG() : nullptr;
    void* block = module ? module->UsePreallocatedStreamBlock(this) : nullptr;
    if (!block || !data)
    {
        ZQASSERT(false, "SOUND ERROR: Failed to reallocate memory for audio stream!");
        // A block may have been had even though there was no data to copy; it must not stay
        // claimed.
        if (block)
            module->FreePreallocatedStreamBlock(block);
        return nullptr;
    }
    if (static_cast<uint32_t>(size) > module->GetStreamBlockSize())
    {
        // The file does not fit: reading it into the block would write past its end.
        ZQASSERTF(false, ("InitialisePreallocatedMemory has not requested large enough blocks (%ldK > %uK)",
                          size / 1024, module->GetStreamBlockSize() / 1024));
        module->FreePreallocatedStreamBlock(block);
        return nullptr;
    }
    std::memcpy(block, data, tNTSnd_Vorbis::PRECACHE_HEAD_SIZE);
    return block;
}

// The way back from ReallocUP: gives up the stream block and returns the head. The block is freed
// only while the effect is still marked as fully loaded, so callers must clear that mark after
// this call. With no head it frees nothing and returns null.
void* tNTSnd_VorbisHandle::ReallocDOWN(void* data)
{
    ZQDebug_Printf("AUDIO: Freeing Preallocated block for effect %s: ", EffectName());
    if (!m_pPreBufferedChunk)
    {
        ZQDebug_Printf("FAIL! - No prebuffered chunk!\n");
        ZQASSERT(false, "SOUND ERROR: Failed to reallocate memory for audio stream!");
        return nullptr;
    }
    if (m_pEffect && m_pEffect->GetLoadedRestOfFile() && m_pEffect->GetOGG())
        m_pEffect->GetOGG()->FreePreallocatedStreamBlock(data);
    return m_pPreBufferedChunk;
}

// ---- Starting, the rings and their refills ----------------------------------------------------------------------

uint32_t tNTSnd_VorbisHandle::VoiceCount() const
{
    const uint32_t channels = m_VorbisDecoder.GetNumChannels();
    if (m_eRemoteSpeaker != tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE)
        return channels ? 1 : 0;
    return channels > 2 ? 2 : channels;
}

// Acquires the voices, binds them to the rings that were filled beforehand, and sets them running.
// It needs the state READY; otherwise it returns without a change.
void tNTSnd_VorbisHandle::Start()
{
    m_HandleMutex.Lock();
    if (m_State != tZQSnd::READY)
    {
        ZQASSERTF(false, ("SOUND ERROR: Sound %s is not ready to start, pre-cache is not complete. Wait for "
                          "tZQSnd::READY status.",
                          m_pEffect ? m_pEffect->GetFilename() : ""));
        m_HandleMutex.Unlock();
        return;
    }
    const uint32_t voices = VoiceCount();
    if (voices == 0)
    {
        ZQASSERT(false, "SOUND ERROR: Vorbis decoder has not been configured yet, number of channels is 0!");
        m_HandleMutex.Unlock();
        return;
    }
    tZQSnd_IHandle* soundHandle = GetZQIHandle();
    {
        // Interrupts stay off from the first voice to the state PLAYING, so the mixer does not
        // meet voices that are half set up.
        tNTSnd_InterruptsOff off;
        m_b3D = soundHandle && soundHandle->Get3DFlag();
        // A 3D sound is not routed to a remote speaker. The choice is kept for this start, so that
        // ReleaseThreaded undoes what was really set up even if the wanted speaker changes.
        m_eRoutedSpeaker = m_b3D ? tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE : m_eRemoteSpeaker;
        for (uint32_t ch = 0; ch < voices; ++ch)
        {
            ZQDebug_Printf("AXAcquireVoice %s\n", m_pEffect->GetFilename());
            m_ChannelBuffers[ch].m_Voice = AXAcquireVoice(VOICE_PRIORITY, tNTSnd_Wii::AXDropVoiceCallback, this);
            if (!m_ChannelBuffers[ch].m_Voice)
            {
                ZQASSERTF(false,
                          ("SOUND ERROR: Sound %s could not acquire one or more voices!", m_pEffect->GetFilename()));
                // Voices acquired so far stay recorded and are freed by ReleaseThreaded. If the
                // second of two fails, ch is 1 and voice 0 is stopped but still held.
                m_uVoices = ch;
                m_State = tZQSnd::INTERRUPTED;
                StopVoices();
                m_HandleMutex.Unlock();
                return;
            }
            // ForgetVoice searches below this count, so a voice has to be counted as soon as it is
            // held.
            m_uVoices = ch + 1;
            SetUpVoiceOutput(ch);
            ConfigureBufferFormat(ch);
        }
        SetLevel(m_fLevel);
        // The voices start in a loop of their own, after all of them have been acquired, so a
        // stereo pair starts together.
        for (uint32_t ch = 0; ch < voices; ++ch)
        {
            SetUpVoiceFilter(ch);
            AXSetVoiceState(m_ChannelBuffers[ch].m_Voice, AX_PB_STATE_RUN);
        }
        m_State = tZQSnd::PLAYING;
    }
    m_HandleMutex.Unlock();
}

// Describes the ring to the mixer as a looping 16-bit buffer and sets the positions for refilling.
// The mixer counts addresses in samples, while the half, previous, current and end positions here
// are in bytes. The end position is left alone: a very short sound may have ended during the
// pre-buffering and has it set already.
void tNTSnd_VorbisHandle::ConfigureBufferFormat(uint32_t channel)
{
    tVChannelBuffer& buffer = m_ChannelBuffers[channel];
    const uint32_t p = OSCachedToPhysical(buffer.m_pWorkBuffer);
    // Two bytes make one sample, so a physical byte address of 0x01000000 becomes 0x00800000,
    // split into 0x0080 and 0x0000 for the two address halves.
    buffer.m_iBufferStart = p / 2;
    // The end address is inclusive. Without the -1 the voice would play one sample from behind the
    // ring.
    buffer.m_iBufferEnd = p / 2 + RING_SAMPLES - 1;
    buffer.m_iHalfPtr = p + HALF_BYTES;
    buffer.m_iPreviousPtr = p;
    buffer.m_iCurrentPtr = p;
    m_iRefillDue = -1;
    buffer.m_Addr = {};
    buffer.m_Addr.loopFlag = 1;
    buffer.m_Addr.format = AX_PB_FORMAT_PCM16;
    buffer.m_Addr.loopAddressHi = static_cast<uint16_t>(buffer.m_iBufferStart >> 16);
    buffer.m_Addr.loopAddressLo = static_cast<uint16_t>(buffer.m_iBufferStart);
    buffer.m_Addr.currentAddressHi = buffer.m_Addr.loopAddressHi;
    buffer.m_Addr.currentAddressLo = buffer.m_Addr.loopAddressLo;
    buffer.m_Addr.endAddressHi = static_cast<uint16_t>(buffer.m_iBufferEnd >> 16);
    buffer.m_Addr.endAddressLo = static_cast<uint16_t>(buffer.m_iBufferEnd);
    AXSetVoiceAddr(buffer.m_Voice, &buffer.m_Addr);
    // No rate conversion: the samples play at the mixer's own rate.
    AXSetVoiceSrcType(buffer.m_Voice, AX_SRC_TYPE_NONE);
    AXSetVoiceState(buffer.m_Voice, AX_PB_STATE_STOP);
}

// Reads the play position and reports true when the sound has just finished. It comes first in a
// frame, since NoteRefillDue uses the position stored here, and EndPlayingFrame comes last. Voice
// 0 stands for both channels.
bool tNTSnd_VorbisHandle::ProcessPlayingFrame()
{
    tVChannelBuffer& channel = m_ChannelBuffers[0];
    // The mixer answers in samples; doubling gives the byte address used for the comparisons.
    const uint32_t c = AXGetVoiceCurrentAddr(channel.m_Voice) * 2;
    channel.m_iCurrentPtr = c;
    // The end position means something only once the stream has ended; before that it may be left
    // from nothing.
    if (!m_VorbisDecoder.GetFinished() && !m_bStreamEnded)
        return false;
    // Take a ring from 0 to 4096. From 900 to 1100 an end at 1000 is passed. From 4000 round to
    // 100, ends at 4090 and 50 are passed, but one at 2000 is not. This holds as long as the
    // position moves less than one full turn between frames.
    const uint32_t p = channel.m_iPreviousPtr;
    const uint32_t e = channel.m_iEndPtr;
    // Past the end since the last frame: without a wrap when the end lies between the two positions, after a wrap
    // when it lies behind the previous position or before the current one.
    const bool passed = c >= p ? (p < e && e <= c) : (e > p || e <= c);
    if (!passed)
        return false;
    // The voices are stopped here but stay held until ReleaseThreaded frees them.
    StopVoices();
    m_State = tZQSnd::FINISHED;
    m_VorbisDecoder.Reset();
    return true;
}

// Notes which half of the ring has just been played and may be overwritten: 0 for the first, 1 for
// the second, -1 for none. It compares this frame's position with that of the previous frame.
void tNTSnd_VorbisHandle::NoteRefillDue()
{
    const tVChannelBuffer& channel = m_ChannelBuffers[0];
    const uint32_t c = channel.m_iCurrentPtr;
    const uint32_t p = channel.m_iPreviousPtr;
    const uint32_t h = channel.m_iHalfPtr;
    int8_t due = -1;
    if (c < p)
        due = 1; // wrapped to the ring's start: the second half has been played
    else if (p < h && h <= c)
        due = 0; // crossed into the second half: the first half has been played
    if (due < 0)
        return;
    // The other half is still waiting. It is refilled at once, because noting the new half over it
    // would leave old sound in the ring.
    if (m_iRefillDue >= 0 && m_iRefillDue != due)
    {
        const uint32_t seq = m_iSequenceID;
        RefillDue();
        // The refill lets go of the lock while decoding, so the sound may have ended or the handle
        // may serve another use by now.
        if (seq != m_iSequenceID || m_State != tZQSnd::PLAYING)
            return;
    }
    m_iRefillDue = due;
}

// Tells how urgent the noted refill is, as the number of frames until playback reaches that half;
// -1 if none is due.
int32_t tNTSnd_VorbisHandle::FramesBeforeRefillNeeded() const
{
    if (m_iRefillDue < 0)
        return -1;
    const tVChannelBuffer& channel = m_ChannelBuffers[0];
    // Byte addresses; the play position lies inside the ring.
    const uint32_t start = channel.m_iBufferStart * 2 + (m_iRefillDue ? HALF_BYTES : 0);
    // Adding a full ring keeps the unsigned difference from wrapping. With a ring of 8192 bytes at
    // address 0 and the first half due, position 5096 gives 3096 bytes, or 1548 frames. With the
    // second half due, position 96 gives 4000 bytes, or 2000 frames.
    const uint32_t ahead = (start + RING_BYTES - channel.m_iCurrentPtr) % RING_BYTES;
    return static_cast<int32_t>(ahead / 2);
}

// Carries out the noted refill, if there is one.
void tNTSnd_VorbisHandle::RefillDue()
{
    const int8_t due = m_iRefillDue;
    // Cleared before the decoding, which lets go of the lock: a half noted in the meantime must
    // not be wiped afterwards.
    m_iRefillDue = -1;
    if (due < 0)
        return;
    // An ended stream still refills: its halves are silenced until the voices stop.
    if (!m_VorbisDecoder.GetValid() && !m_VorbisDecoder.GetFinished() && !m_bStreamEnded)
        return;
    Buffer(due != 0);
}

// Closes the frame. Run before the other two steps, it would make both positions equal, and
// neither a crossing nor the end would be seen.
void tNTSnd_VorbisHandle::EndPlayingFrame()
{
    m_ChannelBuffers[0].m_iPreviousPtr = m_ChannelBuffers[0].m_iCurrentPtr;
}

// Stores where the sound ends, as the byte address just past the last frame: 100 frames put it 200
// bytes into the half. If the second half is full, the address lies just behind the ring, and
// ProcessPlayingFrame sees it as passed after the next wrap. A mono sound has a null second
// destination.
void tNTSnd_VorbisHandle::EndStreamAt(uint32_t frames, void* const destinations[2])
{
    for (uint32_t ch = 0; ch < 2; ++ch)
        if (destinations[ch])
            m_ChannelBuffers[ch].m_iEndPtr = OSCachedToPhysical(destinations[ch]) + frames * 2;
}

// Fills one half of the rings: decodes interleaved frames into the shared buffer, crosses the end
// of a loop if there is one, then splits the frames by channel. The lock must be held on entry and
// is let go for each decode, so callers have to test state and sequence again afterwards.
void tNTSnd_VorbisHandle::Buffer(bool secondHalf)
{
    const uint32_t channels = m_VorbisDecoder.GetNumChannels();
    if (channels == 0 || channels > 2 || !m_pDecodingBuffer || !m_ChannelBuffers[0].m_pWorkBuffer)
        return;
    void* destinations[2] = {};
    for (uint32_t ch = 0; ch < channels; ++ch)
        destinations[ch] = static_cast<uint8_t*>(m_ChannelBuffers[ch].m_pWorkBuffer) + (secondHalf ? HALF_BYTES : 0);
    if (m_VorbisDecoder.GetFinished() || m_bStreamEnded)
    {
        // After the end the half plays silence until the voices stop, never what it held before.
        for (uint32_t ch = 0; ch < channels; ++ch)
        {
            std::memset(destinations[ch], 0, HALF_BYTES);
            // The mixer's processor reads main memory and not the CPU's cache, so written samples
            // have to be flushed to be heard.
            DCFlushRange(destinations[ch], HALF_BYTES);
        }
        return;
    }
    tNTSnd_VorbisEffect* effect = m_pEffect;
    // The decoder has used up the head and the rest of the file has not been appended, so there is
    // nothing to decode for this half.
    if (effect && effect->GetStreamed() && effect->GetPreCached() &&
        m_VorbisDecoder.GetDataOffset() >= tNTSnd_Vorbis::PRECACHE_HEAD_SIZE && !m_VorbisDecoder.GetDataAppended())
    {
        ZQASSERTL(false, ASSERT_WARNING,
                  "SOUND WARNING: Decoder has run out of data, may have failed to load data from disc fast enough!");
        return;
    }

    const uint32_t seq = m_iSequenceID;
    uint8_t* const decoded = static_cast<uint8_t*>(m_pDecodingBuffer);
    // Decodes to a given frame of the shared buffer with the lock let go. Frames are interleaved
    // 16-bit samples, so frame 100 of a stereo sound lies 400 bytes in. Whoever calls it must
    // compare the sequence number before using the result.
    auto decode = [&](uint32_t offsetFrames, long frames, long& produced)
    {
        tUnlockedWork work(m_iUnlockedWork);
        m_HandleMutex.Unlock();
        const tZQVorbis_RESULT result =
            m_VorbisDecoder.DecodeData(decoded + offsetFrames * channels * 2, frames, produced);
        m_HandleMutex.Lock();
        return result;
    };

    long got = 0;
    const tZQVorbis_RESULT result = decode(0, HALF_FRAMES, got);
    // The handle was stopped or given to another use during the decoding; the rings may no longer
    // be its own to write.
    if (seq != m_iSequenceID || IsOver(m_State))
        return;
    if (got == 0 && result != tZQVorbis_STREAM_ENDED)
    {
        ZQASSERT(false, "SOUND ERROR: Too little samples decoded!");
        return;
    }
    if (result == tZQVorbis_STREAM_ENDED)
    {
        if (IsLooped())
        {
            // The next pass is set up at once and fills up the same half, so the loop has no gap.
            // If a half had 1024 frames and the pass ended after 700, the other 324 would be
            // decoded from frame 700 on.
            ResetForLoop();
            long remaining = static_cast<long>(HALF_FRAMES) - got;
            long done = 0;
            uint32_t emptyPasses = 0;
            bool ended = false;
            while (remaining > 0)
            {
                long g = 0;
                const tZQVorbis_RESULT r = decode(static_cast<uint32_t>(got + done), remaining, g);
                if (seq != m_iSequenceID || IsOver(m_State))
                    return;
                remaining -= g;
                done += g;
                if (r == tZQVorbis_SUCCESS)
                    continue;
                // ResetForLoop may have switched to the end section, after which IsLooped is
                // false; its end is therefore the end of the sound.
                if (r == tZQVorbis_STREAM_ENDED && !IsLooped())
                {
                    ended = true; // the end section has played
                    break;
                }
                // A pass that gives nothing (an empty or broken file, or a section that failed to parse) would
                // restart for ever: after a few such passes the sound ends where it is.
                emptyPasses = g == 0 ? emptyPasses + 1 : 0;
                // A decoding error ends the sound at once, while passes that end without giving
                // frames are allowed up to the limit.
                if (r != tZQVorbis_STREAM_ENDED || emptyPasses >= MAX_EMPTY_LOOP_PASSES)
                {
                    // The decoder may have been set up again just before and need not report that
                    // it is finished. This flag tells ProcessPlayingFrame and later refills
                    // instead.
                    m_bStreamEnded = true;
                    ended = true;
                    break;
                }
                if (remaining > 0)
                    ZQASSERTL(false, ASSERT_WARNING,
                              "VORBIS WARNING: Potential loop release issue with file size versus buffer size...");
                ResetForLoop();
            }
            got += done;
            // A half filled by further loop passes has no end in it, so the end position is set
            // just when the loop really stopped.
            if (ended)
                EndStreamAt(static_cast<uint32_t>(got), destinations);
        }
        else
            EndStreamAt(static_cast<uint32_t>(got), destinations);
    }

    const uint32_t frames = static_cast<uint32_t>(got);
    for (uint32_t ch = 0; ch < channels; ++ch)
    {
        int16_t* out = static_cast<int16_t*>(destinations[ch]);
        // In a stereo buffer the samples lie as left, right, left, right: channel 1 starts at
        // index 1 and steps by 2.
        const int16_t* in = reinterpret_cast<const int16_t*>(decoded) + ch;
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = in[i * channels];
        // Silence follows the last frame, since the voice plays on until the next frame's check
        // stops it. With 700 of 1024 frames, 648 bytes are cleared.
        std::memset(out + frames, 0, (HALF_FRAMES - frames) * 2);
        DCFlushRange(out, HALF_BYTES);
    }
}

// ---- Loops ------------------------------------------------------------------------------------------------------

bool tNTSnd_VorbisHandle::IsLooped() const
{
    tZQSnd_IHandle* handle = GetZQIHandle();
    return handle && handle->GetRepeat() && !m_bTriggeredEndOfLoop;
}

// Sets the decoder up for the next pass. The order is start section, then the main part again and
// again, then the end section once a stop has been asked for. A plain streamed effect needs no new
// source and returns early. The lock must be held.
void tNTSnd_VorbisHandle::ResetForLoop()
{
    m_VorbisDecoder.SetupForLoop();
    tNTSnd_VorbisEffect* effect = m_pEffect;
    if (!effect || (effect->GetStreamed() && !effect->GetPreCached()))
        return;
    void* data = effect->GetOGGData();
    uint32_t length = effect->GetFileSize();
    const bool precached = effect->GetStreamed() && effect->GetPreCached();
    if (precached && !effect->GetLoadedRestOfFile())
        length = std::min<uint32_t>(length, tNTSnd_Vorbis::PRECACHE_HEAD_SIZE);
    if (tNTSnd_Vorbis::tLoopInfo* loops = effect->GetSeperatedLoopFileInfo())
    {
        // A stop asked for during the start section does not skip the main part: the first reset
        // just marks the start section as done, and the following one goes to the end section.
        if (m_bStoppingForEndSection && m_bDoneStartLoopSectionComplete && loops->GetLoopEndData())
        {
            // Set before the call to IsLooped below, so the decoder is told that the end section
            // does not repeat.
            m_bTriggeredEndOfLoop = true;
            data = loops->GetLoopEndData();
            length = loops->GetLoopEndLength_Bytes();
        }
        else
            m_bDoneStartLoopSectionComplete = true;
    }
    m_VorbisDecoder.Initialise(data, length, false, DecoderInitialisedCallback, AsOwner(this), IsLooped(),
                               static_cast<long>(m_iSequenceID));
    if (precached && effect->GetLoadedRestOfFile() && data == effect->GetOGGData())
        m_VorbisDecoder.ForceAppended();
}

// ---- Pause, stop and release ------------------------------------------------------------------------------------

void tNTSnd_VorbisHandle::Pause(bool pause)
{
    m_HandleMutex.Lock();
    if (m_pEffect && m_State == tZQSnd::PLAYING)
    {
        if (pause)
            ++m_iPauseCount;
        else if (m_iPauseCount > 0)
            --m_iPauseCount;
        // The paused mark is cleared before the voices run and set after they have stopped, so it
        // is not set while they run.
        if (m_iPauseCount == 0)
            SetPaused(false);
        {
            tNTSnd_InterruptsOff off;
            for (uint32_t ch = 0; ch < m_uVoices; ++ch)
                if (m_ChannelBuffers[ch].m_Voice)
                    AXSetVoiceState(m_ChannelBuffers[ch].m_Voice,
                                    m_iPauseCount == 0 ? AX_PB_STATE_RUN : AX_PB_STATE_STOP);
        }
        if (m_iPauseCount > 0)
            SetPaused(true);
    }
    m_HandleMutex.Unlock();
}

// Asks for a stop under the lock. A loop with an end section plays on until that section is over.
void tNTSnd_VorbisHandle::Stop()
{
    m_HandleMutex.Lock();
    ProcessStop();
    m_HandleMutex.Unlock();
}

// Halts the voices but keeps them, so that ReleaseThreaded can take them out of the mixer. A voice
// the mixer took back is null and skipped.
void tNTSnd_VorbisHandle::StopVoices()
{
    tNTSnd_InterruptsOff off;
    for (tVChannelBuffer& channel : m_ChannelBuffers)
        if (channel.m_Voice)
            AXSetVoiceState(channel.m_Voice, AX_PB_STATE_STOP);
}

// Ends the sound at once, without an end section and without giving anything back.
void tNTSnd_VorbisHandle::Interrupt()
{
    StopVoices();
    m_State = tZQSnd::INTERRUPTED;
}

// Stops the sound, or on the first call for a playing loop with an end section just notes the
// wish. A second call finds the note and stops at once. The lock must be held.
void tNTSnd_VorbisHandle::ProcessStop()
{
    tNTSnd_VorbisEffect* effect = m_pEffect;
    tNTSnd_Vorbis::tLoopInfo* loops = effect ? effect->GetSeperatedLoopFileInfo() : nullptr;
    // A playing loop with an end section ends with it; one that has not begun to play stops at once (it would
    // otherwise never end and never be given back).
    if (loops && loops->GetLoopEndData() && !m_bStoppingForEndSection && m_State == tZQSnd::PLAYING && IsLooped())
    {
        m_bStoppingForEndSection = true;
        return;
    }
    // The stream block of a pre-cached effect is shared by its voices: only the last one gives it back.
    if (effect && effect->GetStreamed() && effect->GetPreCached() && effect->GetLoadedRestOfFile() &&
        effect->GetRefCount() < 2)
    {
        if (tZQSnd_IHandle* handle = GetZQIHandle())
            handle->SetAttribute("PRECACHECOM", 0.0f);
        // ReallocDOWN frees the block while the effect is still marked as loaded, so the mark is
        // cleared after it. The decoder then moves to the head as well, as the block may be
        // claimed by another sound.
        effect->SetOGGData(ReallocDOWN(effect->GetOGGData()));
        effect->SetLoadedRestOfFile(false);
        ZQASSERT(effect->GetOGGData(), "SOUND ERROR: Failed to re-allocate memory for stream buffer!");
        m_VorbisDecoder.SetNewBufferLocation(effect->GetOGGData());
    }
    Interrupt();
}

// Stops the sound and asks for the handle to be given back. The giving back itself is done by
// ReleaseThreaded, as it frees voices and memory.
void tNTSnd_VorbisHandle::Release()
{
    m_HandleMutex.Lock();
    if (m_bInUse)
    {
        if (m_pEffect && !IsOver(m_State))
            ProcessStop();
        // A voice whose effect went away is already stopped; it is given back all the same.
        if (!m_pEffect && !IsOver(m_State))
            Interrupt();
        m_bWantsToReleaseThreaded = true;
    }
    m_HandleMutex.Unlock();
    m_bReleased = true;
}

// Drops this voice's reference on the effect, and the effect's block first if it is the last
// voice. A count below 2 means last, because the own reference is still included. The effect
// pointer stays set, so the caller has to clear it or the reference would be dropped twice.
void tNTSnd_VorbisHandle::GiveBackEffectData()
{
    tNTSnd_VorbisEffect* effect = m_pEffect;
    if (!effect)
        return;
    if (effect->GetRefCount() < 2)
    {
        // The last voice gives the effect's block back to its pool: the dynamic block of an on-demand load (also
        // one made for a pre-cached effect whose head had failed to load), or the stream block of a pre-cached one.
        tNTSnd_Vorbis* module = effect->GetOGG();
        if (module && module->IsDynamicMemBlock(effect->GetOGGData()))
        {
            ZQDebug_Printf("AUDIO: Freeing dynamic block for effect %s: ", EffectName());
            module->FreeDynamicMemBlock(effect->GetOGGData());
            // With the pointer null, the next voice of the effect loads the file again in
            // PerformPreBuffer.
            effect->SetOGGData(nullptr);
        }
        else if (effect->GetStreamed() && effect->GetLoadedRestOfFile())
        {
            if (tZQSnd_IHandle* handle = GetZQIHandle())
                handle->SetAttribute("PRECACHECOM", 0.0f);
            effect->SetOGGData(ReallocDOWN(effect->GetOGGData()));
            effect->SetLoadedRestOfFile(false);
            ZQASSERT(effect->GetOGGData(), "SOUND ERROR: Failed to re-allocate memory for stream buffer!");
        }
    }
    effect->DecRef();
}

// Gives everything back and makes the handle free for another use. The order matters: the decoder
// lets go of its source and the voices stop before the effect's memory returns to its pool, and
// Reset comes last because it forgets the pointers needed until then.
void tNTSnd_VorbisHandle::ReleaseThreaded()
{
    if (m_iOGGChannel < tNTSnd_Vorbis::NUM_HANDLES && tNTSnd_Vorbis::m_pHandles[m_iOGGChannel] == this)
        tNTSnd_Vorbis::m_pHandles[m_iOGGChannel] = nullptr;
    m_VorbisDecoder.Reset();
    if (m_pFile)
        m_pFile->Close();
    m_pFile = nullptr;
    {
        tNTSnd_InterruptsOff off;
        for (tVChannelBuffer& channel : m_ChannelBuffers)
        {
            if (channel.m_Voice)
            {
                AXSetVoiceState(channel.m_Voice, AX_PB_STATE_STOP);
                // The choice follows the value stored by Start, so a voice is removed from the
                // same output it was added to.
                if (m_b3D)
                    AXARTRemoveSound(&channel.m_AXARTSound);
                else
                    MIXReleaseChannel(channel.m_Voice);
                if (m_eRoutedSpeaker != tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE)
                {
                    tNTSnd_Wii::DectivateWiiRemoteSpeaker(m_eRoutedSpeaker);
                    AXSetVoiceRmtOn(channel.m_Voice, 0);
                }
                // Freed last, since the calls above still need the voice.
                AXFreeVoice(channel.m_Voice);
                channel.m_Voice = nullptr;
            }
            // Cleared even when the voice is gone, because Use asserts that both are null.
            channel.m_AXARTSound.axvpb = nullptr;
            channel.m_pWorkBuffer = nullptr;
        }
    }
    // Needs the effect, the head and the sound handle, which Reset clears.
    GiveBackEffectData();
    Reset();
}

// Separates the handle from an effect that is going away while the handle is still in use. The
// sound ends, but the voices stay held until the handle is released in the usual way.
void tNTSnd_VorbisHandle::DetachEffect()
{
    if (!m_pEffect)
        return;
    if (!IsOver(m_State))
        Interrupt();
    GiveBackEffectData();
    // Keeps ReleaseThreaded from dropping the reference a second time.
    m_pEffect = nullptr;
    m_pPreBufferedChunk = nullptr;
    m_bWantsToPostInitSetup = false;
    // Work in flight with the lock released no longer counts.
    ++m_iSequenceID;
}

// Lets go of a voice the mixer has taken back and tells whether it was one of this handle's. With
// the pointer cleared, nothing here stops or frees that voice again. The sound is not stopped
// here; the flag leaves that to StopForLostVoice.
bool tNTSnd_VorbisHandle::ForgetVoice(AXVPB* voice)
{
    if (!voice)
        return false;
    for (uint32_t ch = 0; ch < m_uVoices && ch < 2; ++ch)
    {
        if (m_ChannelBuffers[ch].m_Voice == voice)
        {
            m_ChannelBuffers[ch].m_Voice = nullptr;
            m_ChannelBuffers[ch].m_AXARTSound.axvpb = nullptr;
            m_bVoiceLost = true;
            return true;
        }
    }
    return false;
}

bool tNTSnd_VorbisHandle::TakeVoiceLost()
{
    // Reading and clearing are one step, so a loss reported in between is not missed.
    return m_bVoiceLost.exchange(false);
}

// Ends a sound that has lost a voice; a handle that is unused or already over is left as it is.
void tNTSnd_VorbisHandle::StopForLostVoice()
{
    m_bVoiceLost = false;
    if (!m_bInUse || IsOver(m_State))
        return;
    // Without all its voices the sound cannot go on, end section or not.
    m_bStoppingForEndSection = true;
    ProcessStop();
}

// The length given as an attribute goes before the one calculated by the decoder. Fractions are
// cut off, so 1234.9 gives 1234.
int32_t tNTSnd_VorbisHandle::GetDataLengthMS()
{
    float ms = 0.0f;
    tZQSnd_IHandle* handle = GetZQIHandle();
    if (handle && handle->GetAttribute("OGGLENGTHMS", &ms))
        return static_cast<int32_t>(ms);
    return static_cast<int32_t>(m_VorbisDecoder.CalculateExactPlayLengthMS());
}

void tNTSnd_VorbisHandle::ClaimResources()
{
    if (tZQSnd_IHandle* handle = GetZQIHandle())
        handle->m_UseGeneric3D = !handle->Get3DFlag();
}
