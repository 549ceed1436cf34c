// The loudness half of a run: the clipper and limiter searches, the low-band
// probe, the refine loop, the loudness phase with its three methods and the
// final measures.

#include "OfflineSearch.h"

#include "LoudnessMeasures.h"
#include "ParallelFor.h"
#include "ResultSummary.h"
#include "TransientAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace automaster
{
namespace
{
    constexpr float clipperCeilingDb = -0.10002713f;

    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
    // Every search gain passes through here, so all gains stay within -12..+12 dB.
    float clampGain (float db) noexcept { return std::clamp (db, -12.0f, 12.0f); }

    // Index 1 of limiterCeilings is used when true-peak limiting is on, index 0 otherwise.
    float ceilingFor (const Params& p) noexcept { return limiterCeilings[p.isOn (Setting::limTruePeak) ? 1 : 0]; }

    // The source is left untouched; dest becomes a copy and is clipped in place.
    void copyThroughClipper (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, float gainDb)
    {
        dest.makeCopyOf (source);
        renderClipperStage (dest, gainDb);
    }

    void copyThroughLimiter (OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& dest,
                             const juce::AudioBuffer<float>& source, float gainDb)
    {
        dest.makeCopyOf (source);
        renderAlignedLimiter (chain, params, dest, gainDb);
    }

    void copyThroughLimiter (SearchState& run, juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, float gainDb)
    {
        copyThroughLimiter (run.chain(), run.params(), dest, source, gainDb);
    }

    // Bounds are clamped to the vector, so windows running past either end are cut short and an
    // empty range gives 0. The result passes through float before it returns as double.
    double meanSquare (const std::vector<float>& v, long a, long b)
    {
        a = std::clamp (a, 0L, (long) v.size());
        b = std::clamp (b, 0L, (long) v.size());
        if (b <= a)
            return 0.0;
        double s = 0.0;
        for (long i = a; i < b; ++i)
            s += (double) v[(size_t) i] * v[(size_t) i];
        return (float) (s / (double) (b - a));
    }

    // Power in dB, floored at 1e-14 so a silent window reads -140 dB instead of minus infinity.
    double dB (double x) { return 10.0 * std::log10 (std::max (x, 1e-14)); }

    std::vector<float> highPassedTwice (const std::vector<float>& v, double rate, double hz)
    {
        // A copy is filtered, and the same high-pass run twice gives a steeper slope than one
        // pass.
        std::vector<float> out (v);
        const auto hp = butterworthHighPass (rate, hz);
        runBiquad (out.data(), out.data() + out.size(), hp);
        runBiquad (out.data(), out.data() + out.size(), hp);
        return out;
    }

    float lowerQuartilePercentile (std::vector<float>& v)
    {
        if (v.empty())
            return 0.0f;
        const size_t n = v.size();
        // Index trunc (0.75 (n - 1)) in ascending order: with five values the fourth smallest. v
        // is reordered; an empty vector gives 0.
        const size_t index = (3 * n - 3) / 4;
        std::nth_element (v.begin(), v.begin() + (long) index, v.end());
        return v[index];
    }

    // Progress through the loudness phase: 0.985 at its start, approaching
    // 0.999 as its renders go by, never moving back.
    struct PhaseProgress
    {
        const SearchState& run;
        float last = 0.985f;

        // Fractions are clamped to 0..1, and a value is reported only when it exceeds the last
        // one, so parallel callers can report out of order without the bar moving back.
        void at (float fraction)
        {
            const float p = 0.985f + 0.014f * std::clamp (fraction, 0.0f, 1.0f);
            if (p > last)
            {
                last = p;
                run.report (p);
            }
        }
    };
}

//==============================================================================
float clipperStartGainDb (const AutoMasterStyleProfile& profile, float levelDb, float extraDb) noexcept
{
    // The start gain puts the measured level at the clip depth plus 0.5 dB above the ceiling, plus
    // extra: clipDepthDb 3 and level -6 give 3 + 0.5 - 0.10002713 + 6, about 9.4 dB.
    return clampGain (profile.clipDepthDb + 0.5f + clipperCeilingDb - levelDb + extraDb);
}

float splitModeExtraDb (float splitMode) noexcept
{
    // Split mode 2 adds 2 dB, mode 3 adds 4 dB; modes that round below 2 add nothing.
    const int n = (int) std::round (splitMode);
    return n >= 2 ? 2.0f * (float) (n - 1) : 0.0f;
}

void addCandidateGain (std::vector<float>& list, float gainDb)
{
    // The gain is clamped before the duplicate test, so two gains that clamp to the same value
    // count once.
    const float g = clampGain (gainDb);
    for (float v : list)
        if (std::abs (v - g) < 0.05f)
            return;
    list.push_back (g);
}

std::vector<float> cleanMaxCandidateGains (float base, bool limiterOnly)
{
    std::vector<float> list;
    if (limiterOnly)
    {
        list.push_back (0.0f);
        return list;
    }
    // Steps of 2 dB around base, then the fixed gains 0, 2 and 4, deduplicated. base 2 gives -4,
    // -2, 0, 2, 4, 6, 8; base 12 clamps to 6, 8, 10, 12 and adds 0, 2, 4.
    for (float d : { -6.0f, -4.0f, -2.0f, 0.0f, 2.0f, 4.0f, 6.0f })
        addCandidateGain (list, base + d);
    for (float a : { 0.0f, 2.0f, 4.0f })
        addCandidateGain (list, a);
    return list;
}

float probeProgress (int i) noexcept
{
    // i is the probe's number in the run, so the bar runs from 0.88 towards 0.898 over the probes.
    return 0.88f + 0.018f * (float) i / 7.0f;
}

int limiterLatencySamples (const OfflineChain& c, const Params& params)
{
    // Without the reactive limiter the latency is the chain's lookahead.
    if (! params.isOn (Setting::limReactive))
        return c.lookaheadSamples;
    if (params.isOn (Setting::limRInvisible))
        return 0;   // the Type 3 render lines itself up

    // The Type I loop runs at four times the rate behind IIR half-band
    // filters, whose delay is not a whole number of samples and depends on the
    // frequency: measure it once per rate, as the whole-sample lag at which a
    // 400 Hz tone through the limiter at a low level lines up best.
    static std::mutex lock;
    // Shared by every run and thread; the lock is held through the measurement, so a second caller
    // at the same rate waits for the first result instead of measuring again.
    static std::map<double, int> measured;
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = measured.find (c.sampleRate); it != measured.end())
        return it->second;

    // At least 4096 samples, or 100 ms if longer.
    const int n = std::max (4096, (int) (c.sampleRate * 0.1));
    juce::AudioBuffer<float> tone (2, n);
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 400.0 * i / c.sampleRate));
    juce::AudioBuffer<float> out (tone);
    renderReactiveLimiter (c, params, out, 0.0f);

    int bestLag = 0;
    double best = -1.0;
    // Lags 0..63 are tried on channel 0. The sum starts at n / 4 to skip the limiter's start-up
    // and stops 64 samples before the end so i + lag stays inside; ties keep the smaller lag.
    for (int lag = 0; lag < 64; ++lag)
    {
        double dot = 0.0;
        for (int i = n / 4; i < n - 64; ++i)
            dot += (double) tone.getSample (0, i) * out.getSample (0, i + lag);
        if (dot > best)
        {
            best = dot;
            bestLag = lag;
        }
    }
    measured[c.sampleRate] = bestLag;
    return bestLag;
}

