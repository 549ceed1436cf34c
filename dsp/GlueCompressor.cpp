/*
 * Splits stereo audio into three bands and compresses each band in place. Each sample, process
 * smooths amount toward amountTarget and derives every band's threshold, ratio and knee from it.
 * The two crossovers cut the signal into low, mid and high bands. computeBandGain turns each
 * band's RMS level into a smoothed gain; the gains are linked and applied, and a smoothed makeup
 * gain follows. The lowest gains seen in a block are published through atomics. prepare must run
 * before process, because it sets amountCoef and designs the crossovers.
 */
#include "GlueCompressor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // No crossover is designed above this share of the sample rate.
    constexpr double maxDesignRatio = 0.45;

    // Clamps a crossover frequency to the design limit. At 44100 Hz the limit is 19845 Hz, so 3000
    // passes unchanged and 25000 becomes 19845.
    float guardFrequency (float hz, double sampleRate) noexcept
    {
        return std::min (hz, (float) (maxDesignRatio * sampleRate));
    }

    // Per-sample coefficient of an exponential smoother with the given time constant. For example,
    // 0.01 s at 48000 Hz gives 1 - exp(-1/480) ≈ 0.00208.
    float onePole (float seconds, float rate) noexcept
    {
        return 1.0f - std::exp (-1.0f / (seconds * rate));
    }
}

//==============================================================================
void GlueCrossoverFilter::designLowPass (float frequencyHz, double sampleRate) noexcept
{
    const float w = frequencyHz * 6.2831855f / (float) sampleRate;
    const float s = std::sin (w), c = std::cos (w);
    // The 1.4142 divisor gives Q ≈ 0.7071, a Butterworth section; two in cascade make the
    // Linkwitz-Riley slope. Every coefficient is divided by a0, so process needs no leading
    // coefficient.
    const float alpha = s / 1.4142f;
    const float a0 = 1.0f + alpha;
    b0 = (1.0f - c) / 2.0f / a0;
    b1 = (1.0f - c) / a0;
    b2 = b0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
}

void GlueCrossoverFilter::designHighPass (float frequencyHz, double sampleRate) noexcept
{
    const float w = frequencyHz * 6.2831855f / (float) sampleRate;
    const float s = std::sin (w), c = std::cos (w);
    const float alpha = s / 1.4142f;
    const float a0 = 1.0f + alpha;
    // Same denominator as the low-pass; only the numerator changes, so the paired filters at one
    // frequency share their poles.
    b0 = (1.0f + c) / 2.0f / a0;
    b1 = -(1.0f + c) / a0;
    b2 = b0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
}

void GlueCrossoverFilter::clear() noexcept
{
    // Clears the delays of both channels and both cascaded stages; the coefficients are kept.
    for (auto& channel : state)
        for (auto& stage : channel)
            stage[0] = stage[1] = 0.0f;
}

//==============================================================================
void GlueCompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    amountCoef = 1.0f - (float) std::exp (-1.0 / (0.030 * sampleRate));
    // Amount jumps straight to its target, so no glide is left over from before prepare.
    amount = amountTarget;
    designCrossovers();
    reset();
}

void GlueCompressor::reset() noexcept
{
    // Filter states and band smoothers return to silence and unity gain.
    for (auto* f : { &lowSplitLowPass, &lowSplitHighPass, &highSplitLowPass, &highSplitHighPass })
        f->clear();

    for (auto& band : bands)
    {
        band.meanSquare = 0.0f;
        band.gainFast = band.gainSlow = band.targetGain = 1.0f;
    }

    makeupStateDb = 0.0f;
    for (auto& figure : publishedGainDb)
        figure.exchange (0.0f);
    // Back to 1 (0 dB), so the next block's minimum starts from no reduction.
    std::fill (std::begin (blockMinGain), std::end (blockMinGain), 1.0f);
    samplesSincePublish = 0;
}

// Leaves the crossover states and band smoothers untouched, so leaving bypass resumes from them.
void GlueCompressor::resetBypassed() noexcept
{
    for (auto& figure : publishedGainDb)
        figure.exchange (0.0f);
    makeupStateDb = 0.0f;
    std::fill (std::begin (blockMinGain), std::end (blockMinGain), 1.0f);
    samplesSincePublish = 0;
}

void GlueCompressor::setCrossovers (float lowHz, float highHz) noexcept
{
    xoverLowHz = lowHz;
    xoverHighHz = highHz;
    if (sampleRate > 0.0)
        designCrossovers();
}

