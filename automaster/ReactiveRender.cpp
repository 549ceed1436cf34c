#include "ReactiveRender.h"

#include "dsp/FourTimesOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace automaster
{
namespace
{
    // Switch parameters arrive as floats, and a value above 0.5 counts as on.
    bool isOn (float raw) noexcept { return raw > 0.5f; }

    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    // Bitwise equality: unlike ==, it treats a NaN as equal to the same NaN and tells -0 apart
    // from +0, which is what the memo's key comparison needs.
    bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }

    // What one step of the smooth controller reads: its target, release
    // coefficient and the two stages as they were.
    struct SmoothStep
    {
        float target, release, stage1Db, reductionDb;
    };

    // One controller of the reactive loop, with the smooth controller's last
    // step and what it gave.
    struct ReactiveChannelState
    {
        // Peak-hold detector level, linear.
        float holdLevel = 0.0f;
        // Held level of the previous sample, for the slope in modes 1 and 2.
        float previousHold = 0.0f;
        float slopeAverage = 0.0f;
        // First of the two smoothing stages of modes 1 and 2, in dB.
        float stage1Db = 0.0f;
        // The reduction the controller gives, in dB and never above 0.
        float reductionDb = 0.0f;
        // Mode 0's change per sample, in dB, whose own change is limited by the jerk setting.
        float velocityDb = 0.0f;
        // Starts with a NaN target so that a first step with ordinary values never compares equal
        // to it.
        SmoothStep lastStep { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f };
        float lastStage1Db = 0.0f, lastReductionDb = 0.0f;
    };

    // 10^(dB/20) of the last value asked for, kept: the limiter's gain often
    // stays where it is from one sample to the next.
    struct GainOfDb
    {
        // The NaN start makes the first call with an ordinary value compute the gain.
        float db = std::numeric_limits<float>::quiet_NaN(), gain = 1.0f;

        float operator() (float v) noexcept
        {
            if (std::memcmp (&v, &db, sizeof v) != 0)
            {
                db = v;
                gain = std::pow (10.0f, v / 20.0f);
            }
            return gain;
        }
    };

    //==========================================================================
    // The two 2x stages of JUCE's polyphase IIR oversampler at maximum
    // quality, taken apart: the same coefficients and the same arithmetic,
    // sample for sample, and the same snapping of the filter states to zero
    // after each block of 512 samples at the base rate. Apart, the way up and
    // the way down can run on threads of their own.
    struct HalfBandCoefficients
    {
        std::vector<float> up[2], down[2];
    };

    // Built once, on first use, with the initialisation of a static local being thread-safe. It
    // holds the up and down coefficient lists of both stages.
    const HalfBandCoefficients& halfBandCoefficients()
    {
        static const HalfBandCoefficients c = []
        {
            HalfBandCoefficients h;
            for (int n = 0; n < 2; ++n)
            {
                auto stage = fourTimesStageCoefficients (n);
                h.up[n] = std::move (stage.up);
                h.down[n] = std::move (stage.down);
            }
            return h;
        }();
        return c;
    }

    // Twice the rate: numSamples in, 2 x numSamples out.
    void halfBandUp (const std::vector<float>& coefficients, float* state, const float* in, float* out, int numSamples) noexcept
    {
        const float* coeffs = coefficients.data();
        const int numStages = (int) coefficients.size();
        // The first half of the allpass sections, rounded up, forms the path for even outputs and
        // the rest the path for odd outputs. For example, 5 coefficients give 3 direct and 2
        // delayed sections.
        const int directStages = numStages - numStages / 2;
        for (int i = 0; i < numSamples; ++i)
        {
            float input = in[i];
            for (int n = 0; n < directStages; ++n)
            {
                const float alpha = coeffs[n];
                // A first-order allpass section: y = a·x + s, then s = x - a·y.
                const float output = alpha * input + state[n];
                state[n] = input - alpha * output;
                input = output;
            }
            // Each input sample makes two outputs, one per path, at the even and odd places of the
            // doubled rate.
            out[i << 1] = input;

            input = in[i];
            for (int n = directStages; n < numStages; ++n)
            {
                const float alpha = coeffs[n];
                const float output = alpha * input + state[n];
                state[n] = input - alpha * output;
                input = output;
            }
            out[(i << 1) + 1] = input;
        }
        // States are snapped only at the end of a call, so to stay sample-exact a call must cover
        // one whole block: 512 samples into the first stage and 1024 into the second.
        for (int n = 0; n < numStages; ++n)
            juce::dsp::util::snapToZero (state[n]);
    }

    // Half the rate: 2 x numSamples in, numSamples out.
    void halfBandDown (const std::vector<float>& coefficients, float* state, float& delay, const float* in, float* out, int numSamples) noexcept
    {
        const float* coeffs = coefficients.data();
        const int numStages = (int) coefficients.size();
        const int directStages = numStages - numStages / 2;
        // d carries the odd path's output of the previous pair, so output i averages this pair's
        // even path with the last pair's odd path.
        float d = delay;
        for (int i = 0; i < numSamples; ++i)
        {
            float input = in[i << 1];
            for (int n = 0; n < directStages; ++n)
            {
                const float alpha = coeffs[n];
                const float output = alpha * input + state[n];
                state[n] = input - alpha * output;
                input = output;
            }
            const float directOut = input;

            input = in[(i << 1) + 1];
            for (int n = directStages; n < numStages; ++n)
            {
                const float alpha = coeffs[n];
                const float output = alpha * input + state[n];
                state[n] = input - alpha * output;
                input = output;
            }
            out[i] = (d + directOut) * 0.5f;
            d = input;
        }
        // The delayed value carries across calls, from block to block.
        delay = d;
        for (int n = 0; n < numStages; ++n)
            juce::dsp::util::snapToZero (state[n]);
    }

    // Spins with yield instead of blocking. The acquire load pairs with the release stores of the
    // block counters, so the ring samples written before a store are visible once the count is
    // seen.
    void waitUntil (const std::atomic<int>& counter, int value) noexcept
    {
        while (counter.load (std::memory_order_acquire) < value)
            std::this_thread::yield();
    }
}