void renderAlignedLimiter (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb)
{
    // The render is shifted earlier by the latency and the freed tail zeroed: n = 10, delay 3
    // moves samples 3..9 to 0..6 and zeroes 7..9. A delay of n or more leaves silence.
    renderLimiterStage (c, params, buffer, gainDb);
    const int delay = limiterLatencySamples (c, params);
    const int n = buffer.getNumSamples();
    if (delay <= 0 || n < 1)
        return;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        const int keep = std::max (0, n - delay);
        std::copy (x + (n - keep), x + n, x);
        std::fill (x + keep, x + n, 0.0f);
    }
}

//==============================================================================
bool runClipperSearch (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.76f);

    auto& r = run.result();
    const auto& profile = *run.setup.profile;
    const float peakDb = measurePeakDb (run.eq);
    const auto transients = detectTransients (run.rate(), run.eq);
    const float transientDb = measureTransientLevel (run.eq, transients);

    const bool clipped = run.setup.isClipped;
    // A clipped input is driven by its transient level when one was measured (above -150 dB);
    // otherwise by its sample peak.
    const float level = clipped && transientDb > -150.0f ? transientDb : peakDb;
    const float extra = clipped ? 3.0f : 0.0f;
    // Reduction is read from peaks unless the input is clipped and has transients.
    const bool peakMeasure = ! clipped || transients.empty();
    float gain = clipperStartGainDb (profile, level, extra);

    juce::AudioBuffer<float> trial, scaled;
    // At most three renders; each miss steps the gain by how far the reduction fell from the clip
    // depth plus 0.5 dB plus extra.
    for (int t = 1; ; ++t)
    {
        copyThroughClipper (trial, run.eq, gain);
        float reduction;
        if (peakMeasure)
        {
            // Reduction = input peak + gain - output peak: peak -3 dB, gain 6 dB and an output
            // peak of -0.1 dB give 3.1 dB.
            reduction = peakDb + gain - 20.0f * std::log10 (std::max (1e-10f, trial.getMagnitude (0, trial.getNumSamples())));
        }
        else
        {
            // The same input at the same gain without clipping, so the transient difference is
            // what the clipper alone removed.
            scaled.makeCopyOf (run.eq);
            renderInputGain (gain, scaled);
            reduction = measureTransientLevel (scaled, transients) - measureTransientLevel (trial, transients);
        }
        if (reduction >= profile.clipDepthMinDb + 0.5f + extra && reduction <= profile.clipDepthMaxDb + 0.5f + extra)
            break;
        gain = clampGain (gain + (profile.clipDepthDb + 0.5f + extra - reduction));
        if (t == 3)
            break;
        if (run.cancelled())
            return false;
    }

    r.clipGainDb = gain;
    // The split-mode extra is added after the fit, so split modes clip deeper than the fitted
    // depth.
    const float split = splitModeExtraDb (run.params().get (Setting::amSplitMode));
    if (split > 0.0f)
        r.clipGainDb = clampGain (r.clipGainDb + split);
    // run.clipped is the clipper output the limiter search and low-band probe read next.
    copyThroughClipper (run.clipped, run.eq, r.clipGainDb);
    return true;
}

bool runLimiterSearch (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.88f);

    auto& r = run.result();
    juce::AudioBuffer<float> lim;
    // A clipped input keeps the limiter at 0 dB and moves the clip gain instead, up to six rounds,
    // until the loudest 400 ms block is within 0.3 LU of -6 LUFS; each step is 0.9 of the miss.
    if (run.setup.isClipped)
    {
        r.limGainDb = 0.0f;
        for (int round = 0; round < 6; ++round)
        {
            if (run.cancelled())
                return false;
            copyThroughLimiter (run, lim, run.clipped, 0.0f);
            const float m = measureMaxMomentaryLufs (run.rate(), lim);
            if (std::abs (-6.0f - m) < 0.3f)
                break;
            r.clipGainDb = clampGain (r.clipGainDb + 0.9f * (-6.0f - m));
            copyThroughClipper (run.clipped, run.eq, r.clipGainDb);
        }
        return true;
    }

    const float target = run.setup.targetLufs;
    // Starting from the clipped signal's own miss: target -9 with the clipped signal at -14 starts
    // at 5 dB; a render at -10 then moves it to 5.9 dB.
    float gain = clampGain (target - measureIntegratedLufs (run.rate(), run.clipped));
    for (int round = 0; round < 4; ++round)
    {
        if (run.cancelled())
            return false;
        copyThroughLimiter (run, lim, run.clipped, gain);
        const float L = measureIntegratedLufs (run.rate(), lim);
        if (std::abs (target - L) < 0.3f)
            break;
        gain = clampGain (gain + 0.9f * (target - L));
    }
    r.limGainDb = gain;
    return true;
}

namespace
{
    // One probe's clipper and limiter renders and the gains they were made at.
    struct ProbeFit
    {
        // probeGainDb is the offset tried, clip and lim the gains the fit chose; work holds the
        // limited render.
        float probeGainDb = 0.0f, clip = 0.0f, lim = 0.0f;
        juce::AudioBuffer<float> probeClip, work;
    };

    // The first half of a probe: the clipper render at the probe's gain and
    // the limiter gain fitted to the target. False when the gain was tried
    // before or the cancel bit was seen. Each probe's fit starts from the
    // limiter gain the one before it found, so fits run one after another.
    bool fitLowBandProbe (ClipperProbeContext& ctx, float probeGainDb, ProbeFit& fit)
    {
        auto& run = ctx.run;
        if (run.cancelled())
            return false;
        // Gains within 0.01 dB of one already tried are skipped. triedGains lives in the context,
        // so refinement probes never repeat a coarse one.
        for (float t : ctx.triedGains)
            if (std::abs (t - probeGainDb) < 0.01f)
                return false;
        ctx.triedGains.push_back (probeGainDb);

        const int i = ctx.probeCount++;
        run.report (probeProgress (i));

        const double sr = run.rate();
        fit.probeGainDb = probeGainDb;
        // The probe offset is added to the clip gain the searches found, then clamped.
        fit.clip = clampGain (ctx.baseClipGainDb + probeGainDb);
        copyThroughClipper (fit.probeClip, ctx.eqSignal, fit.clip);

        // Limiter fit.
        float lim = std::max (0.0f, ctx.currentLimGainDb);
        for (int render = 1; ; ++render)
        {
            copyThroughLimiter (run, fit.work, fit.probeClip, lim);
            const float L = measureIntegratedLufs (sr, fit.work);
            if (std::abs (ctx.targetLufs - L) < 0.3f || render == 4)
                break;
            if (run.cancelled())
                return false;
            lim = std::clamp (lim + 0.9f * (ctx.targetLufs - L), 0.0f, 12.0f);
        }
        // Stored so the next probe starts near this one.
        ctx.currentLimGainDb = lim;
        fit.lim = lim;
        return true;
    }

