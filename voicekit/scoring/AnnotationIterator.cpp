/*
 * Walks interval and instant layers of nine element types through one untyped cursor. The
 * constructor turns the layer's kind and type name into an enumerator, confirms the guess against
 * the layer's real class and stores the found position as raw bytes. Each later call switches on
 * that enumerator to get the layer's type back, then runs a template written once for both kinds
 * of layer. The two type lists generate the cases of every switch, so a new element type needs a
 * row there as well as an enumerator. The iterator owns nothing: the layer must outlive it.
 */
#include "voicekit/scoring/AnnotationIterator.h"

#include "voicekit/annotation/InstantLayer.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/scoring/MelodyNote.h"

#include <cstring>
#include <type_traits>

namespace Tivrel::VoiceMelodyScoring
{

using AnnotationLibrary::InstantLayer;
using AnnotationLibrary::IntervalLayer;

// X(type enumerator, element value type) for each interval type, then each instant type.
#define ZR_FOR_EACH_INTERVAL_TYPE(X)                                                                                   \
    X(E_INTERVAL_INT8, int8_t)                                                                                         \
    X(E_INTERVAL_INT16, int16_t)                                                                                       \
    X(E_INTERVAL_INT32, int32_t)                                                                                       \
    X(E_INTERVAL_UINT8, uint8_t)                                                                                       \
    X(E_INTERVAL_UINT16, uint16_t)                                                                                     \
    X(E_INTERVAL_UINT32, uint32_t)                                                                                     \
    X(E_INTERVAL_FLOAT32, float)                                                                                       \
    X(E_INTERVAL_STRING, TivString)                                                                                    \
    X(E_INTERVAL_MELODY_NOTE, MelodyNote)
// There is no melody note row here, so melody notes can be walked only in an interval layer.
#define ZR_FOR_EACH_INSTANT_TYPE(X)                                                                                    \
    X(E_INSTANT_INT8, int8_t)                                                                                          \
    X(E_INSTANT_INT16, int16_t)                                                                                        \
    X(E_INSTANT_INT32, int32_t)                                                                                        \
    X(E_INSTANT_UINT8, uint8_t)                                                                                        \
    X(E_INSTANT_UINT16, uint16_t)                                                                                      \
    X(E_INSTANT_UINT32, uint32_t)                                                                                      \
    X(E_INSTANT_FLOAT32, float)                                                                                        \
    X(E_INSTANT_STRING, TivString)

namespace
{

// The data type names of the eight plain element types, in the order of their enumerators.
constexpr const char* kTypeNames[8] = {"INT8", "INT16", "INT32", "UINT8", "UINT16", "UINT32", "FLOAT32", "STRING"};

// Adds the index of the matching name to the first enumerator of the layer's kind. "UINT8" has
// index 3, so an interval layer gives 1 + 3 = 4, E_INTERVAL_UINT8, and an instant layer gives 10 +
// 3 = 13, E_INSTANT_UINT8. The name table and both runs of enumerators must therefore keep the
// same order.
zrAnnotationType Classify(const AnnotationLayer& layer)
{
    // The code takes 1 as an interval layer and 0 as an instant layer; other kinds skip the name
    // search.
    const uint32_t kind = layer.GetLayerType();
    const char* name = layer.GetDataTypeName();
    if (name != nullptr && (kind == 0 || kind == 1)) {
        for (uint32_t i = 0; i < 8; ++i) {
            if (std::strcmp(name, kTypeNames[i]) == 0)
                return static_cast<zrAnnotationType>(kind == 1 ? E_INTERVAL_INT8 + i : E_INSTANT_INT8 + i);
        }
    }
    // Whatever was not recognised is tried as a melody note layer. This is only a guess, which the
    // cast in InitLayerIterator confirms or turns into the null iterator.
    return E_INTERVAL_MELODY_NOTE;
}

} // namespace

// Rebuilds the typed position from the stored bytes. P must be the Position type of the layer
// class that StorePosition was last called for; the switches on m_eAnnotationType guarantee this.
template <class P> P AnnotationIterator::LoadPosition() const
{
    // The bytes are copied without running constructors, so a position that is larger than a
    // pointer or has copy logic of its own must fail to compile here.
    static_assert(sizeof(P) == sizeof(m_oIterator) && std::is_trivially_copyable_v<P>);
    P position;
    std::memcpy(static_cast<void*>(&position), m_oIterator, sizeof(P));
    return position;
}

// Counterpart of LoadPosition. Its callers test for the layer's End first, so what is stored is
// the position of an element and the getters may dereference it.
template <class P> void AnnotationIterator::StorePosition(const P& position)
{
    static_assert(sizeof(P) == sizeof(m_oIterator) && std::is_trivially_copyable_v<P>);
    std::memcpy(m_oIterator, static_cast<const void*>(&position), sizeof(P));
}

// A null layer returns before anything is set, so the member defaults stand and they describe the
// null iterator.
AnnotationIterator::AnnotationIterator(AnnotationLayer* layer, TivDate date)
{
    if (layer == nullptr)
        return;
    // The members are filled in before the search because InitLayerIterator reads m_pLayer. If the
    // search fails, BecomeNull resets all of them together.
    m_pLayer = layer;
    m_bIsNullIterator = 0;
    m_eAnnotationType = Classify(*layer);
    switch (m_eAnnotationType) {
#define ZR_INIT_INTERVAL(E, T)                                                                                         \
    case E:                                                                                                            \
        InitLayerIterator<IntervalLayer<T>>(date);                                                                     \
        break;
#define ZR_INIT_INSTANT(E, T)                                                                                          \
    case E:                                                                                                            \
        InitLayerIterator<InstantLayer<T>>(date);                                                                      \
        break;
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_INIT_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_INIT_INSTANT)
#undef ZR_INIT_INTERVAL
#undef ZR_INIT_INSTANT
    default:
        // Classify returns only enumerators that have a case above, so this branch is a guard for
        // the case where the lists and the enumeration drift apart.
        BecomeNull();
        break;
    }
}

