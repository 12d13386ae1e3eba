// The singers' processed voices (the kit's monitor mix) played through the loudspeakers while a song is sung.
//
// One voice of the console's voice library loops over a ring of 12800 16-bit samples (400 ms at the library's
// 32000 Hz). Once a frame the kit driver hands the kit's 48000 Hz stereo output to WriteStereoSamples, which turns
// it into 32000 Hz mono through a low-pass filter (a plain two-of-three pick would fold everything between 16 and
// 24 kHz back into the audible band) and appends it to the ring; the voice's play position is kept between 0 and
// 2000 samples (62.5 ms) behind the newest block and, when it strays, put back 1000 samples (31.25 ms) behind it.
// Update clears what has been played, so a voice that is no longer fed plays silence rather than the ring again.
//
// The mixer reads the ring in its frame, on its own thread, with interrupts disabled; every change to the ring and
// the voice's addresses is made under that same lock, so a frame never mixes a half-written block.
//
// One player serves the whole program: the first kit driver makes it (tTivrelBase::GetSoundPlayer).
//
// In the release build Start and Stop only post a request (a four-state word that any thread may write) and the
// voice is set up, cleared behind and torn down inside the voice library's frame callback, so that a song loading on
// the background thread can start it; Update then has nothing left to do.
#pragma once

#include "Platform/AX/AX.h"

#include <atomic>
#include <cstdint>

namespace Tivrel
{

class tTivSoundPlayer
{
  public:
    static constexpr uint32_t BUFFER_SIZE = 12800;       // samples in the ring
    static constexpr uint32_t MAX_CONVERTED = 9600;      // samples one call converts at most
    static constexpr uint32_t MAX_STEREO_FRAMES = 14400; // the stereo frames that make them
    static constexpr long DRIFT_WINDOW = 6400;           // half the ring: farther is taken for a wrap, not a drift
    static constexpr long MAX_AHEAD = 2000;              // the newest block may be this far ahead of the voice
    static constexpr long RESYNC_AHEAD = 1000;           // where the voice is put back when it strays
    static constexpr uint32_t PRIORITY = 16;

    // Allocates the ring (clearing its first 4 x ClearSamples bytes) and the conversion buffer, and chains the
    // player's frame callback in front of the one registered before it.
    explicit tTivSoundPlayer(short ClearSamples);
    ~tTivSoundPlayer();
    tTivSoundPlayer(const tTivSoundPlayer&) = delete;
    tTivSoundPlayer& operator=(const tTivSoundPlayer&) = delete;

    // Acquires and starts the voice over a silent ring (nothing when a voice is held); a warning when none is
    // free, and the song is sung without playback.
    void Start();
    void Stop();
    // Once a frame: clears behind the play position, and lets go of a voice the library has stopped.
    void Update();
    // Appends Frames interleaved stereo frames at 48000 Hz.
    void WriteStereoSamples(const int16_t* pSamples, unsigned long Frames);

#if ZQ_LATER
    // The request word: what Start and Stop ask for and what the frame callback has done of it.
    enum STATE : int32_t
    {
        STATE_STOPPED = 0, // no voice, idle
        STATE_START = 1,   // a voice (or none) awaits its set-up in the next frame
        STATE_PLAYING = 2, // the voice runs
        STATE_STOP = 3,    // the voice is to be torn down in the next frame
        STATE_MAX = 4,
    };
    STATE GetState() const { return static_cast<STATE>(m_State.load()); }
#endif

    bool IsPlaying() const { return m_pVoice != nullptr; }
    uint32_t GetWriteOffset() const { return m_writeOff; }
    uint32_t GetFillOffset() const { return m_fillOff; }
    // The voice's play position in the ring (samples); 0 without a voice.
    uint32_t GetPlayOffset() const;
    const int16_t* GetBuffer() const { return m_pBuffer; }
    // Puts the voice's play position at an index of the ring (tests).
    void SetPlayOffset(uint32_t Offset);

  private:
    // The mixer's lock (the console's interrupts off): the mixer holds it while it mixes and runs the frame
    // callbacks, so the ring and the voice change only between two frames.
    class tMixerLock
    {
      public:
        tMixerLock();
        ~tMixerLock();
        tMixerLock(const tMixerLock&) = delete;
        tMixerLock& operator=(const tMixerLock&) = delete;

      private:
        bool m_bEnabled;
    };

    static void VoiceCallback(void* pVoice);
    static void AudioFrameCallback();
    // Chains the frame callback in front of the one registered before it (the constructor's last step).
    void RegisterFrameCallback();
    void SetVoiceAddress(uint32_t Current);
    void Release();
    // Filters and decimates the left channel into m_pConvert; the samples made.
    uint32_t Convert(const int16_t* pSamples, unsigned long Frames);
    void WriteRing(uint32_t n);
    // A new song's voice does not start from the last song's filter state.
    void ResetFilter();
#if ZQ_LATER
    // The frame callback's share: carries out the posted request, and clears behind the running voice.
    void FrameRequest();
    void ClearBehind();
#endif

    // Written by the frame callback (a voice the library took away) as well as by the caller's thread.
    std::atomic<AXVPB*> m_pVoice;
    int16_t* m_pBuffer;
    int16_t* m_pConvert;
    uint32_t m_writeOff;
    uint32_t m_fillOff;
    // The resampler: the input samples seen (as a count) and the next output's position in half input samples,
    // with the last inputs kept for the filter's reach across calls.
    static constexpr int TAPS_HALF = 12;
    static constexpr int HISTORY = 2 * TAPS_HALF + 2;
    float m_History[HISTORY];
    uint64_t m_InCount;
    uint64_t m_NextOut;
    float m_Taps[2][2 * TAPS_HALF + 1];

    static AXFrameCallback s_originalCallback;
#if ZQ_LATER
    std::atomic<int32_t> m_State{STATE_STOPPED};
    // Set by Start on whatever thread it runs; the writer resets its filter when it sees it.
    std::atomic<bool> m_bFreshStart{false};
    // The player the frame callback serves.
    static std::atomic<tTivSoundPlayer*> s_pPlayer;
#endif
};

} // namespace Tivrel
