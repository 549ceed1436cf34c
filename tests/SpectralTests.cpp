/*
 * Tests SpectralProcessor on its own and inside the full processor. Settings and apply() write the
 * fields a block's settings set, and run() pushes a whole buffer through process() in views of
 * fixed length; the signal helpers build noise shaped by the reference curve, sines, windowed tone
 * amplitudes and third-octave band levels. The tests check the bin layout and coefficients made by
 * prepare(), how the setters snap values and when they reset state, the gain and smoothing laws,
 * bit-exact agreement across lane builds and block lengths, both engines' delay and audible
 * effect, the display feed and the latency the processor reports. The lane width is chosen
 * globally, so tests that change it set the widest build back at their end.
 */
#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "dsp/SpectralKernels.h"
#include "dsp/SpectralProcessor.h"
#include "TestSignals.h"
#include "OutputHash.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The settings the chain writes before every block, at the parameters'
    // defaults, with the amount given in percent.
    struct Settings
    {
        // Given in percent; apply() divides by 100 and clamps to [0, 1].
        float amountPct = 100.0f;
        bool cutOnly = false;
        float smoothMs = 8.0f;
        float returnMs = 8.0f;
        float transientPct = 0.0f;
        float maxFreq = 20000.0f;
        float threshold = -17.0f;
        float hiRolloff = 0.0f;
        float boostQ = 0.25f;
        float cutQ = 0.91f;
        float range = 6.0f;
        bool highQuality = false;
        bool display = false;
    };

    // Writes every setting into the module in one fixed order. The maximum frequency, threshold
    // and high rolloff go through their setters because those rebuild the bin layout or the
    // targets; the two times each call updateTimeConstants straight after being set, so the
    // coefficients are derived from both. decisionInterval is set to 4 every time.
    void apply (SpectralProcessor& s, const Settings& p)
    {
        s.decisionInterval = 4;
        s.hqActive = p.highQuality;
        // jlimit clamps out-of-range percentages, so 150 % acts as 100 % and a negative amount as
        // 0.
        s.amount = juce::jlimit (0.0f, 1.0f, p.amountPct / 100.0f);
        s.cutOnly = p.cutOnly;
        s.smoothMs = p.smoothMs;
        s.updateTimeConstants();
        s.returnMs = p.returnMs;
        s.updateTimeConstants();
        s.transientProtect = juce::jlimit (0.0f, 1.0f, p.transientPct / 100.0f);
        s.setMaxFreq (p.maxFreq);
        s.displayEnabled = p.display;
        s.setThreshold (p.threshold);
        s.setHiRolloff (p.hiRolloff);
        s.boostQ = p.boostQ;
        s.cutQ = p.cutQ;
        s.range = p.range;
    }

    // Runs a whole signal through the module in blocks of the given length.
    juce::AudioBuffer<float> run (SpectralProcessor& s, const juce::AudioBuffer<float>& input, int blockSize,
                                  const std::function<void (int)>& beforeBlock = {})
    {
        // The output starts as a copy of the input and is processed in place, so the caller's
        // input stays untouched for later comparison.
        juce::AudioBuffer<float> out (input);
        const int n = out.getNumSamples();
        for (int pos = 0; pos < n; pos += blockSize)
        {
            // The last block may be shorter: 4800 samples in blocks of 512 give nine full blocks
            // and one of 192.
            const int len = std::min (blockSize, n - pos);
            // The hook gets the block's first sample index, so a test can change a setting at a
            // chosen position, e.g. the maximum frequency at sample 4000.
            if (beforeBlock)
                beforeBlock (pos);
            // This buffer refers to out's own channel memory starting at pos, so process() writes
            // straight into out without a copy.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, len);
            s.process (view);
        }
        return out;
    }

    // Noise whose spectrum follows the module's reference curve (its bins are
    // of constant bandwidth, so the power density follows the curve), made in
    // the frequency domain with random phases. Stereo, the two channels
    // independent, scaled to the given RMS.
    juce::AudioBuffer<float> referenceNoise (double rate, int order, float rms, int seed)
    {
        // n = 2^order samples; order 15 gives 32768, about 0.68 s at 48 kHz.
        const int n = 1 << order;
        juce::dsp::FFT fft (order);
        juce::AudioBuffer<float> out (2, n);
        juce::Random random (seed);

        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> data ((size_t) (2 * n), 0.0f);
            // Bins 0 and n/2 are left at zero, so the noise has neither a DC nor a Nyquist
            // component.
            for (int k = 1; k < n / 2; ++k)
            {
                // Bin k lies at k * rate / n; with order 15 at 48 kHz the bins are 1.4648 Hz
                // apart.
                const float f = (float) (k * rate / n);
                // Components below 15 Hz are left out; above, the curve's dB value becomes an
                // amplitude, so 0 dB gives 1 and -20 dB gives 0.1.
                const float mag = f < 15.0f ? 0.0f : std::pow (10.0f, SpectralProcessor::referenceCurveDb (f) / 20.0f);
                const float phase = (float) (2.0 * pi * random.nextDouble());
                data[(size_t) (2 * k)] = mag * std::cos (phase);
                data[(size_t) (2 * k + 1)] = mag * std::sin (phase);
            }
            // The buffer holds interleaved real and imaginary pairs over 2n floats; the real-only
            // inverse transform leaves the time signal in its first n values.
            fft.performRealOnlyInverseTransform (data.data());
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += (double) data[(size_t) i] * data[(size_t) i];
            // The scale is chosen from the measured RMS of the result, so whatever scaling the
            // inverse transform applies drops out and each channel ends at exactly the requested
            // RMS.
            const float scale = rms / (float) std::sqrt (sum / n);
            for (int i = 0; i < n; ++i)
                out.setSample (ch, i, data[(size_t) i] * scale);
        }
        return out;
    }

    // The same sine goes into every channel, with phase 0 at the buffer's first sample.
    void addSine (juce::AudioBuffer<float>& b, double rate, double hz, float amplitude)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto v = amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.addSample (ch, i, v);
        }
    }

    // Amplitude of the component at hz in channel ch over [start, start + len).
    double toneAmplitude (const juce::AudioBuffer<float>& b, int ch, double rate, double hz, int start, int len)
    {
        // A single-frequency DFT under a Hann window; the phase uses the absolute sample index
        // start + i, so windows at different starts measure the same tone consistently.
        double re = 0.0, im = 0.0;
        for (int i = 0; i < len; ++i)
        {
            // Hann window over len samples (len must be above 1); its mean is 0.5, which is why
            // the result is divided by 0.5 * len.
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / (len - 1));
            const double x = w * b.getSample (ch, start + i);
            re += x * std::cos (2.0 * pi * hz * (start + i) / rate);
            im += x * std::sin (2.0 * pi * hz * (start + i) / rate);
        }
        // The factor 2 accounts for a real sine splitting between +hz and -hz, so a sine of
        // amplitude A reads as about A.
        return 2.0 * std::sqrt (re * re + im * im) / (0.5 * len);
    }

    // Long-term level in dB of third-octave-wide bands, by averaged
    // periodograms of channel ch over [start, start + len).
    std::vector<double> bandLevelsDb (const juce::AudioBuffer<float>& b, int ch, double rate, int start, int len,
                                      const std::vector<double>& centres)
    {
        // Frames of 8192 samples under a Hann window, overlapping by half; frame powers are added
        // up, and the tests compare two results over equal lengths, so the frame count cancels in
        // their dB difference.
        constexpr int order = 13;
        constexpr int size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> power (size / 2 + 1, 0.0);
        std::vector<float> frame (2 * size);

        // Only whole frames inside [start, start + len) are used; a tail shorter than a frame is
        // ignored.
        for (int pos = start; pos + size <= start + len; pos += size / 2)
        {
            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = b.getSample (ch, pos + i) * (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
            // The transform needs a working buffer of 2 * size floats; afterwards the first size /
            // 2 + 1 values hold magnitudes.
            std::fill (frame.begin() + size, frame.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (int k = 0; k <= size / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
        }

        std::vector<double> levels;
        for (auto fc : centres)
        {
            // A tiny floor keeps the log finite (-300 dB) for a band that catches no bin.
            double sum = 1.0e-30;
            for (int k = 1; k <= size / 2; ++k)
            {
                const double f = k * rate / size;
                // Band edges are fc / 2^(1/6) and fc * 2^(1/6), one third of an octave apart; at
                // fc = 1000 Hz that is about 891 Hz to 1122 Hz.
                if (f >= fc / std::pow (2.0, 1.0 / 6.0) && f < fc * std::pow (2.0, 1.0 / 6.0))
                    sum += power[(size_t) k];
            }
            levels.push_back (10.0 * std::log10 (sum));
        }
        return levels;
    }

    std::vector<double> thirdOctaveCentres (double from, double to)
    {
        std::vector<double> c;
        // Steps of 2^(1/3) from the start: 50, 63, 79.4, 100 Hz and so on; the 1.0001 allowance
        // keeps the last centre despite rounding in the repeated product.
        for (double f = from; f <= to * 1.0001; f *= std::pow (2.0, 1.0 / 3.0))
            c.push_back (f);
        return c;
    }

    // Separate starts let a test compare a delayed output with its input, e.g. output from 1024
    // against input from 0.
    float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch,
                            int startA, int startB, int len)
    {
        float worst = 0.0f;
        for (int i = 0; i < len; ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, startA + i) - b.getSample (ch, startB + i)));
        return worst;
    }

    bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    // Amplitude to dB; 0 gives minus infinity.
    float dB (float x) { return 20.0f * std::log10 (x); }
}

//==============================================================================
// Layout, coefficients and laws

