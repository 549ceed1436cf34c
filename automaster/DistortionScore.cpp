/*
 * Scores how far a processed candidate departs from a reference buffer in ways that sound like
 * distortion, and scores limiter candidates. A reference is analysed once into a
 * DistortionReference: its mono mix, third-octave levels per 2048-sample window (hop 1024), and
 * the prominent partials per 4096-sample window (hop 2048). scoreDistortion then walks the same
 * windows of a candidate with the same length, channel count and rate. A band pass adds up energy
 * rising above a masking curve in the quieter bands, and a roughness pass measures side energy
 * growing around held partials. It also reports the longest run of samples near the ceiling. The
 * other helpers measure low-frequency roughness of a segment, the 300–3000 Hz envelope dip after
 * given hits, and a limiter candidate's gain dips, high-band changes and time near the ceiling.
 */
#include "DistortionScore.h"

#include "FftMagnitudes.h"
#include "TransientAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace automaster
{
namespace
{
    // Averages the first `channels` channels over n samples. Every caller has already returned
    // when fewer than one channel is present, so the 1/channels scale stays finite.
    std::vector<float> monoOf (const juce::AudioBuffer<float>& b, int channels, int n)
    {
        std::vector<float> m ((size_t) n, 0.0f);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = b.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                m[(size_t) i] += x[i];
        }
        const float k = 1.0f / (float) channels;
        for (auto& v : m)
            v *= k;
        return m;
    }

    struct Summary
    {
        float p95 = 0.0f, max = 0.0f, top3 = 0.0f, worstTime = 0.0f;
    };

    // An empty input gives all zeros. worstTime is the time of the first maximum. top3 averages
    // the three largest values, or as many as exist. Example: {1, 5, 3, 5} gives max 5 at the
    // second time, top3 (5+5+3)/3 ≈ 4.33, and p95 at index trunc(3·0.95) = 2 of the ascending
    // order [1, 3, 5, 5], which is 5.
    Summary summarise (const std::vector<float>& values, const std::vector<float>& times)
    {
        Summary s;
        if (values.empty())
            return s;

        const auto it = std::max_element (values.begin(), values.end());   // the first maximum
        s.max = *it;
        s.worstTime = times[(size_t) (it - values.begin())];

        std::vector<float> v (values);
        const size_t top = std::min<size_t> (3, v.size());
        std::partial_sort (v.begin(), v.begin() + (long) top, v.end(), std::greater<float>());
        double sum = 0.0;
        for (size_t i = 0; i < top; ++i)
            sum += v[i];
        s.top3 = (float) (sum / (double) top);

        // selectPercentile reorders its argument, so it is handed the copy, not `values`.
        s.p95 = selectPercentile (v, 95.0);
        return s;
    }

    // Scratch state for the 2048-sample band analysis. The buffer is twice the window long and
    // zero-padded. The bin-to-band table is held by reference, so the analyser must not outlive
    // the vector it was built from.
    struct WindowAnalyser
    {
        explicit WindowAnalyser (const std::vector<int>& bands) : binBand (bands) {}

        std::vector<float> fftBuffer = std::vector<float> (4096, 0.0f);
        const std::vector<float>& window = hann2048();
        const std::vector<int>& binBand;

        // Symmetric Hann (denominator 2047), built once on first use; a function-local static is
        // initialised thread-safely.
        static const std::vector<float>& hann2048()
        {
            static const std::vector<float> w = []
            {
                std::vector<float> v (2048);
                for (int i = 0; i < 2048; ++i)
                    v[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / 2047.0f);
                return v;
            }();
            return w;
        }
    };

    // Third-octave levels of one 2048-sample Hann window; returns the total level.
    float windowBandLevels (WindowAnalyser& a, const float* signal, int start, float bandDb[31])
    {
        // The transform works in place, so the buffer is zeroed for each window so that the
        // previous window's data cannot leak into the padding.
        std::fill (a.fftBuffer.begin(), a.fftBuffer.end(), 0.0f);
        for (int i = 0; i < 2048; ++i)
            a.fftBuffer[(size_t) i] = signal[start + i] * a.window[(size_t) i];
        binMagnitudes<11> (a.fftBuffer.data(), 1, 1023);

        float e[31] {};
        // Bin 0 is left out. Each bin's power goes into the band its table entry names, and the
        // loop reads magnitudes for bins 1..1023 from the start of the buffer.
        for (int k = 1; k < 1024; ++k)
        {
            const float m = a.fftBuffer[(size_t) k];
            e[a.binBand[(size_t) k]] += m * m;
        }
        float total = 0.0f;
        for (int b = 0; b < 31; ++b)
        {
            // The 1e-14 floor turns an empty band into −140 dB instead of −infinity. The returned
            // total is the summed power of all bands in dB.
            bandDb[b] = 10.0f * std::log10 (e[b] + 1e-14f);
            total += e[b];
        }
        return 10.0f * std::log10 (total + 1e-14f);
    }

    const std::vector<float>& hann4096()
    {
        static const std::vector<float> w = []
        {
            std::vector<float> v (4096);
            for (int i = 0; i < 4096; ++i)
                v[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / 4095.0f);
            return v;
        }();
        return w;
    }

    // Squared magnitudes of bins 0 .. 2047 of one 4096-sample Hann window.
    void windowPowers (std::vector<float>& buffer, const float* signal, int start, std::vector<float>& powers)
    {
        // Same scheme at 4096 samples. `buffer` must hold at least 8192 floats and `powers` at
        // least 2048.
        const auto& window = hann4096();
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < 4096; ++i)
            buffer[(size_t) i] = signal[start + i] * window[(size_t) i];
        binMagnitudes<12> (buffer.data(), 0, 2047);
        for (int k = 0; k < 2048; ++k)
            powers[(size_t) k] = buffer[(size_t) k] * buffer[(size_t) k];
    }

    // Both bounds are clamped to the vector size; an empty or reversed range gives 0.
    double meanSquare (const std::vector<float>& v, size_t a, size_t b)
    {
        a = std::min (a, v.size());
        b = std::min (b, v.size());
        if (b <= a)
            return 0.0;
        double s = 0.0;
        for (size_t i = a; i < b; ++i)
            s += (double) v[i] * v[i];
        return s / (double) (b - a);
    }

    // Power in dB, floored at −140 dB.
    double dB (double x) { return 10.0 * std::log10 (std::max (x, 1e-14)); }
}

