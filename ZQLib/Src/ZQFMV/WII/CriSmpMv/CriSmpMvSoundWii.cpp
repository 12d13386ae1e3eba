#include "ZQFMV/WII/CriSmpMv/CriSmpMvSoundWii.h"

#include "ZQFMV/WII/ZQFMVInternal.h"

#include "Platform/MIX/MIX.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSArena.h"
#include "Platform/OS/OSCache.h"
#include "Platform/VI/VI.h"
#include "ZQSnd/WII/NTSnd_Wii.h"
#include "ZQSnd/ZQSnd.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

std::atomic<int32_t> CriSmpMvSoundWii::g_cri_smpmv_sound_icnt{0};
CriSmpMvSoundWii* CriSmpMvSoundWii::g_cri_smpmv_sound_object_table[MAX_OUTPUTS] = {};
OSThread CriSmpMvSoundWii::g_cri_smpmv_sound_whole_thread{};
int32_t CriSmpMvSoundWii::g_cri_smpmv_sound_whole_thread_flag = 0;
std::atomic<int32_t> CriSmpMvSoundWii::g_cri_smpmv_sound_whole_thread_actflag{0};
std::atomic<int32_t> CriSmpMvSoundWii::g_cri_smpmv_sound_whole_thread_endflag{0};
AXFrameCallback CriSmpMvSoundWii::g_cri_smpmv_sound_orgcb = nullptr;
std::atomic<uint64_t> CriSmpMvSoundWii::g_cri_smpmv_sound_wakes{0};
std::atomic<uint64_t> CriSmpMvSoundWii::g_cri_smpmv_sound_done{0};

namespace
{
alignas(32) unsigned char g_cri_smpmv_sound_whole_threadstack[CriSmpMvSoundWii::THREAD_STACK];

// Told each time the sound thread has done a refill, so that a waiting mixer sleeps until then rather than polling.
std::mutex s_RefillMutex;
std::condition_variable s_RefillDone;

// The mixer level of a volume 0-1: tenths of a decibel, silent at 0.
int32_t MixerLevel(float v)
{
    return v <= 0.0f ? MIX_LEVEL_OFF : static_cast<int32_t>(10.0 * (20.0 * std::log10(double(v))));
}

uint32_t SampleAddress(const short* buffer)
{
    return OSCachedToPhysical(buffer) / 2;
}
} // namespace

long CriSmpMvSoundWii::Initialize()
{
    if (g_cri_smpmv_sound_icnt.load() == 0)
    {
        for (CriSmpMvSoundWii*& entry : g_cri_smpmv_sound_object_table)
            entry = nullptr;
        // The sound platform registers its own frame callback first; ours runs it after waking the sound thread.
        (void)tZQSnd::Get();
        g_cri_smpmv_sound_whole_thread_flag =
            OSCreateThread(&g_cri_smpmv_sound_whole_thread, Process, nullptr,
                           g_cri_smpmv_sound_whole_threadstack + THREAD_STACK, THREAD_STACK, THREAD_PRIORITY, 0)
                ? 1
                : 0;
        if (!g_cri_smpmv_sound_whole_thread_flag)
            return 0;
        g_cri_smpmv_sound_whole_thread_actflag = 1;
        g_cri_smpmv_sound_whole_thread_endflag = 0;
        // Ours may still be the frame callback when Finalize could not take it off: it must not call itself.
        const AXFrameCallback previous = AXRegisterCallback(SoundAxCallback);
        if (previous != SoundAxCallback)
            g_cri_smpmv_sound_orgcb = previous;
        g_cri_smpmv_sound_done = g_cri_smpmv_sound_wakes.load();
        AXHost_SetAfterFrame(AwaitRefill);
    }
    ++g_cri_smpmv_sound_icnt;
    return 1;
}

