/*
 * Compiles the instant templates once for each listed data type; the header's extern declarations
 * spare the sources including it from instantiating them again.
 */
#include "voicekit/annotation/InstantLayer.h"

namespace Tivrel::AnnotationLibrary
{

#define ZAL_INSTANT(T)                                                                                                 \
    template class Instant<T>;                                                                                         \
    template class InstantLayer<T>;
ZAL_FOR_EACH_DATA_TYPE(ZAL_INSTANT)
#undef ZAL_INSTANT

} // namespace Tivrel::AnnotationLibrary