void GlueCompressor::designCrossovers() noexcept
{
    // Written as a negation so that a NaN rate also returns.
    if (! (sampleRate > 0.0))
        return;

    const float lowHz = guardFrequency (xoverLowHz, sampleRate);
    const float highHz = guardFrequency (xoverHighHz, sampleRate);
    lowSplitLowPass.designLowPass (lowHz, sampleRate);
    lowSplitHighPass.designHighPass (lowHz, sampleRate);
    highSplitLowPass.designLowPass (highHz, sampleRate);
    highSplitHighPass.designHighPass (highHz, sampleRate);
}

void GlueCompressor::updateBandCoefficients() noexcept
{
    const float r = (float) sampleRate;
    // cachedRate starts at -1, so the first call computes every coefficient.
    const bool rateChanged = r != cachedRate;

    if (rateChanged)
    {
        cachedRate = r;
        makeupCoef = onePole (0.1f, r);
    }

    for (int b = 0; b < 3; ++b)
    {
        auto& band = bands[b];

        if (rateChanged)
            band.detectorCoef = onePole (0.01f, r);

        if (rateChanged || attackMs[b] != cachedAttackMs[b])
        {
            cachedAttackMs[b] = attackMs[b];
            // The fast attack uses 0.7 times the attack time and the slow follower uses 2 times
            // it. For example, 30 ms at 48000 Hz gives 1008 samples, a coefficient of ≈ 0.00099.
            band.attackCoef = 1.0f - std::exp (-1.0f / (0.7f * attackMs[b] * r / 1000.0f));
            band.slowAttackCoef = 1.0f - std::exp (-1.0f / (2.0f * attackMs[b] * r / 1000.0f));
        }

        if (rateChanged || releaseMs[b] != cachedReleaseMs[b])
        {
            cachedReleaseMs[b] = releaseMs[b];
            band.releaseCoef = 1.0f - std::exp (-1.0f / (releaseMs[b] * r / 1000.0f));
        }
    }
}

float GlueCompressor::computeBandGain (GlueBand& band, float left, float right,
                                       float thresholdDb, float ratio, float kneeDb) noexcept
{
    // Smooths the mean of both channels' squares, so one level, the RMS of the pair, drives both
    // channels.
    band.meanSquare = band.meanSquare + ((left * left + right * right) * 0.5f - band.meanSquare) * band.detectorCoef;

    const float over = 20.0f * std::log10 (std::max (1e-12f, std::sqrt (band.meanSquare + 1e-12f))) - thresholdDb;
    // For example, ratio 4 gives slope 0.75 and ratio 1 gives 0, meaning no reduction.
    const float slope = 1.0f - 1.0f / ratio;

    float reductionDb = 0.0f;
    // The quadratic knee meets the straight line at its edge. With knee 18 and over 9, the knee
    // formula gives slope·18²/36 = slope·9, the same value as slope·over; at over 0 it gives
    // slope·2.25.
    if (over > kneeDb / 2.0f)
        reductionDb = slope * over;
    else if (over > -kneeDb / 2.0f)
        reductionDb = slope * (over + kneeDb / 2.0f) * (over + kneeDb / 2.0f) / (2.0f * kneeDb);

    band.targetGain = reductionDb == 0.0f ? 1.0f : std::pow (10.0f, reductionDb / -20.0f);

    // Attack applies while the gain must fall, release while it rises.
    const float c = band.gainFast > band.targetGain ? band.attackCoef : band.releaseCoef;
    band.gainFast = band.gainFast + (band.targetGain - band.gainFast) * c;

    // The slow gain follows the fast one downward at the slower rate and jumps to it at once when
    // the fast one is higher.
    if (band.gainSlow > band.gainFast)
        band.gainSlow = band.gainSlow + (band.gainFast - band.gainSlow) * band.slowAttackCoef;
    else
        band.gainSlow = band.gainFast;

    // Caps the reduction at 40 dB.
    band.gainFast = juce::jlimit (0.01f, 1.0f, band.gainFast);
    band.gainSlow = juce::jlimit (0.01f, 1.0f, band.gainSlow);

    return band.gainSlow == 1.0f ? 0.0f : 20.0f * std::log10 (std::max (1e-12f, band.gainSlow));
}

