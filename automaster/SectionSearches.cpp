// The section searches of a run: Spectral, Comp, Body and EQ, each on the
// signal the stage before it left.

#include "OfflineSearch.h"

#include "LoudnessMeasures.h"
#include "ParallelFor.h"
#include "meters/MeterAnalysisEngine.h"   // BuiltInTargetCurves

#include <algorithm>
#include <cmath>
#include <limits>

namespace automaster
{
namespace
{
    // std::round sends halves away from zero; 0.3 s at 44100 Hz gives 13230 samples, 0.01 s gives
    // 441.
    int roundHalfAway (double x) noexcept { return (int) std::round (x); }

    // Root mean square over every sample of every channel together; an empty buffer gives 0, which
    // runCompSearch floors at 1e-10 before taking the log.
    double rmsOverAll (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        const double count = (double) b.getNumChannels() * b.getNumSamples();
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            const float* x = b.getReadPointer (ch);
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += (double) x[i] * x[i];
        }
        return count > 0.0 ? std::sqrt (sum / count) : 0.0;
    }

    // Mean of bands 11..21; tilt and guard subtract it so that only the shape of a spectrum is
    // compared, not its level.
    float midOf (const float s[31]) noexcept
    {
        float sum = 0.0f;
        for (int b = 11; b <= 21; ++b)
            sum += s[b];
        return sum / 11.0f;
    }

    // Compares a spectrum's shape with the target window: centre and high are 31-band curves and
    // midRef is the centre curve's mid, which runEqSearch sets before either EQ search runs.
    struct EqWindow
    {
        const float* centre;
        const float* high;
        float midRef;

        // Average, over the given bands, of how far the spectrum (relative to its own mid) stands
        // from the centre curve (relative to midRef); positive means those bands sit above the
        // target shape.
        float tilt (const float s[31], const int* bands, int count) const noexcept
        {
            const float mid = midOf (s);
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += (s[bands[i]] - mid) - (centre[bands[i]] - midRef);
            return sum / (float) count;
        }

        // Penalty for bands more than 2 dB above the high curve, both taken relative to their
        // mids: zero inside, quadratic with weight 4 outside, so 1 dB over adds 4 and 2 dB over
        // adds 16.
        float guard (const float s[31], const int* bands, int count) const noexcept
        {
            const float mid = midOf (s);
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                const float e = (s[bands[i]] - mid) - (high[bands[i]] - midRef + 2.0f);
                if (e > 0.0f)
                    sum += 4.0f * e * e;
            }
            return sum;
        }

