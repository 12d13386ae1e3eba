/*
 * Keeps the voice table and runs the mixer that turns it into output frames. Each frame is mixed
 * and the registered callback run with interrupts disabled, the same lock the voice functions
 * take, and the result then goes to AIHost_Play. Frames come from a mixer thread, paced by the
 * device, the wall clock or the display's retraces, or from AXHost_StepFrames in stepped mode. The
 * retrace counters have their own lock, s_RetraceLock, with a condition variable that mixer and
 * retrace caller use to wait for each other.
 */
#include "Platform/AX/AX.h"

#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXInternal.h"
#include "Platform/OS/OSThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace AXInternal;

namespace AXInternal
{
AXVPB s_Voices[AX_MAX_VOICES];
// Host-side data for the voice at the same index in s_Voices; Host() relies on the two arrays
// running in parallel.
tVoiceHost s_Host[AX_MAX_VOICES];
uint32_t s_VoiceCount = 0;
int16_t s_RmtRing[AX_MAX_REMOTES][kRmtRing];
// Running totals rather than ring positions: their difference is the number of samples waiting,
// and the modulo by kRmtRing is applied only on access. One pair serves all the remotes.
uint64_t s_RmtWritten = 0;
uint64_t s_RmtRead = 0;
} // namespace AXInternal

namespace
{
bool s_bInit = false;
bool s_bStepped = false;
uint32_t s_Mode = AX_MODE_STEREO;
AXFrameCallback s_Callback = nullptr;
uint64_t s_AcquireCount = 0;
std::atomic<uint64_t> s_FrameCount{0};
std::atomic<AXHostAfterFrameFn> s_AfterFrame{nullptr};

std::thread* s_pMixerThread = nullptr; // never destroyed by the process's exit, which may find it running
std::atomic<bool> s_bStopMixer{false};

constexpr auto kFrameTime = std::chrono::microseconds(1000000 * AX_FRAME_SAMPLES / AX_SAMPLE_RATE);
// A mixer further behind than this (the process was stopped, the machine stalled) starts its clock again rather
// than rush out the frames it missed.
constexpr auto kMaxLag = std::chrono::milliseconds(200);

// Sound that follows the retraces: the frames the mixer thread may have made by the last retrace, the sound owed
// short of a whole frame (in samples times the retraces a second), and the frames it has made since it followed them.
std::mutex s_RetraceLock;
std::condition_variable s_RetraceSignal;
bool s_bFollowRetraces = false;
bool s_bMixerRuns = false;
uint64_t s_Allowed = 0;
uint64_t s_Owed = 0;
uint64_t s_Made = 0;
// A retrace whose frames were not made in time (a mixer stuck behind a lock) stops the waiting until the mixer has
// caught up with it: the pictures go on, the sound comes when it can.
uint64_t s_GaveUpAt = 0;
bool s_bGaveUp = false;
constexpr auto kRetraceWait = std::chrono::seconds(1);

class tInterruptsOff
{
  public:
    tInterruptsOff() : m_bEnabled(OSDisableInterrupts()) {}
    ~tInterruptsOff() { OSRestoreInterrupts(m_bEnabled); }
    tInterruptsOff(const tInterruptsOff&) = delete;
    tInterruptsOff& operator=(const tInterruptsOff&) = delete;

