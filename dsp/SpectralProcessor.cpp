/*
 * Splits a stereo signal into a row of bins, each a one-pole complex demodulator tuned to one
 * frequency, follows each bin's level once per hop, compares it with a third-octave reference
 * curve shifted by a running mean offset, and turns the excess into smoothed per-bin gains plus
 * one residual gain. prepare lays out the bins, ratios, crossover, time constants and the
 * high-quality engine before any processing. process then takes one of two paths. The low-latency
 * path rebuilds the signal from the bins at their gains in runs between hops. The high-quality
 * path applies the same gains, interpolated onto a windowed FFT, by overlap-add. In both,
 * advanceAnalysis counts samples to each hop and runHop runs analyseHop, renormalising the phasors
 * every 64 hops.
 */
#include "SpectralProcessor.h"
#include "SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Grows or shrinks v to n elements; only new elements take fill and existing ones keep their
    // values, which is why resizeBinVectors rewrites the padding with neutralisePadding
    // afterwards.
    template <typename Vector>
    void resize (Vector& v, size_t n, float fill)
    {
        v.resize (n, fill);
    }

    constexpr float twoPi = 6.283185307179586f;

    // The reference spectrum at the 31 ISO third-octave centres, 1 kHz = 0 dB.
    constexpr int referencePoints = 31;
    constexpr float referenceHz[referencePoints] = {
        20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f,
        250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f,
        2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f };
    // referenceCurveDb interpolates between these points linearly in log frequency; the two tables
    // must stay the same length and in ascending frequency order.
    constexpr float thirdOctaveReferenceDb[referencePoints] = {
        14.0f, -1.56f, 9.19f, 14.44f, 16.8f, 15.25f, 13.3f, 12.53f, 10.74f, 9.53f, 8.95f,
        8.21f, 7.18f, 5.51f, 5.1f, 4.02f, 2.08f, 0.0f, -2.24f, -3.85f, -6.17f,
        -8.03f, -10.02f, -11.98f, -14.4f, -15.45f, -16.79f, -18.49f, -22.69f, -31.48f, -44.05f };

    constexpr float initialEnvelope = 0.0883883536f;   // 1 / sqrt (128)
    // The bins end at 20 kHz or at this share of the rate, whichever is
    // lower, and the maximum-frequency crossover is never designed above it
    // either, so that the bins and the split always meet.
    constexpr float highestBandFraction = 0.49f;

    // Moves a smoothed gain toward its target: faster or slower depending on
    // whether it is heading away from unity or back toward it.
    inline float approach (float g, float target, float smoothCoef, float returnCoef) noexcept
    {
        // Example: g = 0.5 and target 0.8 gives |g - 1| = 0.5 > 0.2, so returnCoef moves the gain
        // back toward unity; g = 0.9 and target 0.5 gives 0.1 < 0.5, so smoothCoef moves it away.
        const float c = std::abs (g - 1.0f) > std::abs (target - 1.0f) ? returnCoef : smoothCoef;
        return g + (target - g) * c;
    }
}

SpectralProcessor::SpectralProcessor() = default;
SpectralProcessor::~SpectralProcessor() = default;

//==============================================================================
// Preparation

void SpectralProcessor::prepare (double newSampleRate)
{
    // Rates of 1 or less, and NaN (the comparison fails), become 1, so the divisions by the rate
    // below stay finite.
    sampleRate = newSampleRate > 1.0 ? newSampleRate : 1.0;

    // The order matters. The bin vectors must be sized before setupBands writes into them.
    // setupBands sets freqHz and logFreq, which initBandState and updateBinRatios read. The
    // crossover depends only on rate and maximum frequency, so the second layout skips it.
    auto layOut = [this] (bool withCrossover)
    {
        resizeBinVectors (numBins);
        // Recomputed in every layout because it follows fftSize, which the second layout below
        // changes.
        levelScale = std::sqrt ((float) fftSize) / 9.797959f;
        setupBands();
        if (withCrossover)
            designMaxFreqFilter();
        initBandState();
        updateBinRatios();
        updateTimeConstants();
    };

    layOut (true);
    // Allocates the FFT engine and sets hqReady; isPrepared stays false until this has run, so
    // process does nothing before prepare.
    prepareHighQuality();
    reset();

    // Any other resolution mode is replaced by mode 2 with a fixed size, bin count and 64-sample
    // hop. The layout is rebuilt for it and the state cleared again. setupBands now also rebuilds
    // the high-quality mapping, since hqReady is set.
    if (resolutionMode != 2)
    {
        resolutionMode = 2;
        fftSize = 1024;
        numBins = liveBins;
        hopSize = 64;
        layOut (false);
        reset();
    }
}

void SpectralProcessor::resizeBinVectors (int n)
{
    n = std::max (0, n);
    const auto count = (size_t) n;
    // Rounded up to a multiple of laneWidth, with at least one group: 513 bins give (513 + 15) /
    // 16 * 16 = 528 lanes, and 0 bins give 16.
    const auto lanes = (size_t) ((std::max (n, 1) + laneWidth - 1) / laneWidth * laneWidth);

    bins.resize (count);

    resize (phasorRe, lanes, 1.0f);
    resize (phasorIm, lanes, 0.0f);
    resize (demodLRe, lanes, 0.0f);
    resize (demodLIm, lanes, 0.0f);
    resize (demodRRe, lanes, 0.0f);
    resize (demodRIm, lanes, 0.0f);
    resize (demodCoefs, lanes, 0.0f);
    resize (rotCos, lanes, 1.0f);
    resize (rotSin, lanes, 0.0f);
    resize (gainL, lanes, 1.0f);
    resize (gainR, lanes, 1.0f);
    resize (resynthesisWeightL, lanes, 0.0f);
    resize (resynthesisWeightR, lanes, 0.0f);

    resize (envL, lanes, initialEnvelope);
    resize (envR, lanes, initialEnvelope);
    resize (levelDb, lanes, -100.0f);
    resize (targetGain, lanes, 1.0f);
    resize (displayGainDb, lanes, 0.0f);
    resize (activeMask, lanes, 1.0f);
    // These are read only by scalar loops over real bins, so they need no padding.
    resize (displayLevelDb, count, -100.0f);
    resize (gainChangeDb, lanes, 0.0f);
    resize (boostPartDb, count, 0.0f);
    resize (cutPartDb, count, 0.0f);
    resize (boostSmoothedDb, count, 0.0f);
    resize (cutSmoothedDb, count, 0.0f);
    // One more entry than bins: entry 0 is the empty sum.
    prefixSum.resize (count + 1, 0.0);
    prefixIndexSum.resize (count + 1, 0.0);
    for (auto* v : { &hopReferenceDb, &hopMeanWeight, &hopDecisionWeight, &hopCutFactor, &hopBoostFactor,
                     &hopTopFade, &hopScratch })
        v->resize (lanes, 0.0f);
    cutSmoothingRadii.resize (count, 0);
    // The smoothing width is always positive when used, so -1 never matches and forces the radii
    // to be recomputed.
    cutSmoothingRadiiWidth = -1.0f;
    hopTablesValid = false;

    // Also clears lanes that held bins when the count shrinks, since resize left their old values
    // there.
    neutralisePadding (count);
}

void SpectralProcessor::neutralisePadding (size_t firstPadding)
{
    // A padding lane has rotation 1 + 0j and coefficient 0, so its demodulator stays at 0 and adds
    // nothing. Mask 0 makes the followers read -100 dB and holds its gains at 1.
    for (size_t k = firstPadding; k < phasorRe.size(); ++k)
    {
        phasorRe[k] = 1.0f;
        phasorIm[k] = 0.0f;
        demodLRe[k] = demodLIm[k] = demodRRe[k] = demodRIm[k] = 0.0f;
        demodCoefs[k] = 0.0f;
        rotCos[k] = 1.0f;
        rotSin[k] = 0.0f;
        gainL[k] = gainR[k] = 1.0f;
        envL[k] = envR[k] = initialEnvelope;
        levelDb[k] = -100.0f;
        targetGain[k] = 1.0f;
        displayGainDb[k] = 0.0f;
        activeMask[k] = 0.0f;
    }
}