void CriSmpMvSoundWii::Finalize()
{
    if (g_cri_smpmv_sound_icnt.load() == 0 || !g_cri_smpmv_sound_whole_thread_flag)
        return;
    // The frame callback runs with interrupts disabled, as the change of callback does: once ours is off, no frame
    // wakes the thread any more. A callback registered over ours keeps ours behind it, which then wakes nothing.
    g_cri_smpmv_sound_whole_thread_endflag = 1;
    AXHost_SetAfterFrame(nullptr);
    const AXFrameCallback current = AXRegisterCallback(g_cri_smpmv_sound_orgcb);
    if (current != SoundAxCallback)
        AXRegisterCallback(current);
    g_cri_smpmv_sound_whole_thread_actflag = 0;
    // The thread suspends itself after every audio frame: it is woken until it has seen the flag and returned.
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i)
    {
        OSResumeThread(&g_cri_smpmv_sound_whole_thread);
        ended = OSIsThreadTerminated(&g_cri_smpmv_sound_whole_thread);
        if (!ended)
            OSSleepTicks(OSMillisecondsToTicks(1));
    }
    if (!ended)
    {
        OSReport("CriSmpMvSoundWii: the sound thread did not end\n");
        return;
    }
    OSJoinThread(&g_cri_smpmv_sound_whole_thread, nullptr);
    g_cri_smpmv_sound_whole_thread_flag = 0;
    g_cri_smpmv_sound_icnt = 0;
}

void CriSmpMvSoundWii::SoundAxCallback()
{
    if (!g_cri_smpmv_sound_whole_thread_endflag.load())
    {
        ++g_cri_smpmv_sound_wakes;
        OSResumeThread(&g_cri_smpmv_sound_whole_thread);
    }
    if (g_cri_smpmv_sound_orgcb)
        g_cri_smpmv_sound_orgcb();
}

void CriSmpMvSoundWii::AwaitRefill()
{
    // A window's run plays in real time: a late refill there is heard, never waited for.
    if (!VIHost_GetWaitForWorkers())
        return;
    const uint64_t wake = g_cri_smpmv_sound_wakes.load();
    // A wake that came while the thread was still busy is lost to its suspend, so it is woken again while waited for.
    // A thread that has not answered in a second (stuck behind a lock) is no longer waited for until it catches up.
    static uint64_t s_GaveUpAt = 0;
    if (s_GaveUpAt != 0 && g_cri_smpmv_sound_done.load() < s_GaveUpAt)
        return;
    s_GaveUpAt = 0;
    // A wake lost to a suspend that came just after it is repeated soon: often at first, then every millisecond.
    const auto answered = [wake]
    {
        return g_cri_smpmv_sound_done.load() >= wake || g_cri_smpmv_sound_whole_thread_endflag.load() ||
               !g_cri_smpmv_sound_whole_thread_actflag.load();
    };
    for (int i = 0; i < 1000 && g_cri_smpmv_sound_done.load() < wake; ++i)
    {
        if (g_cri_smpmv_sound_whole_thread_endflag.load() || !g_cri_smpmv_sound_whole_thread_actflag.load())
            return;
        OSResumeThread(&g_cri_smpmv_sound_whole_thread);
        std::unique_lock<std::mutex> lock(s_RefillMutex);
        s_RefillDone.wait_for(lock, i < 20 ? std::chrono::microseconds(50) : std::chrono::microseconds(1000),
                              answered);
    }
    if (g_cri_smpmv_sound_done.load() < wake)
        s_GaveUpAt = wake;
}

void* CriSmpMvSoundWii::Process(void*)
{
    while (g_cri_smpmv_sound_whole_thread_actflag.load())
    {
        const uint64_t wake = g_cri_smpmv_sound_wakes.load();
        tZQMutex& platform = tNTSnd_Wii::GetMutex();
        platform.Lock(tZQMutex::WAIT_INFINITE);
        for (CriSmpMvSoundWii* output : g_cri_smpmv_sound_object_table)
            if (output)
                output->ExecuteAudioFrame();
        platform.Unlock();
        {
            // Under the lock, so that a mixer between its check and its wait cannot miss the news.
            std::lock_guard<std::mutex> lock(s_RefillMutex);
            g_cri_smpmv_sound_done = wake;
        }
        s_RefillDone.notify_all();
        OSSuspendThread(OSGetCurrentThread());
    }
    return nullptr;
}

CriSmpMvSoundWii* CriSmpMvSoundWii::Create(CriHeap heap)
{
    if (g_cri_smpmv_sound_icnt.load() == 0)
    {
        OSReport("Error: CriSmpMvSoundWii: Create function was called before Initialize().\n");
        return nullptr;
    }
    auto* sound = new (heap, "CriSmpMvSoundWii", 4) CriSmpMvSoundWii;
    if (!sound)
        return nullptr;
    sound->heap = heap;
    sound->is_available_ax_voice = 0;
    sound->stat = MVEASY_SOUND_STATUS_STOP;
    sound->voice_drop_flag = 0;
    sound->vol = 1.0f;
    OSInitMutex(&sound->mutex_sound_hn);
    return sound;
}

