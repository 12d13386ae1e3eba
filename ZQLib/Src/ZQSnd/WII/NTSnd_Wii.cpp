/*
 * Drives Wii sound output from two wake-up sources: the mixer's frame callback and a periodic
 * alarm. On each callback AudioFrameCallback services the audio libraries and signals two events;
 * the threads waiting on them pass the work to the MCS and Vorbis modules, frame processing on one
 * and stream polling on the other. The alarm separately pulls mixed samples for the remotes,
 * encodes them and sends them. Threads and callbacks are static functions, so the modules, exit
 * flags, events and speaker controls they share are static too. CloseDown must find the frame
 * callback still running, since a waiting thread sees the exit flag only after another signal.
 */
#include "ZQSnd/WII/NTSnd_Wii.h"

#include "Platform/AI/AI.h"
#include "Platform/AXART/AXART.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSThread.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/WII/NTSnd_MCS.h"
#include "ZQSnd/WII/NTSnd_Vorbis.h"
#include "ZQSnd/ZQSndI.h"
#include "ZQSys/ZQSys.h"

#include <cmath>
#include <cstring>

// Null until the constructor hands the modules over and again after CloseDown, so the thread
// functions test both pointers before use.
tNTSnd_MCS* tNTSnd_Wii::m_pMCSModule = nullptr;
tNTSnd_Vorbis* tNTSnd_Wii::m_pOGGModule = nullptr;
std::atomic<bool> tNTSnd_Wii::m_bExit{false};
std::atomic<bool> tNTSnd_Wii::m_bUpdateThreadClosed{false};
std::atomic<bool> tNTSnd_Wii::m_bStreamThreadClosed{false};
tZQEvent tNTSnd_Wii::s_FrameEvent("WiiAudioEvent");
tZQEvent tNTSnd_Wii::s_StreamEvent("WiiAudioStreamEvent");
tNTSnd_Wii::tWiiRemoteSpeakerControl tNTSnd_Wii::m_SpeakerControls[tNTSnd_Wii::tNTSnd_RemoteSpeakers_NUM] = {};

namespace
{
// Entry i of the decibel table: 160 * ln(i / 127) in single precision, truncated toward zero; entry 0 is silence.
int32_t DecibelsEntry(int32_t index)
{
    if (index <= 0)
        return tNTSnd_Wii::DECIBELS_OF_SILENCE;
    // Entry 64: 64 / 127 is about 0.504, its logarithm about -0.685, times 160 gives -109.6,
    // stored as -109. Entry 1 gives -775, so the step down to silence at entry 0 is a jump.
    const float ratio = static_cast<float>(index) / 127.0f;
    return static_cast<int32_t>(160.0f * std::log(ratio));
}

} // namespace

// Creates the platform on the first call and returns the same one afterwards. A host factory, when
// set, takes precedence over the Wii platform.
tZQSnd_Platform* tZQSnd_Platform::GetPlatform(tZQSndI* manager)
{
    if (!m_pPlatform)
        m_pPlatform = m_pHostFactory ? m_pHostFactory(manager) : ZQNEW(tZODov::NORMAL) tNTSnd_Wii(manager);
    return m_pPlatform;
}

