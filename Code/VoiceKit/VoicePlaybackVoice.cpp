// The development build's voice: set up and torn down by the calling thread under the mixer's lock, cleared behind
// by Update from the main loop.
#include "Code/VoiceKit/VoicePlayback.h"

#include "Code/VoiceKit/TivrelBase.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSCache.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

namespace Tivrel
{

void tTivSoundPlayer::RegisterFrameCallback()
{
    const AXFrameCallback Previous = AXRegisterCallback(AudioFrameCallback);
    // A second player finds AudioFrameCallback already registered. Storing it as the original
    // would make AudioFrameCallback call itself without end, so the earlier link is kept.
    if (Previous != AudioFrameCallback)
        s_originalCallback = Previous;
}

tTivSoundPlayer::~tTivSoundPlayer()
{
    // The voice loops over m_pBuffer, so it has to be released before the ring is freed below.
    Stop();
    {
        tMixerLock Lock;
        // The registered callback can only be learned by replacing it, so the swap comes first and
        // is undone if the one found was not ours. The lock keeps a frame from running between the
        // two steps.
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
    if (s_originalCallback != nullptr)
        s_originalCallback();
}

void tTivSoundPlayer::Start()
{
    if (m_pVoice != nullptr || m_pBuffer == nullptr)
        return;
    tMixerLock Lock;
    // Passing this as the user context is what lets VoiceCallback find the player when another
    // acquirer takes the voice.
    AXVPB* pVoice = AXAcquireVoice(PRIORITY, VoiceCallback, this);
    if (pVoice == nullptr)
    {
        ZQASSERTF(false, ("WARNING! Voice Acquisition failed!"));
        return;
    }
    m_pVoice = pVoice;
    std::memset(m_pBuffer, 0, BUFFER_SIZE * sizeof(int16_t));
    DCFlushRange(m_pBuffer, BUFFER_SIZE * sizeof(int16_t));
    MIXInitChannel(m_pVoice, 0, 0, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, 64, 127, 0);
    SetVoiceAddress(0);
    AXSetVoiceSrcType(m_pVoice, AX_SRC_TYPE_NONE);
    AXSetVoiceState(m_pVoice, AX_PB_STATE_RUN);
    m_writeOff = m_fillOff = 0;
    ResetFilter();
}

// Expects the mixer lock to be held and a voice to be present. m_pVoice is cleared last because
// the three calls before it still need it.
void tTivSoundPlayer::Release()
{
    AXSetVoiceState(m_pVoice, AX_PB_STATE_STOP);
    MIXReleaseChannel(m_pVoice);
    AXFreeVoice(m_pVoice);
    m_pVoice = nullptr;
}

void tTivSoundPlayer::Stop()
{
    tMixerLock Lock;
    if (m_pVoice != nullptr)
        Release();
}

void tTivSoundPlayer::Update()
{
    tMixerLock Lock;
    if (m_pVoice == nullptr)
        return;
    const uint32_t p = GetPlayOffset();
    // The distance played since the last clearing, across the wrap if need be. With m_fillOff
    // 12000 and p 400, n is 400 + 800 = 1200: 800 samples are cleared up to the ring's end and 400
    // from its start. Equal offsets clear nothing.
    const uint32_t n = p >= m_fillOff ? p - m_fillOff : p + (BUFFER_SIZE - m_fillOff);
    const uint32_t First = n < BUFFER_SIZE - m_fillOff ? n : BUFFER_SIZE - m_fillOff;
    std::memset(m_pBuffer + m_fillOff, 0, First * sizeof(int16_t));
    if (n > First)
        std::memset(m_pBuffer, 0, (n - First) * sizeof(int16_t));
    m_fillOff = p;
    if (m_pVoice.load()->pb.state == AX_PB_STATE_STOP)
        Release();
}

void tTivSoundPlayer::WriteStereoSamples(const int16_t* pSamples, unsigned long Frames)
{
    if (Frames == 0 || m_pVoice == nullptr || pSamples == nullptr)
        return;
    ZQASSERTL(Frames <= MAX_STEREO_FRAMES, ASSERT_DEFAULT, "Too many samples to convert in one frame");
    if (Frames > MAX_STEREO_FRAMES)
        Frames = MAX_STEREO_FRAMES;
    // The filtering runs outside the lock so that the mixer is not held up by it, which is why the
    // voice is checked again afterwards.
    const uint32_t n = Convert(pSamples, Frames);

    tMixerLock Lock;
    if (m_pVoice == nullptr) // taken away while converting
        return;
    WriteRing(n);
}

} // namespace Tivrel