TEST (SpectralLayout, WorkedFiguresAt48k)
{
    // At 48 kHz mode 2 gives a 1024-point layout with 513 bins (1024 / 2 + 1) and a hop of 64,
    // i.e. 750 hops per second, the rate the coefficients below assume.
    SpectralProcessor s;
    s.prepare (48000.0);

    EXPECT_EQ (s.resolutionMode, 2);
    EXPECT_EQ (s.fftSize, 1024);
    EXPECT_EQ (s.numBins, 513);
    EXPECT_EQ (s.hopSize, 64);
    EXPECT_EQ ((int) s.bins.size(), 513);
    // The bin storage is padded up to a whole number of vector lanes.
    EXPECT_EQ (s.binLaneCount() % SpectralProcessor::laneWidth, 0);
    EXPECT_NEAR (s.levelScale, 3.2659863f, 1e-6f);
    // binSpacingHz is (top - 20) / 512 = 19980 / 512, while the centres from bin 1 to bin 512 span
    // 511 steps of 19980 / 511, about 39.0998 Hz.
    EXPECT_FLOAT_EQ (s.binSpacingHz, 39.0234375f);

    // Centres every 39.0998 Hz from 20 Hz to exactly 20 kHz.
    EXPECT_FALSE (s.bins[0].active);
    // Bin 0 takes no part: it is neither active nor tracked, and its demodulator coefficient is 0.
    EXPECT_FALSE (s.bins[0].tracked);
    EXPECT_FLOAT_EQ (s.bins[1].freqHz, 20.0f);
    EXPECT_NEAR (s.bins[2].freqHz - s.bins[1].freqHz, 39.0998f, 1e-3f);
    EXPECT_FLOAT_EQ (s.bins[512].freqHz, 20000.0f);
    EXPECT_NEAR (s.bins[1].demodCoef, 0.0017863f, 2e-7f);
    EXPECT_EQ (s.demodCoefs[1], s.bins[1].demodCoef);
    EXPECT_EQ (s.demodCoefs[0], 0.0f);

    // Targets: the reference curve plus the threshold (-17.1 before any setting).
    EXPECT_FLOAT_EQ (s.bins[0].targetDb, s.thresholdDb);
    // Each target is the reference curve at the bin plus the threshold: 14 dB at 20 Hz and -44.05
    // dB at 20 kHz, matching the ReferenceCurve cases.
    EXPECT_NEAR (s.bins[1].targetDb, 14.0f + s.thresholdDb, 1e-4f);
    EXPECT_NEAR (s.bins[512].targetDb, -44.05f + s.thresholdDb, 1e-4f);

    // Per-hop coefficients at hop rate 750.
    s.smoothMs = s.returnMs = 8.0f;
    s.updateTimeConstants();
    // For 8 ms at 750 hops per second: 1 - exp(-1 / (0.008 * 750)) = 1 - exp(-1/6) = 0.15352.
    EXPECT_NEAR (s.smoothCoef, 0.15352f, 1e-5f);
    EXPECT_NEAR (s.returnCoef, 0.15352f, 1e-5f);
    // 1 - exp(-1/48) is a time constant of 48 hops, i.e. 64 ms at 750 hops per second.
    EXPECT_NEAR (s.transientCoefs[0], 1.0f - std::exp (-1.0f / 48.0f), 1e-6f);
    EXPECT_EQ (s.envAttackCoef, 0.0f);   // warm-up 0 after the reset: the envelopes follow at once

    // The warm-up reaches 1 after 113 hops, with the full envelope times.
    for (int hop = 0; hop < 112; ++hop)
        s.analyseHop (1.0f);
    // 112 hops leave the warm-up short of 1; the 113th brings it there exactly.
    EXPECT_LT (s.warmUp, 1.0f);
    s.analyseHop (1.0f);
    EXPECT_EQ (s.warmUp, 1.0f);
    EXPECT_NEAR (s.envAttackCoef, 0.98763f, 1e-5f);
    EXPECT_NEAR (s.envReleaseCoef, 0.99387f, 1e-5f);
    // Once warmed up, the attack gain is the complement of its coefficient, the usual one-pole
    // form.
    EXPECT_NEAR (s.envAttackGain, 1.0f - s.envAttackCoef, 1e-7f);
}

TEST (SpectralLayout, SplitLayoutAndDemodulatorBandwidth)
{
    SpectralProcessor s;
    s.prepare (48000.0);
    s.setMaxFreq (10000.0f);

    // 10 kHz is below the full-band snap point, so the split turns on and the 513 bins are spread
    // over 20 Hz to 10 kHz instead.
    ASSERT_TRUE (s.maxFreqSplitOn);
    // (10000 - 20) / 512 is about 19.49 Hz.
    const float spacing = (10000.0f - 20.0f) / 512.0f;
    EXPECT_FLOAT_EQ (s.binSpacingHz, spacing);
    EXPECT_FLOAT_EQ (s.bins[512].freqHz, 10000.0f);
    // In the split layout each demodulator is a one-pole smoother with a cutoff of 0.6 bin
    // spacings: 1 - exp(-2 pi * 0.6 * spacing / rate), about 11.7 Hz here.
    EXPECT_NEAR (s.bins[7].demodCoef, 1.0f - std::exp (-2.0f * (float) pi * spacing * 0.6f / 48000.0f), 1e-7f);
}

