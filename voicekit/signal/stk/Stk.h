// The base of the kit's DSP units: one global sample rate, and the frame buffer every unit keeps its samples in.
// Units work one float sample at a time in single precision, claim their buffers through the kit's hooks and
// report no errors: a value out of range is clamped or ignored as each unit says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stk
{

class Stk
{
  public:
    Stk() = default;
    virtual ~Stk() = default;

    static float sampleRate() { return srate_; }
    // Takes the rate only when it is above 0 and differs from the current one. No unit is told: units read the
    // rate when they are built or set, so the last rate set decides later settings of every unit.
    static void setSampleRate(float rate);

    // Tells a unit that the global rate changed (nothing calls it; units that scale with the rate refine it).
    virtual void sampleRateChanged(float newRate, float oldRate) {}
    void ignoreSampleRateChange(bool ignore = true) { ignoreSampleRateChange_ = ignore; }

    // Errors are not reported.
    static void handleError() {}

  protected:
    bool ignoreSampleRateChange_ = false;

  private:
    static float srate_;
};

// Interleaved samples of some frames of some channels, claimed 16-byte aligned through the kit's hooks.
class StkFrames
{
  public:
    explicit StkFrames(uint32_t nFrames = 0, uint32_t nChannels = 0);
    StkFrames(const StkFrames&) = delete;
    StkFrames& operator=(const StkFrames&) = delete;
    ~StkFrames();

    // No bounds test.
    float& operator[](size_t n) { return data_[n]; }
    float operator[](size_t n) const { return data_[n]; }

    size_t size() const { return size_; }
    uint32_t frames() const { return nFrames_; }
    uint32_t channels() const { return nChannels_; }
    bool empty() const { return size_ == 0; }
    float dataRate() const { return dataRate_; }

    // A new claim only when the new size exceeds what is claimed; the contents are then not kept (they start
    // at 0.0 here).
    void resize(uint32_t nFrames, uint32_t nChannels = 1);
    // As resize, then every sample set to value.
    void resize(uint32_t nFrames, uint32_t nChannels, float value);

  private:
    void claim(size_t count);

    float* data_ = nullptr;
    float dataRate_;
    uint32_t nFrames_ = 0;
    uint32_t nChannels_ = 0;
    size_t size_ = 0;
    size_t bufferSize_ = 0;
};

} // namespace stk
