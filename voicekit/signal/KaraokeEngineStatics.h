// The engine's class statics and result codes that the kit's graphs read when they are built and run: rates,
// the longest frame, the silence policy and the engine state. The scoring engine derives from
// KaraokeEngineStatics, so they are reached as KaraokeEngine's own; this layer only reads them.
#pragma once

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

enum vmsKaraokeEngineState : int32_t
{
    E_NOT_INITIALISED = 0,
    E_STARTED = 1,
    E_PAUSED = 2,
    E_STOPPED = 3,
};

// The kit's result codes.
enum vmsResult : uint32_t
{
    VMS_OK = 0,
    VMS_ERR_FAIL = 1,
    VMS_ERR_NOT_FOUND = 2,
    VMS_ERR_NULL_POINTER = 3,
    VMS_ERR_NO_MEM = 4,
    VMS_ERR_MIC_FATAL = 5,
    VMS_ERR_MIC_NO_DEVICE = 6,
    VMS_ERR_MIC_ALREADY_INITIALIZED = 7,
    VMS_ERR_MIC_NOT_YET_INITIALIZED = 8,
    VMS_ERR_MIC_INVALID_INDEX = 9,
    VMS_ERR_MIC_ALREADY_OPENED = 10,
    VMS_ERR_MIC_ALREADY_IN_USE = 11,
    VMS_ERR_MIC_NEW_MIC_CONNECTED = 12,
    VMS_ERR_FUNC_NOT_IMPLEMENTED = 13,
    VMS_ERR_FUNC_INVALID_PARAMETER = 14,
    VMS_ERR_FUNC_BAD_PLAYER_NUMBER = 15,
    VMS_ERR_FUNC_BAD_TYPE = 16,
    VMS_ERR_FILE_BAD_PATH = 17,
    VMS_ERR_FILE_UNKNOWN_LAYER = 18,
    VMS_ERR_FILE_BAD_TRLA = 19,
    VMS_ERR_NO_KARAOKE_SONG = 20,
    VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED = 21,
    VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED = 22,
    VMS_ERR_KARAOKE_ENGINE_NOT_STARTED = 23,
    VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED = 24,
    VMS_ERR_STRING_TOO_LONG = 25,
};

// A driver-layer code as a kit code (starting, stopping and reopening sources, initialisation).
uint32_t vmsConvertError(uint32_t driverCode);
// A driver-layer code as a kit code, for the device volume.
uint32_t ConvertZrError(uint32_t driverCode);

class KaraokeEngineStatics
{
  public:
    static uint16_t GetInputDataSampleRate() { return s_iInputSampleRate; }
    static uint16_t GetOutputDataSampleRate() { return s_iOutputSampleRate; }
    static uint32_t GetMicUpsampledOutputBlockLength() { return s_iMicUpsampledOutputBlockLength; }
    static bool GetGenerateSilencePolicy() { return s_bCanGenerateSilence; }
    static vmsKaraokeEngineState GetEngineState() { return s_eKaraokeEngineState; }

    // The rates as Init sets them: each raised to 16000 when lower, and the number of input-rate samples that a
    // 160-sample block at 16000 Hz becomes.
    static void SetSampleRates(uint16_t inputRate, uint16_t outputRate);

    static vmsKaraokeEngineState s_eKaraokeEngineState; // E_NOT_INITIALISED at program start
    static uint16_t s_iInputSampleRate;                  // 16000 at program start
    static uint16_t s_iOutputSampleRate;                 // 0 at program start
    static uint32_t s_iMicUpsampledOutputBlockLength;    // 160 at program start
    static float s_fMaxFrameInterval;                    // 0.5 s: the longest frame the buffers hold
    static bool s_bCanGenerateSilence;                   // false; nothing sets it
};

} // namespace Tivrel::VoiceMelodyScoring
