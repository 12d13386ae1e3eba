// The development build's record of the kit's frames during a song, for replaying exactly what it scored: how long
// each frame lasted by the kit's own measure (the scorer fills a short gap in a voice by it) and how many samples of
// each microphone the kit read in it. A paced run's frames come as unevenly as the machine lets them, so a replay at
// even frames, however faithful to the samples heard, would score what the kit never saw.
//
// The record goes to the output as "sing: the kit's frames A to B (microseconds:samples read of microphones M N):
// D:n:n D:n:n ...", a line for every 60 frames, numbered from each place the kit's clock was started or moved to.
#pragma once

#include "voicekit/scoring/KaraokeEngine.h"

// Around each of the kit's frames of a song.
void KitFrames_Begin(const Tivrel::VoiceMelodyScoring::KaraokeEngine& rKit);
void KitFrames_End(const Tivrel::VoiceMelodyScoring::KaraokeEngine& rKit);
// Reports the frames not reported yet; with Restart the next frame is numbered 1 (the kit's clock is about to be set).
void KitFrames_Report(bool Restart);
// Reports that the kit stops hearing the song at Time (milliseconds of the song): what the microphones report after
// it is none of the song's.
void KitFrames_Stopped(unsigned long Time);
// Report that the kit pauses at Time (milliseconds of the song) after the frames recorded so far, and that it goes on
// from where it paused: the microphones are emptied as it goes on, so a replay follows the file from that emptying on,
// after that frame. Resumed reports only after a reported pause (a kit just started is paused until the song plays).
void KitFrames_Paused(unsigned long Time);
void KitFrames_Resumed(unsigned long Time);
