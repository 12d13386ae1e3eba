// The program's host options, read from the command line before start-up. The table of them, which the usage
// (--help) prints, is in HostOptions.cpp; docs/flags.md describes each.
#pragma once

#include "Platform/Host/CommandLine/CommandLine.h"

#include <cstdint>
#include <optional>
#include <span>

// The options the game programs take.
std::span<const CommandLine::tOption> HostOptions_Table();
// Runs without --window, and runs with --fast, have their frames wait for the work of other threads that they need
// (VIHost_SetWaitForWorkers) and take their clock from their frames (VIHost_SetFrameClock); a headless run's sound
// follows its frames too (AXHost_SetFollowRetraces): such a run shows and plays the same at each frame however busy
// the machine is. Paced, it still shows 60 frames a second where the machine keeps up.
//
// Reads the command line and applies the options to the host devices, in the order given. When the command line
// asks for the usage or is wrong, prints it (and what is wrong), changes nothing and returns the exit status the
// program is to end with before it starts anything (0 or 2). A value that is well formed but cannot be used (a
// script refused, a WAV file that cannot be read) is reported and leaves its device out; the program still starts.
std::optional<int> HostOptions_Apply(int argc, char** argv);
// The frame limit given with --frames; 0 when none.
int32_t HostOptions_GetFrameLimit();
// The samples a --mic microphone delivers each frame (48000 Hz over the video mode's frame rate).
uint32_t HostOptions_MicrophoneSamplesPerFrame();
