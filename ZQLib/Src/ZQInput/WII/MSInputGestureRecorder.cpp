/*
 * Recognises two kinds of movement in a remote's acceleration samples: gestures with a start and
 * an end, and continuous spinning. A gesture is recorded sample by sample until the remote comes
 * to rest or the buffer is full. Its clipped peaks are then rebuilt, and it is brought to a fixed
 * length and scale so that gestures can be compared. The result stays available until the first
 * poll of a later frame. Samples can also be written to a numbered file, in a byte order that does
 * not depend on the machine.
 */
#include "ZQInput/MSInputGestureRecorder.h"

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQScreen/ZQScreen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// These settings and the save number are shared by all recorders, so changing one affects every
// user.
bool tMSInputGestureRecorder::ms_EnableSpinning = true;
float tMSInputGestureRecorder::ms_GestureThreshold = 1.0f;
zqvector tMSInputGestureRecorder::ms_SpinningGravity(0.0f, 0.0f, -1.0f);
bool tMSInputGestureRecorder::ms_IgnoreSamples = false;
int32_t tMSInputGestureRecorder::ms_SaveNumber = 0;

namespace
{
constexpr float kStartSpeed = 0.45f;
constexpr float kRestValue = 2.0f;
constexpr float kRestSpeed = 0.05f;
constexpr int32_t kRestSamples = 3;
constexpr int32_t kSamplesBeforeRest = 6;
// Readings at or beyond this size, in either direction, are taken as cut off by the sensor and are
// rebuilt by FixCappedIntensity.
constexpr float kClipped = 3.4f;
// In degrees this is 144: two angles beyond it on opposite sides are taken to have crossed the
// half-turn point.
constexpr float kSpinAngle = 2.5132742f; // 0.8 pi
constexpr float kSpinSpeed = 0.005f;
// Samples between two direction tests, so that the angle has time to change noticeably.
constexpr int32_t kSpinTestInterval = 10;
constexpr int32_t kSpinErrors = 3;

bool IsClipped(float value)
{
    return value <= -kClipped || value >= kClipped;
}

// Writes by shifting, so the result is the same on any machine: 0x12345678 is stored as 12 34 56
// 78.
void PutBigEndian(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// A gesture file of that name exists: one the disc brings, or one an earlier run wrote under the output root
// (which the disc does not see), so that saving never writes over either.
bool GestureFileExists(const char* name)
{
    if (const unsigned long file = ZQFile_Open(name))
    {
        ZQFile_Close(file);
        return true;
    }
    return DVDHost_OutputFileExists(name);
}
} // namespace

tMSInputGestureRecorder::tMSInputGestureRecorder()
    : m_NumSamplesRecorded(0), m_TotalSamplesRecorded(0), m_LastGesture(), m_LastGestureMaxMagnitude(0.0f),
      m_LastPollFrame(0), m_NumFramesBelowThreshold(0), m_LastGestureValid(false), m_SpinDirection(tDirection_None),
      m_SpinSpeed(0.0f), m_SpinDuration(0.0f), m_SpinLastAcceleration(0.0f, 0.0f, 0.0f, 0.0f), m_SpinNumErrors(0),
      m_SpinSampleInterval(0), m_pStartGestureCallback(nullptr), m_pOnGestureStartCallback(nullptr),
      m_pOnGestureEndCallback(nullptr), m_pStartGestureCallbackData(nullptr), m_pOnGestureStartCallbackData(nullptr),
      m_pOnGestureEndCallbackData(nullptr)
{
}

void tMSInputGestureRecorder::Poll(const KPADStatus& status, float periodMs)
{
    PollGestures(status);
    PollSpinning(status, periodMs);
}

// m_NumSamplesRecorded is non-zero exactly while a gesture is open. m_TotalSamplesRecorded counts
// the filled rows of m_Samples and keeps its value after the end, so finished samples stay
// readable until the next start.
void tMSInputGestureRecorder::PollGestures(const KPADStatus& status)
{
    if (ms_IgnoreSamples)
    {
        // An unfinished gesture is dropped whole: its raw samples must not pass for a finished gesture.
        if (m_NumSamplesRecorded != 0)
            m_TotalSamplesRecorded = 0;
        m_NumSamplesRecorded = 0;
        return;
    }
    bool bInGesture = m_NumSamplesRecorded != 0;
    if (!bInGesture)
    {
        zqvector acceleration(status.acc.x, status.acc.y, status.acc.z);
        // A callback, if set, decides alone whether a gesture starts; the speed threshold is then
        // not consulted.
        const bool bStarts = m_pStartGestureCallback
                                 ? m_pStartGestureCallback(m_pStartGestureCallbackData, &acceleration)
                                 : status.acc_speed > kStartSpeed * ms_GestureThreshold;
        if (bStarts)
        {
            // The sample that triggers the start is recorded below as the gesture's first.
            m_TotalSamplesRecorded = 0;
            if (m_pOnGestureStartCallback)
                m_pOnGestureStartCallback(m_pOnGestureStartCallbackData);
            bInGesture = true;
        }
    }
    bool bEnded = false;
    if (bInGesture)
    {
        ++m_NumSamplesRecorded;
        m_Samples[m_TotalSamplesRecorded][0] = status.acc.x;
        m_Samples[m_TotalSamplesRecorded][1] = status.acc.y;
        m_Samples[m_TotalSamplesRecorded][2] = status.acc.z;
        ++m_TotalSamplesRecorded;
        // Rest is looked for from the seventh sample on, so a slow beginning cannot end a gesture;
        // the earliest end is therefore the ninth sample.
        if (m_NumSamplesRecorded > kSamplesBeforeRest)
        {
            // Rest needs both a small acceleration and little change. A sample that changes
            // quickly restarts the count, whereas a strong but steady one leaves it as it is.
            if (status.acc_value < kRestValue && status.acc_speed < kRestSpeed)
                bEnded = ++m_NumFramesBelowThreshold >= kRestSamples;
            else if (status.acc_speed >= kRestSpeed && m_NumSamplesRecorded < MAX_GESTURE_SAMPLES)
                m_NumFramesBelowThreshold = 0;
            // A gesture never outgrows its 63 samples, whether its last one is at rest or not.
            bEnded = bEnded || m_NumSamplesRecorded >= MAX_GESTURE_SAMPLES;
        }
    }
    const int32_t frame = static_cast<int32_t>(ZQScreen_GetFrameCount());
    if (bEnded)
    {
        m_NumFramesBelowThreshold = 0;
        m_NumSamplesRecorded = 0;
        // The order matters. Clipping can be recognised only in raw values, before averaging blurs
        // them and scaling shrinks them, and the peak for scaling is measured on the resampled
        // gesture.
        FixCappedIntensity();
        NormaliseLength();
        NormaliseIntensity();
        std::memcpy(m_LastGesture, m_Samples, sizeof m_LastGesture);
        m_LastGestureValid = true;
        // Called after the copy and the flag are set, so the callback can already read the
        // finished gesture.
        if (m_pOnGestureEndCallback)
            m_pOnGestureEndCallback(m_pOnGestureEndCallbackData);
    }
    else if (frame != m_LastPollFrame)
    {
        // A frame can bring several samples, so the result survives the remaining polls of the
        // frame it ended in and is dropped at the first poll of a later one.
        std::memset(m_LastGesture, 0, sizeof m_LastGesture);
        m_LastGestureValid = false;
    }
    m_LastPollFrame = frame;
}

// Follows the angle of the acceleration in the X-Y plane, with the gravity setting subtracted, and
// reports a direction once several tests agree on it. The duration grows with each sample, not
// just with those tested.
void tMSInputGestureRecorder::PollSpinning(const KPADStatus& status, float periodMs)
{
    if (!ms_EnableSpinning)
    {
        m_SpinDirection = tDirection_None;
        m_SpinDuration = 0.0f;
        m_SpinLastAcceleration = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
        m_SpinSampleInterval = 0;
        m_SpinNumErrors = 0;
        return;
    }
    if (m_SpinDirection != tDirection_None)
        m_SpinDuration += periodMs;
    const int32_t k = m_SpinSampleInterval++;
    // Tests the first sample and then every tenth, comparing it with the last one tested.
    if (k % kSpinTestInterval != 0)
        return;

    const zqvector g(status.acc.x - ms_SpinningGravity.X, status.acc.y - ms_SpinningGravity.Y,
                     status.acc.z - ms_SpinningGravity.Z);
    const float now = std::atan2(g.Y, g.X);
    const float before = std::atan2(m_SpinLastAcceleration.Y, m_SpinLastAcceleration.X);
    tDirection direction;
    // Angles jump from pi to -pi at the half turn. Going from 2.9 to -2.9 is a small step onward,
    // not a large one back, so it counts as clockwise; the next case is its mirror image.
    // Elsewhere a growing angle means clockwise.
    if (before > kSpinAngle && now < -kSpinAngle)
        direction = tDirection_CW;
    else if (before < -kSpinAngle && now > kSpinAngle)
        direction = tDirection_CCW;
    else
        direction = now > before ? tDirection_CW : tDirection_CCW;

    const float dx = g.X - m_SpinLastAcceleration.X, dy = g.Y - m_SpinLastAcceleration.Y,
                dz = g.Z - m_SpinLastAcceleration.Z;
    // The change across a whole test interval is divided by the period of a single sample, and
    // kSpinSpeed is measured in the same way. periodMs must not be 0.
    m_SpinSpeed = std::sqrt(dx * dx + dy * dy + dz * dz) / periodMs;
    if (m_SpinSpeed < kSpinSpeed)
    {
        direction = tDirection_None;
        // While there is no spin, the next sample is tested straight away instead of ten samples
        // later.
        m_SpinSampleInterval = 0;
    }
    if (direction != m_SpinDirection)
    {
        // The direction changes at the fourth disagreeing test in a row, so single outliers do not
        // end a spin. An agreeing test sets the count back to 0.
        if (++m_SpinNumErrors > kSpinErrors)
        {
            m_SpinDirection = direction;
            m_SpinDuration = 0.0f;
        }
    }
    else
        m_SpinNumErrors = 0;
    m_SpinLastAcceleration = g;
}

// Smooth curve that passes through y1 at t = 0 and y2 at t = 1, with y0 and y3 shaping the slopes.
// It can rise above its ends: 0, 1, 1, 0 gives 1.25 at t = 0.5, which is what lets a cut-off peak
// be rebuilt.
float tMSInputGestureRecorder::CubicInterpolate(float y0, float y1, float y2, float y3, float t)
{
    const float a0 = y3 - y2 - y0 + y1;
    const float a1 = y0 - y1 - a0;
    const float a2 = y2 - y0;
    return a0 * t * t * t + a1 * t * t + a2 * t + y1;
}

// Replaces each run of clipped samples, axis by axis, with a curve drawn between its neighbours.
// The search starts at the second sample because a run needs one before it to start from.
void tMSInputGestureRecorder::FixCappedIntensity()
{
    const int32_t n = m_TotalSamplesRecorded;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        int32_t r = -1; // the open run's first sample
        for (int32_t i = 1; i < n; ++i)
        {
            const bool bClipped = IsClipped(m_Samples[i][axis]);
            if (r < 0)
            {
                if (bClipped)
                    r = i;
                continue;
            }
            // A run closes at the first unclipped sample, or at the last sample even if that is
            // clipped; the closing sample serves as the curve's end and is not changed.
            if (bClipped && i != n - 1)
                continue;
            // The run r to i - 1 lies between sample p and sample i.
            const int32_t p = r - 1;
            // If samples 3 and 4 are clipped, p is 2, i is 5 and the span 3, so they are placed at
            // t = 1/3 and 2/3.
            const float span = static_cast<float>(i - p);
            float y0 = p > 0 ? m_Samples[p - 1][axis] : 0.0f;
            float y1 = m_Samples[p][axis];
            float y2 = m_Samples[i][axis];
            float y3 = i < n - 1 ? m_Samples[i + 1][axis] : 0.0f;
            // Lifts the curve's ends in the direction the movement was heading. With y0 = 1 and y1
            // = 3 the step of 2 adds 1.2, so the curve starts from 4.2 and rises beyond the
            // clipped level. The far side is treated in the same way.
            const float before = 0.6f * (y1 - y0);
            y0 += before;
            y1 += before;
            const float after = 0.6f * (y2 - y3);
            y2 += after;
            y3 += after;
            for (int32_t j = r; j < i; ++j)
            {
                const float v = CubicInterpolate(y0, y1, y2, y3, static_cast<float>(j - p) / span);
                // The repair never lowers a value's whole-number magnitude.
                if (!(std::fabs(std::trunc(m_Samples[j][axis])) > std::fabs(std::trunc(v))))
                    m_Samples[j][axis] = v;
            }
            r = -1;
        }
    }
}