        // Average room from centre to high over the bands, which eqTiltAim uses to limit how far
        // the aim may reach.
        float widthOver (const int* bands, int count) const noexcept
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += high[bands[i]] - centre[bands[i]];
            return sum / (float) count;
        }
    };

    // Tilt bands are the ones each gain aims to move; guard bands are their neighbours, which the
    // cost keeps from rising above the window.
    constexpr int bassTilt[] { 4, 5, 6, 7, 8 };
    constexpr int bassGuard[] { 9, 10, 11, 12, 13 };
    constexpr int airTilt[] { 25, 26, 27, 28 };
    constexpr int airGuard[] { 20, 21, 22, 23, 24, 29 };

    // A scratch buffer of the calling thread's own, for candidate renders.
    juce::AudioBuffer<float>& scratchCopyOf (const juce::AudioBuffer<float>& source)
    {
        // thread_local gives each parallelFor worker its own buffer, reused from one candidate to
        // the next; the reference holds only until the same thread calls again.
        thread_local juce::AudioBuffer<float> scratch;
        scratch.makeCopyOf (source, true);
        return scratch;
    }

    // The spectrum of source through a private EQ at the gains.
    void renderEqCandidate (const SearchState& run, const juce::AudioBuffer<float>& source, float out[31], float bassDb, float airDb)
    {
        auto& copy = scratchCopyOf (source);
        // A fresh EqState per candidate, so no filter memory carries over from one candidate to
        // another.
        EqState eq;
        renderEqWith (eq, run.params(), run.rate(), copy, bassDb, airDb, 0);
        measureThirdOctaveSpectrum (run.rate(), copy, out);
    }

    // The air candidates on one signal share their bass and its air band
    // (not while the band is soloed: the bass alone is silent then).
    struct SharedBass
    {
        juce::AudioBuffer<float> bass, band;
    };

    void renderAirCandidate (const SearchState& run, const SharedBass& shared, float out[31], float airDb)
    {
        auto& copy = scratchCopyOf (shared.bass);
        renderEqAirOnBass (run.params(), run.rate(), copy, shared.band, airDb);
        measureThirdOctaveSpectrum (run.rate(), copy, out);
    }

    // 49 candidates, each in its own render; the candidate of lowest cost wins
    // (the first of equal costs). Candidates render in parallel on private EQs.
    float searchEq (const SearchState& run, const juce::AudioBuffer<float>& source, float bassDb, bool air, float topDb)
    {
        const EqWindow w { run.setup.windowCentre, run.setup.windowHigh, run.setup.targetMidRefDb };
        const int* tiltBands = air ? airTilt : bassTilt;
        const int tiltCount = air ? 4 : 5;
        const int* guardBands = air ? airGuard : bassGuard;
        const int guardCount = air ? 6 : 5;

        float s0[31];
        SharedBass shared;
        // For air, the bass gain already chosen is rendered once; s0 is that spectrum, and the
        // shared bass buffer is the start of every air candidate.
        if (air)
        {
            shared.bass.makeCopyOf (source);
            EqState eq;
            renderEqWith (eq, run.params(), run.rate(), shared.bass, bassDb, 0.0f, 0);
            measureThirdOctaveSpectrum (run.rate(), shared.bass, s0);
            if (! run.params().isOn (Setting::eqAirSolo))
            {
                // The air band is rendered once from the bass output and reused by every
                // candidate; left without channels while solo is on, so candidates then fall back
                // to full renders.
                shared.band.makeCopyOf (shared.bass);
                renderEqAirBand (run.params(), run.rate(), shared.band);
            }
        }
        else
        {
            // For bass, the reference spectrum is the source through the EQ at zero gains.
            renderEqCandidate (run, source, s0, 0.0f, 0.0f);
        }
        // The tilt the search aims for: the present tilt error, replaced by two thirds of the
        // window room when it exceeds that room by more than 2 dB, and by zero when it is below
        // -0.75 dB.
        const float aim = eqTiltAim (w.tilt (s0, tiltBands, tiltCount), w.widthOver (tiltBands, tiltCount));

        float costs[49];
        // Each k writes only its own costs entry, and the inputs are only read, so the workers
        // share no state.
        parallelFor (49, [&] (int k)
        {
            if (run.cancelled())
                return;   // the caller tests again and ends the run
            const float g = air ? eqAirCandidate (k, topDb) : eqBassCandidate (k, topDb);
            float s[31];
            if (air && shared.band.getNumChannels() > 0)
                renderAirCandidate (run, shared, s, g);
            else
                renderEqCandidate (run, source, s, air ? bassDb : g, air ? g : 0.0f);
            const float t = w.tilt (s, tiltBands, tiltCount) - aim;
            // Squared distance from the aim, plus the guard penalty, plus a small pull toward 0
            // dB: a 5 dB gain alone adds 0.008 × 25 = 0.2.
            costs[k] = t * t + w.guard (s, guardBands, guardCount) + 0.008f * g * g;
        });

        // Strict < keeps the first of equal costs; candidates rise with k, so ties go to the lower
        // gain.
        float best = std::numeric_limits<float>::infinity(), chosen = 0.0f;
        for (int k = 0; k < 49; ++k)
            if (costs[k] < best)
            {
                best = costs[k];
                chosen = air ? eqAirCandidate (k, topDb) : eqBassCandidate (k, topDb);
            }
        return chosen;
    }
}

//==============================================================================
float glueFromCrestLaw (const GlueLawValues& law, float medianCrestDb) noexcept
{
    // Linear in crest above the floor, clamped to 0..capA; for example crest 12, floor 8 and
    // slopeA 5 give 20.
    const float v = (medianCrestDb - law.crestFloor) * law.slopeA;
    return v < 0.0f ? 0.0f : std::min (law.capA, v);
}

float widthMapFor (float w) noexcept
{
    // Piecewise-linear map from measured width to a width ceiling through 0→56, 8→62, 15→70, 25→80
    // and 40→100; w = 20 falls in the third zone and gives 70 + 10 × 5 / 10 = 75.
    constexpr float x[] { 0.0f, 8.0f, 15.0f, 25.0f, 40.0f };
    constexpr float y[] { 56.0f, 62.0f, 70.0f, 80.0f, 100.0f };
    // A width that is not a number counts as 0 and anything above 40 is clamped, so the result
    // stays within 56..100.
    const float wc = std::clamp (std::isfinite (w) ? w : 0.0f, 0.0f, 40.0f);
    const int zone = wc <= 8.0f ? 0 : wc <= 15.0f ? 1 : wc <= 25.0f ? 2 : 3;
    return y[zone] + (y[zone + 1] - y[zone]) * (wc - x[zone]) / (x[zone + 1] - x[zone]);
}

