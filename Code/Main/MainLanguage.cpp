// The development build's settings file "local.ini", and the game's language: its locality, and its three text
// tables "text/frontend/<language>.dat" (the front end), "text/trc/<language>.dat" (the system messages) and
// "text/credits/<language>.dat".
#include "Code/Main/Main.h"

#include "Code/Keyboard/KeyboardManager.h"
#include "Code/SaveGame/SaveGameHooks.h"
#include "MenuLib/MLScreen.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQIni/ZQIni.h"
#include "ZQText/ZQText.h"

#include <cstdio>
#include <strings.h>

namespace
{
// The languages the game offers, by territory: the Americas, and everywhere else.
const char* const kAmericasLanguages[] = {"enUS", "frCA", "esUS"};
const char* const kOtherLanguages[] = {"enGB", "fr", "it", "es", "de"};

bool IsOffered(const char* pAbbreviation)
{
    auto find = [pAbbreviation](const auto& list)
    {
        for (const char* pLanguage : list)
            if (strcasecmp(pLanguage, pAbbreviation) == 0)
                return true;
        return false;
    };
    return ZQSys_GetTerritory() == ZQSYS_AMERICA ? find(kAmericasLanguages) : find(kOtherLanguages);
}

constexpr const char* kTablePaths[] = {"text/frontend/%s.dat", "text/trc/%s.dat", "text/credits/%s.dat"};

#if ZQ_DEVTOOLS
bool ReadFlag(const tZQIni::tSection* pSection, const char* pName, bool& rFlag)
{
    if (const tZQIni::tVariable* pVar = pSection->GetVariable(pName))
    {
        rFlag = pVar->GetInteger() != 0;
        return true;
    }
    return false;
}

void ReadInteger(const tZQIni::tSection* pSection, const char* pName, int32_t& rValue)
{
    if (const tZQIni::tVariable* pVar = pSection->GetVariable(pName))
        rValue = pVar->GetInteger();
}
#endif
} // namespace

void tMain::LoadLocalIni()
{
    m_SkipLogos = m_SkipProfile = m_SkipMiiSelect = false;
    m_CheatTravelonNoTimer = m_CheatTravelonAlwaysRight = m_CheatTravelonFinishEarly = m_CheatInYourFaceCamera = false;
    m_IniGotoMode = m_IniGameMode = m_IniDifficulty = m_IniNumPlayers = -1;
    for (int32_t& rPlayer : m_IniPlayer)
        rPlayer = -1;
    m_Language = ZQSys_GetLanguage();
    m_Locality = ZQSys_GetLocality();
#if ZQ_DEVTOOLS
    // The settings file is the development build's alone.
    if (ZQFile_GetSize("local.ini") < 1)
        return;
    tZQIni ini("local.ini");
    const tZQIni::tSection* pLocal = ini.GetSection("Local");
    if (pLocal == nullptr)
        return;
    ReadFlag(pLocal, "SkipLogos", m_SkipLogos);
    if (const tZQIni::tVariable* pVar = pLocal->GetVariable("Language"))
    {
        // A language the engine does not know would stop the program at the first text look-up.
        const int32_t language = pVar->GetInteger();
        if (language >= 0 && language < ZQSYS_NUMLANGUAGES)
            m_Language = static_cast<tZQSysLanguage>(language);
        else
            ZQASSERTF(false, ("Invalid language %d specified in local.ini. Must be a value from %i to %i",
                              static_cast<int>(language), 0, ZQSYS_NUMLANGUAGES - 1));
    }
    if (const tZQIni::tVariable* pVar = pLocal->GetVariable("Locality"))
        m_Locality = static_cast<tZQSysLocality>(pVar->GetInteger());
    ReadFlag(pLocal, "SkipProfile", m_SkipProfile);
    if (const tZQIni::tVariable* pVar = pLocal->GetVariable("WarningLevel"))
    {
        // A number outside the engine's four levels is no warning level at all: it is refused, not applied.
        const int32_t level = pVar->GetInteger();
        if (level >= ZQWARNING_OFF && level <= ZQWARNING_MAXIMUM)
            ZQDebug_SetWarningLevel(static_cast<tWarningLevel>(level));
        else
            ZQASSERTF(false, ("Invalid warning level specified in local.ini. Must be a value from %i to %i",
                              ZQWARNING_OFF, ZQWARNING_MAXIMUM));
    }
    ReadInteger(pLocal, "NumPlayers", m_IniNumPlayers);
    ReadInteger(pLocal, "Difficulty", m_IniDifficulty);
    ReadFlag(pLocal, "SkipMiiSelect", m_SkipMiiSelect);
    ReadFlag(pLocal, "Cheat_Travelon_No_Timer", m_CheatTravelonNoTimer);
    ReadFlag(pLocal, "Cheat_Travelon_Always_Right", m_CheatTravelonAlwaysRight);
    ReadFlag(pLocal, "Cheat_Travelon_Finish_Early", m_CheatTravelonFinishEarly);
    ReadFlag(pLocal, "Cheat_In_Your_Face_Camera", m_CheatInYourFaceCamera);
#endif
}