// Resamples the gesture to GESTURE_SAMPLES rows by averaging over time, so nothing is skipped when
// shrinking and samples are stretched when growing. A gesture one and a half times as long has w =
// 1.5: the first row is sample 0 plus half of sample 1, divided by 1.5.
void tMSInputGestureRecorder::NormaliseLength()
{
    const int32_t n = m_TotalSamplesRecorded;
    if (n <= 0)
        return;
    const float w = static_cast<float>(n) / GESTURE_SAMPLES;
    // A separate buffer is needed because later rows still read samples that earlier rows would
    // have overwritten.
    float result[GESTURE_SAMPLES][3] = {};
    for (int32_t b = 0; b < GESTURE_SAMPLES; ++b)
    {
        const float from = static_cast<float>(b) * w, to = static_cast<float>(b + 1) * w;
        for (int32_t i = 0; i < n; ++i)
        {
            const float overlap = std::fmin(to, static_cast<float>(i + 1)) - std::fmax(from, static_cast<float>(i));
            if (overlap <= 0.0f)
                continue;
            for (int32_t axis = 0; axis < 3; ++axis)
                result[b][axis] += m_Samples[i][axis] * overlap;
        }
        for (int32_t axis = 0; axis < 3; ++axis)
            result[b][axis] /= w;
    }
    std::memcpy(m_Samples, result, sizeof result);
    m_TotalSamplesRecorded = GESTURE_SAMPLES;
}

