// The limiter stage of the chain: block entry (ceiling, settings), routing to
// one of its paths, the paths themselves, the section-off delay, preparation,
// and the latency each path really has.

#include "OrvelleBeta3Processor.h"

#include <cmath>

using orvelle::ParamId;

namespace
{
    // The peak ceiling is used when true-peak mode is off. The true-peak ceiling replaces it per
    // block when true-peak mode is on.
    constexpr float ceilingSamplePeak = 0.96605f;   // -0.3 dBFS
    constexpr float ceilingTruePeak = 0.8912509f;   // -1.0 dBTP

    // std::round sends halves away from zero, so 52.8 gives 53 and 48.5 gives 49. The cast then
    // only drops the fraction of a value that is already whole.
    int roundHalfAway (double v) noexcept { return (int) std::round (v); }

    // The framework's linear ramp ignores a new target only when it is exactly
    // the old one; ours also ignores one within float tolerance of it.
    bool approximatelyEqual (float a, float b) noexcept
    {
        // Values count as equal when the gap is within FLT_MIN, or within FLT_EPSILON times the
        // larger magnitude. For 1.0 against 1.0000001 the gap of about 1.19e-7 passes, so a target
        // that differs only by rounding leaves a running ramp alone.
        const float diff = std::abs (a - b);
        return diff <= 1.1754944e-38f || diff <= 1.1920929e-07f * std::max (std::abs (a), std::abs (b));
    }

    // A value that is not finite would poison the gain state for good; the
    // limiter takes it as silence.
    void replaceNonFinite (float* x, int n) noexcept
    {
        // Each NaN or infinity becomes 0.0 in place, and finite samples are left as they are.
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }

    // Hard clip in place to the range from -limit to limit. A sample already inside the range is
    // unchanged.
    void clampTo (float* x, int n, float limit) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = std::clamp (x[i], -limit, limit);
    }
}

//==============================================================================
// Routing and latency

OrvelleBeta3Processor::LimiterRoute OrvelleBeta3Processor::chooseLimiterRoute (bool stereo) const noexcept
{
    // With the section off, the route comes back default-constructed, so every flag and the path
    // keep whatever the type's defaults are.
    LimiterRoute route;
    if (! sectionOn.limOn)
        return route;

    const bool reactive = params.isOn (ParamId::limReactive);
    const bool multiband = params.isOn (ParamId::limMbMode);
    const bool solo = params.isOn (ParamId::limLfSoloLow) || params.isOn (ParamId::limLfSoloHigh);
    const bool soloLimited = params.isOn (ParamId::limSoloLimited);
    const bool oversampler = limiterOversampler != nullptr;

    // The multiband pre-stage runs only on stereo blocks. For the non-reactive limiter it runs
    // whenever multiband mode is on; for the reactive one it runs only when its pre-stage switch
    // is on.
    route.preStage = stereo && ((multiband && ! reactive) || (reactive && params.isOn (ParamId::limRMbPre)));
    // The pre-stage's brick stage counts only when a band is soloed and the solo is limited.
    // computeLfDecoupleLatency reads this flag for its delay.
    route.preStageBrick = route.preStage && solo && soloLimited;

    // True peaks: the true-peak stage ends every path (the base path also
    // steers its own gain by its marks); the delta monitor has none.
    const bool truePeak = sectionOn.limTruePeak;
    const bool delta = params.isOn (ParamId::limRDelta);

    // The branches are tried in order and the first match wins, so Type 3 beats Type I. Every
    // branch but the last needs a stereo block, so a mono block always takes the base path. A
    // reactive stereo block with neither the Type 3 switch nor an oversampler also lands there,
    // since band solo needs the non-reactive limiter.
    if (reactive && stereo && params.isOn (ParamId::limRInvisible))
    {
        route.path = LimiterPath::type3;
        route.truePeakStage = truePeak && ! delta;
    }
    else if (reactive && stereo && oversampler)
    {
        route.path = LimiterPath::typeOne;
        route.truePeakStage = (truePeak || params.isOn (ParamId::limRTpTrim)) && ! delta;
    }
    else if (! reactive && multiband && solo && stereo)
    {
        route.path = LimiterPath::bandSolo;
        route.truePeakStage = truePeak;
    }
    else if (params.isOn (ParamId::limOversample) && ! multiband && stereo && oversampler)
    {
        route.path = LimiterPath::oversampledBrick;
        route.truePeakStage = truePeak;
    }
    else
    {
        route.path = LimiterPath::baseRate;
        // The LF brick stage counts only on stereo blocks with LF decouple on, and then only when
        // no band is soloed or the solo is limited.
        const bool lfStage = stereo && params.isOn (ParamId::limLfDecouple);
        route.lfBrick = lfStage && (! solo || soloLimited);
        route.truePeakStage = truePeak;
    }
    return route;
}

