/*
 * Renders a mastering chain offline onto one whole buffer, stage by stage: input gain, fixed input
 * filters, a spectral stage, glue and detail compressors, drive and stereo width, EQ, clipper and
 * limiter. makeOfflineChain fills an OfflineChain from the parameters and resets it, and
 * renderFullChain runs the stages in that order on the chain's state. Most stage functions prepare
 * or reset the state they use before processing, so a stage can be rendered again on the same
 * chain. The limiter stage chooses between a lookahead limiter, a windowed ride-and-core limiter
 * with an optional true-peak pass, and a reactive renderer, which may go through a memo held by
 * the chain. Where channels do not interact, they are split across threads with parallelFor.
 */
#include "OfflineRenderers.h"

#include "ParallelFor.h"
#include "ReactiveRender.h"

#include "dsp/Clipper.h"
#include "common/OversamplerWithBuffer.h"
#include "dsp/Type3Core.h"
#include "dsp/Type3RideStage.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace automaster
{

namespace
{
    // std::round sends halves away from zero, so 52.8 gives 53 and -2.5 gives -3, before the cast
    // to int.
    int roundHalfAway (double x) noexcept { return (int) std::round (x); }

    // A caller's amount or gain: anything not finite counts as 0.
    float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    // Not-a-number becomes 0 before clamping, so a broken amount reads as 0 and not as an edge of
    // the range.
    float clamp01 (float v) noexcept { return std::clamp (finiteOr0 (v), 0.0f, 1.0f); }

    // lo when below lo (or not a number), else at most hi.
    float atLeastAtMost (float v, float lo, float hi) noexcept { return v >= lo ? std::min (v, hi) : lo; }

    // Turns decibels into a linear gain: 0 dB gives 1 and -6 dB gives about 0.501.
    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    // Multiplies every channel of the buffer in place by one gain.
    void scale (juce::AudioBuffer<float>& buffer, float gain) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, buffer.getNumSamples());
    }

    // The settings the live chain writes into the Glue and Detail from the
    // parameters, besides their amounts.
    void applyLiveCompSettings (OfflineChain& c, const Params& params)
    {
        // Index 0, 1 and 2 of each array hold the low, mid and high band settings.
        auto& g = c.glue;
        g.makeupDb = params.get (Setting::glueMakeup);
        g.attackMs[0] = params.get (Setting::glueAttLow);
        g.attackMs[1] = params.get (Setting::glueAttMid);
        g.attackMs[2] = params.get (Setting::glueAttHigh);
        g.releaseMs[0] = params.get (Setting::glueRelLow);
        g.releaseMs[1] = params.get (Setting::glueRelMid);
        g.releaseMs[2] = params.get (Setting::glueRelHigh);
        g.ratioAdd[0] = params.get (Setting::glueRatioLow);
        g.ratioAdd[1] = params.get (Setting::glueRatioMid);
        g.ratioAdd[2] = params.get (Setting::glueRatioHigh);
        g.thresholdOffsetDb[0] = params.get (Setting::glueThreshLow);
        g.thresholdOffsetDb[1] = params.get (Setting::glueThreshMid);
        g.thresholdOffsetDb[2] = params.get (Setting::glueThreshHigh);
        g.kneeOffsetDb[0] = params.get (Setting::glueKneeLow);
        g.kneeOffsetDb[1] = params.get (Setting::glueKneeMid);
        g.kneeOffsetDb[2] = params.get (Setting::glueKneeHigh);
        // The low crossover is held between 40 and 1000 Hz before the high one is derived from it.
        const float lowHz = juce::jlimit (40.0f, 1000.0f, params.get (Setting::glueXoverLow));
        const float highParam = params.get (Setting::glueXoverHigh);
        g.xoverLowHz = lowHz;
        // The high crossover is kept at least 1.5 times the low one and at most 12 kHz. For
        // example, low 800 Hz with a high setting of 1000 gives 1200 Hz, and a high setting of
        // 20000 gives 12000.
        g.xoverHighHz = highParam < 1.5f * lowHz ? 1.5f * lowHz : juce::jmin (highParam, 12000.0f);

        auto& d = c.detail;
        d.thresholdDb = params.get (Setting::detailThresh);
        d.boostDb = params.get (Setting::detailBoost);
        d.curve = params.get (Setting::detailCurve);
        // The response is given in ms and stored in seconds, with a 0.5 ms floor. So 2 ms gives
        // 0.002 s and 0.2 ms gives 0.0005 s.
        d.responseSec = juce::jmax (0.0005f, params.get (Setting::detailResp) * 0.001f);
        d.releaseMs = juce::jmax (1.0f, params.get (Setting::detailRelease));
        d.density = juce::jlimit (0.0f, 1.0f, params.get (Setting::detailDensity));
        d.transientProtect = juce::jlimit (0.0f, 1.0f, params.get (Setting::detailTransient));
        d.macroMode = params.isOn (Setting::detailMacro);
        // The macro window, ratio, rise and fall each get a lower bound, and no upper bound.
        d.macroWindowMs = juce::jmax (50.0f, params.get (Setting::detailMacWin));
        d.macroRatio = juce::jmax (1.05f, params.get (Setting::detailMacRatio));
        d.macroRiseMs = juce::jmax (20.0f, params.get (Setting::detailMacRise));
        d.macroFallMs = juce::jmax (10.0f, params.get (Setting::detailMacFall));
    }

    void prepareGlue (OfflineChain& c, int blockSize)
    {
        // prepare keeps the amount at its target: the smoothed amount starts
        // where the last render (or the chain's making) left it.
        c.glue.prepare (c.sampleRate, blockSize);
    }

    void prepareDetail (OfflineChain& c)
    {
        c.detail.prepare (c.sampleRate);
    }

    void prepareStereo (OfflineChain& c)
    {
        c.stereo.prepare (c.sampleRate);   // unity width, 50 ms ramp, filters cleared
    }

    // Gathers the EQ air band compressor settings. renderEqWith and renderEqAirBand both use it.
    EqAirSettings airSettingsFrom (const Params& params)
    {
        EqAirSettings air;
        air.compOn = params.isOn (Setting::eqAirCompOn);
        air.solo = params.isOn (Setting::eqAirSolo);
        air.thresholdDb = params.get (Setting::eqAirCompThresh);
        air.ratio = params.get (Setting::eqAirCompRatio);
        air.kneeDb = params.get (Setting::eqAirCompKnee);
        air.attackMs = params.get (Setting::eqAirCompAttack);
        air.releaseMs = params.get (Setting::eqAirCompRelease);
        return air;
    }

    //==========================================================================
    void renderLookahead (OfflineChain& c, juce::AudioBuffer<float>& buffer, float gainDb)
    {
        // Each render starts with empty lookahead history, so a tail left by a previous render
        // cannot leak into the start of this one.
        for (auto& ring : c.rings)
            ring.clear();

        const float g = dbToGain (gainDb);
        // One step description is built once and shared by both channels.
        const LookaheadStep step { c.limiterShape, c.lookaheadSamples, 0, false, false };
        const float ceiling = c.limiterCeiling;
        // Only the first two channels are limited. Any further channels pass through untouched.
        const int channels = std::min (2, buffer.getNumChannels());

        // Each channel runs on its own ring: the two run side by side.
        float* const data[2] { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                               channels > 1 ? buffer.getWritePointer (1) : nullptr };
        const int n = buffer.getNumSamples();
        parallelFor (channels, [&] (int ch)
        {
            float* x = data[ch];
            // The input gain g is applied before each sample goes through the ring. The result is
            // multiplied by the ceiling and then hard-clamped to plus or minus the ceiling.
            for (int i = 0; i < n; ++i)
                x[i] = std::clamp (lookaheadChannelSample (c.rings[ch], step, x[i] * g, 0.0f) * ceiling, -ceiling, ceiling);
        });
    }

    // Builds fresh ride and core stages on every call, so nothing carries over between renders. An
    // empty buffer is returned unchanged.
    void renderType3 (const OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb)
    {
        const int n = buffer.getNumSamples();
        const int numChannels = buffer.getNumChannels();
        if (n < 1 || numChannels < 1)
            return;

        // The ceiling is taken from limiterCeilings[1] when true peak is on and from
        // limiterCeilings[0] otherwise, which matches makeOfflineChain.
        const float ceiling = limiterCeilings[params.isOn (Setting::limTruePeak) ? 1 : 0];
        const int w = offlineType3Window (c.sampleRate, c.lookaheadSamples);
        const bool rideOn = params.isOn (Setting::limRRiderOn);
        // The trim applies only while the ride is on. For example, a trim of -2 dB with gainDb 3
        // gives 10^(1/20), about 1.122; with the ride off, only the 3 dB is applied.
        const float inputMul = (rideOn ? dbToGain (params.get (Setting::limRT3Trim)) : 1.0f) * dbToGain (gainDb);
        // A sample rate that is not positive is replaced by 48000 for preparing the stages.
        const double rate = c.sampleRate > 0.0 ? c.sampleRate : 48000.0;

        const float capSetting = params.get (Setting::limRT3Cap);
        // Each channel's stages on cache lines of their own, so that the two
        // channels can run on two threads without sharing a line.
        struct alignas (128) Type3Channel
        {
            Type3RideStage ride;
            Type3Core core;
        };
        Type3Channel stages[2];
        Type3RideStage* const ride[2] { &stages[0].ride, &stages[1].ride };
        Type3Core* const core[2] { &stages[0].core, &stages[1].core };
        for (auto* rp : ride)
        {
            auto& r = *rp;
            r.prepare (rate, w);
            r.ceiling = ceiling;
            r.setWindow (w);
            r.bypassed = ! rideOn;
            if (! rideOn)
                r.gainDb = 0.0f;
            r.smart = params.isOn (Setting::limRRiderSmart);
            // A cap setting above 0.01 becomes a negative dB cap, so 3 gives -3. Any smaller
            // setting stores 1.0.
            r.capDb = capSetting > 0.01f ? -capSetting : 1.0f;
            // The attack is clamped to 0 to 20 ms. The character is given in percent and scaled to
            // 0..1 below.
            r.setAttackMs (std::clamp (params.get (Setting::limRRiderAtk), 0.0f, 20.0f));
        }
        for (auto* kp : core)
        {
            auto& k = *kp;
            k.prepare (rate, w);
            k.ceiling = ceiling;
            k.setWindow (w);
            k.notchAdapt = params.isOn (Setting::limRNotchAdapt);
            k.setCharacter (std::clamp (params.get (Setting::limRT3Character) / 100.0f, 0.0f, 1.0f));
            k.lfHold = params.isOn (Setting::limRLfHold);
            // Clean mode is always on here. Its extra delay, getCleanDelay, is removed in the
            // alignment step at the end.
            k.setCleanMode (true);
            k.setHfProtection (std::clamp (params.get (Setting::limRHfFreq), 30.0f, 8000.0f),
                               std::clamp (params.get (Setting::limRHfMargin), 0.0f, 12.0f),
                               std::clamp (params.get (Setting::limRHfRel), 1.0f, 100.0f),
                               std::clamp (params.get (Setting::limRHfAtk), 0.0f, 200.0f));
            k.bypassDips = params.isOn (Setting::limRByDips);
            k.bypassCap = params.isOn (Setting::limRByCap);
        }

        const bool link = params.isOn (Setting::limRT3Link);
        // Returns whichever argument has the larger magnitude, keeping its sign, and returns a on
        // a tie. So louder (0.3, -0.5) gives -0.5.
        const auto louder = [] (float a, float b) noexcept { return std::abs (b) <= std::abs (a) ? a : b; };
        float* left = buffer.getWritePointer (0);
        float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

        if (link)
        {
            // Linked, both channels are driven by the same detector, the louder of the two
            // samples, so they get the same gain treatment. The detector is taken again after the
            // ride because the ride has changed xL and xR. With one channel, xR copies xL and only
            // left is written back.
            for (int i = 0; i < n; ++i)
            {
                float xL = left[i] * inputMul;
                float xR = right != nullptr ? right[i] * inputMul : xL;
                float det = louder (xL, xR);
                ride[0]->processSample (det, xL);
                ride[1]->processSample (det, xR);
                det = louder (xL, xR);
                core[0]->processSample (det, xL);
                core[1]->processSample (det, xR);
                left[i] = std::clamp (xL, -ceiling, ceiling);
                if (right != nullptr)
                    right[i] = std::clamp (xR, -ceiling, ceiling);
            }
        }
        else
        {
            // Unlinked, each channel has its own ride and core and nothing
            // passes between them: the two run side by side.
            float* const channels[2] { left, right };
            // Within a channel the ride runs a run of samples ahead of the
            // core, which takes the run in one call: the same operations on
            // every sample as one after the other.
            parallelFor (right != nullptr ? 2 : 1, [&] (int ch)
            {
                auto& r = *ride[ch];
                auto& k = *core[ch];
                // Runs are 256 samples, with the last one shorter. For example, n = 600 gives runs
                // of 256, 256 and 88.
                constexpr int runLength = 256;
                float gains[runLength];
                for (int start = 0; start < n; start += runLength)
                {
                    float* x = channels[ch] + start;
                    const int m = std::min (runLength, n - start);
                    for (int i = 0; i < m; ++i)
                    {
                        float v = x[i] * inputMul;
                        // The ride uses the sample as both its detector and its signal, and writes
                        // the result back in place.
                        r.processSample (v, v);
                        x[i] = v;
                    }
                    // The core processes the whole run in place, after the ride has finished that
                    // run.
                    k.processBlock (x, x, gains, m);
                    for (int i = 0; i < m; ++i)
                        x[i] = std::clamp (x[i], -ceiling, ceiling);
                }
            });
        }

        // True-peak stage: lower the samples around any 8x peak above the target.
        if (params.isOn (Setting::limTruePeak))
        {
            constexpr int blockSize = 512;
            const int tpChannels = right != nullptr ? 2 : 1;
            OversamplerWithBuffer truePeak;
            truePeak.prepare (rate, blockSize, tpChannels, true);
            // The oversampler delays its peak readings by L samples, so the peak for input sample
            // k lands at tp[L + k].
            const int L = truePeak.latencySamples;

            // The extra blockSize of room lets the last block's copy fit even when it runs past n
            // + L.
            std::vector<float> tp ((size_t) (n + L + blockSize), 0.0f);
            juce::AudioBuffer<float> work (tpChannels, blockSize);
            std::vector<float> peaks;
            // The loop runs L samples past the end, feeding cleared blocks, to flush the
            // oversampler's latency. For example, with n = 1000, pos 512 copies 488 samples, and
            // pos 1024 copies none but still measures the cleared block.
            for (int pos = 0; pos < n + L; pos += blockSize)
            {
                work.clear();
                const int count = std::max (0, std::min (pos + blockSize, n) - pos);
                for (int ch = 0; ch < tpChannels && count > 0; ++ch)
                    work.copyFrom (ch, 0, buffer, ch, pos, count);
                truePeak.measureTruePeaks (work, peaks);
                // At most blockSize peak values are copied, so a longer peaks vector cannot
                // overrun tp.
                std::copy (peaks.begin(), peaks.begin() + std::min ((int) peaks.size(), blockSize), tp.begin() + pos);
            }

            // The target sits a fixed fraction below the ceiling. Samples are lowered only when a
            // nearby true peak exceeds it.
            const float target = ceiling * 0.9772372f;
            for (int i = 0; i < n; ++i)
            {
                float m = 0.0f;
                // m is the highest true peak within two samples either side, cut off at the buffer
                // ends. When it is above the target, both channels at sample i are scaled by
                // target / m. For example, m = 1.2 × target scales the sample by about 0.833.
                for (int k = std::max (0, i - 2); k <= std::min (i + 2, n - 1); ++k)
                    m = std::max (m, tp[(size_t) (L + k)]);
                if (m > target)
                {
                    left[i] *= target / m;
                    if (right != nullptr)
                        right[i] *= target / m;
                }
            }
        }

        // Align with the input: the ride and the core each delay by the window,
        // and the core's clean stage by its correction length.
        const int delay = ride[0]->getWindow() + core[0]->getWindow() + core[0]->getCleanDelay();
        // The buffer is shifted left by the total stage delay and the tail is zero-filled. For
        // example, with n = 1000 and a delay of 110, samples 110..999 move to 0..889 and 890..999
        // become 0. When n is no more than the delay, the buffer is left unshifted.
        if (n > delay)
        {
            for (int ch = 0; ch < std::min (2, numChannels); ++ch)
            {
                float* x = buffer.getWritePointer (ch);
                std::copy (x + delay, x + n, x);
                std::fill (x + n - delay, x + n, 0.0f);
            }
        }
    }
}

