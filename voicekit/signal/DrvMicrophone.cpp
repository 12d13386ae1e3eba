/*
 * Keeps a microphone source running from frame to frame: it opens a driver slot, starts streaming,
 * and moves samples through a device buffer and a float buffer into the ring. Process does this
 * work and also starts an opened source by itself while sampling is wanted. StartAutoSampling sets
 * that wish and StopAutoSampling clears it, so a stopped source stays stopped until it is started
 * or reopened. The sampling state and the wish are separate: the state says what has been done,
 * the wish what Process may do next.
 */
#include "voicekit/signal/DrvMicrophone.h"

#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/foundation/StopWatch.h"
#include "voicekit/signal/MicrophoneDriver.h"

namespace Tivrel::SignalProcessing
{

using Driver::MicrophoneDriver;

// Counts the living instances: the constructor raises it and the destructor lowers it.
int32_t DrvMicrophone::s_iRefCount = 0;

DrvMicrophone::DrvMicrophone(int8_t deviceIndex, uint32_t blockLength, uint32_t ringLength, uint16_t sampleRate,
                             zrMicrophoneMode mode, bool fillSilence)
    : Microphone(blockLength, sampleRate, ringLength, mode), m_iDeviceIndex(deviceIndex), m_bFillSilence(fillSilence)
{
    ++s_iRefCount;

    Driver::zrMicrophoneOpenParams params;
    params.SetChannels(1);
    params.SetBitsPerSample(16);
    params.SetSampleRate(sampleRate);
    // 160 samples at 16000 Hz last 10 ms, which the floor below raises to 100; 3200 samples last
    // 200 ms and are kept.
    const float milliseconds = 1000.0f * static_cast<float>(blockLength) / static_cast<float>(sampleRate);
    uint32_t bufferMs = Foundation::TruncateToUInt32(milliseconds);
    if (bufferMs < 100)
        bufferMs = 100;
    params.SetBufferLength(bufferMs);
    m_iOpenResult = MicrophoneDriver::Open(deviceIndex, params);

    // Four times the ring: the driver reads 48000 Hz samples into the device buffer before reducing them.
    const uint64_t length = 4ull * ringLength;
    // Computed in 64 bits and checked before narrowing, so a huge ring length leaves both buffers
    // null and the read length 0 instead of wrapping to a small allocation.
    if (length <= UINT32_MAX / sizeof(float)) {
        m_iReadBufferLength = static_cast<uint32_t>(length);
        m_pReadBuffer = static_cast<float*>(
            Foundation::MemoryManager::Alloc(static_cast<uint32_t>(length * sizeof(float)), 4));
        m_pDeviceBuffer = static_cast<int16_t*>(
            Foundation::MemoryManager::Alloc(static_cast<uint32_t>(length * sizeof(int16_t)), 4));
        if (m_pReadBuffer == nullptr || m_pDeviceBuffer == nullptr)
            m_iReadBufferLength = 0; // reads nothing rather than into nothing
    }
    if (m_iOpenResult == Driver::ZR_OK)
        m_iSamplingState = kOpened;
}

DrvMicrophone::~DrvMicrophone()
{
    // Streaming ends and the slot closes before the buffers that the reads use are freed.
    StopAutoSampling();
    MicrophoneDriver::Close(m_iDeviceIndex);
    if (m_pReadBuffer != nullptr)
        Foundation::MemoryManager::Free(m_pReadBuffer);
    if (m_pDeviceBuffer != nullptr)
        Foundation::MemoryManager::Free(m_pDeviceBuffer);
    --s_iRefCount;
}

uint32_t DrvMicrophone::StartAutoSampling()
{
    uint32_t result = 0;
    // The slot may have been opened since construction, so the driver is asked again; if it is
    // still closed, the caller gets the result of the constructor's open and the wish is left as
    // it was.
    if (m_iSamplingState == kNotOpened) {
        if (!MicrophoneDriver::IsOpen(m_iDeviceIndex))
            return m_iOpenResult;
        m_iSamplingState = kOpened;
    }
    if (m_iSamplingState == kOpened || m_iSamplingState == kStopped) {
        FlushBuffer();
        result = MicrophoneDriver::StartStreaming(m_iDeviceIndex);
        m_iBlockCounter = 0;
        m_iTotalCapturedSamples = 0;
        // The next interval is measured from 0 and means nothing, but Process uses an interval
        // only when samples were counted in an earlier call, and by then a real reference is
        // stored.
        m_iLastTimeReference = 0;
        SetDate(TivDate::ZeroTime);
        m_iSamplingState = kSampling;
    } else if (m_iSamplingState == kSampling) {
        result = Driver::ZR_ERR_MIC_ALREADY_IN_USE;
    }
    m_bAutoSamplingWanted = true;
    return result;
}

uint32_t DrvMicrophone::StopAutoSampling()
{
    uint32_t result = 0;
    // The driver is called only when sampling, yet the wish below is cleared in every state, which
    // keeps Process from starting an opened source.
    if (IsSampling()) {
        result = MicrophoneDriver::StopStreaming(m_iDeviceIndex);
        m_iSamplingState = kStopped;
    }
    m_bAutoSamplingWanted = false;
    return result;
}

uint32_t DrvMicrophone::FlushBuffer()
{
    m_oRing.Clear();
    return MicrophoneDriver::Reset(m_iDeviceIndex);
}

uint32_t DrvMicrophone::SetVolume(float volume)
{
    return MicrophoneDriver::SetVolume(m_iDeviceIndex, volume);
}

uint32_t DrvMicrophone::SetMute(bool mute)
{
    return MicrophoneDriver::SetMute(m_iDeviceIndex, mute);
}

bool DrvMicrophone::IsOpen()
{
    const bool open = MicrophoneDriver::IsOpen(m_iDeviceIndex);
    // Stopping also clears the wish, so a lost device is not restarted by Process; ReOpen does
    // that.
    if (!open && IsSampling())
        StopAutoSampling();
    return open;
}

void DrvMicrophone::Process()
{
    if ((m_iSamplingState == kOpened || m_iSamplingState == kStopped) && m_bAutoSamplingWanted) {
        StopAutoSampling();
        StartAutoSampling();
        FlushBuffer();
    }

    // Signed, so that a full ring (no room at all) stops below instead of asking for a huge read.
    int32_t available = static_cast<int32_t>(MicrophoneDriver::GetAvailableBytes(m_iDeviceIndex));

    Driver::StopWatch* watch = Driver::StopWatch::Instance();
    const uint32_t now = Driver::StopWatch::GetCurrentTimeReference();
    const float elapsed = watch != nullptr ? watch->TimeInterval(m_iLastTimeReference, now) : 0.0f;
    // Stored on every call, also when samples arrive, so that a later gap is measured from the
    // last frame only.
    m_iLastTimeReference = now;

    bool silent = false;
    if (available < 2 && m_iTotalCapturedSamples != 0 && m_bFillSilence) {
        // Expressed in bytes like the driver's count, two per sample: 0.25 s at 16000 Hz gives
        // 4000 samples, so 8000.
        available = Foundation::TruncateToInt32(2.0 * static_cast<double>(elapsed * static_cast<float>(SampleRate())));
        silent = true;
    }

    const int32_t samples = available >> 1;
    m_iTotalCapturedSamples += static_cast<uint32_t>(samples);
    const int32_t room = static_cast<int32_t>(m_oRing.FreeRoom());
    // When more is on offer than fits, the read stops one sample short of the room: 150 samples
    // for a room of 100 become 198 bytes, so 99 samples. A room of 0 gives -2 and a room of 1
    // gives 0, and both return below.
    if (samples > room)
        available = (room - 1) * 2;
    if (available <= 1)
        return;
    uint32_t n = static_cast<uint32_t>(available / 2);
    if (n > m_iReadBufferLength)
        n = m_iReadBufferLength;
    // n is 0 when the buffers could not be allocated; a failed read leaves the ring as it was.
    if (n == 0 || ReadBlock(n, m_pReadBuffer, silent) != Driver::ZR_OK)
        return;
    m_oRing.Push(m_pReadBuffer, n);
}

uint32_t DrvMicrophone::ReadBlock(uint32_t n, float* out, bool silence)
{
    if (silence) {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = 0.0f;
        return Driver::ZR_OK;
    }
    const uint32_t result = MicrophoneDriver::Read(m_iDeviceIndex, m_pDeviceBuffer, 2 * n);
    if (result != Driver::ZR_OK)
        return result;
    // The factor is 1/32768, so -32768 becomes -1.0 and 16384 becomes 0.5; the result stays below
    // 1.0.
    for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(m_pDeviceBuffer[i]) * 3.0517578125e-05f;
    return Driver::ZR_OK;
}

uint32_t DrvMicrophone::ReOpen()
{
    Driver::zrMicrophoneOpenParams params;
    if (uint32_t result = MicrophoneDriver::GetOpenParams(m_iDeviceIndex, params); result != Driver::ZR_OK)
        return result;
    // A sample size of 0 bits marks parameters that cannot be used to open the slot, so the driver
    // is not asked to.
    if (params.GetBitsPerSample() == 0)
        return Driver::ZR_ERR_MIC_NOT_YET_INITIALIZED;
    if (uint32_t result = MicrophoneDriver::Open(m_iDeviceIndex, params); result != Driver::ZR_OK)
        return result;
    if (m_iSamplingState == kNotOpened)
        m_iSamplingState = kOpened;
    if (IsSampling())
        return 0;
    return StartAutoSampling();
}

} // namespace Tivrel::SignalProcessing
