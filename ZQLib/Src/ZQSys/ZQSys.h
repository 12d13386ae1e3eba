// System services: the system record, the registry, time and date, language, locality and console settings,
// reset and power handling, the disc-drive check, the stack guard, the locked-cache count and two data
// utilities. ZQSys_ is the portable interface; MSSys_ is its console half.
#pragma once

#include <cstdint>

enum tZQSysLanguage : int32_t
{
    ZQSYS_LANG_NOTSUPPORTED = -1,
    ZQSYS_ENGLISH = 0,
    ZQSYS_GERMAN = 1,
    ZQSYS_FRENCH = 2,
    ZQSYS_SPANISH = 3,
    ZQSYS_ITALIAN = 4,
    ZQSYS_JAPANESE = 5,
    ZQSYS_DANISH = 6,
    ZQSYS_SWEDISH = 7,
    ZQSYS_DUTCH = 8,
    ZQSYS_NORWEGIAN = 9,
    ZQSYS_PORTUGUESE = 10,
    ZQSYS_NUMLANGUAGES = 11,
};

enum tZQSysLocality : int32_t
{
    ZQSYS_DEFAULTLOCALITY = -1,
    ZQSYS_GB = 0,
    ZQSYS_US = 1,
    ZQSYS_CA = 2,
    ZQSYS_NUMLOCALITIES = 3,
};

enum tZQSysTerritory : int32_t
{
    ZQSYS_AMERICA = 0,
    ZQSYS_EUROPE = 1,
    ZQSYS_JAPAN = 2,
    ZQSYS_CHINA = 3,
    ZQSYS_KOREA = 4,
};

enum tZQSysSoundMode : int32_t
{
    ZQSYS_SOUND_NOTSUPPORTED = -1,
    ZQSYS_MONO = 0,
    ZQSYS_STEREO = 1,
    ZQSYS_3DSTEREO = 2,
    ZQSYS_DOLBYSURROUND = 3,
    ZQSYS_FOURCHANNELSURROUND = 4,
    ZQSYS_DOLBYPROLOGICII = 5,
    ZQSYS_DOLBYDIGITAL = 6,
    ZQSYS_DTS = 7,
};

enum tZQSysScreenAspect : int32_t
{
    ZQSYS_SCREENASPECT_NOTSUPPORTED = -1,
    ZQSYS_SCREENASPECT_NORMAL = 0,
    ZQSYS_SCREENASPECT_WIDESCREEN = 1,
    ZQSYS_SCREENASPECT_LETTERBOX = 2,
};

enum tZQSysPlatform : int32_t
{
    ZQSYS_PS2 = 0,
    ZQSYS_PC = 1,
    ZQSYS_DS = 2,
    ZQSYS_WII = 3,
    ZQSYS_WINCE = 4,
    ZQSYS_PSP2 = 5,
    ZQSYS_XB360 = 6,
    ZQSYS_PS3 = 7,
    ZQSYS_IPHONE = 8,
    ZQSYS_GLES = 9,
};

enum tZQSysDevSystem : int32_t
{
    ZQSYS_UNKNOWNDEVSYSTEM = 0,
    ZQSYS_RETAIL = 1,
    ZQSYS_DEBUG = 2,
    ZQSYS_DEVKIT = 3,
};

// One registry entry. Names and data live in the same block as the table.
struct tZQSys_Registry
{
    char* pID;    // the entry's name
    char* pData;  // string or binary data; null for numeric entries and entries without a value
    uint32_t Int; // the numeric value; 0 for entries with data
};

// The system record.
struct tMSSystem
{
    tZQSysLanguage Language;
    tZQSysLocality Locality;
    uint32_t FrameTime; // not used on this platform
    int32_t NumRegs;
    tZQSys_Registry* pRegistry;
};

extern tMSSystem __ZQSys;

// Calendar date; one static record, overwritten by each ZQSys_GetDate.
struct tZQRTC
{
    int16_t m_Year;
    int8_t m_Month; // 1 to 12
    int8_t m_Day;
    int8_t m_Hour;
    int8_t m_Minute;
    int8_t m_Second;
    int8_t m_DayOfWeek;
    int16_t m_DayOfYear;
};

// Registry ("ZQ.reg" when name is null). Returns the table, or null with count 0 when the file cannot be read.
tZQSys_Registry* ZQSys_ReadConfig(int32_t& count, const char* name);
const char* ZQSys_GetRegString(const char* name, const char* defaultValue);
uint32_t ZQSys_GetRegInt(const char* name, uint32_t defaultValue);

// Time.
uint32_t ZQSys_GetTime();
uint32_t ZQSys_TimeDiff(uint32_t from, uint32_t to);
uint32_t ZQSys_GetFastTime();
uint32_t ZQSys_GetFastTimeFrequency();
void ZQSys_Sleep(int32_t ms);
tZQRTC* ZQSys_GetDate();

// Locale and console settings.
tZQSysLanguage ZQSys_GetLanguage();
void ZQSys_SetLanguage(tZQSysLanguage language);
tZQSysLocality ZQSys_GetLocality();
void ZQSys_SetLocality(tZQSysLocality locality);
tZQSysTerritory ZQSys_GetTerritory();
tZQSysSoundMode ZQSys_RestoreSoundMode(tZQSysSoundMode ignored);
tZQSysScreenAspect ZQSys_RestoreScreenAspect(tZQSysScreenAspect ignored);
tZQSysPlatform ZQSys_GetPlatform();
tZQSysDevSystem ZQSys_GetDevSystem();
const char* ZQSys_GetProgramVersionName();

// Data utilities.
int ZQSort_Cmpuint32(const void* a, const void* b);
void ZQSys_Reverse32(uint32_t* words, int32_t count);

// Console half.
struct OSThread;
struct DVDFileInfo;

void MSSys_InitialiseTimers();
void MSSys_InitialiseLanguage();
void MSSys_Initialise();
void MSSys_PowerCallBack();
void MSSys_ForceReset();
void MSSys_ForceReturnToMenu();
void MSSys_ReturnToDataManager();
bool MSSys_IsResetting();
void MSSys_DoResetCheck(bool render);
void MSSys_SetDiskErrorCallback(void (*fn)(bool));
void MSSys_CheckDriveStatus();
void MSSys_DVDReadAsyncWait(DVDFileInfo* file);
void MSSys_ProtectStack(OSThread* thread, int32_t channel, const char* name);
void MSSys_LCEnable();
void MSSys_LCDisable();
void MSSys_InitResetData(const void* data, uint32_t size);
void MSSys_ClearResetData();

// Start-up: the engine's modules in their fixed order, then the game's zqmain. The program's main calls it.
// Returns at once, with the exit status, when the command line asks for the usage or is wrong (see HostOptions.h);
// otherwise only if zqmain does (which the game's never does).
int ZQSys_Main(int argc, char** argv);

// One step of the start-up as it is taken: its number (1 to 32), a sub-step number (0 for the step itself) and
// name.
struct tZQSysStartUpStep
{
    int32_t Number;
    int32_t Sub;
    const char* pName;
};
using tZQSysStartUpObserver = void (*)(const tZQSysStartUpStep& step);
// Called before each step runs; null for none.
void ZQSys_SetStartUpObserver(tZQSysStartUpObserver observer);

// The game's hooks, called by name: zqmainpreinit from MSSys_Initialise, before any file system exists;
// zqmain last of all by the start-up, never to return.
void zqmainpreinit();
void zqmain();
