// A watch on the GX calls that change the processor's state, for tests that check what a caller sends and what it
// leaves out (a state cache sends only what changed). Every such call reports its name and the stage, coordinate,
// map, channel, light, matrix or table it addresses (-1 for calls that address none) before it takes effect.
// Calls that only fill an object in memory (GXInitLight..., GXInitTexObj...) and vertex data are not reported.
#pragma once

#include <cstdint>

class tGXHostCallRecorder
{
  public:
    virtual ~tGXHostCallRecorder() = default;
    virtual void OnCall(const char* pName, int32_t Index) = 0;
};

// Installs the recorder (null removes it); the graphics layer does not own it. Main thread only, like the calls.
void GXHost_SetCallRecorder(tGXHostCallRecorder* pRecorder);
