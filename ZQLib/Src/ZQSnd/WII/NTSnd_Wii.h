// The Wii sound platform: brings up the console's audio libraries, creates and registers the sample ("MCS") and
// Vorbis ("OGG") modules, runs the "AudioFrame" and "AudioStream" threads that the mixer's frame callback wakes,
// maps the console's sound mode onto the mixer, converts linear levels to the mixer's decibels, and streams the
// mixer's Wii Remote output to the remotes' speakers from a periodic alarm.
//
// Its frame lock (GetMutex) is held by the "AudioFrame" thread for all of its frame work: whoever locks it runs
// only while that thread waits for the next frame. It comes before any module's voice mutex in the lock order.
#pragma once

#include "Platform/AX/AX.h"
#include "Platform/OS/OSAlarm.h"
#include "Platform/OS/OSThread.h"
#include "Platform/WENC/WENC.h"
#include "ZQSnd/ZQSndPlatform.h"
#include "ZQThread/ZQThread.h"

#include <atomic>
#include <cstdint>

// Interrupts disabled for the guard's lifetime. The speaker controls are shared by the main thread (controller
// callbacks), the modules and the speaker alarm, and the modules' voices by the audio threads; like the console,
// they are changed with interrupts disabled.
class tNTSnd_InterruptsOff
{
  public:
    tNTSnd_InterruptsOff() : m_bEnabled(OSDisableInterrupts()) {}
    ~tNTSnd_InterruptsOff() { OSRestoreInterrupts(m_bEnabled); }
    tNTSnd_InterruptsOff(const tNTSnd_InterruptsOff&) = delete;
    tNTSnd_InterruptsOff& operator=(const tNTSnd_InterruptsOff&) = delete;

  private:
    bool m_bEnabled;
};

class tZQSnd_ModHandle;
class tNTSnd_MCS;
class tNTSnd_Vorbis;

class tNTSnd_Wii : public tZQSnd_Platform
{
  public:
    enum tNTSnd_RemoteSpeakers : uint32_t
    {
        tNTSnd_RemoteSpeaker_1 = 0,
        tNTSnd_RemoteSpeaker_2 = 1,
        tNTSnd_RemoteSpeaker_3 = 2,
        tNTSnd_RemoteSpeaker_4 = 3,
        tNTSnd_RemoteSpeakers_NUM = 4,
        tNTSnd_RemoteSpeaker_NONE = 5,
    };

    struct tWiiRemoteSpeakerControl
    {
        bool m_bFirstProcess;        // the next packet is the first of a stream
        bool m_bSpeakerActive;       // the remote's speaker is to be fed
        WENCInfo m_EncodingInfo;     // encoder state carried from packet to packet
        tZQSnd_ModHandle* m_pHandle; // not set by anything
    };

    // The 71424-byte blocks of the voice and mixer libraries.
    static constexpr uint32_t AUDIO_LIBRARY_MEMORY = 71424;
    static constexpr uint32_t VOICES = 96;
    static constexpr uint32_t THREAD_STACK = 102400;
    // The remote speakers' period: 40 samples at 6000 Hz.
    static constexpr int64_t REMOTE_SPEAKER_PERIOD_NS = 6666667;
    static constexpr int32_t REMOTE_SPEAKER_SAMPLES = 40;
    static constexpr int32_t DECIBELS_OF_SILENCE = -906;

    explicit tNTSnd_Wii(tZQSndI* manager);
    // Stops the remote speaker alarm (it lives in this object). The frame callback and the controller callbacks
    // stay registered: they work on the class's static state.
    ~tNTSnd_Wii() override;

    void CloseDown() override;
    tZQSysSoundMode SetSoundMode(tZQSysSoundMode mode) override;
    void InitialisePreallocatedMemory(uint32_t count, uint32_t size) override;
    void SetGlobalVariable(char* name, float value) override;
    void ReleaseExtendedData(void* data) override;

    // A linear level (0.0 to 1.0) in the mixer's tenths of a decibel, through the 128-entry table: -906 for 0.0 and
    // below, 0 for 1.0 and above.
    static int32_t ConvertToDecibels(float level);
    // The "AudioFrame" thread's frame lock: the mutex of the event "WiiAudioEvent".
    static tZQMutex& GetMutex();
    // Feed the remote's speaker (a voice for it starts), or stop feeding it (the voice ends).
    static void ActivateWiiRemoteSpeaker(tNTSnd_RemoteSpeakers remote);
    static void DectivateWiiRemoteSpeaker(tNTSnd_RemoteSpeakers remote);
    // The drop callback of the Vorbis module's voices.
    static void AXDropVoiceCallback(void* voice);
    // The speaker of the remote is on (result 0): the next packet starts a stream. The HOME button menu also calls
    // it for every connected remote when the game resumes.
    static void RemoteSpeakerOnCallback(int32_t controller, int32_t result);

    int32_t GetDecibelsEntry(uint32_t index) const { return index < 128 ? m_iDecibelsLookupTable[index] : 0; }
    static const tWiiRemoteSpeakerControl& GetSpeakerControl(uint32_t remote) { return m_SpeakerControls[remote & 3]; }

  private:
    void Initialise();
    static void AudioFrameCallback();
    static void AudioUpdateThread(void* data);
    static void StreamUpdateThread(void* data);
    static void ProcessAudioFrame();
    static void ProcessStreams();
    static void SetRemoteConnected(int32_t controller, int32_t reason);
    static void RemoteSpeakerOffCallback(int32_t controller, int32_t result);
    static void UpdateRemoteSpeakers(OSAlarm* alarm, OSContext* context);

    tZQThread* m_pFrameProcessThread;
    tZQThread* m_pStreamProcessThread;
    void* m_AXMemory;
    void* m_MIXMemory;
    bool m_bInitialised;
    int32_t m_iDecibelsLookupTable[128];
    OSAlarm m_RemoteSpeakerAlarm;

    static tNTSnd_MCS* m_pMCSModule;
    static tNTSnd_Vorbis* m_pOGGModule;
    static std::atomic<bool> m_bExit;
    static std::atomic<bool> m_bUpdateThreadClosed;
    static std::atomic<bool> m_bStreamThreadClosed;
    static tZQEvent s_FrameEvent;
    static tZQEvent s_StreamEvent;
    static tWiiRemoteSpeakerControl m_SpeakerControls[tNTSnd_RemoteSpeakers_NUM];
};
