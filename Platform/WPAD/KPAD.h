// Host implementation of the Wii Remote sampling calls the engine makes. A read hands back the samples that the
// remote of a channel delivered since the previous read, oldest first; the samples come from the host input device
// installed through WPADHost.h (an input script, or keyboard, mouse and game controllers).
#pragma once

#include <cstdint>

struct KPADVec2
{
    float x;
    float y;
};

struct KPADVec3
{
    float x;
    float y;
    float z;
};

// Button bits of hold, trig and release.
enum : uint32_t
{
    KPAD_BUTTON_LEFT = 0x0001,
    KPAD_BUTTON_RIGHT = 0x0002,
    KPAD_BUTTON_DOWN = 0x0004,
    KPAD_BUTTON_UP = 0x0008,
    KPAD_BUTTON_PLUS = 0x0010,
    KPAD_BUTTON_2 = 0x0100,
    KPAD_BUTTON_1 = 0x0200,
    KPAD_BUTTON_B = 0x0400,
    KPAD_BUTTON_A = 0x0800,
    KPAD_BUTTON_MINUS = 0x1000,
    KPAD_BUTTON_Z = 0x2000, // Nunchuk
    KPAD_BUTTON_C = 0x4000, // Nunchuk
    KPAD_BUTTON_HOME = 0x8000,
};

// What a sample carries (data_format).
enum : uint8_t
{
    KPAD_FORMAT_CORE = 2,    // the remote alone: buttons, accelerometer and pointer
    KPAD_FORMAT_NUNCHUK = 5, // the remote with a Nunchuk
    KPAD_FORMAT_CLASSIC = 8, // the remote with a Classic Controller
};

// Nunchuk part of the extension data.
struct KPADFSStatus
{
    KPADVec2 stick;  // -1 to 1, x right, y up
    KPADVec3 acc;    // g
    float acc_value; // length of acc
    float acc_speed; // change of acc since the previous sample
};

// Classic Controller part of the extension data.
struct KPADCLStatus
{
    uint32_t hold;
    KPADVec2 lstick;
    KPADVec2 rstick;
};

union KPADEXStatus
{
    KPADFSStatus fs;
    KPADCLStatus cl;
};

// One sample of a remote.
struct KPADStatus
{
    uint32_t hold;       // buttons held
    uint32_t trig;       // buttons pressed since the sample before
    uint32_t release;    // buttons let go since the sample before
    KPADVec3 acc;        // acceleration in g
    float acc_value;     // length of acc
    float acc_speed;     // change of acc since the sample before
    KPADVec2 pos;        // pointer, -1 to 1 on each axis, x right, y down
    KPADVec2 horizon;    // the remote's roll as a unit vector; (1, 0) when held level
    float dist;          // distance from the sensor bar
    int8_t dpd_valid_fg; // above 0: pos, horizon and dist are valid
    uint8_t data_format;
    int8_t wpad_err; // 0 for a good sample
    KPADEXStatus ex_status;
};

// Number of samples a channel keeps between reads.
constexpr int32_t KPAD_MAX_SAMPLES = 16;

void KPADInit();
// Stores the smoothing parameters of distance, acceleration and pointer. The host devices deliver values that need
// no smoothing, so the parameters only take effect as recorded values (KPADHost_GetParams).
void KPADSetDistParam(int32_t chan, float playRadius, float sensitivity);
void KPADSetAccParam(int32_t chan, float playRadius, float sensitivity);
void KPADSetPosParam(int32_t chan, float playRadius, float sensitivity);
// Copies the channel's samples since the last read (at most length, oldest first) into samples and returns their
// number, 0 when the remote delivered nothing (or is not there). trig, release, acc_value and acc_speed (also of the
// Nunchuk) are worked out here from the sample before.
int32_t KPADRead(int32_t chan, KPADStatus* samples, uint32_t length);

// Called when the channel's remote connects (reason WPAD_RESULT_OK) or disconnects (WPAD_RESULT_NO_REMOTE). The host
// notices both in KPADRead of the channel, on the reading thread, and calls back from there. Returns the callback
// it replaces; a bad channel sets nothing and returns null.
using KPADConnectCallback = void (*)(int32_t chan, int32_t reason);
KPADConnectCallback KPADSetConnectCallback(int32_t chan, KPADConnectCallback callback);

// The parameters last given for a channel: distance, acceleration, pointer, each play radius then sensitivity.
struct KPADHostParams
{
    float dist[2];
    float acc[2];
    float pos[2];
};
KPADHostParams KPADHost_GetParams(int32_t chan);
