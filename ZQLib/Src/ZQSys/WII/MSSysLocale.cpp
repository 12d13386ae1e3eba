// Language, territory, sound mode and screen aspect from the console settings; platform and development system.
#include "ZQSys/ZQSys.h"

#include "Platform/SC/SC.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/ZQScreen.h"

#include <strings.h>

namespace
{
// Stays at its last value when the console reports a mode that is not handled.
tZQSysSoundMode s_CurrentSoundMode = ZQSYS_STEREO;
// Unknown means not worked out yet; ZQSys_GetDevSystem fills it once.
tZQSysDevSystem s_DevSystem = ZQSYS_UNKNOWNDEVSYSTEM;
} // namespace

void MSSys_InitialiseLanguage()
{
    const uint8_t language = SCGetLanguage();
    switch (language)
    {
    // These languages share the English setting with English itself.
    case SC_LANG_JAPANESE:
    case SC_LANG_ENGLISH:
    case SC_LANG_SIMP_CHINESE:
    case SC_LANG_TRAD_CHINESE:
    case SC_LANG_KOREAN:
        __ZQSys.Language = ZQSYS_ENGLISH;
        break;
    case SC_LANG_GERMAN:
        __ZQSys.Language = ZQSYS_GERMAN;
        break;
    case SC_LANG_FRENCH:
        __ZQSys.Language = ZQSYS_FRENCH;
        break;
    case SC_LANG_SPANISH:
        __ZQSys.Language = ZQSYS_SPANISH;
        break;
    case SC_LANG_ITALIAN:
        __ZQSys.Language = ZQSYS_ITALIAN;
        break;
    case SC_LANG_DUTCH:
        __ZQSys.Language = ZQSYS_DUTCH;
        break;
    default:
        // The language already in the record stays, English unless something set another.
        ZQASSERTF(false, ("Unknown language (%d)", static_cast<int>(language)));
        break;
    }
}

tZQSysTerritory ZQSys_GetTerritory()
{
    uint8_t code = 0;
    if (!SCGetSimpleAddressRegionIdHi(&code))
    {
        ZQASSERTF(false, ("8^;Failed to find country the Wii is set to - we now have no idea which territory we are "
                          "in"));
        return ZQSYS_AMERICA;
    }
    if (code == 1 || code == 128)
        return ZQSYS_JAPAN;
    if (code == 136)
        return ZQSYS_KOREA;
    if (code == 160)
        return ZQSYS_CHINA;
    // Tested after the single codes: 110 returns Europe, while 122 matches no test and falls
    // through to America, as does any other unlisted code.
    if ((code >= 64 && code <= 121) || code == 169)
        return ZQSYS_EUROPE;
    return ZQSYS_AMERICA;
}

// The argument has no effect: the console's setting decides, and start-up passes
// ZQSYS_SOUND_NOTSUPPORTED.
tZQSysSoundMode ZQSys_RestoreSoundMode(tZQSysSoundMode ignored)
{
    (void)ignored;
    const uint8_t mode = SCGetSoundMode();
    switch (mode)
    {
    case SC_SOUND_MODE_MONO:
        s_CurrentSoundMode = ZQSYS_MONO;
        break;
    case SC_SOUND_MODE_STEREO:
        s_CurrentSoundMode = ZQSYS_STEREO;
        break;
    case SC_SOUND_MODE_SURROUND:
        s_CurrentSoundMode = ZQSYS_DOLBYPROLOGICII;
        break;
    default:
        ZQASSERTF(false, ("Invalid SCGetSoundMode() (%d)", static_cast<int>(mode)));
        break;
    }
    return s_CurrentSoundMode;
}

tZQSysScreenAspect ZQSys_RestoreScreenAspect(tZQSysScreenAspect ignored)
{
    (void)ignored;
    return MSScreen_IsWideScreen() ? ZQSYS_SCREENASPECT_WIDESCREEN : ZQSYS_SCREENASPECT_NORMAL;
}

tZQSysPlatform ZQSys_GetPlatform()
{
    return ZQSYS_WII;
}

// The first answer is kept for the rest of the run, so call this only after the registry is read
// at step 14. Earlier, the lookup finds no entries and ZQSYS_DEVKIT would stick.
tZQSysDevSystem ZQSys_GetDevSystem()
{
    if (s_DevSystem != ZQSYS_UNKNOWNDEVSYSTEM)
        return s_DevSystem;
    const char* type = ZQSys_GetRegString("CONSOLE_TYPE", nullptr);
    // The type is null when the key is absent, and also when its entry holds no string data, such
    // as a dword, so each comparison checks it first. Case does not matter: "retail" and "RETAIL"
    // match alike.
    if (type && (strcasecmp(type, "DEVLINK") == 0 || strcasecmp(type, "DEBUG") == 0))
        s_DevSystem = ZQSYS_DEBUG;
    else if (type && strcasecmp(type, "RETAIL") == 0)
        s_DevSystem = ZQSYS_RETAIL;
    else
        s_DevSystem = ZQSYS_DEVKIT; // "GDEV", "DEVKIT", anything else or no key
    return s_DevSystem;
}

const char* ZQSys_GetProgramVersionName()
{
#if ZQ_DEVTOOLS
    return "Debug Wii version";
#else
    return "Release Wii version";
#endif
}