// The layer's real type is checked here once: a name that does not match the elements (a setting or array
// layer would otherwise be walked as melody notes) gives the null iterator. Every later move may then take the
// layer as that type.
// Interval and instant layers are walked alike; only the search for the first element from a date differs.
template <class T> auto FirstFrom(const IntervalLayer<T>& layer, TivDate date)
{
    return layer.GetNextInterval(date, 0);
}

// Overload resolution on the layer's class picks between the two searches, which lets
// InitLayerIterator be written once for both kinds.
template <class T> auto FirstFrom(const InstantLayer<T>& layer, TivDate date)
{
    return layer.GetNextInstant(date, 0);
}

// Finishes construction for the layer class L. It either stores the position of a real element or
// makes the whole iterator null, with no state in between.
template <class L> void AnnotationIterator::InitLayerIterator(TivDate date)
{
    // The cast has to be dynamic because the enumerator came from a name. The moves below use
    // static_cast and depend on this test having passed.
    const auto* layer = dynamic_cast<const L*>(m_pLayer);
    if (layer == nullptr) {
        BecomeNull();
        return;
    }
    const auto position = FirstFrom(*layer, date);
    // End means that the search found no element for the date.
    if (position == layer->End()) {
        BecomeNull();
        return;
    }
    StorePosition(position);
}

// Stepping off the last element also drops the layer pointer, so Previous cannot come back from
// there. Callers that want to stay on the last element test HasNext before moving.
template <class L> void AnnotationIterator::NextInLayer()
{
    const auto* layer = static_cast<const L*>(m_pLayer);
    auto position = LoadPosition<typename L::Position>();
    // Incrementing End would be invalid, so the step is taken only from an element.
    if (position != layer->End())
        ++position;
    if (position == layer->End()) {
        BecomeNull();
        return;
    }
    StorePosition(position);
}

// Mirror of NextInLayer: moving back from the first element gives the null iterator, not the first
// element again.
template <class L> void AnnotationIterator::PreviousInLayer()
{
    const auto* layer = static_cast<const L*>(m_pLayer);
    auto position = LoadPosition<typename L::Position>();
    // Begin has to be tested before the decrement, since there is no valid position in front of
    // it.
    if (position == layer->Begin()) {
        BecomeNull();
        return;
    }
    --position;
    if (position == layer->End()) {
        BecomeNull();
        return;
    }
    StorePosition(position);
}

// Answers by stepping a local copy, so the iterator itself does not move. On the last element the
// copy reaches End and the answer is false.
template <class L> bool AnnotationIterator::HasNextInLayer() const
{
    const auto* layer = static_cast<const L*>(m_pLayer);
    auto position = LoadPosition<typename L::Position>();
    if (position == layer->End())
        return false;
    return ++position != layer->End();
}

// Needs no trial step: each element except the first has one before it.
template <class L> bool AnnotationIterator::HasPreviousInLayer() const
{
    const auto* layer = static_cast<const L*>(m_pLayer);
    return LoadPosition<typename L::Position>() != layer->Begin();
}

// The null iterator has the type E_NOTHING, which no case lists, so it falls to the default and
// stays null. The other switches treat it the same way.
void AnnotationIterator::Next()
{
    switch (m_eAnnotationType) {
#define ZR_NEXT_INTERVAL(E, T)                                                                                         \
    case E:                                                                                                            \
        NextInLayer<IntervalLayer<T>>();                                                                               \
        break;
#define ZR_NEXT_INSTANT(E, T)                                                                                          \
    case E:                                                                                                            \
        NextInLayer<InstantLayer<T>>();                                                                                \
        break;
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_NEXT_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_NEXT_INSTANT)
#undef ZR_NEXT_INTERVAL
#undef ZR_NEXT_INSTANT
    default:
        break;
    }
}

