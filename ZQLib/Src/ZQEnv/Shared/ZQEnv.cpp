/*
 * Models a location's yearly temperature and rainfall as two cosine waves of twelve values.
 * ZQEnv_Initialise fills the shared state with a default climate, and g_Params keeps the
 * parameters of the climate made last.
 */
#include "ZQEnv/ZQEnv.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQTrig/ZQTrig.h"

bool g_bInitialised = false;
zqenvparams g_Params = {};
zqenvlocation g_Location = {};
uint32_t g_WeatherFlags = 0;
bool g_bClockSet = false;
msenvconditions g_Conditions;
msenvdaywind g_DayWind;

void ZQEnv_Initialise()
{
    // Set before the climate is made, because ZQEnv_CreateClimate asserts it.
    g_bInitialised = true;
    g_Params.HotMonth = ZQENVMONTH_JULY;
    g_Params.MaxTemp = 20.0f;
    g_Params.MinTemp = -3.0f;
    g_Params.WetMonth = ZQENVMONTH_OCTOBER;
    g_Params.MaxFall = 20.0f;
    g_Params.MinFall = 10.0f;
    ZQEnv_CreateClimate(&g_Location.Climate, &g_Params);
    g_Location.Latitude = 70;
    g_Location.Longitude = 0;
    g_WeatherFlags = 0;
    g_bClockSet = false;
}

void ZQEnv_CreateClimate(zqenvclimate* pClimate, zqenvparams* pParams)
{
    ZQASSERT(g_bInitialised, "ZQEnv not initialised");
    ZQASSERT(pClimate != nullptr && pParams != nullptr, "Invalid parameters");
    // The release build has no assertions, so null pointers are turned away here too, with
    // g_Params unchanged.
    if (pClimate == nullptr || pParams == nullptr)
        return;
    ZQEnv_CalculateClimateWave(pClimate->Temperature, pParams->MaxTemp, pParams->MinTemp,
                               static_cast<uint32_t>(pParams->HotMonth));
    ZQEnv_CalculateClimateWave(pClimate->RainFall, pParams->MaxFall, pParams->MinFall,
                               static_cast<uint32_t>(pParams->WetMonth));
    g_Params = *pParams;
}

void ZQEnv_CalculateClimateWave(float* pMonth, float Max, float Min, uint32_t MaxMonth)
{
    const float range = 0.5f * (Max - Min);
    for (uint32_t i = 0; i < 12; ++i)
    {
        // Taken as unsigned, as the console did; the cosine is the engine's single-precision one.
        const uint32_t month = i + 12 - MaxMonth;
        // The factor is a twelfth of a turn in radians. With Max 20, Min -3 and MaxMonth 7,
        // element 7 has month 12, cosine 1 and value 20; element 1 has month 6, cosine -1 and
        // value -3.
        pMonth[i] = Min + range * (1.0f + ZQMath::cos(0.5235988f * static_cast<float>(month)));
    }
}