tNTSnd_Wii::tNTSnd_Wii(tZQSndI* manager)
    : m_pFrameProcessThread(nullptr), m_pStreamProcessThread(nullptr), m_AXMemory(nullptr), m_MIXMemory(nullptr),
      m_bInitialised(false), m_iDecibelsLookupTable{}, m_RemoteSpeakerAlarm{}
{
    // The flags are static and keep their values from an earlier CloseDown. They are cleared
    // before the threads exist, because a thread that starts with m_bExit set would skip its loop.
    m_bExit = false;
    m_bUpdateThreadClosed = false;
    m_bStreamThreadClosed = false;

    m_pFrameProcessThread = tZQThread::Create(AudioUpdateThread, nullptr, THREAD_STACK, "AudioFrame");
    if (m_pFrameProcessThread)
        m_pFrameProcessThread->SetPriority(tZQThread::PRIORITY_HIGHEST);
    m_pStreamProcessThread = tZQThread::Create(StreamUpdateThread, nullptr, THREAD_STACK, "AudioStream");
    if (m_pStreamProcessThread)
        m_pStreamProcessThread->SetPriority(tZQThread::PRIORITY_HIGH);

    if (m_pFrameProcessThread)
        MSSys_ProtectStack(m_pFrameProcessThread->GetOSThread(), 2, "Audio Frame");
    if (m_pStreamProcessThread)
        MSSys_ProtectStack(m_pStreamProcessThread->GetOSThread(), 3, "Audio Stream");

    // A thread that could not be made never says it has closed; CloseDown must not wait for it.
    if (!m_pFrameProcessThread)
    {
        m_bUpdateThreadClosed = true;
        ZQASSERT(false, "SOUND ERROR: Failed to create Update Thread!");
    }
    else
        ZQDebug_Printf("AUDIO: Created Frame Processing Thread OK!\n");
    if (!m_pStreamProcessThread)
        m_bStreamThreadClosed = true;
    else
        ZQDebug_Printf("AUDIO: Created Stream Loading Thread OK!\n");
    ZQDebug_Printf("AUDIO: Initialising Audio System...\n");

    // From here on frame signals arrive and the threads run, but with null modules their passes do
    // nothing.
    Initialise();

    for (int32_t i = 0; i < 128; ++i)
        m_iDecibelsLookupTable[i] = DecibelsEntry(i);

    for (int32_t controller = 0; controller < 4; ++controller)
        KPADSetConnectCallback(controller, SetRemoteConnected);

    // The audio threads already run (the frame callback Initialise registered wakes them): the modules are handed
    // to them under the events' mutexes, which each thread holds whenever it is not waiting.
    // The stream thread may take the frame mutex inside its own, so the stream mutex is taken first.
    tNTSnd_MCS* mcs = ZQNEW(tZODov::NORMAL) tNTSnd_MCS(this);
    tNTSnd_Vorbis* ogg = ZQNEW(tZODov::NORMAL) tNTSnd_Vorbis(this);
    s_StreamEvent.GetMutex().Lock();
    s_FrameEvent.GetMutex().Lock();
    m_pMCSModule = mcs;
    m_pOGGModule = ogg;
    s_FrameEvent.GetMutex().Unlock();
    s_StreamEvent.GetMutex().Unlock();
    // Registration follows the hand-over and is done with both mutexes released.
    if (manager && m_pMCSModule)
        manager->RegisterModule(m_pMCSModule);
    if (manager && m_pOGGModule)
        manager->RegisterModule(m_pOGGModule);

    // Started last; from here UpdateRemoteSpeakers runs alongside the rest.
    OSCreateAlarm(&m_RemoteSpeakerAlarm);
    OSSetPeriodicAlarm(&m_RemoteSpeakerAlarm, OSGetTime(), OSNanosecondsToTicks(REMOTE_SPEAKER_PERIOD_NS),
                       UpdateRemoteSpeakers);
    m_bInitialised = true;
}

tNTSnd_Wii::~tNTSnd_Wii()
{
    OSCancelAlarm(&m_RemoteSpeakerAlarm);
    tZODov::Release(m_AXMemory);
    tZODov::Release(m_MIXMemory);
}

// Brings the libraries up in order of dependence: audio interface, voices, then the mixer that
// works on those voices. The frame callback is registered last because it calls into the mixer at
// once.
void tNTSnd_Wii::Initialise()
{
    AIInit(nullptr);
    m_AXMemory = ZQCLAIM(AUDIO_LIBRARY_MEMORY, tZODov::NORMAL | 0x20 | 0x500);
    ZQASSERT(m_AXMemory, "SOUND ERROR: Failed to claim memory for AX!");
    m_MIXMemory = ZQCLAIM(AUDIO_LIBRARY_MEMORY, tZODov::NORMAL | 0x20);
    ZQASSERT(m_MIXMemory, "SOUND ERROR: Failed to claim memory for Mixer!");
    AXInitSpecifyMem(VOICES, m_AXMemory);
    MIXInitSpecifyMem(m_MIXMemory);
    AXSetCompressorTable(nullptr, 0);
    AXRegisterCallback(AudioFrameCallback);
}

void tNTSnd_Wii::CloseDown()
{
    m_bExit = true;
    // Each thread ends after its next frame signal.
    while (!m_bUpdateThreadClosed || !m_bStreamThreadClosed)
        tZQThread::Sleep(10);
    if (m_pStreamProcessThread)
        m_pStreamProcessThread->Release();
    m_pStreamProcessThread = nullptr;
    if (m_pFrameProcessThread)
        m_pFrameProcessThread->Release();
    m_pFrameProcessThread = nullptr;
    // The modules may go only now: both threads have reported their end, so neither can still be
    // inside a module call.
    delete m_pMCSModule;
    m_pMCSModule = nullptr;
    delete m_pOGGModule;
    m_pOGGModule = nullptr;
}

