// Host implementation of the console's USB microphone library, as the kit's microphone driver calls it: four
// device slots, each capturing 48000 Hz 16-bit mono samples into a ring that the capture side (a device thread, an
// audio callback, or the frame pump of a paced virtual microphone) fills and the main thread reads. A full ring
// keeps the newest samples.
#pragma once

#include <cstddef>
#include <cstdint>

// Results: 0 or a negative error number.
enum : int32_t
{
    NMIC_RESULT_SUCCESS = 0,
    NMIC_RESULT_NO_DEVICE = -1,      // nothing attached to the slot, or the handle's device was pulled out
    NMIC_RESULT_INVALID_ARGUMENT = -2,
    NMIC_RESULT_NOT_INITIALISED = -3,
    NMIC_RESULT_BUSY = -4,
    NMIC_RESULT_NOT_READY = -5,      // attached, but the device refused the request
    NMIC_RESULT_FATAL = -100,
};

constexpr int32_t NMIC_MAX_DEVICES = 4;
// The only capture format: 48000 Hz, 16-bit signed samples, one channel.
constexpr uint32_t NMIC_SAMPLE_RATE = 48000;
// Longest ring a device may be opened with.
constexpr uint32_t NMIC_MAX_BUFFER_MS = 2000;

// Device kinds reported by a probe.
enum : uint32_t
{
    NMIC_DEVICE_OTHER = 0,
    NMIC_DEVICE_WIRED = 1,
    NMIC_DEVICE_WIRELESS = 2,
    NMIC_DEVICE_HEADSET = 3,
};

struct NMICOpenParam
{
    uint32_t bufferMs;   // length of the device's ring
    uint32_t sampleRate; // must be NMIC_SAMPLE_RATE
    uint8_t bitsPerSample; // must be 16
    uint8_t channels;      // must be 1
};

// What a probe reports of the device in a slot. The volume limits sit 1036 and 1038 bytes from the start, where
// the console's block had them.
struct NMICDeviceInfo
{
    uint32_t kind;
    char name[1032]; // NUL-terminated
    int16_t minVolume;
    int16_t maxVolume;
};
static_assert(offsetof(NMICDeviceInfo, minVolume) == 1036 && offsetof(NMICDeviceInfo, maxVolume) == 1038);

struct NMICDevice;
using NMICHandle = NMICDevice*;

// Bytes of work memory the library wants for deviceCount devices (a negative error for a bad count).
int32_t NMICGetWorkSize(int32_t deviceCount, const NMICOpenParam* param);
// 0 also when already initialised.
int32_t NMICInit(int32_t deviceCount, void* work);
// 0 when a device is attached to the slot (info filled), else NMIC_RESULT_NO_DEVICE.
int32_t NMICProbe(int32_t index, NMICDeviceInfo* info);
// Opens the slot's device (opening an open one again restarts it with the new ring); it does not stream until
// NMICStart. The handle stays valid until NMICClose; once the device is pulled out, calls on it give
// NMIC_RESULT_NO_DEVICE.
int32_t NMICOpen(NMICHandle* handle, int32_t index, const NMICOpenParam* param);
int32_t NMICClose(NMICHandle handle);
int32_t NMICStart(NMICHandle handle, uint32_t reserved1, uint32_t reserved2);
int32_t NMICStop(NMICHandle handle);
// Copies up to *size bytes of whole samples from the ring and lowers *size to what was copied.
int32_t NMICRead(NMICHandle handle, void* buffer, uint32_t* size);
// Bytes waiting in the ring, or a negative error number.
int32_t NMICGetAvailableBytes(NMICHandle handle);
// Empties the ring.
int32_t NMICFlushBuffer(NMICHandle handle);
// Device volume within the limits the probe reports: the capture gain, from silence at the lowest to unity at the
// highest.
int32_t NMICSetVolume(NMICHandle handle, int16_t volume);
// A muted device keeps capturing silence.
int32_t NMICSetMute(NMICHandle handle, bool mute);
