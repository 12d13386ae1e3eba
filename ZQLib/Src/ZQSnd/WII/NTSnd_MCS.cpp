/*
 * Plays MCS files of DSP ADPCM data on AX voices, one voice per channel, from a resident image, a
 * copy loaded for each handle, or a stream. Load builds an effect, ClaimSound takes a handle from
 * a static pool, and Use lists it in m_pHandles, where the frame and stream threads find it. For a
 * stream, PollStreams reads packets into a cache and ProcessAudioFrame copies them into the ring
 * each voice plays. The handle mutex covers main and stream thread work; state shared with the
 * frame thread changes with interrupts off. Release must come last and gives everything back.
 */
#include "ZQSnd/WII/NTSnd_MCS.h"

#include "Platform/AX/AXHost.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"
#include "Platform/OS/OSThread.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQSnd/WII/NTSnd_Wii.h"
#include "ZQSnd/ZQSndData.h"
#include "ZQSnd/ZQSndHandle.h"

#include <algorithm>
#include <cstring>

// The voices that Poll, PollStreams and ProcessAudioFrame visit. A voice keeps its index in
// m_iMCSChannel, but the slot can be cleared and given to another voice before Release, so
// ownership is compared before a slot is cleared.
std::atomic<tNTSnd_MCSHandle*> tNTSnd_MCS::m_pHandles[tNTSnd_MCS::MAX_HANDLES] = {};
// One pool serves the effects of every module. A handle is reused, not deleted, so m_bInUse
// decides whether its contents mean anything.
tNTSnd_MCSHandle tNTSnd_MCSEffect::m_Handles[tNTSnd_MCS::MAX_HANDLES];
// ClaimSound holds this mutex while Use locks it again, as Release does when it is called under a
// lock, so the same thread must be able to take it more than once.
tZQMutex tNTSnd_MCSHandle::m_HandleMutex("HandleAttribMutex");

namespace
{
// AX may pass a voice on to a claimant of higher priority, which is why later uses go through
// LiveVoice.
constexpr int32_t kVoicePriority = 15;
constexpr uint32_t kClaimFlags = tZODov::NORMAL | 0x500; // 32-byte aligned
// Output positions: pan and span of each.
constexpr int32_t kPositionPan[MCS_MAX_CHANNELS] = {0, 127, 64, 64, 0, 127};
// Indexed by output position, not by the channel's order in the file; m_iChannelOrder translates
// between the two. Position 4, for example, gets pan 0 and span 0.
constexpr int32_t kPositionSpan[MCS_MAX_CHANNELS] = {127, 127, 64, 127, 0, 0};

// Holds the handle mutex until the scope ends, also on an early return. It waits without limit, so
// an operation on a handle can be held up by a file read in PollStreams, which keeps the mutex
// meanwhile. Copying is ruled out because a second destructor would unlock twice.
class tHandleLock
{
  public:
    tHandleLock() { tNTSnd_MCSHandle::m_HandleMutex.Lock(tZQMutex::WAIT_INFINITE); }
    ~tHandleLock() { tNTSnd_MCSHandle::m_HandleMutex.Unlock(); }
    tHandleLock(const tHandleLock&) = delete;
    tHandleLock& operator=(const tHandleLock&) = delete;
};

// AX address blocks hold each address as two 16-bit halves: 0x12345678 becomes 0x1234 and 0x5678.
void SplitAddress(uint32_t address, uint16_t& hi, uint16_t& lo)
{
    hi = static_cast<uint16_t>(address >> 16);
    lo = static_cast<uint16_t>(address);
}

// A variable of the effect (its own block first, then its type's) as a switch: on at 1.0 and above.
bool VariableOn(tZQSnd_Effect* effect, const char* name)
{
    tZQSnd_Variable* var = nullptr;
    // A variable that is absent or holds a string counts as off.
    if (effect->FindVar(name, var) < 0 || !var || var->IsString())
        return false;
    return var->m_Value.GetFraction() >= 1.0f;
}

// The channel's voice while it is still ours: a voice of higher priority may have taken it over.
AXVPB* LiveVoice(const tNTSnd_StreamManager& sm)
{
    // The generation noted at the claim is compared with the voice's present one: noted 7 and now
    // 8 means another holder has it, and the result is null. An empty manager gives null too.
    return sm.m_Voice && AXHost_GetVoiceGeneration(sm.m_Voice) == sm.m_iVoiceGeneration ? sm.m_Voice : nullptr;
}

// Whether the play position moved past `end` between two frames, in a ring that wraps: backwards (it wrapped)
// from below the end or onto or past it, or forwards from below it to it or beyond.
bool PassedEnd(uint32_t previous, uint32_t current, uint32_t end)
{
    // Wrapped: from 900 to 100, an end at 950 was passed before the wrap and one at 50 after it,
    // while one at 500 lies outside the stretch just played.
    if (current < previous)
        return previous < end || end <= current;
    // Starting exactly on the end does not count, so one passing is not reported twice: 100 to 300
    // passes an end at 300, but 300 to 400 does not.
    return previous < end && current >= end;
}
} // namespace

// ---- State blocks -------------------------------------------------------------------------------------------------

void tNTSnd_StreamLoadingManager::Reset()
{
    // The file handle is only forgotten here, not closed, so Release takes it out and closes it
    // before its Reset gets this far.
    m_FileHandle = 0;
    m_iFilePtrStart = MCS_HEADER_SIZE;
    m_iFileOffset = 0;
    m_iCurrentReadPacket = 0;
    m_nPreCachedPackets = 0;
    // The reader wraps its packet index at this count and Buffer wraps at PRECACHE_BUFFERS; the
    // two must stay equal or they would look for the same packet in different places.
    m_nPreCacheBuffers = PRECACHE_BUFFERS;
    // -1 means that no cached packet is marked as the end of the data. UpdateStream reads another
    // end only once this is -1 again.
    m_iLastBlock = -1;
    m_iLastBlockSize = 0;
    m_nLastBlockTakers = 0;
    m_bEndRead = false;
    m_bFinished = false;
}

// Puts every field back to its default and drops the voice pointer without freeing the voice, so a
// live voice has to be freed first.
void tNTSnd_StreamManager::Reset()
{
    *this = tNTSnd_StreamManager{};
}

// ---- Module -------------------------------------------------------------------------------------------------------

tNTSnd_MCS::tNTSnd_MCS(tNTSnd_Wii* wii)
    : tZQSnd_Module(ZQSnd_FourCC("MCS")), m_pWii(wii), m_pStreamBufferMemory(nullptr)
{
}

tNTSnd_MCS::~tNTSnd_MCS()
{
    // The pool is static and outlives the module, so handles still using its effects are given
    // back here. Those of another module are left alone.
    for (tNTSnd_MCSHandle& voice : tNTSnd_MCSEffect::m_Handles)
        if (voice.IsInUse() && voice.m_pEffect && voice.m_pEffect->m_pMCS == this)
            voice.Release();
}