int OrvelleBeta3Processor::type3Window() const noexcept
{
    // The window is 1.1 ms rounded: 53 samples at 48 kHz, 49 at 44.1 kHz, and 53 before a rate is
    // known. It is then capped at the lookahead and held to at least 2, so a 30-sample lookahead
    // gives 30 and a 1-sample one gives 2.
    int w = sampleRate > 0.0 ? roundHalfAway (0.0011 * sampleRate) : 53;
    w = std::min (w, lookaheadSamples.load (std::memory_order_relaxed));
    return std::max (w, 2);
}

int OrvelleBeta3Processor::computeLimiterLatency() const
{
    const int lookahead = lookaheadSamples.load (std::memory_order_relaxed);
    // The route is chosen with the current settings, counting the block as stereo when the
    // processor has at least two input channels.
    const auto route = chooseLimiterRoute (getTotalNumInputChannels() >= 2);
    const int truePeakDelay = route.truePeakStage ? limiterTruePeakStage.getDelay() : 0;

    switch (route.path)
    {
        case LimiterPath::type3:
        {
            // Ride and core each delay by the window; clean mode adds its two
            // 1 ms correction stages.
            int latency = 2 * type3Window();
            // The clean delay is read from the first core only; processLimiterType3 gives both
            // cores the same clean mode. At 48 kHz a 53-sample window gives 106 samples before the
            // clean and true-peak delays.
            if (sectionOn.limClean)
                latency += type3Core[0].getCleanDelay();
            return latency + truePeakDelay;
        }
        case LimiterPath::typeOne:
            return truePeakDelay;
        case LimiterPath::oversampledBrick:
            // The oversampled brick path reports the base-rate delay that OversampledBrickPath
            // derives from the lookahead count.
            return OversampledBrickPath::baseRateDelay (lookahead) + truePeakDelay;
        case LimiterPath::sectionOff:
        case LimiterPath::bandSolo:
        case LimiterPath::baseRate:
            break;
    }
    // The band-solo and base paths delay by the full lookahead through the rings, plus the
    // true-peak stage when it runs.
    return lookahead + truePeakDelay;
}

int OrvelleBeta3Processor::computeLfDecoupleLatency() const
{
    // The 64-sample brick stage, wherever it is in the signal path this block.
    const auto route = chooseLimiterRoute (getTotalNumInputChannels() >= 2);
    // Both brick stages can count at once, which doubles the delay. An example is a reactive
    // stereo block with its pre-stage, a limited solo and LF decouple but no oversampler: it takes
    // the base path with both flags set.
    return (route.lfBrick ? LimiterBrickStage::delay : 0) + (route.preStageBrick ? LimiterBrickStage::delay : 0);
}

int OrvelleBeta3Processor::limiterOversamplerLatency() const
{
    if (limiterOversampler == nullptr)
        return 0;

    const auto path = chooseLimiterRoute (getTotalNumInputChannels() >= 2).path;
    if (path != LimiterPath::typeOne && path != LimiterPath::oversampledBrick)
        return 0;

    // Only the two paths that run through the oversampler report its latency, rounded to whole
    // samples. Every other route, and a missing oversampler, reports 0.
    return roundHalfAway (limiterOversampler->getLatencyInSamples());
}

