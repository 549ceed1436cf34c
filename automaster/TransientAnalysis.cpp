/*
 * Provides zero-phase Butterworth filtering and the low-band analyses built on it or on one-pole
 * smoothers. runBiquad runs a biquad forward and then backward; bandPassMono and followEnvelope
 * chain it into a band-limited signal and its rectified envelope, which analyseLowBandHits scans
 * for spaced local maxima. detectTransients builds its own one-pole band and envelope, smooths it
 * with a running mean, thresholds it and keeps at most eight long runs. measureTransientLevel then
 * reads sample peaks inside those regions. No state lives between calls.
 */
#include "TransientAnalysis.h"

#include <algorithm>
#include <cmath>

namespace automaster
{
namespace
{
    // std::round sends halves away from zero (2.5 gives 3, -2.5 gives -3), so the cast only drops
    // an already integral fraction.
    int roundHalfAway (double x) noexcept { return (int) std::round (x); }

    // Transposed direct form II: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2],
    // with s1 and s2 carrying the delayed terms and starting at zero.
    void forwardPass (float* begin, float* end, const BiquadCoeffs& c) noexcept
    {
        float s1 = 0.0f, s2 = 0.0f;
        for (float* p = begin; p != end; ++p)
        {
            const float x = *p;
            const float y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            *p = y;
        }
    }

