// The kit's doubly linked list: elements live inside their nodes, one claim per element through the kit's hooks.
#pragma once

#include "voicekit/foundation/MemoryManager.h"

#include <cstdint>

namespace Tivrel::Foundation
{

template <class T> struct TivListNode
{
    T m_oElement{};
    TivListNode* m_pNext = nullptr;
    TivListNode* m_pPrevious = nullptr;
};

template <class T> class TivListIterator
{
  public:
    TivListIterator() = default;
    explicit TivListIterator(TivListNode<T>* node) : m_pNode(node) {}

    bool IsNull() const { return m_pNode == nullptr; }
    void Next() { m_pNode = m_pNode->m_pNext; }
    T* GetElement() const { return &m_pNode->m_oElement; }

  private:
    TivListNode<T>* m_pNode = nullptr;
};

template <class T> class TivList
{
  public:
    TivList() = default;
    TivList(const TivList&) = delete;
    TivList& operator=(const TivList&) = delete;
    virtual ~TivList() { Clear(); }

    void Clear()
    {
        TivListNode<T>* node = m_pFirst;
        while (node != nullptr) {
            TivListNode<T>* next = node->m_pNext;
            ZR_DELETE(node);
            node = next;
        }
        m_iCount = 0;
        m_pFirst = nullptr;
        m_pLast = nullptr;
    }

    // Always 0. The element is default-constructed in its node, then assigned the value.
    uint32_t PushBack(const T& value)
    {
        TivListNode<T>* node = ZR_NEW(TivListNode<T>);
        if (node == nullptr)
            return 0;
        node->m_pNext = nullptr;
        node->m_pPrevious = m_pLast;
        if (m_pLast != nullptr)
            m_pLast->m_pNext = node;
        else
            m_pFirst = node;
        node->m_oElement = value;
        m_pLast = node;
        ++m_iCount;
        return 0;
    }

    // Deletes the first node holding the value: 0, or 1 when no node holds it.
    uint32_t Remove(const T& value)
    {
        TivListNode<T>* node = m_pFirst;
        while (node != nullptr && !(node->m_oElement == value))
            node = node->m_pNext;
        if (node == nullptr)
            return 1;
        if (node->m_pPrevious != nullptr)
            node->m_pPrevious->m_pNext = node->m_pNext;
        else
            m_pFirst = node->m_pNext;
        if (node->m_pNext != nullptr)
            node->m_pNext->m_pPrevious = node->m_pPrevious;
        else
            m_pLast = node->m_pPrevious;
        ZR_DELETE(node);
        --m_iCount;
        return 0;
    }

    uint16_t GetSize() const { return m_iCount; }
    bool IsEmpty() const { return m_iCount == 0; }
    TivListIterator<T> Begin() const { return TivListIterator<T>(m_pFirst); }

    // Walks index steps from the first node; null when the index is not below the count.
    T* At(uint16_t index) const
    {
        if (index >= m_iCount)
            return nullptr;
        TivListNode<T>* node = m_pFirst;
        for (uint16_t i = 0; i < index; ++i)
            node = node->m_pNext;
        return &node->m_oElement;
    }

  private:
    uint16_t m_iCount = 0;
    TivListNode<T>* m_pFirst = nullptr;
    TivListNode<T>* m_pLast = nullptr;
};

} // namespace Tivrel::Foundation
