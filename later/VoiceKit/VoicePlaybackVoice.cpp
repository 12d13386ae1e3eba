// The release build's voice: Start and Stop post a request, and the voice library's frame callback carries it out
// at the next audio frame, so that the song's background load may start the voice. The callback also clears what
// the voice has played and lets go of a voice the library stopped.
//
// The callback runs under the mixer's lock. Start takes the same lock around acquiring the voice and posting the
// request, so the callback never sees the request before the voice is stored; WriteStereoSamples takes it while it
// writes the ring and re-points the voice, so the callback cannot free the voice under it.
#include "Code/VoiceKit/TivrelBase.h"
#include "Code/VoiceKit/VoicePlayback.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"
#include "Platform/OS/OSCache.h"

#include <cstring>

namespace Tivrel
{

std::atomic<tTivSoundPlayer*> tTivSoundPlayer::s_pPlayer{nullptr};

void tTivSoundPlayer::RegisterFrameCallback()
{
    tMixerLock Lock;
    s_pPlayer = this;
    const AXFrameCallback Previous = AXRegisterCallback(AudioFrameCallback);
    if (Previous != AudioFrameCallback)
        s_originalCallback = Previous;
}

tTivSoundPlayer::~tTivSoundPlayer()
{
    {
        // Nothing is left for a frame to do: the voice goes now.
        tMixerLock Lock;
        if (m_pVoice != nullptr)
            Release();
        m_State = STATE_STOPPED;
        s_pPlayer = nullptr;
        const AXFrameCallback Current = AXRegisterCallback(s_originalCallback);
        if (Current != AudioFrameCallback)
            AXRegisterCallback(Current); // someone came after us: leave theirs
        s_originalCallback = nullptr;
    }
    tTivrelBase::TivrelFree(m_pBuffer);
    tTivrelBase::TivrelFree(m_pConvert);
}

void tTivSoundPlayer::AudioFrameCallback()
{
    if (tTivSoundPlayer* pPlayer = s_pPlayer.load())
        pPlayer->FrameRequest();
    if (s_originalCallback != nullptr)
        s_originalCallback();
}

void tTivSoundPlayer::Start()
{
    if (m_pBuffer == nullptr)
        return;
    tMixerLock Lock;
    if (m_State == STATE_PLAYING || m_pVoice != nullptr)
        return;
    // The voice is stored before the request is posted: a frame in between would otherwise end the request and
    // leave the voice held, never set up nor freed.
    AXVPB* pVoice = AXAcquireVoice(PRIORITY, VoiceCallback, this);
    m_pVoice = pVoice;
    m_State = STATE_START;
    if (pVoice == nullptr)
        return; // the next frame goes back to STATE_STOPPED; the song is sung without playback
    std::memset(m_pBuffer, 0, BUFFER_SIZE * sizeof(int16_t));
    DCFlushRange(m_pBuffer, BUFFER_SIZE * sizeof(int16_t));
    m_writeOff = m_fillOff = 0;
    m_bFreshStart = true;
}

void tTivSoundPlayer::Stop()
{
    if (m_State != STATE_STOPPED)
        m_State = STATE_STOP;
}

void tTivSoundPlayer::Update() {}

void tTivSoundPlayer::Release()
{
    AXSetVoiceState(m_pVoice, AX_PB_STATE_STOP);
    MIXReleaseChannel(m_pVoice);
    AXFreeVoice(m_pVoice);
    m_pVoice = nullptr;
}

void tTivSoundPlayer::ClearBehind()
{
    const uint32_t Start = OSCachedToPhysical(m_pBuffer) / 2;
    const uint32_t At = AXGetVoiceCurrentAddr(m_pVoice);
    if (At < Start || At >= Start + BUFFER_SIZE)
        return;
    const uint32_t p = At - Start;
    const uint32_t n = p >= m_fillOff ? p - m_fillOff : p + (BUFFER_SIZE - m_fillOff);
    const uint32_t First = n < BUFFER_SIZE - m_fillOff ? n : BUFFER_SIZE - m_fillOff;
    std::memset(m_pBuffer + m_fillOff, 0, First * sizeof(int16_t));
    if (n > First)
        std::memset(m_pBuffer, 0, (n - First) * sizeof(int16_t));
    m_fillOff = p;
}

void tTivSoundPlayer::FrameRequest()
{
    switch (m_State.load())
    {
    case STATE_START:
        if (m_pVoice == nullptr)
        {
            m_State = STATE_STOPPED;
            break;
        }
        MIXInitChannel(m_pVoice, 0, 0, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, 64, 127, 0);
        SetVoiceAddress(0);
        AXSetVoiceSrcType(m_pVoice, AX_SRC_TYPE_NONE);
        AXSetVoiceState(m_pVoice, AX_PB_STATE_RUN);
        m_State = STATE_PLAYING;
        break;
    case STATE_PLAYING:
        if (m_pVoice == nullptr)
        {
            m_State = STATE_STOPPED;
            break;
        }
        // A ring the writer stops feeding plays silence rather than its old sound again.
        ClearBehind();
        // A voice the library stopped is let go; the next frame finds none and ends the request.
        if (m_pVoice.load()->pb.state == AX_PB_STATE_STOP)
        {
            MIXReleaseChannel(m_pVoice);
            AXSetVoiceState(m_pVoice, AX_PB_STATE_STOP);
            AXFreeVoice(m_pVoice);
            m_pVoice = nullptr;
        }
        break;
    case STATE_STOP:
        if (m_pVoice != nullptr)
            Release();
        m_State = STATE_STOPPED;
        break;
    default:
        break;
    }
}

void tTivSoundPlayer::WriteStereoSamples(const int16_t* pSamples, unsigned long Frames)
{
    // Samples handed over while the voice is not playing are dropped.
    if (Frames == 0 || pSamples == nullptr || m_State != STATE_PLAYING || m_pVoice == nullptr)
        return;
    if (Frames > MAX_STEREO_FRAMES)
        Frames = MAX_STEREO_FRAMES;
    if (m_bFreshStart.exchange(false))
        ResetFilter();
    const uint32_t n = Convert(pSamples, Frames);

    tMixerLock Lock;
    if (m_State != STATE_PLAYING || m_pVoice == nullptr) // stopped or lost while converting
        return;
    WriteRing(n);
}

} // namespace Tivrel
