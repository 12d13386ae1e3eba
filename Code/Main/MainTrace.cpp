/*
 * Passes each step to at most one observer, held in an atomic because steps may come from the
 * loading thread.
 */
#include "Code/Main/MainTrace.h"

#include <atomic>

namespace
{
std::atomic<tMainStepObserver> s_Observer{nullptr};
} // namespace

void MainTrace_SetObserver(tMainStepObserver observer)
{
    s_Observer.store(observer);
}

void MainTrace_Step(const char* pPhase, int32_t Number, const char* pName)
{
    // Loaded once, so a null stored by another thread cannot slip in between the test and the
    // call.
    if (tMainStepObserver observer = s_Observer.load())
        observer(tMainStep{pPhase, Number, pName});
}
