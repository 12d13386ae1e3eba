#include "Code/VoiceKit/VoicePlayback.h"

#include "Code/VoiceKit/TivrelBase.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"
#include "Platform/OS/OSCache.h"
#include "Platform/OS/OSThread.h"
#include "ZQDebug/ZQDebug.h"

#include <cmath>
#include <cstring>

namespace Tivrel
{

AXFrameCallback tTivSoundPlayer::s_originalCallback = nullptr;

namespace
{
// The filter passes up to about 11 kHz and stops from about 17 kHz: what lies above the new rate's 16 kHz limit
// would otherwise come back mirrored below it.
constexpr double kInputRate = 48000.0;
constexpr double kCutoffHz = 14000.0;
constexpr double kPi = 3.14159265358979323846;

int16_t Clamp16(float v)
{
    const float r = std::floor(v + 0.5f);
    if (r > 32767.0f)
        return 32767;
    if (r < -32768.0f)
        return -32768;
    return static_cast<int16_t>(r);
}
} // namespace

tTivSoundPlayer::tMixerLock::tMixerLock() : m_bEnabled(OSDisableInterrupts()) {}

tTivSoundPlayer::tMixerLock::~tMixerLock()
{
    OSRestoreInterrupts(m_bEnabled);
}

tTivSoundPlayer::tTivSoundPlayer(short ClearSamples)
    : m_pVoice(nullptr), m_writeOff(0), m_fillOff(0), m_History(), m_InCount(0), m_NextOut(0)
{
    m_pBuffer = static_cast<int16_t*>(tTivrelBase::TivrelAllocation(BUFFER_SIZE * sizeof(int16_t), 32));
    m_pConvert = static_cast<int16_t*>(tTivrelBase::TivrelAllocation(MAX_CONVERTED * 2 * sizeof(int16_t), 32));
    ZQASSERTL(m_pBuffer != nullptr && m_pConvert != nullptr, ASSERT_DEFAULT, "No memory for the voice playback");
    if (m_pBuffer != nullptr)
    {
        uint32_t Clear = ClearSamples > 0 ? 4u * static_cast<uint32_t>(ClearSamples) : 0;
        if (Clear > BUFFER_SIZE * sizeof(int16_t))
            Clear = BUFFER_SIZE * sizeof(int16_t);
        std::memset(m_pBuffer, 0, Clear);
    }

    // A windowed sinc at the two phases the output falls on: whole input samples and halfway between two. Each
    // phase is scaled to pass a constant unchanged.
    const double fc = kCutoffHz / kInputRate;
    const double Reach = TAPS_HALF + 1.0;
    for (int Phase = 0; Phase < 2; ++Phase)
    {
        double Sum = 0.0;
        double Taps[2 * TAPS_HALF + 1];
        for (int d = -TAPS_HALF; d <= TAPS_HALF; ++d)
        {
            const double t = 0.5 * Phase - d; // from the input sample to the output's position
            const double x = 2.0 * fc * t;
            const double Sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double u = (t + Reach) / (2.0 * Reach); // 0 to 1 over the window
            const double Window =
                u <= 0.0 || u >= 1.0 ? 0.0 : 0.42 - 0.5 * std::cos(2.0 * kPi * u) + 0.08 * std::cos(4.0 * kPi * u);
            Taps[d + TAPS_HALF] = Sinc * Window;
            Sum += Taps[d + TAPS_HALF];
        }
        for (int i = 0; i < 2 * TAPS_HALF + 1; ++i)
            m_Taps[Phase][i] = static_cast<float>(Taps[i] / Sum);
    }

    RegisterFrameCallback();
}

void tTivSoundPlayer::VoiceCallback(void* pVoice)
{
    // Inside another acquirer's AXAcquireVoice, with interrupts disabled: the voice is no longer ours.
    AXVPB* pAX = static_cast<AXVPB*>(pVoice);
    tTivSoundPlayer* pPlayer = pAX != nullptr ? static_cast<tTivSoundPlayer*>(pAX->userContext) : nullptr;
    if (pPlayer != nullptr && pPlayer->m_pVoice == pAX)
    {
        pPlayer->m_pVoice = nullptr;
        return;
    }
    ZQASSERTL(false, ASSERT_DEFAULT, "Ooops! Voice callback on unknown voice");
}

void tTivSoundPlayer::SetVoiceAddress(uint32_t Current)
{
    const uint32_t Start = OSCachedToPhysical(m_pBuffer) / 2;
    const uint32_t End = Start + BUFFER_SIZE - 1;
    const uint32_t At = Start + Current;
    AXPBADDR Addr = {};
    Addr.loopFlag = 1;
    Addr.format = AX_PB_FORMAT_PCM16;
    Addr.loopAddressHi = static_cast<uint16_t>(Start >> 16);
    Addr.loopAddressLo = static_cast<uint16_t>(Start);
    Addr.endAddressHi = static_cast<uint16_t>(End >> 16);
    Addr.endAddressLo = static_cast<uint16_t>(End);
    Addr.currentAddressHi = static_cast<uint16_t>(At >> 16);
    Addr.currentAddressLo = static_cast<uint16_t>(At);
    AXSetVoiceAddr(m_pVoice, &Addr);
}

uint32_t tTivSoundPlayer::GetPlayOffset() const
{
    if (m_pVoice == nullptr)
        return 0;
    const uint32_t Start = OSCachedToPhysical(m_pBuffer) / 2;
    const uint32_t At = AXGetVoiceCurrentAddr(m_pVoice);
    // A looped voice never leaves the ring; a position outside it is taken as its start.
    return At >= Start && At < Start + BUFFER_SIZE ? At - Start : 0;
}

void tTivSoundPlayer::SetPlayOffset(uint32_t Offset)
{
    tMixerLock Lock;
    if (m_pVoice != nullptr)
        SetVoiceAddress(Offset % BUFFER_SIZE);
}

void tTivSoundPlayer::ResetFilter()
{
    std::memset(m_History, 0, sizeof m_History);
    m_InCount = m_NextOut = 0;
}

uint32_t tTivSoundPlayer::Convert(const int16_t* pSamples, unsigned long Frames)
{
    uint32_t Made = 0;
    for (unsigned long f = 0; f < Frames; ++f)
    {
        m_History[m_InCount % HISTORY] = static_cast<float>(pSamples[2 * f]);
        ++m_InCount;
        // Every output whose filter reach is now in: at position NextOut / 2 input samples.
        while (Made < MAX_CONVERTED && m_NextOut / 2 + TAPS_HALF < m_InCount)
        {
            const uint64_t Centre = m_NextOut / 2;
            const float* pTaps = m_Taps[m_NextOut & 1];
            float Sum = 0.0f;
            for (int d = -TAPS_HALF; d <= TAPS_HALF; ++d)
            {
                // Before the first input the stream is silent.
                if (d < 0 && Centre < static_cast<uint64_t>(-d))
                    continue;
                Sum += pTaps[d + TAPS_HALF] * m_History[(Centre + d) % HISTORY];
            }
            m_pConvert[Made++] = Clamp16(Sum);
            m_NextOut += 3;
        }
    }
    return Made;
}

// Called under the mixer lock with n converted samples: they go into the ring after the last block, and the voice
// is pulled back behind them if it has drifted too far from the newest.
void tTivSoundPlayer::WriteRing(uint32_t n)
{
    uint32_t Start = m_writeOff;
    ZQASSERTL(Start < BUFFER_SIZE, ASSERT_DEFAULT, "start offset out of buffer range");
    if (Start >= BUFFER_SIZE)
        Start = 0;
    const uint32_t First = n < BUFFER_SIZE - Start ? n : BUFFER_SIZE - Start;
    std::memcpy(m_pBuffer + Start, m_pConvert, First * sizeof(int16_t));
    if (n > First)
        std::memcpy(m_pBuffer, m_pConvert + First, (n - First) * sizeof(int16_t));
    m_writeOff = (Start + n) % BUFFER_SIZE;

    // Keep the voice a little behind the newest block: far enough not to run into unwritten samples when a frame
    // is late, near enough to be heard with the singer.
    const long d = static_cast<long>(Start) - static_cast<long>(GetPlayOffset());
    if (d > -DRIFT_WINDOW && d < DRIFT_WINDOW && (d > MAX_AHEAD || d < 0))
    {
        const long At = static_cast<long>(Start) - RESYNC_AHEAD;
        SetVoiceAddress(static_cast<uint32_t>(At < 0 ? At + static_cast<long>(BUFFER_SIZE) : At));
    }
    DCFlushRange(m_pBuffer, BUFFER_SIZE * sizeof(int16_t));
}

} // namespace Tivrel