// Takes ended voices out of the list so that their slots can be used again. The handle itself
// stays in use, with its voices and buffers, until its owner calls Release.
void tNTSnd_MCS::Poll()
{
    for (uint32_t i = 0; i < MAX_HANDLES; ++i)
    {
        tNTSnd_MCSHandle* voice = m_pHandles[i].load();
        // Only tries the lock: if another thread has it, the slot is left for the next Poll
        // instead of holding up the caller.
        if (!voice || !tNTSnd_MCSHandle::m_HandleMutex.Lock(tZQMutex::WAIT_NONE))
            continue;
        const tZQSnd::tState state = voice->m_State.load();
        // The slot was read before the lock was taken, so it is compared again; the voice may have
        // been released or listed elsewhere in between.
        if (voice->m_bInUse && m_pHandles[i].load() == voice &&
            (state == tZQSnd::FINISHED || state == tZQSnd::INTERRUPTED))
        {
            tNTSnd_InterruptsOff off;
            m_pHandles[i] = nullptr;
        }
        tNTSnd_MCSHandle::m_HandleMutex.Unlock();
    }
}

// Returns the effect's existing data if it has some, otherwise builds it from the effect's
// variables. Null means that the name, the file, the memory or the header was not usable, and
// nothing claimed here is left behind.
tZQSnd_ModEffect* tNTSnd_MCS::Load(tZQSnd_Effect* effect, const char*, int32_t)
{
    if (!effect)
        return nullptr;
    if (effect->m_pModEffect)
        return effect->m_pModEffect;

    tZQSnd_Variable* var = nullptr;
    const char* file = "";
    if (effect->FindVar("MCSFILE", var) >= 0 && var && var->IsString() && var->m_Value.GetString())
        file = var->m_Value.GetString();
    const bool streamed = VariableOn(effect, "STREAMED");
    // Streaming wins when both switches are on, so at most one of the two flags is ever set.
    const bool preCache = !streamed && VariableOn(effect, "PRECACHE");

    char path[256];
    // The 5 is for \".mcs\" and the terminating zero: a name of 251 characters just fills the 256
    // bytes, and one of 252 is refused.
    if (!file[0] || std::strlen(file) + 5 > sizeof path)
    {
        ZQASSERTF(false, ("SOUND ERROR: MCS File filename is invalid! (%s)", effect->GetName()));
        return nullptr;
    }
    ZQFile_AddExtension(file, "mcs", path);
    std::replace(path, path + std::strlen(path), '\\', '/');

    const unsigned long handle = ZQFile_Open(path);
    if (!handle)
    {
        ZQASSERTF(false, ("SOUND ERROR: Failed to load MCS file %s", path));
        return nullptr;
    }
    const long size = ZQFile_GetSize(handle);
    // A resident effect keeps the whole image; the others need only the header.
    const long want = (!streamed && !preCache) ? size : std::min<long>(size, MCS_HEADER_SIZE);
    // An empty file claims and reads nothing. It gets past the check below with a null block, and
    // the effect's constructor then reports its size and stays invalid.
    void* block = want > 0 && want < 0x7FFFFFFF ? ZQCLAIM(static_cast<int32_t>(want), kClaimFlags) : nullptr;
    const long got = block ? ZQFile_ReadBytes(handle, block, want) : 0;
    ZQFile_Close(handle);
    if (size > 0 && (!block || got != want))
    {
        ZQASSERTF(false, ("SOUND ERROR: Failed to load MCS file %s", path));
        tZODov::Release(block);
        return nullptr;
    }

    // For a resident sound the effect takes over the block as m_pImage. For the other two kinds
    // the constructor only reads the header out of it, so the block is released straight
    // afterwards.
    tNTSnd_MCSEffect* modEffect = ZQNEW(tZODov::NORMAL) tNTSnd_MCSEffect(this, path, size, block, streamed, preCache);
    if (streamed || preCache)
        tZODov::Release(block);
    // No effect was made to own the image, so a resident block is released here; for the other
    // kinds that has already happened.
    if (!modEffect)
    {
        if (!streamed && !preCache)
            tZODov::Release(block);
        return nullptr;
    }
    if (!modEffect->IsValid())
    {
        // A file the voices cannot play is refused whole: the bank does not load.
        modEffect->Release();
        return nullptr;
    }
    return modEffect;
}

// Does the frame thread's share of the work for each listed voice that is PLAYING. Voices still
// being prepared are passed over because of their state, although Use has already listed them.
void tNTSnd_MCS::ProcessAudioFrame()
{
    // The mutex is not taken, since the stream thread may hold it through a whole file read. Code
    // that shares data with FrameWork switches interrupts off around its changes instead.
    tNTSnd_InterruptsOff off;
    for (uint32_t i = 0; i < MAX_HANDLES; ++i)
    {
        tNTSnd_MCSHandle* voice = m_pHandles[i].load();
        if (voice && voice->m_bInUse && voice->m_State.load() == tZQSnd::PLAYING)
            voice->FrameWork();
    }
}

void tNTSnd_MCS::PollStreams()
{
    for (uint32_t i = 0; i < MAX_HANDLES; ++i)
    {
        tNTSnd_MCSHandle* voice = m_pHandles[i].load();
        // A handle busy elsewhere is skipped and gets its turn on the next call. Once taken, the
        // lock is kept through the file read, so Release cannot free the buffer being filled.
        if (!voice || !tNTSnd_MCSHandle::m_HandleMutex.Lock(tZQMutex::WAIT_NONE))
            continue;
        const tZQSnd::tState state = voice->m_State.load();
        if (voice->m_bInUse && m_pHandles[i].load() == voice && state != tZQSnd::INTERRUPTED &&
            state != tZQSnd::FINISHED)
        {
            // A streamed voice needs packets while it is BUFFERING, READY and PLAYING; a
            // pre-cached one needs a single load, which takes it out of BUFFERING.
            if ((voice->IsStreamed() && state != tZQSnd::WAITING) ||
                (voice->IsPreCached() && state == tZQSnd::BUFFERING))
                voice->UpdatePreCache();
        }
        tNTSnd_MCSHandle::m_HandleMutex.Unlock();
    }
}

// ---- Effect -------------------------------------------------------------------------------------------------------