float widthStartFor (float w, float targetWidthPct) noexcept
{
    // The start is the lower of the map and a cap that grows by 4 for each point the target lies
    // above w: w = 20 with target 25 gives a cap of 70, so the start is 70, not 75; a negative cap
    // gives 0.
    const float cap = (targetWidthPct - w) * 4.0f + 50.0f;
    return cap < 0.0f ? 0.0f : std::min (widthMapFor (w), cap);
}

float nextSpectralAmount (float amount, float errorDb) noexcept
{
    // One step of the spectral loop: 4 per dB of window error, kept within 0..60.
    return std::clamp (amount + 4.0f * errorDb, 0.0f, 60.0f);
}

// Mean dB outside the window over bands 1..29 (bands 0 and 30 are not counted); bands inside the
// window add nothing, so a spectrum wholly inside it scores 0.
float windowErrorDb (const float s[31], const float low[31], const float high[31]) noexcept
{
    float sum = 0.0f;
    for (int k = 1; k <= 29; ++k)
    {
        if (s[k] > high[k])
            sum += s[k] - high[k];
        else if (s[k] < low[k])
            sum += low[k] - s[k];
    }
    return sum / 29.0f;
}

// k = 0..48 spans -3 dB up to top in equal steps; with top 9 each step is 12 / 48 = 0.25 dB. Air
// spans -5 dB up to top the same way.
float eqBassCandidate (int k, float top) noexcept { return (float) k * (top + 3.0f) / 48.0f - 3.0f; }
float eqAirCandidate (int k, float top) noexcept  { return (float) k * (top + 5.0f) / 48.0f - 5.0f; }

float eqTiltAim (float E, float W) noexcept
{
    if (E > 2.0f + W)
        return 0.66f * W;
    if (E < -0.75f)
        return 0.0f;
    return E;
}

float medianCrestDb (double sampleRate, const juce::AudioBuffer<float>& b)
{
    const int n = b.getNumSamples();
    const int channels = std::min (2, b.getNumChannels());
    if (! (sampleRate > 0.0) || n < 1 || channels < 1)
        return 0.0f;

    // 0.3 s windows every 0.1 s; a capture shorter than 0.3 s is measured as a single window of
    // its whole length.
    const int window = std::min (roundHalfAway (0.3 * sampleRate), n);
    const int hop = std::max (1, roundHalfAway (0.1 * sampleRate));
    std::vector<float> crests;
    for (int start = 0; window > 0 && start + window <= n; start += hop)
    {
        double sum = 0.0;
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = b.getReadPointer (ch, start);
            for (int i = 0; i < window; ++i)
            {
                sum += (double) x[i] * x[i];
                peak = std::max (peak, std::abs (x[i]));
            }
        }
        const double rms = std::sqrt (sum / ((double) window * channels));
        // Windows under 0.001 RMS (-60 dBFS) are skipped so that silence does not pull the median.
        if (rms >= 0.001)
            crests.push_back ((float) (20.0 * std::log10 (peak / (rms + 1e-12))));
    }
    if (crests.empty())
        return 0.0f;
    std::sort (crests.begin(), crests.end());
    // For an even count this takes the upper of the two middle values.
    return crests[crests.size() / 2];
}

// Closes one block: it appends the block's mean energy in dB, raises the maximum and resets the
// accumulators; an empty block is ignored, so the final call after the loop may run
// unconditionally.
void blockEnergiesDb (int& count, double& sum, std::vector<float>& list, float& maximum)
{
    if (count <= 0)
        return;
    const float v = 10.0f * std::log10 ((float) (sum / count) + 1e-12f);
    list.push_back (v);
    if (v > maximum)
        maximum = v;
    sum = 0.0;
    count = 0;
}

