/*
 * Encodes and decodes 4-bit ADPCM sound. Both directions move the same state, a predicted sample
 * and an index into kSteps, through Step, so the encoder measures each sample against what the
 * decoder will have and rounding errors do not pile up. The packet functions load that state, work
 * through the bytes and store it back, so the packets of a stream have to be handled in order.
 */
#include "Platform/WENC/WENC.h"

#include <cstring>

namespace
{
const int16_t kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t kIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int32_t Clamp(int32_t value, int32_t lo, int32_t hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

// Applies one code to the state, as both the encoder and the decoder do.
void Step(int32_t& predictor, int32_t& index, uint32_t code)
{
    // At index 0 the step is 7, and code 7 gives 0 + 7 + 3 + 1 = 11; the index then rises by 8, to
    // a step of 16.
    const int32_t step = kSteps[index];
    int32_t difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    predictor = Clamp(predictor + ((code & 8) ? -difference : difference), -32768, 32767);
    index = Clamp(index + kIndexMoves[code & 7], 0, 88);
}

// Compares what is left of the difference with the step, its half and its quarter in turn. A
// difference too large for the step ends at magnitude 7, and the step grows until the predictor
// catches up.
uint32_t Encode(int32_t& predictor, int32_t& index, int32_t sample)
{
    int32_t difference = sample - predictor;
    uint32_t code = 0;
    if (difference < 0)
    {
        code = 8;
        difference = -difference;
    }
    int32_t step = kSteps[index];
    if (difference >= step)
    {
        code |= 4;
        difference -= step;
    }
    step >>= 1;
    if (difference >= step)
    {
        code |= 2;
        difference -= step;
    }
    step >>= 1;
    if (difference >= step)
        code |= 1;
    Step(predictor, index, code);
    return code;
}
} // namespace

int32_t WENCGetEncodeData(WENCInfo* info, uint32_t flag, const int16_t* pcm, int32_t samples, uint8_t* out)
{
    if (!info || !pcm || !out || samples <= 0)
        return 0;
    if (flag == WENC_FLAG_FIRST)
        std::memset(info, 0, sizeof *info);
    // The carried state is clamped because the index goes straight into kSteps, whose entries run
    // from 0 to 88.
    int32_t predictor = Clamp(info->predictor, -32768, 32767);
    int32_t index = Clamp(info->stepIndex, 0, 88);
    const int32_t bytes = samples / 2;
    for (int32_t i = 0; i < bytes; ++i)
    {
        const uint32_t high = Encode(predictor, index, pcm[2 * i]);
        const uint32_t low = Encode(predictor, index, pcm[2 * i + 1]);
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    info->predictor = predictor;
    info->stepIndex = index;
    return bytes;
}

// From a zeroed state the byte 0x7F decodes to 11 and then 11 - 30 = -19.
void WENCHost_Decode(WENCHostDecoder* decoder, const uint8_t* data, int32_t bytes, int16_t* pcm)
{
    if (!decoder || !data || !pcm)
        return;
    int32_t predictor = Clamp(decoder->predictor, -32768, 32767);
    int32_t index = Clamp(decoder->stepIndex, 0, 88);
    for (int32_t i = 0; i < bytes; ++i)
    {
        Step(predictor, index, data[i] >> 4);
        pcm[2 * i] = static_cast<int16_t>(predictor);
        Step(predictor, index, data[i] & 15u);
        pcm[2 * i + 1] = static_cast<int16_t>(predictor);
    }
    decoder->predictor = predictor;
    decoder->stepIndex = index;
}