//==============================================================================
// Preparation

void OrvelleBeta3Processor::prepareLimiterStage (double rate, int maxBlock)
{
    // Every limiter stage is reset or prepared for the new rate, so state from the old rate does
    // not reach the next block.
    limiterBrickPath.reset();
    limiterRelease.prepare (rate);
    limiterBrickStage.reset();
    limiterMultiband.prepare (rate);
    limiterLfStage.prepare (rate);
    reactiveLimiter.reset();
    limiterShape.makeKernel();

    // The gain ramp spans 20 ms, which is 960 steps at 48 kHz. It starts at unity, so a non-zero
    // gain setting ramps in from 1.0 on the first block.
    limGainRamp.reset ((int) std::floor (0.02 * rate));
    limGainRamp.setCurrentAndTargetValue (1.0f);

    // The buffer holds one true-peak mark per sample of the largest block, and at least one.
    // processLimiterBaseRate reads it by sample index, so it relies on blocks no longer than
    // maxBlock.
    limiterTruePeaks.assign ((size_t) std::max (1, maxBlock), 0.0f);

    limiterTruePeakStage.prepare (rate);
}

void OrvelleBeta3Processor::prepareType3Stage (double rate)
{
    // The window room is 10 ms plus 8 samples, 488 at 48 kHz. That is well above the 1.1 ms that
    // type3Window can ask for.
    const int maxWindow = (int) std::ceil (0.01 * rate) + 8;
    for (auto& ride : type3Ride)
        ride.prepare (rate, maxWindow);
    for (auto& core : type3Core)
        core.prepare (rate, maxWindow);
}

void OrvelleBeta3Processor::clearLimiterLookahead()
{
    // The rings are emptied so audio from before the change is not delayed into the output. The
    // linked window is invalidated along with them.
    for (auto& ring : lookaheadRings)
        ring.clear();
    limiterLinkedWindow.invalidate();
    // Snapping the ramp to unity means the next block's gain target starts a fresh 20 ms ramp from
    // 1.0.
    limGainRamp.setCurrentAndTargetValue (1.0f);
}

//==============================================================================
// The per-channel computers and the band-stage entry points

// The gain is worked out in dB and back, so a sample the safety step brings
// exactly to the ceiling may come out a float step above it; the clamps take
// that step back.

float OrvelleBeta3Processor::modernLookaheadGain (LookaheadRing& ring, bool guard, float sample, float truePeak)
{
    // The step carries the current lookahead and true-peak latency. Its fifth field is false here
    // and true in the vintage computer below, which is the only difference between the two.
    const LookaheadStep step { limiterShape, lookaheadSamples.load (std::memory_order_relaxed), truePeakLatency(), guard, false };
    return std::clamp (lookaheadChannelSample (ring, step, sample, truePeak) * limiterCeiling, -limiterCeiling, limiterCeiling);
}

float OrvelleBeta3Processor::vintageLookaheadGain (LookaheadRing& ring, bool guard, float sample, float truePeak)
{
    const LookaheadStep step { limiterShape, lookaheadSamples.load (std::memory_order_relaxed), truePeakLatency(), guard, true };
    return std::clamp (lookaheadChannelSample (ring, step, sample, truePeak) * limiterCeiling, -limiterCeiling, limiterCeiling);
}

void OrvelleBeta3Processor::smoothLimiterGain (float& outL, float& outR, float delayedL, float delayedR, float gainDb)
{
    // One sample pair goes to the LF stage, together with this block's solo flags, brick stage,
    // shape and ceiling. Events are counted in the shared LF counter.
    limiterLfStage.process (outL, outR, delayedL, delayedR, gainDb, limiterSolo, limiterBrickStage, limiterShape,
                            limiterCeiling, &holds.limiterLfEventCount);
}

void OrvelleBeta3Processor::processMultibandLimiterWindow (float& outL, float& outR, float inL, float inR)
{
    // One sample pair runs through the brick stage with this block's shape, counting events in the
    // same LF counter as the LF stage.
    limiterBrickStage.process (outL, outR, inL, inR, limiterShape, &holds.limiterLfEventCount);
}