//==============================================================================
// What the score reads of the reference alone: its mono mix, the band levels
// of each 2048-sample window, and per 4096-sample window the held partials that
// the roughness test looks at (those standing 14 dB or more above their
// surroundings), with their weights and the reference's peak and side energy.
struct DistortionReference
{
    // bin is the index in the 4096-sample window. weight runs from 0 to 1. peak is the power of
    // the bin and its two neighbours, and side is the power of bins 3 to 13 away on both sides.
    struct Partial
    {
        int bin;
        float weight, peak, side;
    };

    double sampleRate = 0.0;
    int length = 0, channels = 0;
    std::vector<float> mono;
    std::vector<int> binBand;
    std::vector<std::array<float, 31>> bandLevels;        // one per 2048-sample window, hop 1024
    std::vector<std::vector<Partial>> partials;           // one list per 4096-sample window, hop 2048
};

namespace
{
    std::shared_ptr<DistortionReference> analyseReference (const juce::AudioBuffer<float>& reference, double sampleRate,
                                                           int n, int C)
    {
        auto out = std::make_shared<DistortionReference>();
        out->sampleRate = sampleRate;
        out->length = n;
        out->channels = C;
        // Too short, channel-less or with no valid rate, the reference keeps empty tables.
        // scoreDistortion makes the same test on the shared length, or sees the rate mismatch, so
        // these tables are never indexed.
        if (n < 2048 || C < 1 || ! (sampleRate > 0.0))
            return out;

        out->mono = monoOf (reference, C, n);
        const auto& ref = out->mono;

        out->binBand.assign (1024, 0);
        for (int k = 1; k < 1024; ++k)
        {
            // Third-octave band from 20 Hz, rounded and clamped to 0..30. At 48 kHz, bin 1 (23.4
            // Hz) gives floor(3·0.229 + 0.5) = 1, and bin 43 (1007.8 Hz) gives floor(3·5.655 +
            // 0.5) = 17.
            const double hz = std::max (1.0, k * sampleRate / 2048.0);
            out->binBand[(size_t) k] = std::clamp ((int) std::floor (3.0 * std::log2 (hz / 20.0) + 0.5), 0, 30);
        }

        WindowAnalyser a (out->binBand);
        // One row per window start. The candidate pass walks the same starts, so a row's index is
        // its window's index.
        for (int s = 0; s + 2048 <= n; s += 1024)
        {
            out->bandLevels.emplace_back();
            windowBandLevels (a, ref.data(), s, out->bandLevels.back().data());
        }

        // Under 4096 samples there are no partial lists; the roughness pass is likewise skipped
        // for such lengths.
        if (n < 4096)
            return out;

        std::vector<float> buffer (8192), pr (2048), bg;
        // Search limits scale with the rate: at 48 kHz lowBin is 12 and endBin is 512. P returns 0
        // outside 0..2047, so the neighbour reads below cannot leave the array.
        const int lowBin = (int) (614400.0 / sampleRate);
        const int endBin = std::min (2007, (int) (24576000.0 / sampleRate));
        const auto P = [&] (int k) { return k >= 0 && k < 2048 ? pr[(size_t) k] : 0.0f; };

        for (int s = 0; s + 4096 <= n; s += 2048)
        {
            windowPowers (buffer, ref.data(), s, pr);
            auto& list = out->partials.emplace_back();
            for (int k = lowBin + 13; k < endBin; ++k)
            {
                const float v = pr[(size_t) k];
                // A candidate partial must be positive and no lower than either neighbour up to
                // two bins away.
                if (! (v > 1e-14f) || v < P (k - 1) || v < P (k + 1) || v < P (k - 2) || v < P (k + 2))
                    continue;

                bg.clear();
                // The background is the bins 14 to 39 below (not under lowBin) and 14 to 38 above.
                // At least 8 of them are needed, and prominence is the peak's dB over their
                // median.
                for (int j = std::max (k - 39, lowBin); j <= k - 14; ++j)
                    bg.push_back (P (j));
                for (int j = k + 14; j <= std::min (k + 38, endBin + 38); ++j)
                    bg.push_back (P (j));
                if (bg.size() < 8)
                    continue;
                const size_t mid = bg.size() / 2;
                std::nth_element (bg.begin(), bg.begin() + (long) mid, bg.end());
                const float prominence = 10.0f * std::log10 (v / (bg[mid] + 1e-14f));
                if (prominence < 14.0f)
                    continue;
                // Weight ramps linearly from 0 at 14 dB prominence to 1 at 26 dB; for example, 20
                // dB gives 0.5.
                const float weight = std::min (1.0f, (prominence - 14.0f) / 12.0f);

                // The reference's peak and side energy are kept so that the candidate's
                // side-to-peak ratio can be compared against them.
                const float peakRef = P (k - 1) + v + P (k + 1);
                float sideRef = 0.0f;
                for (int j = 3; j <= 13; ++j)
                    sideRef += P (k - j) + P (k + j);
                list.push_back ({ k, weight, peakRef, sideRef });
            }
        }
        return out;
    }
}

