/* Correlation of two float signals, the core of the kit's pitch and energy analysis. Plain C so that the
   summation order is the one written: each value is summed in single precision from 0.0 in index order. */
#ifndef VOICEKIT_SIGNAL_RTA_CORRELATION_H
#define VOICEKIT_SIGNAL_RTA_CORRELATION_H

#ifdef __cplusplus
extern "C" {
#endif

/* ac[k] = sum over i < W of x[k + i] * y[i], for k < L. x must hold L + W - 1 values, y W values. */
void rta_correlation_fast(float* ac, unsigned L, const float* x, const float* y, unsigned W);

/* ac[k] = (sum over i < N - k of x[k + i] * y[i]) / (N - k), for k < L; lags of N or more give 0.0. */
void rta_correlation_unbiased(float* ac, unsigned L, const float* x, const float* y, unsigned N);

#ifdef __cplusplus
}
#endif

#endif