  private:
    bool m_bEnabled;
};

bool IsVoice(const AXVPB* voice)
{
    return voice >= s_Voices && voice < s_Voices + AX_MAX_VOICES;
}

// Works by pointer distance from s_Voices, so a pointer from a caller must pass IsVoice first.
tVoiceHost& Host(const AXVPB* voice)
{
    return s_Host[voice - s_Voices];
}

// Leaves the priority, callback, user context and generation alone; acquiring and freeing set
// those themselves.
void ResetVoice(AXVPB* voice)
{
    voice->pb = AXPB{};
    tVoiceHost& host = Host(voice);
    host.Gains = AXHostVoiceGains{};
    host.BadAddressReported = false;
}

// The callback runs after the mix under the same lock, so the voice changes it makes are heard
// from the next frame on. The after-frame hook and the output come once the lock is released,
// because a device that paces itself blocks in Play and would otherwise stall every voice call.
void RunFrame()
{
    int16_t stereo[AX_FRAME_SAMPLES * 2];
    {
        tInterruptsOff off;
        MixFrame(stereo);
        s_FrameCount.fetch_add(1);
        if (s_Callback)
            s_Callback();
    }
    if (const AXHostAfterFrameFn after = s_AfterFrame.load())
        after();
    AIHost_Play(stereo, AX_FRAME_SAMPLES);
}

// Whether the mixer follows the retraces; if so, waits until a retrace allows the next frame (false when the mixer
// is to stop or no longer follows them).
bool AwaitRetrace(bool& following)
{
    std::unique_lock<std::mutex> lock(s_RetraceLock);
    following = s_bFollowRetraces;
    if (!following)
        return false;
    // The stop flag and the follow flag are part of the condition so that AXHost_Quit and
    // AXHost_SetFollowRetraces can wake a mixer that has no frame allowed.
    s_RetraceSignal.wait(lock, [] { return s_bStopMixer.load() || !s_bFollowRetraces || s_Made < s_Allowed; });
    return !s_bStopMixer.load() && s_bFollowRetraces;
}

void MadeForRetrace()
{
    {
        // Counted under the lock that AXHost_Retrace tests s_Made with, so its wait cannot miss
        // the change.
        std::lock_guard<std::mutex> lock(s_RetraceLock);
        ++s_Made;
    }
    s_RetraceSignal.notify_all();
}

void MixerThread()
{
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    uint64_t made = 0;
    while (!s_bStopMixer.load())
    {
        bool following = false;
        if (AwaitRetrace(following))
        {
            RunFrame();
            MadeForRetrace();
            // Should the retraces let go of the sound, the wall clock takes it up from then.
            start = clock::now();
            made = 0;
            continue;
        }
        // Following but refused means the wait ended because of a stop or a change of mode; the
        // loop goes round to read both again instead of making a frame nobody allowed.
        if (following || s_bStopMixer.load())
            continue;
        if (!AIHost_DevicePacesItself())
        {
            // Each due time is reckoned from the start and the number of frames made, not from the
            // last wake-up, so late wake-ups do not add up.
            const auto due = start + made * kFrameTime;
            const auto now = clock::now();
            if (now > due + kMaxLag)
            {
                start = now;
                made = 0;
            }
            else if (due > now)
                std::this_thread::sleep_until(due);
        }
        RunFrame();
        ++made;
    }
}
} // namespace

void AXInitSpecifyMem(uint32_t voices, void* memory)
{
    (void)memory;
    {
        tInterruptsOff off;
        // A second call changes nothing until AXHost_Quit has cleared s_bInit, and it starts no
        // second thread.
        if (s_bInit)
            return;
        s_bInit = true;
        s_VoiceCount = voices < AX_MAX_VOICES ? voices : AX_MAX_VOICES;
        for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
        {
            s_Voices[i] = AXVPB{};
            s_Voices[i].index = i;
            s_Host[i] = tVoiceHost{};
        }
        std::memset(s_RmtRing, 0, sizeof s_RmtRing);
        s_RmtWritten = s_RmtRead = 0;
        s_FrameCount.store(0);
    }
    // Stepped mode is looked at here only: it decides whether a mixer thread exists at all, so it
    // has to be chosen before this call.
    if (!s_bStepped)
    {
        s_bStopMixer.store(false);
        {
            std::lock_guard<std::mutex> lock(s_RetraceLock);
            s_bMixerRuns = true;
        }
        s_pMixerThread = new std::thread(MixerThread);
    }
}

bool AXIsInit()
{
    tInterruptsOff off;
    return s_bInit;
}

void AXSetCompressorTable(const uint16_t*, uint32_t) {}

void AXSetMode(uint32_t mode)
{
    tInterruptsOff off;
    s_Mode = mode;
}

uint32_t AXGetMode()
{
    tInterruptsOff off;
    return s_Mode;
}

// Returns the callback it replaces, which lets a caller chain to it; null unregisters.
AXFrameCallback AXRegisterCallback(AXFrameCallback callback)
{
    tInterruptsOff off;
    const AXFrameCallback previous = s_Callback;
    s_Callback = callback;
    return previous;
}

