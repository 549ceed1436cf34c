/*
 * Implements the limiter's band pieces. It covers one-pole time coefficients, the crossover
 * design, the 64-sample brick stage and the setup and per-pair processing of the LF decoupled
 * stage. configure turns milliseconds into coefficients and lets the crossover follow its
 * frequency. prepare clears the filter state and designs at the last frequency, or at 120 Hz the
 * first time. LfDecoupleStage::process splits a delayed pair, gives each band its own envelope of
 * the main gain, then sends the sum or the solo through the brick stage and the ceiling.
 */
#include "LimiterBands.h"

#include <cmath>

float limiterTimeCoefficient (double rate, float ms) noexcept
{
    // 10 ms at 48 kHz gives 1 - e^(-1/480), about 0.00208 per sample.
    return 1.0f - std::exp (-1.0f / ((float) rate * ms * 0.001f));
}

float limiterAttackCoefficient (double rate, float ms) noexcept
{
    // A coefficient of 1 moves the envelope onto its target in one sample.
    return ms <= 0.01f ? 1.0f : limiterTimeCoefficient (rate, ms);
}

//==============================================================================
void LimiterCrossover::design (double rate, float hz) noexcept
{
    designedHz = hz;
    const double fs = rate > 0.0 ? rate : 48000.0;
    // The frequency is clamped: 20 Hz becomes 40 Hz, and 30 kHz at 48 kHz becomes 21600 Hz.
    const double f = hz < 40.0f ? 40.0 : std::min ((double) hz, 0.45 * fs);

    const double w = 2.0 * 3.141592653589793 * f / fs;
    const double cosw = std::cos (w);
    // Q is 1/sqrt 2, so each section is -3 dB at f and each cascaded band is -6 dB there.
    const double alpha = std::sin (w) / 1.41421356;
    const double a0 = 1.0 + alpha;

    lowPass.b0 = lowPass.b2 = (float) ((1.0 - cosw) / 2.0 / a0);
    lowPass.b1 = (float) ((1.0 - cosw) / a0);
    highPass.b0 = highPass.b2 = (float) ((1.0 + cosw) / 2.0 / a0);
    highPass.b1 = (float) (-(1.0 + cosw) / a0);
    // Both filters share one denominator, so their poles match, which the low + high all-pass sum
    // relies on.
    lowPass.a1 = highPass.a1 = (float) (-2.0 * cosw / a0);
    lowPass.a2 = highPass.a2 = (float) ((1.0 - alpha) / a0);
}

void LimiterCrossover::clearState() noexcept
{
    for (auto& channel : low)
        for (auto& s : channel)
            s = {};
    for (auto& channel : high)
        for (auto& s : channel)
            s = {};
}

//==============================================================================
void LimiterBrickStage::reset() noexcept
{
    std::fill (std::begin (ringL), std::end (ringL), 0.0f);
    std::fill (std::begin (ringR), std::end (ringR), 0.0f);
    writeIndex = 0;
    slewDb = 0.0f;
    std::fill (std::begin (history), std::end (history), 0.0f);
    historyIndex = 0;
    envelopeDb = 0.0f;
    gainDb = 0.0f;
}

void LimiterBrickStage::process (float& outL, float& outR, float inL, float inR, const LimiterShape& shape,
                                 std::atomic<int>* eventCount) noexcept
{
    constexpr int mask = ringSize - 1;
    const int w = writeIndex;
    ringL[w] = inL;
    ringR[w] = inR;
    // The ring is read 64 samples behind the write.
    const int r = (w - delay) & mask;

    const float rate = limiterlaw::slewRate (slewDb, shape.knee, limiterlaw::modernSlewFloor, shape.attackCap);

    float m = 0.0f;
    // The scan covers 65 samples, from the delayed one through the newest, so the gain drops
    // before any peak reaches the output.
    for (int k = 0; k <= delay; ++k)
    {
        const int pos = (r + k) & mask;
        m = std::max (m, std::max (std::abs (ringL[pos]), std::abs (ringR[pos])));
    }

    slewDb = limiterlaw::slewToward (slewDb, limiterlaw::gainForPeak (m), rate);
    float g = limiterlaw::kernelSmooth (shape, history, historyIndex, slewDb);

    // The envelope falls instantly and rises by releaseCoef. Taking the minimum keeps the result
    // at or below the smoothed gain.
    envelopeDb = envelopeDb > g ? g : envelopeDb + (g - envelopeDb) * releaseCoef;
    g = std::min (envelopeDb, g);

    const float dL = ringL[r];
    const float dR = ringR[r];
    const float q = std::max (std::abs (dL), std::abs (dR));
    // If the delayed sample still exceeds full scale, the gain is forced to exactly reach 1.0: q =
    // 1.2 gives about -1.58 dB.
    if (q > 1.0f)
    {
        const float s = -20.0f * std::log10 (q);
        if (s < g - 0.01f && eventCount != nullptr)
            eventCount->fetch_add (1, std::memory_order_relaxed);
        g = std::min (g, s);
    }
    // The stage never boosts.
    g = std::min (g, 0.0f);
    gainDb = g;
    writeIndex = (w + 1) & mask;

    const float gain = limiterlaw::dbToGain (g);
    outL = dL * gain;
    outR = dR * gain;
}

