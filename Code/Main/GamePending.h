// PENDING: stand-ins for the game services that the shell (start-up, the frame, the modes) calls and that are not in
// the game yet. Each names the call it stands for and where that comes from; when the service lands, its call
// replaces the stand-in at its callers, and the stand-in goes. The start-up requests whose loaders wait for a
// service are listed apart, in MainLoaders.cpp.
#pragma once

#include <cstdint>

namespace GamePending
{
// ---- the save chunk of the fitness screen still to come ----
// tScreenShapeUp::RegisterSaveChunk(), before the save image is laid out.
inline void RegisterScreenSaveChunks() {}
} // namespace GamePending