// Takes a free voice if there is one, otherwise the voice of lowest priority below the requested
// one, the longest held among equals. A request at 16 facing voices at 20, 5 and 5 gets the older
// 5; if all are at 16 or above it gets null, since equals are not displaced.
AXVPB* AXAcquireVoice(uint32_t priority, AXVoiceCallback callback, void* userContext)
{
    if (priority < AX_PRIORITY_LOWEST || priority > AX_PRIORITY_HIGHEST)
        return nullptr;
    tInterruptsOff off;
    if (!s_bInit)
        return nullptr;
    AXVPB* chosen = nullptr;
    for (uint32_t i = 0; i < s_VoiceCount && !chosen; ++i)
        if (s_Voices[i].priority == AX_PRIORITY_FREE)
            chosen = &s_Voices[i];
    if (!chosen)
    {
        for (uint32_t i = 0; i < s_VoiceCount; ++i)
        {
            AXVPB& v = s_Voices[i];
            // A voice in the middle of changing hands is passed over, so an acquire made from
            // within a drop callback cannot take it again.
            if (v.priority >= priority || s_Host[i].Stealing)
                continue;
            if (!chosen || v.priority < chosen->priority ||
                (v.priority == chosen->priority && s_Host[i].AcquiredAt < Host(chosen).AcquiredAt))
                chosen = &v;
        }
        if (!chosen)
            return nullptr;
        // Claimed for the new holder before the old one hears of it, so no other acquirer picks it meanwhile (the
        // callback may wait for a lock, letting other threads and frames run).
        tVoiceHost& host = Host(chosen);
        host.Stealing = true;
        chosen->pb.state = AX_PB_STATE_STOP;
        chosen->priority = priority;
        const AXVoiceCallback dropped = chosen->callback;
        // The old holder is told while its user context is still in the voice; the new callback
        // and context are written only after this returns.
        if (dropped)
            dropped(chosen);
        host.Stealing = false;
    }
    ResetVoice(chosen);
    chosen->priority = priority;
    chosen->callback = callback;
    chosen->userContext = userContext;
    tVoiceHost& host = Host(chosen);
    // The number rises on each acquire and free, so a caller that noted it can tell whether the
    // voice has since passed to someone else.
    ++host.Generation;
    host.AcquiredAt = ++s_AcquireCount;
    return chosen;
}

void AXFreeVoice(AXVPB* voice)
{
    tInterruptsOff off;
    // A drop callback that frees its voice is ignored here, because the voice already belongs to
    // the new acquirer. Freeing twice does nothing either.
    if (!IsVoice(voice) || Host(voice).Stealing || voice->priority == AX_PRIORITY_FREE)
        return;
    ResetVoice(voice);
    voice->priority = AX_PRIORITY_FREE;
    voice->callback = nullptr;
    voice->userContext = nullptr;
    ++Host(voice).Generation;
}

void AXSetVoiceState(AXVPB* voice, uint16_t state)
{
    tInterruptsOff off;
    if (IsVoice(voice))
        voice->pb.state = state == AX_PB_STATE_RUN ? AX_PB_STATE_RUN : AX_PB_STATE_STOP;
}

void AXSetVoiceType(AXVPB* voice, uint16_t type)
{
    tInterruptsOff off;
    if (IsVoice(voice))
        voice->pb.type = type;
}

void AXSetVoiceAddr(AXVPB* voice, const AXPBADDR* addr)
{
    tInterruptsOff off;
    if (IsVoice(voice) && addr)
    {
        voice->pb.addr = *addr;
        Host(voice).BadAddressReported = false;
    }
}

void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm)
{
    tInterruptsOff off;
    if (IsVoice(voice) && adpcm)
        voice->pb.adpcm = *adpcm;
}

void AXSetVoiceAdpcmLoop(AXVPB* voice, const AXPBADPCMLOOP* loop)
{
    tInterruptsOff off;
    if (IsVoice(voice) && loop)
        voice->pb.adpcmLoop = *loop;
}

void AXSetVoiceSrcType(AXVPB* voice, uint32_t type)
{
    tInterruptsOff off;
    if (!IsVoice(voice))
        return;
    // Any type other than AX_SRC_TYPE_RATIO becomes AX_SRC_TYPE_NONE. The fraction and last
    // samples are cleared so that no position or sound carries over; AXSetVoiceSrc replaces the
    // whole block, these fields included.
    voice->pb.srcType = type == AX_SRC_TYPE_RATIO ? AX_SRC_TYPE_RATIO : AX_SRC_TYPE_NONE;
    voice->pb.src.currentAddressFrac = 0;
    std::memset(voice->pb.src.lastSamples, 0, sizeof voice->pb.src.lastSamples);
}