    // The views of the signal before the clipper that every probe reads.
    void makeSharedProbeViews (ClipperProbeContext& ctx)
    {
        const double sr = ctx.run.rate();
        const auto& pre = ctx.preMono;
        // Each view is made only while empty, so a second call reuses what the first made; each
        // lambda writes a different member, so they can run side by side.
        const std::function<void()> views[] = {
            [&] { if (ctx.hpPre.empty()) ctx.hpPre = highPassedTwice (pre, sr, 1500.0); },
            [&] { if (ctx.preLow.empty()) ctx.preLow = bandPassMono (pre.data(), pre.size(), sr, 0.0f, 120.0f); },
            [&] { if (ctx.preMid.empty()) ctx.preMid = bandPassMono (pre.data(), pre.size(), sr, 150.0f, 700.0f); },
        };
        parallelFor ((int) std::size (views), [&views] (int k) { views[k](); });
    }

    // The second half: the six measures of the limited render against the
    // references, weighted into the probe's score (lower is better). It reads
    // the context's shared views (made first) and changes nothing in it.
    float scoreLowBandProbe (const ClipperProbeContext& ctx, const ProbeFit& fit)
    {
        const auto& run = ctx.run;
        const double sr = run.rate();
        const float lim = fit.lim;
        const auto monoLim = mixToMono (fit.work);
        // The reference is the clipper output scaled by the limiter's gain, what the limiter would
        // give if it only applied gain; the measures below compare the limited render against it.
        auto monoRef = mixToMono (fit.probeClip);
        const float refGain = dbToGain (lim);
        for (auto& v : monoRef)
            v *= refGain;
        const auto& pre = ctx.preMono;

        // The filtered views every measure below reads. They do not depend on
        // each other, so they are made side by side; those of the signal
        // before the clipper were made once, before the probes.
        std::vector<float> hpLim, hpRef, envLim, envRef, hpRef2, limLow, limMid;
        float dLim = 0.0f, dRef = 0.0f;
        const auto& hits = ctx.hits;
        // Each lambda writes only its own variables, so the parallel run has no shared writes.
        const std::function<void()> views[] = {
            [&] { hpLim = highPassedTwice (monoLim, sr, 3000.0); envLim = followEnvelope (hpLim.data(), hpLim.size(), sr, 400.0f); },
            [&] { hpRef = highPassedTwice (monoRef, sr, 3000.0); envRef = followEnvelope (hpRef.data(), hpRef.size(), sr, 400.0f); },
            [&] { hpRef2 = highPassedTwice (monoRef, sr, 1500.0); },
            [&] { dLim = bandEnvelopeMetric (monoLim.data(), monoLim.data() + monoLim.size(), hits, sr); },
            [&] { dRef = bandEnvelopeMetric (monoRef.data(), monoRef.data() + monoRef.size(), hits, sr); },
            [&] { limLow = bandPassMono (monoLim.data(), monoLim.size(), sr, 0.0f, 120.0f); },
            [&] { limMid = bandPassMono (monoLim.data(), monoLim.size(), sr, 150.0f, 700.0f); },
        };
        parallelFor ((int) std::size (views), [&views] (int k) { views[k](); });
        const auto& hpPre = ctx.hpPre;
        const auto& preLow = ctx.preLow;
        const auto& preMid = ctx.preMid;

        // Extra high-band (above 3 kHz) level of the limited render over the reference beyond the
        // broadband difference: high band +2 dB and broadband +0.5 dB give 1.5 dB.
        const auto excessOf = [&] (long a, long b)
        {
            return (dB (meanSquare (hpLim, a, b)) - dB (meanSquare (hpRef, a, b)))
                 - (dB (meanSquare (monoLim, a, b)) - dB (meanSquare (monoRef, a, b)));
        };

        // The mean of a measure over the hits it applies to (it gives
        // nothing for the others), in hit order.
        const auto meanOverHits = [&ctx] (auto&& measure)
        {
            double sum = 0.0;
            int count = 0;
            for (int h : ctx.hits)
                if (const std::optional<double> value = measure (h))
                {
                    sum += *value;
                    ++count;
                }
            return count > 0 ? sum / count : 0.0;
        };

        // Hit harshness.
        const long hitWindow = (long) (0.18 * sr);
        const double H = meanOverHits ([&] (int h) -> std::optional<double>
        {
            const long a = h, b = h + hitWindow;
            const long ca = std::clamp (a, 0L, (long) hpRef.size()), cb = std::clamp (b, 0L, (long) hpRef.size());
            // A hit is skipped when the reference, or its high band, is silent there, or the
            // window lies wholly outside the signal.
            if (meanSquare (monoRef, a, b) < 1e-12 || cb <= ca || meanSquare (hpRef, a, b) < 1e-12)
                return std::nullopt;
            const double excess = excessOf (a, b);
            const float rl = measureRoughness (envLim.data(), envLim.data() + envLim.size(), (int) a, (int) b, sr);
            const float rr = measureRoughness (envRef.data(), envRef.data() + envRef.size(), (int) a, (int) b, sr);
            // Roughness ratio in dB; the 1e-9 terms keep a zero roughness finite.
            const double rough = 20.0 * std::log10 ((rl + 1e-9) / (rr + 1e-9));
            // Only gains in excess and roughness add harshness; losses count as 0.
            return std::max (0.0, excess) + std::max (0.0, rough);
        });

        // Track harshness and clipper tilt, over 400 ms windows.
        const long N = (long) (0.4 * sr);
        double T = 0.0, Ctilt = 0.0;
        {
            std::vector<float> values;
            for (long k = 0; N > 0 && (k + 1) * N <= (long) monoLim.size(); ++k)
            {
                const long a = k * N, b = (k + 1) * N;
                if (meanSquare (monoRef, a, b) < 1e-10 || meanSquare (hpRef, a, b) < 1e-10)
                    continue;
                values.push_back ((float) excessOf (a, b));
            }
            // The chosen window excess is floored at 0; windows where the reference or its high
            // band is near silent are skipped.
            T = std::max (0.0f, lowerQuartilePercentile (values));

            values.clear();
            for (long k = 0; N > 0 && (k + 1) * N <= (long) monoLim.size(); ++k)
            {
                const long a = k * N, b = (k + 1) * N;
                if (meanSquare (pre, a, b) < 1e-10 || meanSquare (hpPre, a, b) < 1e-10)
                    continue;
                // The limiter gain appears in both differences and cancels, so this is how far the
                // clipper moved the band above 1500 Hz against the broadband level, taken as a
                // magnitude.
                values.push_back ((float) std::abs ((dB (meanSquare (hpRef2, a, b)) - dB (meanSquare (hpPre, a, b)))
                                                  - (dB (meanSquare (monoRef, a, b)) - dB (meanSquare (pre, a, b)))));
            }
            Ctilt = lowerQuartilePercentile (values);
        }

        // Mid ducking.
        const double D = std::max (0.0f, dRef - dLim);

        // Crest loss.
        const double K = meanOverHits ([&] (int h) -> std::optional<double>
        {
            // From 5 ms before to 30 ms after the hit; windows under 8 samples are skipped.
            const long from = std::max (0L, (long) h - (long) (0.005 * sr));
            const long to = std::min ((long) h + (long) (0.03 * sr), (long) monoLim.size());
            if (to - from < 8)
                return std::nullopt;
            float peakPre = 0.0f, peakLim = 0.0f;
            for (long j = from; j < to; ++j)
            {
                if (j < (long) pre.size())
                    peakPre = std::max (peakPre, std::abs (pre[(size_t) j]));
                peakLim = std::max (peakLim, std::abs (monoLim[(size_t) j]));
            }
            const double crestPre = peakPre / (std::sqrt (std::max (0.0, meanSquare (pre, from, to))) + 1e-12);
            const double crestLim = peakLim / (std::sqrt (std::max (0.0, meanSquare (monoLim, from, to))) + 1e-12);
            // Crest lost from the input to the limited render: crest 4 before and 2 after give
            // about 6.02 dB; a gain in crest counts 0.
            return std::max (0.0, 20.0 * std::log10 (crestPre / std::max (1e-6, crestLim)));
        });

        // Bass loss.
        const long bassWindow = (long) (0.25 * sr);
        const double B = meanOverHits ([&] (int h) -> std::optional<double>
        {
            const long a = h, b = h + bassWindow;
            // A hit is skipped when the input's low or mid band, or the render's low band, is
            // silent in the 250 ms after it.
            const double pl = meanSquare (preLow, a, b), pm = meanSquare (preMid, a, b), ll = meanSquare (limLow, a, b);
            if (pl < 1e-12 || pm < 1e-12 || ll < 1e-12)
                return std::nullopt;
            // Mid change minus low change: mids up 1 dB and lows down 1 dB give 2 dB of bass lost
            // relative to the mids.
            return std::max (0.0, (dB (meanSquare (limMid, a, b)) - dB (pm)) - (dB (ll) - dB (pl)));
        });

        // Harshness counts in full; ducking, clipper tilt, crest and bass loss are weighted down.
        return (float) (H + T + 0.5 * D + 0.7 * Ctilt + 0.6 * K + 0.3 * B);
    }