//==============================================================================
int offlineType3Window (double sampleRate, int lookaheadSamples) noexcept
{
    // The window is about 1.1 ms of samples: 48 kHz gives 52.8, which rounds to 53, and 53 is also
    // used with no sample rate. It is then capped by the lookahead and floored at 2. So a
    // lookahead of 20 gives 20, and a lookahead of 1 gives 2.
    int w = sampleRate > 0.0 ? roundHalfAway (sampleRate * 0.0011) : 53;
    w = std::min (w, lookaheadSamples);
    return std::max (w, 2);
}

// Fills a new chain from the parameters, then resets it so that every stage is prepared at this
// sample rate.
std::unique_ptr<OfflineChain> makeOfflineChain (const Params& params, double sampleRate, int maxBlockSize)
{
    auto c = std::make_unique<OfflineChain>();
    c->sampleRate = sampleRate;
    // A block size below 1 is raised to 1, because it is later passed to the glue's prepare.
    c->maxBlockSize = std::max (1, maxBlockSize);

    // The lookahead in ms becomes samples, held between 1 and 4096. For example, 5 ms at 44100 Hz
    // is 220.5, which rounds to 221.
    c->lookaheadSamples = juce::jlimit (1, 4096, roundHalfAway (sampleRate * params.get (Setting::limLookaheadMs) * 0.001));
    c->limiterCeiling = limiterCeilings[params.isOn (Setting::limTruePeak) ? 1 : 0];
    c->limiterShape.set (params.get (Setting::limAttack), params.get (Setting::limKnee));

    c->inputFilters.lowCutIndex = InputFilters::lowCutIndexForParameter (params.index (Setting::filterLowCut));
    c->inputFilters.highCutIndex = InputFilters::highCutIndexForParameter (params.index (Setting::filterHighCut));

    applyLiveCompSettings (*c, params);
    c->stereo.bassMono = params.isOn (Setting::stereoBassMono);
    // The spectral stage is prepared with a rate of at least 1, even when the chain's rate is 0 or
    // negative.
    c->spectral.prepare (std::max (sampleRate, 1.0));

    c->reactiveMemo = std::make_shared<ReactiveRenderMemo> (true);
    resetOfflineChain (*c);
    return c;
}

