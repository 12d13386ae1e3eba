#include "ZQInput/ZQInput.h"

#include "ZQInput/ZQInputI.h"

#include <new>

tZQInput* tZQInput::s_pZQInput = nullptr;
tZQInput::tMappingArray g_DefaultMapping;

tZQInput* tZQInput::Get()
{
    if (!s_pZQInput)
        s_pZQInput = new (std::nothrow) tZQInputI;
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