    void keepIfBest (ClipperProbeContext& ctx, const ProbeFit& fit, float score)
    {
        // Only a score lower by more than 1e-6 replaces the best, so ties keep the earlier probe.
        if (score < ctx.best.score - 1e-6f)
            ctx.best = { score, fit.probeGainDb, fit.clip, fit.lim };
    }

    // Probes at the gains in order. While a probe's limiter fit runs, the
    // probe before it is scored beside it; the scores are kept in probe
    // order, so the best is the one the probes give one after the other.
    void runProbes (ClipperProbeContext& ctx, std::initializer_list<float> gains)
    {
        // Two slots alternate: the probe being scored on another thread sits in one while the next
        // fit writes the other, and a slot is refilled only after its score was taken.
        ProbeFit fits[2];
        int next = 0;
        const ProbeFit* pending = nullptr;
        std::future<float> pendingScore;

        const auto finishPending = [&]
        {
            if (pending == nullptr)
                return;
            // Without an async result the probe is scored here, on this thread.
            keepIfBest (ctx, *pending, pendingScore.valid() ? pendingScore.get() : scoreLowBandProbe (ctx, *pending));
            pending = nullptr;
        };

        for (float g : gains)
        {
            auto& fit = fits[next];
            const bool fitted = fitLowBandProbe (ctx, g, fit);
            // The previous probe's score is collected only after the next fit, so scoring and
            // fitting overlap; it is collected even when the new fit was skipped.
            finishPending();
            if (! fitted)
                continue;
            pending = &fit;
            next = 1 - next;
            try
            {
                // std::async throws std::system_error when it cannot start a thread.
                pendingScore = std::async (std::launch::async, [&ctx, &fit] { return scoreLowBandProbe (ctx, fit); });
            }
            catch (const std::system_error&)
            {
                pendingScore = {};   // no thread: scored on this one when it is kept
            }
        }
        finishPending();
    }
}

void probeLowBandClipper (ClipperProbeContext& ctx, float probeGainDb)
{
    ProbeFit fit;
    if (! fitLowBandProbe (ctx, probeGainDb, fit))
        return;
    // The shared views are made here, after the fit and only if still empty.
    makeSharedProbeViews (ctx);
    keepIfBest (ctx, fit, scoreLowBandProbe (ctx, fit));
    // The probe's renders stay in the context for the caller.
    ctx.probeClip = std::move (fit.probeClip);
    ctx.work = std::move (fit.work);
}

bool runLowBandProbe (SearchState& run)
{
    if (run.cancelled())
        return false;

    const auto& p = run.params();
    // The probe runs only for an unclipped input in split mode 1 with neither clean max nor
    // acoustic on; every other case keeps the gains and carries on.
    if (p.isOn (Setting::amCleanMax) || p.isOn (Setting::amAcoustic) || run.setup.isClipped
        || std::round (p.get (Setting::amSplitMode)) != 1.0f)
        return true;

    auto& r = run.result();
    ClipperProbeContext ctx { run, {}, 0, r.clipGainDb, {}, run.eq, r.limGainDb, {}, run.setup.targetLufs, {}, {}, {}, {}, {}, {} };
    ctx.preMono = mixToMono (run.eq);
    ctx.hits = analyseLowBandHits (ctx.preMono.data(), ctx.preMono.size(), run.rate());
    // Fewer than two low-band hits: nothing to judge, gains unchanged.
    if (ctx.hits.size() < 2)
        return true;
    // The best starts at the searched gains with a score any real probe beats, so those gains
    // stand if no probe is scored.
    ctx.best = { 1e9f, 0.0f, r.clipGainDb, r.limGainDb };

    makeSharedProbeViews (ctx);
    // Coarse pass over 0..8 dB in 2 dB steps.
    runProbes (ctx, { 0.0f, 2.0f, 4.0f, 6.0f, 8.0f });
    // The refinement's limiter fits start from the winner's limiter gain.
    ctx.currentLimGainDb = ctx.best.limGainDb;
    const float b = ctx.best.probeGainDb;
    // Neighbours 1 dB either side inside 0..8: a best of 8 tries only 7, a best of 0 only 1.
    if (b - 1.0f >= 0.0f && b + 1.0f <= 8.0f)
        runProbes (ctx, { b - 1.0f, b + 1.0f });
    else if (b - 1.0f >= 0.0f)
        runProbes (ctx, { b - 1.0f });
    else if (b + 1.0f <= 8.0f)
        runProbes (ctx, { b + 1.0f });

    if (run.cancelled())
        return false;
    r.clipGainDb = ctx.best.clipGainDb;
    r.limGainDb = ctx.best.limGainDb;
    // run.clipped is rebuilt at the winning gain.
    copyThroughClipper (run.clipped, run.eq, r.clipGainDb);
    return true;
}

