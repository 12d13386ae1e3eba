/*
 * Remembers, for each user, which control was highlighted under a given parent, so that the
 * highlight can return there later. The records form a linked list whose first node is embedded in
 * its owner and whose other nodes are allocated and owned through m_pNext. Store fills a node and
 * keeps the latest one right behind the first, Use turns a node back into a control, and
 * ClearHighlightHistory empties and prunes the list. Controls are remembered by name and looked up
 * again when needed, while the parent is a plain pointer that must outlive its node. An event
 * handler can attach a data block to a node.
 */
#include "MenuLib/MLOldHighlight.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQSys/ZQSys.h"

#include <cstdlib>

namespace
{
// User indexes the per-user arrays directly, so the public methods test it here first; a negative
// number is rejected too.
bool ValidUser(long User)
{
    return User >= 0 && User < tMLOldHighlight::MAXUSERS;
}

// The old-highlight event of the parent's screen, or null when neither the screen nor the game handles it.
void* CallOldHighlightEvent(tMLScreen* pScreen, long Reason, tMLOldHighlight::tParams& rParams)
{
    return pScreen->CallEvent(tMenuLib::EVENT_OLDHIGHLIGHT, Reason, &rParams, nullptr);
}

// The control and every ancestor visible, none disabled.
bool ShownAndEnabled(tMLBaseControl* pCtrl)
{
    for (tMLBaseControl* p = pCtrl; p != nullptr; p = p->GetParent())
        if (!p->GetVisible() || p->GetDisabled())
            return false;
    return true;
}
} // namespace

// ---- tMLOldHighlight ----

tMLOldHighlight::tMLOldHighlight()
    : m_pParent(nullptr), m_HighlightLinkNum{-1, -1, -1, -1}, m_pData(nullptr), m_pNext(nullptr)
{
}

// Starts all users with the same highlight. Set runs once per user, so an installed store handler
// is called as often, each time with the block its previous call returned.
tMLOldHighlight::tMLOldHighlight(tMLBaseControl* pParent, tMLBaseControl* pHighlighted) : tMLOldHighlight()
{
    for (long u = 0; u < MAXUSERS; ++u)
        Set(u, pParent, pHighlighted);
}

tMLOldHighlight::~tMLOldHighlight()
{
    ReleaseData();
    // The chain after the first node is deleted one node at a time, not by recursion.
    tMLOldHighlight* p = m_pNext;
    m_pNext = nullptr;
    while (p != nullptr)
    {
        tMLOldHighlight* pNext = p->m_pNext;
        p->m_pNext = nullptr;
        delete p;
        p = pNext;
    }
}

// Clearing the pointer makes a second call harmless, which the destructor relies on after an
// earlier release.
void tMLOldHighlight::ReleaseData()
{
    if (m_pData != nullptr)
        tZODov::Release(m_pData);
    m_pData = nullptr;
}

tMLScreen* tMLOldHighlight::ParentScreen() const
{
    return m_pParent != nullptr ? m_pParent->GetScreen() : nullptr;
}

// An empty name marks a user with nothing remembered. The link number is not looked at, since it
// means nothing without a name.
bool tMLOldHighlight::RemembersAnything() const
{
    for (const tZQAssetName& rName : m_HighlightedName)
        if (rName.GetName()[0] != 0)
            return true;
    return false;
}

// Records or, with a null pHighlighted, forgets one user's highlight. The parent is shared by all
// users of the node. The result tells Store whether the node is still worth keeping; a user out of
// range changes nothing.
bool tMLOldHighlight::Set(long User, tMLBaseControl* pParent, tMLBaseControl* pHighlighted)
{
    if (!ValidUser(User))
        return RemembersAnything();
    m_pParent = pParent;
    if (pHighlighted != nullptr)
    {
        m_HighlightLinkNum[User] = pHighlighted->GetHighlightedLink();
        m_HighlightedName[User] = pHighlighted->GetAName();
    }
    else
    {
        m_HighlightedName[User] = tZQAssetName();
        m_HighlightLinkNum[User] = -1;
    }
    tMLScreen* pScreen = ParentScreen();
    if (pScreen != nullptr && tMLScreen::GetGlobalEvent(tMenuLib::EVENT_OLDHIGHLIGHT) != nullptr)
    {
        // The handler is given the old block and its return value replaces it. Nothing is released
        // here, so the old block is the handler's to reuse or free.
        tParams params{m_pData, pHighlighted, pScreen, pParent};
        m_pData = CallOldHighlightEvent(pScreen, OLDHIGHLIGHT_STORE, params);
    }
    else
        ReleaseData();
    return pHighlighted != nullptr || RemembersAnything();
}