// Mono keeps the voice library in stereo and lets the mixer do the folding. The two Dolby modes
// share the mixer's surround setting and differ only in the voice library's mode. An unknown mode
// changes nothing, and the argument is returned in each case.
tZQSysSoundMode tNTSnd_Wii::SetSoundMode(tZQSysSoundMode mode)
{
    switch (mode)
    {
    case ZQSYS_MONO:
        AXSetMode(AX_MODE_STEREO);
        MIXSetSoundMode(MIX_SOUND_MODE_MONO);
        break;
    case ZQSYS_STEREO:
        AXSetMode(AX_MODE_STEREO);
        MIXSetSoundMode(MIX_SOUND_MODE_STEREO);
        break;
    case ZQSYS_DOLBYSURROUND:
        AXSetMode(AX_MODE_SURROUND);
        MIXSetSoundMode(MIX_SOUND_MODE_SURROUND);
        break;
    case ZQSYS_DOLBYPROLOGICII:
        AXSetMode(AX_MODE_DPL2);
        MIXSetSoundMode(MIX_SOUND_MODE_SURROUND);
        break;
    default:
        break;
    }
    return mode;
}

// Only the Vorbis module takes preallocated memory; without that module the request is dropped.
void tNTSnd_Wii::InitialisePreallocatedMemory(uint32_t count, uint32_t size)
{
    if (m_pOGGModule)
        m_pOGGModule->Preallocate(count, size);
}

void tNTSnd_Wii::SetGlobalVariable(char*, float) {}

void tNTSnd_Wii::ReleaseExtendedData(void*) {}

int32_t tNTSnd_Wii::ConvertToDecibels(float level)
{
    const float x = level * 127.0f;
    if (!(x >= 0.0f)) // below 0, or not a number
        return DECIBELS_OF_SILENCE;
    if (x > 127.0f)
        return 0;
    // The tests above leave 0 to 127, so the index stays inside the table. The fraction is cut
    // off: level 0.5 gives 63.5, index 63 and the result -112.
    const int32_t index = static_cast<int32_t>(x);
    const tNTSnd_Wii* wii = dynamic_cast<const tNTSnd_Wii*>(m_pPlatform);
    // While GetPlatform is still constructing this object, or when a host platform is in use, the
    // cast yields null and the entry is computed directly, with the same result.
    return wii ? wii->m_iDecibelsLookupTable[index] : DecibelsEntry(index);
}

tZQMutex& tNTSnd_Wii::GetMutex()
{
    return s_FrameEvent.GetMutex();
}

void tNTSnd_Wii::ActivateWiiRemoteSpeaker(tNTSnd_RemoteSpeakers remote)
{
    // tNTSnd_RemoteSpeaker_NONE is 5 and is turned away here too, so callers may pass it.
    if (remote >= tNTSnd_RemoteSpeakers_NUM)
        return;
    tNTSnd_InterruptsOff off;
    m_SpeakerControls[remote].m_bSpeakerActive = true;
}

void tNTSnd_Wii::DectivateWiiRemoteSpeaker(tNTSnd_RemoteSpeakers remote)
{
    if (remote >= tNTSnd_RemoteSpeakers_NUM)
        return;
    tNTSnd_InterruptsOff off;
    m_SpeakerControls[remote].m_bSpeakerActive = false;
}

void tNTSnd_Wii::AXDropVoiceCallback(void* voice)
{
    // The Vorbis module whose handles exist, also when a host platform made it instead of this one.
    tNTSnd_Vorbis* module = m_pOGGModule ? m_pOGGModule : tNTSnd_Vorbis::GetModule();
    if (!module || !module->DropVoice(static_cast<AXVPB*>(voice)))
        ZQASSERT(false, "SOUND WARNING: AX dropped a voice and was not handled by NTSnd!");
}

// Keeps to library upkeep and signalling; the modules' longer work is left to the threads.
void tNTSnd_Wii::AudioFrameCallback()
{
    AXARTServiceSounds();
    MIXUpdateSettings();
    s_StreamEvent.Signal();
    s_FrameEvent.Signal();
}

void tNTSnd_Wii::AudioUpdateThread(void*)
{
    m_bUpdateThreadClosed = false;
    while (!m_bExit)
    {
        s_FrameEvent.WaitOnSignal();
        // Reset before the work, so that a signal raised during it is kept for the next pass
        // instead of being wiped.
        s_FrameEvent.Reset();
        ProcessAudioFrame();
    }
    // The last wait returned with the mutex held. It is released before the closed flag is set,
    // since CloseDown may release the thread as soon as it sees that flag.
    s_FrameEvent.GetMutex().Unlock();
    m_bUpdateThreadClosed = true;
}