void AXSetVoiceSrc(AXVPB* voice, const AXPBSRC* src)
{
    tInterruptsOff off;
    if (IsVoice(voice) && src)
        voice->pb.src = *src;
}

void AXSetVoiceRmtOn(AXVPB* voice, uint16_t on)
{
    tInterruptsOff off;
    if (IsVoice(voice))
        voice->pb.rmtOn = on ? 1 : 0;
}

void AXSetVoiceBiquad(AXVPB* voice, const AXPBBIQUAD* biquad)
{
    tInterruptsOff off;
    if (IsVoice(voice) && biquad)
        voice->pb.biquad = *biquad;
}

void AXSetVoiceBiquadCoefs(AXVPB* voice, int16_t b0, int16_t b1, int16_t b2, int16_t a1, int16_t a2)
{
    tInterruptsOff off;
    if (!IsVoice(voice))
        return;
    AXPBBIQUAD& biquad = voice->pb.biquad;
    biquad.b0 = b0;
    biquad.b1 = b1;
    biquad.b2 = b2;
    biquad.a1 = a1;
    biquad.a2 = a2;
}

uint32_t AXGetVoiceCurrentAddr(const AXVPB* voice)
{
    tInterruptsOff off;
    return IsVoice(voice) ? Join(voice->pb.addr.currentAddressHi, voice->pb.addr.currentAddressLo) : 0;
}

// Copies without consuming: a repeated call returns the same samples until AXRmtAdvancePtr moves
// on. With 30 samples waiting and 40 asked for, it copies 30 and returns 30, leaving the rest of
// the buffer untouched.
int32_t AXRmtGetSamples(int32_t remote, int16_t* buffer, int32_t samples)
{
    if (remote < 0 || remote >= AX_MAX_REMOTES || !buffer || samples <= 0)
        return 0;
    tInterruptsOff off;
    const uint64_t available = s_RmtWritten - s_RmtRead;
    const int32_t count = available < static_cast<uint64_t>(samples) ? static_cast<int32_t>(available) : samples;
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = s_RmtRing[remote][(s_RmtRead + static_cast<uint64_t>(i)) % kRmtRing];
    return count;
}

int32_t AXRmtAdvancePtr(int32_t samples)
{
    if (samples <= 0)
        return 0;
    tInterruptsOff off;
    const uint64_t available = s_RmtWritten - s_RmtRead;
    const int32_t count = available < static_cast<uint64_t>(samples) ? static_cast<int32_t>(available) : samples;
    // Moves the read position for all the remotes at once, so each remote's samples must be
    // fetched before the one advance.
    s_RmtRead += static_cast<uint64_t>(count);
    return count;
}

void AXHost_SetStepped(bool stepped)
{
    tInterruptsOff off;
    s_bStepped = stepped;
}

bool AXHost_IsStepped()
{
    tInterruptsOff off;
    return s_bStepped;
}

void AXHost_StepFrames(uint32_t frames)
{
    {
        // The lock covers only this check; RunFrame takes it again for each frame and gives it up
        // before playing.
        tInterruptsOff off;
        if (!s_bInit || !s_bStepped)
            return;
    }
    for (uint32_t i = 0; i < frames; ++i)
        RunFrame();
}

void AXHost_SetAfterFrame(AXHostAfterFrameFn fn)
{
    s_AfterFrame.store(fn);
}

void AXHost_SetFollowRetraces(bool follow)
{
    {
        std::lock_guard<std::mutex> lock(s_RetraceLock);
        if (follow && !s_bFollowRetraces)
        {
            // Only a change from not following to following resets the allowance. It starts level
            // with the frames made, so an old surplus or debt does not cause a burst or a pause.
            s_Allowed = s_Made;
            s_Owed = 0;
            s_bGaveUp = false;
        }
        s_bFollowRetraces = follow;
    }
    s_RetraceSignal.notify_all();
}

