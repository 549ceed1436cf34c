/*
 * Measures loudness, level, width and spectrum of whole buffers. The three loudness measures share
 * one path: weightedChannels K-weights up to two channels through two cascaded biquads from
 * kWeightingFor and kWeightChannel, then blockEnergies or blockSums cut the result into
 * overlapping blocks whose mean squares are gated, maximised or ranked. Peak, crest and width read
 * the raw samples. The third-octave spectrum averages Hann-windowed 8192-point frames of the mono
 * mix through the shared transform in FftMagnitudes.h, and the last two functions turn a spectrum
 * into errors against the built-in target window or a reference curve.
 */
#include "LoudnessMeasures.h"

#include "FftMagnitudes.h"
#include "meters/MeterAnalysisEngine.h"   // thirdOctaveCentresHz, BuiltInTargetCurves

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace automaster
{
namespace
{
    // Energy of -70 LUFS: the absolute gate.
    constexpr double absoluteGateEnergy = 1.1724653045822981e-07;

    // std::round sends halves away from zero, so a rate of 44105 Hz gives a 100 ms hop of round
    // (4410.5) = 4411 samples.
    int roundHalfAway (double x) noexcept
    {
        return (int) std::round (x);
    }

    // Loudness of a channel-summed mean square: z = 1 gives -0.691. z = 0 would give minus
    // infinity, so callers test z against a floor first.
    double loudnessOf (double z) noexcept
    {
        return -0.691 + 10.0 * std::log10 (z);
    }

    // The first min(2, channels) channels, K-weighted, as floats.
    std::vector<std::vector<float>> weightedChannels (double sampleRate, const juce::AudioBuffer<float>& buffer)
    {
        // Channels past the second are ignored; a mono buffer yields one weighted channel, whose
        // energy is not doubled.
        const auto k = kWeightingFor (sampleRate);
        const int n = buffer.getNumSamples();
        std::vector<std::vector<float>> weighted ((size_t) std::min (2, buffer.getNumChannels()));
        for (size_t ch = 0; ch < weighted.size(); ++ch)
        {
            weighted[ch].resize ((size_t) n);
            kWeightChannel (k, buffer.getReadPointer ((int) ch), weighted[ch].data(), n);
        }
        return weighted;
    }

    // Sum over the channels of the mean square of samples [start, start + length).
    double blockEnergy (const std::vector<std::vector<float>>& weighted, int start, int length) noexcept
    {
        double z = 0.0;
        for (const auto& channel : weighted)
        {
            double sum = 0.0;
            for (int i = start; i < start + length; ++i)
                sum += (double) channel[(size_t) i] * (double) channel[(size_t) i];
            // Each channel adds its own mean square with weight 1, so a stereo block is the sum of
            // the two channels' mean squares, not their average.
            z += sum / length;
        }
        return z;
    }

    // blockEnergy of every block [start, start + length) for start = 0, hop,
    // 2 hop ... while the block fits in n samples. Four blocks are summed at a
    // time, each in its own sum and in sample order, so every value is the one
    // blockEnergy gives; the four chains of additions just run side by side.
    std::vector<double> blockEnergies (const std::vector<std::vector<float>>& weighted, int n, int length, int hop)
    {
        std::vector<double> energies;
        int start = 0;
        // A group needs its fourth block to fit. With n = 10, length 4 and hop 2 the group at 0
        // gives the blocks at 0, 2, 4 and 6 (6 + 4 = 10); the next group and the tail loop at
        // start 8 fail, since 8 + 4 > 10.
        for (; start + 3 * hop + length <= n; start += 4 * hop)
        {
            double z[4] {};
            for (const auto& channel : weighted)
            {
                const float* x0 = channel.data() + start;
                const float* x1 = x0 + hop;
                const float* x2 = x1 + hop;
                const float* x3 = x2 + hop;
                double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
                for (int i = 0; i < length; ++i)
                {
                    s0 += (double) x0[i] * (double) x0[i];
                    s1 += (double) x1[i] * (double) x1[i];
                    s2 += (double) x2[i] * (double) x2[i];
                    s3 += (double) x3[i] * (double) x3[i];
                }
                z[0] += s0 / length;
                z[1] += s1 / length;
                z[2] += s2 / length;
                z[3] += s3 / length;
            }
            // The four sums go in start order, so the vector is indexed like the one-block tail
            // loop would index it.
            energies.insert (energies.end(), std::begin (z), std::end (z));
        }
        for (; start + length <= n; start += hop)
            energies.push_back (blockEnergy (weighted, start, length));
        return energies;
    }

    // The sums of power[start .. start + length) in sample order, for start =
    // 0, hop, 2 hop ... while the block fits in n, four blocks at a time as above.
    std::vector<double> blockSums (const std::vector<double>& power, int n, int length, int hop)
    {
        std::vector<double> sums;
        int start = 0;
        for (; start + 3 * hop + length <= n; start += 4 * hop)
        {
            const double* p0 = power.data() + start;
            const double* p1 = p0 + hop;
            const double* p2 = p1 + hop;
            const double* p3 = p2 + hop;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int i = 0; i < length; ++i)
            {
                s0 += p0[i];
                s1 += p1[i];
                s2 += p2[i];
                s3 += p3[i];
            }
            sums.insert (sums.end(), { s0, s1, s2, s3 });
        }
        for (; start + length <= n; start += hop)
        {
            double sum = 0.0;
            for (int i = start; i < start + length; ++i)
                sum += power[(size_t) i];
            sums.push_back (sum);
        }
        return sums;
    }
}