//==============================================================================
// Block entry and routing

void OrvelleBeta3Processor::processLimiterOffPath (ChainBlock& block)
{
    // Zeroing both gain values of every ring means a limiter switched back on starts from no
    // reduction rather than a stale one.
    const int lookahead = lookaheadSamples.load (std::memory_order_relaxed);
    for (auto& ring : lookaheadRings)
        ring.slewGainDb = ring.gainDb = 0.0f;

    // The audio still passes through the rings at the full lookahead, so the block keeps that
    // delay while the limiter does nothing.
    delayThroughLookaheadRings (block.left, block.right, block.numSamples, lookahead);
}

void OrvelleBeta3Processor::delayThroughLookaheadRings (float* left, float* right, int numSamples, int delay) noexcept
{
    auto& ringL = lookaheadRings[0];
    auto& ringR = lookaheadRings[1];
    for (int i = 0; i < numSamples; ++i)
    {
        // The left sample is kept before it is overwritten, because a mono block feeds that same
        // value to the right ring.
        const float l = left[i];
        left[i] = ringL.delaySample (l, delay);
        // A mono block keeps the right ring in step with the left one.
        if (right != nullptr)
            right[i] = ringR.delaySample (right[i], delay);
        else
            ringR.delaySample (l, delay);
    }
}

void OrvelleBeta3Processor::applyLimiterGainRamp (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Each sample pair takes one ramp value, so both channels get the same gain and the ramp
        // advances once per sample.
        const float k = limGainRamp.getNextValue();
        left[i] *= k;
        if (right != nullptr)
            right[i] *= k;
    }
}