bool SpectralProcessor::isPrepared() const noexcept
{
    // Every condition must hold; process returns without touching the buffer otherwise.
    return numBins >= 1
        && bins.size() == (size_t) numBins
        && phasorRe.size() >= (size_t) numBins
        && envL.size() >= (size_t) numBins
        && hqReady;
}

void SpectralProcessor::setupBands()
{
    const float fs = (float) sampleRate;
    // Example: at 44.1 kHz the limit is 0.49 * 44100 = 21609 Hz, so the top stays 20 kHz; at 32
    // kHz it drops to 15680 Hz.
    float top = maxFreqSplitOn ? maxFreqHz : 20000.0f;
    if (top > highestBandFraction * fs)
        top = highestBandFraction * fs;

    // Spread over numBins - 1 intervals, this spacing sets the demodulators' bandwidth below.
    binSpacingHz = numBins > 1 ? (top - 20.0f) / (float) (numBins - 1) : 0.0f;
    const float bandwidth = maxFreqSplitOn ? 0.6f : 0.35f;

    const auto n = std::min ((size_t) std::max (numBins, 0), bins.size());
    if (n < 1)
        return;

    // One-pole coefficient for a bandwidth of spacing times bandwidth factor, clamped to [0.00005,
    // 0.5]. Example: 513 bins at 48 kHz gives a spacing of 19980 / 512 = 39 Hz, so 2 pi * 39 *
    // 0.35 / 48000 = 0.00179 and d is about 0.00179. A single bin gives spacing 0, which clamps to
    // 0.00005.
    float d = 1.0f - std::exp (-twoPi * binSpacingHz * bandwidth / fs);
    d = d < 0.00005f ? 0.00005f : std::min (d, 0.5f);

    // Bin 0 is a placeholder: rotation 1, coefficient 0 and mask 0, so its demodulator never moves
    // and every per-bin loop skips it or gives it weight 0.
    auto& first = bins[0];
    first.active = first.tracked = 0;
    first.freqHz = first.logFreq = 0.0f;
    first.rotCos = 1.0f;
    first.rotSin = 0.0f;
    first.demodCoef = 0.0f;

    // The other n - 1 bins run linearly from 20 Hz to the top. Example: n = 3 gives step top - 20,
    // so bins at 20 Hz and the top. n = 2 gives step 0 and one bin at 20 Hz.
    const float step = n > 2 ? (top - 20.0f) / (float) (n - 2) : 0.0f;
    for (size_t k = 0; k + 1 < n; ++k)
    {
        auto& bin = bins[k + 1];
        bin.freqHz = std::min ((float) k * step + 20.0f, top);
        bin.active = bin.tracked = 1;
        // The per-sample angle; the kernels turn each phasor by rotCos + j rotSin once per sample.
        const float w = twoPi * bin.freqHz / fs;
        bin.rotSin = std::sin (w);
        bin.rotCos = std::cos (w);
        // Read by updateBinRatios; the floor of 1 Hz keeps the log at or above 0.
        bin.logFreq = std::log (std::max (bin.freqHz, 1.0f));
        bin.demodCoef = d;
    }

    // Copies the layout into the structure-of-arrays vectors the kernels read; padding lanes keep
    // their neutral values.
    for (size_t k = 0; k < n && k < demodCoefs.size(); ++k)
    {
        demodCoefs[k] = bins[k].demodCoef;
        rotCos[k] = bins[k].rotCos;
        rotSin[k] = bins[k].rotSin;
        activeMask[k] = bins[k].active ? 1.0f : 0.0f;
    }

    hopTablesValid = false;

    // The high-quality engine interpolates the gains at the bins' frequencies,
    // so its mapping follows every new layout.
    if (hqReady)
        rebuildHighQualityMapping();
}

float SpectralProcessor::referenceCurveDb (float f) noexcept
{
    // Below 20 Hz, and for NaN (the comparison fails), the first value is used; at or above 20
    // kHz, the last.
    if (! (f > referenceHz[0]))
        return thirdOctaveReferenceDb[0];
    if (f >= referenceHz[referencePoints - 1])
        return thirdOctaveReferenceDb[referencePoints - 1];

    int j = 0;
    // Stops with j + 1 inside the table. Example: f = 1120 Hz stops at j = 17 (1000 Hz), since
    // 1250 > 1120. The log fraction (ln 1120 - ln 1000) / (ln 1250 - ln 1000) is about 0.508,
    // which gives 0 + (-2.24) * 0.508, about -1.14 dB.
    while (j + 2 < referencePoints && referenceHz[j + 1] <= f)
        ++j;

    const float lnF = std::log (f);
    const float lo = std::log (referenceHz[j]);
    const float hi = std::log (referenceHz[j + 1]);
    const float d0 = thirdOctaveReferenceDb[j];
    const float d1 = thirdOctaveReferenceDb[j + 1];
    return d0 + (d1 - d0) * (lnF - lo) / (hi - lo);
}

void SpectralProcessor::initBandState()
{
    const auto n = std::min ((size_t) std::max (numBins, 0), bins.size());
    if (n < 1)
        return;

    // Targets include the threshold; rebuildHopTables subtracts it again, so the hop tables hold
    // the curve alone.
    bins[0].targetDb = thresholdDb;
    for (size_t k = 1; k < n; ++k)
        bins[k].targetDb = referenceCurveDb (bins[k].freqHz) + thresholdDb;
    hopTablesValid = false;
}

void SpectralProcessor::updateBinRatios()
{
    const auto n = std::min ((size_t) std::max (numBins, 0), bins.size());
    if (n < 1)
        return;

    bins[0].boostRatio = 1.61f;
    bins[0].cutRatio = 4.51f;
    for (size_t k = 1; k < n; ++k)
    {
        // x grows with log frequency and hiRolloff. The boost factor 1 - 1 / ratio works out to (1
        // - x) * 0.378882, so it falls linearly with x. With hiRolloff 0, x = 0 and the ratio is 1
        // / 0.621118, about 1.61, the same as bin 0.
        const float x = hiRolloff * bins[k].logFreq / 10.001068f;
        bins[k].boostRatio = 1.0f / ((1.0f - x) * 0.621118f + x);
        bins[k].cutRatio = 4.51f;
    }
    hopTablesValid = false;
}

void SpectralProcessor::updateTimeConstants()
{
    // The coefficients only change with their inputs: the chain asks for them
    // before every block and the analysis at every hop, but the exponentials
    // run only when an input has moved.
    auto& last = timeConstantInputs;
    // The cached inputs are compared exactly, so any change, including warmUp rising each hop
    // during warm-up, recomputes everything below.
    if (last.sampleRate == sampleRate && last.hopSize == hopSize && last.warmUp == warmUp
        && last.smoothMs == smoothMs && last.returnMs == returnMs)
        return;
    last = { sampleRate, hopSize, warmUp, smoothMs, returnMs };

    // Hops per second, for example 48000 / 64 = 750.
    const float hopRate = (float) (sampleRate / (double) std::max (hopSize, 1));

    // The time constants scale with warmUp. At 0 both coefficients are 0 and the envelopes jump
    // straight to each hop's magnitude. At 1 they take 107.1 ms (attack) and 216.8 ms (release).
    // Example at 750 hops/s: exp(-1 / (0.1071 * 750)) is about 0.9876.
    const float attackMs = 107.1f * warmUp;
    envAttackCoef = attackMs != 0.0f ? std::exp (-1.0f / (attackMs * 0.001f * hopRate)) : 0.0f;
    envAttackGain = 1.0f - envAttackCoef;

    const float releaseMs = 216.8f * warmUp;
    envReleaseCoef = releaseMs != 0.0f ? std::exp (-1.0f / (releaseMs * 0.001f * hopRate)) : 0.0f;
    envReleaseGain = 1.0f - envReleaseCoef;

    auto hopCoef = [hopRate] (float ms)
    {
        // A per-hop one-pole coefficient with the time floored at 0.5 ms. The result is clamped to
        // [0, 1]; a non-positive or NaN result becomes 0.
        const float c = 1.0f - std::exp (-1.0f / (hopRate * std::max (0.001f * ms, 0.0005f)));
        return c > 0.0f ? std::min (c, 1.0f) : 0.0f;
    };
    smoothCoef = hopCoef (smoothMs);
    returnCoef = hopCoef (returnMs);

    const float fs = (float) std::max (sampleRate, 1.0);
    // Per-sample coefficients, so they use the rate, not the hop rate. Indices 0 and 1 are the
    // fast and slow envelopes of advanceAnalysis; 2 is used while the duck falls and 3 while it
    // recovers.
    const float seconds[4] = { 0.001f, 0.035f, 0.0015f, 0.045f };
    for (int i = 0; i < 4; ++i)
        transientCoefs[(size_t) i] = 1.0f - std::exp (-1.0f / (fs * seconds[i]));
}