// The shelf and the high-pass are each a biquad whose K is the bilinear-transform prewarp at this
// rate; every coefficient is divided by a0, so kWeightChannel runs them with a0 = 1.
KWeightingCoefficients kWeightingFor (double fs) noexcept
{
    KWeightingCoefficients c {};

    {
        const double K = std::tan (5284.078578647628 / fs);
        const double Q = 0.7071752369554196, Vh = 1.5848647102589335, Vb = 1.2587209338549672;
        const double a0 = 1.0 + K / Q + K * K;
        c.shelf[0] = (Vh + Vb * K / Q + K * K) / a0;
        c.shelf[1] = 2.0 * (K * K - Vh) / a0;
        c.shelf[2] = (Vh - Vb * K / Q + K * K) / a0;
        c.shelf[3] = 2.0 * (K * K - 1.0) / a0;
        c.shelf[4] = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = std::tan (119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        // The high-pass numerator is 1, -2, 1 over a0, which cancels at DC.
        c.highPass[0] = 1.0 / a0;
        c.highPass[1] = -2.0 / a0;
        c.highPass[2] = 1.0 / a0;
        c.highPass[3] = 2.0 * (K * K - 1.0) / a0;
        c.highPass[4] = (1.0 - K / Q + K * K) / a0;
    }
    return c;
}

void kWeightChannel (const KWeightingCoefficients& k, const float* in, float* out, int numSamples) noexcept
{
    double sx1 = 0, sx2 = 0, sy1 = 0, sy2 = 0;
    double hx1 = 0, hx2 = 0, hy1 = 0, hy2 = 0;
    const double* s = k.shelf;
    const double* h = k.highPass;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = in[i];
        const double y = s[0] * x + s[1] * sx1 + s[2] * sx2 - s[3] * sy1 - s[4] * sy2;
        sx2 = sx1; sx1 = x; sy2 = sy1; sy1 = y;

        const double z = h[0] * y + h[1] * hx1 + h[2] * hx2 - h[3] * hy1 - h[4] * hy2;
        hx2 = hx1; hx1 = y; hy2 = hy1; hy1 = z;

        out[i] = (float) z;
    }
}

