// The program's host options, read from the command line before start-up:
//   --data DIR       the disc's data root (default: ZQ_DATA_ROOT, else "data/")
//   --out DIR        the output root, the one folder files are written into (default: ZQ_OUTPUT_ROOT, else "out/")
//   --save DIR       the folder of the console's internal storage, where the save file is kept (default: "save/"
//                    under the output root)
//   --settings FILE  the console settings file (default: ZQ_SC_SETTINGS, else built-in defaults)
//   --frames N       headless: end the program after N frames (default: run until SIGINT or SIGTERM)
//   --fast           frames follow one another as fast as they can be drawn, without waiting for the video
//                    output's 60 or 50 Hz retrace (tests and tools)
//   --tv FORMAT      the console's television format: ntsc, pal, mpal or eurgb60 (default)
//   --input FILE     the Wii Remotes played from an input script (Pad/ScriptPad.h)
//   --window         the Wii Remotes played by keyboard, mouse and game controllers (Pad/SDLPad.h), the sound
//                    played on the SDL2 audio device (Audio/HostAudio.h) and the pictures shown in an SDL2 window
//                    (Gfx/HostGfx.h)
//   --audio-out FILE the sound written to a WAV file (Audio/HostAudio.h)
//   --remote-audio-out PREFIX  each Wii Remote speaker's sound written to a WAV file (Audio/HostAudio.h)
//   --frames-out DIR every frame the video output shows also written as DIR/frame_NNNNNN.png (Gfx/HostGfx.h)
//   --mic N FILE     the WAV file sung into microphone slot N (1 to 4) (HostMicrophones.h): by the wall clock, as a
//                    real microphone delivers, or with --fast a frame's worth of samples each frame; with --window
//                    the host's capture devices take the slots left free
// Other arguments are left to the program.
#pragma once

#include <cstdint>

// Applies the options to the host devices; returns false (with a message) when an option lacks its value or a
// value is malformed, in which case that option is ignored.
bool HostOptions_Apply(int argc, char** argv);
// The frame limit given with --frames; 0 when none.
int32_t HostOptions_GetFrameLimit();
// False with --fast: frames do not wait for the retrace.
bool HostOptions_GetPaced();
// The samples a --mic microphone delivers each frame (48000 Hz over the video mode's frame rate).
uint32_t HostOptions_MicrophoneSamplesPerFrame();