TEST (SpectralLayout, ReferenceCurve)
{
    // The curve is 0 dB at 1 kHz and held at its ends: 14 dB at and below 20 Hz (see 5 Hz) and
    // -44.05 dB at and above 20 kHz (see 30 kHz).
    const struct { float hz, db; } cases[] = {
        { 22.5f, 5.787f }, { 59.0f, 15.690f }, { 3000.0f, -9.600f }, { 18000.0f, -38.115f },
        { 20.0f, 14.0f }, { 25.0f, -1.56f }, { 1000.0f, 0.0f }, { 12500.0f, -22.69f },
        { 5.0f, 14.0f }, { 20000.0f, -44.05f }, { 30000.0f, -44.05f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SpectralProcessor::referenceCurveDb (c.hz), c.db, 1e-3f) << c.hz << " Hz";
}

// Worked tops: 0.49 * 22050 = 10804.5 and 0.49 * 32000 = 15680; from 44.1 kHz up, 0.49 x the rate
// exceeds 20 kHz, so 20 kHz is used.
TEST (SpectralLayout, TheBinsEndAt20kHzOrJustBelowHalfTheRate)
{
    // The top is 20 kHz, or 0.49 x the rate where that is lower.
    const struct { double rate; float top; } cases[] = {
        { 22050.0, 10804.5f }, { 32000.0, 15680.0f }, { 44100.0, 20000.0f }, { 48000.0, 20000.0f },
        { 88200.0, 20000.0f }, { 96000.0, 20000.0f }, { 192000.0, 20000.0f },
    };

    // Reusing one instance checks that prepare() rebuilds the whole layout and leaves nothing from
    // the previous rate.
    SpectralProcessor s;   // one instance, prepared again at each rate
    for (const auto& c : cases)
    {
        s.prepare (c.rate);
        EXPECT_EQ (s.numBins, 513) << c.rate;
        EXPECT_NEAR (s.bins[512].freqHz, c.top, 0.01f) << c.rate;
        EXPECT_LE (s.bins[512].freqHz, 0.49f * (float) c.rate);
        EXPECT_FLOAT_EQ (s.binSpacingHz, (c.top - 20.0f) / 512.0f) << c.rate;
        EXPECT_FLOAT_EQ (s.bins[1].freqHz, 20.0f);
        // rotCos holds the cosine of each bin's phase step per sample, 2 pi * centre / rate, here
        // for the top bin.
        EXPECT_NEAR (s.rotCos[512], std::cos (2.0 * pi * c.top / c.rate), 1e-5) << c.rate;
        // At every rate the centres must rise strictly from bin to bin.
        for (int k = 2; k < 513; ++k)
            ASSERT_GT (s.bins[(size_t) k].freqHz, s.bins[(size_t) k - 1].freqHz) << c.rate << " bin " << k;
    }
}

TEST (SpectralSetters, MaxFrequencySnapsToFullBandOrSplits)
{
    // 19500 Hz and above snap to 20 kHz with no split, 19499 stays as given and splits, 100 is
    // raised to the 500 Hz floor, and NaN falls back to full band.
    const struct { float in; float hz; bool split; } cases[] = {
        { 19500.0f, 20000.0f, false }, { 25000.0f, 20000.0f, false }, { 19499.0f, 19499.0f, true },
        { 100.0f, 500.0f, true }, { 4000.0f, 4000.0f, true }, { std::nanf (""), 20000.0f, false },
    };

    SpectralProcessor s;
    s.prepare (48000.0);
    for (const auto& c : cases)
    {
        s.setMaxFreq (c.in);
        EXPECT_FLOAT_EQ (s.maxFreqHz, c.hz) << c.in;
        EXPECT_EQ (s.maxFreqSplitOn, c.split) << c.in;
        EXPECT_NEAR (s.bins[512].freqHz, c.hz, 0.01f) << c.in;
    }
}

// A move too small to change the stored frequency leaves the state alone; one that does change it
// resets the analysis.
TEST (SpectralSetters, OnlyAnEffectiveMaxFrequencyChangeResets)
{
    SpectralProcessor s;
    s.prepare (48000.0);
    apply (s, Settings { 100.0f });
    // The split is set before the run, so the reset checked below comes only from the later calls.
    s.setMaxFreq (10000.0f);

    const auto noise = testsignals::stereoNoise (4800, 0.3f, 1);
    run (s, noise, 480);
    const float moved = s.meanOffsetDb;
    // The run must move the mean offset off its reset value of -30, or the checks below could not
    // tell a reset from no reset.
    ASSERT_NE (moved, -30.0f);

    // 10000.9 leaves maxFreqHz at 10000, so nothing is reset.
    s.setMaxFreq (10000.9f);
    EXPECT_EQ (s.meanOffsetDb, moved);
    EXPECT_FLOAT_EQ (s.maxFreqHz, 10000.0f);

    s.setMaxFreq (10001.0f);
    EXPECT_FLOAT_EQ (s.maxFreqHz, 10001.0f);
    // 10001 is an effective change: the mean offset returns to -30, the envelope to its starting
    // value, the gain to 1 and the display level to -100 dB.
    EXPECT_EQ (s.meanOffsetDb, -30.0f);
    EXPECT_EQ (s.envL[100], 0.0883883536f);
    EXPECT_EQ (s.gainL[100], 1.0f);
    EXPECT_EQ (s.displayLevelDb[100], -100.0f);
}

TEST (SpectralSetters, ThresholdAndHiRolloff)
{
    SpectralProcessor s;
    s.prepare (48000.0);
    s.setThreshold (-17.0f);
    const float target = s.bins[100].targetDb;

    // A step of 0.0005 dB is ignored, one of 0.01 dB shifts every target by the same amount, and
    // NaN keeps the last threshold.
    s.setThreshold (-17.0005f);
    EXPECT_EQ (s.bins[100].targetDb, target);
    s.setThreshold (-17.01f);
    EXPECT_NEAR (s.bins[100].targetDb, target - 0.01f, 1e-5f);
    s.setThreshold (std::nanf (""));
    EXPECT_FLOAT_EQ (s.thresholdDb, -17.01f);

    // The rolloff is clamped to [0, 1] and NaN gives 0; at 0 every boost ratio is 1.61.
    s.setHiRolloff (-0.3f);
    EXPECT_EQ (s.hiRolloff, 0.0f);
    EXPECT_FLOAT_EQ (s.bins[1].boostRatio, 1.61f);
    s.setHiRolloff (2.0f);
    EXPECT_EQ (s.hiRolloff, 1.0f);

    // Boost ratios at 20 Hz and 20 kHz (the first and last bins).
    const struct { float rolloff, at20, at20k; } cases[] = { { 1.0f, 1.3613f, 1.0037f }, { 0.5f, 1.4752f, 1.2365f } };
    for (const auto& c : cases)
    {
        s.setHiRolloff (c.rolloff);
        EXPECT_NEAR (s.bins[1].boostRatio, c.at20, 1e-4f) << c.rolloff;
        EXPECT_NEAR (s.bins[512].boostRatio, c.at20k, 1e-4f) << c.rolloff;
        // The rolloff shapes only the boost ratios; the cut ratio stays 4.51.
        EXPECT_EQ (s.bins[300].cutRatio, 4.51f);
    }
    s.setHiRolloff (std::nanf (""));
    EXPECT_EQ (s.hiRolloff, 0.0f);
}

TEST (SpectralLaws, GainLawWorkedFigures)
{
    // The three knee widths lie on one line: 0.3 + (threshold + 30) * 3.2 / 24, giving 0.3 at -30,
    // 2.0333 at -17 and 3.5 at -6.
    const float knee = SpectralProcessor::kneeWidthDb (-17.0f);
    EXPECT_NEAR (knee, 2.0333f, 1e-4f);
    EXPECT_NEAR (SpectralProcessor::kneeWidthDb (-30.0f), 0.3f, 1e-6f);
    EXPECT_NEAR (SpectralProcessor::kneeWidthDb (-6.0f), 3.5f, 1e-5f);

    // Ratios 4.51 (cut) and 1.61 (boost) are the bins' values at the defaults; a 6 dB range caps
    // cuts at -6 dB, cut-only turns lifts into 0, and amount 0 gives 0 whatever the excess.
    const struct { float excess; float range; float amount; bool cutOnly; float expected; } cases[] = {
        { 6.0f, 6.0f, 1.0f, false, -4.6696f },           // cut
        { 1.0f, 6.0f, 1.0f, false, -0.18824f },          // inside the knee
        { -6.0f, 6.0f, 1.0f, false, 2.2733f },           // lift
        { -6.0f, 6.0f, 1.0f, true, 0.0f },               // cut only
        { 20.0f, 6.0f, 1.0f, false, -6.0f },             // range
        { 6.0f, 6.0f, 0.5f, false, -4.6696f / 4.0f },    // amount squared (the target squares it again)
        { 6.0f, 6.0f, 0.0f, false, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SpectralProcessor::gainLawDb (c.excess, 4.51f, 1.61f, knee, c.range, c.amount, c.cutOnly),
                     c.expected, 1e-4f) << c.excess << " dB";
}

TEST (SpectralLaws, SmoothingWidths)
{
    // The boost radius shrinks as Q rises, from 10 bins at Q 0.25 and below to 0 at Q 1 and above;
    // NaN gives 0.
    const struct { float q; int radius; } boost[] = { { 0.1f, 10 }, { 0.25f, 10 }, { 0.6f, 7 }, { 0.75f, 3 }, { 0.9f, 1 }, { 1.0f, 0 }, { 3.0f, 0 } };
    for (const auto& c : boost)
        EXPECT_EQ (SpectralProcessor::boostSmoothingRadius (c.q), c.radius) << c.q;
    EXPECT_EQ (SpectralProcessor::boostSmoothingRadius (std::nanf ("")), 0);

    // The cut width is 1 at very low Q and 0 from Q 1.79 up, the value bareLaw() uses to turn cut
    // smoothing off; NaN gives 0.
    EXPECT_NEAR (SpectralProcessor::cutSmoothingWidth (0.91f), 0.52071f, 1e-5f);
    EXPECT_EQ (SpectralProcessor::cutSmoothingWidth (1.79f), 0.0f);
    EXPECT_EQ (SpectralProcessor::cutSmoothingWidth (0.05f), 1.0f);
    EXPECT_EQ (SpectralProcessor::cutSmoothingWidth (std::nanf ("")), 0.0f);
}

TEST (SpectralSmoothing, TriangularExampleAndEnds)
{
    SpectralProcessor s;
    s.numBins = 5;

    const std::vector<float> in { 0.0f, 0.0f, 3.0f, 0.0f, 0.0f };
    std::vector<float> out;
    // Radius 1 weighs neighbours 1, 2, 1 over (r + 1)^2 = 4: the centre becomes 3 * 2 / 4 = 1.5
    // and each neighbour 3 / 4 = 0.75.
    s.smoothTriangular (in, out, 1);
    const std::vector<float> expected { 0.0f, 0.75f, 1.5f, 0.75f, 0.0f };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (out[i], expected[i]) << i;

    auto inPlace = in;
    // The same vector as input and output gives the same result, so the smoothing can run in
    // place.
    s.smoothTriangular (inPlace, inPlace, 1);
    EXPECT_EQ (inPlace, out);

    s.smoothTriangular (in, out, 0);
    EXPECT_EQ (out, in);

    // End values are repeated: a constant stays constant whatever the radius.
    const std::vector<float> flat (5, 2.0f);
    // Indices beyond the ends are clamped to the end bins, so the weights always add up to 1 and a
    // constant stays constant even with a radius larger than the array.
    s.smoothTriangular (flat, out, 7);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, 2.0f);
}

TEST (SpectralSmoothing, PrefixSumFormsMatchDirectSums)
{
    SpectralProcessor s;
    s.numBins = 513;
    juce::Random r (7);
    std::vector<float> in (513);
    for (auto& v : in)
        v = r.nextFloat() * 12.0f - 6.0f;
    const int n = 513;

    // Radius 300 exceeds half of the 513 bins, so windows near both ends hit the clamping.
    for (int radius : { 1, 3, 10, 300 })
    {
        std::vector<float> out;
        s.smoothTriangular (in, out, radius);
        for (int i = 0; i < n; i += 7)
        {
            double acc = 0.0;
            for (int k = -radius; k <= radius; ++k)
                acc += in[(size_t) juce::jlimit (0, n - 1, i + k)] * (radius + 1 - std::abs (k));
            ASSERT_NEAR (out[(size_t) i], acc / ((radius + 1) * (radius + 1)), 1e-4) << radius << " " << i;
        }
    }

    for (float width : { 0.52071f, 1.0f, 0.1f })
    {
        std::vector<float> out;
        s.smoothTriangularWidening (in, out, width);
        for (int i = 0; i < n; i += 5)
        {
            // The widening form gives bin i its own radius, round((0.6 i + 2) * width), capped at
            // 255; its window is cut at the array ends instead of clamped.
            const int radius = juce::jlimit (0, 255, (int) std::round ((0.6f * i + 2.0f) * width));
            double acc = 0.0;
            for (int j = std::max (0, i - radius); j <= std::min (n - 1, i + radius); ++j)
                acc += in[(size_t) j] * (radius + 1 - std::abs (j - i));
            ASSERT_NEAR (out[(size_t) i], acc / ((radius + 1) * (radius + 1)), 1e-4) << width << " " << i;
        }
    }

    // The widening window is cut at the ends without renormalising: a constant
    // leans toward 0 at the top (by about half at the last bin).
    std::vector<float> flat (513, 1.0f), out;
    s.smoothTriangularWidening (flat, out, 1.0f);
    EXPECT_NEAR (out[256], 1.0f, 1e-6f);
    // At bin 512 with width 1 the radius caps at 255, so only weights 1 to 256 fall inside: 256 *
    // 257 / 2 = 32896 over 256^2 = 65536. At bin 256 the radius is 156 and the whole window fits,
    // so the value stays 1.
    EXPECT_NEAR (out[512], 32896.0f / 65536.0f, 1e-6f);
    s.smoothTriangularWidening (flat, out, 0.0f);
    EXPECT_EQ (out, flat);
}

//==============================================================================
// Low-latency engine

TEST (SpectralLowLatency, UnityGainsReconstructTheInput)
{
    // Amount 0: every gain stays at exactly 1 and the output is exactly the
    // input, whatever the settings; with the split on it is the sum of the
    // crossover's two bands, which passes every frequency at its level.
    struct Case { const char* name; float maxFreq; };
    for (const auto& c : { Case { "full band", 20000.0f }, Case { "split at 5 kHz", 5000.0f } })
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        Settings p;
        p.amountPct = 0.0f;
        p.transientPct = 50.0f;
        p.maxFreq = c.maxFreq;
        apply (s, p);

        auto input = testsignals::stereoNoise (24000, 0.5f, 3);
        const auto out = run (s, input, 512);
        // At amount 0 each gain stays at exactly 1, not merely close.
        for (int k = 1; k < s.numBins; ++k)
            ASSERT_EQ (s.gainL[(size_t) k], 1.0f) << c.name;

        if (c.maxFreq >= 20000.0f)
        {
            // Full band: the output matches the input bit for bit.
            EXPECT_EQ (maxAbsDifference (out, input, 0, 0, 0, 24000), 0.0f) << c.name;
            EXPECT_EQ (maxAbsDifference (out, input, 1, 0, 0, 24000), 0.0f) << c.name;
            continue;
        }

        // With the split the sample values differ even though each tone keeps its level.
        EXPECT_GT (maxAbsDifference (out, input, 0, 0, 0, 24000), 1e-2f) << "the crossover shifts the phase";
        for (double hz : { 200.0, 3000.0, 5000.0, 8000.0, 15000.0 })
        {
            SpectralProcessor t;
            t.prepare (48000.0);
            apply (t, p);
            const auto tone = testsignals::sine (2, 48000, 48000.0, hz, 0.5f);
            const auto y = run (t, tone, 256);
            // The tone is measured over the second half second, after settling, and must stay
            // within 0.3 % of its amplitude of 0.5.
            EXPECT_NEAR (toneAmplitude (y, 0, 48000.0, hz, 24000, 24000), 0.5, 0.5 * 0.003) << hz << " Hz";
        }
    }
}