float measureIntegratedLufs (double sampleRate, const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    // No channels or no samples: -100 LUFS, the same answer as silence.
    if (buffer.getNumChannels() < 1 || n < 1)
        return -100.0f;

    const auto weighted = weightedChannels (sampleRate, buffer);
    // At 48 kHz the hop is 4800 and the block 19200 samples.
    const int hop = roundHalfAway (0.1 * sampleRate);
    const int block = roundHalfAway (0.4 * sampleRate);

    // A block longer than the buffer, or a rate so low that a length rounds to 0, takes the
    // ungated loudness of the whole buffer, accumulated in float.
    if (hop < 1 || block < 1 || block > n)
    {
        float z = 0.0f;
        for (const auto& channel : weighted)
        {
            float sum = 0.0f;
            for (auto v : channel)
                sum += v * v;
            z += sum / (float) n;
        }
        return z >= 1e-15f ? (float) loudnessOf (z) : -100.0f;
    }

    const auto energies = blockEnergies (weighted, n, block, hop);

    double sum = 0.0;
    int count = 0;
    // The absolute gate keeps only blocks strictly above -70 LUFS energy.
    for (auto z : energies)
        if (z > absoluteGateEnergy)
        {
            sum += z;
            ++count;
        }

    if (count == 0)
        return -100.0f;

    const double absoluteGated = loudnessOf (sum / count);
    // The relative gate is 10 LU below the loudness of the blocks the absolute gate kept, turned
    // back into energy: an absolute-gated -14 LUFS puts it at -24 LUFS, that is 10^((-24 + 0.691)
    // / 10).
    const double relativeGateEnergy = std::pow (10.0, (absoluteGated - 10.0 + 0.691) / 10.0);

    double gatedSum = 0.0;
    int gatedCount = 0;
    for (auto z : energies)
        if (z > absoluteGateEnergy && z > relativeGateEnergy)
        {
            gatedSum += z;
            ++gatedCount;
        }

    // Blocks must pass both gates; with none, the absolute-gated loudness is returned.
    return gatedCount > 0 ? (float) loudnessOf (gatedSum / gatedCount) : (float) absoluteGated;
}

float measureMaxMomentaryLufs (double sampleRate, const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || n < 1)
        return -100.0f;

    const auto weighted = weightedChannels (sampleRate, buffer);
    // Per-sample power summed over the weighted channels, so each block's energy is its sum
    // divided by the block length, the same quantity blockEnergy gives up to the order of
    // additions.
    std::vector<double> power ((size_t) n, 0.0);
    for (const auto& channel : weighted)
        for (size_t i = 0; i < (size_t) n; ++i)
            power[i] += (double) channel[i] * (double) channel[i];

    const int hop = roundHalfAway (0.1 * sampleRate);
    const int block = roundHalfAway (0.4 * sampleRate);
    double m = 0.0;

    if (hop >= 1 && block >= 1 && block <= n)
    {
        // The loudest block wins; blocks are not gated here.
        for (double sum : blockSums (power, n, block, hop))
            m = std::max (m, sum / block);
    }
    else
    {
        // A buffer shorter than one block, or a degenerate hop, is measured as one mean over all
        // samples.
        double sum = 0.0;
        for (auto p : power)
            sum += p;
        m = sum / n;
    }

    return m >= 1e-15 ? (float) loudnessOf (m) : -100.0f;
}

float measureLoudnessRange (double sampleRate, const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || ! (sampleRate > 0.0) || n < 1)
        return 0.0f;

    const auto weighted = weightedChannels (sampleRate, buffer);
    // The 3 s window shrinks to the buffer, so a 2 s buffer at 48 kHz gives one window of 96000
    // samples, one short-term value, and 0 LU below.
    const int window = std::min (roundHalfAway (3.0 * sampleRate), n);
    const int hop = std::max (1, roundHalfAway (0.1 * sampleRate));
    if (window < 1)
        return 0.0f;

    std::vector<double> shortTerm;
    for (double z : blockEnergies (weighted, n, window, hop))
        if (z > 1e-15)
            shortTerm.push_back (loudnessOf (z));

    if (shortTerm.size() < 2)
        return 0.0f;

    std::vector<double> kept;
    for (auto s : shortTerm)
        if (s > -70.0)
            kept.push_back (s);
    if (kept.size() < 2)
        return 0.0f;

    double energySum = 0.0;
    // The relative gate is 20 LU below the loudness of the mean energy of the windows above -70
    // LUFS.
    for (auto s : kept)
        energySum += std::pow (10.0, (s + 0.691) / 10.0);
    const double relativeGate = loudnessOf (energySum / (double) kept.size()) - 20.0;

    std::vector<double> values;
    for (auto s : kept)
        if (s >= relativeGate)
            values.push_back (s);
    if (values.size() < 2)
        return 0.0f;

    std::sort (values.begin(), values.end());
    // Linear interpolation between sorted neighbours: with 11 values p = 0.95 gives position 9.5,
    // halfway between values[9] and values[10].
    const auto percentile = [&values] (double p)
    {
        const double position = (double) (values.size() - 1) * p;
        const auto i = (size_t) std::floor (position);
        const double f = position - (double) i;
        return values[i] * (1.0 - f) + values[std::min (i + 1, values.size() - 1)] * f;
    };

    // Floored at 0, although the sorted order already keeps the 95th value at or above the 10th.
    return (float) std::max (0.0, percentile (0.95) - percentile (0.10));
}

