#include "Platform/Host/HostMicrophones.h"

#include "Platform/Host/WavReader.h"
#include "Platform/NMIC/NMICHost.h"
#include "Platform/OS/OSArena.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace HostMicrophones
{

namespace
{

constexpr uint32_t kSamplesPerMs = NMIC_SAMPLE_RATE / 1000;
constexpr uint32_t kChunk = 1024;

class VirtualMicrophone final : public NMICHost::Device
{
  public:
    VirtualMicrophone(int32_t slot, const VirtualMicrophoneSpec& spec, std::vector<int16_t> wav)
        : m_iSlot(slot), m_oSpec(spec), m_oWav(std::move(wav))
    {
        m_sName = spec.name;
        if (m_sName.empty()) {
            static const char* const kinds[] = {"silence", "tone", "WAV"};
            m_sName = "Virtual microphone " + std::to_string(slot + 1) + " (" +
                      kinds[static_cast<int>(spec.source)] + ")";
        }
    }

    const char* Name() const override { return m_sName.c_str(); }
    const VirtualMicrophoneSpec& Spec() const { return m_oSpec; }

    // Where a file stands says what of it the game heard. Capture stops when a screen stops listening; the report
    // gives the samples the slot's ring lost between the game's reads since it was opened (a game that reads less
    // often than the ring holds loses the oldest, as it would with any microphone). The kit empties the ring as a
    // song starts, so the file from its last emptying before the song on is what it scores.
    void Stop() override
    {
        if (m_oSpec.source == SourceKind::WavFile)
            std::printf("microphones: slot %d stopped %.3f s into its file, %llu samples lost between reads\n",
                        static_cast<int>(m_iSlot) + 1, Seconds(),
                        static_cast<unsigned long long>(NMICHost::GetDroppedBetweenReads(m_iSlot)));
    }
    // Where the ring's emptying left the file: the library keeps the place of the last push with the ring, so no push
    // between the emptying and this report moves it.
    void Flushed(uint64_t sourceEnd) override
    {
        if (m_oSpec.source == SourceKind::WavFile)
            std::printf("microphones: slot %d emptied %.6f s into its file\n", static_cast<int>(m_iSlot) + 1,
                        sourceEnd == kNoPush ? Seconds() : double(sourceEnd) / NMIC_SAMPLE_RATE);
    }
    // Where in what the game heard since the last emptying the file jumps on: with the emptyings and the song's
    // times the game reports, this says which of the file's samples the game heard at which time.
    void Lost(uint64_t heard, uint64_t count) override
    {
        if (m_oSpec.source == SourceKind::WavFile)
            std::printf("microphones: slot %d lost %llu samples after %llu heard since it was emptied\n",
                        static_cast<int>(m_iSlot) + 1, static_cast<unsigned long long>(count),
                        static_cast<unsigned long long>(heard));
    }

    // The volume scales what the ring stores: with where in what the game heard it takes effect, this says how loud
    // the game heard each of the file's samples.
    void VolumeSet(int16_t volume, uint64_t from) override
    {
        if (m_oSpec.source == SourceKind::WavFile)
            std::printf("microphones: slot %d volume %d of %d to %d from %llu heard since it was emptied\n",
                        static_cast<int>(m_iSlot) + 1, int(volume), int(MinVolume()), int(MaxVolume()),
                        static_cast<unsigned long long>(from));
    }

    // Capture side: count samples of the microphone's clock pass. The script's events fall between samples.
    void Produce(uint64_t count)
    {
        int16_t buffer[kChunk];
        while (count > 0) {
            ApplyDueEvents();
            uint64_t step = count < kChunk ? count : kChunk;
            if (m_iNextEvent < m_oSpec.script.size()) {
                const uint64_t boundary = uint64_t(m_oSpec.script[m_iNextEvent].atMs) * kSamplesPerMs - m_iClock;
                if (boundary < step)
                    step = boundary;
            }
            if (NMICHost::IsStreaming(m_iSlot)) {
                const uint64_t position = Generate(buffer, static_cast<uint32_t>(step));
                NMICHost::Push(m_iSlot, buffer, static_cast<uint32_t>(step), position);
                m_iPosition.store(position, std::memory_order_relaxed);
            }
            m_iClock += step;
            count -= step;
        }
        ApplyDueEvents();
    }

    // Real-time pacing: the samples due by the host clock since the microphone was attached.
    uint64_t DueSamples(std::chrono::steady_clock::time_point now) const
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m_oStart).count();
        const uint64_t due = uint64_t(elapsed) * NMIC_SAMPLE_RATE / 1000000u;
        return due > m_iClock ? due - m_iClock : 0;
    }

    // Per-frame pacing: the samples of the next frame.
    uint32_t NextFrameSamples()
    {
        return m_iFrame < m_oSpec.frameSamples.size() ? m_oSpec.frameSamples[m_iFrame++] : m_oSpec.samplesPerFrame;
    }

  private:
    double Seconds() const { return double(m_iPosition.load(std::memory_order_relaxed)) / NMIC_SAMPLE_RATE; }

    void ApplyDueEvents()
    {
        while (m_iNextEvent < m_oSpec.script.size() &&
               uint64_t(m_oSpec.script[m_iNextEvent].atMs) * kSamplesPerMs <= m_iClock) {
            NMICHost::SetPlugged(m_iSlot, m_oSpec.script[m_iNextEvent].plugged);
            ++m_iNextEvent;
        }
    }

    // The source's next n samples; returns the place after them.
    uint64_t Generate(int16_t* out, uint32_t n)
    {
        uint64_t position = m_iPosition.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < n; ++i, ++position) {
            switch (m_oSpec.source) {
            case SourceKind::Silence:
                out[i] = 0;
                break;
            case SourceKind::Tone: {
                const double phase = 2.0 * M_PI * m_oSpec.toneHz * double(position) / double(NMIC_SAMPLE_RATE);
                out[i] = static_cast<int16_t>(std::lround(32767.0 * m_oSpec.toneAmplitude * std::sin(phase)));
                break;
            }
            case SourceKind::WavFile:
                if (m_oWav.empty()) {
                    out[i] = 0;
                } else if (m_oSpec.loop) {
                    out[i] = m_oWav[position % m_oWav.size()];
                } else {
                    out[i] = position < m_oWav.size() ? m_oWav[position] : 0;
                }
                break;
            }
        }
        return position;
    }

    int32_t m_iSlot;
    VirtualMicrophoneSpec m_oSpec;
    std::vector<int16_t> m_oWav;
    std::string m_sName;
    uint64_t m_iClock = 0;    // samples of the microphone's clock
    std::atomic<uint64_t> m_iPosition{0}; // samples of the source heard so far; read on the main thread
    size_t m_iNextEvent = 0;
    size_t m_iFrame = 0; // per-frame pacing: the frames delivered so far
    std::chrono::steady_clock::time_point m_oStart = std::chrono::steady_clock::now();
};