TEST (SpectralLowLatency, VectorisedBinsMatchTheSampleBySampleForm)
{
    for (bool highQuality : { false, true })
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        Settings p;
        p.highQuality = highQuality;
        apply (s, p);
        // The first 3000 samples give the demodulators and phasors a running state before the
        // comparison.
        run (s, testsignals::stereoNoise (3000, 0.3f, 61), 512);

        // Hold the gains at arbitrary values: no hop falls in the stretch below.
        juce::Random random (62);
        for (int k = 1; k < s.numBins; ++k)
        {
            s.gainL[(size_t) k] = 0.5f + random.nextFloat();
            s.gainR[(size_t) k] = 0.5f + random.nextFloat();
        }
        s.residualGainL = 0.8f;
        s.residualGainR = 1.2f;
        // Cleared because the gains just set are no longer all 1.
        s.unityGains = false;
        // A countdown this large keeps any hop from running in the 2000 samples compared, so the
        // gains stay as set.
        s.hopCountdown = 1 << 30;

        // The same bins, sample by sample in bin order, in single precision:
        // the demodulator and phasor arithmetic is the same operation for
        // operation (the demodulators' multiply-adds rounded once where the
        // build in use fuses them), only the sums over the bins are taken in
        // another order.
        const bool fused = spectralkernels::fusesMultiplyAdd();
        // One step of a bin's one-pole demodulator, z += (x * p - z) * a, with the same rounding
        // as the build in use.
        auto step = [fused] (float& z, float x, float p, float a)
        {
            z = fused ? std::fma (std::fma (x, p, -z), a, z) : z + (x * p - z) * a;
        };
        const int n = s.numBins;
        std::vector<float> pr (s.phasorRe.begin(), s.phasorRe.begin() + n), pi (s.phasorIm.begin(), s.phasorIm.begin() + n);
        std::vector<float> lre (s.demodLRe.begin(), s.demodLRe.begin() + n), lim (s.demodLIm.begin(), s.demodLIm.begin() + n);
        std::vector<float> rre (s.demodRRe.begin(), s.demodRRe.begin() + n), rim (s.demodRIm.begin(), s.demodRIm.begin() + n);

        const auto input = testsignals::stereoNoise (2000, 0.3f, 63);
        juce::AudioBuffer<float> expected (2, 2000);
        for (int i = 0; i < 2000; ++i)
        {
            const float xl = input.getSample (0, i), xr = input.getSample (1, i);
            float sumL = 0, sumR = 0, wetL = 0, wetR = 0;
            for (size_t k = 1; k < (size_t) n; ++k)
            {
                const float c = pr[k], sn = pi[k], a = s.demodCoefs[k];
                step (lre[k], xl, c, a);
                step (lim[k], xl, sn, a);
                step (rre[k], xr, c, a);
                step (rim[k], xr, sn, a);
                // Each bin's band signal is twice the real part of its demodulated value turned
                // back by the phasor; what is left of the input after removing all bands is scaled
                // by the residual gain and added to the gain-weighted bands.
                const float bl = 2.0f * (c * lre[k] + sn * lim[k]);
                const float br = 2.0f * (c * rre[k] + sn * rim[k]);
                sumL += bl;
                sumR += br;
                wetL += s.gainL[k] * bl;
                wetR += s.gainR[k] * br;
                // The phasor rotates by the bin's per-sample step, a complex multiply by (rotCos,
                // rotSin).
                pr[k] = c * s.rotCos[k] - sn * s.rotSin[k];
                pi[k] = sn * s.rotCos[k] + c * s.rotSin[k];
            }
            expected.setSample (0, i, s.residualGainL * (xl - sumL) + wetL);
            expected.setSample (1, i, s.residualGainR * (xr - sumR) + wetR);
        }

        const auto out = run (s, input, 300);
        // The sample-by-sample output is compared only in the low-latency engine, whose output
        // path this loop mirrors; the analysis state below is compared in both.
        if (! highQuality)
        {
            EXPECT_LT (maxAbsDifference (out, expected, 0, 0, 0, 2000), 2e-5f);
            EXPECT_LT (maxAbsDifference (out, expected, 1, 0, 0, 2000), 2e-5f);
        }

        // Any bin whose phasor or demodulator state differs at all counts, so the match must be
        // exact in every bin.
        int differing = 0;
        for (size_t k = 1; k < (size_t) n; ++k)
            if (pr[k] != s.phasorRe[k] || pi[k] != s.phasorIm[k] || lre[k] != s.demodLRe[k]
                || lim[k] != s.demodLIm[k] || rre[k] != s.demodRRe[k] || rim[k] != s.demodRIm[k])
                ++differing;
        EXPECT_EQ (differing, 0) << (highQuality ? "HQ" : "LL");
    }
}

// The builds that fuse multiply-adds give identical output; the 4-lane build
// (no FMA) rounds them twice and stays within float rounding of them.
TEST (SpectralLowLatency, EveryLaneBuildGivesTheSameOutput)
{
    auto input = referenceNoise (48000.0, 15, 0.1f, 71);
    addSine (input, 48000.0, 2000.0, 0.1f);
    const auto& widths = spectralkernels::availableLaneWidths();
    // Agreement between lane builds needs at least two of them to compare.
    if (widths.size() < 2)
        GTEST_SKIP() << "one lane build on this processor";

    for (bool highQuality : { false, true })
    {
        std::vector<juce::AudioBuffer<float>> outputs;
        std::vector<bool> fused;
        for (const int lanes : widths)
        {
            ASSERT_EQ (spectralkernels::setLaneWidth (lanes), lanes);
            fused.push_back (spectralkernels::fusesMultiplyAdd());
            SpectralProcessor s;
            s.prepare (48000.0);
            Settings p;
            p.highQuality = highQuality;
            p.display = true;
            apply (s, p);
            outputs.push_back (run (s, input, 512));
        }
        // The lane width is global and outlasts the test, so the widest build is set back.
        spectralkernels::setLaneWidth (widths.back());

        const auto last = outputs.size() - 1;
        EXPECT_TRUE (fused[last]) << "the widest build fuses multiply-adds";
        for (size_t b = 0; b < last; ++b)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float difference = maxAbsDifference (outputs[last], outputs[b], ch, 0, 0, input.getNumSamples());
                // Builds that fuse must match the widest build exactly; the others may differ by
                // float rounding, up to 1e-6.
                if (fused[b])
                    EXPECT_EQ (difference, 0.0f) << highQuality << " " << widths[b] << " lanes";
                else
                    EXPECT_LE (difference, 1e-6f) << highQuality << " " << widths[b] << " lanes";
            }
    }
}

namespace
{
    // A fixed programme for the output fingerprints: reference-shaped noise
    // with a steady 2 kHz tone, a stretch of digital silence (the followers
    // fall below the analysis floors), and clicks that wake the transient
    // detector. 2.7 s at 48 kHz.
    juce::AudioBuffer<float> fingerprintProgramme()
    {
        // Order 17 gives 131072 samples, about 2.73 s at 48 kHz.
        auto input = referenceNoise (48000.0, 17, 0.1f, 91);
        addSine (input, 48000.0, 2000.0, 0.1f);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Silence from sample 60000 for 12000 samples, a quarter of a second.
            input.clear (ch, 60000, 12000);
            // Clicks every 9000 samples from sample 80000, of opposite sign in the two channels.
            for (int i = 80000; i < input.getNumSamples(); i += 9000)
                input.setSample (ch, i, ch == 0 ? 0.9f : -0.8f);
        }
        return input;
    }

}