// Not a pure look-up: a first node without a parent is claimed for pParent and returned.
// ppPrevious receives null when the match is the first node or there is none, otherwise the node
// before it.
tMLOldHighlight* tMLOldHighlight::Find(tMLBaseControl* pParent, tMLOldHighlight** ppPrevious)
{
    if (ppPrevious != nullptr)
        *ppPrevious = nullptr;
    if (m_pParent == nullptr)
    {
        m_pParent = pParent;
        return this;
    }
    tMLOldHighlight* pPrevious = nullptr;
    for (tMLOldHighlight* p = this; p != nullptr; pPrevious = p, p = p->m_pNext)
        if (p->m_pParent == pParent)
        {
            if (ppPrevious != nullptr)
                *ppPrevious = pPrevious;
            return p;
        }
    return nullptr;
}

// Keeps the list in order of use behind the first node. With nodes A, B, C, D, storing for C gives
// A, C, B, D; storing for an unknown E gives A, E, B, C, D.
void tMLOldHighlight::Store(long User, tMLBaseControl* pParent, tMLBaseControl* pHighlighted)
{
    tMLOldHighlight* pPrevious = nullptr;
    tMLOldHighlight* pNode = Find(pParent, &pPrevious);
    if (pNode != nullptr)
    {
        const bool remembers = pNode->Set(User, pParent, pHighlighted);
        // The first node cannot be moved or deleted, being part of its owner. Past this point
        // pPrevious is not null, because the match lies further down the chain.
        if (pNode == this || (!remembers && pParent == nullptr))
            return;
        pPrevious->m_pNext = pNode->m_pNext;
        // Unlinked before the delete, as the destructor would otherwise take the rest of the chain
        // with it.
        pNode->m_pNext = nullptr;
        if (!remembers)
        {
            delete pNode;
            return;
        }
        pNode->m_pNext = m_pNext;
        m_pNext = pNode;
        return;
    }
    pNode = new tMLOldHighlight(pParent, pHighlighted);
    pNode->m_pNext = m_pNext;
    m_pNext = pNode;
}

// Looks the remembered name up in the parent's group. A control that is found but cannot take the
// highlight gives null; the parent picks a substitute only when the name is no longer there.
tMLBaseControl* tMLOldHighlight::Use(long Reason, long User)
{
    tMLScreen* pScreen = ParentScreen();
    if (pScreen == nullptr || !ValidUser(User))
        return nullptr;
    tMLBaseControl* pFound = nullptr;
    tMLBaseControl* pResult = nullptr;
    if (m_HighlightedName[User].GetName()[0] != 0)
    {
        tZQAssetGroup* pGroup = m_pParent->GetGroup();
        tZQAsset* pAsset =
            pGroup != nullptr ? pGroup->FindAsset(m_HighlightedName[User], tMLBaseControl::TypeID()) : nullptr;
        if (pAsset != nullptr)
        {
            pFound = static_cast<tMLBaseControl*>(pAsset);
            pAsset->DecRef();
            // The count's sign is dropped before comparing: 3 or -3 links both admit a remembered
            // link 3 but not 4. A remembered -1, meaning no link, passes any count.
            if (pFound->GetAcceptHighlight(false, 0, false, true, User) && ShownAndEnabled(pFound) &&
                std::abs(pFound->GetNumLinks()) >= m_HighlightLinkNum[User])
            {
                pFound->SetHighlightedLink(m_HighlightLinkNum[User]);
                pResult = pFound;
            }
        }
        else
            pResult = m_pParent->FindHighlightableControl(User, true, tMenuLib::DEFCURSOR_NONE);
    }
    // The handler sees pFound even when it was turned down. Its return value is ignored, so the
    // node keeps its block.
    tParams params{m_pData, pFound, pScreen, m_pParent};
    CallOldHighlightEvent(
        pScreen, Reason == tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE ? OLDHIGHLIGHT_USE_SCREENCHANGE : OLDHIGHLIGHT_USE,
        params);
    return pResult;
}

// Memory comes first, then the control's own choice. Because of Find, asking on an empty list ties
// the first node to pCtrl.
tMLBaseControl* tMLOldHighlight::FindHighlightableControl(long Reason, long User, tMLBaseControl* pCtrl,
                                                          bool PrefferVisible)
{
    if (tMLOldHighlight* pNode = Find(pCtrl))
        if (tMLBaseControl* pFound = pNode->Use(Reason, User))
            return pFound;
    return pCtrl != nullptr ? pCtrl->FindHighlightableControl(User, PrefferVisible, tMenuLib::DEFCURSOR_NONE) : nullptr;
}