float detailAmountFor (double sampleRate, const juce::AudioBuffer<float>& b)
{
    const int n = b.getNumSamples();
    if (b.getNumChannels() < 1 || n < 1)
        return 0.0f;
    // 10 ms blocks of the mid signal, or of the first channel alone when there is only one.
    const int block = std::max (1, roundHalfAway (0.01 * sampleRate));
    const float* l = b.getReadPointer (0);
    const float* r = b.getNumChannels() > 1 ? b.getReadPointer (1) : nullptr;

    std::vector<float> list;
    float maximum = -std::numeric_limits<float>::infinity();
    int count = 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double m = r != nullptr ? 0.5 * ((double) l[i] + r[i]) : (double) l[i];
        sum += m * m;
        if (++count == block)
            blockEnergiesDb (count, sum, list, maximum);
    }
    blockEnergiesDb (count, sum, list, maximum);

    // No blocks, or nothing at or above -90 dB, gives 0.
    if (list.empty() || ! (maximum >= -90.0f))
        return 0.0f;
    // Counts blocks from 30 down to 6 dB below the loudest (the lower edge never under -60) among
    // blocks at or above -60; the share times 110 is capped at 55, so a half share already reaches
    // the cap.
    const float hi = maximum - 6.0f, lo = std::max (-60.0f, maximum - 30.0f);
    int counted = 0, inRange = 0;
    for (float v : list)
        if (v >= -60.0f)
        {
            ++counted;
            if (v >= lo && v <= hi)
                ++inRange;
        }
    return counted > 0 ? std::clamp ((float) inRange / (float) counted * 110.0f, 0.0f, 55.0f) : 0.0f;
}

float renderGlueCandidate (double sampleRate, const juce::AudioBuffer<float>& source, float makeupDb, float glue)
{
    // Returns the mean gain reduction in dB, as a positive number, of a fixed three-band glue
    // compressor at this glue; glue under 0.1, or input that is mono or empty, gives 0.
    if (! (glue >= 0.1f) || source.getNumChannels() < 2 || source.getNumSamples() < 1)
        return 0.0f;

    GlueCompressor g;
    g.xoverLowHz = 200.0f;
    g.xoverHighHz = 3000.0f;
    const float attack[3] { 30.0f, 22.0f, 22.0f }, release[3] { 60.0f, 30.0f, 30.0f }, ratio[3] { 3.0f, 5.0f, 7.0f };
    for (int b = 0; b < 3; ++b)
    {
        g.attackMs[b] = attack[b];
        g.releaseMs[b] = release[b];
        g.ratioAdd[b] = ratio[b];
        g.thresholdOffsetDb[b] = 0.0f;
        g.kneeOffsetDb[b] = 0.0f;
    }
    g.makeupDb = makeupDb;
    // Glue of 70 or more drives the compressor at full amount.
    g.amountTarget = std::clamp (glue / 70.0f, 0.0f, 1.0f);
    g.bypassed = false;
    g.prepare (sampleRate, source.getNumSamples());
    g.amount = 0.0f;

    g.measureGainReduction = true;
    g.measuredGainSumDb = 0.0;
    g.measuredGainCount = 0;
    // The render runs on its own copy, so the source stays unchanged for the next candidate.
    juce::AudioBuffer<float> copy (source);
    g.process (copy);
    // The sign is flipped so that more reduction gives a larger value, as the bisection in
    // runCompSearch expects.
    return g.measuredGainCount >= 1 ? -(float) (g.measuredGainSumDb / g.measuredGainCount) : 0.0f;
}

//==============================================================================
float searchEqBass (const SearchState& run, const juce::AudioBuffer<float>& source, float top)
{
    return searchEq (run, source, 0.0f, false, top);
}

float searchEqAir (const SearchState& run, const juce::AudioBuffer<float>& source, float top, float bassDb)
{
    return searchEq (run, source, bassDb, true, top);
}

bool runSpectralSearch (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.18f);

    const auto& filtered = run.setup.filtered;
    float amount = 20.0f, s[31];
    // At most three renders: the loop stops once the window error is under 1.75 dB, otherwise it
    // raises the amount by 4 per dB of error and renders again.
    for (int render = 1; ; ++render)
    {
        run.spectral.makeCopyOf (filtered);
        renderSpectralStage (run.chain(), run.params(), run.spectral, amount);
        measureThirdOctaveSpectrum (run.rate(), run.spectral, s);
        const float error = windowErrorDb (s, BuiltInTargetCurves::lowDb, BuiltInTargetCurves::highDb);
        if (error < 1.75f)
            break;
        amount = nextSpectralAmount (amount, error);
        if (render == 3)
            break;   // raised once more, unrendered
        if (run.cancelled())
            return false;
    }

    // Clipped material keeps 60 % of the amount found, rendered again so that run.spectral matches
    // the stored amount.
    if (run.setup.isClipped)
    {
        amount *= 0.6f;
        run.spectral.makeCopyOf (filtered);
        renderSpectralStage (run.chain(), run.params(), run.spectral, amount);
    }
    run.result().spectralAmount = amount;
    return true;
}