class SdlCaptureDevice final : public NMICHost::Device
{
  public:
    SdlCaptureDevice(int32_t slot, std::string name) : m_iSlot(slot), m_sName(std::move(name)) {}
    ~SdlCaptureDevice() override { Close(); }

    const char* Name() const override { return m_sName.c_str(); }

    bool Open() override
    {
        Close();
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(NMIC_SAMPLE_RATE);
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &SdlCaptureDevice::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts whatever the device delivers into 48000 Hz 16-bit mono.
        m_iDevice = SDL_OpenAudioDevice(m_sName.c_str(), 1, &want, &have, 0);
        return m_iDevice != 0;
    }
    void Close() override
    {
        if (m_iDevice != 0) {
            SDL_CloseAudioDevice(m_iDevice);
            m_iDevice = 0;
        }
    }
    void Start() override
    {
        if (m_iDevice != 0)
            SDL_PauseAudioDevice(m_iDevice, 0);
    }
    void Stop() override
    {
        if (m_iDevice != 0)
            SDL_PauseAudioDevice(m_iDevice, 1);
    }

    const std::string& GetName() const { return m_sName; }

  private:
    // SDL's audio thread.
    static void Callback(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<SdlCaptureDevice*>(user);
        if (length > 0)
            NMICHost::Push(self->m_iSlot, reinterpret_cast<const int16_t*>(stream), static_cast<uint32_t>(length) / 2);
    }

    int32_t m_iSlot;
    std::string m_sName;
    SDL_AudioDeviceID m_iDevice = 0;
};

// The capture thread's state; the mutex also guards the virtual microphones against the main thread.
std::mutex g_oMutex;
std::condition_variable g_oWake;
std::thread g_oThread;
bool g_bStopThread = false;
std::unique_ptr<VirtualMicrophone> g_apVirtual[NMIC_MAX_DEVICES];

std::unique_ptr<SdlCaptureDevice> g_apSdl[NMIC_MAX_DEVICES];
bool g_bSdlStarted = false;
std::atomic<bool> g_bSdlChanged{false};
DeviceLister g_pLister = nullptr;

void CaptureThread()
{
    std::unique_lock<std::mutex> lock(g_oMutex);
    while (!g_bStopThread) {
        g_oWake.wait_for(lock, std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        for (auto& mic : g_apVirtual)
            if (mic != nullptr && mic->Spec().pacing == Pacing::RealTime)
                mic->Produce(mic->DueSamples(now));
    }
}

void StopCaptureThread()
{
    {
        std::lock_guard<std::mutex> lock(g_oMutex);
        g_bStopThread = true;
    }
    g_oWake.notify_all();
    if (g_oThread.joinable())
        g_oThread.join();
    g_bStopThread = false;
}

// Empties the slot of whatever host device holds it. Takes the capture lock itself.
void ReleaseSlot(int32_t slot)
{
    std::lock_guard<std::mutex> lock(g_oMutex);
    NMICHost::Detach(slot);
    g_apVirtual[slot].reset();
    g_apSdl[slot].reset();
    g_bSdlChanged = true; // a capture device may be waiting for a slot
}

std::vector<std::string> ListSdlCaptureDevices()
{
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name != nullptr)
            names.emplace_back(name);
    }
    return names;
}

