/*
 * Lifts quiet material sample by sample in one of two modes chosen by macroMode. processMicro
 * follows one short mean-square detector with a shaped lift law and a transient-aware release.
 * processMacro takes the louder of a windowed and a 20 ms detector and pulls its lift back near
 * peaks. Both glide amount toward amountTarget at a fixed per-sample rate, scale the lift by
 * levelFade, smooth it in dB and record the block's largest lift in largestLiftDb. prepare must
 * run before process.
 */
#include "DetailCompressor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The lift fades in between -60 and -52 dB of detected level.
    inline float levelFade (float levelDb) noexcept
    {
        // Worked values: -60 dB gives 0, -56 dB gives 0.5, and -52 dB or above gives 1. Material
        // detected below -60 dB is never lifted.
        return juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) * 0.125f);
    }

    // Per-sample share of a one-pole smoother with the given time constant. For example, 5 ms at
    // 48 kHz gives 1 - e^(-1/240), about 0.0042.
    inline float onePole (float seconds, float rate) noexcept
    {
        return 1.0f - std::exp (-1.0f / (seconds * rate));
    }

    // 10^(dB / 20), skipping the power when the value has not moved.
    struct GainCache
    {
        // Starts at 0 dB and unity, so a run whose gain stays at 0 dB never calls pow. A fresh
        // cache is made for each process call.
        float db = 0.0f, gain = 1.0f;

        inline float operator() (float newDb) noexcept
        {
            if (newDb != db)
            {
                db = newDb;
                gain = std::pow (10.0f, newDb / 20.0f);
            }
            return gain;
        }
    };

    // The time constant is 2000 samples at any rate, so the fade of amount is shorter in seconds
    // at higher rates.
    constexpr float amountGlide = 0.0005f;   // per sample, independent of the rate
}

void DetailCompressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // responseSec is only read here, so updateCoefficients does not refresh this coefficient; only
    // prepare does.
    microDetectorCoef = 1.0f - (float) std::exp (-1.0 / (responseSec * sampleRate));
    // At a rate of 0 or below, the remaining coefficients keep whatever values they already held.
    if (sampleRate > 0.0)
        updateCoefficients();

    // Clears every detector, glide and gain, so a new stream starts with no lift and with amount
    // at 0, rising toward amountTarget.
    microMeanSquare = 0.0f;
    amount = 0.0f;
    microGainDb = 0.0f;
    // Starting the reference at -100 dB makes any early level more than 4 dB above it, so the
    // first micro-mode samples take the transient release.
    referenceDb = -100.0f;
    macroMeanSquare[0] = macroMeanSquare[1] = 0.0f;
    macroGainDb = 0.0f;
    peakFollower = 0.0f;
    largestLiftDb = 0.0f;
}

void DetailCompressor::updateCoefficients() noexcept
{
    const float r = (float) sampleRate;
    microAttackCoef = onePole (0.005f, r);
    microReleaseCoef = onePole (releaseMs * 0.001f, r);
    referenceCoef = onePole (0.045f, r);
    macroWindowCoef = onePole (macroWindowMs * 0.001f, r);
    macroFastCoef = onePole (0.02f, r);
    macroRiseCoef = onePole (macroRiseMs * 0.001f, r);
    macroFallCoef = onePole (macroFallMs * 0.001f, r);
    // A per-sample multiplier rather than a share: a held peak falls by a factor of e every 50 ms.
    peakDecay = std::exp (-1.0f / (0.05f * r));
}

void DetailCompressor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // A bypassed call leaves the buffer and largestLiftDb as they were.
    if (bypassed || buffer.getNumChannels() < 1)
        return;

    float* left = buffer.getWritePointer (0);
    // With a null right pointer, both process methods read left in its place for the detector.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (macroMode)
        processMacro (left, right, buffer.getNumSamples());
    else
        processMicro (left, right, buffer.getNumSamples());
}

