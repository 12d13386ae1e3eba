#include "Platform/NMIC/NMIC.h"
#include "Platform/NMIC/NMICHost.h"
#include "Platform/OS/OSArena.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

// One slot. The ring is a queue of samples: the capture side advances the write count, the main thread the read
// count; both counts run on modulo 2^32 and their difference is what waits. A full ring keeps the newest samples,
// so the capture side then moves the read count on too: both sides touch the counts under the slot's lock. The
// ring's storage only changes on the main thread, under that lock, while nothing streams.
struct NMICDevice
{
    NMICHost::Device* device = nullptr;
    std::atomic<bool> plugged{false};
    std::atomic<uint32_t> plugGeneration{0};

    // Open state; written on the main thread under the producer lock.
    bool open = false;
    uint32_t openGeneration = 0;
    std::vector<int16_t> ring;
    uint32_t capacity = 0;
    int16_t volume = 0;

    std::mutex producerLock;
    std::atomic<uint32_t> writeCount{0};
    std::atomic<uint32_t> readCount{0};
    std::atomic<bool> streaming{false};
    std::atomic<float> gain{1.0f};
    std::atomic<bool> muted{false};
    std::atomic<uint64_t> dropped{0};
    // What the reads saw of the drops (main thread, under the producer lock): the drops counted at the last read or
    // emptying, and the drops that fell between two of them.
    uint64_t droppedAtRead = 0;
    std::atomic<uint64_t> droppedBetweenReads{0};
    // Samples read since the slot was opened or last emptied (main thread, under the producer lock): where in what
    // the game heard a drop between two reads falls.
    uint64_t readSinceEmptied = 0;
    // The place in the device's source after its last push (under the producer lock): where an emptying leaves it.
    uint64_t sourceEnd = NMICHost::Device::kNoPush;
};

namespace
{

NMICDevice g_aSlots[NMIC_MAX_DEVICES];
bool g_bInitialised = false;
NMICHost::HotPlugCheck g_pHotPlugCheck = nullptr;

bool ValidSlot(int32_t slot)
{
    return slot >= 0 && slot < NMIC_MAX_DEVICES;
}

NMICDevice* SlotOf(NMICHandle handle)
{
    for (NMICDevice& slot : g_aSlots)
        if (&slot == handle)
            return &slot;
    return nullptr;
}

// The slot of an open handle whose device is still plugged in; else the error to report.
int32_t CheckHandle(NMICHandle handle, NMICDevice** out)
{
    if (!g_bInitialised)
        return NMIC_RESULT_NOT_INITIALISED;
    NMICDevice* slot = SlotOf(handle);
    if (slot == nullptr || !slot->open)
        return NMIC_RESULT_INVALID_ARGUMENT;
    if (!slot->plugged.load(std::memory_order_acquire) ||
        slot->plugGeneration.load(std::memory_order_acquire) != slot->openGeneration)
        return NMIC_RESULT_NO_DEVICE;
    *out = slot;
    return NMIC_RESULT_SUCCESS;
}

void CloseSlot(NMICDevice& slot)
{
    if (!slot.open)
        return;
    slot.streaming.store(false, std::memory_order_release);
    if (slot.device != nullptr) {
        slot.device->Stop();
        slot.device->Close();
    }
    std::lock_guard<std::mutex> lock(slot.producerLock);
    slot.open = false;
    slot.ring.clear();
    slot.ring.shrink_to_fit();
    slot.capacity = 0;
    slot.writeCount.store(0, std::memory_order_relaxed);
    slot.readCount.store(0, std::memory_order_relaxed);
}

} // namespace

int32_t NMICGetWorkSize(int32_t deviceCount, const NMICOpenParam* param)
{
    if (deviceCount < 1 || deviceCount > NMIC_MAX_DEVICES || param == nullptr)
        return NMIC_RESULT_INVALID_ARGUMENT;
    // The host keeps its rings in host memory; the work memory is only bookkeeping the caller provides.
    return 0x1000 * deviceCount;
}