int SdlEventWatch(void*, SDL_Event* event)
{
    if ((event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED) && event->adevice.iscapture)
        g_bSdlChanged = true;
    return 1;
}

// Matches the slots' SDL devices with the devices SDL lists now: gone ones leave their slots, new ones take the
// first free slots.
void RefreshSdlDevices()
{
    if (!g_bSdlStarted || !g_bSdlChanged.exchange(false))
        return;
    std::vector<std::string> names = g_pLister != nullptr ? g_pLister() : ListSdlCaptureDevices();
    for (int32_t slot = 0; slot < NMIC_MAX_DEVICES; ++slot) {
        if (g_apSdl[slot] == nullptr)
            continue;
        bool present = false;
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (*it == g_apSdl[slot]->GetName()) {
                names.erase(it); // a device of that name is accounted for
                present = true;
                break;
            }
        }
        if (!present) {
            std::lock_guard<std::mutex> lock(g_oMutex);
            NMICHost::Detach(slot);
            g_apSdl[slot].reset();
        }
    }
    for (const std::string& name : names) {
        int32_t slot = 0;
        while (slot < NMIC_MAX_DEVICES && NMICHost::GetDevice(slot) != nullptr)
            ++slot;
        if (slot == NMIC_MAX_DEVICES)
            break; // no room now; a freed slot marks the list changed
        std::lock_guard<std::mutex> lock(g_oMutex);
        g_apSdl[slot] = std::make_unique<SdlCaptureDevice>(slot, name);
        NMICHost::Attach(slot, g_apSdl[slot].get(), true);
    }
}

} // namespace

bool AttachVirtualMicrophone(int32_t slot, const VirtualMicrophoneSpec& spec, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error != nullptr)
            *error = message;
        return false;
    };
    if (slot < 0 || slot >= NMIC_MAX_DEVICES)
        return fail("microphone slot " + std::to_string(slot) + " is not 0 to 3");
    if (spec.pacing == Pacing::PerFrame && spec.samplesPerFrame == 0)
        return fail("a microphone paced per frame needs samples per frame");
    // The recording is the device's, not the game's: held in the engine's heap, four takes of a long song (tens of
    // megabytes) would leave the game too little of it.
    const OSHostMemoryScope hostMemory;
    std::vector<int16_t> wav;
    if (spec.source == SourceKind::WavFile) {
        HostAudio::WavAudio audio;
        std::string reason;
        if (!HostAudio::ReadWavFile(spec.wavPath, audio, reason))
            return fail(reason);
        wav = std::move(audio.samples);
    }
    ReleaseSlot(slot);
    bool needThread = false;
    {
        std::lock_guard<std::mutex> lock(g_oMutex);
        g_apVirtual[slot] = std::make_unique<VirtualMicrophone>(slot, spec, std::move(wav));
        NMICHost::Attach(slot, g_apVirtual[slot].get(), spec.pluggedAtStart);
        needThread = spec.pacing == Pacing::RealTime && !g_oThread.joinable();
    }
    if (needThread)
        g_oThread = std::thread(&CaptureThread);
    return true;
}

void DetachMicrophone(int32_t slot)
{
    if (slot >= 0 && slot < NMIC_MAX_DEVICES)
        ReleaseSlot(slot);
}

void AdvanceFrame()
{
    std::lock_guard<std::mutex> lock(g_oMutex);
    for (auto& mic : g_apVirtual)
        if (mic != nullptr && mic->Spec().pacing == Pacing::PerFrame)
            mic->Produce(mic->NextFrameSamples());
}

void SetPlugged(int32_t slot, bool plugged)
{
    NMICHost::SetPlugged(slot, plugged);
}

bool EnableSdlCapture(std::string* error)
{
    if (g_bSdlStarted)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        if (error != nullptr)
            *error = std::string("SDL audio could not start: ") + SDL_GetError();
        return false;
    }
    SDL_AddEventWatch(&SdlEventWatch, nullptr);
    g_bSdlStarted = true;
    g_bSdlChanged = true;
    NMICHost::SetHotPlugCheck(&RefreshSdlDevices);
    RefreshSdlDevices();
    return true;
}

std::vector<std::string> GetSdlCaptureSlots()
{
    std::vector<std::string> slots(NMIC_MAX_DEVICES);
    for (int32_t i = 0; i < NMIC_MAX_DEVICES; ++i)
        if (g_apSdl[i] != nullptr)
            slots[i] = g_apSdl[i]->GetName();
    return slots;
}

void SetSdlDeviceListerForTesting(DeviceLister lister)
{
    g_pLister = lister;
}

void MarkSdlDevicesChanged()
{
    g_bSdlChanged = true;
}

void Shutdown()
{
    StopCaptureThread();
    for (int32_t slot = 0; slot < NMIC_MAX_DEVICES; ++slot)
        ReleaseSlot(slot);
    NMICHost::Reset();
    if (g_bSdlStarted) {
        SDL_DelEventWatch(&SdlEventWatch, nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
        g_bSdlStarted = false;
    }
    g_bSdlChanged = false;
}

} // namespace HostMicrophones