// Scales the gesture so that its longest vector has length 1, and keeps its original strength as a
// separate value from 0 to 1.
void tMSInputGestureRecorder::NormaliseIntensity()
{
    float peak = 0.0f;
    for (int32_t i = 0; i < m_TotalSamplesRecorded; ++i)
    {
        const float* s = m_Samples[i];
        peak = std::fmax(peak, std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
    }
    // A gesture without any motion has no peak to scale by: its samples stay as they are.
    if (peak > 0.0f)
        for (int32_t i = 0; i < m_TotalSamplesRecorded; ++i)
            for (float& value : m_Samples[i])
                value /= peak;
    // With a threshold of 1, a peak of 2.5 gives 0, 4.25 gives 0.5 and 6 or more gives 1. A lower
    // threshold lowers the base, so weaker gestures register; one above 1 does not raise it.
    const float base = std::fmin(2.5f, 2.5f * ms_GestureThreshold);
    const float intensity = (peak - base) / 3.5f;
    m_LastGestureMaxMagnitude = intensity < 0.0f ? 0.0f : (intensity > 1.0f ? 1.0f : intensity);
}

// Writes the sample count and three axis flags as 32-bit values, then the chosen axes of each
// sample in turn, and returns the size in bytes. Two axes take 16 + 8 * GESTURE_SAMPLES bytes; the
// buffer must have room for the size with all three.
int32_t tMSInputGestureRecorder::BuildGestureFile(const float samples[GESTURE_SAMPLES][3], const bool axes[3],
                                                  uint8_t* file)
{
    PutBigEndian(file, GESTURE_SAMPLES);
    for (int32_t axis = 0; axis < 3; ++axis)
        PutBigEndian(file + 4 + 4 * axis, axes[axis] ? 1 : 0);
    int32_t size = 16;
    for (int32_t i = 0; i < GESTURE_SAMPLES; ++i)
        for (int32_t axis = 0; axis < 3; ++axis)
            if (axes[axis])
            {
                uint32_t bits;
                // Copies the float's bits unchanged, so that they can be written in the file's
                // byte order.
                std::memcpy(&bits, &samples[i][axis], sizeof bits);
                PutBigEndian(file + size, bits);
                size += 4;
            }
    return size;
}

// Saves under the first free number and returns false if the file cannot be created or is not
// written in full.
bool tMSInputGestureRecorder::SaveGesture(const float samples[GESTURE_SAMPLES][3], const bool axes[3])
{
    char name[64];
    for (;;)
    {
        // The number advances with each attempt and is kept between calls. If 000 and 001 exist,
        // the file becomes 002 and the next save begins at 003.
        std::snprintf(name, sizeof name, "gestures/temp/gesture_%03d.ges", static_cast<int>(ms_SaveNumber++));
        if (!GestureFileExists(name))
            break;
    }
    const unsigned long file = ZQFile_Create(name);
    if (!file)
    {
        ZQASSERTF(false, ("%s could not be created", name));
        return false;
    }
    uint8_t data[MAX_FILE_SIZE];
    const int32_t size = BuildGestureFile(samples, axes, data);
    const bool bWritten = ZQFile_WriteBytes(file, data, size) == size;
    // The file is closed before the result is examined, so a failed write does not leave it open.
    ZQFile_CloseCreate(file);
    ZQASSERTF(bWritten, ("%s could not be written", name));
    return bWritten;
}