void tMLOldHighlight::PopQuickNav(long User, tMLScreen* pScreen)
{
    if (pScreen == nullptr || !ValidUser(User))
        return;
    // The node behind the first is the one stored last, so this goes back to the most recent
    // record there.
    tMLBaseControl* pCtrl = m_pNext != nullptr ? m_pNext->Use(tMLScreen::HIGHLIGHTCHANGE_POPQUICKNAV, User) : nullptr;
    if (pCtrl != nullptr && pCtrl != pScreen->GetHighlighted(User))
        pScreen->SetHighlight(User, tMLScreen::HIGHLIGHTCHANGE_POPQUICKNAV, pCtrl, -1, true);
    else
        pScreen->SetHighlight(User, tMLScreen::HIGHLIGHTCHANGE_POPQUICKNAV, nullptr, -1, true);
}

// A negative User clears all users. The first pass only empties the records; the second removes
// nodes in which no user has anything left, so a node shared with another user survives.
void tMLOldHighlight::ClearHighlightHistory(long User)
{
    for (tMLOldHighlight* p = this; p != nullptr; p = p->m_pNext)
        for (long u = 0; u < MAXUSERS; ++u)
            if (User < 0 || u == User)
            {
                p->m_HighlightedName[u] = tZQAssetName();
                p->m_HighlightLinkNum[u] = -1;
            }
    tMLOldHighlight* pPrevious = nullptr;
    tMLOldHighlight* p = this;
    while (p != nullptr)
    {
        if (p->RemembersAnything())
        {
            pPrevious = p;
            p = p->m_pNext;
            continue;
        }
        if (p->m_pParent != nullptr)
            if (tMLScreen* pScreen = p->ParentScreen())
            {
                tParams params{p->m_pData, nullptr, pScreen, nullptr};
                p->m_pData = CallOldHighlightEvent(pScreen, OLDHIGHLIGHT_RELEASE, params);
            }
        if (p != this)
        {
            // pPrevious is set by now: the walk gets past the first node only after keeping it.
            pPrevious->m_pNext = p->m_pNext;
            p->m_pNext = nullptr;
            delete p;
            p = pPrevious->m_pNext;
            continue;
        }
        // The first node is embedded in its owner: the second node's contents move into it.
        tMLOldHighlight* pSecond = m_pNext;
        ReleaseData();
        m_pParent = nullptr;
        if (pSecond == nullptr)
            return;
        m_pParent = pSecond->m_pParent;
        for (long u = 0; u < MAXUSERS; ++u)
        {
            m_HighlightedName[u] = pSecond->m_HighlightedName[u];
            m_HighlightLinkNum[u] = pSecond->m_HighlightLinkNum[u];
        }
        m_pData = pSecond->m_pData;
        // The block and the chain now belong to the first node. Both pointers are cleared so that
        // deleting pSecond frees neither.
        pSecond->m_pData = nullptr;
        m_pNext = pSecond->m_pNext;
        pSecond->m_pNext = nullptr;
        delete pSecond;
        // The moved contents are looked at again in the first place.
    }
}

// Copies one node's contents and leaves m_pNext alone. The data block is duplicated, so both nodes
// can release their own; an existing block is reused when the sizes are equal. If the claim fails,
// the names are copied without data.
void tMLOldHighlight::CopyFrom(const tMLOldHighlight* pFrom)
{
    if (pFrom == nullptr || pFrom == this)
        return;
    m_pParent = pFrom->m_pParent;
    for (long u = 0; u < MAXUSERS; ++u)
    {
        m_HighlightedName[u] = pFrom->m_HighlightedName[u];
        m_HighlightLinkNum[u] = pFrom->m_HighlightLinkNum[u];
    }
    const int32_t size = pFrom->m_pData != nullptr ? tZODov::GetSize(pFrom->m_pData) : 0;
    if (m_pData != nullptr && (size == 0 || tZODov::GetSize(m_pData) != size))
        ReleaseData();
    if (size == 0)
        return;
    if (m_pData == nullptr)
        m_pData = tZODov::Claim(size, tZODov::NORMAL, __LINE__, "MLOldHighlight");
    if (m_pData != nullptr)
        tZODov::Copy(m_pData, pFrom->m_pData, size);
}

// ---- tMLProgress ----

int32_t tMLProgress::m_TimerBarMax = 0;
int32_t tMLProgress::m_TimerBarMin = 0;
int32_t tMLProgress::m_TimerBarValue = 0;
uint32_t tMLProgress::m_LastPollTime = 0;

void tMLProgress::TimedPoll()
{
    // The comparison with the poll interval is all there is: the game refreshes its loading screen through the
    // layout reader's poll function instead.
    const uint32_t now = ZQSys_GetTime();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x40 it is 80.
    if (now - m_LastPollTime > 70)
        m_LastPollTime = now;
}

// The bar does not move backwards except to start again. At 40, a value of 30 is ignored, 55 is
// taken, and 0 or less resets it.
void tMLProgress::SetTimerBarValue(long Value)
{
    if (Value > 0 && Value < m_TimerBarValue)
        return;
    m_TimerBarValue = static_cast<int32_t>(Value);
}