// Copies only the sample rate, the block size and the limiter fields. No prepare or reset is
// called on the other stages, and the new chain gets its own memo.
std::unique_ptr<OfflineChain> makeLimiterChain (const OfflineChain& from)
{
    auto c = std::make_unique<OfflineChain>();
    c->sampleRate = from.sampleRate;
    c->maxBlockSize = from.maxBlockSize;
    c->lookaheadSamples = from.lookaheadSamples;
    c->limiterCeiling = from.limiterCeiling;
    c->limiterShape = from.limiterShape;
    c->reactiveMemo = std::make_shared<ReactiveRenderMemo> (false);   // its renders run beside others
    return c;
}

// Brings every stateful stage back to a freshly prepared state and empties the lookahead rings.
void resetOfflineChain (OfflineChain& c)
{
    c.inputFilters.prepare (c.sampleRate);
    c.spectral.reset();
    prepareGlue (c, c.maxBlockSize);
    prepareDetail (c);
    c.drive.prepare (c.sampleRate);
    prepareStereo (c);
    c.eq.prepare (c.sampleRate);
    for (auto& ring : c.rings)
        ring.clear();
}

void renderInputGain (float gainDb, juce::AudioBuffer<float>& buffer)
{
    // Gains smaller than 0.05 dB in size are skipped, so 0.03 dB leaves the buffer as it is.
    // Not-a-number fails the test and is skipped too.
    if (std::abs (gainDb) >= 0.05f)
        scale (buffer, dbToGain (gainDb));
}

