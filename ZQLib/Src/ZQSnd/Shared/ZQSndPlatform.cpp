#include "ZQSnd/ZQSndPlatform.h"

tZQSnd_Platform* tZQSnd_Platform::m_pPlatform = nullptr;
tZQSnd_Platform::tFactory tZQSnd_Platform::m_pHostFactory = nullptr;

void tZQSnd_Platform::SetHostFactory(tFactory factory)
{
    m_pHostFactory = factory;
}

tZQSnd_Platform::~tZQSnd_Platform()
{
    if (m_pPlatform == this)
        m_pPlatform = nullptr;
}

tZQSysSoundMode tZQSnd_Platform::SetSoundMode(tZQSysSoundMode mode)
{
    return mode;
}

void tZQSnd_Platform::InitialisePreallocatedMemory(uint32_t count, uint32_t size)
{
    // Passed to the singleton, which does the work; a singleton without its own would only call itself again.
    if (m_pPlatform && m_pPlatform != this)
        m_pPlatform->InitialisePreallocatedMemory(count, size);
}

void tZQSnd_Platform::LockUpdate() {}

void tZQSnd_Platform::UnlockUpdate() {}

void tZQSnd_Platform::SetGlobalVariable(char*, float) {}

const char* tZQSnd_Platform::GetZQFPath()
{
    return "Corvane/WII.ZQF";
}
