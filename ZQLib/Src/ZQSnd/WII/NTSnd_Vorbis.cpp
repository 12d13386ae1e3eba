/*
 * Plays Ogg effects through a fixed pool of handles. Load makes an effect and reads as much of its
 * file as its flags ask for, and ClaimSound binds a free handle to it. From then on PollStreams
 * drives the decoder and the pre-cache, while ProcessAudioFrame follows the playing handles,
 * refills their buffers and finishes releases. One mutex guards the handles: claiming and
 * releasing wait for it, the two polling functions only try it and skip a busy handle. The module
 * also lends out two sets of memory blocks, which must outlive the handles.
 */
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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

tNTSnd_Vorbis* tNTSnd_Vorbis::s_pModule = nullptr;
tNTSnd_VorbisHandle* tNTSnd_Vorbis::m_pHandles[tNTSnd_Vorbis::NUM_HANDLES] = {};
// Shared by all handles, not one per handle. The functions that lend and take back memory blocks
// do not lock it themselves.
tZQMutex tNTSnd_VorbisHandle::m_HandleMutex("HANDLEVMUTEX");

namespace
{
constexpr uint32_t BLOCK_FLAGS = 0x80000500;     // the current heap, 32-byte aligned
constexpr uint32_t DATA_FLAGS = 0x80000510;      // heap 0, 32-byte aligned
constexpr uint32_t HEAD_FLAGS = 0x80200510;      // heap 0, from the high end
constexpr uint32_t EFFECT_FLAGS = 0x200510;      // heap 0, from the high end
constexpr uint32_t LOOP_INFO_FLAGS = 0x80000000; // normal memory
// Bounds the wait for one handle in tNTSnd_VorbisEffect::Release to about 5 seconds of sleep.
constexpr long UNLOCKED_WORK_WAIT_STEPS = 2500;  // 2 ms each

// The handles, made with the module (each claims its buffers then) and destroyed with it.
std::unique_ptr<tNTSnd_VorbisHandle[]> s_Pool;

// The effect's variable (its own or its type's), or null.
const tZQSnd_Variable* FindVariable(tZQSnd_Effect* effect, const char* name)
{
    tZQSnd_Variable* var = nullptr;
    if (effect->FindVar(name, var) < 0)
        return nullptr;
    return var;
}

// A missing variable or one holding a string counts as 0, which Load's comparison with 1 takes as
// a clear flag.
float FlagVariable(tZQSnd_Effect* effect, const char* name)
{
    const tZQSnd_Variable* var = FindVariable(effect, name);
    return var && !var->IsString() ? var->m_Value.m_Frac : 0.0f;
}

// Hands out the variable's own pointer, not a copy, so the caller must not free it. A numeric
// variable gives null.
const char* StringVariable(tZQSnd_Effect* effect, const char* name)
{
    const tZQSnd_Variable* var = FindVariable(effect, name);
    return var && var->IsString() ? var->m_Value.m_pString : nullptr;
}

// The whole file in a block claimed with `flags`; null (and nothing claimed) when it cannot be opened or read whole.
void* ReadWholeFile(const char* name, uint32_t flags, uint32_t& size)
{
    // Set before anything can fail, so a null result comes with a size of 0.
    size = 0;
    const unsigned long file = ZQFile_Open(name);
    if (!file)
        return nullptr;
    const long length = ZQFile_GetSize(file);
    void* data = length > 0 ? ZQCLAIM(length, flags) : nullptr;
    // A short read counts as a failure: the block is released here and the file is still closed
    // below.
    if (data && ZQFile_ReadBytes(file, data, length) != length)
    {
        ZQASSERTF(false, ("SOUND ERROR: Failed to read all of %s!", name));
        tZODov::Release(data);
        data = nullptr;
    }
    ZQFile_Close(file);
    if (data)
        size = static_cast<uint32_t>(length);
    return data;
}
} // namespace

// ---- The module -------------------------------------------------------------------------------------------------

void tNTSnd_Vorbis::tLoopInfo::Release()
{
    // Either block may be null when the effect names just one loop file. The pointers are cleared
    // so that a second call does not free a block again; the struct itself is left for the caller
    // to delete.
    tZODov::Release(m_pOGGData_LOOPSTART);
    m_pOGGData_LOOPSTART = nullptr;
    tZODov::Release(m_pOGGData_LOOPEND);
    m_pOGGData_LOOPEND = nullptr;
}