void renderInputFilters (OfflineChain& c, juce::AudioBuffer<float>& buffer)
{
    // The filters are prepared again on every call and then set to indices 2 and 5, whatever
    // indices makeOfflineChain derived from the parameters. The setters are called only when the
    // index differs.
    c.inputFilters.prepare (c.sampleRate);
    if (c.inputFilters.lowCutIndex != 2)
        c.inputFilters.setLowCutIndex (2);
    if (c.inputFilters.highCutIndex != 5)
        c.inputFilters.setHighCutIndex (5);

    // At most two channels are filtered, and only when the buffer holds audio.
    if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
        c.inputFilters.process (buffer.getArrayOfWritePointers(), std::min (2, buffer.getNumChannels()), 0, buffer.getNumSamples());
}

void renderSpectralStage (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, float amount)
{
    auto& s = c.spectral;
    // The stage is reset and then every setting is written, so a render never inherits state from
    // an earlier one.
    s.reset();
    s.decisionInterval = 4;   // what the live chain writes before every block
    s.hqActive = false;
    // The amount is given in percent: 50 gives 0.5, 150 is clamped to 1, and not-a-number gives 0.
    s.amount = clamp01 (amount / 100.0f);
    s.cutOnly = params.isOn (Setting::spectralCutOnly);
    // Holds the value between 0.5 and 80 ms and maps not-a-number to 0.5. For example, 200 gives
    // 80.
    s.smoothMs = atLeastAtMost (params.get (Setting::spectralSmoothMs), 0.5f, 80.0f);
    s.updateTimeConstants();
    s.returnMs = atLeastAtMost (params.get (Setting::spectralReturnMs), 0.5f, 300.0f);
    s.updateTimeConstants();
    s.transientProtect = clamp01 (params.get (Setting::spectralTransientProtect) / 100.0f);
    s.setMaxFreq (params.get (Setting::spectralMaxFreq));
    s.displayEnabled = false;
    // The threshold, roll-off, Q values and range are fixed here and are not read from the
    // parameters.
    s.setThreshold (-17.0f);
    s.setHiRolloff (0.0f);
    s.boostQ = 0.25f;
    s.cutQ = 1.79f;
    s.range = 6.0f;

    if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
        s.process (buffer);
}

