#include "OfflineRenderers.h"

#include "ParallelFor.h"

#include "dsp/Clipper.h"
#include "common/OversamplerWithBuffer.h"
#include "dsp/Type3Core.h"
#include "dsp/Type3RideStage.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace automaster
{

namespace
{
    int roundHalfAway (double x) noexcept { return (int) std::round (x); }

    // A caller's amount or gain: anything not finite counts as 0.
    float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    float clamp01 (float v) noexcept { return std::clamp (finiteOr0 (v), 0.0f, 1.0f); }

    // lo when below lo (or not a number), else at most hi.
    float atLeastAtMost (float v, float lo, float hi) noexcept { return v >= lo ? std::min (v, hi) : lo; }

    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    void scale (juce::AudioBuffer<float>& buffer, float gain) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, buffer.getNumSamples());
    }

    // The settings the live chain writes into the Glue and Detail from the
    // parameters, besides their amounts.
    void applyLiveCompSettings (OfflineChain& c, const Params& params)
    {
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
        const float lowHz = juce::jlimit (40.0f, 1000.0f, params.get (Setting::glueXoverLow));
        const float highParam = params.get (Setting::glueXoverHigh);
        g.xoverLowHz = lowHz;
        g.xoverHighHz = highParam < 1.5f * lowHz ? 1.5f * lowHz : juce::jmin (highParam, 12000.0f);

        auto& d = c.detail;
        d.thresholdDb = params.get (Setting::detailThresh);
        d.boostDb = params.get (Setting::detailBoost);
        d.curve = params.get (Setting::detailCurve);
        d.responseSec = juce::jmax (0.0005f, params.get (Setting::detailResp) * 0.001f);
        d.releaseMs = juce::jmax (1.0f, params.get (Setting::detailRelease));
        d.density = juce::jlimit (0.0f, 1.0f, params.get (Setting::detailDensity));
        d.transientProtect = juce::jlimit (0.0f, 1.0f, params.get (Setting::detailTransient));
        d.macroMode = params.isOn (Setting::detailMacro);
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
        for (auto& ring : c.rings)
            ring.clear();

        const float g = dbToGain (gainDb);
        const LookaheadStep step { c.limiterShape, c.lookaheadSamples, 0, false, false };
        const float ceiling = c.limiterCeiling;
        const int channels = std::min (2, buffer.getNumChannels());

        // Each channel runs on its own ring: the two run side by side.
        float* const data[2] { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                               channels > 1 ? buffer.getWritePointer (1) : nullptr };
        const int n = buffer.getNumSamples();
        parallelFor (channels, [&] (int ch)
        {
            float* x = data[ch];
            for (int i = 0; i < n; ++i)
                x[i] = std::clamp (lookaheadChannelSample (c.rings[ch], step, x[i] * g, 0.0f) * ceiling, -ceiling, ceiling);
        });
    }

    void renderType3 (const OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb)
    {
        const int n = buffer.getNumSamples();
        const int numChannels = buffer.getNumChannels();
        if (n < 1 || numChannels < 1)
            return;

        const float ceiling = limiterCeilings[params.isOn (Setting::limTruePeak) ? 1 : 0];
        const int w = offlineType3Window (c.sampleRate, c.lookaheadSamples);
        const bool rideOn = params.isOn (Setting::limRRiderOn);
        const float inputMul = (rideOn ? dbToGain (params.get (Setting::limRT3Trim)) : 1.0f) * dbToGain (gainDb);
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
            r.capDb = capSetting > 0.01f ? -capSetting : 1.0f;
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
            k.setCleanMode (true);
            k.setHfProtection (std::clamp (params.get (Setting::limRHfFreq), 30.0f, 8000.0f),
                               std::clamp (params.get (Setting::limRHfMargin), 0.0f, 12.0f),
                               std::clamp (params.get (Setting::limRHfRel), 1.0f, 100.0f),
                               std::clamp (params.get (Setting::limRHfAtk), 0.0f, 200.0f));
            k.bypassDips = params.isOn (Setting::limRByDips);
            k.bypassCap = params.isOn (Setting::limRByCap);
        }

        const bool link = params.isOn (Setting::limRT3Link);
        const auto louder = [] (float a, float b) noexcept { return std::abs (b) <= std::abs (a) ? a : b; };
        float* left = buffer.getWritePointer (0);
        float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

        if (link)
        {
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
                constexpr int runLength = 256;
                float gains[runLength];
                for (int start = 0; start < n; start += runLength)
                {
                    float* x = channels[ch] + start;
                    const int m = std::min (runLength, n - start);
                    for (int i = 0; i < m; ++i)
                    {
                        float v = x[i] * inputMul;
                        r.processSample (v, v);
                        x[i] = v;
                    }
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
            const int L = truePeak.latencySamples;

            std::vector<float> tp ((size_t) (n + L + blockSize), 0.0f);
            juce::AudioBuffer<float> work (tpChannels, blockSize);
            std::vector<float> peaks;
            for (int pos = 0; pos < n + L; pos += blockSize)
            {
                work.clear();
                const int count = std::max (0, std::min (pos + blockSize, n) - pos);
                for (int ch = 0; ch < tpChannels && count > 0; ++ch)
                    work.copyFrom (ch, 0, buffer, ch, pos, count);
                truePeak.measureTruePeaks (work, peaks);
                std::copy (peaks.begin(), peaks.begin() + std::min ((int) peaks.size(), blockSize), tp.begin() + pos);
            }

            const float target = ceiling * 0.9772372f;
            for (int i = 0; i < n; ++i)
            {
                float m = 0.0f;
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
        float holdLevel = 0.0f;
        float previousHold = 0.0f;
        float slopeAverage = 0.0f;
        float stage1Db = 0.0f;
        float reductionDb = 0.0f;
        float velocityDb = 0.0f;
        SmoothStep lastStep { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f };
        float lastStage1Db = 0.0f, lastReductionDb = 0.0f;
    };

    // 10^(dB/20) of the last value asked for, kept: the limiter's gain often
    // stays where it is from one sample to the next.
    struct GainOfDb
    {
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
}

//==============================================================================
int offlineType3Window (double sampleRate, int lookaheadSamples) noexcept
{
    int w = sampleRate > 0.0 ? roundHalfAway (sampleRate * 0.0011) : 53;
    w = std::min (w, lookaheadSamples);
    return std::max (w, 2);
}

std::unique_ptr<OfflineChain> makeOfflineChain (const Params& params, double sampleRate, int maxBlockSize)
{
    auto c = std::make_unique<OfflineChain>();
    c->sampleRate = sampleRate;
    c->maxBlockSize = std::max (1, maxBlockSize);

    c->lookaheadSamples = juce::jlimit (1, 4096, roundHalfAway (sampleRate * params.get (Setting::limLookaheadMs) * 0.001));
    c->limiterCeiling = limiterCeilings[params.isOn (Setting::limTruePeak) ? 1 : 0];
    c->limiterShape.set (params.get (Setting::limAttack), params.get (Setting::limKnee));

    c->inputFilters.lowCutIndex = InputFilters::lowCutIndexForParameter (params.index (Setting::filterLowCut));
    c->inputFilters.highCutIndex = InputFilters::highCutIndexForParameter (params.index (Setting::filterHighCut));

    applyLiveCompSettings (*c, params);
    c->stereo.bassMono = params.isOn (Setting::stereoBassMono);
    c->spectral.prepare (std::max (sampleRate, 1.0));

    resetOfflineChain (*c);
    return c;
}

std::unique_ptr<OfflineChain> makeLimiterChain (const OfflineChain& from)
{
    auto c = std::make_unique<OfflineChain>();
    c->sampleRate = from.sampleRate;
    c->maxBlockSize = from.maxBlockSize;
    c->lookaheadSamples = from.lookaheadSamples;
    c->limiterCeiling = from.limiterCeiling;
    c->limiterShape = from.limiterShape;
    return c;
}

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
    if (std::abs (gainDb) >= 0.05f)
        scale (buffer, dbToGain (gainDb));
}

void renderInputFilters (OfflineChain& c, juce::AudioBuffer<float>& buffer)
{
    c.inputFilters.prepare (c.sampleRate);
    if (c.inputFilters.lowCutIndex != 2)
        c.inputFilters.setLowCutIndex (2);
    if (c.inputFilters.highCutIndex != 5)
        c.inputFilters.setHighCutIndex (5);

    if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
        c.inputFilters.process (buffer.getArrayOfWritePointers(), std::min (2, buffer.getNumChannels()), 0, buffer.getNumSamples());
}

void renderSpectralStage (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer, float amount)
{
    auto& s = c.spectral;
    s.reset();
    s.decisionInterval = 4;   // what the live chain writes before every block
    s.hqActive = false;
    s.amount = clamp01 (amount / 100.0f);
    s.cutOnly = params.isOn (Setting::spectralCutOnly);
    s.smoothMs = atLeastAtMost (params.get (Setting::spectralSmoothMs), 0.5f, 80.0f);
    s.updateTimeConstants();
    s.returnMs = atLeastAtMost (params.get (Setting::spectralReturnMs), 0.5f, 300.0f);
    s.updateTimeConstants();
    s.transientProtect = clamp01 (params.get (Setting::spectralTransientProtect) / 100.0f);
    s.setMaxFreq (params.get (Setting::spectralMaxFreq));
    s.displayEnabled = false;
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
    glue = finiteOr0 (glue);
    detail = finiteOr0 (detail);

    prepareGlue (c, std::max (1, buffer.getNumSamples()));
    c.glue.amountTarget = std::clamp (glue / 70.0f, 0.0f, 1.0f);
    c.glue.bypassed = glue < 0.1f;
    if (c.glue.bypassed)
        c.glue.resetBypassed();
    c.glue.makeupDb = params.get (Setting::glueMakeup);
    c.glue.process (buffer);

    prepareDetail (c);
    c.detail.amountTarget = std::clamp (detail / 100.0f, 0.0f, 1.0f);
    c.detail.bypassed = detail < 0.1f;
    c.detail.process (buffer);

    renderInputGain (finiteOr0 (trimDb), buffer);
}

void renderBodyStage (OfflineChain& c, juce::AudioBuffer<float>& buffer, float drive, float width)
{
    drive = finiteOr0 (drive);
    const int n = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() >= 2;

    c.drive.prepare (c.sampleRate);
    if (drive > 0.1f && stereo)
        c.drive.process (std::pow (std::clamp (drive / 100.0f, 0.0f, 1.0f), 1.8f),
                         buffer.getWritePointer (0), buffer.getWritePointer (1), n);

    prepareStereo (c);
    c.stereo.setWidthTarget (std::clamp (finiteOr0 (width) / 50.0f, 0.0f, 2.0f));
    if (stereo)
        c.stereo.process (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
}

void renderEqStage (OfflineChain& c, const Params& params, juce::AudioBuffer<float>& buffer,
                    float bassDb, float airDb, int bassType)
{
    renderEqWith (c.eq, params, c.sampleRate, buffer, bassDb, airDb, bassType);
}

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

void renderEqAirBand (const Params& params, double sampleRate, juce::AudioBuffer<float>& buffer)
{
    EqState eq;
    eq.prepare (sampleRate);
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return;
    eq.renderAirBand (airSettingsFrom (params), sampleRate, buffer.getWritePointer (0),
                      buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr, buffer.getNumSamples());
}

void renderEqAirOnBass (const Params& params, double sampleRate, juce::AudioBuffer<float>& bass,
                        const juce::AudioBuffer<float>& band, float airDb)
{
    // The mix gain and activity the EQ gives this air gain, from a render of
    // one sample (they do not depend on the audio).
    EqState eq;
    juce::AudioBuffer<float> probe (1, 1);
    probe.clear();
    renderEqWith (eq, params, sampleRate, probe, 0.0f, airDb, 0);

    jassert (! eq.airSolo);
    const int channels = std::min (2, bass.getNumChannels());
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
    else
        renderReactiveLimiter (c, params, buffer, gainDb);
}

void renderReactiveLimiter (const OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (n < 1 || numChannels < 1)
        return;

    const float fs4 = (float) chain.sampleRate * 4.0f;
    const float c = limiterCeilings[params.isOn (Setting::limTruePeak) ? 1 : 0];
    const int mode = (int) params.get (Setting::limRMode);
    const float timeScale = mode == 2 ? 0.3f : 1.0f;
    const float attackSamples = fs4 * params.get (Setting::limRAttack) * timeScale * 0.001f;
    const float releaseSamples = fs4 * params.get (Setting::limRRelease) * timeScale * 0.001f;
    const float attackRateDb = attackSamples > 1.0f ? 20.0f / attackSamples : 20.0f;
    const float releaseRateDb = releaseSamples > 1.0f ? 20.0f / releaseSamples : 20.0f;
    const float attackCoef = attackSamples > 1.0f ? 1.0f - std::exp (-1.0f / attackSamples) : 1.0f - std::exp (-1.0f);
    const float releaseCoef = releaseSamples > 1.0f ? 1.0f - std::exp (-1.0f / releaseSamples) : 1.0f - std::exp (-1.0f);

    const float jerkDivisor = 1.0f + 80.0f * std::clamp (params.get (Setting::limRJerk) / 100.0f, 0.0f, 1.0f);
    const float W = std::clamp (params.get (Setting::limRKnee) / 100.0f, 0.0f, 1.0f) * 6.0f;
    const bool hold = params.isOn (Setting::limRHold);
    const float holdMs = params.get (Setting::limRHoldMs);
    const float holdCoef = holdMs > 0.01f ? 1.0f - std::exp (-1.0f / std::max (1.0f, holdMs * fs4 * 0.001f)) : 1.0f;

    const bool autoRelease = params.isOn (Setting::limRAutoRel);
    const float amt = params.get (Setting::limRAutoRelAmt) / 100.0f;
    const float fastFactor = 1.0f / (2.0f * amt + 1.0f);
    const float spanFactor = amt + 1.0f - fastFactor;
    const float averageCoef = 1.0f - std::exp (-1.0f / (0.05f * fs4));

    const bool softClip = params.isOn (Setting::limRSoftClip);
    const float k = std::clamp (params.get (Setting::limRClipKnee) / 100.0f, 0.3f, 0.95f);
    const bool detectorHighPass = params.isOn (Setting::limRDetHpf);
    const float highpassCoef = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * params.get (Setting::limRDetHpfHz) / fs4);
    const float link = params.get (Setting::limRLink) / 100.0f;
    const bool linked = link >= 0.995f;
    const float slopeX = params.get (Setting::limRSlopeX);
    const float slopeSmooth = 1.0f - 0.009f * params.get (Setting::limRSlopeSm);
    const float inputGain = dbToGain (gainDb);

    constexpr int blockSize = 512;
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (blockSize);
    oversampler.reset();
    juce::AudioBuffer<float> block (2, blockSize);

    ReactiveChannelState states[2];
    GainOfDb gainOfDb[2];
    float lowPass[2] {};
    float average = 0.0f;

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
        if (hold)
            s.holdLevel = s.holdLevel > det ? s.holdLevel + (det - s.holdLevel) * holdCoef : det;
        else
            s.holdLevel = det;

        float a = s.holdLevel;
        if (mode == 1 || mode == 2)
        {
            s.slopeAverage += ((s.holdLevel - s.previousHold) - s.slopeAverage) * slopeSmooth;
            a = std::max (s.holdLevel, s.holdLevel + slopeX * s.slopeAverage);
        }
        s.previousHold = s.holdLevel;

        const float T = gainTarget (a);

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
            if ((d < 0.0f && T > g) || (d > 0.0f && g > T))
            {
                s.velocityDb = 0.0f;
                g = T;
            }
            s.reductionDb = std::min (0.0f, g);
        }
        else
        {
            const float rel = std::min (1.0f, releaseFactor * releaseCoef);
            // Between peaks both stages settle on a tiny value below 0 dB
            // that the next step leaves where it is: the same inputs as the
            // last step give its outputs again, without arithmetic on
            // numbers that small (which the processor runs very slowly).
            const SmoothStep in { T, rel, s.stage1Db, s.reductionDb };
            if (std::memcmp (&in, &s.lastStep, sizeof in) == 0)
            {
                s.stage1Db = s.lastStage1Db;
                s.reductionDb = s.lastReductionDb;
                return;
            }
            s.lastStep = in;
            s.stage1Db += (T < s.stage1Db ? attackCoef : rel) * (T - s.stage1Db);
            s.reductionDb += (s.stage1Db < s.reductionDb ? attackCoef : rel) * (s.stage1Db - s.reductionDb);
            s.reductionDb = std::min (0.0f, s.reductionDb);
            s.lastStage1Db = s.stage1Db;
            s.lastReductionDb = s.reductionDb;
        }
    };

    for (int start = 0; start < n; start += blockSize)
    {
        const int count = std::min (blockSize, n - start);
        block.clear();
        block.copyFrom (0, 0, buffer, 0, start, count);
        block.copyFrom (1, 0, buffer, numChannels > 1 ? 1 : 0, start, count);
        block.applyGain (0, count, inputGain);

        juce::dsp::AudioBlock<float> audio (block);
        auto up = oversampler.processSamplesUp (audio);
        float* upL = up.getChannelPointer (0);
        float* upR = up.getChannelPointer (1);

        for (size_t i = 0; i < up.getNumSamples(); ++i)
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
            average += (peak - average) * averageCoef;

            float releaseFactor = 1.0f;
            if (autoRelease)
            {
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
                runController (states[0], dL * (1.0f - link) + peak * link, releaseFactor);
                runController (states[1], dR * (1.0f - link) + peak * link, releaseFactor);
                gL = states[0].reductionDb;
                gR = states[1].reductionDb;
            }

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
            const float mR = std::memcmp (&dbR, &dbL, sizeof dbR) == 0 ? mL : gainOfDb[1] (dbR);
            float yL = xL * mL * c;
            float yR = xR * mR * c;

            if (softClip)
            {
                for (float* y : { &yL, &yR })
                {
                    const float u = *y / c;
                    if (std::abs (u) > k)
                        *y = (u < 0.0f ? -1.0f : 1.0f) * (k + (1.0f - k) * std::tanh ((std::abs (u) - k) / (1.0f - k))) * c;
                }
            }

            upL[i] = yL;
            upR[i] = yR;
        }

        oversampler.processSamplesDown (audio);

        for (int ch = 0; ch < std::min (2, numChannels); ++ch)
        {
            float* out = buffer.getWritePointer (ch, start);
            const float* from = block.getReadPointer (ch);
            for (int i = 0; i < count; ++i)
                out[i] = std::clamp (from[i], -c, c);
        }
    }
}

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