// Nearest rank by truncation; v is reordered in place and an empty v gives 0. Example: 20 values
// at p = 95 give index trunc(19·0.95) = 18, the 19th smallest.
float selectPercentile (std::vector<float>& v, double p)
{
    if (v.empty())
        return 0.0f;
    const auto index = (size_t) std::min ((double) (v.size() - 1), std::trunc ((double) (v.size() - 1) * p / 100.0));
    std::nth_element (v.begin(), v.begin() + (long) index, v.end());
    return v[index];
}

// Analyses the whole buffer. The result serves only candidates with exactly that length, channel
// count and rate.
std::shared_ptr<const DistortionReference> analyseDistortionReference (const juce::AudioBuffer<float>& reference,
                                                                       double sampleRate)
{
    return analyseReference (reference, sampleRate, reference.getNumSamples(), reference.getNumChannels());
}

// Trims the reference to the shared length and channel count, and repeats the analysis on every
// call.
DistortionScore scoreDistortion (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& candidate,
                                 double sampleRate, float ceiling)
{
    const int n = std::min (reference.getNumSamples(), candidate.getNumSamples());
    const int C = std::min (reference.getNumChannels(), candidate.getNumChannels());
    return scoreDistortion (*analyseReference (reference, sampleRate, n, C), candidate, sampleRate, ceiling);
}

