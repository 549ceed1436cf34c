/*
 * Limits a signal to a ceiling with look-ahead: for each detector sample it works out the fraction
 * of gain to remove, keeps samples and reductions in power-of-two rings, and smooths the reduction
 * with two box averages in cascade. The audio comes out delayed by the window, so the smoothed
 * reduction is already in force when a peak arrives. Release smoothing, an LF hold and a
 * per-sample cap shape the gain. Clean mode also clips against a level lowered by the
 * high-frequency envelope and adds two FIR-low-passed corrections, which cost 2h more samples.
 * prepare sizes the rings and taps, setWindow sets the delays and resets, and Running holds the
 * scalar state in locals for each call.
 */
#include "Type3Core.h"
#include "VectorBuilds.h"

#include <algorithm>
#include <cmath>

#if defined (__GNUC__) && ! defined (__clang__)
 // Every multiply and add rounds on its own, in every build of the dot product.
 #pragma GCC optimize ("fp-contract=off")
#endif

namespace
{
    // std::round takes halves away from zero, e.g. 2.5 becomes 3.
    int roundHalfAway (double v) noexcept { return (int) std::round (v); }

    // Smallest power of two not below n; n of 1 or less gives 1, and 100 gives 128.
    int nextPowerOfTwoAtLeast (int n) noexcept
    {
        int size = 1;
        while (size < n)
            size <<= 1;
        return size;
    }

    // One-pole coefficient 1 - e^(-1 / (ms x rate x 0.001)), in float.
    float timeCoefficient (float ms, double rate) noexcept
    {
        // Example: 8 ms at 48000 Hz spans 384 samples, giving a coefficient of about 0.0026.
        return 1.0f - std::exp (-1.0f / (ms * (float) rate * 0.001f));
    }

    // Sum over k = 0 .. count - 1 of taps[k] x ring[(start + k) & mask], on the
    // ring's contiguous runs, with eight partial sums the compiler can keep in
    // vector registers (one AVX register in the AVX2 build; the same sums in
    // the same order either way, nothing fused).
    inline __attribute__ ((always_inline))
    float ringDotSums (const float* taps, const float* ring, int start, int count, int mask) noexcept
    {
        float acc[8] {};
        // start may be below zero (p - 2h while p < 2h); the mask wraps it onto the ring's end.
        int pos = start & mask;
        for (int k = 0; k < count;)
        {
            // A run ends at the ring's end or at count. Example: mask 1023, pos 1020, count 9
            // gives a run of 4, then 5 from index 0.
            const int run = std::min (count - k, mask + 1 - pos);
            const float* t = taps + k;
            const float* r = ring + pos;
            int i = 0;
            // Full groups of eight go lane by lane; the tail adds into lane 0.
            for (; i + 8 <= run; i += 8)
                for (int lane = 0; lane < 8; ++lane)
                    acc[lane] += t[i + lane] * r[i + lane];
            for (; i < run; ++i)
                acc[0] += t[i] * r[i];
            k += run;
            pos = 0;
        }
        // A fixed pairwise order for the lanes, so both builds give the same float result.
        return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    }

   #if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
    // noinline keeps each build a separate function with its own target, so the AVX2 code is
    // reached only through ringDot's check.
    __attribute__ ((target ("avx2"), noinline))
    float ringDotWide (const float* taps, const float* ring, int start, int count, int mask) noexcept
    {
        return ringDotSums (taps, ring, start, count, mask);
    }

    __attribute__ ((noinline))
    float ringDotNarrow (const float* taps, const float* ring, int start, int count, int mask) noexcept
    {
        return ringDotSums (taps, ring, start, count, mask);
    }

    // The AVX2 build wherever vectorbuilds allows 8 lanes or more.
    float ringDot (const float* taps, const float* ring, int start, int count, int mask) noexcept
    {
        // Picks the build from the width vectorbuilds reports; both use ringDotSums, so the sums
        // are the same.
        return vectorbuilds::widthInUse() >= 8 ? ringDotWide (taps, ring, start, count, mask)
                                               : ringDotNarrow (taps, ring, start, count, mask);
    }
   #else
    float ringDot (const float* taps, const float* ring, int start, int count, int mask) noexcept
    {
        return ringDotSums (taps, ring, start, count, mask);
    }
   #endif

