/*
 * Works out the short code of a language, such as en, and adds the region of the current locality
 * when the pair appears in a list of culture codes. The language comes from the argument or from
 * the system. With the default locality the result points to a constant; otherwise it points to
 * one shared buffer, which the next such call overwrites.
 */
#include "ZQText/ZQText.h"

#include "ZQDebug/ZQDebug.h"

#include <cctype>
#include <cstring>

namespace
{
// Indexed by language number, so the order must follow the ZQSYS language values. A language added
// without an entry here would leave a null pointer.
const char* const gsc_pLanguageAbbreviation[ZQSYS_NUMLANGUAGES] = {"en", "de", "fr", "es", "it", "ja",
                                                                   "da", "sv", "nl", "no", "pt"};
const char* const gsc_pLocalityAbbreviation[ZQSYS_NUMLOCALITIES] = {"GB", "US", "CA"};

// The culture codes the engine knows: language, optional script and region run together. Among the engine's
// languages and localities it holds enGB, enUS, enCA, frCA and esUS.
const char spLanguages[] =
    "afZA, sqAL, arDZ, arBH, arEG, arIQ, arJO, arKW, arLB, arLY, arMA, arOM, arQA, arSA, arSY, arTN, arAE, arYE,\t"
    "hyAM, azCyrlAZ, azLatnAZ, euES, beBY, bsLatnBA, bgBG, caES, zhHK, zhMO, zhCN, zhCHS, zhSG, zhTW, zhCHT,\t"
    "hrBA, hrHR, csCZ, daDK, nlBE, nlNL, enAU, enBZ, enCA, enCB, enIE, enJM, enNZ, enPH, enZA, enTT, enGB, enUS,\t"
    "enZW, etEE, foFO, fiFI, frBE, frCA, frFR, frLU, frMC, frCH, glES, kaGE, deAT, deDE, deLI, deLU, deCH, elGR,\t"
    "guIN, heIL, hiIN, huHU, isIS, idID, gaIE, itIT, itCH, jaJP, knIN, kkKZ, kokIN, koKR, kyKG, lvLV, ltLT, mkMK,\t"
    "msBN, msMY, mtMT, miNZ, mrIN, mnMN, nbNO, nnNO, faIR, plPL, ptBR, ptPT, paIN, quBO, quEC, quPE, roRO, ruRU,\t"
    "seFI, seNO, seSE, saIN, srCyrlBA, srCyrlCS, srLatnBA, srLatnCS, nsZA, tnZA, skSK, slSI, esAR, esBO, esCL,\t"
    "esCO, esCR, esDO, esEC, esSV, esGT, esHN, esMX, esNI, esPA, esPY, esPE, esPR, esES, esUY, esUS, esVE, swKE,\t"
    "svFI, svSE, syrSY, taIN, ttRU, teIN, thTH, trTR, ukUA, urPK, uzCyrlUZ, uzLatnUZ, viVN, cyGB, xhZA, zuZA";

char s_Abbreviation[16];
} // namespace

const char* tZQText::GetLanguageAbbreviation(tZQSysLanguage OverrideLanguage, const char* pSupportedLangs)
{
    int32_t language = OverrideLanguage == ZQSYS_LANG_NOTSUPPORTED ? ZQSys_GetLanguage() : OverrideLanguage;
    if (language < 0 || language >= ZQSYS_NUMLANGUAGES)
    {
        ZQASSERTF(false, ("9^XJ;Language out of range (%d)", static_cast<int>(language)));
        language = ZQSYS_ENGLISH; // where assertions are compiled out, never index outside the table
    }
    const char* code = gsc_pLanguageAbbreviation[language];
    const int32_t locality = ZQSys_GetLocality();
    if (locality == ZQSYS_DEFAULTLOCALITY)
        return code;

    std::strcpy(s_Abbreviation, code);
    if (locality < 0 || locality >= ZQSYS_NUMLOCALITIES)
    {
        ZQASSERTF(false, ("9^XJ;Locality out of range (%d)", static_cast<int>(locality)));
        return s_Abbreviation;
    }
    const char* region = gsc_pLocalityAbbreviation[locality];
    const char* entry = pSupportedLangs ? pSupportedLangs : spLanguages;
    while (*entry)
    {
        // Only four characters are compared, so an entry with a script in the middle, such as
        // azCyrlAZ, cannot match by its region. French with CA stops at frCA; German with CA
        // reaches the end of the built-in list and stays de.
        if (std::strncmp(entry, code, 2) == 0 && std::strncmp(entry + 2, region, 2) == 0)
        {
            std::strcpy(s_Abbreviation + 2, region);
            return s_Abbreviation;
        }
        entry = std::strchr(entry, ',');
        if (!entry)
            break;
        ++entry;
        // Skips the spaces and tabs after a comma, so that the next comparison starts on a letter.
        while (*entry && !std::isalpha(static_cast<unsigned char>(*entry)))
            ++entry;
    }
    return s_Abbreviation;
}