long CriSmpMvSoundWii::CreateOutput(CriHeap outputHeap, unsigned long channels, unsigned long rate)
{
    if (channels == 0 || channels > MAX_CHANNELS || rate == 0)
        return 0;
    // The mixer converts at most 8 source samples per output sample.
    if (rate > 8 * AX_SAMPLE_RATE)
        return 0;
    tZQMutex& platform = tNTSnd_Wii::GetMutex();
    platform.Lock(tZQMutex::WAIT_INFINITE);
    idx_handle_table = -1;
    for (uint32_t i = 0; i < MAX_OUTPUTS && idx_handle_table < 0; ++i)
        if (!g_cri_smpmv_sound_object_table[i])
            idx_handle_table = static_cast<int32_t>(i);
    if (idx_handle_table < 0)
    {
        OSReport("Error: No available CriSmpMvSound handle.\n");
        platform.Unlock();
        return 0;
    }
    nch = static_cast<uint32_t>(channels);
    buffer_heap = outputHeap ? outputHeap : heap;
    buf_nsmpl = RING_SAMPLES;
    rp = wp = ndata = 0;
    total_play_nsmpls = 0;
    pause_flag = 0;
    voice_drop_flag = 0;
    exec_flag = 0;
    samplerate = static_cast<uint32_t>(rate);
    OSInitMutex(&mutex_sound_hn);
    // The voices start at the volume already asked for: a movie opened silent is never heard before its first
    // change of volume.
    const int32_t input = MixerLevel(vol.load());

    for (uint32_t c = 0; c < nch; ++c)
    {
        size_output_buffer = OUTPUT_BUFFER_BYTES;
        output_buffer[c] =
            static_cast<short*>(criHeap_AllocFix(buffer_heap, OUTPUT_BUFFER_BYTES, "CriSmpMvSound: OutputBuffer", 64));
        if (output_buffer[c])
            std::memset(output_buffer[c], 0, OUTPUT_BUFFER_BYTES);
        axvoice[c] = output_buffer[c] ? AXAcquireVoice(VOICE_PRIORITY, VoiceDropCallback, this) : nullptr;
        // A buffer outside audio memory could not be played.
        if (!output_buffer[c] || !axvoice[c] || OSCachedToPhysical(output_buffer[c]) == OS_PHYSICAL_INVALID)
        {
            CleanupOutputResources();
            idx_handle_table = -1;
            platform.Unlock();
            return 0;
        }
        const int32_t pan = nch == 2 ? (c == 0 ? 0 : 127) : 64;
        MIXInitChannel(axvoice[c], 7, input, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, pan, 127, 0);
        AXSetVoiceSrcType(axvoice[c], AX_SRC_TYPE_RATIO);
        const uint32_t ratio = static_cast<uint32_t>((uint64_t(65536) * samplerate) / AX_SAMPLE_RATE);
        AXPBSRC src{};
        src.ratioHi = static_cast<uint16_t>(ratio >> 16);
        src.ratioLo = static_cast<uint16_t>(ratio & 0xFFFF);
        AXSetVoiceSrc(axvoice[c], &src);
        const uint32_t start = SampleAddress(output_buffer[c]);
        const uint32_t end = start + RING_SAMPLES - 1;
        AXPBADDR addr{};
        addr.loopFlag = 1;
        addr.format = AX_PB_FORMAT_PCM16;
        addr.loopAddressHi = static_cast<uint16_t>(start >> 16);
        addr.loopAddressLo = static_cast<uint16_t>(start & 0xFFFF);
        addr.endAddressHi = static_cast<uint16_t>(end >> 16);
        addr.endAddressLo = static_cast<uint16_t>(end & 0xFFFF);
        addr.currentAddressHi = addr.loopAddressHi;
        addr.currentAddressLo = addr.loopAddressLo;
        AXSetVoiceAddr(axvoice[c], &addr);
    }
    is_available_ax_voice = 1;
    g_cri_smpmv_sound_object_table[idx_handle_table] = this;
    platform.Unlock();
    return 1;
}

