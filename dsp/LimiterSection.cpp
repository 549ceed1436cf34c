// The limiter family: block entry (ceiling, settings), routing to one of its
// paths, the paths themselves, the section-off delay, preparation, and the
// latency each path really has.

#include "LimiterSection.h"

#include "FourTimesOversampler.h"

#include <cmath>

namespace
{
    // The peak ceiling is used when true-peak mode is off. The true-peak ceiling replaces it per
    // block when true-peak mode is on.
    constexpr float ceilingSamplePeak = 0.96605f;   // -0.3 dBFS
    constexpr float ceilingTruePeak = 0.8912509f;   // -1.0 dBTP

    // std::round sends halves away from zero, so 52.8 gives 53. The cast then only drops the
    // fraction of a value that is already whole.
    int roundHalfAway (double v) noexcept { return (int) std::round (v); }

    // The framework's linear ramp ignores a new target only when it is exactly
    // the old one; ours also ignores one within float tolerance of it.
    bool approximatelyEqual (float a, float b) noexcept
    {
        // Values count as equal when the gap is within FLT_MIN, or within FLT_EPSILON times the
        // larger magnitude. For example, 1.0 against 1.0000001 counts as equal.
        const float diff = std::abs (a - b);
        return diff <= 1.1754944e-38f || diff <= 1.1920929e-07f * std::max (std::abs (a), std::abs (b));
    }

    // A value that is not finite would poison the gain state for good; the
    // limiter takes it as silence.
    void replaceNonFinite (float* x, int n) noexcept
    {
        // Each NaN or infinity becomes 0.0 in place, and finite samples are untouched.
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }

    // Hard clip in place to the range from -limit to limit.
    void clampTo (float* x, int n, float limit) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = std::clamp (x[i], -limit, limit);
    }
}

//==============================================================================
// Routing and latency

