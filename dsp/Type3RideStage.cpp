/*
 * Delays each channel by W samples and rides its level down ahead of overs. prepare must run
 * first: it sizes the power-of-two rings and sets the smoothing coefficients, and until it has run
 * processSample returns 0 and leaves the sample as it is. processSample writes each sample and its
 * needed reduction in dB into the rings. It keeps a queue of indices whose head is the deepest
 * need in the last W + 1 samples, then smooths a share of that need with attack and release into
 * the gain applied to the delayed sample. setWindow clears this state whenever the window changes.
 */
#include "Type3RideStage.h"

#include <algorithm>
#include <cmath>

Type3RideStage::Type3RideStage() = default;

Type3RideStage::~Type3RideStage()
{
    sampleRing = {};
    needDbRing = {};
    dequeRing = {};
}

void Type3RideStage::prepare (double newSampleRate, int maxWindow)
{
    const int n = maxWindow < 2 ? 1 : maxWindow;
    maxPreparedWindow = n;

    ringSize = 1;
    // The ring holds at least twice the largest window plus slack, rounded up to a power of two so
    // that positions can be masked; for example, maxWindow 480 gives 968, so ringSize is 1024 and
    // the mask is 1023.
    while (ringSize < 2 * n + 8)
        ringSize <<= 1;
    ringMask = ringSize - 1;

    sampleRing.assign ((size_t) ringSize, 0.0f);
    needDbRing.assign ((size_t) ringSize, 0.0f);
    dequeRing.assign ((size_t) ringSize, 0);

    sampleRate = newSampleRate;
    // One-pole coefficients: a 60 ms release for the ride gain, and a 0.4 s time constant for the
    // activity average.
    releaseCoef = std::exp (-1.0f / (60.0f * (float) newSampleRate * 0.001f));
    activityCoef = 1.0f - std::exp (-1.0f / (0.4f * (float) newSampleRate));
    attackCoef = (newSampleRate < 1.0 || attackMs <= 0.01f)
                     ? 1.0f
                     : 1.0f - std::exp (-1.0f / (attackMs * (float) newSampleRate * 0.001f));

    writeIndex = 0;
    dequeHead = dequeTail = 0;
    gainDb = 0.0f;
    activity = 0.0f;
}

void Type3RideStage::setWindow (int w) noexcept
{
    w = std::max (2, w);
    // After prepare the window is capped at the prepared maximum, so the ring always covers W + 1
    // samples.
    if (ringSize > 0)
        w = std::min (w, std::max (2, maxPreparedWindow));

    if (w == window)
        return;

    window = w;
    std::fill (sampleRing.begin(), sampleRing.end(), 0.0f);
    std::fill (needDbRing.begin(), needDbRing.end(), 0.0f);
    writeIndex = 0;
    dequeHead = dequeTail = 0;
    gainDb = 0.0f;
    activity = 0.0f;
}

void Type3RideStage::setAttackMs (float ms) noexcept
{
    ms = std::clamp (ms, 0.0f, 20.0f);
    if (std::abs (ms - attackMs) < 0.001f)
        return;

    attackMs = ms;
    attackCoef = (ms <= 0.01f || sampleRate < 1.0)
                     ? 1.0f
                     : 1.0f - std::exp (-1.0f / ((float) sampleRate * ms * 0.001f));
}

float Type3RideStage::processSample (float detector, float& sample) noexcept
{
    if (ringSize == 0)
    {
        // Not prepared: no delay, no ride.
        return 0.0f;
    }

    const int n = writeIndex;
    const int mask = ringMask;

    // 1. The reduction this sample needs.
    sampleRing[(size_t) (n & mask)] = sample;
    const float a = std::abs (detector) + 1e-12f;
    // The need is a negative dB figure, or 0 when the sample is at or under the ceiling; with
    // ceiling 0.9772 and detector 1.2 it is 20·log10(0.814), about -1.78 dB.
    const float need = a > ceiling ? 20.0f * std::log10 (ceiling / a) : 0.0f;
    needDbRing[(size_t) (n & mask)] = need;

    // 2.-3. Sliding minimum over the last W + 1 samples.
    while (dequeTail > dequeHead && needDbRing[(size_t) (dequeRing[(size_t) ((dequeTail - 1) & mask)] & mask)] >= need)
        --dequeTail;
    dequeRing[(size_t) (dequeTail & mask)] = n;
    ++dequeTail;

    const int start = n - window;
    // Indices older than n - W expire, leaving the window n - W .. n; during the first W samples
    // start is negative and nothing expires.
    while (dequeRing[(size_t) (dequeHead & mask)] < start)
        ++dequeHead;
    const float minNeed = needDbRing[(size_t) (dequeRing[(size_t) (dequeHead & mask)] & mask)];

    // 4.-5. Share of the need the ride takes.
    activity += ((need < 0.0f ? 1.0f : 0.0f) - activity) * activityCoef;
    // With activity at 1 the share reaches 0.85, so the 0.9 bound is never reached.
    const float scale = smart ? std::min (0.7f + 0.15f * activity, 0.9f) : 0.7f;

    const float delayed = start >= 0 ? sampleRing[(size_t) (start & mask)] : 0.0f;
    float result = 0.0f;

    if (bypassed)
    {
        sample = delayed;
    }
    else
    {
        float t = minNeed * scale;
        if (capDb <= 0.0f)
            t = std::max (capDb, t);

        float s = gainDb;
        // A deeper target is approached at the attack rate (coefficient 1 means instant); a
        // shallower one is approached at the 60 ms release rate.
        if (s > t)
            s = s + (t - s) * attackCoef;
        else
            s = t + (s - t) * releaseCoef;
        gainDb = s;

        sample = std::pow (10.0f, s / 20.0f) * delayed;
        result = s;
    }

    // 8. Advance, keeping the running numbers far below overflow.
    writeIndex = n + 1;
    // Subtracting one ring size from writeIndex and from every stored index keeps all masked
    // positions and all differences unchanged. The head and tail counters are rebased separately
    // in the same way.
    if (writeIndex >= 8 * ringSize)
    {
        writeIndex -= ringSize;
        for (int k = dequeHead; k < dequeTail; ++k)
            dequeRing[(size_t) (k & mask)] -= ringSize;
        if (dequeHead >= 8 * ringSize)
        {
            dequeHead -= ringSize;
            dequeTail -= ringSize;
        }
    }

    return result;
}
