/*
 * Holds the base behaviour of gamers and of the services object: sign-in state, release of a held
 * connection and lookup of local gamers by slot. SignedIn and SignedOut change the status flag,
 * the state and the time as a set. The lookup goes through the one shared instance, which the
 * platform's Get creates.
 */
#include "ZQLive/ZQLive.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

tZQLive* tZQLive::m_pLive = nullptr;

tZQGamer::tZQGamer()
    : m_Address(0), m_SignedInStatus(false), m_pConnection(nullptr), m_NumFriends(0), m_ReadyToPlay(false),
      m_Talking(false), m_bMicAttached(false), m_ParticipatingGamer(false), m_SignInTime(0),
      m_GamerState(GamerSignedOut)
{
}

tZQGamer::~tZQGamer()
{
    if (m_pConnection)
    {
        ZQDebug_Printf("tZQGamer::dtor() Releasing connection...\n");
        m_pConnection->DecRef();
        m_pConnection = nullptr;
    }
}

tZQGamer* tZQGamer::Clone()
{
    ZQASSERTF(false, ("7; ZQGamer::Clone() Not implemented on this platform"));
    return nullptr;
}

void tZQGamer::SignedIn()
{
    m_SignedInStatus = true;
    m_Talking = false;
    m_GamerState = Idle;
    m_SignInTime = ZQSys_GetTime();
}

void tZQGamer::SignedOut()
{
    m_SignedInStatus = false;
    m_GamerState = GamerSignedOut;
    m_SignInTime = 0;
}

void tZQGamer::Disconnect()
{
    ZQDebug_Printf("tZQGamer::Disconnect() Releasing connection.\n");
    if (m_pConnection)
        m_pConnection->Disconnect();
    m_pConnection = nullptr;
}

tZQLive::~tZQLive() = default;

tZQGamer* tZQLive::GetLocalGamer(long user)
{
    // The range is tested before Get, so a slot such as -1 or 4 gives null without creating the
    // instance.
    return user >= 0 && user < NUM_LOCAL_GAMERS ? Get()->m_pLocalGamer[user] : nullptr;
}