void SpectralProcessor::designMaxFreqFilter()
{
    // With the split off, or no valid rate, the filters keep their old coefficients; resynthesise
    // runs them only while the split is on.
    if (! maxFreqSplitOn || ! (sampleRate > 0.0))
        return;

    const float fs = (float) sampleRate;
    // The same limit as the bins' top in setupBands, so the crossover and the highest bin meet.
    const float f = std::min (maxFreqHz, highestBandFraction * fs);
    // Prewarped frequency for the bilinear transform; each pair of second-order sections below is
    // normalised by its a0 (c).
    const float t = std::tan (juce::MathConstants<float>::pi * f / fs);
    const float k = 1.4142271f;

    SpectralBiquad lp, hp;
    {
        // The low-pass is written in 1 / t so that it has the same form as the high-pass below.
        const float n = 1.0f / t;
        const float c = 1.0f / (k * n + 1.0f + n * n);
        lp.b0 = c;
        lp.b1 = 2.0f * c;
        lp.b2 = c;
        lp.a1 = 2.0f * c * (1.0f - n * n);
        lp.a2 = c * (1.0f - k * n + n * n);
    }
    {
        const float c = 1.0f / (k * t + 1.0f + t * t);
        hp.b0 = c;
        hp.b1 = -2.0f * c;
        hp.b2 = c;
        hp.a1 = 2.0f * c * (t * t - 1.0f);
        hp.a2 = c * (1.0f - k * t + t * t);
    }

    // Four identical sections per band: resynthesise cascades 0 then 2 for the left channel and 1
    // then 3 for the right.
    for (auto& filter : maxFreqLowPass)
    {
        filter.b0 = lp.b0; filter.b1 = lp.b1; filter.b2 = lp.b2; filter.a1 = lp.a1; filter.a2 = lp.a2;
    }
    for (auto& filter : maxFreqHighPass)
    {
        filter.b0 = hp.b0; filter.b1 = hp.b1; filter.b2 = hp.b2; filter.a1 = hp.a1; filter.a2 = hp.a2;
    }
}

// Clears the signal state but no settings, and leaves hop tables and coefficients cached.
void SpectralProcessor::reset()
{
    std::fill (phasorRe.begin(), phasorRe.end(), 1.0f);
    std::fill (phasorIm.begin(), phasorIm.end(), 0.0f);
    for (auto* v : { &demodLRe, &demodLIm, &demodRRe, &demodRIm })
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (envL.begin(), envL.end(), initialEnvelope);
    std::fill (envR.begin(), envR.end(), initialEnvelope);
    std::fill (displayGainDb.begin(), displayGainDb.end(), 0.0f);
    std::fill (displayLevelDb.begin(), displayLevelDb.end(), -100.0f);
    std::fill (gainL.begin(), gainL.end(), 1.0f);
    std::fill (gainR.begin(), gainR.end(), 1.0f);
    std::fill (targetGain.begin(), targetGain.end(), 1.0f);

    residualGainL = residualGainR = 1.0f;
    residualTargetL = residualTargetR = 1.0f;
    unityGains = true;
    meanOffsetDb = -30.0f;

    // The first hop falls on the hopSize-th sample after a reset.
    hopCountdown = hopSize;
    // Restarts the warm-up, so the first hops follow levels instantly (see updateTimeConstants).
    warmUp = 0.0f;
    renormCountdown = 64;
    decisionCounter = 0;
    // A negative value forces a decision on the first hop.
    lastMix = -1.0f;

    transientFastEnv = transientSlowEnv = 0.0f;
    transientDuck = 1.0f;

    // The rings exist only after prepareHighQuality.
    if (hqReady)
    {
        for (auto* ring : { &hqInputRingL, &hqInputRingR, &hqOutputRingL, &hqOutputRingR })
            std::fill (ring->begin(), ring->end(), 0.0f);
        hqInputWritePos[0] = hqInputWritePos[1] = 0;
        hqOutputReadPos[0] = hqOutputReadPos[1] = 0;
        hqFramesDone = 0;
    }

    for (auto& filter : maxFreqLowPass)
        filter.reset();
    for (auto& filter : maxFreqHighPass)
        filter.reset();
}

//==============================================================================
// Setters

void SpectralProcessor::setMaxFreq (float hz)
{
    // NaN becomes 20 kHz, and other values are clamped to 500 Hz to 20 kHz. At 19.5 kHz or above
    // the split turns off and the frequency snaps to 20 kHz.
    float f = std::isnan (hz) ? 20000.0f : juce::jlimit (500.0f, 20000.0f, hz);
    const bool split = f < 19500.0f;
    if (! split)
        f = 20000.0f;

    // Changes under 1 Hz with the same split state are ignored, which avoids rebuilding and
    // resetting on tiny moves.
    if (std::abs (f - maxFreqHz) < 1.0f && split == maxFreqSplitOn)
        return;

    maxFreqHz = f;
    maxFreqSplitOn = split;
    setupBands();
    designMaxFreqFilter();
    initBandState();
    updateBinRatios();
    // The bins, crossover and reference targets have all moved, so the demodulators, envelopes and
    // filter states start again.
    reset();
}

void SpectralProcessor::setThreshold (float db)
{
    // Only the targets follow; analyseHop notices the new threshold itself and rebuilds its hop
    // tables.
    if (std::abs (db - thresholdDb) > 0.001f)
    {
        thresholdDb = db;
        initBandState();
    }
}

void SpectralProcessor::setHiRolloff (float a)
{
    // Clamped to [0, 1]; NaN becomes 0.
    a = a > 0.0f ? std::min (a, 1.0f) : 0.0f;
    if (std::abs (a - hiRolloff) <= 0.000001f)
        return;

    hiRolloff = a;
    if (numBins >= 1)
        updateBinRatios();
}

//==============================================================================
// Gain law

float SpectralProcessor::kneeWidthDb (float threshold) noexcept
{
    // Linear in the threshold: -30 dB gives 0.3 dB, and -6 dB gives 24 * 3.2 / 24 + 0.3 = 3.5 dB.
    return (threshold + 30.0f) * 3.2f / 24.0f + 0.3f;
}

float SpectralProcessor::gainLawDb (float excessDb, float cutRatio, float boostRatio, float kneeDb,
                                    float rangeDb, float amount01, bool onlyCut) noexcept
{
    // A positive excess uses the cut ratio and gives a negative change; a negative excess uses the
    // boost ratio and gives a positive one, which onlyCut then removes.
    const float ratio = excessDb > 0.0f ? cutRatio : boostRatio;
    float g = (1.0f - 1.0f / ratio) * -excessDb;

    if (onlyCut)
        g = std::min (g, 0.0f);

    const float magnitude = std::abs (excessDb);
    if (magnitude < kneeDb)
    {
        const float x = magnitude / kneeDb;
        g *= x * x;
    }

    g = juce::jlimit (-rangeDb, rangeDb, g);
    // Example: excess 6 dB, cut ratio 4.51 gives 0.778 * -6 = -4.67 dB. Outside a 3.5 dB knee that
    // stands, and with a 12 dB range it is unchanged. Amount 0.5 then gives -4.67 * 0.25, about
    // -1.17 dB.
    return g * amount01 * amount01;
}