tNTSnd_MCSEffect::tNTSnd_MCSEffect(tNTSnd_MCS* module, const char* path, long fileSize, void* header, bool streamed,
                                   bool preCache)
    : m_pMCS(module), m_NumHandles(0), m_cFilename{}, m_iFileSize(fileSize), m_NumDataChannels(0), m_iSampleRate(0),
      m_bStreamed(streamed), m_bPreCache(preCache), m_pMCSData(nullptr), m_pImage(nullptr), m_bValid(false), m_Header{}
{
    // Taken before any check can return, so that the destructor frees the image of a refused file
    // as well.
    if (!streamed && !preCache)
        m_pImage = header;
    const char* name = path ? path : "";
    // Each early return leaves m_bValid false, and Load then discards the effect.
    if (fileSize <= 0)
    {
        ZQASSERTF(false, ("SOUND ERROR: MCS File %s size is 0", name));
        return;
    }
    if (!name[0])
    {
        ZQASSERT(false, "SOUND ERROR: MCS File filename is invalid!");
        return;
    }
    if (!header)
    {
        ZQASSERTF(false, ("SOUND ERROR: MCS File %s has no header information!", name));
        return;
    }
    // The path is kept because every streamed or pre-cached handle opens the file again for
    // itself. The array starts zeroed and its last byte is not written, so a cut name still ends
    // properly.
    std::strncpy(m_cFilename, name, sizeof m_cFilename - 1);
    std::replace(m_cFilename, m_cFilename + std::strlen(m_cFilename), '\\', '/');

    // Two sizes go to the header reader: the bytes really in memory, which bound what may be read,
    // and the size of the whole file.
    const long headerBytes = (!streamed && !preCache) ? fileSize : std::min<long>(fileSize, MCS_HEADER_SIZE);
    if (!NTSnd_ReadMCSHeader(header, headerBytes, fileSize, streamed, m_cFilename, m_Header))
        return;
    m_NumDataChannels = m_Header.m_nChannels;
    if (!streamed && !preCache)
        m_pMCSData = static_cast<uint8_t*>(header) + MCS_HEADER_SIZE;
    m_bValid = true;
}

tNTSnd_MCSEffect::~tNTSnd_MCSEffect()
{
    // m_pMCSData points into this same image, so there is only one block to release.
    tZODov::Release(m_pImage);
    m_pImage = nullptr;
    m_pMCSData = nullptr;
}

tZQSnd_ModHandle* tNTSnd_MCSEffect::ClaimSound(tZQSnd_IHandle* handle)
{
    // Held over both the search and Use, so two claims cannot pick the same handle.
    tHandleLock lock;
    for (tNTSnd_MCSHandle& voice : m_Handles)
        if (!voice.IsInUse())
        {
            // Use can fail and leave the handle INTERRUPTED. It is still returned, so the caller
            // learns of the failure from the state and has to release it as usual.
            voice.Use(handle, this);
            return &voice;
        }
    return nullptr;
}

void tNTSnd_MCSEffect::Release()
{
    // The effect deletes itself, so the pointer is dead once this returns.
    delete this;
}

// ---- Voice: main-thread operations -----------------------------------------------------------------------------

bool tNTSnd_MCSHandle::IsStreamed() const
{
    // Without an effect the answer is false. That is why played data must be freed before
    // m_pEffect is cleared.
    return m_pEffect && m_pEffect->m_bStreamed;
}

bool tNTSnd_MCSHandle::IsPreCached() const
{
    return m_pEffect && m_pEffect->m_bPreCache;
}

bool tNTSnd_MCSHandle::Repeats() const
{
    return m_pHandle && m_pHandle->GetRepeat();
}

tNTSnd_StreamManager& tNTSnd_MCSHandle::ChannelManager(uint32_t fileChannel)
{
    // File channels are translated to output positions: if m_iChannelOrder[1] is 3, the second
    // channel of the file is looked after by m_StreamManager[3]. Needs m_pEffect to be set.
    return m_StreamManager[m_pEffect->m_Header.m_iChannelOrder[fileChannel]];
}

// Prepares a free handle for an effect: clears it, lists it, and for resident and streamed sounds
// claims its voices at once. On failure the state is INTERRUPTED, but the handle stays in use
// until Release.
void tNTSnd_MCSHandle::Use(tZQSnd_IHandle* handle, tNTSnd_MCSEffect* effect)
{
    tHandleLock lock;
    // No signal is sent, since the handle has no owner yet. Reset also clears m_bInUse and the
    // effect, so the fields below can only be set after it.
    Reset(false);
    m_State = tZQSnd::WAITING;
    m_bInUse = true;
    m_bReleased = false;
    m_pEffect = effect;
    if (handle && handle->GetEffect())
    {
        tZQSnd_Variable* var = nullptr;
        // Replaces the 32000 that Reset has just put in.
        if (handle->GetEffect()->FindVar("FREQUENCY", var) >= 0 && var && !var->IsString())
            m_iSampleFrequency = static_cast<uint32_t>(var->m_Value.GetFraction());
    }
    // Has to come before PreBuffer, whose buffer setup asks Repeats and so needs the owner's
    // handle.
    SetZQIHandle(handle);

    bool listed = false;
    {
        // Finding a free slot and filling it happen in one piece. The state is still WAITING, so
        // the other threads leave the newly listed voice alone.
        tNTSnd_InterruptsOff off;
        for (uint32_t i = 0; i < tNTSnd_MCS::MAX_HANDLES && !listed; ++i)
            if (!tNTSnd_MCS::m_pHandles[i].load())
            {
                m_iMCSChannel = i;
                tNTSnd_MCS::m_pHandles[i] = this;
                listed = true;
            }
    }
    // m_iMCSChannel is still 0 here although slot 0 belongs to someone else; Release compares the
    // slot with itself before clearing it.
    if (!listed)
    {
        ZQASSERT(false, "SOUND ERROR: No MSF channels free!");
        m_State = tZQSnd::INTERRUPTED;
        return;
    }

    // A pre-cached sound would have to read its whole file here, so that load is left to the
    // stream thread.
    if (!IsPreCached() && !PreBuffer())
        return; // interrupted
    // Resident data is playable at once. The other two kinds wait for the stream thread to change
    // BUFFERING to READY.
    if (m_State.load() != tZQSnd::INTERRUPTED)
        m_State = IsStreamed() || IsPreCached() ? tZQSnd::BUFFERING : tZQSnd::READY;
}

void tNTSnd_MCSHandle::Start()
{
    tHandleLock lock;
    // A voice that failed (no file, no voice) stays failed.
    if (!m_bInUse || !m_pEffect || m_State.load() == tZQSnd::INTERRUPTED)
        return;
    // Until the load is complete a pre-cached handle has no voices to run. A streamed one may
    // start while still BUFFERING, as its rings were filled in Use.
    if (IsPreCached() && m_State.load() != tZQSnd::READY)
    {
        ZQASSERTF(false, ("SOUND ERROR: Sound %s is not ready to start, pre-cache is not complete. Wait for "
                          "tZQSnd::READY status.",
                          m_pEffect->m_cFilename));
        return;
    }
    uint32_t missing = 0;
    {
        // All channels are set running in one block, so no audio frame falls between the first and
        // the last and they start in step. Missing voices are only counted here and reported once
        // interrupts are on again.
        tNTSnd_InterruptsOff off;
        for (uint32_t c = 0; c < m_pEffect->m_NumDataChannels; ++c)
        {
            tNTSnd_StreamManager& sm = ChannelManager(c);
            AXVPB* voice = LiveVoice(sm);
            if (!voice)
            {
                ++missing;
                continue;
            }
            if (m_iRemoteSpeaker > 0)
                AXSetVoiceRmtOn(voice, 1);
            if (sm.m_bThisChannelActive)
                AXSetVoiceState(voice, AX_PB_STATE_RUN);
        }
        // Set inside the same block, so FrameWork cannot miss the first stretch of a voice already
        // running.
        m_State = tZQSnd::PLAYING;
    }
    for (uint32_t i = 0; i < missing; ++i)
        ZQASSERTF(false, ("SOUND ERROR: Voice is not aquired for this channel %s.", m_pEffect->m_cFilename));
    // The state is PLAYING by now, so the last level given goes to the mixer as a change of input.
    if (IsPreCached())
        SetLevel(m_fLevel);
}