void OrvelleBeta3Processor::processLimiterStage (ChainBlock& block)
{
    const int n = block.numSamples;
    float* left = block.left;
    float* right = block.right;
    // An empty block, or one with no left channel, leaves every state untouched. A null right
    // channel means the block is mono.
    if (n <= 0 || left == nullptr)
        return;

    // Non-finite samples are cleared before any filter, ring or gain state sees them.
    replaceNonFinite (left, n);
    if (right != nullptr)
        replaceNonFinite (right, n);

    // 1. Ceiling.
    limiterCeiling = sectionOn.limTruePeak ? ceilingTruePeak : ceilingSamplePeak;

    // 2. Settings.
    limiterShape.set (params.get (ParamId::limAttack), params.get (ParamId::limKnee));

    // The dual release is cleared on every block with the switch off, before the release time is
    // set.
    const bool dualRelease = params.isOn (ParamId::limDualRelease);
    if (! dualRelease)
        limiterRelease.clearDual();

    const bool reactive = params.isOn (ParamId::limReactive);
    // The reactive limiter is reconfigured only while reactive mode is on; with it off, the
    // limiter keeps its last settings.
    if (reactive)
        configureReactiveLimiter();

    limiterRelease.setReleaseMs (sampleRate, params.get (ParamId::limRelMs));
    limiterBrickStage.setReleaseMs (sampleRate, params.get (ParamId::limBrickRelMs));

    // The solo flags are rebuilt on every block. The pre-stage, the LF stage and the band-solo
    // path all share them.
    limiterSolo.low = params.isOn (ParamId::limLfSoloLow);
    limiterSolo.high = params.isOn (ParamId::limLfSoloHigh);
    limiterSolo.limited = params.isOn (ParamId::limSoloLimited);

    const bool lfDecouple = params.isOn (ParamId::limLfDecouple);
    // The LF crossover and envelopes are updated only while decoupling is on.
    if (lfDecouple)
        limiterLfStage.configure (sampleRate, params.get (ParamId::limLfCrossHz), params.get (ParamId::limLfLowRelMs),
                                  params.get (ParamId::limLfLowAtkMs), params.get (ParamId::limLfHighRelMs),
                                  params.get (ParamId::limLfLink));

    // The gain setting is in dB, so 6 dB gives about 1.995 and 0 dB gives 1.0.
    const float gainTarget = std::pow (10.0f, params.get (ParamId::limGain) / 20.0f);
    // The ramp is retargeted only when the value moves past float tolerance, so an unchanged
    // setting lets a running ramp finish.
    if (! approximatelyEqual (gainTarget, limGainRamp.getTargetValue()))
        limGainRamp.setTargetValue (gainTarget);

    // 3. Routing.
    const auto route = chooseLimiterRoute (right != nullptr);

    // Both band minima stay at 0 dB unless the pre-stage runs, so bandMinDb then adds nothing.
    float lowMinDb = 0.0f, highMinDb = 0.0f;
    if (route.preStage)
    {
        limiterMultiband.configure (sampleRate, params.get (ParamId::limMbCrossHz), params.get (ParamId::limMbLowRelMs),
                                    params.get (ParamId::limMbHighRelMs), params.get (ParamId::limMbLowAtkMs),
                                    params.get (ParamId::limMbHighAtkMs));
        // The pre-stage draws the gain ramp one value per sample through the lambda. gainApplied
        // then tells every path below not to draw it again, which would advance the ramp two steps
        // per sample.
        limiterMultiband.process (left, right, n, [this] (int) { return limGainRamp.getNextValue(); }, limiterSolo,
                                  limiterBrickStage, limiterShape, limiterCeiling, &holds.limiterLfEventCount,
                                  lowMinDb, highMinDb);
        holds.multibandGrDb[0] = lowMinDb;
        holds.multibandGrDb[1] = highMinDb;
    }
    // The band with the deeper reduction sets bandMinDb, so -3 and -1.5 dB give -3.
    const float bandMinDb = std::min (lowMinDb, highMinDb);
    const bool gainApplied = route.preStage;

    float reductionDb = 0.0f;
    switch (route.path)
    {
        case LimiterPath::type3:
            reductionDb = processLimiterType3 (left, right, n, gainApplied) + bandMinDb;
            break;

        case LimiterPath::typeOne:
            reductionDb = processLimiterTypeOne (left, right, n, gainApplied) + bandMinDb;
            break;

        case LimiterPath::bandSolo:
            // The pre-stage's solo is the output; it keeps the lookahead delay
            // that the latency report counts.
            delayThroughLookaheadRings (left, right, n, lookaheadSamples.load (std::memory_order_relaxed));
            // This route needs a stereo block, so both channels exist. With a limited solo they
            // are hard-clipped to the ceiling.
            if (limiterSolo.limited)
            {
                clampTo (left, n, limiterCeiling);
                clampTo (right, n, limiterCeiling);
            }
            holds.brickwallGrDb = 0.0f;
            reductionDb = bandMinDb;
            break;

        case LimiterPath::oversampledBrick:
            reductionDb = processLimiterOversampled (left, right, n, gainApplied, dualRelease);
            break;

        case LimiterPath::baseRate:
        case LimiterPath::sectionOff:
            reductionDb = processLimiterBaseRate (left, right, n, gainApplied, dualRelease, lfDecouple);
            // In multiband mode the brick reduction is published on its own before the band
            // reduction is added.
            if (params.isOn (ParamId::limMbMode))
            {
                holds.brickwallGrDb = reductionDb;
                reductionDb += bandMinDb;
            }
            break;
    }

    // Clearing primed when the stage is skipped makes processLimiterTruePeakStage prime it again
    // on the block where it returns.
    if (route.truePeakStage)
        processLimiterTruePeakStage (left, right, n);
    else
        limiterTruePeakStage.primed = false;

    // 4. Publish.
    holds.limiterGrHoldDb.pushDown (reductionDb);
}

void OrvelleBeta3Processor::processLimiterTruePeakStage (float* left, float* right, int n)
{
    if (! limiterTruePeakStage.primed)
        limiterTruePeakStage.prime();
    limiterTruePeakStage.process (left, right, n, limiterCeiling);
}

