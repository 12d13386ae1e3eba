/*
 * Maps names to creation functions and builds effects from them. The constructor fills the table
 * with the built-in effects, RegisterEffect appends more, and CreateEffect searches from the
 * front.
 */
#include "voicekit/signal/EffectFactory.h"

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/ChorusFilter.h"
#include "voicekit/signal/DelayFilter.h"
#include "voicekit/signal/PitchShiftFilter.h"
#include "voicekit/signal/RevFilter.h"

#include <cstring>

namespace Tivrel::SignalProcessing
{

EffectFactory* EffectFactory::s_pInstance = nullptr;

EffectFactory* EffectFactory::GetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = ZR_NEW(EffectFactory);
    return s_pInstance;
}

void EffectFactory::DestroyInstance()
{
    EffectFactory* instance = s_pInstance;
    Foundation::ZR_DELETE(instance); // the destructor clears the singleton
}

EffectFactory::EffectFactory()
{
    // The singleton pointer is still null while the first instance is constructed, so calling
    // GetInstance from here would construct factories without end.
    RegisterEffect("Reverb", &RevFilter::CreateInstance);
    RegisterEffect("Chorus", &ChorusFilter::CreateInstance);
    RegisterEffect("Delay", &DelayFilter::CreateInstance);
    RegisterEffect("PitchShift", &PitchShiftFilter::CreateInstance);
}

EffectFactory::~EffectFactory()
{
    for (uint32_t i = 0; i < m_iEffectCount; ++i)
        Foundation::ZR_DELETE(m_apEffects[i]);
    m_iEffectCount = 0;
    // The constructor is public, so a factory made elsewhere must not clear the shared pointer.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

uint32_t EffectFactory::RegisterEffect(const char* name, EffectCreationFunction create)
{
    if (m_iEffectCount >= kMaxEffects || name == nullptr)
        return 1;
    EffectInfo* info = ZR_NEW(EffectInfo);
    if (info == nullptr)
        return 1;
    std::memset(info->m_sName, 0, sizeof(info->m_sName));
    // The copy stops at 31 characters, so the last byte of the cleared array stays NUL and strcmp
    // in CreateEffect can rely on it.
    std::strncpy(info->m_sName, name, EffectInfo::kNameLength);
    info->m_pCreate = create;
    m_apEffects[m_iEffectCount++] = info;
    return 0;
}

Effect* EffectFactory::CreateEffect(const char* name, SignalBlockPusherIF& pusher)
{
    if (name == nullptr)
        return nullptr;
    // The first match ends the search, so a later entry of the same name is never reached. A name
    // registered with 35 characters is found only by its first 31.
    for (uint32_t i = 0; i < m_iEffectCount; ++i) {
        if (std::strcmp(m_apEffects[i]->m_sName, name) == 0)
            return m_apEffects[i]->m_pCreate != nullptr ? m_apEffects[i]->m_pCreate(pusher) : nullptr;
    }
    return nullptr;
}

} // namespace Tivrel::SignalProcessing
