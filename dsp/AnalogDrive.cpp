#include "AnalogDrive.h"
#include "ControlGrid.h"
#include "VectorBuilds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The curve is computed on whole arrays; GCC turns its clamps into vector
// min/max only when comparisons are not treated as trapping (the default of
// other compilers). Nothing here relies on floating-point exceptions.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC optimize ("no-trapping-math")
 // Every multiply and add rounds on its own in every build below (the
 // AVX-512 one could fuse them otherwise).
 #pragma GCC optimize ("fp-contract=off")
#endif

namespace
{
    // e^x for x in [-50, 50], within about one unit in the last place of the
    // library's expf, written so that the compiler can vectorise loops over it.
    inline float exponential (float x) noexcept
    {
        constexpr float log2e = 1.44269504088896341f;
        constexpr float ln2Hi = 0.693359375f;
        constexpr float ln2Lo = -2.12194440e-4f;
        constexpr float roundingBias = 12582912.0f;   // 1.5 x 2^23: adding it rounds to an integer

        const float biased = x * log2e + roundingBias;
        int32_t bits;
        std::memcpy (&bits, &biased, sizeof bits);
        const int32_t n = bits - 0x4B400000;
        const float fn = biased - roundingBias;

        float r = x - fn * ln2Hi;
        r = r - fn * ln2Lo;

        const float r2 = r * r;
        float p = 1.9875691500e-4f;
        p = p * r + 1.3981999507e-3f;
        p = p * r + 8.3334519073e-3f;
        p = p * r + 4.1665795894e-2f;
        p = p * r + 1.6666665459e-1f;
        p = p * r + 5.0000001201e-1f;
        p = p * r2 + r + 1.0f;

        const uint32_t scaleBits = (uint32_t) (n + 127) << 23;
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return p * scale;
    }

    inline float clampTo (float v, float lo, float hi) noexcept
    {
        v = v < lo ? lo : v;
        return v > hi ? hi : v;
    }

    inline float newtonStep (float y, float u) noexcept
    {
        const float e = exponential (clampTo (-19.230768f * y, -50.0f, 50.0f));
        const float step = ((e - 1.0f) * -0.00224f + (y - u)) / (1.0f + 0.043076921f * e);
        return y - clampTo (step, -0.3f, 0.3f);
    }

    constexpr int newtonSteps = 10;
}

float AnalogDrive::saturate (float u) noexcept
{
    float y = 0.10714286f * u;
    for (int i = 0; i < newtonSteps; ++i)
        y = newtonStep (y, u);
    return y;
}

namespace
{
    // Ten passes over the array rather than ten steps per sample, so that every
    // pass is one vectorisable loop; the arithmetic per sample is the same.
    inline __attribute__ ((always_inline)) void saturateArray (const float* in, float* out, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = 0.10714286f * in[i];

        for (int k = 0; k < newtonSteps; ++k)
            for (int i = 0; i < numSamples; ++i)
                out[i] = newtonStep (out[i], in[i]);
    }

   #if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
    // Also built for AVX-512 (16 lanes) and AVX2 (8 lanes), neither with fused
    // multiply-adds: the arithmetic per value is the same in all three builds.
    __attribute__ ((target ("avx512f"), noinline))
    void saturateWidest (const float* in, float* out, int numSamples) noexcept { saturateArray (in, out, numSamples); }

    __attribute__ ((target ("avx2"), noinline))
    void saturateWide (const float* in, float* out, int numSamples) noexcept { saturateArray (in, out, numSamples); }
   #endif
}

void AnalogDrive::saturate (const float* in, float* out, int numSamples) noexcept
{
   #if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
    switch (vectorbuilds::widthInUse())
    {
        case 16: saturateWidest (in, out, numSamples); return;
        case 8:  saturateWide (in, out, numSamples); return;
        default: break;
    }
   #endif
    saturateArray (in, out, numSamples);
}

