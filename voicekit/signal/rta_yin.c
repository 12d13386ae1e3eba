/*
 * Estimates the period of a signal by finding the lag at which it differs least from itself. One
 * correlation pass fills ac, then a single sweep derives the difference at each lag, normalises it
 * by the mean so far and records local minima in the caller's setup, from which the final lag is
 * chosen. The setup is created beforehand and can serve many calls, since each overwrites the
 * minima from the start.
 */
#include "voicekit/signal/rta_yin.h"

#include "voicekit/signal/rta_correlation.h"

#include <stddef.h>

int rta_yin_setup_new(rta_yin_setup** setup, unsigned count, rta_allocation_function allocate,
                      rta_free_function release)
{
    rta_yin_setup* s = (rta_yin_setup*)allocate((uint32_t)sizeof(rta_yin_setup), (uint32_t)_Alignof(rta_yin_setup));
    if (s == NULL) {
        *setup = NULL;
        return 0;
    }
    s->minima_capacity = 0;
    s->minima = NULL;
    /* Without this check the byte count could wrap and the array would be smaller than its stated
       capacity. */
    if (count <= UINT32_MAX / sizeof(rta_yin_minimum))
        s->minima = (rta_yin_minimum*)allocate((uint32_t)(count * sizeof(rta_yin_minimum)), 8);
    if (s->minima == NULL) {
        release(s);
        *setup = NULL;
        return 0;
    }
    s->minima_capacity = count;
    *setup = s;
    return 1;
}

void rta_yin_setup_delete(rta_yin_setup* setup, rta_free_function release)
{
    if (setup == NULL)
        return;
    if (setup->minima != NULL)
        release(setup->minima);
    release(setup);
}

float rta_yin(float* aperiodicity, float* ac, unsigned L, const float* x, unsigned N, rta_yin_setup* setup,
              float threshold)
{
    float period = (float)L - 1.5f;
    *aperiodicity = 1.0f;
    if (N < L || L < 3)
        return period;

    /* With this window the highest index read below is W + L - 2 = N - 2, so the sweep stays
       inside x. */
    const unsigned W = N - L;
    unsigned m = 0;
    const unsigned capacity = setup != NULL ? setup->minima_capacity : 0;
    rta_yin_minimum* minima = setup != NULL ? setup->minima : NULL;

    rta_correlation_fast(ac, L, x, x, W);

    /* d(t) = ac[0] + e(t) - 2 ac[t], e(t) the energy of x[t .. t + W - 1] kept as a running sum. */
    float e = ac[0];
    e = e + x[W] * x[W] - x[0] * x[0];
    float prev = ac[0] + e - 2.0f * ac[1];
    float sum = prev;
    e = e + x[W + 1] * x[W + 1] - x[1] * x[1];
    float cur = ac[0] + e - 2.0f * ac[2];

    /* On entry prev, cur and sum stand for d(1), d(2) and d(1). The sweep ends once the minima
       array is full, and a null setup, with capacity 0, skips it. */
    for (unsigned t = 2; t < L - 1 && m < capacity; ++t) {
        sum = sum + cur;
        e = e + x[W + t] * x[W + t] - x[t] * x[t];
        const float next = ac[0] + e - 2.0f * ac[t + 1];

        /* A strict minimum makes den positive, and the test on sum prevents a division by zero. */
        if (cur < prev && cur < next && sum != 0.0f) {
            const float a = prev;
            const float b = cur;
            const float c = next;
            /* Fits a parabola through the three points: 3, 1, 2 around t = 50 give den = 3 and h =
               -0.5, so the lag becomes about 50.17 and the value about 0.958. */
            const float den = a + c - 2.0f * b;
            const float h = 0.5f * (c - a);
            const float refined = b - h * h / (2.0f * den);
            const float lag = (float)t - h / den;
            const float normalised = (float)t * refined / sum;

            minima[m].value = normalised;
            minima[m].lag = lag;
            ++m;
            if (normalised < *aperiodicity) {
                *aperiodicity = normalised;
                period = lag;
            }
        }
        prev = cur;
        cur = next;
    }

    /* The shortest lag that comes within the threshold of the best minimum: a strong subharmonic minimum does
       not beat the true period. */
    const float limit = threshold + *aperiodicity;
    /* With threshold 0.1 and minima of 0.15 at lag 100 and 0.08 at lag 200, the limit is 0.18 and
       lag 100 wins. With threshold 0 the best minimum stands. */
    for (unsigned i = 0; i < m; ++i) {
        if (minima[i].value < limit) {
            *aperiodicity = minima[i].value;
            period = minima[i].lag;
            break;
        }
    }

    /* The parabola can dip below zero: 1, 0, 0.5 give about -0.02. */
    if (*aperiodicity < 0.0f)
        *aperiodicity = 0.0f;
    return period;
}
