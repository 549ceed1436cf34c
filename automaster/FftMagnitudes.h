#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

// The AutoMaster's measures take thousands of short spectra per run. These
// helpers keep one transform per size for the whole process (its plan is made
// once; a transform may run on several threads at once, each on its own data)
// and take the magnitudes of only the bins a measure reads, with the very
// values juce::dsp::FFT::performFrequencyOnlyForwardTransform gives them.
namespace automaster
{
    template <int order>
    const juce::dsp::FFT& sharedFft()
    {
        static const juce::dsp::FFT fft (order);
        return fft;
    }

    // |re + i im| as std::abs of a std::complex<float> returns it: the float of
    // the double-precision square root of the double-precision sum of squares
    // (exact squares, one rounding each for the sum, the root and the float).
    // Anything not finite goes to the library.
    inline float binMagnitude (float re, float im) noexcept
    {
        const float m = (float) std::sqrt ((double) re * (double) re + (double) im * (double) im);
        return std::isfinite (m) ? m : std::abs (std::complex<float> (re, im));
    }

    // The real forward transform of data[0 .. size) in place (data holds at
    // least size + 2 floats), then the magnitudes of bins first .. last
    // (at most size / 2) written to data[first .. last]: what
    // performFrequencyOnlyForwardTransform leaves at those indices.
    template <int order>
    void binMagnitudes (float* data, int first, int last) noexcept
    {
        sharedFft<order>().performRealOnlyForwardTransform (data, true);
        // Bin k's pair sits at 2k, 2k + 1, so writing index k from the lowest
        // bin up never overwrites a pair still to be read (k <= 2k).
        for (int k = first; k <= last; ++k)
            data[k] = binMagnitude (data[2 * k], data[2 * k + 1]);
    }
}
