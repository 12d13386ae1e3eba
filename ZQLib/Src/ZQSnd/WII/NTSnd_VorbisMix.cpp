// How a Vorbis voice reaches the speakers: the mixer set-up of its voices at Start (3D articulation, a Wii Remote
// speaker, or a panned mixer channel), its volume, 3D placement and the biquad low-pass filter that follows the
// effect variable LPFCUTOFF.
#include "ZQSnd/WII/NTSnd_Vorbis.h"

#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSThread.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSndHandle.h"
#include "ZQTrig/ZQTrig.h"
#include "ZQVector/ZQVector.h"

#include <cmath>

namespace
{
constexpr int32_t LEVEL_OFF = -960;
constexpr float MAX_CUT_OFF = 16000.0f;
constexpr float TWO_PI = 6.28318530717958647692f;
constexpr float PI = 3.14159265358979323846f;

struct tPan
{
    uint8_t pan;
    uint8_t span;
};
// Placement index: left front, right front, centre halfway, centre front, left rear, right rear.
constexpr tPan SIMPLE_PAN[6] = {{0, 127}, {127, 127}, {64, 64}, {64, 127}, {0, 0}, {127, 0}};

tNTSnd_Wii::tNTSnd_RemoteSpeakers RemoteOf(float value)
{
    // Truncated to an unsigned integer: a negative, huge or not-a-number value selects no remote.
    if (!(value >= 0.0f) || value >= 4.0f)
        return tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE;
    return static_cast<tNTSnd_Wii::tNTSnd_RemoteSpeakers>(static_cast<uint32_t>(value));
}
} // namespace

void tNTSnd_VorbisHandle::GetSimplePanData(unsigned long index, unsigned long* pan, unsigned long* span)
{
    if (index >= sizeof SIMPLE_PAN / sizeof SIMPLE_PAN[0])
        return;
    if (pan)
        *pan = SIMPLE_PAN[index].pan;
    if (span)
        *span = SIMPLE_PAN[index].span;
}

const tNTSnd_VorbisHandle::__BIQUAD_COEF& tNTSnd_VorbisHandle::LookUpLPFTable(unsigned long cutOff)
{
    return NTSnd_LookUpLPFTable(cutOff);
}

int16_t tNTSnd_VorbisHandle::ConvertToWiiFixedPoint(float value)
{
    return NTSnd_ConvertToWiiFixedPoint(value);
}

void tNTSnd_VorbisHandle::CalcBiquadCoeffs(__BIQUAD_COEF* coefficients, float cutOff)
{
    NTSnd_CalcBiquadCoeffs(coefficients, cutOff);
}

tZQSnd::tError tNTSnd_VorbisHandle::SetAttribute(int32_t id, float value)
{
    if (id == ZQSnd_FourCC("VOL"))
    {
        m_fLevel = value;
        SetLevel(value);
    }
    else if (id == ZQSnd_FourCC("RMTE"))
        m_eRemoteSpeaker = RemoteOf(value); // routed by the next Start
    return tZQSnd::ERR_OK;
}

float tNTSnd_VorbisHandle::VolumeScale() const
{
    // Every effect has VOLSCALE; without its slot the voice is silent.
    float scale = 0.0f;
    tZQSnd_IHandle* handle = GetZQIHandle();
    if (handle && m_iVolScaleVarIndex >= 0)
        handle->GetAttribute(m_iVolScaleVarIndex, &scale);
    return scale;
}

void tNTSnd_VorbisHandle::SetLevel(float level)
{
    if (!m_pEffect)
        return;
    const int32_t d = tNTSnd_Wii::ConvertToDecibels(level * VolumeScale());
    // A running voice keeps the route it was started with; a new "RMTE" counts from the next Start.
    const tNTSnd_Wii::tNTSnd_RemoteSpeakers remote = m_uVoices ? m_eRoutedSpeaker : m_eRemoteSpeaker;
    const uint32_t channels = remote != tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE ? 1 : 2;
    for (uint32_t ch = 0; ch < channels; ++ch)
    {
        tVChannelBuffer& channel = m_ChannelBuffers[ch];
        if (!channel.m_Voice)
            continue;
        if (m_b3D)
            channel.m_AXARTLevel.attenuation = d * 65536;
        else if (remote == tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE)
            MIXSetInput(channel.m_Voice, d);
        else
        {
            int32_t main[4] = {LEVEL_OFF, LEVEL_OFF, LEVEL_OFF, LEVEL_OFF};
            main[remote] = d;
            MIXRmtSetVolumes(channel.m_Voice, 0, main[0], main[1], main[2], main[3], LEVEL_OFF, LEVEL_OFF, LEVEL_OFF,
                             LEVEL_OFF);
        }
    }
}

