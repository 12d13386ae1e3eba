/*
 * Keeps doubly linked lists whose links live inside the listed objects, so there is no separate
 * list object and an operation can start from any node. A chain either ends in null at both sides
 * or closes into a ring, and the walks stop on null or on coming back to the starting node.
 * Searching and sorting reach the payload through the virtual GetData. tZQDLList adds a data
 * pointer with an ownership flag, and its data changes all pass through ReleaseData first.
 */
#include "ZQDLList/ZQDLList.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>

tZQPrevNext::tZQPrevNext(tZQPrevNext* pPrev, tZQPrevNext* pNext, bool circular) : m_pNext(nullptr), m_pPrev(nullptr)
{
    Init(pPrev, pNext, circular);
}

tZQPrevNext::~tZQPrevNext()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

// A plain node carries no data, so a compare function used on such nodes is handed null.
void* tZQPrevNext::GetData()
{
    return nullptr;
}

void tZQPrevNext::Init(tZQPrevNext* pPrev, tZQPrevNext* pNext, bool circular)
{
    // The missing neighbour is taken from the given one: with A and B linked and only pNext = B
    // passed, pPrev becomes A and this node lands between them. The circular flag counts only when
    // both are null, as a node joining a ring through a neighbour is in the ring anyway.
    if (!pPrev && pNext)
        pPrev = pNext->m_pPrev;
    else if (!pPrev && !pNext && circular)
        pPrev = pNext = this;
    else if (pPrev && !pNext)
        pNext = pPrev->m_pNext;
    else if (pPrev && pNext)
        ZQASSERT(pPrev->m_pNext == pNext, "Both pPrev & pNext set but elements are not consequtive in the list");

    m_pPrev = pPrev;
    m_pNext = pNext;
    if (pPrev)
        pPrev->m_pNext = this;
    if (pNext)
        pNext->m_pPrev = this;
}

// The node must not be linked elsewhere, because its old neighbours are not told and would still
// point here. pNode must not be null.
void tZQPrevNext::LinkNodeAfter(tZQPrevNext* pNode)
{
    tZQPrevNext* pOldNext = pNode->m_pNext;
    m_pPrev = pNode;
    if (pOldNext)
        pOldNext->m_pPrev = this;
    m_pNext = pOldNext;
    pNode->m_pNext = this;
}

void tZQPrevNext::LinkNodeBefore(tZQPrevNext* pNode)
{
    tZQPrevNext* pOldPrev = pNode->m_pPrev;
    m_pNext = pNode;
    if (pOldPrev)
        pOldPrev->m_pNext = this;
    m_pPrev = pOldPrev;
    pNode->m_pPrev = this;
}

tZQPrevNext* tZQPrevNext::LinkListAfter(tZQPrevNext* pOther)
{
    if (!pOther)
        return nullptr;
    // Both ends are found before any link changes, since the scans follow those links. pOther must
    // belong to a different list from this node.
    tZQPrevNext* pFirst = pOther->ScanToStart();
    tZQPrevNext* pLast = pOther->ScanToEnd();
    pFirst->m_pPrev = this;
    pLast->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = pLast;
    m_pNext = pFirst;
    return pLast;
}

tZQPrevNext* tZQPrevNext::UnLinkNodeFwd()
{
    tZQPrevNext* pNext = m_pNext;
    tZQPrevNext* pPrev = m_pPrev;
    if (pNext)
        pNext->m_pPrev = pPrev;
    if (pPrev)
        pPrev->m_pNext = pNext;
    m_pNext = nullptr;
    m_pPrev = nullptr;
    // A ring of one has itself as its next node, which counts as nothing following.
    return pNext == this ? nullptr : pNext;
}

tZQPrevNext* tZQPrevNext::ScanToStart()
{
    tZQPrevNext* pNode = m_pPrev ? m_pPrev : this;
    while (pNode->m_pPrev && pNode != this)
        pNode = pNode->m_pPrev;
    return pNode;
}

tZQPrevNext* tZQPrevNext::ScanToEnd()
{
    tZQPrevNext* pNode = m_pNext ? m_pNext : this;
    while (pNode->m_pNext && pNode != this)
        pNode = pNode->m_pNext;
    return pNode;
}

tZQPrevNext* tZQPrevNext::FindNode(tCompareFn compare, const void* key)
{
    if (compare(key, GetData()) == 0)
        return this;
    tZQPrevNext* pNode = m_pNext;
    for (; pNode && pNode != this; pNode = pNode->m_pNext)
        if (compare(key, pNode->GetData()) == 0)
            return pNode;
    if (pNode == this)
        return nullptr; // round a ring: every node has been tried
    // Reached only when the forward walk ended in null, so the nodes before this one are still
    // untried.
    for (pNode = m_pPrev; pNode; pNode = pNode->m_pPrev)
        if (compare(key, pNode->GetData()) == 0)
            return pNode;
    return nullptr;
}