void tNTSnd_Wii::StreamUpdateThread(void*)
{
    m_bStreamThreadClosed = false;
    while (!m_bExit)
    {
        s_StreamEvent.WaitOnSignal();
        s_StreamEvent.Reset();
        // Runs with the stream event's mutex held, as the wait leaves it locked. An exit request
        // is noticed only after this pass.
        ProcessStreams();
    }
    s_StreamEvent.GetMutex().Unlock();
    m_bStreamThreadClosed = true;
}

void tNTSnd_Wii::ProcessAudioFrame()
{
    if (m_pMCSModule)
        m_pMCSModule->ProcessAudioFrame();
    if (m_pOGGModule)
        m_pOGGModule->ProcessAudioFrame();
}

void tNTSnd_Wii::ProcessStreams()
{
    if (m_pMCSModule)
        m_pMCSModule->PollStreams();
    if (m_pOGGModule)
        m_pOGGModule->PollStreams();
}

// Reason 0 means the remote has connected. The speaker command finishes later and reports to the
// callback given here.
void tNTSnd_Wii::SetRemoteConnected(int32_t controller, int32_t reason)
{
    if (reason == 0)
        WPADControlSpeaker(controller, WPAD_SPEAKER_ON, RemoteSpeakerOnCallback);
    else
        WPADControlSpeaker(controller, WPAD_SPEAKER_OFF, RemoteSpeakerOffCallback);
}

void tNTSnd_Wii::RemoteSpeakerOnCallback(int32_t controller, int32_t result)
{
    if (result != 0 || controller < 0 || controller >= static_cast<int32_t>(tNTSnd_RemoteSpeakers_NUM))
        return;
    {
        tNTSnd_InterruptsOff off;
        // A fresh stream needs both the first-packet flag and a cleared encoder state. They are
        // set before the play command, and the inner block restores interrupts before that call.
        // Whether the speaker is fed remains up to ActivateWiiRemoteSpeaker.
        m_SpeakerControls[controller].m_bFirstProcess = true;
        std::memset(&m_SpeakerControls[controller].m_EncodingInfo, 0, sizeof(WENCInfo));
    }
    WPADControlSpeaker(controller, WPAD_SPEAKER_PLAY, nullptr);
}

void tNTSnd_Wii::RemoteSpeakerOffCallback(int32_t controller, int32_t result)
{
    if (result != 0 || controller < 0 || controller >= static_cast<int32_t>(tNTSnd_RemoteSpeakers_NUM))
        return;
    tNTSnd_InterruptsOff off;
    // After this a new ActivateWiiRemoteSpeaker is needed; switching the speaker on again does not
    // resume feeding.
    m_SpeakerControls[controller].m_bSpeakerActive = false;
}

void tNTSnd_Wii::UpdateRemoteSpeakers(OSAlarm*, OSContext*)
{
    bool anyData = false;
    for (int32_t remote = 0; remote < static_cast<int32_t>(tNTSnd_RemoteSpeakers_NUM); ++remote)
    {
        int16_t samples[REMOTE_SPEAKER_SAMPLES];
        if (AXRmtGetSamples(remote, samples, REMOTE_SPEAKER_SAMPLES) != REMOTE_SPEAKER_SAMPLES)
            continue;
        // Set before the active test, so samples for a remote that is not being fed are consumed
        // too and cannot be played late.
        anyData = true;
        tWiiRemoteSpeakerControl& control = m_SpeakerControls[remote];
        if (!control.m_bSpeakerActive)
            continue;
        tNTSnd_InterruptsOff off;
        // When the link cannot take a packet, these samples are skipped, while the encoder state
        // and first-packet flag stay as they were for the next packet that is sent.
        if (WPADCanSendStreamData(remote))
        {
            // Two samples share a byte, so 40 samples make a 20-byte packet.
            uint8_t packet[REMOTE_SPEAKER_SAMPLES / 2];
            const uint32_t flag = control.m_bFirstProcess ? WENC_FLAG_FIRST : WENC_FLAG_CONT;
            control.m_bFirstProcess = false;
            WENCGetEncodeData(&control.m_EncodingInfo, flag, samples, REMOTE_SPEAKER_SAMPLES, packet);
            WPADSendStreamData(remote, packet, sizeof packet);
        }
    }
    // Advanced once after the loop, not per remote: the call names no remote, and moving it
    // earlier would make later remotes miss this block.
    if (anyData)
        AXRmtAdvancePtr(REMOTE_SPEAKER_SAMPLES);
}