int SpectralProcessor::boostSmoothingRadius (float q) noexcept
{
    // Q of 1 or more gives radius 0 (no smoothing). Q 0.5 gives 10, and Q 0.7 gives 4.29, rounded
    // to 4.
    const float r = (1.0f / std::max (q, 0.5f) - 1.0f) * 10.0f;   // q NaN: max gives NaN
    if (! (r > 0.0f))
        return 0;
    return std::min ((int) std::round (r), 10);
}

float SpectralProcessor::cutSmoothingWidth (float q) noexcept
{
    // Q of 1.79 or more gives 0 (no cut smoothing), Q 1 gives 0.79 / 1.69, about 0.47, and Q 0.1
    // or less gives 1.
    const float w = (1.79f - q) / 1.69f;
    return w > 0.0f ? std::min (w, 1.0f) : 0.0f;
}

//==============================================================================
// Smoothers

void SpectralProcessor::buildPrefixSums (const std::vector<float>& in)
{
    // After this, P[j] holds in[0] + ... + in[j - 1] and Q[j] the sum of i * in[i] for i < j, in
    // double precision. Any window sum then costs a few subtractions, whatever its radius.
    const auto n = (size_t) numBins;
    if (prefixSum.size() < n + 1)
    {
        prefixSum.resize (n + 1);
        prefixIndexSum.resize (n + 1);
    }

    // The running sums stay in registers (the stores cannot alias them).
    double* P = prefixSum.data();
    double* Q = prefixIndexSum.data();
    const float* x = in.data();
    double p = 0.0, q = 0.0;
    P[0] = Q[0] = 0.0;
    for (size_t j = 0; j < n; ++j)
    {
        p += (double) x[j];
        q += (double) j * (double) x[j];
        P[j + 1] = p;
        Q[j + 1] = q;
    }
}

namespace
{
    // Sum of in[j] * (r + 1 - |j - i|) over j = lo .. hi (lo <= i <= hi), from
    // the prefix sums P (of in) and Q (of j in[j]).
    inline double triangularWindowSum (const double* P, const double* Q, const float* in, int i, int r, int lo, int hi) noexcept
    {
        // Taps left of i (j <= i) weigh (r + 1 - i) + j, and taps right of it (j >= i) weigh (r +
        // 1 + i) - j. in[i] appears in both halves, so one copy, (r + 1) in[i], is taken off.
        const double A = P[i + 1] - P[lo];
        const double B = Q[i + 1] - Q[lo];
        const double C = P[hi + 1] - P[i];
        const double D = Q[hi + 1] - Q[i];
        return (double) (r + 1 - i) * A + B + (double) (r + 1 + i) * C - D - (double) (r + 1) * (double) in[i];
    }
}

double SpectralProcessor::windowSum (const std::vector<float>& in, int i, int r, int lo, int hi) const noexcept
{
    // Reads the member prefix sums, so buildPrefixSums must have run on the same input.
    return triangularWindowSum (prefixSum.data(), prefixIndexSum.data(), in.data(), i, r, lo, hi);
}

void SpectralProcessor::smoothTriangular (const std::vector<float>& in, std::vector<float>& out, int radius)
{
    const int n = numBins;
    // Copying first means every early return leaves out equal to in.
    if (&out != &in)
        out = in;
    if (radius < 1 || n < 3 || (int) in.size() < n)
        return;

    buildPrefixSums (in);

    // The window repeats the end values beyond both ends: the taps that fall
    // outside add in[0] (or in[n - 1]) with the sum of their weights. Every
    // output reads only the prefix sums, the two end values and in[i], so out
    // may be in.
    const int R = radius;
    const double first = in[0];
    const double last = in[(size_t) n - 1];
    // The weights of a full window of radius R add to (R + 1)^2; R = 2 gives 1 + 2 + 3 + 2 + 1 =
    // 9.
    const double norm = 1.0 / ((double) (R + 1) * (double) (R + 1));
    // The sum of the weights of the x taps past an end: at i = 0 with R = 2 the taps at -1 and -2
    // weigh 2 and 1, and triangle (2) = 3 adds first * 3.
    auto triangle = [] (int x) { return x > 0 ? 0.5 * (double) x * (double) (x + 1) : 0.0; };
    const double* P = prefixSum.data();
    const double* Q = prefixIndexSum.data();
    const float* x = in.data();
    float* y = out.data();

    auto edge = [&] (int i)
    {
        double v = triangularWindowSum (P, Q, x, i, R, std::max (i - R, 0), std::min (i + R, n - 1));
        v += first * triangle (R - i);
        v += last * triangle (R - (n - 1 - i));
        y[i] = (float) (v * norm);
    };

    // Away from the ends the window lies inside and the end terms add
    // nothing (they are still added, so that every output is the same
    // arithmetic); this stretch reads the prefix sums in order and runs as
    // vector code.
    const int interiorEnd = std::max (R, n - R);
    for (int i = 0; i < std::min (R, n); ++i)
        edge (i);
    for (int i = R; i < interiorEnd; ++i)
    {
        const double A = P[i + 1] - P[i - R];
        const double B = Q[i + 1] - Q[i - R];
        const double C = P[i + R + 1] - P[i];
        const double D = Q[i + R + 1] - Q[i];
        double v = (double) (R + 1 - i) * A + B + (double) (R + 1 + i) * C - D - (double) (R + 1) * (double) x[i];
        v += first * 0.0;
        v += last * 0.0;
        y[i] = (float) (v * norm);
    }
    for (int i = interiorEnd; i < n; ++i)
        edge (i);
}

void SpectralProcessor::smoothTriangularWidening (const std::vector<float>& in, std::vector<float>& out, float width)
{
    const int n = numBins;
    if (&out != &in)
        out = in;
    if (! (width > 0.0f) || n < 3 || (int) in.size() < n)
        return;

    // Radii are capped at half the bins less one, and at 256.
    const int maxR = std::min (n / 2 - 1, 256);
    if (maxR <= 0)
        return;

    // The radii follow the width (a setting) and the bin count only.
    if (width != cutSmoothingRadiiWidth || (int) cutSmoothingRadii.size() < n)
    {
        if ((int) cutSmoothingRadii.size() < n)
            cutSmoothingRadii.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            cutSmoothingRadii[(size_t) i] = juce::jlimit (0, maxR, (int) std::round ((0.6f * (float) i + 2.0f) * width));
        cutSmoothingRadiiWidth = width;
    }

    buildPrefixSums (in);
    const double* P = prefixSum.data();
    const double* Q = prefixIndexSum.data();
    const float* x = in.data();
    float* y = out.data();
    const int* radii = cutSmoothingRadii.data();

    // Every output reads only the prefix sums and in[i], so in place is safe.
    for (int i = 0; i < n; ++i)
    {
        const int r = radii[i];
        if (r < 1)
        {
            y[i] = x[i];
            continue;
        }

        // Cut at the ends without renormalising.
        const double v = triangularWindowSum (P, Q, x, i, r, std::max (i - r, 0), std::min (i + r, n - 1));
        y[i] = (float) (v / ((double) (r + 1) * (double) (r + 1)));
    }
}

//==============================================================================
// Per-hop analysis

