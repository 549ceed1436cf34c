#pragma once

// What the meters' maxima must show, measured apart from the meters: a quiet
// bed of pink noise with two short events a decaying hold would lose between
// two reads (a single-sample click on the left and a band-limited burst on the
// right whose peaks fall between samples), its sample peak, and its true peak
// read from a 16x band-limited reconstruction.

#include "PinkNoise.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace peakmaxima
{
inline juce::AudioBuffer<float> clicksOverNoise (double rate, double seconds = 2.0)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, length);
    testsignals::PinkNoise left (31), right (32);
    for (int i = 0; i < length; ++i)
    {
        b.setSample (0, i, 0.06f * left.next());   // about -40 dBFS RMS
        b.setSample (1, i, 0.06f * right.next());
    }

    // The click: one sample at -1.00 dBFS, at an odd place.
    b.setSample (0, (int) (0.5 * rate) + 37, 0.89125094f);

    // The burst: a quarter of the rate under a Hann window of 96 samples,
    // sampled 45 degrees off its crests, so its samples stay near 3 dB below
    // its true peak of about -0.3 dBTP.
    const int start = (int) (1.3 * rate) + 11, span = 96;
    for (int k = 0; k < span; ++k)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (k + 0.5) / span);
        b.addSample (1, start + k, (float) (0.97 * window * std::cos (0.5 * pi * k + 0.25 * pi)));
    }
    return b;
}

// A tone on both channels whose waveform peaks at peakDb between its
// samples: at a quarter of the rate, a quarter turn off its crests, every
// sample lies 3 dB below that peak.
inline juce::AudioBuffer<float> toneAtTruePeak (double rate, double hz, double peakDb, double seconds)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    const double amplitude = std::pow (10.0, peakDb / 20.0);
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * hz * i / rate + 0.25 * pi)));
    return b;
}

// Independent pink noise on both channels at about rmsDb dBFS RMS.
inline juce::AudioBuffer<float> quietPinkNoise (double rate, double rmsDb, double seconds, int seed = 41)
{
    const float gain = (float) std::pow (10.0, (rmsDb + 21.0) / 20.0);   // the generator gives about -21 dBFS
    testsignals::PinkNoise left (seed), right (seed + 1);
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (0, i, gain * left.next());
        b.setSample (1, i, gain * right.next());
    }
    return b;
}

// Samples from..to of a signal, as a buffer of their own.
inline juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& b, int from, int to)
{
    juce::AudioBuffer<float> out (b.getNumChannels(), to - from);
    for (int c = 0; c < b.getNumChannels(); ++c)
        out.copyFrom (c, 0, b, c, from, to - from);
    return out;
}

inline float samplePeakDb (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return 20.0f * std::log10 (std::max (1.0e-10f, peak));
}

// The largest |x| of the signal reconstructed at 16 points per sample: sinc
// kernels 128 samples long under a Kaiser window (beta 10). Only the places
// where two neighbouring samples reach `loud` are reconstructed (lower it
// for quiet signals).
inline double truePeakDb16x (const juce::AudioBuffer<float>& b, float loud = 0.1f)
{
    constexpr int half = 64, phases = 16;
    constexpr double pi = juce::MathConstants<double>::pi, beta = 10.0;
    const auto besselI0 = [] (double v)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 50; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };

    std::vector<double> kernel ((size_t) (2 * half * phases));
    for (int j = 0; j < phases; ++j)
        for (int k = 0; k < 2 * half; ++k)
        {
            const double t = (k - half + 1) - j / (double) phases;
            const double s = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            const double u = t / (double) half;
            const double w = std::abs (u) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - u * u)) / besselI0 (beta);
            kernel[(size_t) (j * 2 * half + k)] = s * w;
        }

    double peak = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const float* x = b.getReadPointer (c);
        const int n = b.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            peak = std::max (peak, (double) std::abs (x[i]));
            if (i < half - 1 || i + half >= n)
                continue;
            // Only near the loud places: the bed cannot come close.
            if (std::abs (x[i]) < loud && std::abs (x[i + 1]) < loud)
                continue;
            for (int j = 1; j < phases; ++j)
            {
                double acc = 0.0;
                const double* h = kernel.data() + j * 2 * half;
                const float* p = x + i - half + 1;
                for (int k = 0; k < 2 * half; ++k)
                    acc += h[k] * (double) p[k];
                peak = std::max (peak, std::abs (acc));
            }
        }
    }
    return 20.0 * std::log10 (std::max (1.0e-10, peak));
}

// How often the window's refresh reads the meters while the audio plays.
enum class ReadPattern { afterEveryBlock, every16ms, every300ms };

inline const char* name (ReadPattern p)
{
    return p == ReadPattern::afterEveryBlock ? "after every block" : p == ReadPattern::every16ms ? "every 16 ms" : "every 300 ms";
}

// Plays the signal in blocks through process(start, length) and calls read()
// as the pattern says (a late timer fires once, then waits its period again),
// and once more at the end.
template <typename Process, typename Read>
void playAndRead (const juce::AudioBuffer<float>& signal, int blockSize, ReadPattern pattern, double rate,
                  Process&& process, Read&& read)
{
    const int period = pattern == ReadPattern::every16ms ? (int) (0.016 * rate) : (int) (0.3 * rate);
    int sinceRead = 0;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        process (start, length);
        sinceRead += length;
        if (pattern == ReadPattern::afterEveryBlock || sinceRead >= period)
        {
            read();
            sinceRead = 0;
        }
    }
    read();
}

// Plays the signal through a processor in host blocks, reading as playAndRead
// does; returns what the processor handed back.
template <typename Processor, typename Read>
juce::AudioBuffer<float> playThrough (Processor& processor, const juce::AudioBuffer<float>& signal, int blockSize,
                                      ReadPattern pattern, double rate, Read&& read)
{
    const int channels = signal.getNumChannels();
    juce::AudioBuffer<float> output (channels, signal.getNumSamples());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    playAndRead (signal, blockSize, pattern, rate,
                 [&] (int start, int length)
                 {
                     block.setSize (channels, length, false, false, true);
                     for (int c = 0; c < channels; ++c)
                         block.copyFrom (c, 0, signal, c, start, length);
                     processor.processBlock (block, midi);
                     for (int c = 0; c < channels; ++c)
                         output.copyFrom (c, start, block, c, 0, length);
                 },
                 read);
    return output;
}
} // namespace peakmaxima
