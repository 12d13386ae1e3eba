/*
 * Runs up to kMaxDevices microphone slots over the NMIC device calls and hands out 16-bit mono
 * samples at 16000 Hz. The devices capture at 48000 Hz, so Read takes three device samples for
 * each one it returns and averages them in the slot's work area. Init comes first; Open then
 * leaves a slot stopped until StartStreaming. Handles, status flags, volumes and work areas live
 * in one table, and each probe through IsConnected rewrites a slot's flags and description.
 */
#include "voicekit/signal/MicrophoneDriver.h"

#include "voicekit/foundation/KitNumbers.h"

#include <cstring>

namespace Tivrel::Driver
{

namespace
{

constexpr uint32_t kDescriptionLength = 32;

struct WiiMic
{
    NMICHandle m_pHandle;
    int32_t m_iKind; // 0 other, 1 wired, 2 wireless, 3 headset
    zrMicrophoneOpenParams m_oParams;
    uint32_t m_iStatus;
    char m_sDescription[kDescriptionLength];
    float m_fVolume;
    float m_afWork[MicrophoneDriver::kWorkAreaSamples];
};

const zrMicrophoneOpenParams g_NullOpenParams{};
const char g_NullDesc[kDescriptionLength] = "n/a";

WiiMic MakeNullMic()
{
    WiiMic mic{};
    mic.m_oParams = g_NullOpenParams;
    std::memcpy(mic.m_sDescription, g_NullDesc, kDescriptionLength);
    return mic;
}

// Must stay above g_WiiMics: the two are initialised in the order written, and the table copies
// this record.
const WiiMic g_NullWiiMic = MakeNullMic();
WiiMic g_WiiMics[MicrophoneDriver::kMaxDevices] = {g_NullWiiMic, g_NullWiiMic, g_NullWiiMic, g_NullWiiMic};

NMICHandle GetHandle(int8_t index)
{
    return g_WiiMics[index].m_pHandle;
}

void SetHandle(int8_t index, NMICHandle handle)
{
    g_WiiMics[index].m_pHandle = handle;
}

void SetDescription(int8_t index, const char* text)
{
    std::memset(g_WiiMics[index].m_sDescription, 0, kDescriptionLength);
    std::strncpy(g_WiiMics[index].m_sDescription, text, kDescriptionLength - 1);
}

NMICOpenParam ConvertOpenParams(const zrMicrophoneOpenParams& params)
{
    NMICOpenParam out{};
    out.bufferMs = params.GetBufferLength();
    out.sampleRate = params.GetSampleRate();
    out.bitsPerSample = static_cast<uint8_t>(params.GetBitsPerSample());
    out.channels = static_cast<uint8_t>(params.GetChannels());
    return out;
}

// The requested rate is only checked here; Open then replaces it with 48000. The signed cast turns
// away a bufferMs above 2147483647 along with 0.
bool check_micOpenParam(const NMICOpenParam& param)
{
    switch (param.sampleRate) {
    case 8000:
    case 11025:
    case 22050:
    case 44100:
    case 48000:
    case 24000:
    case 16000:
        break;
    default:
        return false;
    }
    return param.bitsPerSample == 16 && param.channels == 1 && static_cast<int32_t>(param.bufferMs) > 0;
}

// in[3i], in[3i+1] and in[3i+2] averaged into out[i], in place (out[i] never passes in[3i]).
int downsampleIntMean16bit48000to16000(float* out, const float* in, uint32_t count)
{
    const float third = static_cast<float>(1.0 / 3.0);
    // Samples of 300, 600 and 900 come out as one of 600. One or two samples at the end that do
    // not make a group of three are left out.
    const uint32_t outputs = count / 3;
    for (uint32_t i = 0; i < outputs; ++i)
        out[i] = ((in[3 * i] + in[3 * i + 1]) + in[3 * i + 2]) * third;
    return 1;
}

// One read of count16 output samples: 3 x byteCount bytes of device samples land at the start of buffer, are
// converted in the slot's work area and written back as count16 samples at 16000 Hz.
uint32_t ReadAndReduce(int8_t index, unsigned char* buffer, uint32_t deviceBytes, uint32_t outputs)
{
    uint32_t size = deviceBytes;
    const int32_t error = NMICRead(GetHandle(index), buffer, &size);
    if (error != NMIC_RESULT_SUCCESS)
        return MicrophoneDriver::ConvertError(error); // nothing was read: nothing to convert
    // A device that delivered less than asked leaves silence, not whatever the buffer held before.
    if (size < deviceBytes)
        std::memset(buffer + size, 0, deviceBytes - size);

    float* work = g_WiiMics[index].m_afWork;
    const uint32_t count = deviceBytes / 2;
    for (uint32_t i = 0; i < count; ++i) {
        int16_t sample;
        std::memcpy(&sample, buffer + 2 * i, sizeof(sample));
        work[i] = static_cast<float>(sample) / 32768.0f;
    }
    downsampleIntMean16bit48000to16000(work, work, count);
    for (uint32_t i = 0; i < outputs; ++i) {
        // The division above maps samples to -1 up to just below 1, and an average stays within
        // that range, so the way back fits int16_t.
        const int16_t sample = static_cast<int16_t>(Foundation::TruncateToInt32(work[i] * 32768.0f));
        std::memcpy(buffer + 2 * i, &sample, sizeof(sample));
    }
    return ZR_OK;
}

} // namespace

bool MicrophoneDriver::m_bHasBeenInit = false;
void* MicrophoneDriver::pWorkZone = nullptr;

uint32_t MicrophoneDriver::ConvertError(int32_t error)
{
    switch (error) {
    case 0:
        return ZR_OK;
    case -1:
        return ZR_ERR_MIC_NO_DEVICE;
    case -2:
        return ZR_ERR_INVALID_PARAMETER;
    case -3:
        return ZR_ERR_MIC_NOT_YET_INITIALIZED;
    case -4:
        return ZR_ERR_MIC_ALREADY_IN_USE;
    case -5:
        return ZR_ERR_MIC_NOT_READY;
    case -100:
        return ZR_ERR_MIC_FATAL;
    default:
        return ZR_ERR_FAIL;
    }
}

void MicrophoneDriver::SetFlags(int8_t index, uint32_t flags)
{
    g_WiiMics[index].m_iStatus |= flags;
}

void MicrophoneDriver::UnSetFlags(int8_t index, uint32_t flags)
{
    g_WiiMics[index].m_iStatus &= ~flags;
}

bool MicrophoneDriver::CheckFlags(int8_t index, uint32_t flags)
{
    return (g_WiiMics[index].m_iStatus & flags) != 0;
}

uint32_t MicrophoneDriver::Init(AllocationFunction alloc, FreeFunction)
{
    if (m_bHasBeenInit)
        return ZR_ERR_MIC_ALREADY_INITIALIZED;
    NMICOpenParam param{};
    param.bufferMs = 50;
    param.sampleRate = 48000;
    param.bitsPerSample = 16;
    param.channels = 1;
    // The zone is asked for once and kept in pWorkZone, so a retry after a failed NMICInit reuses
    // it. It gets a fifth more than the size reported: 100000 bytes become 120000. Without an
    // allocator, NMICInit gets whatever pWorkZone holds, which is null at first.
    const int32_t workSize = NMICGetWorkSize(kMaxDevices, &param);
    if (pWorkZone == nullptr && alloc != nullptr && workSize > 0) {
        const float size = 1.2f * static_cast<float>(workSize);
        pWorkZone = alloc(Foundation::TruncateToUInt32(size), 32);
    }
    const uint32_t result = ConvertError(NMICInit(kMaxDevices, pWorkZone));
    if (result == ZR_OK)
        m_bHasBeenInit = true;
    return result;
}

void MicrophoneDriver::Enumerate(zrMicrophoneStatus* status)
{
    for (int8_t i = 0; i < kMaxDevices; ++i)
        status[i] = GetStatus(i);
}

zrMicrophoneStatus MicrophoneDriver::GetStatus(int8_t index)
{
    if (!Check_MicIndex(index))
        return ZR_NONE;
    // Called for its effect: it probes the device and refreshes the flags returned below.
    IsConnected(index);
    return static_cast<zrMicrophoneStatus>(g_WiiMics[index].m_iStatus);
}

// Not a plain query: each call with a valid index probes the device and writes what it finds into
// the slot. Unplugging clears ZR_OPENED, and plugging in again sets only ZR_CONNECTED, so IsOpen
// stays false until Open succeeds again.
bool MicrophoneDriver::IsConnected(int8_t index)
{
    if (!Check_MicIndex(index))
        return false;
    NMICDeviceInfo info;
    if (NMICProbe(index, &info) != NMIC_RESULT_SUCCESS) {
        // The handle stays: a pulled-out device is closed by its owner.
        UnSetFlags(index, ZR_CONNECTED | ZR_OPENED);
        SetDescription(index, g_NullDesc);
        return false;
    }
    SetFlags(index, ZR_CONNECTED);
    switch (info.kind) {
    case 1:
        SetDescription(index, " Hudson Wired ");
        g_WiiMics[index].m_iKind = 1;
        break;
    case 2:
        SetDescription(index, " Hudson Wireless ");
        g_WiiMics[index].m_iKind = 2;
        break;
    case 3:
        SetDescription(index, " Logitech ");
        g_WiiMics[index].m_iKind = 3;
        break;
    default:
        SetDescription(index, " Unknown ");
        g_WiiMics[index].m_iKind = 0;
        break;
    }
    return CheckFlags(index, ZR_CONNECTED);
}

uint32_t MicrophoneDriver::Open(int8_t index, const zrMicrophoneOpenParams& params)
{
    if (Check_MicIndex(index))
        g_WiiMics[index].m_oParams = params; // recorded even when opening fails
    if (!m_bHasBeenInit)
        return ZR_ERR_MIC_NOT_YET_INITIALIZED;
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    NMICOpenParam param = ConvertOpenParams(params);
    if (!check_micOpenParam(param))
        return ZR_ERR_INVALID_PARAMETER;
    // Read averages by three whatever rate was asked for, so this must stay 48000 for its output
    // to be at 16000 Hz.
    param.sampleRate = 48000; // the device always captures at 48000 Hz
    NMICHandle handle = GetHandle(index);
    const int32_t error = NMICOpen(&handle, index, &param);
    // Stored before SetVolume, which fetches the handle from the table.
    SetHandle(index, handle);
    if (error == NMIC_RESULT_SUCCESS) {
        NMICStop(handle);
        SetVolume(index, 1.0f);
        SetFlags(index, ZR_CONNECTED | ZR_OPENED);
    }
    return ConvertError(error);
}

uint32_t MicrophoneDriver::Close(int8_t index)
{
    if (!m_bHasBeenInit)
        return ZR_ERR_MIC_NOT_YET_INITIALIZED;
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    // Closing a slot without a handle succeeds, so Close may be repeated. Reset answers
    // ZR_ERR_MIC_NO_DEVICE in the same case.
    if (GetHandle(index) == nullptr)
        return ZR_OK;
    NMICClose(GetHandle(index));
    UnSetFlags(index, ZR_OPENED);
    SetHandle(index, nullptr);
    return ZR_OK;
}

uint32_t MicrophoneDriver::Reset(int8_t index)
{
    if (!m_bHasBeenInit)
        return ZR_ERR_MIC_NOT_YET_INITIALIZED;
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    if (GetHandle(index) == nullptr)
        return ZR_ERR_MIC_NO_DEVICE;
    return ConvertError(NMICFlushBuffer(GetHandle(index)));
}

uint32_t MicrophoneDriver::StartStreaming(int8_t index)
{
    if (!m_bHasBeenInit)
        return ZR_ERR_MIC_NOT_YET_INITIALIZED;
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    return ConvertError(NMICStart(GetHandle(index), 0, 0));
}

uint32_t MicrophoneDriver::StopStreaming(int8_t index)
{
    if (!m_bHasBeenInit)
        return ZR_ERR_MIC_NOT_YET_INITIALIZED;
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    return ConvertError(NMICStop(GetHandle(index)));
}

// byteCount counts bytes of output, yet the buffer must hold three times that, as the device
// samples land in it first. Asking for 320 bytes takes 960 from the device, that is 480 samples,
// and leaves 160 samples in the first 320 bytes. When a piece of a long read fails, the pieces
// before it are already in the buffer, but only the error is returned.
uint32_t MicrophoneDriver::Read(int8_t index, void* buffer, uint32_t byteCount)
{
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Worked out in 64 bits: in 32, a huge byteCount could wrap to a small product and take the
    // short path.
    const uint64_t deviceBytes = 3ull * byteCount;
    if (deviceBytes < kWorkAreaSamples)
        return ReadAndReduce(index, bytes, static_cast<uint32_t>(deviceBytes), byteCount / 2);

    // A long read goes in pieces that fit the work area. Each piece's device samples are read just behind the
    // samples already reduced, so the caller's buffer of three times byteCount is never passed.
    constexpr uint32_t kOutputsPerPiece = kWorkAreaSamples / 3;
    const uint32_t outputs = byteCount / 2;
    for (uint32_t done = 0; done < outputs;) {
        const uint32_t piece = outputs - done < kOutputsPerPiece ? outputs - done : kOutputsPerPiece;
        if (uint32_t result = ReadAndReduce(index, bytes + 2 * done, 6 * piece, piece); result != ZR_OK)
            return result;
        done += piece;
    }
    return ZR_OK;
}

uint32_t MicrophoneDriver::GetAvailableBytes(int8_t index)
{
    if (!Check_MicIndex(index))
        return 0;
    // Divided by three so that the result can go to Read as its byteCount: 960 device bytes are
    // 320 here. An error of -1 turns into 4294967295, and a third of that, 1431655765, is far
    // above the limit and gives 0.
    const uint32_t bytes = static_cast<uint32_t>(NMICGetAvailableBytes(GetHandle(index))) / 3;
    return bytes > 200000 ? 0 : bytes; // an error number shows as a huge count
}

bool MicrophoneDriver::IsOpen(int8_t index)
{
    if (!Check_MicIndex(index))
        return false;
    // The probe must come first, as it clears ZR_OPENED when the device is gone.
    return IsConnected(index) && GetHandle(index) != nullptr && CheckFlags(index, ZR_OPENED);
}

uint32_t MicrophoneDriver::SetVolume(int8_t index, float volume)
{
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    if (volume < 0.0f || volume > 1.0f)
        return ZR_ERR_INVALID_PARAMETER;
    NMICDeviceInfo info;
    if (const int32_t error = NMICProbe(index, &info); error != NMIC_RESULT_SUCCESS)
        return ConvertError(error);
    // The volume is spread over the device's own range: with limits of -10 and 30, a volume of 0.5
    // gives 0.5 * 40 - 10 = 10.
    const float range = static_cast<float>(info.maxVolume - info.minVolume);
    const float level = volume * range + static_cast<float>(info.minVolume);
    const int16_t device = static_cast<int16_t>(Foundation::TruncateToInt32(level));
    const uint32_t result = ConvertError(NMICSetVolume(GetHandle(index), device));
    // Kept only when the device took it, so GetVolume answers with the last accepted volume, not
    // the last one asked for.
    if (result == ZR_OK)
        g_WiiMics[index].m_fVolume = volume;
    return result;
}

float MicrophoneDriver::GetVolume(int8_t index)
{
    return Check_MicIndex(index) ? g_WiiMics[index].m_fVolume : 0.0f;
}

uint32_t MicrophoneDriver::SetMute(int8_t index, bool mute)
{
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    return ConvertError(NMICSetMute(GetHandle(index), mute));
}

uint32_t MicrophoneDriver::GetOpenParams(int8_t index, zrMicrophoneOpenParams& params)
{
    if (!Check_MicIndex(index))
        return ZR_ERR_MIC_INVALID_INDEX;
    params = g_WiiMics[index].m_oParams;
    return ZR_OK;
}

// As of the last successful probe, since nothing is probed here; 0 stands for an unknown device as
// well as for a bad index.
int32_t MicrophoneDriver::GetKind(int8_t index)
{
    return Check_MicIndex(index) ? g_WiiMics[index].m_iKind : 0;
}

// Points into the slot, whose text the next IsConnected or GetStatus rewrites, so copy it to keep
// it.
const char* MicrophoneDriver::GetDescription(int8_t index)
{
    return Check_MicIndex(index) ? g_WiiMics[index].m_sDescription : g_NullDesc;
}

// Leaves pWorkZone alone, so a zone already obtained serves the next Init too.
void MicrophoneDriver::ResetForTesting()
{
    m_bHasBeenInit = false;
    for (WiiMic& mic : g_WiiMics)
        mic = g_NullWiiMic;
}

} // namespace Tivrel::Driver