    // Cap for the quiet counters: well above any tap count, and it keeps the counts from growing
    // without bound.
    constexpr int longQuiet = 1 << 20;
}

Type3Core::Type3Core() = default;

Type3Core::~Type3Core()
{
    firTaps = {};
    for (auto* ring : { &limitedSample, &clipLevel, &attackRamp, &plainOutput, &clipResidual, &correctedSample,
                        &correctedResidual, &sampleRing, &reductionRing, &longAverageRing, &magnitudeRing,
                        &lfReductionRing, &shortAverageRing, &shortAverage2Ring })
        *ring = {};
}

void Type3Core::prepare (double newSampleRate, int maxWindow)
{
    // h is about 1 ms in samples and at least 1, e.g. 48 at 48000 Hz; 0 and 1 both become 1.
    int h = roundHalfAway (0.001 * newSampleRate);
    if (h < 2)
        h = 1;
    firHalfLength = h;

    // A window under 2 is prepared as 1.
    const int n = maxWindow < 2 ? 1 : maxWindow;
    maxPreparedWindow = n;
    // Rounded up to a power of two so that index & ringMask wraps. Example: h 48 and window 96
    // need 632 entries, giving 1024.
    ringSize = nextPowerOfTwoAtLeast (5 * h + 4 * n + 8);
    ringMask = ringSize - 1;

    for (auto* ring : { &sampleRing, &reductionRing, &longAverageRing, &magnitudeRing, &lfReductionRing,
                        &shortAverageRing, &shortAverage2Ring, &limitedSample, &clipLevel, &attackRamp,
                        &plainOutput, &clipResidual, &correctedSample, &correctedResidual })
        ring->assign ((size_t) ringSize, 0.0f);

    // 2h + 1 taps, centred on index h.
    firTaps.assign ((size_t) (2 * h + 1), 0.0f);

    sampleRate = newSampleRate;
    lowpass500Coef = 1.0f - std::exp (-3141.5928f / (float) newSampleRate);
    // Coefficient for the 10 ms smoothing of the LF share and of the reduction.
    smooth10msCoef = 1.0f - std::exp (-1.0f / (0.01f * (float) newSampleRate));

    // The taps need the new h and rate, the character coefficient needs the rate, and reset clears
    // the rings last.
    updateHfProtection();
    applyCharacter();
    reset();
}

void Type3Core::reset() noexcept
{
    for (auto* ring : { &sampleRing, &reductionRing, &longAverageRing, &magnitudeRing, &lfReductionRing,
                        &shortAverageRing, &shortAverage2Ring, &limitedSample, &clipLevel, &attackRamp,
                        &plainOutput, &clipResidual, &correctedSample, &correctedResidual })
        std::fill (ring->begin(), ring->end(), 0.0f);

    writeIndex = 0;
    releaseState = 0.0f;
    lfHoldState = 0.0f;
    lfShareSmoothed = reductionSmoothed = 0.0f;
    hfLowpassState = hfEnvelope = 0.0f;
    activeCount = 0;
    // 1 << 20 lies above the idle limit, so the clean path starts idle with its attack ramp at 0.
    idleCount = 1048576;
    sumLong1 = sumLong2 = sumShort1 = sumShort2 = sumReductionWide = sumLfReductionWide = 0.0f;
    lowpass500State = 0.0f;
    // Quiet counters start saturated, so no dot product runs until a residual appears.
    clipResidualQuiet = correctedResidualQuiet = longQuiet;
}

void Type3Core::setWindow (int w) noexcept
{
    // The rings were sized for the prepared maximum; a longer window would
    // alias in them.
    w = std::max (2, w);
    // The limit holds only once prepared; before that any window of 2 or more is stored.
    if (ringSize > 0)
        w = std::min (w, std::max (2, maxPreparedWindow));

    // An unchanged window keeps the running state; a new one moves every delay, so it resets.
    if (w == configuredWindow)
        return;

    configuredWindow = w;
    // Example w = 10: delays 5 and 5 (output 10 behind), long windows 11 and 11; v = 2 gives
    // shortDelayA 1, short windows 3 and 3, shortDelay 2; wideWindow 21.
    longDelayA = w >> 1;
    longDelayB = w - longDelayA;
    longWindow1 = w | 1;
    longWindow2 = 2 * longDelayB + 1;
    const int v = std::max (2, w >> 2);
    shortDelayA = v >> 1;
    shortWindow1 = v | 1;
    shortWindow2 = 2 * (v - shortDelayA) + 1;
    shortDelay = v;
    wideWindow = 2 * w + 1;
    reset();
}

