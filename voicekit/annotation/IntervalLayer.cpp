/*
 * Holds the interval templates' explicit instantiations for the listed data types; with another
 * element type, the including source instantiates them itself.
 */
#include "voicekit/annotation/IntervalLayer.h"

namespace Tivrel::AnnotationLibrary
{

#define ZAL_INTERVAL(T)                                                                                                \
    template class Interval<T>;                                                                                        \
    template class IntervalLayer<T>;
ZAL_FOR_EACH_DATA_TYPE(ZAL_INTERVAL)
#undef ZAL_INTERVAL

} // namespace Tivrel::AnnotationLibrary