ReactiveSettings readReactiveSettings (const Params& params) noexcept
{
    // Brace initialisation follows ReactiveSettings' declaration order, so this list must keep the
    // same order as the fields.
    return { params.get (Setting::limTruePeak), params.get (Setting::limRMode), params.get (Setting::limRAttack),
             params.get (Setting::limRRelease), params.get (Setting::limRJerk), params.get (Setting::limRKnee),
             params.get (Setting::limRHold), params.get (Setting::limRHoldMs), params.get (Setting::limRAutoRel),
             params.get (Setting::limRAutoRelAmt), params.get (Setting::limRSoftClip), params.get (Setting::limRClipKnee),
             params.get (Setting::limRDetHpf), params.get (Setting::limRDetHpfHz), params.get (Setting::limRLink),
             params.get (Setting::limRSlopeX), params.get (Setting::limRSlopeSm) };
}

void renderReactive (double sampleRate, const ReactiveSettings& settings, juce::AudioBuffer<float>& buffer, float gainDb, bool helpers)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // An empty buffer is left untouched.
    if (n < 1 || numChannels < 1)
        return;

    // All times are converted at four times the rate, where the loop runs.
    const float fs4 = (float) sampleRate * 4.0f;
    // The ceiling: the loop scales by c, and the way down clamps to ±c.
    const float c = limiterCeilings[isOn (settings.truePeak) ? 1 : 0];
    const int mode = (int) settings.mode;
    // Mode 2 cuts attack and release to 0.3 of their settings.
    const float timeScale = mode == 2 ? 0.3f : 1.0f;
    const float attackSamples = fs4 * settings.attackMs * timeScale * 0.001f;
    const float releaseSamples = fs4 * settings.releaseMs * timeScale * 0.001f;
    // Mode 0 moves linearly, 20 dB per attack or release time. Example: at 44.1 kHz a 1 ms attack
    // is 176.4 samples, so 0.113 dB per sample.
    const float attackRateDb = attackSamples > 1.0f ? 20.0f / attackSamples : 20.0f;
    const float releaseRateDb = releaseSamples > 1.0f ? 20.0f / releaseSamples : 20.0f;
    // Modes 1 and 2 use one-pole coefficients instead. A time of one sample or less gives 1 -
    // e^-1, about 0.63.
    const float attackCoef = attackSamples > 1.0f ? 1.0f - std::exp (-1.0f / attackSamples) : 1.0f - std::exp (-1.0f);
    const float releaseCoef = releaseSamples > 1.0f ? 1.0f - std::exp (-1.0f / releaseSamples) : 1.0f - std::exp (-1.0f);

    // A jerk of 0..100 gives a divisor of 1..81 on the velocity's change per sample.
    const float jerkDivisor = 1.0f + 80.0f * std::clamp (settings.jerk / 100.0f, 0.0f, 1.0f);
    // Knee width, 0..6 dB.
    const float W = std::clamp (settings.knee / 100.0f, 0.0f, 1.0f) * 6.0f;
    const bool hold = isOn (settings.hold);
    const float holdMs = settings.holdMs;
    // A hold time of 0.01 ms or less gives a coefficient of 1, so the held level follows the
    // detector at once.
    const float holdCoef = holdMs > 0.01f ? 1.0f - std::exp (-1.0f / std::max (1.0f, holdMs * fs4 * 0.001f)) : 1.0f;

    const bool autoRelease = isOn (settings.autoRelease);
    const float amt = settings.autoReleaseAmount / 100.0f;
    // Release factors run from fastFactor at r = 0 to amt + 1 at r = 1. Example: amt 0.5 gives 0.5
    // + r·1.0, so 0.5 to 1.5 times the release.
    const float fastFactor = 1.0f / (2.0f * amt + 1.0f);
    const float spanFactor = amt + 1.0f - fastFactor;
    // Running average of the peak, with a 50 ms time constant at the high rate.
    const float averageCoef = 1.0f - std::exp (-1.0f / (0.05f * fs4));

    const bool softClip = isOn (settings.softClip);
    // The soft-clip knee is held to 0.3..0.95 of the ceiling.
    const float k = std::clamp (settings.clipKnee / 100.0f, 0.3f, 0.95f);
    const bool detectorHighPass = isOn (settings.detectorHighPass);
    // A one-pole low-pass. The detector uses what the low-pass leaves out, which makes it a
    // high-pass.
    const float highpassCoef = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * settings.detectorHighPassHz / fs4);
    const float link = settings.link / 100.0f;
    // At a link of 99.5 % or more, a single controller runs on the louder side.
    const bool linked = link >= 0.995f;
    const float slopeX = settings.slopeX;
    const float slopeSmooth = 1.0f - 0.009f * settings.slopeSmooth;
    const float inputGain = dbToGain (gainDb);

    // Blocks of 512 samples go up to four times the rate, through the loop
    // and back down, as JUCE's oversampler takes them. The way up and the way
    // down each run on a thread of their own when they can, a few blocks
    // apart through a ring of blocks at the high rate; the loop runs here.
    constexpr int blockSize = 512;
    constexpr int ringBlocks = 16;
    // Rounds up: 1000 samples give 2 blocks, and the short last block is zero-padded on the way
    // up.
    const int numBlocks = (n + blockSize - 1) / blockSize;
    const auto& coefficients = halfBandCoefficients();
    // The ring holds 16 blocks × 2 channels × 2048 high-rate samples.
    std::vector<float> ring ((size_t) ringBlocks * 2 * 4 * blockSize);
    const auto slot = [&ring] (int b, int ch) { return ring.data() + ((size_t) (b % ringBlocks) * 2 + (size_t) ch) * 4 * blockSize; };

    struct Way
    {
        std::vector<float> state[2][2];     // [stage][channel]
        float delay[2][2] {};               // the way down's delayed path, [stage][channel]
        juce::AudioBuffer<float> block { 2, blockSize };
        std::vector<float> twice = std::vector<float> (2 * blockSize);
    };
    Way wayUp, wayDown;
    for (int stage = 0; stage < 2; ++stage)
        for (int ch = 0; ch < 2; ++ch)
        {
            wayUp.state[stage][ch].assign (coefficients.up[stage].size(), 0.0f);
            wayDown.state[stage][ch].assign (coefficients.down[stage].size(), 0.0f);
        }

    // The threads share the buffer's samples only, through pointers taken here.
    const float* const inputs[2] { buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };
    // With a mono buffer the second side is computed from the same samples but never written back.
    float* const outputs[2] { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    const auto upBlock = [&] (int b)
    {
        const int start = b * blockSize;
        const int count = std::min (blockSize, n - start);
        auto& block = wayUp.block;
        // Cleared first so that a short last block is padded with zeros.
        block.clear();
        block.copyFrom (0, 0, inputs[0] + start, count);
        block.copyFrom (1, 0, inputs[1] + start, count);
        // The input gain is applied before the way up, so the loop sees the gained signal.
        block.applyGain (0, count, inputGain);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Always a full block, even for the short last one, so the filter states and their
            // snapping follow whole blocks.
            halfBandUp (coefficients.up[0], wayUp.state[0][ch].data(), block.getReadPointer (ch), wayUp.twice.data(), blockSize);
            halfBandUp (coefficients.up[1], wayUp.state[1][ch].data(), wayUp.twice.data(), slot (b, ch), 2 * blockSize);
        }
    };

    const auto downBlock = [&] (int b)
    {
        const int start = b * blockSize;
        const int count = std::min (blockSize, n - start);
        auto& block = wayDown.block;
        for (int ch = 0; ch < 2; ++ch)
        {
            // The way down runs the stages in reverse, with the second stage first.
            halfBandDown (coefficients.down[1], wayDown.state[1][ch].data(), wayDown.delay[1][ch], slot (b, ch), wayDown.twice.data(), 2 * blockSize);
            halfBandDown (coefficients.down[0], wayDown.state[0][ch].data(), wayDown.delay[0][ch], wayDown.twice.data(), block.getWritePointer (ch), blockSize);
        }
        // Only the first two channels, and only the block's real count, are written back.
        for (int ch = 0; ch < std::min (2, numChannels); ++ch)
        {
            float* out = outputs[ch] + start;
            const float* from = block.getReadPointer (ch);
            for (int i = 0; i < count; ++i)
                out[i] = std::clamp (from[i], -c, c);
        }
    };

    ReactiveChannelState states[2];
    GainOfDb gainOfDb[2];
    float lowPass[2] {};
    float average = 0.0f;

    // Reduction in dB for a linear level a. Hard knee: -level above 0 dB. Soft knee W: quadratic
    // between -W/2 and +W/2. Example: W = 6 dB at level 0 dB gives -(3)²/12 = -0.75 dB.
    const auto gainTarget = [W] (float a)
    {
        // Without a knee nothing at or below full scale is reduced: the
        // level of such a peak is never above 0 dB, so its logarithm is not
        // needed.
        if (W <= 0.01f && a <= 1.0f)
            return 0.0f;
        const float level = a > 1e-9f ? 20.0f * std::log10 (a) : -120.0f;
        if (W <= 0.01f)
            return level > 0.0f ? -level : 0.0f;
        if (level <= -W / 2.0f)
            return 0.0f;
        if (level >= W / 2.0f)
            return -level;
        return -(level + W / 2.0f) * (level + W / 2.0f) / (2.0f * W);
    };

    const auto runController = [&] (ReactiveChannelState& s, float det, float releaseFactor)
    {
        // Rises at once to a higher detector level and falls toward a lower one by holdCoef.
        if (hold)
            s.holdLevel = s.holdLevel > det ? s.holdLevel + (det - s.holdLevel) * holdCoef : det;
        else
            s.holdLevel = det;

        float a = s.holdLevel;
        // Modes 1 and 2 add slopeX times the smoothed slope of the held level, and max keeps the
        // result from falling below the held level.
        if (mode == 1 || mode == 2)
        {
            s.slopeAverage += ((s.holdLevel - s.previousHold) - s.slopeAverage) * slopeSmooth;
            a = std::max (s.holdLevel, s.holdLevel + slopeX * s.slopeAverage);
        }
        s.previousHold = s.holdLevel;

        const float T = gainTarget (a);

        // Mode 0 steers a velocity toward the wanted step, limited to attackRateDb going down and
        // the scaled release rate going up. Each change of the velocity is held to limit /
        // jerkDivisor.
        if (mode == 0)
        {
            const float d = T - s.reductionDb;
            float step, limit;
            if (d < 0.0f)
            {
                step = std::max (-attackRateDb, d);
                limit = attackRateDb;
            }
            else
            {
                limit = releaseFactor * releaseRateDb;
                step = std::min (limit, d);
            }
            const float jerkLimit = limit / jerkDivisor;
            s.velocityDb += std::clamp (step - s.velocityDb, -jerkLimit, jerkLimit);
            float g = s.reductionDb + s.velocityDb;
            // Passing the target stops the motion there and zeroes the velocity.
            if ((d < 0.0f && T > g) || (d > 0.0f && g > T))
            {
                s.velocityDb = 0.0f;
                g = T;
            }
            s.reductionDb = std::min (0.0f, g);
        }
        else
        {
            // The release factor times the coefficient, capped at 1 so a stage never steps past
            // its target.
            const float rel = std::min (1.0f, releaseFactor * releaseCoef);
            // Between peaks both stages settle on a tiny value below 0 dB
            // that the next step leaves where it is: the same inputs as the
            // last step give its outputs again, without arithmetic on
            // numbers that small (which the processor runs very slowly).
            const SmoothStep in { T, rel, s.stage1Db, s.reductionDb };
            // The struct is four floats, so memcmp compares exactly the step's inputs.
            if (std::memcmp (&in, &s.lastStep, sizeof in) == 0)
            {
                s.stage1Db = s.lastStage1Db;
                s.reductionDb = s.lastReductionDb;
                return;
            }
            s.lastStep = in;
            // Two cascaded one-pole stages. Each moves by attackCoef when heading down and by rel
            // otherwise.
            s.stage1Db += (T < s.stage1Db ? attackCoef : rel) * (T - s.stage1Db);
            s.reductionDb += (s.stage1Db < s.reductionDb ? attackCoef : rel) * (s.stage1Db - s.reductionDb);
            s.reductionDb = std::min (0.0f, s.reductionDb);
            s.lastStage1Db = s.stage1Db;
            s.lastReductionDb = s.reductionDb;
        }
    };

    // Works in place on the ring's high-rate samples of block b. The controller, detector and
    // average state carry from one block to the next.
    const auto loopBlock = [&] (int b)
    {
        float* upL = slot (b, 0);
        float* upR = slot (b, 1);

        for (int i = 0; i < 4 * blockSize; ++i)
        {
            const float xL = upL[i], xR = upR[i];
            float dL, dR;
            if (detectorHighPass)
            {
                lowPass[0] += (xL - lowPass[0]) * highpassCoef;
                lowPass[1] += (xR - lowPass[1]) * highpassCoef;
                dL = std::abs (xL - lowPass[0]);
                dR = std::abs (xR - lowPass[1]);
            }
            else
            {
                dL = std::abs (xL);
                dR = std::abs (xR);
            }

            const float peak = std::max (dL, dR);
            // A single average is shared by both sides and follows the louder one.
            average += (peak - average) * averageCoef;

            float releaseFactor = 1.0f;
            if (autoRelease)
            {
                // r is how far the peak stands above its average: 0 at or below it, 1 at twice it
                // or more.
                const float r = std::clamp (peak / std::max (average, 1e-6f) - 1.0f, 0.0f, 1.0f);
                releaseFactor = fastFactor + r * spanFactor;
            }

            float gL, gR;
            if (linked)
            {
                runController (states[0], peak, releaseFactor);
                gL = gR = states[0].reductionDb;
            }
            else
            {
                // Unlinked, each side's detector blends its own level with the louder side's, in
                // proportion to link.
                runController (states[0], dL * (1.0f - link) + peak * link, releaseFactor);
                runController (states[1], dR * (1.0f - link) + peak * link, releaseFactor);
                gL = states[0].reductionDb;
                gR = states[1].reductionDb;
            }

            // Without soft clip, any high-rate sample above full scale forces the reduction that
            // brings it to 1, so after scaling by c it is at most c.
            if (! softClip)
            {
                if (linked)
                {
                    const float m = std::max (std::abs (xL), std::abs (xR));
                    if (m > 1.0f)
                    {
                        gL = std::min (gL, -20.0f * std::log10 (m));
                        gR = std::min (gR, -20.0f * std::log10 (m));
                    }
                }
                else
                {
                    if (std::abs (xL) > 1.0f)
                        gL = std::min (gL, -20.0f * std::log10 (std::abs (xL)));
                    if (std::abs (xR) > 1.0f)
                        gR = std::min (gR, -20.0f * std::log10 (std::abs (xR)));
                }
            }

            // Linked, both sides share one gain.
            const float dbL = std::min (0.0f, gL), dbR = std::min (0.0f, gR);
            const float mL = gainOfDb[0] (dbL);
            // When both sides ask for the same dB, the left gain is reused.
            const float mR = std::memcmp (&dbR, &dbL, sizeof dbR) == 0 ? mL : gainOfDb[1] (dbR);
            float yL = xL * mL * c;
            float yR = xR * mR * c;

            if (softClip)
            {
                for (float* y : { &yL, &yR })
                {
                    const float u = *y / c;
                    // Above k, taken as a fraction of the ceiling, a tanh curve approaches 1.
                    // Example: k 0.5 and u 1 give 0.5 + 0.5·tanh(1) ≈ 0.88 of c.
                    if (std::abs (u) > k)
                        *y = (u < 0.0f ? -1.0f : 1.0f) * (k + (1.0f - k) * std::tanh ((std::abs (u) - k) / (1.0f - k))) * c;
                }
            }

            // Written back into the same ring slot for the way down.
            upL[i] = yL;
            upR[i] = yR;
        }
    };

    // upDone, loopDone and downDone count the blocks each has finished; a
    // block's place in the ring is free again once it has gone down.
    std::atomic<int> upDone { 0 }, loopDone { 0 }, downDone { 0 };
    // Waits until block b - 16, which last used this slot, has gone down.
    const auto upTo = [&] (int b)
    {
        waitUntil (downDone, b - ringBlocks + 1);
        upBlock (b);
        upDone.store (b + 1, std::memory_order_release);
    };
    const auto downTo = [&] (int b)
    {
        // A block goes down only after the loop has finished it.
        waitUntil (loopDone, b + 1);
        downBlock (b);
        downDone.store (b + 1, std::memory_order_release);
    };

    std::thread upThread, downThread;
    // Helper threads are used only for more than one block. A thread that fails to start leaves
    // its way to this thread.
    if (helpers && numBlocks > 1)
    {
        try { upThread = std::thread ([&] { for (int b = 0; b < numBlocks; ++b) upTo (b); }); }
        catch (const std::system_error&) {}
        try { downThread = std::thread ([&] { for (int b = 0; b < numBlocks; ++b) downTo (b); }); }
        catch (const std::system_error&) {}
    }

    // Whatever has no thread of its own runs here, block by block.
    for (int b = 0; b < numBlocks; ++b)
    {
        // The loop always runs here, in block order, because its state carries from block to
        // block.
        if (upThread.joinable())
            waitUntil (upDone, b + 1);
        else
            upTo (b);
        loopBlock (b);
        loopDone.store (b + 1, std::memory_order_release);
        // With no down thread, each block goes down right after its loop, which also frees its
        // slot for upTo.
        if (! downThread.joinable())
            downTo (b);
    }
    if (upThread.joinable())
        upThread.join();
    if (downThread.joinable())
        downThread.join();
}

