/*
 * Records typed values as packets and sends them to a connected peer, or fetches such packets and
 * plays them back. tRecord fills one of two lists while the other waits for its acknowledgement;
 * tPlayback uses up one list and then asks for the next. Replies arrive through the static
 * callbacks Acknowledged and Received, which get their object as the user pointer.
 * ZQDebugRemote_Poll drives whichever side is active, and both need the connection held by the
 * single tZQDebugRemote.
 */
#include "ZQDebug/ZQDebugRemote.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

namespace
{
tZQDebugRemote s_DebugRemote;

// Relies on the input types being numbered without foreign types between these two bounds, both of
// which count.
bool IsInputType(tRemoteType type)
{
    return type >= RT_INPUT_RETRIEVE && type <= RT_INPUT_ANALOGUEVALUE25;
}
} // namespace

// ---- Packets ---------------------------------------------------------------------------------------------------

void tRemotePacket::Set(tRemoteType type, long random, tRemoteValue value)
{
    m_Type = static_cast<uint8_t>(type);
    m_Rnd = static_cast<uint8_t>(random);
    m_Padding[0] = m_Padding[1] = 0;
    // Stored with the highest byte first, so both ends agree whatever their byte order: 0x12345678
    // becomes 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        m_Value[i] = static_cast<uint8_t>(value.m_u32 >> (24 - 8 * i));
}

tRemoteValue tRemotePacket::GetValue() const
{
    tRemoteValue value;
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    value.m_u32 = (uint32_t{m_Value[0]} << 24) | (uint32_t{m_Value[1]} << 16) | (uint32_t{m_Value[2]} << 8) |
                  uint32_t{m_Value[3]};
    return value;
}

// Takes one number from the generator and discards it, matching the draw tRecord::Send makes when
// it stores a packet.
void tRemotePacket::CheckRand() const
{
    (void)ZQAlgebra_Rnd(255);
}

void tZQDebugRemote::tCmdBase::SetPacketLists(tRemotePacket* pFirst, tRemotePacket* pSecond, unsigned long maxPackets)
{
    m_PacketList[0] = pFirst;
    m_PacketList[1] = pSecond;
    // Both lists are needed; if one is missing the capacity is 0 and Send refuses everything. The
    // memory remains the caller's and must last as long as it is in use.
    m_MaxNumPackets = pFirst && pSecond ? maxPackets : 0;
    m_NumPackets = 0;
    m_ListToUse = 0;
    // -1 means that no list is waiting for an acknowledgement.
    m_ListSent = -1;
}

// ---- Recording -------------------------------------------------------------------------------------------------

bool tZQDebugRemote::tRecord::Send(tRemoteType type, tRemoteValue value)
{
    ZQASSERT(!m_bActive || type != RT_START, "Illegal remote type of start being sent");
    // A full list has to be handed over first, which can wait for the peer. If it is still full
    // afterwards, the packet is dropped.
    if (m_NumPackets >= m_MaxNumPackets)
        Poll();
    if (m_NumPackets >= m_MaxNumPackets)
    {
        ZQASSERT(false, "Too many packets!!");
        return false;
    }
    m_PacketList[m_ListToUse][m_NumPackets++].Set(type, ZQAlgebra_Rnd(255) % 255, value);
    // False also when this packet was stored but filled the list: with room for 4, the fourth call
    // returns false and the fifth triggers the hand-over.
    return m_NumPackets < m_MaxNumPackets;
}

void tZQDebugRemote::tRecord::Poll()
{
    // Only full lists are sent.
    if (m_NumPackets < m_MaxNumPackets || m_MaxNumPackets == 0)
        return;
    ZQASSERT(m_bActive, "tZQDebugRemote::tRecord is not yet active  See Pell.");
    tZQComm::tConnection* pConnection = tZQDebugRemote::Get().GetConnection();
    // Nothing can acknowledge a list without a connection: the wait would never end.
    if (!pConnection)
        return;
    // Polling gives Acknowledged the chance to clear m_ListSent. A lost connection ends the wait
    // too, and the list then stays full and unsent.
    while (m_ListSent >= 0 && pConnection->IsConnected())
        tZQComm::Poll();
    if (m_ListSent >= 0)
        return;
    tZQComm::tCommand command("!PClientRecordReceive", m_PacketList[m_ListToUse],
                              static_cast<long>(m_NumPackets * sizeof(tRemotePacket)), false, true, true);
    tZQComm::tConnection::Send(pConnection, command, Acknowledged, this, true, true, tZQComm::GameData);
    m_ListSent = m_ListToUse;
    // Switches between 0 and 1. The list just sent is not written to until it has been
    // acknowledged.
    m_ListToUse = static_cast<signed char>(1 - m_ListToUse);
    m_NumPackets = 0;
}