void CriSmpMvSoundWii::CleanupOutputResources()
{
    for (uint32_t c = 0; c < MAX_CHANNELS; ++c)
    {
        if (axvoice[c])
            AXFreeVoice(axvoice[c]);
        axvoice[c] = nullptr;
        if (output_buffer[c])
            criHeap_Free(buffer_heap, output_buffer[c]);
        output_buffer[c] = nullptr;
    }
}

void CriSmpMvSoundWii::DestroyOutput()
{
    Stop();
    tZQMutex& platform = tNTSnd_Wii::GetMutex();
    platform.Lock(tZQMutex::WAIT_INFINITE);
    // The drop callback changes the voices with interrupts disabled; so does this.
    const bool enabled = OSDisableInterrupts();
    if (idx_handle_table >= 0 && g_cri_smpmv_sound_object_table[idx_handle_table] == this)
        g_cri_smpmv_sound_object_table[idx_handle_table] = nullptr;
    idx_handle_table = -1;
    is_available_ax_voice = 0;
    for (AXVPB* voice : axvoice)
        if (voice)
            MIXReleaseChannel(voice);
    CleanupOutputResources();
    OSRestoreInterrupts(enabled);
    platform.Unlock();
}

void CriSmpMvSoundWii::SetCallbackGetSint16PcmData(Sint16PcmFunc func, void* obj)
{
    OSLockMutex(&mutex_sound_hn);
    usrfunc = func;
    usrobj = obj;
    OSUnlockMutex(&mutex_sound_hn);
}

void CriSmpMvSoundWii::Start()
{
    OSLockMutex(&mutex_sound_hn);
    stat = MVEASY_SOUND_STATUS_EXEC;
    pause_flag = 0;
    total_play_nsmpls = 0;
    total_got_nsmpls = 0;
    OSUnlockMutex(&mutex_sound_hn);
}

void CriSmpMvSoundWii::Stop()
{
    OSLockMutex(&mutex_sound_hn);
    usrobj = nullptr;
    usrfunc = nullptr;
    stat = MVEASY_SOUND_STATUS_STOP;
    exec_flag = 0;
    const bool enabled = OSDisableInterrupts();
    for (AXVPB* voice : axvoice)
        if (voice)
            AXSetVoiceState(voice, AX_PB_STATE_STOP);
    OSRestoreInterrupts(enabled);
    total_got_nsmpls = 0;
    OSUnlockMutex(&mutex_sound_hn);
}

void CriSmpMvSoundWii::Pause(long flag)
{
    if (is_available_ax_voice.load() != 1)
        return;
    OSLockMutex(&mutex_sound_hn);
    if (flag != pause_flag)
    {
        pause_flag = static_cast<int32_t>(flag);
        stat = flag == 1 ? MVEASY_SOUND_STATUS_STOP : MVEASY_SOUND_STATUS_EXEC;
        const bool enabled = OSDisableInterrupts();
        for (AXVPB* voice : axvoice)
            if (voice)
                AXSetVoiceState(voice, flag == 1 ? AX_PB_STATE_STOP : AX_PB_STATE_RUN);
        OSRestoreInterrupts(enabled);
    }
    OSUnlockMutex(&mutex_sound_hn);
}

CriMvSoundInterface::Status CriSmpMvSoundWii::GetStatus()
{
    if (voice_drop_flag.load())
        return MVEASY_SOUND_STATUS_ERROR;
    OSLockMutex(&mutex_sound_hn);
    const Status status = stat;
    OSUnlockMutex(&mutex_sound_hn);
    return status;
}

void CriSmpMvSoundWii::GetTime(unsigned long long& count, unsigned long long& unit)
{
    // Where the frames are the clock the movie's clock is the system timer on the frame clock, and the sound offers
    // none: a mixer in stepped mode (tests) makes sound by its own count, not the frames'.
    if (ZQFMV_FollowsFrames())
    {
        count = 0;
        unit = 0;
        return;
    }
    count = total_play_nsmpls.load();
    unit = samplerate;
}

void CriSmpMvSoundWii::SetVolume(float v)
{
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    vol = v;
    const int32_t level = MixerLevel(v);
    for (AXVPB* voice : axvoice)
        if (voice)
            MIXSetInput(voice, level);
}

