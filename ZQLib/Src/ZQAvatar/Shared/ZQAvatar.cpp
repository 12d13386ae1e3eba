/*
 * Sets the shared avatar state at construction, restores the same values in Reset before the base
 * class resets, and answers nickname requests with false.
 */
#include "ZQAvatar/ZQAvatar.h"

tZQAvatar::tZQAvatar(const char* pName)
    : tZQAssetReferenceable(pName), m_AvatarState(AvatarUnloaded), m_WorldMatrix(*ZQMatrix_GetUnity()), m_Expression(0)
{
}

tZQAvatar::~tZQAvatar() = default;

void tZQAvatar::Reset()
{
    m_AvatarState = AvatarUnloaded;
    m_WorldMatrix = *ZQMatrix_GetUnity();
    m_Expression = 0;
    tZQAssetReferenceable::Reset();
}

bool tZQAvatar::GetNickname(char* pOut, long OutSize)
{
    if (pOut != nullptr && OutSize != 0)
        pOut[0] = 0;
    return false;
}