tNTSnd_Vorbis::tNTSnd_Vorbis(tNTSnd_Wii* wii)
    : tZQSnd_Module(ZQSnd_FourCC("OGG")),
      m_pWii(wii), m_pStreamPreallocatedMem_Blocks{}, m_pStreamPreallocatedMem_Blocks_Allocators{},
      m_bStreamPreallocatedMem_Blocks_INUSE{}, m_pDynamicPreallocatedMem_Blocks{},
      m_pDynamicPreallocatedMem_Blocks_Allocators{}, m_bDynamicPreallocatedMem_Blocks_INUSE{},
      m_pDynamicBlockMemory(nullptr), m_uStreamBlockSize(0)
{
    ZQASSERT(!s_pModule, "SOUND ERROR: A second Vorbis module replaces the first!");
    // No stream block has memory until Preallocate is called, so each slot starts out marked as
    // taken.
    for (bool& inUse : m_bStreamPreallocatedMem_Blocks_INUSE)
        inUse = true;
    // One claim is cut into equal blocks, block i starting at i * DYNAMIC_BLOCK_SIZE, so only the
    // base address may go back to the heap. If the claim fails, the block pointers stay null and
    // UseDynamicMemBlock passes over them.
    m_pDynamicBlockMemory = ZQCLAIM(NUM_DYNAMIC_BLOCKS * DYNAMIC_BLOCK_SIZE, BLOCK_FLAGS);
    ZQASSERT(m_pDynamicBlockMemory, "SOUND ERROR: Failed to claim the dynamic blocks of the Vorbis module!");
    if (m_pDynamicBlockMemory)
        for (uint32_t i = 0; i < NUM_DYNAMIC_BLOCKS; ++i)
            m_pDynamicPreallocatedMem_Blocks[i] = static_cast<uint8_t*>(m_pDynamicBlockMemory) + i * DYNAMIC_BLOCK_SIZE;
    for (tNTSnd_VorbisHandle*& entry : m_pHandles)
        entry = nullptr;
    s_Pool.reset(new tNTSnd_VorbisHandle[NUM_HANDLES]);
    s_pModule = this;
}

tNTSnd_Vorbis::~tNTSnd_Vorbis()
{
    // The handles go first: a voice still held gives its blocks back to pools that still exist.
    tNTSnd_VorbisHandle::m_HandleMutex.Lock();
    for (uint32_t i = 0; i < NUM_HANDLES; ++i)
    {
        tNTSnd_VorbisHandle& handle = s_Pool[i];
        if (!handle.IsInUse())
            continue;
        handle.ProcessStop();
        handle.ReleaseThreaded();
    }
    tNTSnd_VorbisHandle::m_HandleMutex.Unlock();
    // Comes after the loop above has stopped and released the handles in use, and before Release
    // frees the memory blocks.
    s_Pool.reset();
    for (tNTSnd_VorbisHandle*& entry : m_pHandles)
        entry = nullptr;
    Release();
    // Cleared only if it still points here, so that a module made later keeps its entry.
    if (s_pModule == this)
        s_pModule = nullptr;
}

// Null for an index out of range and while no pool exists, so callers test the result. Unlike
// m_pHandles, whose entries may be null while the module runs, this reaches every handle, claimed
// or not.
tNTSnd_VorbisHandle* tNTSnd_Vorbis::GetPoolHandle(uint32_t index)
{
    return s_Pool && index < NUM_HANDLES ? &s_Pool[index] : nullptr;
}

// Fills the first count slots that are still empty and leaves the others alone: a call for two
// blocks followed by one for four claims just the third and fourth.
void tNTSnd_Vorbis::Preallocate(uint32_t count, uint32_t size)
{
    ZQASSERT(count <= NUM_STREAM_BLOCKS, "SOUND ERROR: At most 4 Vorbis stream blocks can be preallocated!");
    // Keeps the loop below inside the block arrays.
    count = std::min(count, NUM_STREAM_BLOCKS);
    tZQMutex& lock = tNTSnd_VorbisHandle::m_HandleMutex;
    lock.Lock();
    m_uStreamBlockSize = size;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_pStreamPreallocatedMem_Blocks[i])
            continue;
        m_pStreamPreallocatedMem_Blocks[i] = size > 0 ? ZQCLAIM(static_cast<int32_t>(size), BLOCK_FLAGS) : nullptr;
        // A failed claim or a size of 0 leaves the slot marked as taken, so it is not lent out; as
        // its pointer is null, a later call tries it again.
        m_bStreamPreallocatedMem_Blocks_INUSE[i] = m_pStreamPreallocatedMem_Blocks[i] == nullptr;
        m_pStreamPreallocatedMem_Blocks_Allocators[i] = nullptr;
    }
    lock.Unlock();
}

