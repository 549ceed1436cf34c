/*
 * Generators fill a std::vector<float> sample by sample, and the measurements read any float range
 * [from, to) through a pointer or a vector, so tests can inspect a section's output without the
 * processor. StereoSignal owns two channel vectors; view() wraps a stretch of them in a
 * juce::AudioBuffer that points into the vectors, and inBlocks hands successive views to the code
 * under test, so anything it writes lands back in left and right. testRates lists the sample rates
 * tests repeat their checks at.
 */
#pragma once

// Measuring helpers for the chain-section tests: generated signals and level,
// tone and finiteness measurements on plain float arrays.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

namespace sectiontest
{
    constexpr double pi = 3.14159265358979323846;

    // Phase counts from sample 0; at 48 kHz a 1 kHz tone repeats every 48 samples.
    inline std::vector<float> sine (int numSamples, double rate, double hz, float amplitude, double phase = 0.0)
    {
        std::vector<float> v ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / rate + phase);
        return v;
    }

    // Uniform values in [−amplitude, amplitude) from a seeded juce::Random, so one seed gives the
    // same sequence on every run.
    inline std::vector<float> noise (int numSamples, float amplitude, int seed)
    {
        std::vector<float> v ((size_t) numSamples);
        juce::Random r (seed);
        for (auto& x : v)
            x = amplitude * (2.0f * r.nextFloat() - 1.0f);
        return v;
    }

    // Exponential sweep from f0 to f1 Hz.
    inline std::vector<float> sweep (int numSamples, double rate, double f0, double f1, float amplitude)
    {
        std::vector<float> v ((size_t) numSamples);
        // With k = ln(f1/f0) the phase 2π·f0·T/k·(e^(tk/T) − 1) has instantaneous frequency
        // f0·e^(tk/T): f0 at the first sample, rising to f1 at t = T. For 20 Hz to 20 kHz, k = ln
        // 1000 ≈ 6.91. f0 and f1 must be positive.
        const double T = numSamples / rate, k = std::log (f1 / f0);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * f0 * T / k * (std::exp (t / T * k) - 1.0));
        }
        return v;
    }

    inline double rms (const float* x, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        // Squares are summed in double; an empty range divides by 1 and gives 0.
        return std::sqrt (sum / juce::jmax (1, to - from));
    }

    inline double rms (const std::vector<float>& x, int from, int to)   { return rms (x.data(), from, to); }

    // Zero and negative inputs are floored at 1e-20, which reads as −400 dB instead of minus
    // infinity.
    inline double db (double linear)   { return 20.0 * std::log10 (juce::jmax (1e-20, linear)); }

    // Amplitude of the hz component over [from, to) (a whole number of cycles
    // is not needed for long windows; a Hann window keeps leakage low).
    inline double toneAmplitude (const float* x, int from, int to, double rate, double hz)
    {
        std::complex<double> acc;
        double windowSum = 0.0;
        const int n = to - from;
        for (int i = 0; i < n; ++i)
        {
            // Hann weights sampled at (i + 0.5)/n, so neither end weight is exactly zero.
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / n);
            // The complex exponential uses the absolute sample index, so windows at different
            // offsets measure against the same phase reference.
            acc += w * (double) x[from + i] * std::polar (1.0, -2.0 * pi * hz * (from + i) / rate);
            windowSum += w;
        }
        // A sine of amplitude A correlates to about A/2 times the window sum, so doubling and
        // dividing by that sum gives A back.
        return 2.0 * std::abs (acc) / windowSum;
    }

    inline double toneAmplitude (const std::vector<float>& x, int from, int to, double rate, double hz)
    {
        return toneAmplitude (x.data(), from, to, rate, hz);
    }

    inline bool allFinite (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                return false;
        return true;
    }

    inline float peak (const float* x, int n)
    {
        // Starts at 0, so n of 0 gives 0.
        float p = 0.0f;
        for (int i = 0; i < n; ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    }

    // Response in dB of a normalised biquad at hz.
    inline double biquadDb (double b0, double b1, double b2, double a1, double a2, double hz, double rate)
    {
        // z is e^(−jω) with ω = 2π·hz/rate; a1 and a2 are the feedback terms with a0 already 1.
        const auto z = std::polar (1.0, -2.0 * pi * hz / rate);
        return 20.0 * std::log10 (std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z)));
    }

    // Two channels held as vectors, viewed as a juce::AudioBuffer.
    struct StereoSignal
    {
        std::vector<float> left, right;

        StereoSignal (std::vector<float> l, std::vector<float> r) : left (std::move (l)), right (std::move (r)) {}
        explicit StereoSignal (const std::vector<float>& both) : left (both), right (both) {}

        int size() const { return (int) left.size(); }

        // The buffer points into the vectors from index from onward; from + count must stay within
        // size().
        juce::AudioBuffer<float> view (int from, int count)
        {
            float* channels[2] = { left.data() + from, right.data() + from };
            return juce::AudioBuffer<float> (channels, 2, count);
        }
    };

    // Runs process (AudioBuffer&) over the signal in blocks of blockSize.
    template <typename Fn>
    void inBlocks (StereoSignal& s, int blockSize, Fn&& process)
    {
        // The last view holds the remainder: 1000 samples in blocks of 256 give three views of 256
        // and one of 232.
        for (int pos = 0; pos < s.size(); pos += blockSize)
        {
            auto view = s.view (pos, juce::jmin (blockSize, s.size() - pos));
            process (view);
        }
    }

    inline const std::vector<double>& testRates()
    {
        // Built once, on the first call, and returned by reference.
        static const std::vector<double> rates { 44100.0, 48000.0, 96000.0, 192000.0 };
        return rates;
    }
}
