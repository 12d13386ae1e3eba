// The headless Wii Remote device: remotes played from an input script, a text with one command per line,
//
//   <poll> <channel> <command> [arguments]          e.g.   0 0 connect    12 0 hold A    30 0 pointer 0.5 -0.25
//
// Polls count the reads of a channel from 0; a command takes effect at its poll and lasts until changed; "sample K"
// before a command limits it to sample K of that one poll. README.md ("Headless runs") lists the commands.
// Main thread only.
#pragma once

#include "Platform/WPAD/WPADHost.h"

#include <cstddef>
#include <string>
#include <vector>

class tScriptPad : public tWPADHostDevice
{
  public:
    struct tMotorChange
    {
        int32_t Poll; // the channel's poll count when the motor changed
        int32_t Channel;
        bool On;
    };

    // Replaces the script. A refused script leaves the device empty (no remote ever connects) and gives the reason
    // with its line number ("line 3: unknown button 'Q'"). Poll counts start again from 0.
    bool Load(const char* text, size_t size, std::string* error);
    // Reads the script from a host file; the reason names the file.
    bool LoadFile(const char* path, std::string* error);

    int32_t Read(int32_t chan, KPADStatus* samples, int32_t max) override;
    bool GetInfo(int32_t chan, WPADInfo* info) override;
    void SetMotor(int32_t chan, bool on) override;
    void Disconnect(int32_t chan) override;

    // Reads done on the channel so far.
    int32_t GetPollCount(int32_t chan) const;
    int32_t GetDisconnectCount(int32_t chan) const;
    const std::vector<tMotorChange>& GetMotorChanges() const { return m_MotorChanges; }

    // What one remote is doing.
    struct tRemote
    {
        bool Connected = false;
        int32_t Samples = 1; // samples per poll while connected
        uint32_t Hold = 0;
        bool PointerValid = false;
        KPADVec2 Pos = {0.0f, 0.0f};
        float Dist = 0.0f;
        KPADVec2 Horizon = {1.0f, 0.0f};
        KPADVec3 Acc = {0.0f, -1.0f, 0.0f}; // held level: the tilt reads 0
        uint8_t Format = KPAD_FORMAT_CORE;
        KPADVec2 Stick = {0.0f, 0.0f};  // Nunchuk stick, or the Classic Controller's left stick
        KPADVec2 RStick = {0.0f, 0.0f}; // the Classic Controller's right stick
        KPADVec3 NunchukAcc = {0.0f, -1.0f, 0.0f};
        int8_t Error = 0;
        bool LowBattery = false;
    };

    enum tOp : uint8_t
    {
        OP_CONNECT,
        OP_DISCONNECT,
        OP_SAMPLES,
        OP_HOLD,
        OP_PRESS,
        OP_RELEASE,
        OP_POINTER,
        OP_POINTER_OFF,
        OP_DIST,
        OP_HORIZON,
        OP_ACC,
        OP_EXTENSION,
        OP_STICK,
        OP_RSTICK,
        OP_NUNCHUKACC,
        OP_ERROR,
        OP_BATTERY,
    };

    struct tCommand
    {
        int32_t Poll;
        int32_t Sample; // -1: from this poll on; otherwise only this sample of this poll
        tOp Op;
        uint32_t Bits; // buttons, a count, a format, an error code or a flag
        float Value[3];
    };

  private:
    struct tChannel
    {
        std::vector<tCommand> Commands; // in poll order
        size_t Next = 0;                // the first command not yet applied
        int32_t Polls = 0;
        int32_t Disconnects = 0;
        tRemote Remote;
    };

    tChannel m_Channels[WPAD_CHANNELS];
    std::vector<tMotorChange> m_MotorChanges;
};