// Each stream block is a claim of its own and is released singly, while the dynamic blocks share
// one claim that is released by its base. Clearing the pointers makes a second call harmless. No
// handle may still hold a block by then.
void tNTSnd_Vorbis::Release()
{
    for (uint32_t i = 0; i < NUM_STREAM_BLOCKS; ++i)
    {
        tZODov::Release(m_pStreamPreallocatedMem_Blocks[i]);
        m_pStreamPreallocatedMem_Blocks[i] = nullptr;
        m_bStreamPreallocatedMem_Blocks_INUSE[i] = true;
    }
    if (m_pDynamicBlockMemory)
    {
        tZODov::Release(m_pDynamicBlockMemory);
        m_pDynamicBlockMemory = nullptr;
        for (void*& block : m_pDynamicPreallocatedMem_Blocks)
            block = nullptr;
    }
}

// Lends the first free block and notes the handle as its holder. The block stays taken until
// FreeDynamicMemBlock gets the same address; the caller must cope with null.
void* tNTSnd_Vorbis::UseDynamicMemBlock(tNTSnd_VorbisHandle* handle)
{
    for (uint32_t i = 0; i < NUM_DYNAMIC_BLOCKS; ++i)
    {
        if (m_pDynamicPreallocatedMem_Blocks[i] && !m_bDynamicPreallocatedMem_Blocks_INUSE[i])
        {
            m_bDynamicPreallocatedMem_Blocks_INUSE[i] = true;
            m_pDynamicPreallocatedMem_Blocks_Allocators[i] = handle;
            ZQDebug_Printf("SUCCESS!\n");
            return m_pDynamicPreallocatedMem_Blocks[i];
        }
    }
    ZQDebug_Printf("FAIL!\n");
    // Every block busy is an ordinary condition of a busy scene: the sound does not play, the game goes on.
    ZQASSERTL(false, ASSERT_WARNING, "SOUND ERROR: OUT OF PREALLOCATED DYNAMIC BLOCKS!");
    return nullptr;
}

// Finds the block by its start address. An address that is not in the table changes nothing.
void tNTSnd_Vorbis::FreeDynamicMemBlock(void* block)
{
    // Testing block in the condition matters: after a failed claim the slots hold null, and a null
    // argument would match the first of them.
    for (uint32_t i = 0; block && i < NUM_DYNAMIC_BLOCKS; ++i)
    {
        if (m_pDynamicPreallocatedMem_Blocks[i] == block)
        {
            m_bDynamicPreallocatedMem_Blocks_INUSE[i] = false;
            m_pDynamicPreallocatedMem_Blocks_Allocators[i] = nullptr;
            ZQDebug_Printf("SUCCESS!\n");
            return;
        }
    }
    ZQDebug_Printf("FAIL!\n");
}

// True only for the exact start of a block, not for an address inside one. ReleaseFile uses it to
// decide where memory goes back to.
bool tNTSnd_Vorbis::IsDynamicMemBlock(const void* block) const
{
    return block && std::find(std::begin(m_pDynamicPreallocatedMem_Blocks), std::end(m_pDynamicPreallocatedMem_Blocks),
                              block) != std::end(m_pDynamicPreallocatedMem_Blocks);
}

// Works like UseDynamicMemBlock, on the blocks that Preallocate claimed. Before that call there
// are none, so the result is null.
void* tNTSnd_Vorbis::UsePreallocatedStreamBlock(tNTSnd_VorbisHandle* handle)
{
    for (uint32_t i = 0; i < NUM_STREAM_BLOCKS; ++i)
    {
        if (m_pStreamPreallocatedMem_Blocks[i] && !m_bStreamPreallocatedMem_Blocks_INUSE[i])
        {
            m_bStreamPreallocatedMem_Blocks_INUSE[i] = true;
            m_pStreamPreallocatedMem_Blocks_Allocators[i] = handle;
            ZQDebug_Printf("SUCCESS!\n");
            return m_pStreamPreallocatedMem_Blocks[i];
        }
    }
    ZQDebug_Printf("FAIL!\n");
    ZQASSERTL(false, ASSERT_WARNING, "SOUND ERROR: OUT OF PREALLOCATED BLOCKS!");
    return nullptr;
}