float measureCrestDb (const juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    // Peak starts at 1e-10 so a silent buffer gives 20 log10 (1e-10) on both sides and a crest of
    // 0 dB.
    float peak = 1e-10f;
    float sum = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            peak = std::max (peak, std::abs (x[i]));
            sum += x[i] * x[i];
        }
    }

    const long long count = (long long) numChannels * n;
    // An empty buffer takes the same floor, so it also reads 0 dB.
    const float rms = count < 1 ? 1e-10f : std::sqrt (sum / (float) count);
    return 20.0f * std::log10 (std::max (peak, 1e-10f)) - 20.0f * std::log10 (std::max (rms, 1e-10f));
}

float measurePeakDb (const juce::AudioBuffer<float>& buffer)
{
    // The 1e-10 floor makes silence or an empty buffer read -200 dBFS.
    float peak = 1e-10f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (x[i]));
    }
    return 20.0f * std::log10 (peak);
}

float measureWidthPct (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return 0.0f;

    // Only the first two channels count. A left-only signal gives mid and side of 0.5 each, so 50
    // %; L = -R gives 100 %.
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    double mid = 0.0, side = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float m = (l[i] + r[i]) * 0.5f;
        const float s = (l[i] - r[i]) * 0.5f;
        mid += (double) m * m;
        side += (double) s * s;
    }

    return mid + side > 1e-12 ? (float) (100.0 * side / (mid + side)) : 0.0f;
}

std::vector<float> mixToMono (const juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    std::vector<float> mono ((size_t) buffer.getNumSamples(), 0.0f);
    // With no channels the zero-filled buffer of the right length is returned.
    if (numChannels < 1)
        return mono;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += x[i];
    }

    const float scale = 1.0f / (float) numChannels;
    for (auto& v : mono)
        v *= scale;
    return mono;
}

