/*
 * Stores the handlers for screen events and calls them. A screen has a table by modal level and
 * event, while one table of global handlers is shared between screens. Registration and the
 * screen's set and get methods work on level 0 only; CallEvent starts at the current modal level,
 * falls back towards level 0, and then calls the global handler too.
 */
#include "MenuLib/MLScreen.h"

#include "ZQDebug/ZQDebug.h"

#include <cstdio>

tMLScreenEventFn* tMLScreen::m_spGlobalEvents[tMenuLib::EVENT_NUMEVENTS] = {};
bool tMLScreen::m_sGlobalEventsInitialised = false;
long tMLScreen::m_sModal = 0;

namespace
{
bool ValidEvent(tMenuLib::tEvents Event)
{
    return Event >= 0 && Event < tMenuLib::EVENT_NUMEVENTS;
}
} // namespace

const char* tMLScreen::EventAssetName(tMenuLib::tEvents Event, char* pBuffer, long Size)
{
    // The one event without a layout name still needs a name of its own.
    const char* pName = ValidEvent(Event) ? tMenuLib::s_pEventNames[Event] : nullptr;
    std::snprintf(pBuffer, static_cast<size_t>(Size), "Event%s", pName != nullptr ? pName : "PostRenderScreen");
    return pBuffer;
}

tMLScreenEventFn* tMLScreen::CreateAndRegisterEvent(tMenuLib::tEvents Event, tEventFn fn)
{
    if (!ValidEvent(Event))
        return nullptr;
    char name[64];
    EventAssetName(Event, name, sizeof name);

    // The current asset group is shared state: it is switched to the screen's own group for the
    // two finds below and put back before the failure check, so that no return path leaves it
    // changed.
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetGroup* pHome = GetGroup() != nullptr ? GetGroup() : tZQAssetPool::GetRoot();
    tZQAssetGroup* pOwn = pHome->FindGroup(GetAName());
    if (pOwn == nullptr)
        pOwn = pHome->CreateGroup(GetAName(), true, true);
    tZQAssetPool::SetGroup(pOwn);
    // Looked up first without the second argument set, so that a handler already in the group is
    // reused and one that has a function is reported before SetFn replaces it.
    tMLScreenEventFn* pHandler = tMLScreenEventFn::Find(name, false);
    if (pHandler != nullptr)
        ZQASSERT(!pHandler->HasFunction(),
                 "Warning creating Event Fn when one already exists with a function pointer assigned!");
    else
        pHandler = tMLScreenEventFn::Find(name, true);
    tZQAssetPool::SetGroup(pPrevious);
    if (pHandler == nullptr)
    {
        ZQASSERT(false, "Failed to create event function");
        return nullptr;
    }
    [[maybe_unused]] tMLScreenEventFn* pOld = m_pEvents[0][Event];
    ZQASSERT(pOld == nullptr || !pOld->HasFunction(),
             "Warning using CreateAndRegisterEvent to override an event that is already set up! Check which is "
             "right, remember the XML can also set this up.");
    pHandler->SetFn(fn);
    // The table keeps the group's asset without a reference of its own; the find's reference is the group's.
    pHandler->DecRef();
    m_pEvents[0][Event] = pHandler;
    return pHandler;
}

void tMLScreen::SetScreenEvent(tMenuLib::tEvents Event, tMLScreenEventFn* pHandler)
{
    if (ValidEvent(Event))
        m_pEvents[0][Event] = pHandler;
}

tMLScreenEventFn* tMLScreen::GetScreenEvent(tMenuLib::tEvents Event) const
{
    return ValidEvent(Event) ? m_pEvents[0][Event] : nullptr;
}

void tMLScreen::SetGlobalEvent(tMenuLib::tEvents Event, tMLScreenEventFn* pHandler)
{
    // This clear has to come before the first store; run later, it would wipe handlers already
    // set.
    if (!m_sGlobalEventsInitialised)
    {
        for (tMLScreenEventFn*& rHandler : m_spGlobalEvents)
            rHandler = nullptr;
        m_sGlobalEventsInitialised = true;
    }
    if (ValidEvent(Event))
        m_spGlobalEvents[Event] = pHandler;
}

tMLScreenEventFn* tMLScreen::GetGlobalEvent(tMenuLib::tEvents Event)
{
    return ValidEvent(Event) ? m_spGlobalEvents[Event] : nullptr;
}

void* tMLScreen::CallEvent(tMenuLib::tEvents Event, long Param, void* p1, void* p2)
{
    if (!ValidEvent(Event))
        return nullptr;
    long level = m_sModal;
    if (level >= MAXMODALLEVELS)
        level = MAXMODALLEVELS - 1;
    // With a modal level of 2 and handlers at levels 0 and 1, level 1's handler runs and level 0's
    // does not.
    while (level > 0 && m_pEvents[level][Event] == nullptr)
        --level;
    void* pResult = nullptr;
    if (tMLScreenEventFn* pHandler = m_pEvents[level][Event])
        pResult = pHandler->Call(this, Param, p1, p2);
    // The global handler runs even when the screen's handler gave a result, but its own result
    // counts only if the screen's was null.
    if (tMLScreenEventFn* pGlobal = m_spGlobalEvents[Event])
    {
        void* pGlobalResult = pGlobal->Call(this, Param, p1, p2);
        if (pResult == nullptr)
            pResult = pGlobalResult;
    }
    return pResult;
}
