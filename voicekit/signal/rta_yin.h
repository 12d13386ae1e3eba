/* The YIN fundamental-period estimator (de Cheveigne and Kawahara) as the kit runs it: difference function from
   one autocorrelation pass and a running energy, cumulative-mean normalisation, parabolic refinement of each
   local minimum, and the first minimum within a threshold of the best one. */
#ifndef VOICEKIT_SIGNAL_RTA_YIN_H
#define VOICEKIT_SIGNAL_RTA_YIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*rta_allocation_function)(uint32_t size, uint32_t alignment);
typedef void (*rta_free_function)(void* block);

typedef struct rta_yin_minimum
{
    float value; /* normalised difference */
    float lag;   /* refined lag in samples */
} rta_yin_minimum;

typedef struct rta_yin_setup
{
    unsigned minima_capacity;
    rta_yin_minimum* minima;
} rta_yin_setup;

/* 1 with *setup holding room for count minima; 0 with *setup null when either claim failed. */
int rta_yin_setup_new(rta_yin_setup** setup, unsigned count, rta_allocation_function allocate,
                      rta_free_function release);
void rta_yin_setup_delete(rta_yin_setup* setup, rta_free_function release);

/* The period in samples of the first N samples of x, searched over lags below L, with the autocorrelation of
   window N - L left in ac (L values) and the minimum normalised difference in *aperiodicity. Without a local
   minimum the period is L - 1.5 and the aperiodicity 1.0. N below L or L below 3 leave nothing to search: the
   same default comes back and ac is untouched. */
float rta_yin(float* aperiodicity, float* ac, unsigned L, const float* x, unsigned N, rta_yin_setup* setup,
              float threshold);

#ifdef __cplusplus
}
#endif

#endif
