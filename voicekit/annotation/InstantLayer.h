// Instant layers: point events (date, value) kept in date order, at most one per date.
#pragma once

#include "voicekit/annotation/AnnotationElement.h"
#include "voicekit/annotation/AnnotationLayer.h"
#include "voicekit/annotation/DataType.h"
#include "voicekit/foundation/MemoryManager.h"

#include <iterator>
#include <set>

namespace Tivrel::AnnotationLibrary
{

template <class T> class Instant : public AnnotationElement<T>
{
  public:
    Instant(TivDate date, const T& value) : m_oDate(date) { this->m_oValue = value; }

    TivDate GetDate() const { return m_oDate; }
    // Does not move the instant within a layer's set: keeping the order is the caller's part.
    void SetDate(TivDate date) { m_oDate = date; }
    // Earlier stops at zero.
    void Offset(TivDate d, uint8_t later) { m_oDate = later != 0 ? m_oDate + d : m_oDate - d; }

  private:
    TivDate m_oDate;
};

// By date alone; a bare date stands for an instant there (the searches use it).
template <class T> struct InstantCompare
{
    using is_transparent = void;

    bool operator()(const Instant<T>* a, const Instant<T>* b) const { return a->GetDate() < b->GetDate(); }
    bool operator()(const Instant<T>* a, const TivDate& date) const { return a->GetDate() < date; }
    bool operator()(const TivDate& date, const Instant<T>* b) const { return date < b->GetDate(); }
};

template <class T> class InstantLayer : public AnnotationLayer
{
  public:
    using Set = std::set<Instant<T>*, InstantCompare<T>, Foundation::STLAllocator<Instant<T>*>>;
    // Dereferenced, a position gives the instant; it steps both ways in date order.
    using Position = typename Set::const_iterator;

    InstantLayer(const TivString& name, const TivString& units, const TivString& description)
        : AnnotationLayer(name, units, description)
    {
    }
    ~InstantLayer() override { Clear(); }

    // Adds the instant unless one with the same date is present; the one added first stays.
    void AddInstant(TivDate date, const T& value)
    {
        const Position next = m_oInstants.lower_bound(date);
        if (next != m_oInstants.end() && (*next)->GetDate() == date)
            return;
        Instant<T>* instant = ZR_NEW(Instant<T>, date, value);
        if (instant == nullptr)
            return;
        m_oInstants.insert(next, instant);
    }

    Position Begin() const { return m_oInstants.begin(); }
    Position End() const { return m_oInstants.end(); }

    // after 0: the first instant at or after the date; after not 0: the first one strictly after it.
    // End() when there is none.
    Position GetNextInstant(TivDate date, uint8_t after) const
    {
        return after != 0 ? m_oInstants.upper_bound(date) : m_oInstants.lower_bound(date);
    }

    void Clear() override
    {
        for (Instant<T>* instant : m_oInstants)
            Foundation::ZR_DELETE(instant);
        m_oInstants.clear();
    }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_oInstants.size()); }
    uint32_t GetLayerType() const override { return 0; }
    const char* GetDataTypeName() const override { return DataType<T>::GetDataName(); }
    bool IsDatable() const override { return true; }

    TivDate GetFirstDate() const override
    {
        return m_oInstants.empty() ? TivDate::ZeroTime : (*m_oInstants.begin())->GetDate();
    }
    TivDate GetLastDate() const override
    {
        return m_oInstants.empty() ? TivDate::ZeroTime : (*std::prev(m_oInstants.end()))->GetDate();
    }
    // Re-date the first or the last instant. On an empty layer they do nothing.
    void SetFirstDate(TivDate date) override
    {
        if (!m_oInstants.empty())
            (*m_oInstants.begin())->SetDate(date);
    }
    void SetLastDate(TivDate date) override
    {
        if (!m_oInstants.empty())
            (*std::prev(m_oInstants.end()))->SetDate(date);
    }

    // One pass in date order. Moving earlier takes out (and frees) every instant that lay before d; one exactly
    // at d moves to zero and stays. All remaining dates move alike, so nothing is re-sorted.
    void Offset(TivDate d, uint8_t later) override
    {
        for (Position it = m_oInstants.begin(); it != m_oInstants.end();) {
            Instant<T>* instant = *it;
            const TivDate before = instant->GetDate();
            instant->Offset(d, later);
            if (instant->GetDate() == TivDate::ZeroTime && before != d) {
                it = m_oInstants.erase(it);
                Foundation::ZR_DELETE(instant);
            } else {
                ++it;
            }
        }
    }

  private:
    Set m_oInstants;
};

#define ZAL_EXTERN_INSTANT(T)                                                                                          \
    extern template class Instant<T>;                                                                                  \
    extern template class InstantLayer<T>;
ZAL_FOR_EACH_DATA_TYPE(ZAL_EXTERN_INSTANT)
#undef ZAL_EXTERN_INSTANT

} // namespace Tivrel::AnnotationLibrary
