// The microphones behind the host's USB microphone library (Platform/NMIC): virtual microphones for headless runs
// and tests, and the host's SDL2 capture devices. Everything here is called on the main thread.
//
// A virtual microphone plays a WAV file, a tone or silence into its slot. It hears its source only while its slot
// streams: the source starts where it stopped when capture starts again, so a WAV file plays from its start from
// the first capture on. Two pacings:
// - PerFrame: exactly samplesPerFrame samples (at 48000 Hz) each time AdvanceFrame is called, for deterministic
//   runs;
// - RealTime: a capture thread delivers the samples as the host clock passes.
// A script plugs the microphone in and pulls it out at given times of its clock (milliseconds since it was
// attached; for PerFrame, frames x samplesPerFrame / 48 milliseconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HostMicrophones
{

enum class SourceKind
{
    Silence,
    Tone,
    WavFile,
};

enum class Pacing
{
    PerFrame,
    RealTime,
};

struct PlugEvent
{
    uint32_t atMs;
    bool plugged;
};

struct VirtualMicrophoneSpec
{
    SourceKind source = SourceKind::Silence;
    std::string wavPath;           // WavFile
    bool loop = false;             // WavFile: start again at the end (otherwise silence after it)
    double toneHz = 440.0;         // Tone
    double toneAmplitude = 0.5;    // Tone, of full scale
    Pacing pacing = Pacing::PerFrame;
    uint32_t samplesPerFrame = 800; // PerFrame: 48000 Hz at 60 frames a second
    std::vector<uint32_t> frameSamples; // PerFrame: the samples of each frame in turn, samplesPerFrame after them
    bool pluggedAtStart = true;
    std::vector<PlugEvent> script; // in time order
    std::string name;              // reported by a probe; a default is made from the slot and source
};

// Puts a virtual microphone in slot 0 to 3, replacing what was there. False with a message when the description is
// unusable (bad slot, unreadable WAV file, no samples per frame).
bool AttachVirtualMicrophone(int32_t slot, const VirtualMicrophoneSpec& spec, std::string* error);
// Empties the slot.
void DetachMicrophone(int32_t slot);

// One frame of the PerFrame microphones: each delivers its samples (when its slot streams) and moves its script on.
void AdvanceFrame();

// Plugs in or pulls out the device of a slot now (virtual or not), as a fault to inject.
void SetPlugged(int32_t slot, bool plugged);

// Starts using the host's audio capture devices through SDL2: each capture device takes the first slot that no
// microphone holds; devices that come and go are noticed (from SDL's device events) at the next probe of the
// library. False with a message when SDL's audio cannot start.
bool EnableSdlCapture(std::string* error);
// The capture devices in the slots (empty string for a slot without one).
std::vector<std::string> GetSdlCaptureSlots();

// Test seam: the list of capture device names SDL would report, and a forced recheck of it.
using DeviceLister = std::vector<std::string> (*)();
void SetSdlDeviceListerForTesting(DeviceLister lister);
void MarkSdlDevicesChanged();

// Detaches every microphone, stops the capture thread, shuts SDL's audio down and resets the library.
void Shutdown();

} // namespace HostMicrophones
