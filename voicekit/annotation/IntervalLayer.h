// Interval layers: time spans (start, duration, value) kept in time order, no two overlapping by a positive
// length. The library instantiates them for the 15 data types; the scoring engine adds its own note type.
#pragma once

#include "voicekit/annotation/AnnotationElement.h"
#include "voicekit/annotation/AnnotationLayer.h"
#include "voicekit/annotation/DataType.h"
#include "voicekit/foundation/MemoryManager.h"

#include <iterator>
#include <set>

namespace Tivrel::AnnotationLibrary
{

template <class T> class Interval : public AnnotationElement<T>
{
  public:
    Interval(TivDate start, TivDate duration, const T& value) : m_oDate(start), m_oDuration(duration)
    {
        this->m_oValue = value;
    }

    TivDate GetDate() const { return m_oDate; }
    // The end: start plus duration.
    TivDate GetDate2() const { return m_oDate + m_oDuration; }
    TivDate GetDuration() const { return m_oDuration; }
    // Neither moves the interval within a layer's set: keeping the order is the caller's part.
    void SetDate(TivDate start) { m_oDate = start; }
    void SetDuration(TivDate duration) { m_oDuration = duration; }

    // Later: the start moves by d. Earlier: the start moves back by d; an interval that started before d is
    // clipped to start at zero and keep its end (moved back by d), and one that ended at or before d is emptied.
    void Offset(TivDate d, uint8_t later)
    {
        const TivDate end = GetDate2();
        if (later != 0) {
            m_oDate = m_oDate + d;
        } else if (m_oDate >= d) {
            m_oDate = m_oDate - d;
        } else if (d >= end) {
            m_oDate = TivDate::ZeroTime;
            m_oDuration = TivDate::ZeroTime;
        } else {
            m_oDate = TivDate::ZeroTime;
            m_oDuration = end - d;
        }
    }

  private:
    TivDate m_oDate;
    TivDate m_oDuration;
};

// One interval comes before another when it ends no later than the other starts, so intervals that overlap
// by a positive length are equivalent. A bare date stands for an interval of no length starting there: the
// searches use it.
template <class T> struct IntervalCompare
{
    using is_transparent = void;

    bool operator()(const Interval<T>* a, const Interval<T>* b) const { return a->GetDate2() <= b->GetDate(); }
    bool operator()(const Interval<T>* a, const TivDate& date) const { return a->GetDate2() <= date; }
    bool operator()(const TivDate& date, const Interval<T>* b) const { return date <= b->GetDate(); }
};

template <class T> class IntervalLayer : public AnnotationLayer
{
  public:
    using Set = std::set<Interval<T>*, IntervalCompare<T>, Foundation::STLAllocator<Interval<T>*>>;
    // Dereferenced, a position gives the interval; it steps both ways in time order.
    using Position = typename Set::const_iterator;

    IntervalLayer(const TivString& name, const TivString& units, const TivString& description)
        : AnnotationLayer(name, units, description)
    {
    }
    ~IntervalLayer() override { Clear(); }

    // Adds the interval unless its duration is zero or it overlaps a stored one by a positive length (touching
    // is fine); a refused interval leaves the layer as it was, the stored one keeping its value.
    void AddIfPlace(TivDate start, TivDate duration, const T& value)
    {
        if (duration == TivDate::ZeroTime)
            return;
        const TivDate end = start + duration;
        // The first stored interval that ends after the new start is the only one that can overlap it.
        const Position next = m_oIntervals.lower_bound(start);
        if (next != m_oIntervals.end() && (*next)->GetDate() < end)
            return;
        Interval<T>* interval = ZR_NEW(Interval<T>, start, duration, value);
        if (interval == nullptr)
            return;
        m_oIntervals.insert(next, interval);
    }

    Position Begin() const { return m_oIntervals.begin(); }
    Position End() const { return m_oIntervals.end(); }

    // after 0: the first interval ending after the date (the one covering it, else the next one).
    // after not 0: the first interval starting strictly after the date. End() when there is none.
    Position GetNextInterval(TivDate date, uint8_t after) const
    {
        if (after == 0)
            return m_oIntervals.lower_bound(date);
        Position next = m_oIntervals.upper_bound(date);
        if (next != m_oIntervals.end() && (*next)->GetDate() == date)
            ++next;
        return next;
    }

    void Clear() override
    {
        for (Interval<T>* interval : m_oIntervals)
            Foundation::ZR_DELETE(interval);
        m_oIntervals.clear();
    }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_oIntervals.size()); }
    uint32_t GetLayerType() const override { return 1; }
    const char* GetDataTypeName() const override { return DataType<T>::GetDataName(); }
    bool IsDatable() const override { return true; }

    TivDate GetFirstDate() const override
    {
        return m_oIntervals.empty() ? TivDate::ZeroTime : (*m_oIntervals.begin())->GetDate();
    }
    TivDate GetLastDate() const override
    {
        return m_oIntervals.empty() ? TivDate::ZeroTime : (*std::prev(m_oIntervals.end()))->GetDate2();
    }
    // Re-date the first or the last interval's start; its duration stays. On an empty layer they do nothing.
    void SetFirstDate(TivDate date) override
    {
        if (!m_oIntervals.empty())
            (*m_oIntervals.begin())->SetDate(date);
    }
    void SetLastDate(TivDate date) override
    {
        if (!m_oIntervals.empty())
            (*std::prev(m_oIntervals.end()))->SetDate(date);
    }

    // One pass in time order. Moving earlier takes out (and frees) the intervals emptied by the move; the rest
    // keep their order and stay disjoint, so nothing is re-sorted.
    void Offset(TivDate d, uint8_t later) override
    {
        for (Position it = m_oIntervals.begin(); it != m_oIntervals.end();) {
            Interval<T>* interval = *it;
            const TivDate before = interval->GetDuration();
            interval->Offset(d, later);
            if (interval->GetDuration() == TivDate::ZeroTime && before != TivDate::ZeroTime) {
                it = m_oIntervals.erase(it);
                Foundation::ZR_DELETE(interval);
            } else {
                ++it;
            }
        }
    }

  private:
    Set m_oIntervals;
};

#define ZAL_EXTERN_INTERVAL(T)                                                                                         \
    extern template class Interval<T>;                                                                                 \
    extern template class IntervalLayer<T>;
ZAL_FOR_EACH_DATA_TYPE(ZAL_EXTERN_INTERVAL)
#undef ZAL_EXTERN_INTERVAL

} // namespace Tivrel::AnnotationLibrary
