// What the two halves of the screen share inside the module.
#pragma once

// Makes the texture-environment state stale after graphics state was changed behind it. PENDING: becomes
// tTEV::SetDirty() once the TEV state object is in the engine; until then nothing caches that state.
inline void ZQScreenInternal_TevSetDirty() {}
