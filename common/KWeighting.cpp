/*
 * Designs the two K-weighting biquads with the bilinear transform, each prewarped through tan.
 * KWeightingFilter::prepare assigns fresh stages, which replaces the coefficients and clears the
 * filter state.
 */
#include "KWeighting.h"

#include <cmath>

namespace kweighting
{
    LoudnessBiquad makeShelf (double sampleRate) noexcept
    {
        // pi x 1681.974450955533 Hz over the rate.
        const double K = std::tan (5284.078578647628 / sampleRate);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647102589335;
        const double Vb = 1.2587209338549672;
        // Dividing all five coefficients by a0 lets process() run without a leading divide.
        const double a0 = 1.0 + K / Q + K * K;

        LoudnessBiquad s;
        s.b0 = (Vh + Vb * K / Q + K * K) / a0;
        s.b1 = 2.0 * (K * K - Vh) / a0;
        s.b2 = (Vh - Vb * K / Q + K * K) / a0;
        s.a1 = 2.0 * (K * K - 1.0) / a0;
        s.a2 = (1.0 - K / Q + K * K) / a0;
        return s;
    }

    LoudnessBiquad makeHighPass (double sampleRate) noexcept
    {
        // pi x 38.13547087602444 Hz over the rate.
        const double K = std::tan (119.8061151453059 / sampleRate);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;

        LoudnessBiquad s;
        // The numerator 1, -2, 1 places a double zero at DC.
        s.b0 = 1.0 / a0;
        s.b1 = -2.0 / a0;
        s.b2 = 1.0 / a0;
        s.a1 = 2.0 * (K * K - 1.0) / a0;
        s.a2 = (1.0 - K / Q + K * K) / a0;
        return s;
    }
}

void KWeightingFilter::prepare (double sampleRate) noexcept
{
    shelf = kweighting::makeShelf (sampleRate);
    highPass = kweighting::makeHighPass (sampleRate);
}
