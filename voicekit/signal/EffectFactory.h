// Creates voice effects by name. The factory knows "Reverb", "Chorus", "Delay" and "PitchShift" from its
// creation on; at most 16 effects can be registered.
#pragma once

#include "voicekit/signal/Effect.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

using EffectCreationFunction = Effect* (*)(SignalBlockPusherIF& pusher);

struct EffectInfo
{
    static constexpr uint32_t kNameLength = 31;

    char m_sName[kNameLength + 1];
    EffectCreationFunction m_pCreate;
};

class EffectFactory
{
  public:
    static constexpr uint32_t kMaxEffects = 16;

    // Created, through the kit's hooks, on first use; null when that claim fails.
    static EffectFactory* GetInstance();
    // Tears the factory down with the kit; the next GetInstance creates a new one.
    static void DestroyInstance();

    EffectFactory();
    EffectFactory(const EffectFactory&) = delete;
    EffectFactory& operator=(const EffectFactory&) = delete;
    virtual ~EffectFactory();

    // 0, or 1 when 16 are registered. The name keeps its first 31 characters.
    uint32_t RegisterEffect(const char* name, EffectCreationFunction create);
    // A new effect of the first entry of that name reading from pusher (owned by the caller), or null.
    Effect* CreateEffect(const char* name, SignalBlockPusherIF& pusher);

    uint32_t GetEffectCount() const { return m_iEffectCount; }
    const char* GetEffectName(uint32_t i) const { return i < m_iEffectCount ? m_apEffects[i]->m_sName : nullptr; }

  private:
    EffectInfo* m_apEffects[kMaxEffects] = {};
    uint32_t m_iEffectCount = 0;

    static EffectFactory* s_pInstance;
};

} // namespace Tivrel::SignalProcessing