DistortionScore scoreDistortion (const DistortionReference& prepared, const juce::AudioBuffer<float>& candidate,
                                 double sampleRate, float ceiling)
{
    DistortionScore out;
    const int n = std::min (prepared.length, candidate.getNumSamples());
    const int C = std::min (prepared.channels, candidate.getNumChannels());
    if (n < 2048 || C < 1 || ! (sampleRate > 0.0))
        return out;
    // A mismatch stops debug builds and otherwise yields an all-zero score.
    if (n != prepared.length || C != prepared.channels || sampleRate != prepared.sampleRate)
    {
        jassertfalse;   // prepared for other candidates (see the header)
        return out;
    }

    const auto cand = monoOf (candidate, C, n);

    // Band pass.
    {
        WindowAnalyser a (prepared.binBand);
        std::vector<float> excesses, times;
        float c[31], d[31], al[31];
        size_t window = 0;
        for (int s = 0; s + 2048 <= n; s += 1024)
        {
            // The row index advances before the quiet-window skip below, so rows stay aligned with
            // window starts.
            const float* r = prepared.bandLevels[window++].data();
            const float L = windowBandLevels (a, cand.data(), s, c);
            if (L < -60.0f)
                continue;

            for (int b = 0; b < 31; ++b)
                d[b] = c[b] - r[b];
            // The median (16th of 31) of the per-band differences is the overall level offset.
            // Adding it to the reference keeps a plain gain change from counting as excess.
            std::nth_element (d, d + 15, d + 31);
            const float m = d[15];

            float M = -200.0f;
            for (int b = 0; b < 31; ++b)
            {
                al[b] = r[b] + m;
                M = std::max (M, al[b]);
            }

            float excess = 0.0f;
            for (int b = 0; b <= 28; ++b)
            {
                // Bands within 12 dB of the loudest aligned band are skipped. Only bands 0..28 are
                // tested, so b+2 stays within range.
                if (al[b] > M - 12.0f)
                    continue;
                // The mask is the highest of M−55, the aligned band +3 dB, a neighbour −14 dB and
                // a second neighbour −28 dB. Example: M = −10, al[b] = −40, al[b+1] = −20 gives
                // mask −34, and a candidate band at −30 adds 4 dB.
                float mask = std::max (M - 55.0f, al[b] + 3.0f);
                if (b >= 1) mask = std::max (mask, al[b - 1] - 14.0f);
                mask = std::max (mask, al[b + 1] - 14.0f);
                if (b >= 2) mask = std::max (mask, al[b - 2] - 28.0f);
                mask = std::max (mask, al[b + 2] - 28.0f);
                excess += std::max (0.0f, c[b] - mask);
            }
            excesses.push_back (excess);
            // Times are window starts in seconds.
            times.push_back ((float) (s / sampleRate));
        }

        const auto sum = summarise (excesses, times);
        out.bandsP95 = sum.p95;
        out.bandsMax = sum.max;
        out.bandsTop3 = sum.top3;
        out.bandsWorstTime = sum.worstTime;
    }

    // Roughness pass.
    if (n >= 4096)
    {
        std::vector<float> buffer (8192), pc (2048);
        const auto P = [&pc] (int k) { return k >= 0 && k < 2048 ? pc[(size_t) k] : 0.0f; };

        std::vector<float> rough, times;
        size_t window = 0;
        for (int s = 0; s + 4096 <= n; s += 2048)
        {
            // Windows whose reference holds no partials skip the transform and score 0.
            const auto& partials = prepared.partials[window++];
            float r = 0.0f;
            if (! partials.empty())
            {
                windowPowers (buffer, cand.data(), s, pc);
                for (const auto& partial : partials)
                {
                    const int k = partial.bin;
                    const float peakCand = P (k - 1) + P (k) + P (k + 1);
                    float sideCand = 0.0f;
                    for (int j = 3; j <= 13; ++j)
                        sideCand += P (k - j) + P (k + j);
                    // A peak that is silent in either signal is skipped, which keeps the ratios
                    // finite.
                    if (partial.peak < 1e-12f || peakCand < 1e-12f)
                        continue;
                    // Rise is the dB growth of side-to-peak power from reference to candidate,
                    // clamped to 0..15 and weighted. Example: a ratio of 0.01 becoming 0.1 is 10
                    // dB, which is 5 at weight 0.5.
                    const float rise = std::clamp (10.0f * std::log10 ((sideCand / peakCand + 1e-9f) / (partial.side / partial.peak + 1e-9f)), 0.0f, 15.0f);
                    r = std::max (r, rise * partial.weight);
                }
            }
            rough.push_back (r);
            times.push_back ((float) (s / sampleRate));
        }

        const auto sum = summarise (rough, times);
        out.roughP95 = sum.p95;
        out.roughMax = sum.max;
        out.roughTop3 = sum.top3;
        out.roughWorstTime = sum.worstTime;
    }

    // score sums the 95th percentiles, maxScore the maxima, and peak the top-three means of both
    // passes.
    out.score = out.bandsP95 + out.roughP95;
    out.maxScore = out.bandsMax + out.roughMax;
    out.peak = out.bandsTop3 + out.roughTop3;

    // Plateau.
    const float t = ceiling - 0.0002f;
    for (int ch = 0; ch < C; ++ch)
    {
        const float* x = candidate.getReadPointer (ch);
        int32_t run = 0;
        for (int i = 0; i < n; ++i)
        {
            run = std::abs (x[i]) >= t ? run + 1 : 0;
            out.plateauSamples = std::max (out.plateauSamples, run);
        }
    }
    return out;
}

