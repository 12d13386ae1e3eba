// What exposes a graph's effect slot by name: a player's front end (visible as the player's number) and the
// monitor mix (visible as 0). Every live holder is listed by the holder manager.
#pragma once

#include "voicekit/foundation/TivList.h"
#include "voicekit/foundation/TivString.h"
#include "voicekit/signal/Effect.h"
#include "voicekit/signal/FilterSwitcher.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class EffectHolder
{
  public:
    EffectHolder();
    EffectHolder(const EffectHolder&) = delete;
    EffectHolder& operator=(const EffectHolder&) = delete;
    // Unregisters; the current effect is left to the deriving class, which deletes it with its graph.
    virtual ~EffectHolder();

    // Replaces the effect in the slot with a new one of that name (none for a name the factory does not know);
    // null empties the slot.
    virtual void SetEffect(const char* name);
    virtual Effect* GetEffect() { return m_pEffect; }
    // Makes that preset of the current effect current (when there is an effect and it has such a preset).
    virtual void SetEffectPreset(const char* preset);

    // The name is taken as it is.
    void SetEffectHolderName(const char* name);
    void SetVisibility(uint32_t visibility) { m_iVisibility = visibility; }

    const Foundation::TivString& GetEffectHolderName() const { return m_oHolderName; }
    const Foundation::TivString& GetEffectName() const { return m_oEffectName; }
    uint32_t GetVisibility() const { return m_iVisibility; }
    FilterSwitcher* GetFilterSwitcher() const { return m_pSwitcher; }

  protected:
    // The deriving class builds the switcher into its graph and hands it over here (it keeps ownership).
    void SetFilterSwitcher(FilterSwitcher* switcher) { m_pSwitcher = switcher; }

    Effect* m_pEffect = nullptr;
    FilterSwitcher* m_pSwitcher = nullptr;
    Foundation::TivString m_oEffectName;
    Foundation::TivString m_oHolderName;
    uint32_t m_iVisibility = 0;
};

class EffectHolderManager
{
  public:
    // Created, through the kit's hooks, on first use; null when that claim fails.
    static EffectHolderManager* GetInstance();
    // The manager if it exists, without creating it.
    static EffectHolderManager* FindInstance() { return s_pInstance; }
    // Tears the manager down with the kit; the next GetInstance creates a new one.
    static void DestroyInstance();

    EffectHolderManager() = default;
    EffectHolderManager(const EffectHolderManager&) = delete;
    EffectHolderManager& operator=(const EffectHolderManager&) = delete;
    virtual ~EffectHolderManager();

    // 0, or 1 for null.
    uint32_t RegisterEffectHolder(EffectHolder* holder);
    // 0, or 1 when null or not registered.
    uint32_t UnregisterEffectHolder(EffectHolder* holder);

    // The live holders in creation order.
    const Foundation::TivList<EffectHolder*>& GetEffectHolders() const { return m_oHolders; }

  private:
    Foundation::TivList<EffectHolder*> m_oHolders;

    static EffectHolderManager* s_pInstance;
};

} // namespace Tivrel::SignalProcessing
