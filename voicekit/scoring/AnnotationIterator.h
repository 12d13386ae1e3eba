// A cursor over the elements of one annotation layer in time order, for users that do not know the layer's
// element type: note, lyric, page and scoring layers alike. Made from a layer and a date, it points at the
// element current at that date (or the next one), moves both ways and hands out the element's times and a
// pointer to its value. Running off either end makes it the null iterator, which no move leaves.
#pragma once

#include "voicekit/annotation/AnnotationLayer.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using AnnotationLibrary::AnnotationLayer;
using Foundation::TivDate;
using Foundation::TivString;

class MelodyNote;

// The element type and kind of the layer an iterator walks.
enum zrAnnotationType : uint32_t
{
    E_NOTHING = 0, // the null iterator
    E_INTERVAL_INT8 = 1,
    E_INTERVAL_INT16 = 2,
    E_INTERVAL_INT32 = 3,
    E_INTERVAL_UINT8 = 4,
    E_INTERVAL_UINT16 = 5,
    E_INTERVAL_UINT32 = 6,
    E_INTERVAL_FLOAT32 = 7,
    E_INTERVAL_STRING = 8,
    E_INTERVAL_MELODY_NOTE = 9,
    E_INSTANT_INT8 = 10,
    E_INSTANT_INT16 = 11,
    E_INSTANT_INT32 = 12,
    E_INSTANT_UINT8 = 13,
    E_INSTANT_UINT16 = 14,
    E_INSTANT_UINT32 = 15,
    E_INSTANT_FLOAT32 = 16,
    E_INSTANT_STRING = 17,
};

// The two iterator types whose elements hold values of type T (E_NOTHING where there is none).
template <class T> struct AnnotationTypeOf
{
    static constexpr zrAnnotationType kInterval = E_NOTHING;
    static constexpr zrAnnotationType kInstant = E_NOTHING;
};
#define ZR_ANNOTATION_TYPE_OF(T, INTERVAL, INSTANT)                                                                    \
    template <> struct AnnotationTypeOf<T>                                                                             \
    {                                                                                                                  \
        static constexpr zrAnnotationType kInterval = INTERVAL;                                                        \
        static constexpr zrAnnotationType kInstant = INSTANT;                                                          \
    };
ZR_ANNOTATION_TYPE_OF(int8_t, E_INTERVAL_INT8, E_INSTANT_INT8)
ZR_ANNOTATION_TYPE_OF(int16_t, E_INTERVAL_INT16, E_INSTANT_INT16)
ZR_ANNOTATION_TYPE_OF(int32_t, E_INTERVAL_INT32, E_INSTANT_INT32)
ZR_ANNOTATION_TYPE_OF(uint8_t, E_INTERVAL_UINT8, E_INSTANT_UINT8)
ZR_ANNOTATION_TYPE_OF(uint16_t, E_INTERVAL_UINT16, E_INSTANT_UINT16)
ZR_ANNOTATION_TYPE_OF(uint32_t, E_INTERVAL_UINT32, E_INSTANT_UINT32)
ZR_ANNOTATION_TYPE_OF(float, E_INTERVAL_FLOAT32, E_INSTANT_FLOAT32)
ZR_ANNOTATION_TYPE_OF(TivString, E_INTERVAL_STRING, E_INSTANT_STRING)
ZR_ANNOTATION_TYPE_OF(MelodyNote, E_INTERVAL_MELODY_NOTE, E_NOTHING)
#undef ZR_ANNOTATION_TYPE_OF

class AnnotationIterator
{
  public:
    // The null iterator.
    constexpr AnnotationIterator() = default;
    // Positioned at the element current at the date (the first one ending after it), or null when there is
    // none. The layer's element type is read from its kind and data type name; a layer whose elements are none
    // of the iterable types (arrays, settings, or a name that does not match the real type) gives the null
    // iterator. A null layer gives the null iterator.
    AnnotationIterator(AnnotationLayer* layer, TivDate date);
    AnnotationIterator(const AnnotationIterator&) = default;
    AnnotationIterator& operator=(const AnnotationIterator&) = default;

    void Next();
    void Previous();
    bool HasNext() const;
    bool HasPrevious() const;

    // The current element's value, to be read as the element type of GetAnnotationType(); null for the null
    // iterator.
    void* GetValue() const;
    // The value as a T, or null when the elements are not of type T.
    template <class T> T* GetValueAs() const
    {
        if (m_eAnnotationType == E_NOTHING ||
            (m_eAnnotationType != AnnotationTypeOf<T>::kInterval && m_eAnnotationType != AnnotationTypeOf<T>::kInstant))
            return nullptr;
        return static_cast<T*>(GetValue());
    }

    // Zero for the null iterator; an instant's start and end are its date.
    TivDate GetStartTime() const;
    TivDate GetEndTime() const;
    TivDate GetDuration() const;

    zrAnnotationType GetAnnotationType() const { return m_eAnnotationType; }
    bool IsNull() const { return m_bIsNullIterator != 0; }
    AnnotationLayer* GetLayer() const { return m_pLayer; }

    // Null iterators are all equal; others are equal on the same layer, value, start and end.
    bool operator==(const AnnotationIterator& other) const;
    bool operator!=(const AnnotationIterator& other) const { return !(*this == other); }

    static const AnnotationIterator NullIterator;

  private:
    // L is the layer's class: IntervalLayer<T> or InstantLayer<T>.
    template <class L> void InitLayerIterator(TivDate date);
    template <class L> void NextInLayer();
    template <class L> void PreviousInLayer();
    template <class L> bool HasNextInLayer() const;
    template <class L> bool HasPreviousInLayer() const;

    template <class P> P LoadPosition() const;
    template <class P> void StorePosition(const P& position);
    void BecomeNull() { *this = AnnotationIterator(); }

    zrAnnotationType m_eAnnotationType = E_NOTHING;
    AnnotationLayer* m_pLayer = nullptr;
    uint8_t m_bIsNullIterator = 1;
    // One position in the layer's ordered set of elements (a node of that set).
    alignas(void*) unsigned char m_oIterator[sizeof(void*)] = {};
};

inline constexpr AnnotationIterator AnnotationIterator::NullIterator{};

} // namespace Tivrel::VoiceMelodyScoring
