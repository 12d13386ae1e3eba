/*
 * Keeps the one set of services the singing layer shares and settles the sung range as a load
 * starts.
 */
#include "Code/VoiceKit/SingServices.h"

namespace
{
tSingServices s_Services;
}

tSingServices& tSingServices::Get()
{
    return s_Services;
}

void tSingServices::Reset()
{
    s_Services = tSingServices();
}

void tSingServices::ChooseSungRange()
{
    unsigned long Start = 0, End = 0;
    // Start and End are locals, so a refused section leaves the published rehearse range
    // untouched.
    if (pMixSection != nullptr && pMixSection(Start, End))
    {
        RehearseStart = Start;
        RehearseEnd = End;
    }
    else if (RootGameMode != ROOTGAMEMODE_REHEARSE)
        ResetRehearse();
}

long tSingServices::GetNumActivePlayers() const
{
    long Count = 0;
    for (bool b : Active)
        Count += b ? 1 : 0;
    return Count;
}