void Type3Core::setCharacter (float amount) noexcept
{
    amount = std::clamp (amount, 0.0f, 1.0f);
    // Tiny changes are ignored, so the release coefficient is not recomputed for them.
    if (std::abs (character - amount) < 1e-6f)
        return;

    character = amount;
    applyCharacter();
}

void Type3Core::applyCharacter() noexcept
{
    // Up to 40 ms at character 1; under 0.05 ms smoothing is off. Example: 0.5 gives 20 ms, 960
    // samples at 48000 Hz.
    const float holdMs = character * 40.0f;
    if (holdMs < 0.05f || sampleRate < 1.0)
    {
        releaseSmoothingOn = false;
        releaseState = 0.0f;
        releaseCoef = 1.0f;
    }
    else
    {
        releaseSmoothingOn = true;
        releaseCoef = 1.0f - std::exp (-1.0f / ((float) sampleRate * holdMs * 0.001f));
    }
}

void Type3Core::setCleanMode (bool on) noexcept
{
    if (on == cleanMode)
        return;

    cleanMode = on;
    // Clean-path history from the other mode would otherwise be mixed into the first outputs.
    clearCleanState();
}

void Type3Core::clearCleanState() noexcept
{
    hfLowpassState = hfEnvelope = 0.0f;
    activeCount = 0;
    idleCount = 1048576;
    for (auto* ring : { &limitedSample, &clipLevel, &attackRamp, &plainOutput, &clipResidual, &correctedSample,
                        &correctedResidual })
        std::fill (ring->begin(), ring->end(), 0.0f);
    clipResidualQuiet = correctedResidualQuiet = longQuiet;
}

void Type3Core::setHfProtection (float freqHz, float marginDb, float releaseMs, float attackMs) noexcept
{
    freqHz = std::clamp (freqHz, 30.0f, 8000.0f);
    marginDb = std::clamp (marginDb, 0.0f, 12.0f);
    releaseMs = std::clamp (releaseMs, 1.0f, 100.0f);
    attackMs = std::clamp (attackMs, 0.0f, 200.0f);

    // Unchanged settings skip the FIR redesign.
    if (std::abs (freqHz - hfFrequencyHz) < 0.01f && std::abs (marginDb - hfMarginDb) < 0.001f
        && std::abs (releaseMs - hfReleaseMs) < 0.001f && std::abs (attackMs - hfAttackMs) < 0.001f)
        return;

    hfFrequencyHz = freqHz;
    hfMarginDb = marginDb;
    hfReleaseMs = releaseMs;
    hfAttackMs = attackMs;
    updateHfProtection();
}