void SpectralProcessor::rebuildHopTables()
{
    // Taking the shortest of all the tables keeps every index below in range.
    const int n = std::min ({ numBins, (int) bins.size(), (int) hopReferenceDb.size(), (int) hopMeanWeight.size(),
                              (int) hopDecisionWeight.size(), (int) hopCutFactor.size(), (int) hopBoostFactor.size(),
                              (int) hopTopFade.size() });
    // With the split on, decisions fade out between this frequency and the maximum frequency, and
    // the mean offset uses only bins below it.
    const float lo = 0.35f * maxFreqHz;

    for (int i = 0; i < n; ++i)
    {
        const auto& bin = bins[(size_t) i];
        const auto k = (size_t) i;
        hopReferenceDb[k] = bin.targetDb - thresholdDb;
        hopMeanWeight[k] = i >= 1 && bin.active && ! (maxFreqSplitOn && bin.freqHz > lo) ? 1.0f : 0.0f;

        float w = i >= 1 && bin.tracked ? 1.0f : 0.0f;
        if (w > 0.0f && maxFreqSplitOn)
        {
            if (bin.freqHz >= maxFreqHz)
                w = 0.0f;
            else if (bin.freqHz > lo)
                w = std::max (1.0f - (bin.freqHz - lo) / (maxFreqHz - lo), 0.0f);
        }
        hopDecisionWeight[k] = w;

        hopCutFactor[k] = 1.0f - 1.0f / bin.cutRatio;
        hopBoostFactor[k] = 1.0f - 1.0f / bin.boostRatio;
        // 1 up to 16 kHz, falling linearly to 0 at 20 kHz; 18 kHz gives 0.5.
        hopTopFade[k] = bin.freqHz > 16000.0f ? 1.0f - std::min (1.0f, (bin.freqHz - 16000.0f) / 4000.0f) : 1.0f;
    }

    // The padding takes no part.
    for (auto* v : { &hopReferenceDb, &hopMeanWeight, &hopDecisionWeight, &hopCutFactor, &hopBoostFactor, &hopTopFade })
        std::fill (v->begin() + std::min ((size_t) std::max (n, 0), v->size()), v->end(), 0.0f);

    // analyseHop compares these with the current settings and rebuilds when any of them differs.
    hopTablesThresholdDb = thresholdDb;
    hopTablesMaxFreqHz = maxFreqHz;
    hopTablesSplit = maxFreqSplitOn;
    hopTablesValid = true;
}

// runHop passes the transient protection factor as mix, so a transient at a decision blends the
// new targets toward 1.
void SpectralProcessor::analyseHop (float mix)
{
    const int n = numBins;
    const float hopRate = (float) (sampleRate / (double) std::max (hopSize, 1));

    // 1. Warm-up and coefficients.
    if (warmUp < 1.0f)
        warmUp = std::min (warmUp + 1.0f / (0.15f * hopRate), 1.0f);
    updateTimeConstants();

    // 2. Display clear.
    if (displayEnabled)
    {
        std::fill (displayGainDb.begin(), displayGainDb.end(), 0.0f);
        std::fill (displayLevelDb.begin(), displayLevelDb.end(), 0.0f);
    }

    // 3. Levels: envelopes and the mean of the two channels' dB levels.
    spectralkernels::followLevels ({ demodLRe.data(), demodLIm.data(), demodRRe.data(), demodRIm.data(),
                                     activeMask.data(), envL.data(), envR.data(), levelDb.data(), binLaneCount() },
                                   { levelScale, envAttackCoef, envAttackGain, envReleaseCoef, envReleaseGain });
    if (displayEnabled)
        for (int i = 1; i < n; ++i)
            if (bins[(size_t) i].active)
                displayLevelDb[(size_t) i] = levelDb[(size_t) i];

    // Rebuilds when a setter has invalidated the tables or when the threshold or maximum frequency
    // differs from what they were built with.
    if (! hopTablesValid || hopTablesThresholdDb != thresholdDb || hopTablesMaxFreqHz != maxFreqHz
        || hopTablesSplit != maxFreqSplitOn)
        rebuildHopTables();

    // The loops below run over the bins without branches. A bin that does not
    // take part adds -0, which leaves every sum exactly as it was.
    const float* level = levelDb.data();

    // 4. Mean offset from the reference curve (bin 0 and the padding have
    // weight 0).
    {
        float sum = 0.0f;
        int count = 0;
        // Sums level minus reference over the weighted bins whose level is above -90 dB. The mean
        // excess then moves the offset by one tenth per hop: from -30 dB, a mean of -20 dB gives
        // -29 dB.
        spectralkernels::gatedSum (level, hopReferenceDb.data(), hopMeanWeight.data(), -90.0f,
                                   std::min (binLaneCount(), (int) hopMeanWeight.size()), sum, count);
        if (count > 0)
            meanOffsetDb = 0.9f * meanOffsetDb + 0.100000024f * (sum / (float) count);
    }

    // 5. Decision cadence.
    bool decide = false;
    // A decision runs on the first hop after a reset, whenever mix moves by more than 0.001, and
    // otherwise once every decisionInterval hops.
    if (lastMix < 0.0f || std::abs (mix - lastMix) > 0.001f)
        decide = true;
    else if (++decisionCounter >= decisionInterval)
        decide = true;

    // 6. Decision.
    if (decide)
    {
        decisionCounter = 0;
        lastMix = mix;

        std::fill (gainChangeDb.begin(), gainChangeDb.end(), 0.0f);

        // With no mix, every target returns to 1, and the smoothing below brings the gains back to
        // unity over the next hops.
        if (mix <= 0.0f)
        {
            std::fill (targetGain.begin(), targetGain.end(), 1.0f);
            residualTargetL = residualTargetR = 1.0f;
        }
        else
        {
            // The gain law of every bin (gainLawDb, with the fade above 16 kHz
            // and the maximum-frequency weight), as vector code.
            const float lawRange = range;
            // The offset passed is the running mean, so the excess is measured against the
            // reference curve moved to the signal's average level: only the spectral shape away
            // from the curve changes the gains.
            spectralkernels::gainLaw ({ levelDb.data(), hopReferenceDb.data(), hopDecisionWeight.data(),
                                        hopCutFactor.data(), hopBoostFactor.data(), hopTopFade.data(),
                                        gainChangeDb.data(), std::min (binLaneCount(), (int) hopTopFade.size()) },
                                      { meanOffsetDb, kneeWidthDb (thresholdDb), range, amount, cutOnly });
            const float* change = gainChangeDb.data();

            float* boost = boostPartDb.data();
            float* cut = cutPartDb.data();
            // Boosts and cuts are smoothed separately, each with its own window, and added again
            // below. Bin 0 contributes zero to both.
            boost[0] = cut[0] = 0.0f;
            for (int i = 1; i < n; ++i)
            {
                const float g = change[i];
                boost[i] = g >= 0.0f ? g : 0.0f;
                cut[i] = g >= 0.0f ? 0.0f : g;
            }

            smoothTriangular (boostPartDb, boostSmoothedDb, boostSmoothingRadius (boostQ));
            smoothTriangularWidening (cutPartDb, cutSmoothedDb, cutSmoothingWidth (cutQ));

            // The exponents first (vector code), then the exponentials, then
            // the targets and their sum in bin order.
            const float amountSquared = amount * amount;
            const float* boosted = boostSmoothedDb.data();
            const float* cutBack = cutSmoothedDb.data();
            const float* active = activeMask.data();
            float* exponent = hopScratch.data();
            float* target = targetGain.data();
            for (int i = 1; i < n; ++i)
            {
                const float v = boosted[i] + cutBack[i];
                const float limited = v < -lawRange ? -lawRange : (lawRange < v ? lawRange : v);
                // The sum of the smoothed parts is limited to the range again and scaled by amount
                // squared before the exponential.
                exponent[i] = limited * amountSquared * 0.115129255f;
            }
            // The mask is 0 for bin 0 and the padding, so those targets come out as 1.
            spectralkernels::exponential (exponent, active, target, binLaneCount());   // bin 0 and the padding inactive

            float sum = 0.0f;
            int count = 0;
            target[0] = 1.0f;
            for (int i = 1; i < n; ++i)
            {
                // Blends each target toward 1 by mix: a target of 1.5 at mix 0.5 becomes 1.25.
                const float t = 1.0f + (target[i] - 1.0f) * mix;
                target[i] = active[i] != 0.0f ? t : 1.0f;
            }
            // The residual, what the bins do not capture, takes the mean target of the active
            // bins. The sum runs in bin order after all the targets are final, so it comes out the
            // same on every hop.
            for (int i = 1; i < n; ++i)
            {
                const bool on = active[i] != 0.0f;
                sum += on ? target[i] : -0.0f;
                count += on ? 1 : 0;
            }
            residualTargetL = residualTargetR = count > 0 ? sum / (float) count : 1.0f;
        }
    }

    // 7. Gain smoothing, every hop (inactive bins held at 1).
    spectralkernels::smoothGains (gainL.data(), gainR.data(), targetGain.data(), activeMask.data(),
                                  binLaneCount(), smoothCoef, returnCoef);
    if (displayEnabled)
        spectralkernels::meanGainDb (gainL.data(), gainR.data(), activeMask.data(), displayGainDb.data(), binLaneCount());

    // 8. Residual gains.
    residualGainL = approach (residualGainL, residualTargetL, smoothCoef, returnCoef);
    residualGainR = approach (residualGainR, residualTargetR, smoothCoef, returnCoef);

    // Equality is exact, so resynthesise skips its weighted path only once every gain has settled
    // on 1 exactly.
    bool unity = residualGainL == 1.0f && residualGainR == 1.0f;
    for (int i = 1; unity && i < n; ++i)
        unity = gainL[(size_t) i] == 1.0f && gainR[(size_t) i] == 1.0f;
    unityGains = unity;
}