    // The same recurrence from the last sample to the first: what forwardPass
    // gives on the reversed samples, written back in their own places.
    void backwardPass (float* begin, float* end, const BiquadCoeffs& c) noexcept
    {
        float s1 = 0.0f, s2 = 0.0f;
        // Decrementing before the read keeps end itself from being dereferenced and stops right
        // after begin.
        for (float* p = end; p != begin;)
        {
            --p;
            const float x = *p;
            const float y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            *p = y;
        }
    }
}

BiquadCoeffs butterworthHighPass (double sampleRate, double hz) noexcept
{
    // Bilinear transform with prewarped K = tan(pi hz / fs); hz must lie strictly between 0 and
    // fs/2 for K to be finite and positive. Example: fs 48000, hz 12000 gives K 1, n about 0.293,
    // a1 0 and a2 about 0.172.
    const double K = std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    const double n = 1.0 / (1.0 + std::sqrt (2.0) * K + K * K);
    return { (float) n, (float) (-2.0 * n), (float) n,
             (float) (2.0 * n * (K * K - 1.0)), (float) (n * (1.0 - std::sqrt (2.0) * K + K * K)) };
}

BiquadCoeffs butterworthLowPass (double sampleRate, double hz) noexcept
{
    // Same design with C = 1/K. At hz = fs/4 C is 1, the feedforward sum 4n is about 1.172 and 1 +
    // a1 + a2 is also about 1.172, so the gain at DC is 1.
    const double C = 1.0 / std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    const double n = 1.0 / (1.0 + std::sqrt (2.0) * C + C * C);
    return { (float) n, (float) (2.0 * n), (float) n,
             (float) (2.0 * n * (1.0 - C * C)), (float) (n * (1.0 - std::sqrt (2.0) * C + C * C)) };
}

void runBiquad (float* begin, float* end, const BiquadCoeffs& c) noexcept
{
    // A null pointer or an empty or reversed range leaves the data untouched.
    if (begin == nullptr || end <= begin)
        return;

    // Each pass restarts from zero state, so both ends of the block carry the filter's start-up
    // transient.
    forwardPass (begin, end, c);
    backwardPass (begin, end, c);
}

std::vector<float> bandPassMono (const float* samples, size_t count, double sampleRate, float highPassHz, float lowPassHz)
{
    std::vector<float> out (samples, samples + count);
    float* b = out.data();
    float* e = b + out.size();

    // Two runBiquad calls make four passes, so the response is the single-pass magnitude to the
    // fourth power: the Butterworth -3 dB at the corner becomes about -12 dB.
    if (highPassHz > 0.0f)
    {
        const auto hp = butterworthHighPass (sampleRate, highPassHz);
        runBiquad (b, e, hp);
        runBiquad (b, e, hp);
    }
    if (lowPassHz > 0.0f)
    {
        const auto lp = butterworthLowPass (sampleRate, lowPassHz);
        runBiquad (b, e, lp);
        runBiquad (b, e, lp);
    }
    return out;
}

std::vector<float> followEnvelope (const float* samples, size_t count, double sampleRate, float cutoffHz)
{
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
        out[i] = std::abs (samples[i]);

    runBiquad (out.data(), out.data() + out.size(), butterworthLowPass (sampleRate, cutoffHz));

    // The low-pass can ring below zero after sharp steps in the rectified input, so negatives are
    // cut off here.
    for (auto& v : out)
        if (v < 0.0f)
            v = 0.0f;
    return out;
}

std::vector<TransientRegion> detectTransients (double fs, const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // The negated comparison also rejects a NaN rate.
    if (n < 64 || numChannels < 1 || ! (fs > 1.0))
        return {};

    // Low band (35..140 Hz, two one-pole low-passes) and its 4 ms / 80 ms envelope.
    const float c1 = (float) (1.0 - std::exp (-879.646 / fs));
    // c1 above and c2 are one-pole factors of the form 1 - exp(-k / fs). The larger c1 lets lp1
    // follow faster than lp2, so their difference keeps the range between the two corners.
    const float c2 = (float) (1.0 - std::exp (-219.9115 / fs));
    // A factor 1 - exp(-1 / (tau fs)) covers about 63 % of a step after tau seconds. At 48 kHz the
    // attack tau is 192 samples.
    const float attack = (float) (1.0 - std::exp (-1.0 / (0.004 * fs)));
    const float release = (float) (1.0 - std::exp (-1.0 / (0.08 * fs)));
    std::vector<float> env ((size_t) n);
    float lp1 = 0.0f, lp2 = 0.0f, e = 0.0f;
    // The channels are averaged into one mono signal before filtering.
    const float channelScale = 1.0f / (float) numChannels;

    for (int i = 0; i < n; ++i)
    {
        float m = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            m += buffer.getSample (ch, i);
        m *= channelScale;
        if (! std::isfinite (m))
            m = 0.0f;   // a damaged sample must not upset the sort below

        lp1 += (m - lp1) * c1;
        lp2 += (m - lp2) * c2;
        const float band = std::abs (lp1 - lp2);
        // Rising band values use the fast attack factor, falling ones the slower release.
        e += (band - e) * (band > e ? attack : release);
        env[(size_t) i] = e;
    }

    // 280 ms running mean.
    const int w = std::max (1, roundHalfAway (0.28 * fs));
    std::vector<float> avg ((size_t) n);
    // The sum is kept in double so that adding and later subtracting the same floats drifts less.
    // Until w samples have arrived, the divisor i + 1 averages only what has been seen; at 48 kHz
    // w is 13440.
    double running = 0.0;
    for (int i = 0; i < n; ++i)
    {
        running += env[(size_t) i];
        if (i >= w)
            running -= env[(size_t) (i - w)];
        avg[(size_t) i] = (float) (running / std::min (w, i + 1));
    }

    std::vector<float> sorted (avg);
    std::sort (sorted.begin(), sorted.end());
    // The threshold is the larger of 42 % of the maximum and the 82nd percentile. With n = 1000
    // the index is 999 * 0.82 = 819.18, truncated to 819.
    const float t = std::max (0.42f * sorted.back(), sorted[(size_t) ((double) (n - 1) * 0.82)]);
    if (t < 1e-6f)
        return {};

    // At 48 kHz a run needs 10560 samples and is widened by 864 on each side.
    const int minimumLength = std::max (1, roundHalfAway (0.22 * fs));
    const int margin = std::max (1, roundHalfAway (0.018 * fs));
    std::vector<TransientRegion> regions;
    long long covered = 0;

    // Each pass of the loop either skips one sample below t or consumes a whole run at or above t.
    // The strict > keeps the earliest sample of the run's highest value as peak.
    for (int i = 0; i < n;)
    {
        if (avg[(size_t) i] < t)
        {
            ++i;
            continue;
        }
        const int s = i;
        int peak = s;
        while (i < n && avg[(size_t) i] >= t)
        {
            if (avg[(size_t) i] > avg[(size_t) peak])
                peak = i;
            ++i;
        }
        const int e2 = i;
        if (e2 - s >= minimumLength)
        {
            TransientRegion r;
            r.start = std::clamp (s - margin, 0, n - 1);
            // e2 is one past the run, so e2 + margin - 1 is the inclusive end; both ends are
            // clamped into [0, n - 1].
            r.end = std::clamp (e2 + margin - 1, 0, n - 1);
            r.peak = peak;
            regions.push_back (r);
            // Runs closer than two margins give overlapping regions, and that overlap is counted
            // twice in covered.
            covered += r.end - r.start + 1;
        }
    }

    // Coverage is checked before the cap of eight; at 48 kHz it must reach 15360 samples.
    if (covered < std::max (1, roundHalfAway (0.32 * fs)))
        return {};

    // stable_sort ranks by peak strength and keeps time order on ties, so the cut keeps the eight
    // strongest; the last sort restores time order.
    std::stable_sort (regions.begin(), regions.end(), [&avg] (const TransientRegion& a, const TransientRegion& b)
    {
        return avg[(size_t) a.peak] > avg[(size_t) b.peak];
    });
    if (regions.size() > 8)
        regions.resize (8);
    std::sort (regions.begin(), regions.end(), [] (const TransientRegion& a, const TransientRegion& b) { return a.start < b.start; });
    return regions;
}

float measureTransientLevel (const juce::AudioBuffer<float>& buffer, const std::vector<TransientRegion>& regions)
{
    if (regions.empty())
        return -200.0f;

    const int n = buffer.getNumSamples();
    std::vector<float> peaks;
    for (const auto& r : regions)
    {
        // The floor makes an all-silent region read as 20 log10(1e-10) = -200 dB, the same as no
        // regions.
        float p = 1e-10f;
        const int start = std::max (0, (int) r.start);
        const int end = std::min (n - 1, (int) r.end);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = start; i <= end; ++i)
                p = std::max (p, std::abs (buffer.getSample (ch, i)));
        peaks.push_back (p);
    }

