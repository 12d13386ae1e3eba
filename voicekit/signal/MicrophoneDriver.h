// The kit's only contact with the USB microphones: static functions over the platform's microphone library for
// four device slots. Devices capture at 48000 Hz, 16-bit mono; Read hands their samples out reduced three to one,
// to 16000 Hz, still as 16-bit integers. Main thread only.
#pragma once

#include "Platform/NMIC/NMIC.h"

#include <cstdint>

namespace Tivrel::Driver
{

// Result codes of the driver layer (the engine maps them to its own).
enum : uint32_t
{
    ZR_OK = 0,
    ZR_ERR_FAIL = 1,
    ZR_ERR_MIC_FATAL = 9,
    ZR_ERR_MIC_NO_DEVICE = 10,
    ZR_ERR_MIC_ALREADY_INITIALIZED = 11,
    ZR_ERR_MIC_NOT_YET_INITIALIZED = 12, // also a source's slot that was never opened
    ZR_ERR_MIC_INVALID_INDEX = 13,
    ZR_ERR_MIC_ALREADY_OPENED = 14,
    ZR_ERR_MIC_ALREADY_IN_USE = 15, // the library is busy, or a source already samples
    ZR_ERR_MIC_NOT_READY = 16,
    ZR_ERR_INVALID_PARAMETER = 34,
};

// A slot's status bits.
enum zrMicrophoneStatus : uint32_t
{
    ZR_NONE = 0,
    ZR_CONNECTED = 1, // the last probe found a microphone
    ZR_OPENED = 2,    // opened and not closed since
};

// Three 32-bit words: word 0 holds the channel count in bits 28-31 and the bits per sample in bits 12-27; word 1
// the buffer length in milliseconds in bits 10-31; word 2 the sample rate in Hz.
struct zrMicrophoneOpenParams
{
    uint32_t m_iFormat = 0;
    uint32_t m_iBuffer = 0;
    uint32_t m_iSampleRate = 0;

    uint32_t GetChannels() const { return m_iFormat >> 28; }
    uint32_t GetBitsPerSample() const { return (m_iFormat >> 12) & 0xFFFFu; }
    uint32_t GetBufferLength() const { return m_iBuffer >> 10; }
    uint32_t GetSampleRate() const { return m_iSampleRate; }

    void SetChannels(uint32_t channels) { m_iFormat = (m_iFormat & 0x0FFFFFFFu) | ((channels & 0xFu) << 28); }
    void SetBitsPerSample(uint32_t bits) { m_iFormat = (m_iFormat & 0xF0000FFFu) | ((bits & 0xFFFFu) << 12); }
    void SetBufferLength(uint32_t ms) { m_iBuffer = (m_iBuffer & 0x3FFu) | ((ms & 0x3FFFFFu) << 10); }
    void SetSampleRate(uint32_t rate) { m_iSampleRate = rate; }
};
static_assert(sizeof(zrMicrophoneOpenParams) == 12);

class MicrophoneDriver
{
  public:
    using AllocationFunction = void* (*)(uint32_t size, uint32_t alignment);
    using FreeFunction = void (*)(void* p);

    static constexpr int8_t kMaxDevices = 4;
    static constexpr uint32_t kWorkAreaSamples = 10000;

    // Initialises the library for four slots over work memory claimed once with the allocation hook.
    static uint32_t Init(AllocationFunction alloc, FreeFunction free);
    // Entry i of status[4] = GetStatus(i).
    static void Enumerate(zrMicrophoneStatus* status);
    // Probes the slot and returns its status word.
    static zrMicrophoneStatus GetStatus(int8_t index);
    // Probes the slot and updates its record.
    static bool IsConnected(int8_t index);

    static uint32_t Open(int8_t index, const zrMicrophoneOpenParams& params);
    static uint32_t Close(int8_t index);
    // Empties the device's ring.
    static uint32_t Reset(int8_t index);
    static uint32_t StartStreaming(int8_t index);
    static uint32_t StopStreaming(int8_t index);
    // Fills the first byteCount bytes of buffer with 16-bit samples at 16000 Hz. The buffer must hold three
    // times byteCount: the device's 48000 Hz samples are read into it first.
    static uint32_t Read(int8_t index, void* buffer, uint32_t byteCount);
    // Bytes of 16-bit 16000 Hz samples that can be read now.
    static uint32_t GetAvailableBytes(int8_t index);
    static bool IsOpen(int8_t index);
    // Volume 0.0 to 1.0 within the device's limits.
    static uint32_t SetVolume(int8_t index, float volume);
    static float GetVolume(int8_t index);
    static uint32_t SetMute(int8_t index, bool mute);
    static uint32_t GetOpenParams(int8_t index, zrMicrophoneOpenParams& params);
    static int8_t GetMaxNumberOfDevices() { return kMaxDevices; }
#if ZQ_LATER
    // The later version's per-frame hook of the player set-up; nothing to do.
    static void Update() {}
#endif

    // The library's error numbers as driver codes.
    static uint32_t ConvertError(int32_t error);

    // What a slot's record says (for tests and diagnostics).
    static int32_t GetKind(int8_t index);
    static const char* GetDescription(int8_t index);
    static bool HasBeenInit() { return m_bHasBeenInit; }

    // Test seam: back to the state at program start, except for the work memory, which the driver keeps for the
    // program's life (so a new Init reuses it).
    static void ResetForTesting();

  private:
    static void SetFlags(int8_t index, uint32_t flags);
    static void UnSetFlags(int8_t index, uint32_t flags);
    static bool CheckFlags(int8_t index, uint32_t flags);
    static bool Check_MicIndex(int8_t index) { return static_cast<uint8_t>(index) < static_cast<uint8_t>(kMaxDevices); }

    static bool m_bHasBeenInit;
    static void* pWorkZone;
};

} // namespace Tivrel::Driver
