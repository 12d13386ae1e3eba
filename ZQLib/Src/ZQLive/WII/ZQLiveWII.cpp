/*
 * Creates the single services object on the first Get and fills its four slots with gamers, which
 * it owns from its constructor to its destructor. Calls with no counterpart here assert and give a
 * fixed answer.
 */
#include "ZQLive/WII/ZQLiveWII.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

tZQLive* tZQLive::Get()
{
    if (!m_pLive)
        m_pLive = ZQNEW(tZODov::NORMAL) tWIILive;
    return m_pLive;
}

tWIIGamer::tWIIGamer(long) {}

tWIIGamer::~tWIIGamer()
{
    if (m_pConnection)
        Disconnect();
}

bool tWIIGamer::Equals(const tZQGamer* pOther) const
{
    if (!pOther)
    {
        ZQASSERT(false, "Invalid gamer pointer.");
        return false;
    }
    return true;
}

tWIILive::tWIILive()
{
    for (long user = 0; user < NUM_LOCAL_GAMERS; ++user)
        m_pLocalGamer[user] = ZQNEW(tZODov::NORMAL) tWIIGamer(user);
}

tWIILive::~tWIILive()
{
    // Iterates by reference so that the null lands in the array and not in a copy of the pointer.
    for (tZQGamer*& pGamer : m_pLocalGamer)
    {
        delete pGamer;
        pGamer = nullptr;
    }
}

tZQSession* tWIILive::FindInvitationSession(tZQGameInvite*)
{
    ZQASSERTF(false, ("6QJX; NOT YET IMPLEMENTED ON THIS PLATFORM"));
    return nullptr;
}
