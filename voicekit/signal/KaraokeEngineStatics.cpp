/*
 * Holds the rates and limits that the graphs share, and turns driver codes into kit codes. The
 * statics have usable start values except the output rate, which stays 0 until SetSampleRates
 * runs. The two converters differ in how many driver codes they tell apart.
 */
#include "voicekit/signal/KaraokeEngineStatics.h"

#include "voicekit/foundation/KitNumbers.h"

namespace Tivrel::VoiceMelodyScoring
{

vmsKaraokeEngineState KaraokeEngineStatics::s_eKaraokeEngineState = E_NOT_INITIALISED;
uint16_t KaraokeEngineStatics::s_iInputSampleRate = 16000;
uint16_t KaraokeEngineStatics::s_iOutputSampleRate = 0;
uint32_t KaraokeEngineStatics::s_iMicUpsampledOutputBlockLength = 160;
float KaraokeEngineStatics::s_fMaxFrameInterval = 0.5f;
bool KaraokeEngineStatics::s_bCanGenerateSilence = false;

// The input rate is raised before the ratio is taken, so the block never falls below 160 samples.
// An input rate of 48000 gives a ratio of 3 and a block of 480; 8000 counts as 16000 and gives
// 160.
void KaraokeEngineStatics::SetSampleRates(uint16_t inputRate, uint16_t outputRate)
{
    s_iOutputSampleRate = outputRate < 16000 ? 16000 : outputRate;
    s_iInputSampleRate = inputRate < 16000 ? 16000 : inputRate;
    const float ratio = static_cast<float>(s_iInputSampleRate) / 16000.0f;
    s_iMicUpsampledOutputBlockLength = Foundation::TruncateToUInt32(160.0f * ratio);
}

// The two numberings differ, so a driver code must not be passed on as it is: driver code 5 is kit
// code 4.
uint32_t vmsConvertError(uint32_t driverCode)
{
    switch (driverCode) {
    case 0:
        return VMS_OK;
    case 1:
        return VMS_ERR_FAIL;
    case 2:
        return VMS_ERR_NOT_FOUND;
    case 3:
        return VMS_ERR_NULL_POINTER;
    case 5:
        return VMS_ERR_NO_MEM;
    case 9:
        return VMS_ERR_MIC_FATAL;
    case 10:
        return VMS_ERR_MIC_NO_DEVICE;
    case 11:
        return VMS_ERR_MIC_ALREADY_INITIALIZED;
    case 12:
        return VMS_ERR_MIC_NOT_YET_INITIALIZED;
    case 13:
        return VMS_ERR_MIC_INVALID_INDEX;
    case 14:
        return VMS_ERR_MIC_ALREADY_OPENED;
    case 15:
        return VMS_ERR_MIC_ALREADY_IN_USE;
    case 34:
        return VMS_ERR_FUNC_INVALID_PARAMETER;
    case 35:
        return VMS_ERR_FUNC_NOT_IMPLEMENTED;
    case 37:
        return VMS_ERR_FUNC_BAD_TYPE;
    default:
        return VMS_ERR_FAIL;
    }
}

// Knows fewer codes than vmsConvertError: 13, for one, is VMS_ERR_MIC_INVALID_INDEX there and
// VMS_ERR_FAIL here.
uint32_t ConvertZrError(uint32_t driverCode)
{
    switch (driverCode) {
    case 0:
        return VMS_OK;
    case 5:
        return VMS_ERR_NO_MEM;
    case 9:
        return VMS_ERR_MIC_FATAL;
    case 10:
        return VMS_ERR_MIC_NO_DEVICE;
    case 11:
        return VMS_ERR_MIC_ALREADY_INITIALIZED;
    case 12:
        return VMS_ERR_MIC_NOT_YET_INITIALIZED;
    case 14:
        return VMS_ERR_MIC_ALREADY_OPENED;
    case 34:
        return VMS_ERR_FUNC_INVALID_PARAMETER;
    default:
        return VMS_ERR_FAIL;
    }
}

} // namespace Tivrel::VoiceMelodyScoring