void tNTSnd_MCSHandle::Stop()
{
    tHandleLock lock;
    StopVoices();
}

// Halts the voices but keeps them; only Release frees them. INTERRUPTED is final for this use of
// the handle: Start refuses it and Poll takes it off the list. PreBuffer calls this too when
// something fails.
void tNTSnd_MCSHandle::StopVoices()
{
    tNTSnd_InterruptsOff off;
    for (tNTSnd_StreamManager& sm : m_StreamManager)
        if (AXVPB* voice = LiveVoice(sm))
            AXSetVoiceState(voice, AX_PB_STATE_STOP);
    m_State = tZQSnd::INTERRUPTED;
}

// Pauses are counted: after two pauses the first resume leaves one, and the voices stay stopped
// until the second. A resume with nothing paused is ignored, and so is any call before Start or
// after the end.
void tNTSnd_MCSHandle::Pause(bool pause)
{
    tHandleLock lock;
    if (m_State.load() != tZQSnd::PLAYING)
        return;
    tNTSnd_InterruptsOff off;
    if (pause)
        ++m_iPauseCount;
    else if (m_iPauseCount > 0)
        --m_iPauseCount;
    for (tNTSnd_StreamManager& sm : m_StreamManager)
        // A channel that has ended stays stopped: its voice is past its data.
        if (AXVPB* voice = sm.m_bThisChannelActive ? LiveVoice(sm) : nullptr)
            AXSetVoiceState(voice, m_iPauseCount == 0 ? AX_PB_STATE_RUN : AX_PB_STATE_STOP);
}

// Distances are only stored here, while a level or remote speaker choice also reaches the voices.
// An id that is not known is ignored and still returns ERR_OK.
tZQSnd::tError tNTSnd_MCSHandle::SetAttribute(int32_t id, float value)
{
    tHandleLock lock;
    if (id == ZQSnd_FourCC("MAXD"))
        m_fMaxDist = value;
    else if (id == ZQSnd_FourCC("MIND"))
        m_fMinDist = value;
    else if (id == ZQSnd_FourCC("RMOT"))
    {
        // The fraction is cut off, and the routing is redone only if the whole number has changed.
        const int32_t remote = static_cast<int32_t>(value);
        if (remote != m_iRemoteSpeaker)
        {
            m_iRemoteSpeaker = remote;
            // Voices set up before the choice arrived are routed again.
            tNTSnd_InterruptsOff off;
            for (tNTSnd_StreamManager& sm : m_StreamManager)
                if (LiveVoice(sm))
                    SetUpMixer(sm);
        }
    }
    else if (id == ZQSnd_FourCC("VOL"))
    {
        // Stored even when there is no voice yet, because SetUpMixer reads it when a pre-cached
        // sound claims its voices later.
        m_fLevel = value;
        SetLevel(value);
    }
    return tZQSnd::ERR_OK;
}

// Passes a level to the voices still held. A voice that is not playing is set up from m_fLevel,
// not from the argument, so the caller must store the level there first.
void tNTSnd_MCSHandle::SetLevel(float level)
{
    const int32_t decibels = tNTSnd_Wii::ConvertToDecibels(level);
    // A playing voice changes level between two frames (the mixer applies it at its next update); one that has not
    // started is set up again at once, so that its first frame already has the level.
    const bool playing = m_State.load() == tZQSnd::PLAYING;
    tNTSnd_InterruptsOff off;
    for (tNTSnd_StreamManager& sm : m_StreamManager)
        if (AXVPB* voice = LiveVoice(sm))
        {
            if (playing)
                MIXSetInput(voice, decibels);
            else
                SetUpMixer(sm);
        }
}

// Gives back voices, list slot, file and buffer in that order, then clears the handle and tells
// its owner. A second call finds m_bInUse false and does nothing.
void tNTSnd_MCSHandle::Release()
{
    tHandleLock lock;
    if (!m_bInUse)
        return;
    m_bReleased = true;
    unsigned long file = 0;
    {
        tNTSnd_InterruptsOff off;
        for (tNTSnd_StreamManager& sm : m_StreamManager)
        {
            // A voice taken over by another holder is theirs now.
            if (AXVPB* voice = LiveVoice(sm))
            {
                // The mixer channel belongs to the voice, so it is given up while the voice is
                // still held.
                MIXReleaseChannel(voice);
                AXFreeVoice(voice);
            }
            sm.Reset();
        }
        // The file handle is only taken out here and is closed further down, so that interrupts
        // are not off during a file operation.
        file = m_SLM.m_FileHandle;
        m_SLM.m_FileHandle = 0;
        // Poll may already have cleared this slot and another voice may have moved in, so it is
        // cleared only if it still holds this one.
        if (m_iMCSChannel < tNTSnd_MCS::MAX_HANDLES && tNTSnd_MCS::m_pHandles[m_iMCSChannel].load() == this)
            tNTSnd_MCS::m_pHandles[m_iMCSChannel] = nullptr;
    }
    if (file)
        ZQFile_Close(file);
    // The voices read from this buffer, so it may go only after they have been freed above.
    FreePlayedData();
    Reset(true);
}

void tNTSnd_MCSHandle::FreePlayedData()
{
    // Resident voices play the effect's own image.
    if (m_pStreamBuffer && (IsStreamed() || IsPreCached()))
        tZODov::Release(m_pStreamBuffer);
    // Clearing the pointer makes a second call harmless: Release comes through here directly and
    // again through Reset.
    m_pStreamBuffer = nullptr;
}