void CriSmpMvSoundWii::ExecuteAudioFrame()
{
    if (is_available_ax_voice.load() != 1)
        return;
    OSLockMutex(&mutex_sound_hn);
    // With interrupts disabled no voice can be taken away half-way through.
    const bool enabled = OSDisableInterrupts();
    if (stat == MVEASY_SOUND_STATUS_STOP || is_available_ax_voice.load() != 1 || !axvoice[0])
    {
        OSRestoreInterrupts(enabled);
        OSUnlockMutex(&mutex_sound_hn);
        return;
    }
    if (stat == MVEASY_SOUND_STATUS_EXEC && exec_flag)
    {
        const uint32_t pos = AXGetVoiceCurrentAddr(axvoice[0]) - SampleAddress(output_buffer[0]);
        if (pos < buf_nsmpl)
        {
            const uint32_t played = pos >= rp ? pos - rp : buf_nsmpl - (rp - pos);
            rp = pos;
            // The voices go round the ring whether or not it was refilled: never count below empty.
            ndata = played < ndata ? ndata - played : 0;
            total_play_nsmpls += played;
        }
    }
    // The free part of the ring, in one or two pieces. A ring whose write position has caught up with the read
    // position is empty unless it holds a whole ring of unplayed samples.
    uint32_t start1 = wp, len1 = 0, len2 = 0;
    if (rp > wp)
        len1 = rp - wp;
    else if (rp < wp || ndata < buf_nsmpl)
    {
        len1 = buf_nsmpl - wp;
        len2 = rp;
    }
    uint32_t written = 0;
    if (usrfunc)
    {
        short* pointers[MAX_CHANNELS] = {};
        if (len1)
        {
            for (uint32_t c = 0; c < nch; ++c)
                pointers[c] = output_buffer[c] + start1;
            unsigned long got = usrfunc(usrobj, nch, pointers, len1);
            got = got > len1 ? len1 : got;
            total_got_nsmpls += got;
            written = static_cast<uint32_t>(got);
            if (got == len1 && len2)
            {
                for (uint32_t c = 0; c < nch; ++c)
                    pointers[c] = output_buffer[c];
                unsigned long got2 = usrfunc(usrobj, nch, pointers, len2);
                got2 = got2 > len2 ? len2 : got2;
                total_got_nsmpls += got2;
                written += static_cast<uint32_t>(got2);
            }
        }
        for (uint32_t c = 0; c < nch; ++c)
            DCFlushRange(output_buffer[c], size_output_buffer);
    }
    else
    {
        for (uint32_t c = 0; c < nch; ++c)
            std::memset(output_buffer[c], 0, RING_SAMPLES * sizeof(short));
        written = len1 + len2;
    }
    ndata += written;
    wp = (wp + written) % buf_nsmpl;
    if (!exec_flag && stat == MVEASY_SOUND_STATUS_EXEC && ndata >= RING_SAMPLES)
    {
        for (uint32_t c = 0; c < nch; ++c)
            AXSetVoiceState(axvoice[c], AX_PB_STATE_RUN);
        exec_flag = 1;
    }
    OSRestoreInterrupts(enabled);
    OSUnlockMutex(&mutex_sound_hn);
}

void CriSmpMvSoundWii::VoiceDropCallback(void* voice)
{
    auto* dropped = static_cast<AXVPB*>(voice);
    auto* self = static_cast<CriSmpMvSoundWii*>(dropped->userContext);
    if (!self)
        return;
    if (self->idx_handle_table >= 0 && g_cri_smpmv_sound_object_table[self->idx_handle_table] == self)
        g_cri_smpmv_sound_object_table[self->idx_handle_table] = nullptr;
    self->is_available_ax_voice = 0;
    for (AXVPB*& own : self->axvoice)
    {
        if (!own)
            continue;
        if (own == dropped)
        {
            // The voice is the new acquirer's now: only our channel on it goes.
            MIXReleaseChannel(own);
        }
        else
        {
            AXSetVoiceState(own, AX_PB_STATE_STOP);
            MIXReleaseChannel(own);
            AXFreeVoice(own);
        }
        own = nullptr;
    }
    self->voice_drop_flag = 1;
}

void CriSmpMvSoundWii::Destroy()
{
    bool registered = false;
    for (AXVPB* voice : axvoice)
        registered = registered || voice;
    if (registered || is_available_ax_voice.load())
        DestroyOutput();
    heap = nullptr;
    delete this;
}