// Clamps [from, to) to the data and needs at least 20 ms. It returns the RMS of the segment after
// 20 Hz high and 200 Hz low passes, divided by the unfiltered segment's mean, which is taken
// before filtering.
float measureRoughness (const float* begin, const float* end, int from, int to, double sampleRate)
{
    if (begin == nullptr || end <= begin || ! (sampleRate > 0.0))
        return 0.0f;
    const int count = (int) (end - begin);
    const int hi = std::clamp (to, 0, count);
    const int lo = std::clamp (from, 0, count);
    if (hi - lo < (int) (0.02 * sampleRate) || hi <= lo)
        return 0.0f;

    std::vector<float> seg (begin + lo, begin + hi);
    double mean = 0.0;
    for (float v : seg)
        mean += v;
    mean /= (double) seg.size();

    runBiquad (seg.data(), seg.data() + seg.size(), butterworthHighPass (sampleRate, 20.0));
    runBiquad (seg.data(), seg.data() + seg.size(), butterworthLowPass (sampleRate, 200.0));
    double ss = 0.0;
    for (float v : seg)
        ss += (double) v * v;
    return (float) (std::sqrt (ss / (double) seg.size()) / (mean + 1e-12));
}

float bandEnvelopeMetric (const float* begin, const float* end, const std::vector<int>& hits, double sampleRate)
{
    if (begin == nullptr || end <= begin || hits.empty() || ! (sampleRate > 0.0))
        return 0.0f;

    const auto bp = bandPassMono (begin, (size_t) (end - begin), sampleRate, 300.0f, 3000.0f);
    const auto env = followEnvelope (bp.data(), bp.size(), sampleRate, 30.0f);
    const int len = (int) env.size();
    const int pre0 = (int) (0.12 * sampleRate), pre1 = (int) (0.02 * sampleRate), post = (int) (0.1 * sampleRate);

    double sum = 0.0;
    int count = 0;
    for (int p : hits)
    {
        if (p < 0 || p >= len)
            continue;
        const int lo = std::clamp (p - pre0, 0, len), hi = std::clamp (p - pre1, 0, len);
        double ms = 0.0;
        if (hi > lo)
        {
            for (int i = lo; i < hi; ++i)
                ms += (double) env[(size_t) i] * env[(size_t) i];
            ms /= (double) (hi - lo);
        }
        float minAfter = 1e9f;
        for (int i = p; i < std::min (p + post, len); ++i)
            minAfter = std::min (minAfter, env[(size_t) i]);
        const double rms = std::sqrt (std::max (ms, 0.0));
        if (rms > 1e-6)
        {
            sum += 20.0f * std::log10 (std::max (minAfter, 1e-9f) / (float) rms);
            ++count;
        }
    }
    return count > 0 ? (float) (sum / count) : 0.0f;
}