void tNTSnd_MCSHandle::Reset(bool signal)
{
    // Kept aside because SetZQIHandle(nullptr) below drops the link before the owner is signalled.
    tZQSnd_IHandle* handle = m_pHandle;
    // Must precede the clearing of m_pEffect: without the effect the buffer would be taken for a
    // resident image and not released.
    FreePlayedData();
    m_fLevel = 1.0f;
    m_fDistance = m_fReverbSend = m_fPitch = 0.0f;
    m_bSoftLoop = false;
    m_Pan = 0.0f;
    m_fMinDist = m_fMaxDist = 0.0f;
    m_State = tZQSnd::WAITING;
    m_pEffect = nullptr;
    m_Interrupted = false;
    m_iPauseCount = 0;
    m_iRemoteSpeaker = 0;
    m_iSampleFrequency = 32000;
    m_SPEntry = nullptr;
    m_iMCSChannel = 0;
    m_SLM.Reset();
    for (tNTSnd_StreamManager& sm : m_StreamManager)
        sm.Reset();
    SetZQIHandle(nullptr);
    m_bInUse = false;
    // Last: the handle may be handed out again as soon as it hears this.
    if (signal && handle)
        handle->SignalFinalRelease(this);
}

// ---- Voice: preparing ---------------------------------------------------------------------------------------------

bool tNTSnd_MCSHandle::OpenStreamFile()
{
    // Opens the file and moves past the header to the first packet. It serves the first fill and
    // each repeat; after a failure m_FileHandle is 0.
    m_SLM.m_FileHandle = ZQFile_Open(m_pEffect->m_cFilename);
    if (!m_SLM.m_FileHandle)
        return false;
    m_SLM.m_iFileOffset = 0;
    if (!ZQFile_AdvancePtr(m_SLM.m_FileHandle, static_cast<long>(m_SLM.m_iFilePtrStart)))
    {
        ZQFile_Close(m_SLM.m_FileHandle);
        m_SLM.m_FileHandle = 0;
        return false;
    }
    // Counted from the start of the file, header included, so it can be compared directly with the
    // file size.
    m_SLM.m_iFileOffset = m_SLM.m_iFilePtrStart;
    return true;
}

uint32_t tNTSnd_MCSHandle::ReadStream(void* to, uint32_t bytes)
{
    if (m_SLM.m_iFileOffset % 4 != 0)
        ZQASSERTF(false, ("SOUND ERROR: File offset needs to be multiple of 4 bytes, it is currently %d",
                          static_cast<int>(m_SLM.m_iFileOffset)));
    const long got = ZQFile_ReadBytes(m_SLM.m_FileHandle, to, static_cast<long>(bytes));
    // A negative result counts as nothing read, and is then handled as a short read.
    const uint32_t read = got > 0 ? static_cast<uint32_t>(got) : 0;
    m_SLM.m_iFileOffset += read;
    if (read < bytes)
    {
        // A read that comes back short ends the data where it stopped.
        ZQASSERTF(false, ("SOUND ERROR: Failed to read stream file %s", m_pEffect->m_cFilename));
        m_SLM.m_iFileOffset = static_cast<uint32_t>(m_pEffect->m_iFileSize);
    }
    return read;
}

// Gets the sound data into place for its kind, then claims a voice for each channel. Use calls it
// for resident and streamed sounds, and the stream thread for pre-cached ones. On false the handle
// is already INTERRUPTED.
bool tNTSnd_MCSHandle::PreBuffer()
{
    const uint32_t channels = m_pEffect->m_NumDataChannels;
    if (IsStreamed())
    {
        if (m_pStreamBuffer)
            ZQASSERT(false, "SOUND ERROR: Buffer pointer is not NULL. This shouldn't happen!");
        else
            m_pStreamBuffer =
                static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(channels * STREAM_BYTES_PER_CHANNEL), kClaimFlags));
        if (!m_pStreamBuffer)
        {
            ZQASSERTF(false, ("SOUND ERROR: No memory to stream file %s", m_pEffect->m_cFilename));
            StopVoices();
            return false;
        }
        if (!OpenStreamFile())
        {
            ZQASSERTF(false, ("SOUND ERROR: Failed to open stream file %s", m_pEffect->m_cFilename));
            StopVoices();
            return false;
        }
        // Needed before the voices are claimed, since their setup reads each channel's ADPCM
        // header from the start of its ring.
        FirstFill();
    }
    else if (IsPreCached())
    {
        const long bytes = m_pEffect->m_iFileSize - static_cast<long>(MCS_HEADER_SIZE);
        const unsigned long file = ZQFile_Open(m_pEffect->m_cFilename);
        if (!file)
        {
            ZQASSERTF(false, ("SOUND ERROR: Failed to open stream file %s", m_pEffect->m_cFilename));
            StopVoices();
            return false;
        }
        m_pStreamBuffer = static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(bytes), kClaimFlags));
        const bool read = m_pStreamBuffer && ZQFile_AdvancePtr(file, MCS_HEADER_SIZE) &&
                          ZQFile_ReadBytes(file, m_pStreamBuffer, bytes) == bytes;
        // Closed before the result is looked at, so the file is not left open when the claim or
        // the read has failed.
        ZQFile_Close(file);
        if (!read)
        {
            ZQASSERTF(false, ("SOUND ERROR: Failed to read stream file %s", m_pEffect->m_cFilename));
            FreePlayedData();
            StopVoices();
            return false;
        }
        ZQDebug_Printf("AUDIO: PRE_LOAD OF DYNAMIC IN-MEM SAMPLE COMPLETED!\n");
    }
    else
        m_pStreamBuffer = m_pEffect->m_pMCSData;

    for (uint32_t c = 0; c < channels; ++c)
    {
        const uint32_t position = m_pEffect->m_Header.m_iChannelOrder[c];
        // m_iBuffer keeps the channel's place in the file while the manager is indexed by output
        // position. It must be set before the claim, which uses it to find the channel's data.
        tNTSnd_StreamManager& sm = m_StreamManager[position];
        sm.m_bThisChannelActive = true;
        sm.m_iBuffer = c;
        // Voices claimed for earlier channels are only stopped at this point; Release frees them.
        if (!ClaimVoiceAndMixerChannel(position))
            return false;
    }
    return true;
}