void Type3Core::updateHfProtection() noexcept
{
    const int h = firHalfLength;
    // Before prepare there is no rate to design for; prepare calls this again.
    if (sampleRate < 1.0 || h < 1)
        return;

    // No design frequency above 0.45 x the rate (the setting allows 8 kHz).
    const float freq = std::min (hfFrequencyHz, (float) (0.45 * sampleRate));

    // One-pole low-pass at freq, used to split off the high-frequency part of the signal.
    hfLowpassCoef = 1.0f - std::exp (-2.0f * 3.14159265f * freq / (float) sampleRate);
    hfEnvelopeReleaseCoef = timeCoefficient (hfReleaseMs, sampleRate);
    // Example: a 6 dB margin gives 1 - 0.501 = 0.499 of the ceiling.
    hfMarginFraction = 1.0f - std::pow (10.0f, -hfMarginDb / 20.0f);
    // 0 ms gives 0 samples, which makes the attack ramp 1 at once.
    hfAttackSamples = roundHalfAway (hfAttackMs * sampleRate * 0.001);
    // 30 ms without overs counts as idle, 1440 samples at 48000 Hz.
    idleLimitSamples = roundHalfAway (sampleRate * 30.0 * 0.001);

    // Hamming-windowed sinc low-pass at freq, normalised to unit gain at DC.
    const int count = 2 * h + 1;
    if ((int) firTaps.size() != count)
        firTaps.resize ((size_t) count);   // only when not prepared for this h

    const double pi = 3.14159265358979;
    // fc is freq relative to half the rate, so s x fc is the ideal low-pass impulse response.
    const double fc = 2.0 * (double) freq / sampleRate;
    double sum = 0.0;
    for (int k = 0; k < count; ++k)
    {
        const int m = k - h;
        const double s = m == 0 ? 1.0 : std::sin (pi * fc * m) / (pi * fc * m);
        // At m = ±h the window falls to 0.54 - 0.46 = 0.08.
        const double w = 0.54 + 0.46 * std::cos (pi * m / h);
        firTaps[(size_t) k] = (float) (s * fc * w);
        sum += s * fc * w;
    }

    // The taps then sum to 1, giving unit gain at DC; the floor keeps the division finite.
    const float norm = (float) (1.0 / std::max (sum, 1e-9));
    for (auto& tap : firTaps)
        tap *= norm;

    // The window and the sinc are even; make the stored taps exactly so, which
    // lets the corrections run their dot products in either direction.
    for (int k = 0; k < h; ++k)
        firTaps[(size_t) (count - 1 - k)] = firTaps[(size_t) k];
}

// Every scalar that step changes: built from the core, changed in locals, and written back in full
// by storeInto.
struct Type3Core::Running
{
    bool lfHoldApplied;
    float lfHoldState, releaseState, lowpass500State, lfShareSmoothed, reductionSmoothed, sumReductionWide,
          sumLfReductionWide, sumShort1, sumShort2, sumLong1, sumLong2, hfLowpassState, hfEnvelope;
    int writeIndex, idleCount, activeCount, clipResidualQuiet, correctedResidualQuiet;

    explicit Running (const Type3Core& c) noexcept
        : lfHoldApplied (c.lfHoldApplied), lfHoldState (c.lfHoldState), releaseState (c.releaseState),
          lowpass500State (c.lowpass500State), lfShareSmoothed (c.lfShareSmoothed), reductionSmoothed (c.reductionSmoothed),
          sumReductionWide (c.sumReductionWide), sumLfReductionWide (c.sumLfReductionWide), sumShort1 (c.sumShort1),
          sumShort2 (c.sumShort2), sumLong1 (c.sumLong1), sumLong2 (c.sumLong2), hfLowpassState (c.hfLowpassState),
          hfEnvelope (c.hfEnvelope), writeIndex (c.writeIndex), idleCount (c.idleCount), activeCount (c.activeCount),
          clipResidualQuiet (c.clipResidualQuiet), correctedResidualQuiet (c.correctedResidualQuiet)
    {
    }

    void storeInto (Type3Core& c) const noexcept
    {
        c.lfHoldApplied = lfHoldApplied;
        c.lfHoldState = lfHoldState;
        c.releaseState = releaseState;
        c.lowpass500State = lowpass500State;
        c.lfShareSmoothed = lfShareSmoothed;
        c.reductionSmoothed = reductionSmoothed;
        c.sumReductionWide = sumReductionWide;
        c.sumLfReductionWide = sumLfReductionWide;
        c.sumShort1 = sumShort1;
        c.sumShort2 = sumShort2;
        c.sumLong1 = sumLong1;
        c.sumLong2 = sumLong2;
        c.hfLowpassState = hfLowpassState;
        c.hfEnvelope = hfEnvelope;
        c.writeIndex = writeIndex;
        c.idleCount = idleCount;
        c.activeCount = activeCount;
        c.clipResidualQuiet = clipResidualQuiet;
        c.correctedResidualQuiet = correctedResidualQuiet;
    }
};

// Raw ring and tap pointers taken once; they stay valid only until prepare reassigns the vectors.
struct Type3Core::Rings
{
    float *sampleRing, *reductionRing, *longAverageRing, *magnitudeRing, *lfReductionRing, *shortAverageRing,
          *shortAverage2Ring, *limitedSample, *clipLevel, *attackRamp, *plainOutput, *clipResidual, *correctedSample,
          *correctedResidual;
    const float* taps;
};