void OrvelleBeta3Processor::configureReactiveLimiter() noexcept
{
    // Every reactive parameter is read again on each call and handed over in one set together with
    // the rate.
    ReactiveLimiter::Parameters p;
    p.modeIndex = params.index (ParamId::limRMode);
    p.attackMs = params.get (ParamId::limRAttack);
    p.releaseMs = params.get (ParamId::limRRelease);
    p.jerkPercent = params.get (ParamId::limRJerk);
    p.kneePercent = params.get (ParamId::limRKnee);
    p.bypassController = params.isOn (ParamId::limRByCtrl);
    p.bypassClip = params.isOn (ParamId::limRByClip);
    p.hold = params.isOn (ParamId::limRHold);
    p.holdMs = params.get (ParamId::limRHoldMs);
    p.softClip = params.isOn (ParamId::limRSoftClip);
    p.autoRelease = params.isOn (ParamId::limRAutoRel);
    p.autoReleasePercent = params.get (ParamId::limRAutoRelAmt);
    p.clipKneePercent = params.get (ParamId::limRClipKnee);
    p.detectorHighPass = params.isOn (ParamId::limRDetHpf);
    p.detectorHighPassHz = params.get (ParamId::limRDetHpfHz);
    p.linkPercent = params.get (ParamId::limRLink);
    p.anticipation = params.get (ParamId::limRSlopeX);
    p.anticipationSmoothPercent = params.get (ParamId::limRSlopeSm);
    reactiveLimiter.configure (sampleRate, p);
}

//==============================================================================
// Base-rate lookahead path

float OrvelleBeta3Processor::processLimiterBaseRate (float* left, float* right, int n, bool gainApplied,
                                                     bool dualRelease, bool lfDecouple)
{
    // In true-peak mode the block's marks are measured before the gain ramp. Each mark is
    // therefore scaled by the same ramp value k as its sample.
    const bool guard = sectionOn.limTruePeak;
    if (guard)
    {
        float* channels[2] = { left, right };
        // The view wraps the block's own channel pointers: two channels when right exists, one
        // otherwise.
        const juce::AudioBuffer<float> view (channels, right != nullptr ? 2 : 1, n);
        limiterTruePeak.measureTruePeaks (view, limiterTruePeaks);
    }

    const LookaheadStep step { limiterShape, lookaheadSamples.load (std::memory_order_relaxed), truePeakLatency(),
                               guard, params.isOn (ParamId::limVintage), limiterPlainScan };
    auto& ringL = lookaheadRings[0];
    auto& ringR = lookaheadRings[1];
    float reductionDb = 0.0f;

    if (right == nullptr)
    {
        // One channel: each ring runs its own computer; the right one follows
        // the same input and its result is dropped.
        for (int i = 0; i < n; ++i)
        {
            const float k = gainApplied ? 1.0f : limGainRamp.getNextValue();
            const float x = left[i] * k;
            const float tp = guard ? k * limiterTruePeaks[(size_t) i] : 0.0f;
            left[i] = std::clamp (lookaheadChannelSample (ringL, step, x, tp) * limiterCeiling, -limiterCeiling, limiterCeiling);
            lookaheadChannelSample (ringR, step, x, tp);
            // The reduction is the lowest gain either ring reached in the block, so -2.5 and -4 dB
            // give -4.
            reductionDb = std::min (reductionDb, std::min (ringL.gainDb, ringR.gainDb));
        }
        return reductionDb;
    }

    // On a stereo block both rings give one linked gain. The release smooths it, and it is written
    // back to the rings before the next sample.
    for (int i = 0; i < n; ++i)
    {
        const float k = gainApplied ? 1.0f : limGainRamp.getNextValue();
        const float tp = guard ? k * limiterTruePeaks[(size_t) i] : 0.0f;

        float dL, dR;
        // dL and dR come back as the delayed samples that the gain is applied to.
        const float g = lookaheadLinkedGain (ringL, ringR, limiterLinkedWindow, step, left[i] * k, right[i] * k, tp,
                                             dL, dR, &holds.limiterMainEventCount);
        const float out = limiterRelease.process (g, dualRelease, lfDecouple);
        lookaheadLinkedFinish (ringL, ringR, out);

        if (lfDecouple)
        {
            // With LF decoupling, the LF stage writes the output pair from the delayed samples and
            // the smoothed gain.
            smoothLimiterGain (left[i], right[i], dL, dR, out);
        }
        else
        {
            // Otherwise the dB gain turns linear and takes the ceiling with it: -6 dB and a 0.966
            // ceiling give about 0.484.
            const float gain = limiterlaw::dbToGain (out) * limiterCeiling;
            left[i] = dL * gain;
            right[i] = dR * gain;
        }
        left[i] = std::clamp (left[i], -limiterCeiling, limiterCeiling);
        right[i] = std::clamp (right[i], -limiterCeiling, limiterCeiling);
        reductionDb = std::min (reductionDb, out);
    }
    return reductionDb;
}