void GlueCompressor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (bypassed || buffer.getNumChannels() < 2)
        return;

    // Runs once per block, so attack and release changes take effect at block boundaries.
    updateBandCoefficients();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();

    // The pow is recomputed only when the makeup level changes; 1 is correct while the level stays
    // at exactly 0 dB.
    float lastMakeupDb = 0.0f, makeupGain = 1.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        amount = amount + (amountTarget - amount) * amountCoef;
        const float a = amount;

        // Defaults at amount 1 give thresholds of -15, -19 and -27 dB and ratios of 4.1, 6.2 and
        // 8.3.
        const float thresholdLow = -15.0f * a + thresholdOffsetDb[low];
        const float thresholdMid = -2.0f - 17.0f * a + thresholdOffsetDb[mid];
        const float thresholdHigh = -8.0f - 19.0f * a + thresholdOffsetDb[high];
        const float ratioLow = 1.1f + ratioAdd[low] * a;
        const float ratioMid = 1.2f + ratioAdd[mid] * a;
        const float ratioHigh = 1.3f + ratioAdd[high] * a;
        const float kneeBase = 18.0f + 8.0f * a;
        // The 0.5 floor keeps the knee division in computeBandGain away from zero or a negative
        // width.
        const float kneeLow = std::max (0.5f, kneeBase + kneeOffsetDb[low]);
        const float kneeMid = std::max (0.5f, kneeBase + kneeOffsetDb[mid]);
        const float kneeHigh = std::max (0.5f, kneeBase + kneeOffsetDb[high]);

        const float inL = left[n], inR = right[n];

        const float lowL = lowSplitLowPass.process (inL, 0);
        const float lowR = lowSplitLowPass.process (inR, 1);
        const float restL = lowSplitHighPass.process (inL, 0);
        const float restR = lowSplitHighPass.process (inR, 1);
        // The high-passed remainder feeds the second split; the channel index selects each
        // filter's own state.
        const float midL = highSplitLowPass.process (restL, 0);
        const float midR = highSplitLowPass.process (restR, 1);
        const float highL = highSplitHighPass.process (restL, 0);
        const float highR = highSplitHighPass.process (restR, 1);

        const float gL = computeBandGain (bands[low], lowL, lowR, thresholdLow, ratioLow, kneeLow);
        const float gM = computeBandGain (bands[mid], midL, midR, thresholdMid, ratioMid, kneeMid);
        const float gH = computeBandGain (bands[high], highL, highR, thresholdHigh, ratioHigh, kneeHigh);

        // Adds a share of every band's reduction to each band. For example, gH = -6 dB with the
        // others at 0 and a = 1 gives link = 0.4·-6·0.25 = -0.6 dB.
        const float link = (0.25f * gL + 0.35f * gM + 0.4f * gH) * (0.1f + 0.15f * a);

        const float GL = std::pow (10.0f, (gL + link) / 20.0f);
        // Mid also takes 8 to 15 % of the high band's reduction.
        const float GM = std::pow (10.0f, (gM + link + (0.08f + 0.07f * a) * gH) / 20.0f);
        const float GH = std::pow (10.0f, (gH + link) / 20.0f);

        float outL = GL * lowL + GM * midL + GH * highL;
        float outR = GL * lowR + GM * midR + GH * highR;

        // Weighted linear gain, used only for metering and measurement, not applied to the audio.
        const float G = 0.25f * GL + 0.35f * GM + 0.4f * GH;
        blockMinGain[low] = std::min (blockMinGain[low], GL);
        blockMinGain[mid] = std::min (blockMinGain[mid], GM);
        blockMinGain[high] = std::min (blockMinGain[high], GH);
        blockMinGain[overall] = std::min (blockMinGain[overall], G);
        ++samplesSincePublish;

        if (measureGainReduction)
        {
            measuredGainSumDb += 20.0f * std::log10 (std::max (1e-12f, G));
            ++measuredGainCount;
        }

        // The makeup target scales with amount and is smoothed over 100 ms.
        makeupStateDb = makeupStateDb + (a * makeupDb - makeupStateDb) * makeupCoef;
        if (makeupStateDb != lastMakeupDb)
        {
            lastMakeupDb = makeupStateDb;
            makeupGain = std::pow (10.0f, makeupStateDb / 20.0f);
        }

        left[n] = outL * makeupGain;
        right[n] = outR * makeupGain;
    }

    // An empty buffer leaves the previously published figures in place.
    if (samplesSincePublish > 0)
    {
        for (int i = 0; i < 4; ++i)
            publishedGainDb[i].exchange (20.0f * std::log10 (std::max (1e-12f, blockMinGain[i])));
        std::fill (std::begin (blockMinGain), std::end (blockMinGain), 1.0f);
        samplesSincePublish = 0;
    }
}