void AXHost_Retrace(uint32_t retracesPerSecond)
{
    std::unique_lock<std::mutex> lock(s_RetraceLock);
    if (!s_bFollowRetraces || !s_bMixerRuns || retracesPerSecond == 0)
        return;
    if (s_bGaveUp && s_Made >= s_GaveUpAt)
        s_bGaveUp = false;
    // Sound is owed in units of samples times retraces a second, which keeps the division exact.
    // Supposing 96-sample frames at 32000 Hz and 60 retraces, a frame costs 5760: the first
    // retrace allows 5 frames and leaves 3200, the next has 35200 and allows 6, leaving 640.
    const uint64_t frame = uint64_t(AX_FRAME_SAMPLES) * retracesPerSecond;
    s_Owed += AX_SAMPLE_RATE;
    s_Allowed += s_Owed / frame;
    s_Owed %= frame;
    s_RetraceSignal.notify_all();
    if (s_bGaveUp)
        return;
    // The wait gives up s_RetraceLock, so the mixer can count its frames meanwhile. After a
    // timeout later retraces still add to s_Allowed but return at once, until s_Made reaches the
    // total noted here.
    if (!s_RetraceSignal.wait_for(lock, kRetraceWait,
                                  [] { return s_Made >= s_Allowed || s_bStopMixer.load() || !s_bMixerRuns; }))
    {
        s_bGaveUp = true;
        s_GaveUpAt = s_Allowed;
    }
}

uint64_t AXHost_GetFrameCount()
{
    return s_FrameCount.load();
}

void AXHost_Quit()
{
    if (s_pMixerThread)
    {
        {
            // The flag is set under the lock so that a mixer about to wait in AwaitRetrace cannot
            // check it too early and then miss the notification.
            std::lock_guard<std::mutex> lock(s_RetraceLock);
            s_bStopMixer.store(true);
            s_bMixerRuns = false;
        }
        s_RetraceSignal.notify_all();
        // Joined before interrupts are disabled: the mixer needs that lock to finish its frame,
        // and holding it here would leave both waiting for ever.
        s_pMixerThread->join();
        delete s_pMixerThread;
        s_pMixerThread = nullptr;
    }
    tInterruptsOff off;
    s_bInit = false;
    s_Callback = nullptr;
    s_Mode = AX_MODE_STEREO;
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
    {
        const uint32_t generation = s_Host[i].Generation;
        s_Voices[i] = AXVPB{};
        s_Voices[i].index = i;
        s_Host[i] = tVoiceHost{};
        // Carried over the reset and raised, as on a free, because whoever held the voice has lost
        // it.
        s_Host[i].Generation = generation + 1;
    }
    s_VoiceCount = 0;
    s_RmtWritten = s_RmtRead = 0;
}

void AXHost_SetVoiceGains(AXVPB* voice, const AXHostVoiceGains& gains)
{
    tInterruptsOff off;
    if (!IsVoice(voice))
        return;
    AXHostVoiceGains& to = Host(voice).Gains;
    // Gains are limited to 0 to 65535: -5 is stored as 0 and 70000 as 65535.
    for (int c = 0; c < 2; ++c)
        to.main[c] = gains.main[c] < 0 ? 0 : (gains.main[c] > 65535 ? 65535 : gains.main[c]);
    for (int r = 0; r < AX_MAX_REMOTES; ++r)
        to.remote[r] = gains.remote[r] < 0 ? 0 : (gains.remote[r] > 65535 ? 65535 : gains.remote[r]);
}

AXHostVoiceGains AXHost_GetVoiceGains(const AXVPB* voice)
{
    tInterruptsOff off;
    return IsVoice(voice) ? Host(voice).Gains : AXHostVoiceGains{};
}

uint32_t AXHost_GetVoiceGeneration(const AXVPB* voice)
{
    tInterruptsOff off;
    return IsVoice(voice) ? Host(voice).Generation : 0;
}

bool AXHost_IsVoice(const AXVPB* voice)
{
    return IsVoice(voice);
}

AXVPB* AXHost_GetVoice(uint32_t index)
{
    // Checked against the whole table, not s_VoiceCount, so voices beyond the number asked for at
    // initialisation can be looked at too.
    return index < AX_MAX_VOICES ? &s_Voices[index] : nullptr;
}