namespace
{
    // The output of the four fingerprint cases below before the inner loops
    // were reworked (the same in every lane build then): left then right
    // channel, every 4096th sample from sample 2048 on.
    constexpr int referenceStride = 4096, referenceStart = 2048, referencePoints = 32;
    // Indexed by case, then channel * 32 + point; point j is the output sample at 2048 + 4096 j,
    // so the last one is sample 129024.
    const float outputBeforeTheRework[4][2 * referencePoints] = {
        // low latency, full band
        {
            0x1.78da3ap-2f, 0x1.477e06p-3f, 0x1.69cf88p-4f, 0x1.262c0ep-6f, 0x1.ea77cp-9f, -0x1.49d12ap-2f,
            -0x1.c324e8p-6f, -0x1.6c13c2p-6f, -0x1.d586a8p-5f, 0x1.dae6fp-6f, 0x1.0fc9dap-5f, -0x1.9c638ep-3f,
            0x1.6aaf64p-4f, 0x1.39e74p-10f, -0x1.e13de4p-3f, -0x1.e6c288p-16f, 0x1.2645p-33f, -0x1.a435b4p-37f,
            0x1.4a2adcp-3f, 0x1.19ce9cp-3f, 0x1.c33888p-7f, -0x1.a35d5cp-6f, 0x1.f150f6p-3f, -0x1.6fecb6p-3f,
            -0x1.a2bfbep-5f, 0x1.355efp-5f, -0x1.a4794p-9f, -0x1.ef2942p-5f, 0x1.61f34p-6f, -0x1.06108cp-3f,
            -0x1.765464p-3f, 0x1.39d55cp-3f,
            0x1.0009f8p-4f, -0x1.9b05c8p-4f, -0x1.2f6358p-4f, 0x1.110718p-4f, 0x1.9563b8p-4f, 0x1.7b4984p-5f,
            0x1.43ca4p-3f, 0x1.1b6926p-3f, -0x1.f9f2f8p-3f, 0x1.1708c8p-4f, -0x1.6f2114p-5f, -0x1.044f86p-3f,
            -0x1.54252cp-6f, -0x1.bdce6cp-4f, -0x1.107b1p-2f, -0x1.0f0e12p-14f, 0x1.c95ep-28f, -0x1.3a99c8p-36f,
            0x1.bfe88p-4f, -0x1.3c0ae6p-6f, -0x1.aa8d82p-3f, -0x1.1e706ap-3f, -0x1.2a853cp-3f, -0x1.2cf64ep-3f,
            0x1.50a188p-6f, -0x1.44ed48p-5f, -0x1.c2f408p-5f, 0x1.968e7p-5f, 0x1.b9fdd2p-4f, -0x1.edffp-5f,
            0x1.95a3d4p-3f, 0x1.022b38p-7f,
        },
        // low latency, split at 6 kHz, protect 60 %
        {
            0x1.e46298p-3f, 0x1.33aa2p-3f, 0x1.96979ep-3f, 0x1.15a75ap-4f, -0x1.d00ec8p-6f, -0x1.28ce56p-3f,
            -0x1.9485fap-4f, -0x1.c11b3p-5f, 0x1.4359d6p-4f, -0x1.1aeea2p-4f, -0x1.23c6b4p-6f, -0x1.2685c2p-3f,
            0x1.3ffe54p-4f, 0x1.05f764p-4f, -0x1.d8b27p-3f, 0x1.896d8p-13f, 0x1.d21ap-20f, -0x1.995cp-26f,
            0x1.0c1c5ap-3f, 0x1.c1f0e6p-4f, 0x1.600c58p-4f, -0x1.c51608p-5f, 0x1.a0f942p-3f, -0x1.656704p-5f,
            -0x1.1786fap-5f, -0x1.45f208p-6f, 0x1.daefeap-5f, 0x1.5fd1fp-9f, -0x1.f55908p-5f, -0x1.23ca7cp-5f,
            -0x1.7e96e2p-3f, 0x1.06ac8p-3f,
            0x1.c32accp-4f, -0x1.007ef6p-3f, -0x1.342b6ap-5f, 0x1.b26df8p-7f, -0x1.6885bp-8f, 0x1.e91104p-8f,
            0x1.da854p-4f, 0x1.dd95f2p-4f, -0x1.72abe4p-4f, 0x1.61ab08p-4f, -0x1.22c30ep-3f, 0x1.ed5a7p-6f,
            0x1.cf0cb4p-7f, -0x1.4259aep-4f, -0x1.682f0ep-3f, 0x1.36c14p-10f, -0x1.27ab2p-16f, -0x1.3d76p-24f,
            0x1.50023cp-4f, 0x1.56e5dp-6f, -0x1.47ed76p-3f, -0x1.cdb158p-4f, -0x1.2ce054p-3f, -0x1.eee0c8p-4f,
            -0x1.24294p-4f, -0x1.58222ep-3f, 0x1.a5d7fcp-6f, 0x1.2c6b9cp-5f, 0x1.7504fcp-8f, -0x1.1eb49p-8f,
            0x1.c6590cp-3f, -0x1.e5fe3cp-7f,
        },
        // high quality, full band
        {
            -0x1.86f70cp-2f, 0x1.185b0ep-3f, -0x1.4e1742p-5f, -0x1.3b91fep-3f, 0x1.8b21dep-5f, -0x1.29d6a2p-3f,
            -0x1.08c37ep-3f, 0x1.f890e6p-5f, 0x1.4102e4p-6f, -0x1.cc3a38p-4f, 0x1.8e90d8p-4f, 0x1.e3cbd2p-5f,
            0x1.0ca2ap-4f, 0x1.03b9dap-2f, -0x1.66b296p-13f, 0.0f, 0.0f, 0.0f,
            -0x1.ea5c8ep-7f, 0x1.06fa68p-4f, 0x1.233b3p-3f, 0x1.e416e2p-8f, 0x1.2f42f6p-4f, 0x1.9589cep-4f,
            -0x1.650786p-3f, 0x1.cbadc6p-7f, -0x1.351d86p-5f, -0x1.b581ap-4f, 0x1.51caa8p-3f, 0x1.2163bap-3f,
            0x1.632bccp-3f, -0x1.5999ccp-3f,
            -0x1.37db28p-2f, 0x1.a439p-4f, -0x1.b519b8p-5f, -0x1.a3301cp-3f, 0x1.0d0f74p-3f, 0x1.52c228p-4f,
            0x1.c52196p-6f, -0x1.78cce4p-4f, -0x1.fba3e8p-4f, 0x1.9a5dc8p-5f, 0x1.b76294p-4f, -0x1.44e5e6p-4f,
            -0x1.a86c1ap-3f, -0x1.96e75cp-4f, -0x1.9546b2p-4f, 0.0f, 0.0f, 0.0f,
            0x1.e9a556p-8f, 0x1.356636p-3f, 0x1.828482p-5f, -0x1.fa0134p-5f, 0x1.d8337ep-5f, 0x1.a07dfep-3f,
            -0x1.f247cap-4f, 0x1.994e9ep-3f, 0x1.f28b3ap-5f, -0x1.5a9384p-3f, 0x1.0af91ep-3f, 0x1.9a176ap-7f,
            0x1.7357ep-5f, 0x1.e3fcap-4f,
        },
        // high quality, split at 6 kHz, cut only, protect 60 %
        {
            -0x1.040882p-2f, 0x1.c2b9fap-4f, -0x1.433188p-5f, -0x1.1a7feep-3f, 0x1.aadffcp-5f, -0x1.0695d6p-3f,
            -0x1.fe64eep-4f, 0x1.f7b2f4p-5f, 0x1.029322p-6f, -0x1.bd7aacp-4f, 0x1.917266p-4f, 0x1.ce42bp-5f,
            0x1.d9a7acp-5f, 0x1.f93272p-3f, -0x1.bf15aap-9f, 0.0f, 0.0f, 0.0f,
            -0x1.767d7p-6f, 0x1.21e66p-4f, 0x1.044f38p-3f, 0x1.50af9ap-8f, 0x1.2a5ep-4f, 0x1.7ad19p-4f,
            -0x1.4f3f9ep-3f, 0x1.26d412p-6f, -0x1.085842p-5f, -0x1.9de9b4p-4f, 0x1.409e04p-3f, 0x1.f9cad2p-4f,
            0x1.33e146p-3f, -0x1.1ed7dap-3f,
            -0x1.ab915cp-3f, 0x1.5a3dacp-4f, -0x1.8713d4p-5f, -0x1.768278p-3f, 0x1.fe559p-4f, 0x1.40f41cp-4f,
            0x1.655272p-6f, -0x1.417c24p-4f, -0x1.d18f9p-4f, 0x1.32abd6p-5f, 0x1.bb252ap-4f, -0x1.2adedap-4f,
            -0x1.a4b458p-3f, -0x1.7869c4p-4f, -0x1.88fbb6p-4f, 0.0f, 0.0f, 0.0f,
            -0x1.f758e2p-11f, 0x1.39cbdp-3f, 0x1.392122p-5f, -0x1.ff601p-5f, 0x1.f401fcp-5f, 0x1.74c338p-3f,
            -0x1.cdd83ep-4f, 0x1.72720cp-3f, 0x1.cae1eap-5f, -0x1.4a8e9p-3f, 0x1.06ece8p-3f, 0x1.2fd994p-7f,
            0x1.e8259p-6f, 0x1.c1b6aep-4f,
        },
    };
}

// The output at full amount is pinned down to the bit, in both engines and
// with the crossover and the transient detector in play, by fingerprints:
// every lane build that fuses multiply-adds must give exactly the fused
// figure, the 4-lane build (no FMA) exactly the plain one. Both stay within
// 1e-6 of the output before the inner loops were reworked (the sums over the
// bins and the hop's mean offset taken in another order, the demodulators'
// multiply-adds rounded once, the gains' exponentials evaluated in double
// precision), checked at the stored points. (The high-quality figures are those of
// its out-of-place FFT, whose rounding differs from the framework's in-place
// one, with every frame taking the gains analysed up to its own sample rather
// than those of the block's end.)
TEST (SpectralAudio, FullAmountOutputIsUnchangedToTheBit)
{
    struct Case
    {
        const char* name;
        bool highQuality;
        float maxFreq, transientPct;
        bool cutOnly;
        // Expected output hashes, one for builds that fuse multiply-adds and one for those that do
        // not.
        uint64_t fusedHash, plainHash;
    };
    const Case cases[] = {
        { "low latency, full band", false, 20000.0f, 0.0f, false, 0xc0e2b8fd6f511d48ull, 0x3a4ebbd0ca00562cull },
        { "low latency, split at 6 kHz, protect 60 %", false, 6000.0f, 60.0f, false, 0xce8291f796d8b33full, 0xb9488ef56fc2e5bcull },
        { "high quality, full band", true, 20000.0f, 0.0f, false, 0x33144bf5d0e3681dull, 0xf44b96895a9c31f8ull },
        { "high quality, split at 6 kHz, cut only, protect 60 %", true, 6000.0f, 60.0f, true, 0xf6c6428a7637812dull,
          0xc3972f5df2436f2dull },
    };

    const auto input = fingerprintProgramme();
    for (size_t n = 0; n < std::size (cases); ++n)
    {
        const auto& c = cases[n];
        // Each case is rendered in every lane build the processor offers.
        for (const int lanes : spectralkernels::availableLaneWidths())
        {
            ASSERT_EQ (spectralkernels::setLaneWidth (lanes), lanes);
            SpectralProcessor s;
            s.prepare (48000.0);
            Settings p;
            p.highQuality = c.highQuality;
            p.maxFreq = c.maxFreq;
            p.transientPct = c.transientPct;
            p.cutOnly = c.cutOnly;
            apply (s, p);
            const auto out = run (s, input, 512);

            const auto where = juce::String (c.name) + ", " + juce::String (lanes) + " lanes";
            // The hash is chosen by whether the build now active fuses multiply-adds.
            const auto expectedHash = spectralkernels::fusesMultiplyAdd() ? c.fusedHash : c.plainHash;
            // On failure the actual hash is printed in hex.
            EXPECT_EQ (outputHash (out), expectedHash) << where << std::hex << ": 0x" << outputHash (out) << std::dec;

            float largest = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < referencePoints; ++j)
                {
                    const float before = outputBeforeTheRework[n][ch * referencePoints + j];
                    // Besides the hash, the stored points bound the output to within 1e-6 of the
                    // table.
                    largest = std::max (largest, std::abs (out.getSample (ch, referenceStart + j * referenceStride) - before));
                }
            EXPECT_LE (largest, 1e-6f) << where;
        }
    }
    // The lane width is global, so the widest build is set back after the loop.
    spectralkernels::setLaneWidth (spectralkernels::availableLaneWidths().back());
}

// The gains' exponentials: the correctly rounded e^x (against the double
// precision library) in every lane build, 1 where the mask is 0, over the
// range the gain law reaches and beyond.
TEST (SpectralLaws, VectorExponential)
{
    constexpr int count = 4096;
    AlignedFloats x (count), mask (count), out (count);
    juce::Random random (5);
    for (int i = 0; i < count; ++i)
    {
        // The first half sweeps evenly from -3 to 3; the second half takes random values in [-40,
        // 40].
        x[(size_t) i] = i < count / 2 ? -3.0f + 6.0f * (float) i / (float) (count / 2) : 40.0f * (2.0f * random.nextFloat() - 1.0f);
        // Every seventh entry (index 3 mod 7) is masked out and must come back as exactly 1.
        mask[(size_t) i] = i % 7 == 3 ? 0.0f : 1.0f;
    }
    for (const int lanes : spectralkernels::availableLaneWidths())
    {
        ASSERT_EQ (spectralkernels::setLaneWidth (lanes), lanes);
        spectralkernels::exponential (x.data(), mask.data(), out.data(), count);
        int differing = 0;
        for (int i = 0; i < count; ++i)
        {
            // The reference is the double-precision exp rounded to float, and the check is exact
            // equality.
            const float expected = mask[(size_t) i] != 0.0f ? (float) std::exp ((double) x[(size_t) i]) : 1.0f;
            differing += out[(size_t) i] != expected ? 1 : 0;
        }
        EXPECT_EQ (differing, 0) << lanes << " lanes";
    }
    spectralkernels::setLaneWidth (spectralkernels::availableLaneWidths().back());
}

TEST (SpectralLaws, VectorLogarithm)
{
    // Covers 1e-10 to 1e6 in steps of x1.37; the error allowed is 2e-7 times |ln x|, and never
    // less than 2e-7.
    for (float x = 1.0e-10f; x < 1.0e6f; x *= 1.37f)
        ASSERT_NEAR (spectralkernels::naturalLog (x), std::log ((double) x), 2e-7 * std::max (1.0, std::abs (std::log ((double) x)))) << x;
}