void measureThirdOctaveSpectrum (double sampleRate, const juce::AudioBuffer<float>& buffer, float out[31])
{
    // 8192 = 2^13, which is why binMagnitudes<13> is called below.
    constexpr int size = 8192;
    constexpr int half = size / 2;
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (n < size || numChannels < 1)
    {
        std::fill (out, out + 31, -100.0f);
        return;
    }

    // Hann window scaled to a mean of 1, made once.
    static const std::vector<float> window = []
    {
        // The symmetric form divides by size - 1; scaling by size over the sum makes the window's
        // mean 1, so windowing keeps the average power.
        std::vector<float> w ((size_t) size);
        double windowSum = 0.0;
        for (int i = 0; i < size; ++i)
        {
            w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1)));
            windowSum += w[(size_t) i];
        }
        const float windowScale = (float) (size / windowSum);
        for (auto& v : w)
            v *= windowScale;
        return w;
    }();

    // Bins of each band; a bin on a shared edge counts in both neighbours.
    const auto& f = thirdOctaveCentresHz;
    const float df = (float) sampleRate / (float) size;
    int lo[31], hi[31];
    int firstBin = half, lastBin = 0;
    for (int b = 0; b < 31; ++b)
    {
        // Inner edges are geometric means of neighbouring centres, so adjacent bands share an
        // edge; band 0 and the top edge of band 30 are fixed.
        const float lower = b == 0 ? 17.8f : std::sqrt (f[b - 1] * f[b]);
        const float upper = b == 0 ? 22.36068f : b == 30 ? 22000.0f : std::sqrt (f[b] * f[b + 1]);
        const float lowerBin = df > 0.0f ? lower / df : 0.0f;
        const float upperBin = df > 0.0f ? upper / df : 0.0f;
        // Very low rates put an edge beyond any bin: clamp before converting.
        lo[b] = std::max (1, (int) std::min (lowerBin, (float) half + 1.0f));
        hi[b] = std::min (half - 1, (int) std::min (upperBin, (float) half + 1.0f));
        if (hi[b] >= lo[b])
        {
            // Only bins some band reads are transformed into magnitudes, from firstBin to lastBin.
            firstBin = std::min (firstBin, lo[b]);
            lastBin = std::max (lastBin, hi[b]);
        }
    }

    // The real transform needs size + 2 floats; twice the size leaves room.
    std::vector<float> work ((size_t) (2 * size));
    double sums[31] {};
    int counts[31] {};
    const float channelScale = 1.0f / (float) numChannels;

    // Frames advance by half a frame; samples after the last full frame are not read.
    for (int start = 0; start + size <= n; start += half)
    {
        // Refilled each frame because the transform overwrote the buffer in place.
        std::fill (work.begin(), work.begin() + size, 0.0f);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* x = buffer.getReadPointer (ch, start);
            for (int i = 0; i < size; ++i)
                work[(size_t) i] += x[i] * channelScale;
        }
        for (int i = 0; i < size; ++i)
            work[(size_t) i] *= window[(size_t) i];

        if (firstBin <= lastBin)
            binMagnitudes<13> (work.data(), firstBin, lastBin);

        for (int b = 0; b < 31; ++b)
        {
            for (int k = lo[b]; k <= hi[b]; ++k)
            {
                // Dividing by half scales a full-scale sine's bin to about amplitude 1.
                const double m = work[(size_t) k] / (double) half;
                sums[b] += m * m;
            }
            if (hi[b] >= lo[b])
                counts[b] += hi[b] - lo[b] + 1;
        }
    }

    float levels[31];
    for (int b = 0; b < 31; ++b)
    {
        // The band level is the RMS of every bin of every frame in the band, not a mean of
        // per-frame levels.
        const float a = counts[b] > 0 ? (float) std::sqrt (sums[b] / counts[b]) : 1e-10f;
        levels[b] = 20.0f * std::log10 (std::max (a, 1e-10f));
    }
    for (int b = 0; b < 31; ++b)
        out[b] = levels[b] - levels[17];
}

// Only bands 1..29 are scored and the sum is always divided by 29: band 5 sitting 2 dB above its
// high edge and band 10 1 dB below its low edge give 3 / 29, about 0.10 dB.
float meanBandErrorDb (const float spectrum[31])
{
    float sum = 0.0f;
    for (int b = 1; b <= 29; ++b)
    {
        const float high = BuiltInTargetCurves::highDb[b];
        const float low = BuiltInTargetCurves::lowDb[b];
        if (spectrum[b] > high)
            sum += spectrum[b] - high;
        else if (spectrum[b] < low)
            sum += low - spectrum[b];
    }
    return sum / 29.0f;
}

float bandGroupAverages (const float reference[31], const float& referenceMidDb, const float measured[31],
                         const int* bands, size_t count)
{
    // The measured curve's mid level is the plain mean of bands 11..21, while the reference's
    // comes from the caller.
    float measuredMid = 0.0f;
    for (int b = 11; b <= 21; ++b)
        measuredMid += measured[b];
    measuredMid /= 11.0f;

    // With no bands listed the answer is 0.
    if (count == 0)
        return 0.0f;

    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const int b = bands[i];
        // Each band is measured against its own curve's mids: measured band -2 with mids -1,
        // reference band -3 with mids -1, gives (-1) - (-2) = +1.
        sum += (measured[b] - measuredMid) - (reference[b] - referenceMidDb);
    }
    return sum / (float) count;
}
}