void tZQDebugRemote::tRecord::Acknowledged(tZQComm::tCommand&, void* pUser)
{
    static_cast<tRecord*>(pUser)->m_ListSent = -1;
}

// ---- Playback --------------------------------------------------------------------------------------------------

bool tZQDebugRemote::tPlayback::Get(tRemoteType* pType, tRemoteValue* pValue)
{
    // *pType is both request and answer: RT_INPUT_RETRIEVE accepts any input type and is replaced
    // by the one found, while another value must match the next packet exactly. *pValue is written
    // only when true is returned.
    ZQASSERT(m_bActive, "tZQDebugRemote::tPlayback is not yet active  See Pell.");
    if (m_CurPacket >= m_NumPackets)
        Poll();
    // Nothing arrives without a connection: no packet to give.
    if (m_CurPacket >= m_NumPackets || !m_PacketList[m_ListToUse])
        return false;
    const tRemotePacket& packet = m_PacketList[m_ListToUse][m_CurPacket];
    const tRemoteType type = packet.GetType();
    if (type == RT_END)
    {
        ++m_CurPacket;
        m_bActive = false;
        // The pair of function and user pointer must be the one that was registered, here the
        // value 1 that ZQDebugRemote_Poll checks for.
        g_ZQCB_FrameSwap.RemoveFn(ZQDebugRemote_Poll, reinterpret_cast<void*>(1));
        return false;
    }
    if (*pType == RT_INPUT_RETRIEVE)
    {
        // The packet is not used up, so a later call asking for its type still finds it.
        if (!IsInputType(type))
            return false;
        ++m_CurPacket;
        packet.CheckRand();
        *pType = type;
        *pValue = packet.GetValue();
        return true;
    }
    if (type == *pType)
    {
        ++m_CurPacket;
        packet.CheckRand();
        *pValue = packet.GetValue();
        return true;
    }
    ZQASSERT(false, "Packet type different in debug playback!!  See Pell.");
    return false;
}

void tZQDebugRemote::tPlayback::Poll()
{
    // Asks for more only when the current list is used up or empty.
    if (m_NumPackets != 0 && m_CurPacket < m_NumPackets)
        return;
    tZQComm::tConnection* pConnection = tZQDebugRemote::Get().GetConnection();
    if (!pConnection)
        return;
    // The request carries the number of packets the list can hold, in network byte order.
    uint32_t wanted = tZQComm::Htonl(static_cast<uint32_t>(m_MaxNumPackets));
    tZQComm::tCommand command("!PClientPlaybackReceive", &wanted, sizeof wanted, false, true, true);
    tZQComm::tConnection::Send(pConnection, command, Received, this, true, true, tZQComm::GameData);
}

void tZQDebugRemote::tPlayback::Received(tZQComm::tCommand& rCommand, void* pUser)
{
    tPlayback& playback = *static_cast<tPlayback*>(pUser);
    tRemotePacket* pList = playback.m_PacketList[playback.m_ListToUse];
    // The division drops an incomplete packet at the end; a reply without data counts as 0
    // packets.
    const unsigned long received = rCommand.GetData() && rCommand.GetDataSize() > 0
                                       ? static_cast<unsigned long>(rCommand.GetDataSize()) / sizeof(tRemotePacket)
                                       : 0;
    // A reply longer than the list is cut to it.
    unsigned long count = pList ? received : 0;
    if (count > playback.m_MaxNumPackets)
        count = playback.m_MaxNumPackets;
    playback.m_NumPackets = count;
    if (playback.m_NumPackets)
        std::memcpy(pList, rCommand.GetData(), playback.m_NumPackets * sizeof(tRemotePacket));
    playback.m_CurPacket = 0;
    // A leading RT_START switches playback on and is skipped here, so Get begins with the packet
    // after it.
    if (playback.m_NumPackets && pList[0].GetType() == RT_START)
    {
        ZQASSERT(!playback.m_bActive, "tZQDebugRemote::tPlayback is already active.  See Pell.");
        playback.m_bActive = true;
        playback.m_CurPacket = 1;
    }
}

// ---- The remote ------------------------------------------------------------------------------------------------

tZQDebugRemote& tZQDebugRemote::Get()
{
    return s_DebugRemote;
}

long tZQDebugRemote::ZQDebugRemote_Poll(void*, void* pUser)
{
    tZQDebugRemote& remote = Get();
    if (!remote.m_pConnection || pUser != reinterpret_cast<void*>(1))
        return 0;
    // Polled first, so that acknowledgements and replies already in are handled before the next
    // list is sent or requested.
    tZQComm::Poll();
    if (remote.m_Record.GetActive())
        remote.m_Record.Poll();
    else if (remote.m_Playback.GetActive())
        remote.m_Playback.Poll();
    return 0;
}