TEST (SpectralLowLatency, BlockLengthDoesNotChangeTheOutput)
{
    auto input = referenceNoise (48000.0, 15, 0.1f, 11);
    addSine (input, 48000.0, 1000.0, 0.2f);

    Settings p;
    p.transientPct = 60.0f;
    p.amountPct = 80.0f;

    juce::AudioBuffer<float> outputs[3];
    // Blocks of 1, 37 and 4096 samples; 1 and 37 put hop boundaries in every position within a
    // block.
    const int blocks[3] = { 1, 37, 4096 };
    for (int i = 0; i < 3; ++i)
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        apply (s, p);
        outputs[i] = run (s, input, blocks[i]);
    }
    // Bit-for-bit equality: the state carried across block boundaries must make the output
    // independent of how the host splits the stream.
    for (int i = 1; i < 3; ++i)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (maxAbsDifference (outputs[0], outputs[i], ch, 0, 0, input.getNumSamples()), 0.0f) << blocks[i];
}

TEST (SpectralLowLatency, TouchesOnlyTheFirstTwoChannelsOfStereoBuffers)
{
    for (bool highQuality : { false, true })
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        Settings p;
        p.highQuality = highQuality;
        apply (s, p);
        // Recorded before the odd-shaped buffers, to show below that they run no hop.
        const int countdown = s.hopCountdown;

        auto mono = testsignals::stereoNoise (1000, 0.5f, 5);
        // Shrinking to one channel keeps the first channel's samples.
        mono.setSize (1, 1000, true);
        const juce::AudioBuffer<float> monoCopy (mono);
        s.process (mono);
        EXPECT_EQ (maxAbsDifference (mono, monoCopy, 0, 0, 0, 1000), 0.0f);
        // A buffer with fewer than two channels is passed through untouched and runs no analysis.
        EXPECT_EQ (s.hopCountdown, countdown) << "a mono block leaves the state alone";

        juce::AudioBuffer<float> empty (2, 0);
        s.process (empty);
        EXPECT_EQ (s.hopCountdown, countdown);

        auto quad = testsignals::stereoNoise (1000, 0.5f, 6);
        // Channels 2 and 3 copy 0 and 1, so left untouched they stay equal to their copies while
        // channel 0 is processed.
        quad.setSize (4, 1000, true);
        quad.copyFrom (2, 0, quad, 0, 0, 1000);
        quad.copyFrom (3, 0, quad, 1, 0, 1000);
        const juce::AudioBuffer<float> quadCopy (quad);
        s.process (quad);
        EXPECT_EQ (maxAbsDifference (quad, quadCopy, 2, 0, 0, 1000), 0.0f);
        EXPECT_EQ (maxAbsDifference (quad, quadCopy, 3, 0, 0, 1000), 0.0f);
        EXPECT_GT (maxAbsDifference (quad, quadCopy, 0, 0, 0, 1000), 0.0f);
    }
}

// Without prepare() the module leaves the audio unchanged.
TEST (SpectralLowLatency, UnpreparedModuleDoesNothing)
{
    SpectralProcessor s;
    auto b = testsignals::stereoNoise (256, 0.5f, 2);
    const juce::AudioBuffer<float> copy (b);
    s.process (b);
    EXPECT_EQ (maxAbsDifference (b, copy, 0, 0, 0, 256), 0.0f);
}

TEST (SpectralLowLatency, TransientProtection)
{
    SpectralProcessor s;
    s.prepare (48000.0);
    Settings p;

    // Off: the factor is exactly 1 and the followers stay at 0.
    apply (s, p);
    run (s, testsignals::stereoNoise (4800, 0.5f, 8), 480);
    // With protection off these values must be exact, not close.
    EXPECT_EQ (s.transientDuck, 1.0f);
    EXPECT_EQ (s.transientFastEnv, 0.0f);
    EXPECT_EQ (s.transientSlowEnv, 0.0f);

    // On: a steady input keeps the factor at 1; a burst 20 dB up pulls it
    // toward 1 - protection.
    p.transientPct = 80.0f;
    // The protection becomes 0.8, so the factor may fall to 1 - 0.8 = 0.2 and no lower.
    apply (s, p);
    juce::AudioBuffer<float> steady (2, 48000);
    steady.clear();
    addSine (steady, 48000.0, 440.0, 0.05f);
    run (s, steady, 512);
    // A whole second of a steady 440 Hz tone gives the fast and slow followers time to agree, so
    // nothing is ducked.
    EXPECT_NEAR (s.transientDuck, 1.0f, 1e-3f);

    juce::AudioBuffer<float> burst (2, 480);
    burst.clear();
    addSine (burst, 48000.0, 440.0, 0.5f);
    run (s, burst, 480);
    // The burst is 0.5 against the steady 0.05, 20 dB up.
    EXPECT_LT (s.transientDuck, 0.5f);
    EXPECT_GE (s.transientDuck, 0.2f - 1e-4f);
}

//==============================================================================
// High-quality engine

TEST (SpectralHighQuality, SilentFor1024SamplesThenTheDelayedInput)
{
    const auto input = testsignals::stereoNoise (8000, 0.5f, 9);

    for (int block : { 1, 37, 512, 1000, 8000 })
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        Settings p;
        p.amountPct = 0.0f;
        p.highQuality = true;
        apply (s, p);
        // The high-quality engine reports 1024 samples of latency whatever the block size.
        EXPECT_EQ (s.latencySamples(), 1024);

        const auto out = run (s, input, block);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Until the delay line has filled, the output is exact silence.
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << "block " << block << " sample " << i;
            // At amount 0 the output after the delay is the input 1024 samples earlier, within
            // 1e-5.
            EXPECT_LT (maxAbsDifference (out, input, ch, 1024, 0, 8000 - 1024), 1e-5f) << "block " << block;
        }
    }
}

TEST (SpectralHighQuality, EveryFrameSeesOnlyWhatCameBeforeIt)
{
    // A frame takes the gains the analysis has reached at its own sample, not
    // at the end of the host's block: the output is the same sample for
    // sample for any block sizes, also when the engine takes over from the
    // low-latency one at the end of a block (here after 300 samples, or the
    // block end just past them).
    auto input = referenceNoise (48000.0, 15, 0.1f, 17);
    // Clicks every 7000 samples from sample 9000 give the transient detector something to react
    // to.
    addSine (input, 48000.0, 2000.0, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 9000; i < input.getNumSamples(); i += 7000)
            input.setSample (ch, i, 0.8f);

    // Renders the input with the given block sizes taken in turn, cycling through the list.
    auto render = [&] (const std::vector<int>& sizes)
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        Settings p;
        p.transientPct = 50.0f;
        apply (s, p);
        juce::AudioBuffer<float> out (input);
        size_t next = 0;
        for (int pos = 0; pos < out.getNumSamples();)
        {
            const int len = std::min (sizes[next], out.getNumSamples() - pos);
            next = (next + 1) % sizes.size();
            // The engine switches on at the first block starting at or after sample 300: at 320
            // with blocks of 64, at 4096 with blocks of 4096.
            s.hqActive = pos >= 300;
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, len);
            s.process (view);
            pos += len;
        }
        return out;
    };

    // Compared from where every plan runs the high-quality engine, and its
    // delay has passed.
    const auto reference = render ({ 64 });
    // 4096 is the latest switch of any plan, and two 1024-sample delays after it give 6144.
    const int from = 4096 + 1024 + 1024;
    for (const auto& plan : std::vector<std::vector<int>> { { 1 }, { 37 }, { 512 }, { 4096 }, { 1, 37, 512, 4096, 3, 1000, 64, 2049 } })
    {
        SCOPED_TRACE (plan.front());
        const auto out = render (plan);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (maxAbsDifference (out, reference, ch, from, from, input.getNumSamples() - from), 0.0f);
    }
}