// The first 32 KiB of each channel into its ring, from the first two rows of the file.
bool tNTSnd_MCSHandle::FirstFill()
{
    const uint32_t channels = m_pEffect->m_NumDataChannels;
    const uint32_t rowBytes = channels * PACKET_CHANNEL_BYTES;
    // The packet cache lies behind the rings in the same block. It serves as a scratch area here,
    // and UpdateStream later overwrites it from packet 0.
    uint8_t* cache = m_pStreamBuffer + channels * RING_BYTES;
    const uint32_t left = static_cast<uint32_t>(m_pEffect->m_iFileSize) - m_SLM.m_iFileOffset;
    const uint32_t want = std::min(left, 2 * rowBytes);
    const uint32_t got = ReadStream(cache, want);
    // Clears what a short file leaves unfilled, so no old memory is copied on.
    std::memset(cache + got, 0, 2 * rowBytes - got);

    uint32_t perChannel = 0;
    for (uint32_t row = 0; row < 2 && row * rowBytes < got; ++row)
    {
        // With two channels and 16 KiB packets a row is 32768 bytes. If 40000 bytes were read, the
        // second row has 7232, each channel's share is 3616, and perChannel ends at 20000.
        const uint32_t inRow = std::min(rowBytes, got - row * rowBytes);
        // A short last row holds an equal share of each channel.
        const uint32_t share = inRow == rowBytes ? PACKET_CHANNEL_BYTES : inRow / channels;
        for (uint32_t c = 0; c < channels; ++c)
        {
            uint8_t* ring = m_pStreamBuffer + c * RING_BYTES + row * PACKET_CHANNEL_BYTES;
            std::memcpy(ring, cache + row * rowBytes + c * share, share);
            std::memset(ring + share, 0, PACKET_CHANNEL_BYTES - share);
        }
        perChannel += share;
    }
    for (uint32_t c = 0; c < channels; ++c)
    {
        tNTSnd_StreamManager& sm = ChannelManager(c);
        sm.m_pData = m_pStreamBuffer + c * RING_BYTES;
        // Voice addresses are physical, so both views are kept: the cached pointer for copying and
        // the physical address for comparing play positions.
        sm.m_iDataPhysical = OSCachedToPhysical(sm.m_pData);
        sm.m_bLastBlock = false;
    }
    if (m_SLM.m_iFileOffset >= static_cast<uint32_t>(m_pEffect->m_iFileSize))
    {
        // The whole file fits in the rings: their data ends where it does.
        m_SLM.m_bEndRead = true;
        for (uint32_t c = 0; c < channels; ++c)
        {
            tNTSnd_StreamManager& sm = ChannelManager(c);
            sm.m_bLastBlock = true;
            // One past the channel's last byte; with 20000 bytes per channel the end lies 20000
            // behind the ring's start.
            sm.m_iEndPtr = sm.m_iDataPhysical + perChannel;
        }
    }
    return true;
}

bool tNTSnd_MCSHandle::ClaimVoiceAndMixerChannel(uint32_t position)
{
    tNTSnd_StreamManager& sm = m_StreamManager[position];
    bool claimed = false;
    {
        // Claim, generation and setup form one step, so no audio frame sees a voice that is only
        // half configured.
        tNTSnd_InterruptsOff off;
        // No callback is given, so nothing announces the loss of a voice; the generation noted
        // below is what reveals it.
        sm.m_Voice = AXAcquireVoice(kVoicePriority, nullptr, this);
        if (sm.m_Voice)
        {
            claimed = true;
            sm.m_iVoiceGeneration = AXHost_GetVoiceGeneration(sm.m_Voice);
            SetUpMixer(sm);
            ConfigureBufferFormat(position);
        }
    }
    if (!claimed)
    {
        ZQASSERTF(false, ("SOUND ERROR: No voice free for %s", m_pEffect->m_cFilename));
        StopVoices();
    }
    return claimed;
}

// The mixer channel of a voice: its position's pan and span on the main output, or only the remote speaker that
// "RMOT" chooses. The level is the last one given ("VOL", which for a positioned handle holds the generic 3D
// model's attenuation), full until one comes.
void tNTSnd_MCSHandle::SetUpMixer(tNTSnd_StreamManager& sm)
{
    // The position comes from where sm lies in the array, so sm must be an element of
    // m_StreamManager and not a copy.
    const uint32_t position = static_cast<uint32_t>(&sm - m_StreamManager);
    const int32_t input = tNTSnd_Wii::ConvertToDecibels(m_fLevel);
    if (m_iRemoteSpeaker != 0)
    {
        const int32_t level = static_cast<int32_t>(m_fLevel);
        // The main output is turned off here, so that the sound is heard from the chosen remote
        // speaker alone.
        MIXInitChannel(sm.m_Voice, 0, input, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 64, 127, MIX_LEVEL_OFF);
        MIXRmtSetVolumes(sm.m_Voice, 0, m_iRemoteSpeaker == 1 ? level : MIX_LEVEL_OFF,
                         m_iRemoteSpeaker == -2 ? level : MIX_LEVEL_OFF, m_iRemoteSpeaker == -3 ? level : MIX_LEVEL_OFF,
                         m_iRemoteSpeaker == -4 ? level : MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF,
                         MIX_LEVEL_OFF);
    }
    else
        MIXInitChannel(sm.m_Voice, 0, input, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, kPositionPan[position],
                       kPositionSpan[position], 0);
}

// Points the voice at the start of its data and loads the decoder from the channel's ADPCM header.
// It runs once after the claim and again when a stream repeats, so it also puts the position
// fields back to the start.
void tNTSnd_MCSHandle::ConfigureBufferFormat(uint32_t position)
{
    tNTSnd_StreamManager& sm = m_StreamManager[position];
    const bool repeatsOwnData = !IsStreamed() && Repeats();
    if (!IsStreamed())
    {
        uint32_t offset = 0;
        // Data in memory holds the channels one after another: with sizes 1000 and 1000, the
        // second begins at 1000. A stream's rings were already assigned by FirstFill.
        for (uint32_t c = 0; c < sm.m_iBuffer; ++c)
            offset += m_pEffect->m_Header.m_iChannelSize[c];
        sm.m_pData = m_pStreamBuffer + offset;
        sm.m_iDataPhysical = OSCachedToPhysical(sm.m_pData);
    }
    NTSnd_ReadDSPADPCM(sm.m_pData, sm.m_DSPADPCM);
    // AX addresses ADPCM data in 4-bit nibbles, so a byte address is doubled.
    const uint32_t start = sm.m_iDataPhysical * 2;
    // Skips the channel's header and then goes to the offset the header gives, itself in nibbles:
    // a 96-byte header and a ca of 2 put the first sample at start + 194.
    const uint32_t first = start + sm.m_DSPADPCM.ca + 2 * DSPADPCM_HEADER_SIZE;
    // A ring wraps to nibble 2 because the first byte of an ADPCM frame holds its predictor and
    // scale, not samples.
    uint32_t loop = start + 2;
    uint32_t end = 0;
    if (IsStreamed())
    {
        // The end address is the last nibble played, hence the -1: a 32768-byte ring ends at start
        // + 65535.
        end = start + 2 * RING_BYTES - 1;
        sm.m_iHalfPtr = sm.m_iDataPhysical + HALF_BYTES;
    }
    else
    {
        const uint32_t size = m_pEffect->m_Header.m_iChannelSize[sm.m_iBuffer];
        end = start + 2 * size - 1;
        // In bytes and one past the data, unlike the nibble address in end, because FrameWork
        // compares byte positions.
        sm.m_iEndPtr = sm.m_iDataPhysical + size;
        sm.m_iHalfPtr = sm.m_iDataPhysical + size / 2;
        sm.m_bLastBlock = true;
        // A repeating voice goes round its own data in the voice: from the end straight back to the first sample.
        if (repeatsOwnData)
            loop = first;
    }
    // Both positions begin at the data's start, so the first frame is seen as a move forward and
    // not as a wrap.
    sm.m_iPreviousPtr = sm.m_iDataPhysical;
    sm.m_iCurrentPtr = sm.m_iDataPhysical;
    sm.m_iBufferStart = start;
    sm.m_iBufferEnd = end;

    sm.m_Addr = AXPBADDR{};
    // Only a one-shot sound held in memory runs without a loop; a stream always circles its ring,
    // and FrameWork stops it at the end of its data.
    sm.m_Addr.loopFlag = IsStreamed() || repeatsOwnData ? 1 : 0;
    sm.m_Addr.format = AX_PB_FORMAT_ADPCM;
    SplitAddress(loop, sm.m_Addr.loopAddressHi, sm.m_Addr.loopAddressLo);
    SplitAddress(end, sm.m_Addr.endAddressHi, sm.m_Addr.endAddressLo);
    SplitAddress(first, sm.m_Addr.currentAddressHi, sm.m_Addr.currentAddressLo);

    sm.m_ADPCM = AXPBADPCM{};
    std::memcpy(sm.m_ADPCM.coefs, sm.m_DSPADPCM.coef, sizeof sm.m_ADPCM.coefs);
    sm.m_ADPCM.gain = 0;
    sm.m_ADPCM.predScale = sm.m_DSPADPCM.ps;
    sm.m_ADPCM.yn1 = sm.m_DSPADPCM.yn1;
    sm.m_ADPCM.yn2 = sm.m_DSPADPCM.yn2;

    // A ring keeps its decoder history across the wrap; a voice that starts its data again takes the history the
    // data starts with.
    AXSetVoiceType(sm.m_Voice, repeatsOwnData ? AX_PB_TYPE_NORMAL : AX_PB_TYPE_STREAM);
    AXSetVoiceAdpcm(sm.m_Voice, &sm.m_ADPCM);
    if (repeatsOwnData)
    {
        const AXPBADPCMLOOP again = {sm.m_DSPADPCM.ps, sm.m_DSPADPCM.yn1, sm.m_DSPADPCM.yn2};
        AXSetVoiceAdpcmLoop(sm.m_Voice, &again);
    }
    AXSetVoiceAddr(sm.m_Voice, &sm.m_Addr);
    // Without rate conversion the voice plays one sample for each output sample, at AX's 32 kHz.
    AXSetVoiceSrcType(sm.m_Voice, AX_SRC_TYPE_NONE);
}

