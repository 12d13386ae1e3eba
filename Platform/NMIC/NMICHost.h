// The device side of the host microphone library: what the capture devices of Platform/Host plug into the four
// slots, and how their capture threads hand samples over. Main-thread calls are marked; Push may come from any one
// capture thread per slot.
#pragma once

#include "Platform/NMIC/NMIC.h"

#include <cstdint>

namespace NMICHost
{

// A capture device sitting in a slot. Its calls come from the main thread, through the library.
class Device
{
  public:
    virtual ~Device() = default;

    virtual uint32_t Kind() const { return NMIC_DEVICE_WIRED; }
    virtual const char* Name() const = 0;
    virtual int16_t MinVolume() const { return 0; }
    virtual int16_t MaxVolume() const { return 1000; }

    // Prepare capture at 48000 Hz, 16-bit mono; false when the device refuses.
    virtual bool Open() { return true; }
    // A device gone wrong for good: opening it is answered NMIC_RESULT_FATAL (a fault to inject).
    virtual bool IsBroken() const { return false; }
    virtual void Close() {}
    // Capture runs between Start and Stop.
    virtual void Start() {}
    virtual void Stop() {}
    // The slot's ring was just emptied: what the device delivers from now on is what is read next, the first of it
    // from `sourceEnd`, the place its last push before the emptying gave (kNoPush when nothing was pushed since the
    // slot was opened: the device's own place stands).
    static constexpr uint64_t kNoPush = ~uint64_t(0);
    virtual void Flushed(uint64_t /*sourceEnd*/) {}
    // A read found that the full ring had dropped `count` samples since the read before: those that came right after
    // the first `heard` samples read since the slot was opened or last emptied.
    virtual void Lost(uint64_t /*heard*/, uint64_t /*count*/) {}
    // The slot's volume was set: the samples stored from now on, the first of them to be read after `from` samples
    // read since the slot was opened or last emptied, take it.
    virtual void VolumeSet(int16_t /*volume*/, uint64_t /*from*/) {}
};

// Main thread. Puts the device (not owned; it must outlive its place in the slot) in the slot, plugged in or not.
// A slot holds one device; attaching replaces (and closes) the one there.
void Attach(int32_t slot, Device* device, bool plugged);
// Main thread. Empties the slot, closing its device first.
void Detach(int32_t slot);
// The device in the slot, or null.
Device* GetDevice(int32_t slot);

// Any thread. Plugging in or pulling out the slot's device; pulling out invalidates the handle it was opened with.
void SetPlugged(int32_t slot, bool plugged);
bool IsPlugged(int32_t slot);

// Capture side. Stores the samples in the slot's ring while the slot is open and streaming, after the slot's
// volume and mute; a full ring drops its oldest samples to keep the newest, and counts them. Returns the samples
// stored.
// sourceEnd: the place in the device's source after these samples (whether stored or not), given back to Flushed.
uint32_t Push(int32_t slot, const int16_t* samples, uint32_t count, uint64_t sourceEnd = 0);
// Capture side. Whether Push would store anything now: the slot is open, streaming and its device still in.
bool IsStreaming(int32_t slot);
// The device volume last set on the open slot (its highest at open).
int16_t GetVolume(int32_t slot);
// Samples dropped (the oldest) because the slot's ring was full, since the slot was last opened.
uint64_t GetDroppedSamples(int32_t slot);
// Of those, the samples dropped between two reads of the slot (its opening and emptying count as reads): what a game
// that reads the slot lost to reads too far apart. What a ring nobody reads loses before it is emptied, or after the
// last read, is not counted here.
uint64_t GetDroppedBetweenReads(int32_t slot);

// Main thread. A check run at the start of every probe, where a host device layer notices hot-plugging.
using HotPlugCheck = void (*)();
void SetHotPlugCheck(HotPlugCheck check);

// Main thread. Closes and empties every slot and forgets the initialisation (a fresh library, for tests and for
// switching device sets).
void Reset();

} // namespace NMICHost
