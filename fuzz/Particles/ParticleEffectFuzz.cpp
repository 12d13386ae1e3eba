// A particle effect file over any bytes: an effect taken is triggered, moved and drawn (without a screen the quads go
// nowhere) for a few frames and freed; a file refused leaves no effect behind.
#include "Code/Particles/ParticleSystem.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQTrig/ZQTrig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = []
    {
        ZQTrig_Initialise();
        ZQDebug_SetWarningLevel(ZQWARNING_OFF);
        return true;
    }();
    (void)s_Ready;
    ParticleSystem::SeedRandom(1);
    ParticleSystem::tParticleManager& manager = ParticleSystem::tParticleManager::GetInstance();
    ParticleSystem::tParticleEffect* pEffect =
        manager.LoadParticleEffect(reinterpret_cast<const char*>(data), static_cast<long>(size), "fuzz.xml");
    if (pEffect == nullptr)
        return manager.GetNumEffects() == 0 ? 0 : 1;
    for (int frame = 0; frame < 4; ++frame)
    {
        pEffect->Trigger(zqvector(320.0f, 240.0f, 0.0f));
        manager.Process(40);
    }
    manager.Release(pEffect);
    return 0;
}