bool runRefine (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.90f);

    auto& r = run.result();
    const bool clipped = run.setup.isClipped;
    // The whole chain, stage by stage as renderFullChain runs it; the part up
    // to the Comp is kept while the Spectral amount stays where it was (each
    // stage starts from its own prepared state, so the output is the same).
    juce::AudioBuffer<float> compStage, full;
    // -1 never equals a clamped spectral amount, so the first round always renders the stages up
    // to the Comp.
    float compStageAmount = -1.0f;
    auto& c = run.chain();
    const auto& params = run.params();
    float s[31];
    for (int i = 0; i < 8; ++i)
    {
        if (run.cancelled())
            return false;
        run.report (0.90f + 0.01f * (float) i);

        // Rerendered only when the spectral amount moved; the stereo width changes stages after
        // this one.
        if (r.spectralAmount != compStageAmount)
        {
            compStage.makeCopyOf (*run.in.capture);
            replaceNonFinite (compStage);
            resetOfflineChain (c);
            renderInputGain (r.inputGainDb, compStage);
            renderInputFilters (c, compStage);
            renderSpectralStage (c, params, compStage, r.spectralAmount);
            renderGlueStage (c, params, compStage, r.compGlue, r.compDetail, r.compTrim);
            compStageAmount = r.spectralAmount;
        }
        // The chain up to the clipper, unless nothing it is made from has
        // changed since the last round (it would give the same samples).
        const auto key = preClipKey (params, r);
        // The stored pre-clip render is reused when its key matches bit for bit.
        if (run.refinedPre.getNumSamples() > 0 && run.refinedPreKey.size() == key.size()
            && std::memcmp (run.refinedPreKey.data(), key.data(), key.size() * sizeof (float)) == 0)
        {
            full.makeCopyOf (run.refinedPre, true);
        }
        else
        {
            full.makeCopyOf (compStage);
            renderBodyStage (c, full, r.drive, r.stereoWidth);
            renderEqStage (c, params, full, r.eqBass, r.eqAir, r.eqBassType);
            // The pre-clip render and its key are kept for the next round and for the loudness
            // phase.
            run.refinedPre.makeCopyOf (full, true);
            run.refinedPreKey = key;
        }
        // Limiter-only runs skip the clipper.
        if (! r.limiterOnly)
            renderClipperStage (full, r.clipGainDb);
        renderLimiterStage (c, params, full, r.limGainDb);
        const float width = measureWidthPct (full);
        measureThirdOctaveSpectrum (run.rate(), full, s);
        const float error = meanBandErrorDb (s);
        const float widthError = run.setup.targetWidthPct - width;

        // Width within 3 points: done if the input is clipped or the band error is at most 1.75
        // dB; otherwise the spectral amount rises 1.8 per dB of error (2.5 dB adds 4.5), clamped
        // to 0..60.
        if (std::abs (widthError) <= 3.0f)
        {
            if (clipped || error <= 1.75f)
                break;
            r.spectralAmount = std::clamp (r.spectralAmount + 1.8f * error, 0.0f, 60.0f);
        }
        else
        {
            // Width moves 0.3 of the miss, floored at 0 and capped at run.widthMap: target 40 %
            // against 30 % measured adds 3; the spectral step is taken in the same round when the
            // input is unclipped.
            const float w = r.stereoWidth + 0.3f * widthError;
            r.stereoWidth = w < 0.0f ? 0.0f : std::min (w, run.widthMap);
            if (! clipped && error > 1.75f)
                r.spectralAmount = std::clamp (r.spectralAmount + 1.8f * error, 0.0f, 60.0f);
        }
    }
    return true;
}

//==============================================================================
std::vector<float> preClipKey (const Params& p, const AutoMasterResult& r)
{
    // The values the render up to the clipper reads; the order is fixed because keys are compared
    // position by position as raw floats.
    return { r.inputGainDb, r.spectralAmount, r.compGlue, r.compDetail, r.compTrim, r.drive, r.stereoWidth,
             r.eqBass, r.eqAir, (float) r.eqBassType,
             p.get (Setting::spectralCutOnly), p.get (Setting::spectralSmoothMs), p.get (Setting::spectralReturnMs),
             p.get (Setting::spectralTransientProtect), p.get (Setting::spectralMaxFreq), p.get (Setting::glueMakeup),
             p.get (Setting::eqAirCompOn), p.get (Setting::eqAirSolo), p.get (Setting::eqAirCompThresh),
             p.get (Setting::eqAirCompRatio), p.get (Setting::eqAirCompKnee), p.get (Setting::eqAirCompAttack),
             p.get (Setting::eqAirCompRelease) };
}

void cleanMaxRenderPreClip (CleanMaxRenderContext& ctx)
{
    auto& run = ctx.run;
    const auto& r = run.result();
    auto& c = run.chain();
    ctx.pre.makeCopyOf (*run.in.capture);
    replaceNonFinite (ctx.pre);
    // The chain is reset first so each render starts from the same prepared state.
    resetOfflineChain (c);
    renderInputGain (r.inputGainDb, ctx.pre);
    renderInputFilters (c, ctx.pre);
    renderSpectralStage (c, run.params(), ctx.pre, r.spectralAmount);
    renderGlueStage (c, run.params(), ctx.pre, r.compGlue, r.compDetail, r.compTrim);
    renderBodyStage (c, ctx.pre, r.drive, r.stereoWidth);
    renderEqStage (c, run.params(), ctx.pre, r.eqBass, r.eqAir, r.eqBassType);
}

void cleanMaxApplyClipper (CleanMaxRenderContext& ctx)
{
    const auto& r = ctx.run.result();
    // Rebuilt from the pre-clip signal each time, so repeated calls never clip twice.
    ctx.clip.makeCopyOf (ctx.pre);
    if (! r.limiterOnly)
        renderClipperStage (ctx.clip, r.clipGainDb);
}

void cleanMaxClipAndLimit (CleanMaxRenderContext& ctx)
{
    auto& run = ctx.run;
    auto& r = run.result();
    // Limiter gain fixed; the clip gain moves 0.8 of the miss, up to 12 passes, until the loudest
    // block is within 0.15 LU of -6 LUFS: -7 LUFS gives +0.8 dB.
    for (int pass = 0; pass < 12; ++pass)
    {
        if (run.cancelled())
            return;
        copyThroughLimiter (run, ctx.work, ctx.clip, r.limGainDb);
        const float e = -6.0f - measureMaxMomentaryLufs (run.rate(), ctx.work);
        if (std::abs (e) < 0.15f)
            return;
        r.clipGainDb = clampGain (r.clipGainDb + 0.8f * e);
        cleanMaxApplyClipper (ctx);
    }
}

float renderLimiterLufs (CleanMaxRenderContext& ctx)
{
    copyThroughLimiter (ctx.run, ctx.work, ctx.clip, ctx.run.result().limGainDb);
    return measureIntegratedLufs (ctx.run.rate(), ctx.work);
}

float renderLimiterDetectorScore (CleanMaxRenderContext& ctx, float ceiling)
{
    const float g = ctx.run.result().limGainDb;
    copyThroughLimiter (ctx.run, ctx.work, ctx.clip, g);
    // The detector compares the limited render with the clipper output times the limiter's linear
    // gain.
    return scoreLimiterCandidate (ctx.work, ctx.clip, dbToGain (g), ctx.run.rate(), ceiling).score;
}