void renderGlueStage (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer,
                      float glue, float detail, float trimDb)
{
    // Amounts that are not finite become 0, which sends each compressor into bypass below.
    glue = finiteOr0 (glue);
    detail = finiteOr0 (detail);

    // The glue is prepared for the whole buffer as one block, because the buffer is processed in a
    // single call.
    prepareGlue (c, std::max (1, buffer.getNumSamples()));
    // A glue amount of 0..70 maps to 0..1: 35 gives 0.5 and anything from 70 up gives 1. Below 0.1
    // the stage is bypassed and its bypass state is reset.
    c.glue.amountTarget = std::clamp (glue / 70.0f, 0.0f, 1.0f);
    c.glue.bypassed = glue < 0.1f;
    if (c.glue.bypassed)
        c.glue.resetBypassed();
    c.glue.makeupDb = params.get (Setting::glueMakeup);
    c.glue.process (buffer);

    prepareDetail (c);
    // The detail amount is given in percent, so 40 gives 0.4. Below 0.1 it is bypassed.
    c.detail.amountTarget = std::clamp (detail / 100.0f, 0.0f, 1.0f);
    c.detail.bypassed = detail < 0.1f;
    c.detail.process (buffer);

    // The trim comes after both compressors and skips changes smaller than 0.05 dB, as input gain
    // does.
    renderInputGain (finiteOr0 (trimDb), buffer);
}