// The locality always follows the console's territory (and, in the Americas, its French): a "Language" in
// local.ini changes the language, never the locality.
void tMain::SetUpLanguage()
{
    m_Locality = ZQSYS_GB;
    if (ZQSys_GetTerritory() == ZQSYS_AMERICA)
        m_Locality = ZQSys_GetLanguage() == ZQSYS_FRENCH ? ZQSYS_CA : ZQSYS_US;
    ZQSys_SetLocality(m_Locality);
    if (!SetLanguage(m_Language) && !SetLanguage(ZQSYS_ENGLISH))
    {
        ZQSys_SetLocality(ZQSYS_DEFAULTLOCALITY);
        if (!SetLanguage(ZQSYS_ENGLISH))
            ZQASSERT(false, "No text tables could be loaded: the game's texts show their IDs");
    }
    tKeyboardManager::Get().SetLocality(m_Locality);
    tKeyboardManager::Get().SetLanguage(m_Language);
}

bool tMain::SetLanguage(tZQSysLanguage Language)
{
    const char* pAbbreviation = tZQText::GetLanguageAbbreviation(Language, nullptr);
    if (!IsOffered(pAbbreviation))
        return false;
    // The abbreviation lives in one buffer that the next look-up overwrites.
    static char s_Prefix[8];
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%s", pAbbreviation);
    char paths[3][64];
    for (int i = 0; i < 3; ++i)
    {
        std::snprintf(paths[i], sizeof paths[i], kTablePaths[i], prefix);
        // A language whose tables are missing would show every text as its ID: the caller falls back to English.
        if (ZQFile_GetSize(paths[i]) < 1)
        {
            ZQASSERTF(false, ("Text table '%s' of the language '%s' is missing", paths[i], prefix));
            return false;
        }
    }
    std::snprintf(s_Prefix, sizeof s_Prefix, "%s", prefix);
    m_Language = Language;
    m_pLangPrefix = s_Prefix;
    delete m_pMainText;
    m_pMainText = new tZQText(paths[0]);
    tMLScreen::SetMainText(m_pMainText);
    delete m_pTRCText;
    m_pTRCText = new tZQText(paths[1]);
    tMLScreen::SetTRCText(m_pTRCText);
    delete m_pCreditsText;
    m_pCreditsText = new tZQText(paths[2]);
    m_Locality = ZQSys_GetLocality();
    // The save names its file and the default profiles from these tables.
    tSaveGameHooks hooks = SaveGame_GetHooks();
    hooks.pMainText = m_pMainText;
    hooks.pTRCText = m_pTRCText;
    hooks.pIsGroupCoop = [] { return Get().GetSubGameMode() == SUBGAMEMODE_GROUPCOOP; };
    SaveGame_SetHooks(hooks);
    return true;
}
