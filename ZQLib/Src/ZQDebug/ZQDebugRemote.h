// Debug record and playback: the program's non-deterministic inputs (the millisecond clock and every value read from
// the controllers) recorded and sent to a development tool, or played back from a recording in their place, so
// that a run can be replayed exactly. The values travel as 8-byte packets in lists over a command connection.
//
// This program has no connection, so neither ever becomes active and every query passes the live value through.
// The callers' protocol, for each value they read: when playback is active and Get returns true for the value's
// type, use the played-back value instead of the live one; when recording is active, Send the value used.
#pragma once

#include "ZQComm/ZQComm.h"

#include <cstdint>

enum tRemoteType
{
    RT_START = 0,
    RT_SEED_RAND,
    RT_SYSTIME,
    RT_INPUT_START,
    RT_INPUT_RETRIEVE,
    RT_INPUT_DEADZONE1,
    RT_INPUT_DEADZONE2,
    RT_INPUT_ANALOGUEBUTTONRANGE,
    RT_INPUT_PADDING,
    RT_INPUT_PRESSED,
    RT_INPUT_ANGLE,
    RT_INPUT_OFFSET,
    RT_INPUT_ANGLE2,
    RT_INPUT_OFFSET2,
    RT_INPUT_XOFFSET,
    RT_INPUT_YOFFSET,
    RT_INPUT_XOFFSET2,
    RT_INPUT_YOFFSET2,
    RT_INPUT_ANALOGUEVALUE0,
    RT_INPUT_ANALOGUEVALUE25 = RT_INPUT_ANALOGUEVALUE0 + 25,
    RT_INPUT_END,
    RT_INPUT_CONNECTED,
    RT_RETRIEVE,
    RT_END,
    NUM_REMOTE_TYPES
};
static_assert(RT_INPUT_END == 44 && NUM_REMOTE_TYPES == 48);

union tRemoteValue
{
    float m_f32;
    uint32_t m_u32;
    int32_t m_s32;
};

// The unit sent and received: the type, a random byte drawn when the value was recorded, two bytes of padding and
// the value, big-endian.
struct tRemotePacket
{
    uint8_t m_Type;
    uint8_t m_Rnd;
    uint8_t m_Padding[2];
    uint8_t m_Value[4];

    void Set(tRemoteType type, long random, tRemoteValue value);
    tRemoteType GetType() const { return static_cast<tRemoteType>(m_Type); }
    tRemoteValue GetValue() const;
    // Advances the engine's random sequence by the draw the recording made with this packet.
    void CheckRand() const;
};
static_assert(sizeof(tRemotePacket) == 8);

class tZQDebugRemote
{
  public:
    class tCmdBase
    {
      public:
        virtual ~tCmdBase() = default;
        virtual void Poll() = 0;

        bool GetActive() const { return m_bActive; }
        void SetActive(bool active) { m_bActive = active; }
        // Gives the two packet lists of maxPackets packets each (the caller keeps them alive); nothing in this
        // program allocates them.
        void SetPacketLists(tRemotePacket* pFirst, tRemotePacket* pSecond, unsigned long maxPackets);

        bool m_bActive = false;
        unsigned long m_MaxNumPackets = 0;
        unsigned long m_NumPackets = 0;
        signed char m_ListToUse = 0;
        signed char m_ListSent = -1;
        tRemotePacket* m_PacketList[2] = {};
    };

    class tRecord : public tCmdBase
    {
      public:
        // Stores the value at the end of the current list (sending the list first when it is full); returns whether
        // it was stored with room left. A packet that finds no room is dropped, never written past the list.
        bool Send(tRemoteType type, tRemoteValue value);
        // Sends the current list once it is full and its predecessor has been acknowledged.
        void Poll() override;
        // The acknowledgement of a sent list.
        static void Acknowledged(tZQComm::tCommand& rCommand, void* pUser);
    };

    class tPlayback : public tCmdBase
    {
      public:
        // The next recorded value for the type asked for (any input value for RT_INPUT_RETRIEVE); false when none is
        // to be had.
        bool Get(tRemoteType* pType, tRemoteValue* pValue);
        // Asks the tool for the next list once the current one is read.
        void Poll() override;
        // The tool's reply with a list: copied into the current list (as much as it holds); a list starting with
        // RT_START starts playback.
        static void Received(tZQComm::tCommand& rCommand, void* pUser);

        unsigned long m_CurPacket = 0;
    };

    static tZQDebugRemote& Get();
    tZQComm::tConnection* GetConnection() const { return m_pConnection; }
    tRecord& GetRecord() { return m_Record; }
    tPlayback& GetPlayback() { return m_Playback; }

    // The frame-swap callback while recording or playback runs: nothing without a connection or unless pUser is 1.
    static long ZQDebugRemote_Poll(void* pData, void* pUser);

    tZQComm::tConnection* m_pConnection = nullptr;
    tRecord m_Record;
    tPlayback m_Playback;
};