void renderBodyStage (OfflineChain& c, juce::AudioBuffer<float>& buffer, float drive, float width)
{
    drive = finiteOr0 (drive);
    const int n = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() >= 2;

    c.drive.prepare (c.sampleRate);
    // Drive runs only on stereo buffers and only above 0.1. It is shaped by a power of 1.8, so 50
    // gives 0.5^1.8, about 0.287.
    if (drive > 0.1f && stereo)
        c.drive.process (std::pow (std::clamp (drive / 100.0f, 0.0f, 1.0f), 1.8f),
                         buffer.getWritePointer (0), buffer.getWritePointer (1), n);

    prepareStereo (c);
    // A width of 50 gives a target of 1, 100 gives the maximum of 2, and 0 gives 0. The stereo
    // stage is prepared even for mono buffers but processes only stereo ones.
    c.stereo.setWidthTarget (std::clamp (finiteOr0 (width) / 50.0f, 0.0f, 2.0f));
    if (stereo)
        c.stereo.process (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
}

void renderEqStage (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer,
                    float bassDb, float airDb, int bassType)
{
    renderEqWith (c.eq, params, c.sampleRate, buffer, bassDb, airDb, bassType);
}

// The EQ is prepared before the empty check, so even an empty call leaves it reset. A mono buffer
// passes null for the right channel.
void renderEqWith (EqState& eq, const Params& params, double sampleRate, juce::AudioBuffer<float>& buffer,
                   float bassDb, float airDb, int bassType)
{
    eq.prepare (sampleRate);
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return;

    eq.process (finiteOr0 (bassDb), finiteOr0 (airDb), airSettingsFrom (params), sampleRate,
                buffer.getWritePointer (0), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr,
                buffer.getNumSamples(), bassType, 1);
}

// Uses a fresh EqState, so the air band render shares no state with the chain's EQ.
void renderEqAirBand (const Params& params, double sampleRate, juce::AudioBuffer<float>& buffer)
{
    EqState eq;
    eq.prepare (sampleRate);
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return;
    eq.renderAirBand (airSettingsFrom (params), sampleRate, buffer.getWritePointer (0),
                      buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr, buffer.getNumSamples());
}

// When the EQ reports the air band active and band covers bass in both channels and length, band
// is added to bass scaled by the air mix gain. Otherwise the full EQ runs on bass with no bass
// gain.
void renderEqAirOnBass (const Params& params, double sampleRate, juce::AudioBuffer<float>& bass,
                        const juce::AudioBuffer<float>& band, float airDb)
{
    // The mix gain and activity the EQ gives this air gain, from a render of
    // one sample (they do not depend on the audio).
    EqState eq;
    // The probe is a single silent sample: rendering it sets the EQ's air mix gain and activity
    // for this air gain.
    juce::AudioBuffer<float> probe (1, 1);
    probe.clear();
    renderEqWith (eq, params, sampleRate, probe, 0.0f, airDb, 0);

    jassert (! eq.airSolo);
    const int channels = std::min (2, bass.getNumChannels());
    // band must have at least as many channels as are mixed and at least as many samples as bass,
    // so that every read stays inside band.
    if (eq.tick.airActive && band.getNumChannels() >= channels && band.getNumSamples() >= bass.getNumSamples())
    {
        const float mix = eq.airMixGain;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* y = bass.getWritePointer (ch);
            const float* a = band.getReadPointer (ch);
            for (int n = 0; n < bass.getNumSamples(); ++n)
                y[n] = y[n] + a[n] * mix;
        }
        return;
    }

    // No bass gain: the bass filters pass the signal untouched.
    renderEqWith (eq, params, sampleRate, bass, 0.0f, airDb, 0);
}

