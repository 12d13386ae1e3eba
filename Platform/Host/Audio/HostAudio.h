// Chooses where the program's sound goes, from its options, before the engine's sound starts:
//   --audio-out FILE          the mixer's output into a WAV file (32000 Hz, 16-bit stereo), in real time
//   --remote-audio-out PREFIX each Wii Remote speaker's stream into PREFIX1.wav ... PREFIX4.wav (6000 Hz mono), a
//                             file for each remote that plays something
//   --window                  the mixer's output on the default SDL2 audio device
// With none of them the output goes nowhere (the null sink); --audio-out wins over --window.
#pragma once

#include <string>

// Installs the chosen devices (opened when the engine starts its audio): the WAV file pAudioOut, else the SDL2 device
// with bWindow; the remotes' speakers into files named from pRemotePrefix. Null: that option was not given.
void HostAudio_Configure(const char* pAudioOut, const char* pRemotePrefix, bool bWindow);
// Removes and destroys the devices installed by HostAudio_Configure.
void HostAudio_Shutdown();