int32_t NMICInit(int32_t deviceCount, void* work)
{
    if (deviceCount < 1 || deviceCount > NMIC_MAX_DEVICES || work == nullptr)
        return NMIC_RESULT_INVALID_ARGUMENT;
    g_bInitialised = true;
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICProbe(int32_t index, NMICDeviceInfo* info)
{
    if (!g_bInitialised)
        return NMIC_RESULT_NOT_INITIALISED;
    if (!ValidSlot(index) || info == nullptr)
        return NMIC_RESULT_INVALID_ARGUMENT;
    if (g_pHotPlugCheck != nullptr)
        g_pHotPlugCheck();
    NMICDevice& slot = g_aSlots[index];
    if (slot.device == nullptr || !slot.plugged.load(std::memory_order_acquire))
        return NMIC_RESULT_NO_DEVICE;
    std::memset(info, 0, sizeof(*info));
    info->kind = slot.device->Kind();
    const char* name = slot.device->Name();
    std::strncpy(info->name, name != nullptr ? name : "", sizeof(info->name) - 1);
    info->minVolume = slot.device->MinVolume();
    info->maxVolume = slot.device->MaxVolume();
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICOpen(NMICHandle* handle, int32_t index, const NMICOpenParam* param)
{
    if (!g_bInitialised)
        return NMIC_RESULT_NOT_INITIALISED;
    if (handle == nullptr || param == nullptr || !ValidSlot(index))
        return NMIC_RESULT_INVALID_ARGUMENT;
    if (param->sampleRate != NMIC_SAMPLE_RATE || param->bitsPerSample != 16 || param->channels != 1 ||
        param->bufferMs == 0 || param->bufferMs > NMIC_MAX_BUFFER_MS)
        return NMIC_RESULT_INVALID_ARGUMENT;
    NMICDevice& slot = g_aSlots[index];
    if (slot.device == nullptr || !slot.plugged.load(std::memory_order_acquire))
        return NMIC_RESULT_NO_DEVICE;
    if (slot.device->IsBroken())
        return NMIC_RESULT_FATAL;

    CloseSlot(slot); // an open slot starts again
    {
        const OSHostMemoryScope hostMemory; // the device's ring is the host's, not the game's heap's
        std::lock_guard<std::mutex> lock(slot.producerLock);
        slot.capacity = param->bufferMs * (NMIC_SAMPLE_RATE / 1000);
        slot.ring.assign(slot.capacity, 0);
        slot.writeCount.store(0, std::memory_order_relaxed);
        slot.readCount.store(0, std::memory_order_relaxed);
        slot.openGeneration = slot.plugGeneration.load(std::memory_order_acquire);
        slot.volume = slot.device->MaxVolume();
        slot.gain.store(1.0f, std::memory_order_relaxed);
        slot.muted.store(false, std::memory_order_relaxed);
        slot.dropped.store(0, std::memory_order_relaxed);
        slot.droppedAtRead = 0;
        slot.droppedBetweenReads.store(0, std::memory_order_relaxed);
        slot.readSinceEmptied = 0;
        slot.sourceEnd = NMICHost::Device::kNoPush;
        slot.open = true;
    }
    if (!slot.device->Open()) {
        std::lock_guard<std::mutex> lock(slot.producerLock);
        slot.open = false;
        slot.ring.clear();
        slot.capacity = 0;
        return NMIC_RESULT_NOT_READY;
    }
    *handle = &slot;
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICClose(NMICHandle handle)
{
    if (!g_bInitialised)
        return NMIC_RESULT_NOT_INITIALISED;
    NMICDevice* slot = SlotOf(handle);
    if (slot == nullptr || !slot->open)
        return NMIC_RESULT_INVALID_ARGUMENT;
    CloseSlot(*slot); // also once its device is gone: the handle is given back all the same
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICStart(NMICHandle handle, uint32_t, uint32_t)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    if (!slot->streaming.exchange(true, std::memory_order_acq_rel))
        slot->device->Start();
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICStop(NMICHandle handle)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    if (slot->streaming.exchange(false, std::memory_order_acq_rel))
        slot->device->Stop();
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICRead(NMICHandle handle, void* buffer, uint32_t* size)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    if (buffer == nullptr || size == nullptr)
        return NMIC_RESULT_INVALID_ARGUMENT;
    uint64_t heardBefore = 0, lost = 0;
    {
        std::lock_guard<std::mutex> lock(slot->producerLock);
        const uint32_t read = slot->readCount.load(std::memory_order_relaxed);
        const uint32_t waiting = slot->writeCount.load(std::memory_order_acquire) - read;
        const uint32_t count = std::min(waiting, *size / 2);
        auto* out = static_cast<unsigned char*>(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            const int16_t sample = slot->ring[(read + i) % slot->capacity];
            std::memcpy(out + 2 * i, &sample, sizeof(sample));
        }
        slot->readCount.store(read + count, std::memory_order_release);
        // A full ring drops the oldest waiting samples: those lost since the last read are the ones that followed it.
        const uint64_t dropped = slot->dropped.load(std::memory_order_relaxed);
        lost = dropped - slot->droppedAtRead;
        if (lost != 0)
            slot->droppedBetweenReads.fetch_add(lost, std::memory_order_relaxed);
        slot->droppedAtRead = dropped;
        heardBefore = slot->readSinceEmptied;
        slot->readSinceEmptied += count;
        *size = count * 2;
    }
    if (lost != 0)
        slot->device->Lost(heardBefore, lost);
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICGetAvailableBytes(NMICHandle handle)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    std::lock_guard<std::mutex> lock(slot->producerLock);
    const uint32_t waiting =
        slot->writeCount.load(std::memory_order_acquire) - slot->readCount.load(std::memory_order_relaxed);
    return static_cast<int32_t>(waiting * 2);
}

int32_t NMICFlushBuffer(NMICHandle handle)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    uint64_t sourceEnd = 0;
    {
        std::lock_guard<std::mutex> lock(slot->producerLock);
        slot->readCount.store(slot->writeCount.load(std::memory_order_acquire), std::memory_order_release);
        slot->droppedAtRead = slot->dropped.load(std::memory_order_relaxed);
        slot->readSinceEmptied = 0;
        sourceEnd = slot->sourceEnd;
    }
    slot->device->Flushed(sourceEnd);
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICSetVolume(NMICHandle handle, int16_t volume)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    const int16_t lowest = slot->device->MinVolume();
    const int16_t highest = slot->device->MaxVolume();
    if (volume < lowest || volume > highest)
        return NMIC_RESULT_INVALID_ARGUMENT;
    slot->volume = volume;
    const float gain = highest > lowest ? float(volume - lowest) / float(highest - lowest) : 1.0f;
    uint64_t from = 0;
    {
        // Under the capture side's lock: what was stored before keeps the old gain, all that comes after takes the new.
        std::lock_guard<std::mutex> lock(slot->producerLock);
        slot->gain.store(gain, std::memory_order_release);
        from = slot->readSinceEmptied + (slot->writeCount.load(std::memory_order_acquire) -
                                         slot->readCount.load(std::memory_order_relaxed));
    }
    slot->device->VolumeSet(volume, from);
    return NMIC_RESULT_SUCCESS;
}

int32_t NMICSetMute(NMICHandle handle, bool mute)
{
    NMICDevice* slot = nullptr;
    if (int32_t r = CheckHandle(handle, &slot); r != NMIC_RESULT_SUCCESS)
        return r;
    slot->muted.store(mute, std::memory_order_release);
    return NMIC_RESULT_SUCCESS;
}

namespace NMICHost
{

void Attach(int32_t slot, Device* device, bool plugged)
{
    if (!ValidSlot(slot))
        return;
    Detach(slot);
    NMICDevice& s = g_aSlots[slot];
    s.device = device;
    if (device != nullptr)
        SetPlugged(slot, plugged);
}

void Detach(int32_t slot)
{
    if (!ValidSlot(slot))
        return;
    NMICDevice& s = g_aSlots[slot];
    SetPlugged(slot, false);
    CloseSlot(s);
    s.device = nullptr;
}

Device* GetDevice(int32_t slot)
{
    return ValidSlot(slot) ? g_aSlots[slot].device : nullptr;
}

void SetPlugged(int32_t slot, bool plugged)
{
    if (!ValidSlot(slot))
        return;
    NMICDevice& s = g_aSlots[slot];
    const bool was = s.plugged.exchange(plugged, std::memory_order_acq_rel);
    if (was && !plugged)
        s.plugGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool IsPlugged(int32_t slot)
{
    return ValidSlot(slot) && g_aSlots[slot].plugged.load(std::memory_order_acquire);
}

uint32_t Push(int32_t slot, const int16_t* samples, uint32_t count, uint64_t sourceEnd)
{
    if (!ValidSlot(slot) || samples == nullptr)
        return 0;
    NMICDevice& s = g_aSlots[slot];
    std::lock_guard<std::mutex> lock(s.producerLock);
    s.sourceEnd = sourceEnd;
    if (!s.open || !s.streaming.load(std::memory_order_acquire) || !s.plugged.load(std::memory_order_acquire) ||
        s.plugGeneration.load(std::memory_order_acquire) != s.openGeneration)
        return 0;
    // A full ring keeps the newest samples: the oldest waiting ones make room, and of a push longer than the
    // whole ring only its last ring's worth is stored.
    const uint32_t skip = count > s.capacity ? count - s.capacity : 0;
    const uint32_t n = count - skip;
    const uint32_t write = s.writeCount.load(std::memory_order_relaxed);
    const uint32_t read = s.readCount.load(std::memory_order_relaxed);
    const uint32_t waiting = write - read;
    const uint32_t room = s.capacity > waiting ? s.capacity - waiting : 0;
    const uint32_t overwritten = n > room ? n - room : 0;
    const bool muted = s.muted.load(std::memory_order_acquire);
    const float gain = s.gain.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        int16_t value = 0;
        if (!muted) {
            const int16_t sample = samples[skip + i];
            if (gain == 1.0f) {
                value = sample;
            } else {
                const float scaled = float(sample) * gain; // |gain| <= 1, so it stays in range
                value = static_cast<int16_t>(scaled);
            }
        }
        s.ring[(write + i) % s.capacity] = value;
    }
    if (overwritten != 0)
        s.readCount.store(read + overwritten, std::memory_order_release);
    s.writeCount.store(write + n, std::memory_order_release);
    if (skip + overwritten != 0)
        s.dropped.fetch_add(skip + overwritten, std::memory_order_relaxed);
    return n;
}

bool IsStreaming(int32_t slot)
{
    if (!ValidSlot(slot))
        return false;
    NMICDevice& s = g_aSlots[slot];
    std::lock_guard<std::mutex> lock(s.producerLock);
    return s.open && s.streaming.load(std::memory_order_acquire) && s.plugged.load(std::memory_order_acquire) &&
           s.plugGeneration.load(std::memory_order_acquire) == s.openGeneration;
}

int16_t GetVolume(int32_t slot)
{
    return ValidSlot(slot) ? g_aSlots[slot].volume : 0;
}

uint64_t GetDroppedSamples(int32_t slot)
{
    return ValidSlot(slot) ? g_aSlots[slot].dropped.load(std::memory_order_relaxed) : 0;
}

uint64_t GetDroppedBetweenReads(int32_t slot)
{
    return ValidSlot(slot) ? g_aSlots[slot].droppedBetweenReads.load(std::memory_order_relaxed) : 0;
}

void SetHotPlugCheck(HotPlugCheck check)
{
    g_pHotPlugCheck = check;
}

void Reset()
{
    for (int32_t i = 0; i < NMIC_MAX_DEVICES; ++i)
        Detach(i);
    g_bInitialised = false;
    g_pHotPlugCheck = nullptr;
}

} // namespace NMICHost
