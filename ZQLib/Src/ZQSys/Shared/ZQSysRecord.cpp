/*
 * Defines the shared record of language, locality and registry table; it starts with no entries,
 * so early registry lookups return the caller's default.
 */
#include "ZQSys/ZQSys.h"

tMSSystem __ZQSys = {ZQSYS_ENGLISH, ZQSYS_DEFAULTLOCALITY, 0, 0, nullptr};

tZQSysLanguage ZQSys_GetLanguage()
{
    return __ZQSys.Language;
}

void ZQSys_SetLanguage(tZQSysLanguage language)
{
    __ZQSys.Language = language;
}

tZQSysLocality ZQSys_GetLocality()
{
    return __ZQSys.Locality;
}

void ZQSys_SetLocality(tZQSysLocality locality)
{
    __ZQSys.Locality = locality;
}