//==============================================================================
namespace
{
    struct CleanLimits
    {
        // thresh and peakLimit bound the distortion score and peak, flatSamples the plateau, cap
        // the loudness from above and floor from below; ceiling is the limiter's output ceiling.
        float thresh, peakLimit, cap, floor, ceiling;
        int32_t flatSamples;
    };

    struct LimiterTrial
    {
        // The defaults fail every limit, so an untried trial never passes.
        float limGainDb = -12.0f, lufs = -99.0f, score = 999.0f, peak = 999.0f;
        int32_t plateau = 0;

        bool passes (const CleanLimits& l) const noexcept
        {
            // Loudness may pass the cap by 0.05 LU.
            return score <= l.thresh && peak <= l.peakLimit && plateau <= l.flatSamples && lufs <= l.cap + 0.05f;
        }
    };

    struct ClipperCandidate
    {
        float clipGainDb = 0.0f, clipScore = 999.0f, clipPeak = 999.0f;
        int32_t clipPlateau = 0;
        bool clipClean = false;
        LimiterTrial lim;
    };

    // One candidate's own buffers, so candidates do not share anything but
    // the pre-clip signal they read.
    struct CandidateWork
    {
        // Each candidate has its own limiter chain, so parallel candidates never share limiter
        // state.
        std::unique_ptr<OfflineChain> limiter;
        juce::AudioBuffer<float> clipped, limRef, work;
        std::shared_ptr<const DistortionReference> limRefAnalysis;
    };

    // The limiter at g on the candidate's clipped signal, judged against its
    // render at -12 dB. That render is limRef itself (every render starts from
    // silence, so the same gain gives the same samples): it is copied, not
    // rendered again.
    LimiterTrial tryLimiterGain (SearchState& run, CandidateWork& w, const CleanLimits& limits, float g)
    {
        LimiterTrial t;
        t.limGainDb = clampGain (g);
        // clampGain returns -12 exactly at its lower edge, so the exact compare holds.
        if (t.limGainDb == -12.0f)
            w.work.makeCopyOf (w.limRef);
        else
            copyThroughLimiter (*w.limiter, run.params(), w.work, w.clipped, t.limGainDb);
        t.lufs = measureIntegratedLufs (run.rate(), w.work);
        const auto d = scoreDistortion (*w.limRefAnalysis, w.work, run.rate(), limits.ceiling);
        t.score = d.score;
        t.peak = d.peak;
        t.plateau = d.plateauSamples;
        return t;
    }

    ClipperCandidate evaluateClipperCandidate (SearchState& run, const DistortionReference& preClip, CandidateWork& w,
                                               const CleanLimits& limits, float clipGainDb, bool limiterOnly,
                                               const std::function<void()>& trialDone)
    {
        ClipperCandidate c;
        c.clipGainDb = clipGainDb;
        // Limiter-only candidates keep the pre-clip signal as their clipped signal.
        if (! limiterOnly)
            renderClipperStage (w.clipped, clipGainDb);

        const auto d = scoreDistortion (preClip, w.clipped, run.rate(), clipperScoreCeiling);
        c.clipScore = d.score;
        c.clipPeak = d.peak;
        c.clipPlateau = d.plateauSamples;
        // The clipper counts as clean only when score, peak and plateau all stay inside the
        // limits.
        c.clipClean = c.clipScore <= limits.thresh && c.clipPeak <= limits.peakLimit && c.clipPlateau <= limits.flatSamples;

        // The limiter at -12 dB is the reference each trial is scored against, so a trial's score
        // counts what the added gain does.
        copyThroughLimiter (*w.limiter, run.params(), w.limRef, w.clipped, -12.0f);
        w.limRefAnalysis = analyseDistortionReference (w.limRef, run.rate());

        const auto T = [&] (float g) { auto t = tryLimiterGain (run, w, limits, g); trialDone(); return t; };

        // The -12 dB trial is always made and kept when nothing passes.
        c.lim = T (-12.0f);
        bool toFloor = false;
        {
            // A pass at +12 dB needs no search.
            const auto top = T (12.0f);
            if (top.passes (limits))
            {
                c.lim = top;
                toFloor = true;
            }
        }
        if (! toFloor)
        {
            if (run.cancelled())
                return c;
            float lo, hi;
            // The 0 dB trial picks the half: a pass searches 0..12, a fail -12..0.
            const auto mid0 = T (0.0f);
            if (mid0.passes (limits))
            {
                c.lim = mid0;
                lo = 0.0f;
                hi = 12.0f;
            }
            else
            {
                lo = -12.0f;
                hi = 0.0f;
            }
            // Six halvings leave the highest passing gain to within 12 / 64, about 0.19 dB.
            for (int i = 0; i < 6; ++i)
            {
                if (run.cancelled())
                    return c;
                const float mid = (lo + hi) / 2.0f;
                const auto t = T (mid);
                if (t.passes (limits))
                {
                    c.lim = t;
                    lo = mid;
                }
                else
                {
                    hi = mid;
                }
            }
        }

        // The floor outranks cleanliness.
        if (c.lim.lufs < limits.floor - 0.05f && ! run.cancelled())
        {
            float g = c.lim.limGainDb, lufs = c.lim.lufs;
            for (int i = 0; i < 6; ++i)
            {
                if (std::abs (limits.floor - lufs) < 0.12f)
                    break;
                g = clampGain (g + 0.9f * (limits.floor - lufs));
                c.lim = T (g);
                lufs = c.lim.lufs;
                if (run.cancelled())
                    return c;
            }
        }
        return c;
    }
}