// Works per sample with no state. Each channel gets the gain, the clipper transfer and then the
// output trim.
void renderClipperStage (juce::AudioBuffer<float>& buffer, float gainDb)
{
    const float g = dbToGain (gainDb);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = clipperTransfer (x[i] * g) * clipperOutputTrim;   // not-a-number in, 0 out
    }
}

// Chooses the limiter in this order: with reactive off, the lookahead limiter runs, even on an
// empty buffer; with reactive on and an empty buffer, nothing runs; otherwise the ride-and-core
// limiter when invisible is on, then the chain's memo if it has one, and else a direct reactive
// render.
void renderLimiterStage (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb)
{
    if (! params.isOn (Setting::limReactive))
    {
        renderLookahead (c, buffer, gainDb);
        return;
    }

    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return;

    if (params.isOn (Setting::limRInvisible))
        renderType3 (c, params, buffer, gainDb);
    else if (c.reactiveMemo != nullptr)
        c.reactiveMemo->render (c.sampleRate, readReactiveSettings (params), buffer, gainDb);
    else
        renderReactiveLimiter (c, params, buffer, gainDb);
}

// Uses only the chain's sample rate together with the reactive settings read from the parameters.
void renderReactiveLimiter (const OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb)
{
    renderReactive (chain.sampleRate, readReactiveSettings (params), buffer, gainDb);
}

// The chain is reset first, so the output depends only on the parameters, the result and the
// buffer, and not on earlier renders. limiterOnly skips just the clipper; every other stage still
// runs.
void renderFullChain (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, const AutoMasterResult& r)
{
    resetOfflineChain (c);
    renderInputGain (r.inputGainDb, buffer);
    renderInputFilters (c, buffer);
    renderSpectralStage (c, params, buffer, r.spectralAmount);
    renderGlueStage (c, params, buffer, r.compGlue, r.compDetail, r.compTrim);
    renderBodyStage (c, buffer, r.drive, r.stereoWidth);
    renderEqStage (c, params, buffer, r.eqBass, r.eqAir, r.eqBassType);
    if (! r.limiterOnly)
        renderClipperStage (buffer, r.clipGainDb);
    renderLimiterStage (c, params, buffer, r.limGainDb);
}
}