LimiterSection::Route LimiterSection::chooseRoute (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept
{
    Route route;
    // With the section off, the route comes back default-constructed.
    if (! switches.on)
        return route;

    const bool reactive = settings.reactive;
    const bool multiband = settings.multiband;
    const bool solo = settings.soloLow || settings.soloHigh;
    const bool soloLimited = settings.soloLimited;
    const bool oversampled = oversampler != nullptr;

    // The pre-stage needs a stereo block. It runs for multiband mode without reactive, or for
    // reactive with its pre-stage switch on.
    route.preStage = stereo && ((multiband && ! reactive) || (reactive && settings.reactiveMultibandPre));
    route.preStageBrick = route.preStage && solo && soloLimited;

    // True peaks: the true-peak stage ends every path (the base path also
    // steers its own gain by its marks); the delta monitor has none.
    const bool truePeak = switches.truePeak;
    const bool delta = settings.delta;

    // The first matching branch wins, and every branch but the last needs stereo. A mono block
    // therefore always takes the base path, and Type 3 takes priority over Type I.
    if (reactive && stereo && settings.invisible)
    {
        route.path = Path::type3;
        route.truePeakStage = truePeak && ! delta;
    }
    else if (reactive && stereo && oversampled)
    {
        route.path = Path::typeOne;
        route.truePeakStage = (truePeak || settings.truePeakTrim) && ! delta;
    }
    else if (! reactive && multiband && solo && stereo)
    {
        route.path = Path::bandSolo;
        route.truePeakStage = truePeak;
    }
    else if (settings.oversample && ! multiband && stereo && oversampled)
    {
        route.path = Path::oversampledBrick;
        route.truePeakStage = truePeak;
    }
    else
    {
        route.path = Path::baseRate;
        const bool lfStage = stereo && settings.lfDecouple;
        // The LF brick counts only for stereo with LF decouple on, and then when no band is soloed
        // or the solo is limited.
        route.lfBrick = lfStage && (! solo || soloLimited);
        route.truePeakStage = truePeak;
    }
    return route;
}

int LimiterSection::getType3Window() const noexcept
{
    // The window is 1.1 ms rounded, so 53 at 48 kHz, with 53 used before prepare sets a rate. It
    // is capped at the lookahead and held to at least 2.
    int w = sampleRate > 0.0 ? roundHalfAway (0.0011 * sampleRate) : 53;
    w = std::min (w, lookaheadSamples);
    return std::max (w, 2);
}

int LimiterSection::getPathLatency (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept
{
    const int lookahead = lookaheadSamples;
    // The latency follows the route these settings would pick for a block of the given width.
    const auto route = chooseRoute (settings, switches, stereo);
    const int truePeakDelay = route.truePeakStage ? truePeakStage.getDelay() : 0;

    switch (route.path)
    {
        case Path::type3:
        {
            // Ride and core each delay by the window; clean mode adds its two
            // 1 ms correction stages.
            int latency = 2 * getType3Window();
            // Both cores are given the same clean mode, so the first core's clean delay stands for
            // both.
            if (switches.clean)
                latency += type3Core[0].getCleanDelay();
            return latency + truePeakDelay;
        }
        case Path::typeOne:
            return truePeakDelay;
        case Path::oversampledBrick:
            return OversampledBrickPath::baseRateDelay (lookahead) + truePeakDelay;
        case Path::sectionOff:
        case Path::bandSolo:
        case Path::baseRate:
            break;
    }
    // The band-solo and base paths both delay by the full lookahead, plus the true-peak stage when
    // it runs.
    return lookahead + truePeakDelay;
}

void LimiterSection::refreshBrickLatency (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) noexcept
{
    // The 64-sample brick stage, wherever it is in the signal path this block.
    const auto route = chooseRoute (settings, switches, stereo);
    // The result is stored in brickLatency. Both flags can hold at once, as on a reactive base
    // path with a limited solo and LF decouple, which doubles the delay.
    brickLatency = (route.lfBrick ? LimiterBrickStage::delay : 0) + (route.preStageBrick ? LimiterBrickStage::delay : 0);
}

int LimiterSection::getOversamplerLatency (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept
{
    if (oversampler == nullptr)
        return 0;

    const auto path = chooseRoute (settings, switches, stereo).path;
    if (path != Path::typeOne && path != Path::oversampledBrick)
        return 0;

    // Only the two oversampled paths report the oversampler's latency, rounded to whole samples.
    return roundHalfAway (oversampler->getLatencyInSamples());
}

//==============================================================================
// Preparation

void LimiterSection::prepare (double rate, int maxBlock, float lookaheadMs)
{
    // The rate is stored first, because the lookahead and getType3Window derive sample counts from
    // it.
    sampleRate = rate;
    // Each prepare builds a new oversampler sized for maxBlock, which the two oversampled paths
    // use from then on.
    oversampler = makeFourTimesOversampler (maxBlock);
    oversampler->setUsingIntegerLatency (true);   // the 4x paths delay by a whole count of samples

    // Lookahead.
    lookaheadSamples = juce::jlimit (1, 4096, roundHalfAway (rate * lookaheadMs * 0.001));
    // The lookahead just set is held to 1–4096 samples, so 5 ms at 48 kHz gives 240. Recording the
    // ms lets updateLookahead ignore small moves.
    lastLookaheadMs = lookaheadMs;
    // Clearing empties the rings, invalidates the linked window and snaps the gain ramp to unity.
    clearLookahead();

    // Paths, crossovers, release and gain smoothing.
    brickPath.reset();
    release.prepare (rate);
    brickStage.reset();
    multibandStage.prepare (rate);
    lfStage.prepare (rate);
    reactiveLimiter.reset();
    shape.makeKernel();

    // The gain ramp spans 20 ms, 960 steps at 48 kHz, and starts at unity.
    gainRamp.reset ((int) std::floor (0.02 * rate));
    gainRamp.setCurrentAndTargetValue (1.0f);

    // One true-peak mark per sample of the largest block, and at least one. processBaseRate
    // indexes it per sample, so it relies on blocks no longer than maxBlock.
    truePeaks.assign ((size_t) std::max (1, maxBlock), 0.0f);

    truePeakStage.prepare (rate);

    // True peak.
    truePeakMeter.prepare (rate, maxBlock, 2, true);

    // Type 3.
    const int maxWindow = (int) std::ceil (0.01 * rate) + 8;
    // The window room is 10 ms plus 8 samples, 488 at 48 kHz, above the 1.1 ms window the path
    // uses.
    for (auto& ride : type3Ride)
        ride.prepare (rate, maxWindow);
    for (auto& core : type3Core)
        core.prepare (rate, maxWindow);
}

bool LimiterSection::updateLookahead (float ms) noexcept
{
    // 0.05 ms, less a hair: the parameter's 0.05 ms steps land a rounding
    // error short of it in single precision.
    if (! (std::abs (ms - lastLookaheadMs) >= 0.0499f && sampleRate >= 1.0))
        return false;

    // Only a move of at least 0.0499 ms with a known rate gets this far. A NaN ms fails the test
    // and returns false.
    bool changed = false;
    // The rounding and the 1–4096 range match prepare, so 1.00 to 1.05 ms at 44.1 kHz moves 44 to
    // 46 samples.
    const int wanted = juce::jlimit (1, 4096, (int) std::round (sampleRate * ms * 0.001));
    // Only a new sample count clears the rings and the ramp, and the return value reports whether
    // that happened.
    if (wanted != lookaheadSamples)
    {
        lookaheadSamples = wanted;
        clearLookahead();
        changed = true;
    }
    // The ms is recorded even when the count is unchanged, so the next check measures from this
    // value.
    lastLookaheadMs = ms;
    return changed;
}

void LimiterSection::clearLookahead() noexcept
{
    for (auto& ring : rings)
        ring.clear();
    // The linked window is invalidated together with the rings it was built over.
    linkedWindow.invalidate();
    // A snapped ramp means the next gain target restarts a fresh 20 ms ramp from 1.0.
    gainRamp.setCurrentAndTargetValue (1.0f);
}

//==============================================================================
// The LF-decoupled output stage, for one sample pair

// The gain is worked out in dB and back, so a sample the safety step brings
// exactly to the ceiling may come out a float step above it; the clamps take
// that step back.

void LimiterSection::smoothGain (float& outL, float& outR, float delayedL, float delayedR, float gainDb, ReductionHolds& holds)
{
    // One sample pair goes to the LF stage with the block's solo flags, brick stage, shape and
    // ceiling, counting events in holds.
    lfStage.process (outL, outR, delayedL, delayedR, gainDb, solo, brickStage, shape, ceiling, &holds.limiterLfEventCount);
}

//==============================================================================
// Block entry and routing

void LimiterSection::processOff (ChainBlock& block) noexcept
{
    // Zeroing every ring's gain makes a re-enabled limiter start from no reduction.
    for (auto& ring : rings)
        ring.slewGainDb = ring.gainDb = 0.0f;

    // The block still passes through the rings at the full lookahead while the section is off.
    delayThroughRings (block.left, block.right, block.numSamples, lookaheadSamples);
}

void LimiterSection::delayThroughRings (float* left, float* right, int numSamples, int delay) noexcept
{
    auto& ringL = rings[0];
    auto& ringR = rings[1];
    for (int i = 0; i < numSamples; ++i)
    {
        // The left sample is kept because a mono block also feeds it to the right ring.
        const float l = left[i];
        left[i] = ringL.delaySample (l, delay);
        // A mono block keeps the right ring in step with the left one.
        if (right != nullptr)
            right[i] = ringR.delaySample (right[i], delay);
        else
            ringR.delaySample (l, delay);
    }
}

void LimiterSection::applyGainRamp (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // One ramp value per sample pair, so both channels get the same gain.
        const float k = gainRamp.getNextValue();
        left[i] *= k;
        if (right != nullptr)
            right[i] *= k;
    }
}

void LimiterSection::process (ChainBlock& block, const LimiterSettings& settings, const LimiterSwitches& switches,
                              ReductionHolds& holds)
{
    const int n = block.numSamples;
    float* left = block.left;
    float* right = block.right;
    // An empty block, or one with no left channel, leaves all state untouched. A null right
    // channel means mono.
    if (n <= 0 || left == nullptr)
        return;

    // Non-finite samples are cleared before any filter, ring or gain state sees them.
    replaceNonFinite (left, n);
    if (right != nullptr)
        replaceNonFinite (right, n);

    // 1. Ceiling.
    ceiling = switches.truePeak ? ceilingTruePeak : ceilingSamplePeak;

    // 2. Settings.
    shape.set (settings.attack, settings.knee);

    const bool dualRelease = settings.dualRelease;
    // The dual release is cleared on each block with the switch off.
    if (! dualRelease)
        release.clearDual();

    // The reactive limiter is reconfigured only while reactive mode is on.
    if (settings.reactive)
        configureReactive (settings);

    release.setReleaseMs (sampleRate, settings.releaseMs);
    brickStage.setReleaseMs (sampleRate, settings.brickReleaseMs);

    // The solo flags are rebuilt on every block and shared by the pre-stage, the LF stage and band
    // solo.
    solo.low = settings.soloLow;
    solo.high = settings.soloHigh;
    solo.limited = settings.soloLimited;

    const bool lfDecouple = settings.lfDecouple;
    if (lfDecouple)
        lfStage.configure (sampleRate, settings.lfCrossHz, settings.lfLowReleaseMs, settings.lfLowAttackMs,
                           settings.lfHighReleaseMs, settings.lfLink);

    // settings.gain serves as the linear ramp target as given.
    const float gainTarget = settings.gain;
    // The ramp is retargeted only past float tolerance, so an unchanged gain lets a running ramp
    // finish.
    if (! approximatelyEqual (gainTarget, gainRamp.getTargetValue()))
        gainRamp.setTargetValue (gainTarget);

    // 3. Routing.
    const auto route = chooseRoute (settings, switches, right != nullptr);

    // Both band minima stay at 0 dB unless the pre-stage runs.
    float lowMinDb = 0.0f, highMinDb = 0.0f;
    if (route.preStage)
    {
        multibandStage.configure (sampleRate, settings.multibandCrossHz, settings.multibandLowReleaseMs,
                                  settings.multibandHighReleaseMs, settings.multibandLowAttackMs,
                                  settings.multibandHighAttackMs);
        // The pre-stage draws one ramp value per sample through the lambda. gainApplied then keeps
        // the paths below from drawing the ramp a second time.
        multibandStage.process (left, right, n, [this] (int) { return gainRamp.getNextValue(); }, solo,
                                brickStage, shape, ceiling, &holds.limiterLfEventCount, lowMinDb, highMinDb);
        holds.multibandGrDb[0] = lowMinDb;
        holds.multibandGrDb[1] = highMinDb;
    }
    // The deeper band sets bandMinDb, so -3 and -1.5 dB give -3.
    const float bandMinDb = std::min (lowMinDb, highMinDb);
    const bool gainApplied = route.preStage;

    float reductionDb = 0.0f;
    switch (route.path)
    {
        case Path::type3:
            reductionDb = processType3 (left, right, n, settings, switches, gainApplied) + bandMinDb;
            break;

        case Path::typeOne:
            reductionDb = processTypeOne (left, right, n, settings, gainApplied) + bandMinDb;
            break;

        case Path::bandSolo:
            // The pre-stage's solo is the output; it keeps the lookahead delay
            // that the latency report counts.
            delayThroughRings (left, right, n, lookaheadSamples);
            // Band solo needs stereo, so both channels exist. With a limited solo they are
            // hard-clipped.
            if (solo.limited)
            {
                clampTo (left, n, ceiling);
                clampTo (right, n, ceiling);
            }
            holds.brickwallGrDb = 0.0f;
            reductionDb = bandMinDb;
            break;

        case Path::oversampledBrick:
            reductionDb = processOversampled (left, right, n, gainApplied, dualRelease);
            break;

        case Path::baseRate:
        case Path::sectionOff:
            reductionDb = processBaseRate (left, right, n, settings, switches, gainApplied, holds);
            // In multiband mode the brick reduction is published alone before the band reduction
            // is added.
            if (settings.multiband)
            {
                holds.brickwallGrDb = reductionDb;
                reductionDb += bandMinDb;
            }
            break;
    }

    // Clearing primed when the stage is skipped makes it prime again on the block where it
    // returns.
    if (route.truePeakStage)
        processTruePeakStage (left, right, n);
    else
        truePeakStage.primed = false;

    // 4. Publish.
    holds.limiterGrHoldDb.pushDown (reductionDb);
}

void LimiterSection::processTruePeakStage (float* left, float* right, int n)
{
    if (! truePeakStage.primed)
        truePeakStage.prime();
    truePeakStage.process (left, right, n, ceiling);
}

void LimiterSection::configureReactive (const LimiterSettings& settings) noexcept
{
    // The reactive settings arrive as one prepared set and are passed on together with the rate.
    reactiveLimiter.configure (sampleRate, settings.reactiveParameters);
}

//==============================================================================
// Base-rate lookahead path

float LimiterSection::processBaseRate (float* left, float* right, int n, const LimiterSettings& settings,
                                       const LimiterSwitches& switches, bool gainApplied, ReductionHolds& holds)
{
    const bool dualRelease = settings.dualRelease;
    const bool lfDecouple = settings.lfDecouple;
    const bool guard = switches.truePeak;
    // In true-peak mode the marks are measured before the gain ramp, so each one is scaled by the
    // same k as its sample.
    if (guard)
    {
        float* channels[2] = { left, right };
        const juce::AudioBuffer<float> view (channels, right != nullptr ? 2 : 1, n);
        truePeakMeter.measureTruePeaks (view, truePeaks);
    }

    const LookaheadStep step { shape, lookaheadSamples, truePeakLatency(), guard, settings.vintage, plainScan };
    auto& ringL = rings[0];
    auto& ringR = rings[1];
    float reductionDb = 0.0f;

    if (right == nullptr)
    {
        // One channel: each ring runs its own computer; the right one follows
        // the same input and its result is dropped.
        for (int i = 0; i < n; ++i)
        {
            // On a mono block both rings run on the same input so their states stay matched, and
            // the right result is dropped.
            const float k = gainApplied ? 1.0f : gainRamp.getNextValue();
            const float x = left[i] * k;
            const float tp = guard ? k * truePeaks[(size_t) i] : 0.0f;
            left[i] = std::clamp (lookaheadChannelSample (ringL, step, x, tp) * ceiling, -ceiling, ceiling);
            lookaheadChannelSample (ringR, step, x, tp);
            // The reduction is the lowest gain either ring reached, so -2.5 and -4 dB give -4.
            reductionDb = std::min (reductionDb, std::min (ringL.gainDb, ringR.gainDb));
        }
        return reductionDb;
    }

    for (int i = 0; i < n; ++i)
    {
        const float k = gainApplied ? 1.0f : gainRamp.getNextValue();
        const float tp = guard ? k * truePeaks[(size_t) i] : 0.0f;

        float dL, dR;
        // Both rings give one linked gain and hand back the delayed pair in dL and dR. The release
        // smooths the gain, and lookaheadLinkedFinish writes it back before the next sample.
        const float g = lookaheadLinkedGain (ringL, ringR, linkedWindow, step, left[i] * k, right[i] * k, tp,
                                             dL, dR, &holds.limiterMainEventCount);
        const float out = release.process (g, dualRelease, lfDecouple);
        lookaheadLinkedFinish (ringL, ringR, out);

        if (lfDecouple)
        {
            // With LF decoupling, the LF stage writes the output pair from the delayed samples and
            // the smoothed gain.
            smoothGain (left[i], right[i], dL, dR, out, holds);
        }
        else
        {
            // Otherwise the dB gain turns linear with the ceiling folded in: -6 dB and a 0.966
            // ceiling give about 0.484.
            const float gain = limiterlaw::dbToGain (out) * ceiling;
            left[i] = dL * gain;
            right[i] = dR * gain;
        }
        left[i] = std::clamp (left[i], -ceiling, ceiling);
        right[i] = std::clamp (right[i], -ceiling, ceiling);
        // The block reduction is the deepest smoothed gain.
        reductionDb = std::min (reductionDb, out);
    }
    return reductionDb;
}

//==============================================================================
// Oversampled brick path

float LimiterSection::processOversampled (float* left, float* right, int n, bool gainApplied, bool dualRelease)
{
    // The ramp goes on at the base rate before upsampling, unless the pre-stage drew it.
    if (! gainApplied)
        applyGainRamp (left, right, n);

    float* channels[2] = { left, right };
    // The block has two channels because this path is chosen only for stereo blocks.
    juce::dsp::AudioBlock<float> base (channels, 2, (size_t) n);
    auto up = oversampler->processSamplesUp (base);

    brickPath.plainScan = plainScan;
    // The limiting runs in the oversampler's buffer with the lookahead count, shape, shared
    // release and ceiling, and returns the reduction in dB.
    const float gainDb = brickPath.process (up.getChannelPointer (0), up.getChannelPointer (1),
                                            (int) up.getNumSamples(), lookaheadSamples,
                                            shape, release, dualRelease, ceiling);

    // Down-sampling writes the limited audio back into left and right.
    oversampler->processSamplesDown (base);

    // The down-sampling filters ring over the limited peaks; nothing leaves
    // above the ceiling.
    clampTo (left, n, ceiling);
    clampTo (right, n, ceiling);
    return gainDb;
}

//==============================================================================
// Reactive Type I path

float LimiterSection::processTypeOne (float* left, float* right, int n, const LimiterSettings& settings, bool gainApplied)
{
    if (! gainApplied)
        applyGainRamp (left, right, n);

    const bool delta = settings.delta;

    float* channels[2] = { left, right };
    juce::dsp::AudioBlock<float> base (channels, 2, (size_t) n);
    auto up = oversampler->processSamplesUp (base);
    const float reductionDb = reactiveLimiter.processOversampled (up.getChannelPointer (0), up.getChannelPointer (1),
                                                                  (int) up.getNumSamples(), ceiling, delta,
                                                                  brickPath);
    oversampler->processSamplesDown (base);

    // With safety bypassed the clamps are skipped, and nothing on this path holds the output to
    // the ceiling.
    if (! settings.bypassSafety)
    {
        clampTo (left, n, ceiling);
        clampTo (right, n, ceiling);
    }

    // The true-peak trim (the true-peak stage) follows in the block entry.
    return reductionDb;
}

//==============================================================================
// Type 3 path

float LimiterSection::processType3 (float* left, float* right, int n, const LimiterSettings& settings,
                                    const LimiterSwitches& switches, bool gainApplied)
{
    if (! gainApplied)
        applyGainRamp (left, right, n);

    const int w = getType3Window();
    const bool rideOn = settings.rideOn;
    // The trim is used as given, whether the ride is on or off.
    const float trim = settings.type3Trim;

    // The ride attack is used only in clean mode and is held to 0–20 ms.
    const float rideAttack = std::clamp (switches.clean ? settings.rideAttackMs : 0.0f, 0.0f, 20.0f);
    for (auto& ride : type3Ride)
    {
        ride.ceiling = ceiling;
        ride.setWindow (w);
        ride.bypassed = ! rideOn;
        // A bypassed ride has its gain zeroed, so its dB adds nothing to the reduction.
        if (! rideOn)
            ride.gainDb = 0.0f;
        ride.smart = settings.rideSmart;
        ride.capDb = settings.rideCapDb;
        ride.setAttackMs (rideAttack);
    }

    for (auto& core : type3Core)
    {
        core.ceiling = ceiling;
        core.setWindow (w);
        core.notchAdapt = settings.notchAdapt;
        core.setCharacter (settings.character);
        core.lfHold = settings.lfHold;
        core.setCleanMode (switches.clean);
        core.setHfProtection (settings.hfFreq, settings.hfMargin, settings.hfRelease, settings.hfAttack);
        core.bypassDips = settings.bypassDips;
        core.bypassCap = settings.bypassCap;
    }

    const bool link = settings.type3Link;
    // louder keeps the sample with the larger magnitude, and the first one on a tie.
    auto louder = [] (float a, float b) noexcept { return std::abs (b) <= std::abs (a) ? a : b; };

    float blockMinDb = 0.0f;
    // Core gains are turned to dB with a floor of 1e-6 (-120 dB) and the ride dB is added; the
    // deeper channel wins. A 0.5 gain with a -2 dB ride gives about -8.02 dB.
    auto reduction = [] (float gL, float gR, float rideDbL, float rideDbR) noexcept
    {
        return std::min (20.0f * std::log10 (std::max (gL, 1e-6f)) + rideDbL,
                         20.0f * std::log10 (std::max (gR, 1e-6f)) + rideDbR);
    };

    if (! link)
    {
        // The channels do not meet: each runs its ride and then its core
        // through a whole run of samples, which keeps their states in
        // registers, with the same operations per sample as below.
        constexpr int run = 256;
        float rideDb[2][run], gain[2][run];
        // Both channels exist, since the Type 3 route needs stereo.
        float* channels[2] = { left, right };
        for (int start = 0; start < n; start += run)
        {
            // The last run may be short: 600 samples give runs of 256, 256 and 88, so the arrays
            // never overflow.
            const int m = std::min (run, n - start);
            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = channels[ch] + start;
                for (int i = 0; i < m; ++i)
                {
                    x[i] *= trim;
                    // The trim and the ride work in place, and the ride's dB is kept per sample
                    // for the reduction.
                    rideDb[ch][i] = type3Ride[ch].processSample (x[i], x[i]);
                }
                // The core limits the run in place and writes one linear gain per sample into
                // gain[ch].
                type3Core[ch].processBlock (x, x, gain[ch], m);
            }
            // The reduction is taken once both channels have finished the run, pairing their gains
            // sample by sample.
            for (int i = 0; i < m; ++i)
                blockMinDb = std::min (blockMinDb, reduction (gain[0][i], gain[1][i], rideDb[0][i], rideDb[1][i]));
        }
    }

    // Linked: the channels' detectors meet at every sample.
    for (int i = 0; i < (link ? n : 0); ++i)
    {
        // This loop runs only when linked, so each link test inside picks the louder sample.
        float l = left[i] * trim;
        float r = right[i] * trim;

        float detL = link ? louder (l, r) : l;
        float detR = link ? detL : r;
        const float rideDbL = type3Ride[0].processSample (detL, l);
        const float rideDbR = type3Ride[1].processSample (detR, r);

        // The detectors are taken again from the samples as the ride left them.
        detL = link ? louder (l, r) : l;
        detR = link ? detL : r;
        const float gL = type3Core[0].processSample (detL, l);
        const float gR = type3Core[1].processSample (detR, r);

        left[i] = l;
        right[i] = r;

        blockMinDb = std::min (blockMinDb, reduction (gL, gR, rideDbL, rideDbR));
    }

    // Unless safety is bypassed, the samples are hard-clipped to the ceiling before the true-peak
    // stage.
    if (! settings.bypassSafety)
    {
        clampTo (left, n, ceiling);
        clampTo (right, n, ceiling);
    }

    // The true-peak stage follows in the block entry.
    return blockMinDb;
}
