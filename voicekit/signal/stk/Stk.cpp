/*
 * Holds the global sample rate and manages the sample buffers. resize reuses the claimed memory
 * while the new size fits and otherwise goes through claim, which reports failure only by leaving
 * bufferSize_ at 0.
 */
#include "voicekit/signal/stk/Stk.h"

#include "voicekit/foundation/MemoryManager.h"

#include <cstring>

namespace stk
{

float Stk::srate_ = 44100.0f;

void Stk::setSampleRate(float rate)
{
    if (rate > 0.0f && rate != srate_)
        srate_ = rate;
}

StkFrames::StkFrames(uint32_t nFrames, uint32_t nChannels) : dataRate_(Stk::sampleRate())
{
    resize(nFrames, nChannels);
}

StkFrames::~StkFrames()
{
    if (data_ != nullptr)
        Tivrel::Foundation::MemoryManager::Free(data_);
}

void StkFrames::claim(size_t count)
{
    // The old block is released before the new one is requested, so its samples are gone even if
    // the request fails.
    if (data_ != nullptr)
        Tivrel::Foundation::MemoryManager::Free(data_);
    data_ = nullptr;
    bufferSize_ = 0;
    // Keeps the byte count within 32 bits: at most 1073741823 samples.
    if (count == 0 || count > UINT32_MAX / sizeof(float))
        return;
    const uint32_t bytes = static_cast<uint32_t>(count * sizeof(float));
    data_ = static_cast<float*>(Tivrel::Foundation::MemoryManager::Alloc(bytes, 16));
    if (data_ == nullptr)
        return;
    std::memset(data_, 0, bytes);
    bufferSize_ = count;
}

void StkFrames::resize(uint32_t nFrames, uint32_t nChannels)
{
    const size_t size = static_cast<size_t>(nFrames) * nChannels;
    // Shrinking keeps bufferSize_, so growing back within it needs no claim and finds the old
    // samples still there.
    if (size > bufferSize_)
        claim(size);
    if (size > bufferSize_) {
        // The claim failed: an empty buffer rather than one that indexes nothing.
        nFrames_ = 0;
        nChannels_ = 0;
        size_ = 0;
        return;
    }
    nFrames_ = nFrames;
    nChannels_ = nChannels;
    size_ = size;
}

void StkFrames::resize(uint32_t nFrames, uint32_t nChannels, float value)
{
    resize(nFrames, nChannels);
    for (size_t i = 0; i < size_; ++i)
        data_[i] = value;
}

} // namespace stk
