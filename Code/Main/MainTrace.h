// The steps the game's shell takes, as it takes them: start-up, the start-up requests' loaders (on the loading
// thread) and each frame's steps. An observer sees every step before it runs; the start-up tests check the order
// with it. Nothing observes a normal run.
#pragma once

#include <cstdint>

struct tMainStep
{
    const char* pPhase; // "main", "start-up", "load", "frame"
    int32_t Number;     // the step's number in its phase
    const char* pName;
};

using tMainStepObserver = void (*)(const tMainStep& step);

// Null for none. The observer may be called from the loading thread as well as the main thread.
void MainTrace_SetObserver(tMainStepObserver observer);
void MainTrace_Step(const char* pPhase, int32_t Number, const char* pName);