    std::sort (peaks.begin(), peaks.end());
    // A rounded 75th-percentile rank: 5 peaks give 0.75 * 4 = 3, 8 peaks give 5.25, so 5, and 1
    // peak gives 0.
    const int idx = std::clamp (roundHalfAway (0.75 * (double) (peaks.size() - 1)), 0, (int) peaks.size() - 1);
    return 20.0f * std::log10 (std::max (1e-10f, peaks[(size_t) idx]));
}

std::vector<int> analyseLowBandHits (const float* samples, size_t count, double sampleRate)
{
    // A high-pass corner of 0 skips the high-pass, leaving four low-pass passes at 120 Hz before a
    // 20 Hz envelope.
    const auto band = bandPassMono (samples, count, sampleRate, 0.0f, 120.0f);
    const auto env = followEnvelope (band.data(), band.size(), sampleRate, 20.0f);
    const int n = (int) env.size();
    if (n < 3)
        return {};

    const float largest = *std::max_element (env.begin(), env.end());
    // If the envelope is all zero, t is 0 and flat stretches count as maxima, so hits fall at 1
    // and then every g samples.
    const float t = largest > 0.0f ? 0.35f * largest : 0.0f;
    const int g = (int) (0.25 * sampleRate);
    // Starting last at -g lets the first maximum at any i of 1 or more pass the spacing test. At
    // 48 kHz g is 12000.
    int last = -g;
    std::vector<int> hits;

    for (int i = 1; i <= n - 2; ++i)
    {
        const float v = env[(size_t) i];
        // The >= tests let every sample of a plateau qualify, but inside the spacing window only a
        // strictly larger value replaces the kept hit.
        if (! (v >= t && v >= env[(size_t) (i - 1)] && v >= env[(size_t) (i + 1)]))
            continue;

        if (i - last >= g)
        {
            hits.push_back (i);
            last = i;
        }
        else if (! hits.empty() && v > env[(size_t) last])
        {
            hits.back() = i;
            // Moving last to the replacement measures the next spacing from the stronger hit.
            last = i;
        }
    }
    return hits;
}
}