Type3Core::Rings Type3Core::rings() noexcept
{
    return { sampleRing.data(), reductionRing.data(), longAverageRing.data(), magnitudeRing.data(), lfReductionRing.data(),
             shortAverageRing.data(), shortAverage2Ring.data(), limitedSample.data(), clipLevel.data(), attackRamp.data(),
             plainOutput.data(), clipResidual.data(), correctedSample.data(), correctedResidual.data(), firTaps.data() };
}

inline __attribute__ ((always_inline)) float Type3Core::step (Running& st, const Rings& rg, float detector, float& sample) noexcept
{
    // Turning the LF hold on or off restarts its state from 0.
    if (lfHold != st.lfHoldApplied)
    {
        st.lfHoldApplied = lfHold;
        st.lfHoldState = 0.0f;
    }

    // n is a running count, not a ring index: at() masks it, and the n >= window tests tell
    // start-up from full history.
    const int n = st.writeIndex;
    const int mask = ringMask;
    auto at = [mask] (int k) noexcept { return (size_t) (k & mask); };
    float result = 1.0f;

    // 1. Reduction this sample needs.
    const float d = std::abs (detector) + 1e-12f;
    // r is the fraction of gain to remove. Example: ceiling 1 and d 1.25 give 1 - 0.8 = 0.2; any d
    // at or under the ceiling gives 0.
    const float r = 1.0f - std::min (ceiling / d, 1.0f);
    rg.sampleRing[at (n)] = sample;
    rg.reductionRing[at (n)] = r;
    rg.magnitudeRing[at (n)] = d;

    // 2.-3. Its low-frequency part and the 10 ms averages.
    st.lowpass500State += (detector - st.lowpass500State) * lowpass500Coef;
    // lfr is the part of r in proportion to the low-passed detector's share of this sample's
    // magnitude.
    const float lfr = std::min (std::abs (st.lowpass500State) / d, 1.0f) * r;
    rg.lfReductionRing[at (n)] = lfr;
    st.lfShareSmoothed += (lfr - st.lfShareSmoothed) * smooth10msCoef;
    st.reductionSmoothed += (r - st.reductionSmoothed) * smooth10msCoef;

    // 4. Wide sums for the adaptive notch.
    st.sumReductionWide += r;
    st.sumLfReductionWide += lfr;
    // A sliding sum over wideWindow samples; during start-up it holds everything so far.
    if (n >= wideWindow)
    {
        st.sumReductionWide -= rg.reductionRing[at (n - wideWindow)];
        st.sumLfReductionWide -= rg.lfReductionRing[at (n - wideWindow)];
    }

    // 5. Short path: two box averages, centred shortDelay behind.
    st.sumShort1 += r;
    if (n >= shortWindow1)
        st.sumShort1 -= rg.reductionRing[at (n - shortWindow1)];
    const int u = n - shortDelayA;
    if (u >= 0)
    {
        // During start-up it divides by the entries so far, e.g. by 2 at n = 1 with a window of 3.
        const float a = st.sumShort1 / (float) (n < shortWindow1 ? n + 1 : shortWindow1);
        rg.shortAverageRing[at (u)] = a;
        st.sumShort2 += a;
        if (u >= shortWindow2)
            st.sumShort2 -= rg.shortAverageRing[at (u - shortWindow2)];

        // Stored shortDelay behind n and read later at the output position p.
        const int v = n - shortDelay;
        if (v >= 0)
            rg.shortAverage2Ring[at (v)] = st.sumShort2 / (float) (u < shortWindow2 ? u + 1 : shortWindow2);
    }

    // 6. Long path.
    st.sumLong1 += r;
    if (n >= longWindow1)
        st.sumLong1 -= rg.reductionRing[at (n - longWindow1)];

    const int u2 = n - longDelayA;
    // p lies w samples behind n, since the two delays add to the window.
    const int p = n - (longDelayA + longDelayB);

    if (u2 < 0)
    {
        // Silent until the long path has history, for the first longDelayA samples.
        sample = 0.0f;
    }
    else
    {
        // The first of two box averages; the second, over la, makes each reduction spread as a
        // triangle over the window.
        const float la = st.sumLong1 / (float) (n < longWindow1 ? n + 1 : longWindow1);
        rg.longAverageRing[at (u2)] = la;
        st.sumLong2 += la;
        if (u2 >= longWindow2)
            st.sumLong2 -= rg.longAverageRing[at (u2 - longWindow2)];

        if (p < 0)
        {
            sample = 0.0f;
        }
        else
        {
            // 7. Reduction at the output position p.
            float g = st.sumLong2 / (float) (u2 < longWindow2 ? u2 + 1 : longWindow2);

            // 8. Adaptive notch: high-frequency overs get the narrow dip.
            if (notchAdapt)
            {
                // q is the low-frequency share of the reduction over the wide window: 1 keeps the
                // long path, 0 uses only the short one.
                const float q = std::clamp (st.sumLfReductionWide / (st.sumReductionWide + 1e-9f), 0.0f, 1.0f);
                g = q * g + (1.0f - q) * rg.shortAverage2Ring[at (p)];
            }

            // 9. The gain that brings sample p exactly to the ceiling.
            const float capGain = std::min (ceiling / rg.magnitudeRing[at (p)], 1.0f);

            // 10. Character release.
            if (releaseSmoothingOn)
            {
                // Only a falling reduction (gain coming back) is slowed; a rising one takes effect
                // at once.
                if (g < st.releaseState)
                    g = st.releaseState + (g - st.releaseState) * releaseCoef;
                st.releaseState = g;
            }

            // 11. LF hold.
            if (lfHold)
            {
                // The hold time grows with the LF share up to 25 ms. Example: a share of 0.5 gives
                // 12.5 ms.
                const float q2 = std::clamp (st.lfShareSmoothed / (st.reductionSmoothed + 1e-9f), 0.0f, 1.0f);
                const float t = q2 * 0.025f;
                // Under 5e-5 s the coefficient is 1, so there is no hold.
                const float coef = t > 5e-5f ? 1.0f - std::exp (-1.0f / (t * (float) sampleRate)) : 1.0f;
                if (g < st.lfHoldState)
                    g = st.lfHoldState + (g - st.lfHoldState) * coef;
                st.lfHoldState = g;
            }

            // 12.-13. Gain and cap.
            const float gain = bypassDips ? 1.0f : 1.0f - g;
            // The gain never goes below 0, and unless bypassCap is set it never exceeds the gain
            // that puts sample p at the ceiling.
            const float finalGain = bypassCap ? std::max (gain, 0.0f)
                                              : std::min (std::max (gain, 0.0f), capGain);
            result = finalGain;

            const float x = rg.sampleRing[at (p)];

            // Plain mode: output at p, delayed by the window only.
            if (! cleanMode)
            {
                sample = x * finalGain;
            }
            else
            {
                // 14. Clean path.
                st.hfLowpassState += (x - st.hfLowpassState) * hfLowpassCoef;
                // e is the magnitude of the high-frequency part; the envelope jumps up to it and
                // falls at the release rate.
                const float e = std::abs (x - st.hfLowpassState);
                st.hfEnvelope = e > st.hfEnvelope ? e : st.hfEnvelope + (e - st.hfEnvelope) * hfEnvelopeReleaseCoef;

                const float y = std::max (gain, 0.0f) * x;

                // An over resets the idle count; otherwise it counts up to one past the limit and
                // stops.
                if (std::abs (y) > ceiling)
                    st.idleCount = 0;
                else if (st.idleCount <= idleLimitSamples)
                    ++st.idleCount;

                // activeCount counts samples since activity began and drops to 0 after 30 ms
                // without overs; its cap keeps it from overflowing.
                if (st.idleCount > idleLimitSamples)
                    st.activeCount = 0;
                else if (st.activeCount <= 536870911)
                    ++st.activeCount;

                // The ramp rises from 0 to 1 over hfAttackSamples once activity starts.
                const float ramp = hfAttackSamples <= 0 ? 1.0f
                                                        : std::min ((float) st.activeCount / (float) hfAttackSamples, 1.0f);
                // Example: ceiling 1, margin fraction 0.499, ramp 1: an envelope of 0.3 gives lim
                // 0.7, and one of 0.8 is held to 0.499, giving 0.501.
                const float lim = ceiling - std::min (st.hfEnvelope, hfMarginFraction * ceiling) * ramp;
                const float clipped = std::clamp (y, -lim, lim);

                // The residual is what the clip took off y, opposite in sign to the excess.
                const float residual = bypassCap ? 0.0f : clipped - y;
                rg.limitedSample[at (p)] = y;
                rg.clipLevel[at (p)] = lim;
                rg.clipResidual[at (p)] = residual;
                rg.attackRamp[at (p)] = ramp;
                rg.plainOutput[at (p)] = x * finalGain;
                // Counts consecutive zero residuals.
                st.clipResidualQuiet = residual != 0.0f ? 0 : std::min (st.clipResidualQuiet + 1, longQuiet);

                // The two low-passed corrections. The taps are symmetric, so
                // each dot product runs forward over its 2h + 1 ring entries;
                // over entries that are all zero (no clipping nearby) it is 0.
                const int h = firHalfLength;
                const int taps = 2 * h + 1;
                const float* tap = rg.taps;

                if (p >= h)
                {
                    // Starting at p - 2h, the taps are centred on j = p - h. s is y with only the
                    // low-passed part of the clipping applied.
                    const float f1 = st.clipResidualQuiet >= taps ? 0.0f
                                                               : ringDot (tap, rg.clipResidual, p - 2 * h, taps, mask);
                    const int j = p - h;
                    const float s = rg.limitedSample[at (j)] + f1;
                    rg.correctedSample[at (j)] = s;
                    // What s still has above the clip level at j.
                    const float corrected = bypassCap ? 0.0f : s - std::clamp (s, -rg.clipLevel[at (j)], rg.clipLevel[at (j)]);
                    rg.correctedResidual[at (j)] = corrected;
                    st.correctedResidualQuiet = corrected != 0.0f ? 0 : std::min (st.correctedResidualQuiet + 1, longQuiet);
                }

                if (p >= 2 * h)
                {
                    const float f2 = st.correctedResidualQuiet >= taps ? 0.0f
                                                                    : ringDot (tap, rg.correctedResidual, p - 3 * h, taps, mask);
                    // The clean output lies 2h behind p, so clean mode delays by the window plus
                    // 2h.
                    const int j2 = p - 2 * h;
                    const float w = rg.attackRamp[at (j2)];
                    // The attack ramp blends from the plain gain output into the corrected one.
                    float out = (rg.correctedSample[at (j2)] - f2) * w + (1.0f - w) * rg.plainOutput[at (j2)];
                    if (! bypassCap)
                        out = std::clamp (out, -ceiling, ceiling);
                    sample = out;
                }
                else
                {
                    // Silent for the first 2h clean outputs.
                    sample = 0.0f;
                }
            }
        }
    }

    // 15. Advance; the running number stays far below overflow.
    st.writeIndex = n + 1;
    // Subtracting ringSize keeps every masked position the same and keeps n above every window, so
    // start-up branches do not come back.
    if (st.writeIndex >= 8 * ringSize)
        st.writeIndex -= ringSize;

    // The final gain for sample p, or 1 while the output is still in start-up.
    return result;
}

float Type3Core::processSample (float detector, float& sample) noexcept
{
    // ringSize is 0 until prepare.
    if (ringSize == 0)
    {
        // Not prepared: no delay, and nothing leaves above the ceiling.
        sample = std::clamp (sample, -ceiling, ceiling);
        return 1.0f;
    }

    // State goes into locals and is written back after the one step.
    Running st (*this);
    const float result = step (st, rings(), detector, sample);
    st.storeInto (*this);
    return result;
}

void Type3Core::processBlock (const float* detector, float* samples, float* gains, int n) noexcept
{
    if (ringSize == 0)
    {
        // Unprepared, each sample is only clamped and its gain is 1.
        for (int i = 0; i < n; ++i)
            gains[i] = processSample (detector[i], samples[i]);
        return;
    }

    // The state in locals: nothing the rings' stores touch.
    Running st (*this);
    const auto rg = rings();
    for (int i = 0; i < n; ++i)
        gains[i] = step (st, rg, detector[i], samples[i]);
    st.storeInto (*this);
}