//==============================================================================
// Oversampled brick path

float OrvelleBeta3Processor::processLimiterOversampled (float* left, float* right, int n, bool gainApplied, bool dualRelease)
{
    // The gain ramp goes on at the base rate before upsampling, unless the pre-stage already drew
    // it.
    if (! gainApplied)
        applyLimiterGainRamp (left, right, n);

    float* channels[2] = { left, right };
    // The block has two channels because this path is chosen only for stereo blocks.
    juce::dsp::AudioBlock<float> base (channels, 2, (size_t) n);
    auto up = limiterOversampler->processSamplesUp (base);

    limiterBrickPath.plainScan = limiterPlainScan;
    // The limiting runs in the oversampler's buffer, using the lookahead count, this block's
    // shape, the shared release and the ceiling. It returns the reduction in dB.
    const float gainDb = limiterBrickPath.process (up.getChannelPointer (0), up.getChannelPointer (1),
                                                   (int) up.getNumSamples(), lookaheadSamples.load (std::memory_order_relaxed),
                                                   limiterShape, limiterRelease, dualRelease, limiterCeiling);

    // Down-sampling writes the limited audio back into left and right.
    limiterOversampler->processSamplesDown (base);

    // The down-sampling filters ring over the limited peaks; nothing leaves
    // above the ceiling.
    clampTo (left, n, limiterCeiling);
    clampTo (right, n, limiterCeiling);
    return gainDb;
}

//==============================================================================
// Reactive Type I path

float OrvelleBeta3Processor::processLimiterTypeOne (float* left, float* right, int n, bool gainApplied)
{
    if (! gainApplied)
        applyLimiterGainRamp (left, right, n);

    // The delta flag goes to the reactive limiter along with the ceiling and the brick path.
    const bool delta = params.isOn (ParamId::limRDelta);

    float* channels[2] = { left, right };
    juce::dsp::AudioBlock<float> base (channels, 2, (size_t) n);
    auto up = limiterOversampler->processSamplesUp (base);
    const float reductionDb = reactiveLimiter.processOversampled (up.getChannelPointer (0), up.getChannelPointer (1),
                                                                  (int) up.getNumSamples(), limiterCeiling, delta,
                                                                  limiterBrickPath);
    limiterOversampler->processSamplesDown (base);

    // With safety bypassed the clamps are skipped, and nothing on this path holds the output to
    // the ceiling.
    if (! params.isOn (ParamId::limRBySafety))
    {
        clampTo (left, n, limiterCeiling);
        clampTo (right, n, limiterCeiling);
    }

    // The true-peak trim (the true-peak stage) follows in the block entry.
    return reductionDb;
}

//==============================================================================
// Type 3 path

