#include "voicekit/signal/rta_correlation.h"

#include <stddef.h>
#include <string.h>

#if defined(__GNUC__)
/* Four lanes of single-precision sums: each lane multiplies and adds exactly as the scalar code does (nothing is
   contracted or reordered), so the vector form changes only the speed. */
typedef float rta_lanes __attribute__((vector_size(16)));
#endif

void rta_correlation_fast(float* ac, unsigned L, const float* x, const float* y, unsigned W)
{
    unsigned k = 0;
    /* Eight lags per pass: each step makes one product for each of eight sums, and each sum still runs over i
       in order, so every value is bit for bit that of the plain loop below. */
    for (; k + 8 <= L; k += 8) {
        const float* xk = x + k;
#if defined(__GNUC__)
        rta_lanes low = {0.0f, 0.0f, 0.0f, 0.0f};
        rta_lanes high = {0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < W; ++i) {
            rta_lanes a, b;
            memcpy(&a, xk + i, sizeof a);
            memcpy(&b, xk + i + 4, sizeof b);
            const rta_lanes yi = {y[i], y[i], y[i], y[i]};
            low += a * yi;
            high += b * yi;
        }
        memcpy(ac + k, &low, sizeof low);
        memcpy(ac + k + 4, &high, sizeof high);
#else
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f, s6 = 0.0f, s7 = 0.0f;
        for (size_t i = 0; i < W; ++i) {
            const float* xi = xk + i;
            const float yi = y[i];
            s0 += xi[0] * yi;
            s1 += xi[1] * yi;
            s2 += xi[2] * yi;
            s3 += xi[3] * yi;
            s4 += xi[4] * yi;
            s5 += xi[5] * yi;
            s6 += xi[6] * yi;
            s7 += xi[7] * yi;
        }
        ac[k] = s0;
        ac[k + 1] = s1;
        ac[k + 2] = s2;
        ac[k + 3] = s3;
        ac[k + 4] = s4;
        ac[k + 5] = s5;
        ac[k + 6] = s6;
        ac[k + 7] = s7;
#endif
    }
    for (; k < L; ++k) {
        const float* xk = x + k;
        float s = 0.0f;
        for (unsigned i = 0; i < W; ++i)
            s += xk[i] * y[i];
        ac[k] = s;
    }
}

void rta_correlation_unbiased(float* ac, unsigned L, const float* x, const float* y, unsigned N)
{
    for (unsigned k = 0; k < L; ++k) {
        if (k >= N) {
            ac[k] = 0.0f; /* no pair of samples this far apart */
            continue;
        }
        const unsigned n = N - k;
        const float* xk = x + k;
        float s = 0.0f;
        unsigned i = 0;
        for (; i + 8 <= n; i += 8) {
            s += xk[i] * y[i];
            s += xk[i + 1] * y[i + 1];
            s += xk[i + 2] * y[i + 2];
            s += xk[i + 3] * y[i + 3];
            s += xk[i + 4] * y[i + 4];
            s += xk[i + 5] * y[i + 5];
            s += xk[i + 6] * y[i + 6];
            s += xk[i + 7] * y[i + 7];
        }
        for (; i < n; ++i)
            s += xk[i] * y[i];
        ac[k] = s / (float)n;
    }
}
