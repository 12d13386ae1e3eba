// The movie's sound output: the kit's 16-bit PCM played on up to six voices of priority 31, each looping over a
// ring of 1440 samples with sample-rate conversion to the mixer's 32000 Hz. A sound thread, woken by every audio
// frame, refills what the voices have played, under the sound platform's frame lock. Four outputs at most exist at
// once. Where frames wait for the work of other threads (headless runs), the mixer waits for each refill before it
// mixes on: a sound thread starved of time on a busy machine no longer lets the voices go round the ring again.
#pragma once

#include "Platform/AX/AXHost.h"
#include "Platform/Movie/CriMv.h"
#include "Platform/OS/OSThread.h"

#include <atomic>
#include <cstdint>

class CriSmpMvSoundWii : public CriMvSoundInterface, public CriAllocator
{
  public:
    static constexpr uint32_t MAX_CHANNELS = 6;
    static constexpr uint32_t MAX_OUTPUTS = 4;
    static constexpr uint32_t RING_SAMPLES = 1440;
    static constexpr uint32_t OUTPUT_BUFFER_BYTES = 2943;
    static constexpr uint32_t VOICE_PRIORITY = 31;
    static constexpr int32_t THREAD_PRIORITY = 12;
    static constexpr uint32_t THREAD_STACK = 8192;

    // Prepares the sound outputs (on the first call: the sound system, the sound thread, the frame callback). 1 on
    // success, 0 when the sound thread cannot be created.
    static long Initialize();
    // Ends the sound thread and waits for it (the shut-down, before the heap is locked): no output is refilled after
    // it, so nothing a movie's sound source does (decoding, claiming memory) runs on that thread any more. Gives up
    // after two seconds should the thread not end. Initialize starts it again.
    static void Finalize();
    // An output without voices; null before Initialize or when it cannot be claimed.
    static CriSmpMvSoundWii* Create(CriHeap heap);

    long CreateOutput(CriHeap heap, unsigned long channels, unsigned long samplerate) override;
    void DestroyOutput() override;
    PcmFormat GetPcmFormat() override { return MVEASY_PCM_SINT16; }
    void SetCallbackGetFloat32PcmData(Float32PcmFunc, void*) override {}
    void SetCallbackGetSint16PcmData(Sint16PcmFunc func, void* obj) override;
    void Start() override;
    void Stop() override;
    Status GetStatus() override;
    void Pause(long flag) override;
    void GetTime(unsigned long long& count, unsigned long long& unit) override;
    // Gives the voices back first if the kit left the output registered.
    void Destroy();
    // Kept to 0-1. A volume set before the output exists is the level its voices start at.
    void SetVolume(float v);
    float GetVolume() { return vol.load(); }

    // The sound thread's work for one audio frame.
    void ExecuteAudioFrame();

    CriHeap heap = nullptr;
    AXVPB* axvoice[MAX_CHANNELS] = {};
    uint32_t buf_nsmpl = 0;
    uint32_t rp = 0;
    uint32_t wp = 0;
    uint32_t ndata = 0;
    uint32_t nch = 0;
    uint32_t size_output_buffer = 0;
    short* output_buffer[MAX_CHANNELS] = {};
    int32_t idx_handle_table = -1;
    std::atomic<int32_t> is_available_ax_voice{0};
    OSMutex mutex_sound_hn{};
    Status stat = MVEASY_SOUND_STATUS_STOP;
    uint32_t out_channels = 0;
    uint32_t samplerate = 0;
    Sint16PcmFunc usrfunc = nullptr;
    void* usrobj = nullptr;
    int32_t pause_flag = 0;
    int32_t command_pause = 0;
    int32_t command_resume = 0;
    std::atomic<unsigned long long> total_play_nsmpls{0};
    unsigned long long total_got_nsmpls = 0;
    uint8_t exec_flag = 0;
    std::atomic<int32_t> voice_drop_flag{0};
    std::atomic<float> vol{1.0f}; // set on the main thread, read when the kit makes the output

    // Shared by all outputs.
    static std::atomic<int32_t> g_cri_smpmv_sound_icnt;
    static CriSmpMvSoundWii* g_cri_smpmv_sound_object_table[MAX_OUTPUTS];
    static OSThread g_cri_smpmv_sound_whole_thread;
    static int32_t g_cri_smpmv_sound_whole_thread_flag;
    static std::atomic<int32_t> g_cri_smpmv_sound_whole_thread_actflag;
    static std::atomic<int32_t> g_cri_smpmv_sound_whole_thread_endflag;
    static AXFrameCallback g_cri_smpmv_sound_orgcb;
    // The audio frames that woke the sound thread, and the last of them whose refill it has done.
    static std::atomic<uint64_t> g_cri_smpmv_sound_wakes;
    static std::atomic<uint64_t> g_cri_smpmv_sound_done;

  private:
    ~CriSmpMvSoundWii() override = default;
    CriHeap buffer_heap = nullptr; // where the ring buffers were claimed
    static void SoundAxCallback();
    static void AwaitRefill();
    static void* Process(void* param);
    static void VoiceDropCallback(void* voice);
    void CleanupOutputResources();
};