// Nodes are relinked and data stays put, so node pointers remain valid but the first node may
// change. Values 3, 1, 2 become 1, 2, 3 in the first pass, and a second pass without swaps ends
// the sort. A ring has no null end to finish a pass.
tZQPrevNext* tZQPrevNext::Sort(tCompareFn compare)
{
    tZQPrevNext* pFirst = ScanToStart();
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        tZQPrevNext* pNode = pFirst;
        while (pNode->m_pNext)
        {
            tZQPrevNext* pNext = pNode->m_pNext;
            if (compare(pNode->GetData(), pNext->GetData()) > 0)
            {
                // Exchange pNode and pNext in the chain; pNode moves one place on and is compared again.
                tZQPrevNext* pBefore = pNode->m_pPrev;
                tZQPrevNext* pAfter = pNext->m_pNext;
                if (pBefore)
                    pBefore->m_pNext = pNext;
                pNext->m_pPrev = pBefore;
                pNext->m_pNext = pNode;
                pNode->m_pPrev = pNext;
                pNode->m_pNext = pAfter;
                if (pAfter)
                    pAfter->m_pPrev = pNode;
                if (pFirst == pNode)
                    pFirst = pNext;
                swapped = true;
            }
            else
                pNode = pNext;
        }
    }
    return pFirst;
}

tZQPrevNext* tZQPrevNext::ReleaseNodeFwd()
{
    // Read before the delete, after which the links are gone.
    tZQPrevNext* pNext = m_pNext == this ? nullptr : m_pNext;
    delete this;
    return pNext;
}

tZQPrevNext* tZQPrevNext::ReleaseNodeBack()
{
    tZQPrevNext* pPrev = m_pPrev == this ? nullptr : m_pPrev;
    delete this;
    return pPrev;
}

void tZQPrevNext::ReleaseList()
{
    // Remembered now because this node is destroyed first. Called on B in the open list A, B, C,
    // the forward walk destroys B and C, then the backward walk destroys A.
    tZQPrevNext* pPrev = m_pPrev;
    tZQPrevNext* pNode = this;
    while (pNode)
    {
        // In a ring the forward walk reaches the remembered node itself; it must not be walked back from later.
        if (pNode == pPrev)
            pPrev = nullptr;
        pNode = pNode->ReleaseNodeFwd();
    }
    while (pPrev)
        pPrev = pPrev->ReleaseNodeBack();
}

tZQDLList::tZQDLList(tZQDLList* pPrev, tZQDLList* pNext, long size)
    : tZQTypedPrevNext<tZQDLList>(pPrev, pNext, false), m_pData(nullptr), m_AutoRelease(false)
{
    if (size > 0)
        CreateData(0x80000000u, size);
}

tZQDLList::~tZQDLList()
{
    ReleaseData();
}

void* tZQDLList::CreateData(uint32_t flags, long size)
{
    ReleaseData();
    if (size > 0)
    {
        // Every list's data is reported under the one claim site of this module; a size beyond the heap's 32-bit
        // sizes is a failed claim.
        m_pData = size <= INT32_MAX ? tZODov::Claim(static_cast<int32_t>(size), flags, 436, "ZQDllist") : nullptr;
        m_AutoRelease = true;
    }
    return m_pData;
}

void tZQDLList::ReleaseData()
{
    // The flag alone is not enough: a failed claim leaves it set with a null pointer.
    if (m_AutoRelease && m_pData)
        tZODov::Release(m_pData);
    m_pData = nullptr;
    m_AutoRelease = false;
}

void tZQDLList::LinkData(void* pData, bool owns)
{
    // pData must not be the block this node already owns, as that is released here before the
    // pointer is stored.
    ReleaseData();
    m_pData = pData;
    m_AutoRelease = owns;
}

tZQDLList* tZQDLList::FindNodeWithData(const void* pData)
{
    for (tZQDLList* pNode = GetNext(); pNode && pNode != this; pNode = pNode->GetNext())
        if (pNode->m_pData == pData)
            return pNode;
    return nullptr;
}

tZQDLList* tZQDLList::FindNodeWithDataReverse(const void* pData)
{
    for (tZQDLList* pNode = GetPrev(); pNode && pNode != this; pNode = pNode->GetPrev())
        if (pNode->m_pData == pData)
            return pNode;
    return nullptr;
}
