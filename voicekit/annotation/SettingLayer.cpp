/*
 * Compiles the setting and setting layer templates once for each listed data type, the counterpart
 * of the header's extern template declarations.
 */
#include "voicekit/annotation/SettingLayer.h"

namespace Tivrel::AnnotationLibrary
{

#define ZAL_SETTING(T)                                                                                                 \
    template class Setting<T>;                                                                                         \
    template class SettingLayer<T>;
ZAL_FOR_EACH_DATA_TYPE(ZAL_SETTING)
#undef ZAL_SETTING

} // namespace Tivrel::AnnotationLibrary