//==============================================================================
// Per-sample analysis

bool SpectralProcessor::advanceAnalysis (float xL, float xR, float& protection) noexcept
{
    protection = 1.0f;

    // With protection off, the detectors are cleared so that turning it on starts from rest.
    if (transientProtect <= 0.0001f)
    {
        transientDuck = 1.0f;
        transientFastEnv = transientSlowEnv = 0.0f;
    }
    else
    {
        const float m = (std::abs (xL) + std::abs (xR)) * 0.5f;
        transientFastEnv += (m - transientFastEnv) * transientCoefs[0];
        transientSlowEnv += (m - transientSlowEnv) * transientCoefs[1];

        // The fast envelope's rise over the slow one in dB. The rise is mapped from the 3 to 12 dB
        // range onto 0 to 1 and shaped by a smoothstep. Example: 7.5 dB gives t = 0.5 and u = 0.5,
        // so the target duck is 1 - protect * 0.5.
        const float d = 20.0f * std::log10 ((transientFastEnv + 1.0e-8f) / (transientSlowEnv + 1.0e-8f));
        float t = (d - 3.0f) / 9.0f;
        t = t > 0.0f ? std::min (t, 1.0f) : 0.0f;
        const float u = t * t * (3.0f - 2.0f * t);

        const float target = 1.0f - transientProtect * u;
        const float c = target < transientDuck ? transientCoefs[2] : transientCoefs[3];
        transientDuck += (target - transientDuck) * c;
        protection = transientDuck;
    }

    // Returns true on every hopSize-th call and reloads. After a reset the countdown is 64, so
    // calls 1 to 63 return false and call 64 returns true.
    const int h = hopCountdown;
    hopCountdown = h - 1;
    if (h > 1)
        return false;

    hopCountdown = hopSize;
    return true;
}

void SpectralProcessor::runHop (float protection)
{
    analyseHop (protection);

    // The phasors are checked every 64 hops, not every sample.
    const int r = renormCountdown;
    renormCountdown = r - 1;
    if (r <= 1)
    {
        renormCountdown = 64;
        renormalisePhasors();
    }
}

void SpectralProcessor::renormalisePhasors()
{
    for (int k = 1; k < numBins; ++k)
    {
        const auto i = (size_t) k;
        // Repeated rotation in float arithmetic lets each phasor's magnitude drift; bin 0 never
        // rotates and is skipped.
        const float p = phasorRe[i] * phasorRe[i] + phasorIm[i] * phasorIm[i];
        if (p < 1.0e-12f || std::isnan (p))
        {
            phasorRe[i] = 1.0f;
            phasorIm[i] = 0.0f;
        }
        else if (std::abs (p - 1.0f) > 0.02f)
        {
            const float g = 1.0f / std::sqrt (p);
            phasorRe[i] *= g;
            phasorIm[i] *= g;
            demodLRe[i] *= g;
            demodLIm[i] *= g;
            demodRRe[i] *= g;
            demodRIm[i] *= g;
        }
    }

    // Runs after every renormalisation, so non-finite state is found within 64 hops.
    recoverFromNonFiniteState();
}

// A NaN or infinity in the input would otherwise stay in the demodulators, the
// crossover and the followers for good and silence the section's output with
// NaNs; the analysis restarts instead.
void SpectralProcessor::recoverFromNonFiniteState() noexcept
{
    // A single NaN or infinity anywhere in this state makes the sum non-finite, and so does a sum
    // that overflows; either one triggers the reset.
    float probe = meanOffsetDb + residualGainL + residualGainR + transientFastEnv + transientSlowEnv + transientDuck;
    for (const auto& f : maxFreqLowPass)
        probe += f.s1 + f.s2;
    for (const auto& f : maxFreqHighPass)
        probe += f.s1 + f.s2;
    for (size_t k = 0; k < demodLRe.size(); ++k)
        probe += (demodLRe[k] + demodLIm[k]) + (demodRRe[k] + demodRIm[k]) + gainL[k];

    if (! std::isfinite (probe))
        reset();
}

//==============================================================================
// Block processing

void SpectralProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    // Needs two channels, at least one sample and a prepared processor; otherwise the buffer is
    // left untouched.
    if (buffer.getNumChannels() < 2 || n < 1 || ! isPrepared())
        return;

    if (hqActive)
    {
        processHighQuality (buffer);
        return;
    }

    processLowLatency (buffer.getWritePointer (0), buffer.getWritePointer (1), n);

    // The high-quality engine's rings keep count of the stream while it
    // rests, so that whenever it takes over (at the end of a host block) its
    // frames fall on the same samples of the stream.
    if (hqReady)
        for (int c = 0; c < 2; ++c)
        {
            // The mask wraps the positions, so hqFrameSize must be a power of two. The positions
            // keep advancing together with the low-latency path, as if that engine were streaming.
            hqInputWritePos[c] = (hqInputWritePos[c] + (size_t) n) & (size_t) (hqFrameSize - 1);
            hqOutputReadPos[c] = (hqOutputReadPos[c] + (size_t) n) & (size_t) (hqFrameSize - 1);
        }
}

// The demodulators run up to the last group of lanes that holds a bin: a
// group of padding alone (8 lanes past 513 bins in the 8-lane build) would
// only add zeros, its phasors and demodulators never move (rotation 1 + 0j,
// coefficient 0).
spectralkernels::BinLanes SpectralProcessor::binLanes() noexcept
{
    const int width = spectralkernels::laneWidthInUse();
    // The kernels need a count that is a multiple of the width in use; binLaneCount bounds it by
    // the allocated lanes.
    const int used = (std::max ((int) bins.size(), 1) + width - 1) / width * width;
    return { phasorRe.data(), phasorIm.data(),
             demodLRe.data(), demodLIm.data(), demodRRe.data(), demodRIm.data(),
             demodCoefs.data(), rotCos.data(), rotSin.data(),
             resynthesisWeightL.data(), resynthesisWeightR.data(), std::min (used, binLaneCount()) };
}

void SpectralProcessor::updateResynthesisWeights() noexcept
{
    const int count = binLaneCount();
    const float gl = residualGainL, gr = residualGainR;
    const float* inL = gainL.data();
    const float* inR = gainR.data();
    float* outL = resynthesisWeightL.data();
    float* outR = resynthesisWeightR.data();
    for (int k = 0; k < count; ++k)
    {
        // Weight 2 (gain - residual gain) per channel. Padding gains are 1, but their demodulators
        // are 0, so they add nothing.
        outL[k] = (inL[k] - gl) * 2.0f;
        outR[k] = (inR[k] - gr) * 2.0f;
    }
}