void tNTSnd_Vorbis::FreePreallocatedStreamBlock(void* block)
{
    // Null must not get through: it would match a slot that Preallocate has not filled and clear
    // its mark.
    for (uint32_t i = 0; block && i < NUM_STREAM_BLOCKS; ++i)
    {
        if (m_pStreamPreallocatedMem_Blocks[i] == block)
        {
            m_bStreamPreallocatedMem_Blocks_INUSE[i] = false;
            m_pStreamPreallocatedMem_Blocks_Allocators[i] = nullptr;
            ZQDebug_Printf("SUCCESS!\n");
            return;
        }
    }
    ZQDebug_Printf("FAIL!\n");
}

bool tNTSnd_Vorbis::IsPreallocatedStreamBlock(const void* block) const
{
    return block && std::find(std::begin(m_pStreamPreallocatedMem_Blocks), std::end(m_pStreamPreallocatedMem_Blocks),
                              block) != std::end(m_pStreamPreallocatedMem_Blocks);
}

// The flags decide what is read here. With neither set the whole file is loaded; with both set
// only its first PRECACHE_HEAD_SIZE bytes; with just one set nothing is read and the effect starts
// without data. An effect that already has its module part gets that one back, so nothing is
// loaded twice. An effect is also made when reading fails, then without data.
tZQSnd_ModEffect* tNTSnd_Vorbis::Load(tZQSnd_Effect* effect, const char*, int32_t)
{
    if (!effect)
        return nullptr;
    if (effect->GetModEffect())
        return effect->GetModEffect();

    // Every "OGG" effect should name its file and both flags; a missing flag is taken as clear.
    const char* oggFile = StringVariable(effect, "OGGFILE");
    ZQASSERTF(oggFile && oggFile[0], ("SOUND ERROR: Effect %s has no OGGFILE!", effect->GetName()));
    char filename[256] = {};
    // Leaves room for the extension: a name of up to 250 characters plus ".ogg" and the terminator
    // takes 255 of the 256 bytes. With a longer name filename stays empty and no file is opened.
    if (oggFile && std::strlen(oggFile) < sizeof filename - 5)
        ZQFile_AddExtension(oggFile, "ogg", filename);
    bool streamed = FlagVariable(effect, "STREAMED") >= 1.0f;
    bool precache = FlagVariable(effect, "PRECACHE") >= 1.0f;

    const char* startName = StringVariable(effect, "LOOPFILESTART");
    const char* endName = StringVariable(effect, "LOOPFILEEND");
    // A name of zero length counts as no loop file, so no loop info is made for it.
    if (startName && !startName[0])
        startName = nullptr;
    if (endName && !endName[0])
        endName = nullptr;

    uint32_t size = 0;
    void* data = nullptr;
    if (filename[0] && streamed == precache)
    {
        const unsigned long file = ZQFile_Open(filename);
        if (file)
        {
            const long length = ZQFile_GetSize(file);
            // Such a file would fit in the head whole, so it is loaded as a resident one. Clearing
            // both flags here also sends it to the whole-file branch below.
            if (streamed && length > 0 && length <= static_cast<long>(PRECACHE_HEAD_SIZE))
                streamed = precache = false;
            if (streamed)
            {
                data = ZQCLAIM(PRECACHE_HEAD_SIZE, HEAD_FLAGS);
                if (data && ZQFile_ReadBytes(file, data, PRECACHE_HEAD_SIZE) != static_cast<long>(PRECACHE_HEAD_SIZE))
                {
                    tZODov::Release(data);
                    data = nullptr;
                }
            }
            else if (length > 0)
            {
                data = ZQCLAIM(length, DATA_FLAGS);
                if (data && ZQFile_ReadBytes(file, data, length) != length)
                {
                    tZODov::Release(data);
                    data = nullptr;
                }
            }
            ZQASSERTF(data, ("SOUND ERROR: Failed to read %s!", filename));
            // This is the length of the whole file even if only its head was read. It stays 0 when
            // nothing was read.
            if (data)
                size = static_cast<uint32_t>(length);
            ZQFile_Close(file);
        }
    }

    tLoopInfo* loopInfo = nullptr;
    if (startName || endName)
    {
        // Loop files are read whole whatever the flags say. One that fails leaves its pointer null
        // and the effect is still made.
        loopInfo = ZQNEW(LOOP_INFO_FLAGS) tLoopInfo;
        if (loopInfo && startName)
        {
            loopInfo->m_pOGGData_LOOPSTART = ReadWholeFile(startName, DATA_FLAGS, loopInfo->m_uLOOPSTART_Length);
            ZQASSERTF(loopInfo->m_pOGGData_LOOPSTART,
                      ("SOUND ERROR: Failed to load loop START section file: %s", startName));
        }
        if (loopInfo && endName)
        {
            loopInfo->m_pOGGData_LOOPEND = ReadWholeFile(endName, DATA_FLAGS, loopInfo->m_uLOOPEND_Length);
            ZQASSERTF(loopInfo->m_pOGGData_LOOPEND, ("SOUND ERROR: Failed to load loop END section file: %s", endName));
        }
    }

    tNTSnd_VorbisEffect* modEffect =
        ZQNEW(EFFECT_FLAGS) tNTSnd_VorbisEffect(this, filename, size, data, streamed, precache, loopInfo);
    // A constructed effect owns data and loopInfo; without one they have to be released here.
    if (!modEffect)
    {
        tZODov::Release(data);
        if (loopInfo)
        {
            loopInfo->Release();
            delete loopInfo;
        }
        return nullptr;
    }
    ZQASSERT(!(streamed && !precache && loopInfo), "SOUND WARNING: Loop files with streaming? This is possible but not "
                                                   "supported!");
    return modEffect;
}