TEST (SpectralHighQuality, EffectiveMaxFrequencyChangeRestartsTheDelayLine)
{
    SpectralProcessor s;
    s.prepare (48000.0);
    Settings p;
    p.amountPct = 0.0f;
    p.highQuality = true;
    apply (s, p);

    const auto input = testsignals::stereoNoise (12000, 0.5f, 10);
    // The maximum frequency changes at the start of the block at sample 4000.
    const auto out = run (s, input, 500, [&s] (int pos) { if (pos == 4000) s.setMaxFreq (8000.0f); });

    // The restart empties the delay line: the 1024 samples after it are silence.
    for (int i = 4000; i < 5024; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    // After the restart the output is the crossover-free input delayed by 1024.
    EXPECT_LT (maxAbsDifference (out, input, 0, 5024, 4000, 12000 - 5024), 1e-5f);
}

TEST (SpectralHighQuality, MappingFollowsTheBinLayout)
{
    SpectralProcessor s;
    s.prepare (48000.0);

    auto checkMapping = [&s] (const char* when)
    {
        // Each of the mapped bins must be counted in the mapping.
        EXPECT_EQ (s.hqMappedBinCount, s.numBins) << when;
        const float first = s.bins[1].freqHz;
        const float last = s.bins[(size_t) s.numBins - 1].freqHz;
        for (int k = 0; k < SpectralProcessor::hqSpectrumBins; ++k)
        {
            const float f = s.hqFftBinHz[(size_t) k];
            const int lo = s.hqLowerBin[(size_t) k], hi = s.hqUpperBin[(size_t) k];
            // Every FFT bin maps to a pair of analysis bins with 1 <= lo <= hi < numBins, so bin 0
            // is never used.
            ASSERT_TRUE (lo >= 1 && hi < s.numBins && lo <= hi) << when << " " << k;
            // Below the first centre the mapping clamps to bin 1; above the last it clamps to the
            // top bin.
            if (f <= first)
                ASSERT_EQ (hi, 1) << when << " " << k;
            else if (f >= last)
                ASSERT_EQ (lo, s.numBins - 1) << when << " " << k;
            else
            {
                ASSERT_LE (s.bins[(size_t) lo].freqHz, f) << when << " " << k;
                ASSERT_GE (s.bins[(size_t) hi].freqHz, f) << when << " " << k;
                const float expected = (f - s.bins[(size_t) lo].freqHz) / (s.bins[(size_t) hi].freqHz - s.bins[(size_t) lo].freqHz);
                // In between, the fraction places the FFT bin linearly between the two centres, 0
                // at lo and 1 at hi.
                ASSERT_NEAR (s.hqBinFrac[(size_t) k], expected, 1e-5f) << when << " " << k;
            }
        }
    };

    checkMapping ("after preparation");
    s.setMaxFreq (5000.0f);
    checkMapping ("after a split at 5 kHz");
    // Preparing at another rate rebuilds the mapping as well.
    s.prepare (96000.0);
    checkMapping ("after a preparation at 96 kHz");
}

//==============================================================================
// Effect on audio

namespace
{
    struct ToneCase
    {
        int bin;          // the resonance sits on this bin's centre
        float amplitude;  // of the resonance, over noise at RMS 0.1
    };

    // Settings under which the decision of a bin is the bare gain law: no
    // smoothing across bins.
    Settings bareLaw (bool highQuality)
    {
        // Boost Q 1 gives a boost radius of 0 and cut Q 1.79 a cut width of 0, so no bin's
        // decision is smoothed with its neighbours'.
        Settings p;
        p.boostQ = 1.0f;
        p.cutQ = 1.79f;
        p.highQuality = highQuality;
        p.display = true;
        return p;
    }
}

TEST (SpectralAudio, ResonanceIsCutByTheGainLaw)
{
    constexpr double rate = 48000.0;
    const auto noise = referenceNoise (rate, 18, 0.1f, 21);

    // Resonances a few dB above the reference-shaped mix, at 294 Hz, 1 kHz,
    // 3 kHz and 11.7 kHz; the last case stands far out and meets the range.
    const ToneCase cases[] = { { 8, 0.06f }, { 26, 0.02f }, { 77, 0.008f }, { 300, 0.002f }, { 26, 0.2f } };
    // At 48 kHz the centres are 20 + (k - 1) * 39.0998 Hz: bin 8 is about 294 Hz, bin 26 about 997
    // Hz, bin 77 about 2992 Hz and bin 300 about 11.7 kHz.
    for (const auto& c : cases)
    {
        SpectralProcessor s;
        s.prepare (rate);
        apply (s, bareLaw (false));

        // Each tone sits exactly on its bin's centre.
        const double hz = s.bins[(size_t) c.bin].freqHz;
        auto input = noise;
        addSine (input, rate, hz, c.amplitude);
        const auto out = run (s, input, 512);

        // The bin's gain has settled on the law for its measured excess.
        const auto& bin = s.bins[(size_t) c.bin];
        // targetDb includes the threshold, so subtracting it leaves the reference curve; the
        // excess is the measured level above that curve plus the running mean offset.
        const float excess = s.levelDb[(size_t) c.bin] - (bin.targetDb - s.thresholdDb + s.meanOffsetDb);
        // Amount 1 and cut-only off, as in the default settings, with the knee for the current
        // threshold.
        const float law = SpectralProcessor::gainLawDb (excess, bin.cutRatio, bin.boostRatio,
                                                        SpectralProcessor::kneeWidthDb (s.thresholdDb), s.range, 1.0f, false);
        const float gainDb = dB (s.gainL[(size_t) c.bin]);
        EXPECT_GT (excess, 4.0f) << hz << " Hz";
        EXPECT_NEAR (gainDb, law, 0.3f) << hz << " Hz, excess " << excess;

        // The resonance itself is reduced by about that much; once the range
        // holds the bin, its neighbours are cut as well and take it further.
        const int start = (int) (1.5 * rate), len = input.getNumSamples() - start;
        // The level change of the tone itself, from 1.5 s to the end, after the gains have
        // settled.
        const double change = 20.0 * std::log10 (toneAmplitude (out, 0, rate, hz, start, len)
                                                  / toneAmplitude (input, 0, rate, hz, start, len));
        // A law short of the range gives a cut of about the law itself, within 1 dB; once the
        // range holds the bin, the cut reaches past it.
        if (law > -s.range)
        {
            EXPECT_LT (excess, 8.0f) << hz << " Hz";
            EXPECT_NEAR (change, gainDb, 1.0) << hz << " Hz";
        }
        else
        {
            EXPECT_NEAR (gainDb, -s.range, 0.01f);
            EXPECT_LT (change, -s.range + 0.5) << hz << " Hz";
        }
    }
}

TEST (SpectralAudio, ReferenceShapedNoiseIsNearlyUntouched)
{
    constexpr double rate = 48000.0;
    const auto input = referenceNoise (rate, 18, 0.1f, 31);
    const auto centres = thirdOctaveCentres (50.0, 16000.0);
    // The measured stretch stops 1024 samples short of the end, so the delayed high-quality output
    // still covers all of it.
    const int start = (int) (1.5 * rate), len = input.getNumSamples() - start - 1024;

    for (bool highQuality : { false, true })
    {
        SpectralProcessor s;
        s.prepare (rate);
        Settings p;
        p.highQuality = highQuality;
        apply (s, p);
        const auto out = run (s, input, 512);
        // The high-quality output is read 1024 samples later to line up with the input.
        const int delay = highQuality ? 1024 : 0;

        const auto before = bandLevelsDb (input, 0, rate, start, len, centres);
        juce::AudioBuffer<float> aligned (2, len);
        aligned.copyFrom (0, 0, out, 0, start + delay, len);
        const auto after = bandLevelsDb (aligned, 0, rate, 0, len, centres);
        // Every third-octave band from 50 Hz to 16 kHz must stay within 0.75 dB.
        for (size_t b = 0; b < centres.size(); ++b)
            EXPECT_NEAR (after[b] - before[b], 0.0, 0.75) << (highQuality ? "HQ " : "LL ") << centres[b] << " Hz";
    }
}

TEST (SpectralAudio, BothEnginesAgreeInTheirLongTermEffect)
{
    constexpr double rate = 48000.0;
    auto input = referenceNoise (rate, 18, 0.1f, 41);
    addSine (input, rate, 997.0, 0.1f);
    addSine (input, rate, 3200.0, 0.05f);

    // A tilted mix: lift the lows so the module has broad work to do as well.
    {
        // A separate filter per channel, so each channel has its own filter state.
        juce::dsp::IIR::Filter<float> shelf[2];
        // A low shelf of +8 dB below about 200 Hz.
        auto c = juce::dsp::IIR::Coefficients<float>::makeLowShelf (rate, 200.0, 0.7, juce::Decibels::decibelsToGain (8.0f));
        for (int ch = 0; ch < 2; ++ch)
        {
            shelf[ch].coefficients = c;
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, shelf[ch].processSample (input.getSample (ch, i)));
        }
    }

    const auto centres = thirdOctaveCentres (50.0, 16000.0);
    // Both engines are measured over the same stretch, the high-quality one read 1024 samples
    // later.
    const int start = (int) (1.5 * rate), len = input.getNumSamples() - start - 1024;
    const auto before = bandLevelsDb (input, 0, rate, start, len, centres);

    std::vector<double> change[2];
    for (int engine = 0; engine < 2; ++engine)
    {
        SpectralProcessor s;
        s.prepare (rate);
        Settings p;
        p.highQuality = engine == 1;
        apply (s, p);
        const auto out = run (s, input, 512);

        juce::AudioBuffer<float> aligned (2, len);
        aligned.copyFrom (0, 0, out, 0, start + (engine == 1 ? 1024 : 0), len);
        const auto after = bandLevelsDb (aligned, 0, rate, 0, len, centres);
        for (size_t b = 0; b < centres.size(); ++b)
            change[engine].push_back (after[b] - before[b]);
    }

    double largest = 0.0;
    for (size_t b = 0; b < centres.size(); ++b)
    {
        largest = std::max (largest, std::abs (change[0][b]));
        // Band by band, the two engines' changes must agree within 1 dB.
        EXPECT_NEAR (change[1][b], change[0][b], 1.0) << centres[b] << " Hz";
    }
    // At least one band changed by over 2 dB, so the agreement is not merely two engines doing
    // nothing.
    EXPECT_GT (largest, 2.0) << "the mix was changed";
}

TEST (SpectralAudio, StableAndFiniteAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        auto input = testsignals::stereoNoise ((int) (rate * 1.5), 0.3f, 12);
        addSine (input, rate, 60.0, 0.5f);
        // A tone at 0.44 x the rate sits near the top of every layout.
        addSine (input, rate, 0.44 * rate, 0.1f);
        // Full-scale clicks every 0.1 s in the left channel only.
        for (int i = 0; i < input.getNumSamples(); i += (int) (rate * 0.1))
            input.setSample (0, i, 1.0f);   // clicks

        for (float maxFreq : { 20000.0f, 19000.0f, 2000.0f })
            for (bool highQuality : { false, true })
            {
                SpectralProcessor s;
                s.prepare (rate);
                Settings p;
                p.maxFreq = maxFreq;
                p.transientPct = 50.0f;
                p.highQuality = highQuality;
                // Cut Q 0.1 gives the widest cut smoothing.
                p.cutQ = 0.1f;
                apply (s, p);
                const auto out = run (s, input, 441);

                ASSERT_TRUE (allFinite (out)) << rate << " " << maxFreq << " " << highQuality;
                // The output peak must stay below 4 at every rate, split setting and engine.
                EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 4.0f) << rate << " " << maxFreq << " " << highQuality;
                // Every gain must stay above 0 and below 2.01.
                for (int k = 1; k < s.numBins; ++k)
                    ASSERT_TRUE (s.gainL[(size_t) k] > 0.0f && s.gainL[(size_t) k] < 2.01f) << rate << " bin " << k;
            }
    }
}

TEST (SpectralAudio, TheTopBinHearsItsBandAsEveryRateDoes)
{
    // Up to 0.49 x the rate the top bin hears a tone as it does at 48 kHz:
    // loudest on its centre, 3 dB down a third of a bin spacing off it (the
    // demodulator's edge), and one step below it the next bin's.
    auto levelsFor = [] (double rate, double hz)
    {
        // Returns the levels the analysis reaches after one second of a sine at the given
        // frequency.
        SpectralProcessor s;
        s.prepare (rate);
        auto p = bareLaw (false);
        // At amount 0 only the analysis is measured; the audio is not changed.
        p.amountPct = 0.0f;
        apply (s, p);
        run (s, testsignals::sine (2, (int) rate, rate, hz, 0.1f), 512);
        return std::vector<float> (s.levelDb.begin(), s.levelDb.begin() + s.numBins);
    };
    auto loudest = [] (const std::vector<float>& levels)
    {
        return (int) (std::max_element (levels.begin() + 1, levels.end()) - levels.begin());
    };

    // The top bin's level for a 20 kHz tone at 48 kHz is the yardstick for the other rates.
    const float reference = levelsFor (48000.0, 20000.0)[512];
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        SpectralProcessor layout;
        layout.prepare (rate);
        const double top = layout.bins[512].freqHz;
        // Offsets of 0.35 times the rate's binSpacingHz either side of the top centre.
        const double edge = 0.35 * layout.binSpacingHz;

        const auto centre = levelsFor (rate, top);
        EXPECT_EQ (loudest (centre), 512);
        EXPECT_NEAR (centre[512], reference, 0.05f);
        for (double side : { -edge, edge })
        {
            const auto off = levelsFor (rate, top + side);
            EXPECT_EQ (loudest (off), 512) << side;
            // Off the centre the top bin stays the loudest, but 3 dB down within 0.1 dB.
            EXPECT_NEAR (off[512] - centre[512], -3.0f, 0.1f) << side;
        }
        // A tone on bin 511's centre makes bin 511 the loudest, at the same level as the top bin
        // gives its own centre.
        const auto below = levelsFor (rate, layout.bins[511].freqHz);
        EXPECT_EQ (loudest (below), 511);
        EXPECT_NEAR (below[511], reference, 0.05f);
    }
}