//==============================================================================
void MultibandPreStage::prepare (double rate) noexcept
{
    crossover.clearState();
    // A designedHz of 0 means no design has run yet, so 120 Hz is used.
    crossover.design (rate, crossover.designedHz > 0.0f ? crossover.designedHz : 120.0f);
    lowEnvelopeDb = highEnvelopeDb = 0.0f;
    lowReductionDb = highReductionDb = 0.0f;
}

void MultibandPreStage::configure (double rate, float crossHz, float lowRelMs, float highRelMs,
                                   float lowAtkMs, float highAtkMs) noexcept
{
    lowRelease = limiterTimeCoefficient (rate, lowRelMs);
    highRelease = limiterTimeCoefficient (rate, highRelMs);
    lowAttack = limiterAttackCoefficient (rate, lowAtkMs);
    highAttack = limiterAttackCoefficient (rate, highAtkMs);
    // The crossover is redesigned only when the setting moves by more than 0.5 Hz.
    crossover.follow (rate, crossHz);
}

//==============================================================================
void LfDecoupleStage::prepare (double rate) noexcept
{
    crossover.clearState();
    crossover.design (rate, crossover.designedHz > 0.0f ? crossover.designedHz : 120.0f);
    lowEnvelopeDb = highEnvelopeDb = linkEnvelopeDb = 0.0f;
}

void LfDecoupleStage::configure (double rate, float crossHz, float lowRelMs, float lowAtkMs, float highRelMs,
                                 float linkPercent) noexcept
{
    lowRelease = limiterTimeCoefficient (rate, lowRelMs);
    lowAttack = limiterAttackCoefficient (rate, lowAtkMs);
    highRelease = limiterTimeCoefficient (rate, highRelMs);
    link = std::clamp (linkPercent / 100.0f, 0.0f, 1.0f);
    crossover.follow (rate, crossHz);
}

void LfDecoupleStage::process (float& outL, float& outR, float delayedL, float delayedR, float gainDb,
                               const LimiterSolo& solo, LimiterBrickStage& brick, const LimiterShape& shape,
                               float ceiling, std::atomic<int>* lfEvents) noexcept
{
    const float g = gainDb;
    // The low envelope uses the attack coefficient when falling and the release coefficient when
    // rising. The high envelope falls instantly.
    lowEnvelopeDb += (g - lowEnvelopeDb) * (lowEnvelopeDb > g ? lowAttack : lowRelease);
    highEnvelopeDb = highEnvelopeDb > g ? g : highEnvelopeDb + (g - highEnvelopeDb) * highRelease;
    linkEnvelopeDb += (g - linkEnvelopeDb) * (linkEnvelopeDb > g ? lowAttack : lowRelease);

    float gLow = lowEnvelopeDb;
    float gHigh = std::min (g, highEnvelopeDb);
    // The link pulls both bands toward a shared envelope; at 100 % both use it alone.
    if (link > 0.0001f)
    {
        gLow += link * (linkEnvelopeDb - gLow);
        gHigh += link * (linkEnvelopeDb - gHigh);
    }

    float lowL, highL, lowR, highR;
    crossover.split (0, delayedL, lowL, highL);
    crossover.split (1, delayedR, lowR, highR);
    const float lowGain = limiterlaw::dbToGain (gLow);
    const float highGain = limiterlaw::dbToGain (gHigh);

    float l, r;
    // Without a solo the recombined bands always pass through the brick stage; a low solo wins
    // over a high solo.
    if (! solo.any())
    {
        brick.process (l, r, lowL * lowGain + highL * highGain, lowR * lowGain + highR * highGain, shape, lfEvents);
    }
    else
    {
        l = solo.low ? lowL * lowGain : highL * highGain;
        r = solo.low ? lowR * lowGain : highR * highGain;
        if (solo.limited)
            brick.process (l, r, l, r, shape, lfEvents);
    }

    // The ceiling is applied after the brick stage, so the output peaks at the ceiling rather than
    // at 1.0.
    outL = l * ceiling;
    outR = r * ceiling;
}