//==============================================================================
bool ReactiveRenderMemo::holds (double sampleRate, const ReactiveSettings& settings, const juce::AudioBuffer<float>& buffer, float gainDb) const
{
    // A hit needs a valid memo, the same rate, bitwise-equal gain and settings, the same shape,
    // and bitwise-equal samples in the first two channels.
    const int channels = std::min (2, buffer.getNumChannels());
    if (! valid || sampleRate != lastSampleRate || ! sameBits (gainDb, lastGainDb) || std::memcmp (&settings, &lastSettings, sizeof settings) != 0
        || input.getNumChannels() != channels || input.getNumSamples() != buffer.getNumSamples())
        return false;
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp (input.getReadPointer (ch), buffer.getReadPointer (ch), sizeof (float) * (size_t) buffer.getNumSamples()) != 0)
            return false;
    return true;
}

void ReactiveRenderMemo::render (double sampleRate, const ReactiveSettings& settings, juce::AudioBuffer<float>& buffer, float gainDb)
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    if (n < 1 || channels < 1)
        return;

    // One render at a time per memo, with the check and the update under the same lock.
    const std::lock_guard<std::mutex> guard (lock);
    if (holds (sampleRate, settings, buffer, gainDb))
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, output, ch, 0, n);
        return;
    }

    // Marked invalid before the key is replaced, so if anything below throws, the half-written key
    // is never matched.
    valid = false;
    // With avoidReallocating set, the existing memory is reused when it is large enough.
    input.setSize (channels, n, false, false, true);
    for (int ch = 0; ch < channels; ++ch)
        input.copyFrom (ch, 0, buffer, ch, 0, n);
    // input holds the copy taken before the render. The render itself works in place on the
    // caller's buffer.
    renderReactive (sampleRate, settings, buffer, gainDb, helpers);
    output.setSize (channels, n, false, false, true);
    for (int ch = 0; ch < channels; ++ch)
        output.copyFrom (ch, 0, buffer, ch, 0, n);
    lastSampleRate = sampleRate;
    lastSettings = settings;
    lastGainDb = gainDb;
    valid = true;
}
}
