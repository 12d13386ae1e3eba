// PENDING: stand-ins for the services of other subsystems that the file layer calls, until those exist. Each names
// the call it stands for; when the service lands, its call replaces the stand-in's body at this one place, and the
// stand-in goes.
#pragma once

#include <cstdint>

namespace ZQFilePending
{
// tZQFMV::tStream::GetStreamCount() (movie playback): the number of open movie streams. No movie plays yet.
inline int32_t MovieStreamCount()
{
    return 0;
}
} // namespace ZQFilePending
