// A microphone source on a USB microphone slot: once a frame it reads what the driver has (16-bit samples at
// 16000 Hz) into its ring as floats, and pushes whole blocks on. With fill silence, the time a device delivers
// nothing becomes silence, so the stream keeps its timing once the first samples have arrived.
#pragma once

#include "voicekit/signal/Microphone.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class DrvMicrophone : public Microphone
{
  public:
    // Opens the slot with a buffer of the block's duration, at least 100 ms. The source is opened (state 0)
    // when the device opened, else not opened (-1).
    DrvMicrophone(int8_t deviceIndex, uint32_t blockLength, uint32_t ringLength, uint16_t sampleRate,
                  zrMicrophoneMode mode, bool fillSilence);
    ~DrvMicrophone() override;

    uint32_t StartAutoSampling() override;
    uint32_t StopAutoSampling() override;
    uint32_t FlushBuffer() override;
    uint32_t SetVolume(float volume) override;
    uint32_t SetMute(bool mute) override;
    // Asks the driver; a source that samples a device no longer open stops first.
    bool IsOpen() override;
    const TivArray<float>& SampleFirstBlock() override { return AcqBlock(); }
    void Process() override;

    // Opens the slot again with the parameters of its last open and samples again.
    uint32_t ReOpen();
    // Fills out with n samples: silence, or a read of the device. A failed device read gives no samples: the
    // driver's code comes back and out is left alone.
    uint32_t ReadBlock(uint32_t n, float* out, bool silence);

    int8_t GetDeviceIndex() const { return m_iDeviceIndex; }
    uint32_t GetOpenResult() const { return m_iOpenResult; }

    static int32_t s_iRefCount;

  private:
    int8_t m_iDeviceIndex;
    uint32_t m_iOpenResult;
    float* m_pReadBuffer = nullptr;
    uint32_t m_iReadBufferLength = 0;
    int16_t* m_pDeviceBuffer = nullptr;
    uint32_t m_iLastTimeReference = 0;
    bool m_bAutoSamplingWanted = true;
    bool m_bFillSilence;
};

} // namespace Tivrel::SignalProcessing
