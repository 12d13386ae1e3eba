/*
 * Gives the light manager its starting global ambient, overridable from the registry, and
 * multiplier.
 */
#include "ZQ3D/ZQ3D.h"

#include "ZQLight/ZQLight.h"
#include "ZQSys/ZQSys.h"

void ZQ3D_Initialise()
{
    ZQ3D_Initialise2();
}

void ZQ3D_Initialise2()
{
    tZQLight::SetGlobalAmbient(ZQSys_GetRegInt("ambient", 0x80808000u));
    tZQLight::SetGlobalMultiplier(1.0f);
}