// ---- Voice: the frame thread --------------------------------------------------------------------------------------

void tNTSnd_MCSHandle::FrameWork()
{
    const uint32_t channels = m_pEffect->m_NumDataChannels;
    // Stays true unless some channel gets to the bottom of the loop, so channels that have ended
    // and voices that were lost both count as finished.
    bool allFinished = true;
    for (uint32_t c = 0; c < channels; ++c)
    {
        const uint32_t position = m_pEffect->m_Header.m_iChannelOrder[c];
        tNTSnd_StreamManager& sm = m_StreamManager[position];
        if (!LiveVoice(sm) || !sm.m_bThisChannelActive)
            continue;
        // Halved from nibbles to bytes, to match the positions and ends kept in the manager.
        uint32_t current = AXGetVoiceCurrentAddr(sm.m_Voice) / 2;
        sm.m_iCurrentPtr = current;
        // m_iEndPtr means something only once the last block is in place; until then a stream's
        // ring has no end to pass.
        if (sm.m_bLastBlock && PassedEnd(sm.m_iPreviousPtr, current, sm.m_iEndPtr))
        {
            if (!Repeats())
            {
                sm.m_bThisChannelActive = false;
                AXSetVoiceState(sm.m_Voice, AX_PB_STATE_STOP);
                continue;
            }
            if (IsStreamed())
            {
                // The data starts again: the next two packets hold the file's start (it was reopened after the end).
                sm.m_bLastBlock = false;
                // Stopped while both halves are replaced, since the voice would otherwise play
                // across data being overwritten.
                AXSetVoiceState(sm.m_Voice, AX_PB_STATE_STOP);
                Buffer(position, 0);
                // If the first packet already held the end of a short file, the second half stays
                // unused.
                if (!sm.m_bLastBlock)
                    Buffer(position, 1);
                ConfigureBufferFormat(position);
                // A voice paused while it starts again must stay silent until Pause lets it run.
                if (m_iPauseCount == 0)
                    AXSetVoiceState(sm.m_Voice, AX_PB_STATE_RUN);
                // Read again, as the voice is back at its start; keeping the old position would
                // make the next frame look like a wrap.
                current = AXGetVoiceCurrentAddr(sm.m_Voice) / 2;
                sm.m_iCurrentPtr = current;
            }
            // Resident and pre-cached voices have already gone round to their first sample.
        }
        else if (IsStreamed() && !sm.m_bLastBlock)
        {
            // The half just left is the one refilled. In a 32768-byte ring, going from 30000 to
            // 500 frees half 1, and going from 16000 to 16500 crosses the middle at 16384 and
            // frees half 0.
            if (current < sm.m_iPreviousPtr)
                Buffer(position, 1);
            else if (sm.m_iPreviousPtr < sm.m_iHalfPtr && current >= sm.m_iHalfPtr)
                Buffer(position, 0);
        }
        sm.m_iPreviousPtr = current;
        allFinished = false;
    }
    // From the next frame on the voice is passed over, and Poll takes it off the list.
    if (allFinished)
        m_State = tZQSnd::FINISHED;
}

