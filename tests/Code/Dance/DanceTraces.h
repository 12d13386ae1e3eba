// Accelerometer traces for the dance tests: a move as the game samples it (60 a second, in thousandths of g), fed
// into a motion recorder as the input layer would hand it over, and turned into a move's example the way a
// gesture pool file holds it.
#pragma once

#include "Code/Dance/Gesture.h"
#include "Code/Dance/KalmanFilter.h"
#include "Code/Dance/RawData.h"

#include <cmath>
#include <vector>

// One second of a swing: the remote sweeps a circle in x and y while z rocks at twice the rate.
inline std::vector<zqvector> SwingTrace(int frames = 60, float phase = 0.0f)
{
    std::vector<zqvector> out;
    for (int k = 0; k < frames; ++k)
    {
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(frames) + phase;
        out.emplace_back(900.0f * std::sin(a), 700.0f * std::cos(a), 400.0f * std::sin(2.0f * a), 0.0f);
    }
    return out;
}

// Feeds samples into both hands of a recorder at 60 a second from StartMs on (hand 1 gets the same motion).
inline void FeedTrace(tRawData& raw, const std::vector<zqvector>& samples, double& rTimeMs)
{
    for (zqvector v : samples)
    {
        zqvector w = v;
        raw.RecordPart(0, STREAM_ACCEL, v, static_cast<unsigned long>(rTimeMs));
        raw.RecordPart(1, STREAM_ACCEL, w, static_cast<unsigned long>(rTimeMs));
        raw.RecordNext();
        rTimeMs += 1000.0 / 60.0;
    }
}

// An example as a pool file delivers it: the samples smoothed from rest, at full scale.
inline void AddExample(tGestureSet& set, const std::vector<zqvector>& samples)
{
    tGesture* pGesture = set.CreateGesture();
    tKalmanFilter<zqvector> filters[2];
    for (int hand = 0; hand < 2; ++hand)
        for (zqvector v : samples)
        {
            zqvector smoothed = filters[hand].Filter(v);
            pGesture->Record(hand, STREAM_ACCEL, smoothed);
        }
}