LimiterScore scoreLimiterCandidate (const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& source,
                                    float gain, double sampleRate, float ceiling)
{
    LimiterScore out;
    if (! (sampleRate > 0.0))
        return out;
    const int n = std::min (processed.getNumSamples(), source.getNumSamples());
    // The last 10 ms are left out of every comparison, and at least 0.5 s must remain.
    const int lag = (int) (0.01 * sampleRate);
    const int m = n - lag;
    const int C = std::min (processed.getNumChannels(), source.getNumChannels());
    if (m < (int) (0.5 * sampleRate) || C < 1)
        return out;

    // Gain ratio, the smallest over the channels.
    std::vector<float> ratio ((size_t) m, 1e9f);
    for (int ch = 0; ch < C; ++ch)
    {
        const float* p = processed.getReadPointer (ch);
        const float* s = source.getReadPointer (ch);
        float r = 1.0f;
        for (int i = 0; i < m; ++i)
        {
            const float in = gain * s[i];
            if (std::abs (in) > 1e-6f)
                r = std::clamp (p[i] / in, 0.03f, 1.5f);
            ratio[(size_t) i] = std::min (ratio[(size_t) i], r);
        }
    }
    std::vector<float> level ((size_t) m), fast ((size_t) m);
    for (int i = 0; i < m; ++i)
        level[(size_t) i] = 20.0f * std::log10 (std::max (ratio[(size_t) i], 1e-6f));

    // fast is the gain in dB minus its centred moving mean over about 8 ms, taken from prefix
    // sums, so only quick dips remain. At 48 kHz, w = 384 and h = 192.
    int w = (int) (0.008 * sampleRate);
    if (w < 2)
        w = 1;
    const int h = w / 2;
    std::vector<double> prefix ((size_t) m + 1, 0.0);
    for (int i = 0; i < m; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + level[(size_t) i];
    for (int i = 0; i < m; ++i)
    {
        const int a = std::max (0, i - h), b = std::min (m - 1, i + h);
        fast[(size_t) i] = level[(size_t) i] - (float) ((prefix[(size_t) b + 1] - prefix[(size_t) a]) / (double) (b - a + 1));
    }

    // Mono signals and their high bands.
    std::vector<float> P ((size_t) m, 0.0f), Q ((size_t) m, 0.0f);
    for (int ch = 0; ch < C; ++ch)
    {
        const float* p = processed.getReadPointer (ch);
        const float* s = source.getReadPointer (ch);
        for (int i = 0; i < m; ++i)
        {
            P[(size_t) i] += p[i];
            Q[(size_t) i] += gain * s[i];
        }
    }
    for (int i = 0; i < m; ++i)
    {
        P[(size_t) i] /= (float) C;
        Q[(size_t) i] /= (float) C;
    }
    std::vector<float> hpP (P), hpQ (Q);
    // The 3 kHz high pass is run twice on both mono signals for a steeper cut.
    const auto hp = butterworthHighPass (sampleRate, 3000.0);
    for (auto* v : { &hpP, &hpQ })
    {
        runBiquad (v->data(), v->data() + v->size(), hp);
        runBiquad (v->data(), v->data() + v->size(), hp);
    }
    const auto envP = followEnvelope (hpP.data(), hpP.size(), sampleRate, 400.0f);
    const auto envQ = followEnvelope (hpQ.data(), hpQ.size(), sampleRate, 400.0f);
    std::vector<float> sorted (envQ);
    // The gate is 20% of the 95th percentile of the source's high-band envelope, taken from a copy
    // because selectPercentile reorders.
    const float gate = 0.2f * selectPercentile (sorted, 95.0);

    // Windows are 250 ms with a 125 ms hop. A window whose deepest fast dip is under 1.5 dB adds
    // no value.
    const int W = (int) (0.25 * sampleRate);
    const int hop = std::max (1, W / 2);
    std::vector<float> values, R;
    for (int s = 0; W > 0 && s + W <= m; s += hop)
    {
        float dip = 0.0f;
        for (int j = s; j < s + W; ++j)
            dip = std::max (dip, -fast[(size_t) j]);
        if (dip < 1.5f)
            continue;

        R.clear();
        for (int j = s; j < s + W; ++j)
            if (envQ[(size_t) j] > gate)
                R.push_back (envP[(size_t) j] / std::max (envQ[(size_t) j], 1e-12f));
        float spread = 0.0f;
        // Spread needs at least half the window above the gate. It is the dB ratio of the 95th to
        // 5th percentile of the processed-to-source high-band ratios, normalised to their median
        // and capped at 15.
        if (2 * (int) R.size() >= W)
        {
            std::vector<float> tmp (R);
            const float med = std::max (selectPercentile (tmp, 50.0), 1e-12f);
            for (auto& v : R)
                v = std::clamp (v / med, 0.17783f, 5.6234f);
            tmp = R;
            const float p95 = selectPercentile (tmp, 95.0);
            const float p5 = selectPercentile (tmp, 5.0);
            spread = std::min (15.0f, 20.0f * std::log10 (p95 / std::max (p5, 1e-6f)));
        }

        const double msP = meanSquare (P, (size_t) s, (size_t) (s + W)), msQ = meanSquare (Q, (size_t) s, (size_t) (s + W));
        const double msHP = meanSquare (hpP, (size_t) s, (size_t) (s + W)), msHQ = meanSquare (hpQ, (size_t) s, (size_t) (s + W));
        float rise = 0.0f;
        // Rise is how many dB more the high band changed than the full band, never below zero.
        if (msQ > 1e-12 && msHQ > 1e-12)
            rise = (float) std::max (0.0, (dB (msHP) - dB (msHQ)) - (dB (msP) - dB (msQ)));
        values.push_back (std::max (rise, spread));
    }

    if (! values.empty())
    {
        // worstWindows is the mean of the three largest window values, or of as many as exist.
        std::sort (values.begin(), values.end(), std::greater<float>());
        const size_t top = std::min<size_t> (3, values.size());
        double sum = 0.0;
        for (size_t i = 0; i < top; ++i)
            sum += values[i];
        out.worstWindows = (float) (sum / (double) top);
    }

    int above = 0;
    const float t = 0.985f * ceiling;
    for (int i = 0; i < m; ++i)
    {
        float mx = 0.0f;
        for (int ch = 0; ch < C; ++ch)
            mx = std::max (mx, std::abs (processed.getReadPointer (ch)[i]));
        if (mx > t)
            ++above;
    }
    // pct is the share of samples where any channel exceeds 98.5% of the ceiling. The score is the
    // larger of 0.75·pct and worstWindows; for example, 4% gives 3.
    const float pct = 100.0f * (float) above / (float) m;
    out.score = std::max (0.75f * pct, out.worstWindows);
    return out;
}
}