TEST (SpectralAudio, ResonancesUpToTheTopBinAreCut)
{
    // Where 0.49 x the rate is below 20 kHz the bins reach past 0.45 x the
    // rate: a resonance up there is found and cut like any other, in full
    // band and with the split at the top (the crossover meets the bins), in
    // both engines, and nothing else moves. With every gain at 1 the split
    // gives back the input's spectrum.
    for (double rate : { 22050.0, 32000.0 })
        for (float maxFreq : { 20000.0f, 19000.0f })
            for (bool highQuality : { false, true })
            {
                // The trace names the rate, maximum frequency and engine of each failure.
                const auto name = juce::String (rate) + " Hz, max " + juce::String (maxFreq) + (highQuality ? ", HQ" : ", LL");
                SCOPED_TRACE (name.toStdString());

                // Renders noise plus a tone on bin 490's centre and hands back the tone's
                // frequency and the input used.
                auto render = [&] (float amountPct, double& toneHz, juce::AudioBuffer<float>& input)
                {
                    SpectralProcessor s;
                    s.prepare (rate);
                    auto p = bareLaw (highQuality);
                    p.maxFreq = maxFreq;
                    p.amountPct = amountPct;
                    apply (s, p);
                    // Bin 490 is about 10.34 kHz at 22.05 kHz and about 15.0 kHz at 32 kHz, above
                    // 0.45 x each rate.
                    toneHz = s.bins[490].freqHz;
                    input = referenceNoise (rate, 17, 0.1f, 5);
                    addSine (input, rate, toneHz, 0.003f);
                    return run (s, input, 512);
                };

                double hz = 0.0;
                juce::AudioBuffer<float> input;
                const auto out = render (100.0f, hz, input);
                ASSERT_GT (hz, 0.45 * rate);
                ASSERT_TRUE (allFinite (out));

                const int delay = highQuality ? 1024 : 0;
                // Measured from one second on, stopping 1024 samples short of the end to leave
                // room for the delay.
                const int start = (int) rate, len = input.getNumSamples() - start - 1024;
                juce::AudioBuffer<float> aligned (2, len);
                aligned.copyFrom (0, 0, out, 0, start + delay, len);
                const double change = 20.0 * std::log10 (toneAmplitude (aligned, 0, rate, hz, 0, len)
                                                          / toneAmplitude (input, 0, rate, hz, start, len));
                // The split passes what lies above it untouched: some of a tone
                // just below it as well.
                EXPECT_LT (change, maxFreq < 19500.0f ? -1.5 : -3.0);

                // Away from the resonance (more than 2 kHz below it) the
                // spectrum stays as it was.
                std::vector<double> centres;
                // Centres from 0.25 x the rate to 2 kHz below the tone, every 250 Hz; each band is
                // a third of an octave wide, so neighbours overlap.
                for (double f = 0.25 * rate; f < hz - 2000.0; f += 250.0)
                    centres.push_back (f);
                const auto before = bandLevelsDb (input, 0, rate, start, len, centres);
                const auto after = bandLevelsDb (aligned, 0, rate, 0, len, centres);
                for (size_t b = 0; b < centres.size(); ++b)
                    EXPECT_NEAR (after[b], before[b], 0.15) << centres[b] << " Hz";

                // Every gain at 1: the input's spectrum, split or not.
                centres.clear();
                // This time up to 250 Hz below half the rate.
                for (double f = 0.25 * rate; f < 0.5 * rate - 250.0; f += 250.0)
                    centres.push_back (f);
                // Rendered again at amount 0, so every gain stays at 1.
                const auto untouched = render (0.0f, hz, input);
                aligned.copyFrom (0, 0, untouched, 0, start + delay, len);
                const auto original = bandLevelsDb (input, 0, rate, start, len, centres);
                const auto unity = bandLevelsDb (aligned, 0, rate, 0, len, centres);
                for (size_t b = 0; b < centres.size(); ++b)
                    EXPECT_NEAR (unity[b], original[b], 0.01) << centres[b] << " Hz";
            }
}

TEST (SpectralAudio, RecoversFromNonFiniteInput)
{
    for (bool highQuality : { false, true })
    {
        SpectralProcessor s;
        s.prepare (48000.0);
        Settings p;
        p.highQuality = highQuality;
        p.maxFreq = 8000.0f;
        apply (s, p);

        auto input = testsignals::stereoNoise (48000, 0.3f, 13);
        // A NaN in the left channel and an infinity in the right, one sample apart.
        input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, 1001, std::numeric_limits<float>::infinity());
        const auto out = run (s, input, 512);

        // Within one renormalisation period (4096 samples) and the engine's delay.
        bool finiteTail = true;
        // Checked from 1000 + 4096 + 2048 = 7144 to the end.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1000 + 4096 + 2048; i < 48000; ++i)
                finiteTail = finiteTail && std::isfinite (out.getSample (ch, i));
        EXPECT_TRUE (finiteTail) << (highQuality ? "HQ" : "LL");
        // The tail still carries signal, so recovering did not silence the output.
        EXPECT_GT (out.getMagnitude (0, 40000, 8000), 0.05f);
    }
}

//==============================================================================
// Display data

TEST (SpectralDisplay, PublishesAFixedSizeCopyOfTheDisplayVectors)
{
    constexpr double rate = 48000.0;
    SpectralProcessor s;
    s.prepare (rate);
    auto p = bareLaw (false);
    apply (s, p);

    // Before any publish, read returns 0 and leaves the snapshot with no bins.
    SpectralDisplayFeed feed;
    SpectralDisplaySnapshot snapshot;
    EXPECT_EQ (feed.read (snapshot), 0);
    EXPECT_EQ (snapshot.numBins, 0);

    auto input = referenceNoise (rate, 16, 0.1f, 51);
    addSine (input, rate, s.bins[26].freqHz, 0.2f);
    run (s, input, 512);
    // The snapshot takes its frequencies and display vectors from the module's state after the
    // run.
    ASSERT_TRUE (feed.publish (s));

    // One publish: read now returns 1 and the copy holds all 513 bins.
    EXPECT_EQ (feed.read (snapshot), 1);
    ASSERT_EQ (snapshot.numBins, 513);
    EXPECT_EQ (snapshot.sampleRate, 48000.0f);
    EXPECT_EQ (snapshot.amount, 1.0f);
    EXPECT_FALSE (snapshot.maxFreqSplitOn);
    for (int k = 0; k < 513; ++k)
    {
        ASSERT_EQ (snapshot.freqHz[(size_t) k], s.bins[(size_t) k].freqHz);
        ASSERT_EQ (snapshot.levelDb[(size_t) k], s.displayLevelDb[(size_t) k]);
        ASSERT_EQ (snapshot.gainDb[(size_t) k], s.displayGainDb[(size_t) k]);
    }
    // The strong tone on bin 26 shows as a cut of over 1 dB and a level above bin 200's.
    EXPECT_LT (snapshot.gainDb[26], -1.0f);
    EXPECT_GT (snapshot.levelDb[26], snapshot.levelDb[200]);

    // The high-quality engine shows its applied gains as well.
    p.highQuality = true;
    // The same module, now switched to the high-quality engine.
    apply (s, p);
    run (s, input, 512);
    feed.publish (s);
    feed.read (snapshot);
    // The gain shown is the dB value of the two channels' mean linear gain.
    EXPECT_NEAR (snapshot.gainDb[26], dB (0.5f * (s.gainL[26] + s.gainR[26])), 1e-4f);
}

//==============================================================================
// In the chain

namespace
{
    struct ChainRun
    {
        // -1 marks a value not yet measured; measuredDelay stays -1 if no lag correlates
        // positively.
        int reportedLatency = -1;
        int measuredDelay = -1;
        int spectralLatency = -1;
    };

    // Prepares a processor at its defaults with "spectralHQ" set, lets the
    // switch settle, then sends a noise burst through it and finds the delay
    // of the output by cross-correlation.
    ChainRun runChain (bool highQuality, int numChannels)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        OrvelleBeta3Processor p;
        // The engine is chosen through the parameter before preparing, as a host would set it.
        p.params.param (orvelle::ParamId::spectralHQ)->setValueNotifyingHost (highQuality ? 1.0f : 0.0f);
        // Input and output get the same channel count, so the mono case runs the chain on one
        // channel.
        p.setPlayConfigDetails (numChannels, numChannels, rate, block);
        p.prepareToPlay (rate, block);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (numChannels, block);
        // Twenty silent blocks, 10240 samples, let the engine switch settle before measuring.
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }

        // A 4096-sample burst at 0.05 RMS, then silence up to 16384 samples; every channel gets
        // the left noise channel.
        constexpr int burst = 4096, total = 16384;
        const auto noise = testsignals::stereoNoise (burst, 0.05f, 81);
        std::vector<float> in ((size_t) total, 0.0f), out ((size_t) total, 0.0f);
        for (int i = 0; i < burst; ++i)
            in[(size_t) i] = noise.getSample (0, i);

        for (int pos = 0; pos < total; pos += block)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, in.data() + pos, block);
            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + block, out.begin() + pos);
        }

        ChainRun r;
        r.reportedLatency = p.getLatencySamples();
        r.spectralLatency = p.getChain().spectral().getLatencySamples();
        double best = 0.0;
        // Lags up to 12288 are searched; the lag with the largest correlation wins, and on a tie
        // the first.
        for (int lag = 0; lag < total - burst; ++lag)
        {
            double c = 0.0;
            for (int i = 0; i < burst; ++i)
                c += (double) in[(size_t) i] * out[(size_t) (i + lag)];
            if (c > best)
            {
                best = c;
                r.measuredDelay = lag;
            }
        }
        return r;
    }
}

TEST (SpectralInChain, HighQualityAddsItsDelayToTheReportedAndTheRealLatency)
{
    for (int channels : { 2, 1 })
    {
        const auto lowLatency = runChain (false, channels);
        const auto highQuality = runChain (true, channels);

        // Only the high-quality engine adds latency inside the spectral module.
        EXPECT_EQ (lowLatency.spectralLatency, 0) << channels;
        EXPECT_EQ (highQuality.spectralLatency, SpectralProcessor::highQualityLatency) << channels;
        // High quality adds exactly 1024 samples to the latency the whole processor reports.
        EXPECT_EQ (highQuality.reportedLatency, lowLatency.reportedLatency + 1024) << channels;
        // The delay measured in the audio must equal the latency reported, in both engines and for
        // mono as well as stereo.
        EXPECT_EQ (lowLatency.measuredDelay, lowLatency.reportedLatency) << channels;
        EXPECT_EQ (highQuality.measuredDelay, highQuality.reportedLatency) << channels;
    }
}