// The samples between two hops go through the bins in one run: the hop (and
// with it every gain) falls on the first sample of a run, before that sample's
// demodulation, exactly as in a sample-by-sample pass.
void SpectralProcessor::processLowLatency (float* left, float* right, int numSamples) noexcept
{
    int pending = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        float protection;
        // The hop is tested before the run up to i is written, so sample i is still input when
        // advanceAnalysis reads it. The run [pending, i) is rebuilt with the old gains, and the
        // new gains start at i.
        if (advanceAnalysis (left[i], right[i], protection))
        {
            resynthesise (left, right, pending, i);
            runHop (protection);
            pending = i;
        }
    }
    // The tail after the last hop uses the current gains; an empty tail does nothing.
    resynthesise (left, right, pending, numSamples);
}

void SpectralProcessor::resynthesise (float* left, float* right, int start, int end) noexcept
{
    // Every gain at exactly 1 and no crossover: the output is the input (the
    // residual plus the sum of the bins), so it is left as it is, exactly.
    if (unityGains && ! maxFreqSplitOn)
    {
        spectralkernels::advance (binLanes(), left + start, right + start, end - start);
        return;
    }

    // The output is the residual (the input less the bins' band components)
    // at the residual gain plus each band component at its bin's gain, taken
    // as the input at the residual gain plus each band component at its
    // gain's difference from the residual gain.
    constexpr int run = spectralkernels::maxRunLength;
    float lowL[run], lowR[run], highL[run], highR[run];
    float wetL[run], wetR[run];
    // Computed once per call: the gains change only at hops, and a call never spans a hop, which
    // keeps the weights constant within each run.
    updateResynthesisWeights();
    const auto lanes = binLanes();

    for (int pos = start; pos < end; pos += run)
    {
        // Runs longer than the kernel's limit are cut into chunks of maxRunLength.
        const int m = std::min (run, end - pos);
        float* l = left + pos;
        float* r = right + pos;

        for (int t = 0; t < m; ++t)
        {
            // Only the low band reaches the bins; the high band passes at unity.
            if (maxFreqSplitOn)
            {
                lowL[t] = maxFreqLowPass[2].process (maxFreqLowPass[0].process (l[t]));
                lowR[t] = maxFreqLowPass[3].process (maxFreqLowPass[1].process (r[t]));
                highL[t] = maxFreqHighPass[2].process (maxFreqHighPass[0].process (l[t]));
                highR[t] = maxFreqHighPass[3].process (maxFreqHighPass[1].process (r[t]));
            }
            else
            {
                lowL[t] = l[t];
                lowR[t] = r[t];
                highL[t] = highR[t] = 0.0f;
            }
        }

        spectralkernels::advanceAndResynthesise (lanes, lowL, lowR, m, wetL, wetR);

        for (int t = 0; t < m; ++t)
        {
            // With every bin gain equal to the residual gain, wet is 0 and the output is the high
            // band plus the residual gain times the low band.
            l[t] = highL[t] + (residualGainL * lowL[t] + wetL[t]);
            r[t] = highR[t] + (residualGainR * lowR[t] + wetR[t]);
        }
    }
}

//==============================================================================
// High-quality engine

void SpectralProcessor::prepareHighQuality()
{
    if (hqFft == nullptr)
        hqFft = std::make_unique<RealFft> (10);

    hqWindow.resize ((size_t) hqFrameSize);
    float windowSum = 0.0f;
    for (int i = 0; i < hqFrameSize; ++i)
    {
        // A Hann window, scaled below so that its values average 1. The synthesis window folds in
        // the 1 / size that the unscaled inverse leaves out.
        const float w = 0.5f - 0.5f * std::cos (twoPi * (float) i / (float) (hqFrameSize - 1));
        hqWindow[(size_t) i] = w;
        windowSum += w;
    }
    const float windowScale = windowSum > 0.0f ? (float) hqFrameSize / windowSum : 1.0f;
    for (auto& w : hqWindow)
        w *= windowScale;
    hqSynthesisWindow.resize ((size_t) hqFrameSize);
    for (int i = 0; i < hqFrameSize; ++i)
        hqSynthesisWindow[(size_t) i] = hqWindow[(size_t) i] * (1.0f / (float) hqFrameSize);

    for (auto* ring : { &hqInputRingL, &hqInputRingR, &hqOutputRingL, &hqOutputRingR })
        ring->assign ((size_t) hqFrameSize, 0.0f);

    hqFftBinHz.resize ((size_t) hqSpectrumBins);
    const float binWidth = (float) (sampleRate / (double) hqFrameSize);
    for (int k = 0; k < hqSpectrumBins; ++k)
        hqFftBinHz[(size_t) k] = (float) k * binWidth;

    hqLowerBin.assign ((size_t) hqSpectrumBins, 1);
    hqUpperBin.assign ((size_t) hqSpectrumBins, 1);
    hqBinFrac.assign ((size_t) hqSpectrumBins, 0.0f);
    hqFftGainL.assign ((size_t) hqSpectrumBins, 1.0f);
    hqFftGainR.assign ((size_t) hqSpectrumBins, 1.0f);
    hqMappedBinCount = -1;

    double squares = 0.0;
    for (auto w : hqWindow)
        squares += (double) w * (double) w;
    // Windowed frames overlapping at this hop add up, on average, to the sum of squares over the
    // hop; dividing by it gives unity gain. 0.0625 is the fallback for a degenerate window.
    const double q = squares / (double) hqHop;
    hqOlaScale = q > 1.0e-9 ? (float) (1.0 / q) : 0.0625f;

    hqInputWritePos[0] = hqInputWritePos[1] = 0;
    hqOutputReadPos[0] = hqOutputReadPos[1] = 0;
    hqFramesDone = 0;
    // Set before the mapping is built; isPrepared needs it, and setupBands uses it to rebuild the
    // mapping on every later layout.
    hqReady = true;

    rebuildHighQualityMapping();
}

void SpectralProcessor::rebuildHighQualityMapping()
{
    if (hqFftBinHz.size() < (size_t) hqSpectrumBins || hqLowerBin.size() < (size_t) hqSpectrumBins)
        return;

    const int n = std::min (numBins, (int) bins.size());
    auto F = [this] (int i) { return bins[(size_t) i].freqHz; };

    // FFT frequencies rise with k, so the search resumes from the last lower bin and the whole
    // mapping is one pass.
    int j = 1;
    for (int k = 0; k < hqSpectrumBins; ++k)
    {
        const float f = hqFftBinHz[(size_t) k];
        int lower = 1, upper = 1;
        float frac = 0.0f;

        // Below bin 1, or with fewer than two bins, every FFT bin takes bin 1's gain; at or above
        // the last bin, it takes the last bin's gain. Bin 0 is never used.
        if (n < 2 || f <= F (1))
        {
            lower = upper = 1;
        }
        else if (f >= F (n - 1))
        {
            lower = upper = n - 1;
        }
        else
        {
            int i = std::max (j, 1);
            // Stops with upper at most n - 1. Example: bins at 20 and 59 Hz and f = 40 Hz give
            // lower 1, upper 2 and frac 20 / 39, about 0.51.
            while (i + 1 < n - 1 && F (i + 1) <= f)
                ++i;
            lower = i;
            upper = i + 1;
            j = i;
            const float span = F (upper) - F (lower);
            frac = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (f - F (lower)) / span) : 0.0f;
        }

        hqLowerBin[(size_t) k] = lower;
        hqUpperBin[(size_t) k] = upper;
        hqBinFrac[(size_t) k] = frac;
    }

    // processHighQuality compares this with numBins and rebuilds the mapping when the count has
    // changed.
    hqMappedBinCount = numBins;
}