float OrvelleBeta3Processor::processLimiterType3 (float* left, float* right, int n, bool gainApplied)
{
    if (! gainApplied)
        applyLimiterGainRamp (left, right, n);

    // The window is the same value computeLimiterLatency counts twice for this path.
    const int w = type3Window();
    const bool rideOn = params.isOn (ParamId::limRRiderOn);
    // The trim applies only with the ride on; 3 dB gives about 1.413. With the ride off the trim
    // is 1.0.
    const float trim = rideOn ? std::pow (10.0f, params.get (ParamId::limRT3Trim) / 20.0f) : 1.0f;

    const float capSetting = params.get (ParamId::limRT3Cap);
    // The ride attack is used only in clean mode and is held to 0–20 ms; outside clean mode it is
    // 0.
    const float rideAttack = std::clamp (sectionOn.limClean ? params.get (ParamId::limRRiderAtk) : 0.0f, 0.0f, 20.0f);
    for (auto& ride : type3Ride)
    {
        ride.ceiling = limiterCeiling;
        ride.setWindow (w);
        ride.bypassed = ! rideOn;
        // A bypassed ride has its gain zeroed, so its dB adds nothing to the reported reduction.
        if (! rideOn)
            ride.gainDb = 0.0f;
        ride.smart = params.isOn (ParamId::limRRiderSmart);
        // A cap above 0.01 becomes a negative dB limit, so 6 gives -6 dB. A setting at or below
        // 0.01 gives +1 dB.
        ride.capDb = capSetting > 0.01f ? -capSetting : 1.0f;
        ride.setAttackMs (rideAttack);
    }

    for (auto& core : type3Core)
    {
        core.ceiling = limiterCeiling;
        core.setWindow (w);
        core.notchAdapt = params.isOn (ParamId::limRNotchAdapt);
        // The character setting is scaled by 0.01, so 50 becomes 0.5.
        core.setCharacter (params.get (ParamId::limRT3Character) * 0.01f);
        core.lfHold = params.isOn (ParamId::limRLfHold);
        core.setCleanMode (sectionOn.limClean);
        core.setHfProtection (params.get (ParamId::limRHfFreq), params.get (ParamId::limRHfMargin),
                              params.get (ParamId::limRHfRel), params.get (ParamId::limRHfAtk));
        core.bypassDips = params.isOn (ParamId::limRByDips);
        core.bypassCap = params.isOn (ParamId::limRByCap);
    }

    const bool link = params.isOn (ParamId::limRT3Link);
    // louder returns whichever sample has the larger magnitude, keeping its sign, and returns the
    // first one on a tie.
    auto louder = [] (float a, float b) noexcept { return std::abs (b) <= std::abs (a) ? a : b; };

    float blockMinDb = 0.0f;
    // right exists here, since the Type 3 route needs a stereo block.
    for (int i = 0; i < n; ++i)
    {
        float l = left[i] * trim;
        float r = right[i] * trim;

        // When linked, both detectors see the louder sample, so both channels are detected alike.
        // When unlinked, each detector sees its own channel.
        float detL = link ? louder (l, r) : l;
        float detR = link ? detL : r;
        const float rideDbL = type3Ride[0].processSample (detL, l);
        const float rideDbR = type3Ride[1].processSample (detR, r);

        // The detectors are taken again from the samples as the ride left them, before the cores
        // run.
        detL = link ? louder (l, r) : l;
        detR = link ? detL : r;
        const float gL = type3Core[0].processSample (detL, l);
        const float gR = type3Core[1].processSample (detR, r);

        left[i] = l;
        right[i] = r;

        // Each core gain is turned to dB with a floor of 1e-6, which is -120 dB, and its ride's dB
        // is added. The deeper channel wins, so a 0.5 gain with a -2 dB ride gives about -8.02 dB.
        const float grDb = std::min (20.0f * std::log10 (std::max (gL, 1e-6f)) + rideDbL,
                                     20.0f * std::log10 (std::max (gR, 1e-6f)) + rideDbR);
        blockMinDb = std::min (blockMinDb, grDb);
    }

    // Unless safety is bypassed, the samples are hard-clipped to the ceiling before the true-peak
    // stage.
    if (! params.isOn (ParamId::limRBySafety))
    {
        clampTo (left, n, limiterCeiling);
        clampTo (right, n, limiterCeiling);
    }

    // The true-peak stage follows in the block entry.
    return blockMinDb;
}
