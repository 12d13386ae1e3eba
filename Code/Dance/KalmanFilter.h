// A per-axis random-walk Kalman filter that smooths accelerometer vectors (x, y and z; w is left alone). The noise
// figures were tuned on recorded dances: the estimate follows a steady input closely and a one-frame spike little.
#pragma once

#include "ZQVector/ZQVector.h"

template <class T> class tKalmanFilter;

template <> class tKalmanFilter<zqvector>
{
  public:
    tKalmanFilter() : m_Q(0.022f, 0.022f, 0.022f, 0.0f), m_R(0.617f), m_Estimate(0.0f), m_Prediction(0.0f) {}

    void Reset()
    {
        m_Estimate = zqvector(0.0f);
        m_Prediction = zqvector(0.0f);
    }
    // Starts the filter on a known value (both the estimate and the variance take it).
    void Set(zqvector& v)
    {
        m_Prediction = v;
        m_Estimate = v;
    }
    zqvector Filter(zqvector& z)
    {
        Step(m_Estimate.X, m_Prediction.X, m_Q.X, z.X);
        Step(m_Estimate.Y, m_Prediction.Y, m_Q.Y, z.Y);
        Step(m_Estimate.Z, m_Prediction.Z, m_Q.Z, z.Z);
        return m_Estimate;
    }
    const zqvector& GetEstimate() const { return m_Estimate; }

  private:
    void Step(float& rEstimate, float& rVariance, float Q, float z) const
    {
        const float a = rVariance + Q;
        const float k = a / (a + m_R);
        rEstimate = rEstimate + k * (z - rEstimate);
        rVariance = (1.0f - k) * a;
    }

    zqvector m_Q;
    float m_R;
    zqvector m_Estimate;
    zqvector m_Prediction;
};