// Works in two passes. The first visits each handle, settles lost voices and pending releases,
// advances the playing ones and lists those that will need a refill. The second refills from that
// list in order of urgency. The mutex is taken anew for each handle and never waited for, so a
// busy one is left for a later frame.
void tNTSnd_Vorbis::ProcessAudioFrame()
{
    struct tDue
    {
        uint32_t m_Index;
        // Identifies the sound that was playing when the entry was made, since a handle can change
        // between the two passes.
        uint32_t m_Sequence;
        int32_t m_FramesLeft;
    };
    tDue due[NUM_HANDLES];
    uint32_t numDue = 0;
    tZQMutex& lock = tNTSnd_VorbisHandle::m_HandleMutex;
    for (uint32_t index = 0; index < NUM_HANDLES; ++index)
    {
        if (!lock.Lock(tZQMutex::WAIT_NONE))
            continue;
        tNTSnd_VorbisHandle* handle = m_pHandles[index];
        if (!handle || !handle->IsInUse())
        {
            lock.Unlock();
            continue;
        }
        // Done before the state is read, so that the switch acts on whatever state the stop
        // leaves.
        if (handle->TakeVoiceLost())
            handle->StopForLostVoice();
        switch (handle->GetState())
        {
        case tZQSnd::FINISHED:
        case tZQSnd::INTERRUPTED:
            // A file read of the stream thread still running for it (lock released) is let finish first.
            if (handle->GetWantsToReleaseThreaded() && !handle->IsWorkingUnlocked())
                handle->ReleaseThreaded();
            break;
        case tZQSnd::PLAYING:
        {
            if (handle->GetChannelBuffer(0).m_Voice && !handle->ProcessPlayingFrame())
                handle->NoteRefillDue();
            handle->EndPlayingFrame();
            // A negative result means that no refill is wanted, so the handle is not listed.
            const int32_t left = handle->FramesBeforeRefillNeeded();
            if (left >= 0)
                due[numDue++] = {index, handle->GetSequenceID(), left};
            break;
        }
        default:
            if (handle->GetWantsToPostInitSetup())
                handle->DecoderInitialised();
            break;
        }
        lock.Unlock();
    }

    // The refills: the halves needed soonest first, a few a frame, any about to be played whatever the count.
    std::sort(due, due + numDue, [](const tDue& a, const tDue& b) { return a.m_FramesLeft < b.m_FramesLeft; });
    uint32_t refilled = 0;
    for (uint32_t k = 0; k < numDue; ++k)
    {
        // Supposing a limit of 2 and an urgent mark of 1, entries with 0, 1, 1 and 5 frames left
        // give three refills and stop at the 5. Breaking off is enough because the entries after
        // it are at least as far from running out.
        if (refilled >= MAX_REFILLS_PER_FRAME && due[k].m_FramesLeft > URGENT_REFILL_FRAMES)
            break;
        if (!lock.Lock(tZQMutex::WAIT_NONE))
            continue;
        tNTSnd_VorbisHandle* handle = m_pHandles[due[k].m_Index];
        // The mutex was free between the passes, so the handle may have been stopped or claimed
        // for another sound; all of this is tested again.
        if (handle && handle->IsInUse() && handle->GetSequenceID() == due[k].m_Sequence &&
            handle->GetState() == tZQSnd::PLAYING)
        {
            handle->RefillDue();
            ++refilled;
        }
        lock.Unlock();
    }
}

