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

long tSingServices::GetNumActivePlayers() const
{
    long Count = 0;
    for (bool b : Active)
        Count += b ? 1 : 0;
    return Count;
}
