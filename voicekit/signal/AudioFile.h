// A channel of recorded audio that the engine can mix into its output: a buffer source with a paused flag.
#pragma once

#include "voicekit/signal/BufferSource.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

class AudioFile
{
  public:
    // Takes the source, which the audio file owns from then on.
    explicit AudioFile(SignalProcessing::BufferSource* source);
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    ~AudioFile();

    uint32_t StartReading();
    uint32_t StopReading();
    // 1 when the source does not sample; else paused, 0.
    uint32_t Pause();
    // 1 unless paused; else the source's time becomes the karaoke time given (the engine's current one) and it
    // samples again, 0.
    uint32_t Resume(const SignalProcessing::TivDate& currentKaraokeTime);

    SignalProcessing::BufferSource* GetSignalSource() const { return m_pSource; }
    bool IsPaused() const { return m_bPaused; }

  private:
    SignalProcessing::BufferSource* m_pSource;
    bool m_bPaused = false;
};

} // namespace Tivrel::VoiceMelodyScoring