bool runCleanMaxSolver (CleanMaxRenderContext& ctx)
{
    auto& run = ctx.run;
    auto& r = run.result();
    const auto& p = run.params();

    CleanLimits limits;
    limits.thresh = p.get (Setting::amCleanThresh);
    limits.peakLimit = p.get (Setting::amCleanPeak);
    // The flat limit in samples: 2 ms at 48 kHz is 96.
    limits.flatSamples = (int32_t) std::lround (run.rate() * 0.001 * p.get (Setting::amCleanFlatMs));
    // The cap never exceeds the run's target.
    limits.cap = std::min (p.get (Setting::amCleanCap), run.setup.targetLufs);
    limits.floor = p.get (Setting::amCleanFloor);
    limits.ceiling = ceilingFor (p);

    r.limiterOnly = p.isOn (Setting::amAcoustic);
    const auto gains = cleanMaxCandidateGains (r.clipGainDb, r.limiterOnly);

    // Candidates are independent: each renders on its own buffers and its own
    // limiter, so they may run side by side; the winner is chosen in list
    // order afterwards, as one after the other would.
    std::vector<ClipperCandidate> candidates (gains.size());
    std::atomic<int> trials { 0 };
    // An estimate of trials per candidate for the progress bar; PhaseProgress clamps any
    // overshoot.
    const int expectedTrials = (int) gains.size() * 10;
    PhaseProgress progress { run };
    std::mutex progressLock;
    const auto trialDone = [&]
    {
        const int t = ++trials;
        // The lock keeps PhaseProgress's compare-and-report whole when candidates finish at once.
        const std::lock_guard<std::mutex> lock (progressLock);
        progress.at (0.1f + 0.85f * (float) t / (float) expectedTrials);
    };

    // The pre-clip signal is analysed once and read by every candidate.
    const auto preClip = analyseDistortionReference (ctx.pre, run.rate());
    // Each candidate writes only its own slot of candidates, so the parallel loop has no shared
    // writes.
    parallelFor ((int) gains.size(), [&] (int i)
    {
        if (run.cancelled())
            return;
        CandidateWork w;
        w.limiter = makeLimiterChain (run.chain());
        w.clipped.makeCopyOf (ctx.pre);
        candidates[(size_t) i] = evaluateClipperCandidate (run, *preClip, w, limits, gains[(size_t) i], r.limiterOnly, trialDone);
    });
    if (run.cancelled())
        return false;

    struct Best
    {
        float clipGainDb = 0.0f, limGainDb = -12.0f, lufs = -99.0f, score = 999.0f, peak = 999.0f, clipScore = 999.0f;
        float badness = 1e9f;
        bool clean = false, fallback = false;
    } best;

    const auto take = [&best] (const ClipperCandidate& c)
    {
        best.clipGainDb = c.clipGainDb;
        best.limGainDb = c.lim.limGainDb;
        best.lufs = c.lim.lufs;
        best.score = c.lim.score;
        best.peak = c.lim.peak;
        best.clipScore = c.clipScore;
    };

    // Candidates that pass both stages beat all others. Among them a louder result by more than
    // 0.25 LU wins; within 0.25 LU a sum of clipper and limiter scores lower by more than 0.05
    // wins, and a strict test keeps the earlier on ties.
    for (const auto& c : candidates)
    {
        const bool clean = c.clipClean && c.lim.passes (limits);
        if (clean)
        {
            if (! best.clean || c.lim.lufs > best.lufs + 0.25f
                || (std::abs (c.lim.lufs - best.lufs) <= 0.25f && c.clipScore + c.lim.score < best.clipScore + best.score - 0.05f))
            {
                take (c);
                best.clean = true;
            }
        }
        else if (! best.clean)
        {
            // Without a clean candidate, the lowest badness wins: the two scores plus 0.05 per
            // plateau sample over the flat limit.
            const float badness = c.clipScore + c.lim.score + 0.05f * (float) std::max (0, c.clipPlateau - limits.flatSamples);
            if (! best.fallback || badness < best.badness)
            {
                take (c);
                best.badness = badness;
                best.fallback = true;
            }
        }
    }

    r.clipGainDb = best.clipGainDb;
    r.limGainDb = best.limGainDb;
    // ctx.clip is rebuilt at the winning clip gain, since candidates rendered on their own
    // buffers.
    cleanMaxApplyClipper (ctx);
    return true;
}

//==============================================================================
namespace
{
    bool clippedLoudness (CleanMaxRenderContext& ctx, PhaseProgress& progress, float targetEff)
    {
        auto& run = ctx.run;
        auto& r = run.result();
        const auto& p = run.params();

        // The clipped path keeps the limiter at 0 and fits the clip gain to -6 LUFS first.
        r.limGainDb = 0.0f;
        cleanMaxClipAndLimit (ctx);
        if (run.cancelled())
            return false;
        progress.at (0.2f);

        float airRef = 0.0f;
        // The target air deviation is the mean of window high minus window centre over bands
        // 25..28.
        for (int b = 25; b <= 28; ++b)
            airRef += run.setup.windowHigh[b] - run.setup.windowCentre[b];
        airRef /= 4.0f;
        static constexpr int lowBands[] { 4, 5, 6, 7, 8 };
        static constexpr int airBands[] { 25, 26, 27, 28 };

        juce::AudioBuffer<float> lim;
        float s[31];
        for (int pass = 0; pass < 4; ++pass)
        {
            copyThroughLimiter (run, lim, ctx.clip, r.limGainDb);
            measureThirdOctaveSpectrum (run.rate(), lim, s);

            const float devLow = bandGroupAverages (run.setup.windowCentre, run.setup.targetMidRefDb, s, lowBands, 5);
            float bass = r.eqBass;
            // Bass is raised when the low bands sit more than 0.75 dB under the reference tilt,
            // and lowered only when above it with boost in place; 0.7 of the miss, within
            // 0..eqBassMaxDb: devLow -2 with 1 dB of bass gives 2.4.
            if (devLow < -0.75f || (devLow > 0.75f && r.eqBass > 0.0f))
            {
                bass = r.eqBass - 0.7f * devLow;
                bass = bass < 0.0f ? 0.0f : std::min (bass, run.setup.profile->eqBassMaxDb);
            }
            const float devAir = bandGroupAverages (run.setup.windowCentre, run.setup.targetMidRefDb, s, airBands, 4);
            float air = r.eqAir;
            // Air moves 0.7 of the miss when it is off by more than 0.5 dB, clamped to -2..9.
            if (std::abs (airRef - devAir) > 0.5f)
                air = std::clamp (r.eqAir + 0.7f * (airRef - devAir), -2.0f, 9.0f);

            // Both moves under 0.05 dB: settled, no further render.
            if (std::abs (bass - r.eqBass) < 0.05f && std::abs (air - r.eqAir) < 0.05f)
                break;
            r.eqBass = bass;
            r.eqAir = air;
            // New EQ means a new pre-clip render, a new clip and a refit of the clip gain.
            cleanMaxRenderPreClip (ctx);
            cleanMaxApplyClipper (ctx);
            cleanMaxClipAndLimit (ctx);
            if (run.cancelled())
                return false;
            progress.at (0.2f + 0.12f * (float) (pass + 1));
        }

        const float ceiling = ceilingFor (p);
        r.limGainDb = 0.0f;
        copyThroughLimiter (run, lim, ctx.clip, 0.0f);
        const float L0 = measureIntegratedLufs (run.rate(), lim);
        progress.at (0.7f);
        // Extra limiter gain is sought only when the 0 dB render is more than 0.15 LU under the
        // target.
        if (L0 < targetEff - 0.15f)
        {
            const auto ref = analyseDistortionReference (lim, run.rate());
            const float thresh = p.get (Setting::amCleanThresh), peakLimit = p.get (Setting::amCleanPeak);
            const auto clean = [&] (float g)
            {
                copyThroughLimiter (run, lim, ctx.clip, g);
                const auto d = scoreDistortion (*ref, lim, run.rate(), ceiling);
                // Clean means within the score and peak limits and no more than 0.05 LU above the
                // target.
                return d.score <= thresh && d.peak <= peakLimit && measureIntegratedLufs (run.rate(), lim) <= targetEff + 0.05f;
            };

            if (run.cancelled())
                return false;
            float lo, hi;
            // The 1.5 dB test picks a half of 0..3 dB; five halvings then leave about 0.05 dB, and
            // lo is the highest gain found clean, or 0.
            if (clean (1.5f)) { lo = 1.5f; hi = 3.0f; }
            else              { lo = 0.0f; hi = 1.5f; }
            for (int i = 0; i < 5; ++i)
            {
                if (run.cancelled())
                    return false;
                progress.at (0.72f + 0.05f * (float) i);
                const float g = (lo + hi) / 2.0f;
                if (clean (g))
                    lo = g;
                else
                    hi = g;
            }
            r.limGainDb = lo;
        }
        return true;
    }

