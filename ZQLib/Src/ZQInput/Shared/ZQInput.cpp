/*
 * Creates the input manager on first request; destroying it clears the singleton pointer, so a
 * later Get builds a new one instead of returning a dangling pointer.
 */
#include "ZQInput/ZQInput.h"

#include "ZODov/ZODov.h"
#include "ZQInput/ZQInputI.h"

tZQInput* tZQInput::s_pZQInput = nullptr;
tZQInput::tMappingArray g_DefaultMapping;

tZQInput* tZQInput::Get()
{
    if (!s_pZQInput)
        s_pZQInput = ZQNEW(tZODov::NORMAL) tZQInputI;
    return s_pZQInput;
}

tZQInput::~tZQInput()
{
    if (s_pZQInput == this)
        s_pZQInput = nullptr;
}

long ZQInputI_Poll(void* data, void* context)
{
    static_cast<tZQInputI*>(tZQInput::Get())->Poll();
    return 0;
}
