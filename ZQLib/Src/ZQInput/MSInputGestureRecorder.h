// Cuts one Wii Remote's accelerometer motion into gestures. The back end hands each recorder every raw sample of
// its channel. A gesture starts when the motion passes a threshold, is recorded sample by sample and ends when the
// remote comes to rest or 63 samples have been taken. A finished gesture is repaired where the accelerometer
// clipped, resampled to 10 samples, scaled to a unit peak and given an intensity from 0 to 1; it is offered as the
// last gesture for the rest of the frame in which it ended. Alongside, the recorder tracks whether the remote is
// being spun, in which direction, how fast and for how long. Main thread only.
//
// Gestures are saved as ".ges" files, big-endian: the sample count (10), three words saying which of the x, y and
// z axes are included, then for each sample the included axes' values as IEEE single floats. They are written
// through the engine's files, so they land under the output root as "gestures/temp/gesture_NNN.ges".
#pragma once

#include "Platform/WPAD/KPAD.h"
#include "ZQVector/ZQVector.h"

#include <cstddef>
#include <cstdint>

enum tDirection
{
    tDirection_None = 0,
    tDirection_CW,
    tDirection_CCW,
};

class tMSInputGestureRecorder
{
  public:
    static constexpr int32_t MAX_SAMPLES = 64;
    static constexpr int32_t MAX_GESTURE_SAMPLES = 63;
    static constexpr int32_t GESTURE_SAMPLES = 10;
    // The largest gesture file: all three axes.
    static constexpr int32_t MAX_FILE_SIZE = 16 + 4 * GESTURE_SAMPLES * 3;

    using tStartGestureFn = bool (*)(void* pData, zqvector* pAcceleration);
    using tGestureFn = void (*)(void* pData);

    // The samples are not cleared.
    tMSInputGestureRecorder();

    // One sample of the channel, with the sample period in milliseconds.
    void Poll(const KPADStatus& status, float periodMs);
    void PollGestures(const KPADStatus& status);
    void PollSpinning(const KPADStatus& status, float periodMs);

    // The finishing steps of a gesture, in this order.
    void FixCappedIntensity();
    void NormaliseLength();
    void NormaliseIntensity();

    // The cubic through four values at t between y1 (t = 0) and y2 (t = 1).
    static float CubicInterpolate(float y0, float y1, float y2, float y3, float t);

    // Writes the gesture file of a gesture into `file` (MAX_FILE_SIZE bytes); returns its size.
    static int32_t BuildGestureFile(const float samples[GESTURE_SAMPLES][3], const bool axes[3], uint8_t* file);
    // Writes the gesture file "gestures/temp/gesture_%03d.ges", numbered on from the last save since start-up and
    // past every name that already exists. A file that cannot be created is reported and nothing is written
    // (false).
    static bool SaveGesture(const float samples[GESTURE_SAMPLES][3], const bool axes[3]);

    // The development build's recording screen over this recorder, driven by input user 0 (the gesture screen
    // module, MSInputGestureScreen.cpp): records gestures, averages takes, edits single values and saves the
    // stored gesture. It holds the main thread, presenting a frame on each pass, until it is left: true only when
    // left with ACTION_BUTTON5; B (ACTION_BUTTON2) and a save leave it with false.
    bool RecordGesture(bool averaging, const bool axes[3]);
    // One gesture's three axis graphs side by side at screen y; `current` when they are this recorder's own
    // samples (their count and whether a gesture is in progress come from the recorder); `selected` is the
    // highlighted value (axis * 10 + sample) or -1.
    void RenderSampling(float y, uint32_t colour, const float samples[][3], bool current, const bool axes[3],
                        int32_t selected) const;

    // The recording screen's state between passes, one pass at a time (RecordGesture runs it; tests drive it).
    struct tRecordScreen
    {
        static constexpr int32_t HISTORY = 64;
        enum tPass
        {
            PASS_CONTINUE,
            PASS_LEAVE,        // left with B: false
            PASS_LEAVE_ACCEPT, // left with ACTION_BUTTON5: true
            PASS_SAVED,        // the stored gesture was saved: the screen shows so and is left (false)
        };

        tRecordScreen(tMSInputGestureRecorder& rRecorder, bool averaging, const bool axes[3]);
        // The input step of one pass with the held actions of user 0.
        tPass Step(uint32_t pressed);
        // The prompt line: each control's picture (or its name, when the picture is missing) and the modes.
        void Prompt(char* pBuffer, size_t size) const;
        // The pass's drawing: the prompt, the headings and notice, and both gestures' graphs.
        void Draw(const char* pPrompt) const;
        // Stores the recorder's finished gesture (averaged over the takes in averaging mode).
        void Accept();
        // Saves the stored gesture; an empty one is refused with a report (false), as is one whose file could
        // not be made.
        bool Save();

        tMSInputGestureRecorder& m_rRecorder;
        bool m_Averaging;
        bool m_Axes[3];
        bool m_Recording = false;
        bool m_Editing = false;
        bool m_Armed = false;
        int32_t m_Takes = 0;
        int32_t m_Selected = -1;
        float m_Stored[GESTURE_SAMPLES][3] = {};
        float m_History[HISTORY][GESTURE_SAMPLES][3] = {};
    };

    int32_t m_NumSamplesRecorded;   // samples since the current gesture started; 0: none in progress
    int32_t m_TotalSamplesRecorded; // samples held in m_Samples (10 once a gesture is finished)
    float m_Samples[MAX_SAMPLES][3];
    float m_LastGesture[GESTURE_SAMPLES][3];
    float m_LastGestureMaxMagnitude; // intensity of the last gesture, 0 to 1
    int32_t m_LastPollFrame;
    int32_t m_NumFramesBelowThreshold;
    bool m_LastGestureValid; // m_LastGesture holds a gesture that ended in the current frame
    tDirection m_SpinDirection;
    float m_SpinSpeed;
    float m_SpinDuration; // milliseconds in the current direction
    zqvector m_SpinLastAcceleration;
    int32_t m_SpinNumErrors;
    int32_t m_SpinSampleInterval;
    tStartGestureFn m_pStartGestureCallback;
    tGestureFn m_pOnGestureStartCallback;
    tGestureFn m_pOnGestureEndCallback;
    void* m_pStartGestureCallbackData;
    void* m_pOnGestureStartCallbackData;
    void* m_pOnGestureEndCallbackData;

    static bool ms_EnableSpinning;
    static float ms_GestureThreshold;
    static zqvector ms_SpinningGravity;
    // Set while the recording screen does not record: recorders stay idle and drop an unfinished gesture.
    static bool ms_IgnoreSamples;
    // The number SaveGesture tries first.
    static int32_t ms_SaveNumber;
};