    bool plainLoudness (CleanMaxRenderContext& ctx, PhaseProgress& progress, float targetEff)
    {
        auto& run = ctx.run;
        auto& r = run.result();
        const auto& profile = *run.setup.profile;

        float prevGain = r.limGainDb;
        float prevL = renderLimiterLufs (ctx);
        // The first step assumes 1 dB of gain gives 1 LU, within 0..12 dB.
        r.limGainDb = std::clamp (prevGain + (targetEff - prevL), 0.0f, 12.0f);
        if (run.cancelled())
            return false;

        for (int n = 0; n < 20; ++n)
        {
            progress.at (0.05f + 0.6f * (float) n / 20.0f);
            const float L = renderLimiterLufs (ctx);
            const float e = targetEff - L;
            if (std::abs (e) < 0.15f)
                break;
            const float g = r.limGainDb;
            float slope = 1.0f;
            // Secant slope from the last two renders, 1 when either moved too little, clamped to
            // 0.1..2: gains 4 to 6 giving -11 to -9.8 LUFS make 0.6, so a 0.8 LU miss adds about
            // 1.33 dB.
            if (std::abs (L - prevL) > 0.001f && std::abs (g - prevGain) > 0.001f)
                slope = (L - prevL) / (g - prevGain);
            slope = std::clamp (slope, 0.1f, 2.0f);
            r.limGainDb = std::clamp (g + e / slope, 0.0f, 12.0f);

            // With the limiter pinned at 12 dB and still over 0.2 LU short, the clip gain rises
            // 0.6 of the miss within clipDepthMinDb..clipDepthMaxDb + 6.
            if (e > 0.2f && r.limGainDb >= 11.99f)
            {
                r.clipGainDb = std::clamp (r.clipGainDb + 0.6f * e, profile.clipDepthMinDb, profile.clipDepthMaxDb + 6.0f);
                cleanMaxApplyClipper (ctx);
            }
            else if (r.limGainDb <= 0.01f && e < -0.2f)
            {
                break;
            }
            if (n == 19)
                break;
            prevL = L;
            prevGain = g;
            if (run.cancelled())
                return false;
        }

        const float ceiling = ceilingFor (run.params());
        progress.at (0.7f);
        r.cleanMaxScore = renderLimiterDetectorScore (ctx, ceiling);
        // While the detector reads above 3, the target drops 0.5 LU per step and the limiter is
        // refitted (eight rounds, 0.9 of the miss, 0.1 LU), until the guard passes 1.59 dB.
        while (r.cleanMaxScore > 3.0f && r.targetGuardDb < 1.59f)
        {
            if (run.cancelled())
                return false;
            progress.at (0.7f + 0.07f * r.targetGuardDb / 0.5f);
            targetEff -= 0.5f;
            const float before = r.limGainDb;
            r.targetGuardDb += 0.5f;
            juce::AudioBuffer<float> lim;
            for (int round = 0; round < 8; ++round)
            {
                if (run.cancelled())
                    return false;
                copyThroughLimiter (run, lim, ctx.clip, r.limGainDb);
                const float e = targetEff - measureIntegratedLufs (run.rate(), lim);
                if (std::abs (e) < 0.1f)
                    break;
                r.limGainDb = std::clamp (r.limGainDb + 0.9f * e, 0.0f, 12.0f);
            }
            r.cleanMaxScore = renderLimiterDetectorScore (ctx, ceiling);
            // A refit that moved the gain under 0.05 dB stops the loop, since further steps would
            // not change the render.
            if (std::abs (r.limGainDb - before) < 0.05f)
                break;
        }
        return true;
    }
}

bool runLoudnessPhase (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.985f);

    const auto& p = run.params();
    CleanMaxRenderContext ctx { run, {}, {}, {} };
    PhaseProgress progress { run };
    const float targetEff = run.setup.targetLufs;

    // The refine loop's last render is this signal when nothing it was made
    // from has changed since: every stage of it starts from its own prepared
    // state (and the Glue from the same amount), so a new render would give
    // the same samples.
    const auto key = preClipKey (p, run.result());
    // The refine loop's last pre-clip render is taken over when its key matches; otherwise the
    // chain is rendered again.
    if (run.refinedPreKey.size() == key.size()
        && std::memcmp (run.refinedPreKey.data(), key.data(), key.size() * sizeof (float)) == 0)
        ctx.pre = std::move (run.refinedPre);
    else
        cleanMaxRenderPreClip (ctx);
    // Cleared either way, so a later phase never reads a moved-from or stale render.
    run.refinedPre.setSize (0, 0);
    run.refinedPreKey.clear();
    cleanMaxApplyClipper (ctx);
    progress.at (0.05f);

    bool finished;
    // Clipped inputs, clean max or acoustic, and everything else each take their own method.
    if (run.setup.isClipped)
        finished = clippedLoudness (ctx, progress, targetEff);
    else if (p.isOn (Setting::amCleanMax) || p.isOn (Setting::amAcoustic))
        finished = runCleanMaxSolver (ctx);
    else
        finished = plainLoudness (ctx, progress, targetEff);
    if (! finished || run.cancelled())
        return false;

    // Final measures of the chosen clipper and limiter.
    auto& r = run.result();
    // The final measures read one render at the chosen gains.
    copyThroughLimiter (run, ctx.work, ctx.clip, r.limGainDb);
    r.finalLufs = measureIntegratedLufs (run.rate(), ctx.work);
    r.finalLoudnessRangeLu = measureLoudnessRange (run.rate(), ctx.work);
    r.finalWidthPct = measureWidthPct (ctx.work);
    float s[31];
    measureThirdOctaveSpectrum (run.rate(), ctx.work, s);
    r.finalSpectralErrorDb = windowErrorDb (s, run.setup.windowLow, run.setup.windowHigh);
    progress.at (1.0f);
    return true;
}

//==============================================================================
bool SearchState::cancelled() const noexcept
{
    // No cancel word means never cancelled; otherwise only its lowest bit is read.
    return in.cancel != nullptr && (in.cancel->load() & 1) != 0;
}

void SearchState::report (float progress) const
{
    if (in.reportProgress)
        in.reportProgress (progress);
}

RunStage runOfflineSearches (const RunInputs& in, RunSetup& setup)
{
    SearchState run { in, setup, {}, {}, {}, {}, {} };
    // The stages run in order and the first that returns false stops the rest.
    const bool finished = runSpectralSearch (run) && runCompSearch (run) && runBodySearch (run) && runEqSearch (run)
                       && runClipperSearch (run) && runLimiterSearch (run) && runLowBandProbe (run)
                       && runRefine (run) && runLoudnessPhase (run);
    if (! finished)
        return RunStage::cancelled;

    // The summary is built only when every stage finished.
    setup.result.summary = buildResultSummary (setup.result, *in.capture, setup.chain->sampleRate,
                                               in.params->isOn (Setting::limTruePeak));
    return RunStage::searches;
}
}
