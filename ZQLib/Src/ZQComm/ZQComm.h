// The command packet layer: a small request/response layer for talking to a development tool. Named commands with
// a data block travel over connections; a command may ask for a reply, which comes back to a registered response
// function; incoming commands are dispatched to handlers registered by name. The debug record and playback, the
// online gamer objects and the asset remote are written against it.
//
// This program ships no transport: no connection is ever made, every send fails quietly and nothing arrives.
// Design note for whoever adds one: a transport must accept connections from this machine only (loopback), check
// every size and offset of a received packet against what actually arrived before using it, and authenticate the
// peer before a single command is dispatched to a handler (the handlers act on what the packets say).
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQDLList/ZQDLList.h"

#include <cstdint>

class tZQComm
{
  public:
    static constexpr uint32_t COMMAND_MAGIC = 0xAEDBDBAE;

    enum tChannel
    {
        GameData = 0,
        ChatData = 1,
    };

    // The start of every command packet, 72 bytes; every field travels big-endian (Htonl).
    struct tCommandHeader
    {
        uint32_t m_CommandHeader; // COMMAND_MAGIC
        uint32_t m_DataSize;      // bytes of data after the header
        uint32_t m_OurID;         // the sender's response ID when it waits for a reply, else 0
        uint32_t m_YourID;        // the response ID this command answers, else 0
        tZQAssetName m_CommandName; // hashed and cut as asset names are
        uint32_t m_SequenceNum; // not set by this layer
        uint32_t m_Priority;    // not set by this layer
        uint32_t m_CRC;         // not set by this layer
        uint32_t m_Reliable;    // 1: must be delivered
        uint32_t m_Sequential;  // 1: must arrive in order
    };

    class tConnection;
    class tCommand;
    using tResponseFn = void (*)(tCommand& rCommand, void* pUser);

    class tCommand
    {
      public:
        // No connection; the data is released with the command when it owns it (autoFree).
        tCommand(const char* pName, void* pData, long size, bool autoFree, bool reliable, bool sequential);
        tCommand(const tCommand&) = delete;
        tCommand& operator=(const tCommand&) = delete;
        ~tCommand();

        // Releases the current data when the command owns it, then takes the new data, size and ownership.
        void SetData(void* pData, long size, bool autoFree);
        void* GetData() const { return m_pData; }
        long GetDataSize() const { return static_cast<long>(m_Header.m_DataSize); }
        // Sends a received command back on its connection when it carries a response ID to answer; else false.
        bool Return();

        tCommandHeader m_Header;
        void* m_pData;
        bool m_AutoFree;
        tConnection* m_pConnection; // the connection a received command came in on
    };

    class tCommandHandler : public tZQTypedPrevNext<tCommandHandler>
    {
      public:
        // Registers the handler in front of the others; a second handler of one name is reported (and still
        // registered, in front).
        tCommandHandler(const char* pName, tResponseFn fn, void* pUser);
        ~tCommandHandler() override;
        tCommandHandler(const tCommandHandler&) = delete;
        tCommandHandler& operator=(const tCommandHandler&) = delete;

        // The newest handler of that name, or null.
        static tCommandHandler* Find(const tZQAssetName& rName);

        tZQAssetName m_Command;
        void* m_pUser;
        tResponseFn m_pResponseFn;

        static tCommandHandler* m_pList;
    };

    // A reply awaited: dispatched and dequeued when a command answering its ID arrives.
    class tResponse : public tZQTypedPrevNext<tResponse>
    {
      public:
        tResponse(tResponseFn fn, void* pUser, tConnection* pSentTo);
        ~tResponse() override;
        long GetID() const { return m_OurID; }
        static tResponse* GetQueued() { return m_pQueued; }

        tResponseFn m_pResponseFn;
        tCommand* m_pCommand = nullptr;
        long m_OurID;
        tConnection* m_pSentTo;
        void* m_pUser;

        static tResponse* m_pQueued;
        static long m_Unique; // the next response ID, from 1
    };

    struct tCounters
    {
        unsigned long m_SentMessages = 0;
        unsigned long m_SentBytes = 0;
    };

    // A connection. The transport derives from it: it sends, disconnects and keeps the state, time-out and
    // last-packet time up to date.
    class tConnection : public tZQTypedPrevNext<tConnection>
    {
      public:
        enum tState
        {
            Disconnected = 0,
            Disconnecting,
            Connected,
            Connecting,
            ConnectionFailed,
            ConnectingPreInit,
            SetNonBlocking,
            SetOptions,
            Bind,
            SetToListen,
        };
        using tConnectionFn = void (*)(tConnection* pConnection, void* pUser);

        tConnection();
        ~tConnection() override;
        tConnection(const tConnection&) = delete;
        tConnection& operator=(const tConnection&) = delete;

        // Clears both IDs of the command and hands it to the transport. False for a null, disconnected or failed
        // connection (the transport is not called) and when the transport fails, which also disconnects.
        static bool Send(tConnection* pConnection, tCommand& rCommand, bool reliable, bool sequential,
                         tChannel channel);
        // Queues a response with the next ID, marks the command with it and sends. False for a null or
        // disconnected connection (the response stays queued) and when the transport fails, which disconnects.
        static bool Send(tConnection* pConnection, tCommand& rCommand, tResponseFn fn, void* pUser, bool reliable,
                         bool sequential, tChannel channel);

        tState GetState() const { return m_State; }
        bool IsConnected() const { return m_State == Connected; }
        unsigned long GetPacketLastReceived() const { return m_PacketLastReceived; }
        // True when the time-out is set and more time than it has passed since the last packet.
        bool HasTimedOut() const;
        void AddRef() { ++m_RefCount; }
        // Drops a reference; the last one disconnects and destroys the connection (which the transport claimed with
        // new).
        void DecRef();

        static tConnection* GetConnections() { return m_pConnections; }

        // The transport's part.
        virtual bool DoSend(tCommand& rCommand, bool reliable, bool sequential, tChannel channel) = 0;
        virtual void Disconnect() = 0;

        unsigned long m_DisconnectTimeout = 0;
        unsigned long m_IP = 0;
        bool m_bLoopBack = false;
        bool m_ConnAccepted = false;
        tConnection* m_pAcceptedConnection = nullptr;
        tState m_State = Disconnected;
        void* m_pDevice = nullptr;
        long m_UniqueID = 0;
        tConnectionFn m_pConnectionFn = nullptr;
        void* m_pUser = nullptr;
        unsigned long m_SendKey = 0;
        unsigned long m_ReceiveKey = 0;
        unsigned long m_PacketLastReceived = 0;
        long m_RefCount = 1;
        tCounters m_Counters;

        static tConnection* m_pConnections;
    };

    static tZQComm& Get() { return ms_Singleton; }
    // The transport's poll, then every connected connection that has timed out is disconnected.
    static void Poll();
    // Host to the packets' byte order (big-endian) and back.
    static uint32_t Htonl(uint32_t value);

    unsigned long m_LocalLanIp = 0;
    static void (*m_pPollFn)();

  private:
    static tZQComm ms_Singleton;
};