void DetailCompressor::processMicro (float* left, float* right, int numSamples) noexcept
{
    float largest = 0.0f;
    GainCache gain;

    for (int n = 0; n < numSamples; ++n)
    {
        amount = amount + (amountTarget - amount) * amountGlide;
        const float a = amount;

        const float l = left[n];
        const float r = right != nullptr ? right[n] : l;
        // Mean of the two squared channels; for mono, r equals l, so this is l*l.
        const float p = (l * l + r * r) * 0.5f;

        microMeanSquare = microMeanSquare + (p - microMeanSquare) * microDetectorCoef;
        // The 1e-12 floor keeps the log finite, so silence reads -120 dB.
        const float level = 10.0f * std::log10 (microMeanSquare + 1e-12f);

        float lift = 0.0f;
        const float d = thresholdDb - level;
        if (d > 0.0f)
        {
            // x is 0 at the threshold and 1 at -60 dB. With a threshold of -18 and a level of -39,
            // d = 21, x = 0.5 and base = 0.5^0.6 * 6, about 3.96 dB.
            const float x = juce::jlimit (0.0f, 1.0f, d / (thresholdDb + 60.0f));
            const float base = std::pow (x, curve) * boostDb;
            // density blends base toward 0.6 * d, and the result is capped at (1 + 2 * density) *
            // boostDb. At a density of 0, the lift is base times amount.
            lift = a * std::min ((1.0f + 2.0f * density) * boostDb, (0.6f * d - base) * density + base);
        }

        const float target = lift * levelFade (level);

        // A slower 45 ms average of the detected level, used only to spot transients.
        referenceDb = referenceDb + (level - referenceDb) * referenceCoef;

        float coefficient;
        // A rising lift uses the attack. A falling lift while the level is more than 4 dB above
        // the reference moves from the release toward the attack by transientProtect: 0 keeps the
        // release and 1 uses the attack.
        if (target > microGainDb)
            coefficient = microAttackCoef;
        else if (level - referenceDb > 4.0f)
            coefficient = microReleaseCoef + (microAttackCoef - microReleaseCoef) * transientProtect;
        else
            coefficient = microReleaseCoef;

        microGainDb = microGainDb + (target - microGainDb) * coefficient;

        const float g = gain (microGainDb);
        left[n] = l * g;
        if (right != nullptr)
            right[n] = r * g;
        // largest starts at 0, so an empty call reports 0.
        largest = std::max (largest, microGainDb);
    }

    largestLiftDb = largest;
}

void DetailCompressor::processMacro (float* left, float* right, int numSamples) noexcept
{
    float largest = 0.0f;
    GainCache gain;
    // The 8 ms guard share is recomputed on each call from the current rate.
    const float guardCoef = 1.0f - (float) std::exp (-1.0 / (0.008 * sampleRate));
    // With a ratio of 1.8, the share is about 0.444, so material 9 dB under the threshold asks for
    // a 4 dB lift before amount and the fade.
    const float ratioShare = 1.0f - 1.0f / macroRatio;

    for (int n = 0; n < numSamples; ++n)
    {
        amount = amount + (amountTarget - amount) * amountGlide;
        const float a = amount;

        const float l = left[n];
        const float r = right != nullptr ? right[n] : l;
        const float p = (l * l + r * r) * 0.5f;

        macroMeanSquare[0] += (p - macroMeanSquare[0]) * macroWindowCoef;
        macroMeanSquare[1] += (p - macroMeanSquare[1]) * macroFastCoef;
        const float windowDb = 10.0f * std::log10 (macroMeanSquare[0] + 1e-12f);
        const float fastDb = 10.0f * std::log10 (macroMeanSquare[1] + 1e-12f);
        // Taking the louder detector lets a sudden rise show within about 20 ms, before the 400 ms
        // window catches up.
        const float level = std::max (windowDb, fastDb);

        float lift = 0.0f;
        if (thresholdDb - level > 0.0f)
            lift = a * std::min ((thresholdDb - level) * ratioShare, boostDb);
        const float target = lift * levelFade (level);

        float coefficient;
        // The lift rises at the rise time and normally falls at the fall time. While the fast
        // detector is above the threshold, it falls at the 8 ms guard instead.
        if (target > macroGainDb)
            coefficient = macroRiseCoef;
        else if (fastDb > thresholdDb)
            coefficient = guardCoef;
        else
            coefficient = macroFallCoef;

        macroGainDb = macroGainDb + (target - macroGainDb) * coefficient;

        // An instantaneous absolute peak of either channel, held with decay.
        peakFollower = std::max ({ peakFollower * peakDecay, std::abs (l), std::abs (r) });
        const float peakDb = 20.0f * std::log10 (peakFollower + 1e-12f);

        float applied = macroGainDb;
        // From 9 dB above the threshold, the lift shrinks linearly to nothing at 15 dB above. With
        // a threshold of -18, a -6 dBFS peak halves it and a -3 dBFS peak removes it.
        if (peakDb > thresholdDb + 9.0f)
            applied = macroGainDb * std::max (0.0f, 1.0f - (peakDb - thresholdDb - 9.0f) / 6.0f);

        const float g = gain (applied);
        left[n] = l * g;
        if (right != nullptr)
            right[n] = r * g;
        // The meter takes the guarded lift, not macroGainDb.
        largest = std::max (largest, applied);
    }

    largestLiftDb = largest;
}
