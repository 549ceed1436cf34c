#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Where a signal's low-frequency energy peaks, and the zero-phase filters the
// AutoMaster's scores share. Stateless; each call allocates its own vectors.
namespace automaster
{
    // A stretch of sustained low-band punch: first and last sample (inclusive)
    // and the sample of its highest smoothed envelope.
    struct TransientRegion
    {
        int32_t start = 0;
        int32_t end = 0;
        int32_t peak = 0;
    };

    struct BiquadCoeffs
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    // Second-order Butterworth designs (computed in double, stored as floats).
    BiquadCoeffs butterworthHighPass (double sampleRate, double hz) noexcept;
    BiquadCoeffs butterworthLowPass (double sampleRate, double hz) noexcept;

    // Filters [begin, end) forward, then backward, from zero state each way:
    // the magnitude response squared, no phase shift.
    void runBiquad (float* begin, float* end, const BiquadCoeffs& c) noexcept;

    // The samples high-passed (twice through runBiquad) and then low-passed
    // (twice); a corner of 0 or below skips that side.
    std::vector<float> bandPassMono (const float* samples, size_t count, double sampleRate, float highPassHz, float lowPassHz);

    // The rectified signal low-passed once through runBiquad, negatives set to 0.
    std::vector<float> followEnvelope (const float* samples, size_t count, double sampleRate, float cutoffHz);

    // Up to 8 regions of sustained 35..140 Hz punch (at least 220 ms each,
    // widened by 18 ms, 320 ms in all), the strongest, in time order.
    std::vector<TransientRegion> detectTransients (double sampleRate, const juce::AudioBuffer<float>& buffer);

    // The sample peak of the regions' 75th-percentile region, dB; -200 for none.
    float measureTransientLevel (const juce::AudioBuffer<float>& buffer, const std::vector<TransientRegion>& regions);

    // Sample indices of the bass band's beats (0..120 Hz envelope maxima at
    // least 35 % of the largest, at least 250 ms apart; a stronger one within
    // 250 ms replaces the previous).
    std::vector<int> analyseLowBandHits (const float* samples, size_t count, double sampleRate);
}