void tNTSnd_VorbisHandle::SetUpVoiceOutput(uint32_t channel)
{
    tVChannelBuffer& buffer = m_ChannelBuffers[channel];
    if (m_b3D)
    {
        AXARTInitSound(&buffer.m_AXARTSound, buffer.m_Voice, m_VorbisDecoder.GetFrequency());
        AXARTInitArt3D(&buffer.m_AXART3D);
        AXARTInitArtVolume(&buffer.m_AXARTLevel);
        AXARTAddArticulator(&buffer.m_AXARTSound, &buffer.m_AXART3D.art);
        AXARTAddArticulator(&buffer.m_AXARTSound, &buffer.m_AXARTLevel.art);
        AXARTAddSound(&buffer.m_AXARTSound);
        return;
    }
    if (m_eRoutedSpeaker != tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE)
    {
        // Full input, centre front, and the main fader off: only the remote's speaker hears it.
        MIXInitChannel(buffer.m_Voice, 0, 0, LEVEL_OFF, LEVEL_OFF, LEVEL_OFF, 64, 127, LEVEL_OFF);
        SetLevel(m_fLevel);
        tNTSnd_Wii::ActivateWiiRemoteSpeaker(m_eRoutedSpeaker);
        AXSetVoiceRmtOn(buffer.m_Voice, 1);
        return;
    }
    unsigned long pan = 64;
    unsigned long span = 127;
    GetSimplePanData(m_VorbisDecoder.GetNumChannels() == 1 ? 3 : channel, &pan, &span);
    // The channel starts at the voice's level: MIXInitChannel applies at once, while the SetLevel that follows
    // only takes effect at the mixer's next update, after the first frame has been mixed, which would cut the
    // first 3 ms of every sound.
    MIXInitChannel(buffer.m_Voice, 0, tNTSnd_Wii::ConvertToDecibels(m_fLevel * VolumeScale()), LEVEL_OFF, LEVEL_OFF,
                   LEVEL_OFF, static_cast<int32_t>(pan), static_cast<int32_t>(span), 0);
}

void tNTSnd_VorbisHandle::Coefficients(__BIQUAD_COEF* coefficients) const
{
    if (m_bUseButterworth)
        CalcBiquadCoeffs(coefficients, m_fLPFFreq);
    else
        *coefficients = LookUpLPFTable(static_cast<unsigned long>(m_fLPFFreq));
}

void tNTSnd_VorbisHandle::SetUpVoiceFilter(uint32_t channel)
{
    tVChannelBuffer& buffer = m_ChannelBuffers[channel];
    tZQSnd_IHandle* handle = GetZQIHandle();
    const bool found = handle && handle->GetAttribute("LPFCUTOFF", &m_fLPFFreq);
    if (m_fLPFFreq > MAX_CUT_OFF)
    {
        ZQASSERTL(false, ASSERT_WARNING, "SOUND WARNING: Low pass filter cut-off is too high! Defaulting to 16KHz");
        m_fLPFFreq = MAX_CUT_OFF;
    }
    else if (!(m_fLPFFreq >= 0.0f))
    {
        ZQASSERTL(false, ASSERT_WARNING, "SOUND WARNING: Low pass filter cut-off is invalid! Defaulting to 0.0f");
        m_fLPFFreq = 0.0f;
    }
    __BIQUAD_COEF coefficients{};
    Coefficients(&coefficients);
    buffer.m_AXBIQUAD = {};
    buffer.m_AXBIQUAD.on = found ? 1 : 0;
    buffer.m_AXBIQUAD.b0 = coefficients.b0;
    buffer.m_AXBIQUAD.b1 = coefficients.b1;
    buffer.m_AXBIQUAD.b2 = coefficients.b2;
    buffer.m_AXBIQUAD.a1 = coefficients.a1;
    buffer.m_AXBIQUAD.a2 = coefficients.a2;
    AXSetVoiceBiquad(buffer.m_Voice, &buffer.m_AXBIQUAD);
}

void tNTSnd_VorbisHandle::UpdateLPF()
{
    tZQSnd_IHandle* handle = GetZQIHandle();
    if (!handle || m_eRemoteSpeaker != tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE ||
        m_eRoutedSpeaker != tNTSnd_Wii::tNTSnd_RemoteSpeaker_NONE)
        return;
    float value = 0.0f;
    if (!handle->GetAttribute(m_iLPFCutOffVarIndex, &value))
        return;
    if (!(value >= 0.0f && value <= MAX_CUT_OFF))
        ZQASSERTL(false, ASSERT_WARNING, "SOUND WARNING: Invalid frequency for low pass filter cut-off!");
    m_fLPFFreq = value;
    if (m_fLPFFreq > MAX_CUT_OFF)
        m_fLPFFreq = MAX_CUT_OFF;
    else if (!(m_fLPFFreq >= 0.0f))
        m_fLPFFreq = 0.0f;
    if (m_State != tZQSnd::PLAYING)
        return;
    __BIQUAD_COEF coefficients{};
    Coefficients(&coefficients);
    const uint32_t channels = m_VorbisDecoder.GetNumChannels();
    for (uint32_t ch = 0; ch < channels && ch < 2; ++ch)
        if (m_ChannelBuffers[ch].m_Voice)
            AXSetVoiceBiquadCoefs(m_ChannelBuffers[ch].m_Voice, coefficients.b0, coefficients.b1, coefficients.b2,
                                  coefficients.a1, coefficients.a2);
}

void tNTSnd_VorbisHandle::Update3D(zqvector& relPosition, zqvector&)
{
    const float scale = TWO_PI / 4096.0f;
    const float horizontal = PI + static_cast<float>(ZQTrig_ATan2(relPosition.X, relPosition.Z)) * scale;
    const float vertical = PI + static_cast<float>(ZQTrig_ATan2(relPosition.Y, relPosition.Z)) * scale;
    const float distance = ZQVector_Length(&relPosition);
    for (tVChannelBuffer& channel : m_ChannelBuffers)
    {
        if (!channel.m_Voice)
            continue;
        tNTSnd_InterruptsOff off;
        channel.m_AXART3D.hAngle = horizontal;
        channel.m_AXART3D.vAngle = vertical;
        channel.m_AXART3D.closingSpeed = channel.m_AXART3D.dist - distance;
        channel.m_AXART3D.dist = distance;
        channel.m_AXART3D.update = 1;
    }
}