// Finished and interrupted handles are left out: ProcessAudioFrame releases those.
void tNTSnd_Vorbis::PollStreams()
{
    tZQMutex& lock = tNTSnd_VorbisHandle::m_HandleMutex;
    for (uint32_t index = 0; index < NUM_HANDLES; ++index)
    {
        if (!lock.Lock(tZQMutex::WAIT_NONE))
            continue;
        tNTSnd_VorbisHandle* handle = m_pHandles[index];
        if (handle && handle->IsInUse() && handle->GetState() != tZQSnd::FINISHED &&
            handle->GetState() != tZQSnd::INTERRUPTED)
        {
            handle->GetDecoder().Update();
            handle->UpdatePreCache();
            // The table entry is read again because it may have been cleared during the two calls
            // before.
            if (m_pHandles[index])
                handle->UpdateLPF();
        }
        lock.Unlock();
    }
}

// Looks for the handle that owns the voice and makes it forget it. True means an owner was found,
// even if its stop has to wait; false means that no handle had this voice.
bool tNTSnd_Vorbis::DropVoice(AXVPB* voice)
{
    ZQDebug_Printf("Trying to drop a voice... ");
    // This runs inside another thread's AXAcquireVoice, with interrupts disabled. Voice pointers change only with
    // interrupts disabled, so the search needs no handle lock; waiting for that lock here could deadlock with a
    // main-thread Start that holds it and waits for the interrupts. The handle stops at once when its lock is
    // free, else on the next audio frame.
    const bool enabled = OSDisableInterrupts();
    for (uint32_t index = 0; index < NUM_HANDLES; ++index)
    {
        tNTSnd_VorbisHandle* handle = GetPoolHandle(index);
        if (!handle || !handle->ForgetVoice(voice))
            continue;
        tZQMutex& lock = tNTSnd_VorbisHandle::m_HandleMutex;
        // If the mutex is busy, the loss is picked up through TakeVoiceLost in ProcessAudioFrame.
        if (lock.Lock(tZQMutex::WAIT_NONE))
        {
            ZQDebug_Printf("%s\n", handle->GetEffect() ? handle->GetEffect()->GetFilename() : "");
            handle->StopForLostVoice();
            lock.Unlock();
        }
        // Puts back the earlier state instead of switching interrupts on, as the caller has them
        // disabled already.
        OSRestoreInterrupts(enabled);
        return true;
    }
    OSRestoreInterrupts(enabled);
    ZQDebug_Printf("Failed!\n");
    return false;
}

// ---- Effects ----------------------------------------------------------------------------------------------------

tNTSnd_VorbisEffect::tNTSnd_VorbisEffect(tNTSnd_Vorbis* ogg, const char* filename, uint32_t size, void* data,
                                         bool streamed, bool precache, tNTSnd_Vorbis::tLoopInfo* loopInfo)
    : m_pOGG(ogg), m_cFilename{}, m_iFileSize(size), m_bStreamed(streamed), m_bPreCache(precache), m_pOGGData(nullptr),
      m_iDataRefCount(0), m_bLoadedEndOfFile(false), m_pLoopInfo(loopInfo), m_pHeadData(nullptr)
{
    ZQASSERT(filename && filename[0], "SOUND ERROR: OGG filename is invalid!");
    if (filename)
        std::snprintf(m_cFilename, sizeof m_cFilename, "%s", filename);
    // Changes only the effect's own copy of the name; Load has opened the file by then.
    for (char& c : m_cFilename)
        if (c == '\\')
            c = '/';
    // With exactly one flag set the effect starts without data, so a block passed in is given back
    // at once.
    if (streamed == precache)
        m_pOGGData = data;
    else
        tZODov::Release(data);
    // Both pointers now name the same block, which ReleaseFile must free only once.
    if (streamed && precache)
        m_pHeadData = m_pOGGData;
}

