/*
 * Sends named commands over connections and keeps the lists needed to deal with them: handlers by
 * name, responses awaiting a reply, and connections. Objects link themselves in when constructed
 * and out when destroyed, so their lifetime is their registration. Sending stamps the ids into the
 * command's header, hands it to the connection's DoSend and disconnects if that fails. Poll runs
 * an optional hook and then drops connections that have been silent too long.
 */
#include "ZQComm/ZQComm.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <bit>
#include <cstring>

// These sizes are part of the wire format: both ends must agree on them, so a changed member has
// to stop the build.
static_assert(sizeof(tZQAssetName) == 36, "a name travels as 36 bytes");
static_assert(sizeof(tZQComm::tCommandHeader) == 72, "the command header is 72 bytes");

tZQComm tZQComm::ms_Singleton;
void (*tZQComm::m_pPollFn)() = nullptr;
tZQComm::tCommandHandler* tZQComm::tCommandHandler::m_pList = nullptr;
tZQComm::tResponse* tZQComm::tResponse::m_pQueued = nullptr;
// Starts at 1, leaving 0 for commands sent without a response.
long tZQComm::tResponse::m_Unique = 1;
tZQComm::tConnection* tZQComm::tConnection::m_pConnections = nullptr;

namespace
{
// Unlinks a node from a list whose head is kept apart.
template <class T> void Unlink(T* pNode, T*& rpHead)
{
    // The head moves on first, while the node still knows its successor; removing a sole node
    // leaves the head null.
    if (rpHead == pNode)
        rpHead = pNode->GetNext();
    pNode->UnLinkNodeFwd();
}

template <class T> void LinkAtHead(T* pNode, T*& rpHead)
{
    // New nodes go in front, so walks from the head meet the newest first.
    if (rpHead)
        pNode->LinkNodeBefore(rpHead);
    rpHead = pNode;
}
} // namespace

// ---- Commands --------------------------------------------------------------------------------------------------

tZQComm::tCommand::tCommand(const char* pName, void* pData, long size, bool autoFree, bool reliable, bool sequential)
    : m_Header(), m_pData(pData), m_AutoFree(autoFree), m_pConnection(nullptr)
{
    m_Header.m_CommandHeader = COMMAND_MAGIC;
    m_Header.m_DataSize = static_cast<uint32_t>(size);
    m_Header.m_Reliable = reliable ? 1 : 0;
    m_Header.m_Sequential = sequential ? 1 : 0;
    if (pName)
        m_Header.m_CommandName.SetName(pName);
}

tZQComm::tCommand::~tCommand()
{
    // With autoFree the command owns the buffer, which must therefore have been claimed from
    // tZODov. Otherwise the caller keeps it alive for as long as the command uses it.
    if (m_AutoFree && m_pData)
        tZODov::Release(m_pData);
}

void tZQComm::tCommand::SetData(void* pData, long size, bool autoFree)
{
    // Giving the same buffer again, for instance with a new size, must not release it, as the
    // command goes on using it.
    if (m_AutoFree && m_pData && m_pData != pData)
        tZODov::Release(m_pData);
    m_pData = pData;
    m_Header.m_DataSize = static_cast<uint32_t>(size);
    m_AutoFree = autoFree;
}

bool tZQComm::tCommand::Return()
{
    if (m_Header.m_YourID == 0 || !m_pConnection)
        return false;
    return tConnection::Send(m_pConnection, *this, m_Header.m_Reliable != 0, m_Header.m_Sequential != 0, GameData);
}

// ---- Handlers and responses ------------------------------------------------------------------------------------

tZQComm::tCommandHandler::tCommandHandler(const char* pName, tResponseFn fn, void* pUser)
    : m_Command(pName), m_pUser(pUser), m_pResponseFn(fn)
{
    // Checked before linking, so the handler does not find itself. A duplicate is reported but
    // still linked, and being at the head it is the one Find returns until it is destroyed.
    ZQASSERTF(Find(m_Command) == nullptr, ("5;Already a handler for this packet type %s", pName ? pName : ""));
    LinkAtHead(this, m_pList);
}

tZQComm::tCommandHandler::~tCommandHandler()
{
    Unlink(this, m_pList);
}