void SpectralProcessor::processHighQuality (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n < 1 || ! hqReady)
        return;

    if (hqMappedBinCount != numBins)
        rebuildHighQualityMapping();

    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    // The analysis of a run of input samples (without resynthesis or
    // crossover), run just ahead of the frames, so that every frame takes the
    // gains of what came in before it and nothing after: the output does not
    // depend on where the host's blocks end. Runs split anywhere give what one
    // run gives.
    const auto lanes = binLanes();
    // Works like processLowLatency, but advances the demodulators without resynthesis, since the
    // output comes from the frames. Each range is analysed before segment overwrites it with
    // output.
    auto analyse = [&] (int from, int to)
    {
        int pending = from;
        for (int i = from; i < to; ++i)
        {
            float protection;
            if (advanceAnalysis (channels[0][i], channels[1][i], protection))
            {
                spectralkernels::advance (lanes, channels[0] + pending, channels[1] + pending, i - pending);
                runHop (protection);
                pending = i;
            }
        }
        spectralkernels::advance (lanes, channels[0] + pending, channels[1] + pending, to - pending);
    };

    // Streaming: a frame at every multiple of 64 input samples.
    constexpr size_t ringMask = (size_t) hqFrameSize - 1;
    std::vector<float>* inputRings[2] = { &hqInputRingL, &hqInputRingR };
    std::vector<float>* outputRings[2] = { &hqOutputRingL, &hqOutputRingR };

    // Writes the input into the rings and replaces it with the ring's output. Each slot is cleared
    // after it is read, so the next overlap-add into it starts from zero.
    auto segment = [&] (int offset, int m)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* data = channels[c] + offset;
            auto& in = *inputRings[c];
            auto& out = *outputRings[c];

            size_t w = hqInputWritePos[c];
            for (int i = 0; i < m; ++i)
            {
                in[w] = data[i];
                w = (w + 1) & ringMask;
            }
            hqInputWritePos[c] = w;

            // The first 16 segments carry only what the frames made of the
            // silence before the start: they are discarded, so the output is
            // exactly 0 for 1024 samples.
            const bool warm = hqFramesDone > 16;
            size_t r = hqOutputReadPos[c];
            for (int i = 0; i < m; ++i)
            {
                data[i] = warm ? out[r] : 0.0f;
                out[r] = 0.0f;
                r = (r + 1) & ringMask;
            }
            hqOutputReadPos[c] = r;
        }
    };

    // p is the position within the current hop and first is the number of samples to the next hop
    // boundary. Example: write position 100 with hop 64 gives p = 36 and first = 28. At p = 0 a
    // frame runs at once.
    const int p = (int) (hqInputWritePos[0] & (size_t) (hqHop - 1));
    const int first = std::min (n, (hqHop - p) & (hqHop - 1));
    if (first > 0)
    {
        analyse (0, first);
        segment (0, first);
    }

    for (int offset = first; offset < n; offset += hqHop)
    {
        // Each frame takes the gains as they stand after all input before it. Both channels frame
        // the last hqFrameSize input samples, and only then is the next hop of input analysed and
        // streamed.
        interpolateHighQualityGains();
        processHighQualityFrame (0, hqOlaScale);
        processHighQualityFrame (1, hqOlaScale);
        hqFramesDone = std::min (hqFramesDone + 1, 17);
        const int m = std::min (hqHop, n - offset);
        analyse (offset, offset + m);
        segment (offset, m);
    }

    if (displayEnabled)
        spectralkernels::meanGainDb (gainL.data(), gainR.data(), activeMask.data(), displayGainDb.data(), binLaneCount());
}

// Each FFT bin's gain, interpolated between the analysis bins around it, for
// both channels in one pass (the frames of a hop take the same gains).
void SpectralProcessor::interpolateHighQualityGains() noexcept
{
    const float* inL = gainL.data();
    const float* inR = gainR.data();
    const int* lower = hqLowerBin.data();
    const int* upper = hqUpperBin.data();
    const float* frac = hqBinFrac.data();
    float* outL = hqFftGainL.data();
    float* outR = hqFftGainR.data();
    // Starts at 1: the DC entry keeps the 1 set in prepareHighQuality, and the frame leaves bin 0
    // unscaled anyway.
    for (int k = 1; k < hqSpectrumBins; ++k)
    {
        const float loL = inL[lower[k]], hiL = inL[upper[k]];
        const float loR = inR[lower[k]], hiR = inR[upper[k]];
        outL[k] = loL + (hiL - loL) * frac[k];
        outR[k] = loR + (hiR - loR) * frac[k];
    }
}

void SpectralProcessor::processHighQualityFrame (int channel, float olaScale)
{
    const auto& in = channel == 0 ? hqInputRingL : hqInputRingR;
    auto& out = channel == 0 ? hqOutputRingL : hqOutputRingR;
    const auto& fftGains = channel == 0 ? hqFftGainL : hqFftGainR;
    float* frame = hqFft->timeData();

    // The ring in time order (oldest first), windowed.
    const size_t start = hqInputWritePos[channel];
    // The write position holds the oldest sample, so the ring is unwrapped from there.
    const size_t firstPart = (size_t) hqFrameSize - start;
    const float* window = hqWindow.data();
    for (size_t i = 0; i < firstPart; ++i)
        frame[i] = in[start + i] * window[i];
    for (size_t i = firstPart; i < (size_t) hqFrameSize; ++i)
        frame[i] = in[i - firstPart] * window[i];

    hqFft->forward();

    float* spectrum = hqFft->binData();
    const float* g = fftGains.data();
    for (int k = 1; k < hqSpectrumBins; ++k)
    {
        // Real and imaginary parts sit side by side at 2k and 2k + 1. Entries 0 and 1 are left as
        // they are.
        spectrum[2 * k] *= g[k];
        spectrum[2 * k + 1] *= g[k];
    }

    hqFft->inverseUnscaled();

    // Window again (with the inverse's 1 / size) and overlap-add from the
    // read position on.
    const float* synthesis = hqSynthesisWindow.data();
    const size_t r = hqOutputReadPos[channel];
    const size_t untilWrap = (size_t) hqFrameSize - r;
    float* ring = out.data();
    // The frame starts at the read position, which moves with the write position. Each input
    // sample therefore leaves exactly hqFrameSize samples after it came in.
    for (size_t i = 0; i < untilWrap; ++i)
        ring[r + i] += frame[i] * synthesis[i] * olaScale;
    for (size_t i = untilWrap; i < (size_t) hqFrameSize; ++i)
        ring[i - untilWrap] += frame[i] * synthesis[i] * olaScale;
}

//==============================================================================
// Display

void SpectralProcessor::fillDisplaySnapshot (SpectralDisplaySnapshot& out) const noexcept
{
    // Limited to the snapshot's capacity and to every source array. The remaining slots get
    // neutral values: frequency 0, level -100 dB, gain 0 dB.
    const int n = juce::jlimit (0, SpectralDisplaySnapshot::maxBins,
                                std::min ({ numBins, (int) bins.size(), (int) displayLevelDb.size(), (int) displayGainDb.size() }));
    out.numBins = n;
    out.sampleRate = (float) sampleRate;
    out.amount = amount;
    out.maxFreqSplitOn = maxFreqSplitOn;
    out.maxFreqHz = maxFreqHz;
    for (int i = 0; i < n; ++i)
    {
        out.freqHz[(size_t) i] = bins[(size_t) i].freqHz;
        out.levelDb[(size_t) i] = displayLevelDb[(size_t) i];
        out.gainDb[(size_t) i] = displayGainDb[(size_t) i];
    }
    for (int i = n; i < SpectralDisplaySnapshot::maxBins; ++i)
    {
        out.freqHz[(size_t) i] = 0.0f;
        out.levelDb[(size_t) i] = -100.0f;
        out.gainDb[(size_t) i] = 0.0f;
    }
}