tNTSnd_VorbisEffect::~tNTSnd_VorbisEffect() = default;

// Gives back all the effect's memory and clears the pointers, so a second call finds nothing to
// free. Release calls it with the mutex held, after the handles have let go of the effect.
void tNTSnd_VorbisEffect::ReleaseFile()
{
    // The data may be a lent block, a claim of its own or the head. In the last case it is passed
    // over here and freed through m_pHeadData below.
    if (m_pOGGData)
    {
        // Blocks of the module's pools go back to their pools; only memory of the effect's own goes to the heap.
        if (m_pOGG && m_pOGG->IsDynamicMemBlock(m_pOGGData))
            m_pOGG->FreeDynamicMemBlock(m_pOGGData);
        else if (m_pOGG && m_pOGG->IsPreallocatedStreamBlock(m_pOGGData))
            m_pOGG->FreePreallocatedStreamBlock(m_pOGGData);
        else if (m_pOGGData != m_pHeadData)
            tZODov::Release(m_pOGGData);
        m_pOGGData = nullptr;
    }
    tZODov::Release(m_pHeadData);
    m_pHeadData = nullptr;
    if (m_pLoopInfo)
    {
        m_pLoopInfo->Release();
        delete m_pLoopInfo;
        m_pLoopInfo = nullptr;
    }
    m_bLoadedEndOfFile = false;
}

// Goes through detaching, waiting and freeing in that order, and ends by deleting the effect, so
// the caller must not use its pointer afterwards.
void tNTSnd_VorbisEffect::Release()
{
    // Voices still on this effect stop and forget it now; work they do with the lock released (a decode or a read
    // into the effect's data) is waited for before the data goes.
    tZQMutex& lock = tNTSnd_VorbisHandle::m_HandleMutex;
    lock.Lock();
    for (uint32_t i = 0; i < tNTSnd_Vorbis::NUM_HANDLES; ++i)
    {
        tNTSnd_VorbisHandle* handle = tNTSnd_Vorbis::GetPoolHandle(i);
        if (handle && handle->IsInUse() && handle->GetEffect() == this)
            handle->DetachEffect();
    }
    // Must be unlocked while sleeping, or work that needs the mutex to finish could not end.
    lock.Unlock();
    for (uint32_t i = 0; i < tNTSnd_Vorbis::NUM_HANDLES; ++i)
    {
        tNTSnd_VorbisHandle* handle = tNTSnd_Vorbis::GetPoolHandle(i);
        for (long step = 0; handle && handle->IsWorkingUnlocked() && step < UNLOCKED_WORK_WAIT_STEPS; ++step)
            tZQThread::Sleep(2);
    }
    // Taken again because ReleaseFile may return blocks to the module's shared tables.
    lock.Lock();
    ReleaseFile();
    lock.Unlock();
    delete this;
}

// Counts the handles still sounding and picks the first free one in a single pass. The mutex is
// held from the search until Use has bound the handle, so no other claim can take the same one.
tZQSnd_ModHandle* tNTSnd_VorbisEffect::ClaimSound(tZQSnd_IHandle* handle)
{
    tZQMutex& lock = tNTSnd_VorbisHandle::m_HandleMutex;
    lock.Lock();
    uint32_t active = 0;
    tNTSnd_VorbisHandle* free = nullptr;
    for (uint32_t i = 0; i < tNTSnd_Vorbis::NUM_HANDLES; ++i)
    {
        tNTSnd_VorbisHandle* candidate = tNTSnd_Vorbis::GetPoolHandle(i);
        if (!candidate)
            continue;
        if (candidate->IsInUse())
        {
            // A finished or interrupted handle no longer counts towards the limit, but it is not
            // free either until it has been released.
            if (candidate->GetState() != tZQSnd::FINISHED && candidate->GetState() != tZQSnd::INTERRUPTED)
                ++active;
        }
        else if (!free)
            free = candidate;
    }
    // Both tests are needed: with every handle in use and some of them finished, the count can be
    // under the limit while none is free.
    if (active >= tNTSnd_Vorbis::MAX_ACTIVE_HANDLES || !free)
    {
        lock.Unlock();
        // A busy scene asking for one sound too many: that sound does not play; nothing else is wrong.
        ZQASSERTL(false, ASSERT_WARNING, "SOUND ERROR: Failed to claim a vorbis handle!");
        return nullptr;
    }
    free->Use(handle, this);
    lock.Unlock();
    return free;
}