tZQComm::tCommandHandler* tZQComm::tCommandHandler::Find(const tZQAssetName& rName)
{
    for (tCommandHandler* pHandler = m_pList; pHandler; pHandler = pHandler->GetNext())
        if (pHandler->m_Command.Compare(rName) == 0)
            return pHandler;
    return nullptr;
}

tZQComm::tResponse::tResponse(tResponseFn fn, void* pUser, tConnection* pSentTo)
    : m_pResponseFn(fn), m_OurID(m_Unique++), m_pSentTo(pSentTo), m_pUser(pUser)
{
    LinkAtHead(this, m_pQueued);
}

tZQComm::tResponse::~tResponse()
{
    Unlink(this, m_pQueued);
}

// ---- Connections -----------------------------------------------------------------------------------------------

tZQComm::tConnection::tConnection()
{
    LinkAtHead(this, m_pConnections);
}

tZQComm::tConnection::~tConnection()
{
    Unlink(this, m_pConnections);
}

bool tZQComm::tConnection::Send(tConnection* pConnection, tCommand& rCommand, bool reliable, bool sequential,
                                tChannel channel)
{
    if (!pConnection)
        return false;
    // A command object can be sent again, so a response id left by an earlier send is cleared.
    rCommand.m_Header.m_OurID = 0;
    rCommand.m_Header.m_YourID = 0;
    // A connection already down is refused without calling Disconnect again.
    if (pConnection->m_State == Disconnected || pConnection->m_State == ConnectionFailed)
        return false;
    const bool bSent = pConnection->DoSend(rCommand, reliable, sequential, channel);
    if (!bSent)
    {
        ZQDebug_Printf("DoSend - Failed\n");
        pConnection->Disconnect();
    }
    return bSent;
}

bool tZQComm::tConnection::Send(tConnection* pConnection, tCommand& rCommand, tResponseFn fn, void* pUser,
                                bool reliable, bool sequential, tChannel channel)
{
    if (!pConnection)
        return false;
    // The constructor queues the response and gives it its id. This comes before DoSend, so the
    // response is already listed if an answer arrives during the send.
    tResponse* pResponse = ZQNEW(tZODov::NORMAL) tResponse(fn, pUser, pConnection);
    rCommand.m_Header.m_OurID = static_cast<uint32_t>(pResponse->GetID());
    rCommand.m_Header.m_YourID = 0;
    if (pConnection->m_State == Disconnected)
        return false;
    const bool bSent = pConnection->DoSend(rCommand, reliable, sequential, channel);
    if (!bSent)
    {
        ZQDebug_Printf("DoSend2 - Failed\n");
        pConnection->Disconnect();
    }
    return bSent;
}

bool tZQComm::tConnection::HasTimedOut() const
{
    // A timeout of 0 switches the check off. The comparison is strict: with a limit of 5000, a
    // silence of 5000 is still accepted and 5001 is not.
    return m_DisconnectTimeout != 0 &&
           ZQSys_TimeDiff(static_cast<uint32_t>(m_PacketLastReceived), ZQSys_GetTime()) > m_DisconnectTimeout;
}

void tZQComm::tConnection::DecRef()
{
    if (--m_RefCount > 0)
        return;
    // The last reference disconnects while the object is still whole, then deletes it. The
    // connection must have been made with new, and the caller must not touch it afterwards.
    Disconnect();
    delete this;
}

// ---- The layer -------------------------------------------------------------------------------------------------

void tZQComm::Poll()
{
    // Runs before the timeout check, so a receive time it updates counts in this same pass.
    if (m_pPollFn)
        m_pPollFn();
    // The next pointer is read after Disconnect, so Disconnect must not delete the connection.
    for (tConnection* pConnection = tConnection::m_pConnections; pConnection; pConnection = pConnection->GetNext())
        if (pConnection->IsConnected() && pConnection->HasTimedOut())
            pConnection->Disconnect();
}

uint32_t tZQComm::Htonl(uint32_t value)
{
    // On a little-endian machine 0x12345678 becomes 0x78563412, which lies in memory as 12 34 56
    // 78. Swapping twice restores the value, so the same call also converts received numbers.
    return std::endian::native == std::endian::big ? value : __builtin_bswap32(value);
}