void AnnotationIterator::Previous()
{
    switch (m_eAnnotationType) {
#define ZR_PREVIOUS_INTERVAL(E, T)                                                                                     \
    case E:                                                                                                            \
        PreviousInLayer<IntervalLayer<T>>();                                                                           \
        break;
#define ZR_PREVIOUS_INSTANT(E, T)                                                                                      \
    case E:                                                                                                            \
        PreviousInLayer<InstantLayer<T>>();                                                                            \
        break;
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_PREVIOUS_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_PREVIOUS_INSTANT)
#undef ZR_PREVIOUS_INTERVAL
#undef ZR_PREVIOUS_INSTANT
    default:
        break;
    }
}

bool AnnotationIterator::HasNext() const
{
    switch (m_eAnnotationType) {
#define ZR_HAS_NEXT_INTERVAL(E, T)                                                                                     \
    case E:                                                                                                            \
        return HasNextInLayer<IntervalLayer<T>>();
#define ZR_HAS_NEXT_INSTANT(E, T)                                                                                      \
    case E:                                                                                                            \
        return HasNextInLayer<InstantLayer<T>>();
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_HAS_NEXT_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_HAS_NEXT_INSTANT)
#undef ZR_HAS_NEXT_INTERVAL
#undef ZR_HAS_NEXT_INSTANT
    default:
        return false;
    }
}

// Each case returns directly, so unlike the moves these macros need no break.
bool AnnotationIterator::HasPrevious() const
{
    switch (m_eAnnotationType) {
#define ZR_HAS_PREVIOUS_INTERVAL(E, T)                                                                                 \
    case E:                                                                                                            \
        return HasPreviousInLayer<IntervalLayer<T>>();
#define ZR_HAS_PREVIOUS_INSTANT(E, T)                                                                                  \
    case E:                                                                                                            \
        return HasPreviousInLayer<InstantLayer<T>>();
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_HAS_PREVIOUS_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_HAS_PREVIOUS_INSTANT)
#undef ZR_HAS_PREVIOUS_INTERVAL
#undef ZR_HAS_PREVIOUS_INSTANT
    default:
        return false;
    }
}

// Dereferencing the position gives a pointer to the element, and the element gives the address of
// its value. The type is lost in the void pointer, so it must be cast back to exactly the element
// type; GetValueAs makes that check.
void* AnnotationIterator::GetValue() const
{
    switch (m_eAnnotationType) {
#define ZR_VALUE_INTERVAL(E, T)                                                                                        \
    case E:                                                                                                            \
        return (*LoadPosition<typename IntervalLayer<T>::Position>())->GetValuePtr();
#define ZR_VALUE_INSTANT(E, T)                                                                                         \
    case E:                                                                                                            \
        return (*LoadPosition<typename InstantLayer<T>::Position>())->GetValuePtr();
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_VALUE_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_VALUE_INSTANT)
#undef ZR_VALUE_INTERVAL
#undef ZR_VALUE_INSTANT
    default:
        return nullptr;
    }
}

// An instant has a single date, which serves as its start here and as its end in GetEndTime.
TivDate AnnotationIterator::GetStartTime() const
{
    switch (m_eAnnotationType) {
#define ZR_START_INTERVAL(E, T)                                                                                        \
    case E:                                                                                                            \
        return (*LoadPosition<typename IntervalLayer<T>::Position>())->GetDate();
#define ZR_START_INSTANT(E, T)                                                                                         \
    case E:                                                                                                            \
        return (*LoadPosition<typename InstantLayer<T>::Position>())->GetDate();
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_START_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_START_INSTANT)
#undef ZR_START_INTERVAL
#undef ZR_START_INSTANT
    default:
        return TivDate::ZeroTime;
    }
}

// Intervals keep their end in a second date. Instants return the same date as GetStartTime.
TivDate AnnotationIterator::GetEndTime() const
{
    switch (m_eAnnotationType) {
#define ZR_END_INTERVAL(E, T)                                                                                          \
    case E:                                                                                                            \
        return (*LoadPosition<typename IntervalLayer<T>::Position>())->GetDate2();
#define ZR_END_INSTANT(E, T)                                                                                           \
    case E:                                                                                                            \
        return (*LoadPosition<typename InstantLayer<T>::Position>())->GetDate();
        ZR_FOR_EACH_INTERVAL_TYPE(ZR_END_INTERVAL)
        ZR_FOR_EACH_INSTANT_TYPE(ZR_END_INSTANT)
#undef ZR_END_INTERVAL
#undef ZR_END_INSTANT
    default:
        return TivDate::ZeroTime;
    }
}

// Gives zero for an instant, whose two times are equal, and for the null iterator, where both
// times are ZeroTime.
TivDate AnnotationIterator::GetDuration() const
{
    return GetEndTime() - GetStartTime();
}

// GetValue compares addresses, not contents: two notes with the same pitch and times in different
// elements are not equal, while a copied iterator equals its source until one of them moves.
bool AnnotationIterator::operator==(const AnnotationIterator& other) const
{
    // Null is settled first, so a null iterator never equals one that stands on an element.
    if (IsNull() || other.IsNull())
        return IsNull() && other.IsNull();
    return GetValue() == other.GetValue() && GetStartTime() == other.GetStartTime() &&
           GetEndTime() == other.GetEndTime() && m_pLayer == other.m_pLayer;
}

} // namespace Tivrel::VoiceMelodyScoring