void AnalogDrive::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    const float dcCoefficient = (float) std::exp (-43.9823 / sampleRate);
    const float smoothCoefficient = 1.0f - (float) std::exp (-198581.56 / sampleRate);

    for (auto& blocker : dcBlockers)
        blocker = { dcCoefficient, 0.0f, 0.0f };
    for (auto& smoother : smoothers)
        smoother = { smoothCoefficient, 0.0f };

    firstStageMix = secondStageMix = 0.0f;
    controlPhase = 0;
}

namespace
{
    // The mixes' share per tick of the control grid.
    const float gridShare = controlgrid::tickShare (AnalogDrive::perCallShare);
}

void AnalogDrive::glide (float amount, float share) noexcept
{
    const float x = std::min (1.0f, std::max (0.0f, amount));
    const float firstTarget = std::min (1.0f, std::max (0.0f, x / 0.75f));
    const float secondTarget = std::min (1.0f, std::max (0.0f, (x - 0.75f) * 4.0f));

    firstStageMix += (firstTarget - firstStageMix) * share;
    secondStageMix += (secondTarget - secondStageMix) * share;
}

void AnalogDrive::render (float* left, float* right, int numSamples) noexcept
{
    const float a = firstStageMix, b = secondStageMix;
    if (a < 0.0001f && b < 0.0001f)
        return;

    const float gain = std::pow (10.0f, 1.9f * (a + b) / 20.0f);

    processChannel (left, numSamples, 0, a, b, gain);
    if (right != nullptr)
        processChannel (right, numSamples, 1, a, b, gain);
}

void AnalogDrive::process (float amount, float* left, float* right, int numSamples) noexcept
{
    if (numSamples < 1 || left == nullptr)
        return;

    glide (amount, perCallShare);
    render (left, right, numSamples);
}

void AnalogDrive::processOnGrid (float amount, float* left, float* right, int numSamples, int tickLength) noexcept
{
    if (numSamples < 1 || left == nullptr)
        return;

    tickLength = std::max (1, tickLength);
    for (int start = 0; start < numSamples;)
    {
        if (controlPhase == 0)
            glide (amount, gridShare);
        const int n = std::min (numSamples - start, tickLength - controlPhase);
        render (left + start, right != nullptr ? right + start : nullptr, n);
        start += n;
        controlPhase = (controlPhase + n) % tickLength;
    }
}

namespace
{
    // One saturation stage over a run of samples: a fixed dry/saturated blend,
    // the one-pole smoother, the DC blocker, then the wet share mixed with s.
    inline void runStage (float* s, const float* saturated, int numSamples, float mix,
                          DriveOnePole& smoother, DriveDcBlocker& blocker) noexcept
    {
        float state = smoother.state;
        float previousInput = blocker.previousInput, previousOutput = blocker.previousOutput;
        const float smoothCoef = smoother.coefficient, dcCoef = blocker.coefficient;

        for (int i = 0; i < numSamples; ++i)
        {
            const float v = (0.001f * s[i] + 0.008333334f * saturated[i]) * 107.14285f;
            state = state + (v - state) * smoothCoef;
            const float out = dcCoef * previousOutput + (state - previousInput);
            previousInput = state;
            previousOutput = out;
            s[i] = s[i] * (1.0f - mix) + out * mix;
        }

        smoother.state = state;
        blocker.previousInput = previousInput;
        blocker.previousOutput = previousOutput;
    }
}

void AnalogDrive::processChannel (float* samples, int numSamples, int channel, float a, float b, float gain) noexcept
{
    constexpr int scratchSize = 256;
    float scratch[scratchSize];

    for (int start = 0; start < numSamples; start += scratchSize)
    {
        float* s = samples + start;
        const int n = std::min (scratchSize, numSamples - start);

        if (a > 0.0001f)
        {
            saturate (s, scratch, n);
            runStage (s, scratch, n, a, smoothers[channel], dcBlockers[channel]);
        }

        if (b > 0.0001f)
        {
            saturate (s, scratch, n);
            runStage (s, scratch, n, b, smoothers[2 + channel], dcBlockers[2 + channel]);
        }

        for (int i = 0; i < n; ++i)
            s[i] *= gain;
    }
}
