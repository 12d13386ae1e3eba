/*
 * Ties a named effect slot to the filter switcher of a graph and keeps the list of living holders.
 * Each holder enters the list when constructed and leaves it when destroyed; the manager stores
 * plain pointers and owns no holder.
 */
#include "voicekit/signal/EffectHolder.h"

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/signal/EffectFactory.h"

namespace Tivrel::SignalProcessing
{

EffectHolder::EffectHolder()
{
    // The deriving class is not constructed yet at this point; the manager only stores the
    // pointer.
    if (EffectHolderManager* manager = EffectHolderManager::GetInstance())
        manager->RegisterEffectHolder(this);
}

EffectHolder::~EffectHolder()
{
    // FindInstance rather than GetInstance, so that a holder destroyed after the manager does not
    // create a new one.
    if (EffectHolderManager* manager = EffectHolderManager::FindInstance())
        manager->UnregisterEffectHolder(this);
}

void EffectHolder::SetEffect(const char* name)
{
    // The requested name is kept even when there is no switcher or the factory does not know it.
    m_oEffectName = name != nullptr ? name : "";
    Foundation::ZR_DELETE(m_pEffect);
    if (m_pSwitcher == nullptr)
        return;
    if (name != nullptr) {
        if (EffectFactory* factory = EffectFactory::GetInstance())
            m_pEffect = factory->CreateEffect(name, m_pSwitcher->GetFakePusher());
    }
    // Also reached when no effect was made, and it counts on the delete above having left the
    // pointer null.
    m_pSwitcher->SetFilter(m_pEffect);
}

void EffectHolder::SetEffectPreset(const char* preset)
{
    if (Effect* effect = GetEffect())
        effect->SetPreset(preset);
}

void EffectHolder::SetEffectHolderName(const char* name)
{
    // Formatted as plain text: a "%" in a name is a character, not a conversion.
    m_oHolderName.SetText("%s", name != nullptr ? name : "");
}

EffectHolderManager* EffectHolderManager::s_pInstance = nullptr;

EffectHolderManager* EffectHolderManager::GetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = ZR_NEW(EffectHolderManager);
    return s_pInstance;
}

void EffectHolderManager::DestroyInstance()
{
    EffectHolderManager* instance = s_pInstance;
    Foundation::ZR_DELETE(instance);
}

EffectHolderManager::~EffectHolderManager()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

uint32_t EffectHolderManager::RegisterEffectHolder(EffectHolder* holder)
{
    if (holder == nullptr)
        return 1;
    m_oHolders.PushBack(holder);
    return 0;
}

uint32_t EffectHolderManager::UnregisterEffectHolder(EffectHolder* holder)
{
    if (holder == nullptr)
        return 1;
    return m_oHolders.Remove(holder);
}

} // namespace Tivrel::SignalProcessing