bool runCompSearch (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.32f);

    auto& r = run.result();
    // Without a glue law function the default law values apply.
    const GlueLawValues law = run.in.glueLaw ? run.in.glueLaw() : GlueLawValues();
    const float x = medianCrestDb (run.rate(), run.spectral) - law.crestFloor;

    float glue = 0.0f;
    if (law.mode == 0)
    {
        glue = glueFromCrestLaw (law, x + law.crestFloor);
    }
    else
    {
        // The gain reduction aimed for grows with crest above the floor and is kept within 0.2..8
        // dB.
        const float target = std::clamp (law.targetGR + law.adaptB * x, 0.2f, 8.0f);
        const float makeup = run.params().get (Setting::glueMakeup);
        // If even the cap compresses no more than the target, the cap itself is taken.
        if (renderGlueCandidate (run.rate(), run.spectral, makeup, law.capB) <= target)
        {
            glue = law.capB;
        }
        else
        {
            // Seven halvings of 0..capB, assuming reduction rises with glue; the final interval is
            // capB / 128 wide and its middle is kept.
            float lo = 0.0f, hi = law.capB;
            for (int i = 0; i < 7; ++i)
            {
                if (run.cancelled())
                    return false;
                const float mid = (lo + hi) / 2.0f;
                if (renderGlueCandidate (run.rate(), run.spectral, makeup, mid) < target)
                    lo = mid;
                else
                    hi = mid;
            }
            glue = (lo + hi) / 2.0f;
        }
    }
    r.compGlue = run.setup.isClipped ? glue * 0.7f : glue;
    r.compDetail = detailAmountFor (run.rate(), run.spectral);

    run.comp.makeCopyOf (run.spectral);
    renderGlueStage (run.chain(), run.params(), run.comp, r.compGlue, r.compDetail, 0.0f);
    // The trim restores the RMS level the glue stage changed, within ±6 dB; a 2 dB drop gives +2
    // dB.
    const double lin = 20.0 * std::log10 (std::max (1e-10, rmsOverAll (run.spectral)));
    const double lout = 20.0 * std::log10 (std::max (1e-10, rmsOverAll (run.comp)));
    r.compTrim = (float) std::clamp (lin - lout, -6.0, 6.0);
    renderInputGain (r.compTrim, run.comp);
    return true;
}

bool runBodySearch (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.46f);

    auto& r = run.result();
    r.drive = run.setup.profile->driveAmount;
    const float w = measureWidthPct (run.comp);
    run.widthMap = widthMapFor (w);
    float width = widthStartFor (w, run.setup.targetWidthPct);

    // Like the spectral loop: width moves by 4 per point of width error, is clamped to
    // 0..widthMap, and stops after three renders; after the third render the corrected width is
    // stored without being rendered.
    for (int render = 1; ; ++render)
    {
        run.body.makeCopyOf (run.comp);
        renderBodyStage (run.chain(), run.body, r.drive, width);
        const float e = run.setup.targetWidthPct - measureWidthPct (run.body);
        if (std::abs (e) < 1.0f)
            break;
        width += 4.0f * e;
        width = width < 0.0f ? 0.0f : std::min (width, run.widthMap);
        if (render == 3)
            break;
        if (run.cancelled())
            return false;
    }
    r.stereoWidth = width;
    return true;
}

bool runEqSearch (SearchState& run)
{
    if (run.cancelled())
        return false;
    run.report (0.60f);

    auto& r = run.result();
    // midRef must be set before either EQ search builds its window.
    run.setup.targetMidRefDb = midOf (run.setup.windowCentre);
    r.eqBassType = 0;
    float bass = 0.0f, air = 0.0f;
    // Clipped material skips both searches and keeps both gains at 0 dB, but the stage still
    // renders so that run.eq is filled.
    if (! run.setup.isClipped)
    {
        bass = searchEqBass (run, run.body, run.setup.profile->eqBassMaxDb);
        if (run.cancelled())
            return false;
        // Air is searched on top of the bass gain just chosen.
        air = searchEqAir (run, run.body, run.setup.profile->eqAirMaxDb, bass);
    }
    run.eq.makeCopyOf (run.body);
    renderEqStage (run.chain(), run.params(), run.eq, bass, air, r.eqBassType);
    r.eqBass = bass;
    r.eqAir = air;
    return true;
}
}
