// Intrusive doubly linked lists. A listed object derives from the node, so linking never claims memory; a list is
// just its nodes, either open (null at both ends) or circular (a ring). Every operation works from any node.
#pragma once

#include <cstdint>

class tZQPrevNext
{
  public:
    // compare(a, b): 0 when equal; FindNode calls compare(key, node data), Sort swaps when compare(a, next) > 0.
    using tCompareFn = long (*)(const void* a, const void* b);

    tZQPrevNext(tZQPrevNext* pPrev = nullptr, tZQPrevNext* pNext = nullptr, bool circular = false);
    // Joins the previous and the next node to each other; this node's own links stay as they were.
    virtual ~tZQPrevNext();

    // The node's data for searching and sorting.
    virtual void* GetData();

    // Links the node: only pNext given, it goes in before pNext; only pPrev given, after pPrev; both given, between
    // them (they must be neighbours); neither and circular, a ring of one; neither, a node alone.
    void Init(tZQPrevNext* pPrev, tZQPrevNext* pNext, bool circular);

    tZQPrevNext* GetNext() const { return m_pNext; }
    tZQPrevNext* GetPrev() const { return m_pPrev; }
    void SetNext(tZQPrevNext* pNext) { m_pNext = pNext; }
    void SetPrev(tZQPrevNext* pPrev) { m_pPrev = pPrev; }

    void LinkNodeAfter(tZQPrevNext* pNode);
    void LinkNodeBefore(tZQPrevNext* pNode);
    // Splices the whole open list that pOther belongs to in after this node; returns its last node (null for null).
    tZQPrevNext* LinkListAfter(tZQPrevNext* pOther);
    // Unlinks this node (both its links become null); returns the node that followed it, null when none.
    tZQPrevNext* UnLinkNodeFwd();

    // First and last node of an open list; the node itself in a ring.
    tZQPrevNext* ScanToStart();
    tZQPrevNext* ScanToEnd();

    // This node, then forward to the end (or round a ring), then backward from this node to the start.
    tZQPrevNext* FindNode(tCompareFn compare, const void* key);
    // Stable bubble sort of an open list; returns the first node.
    tZQPrevNext* Sort(tCompareFn compare);

    // Destroy this node (it must have been claimed with new) and return the node after / before it, null when
    // the node was alone.
    tZQPrevNext* ReleaseNodeFwd();
    tZQPrevNext* ReleaseNodeBack();
    // Destroys every node of the list, this one included (all claimed with new).
    void ReleaseList();

  private:
    tZQPrevNext* m_pNext;
    tZQPrevNext* m_pPrev;
};

// The same operations typed for a class T that derives from tZQTypedPrevNext<T>.
template <class T> class tZQTypedPrevNext : public tZQPrevNext
{
  public:
    using tZQPrevNext::tCompareFn;

    tZQTypedPrevNext(T* pPrev = nullptr, T* pNext = nullptr, bool circular = false)
        : tZQPrevNext(pPrev, pNext, circular)
    {
    }

    void Init(T* pPrev, T* pNext, bool circular) { tZQPrevNext::Init(pPrev, pNext, circular); }
    T* GetNext() const { return Cast(tZQPrevNext::GetNext()); }
    T* GetPrev() const { return Cast(tZQPrevNext::GetPrev()); }
    void SetNext(T* pNext) { tZQPrevNext::SetNext(pNext); }
    void SetPrev(T* pPrev) { tZQPrevNext::SetPrev(pPrev); }
    void LinkNodeAfter(T* pNode) { tZQPrevNext::LinkNodeAfter(pNode); }
    void LinkNodeBefore(T* pNode) { tZQPrevNext::LinkNodeBefore(pNode); }
    T* LinkListAfter(T* pOther) { return Cast(tZQPrevNext::LinkListAfter(pOther)); }
    T* UnLinkNodeFwd() { return Cast(tZQPrevNext::UnLinkNodeFwd()); }
    T* ScanToStart() { return Cast(tZQPrevNext::ScanToStart()); }
    T* ScanToEnd() { return Cast(tZQPrevNext::ScanToEnd()); }
    T* FindNode(tCompareFn compare, const void* key) { return Cast(tZQPrevNext::FindNode(compare, key)); }
    T* Sort(tCompareFn compare) { return Cast(tZQPrevNext::Sort(compare)); }
    T* ReleaseNodeFwd() { return Cast(tZQPrevNext::ReleaseNodeFwd()); }
    T* ReleaseNodeBack() { return Cast(tZQPrevNext::ReleaseNodeBack()); }

  private:
    static T* Cast(tZQPrevNext* pNode) { return static_cast<T*>(pNode); }
};

// A node that holds a value of type T; its data is the address of the value.
template <class T> class tZQTypedDLList : public tZQPrevNext
{
  public:
    tZQTypedDLList() : tZQPrevNext(nullptr, nullptr, false), m_Data() {}
    tZQTypedDLList(tZQTypedDLList* pPrev, tZQTypedDLList* pNext, bool circular)
        : tZQPrevNext(pPrev, pNext, circular), m_Data()
    {
    }

    void* GetData() override { return &m_Data; }

    tZQTypedDLList* GetNext() const { return Cast(tZQPrevNext::GetNext()); }
    tZQTypedDLList* GetPrev() const { return Cast(tZQPrevNext::GetPrev()); }
    tZQTypedDLList* ScanToEnd() { return Cast(tZQPrevNext::ScanToEnd()); }
    void LinkNodeAfter(tZQTypedDLList* pNode) { tZQPrevNext::LinkNodeAfter(pNode); }
    tZQTypedDLList* UnLinkNodeFwd() { return Cast(tZQPrevNext::UnLinkNodeFwd()); }
    tZQTypedDLList* ReleaseNodeFwd() { return Cast(tZQPrevNext::ReleaseNodeFwd()); }
    tZQTypedDLList* FindNode(tCompareFn compare, const void* key) { return Cast(tZQPrevNext::FindNode(compare, key)); }

    T m_Data;

  private:
    static tZQTypedDLList* Cast(tZQPrevNext* pNode) { return static_cast<tZQTypedDLList*>(pNode); }
};

// A node that holds a pointer to data it may own; owned data is released when the node is destroyed or given
// other data.
class tZQDLList : public tZQTypedPrevNext<tZQDLList>
{
  public:
    // An open-list node; a size above 0 claims that much owned data (normal memory).
    tZQDLList(tZQDLList* pPrev = nullptr, tZQDLList* pNext = nullptr, long size = 0);
    ~tZQDLList() override;

    // Releases the current data, then for a size above 0 claims new owned data with the given claim flags.
    void* CreateData(uint32_t flags, long size);
    // Releases the data when owned; the data pointer becomes null either way.
    void ReleaseData();
    // Releases the current data, then holds pData, owning it when `owns`.
    void LinkData(void* pData, bool owns);
    void* GetData() override { return m_pData; }

    // Walks forward (or backward) from the next (previous) node, stopping at the end or back at this node, for a
    // node holding pData. This node is the list head and is not examined.
    tZQDLList* FindNodeWithData(const void* pData);
    tZQDLList* FindNodeWithDataReverse(const void* pData);

  private:
    void* m_pData;
    bool m_AutoRelease;
};
