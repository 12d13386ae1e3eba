// A small model of a location's climate (yearly waves of temperature and rainfall) and the records for the
// weather of the moment.
#pragma once

#include "ZQVector/ZQVector.h"

#include <cstdint>

enum zqenvmonth
{
    ZQENVMONTH_JANUARY = 1,
    ZQENVMONTH_FEBUARY = 2,
    ZQENVMONTH_MARCH = 3,
    ZQENVMONTH_APRIL = 4,
    ZQENVMONTH_MAY = 5,
    ZQENVMONTH_JUNE = 6,
    ZQENVMONTH_JULY = 7,
    ZQENVMONTH_AUGUST = 8,
    ZQENVMONTH_SEPTEMBER = 9,
    ZQENVMONTH_OCTOBER = 10,
    ZQENVMONTH_NOVEMBER = 11,
    ZQENVMONTH_DECEMBER = 12,
};

enum zqenvprecip
{
    ZQENVPRECIP_RAIN = 0,
    ZQENVPRECIP_SNOW = 1,
    ZQENVPRECIP_HAIL = 2,
};

struct zqenvparams
{
    zqenvmonth HotMonth;
    float MaxTemp;
    float MinTemp;
    zqenvmonth WetMonth;
    float MaxFall;
    float MinFall;
};

struct zqenvclimate
{
    float RainFall[12];
    float Temperature[12];
};

struct msenvhistory
{
    uint32_t Pad;
};

struct zqenvlocation
{
    int32_t Longitude;
    int32_t Latitude;
    zqenvclimate Climate;
    msenvhistory History;
};

struct msenvconditions
{
    zqvector WindDirection;
    zqvector SunPosition;
    zqvector MoonPosition;
    uint32_t CloudCover;
    zqenvprecip PrecipType;
    uint32_t PrecipIntensity;
    float Temperature;
    uint32_t FogIntensity;
    uint32_t WindSpeed;
    uint32_t AmbientLight;
};

struct msenvdaywind
{
    float Hour[24];
    float Delta[24];
    zqvector Direction;
    float Max;
};

extern bool g_bInitialised;
extern zqenvparams g_Params;
extern zqenvlocation g_Location;
extern uint32_t g_WeatherFlags;
extern bool g_bClockSet;
extern msenvconditions g_Conditions;
extern msenvdaywind g_DayWind;

// The default climate (hottest month July, 20 to -3 degrees; wettest October, 20 to 10) at latitude 70.
void ZQEnv_Initialise();
void ZQEnv_CreateClimate(zqenvclimate* pClimate, zqenvparams* pParams);
// Twelve values from Min to Max, the largest at element MaxMonth mod 12.
void ZQEnv_CalculateClimateWave(float* pMonth, float Max, float Min, uint32_t MaxMonth);