// Copies the channel's part of its next cached packet into one half of the ring. Called from
// FrameWork with interrupts off, so the packet counts cannot change underneath it.
void tNTSnd_MCSHandle::Buffer(uint32_t position, uint32_t half)
{
    tNTSnd_StreamManager& sm = m_StreamManager[position];
    const uint32_t channels = m_pEffect->m_NumDataChannels;
    const int32_t packet = sm.m_iCurrentLoadPacket;
    const uint8_t* source =
        m_pStreamBuffer + channels * RING_BYTES + static_cast<uint32_t>(packet) * channels * PACKET_CHANNEL_BYTES;
    uint8_t* target = sm.m_pData + half * HALF_BYTES;
    uint32_t amount = PACKET_CHANNEL_BYTES;

    const bool underrun = sm.m_nSPreCachedPackets <= 0;
    if (underrun)
    {
        // The packet may be being read this moment: the half plays silence instead, and the channel keeps its
        // place in the packet order.
        ZQASSERTF(false, ("SOUND ERROR: Failed to precache stream with file %s!", m_pEffect->m_cFilename));
        amount = 0;
        // Nothing more is coming: the data ends here.
        if (m_SLM.m_bFinished)
        {
            sm.m_bLastBlock = true;
            sm.m_iEndPtr = sm.m_iDataPhysical + half * HALF_BYTES;
        }
    }
    else if (packet == m_SLM.m_iLastBlock)
    {
        // The end of the data: each channel's equal share of the packet, and the voice ends after it.
        amount = static_cast<uint32_t>(m_SLM.m_iLastBlockSize) / channels;
        source += sm.m_iBuffer * amount;
        sm.m_bLastBlock = true;
        sm.m_iEndPtr = sm.m_iDataPhysical + half * HALF_BYTES + amount;
        // Once the last channel has taken its share the mark is cleared, which lets UpdateStream
        // read the next end of a repeating stream.
        if (--m_SLM.m_nLastBlockTakers <= 0)
            m_SLM.m_iLastBlock = -1;
    }
    else
        source += sm.m_iBuffer * PACKET_CHANNEL_BYTES;

    std::memcpy(target, source, amount);
    // Nothing of the ring's old data is played after the end.
    std::memset(target + amount, 0, HALF_BYTES - amount);

    sm.m_iCurrentLoadPacket = (packet + 1) % tNTSnd_StreamLoadingManager::PRECACHE_BUFFERS;
    // Goes below zero after an underrun: from 0 to -1, and the late packet brings it back to 0.
    // The channel thus skips that packet and stays in step with the others.
    --sm.m_nSPreCachedPackets;
    if (half == 0)
    {
        // The wrap loads the predictor and scale of the frame at the ring's start, which has just
        // been replaced. The two history values can be zero because a stream voice keeps its own
        // history.
        const AXPBADPCMLOOP loop = {sm.m_pData[0], 0, 0};
        AXSetVoiceAdpcmLoop(sm.m_Voice, &loop);
    }
}

// ---- Voice: the stream thread -------------------------------------------------------------------------------------

void tNTSnd_MCSHandle::UpdatePreCache()
{
    if (IsPreCached())
    {
        // The state is read again after the load, so that an INTERRUPTED set meanwhile is not
        // overwritten with READY.
        if (m_State.load() == tZQSnd::BUFFERING && PreBuffer() && m_State.load() == tZQSnd::BUFFERING)
            m_State = tZQSnd::READY;
        return;
    }
    if (IsStreamed())
        UpdateStream();
}

// Reads at most one packet per call for all channels together. It frees a used packet first, then
// reopens the file if a repeating stream has reached its end.
void tNTSnd_MCSHandle::UpdateStream()
{
    const uint32_t channels = m_pEffect->m_NumDataChannels;
    const uint32_t fileSize = static_cast<uint32_t>(m_pEffect->m_iFileSize);
    {
        // A packet every channel has taken leaves the cache.
        tNTSnd_InterruptsOff off;
        bool allTaken = m_SLM.m_nPreCachedPackets > 0;
        // A channel that has taken a packet has a lower count than the cache: with 5 cached and
        // both channels at 4, the oldest is done and the cache drops to 4.
        for (uint32_t c = 0; c < channels && allTaken; ++c)
            allTaken = ChannelManager(c).m_nSPreCachedPackets < m_SLM.m_nPreCachedPackets;
        if (allTaken)
            --m_SLM.m_nPreCachedPackets;
    }

    if (m_SLM.m_bEndRead)
    {
        if (!Repeats())
        {
            // Nothing more will come: what the voice has is all there is to wait for.
            tNTSnd_InterruptsOff off;
            // Tells Buffer that running out of packets from now on is the end of the data.
            m_SLM.m_bFinished = true;
            const tZQSnd::tState state = m_State.load();
            if (state == tZQSnd::WAITING || state == tZQSnd::BUFFERING)
                m_State = tZQSnd::READY;
            return;
        }
        if (m_SLM.m_iFileOffset >= fileSize)
        {
            if (m_SLM.m_FileHandle)
                ZQFile_Close(m_SLM.m_FileHandle);
            m_SLM.m_FileHandle = 0;
            // The file's start is read into the packet after the last one, so a repeating channel
            // finds it next in its normal order.
            if (!OpenStreamFile())
            {
                ZQASSERTF(false, ("SOUND ERROR: Failed to open stream file %s", m_pEffect->m_cFilename));
                tNTSnd_InterruptsOff off;
                m_SLM.m_bFinished = true;
                return;
            }
            m_SLM.m_bEndRead = false;
        }
    }

    if (m_SLM.m_bFinished || m_SLM.m_nPreCachedPackets >= m_SLM.m_nPreCacheBuffers)
        return;

    const uint32_t rowBytes = channels * PACKET_CHANNEL_BYTES;
    const uint32_t left = fileSize > m_SLM.m_iFileOffset ? fileSize - m_SLM.m_iFileOffset : 0;
    // Equality counts as last, so a file that ends exactly on a full row has that full packet
    // marked as its end and no empty one follows.
    const bool last = left <= rowBytes;
    // The end of the data waits until the channels have taken the end read before it.
    bool endWaiting = false;
    {
        // Buffer clears this mark on the frame thread, so it is read with interrupts off.
        tNTSnd_InterruptsOff off;
        endWaiting = m_SLM.m_iLastBlock != -1;
    }
    if (last && endWaiting)
        return;
    const int32_t packet = m_SLM.m_iCurrentReadPacket;
    uint8_t* target = m_pStreamBuffer + channels * RING_BYTES + static_cast<uint32_t>(packet) * rowBytes;
    const uint32_t want = std::min(left, rowBytes);
    // Interrupts stay on during the read. The packet is not in any channel's count yet, so Buffer
    // does not take it half filled.
    const uint32_t got = ReadStream(target, want);
    const bool ended = last || got < want;

    // From here the packet is handed over in one step: the end mark and the counts must appear
    // together, or a channel could take the last packet as a full one.
    tNTSnd_InterruptsOff off;
    if (ended)
    {
        m_SLM.m_iLastBlock = packet;
        m_SLM.m_iLastBlockSize = static_cast<int32_t>(got);
        // Each channel has to take its share before the mark may be cleared, so the count starts
        // at the number of channels.
        m_SLM.m_nLastBlockTakers = static_cast<int32_t>(channels);
        m_SLM.m_bEndRead = true;
        // The cache will not fill up behind the end: the voice has all it waits for.
        const tZQSnd::tState state = m_State.load();
        if (state == tZQSnd::WAITING || state == tZQSnd::BUFFERING)
            m_State = tZQSnd::READY;
    }
    ++m_SLM.m_nPreCachedPackets;
    for (uint32_t c = 0; c < channels; ++c)
        ++ChannelManager(c).m_nSPreCachedPackets;
    if (++m_SLM.m_iCurrentReadPacket >= m_SLM.m_nPreCacheBuffers)
    {
        // Coming round to 0 for the first time means the cache has been filled once, which is what
        // a BUFFERING stream waits for before it is READY.
        m_SLM.m_iCurrentReadPacket = 0;
        const tZQSnd::tState state = m_State.load();
        if (state == tZQSnd::WAITING || state == tZQSnd::BUFFERING)
            m_State = tZQSnd::READY;
    }
}
