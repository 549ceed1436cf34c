// The AutoMaster's searches figure by figure: the laws that turn measures into
// settings, the candidate lists, the probe's progress, the distortion and
// limiter scores on constructed signals, the summary sentences, and the
// limiter renders lined up with their input before anything is scored.

#include "AutoMasterSettingsSource.h"
#include "OrvelleBeta3Processor.h"
#include "TempHome.h"
#include "TestSignals.h"
#include "automaster/OfflineSearch.h"
#include "automaster/ResultSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace automaster;

namespace
{
    constexpr double rate = 48000.0;

    juce::AudioBuffer<float> scaled (const juce::AudioBuffer<float>& b, float gain)
    {
        juce::AudioBuffer<float> out (b);
        out.applyGain (gain);
        return out;
    }

    void setParam (OrvelleBeta3Processor& p, orvelle::ParamId id, float value)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

TEST (AutoMasterSearchFigures, GlueLaw)
{
    struct Case { GlueLawValues law; float median; float glue; };
    GlueLawValues steep;
    steep.slopeA = 20.0f;
    const Case cases[] = {
        { {}, 10.0f, 32.0f },     // (10 - 6) x 8
        { {}, 6.0f, 0.0f },
        { {}, 5.0f, 0.0f },       // below the floor
        { {}, 15.0f, 72.0f },
        { {}, 20.0f, 80.0f },     // capped
        { steep, 9.0f, 60.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (glueFromCrestLaw (c.law, c.median), c.glue) << c.median;
}

TEST (AutoMasterSearchFigures, WidthMapAndStart)
{
    struct Case { float measured; float target; float map; float start; };
    const Case cases[] = {
        { 0.0f, 11.3f, 56.0f, 56.0f },      // cap 95.2
        { 4.0f, 11.3f, 59.0f, 59.0f },
        { 8.0f, 11.3f, 62.0f, 62.0f },      // cap 63.2
        { 10.0f, 11.3f, 64.2857f, 55.2f },  // cap 55.2 below the map
        { 15.0f, 11.3f, 70.0f, 35.2f },
        { 25.0f, 11.3f, 80.0f, 0.0f },      // cap -4.8
        { 40.0f, 50.0f, 100.0f, 90.0f },
        { 60.0f, 80.0f, 100.0f, 100.0f },   // measured beyond 40 maps to the top
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (widthMapFor (c.measured), c.map, 1e-3f) << c.measured;
        EXPECT_NEAR (widthStartFor (c.measured, c.target), c.start, 1e-3f) << c.measured;
    }
}

TEST (AutoMasterSearchFigures, SpectralSteps)
{
    // An error of 2.5 dB at every measure: 20, 30, 40 rendered, 50 stored;
    // the clipped style keeps 0.6 of it.
    float amount = 20.0f;
    const float expected[] { 30.0f, 40.0f, 50.0f };
    for (float e : expected)
    {
        amount = nextSpectralAmount (amount, 2.5f);
        EXPECT_FLOAT_EQ (amount, e);
    }
    EXPECT_FLOAT_EQ (amount * 0.6f, 30.0f);
    EXPECT_FLOAT_EQ (nextSpectralAmount (50.0f, 5.0f), 60.0f);
    EXPECT_FLOAT_EQ (nextSpectralAmount (5.0f, -3.0f), 0.0f);

    // The error counts only what lies outside the window, over bands 1..29.
    float low[31], high[31], s[31];
    for (int k = 0; k < 31; ++k)
    {
        low[k] = -2.0f;
        high[k] = 2.0f;
        s[k] = 0.0f;
    }
    s[0] = 50.0f;     // never counted
    s[30] = -50.0f;   // never counted
    s[5] = 31.0f;     // 29 above
    s[6] = -31.0f;    // 29 below
    EXPECT_FLOAT_EQ (windowErrorDb (s, low, high), 2.0f);
}

TEST (AutoMasterSearchFigures, EqCandidatesAndAim)
{
    struct Candidate { int k; float top; bool air; float gain; };
    const Candidate cases[] = {
        { 0, 5.8f, false, -3.0f }, { 48, 5.8f, false, 5.8f },
        { 16, 5.8f, false, -0.0667f }, { 17, 5.8f, false, 0.1167f },
        { 13, 7.8f, false, -0.075f }, { 14, 7.8f, false, 0.15f },
        { 0, 4.2f, true, -5.0f }, { 48, 4.8f, true, 4.8f }, { 24, 5.0f, true, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.air ? eqAirCandidate (c.k, c.top) : eqBassCandidate (c.k, c.top), c.gain, 1e-4f) << c.k << " " << c.top;

    // No 0 dB among the bass candidates of 5.8 or 7.8, nor the air ones of 4.2 or 4.8.
    for (float top : { 5.8f, 7.8f })
        for (int k = 0; k < 49; ++k)
            EXPECT_GT (std::abs (eqBassCandidate (k, top)), 0.05f);
    for (float top : { 4.2f, 4.8f })
        for (int k = 0; k < 49; ++k)
            EXPECT_GT (std::abs (eqAirCandidate (k, top)), 0.01f);

    struct Aim { float tilt; float width; float aim; };
    const Aim aims[] = {
        { 1.0f, 3.0f, 1.0f },       // within: left where it is
        { -0.75f, 3.0f, -0.75f },
        { -1.75f, 3.0f, 0.0f },     // 1 dB below -0.75: toward the centre
        { 5.0f, 3.0f, 5.0f },       // exactly 2 + W stays
        { 5.5f, 3.0f, 1.98f },      // above 2 + W: 0.66 W
    };
    for (const auto& a : aims)
        EXPECT_NEAR (eqTiltAim (a.tilt, a.width), a.aim, 1e-5f) << a.tilt;
}

TEST (AutoMasterSearchFigures, ClipperStartAndSplitMode)
{
    // Aim = depth + 0.5 dB below the clipper's -0.1 dB ceiling from the level.
    EXPECT_NEAR (clipperStartGainDb (styleProfileFor (1), -6.0f, 0.0f), 3.0f + 0.5f - 0.10002713f + 6.0f, 1e-5f);
    EXPECT_NEAR (clipperStartGainDb (styleProfileFor (2), -1.0f, 3.0f), 7.15f + 0.5f - 0.10002713f + 1.0f + 3.0f, 1e-5f);
    EXPECT_EQ (clipperStartGainDb (styleProfileFor (0), -40.0f, 0.0f), 12.0f);

    struct Split { float setting; float extra; };
    for (auto s : { Split { 0.0f, 0.0f }, Split { 1.0f, 0.0f }, Split { 1.4f, 0.0f }, Split { 1.5f, 2.0f },
                    Split { 2.0f, 2.0f }, Split { 3.0f, 4.0f }, Split { 5.0f, 8.0f } })
        EXPECT_EQ (splitModeExtraDb (s.setting), s.extra) << s.setting;
}

TEST (AutoMasterSearchFigures, ProbeProgress)
{
    const float expected[] { 0.88f, 0.882571f, 0.885143f, 0.887714f, 0.890286f, 0.892857f, 0.895429f };
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (probeProgress (i), expected[i], 1e-6f) << i;
}

TEST (AutoMasterSearchFigures, CleanMaxCandidateLists)
{
    struct Case { float base; bool limiterOnly; std::vector<float> gains; };
    const Case cases[] = {
        { 0.0f, false, { -6, -4, -2, 0, 2, 4, 6 } },
        { 10.0f, false, { 4, 6, 8, 10, 12, 0, 2 } },
        { 3.0f, false, { -3, -1, 1, 3, 5, 7, 9, 0, 2, 4 } },
        { 2.03f, false, { -3.97f, -1.97f, 0.03f, 2.03f, 4.03f, 6.03f, 8.03f } },   // 0, 2, 4 within 0.05 dB
        { -9.0f, false, { -12, -11, -9, -7, -5, -3, 0, 2, 4 } },                    // -15 clamps onto -12
        { 5.0f, true, { 0 } },
    };
    for (const auto& c : cases)
    {
        const auto got = cleanMaxCandidateGains (c.base, c.limiterOnly);
        ASSERT_EQ (got.size(), c.gains.size()) << c.base;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR (got[i], c.gains[i], 1e-5f) << c.base << " #" << i;
    }
}

TEST (AutoMasterSearchFigures, DetailAndBlockLevels)
{
    // count 0 leaves everything alone.
    int count = 0;
    double sum = 5.0;
    std::vector<float> list;
    float maximum = -3.0f;
    blockEnergiesDb (count, sum, list, maximum);
    EXPECT_TRUE (list.empty());
    EXPECT_EQ (sum, 5.0);
    EXPECT_EQ (maximum, -3.0f);

    count = 4;
    sum = 4.0 * 0.01;
    blockEnergiesDb (count, sum, list, maximum);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_NEAR (list[0], -20.0f, 1e-4f);
    EXPECT_EQ (maximum, -3.0f);
    EXPECT_EQ (count, 0);
    EXPECT_EQ (sum, 0.0);

    // Steady level: every block within 6 dB of the loudest, none in range.
    EXPECT_EQ (detailAmountFor (rate, testsignals::sine (2, 48000, rate, 1000.0, 0.5f)), 0.0f);

    // Half the time 20 dB down: half of the counted blocks in range -> 55 (cap).
    auto steps = testsignals::sine (2, 48000, rate, 1000.0, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        steps.applyGain (ch, 24000, 24000, 0.1f);
    EXPECT_EQ (detailAmountFor (rate, steps), 55.0f);

    // Loudest block below -90 dB: 0.
    EXPECT_EQ (detailAmountFor (rate, testsignals::sine (2, 48000, rate, 1000.0, 1e-5f)), 0.0f);
}

TEST (AutoMasterSearchFigures, GlueCandidate)
{
    const auto noise = testsignals::stereoNoise (48000, 0.5f, 9);
    EXPECT_EQ (renderGlueCandidate (rate, noise, 0.0f, 0.05f), 0.0f);   // bypassed
    EXPECT_EQ (renderGlueCandidate (rate, testsignals::sine (1, 48000, rate, 200.0, 0.5f), 0.0f, 70.0f), 0.0f);

    // More glue, more reduction.
    const float some = renderGlueCandidate (rate, noise, 0.0f, 20.0f);
    const float more = renderGlueCandidate (rate, noise, 0.0f, 80.0f);
    EXPECT_GT (some, 0.0f);
    EXPECT_GT (more, some);
}

TEST (AutoMasterSearchFigures, MedianCrest)
{
    // A sine has a crest of 3.01 dB; silence and no rate give 0.
    EXPECT_NEAR (medianCrestDb (rate, testsignals::sine (2, 48000, rate, 1000.0, 0.5f)), 3.01f, 0.02f);
    EXPECT_EQ (medianCrestDb (rate, testsignals::sine (2, 48000, rate, 1000.0, 0.0f)), 0.0f);
    EXPECT_EQ (medianCrestDb (0.0, testsignals::sine (2, 48000, rate, 1000.0, 0.5f)), 0.0f);
}

//==============================================================================
TEST (AutoMasterDistortionScore, Cases)
{
    // Tones over a noise floor, so that every band holds energy.
    const auto music = [] (int n)
    {
        auto b = testsignals::sine (2, n, rate, 220.0, 0.3f);
        const auto upper = testsignals::sine (2, n, rate, 1760.0, 0.05f);
        const auto floor = testsignals::stereoNoise (n, 0.003f, 77);
        for (int ch = 0; ch < 2; ++ch)
        {
            b.addFrom (ch, 0, upper, ch, 0, n);
            b.addFrom (ch, 0, floor, ch, 0, n);
        }
        return b;
    };

    // Too short, or no channels: every field 0, the plateau too.
    {
        juce::AudioBuffer<float> flat (2, 2047);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (flat.getWritePointer (ch), 0.98855f, 2047);
        const auto d = scoreDistortion (flat, flat, rate, 0.98855f);
        EXPECT_EQ (d.score, 0.0f);
        EXPECT_EQ (d.plateauSamples, 0);
        juce::AudioBuffer<float> none (0, 48000);
        EXPECT_EQ (scoreDistortion (none, none, rate, 0.98855f).plateauSamples, 0);
    }

    // Between 2048 and 4095 samples: bands and plateau, no roughness.
    {
        auto a = music (3000);
        auto b = a;
        for (int i = 100; i < 160; ++i)
            b.setSample (1, i, 0.98855f);
        const auto d = scoreDistortion (a, b, rate, 0.98855f);
        EXPECT_EQ (d.roughMax, 0.0f);
        EXPECT_EQ (d.plateauSamples, 60);
    }

    // Identical signals and a plain gain change score 0.
    const auto ref = music (96000);
    for (float g : { 1.0f, 0.5f, 1.7f })
    {
        const auto d = scoreDistortion (ref, scaled (ref, g), rate, 0.98855f);
        EXPECT_NEAR (d.score, 0.0f, 0.05f) << g;
        EXPECT_NEAR (d.peak, 0.0f, 0.05f) << g;
    }

    // Hard clipping adds energy where the reference is quiet.
    auto clipped = scaled (ref, 4.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = clipped.getWritePointer (ch);
        for (int i = 0; i < clipped.getNumSamples(); ++i)
            x[i] = std::clamp (x[i], -0.5f, 0.5f);
    }
    const auto hard = scoreDistortion (ref, clipped, rate, 0.5f);
    EXPECT_GT (hard.bandsP95, 10.0f);
    EXPECT_GE (hard.peak, hard.score * 0.5f);
    EXPECT_GT (hard.plateauSamples, 10);

    // One damaged burst among clean windows: the local peak rises while the
    // percentile stays small.
    auto burst = ref;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = burst.getWritePointer (ch);
        for (int i = 24000; i < 24600; ++i)
            x[i] = std::clamp (x[i] * 4.0f, -0.5f, 0.5f) * 0.25f;
    }
    const auto local = scoreDistortion (ref, burst, rate, 0.98855f);
    EXPECT_LT (local.bandsP95, 1.0f);
    EXPECT_GT (local.bandsTop3, 3.0f);
    EXPECT_GT (local.bandsTop3, 4.0f * local.bandsP95);
    EXPECT_GE (local.bandsWorstTime, 22528.0f / 48000.0f);
    EXPECT_LE (local.bandsWorstTime, 24576.0f / 48000.0f);

    // A run of samples exactly at ceiling - 0.0002 counts; runs do not carry
    // from one channel into the next.
    auto runs = ref;
    runs.applyGain (0.1f);
    for (int i = 95990; i < 96000; ++i)
        runs.setSample (0, i, 0.9f - 0.0002f);
    for (int i = 0; i < 10; ++i)
        runs.setSample (1, i, 0.9f);
    EXPECT_EQ (scoreDistortion (ref, runs, rate, 0.9f).plateauSamples, 10);

    // A reference analysed once scores every candidate as the reference
    // itself does, field for field; a candidate longer or wider than the
    // reference is read over the reference's length and channels.
    const auto prepared = analyseDistortionReference (ref, rate);
    juce::AudioBuffer<float> wider (3, ref.getNumSamples() + 500);
    wider.clear();
    for (int ch = 0; ch < 2; ++ch)
        wider.copyFrom (ch, 0, clipped, ch, 0, ref.getNumSamples());
    const juce::AudioBuffer<float>* const candidates[] { &ref, &clipped, &burst, &runs, &wider };
    for (const auto* candidate : candidates)
    {
        const auto a = scoreDistortion (ref, *candidate, rate, 0.9f);
        const auto b = scoreDistortion (*prepared, *candidate, rate, 0.9f);
        EXPECT_EQ (std::memcmp (&a, &b, sizeof (DistortionScore)), 0);
    }
    EXPECT_GT (scoreDistortion (*prepared, wider, rate, 0.9f).bandsP95, 10.0f);
}

TEST (AutoMasterDistortionScore, ProbeMetrics)
{
    std::vector<float> env (48000, 1.0f);
    EXPECT_EQ (measureRoughness (env.data(), env.data() + env.size(), 2000, 1000, rate), 0.0f);   // reversed
    EXPECT_EQ (measureRoughness (env.data(), env.data() + env.size(), 0, 900, rate), 0.0f);       // under 20 ms
    EXPECT_LT (measureRoughness (env.data(), env.data() + env.size(), 0, 48000, rate), 0.05f);   // the filters' start only

    // A 60 Hz wobble of depth 0.5 on a mean of 1 measures about 0.35 (its RMS).
    for (size_t i = 0; i < env.size(); ++i)
        env[i] = 1.0f + 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * (double) i / rate);
    EXPECT_NEAR (measureRoughness (env.data(), env.data() + env.size(), 0, 96000, rate), 0.354f, 0.03f);

    const auto mid = testsignals::sine (1, 48000, rate, 1000.0, 0.5f);
    const float* m = mid.getReadPointer (0);
    EXPECT_EQ (bandEnvelopeMetric (m, m + 48000, {}, rate), 0.0f);
    EXPECT_EQ (bandEnvelopeMetric (m, m + 48000, { 500 }, rate), 0.0f);        // in the first 20 ms
    EXPECT_NEAR (bandEnvelopeMetric (m, m + 48000, { 24000 }, rate), 0.0f, 0.5f);   // no dip

    auto ducked = mid;
    ducked.applyGain (0, 24000, 2400, 0.1f);   // 20 dB down for 50 ms after the hit
    const float* d = ducked.getReadPointer (0);
    EXPECT_LT (bandEnvelopeMetric (d, d + 48000, { 24000 }, rate), -10.0f);
}

TEST (AutoMasterLimiterScore, Cases)
{
    const auto source = testsignals::stereoNoise (48000, 0.2f, 5);

    // processed = gain x source: only the ceiling share counts.
    struct Case { float gain; float ceiling; float minScore; float maxScore; };
    const Case cases[] = {
        { 1.0f, 0.96605f, 0.0f, 0.0f },      // nothing near the ceiling
        { 4.0f, 0.96605f, 0.0f, 0.0f },      // 0.8 peak, still below 0.985 x ceiling
    };
    for (const auto& c : cases)
    {
        const auto s = scoreLimiterCandidate (scaled (source, c.gain), source, c.gain, rate, c.ceiling);
        EXPECT_GE (s.score, c.minScore) << c.gain;
        EXPECT_LE (s.score, c.maxScore) << c.gain;
    }

    // 2 % of the samples above 0.985 x ceiling: at least 1.5.
    auto pinned = source;
    for (int i = 0; i < 48000; i += 50)
        pinned.setSample (0, i, 0.96f);
    EXPECT_GE (scoreLimiterCandidate (pinned, source, 1.0f, rate, 0.96605f).score, 1.5f);

    // Fast gain dips score; a steady gain does not.
    auto dipped = source;
    for (int start = 2400; start + 480 < 48000; start += 9600)
        dipped.applyGain (start, 480, 0.3f);
    EXPECT_GT (scoreLimiterCandidate (dipped, source, 1.0f, rate, 0.96605f).score, 3.0f);
    EXPECT_EQ (scoreLimiterCandidate (scaled (source, 0.5f), source, 1.0f, rate, 0.96605f).score, 0.0f);

    // Under half a second: 0.
    EXPECT_EQ (scoreLimiterCandidate (dipped, source, 1.0f, 96000.0, 0.96605f).score, 0.0f);
}

//==============================================================================
// The limiter as the searches hear it: lined up with its input in every mode.
TEST (AutoMasterAlignedLimiter, EveryModeLinesUpWithItsInput)
{
    TempHome home;
    OrvelleBeta3Processor p;
    const AutoMasterSettingsSource settings (p.params);

    struct Mode { const char* name; bool reactive; bool invisible; };
    const Mode modes[] = { { "lookahead", false, false }, { "Type I", true, false }, { "Type 3", true, true } };

    // A quiet signal: the limiter leaves it alone, so its render should be
    // the input itself, sample for sample.
    auto source = testsignals::sine (2, 48000, rate, 300.0, 0.05f);
    const auto upper = testsignals::sine (2, 48000, rate, 1100.0, 0.03f);
    for (int ch = 0; ch < 2; ++ch)
        source.addFrom (ch, 0, upper, ch, 0, 48000);

    for (const auto& m : modes)
    {
        setParam (p, orvelle::ParamId::limReactive, m.reactive ? 1.0f : 0.0f);
        setParam (p, orvelle::ParamId::limRInvisible, m.invisible ? 1.0f : 0.0f);
        auto chain = makeOfflineChain (settings, rate, 512);

        auto out = source;
        renderAlignedLimiter (*chain, settings, out, 0.0f);

        // The best lag is 0.
        int bestLag = -1000;
        double best = -1.0;
        for (int lag = -200; lag <= 200; ++lag)
        {
            double dot = 0.0;
            for (int i = 1000; i < 40000; ++i)
                dot += (double) source.getSample (0, i) * out.getSample (0, i + lag);
            if (dot > best)
            {
                best = dot;
                bestLag = lag;
            }
        }
        EXPECT_EQ (bestLag, 0) << m.name;

        // So the detector sees no damage where there is none.
        EXPECT_LT (scoreLimiterCandidate (out, source, 1.0f, rate, chain->limiterCeiling).score, 1.0f) << m.name;
    }
}

//==============================================================================
TEST (AutoMasterSummary, Sentences)
{
    // Capture: steady, roughly balanced, quiet; low - mid and air - mid set per case.
    auto capture = testsignals::stereoNoise (96000, 0.05f, 21);

    AutoMasterResult plain;
    plain.styleLabel = "PUNCHY";
    plain.drive = 10.0f;
    plain.compGlue = 20.0f;
    plain.finalLufs = -9.04f;
    plain.spectralAmount = 10.0f;
    plain.stereoWidth = 50.0f;

    // Noise at -30 LUFS is quiet: raise the input above -16 LUFS so that the
    // loudness sentence stays out, and check the padding lines.
    auto loud = scaled (capture, 10.0f);
    const auto three = buildResultSummary (plain, loud, rate, true);
    ASSERT_EQ (three.size(), 3);
    EXPECT_EQ (three[0], "Balanced punch, clipper weight, and limiter control.");
    EXPECT_EQ (three[1], "Loudness target: -9.0 LUFS, true peak: -1 dBTP.");
    EXPECT_EQ (three[2], "Tonal balance aligned with reference targets.");

    // With true peak off the ceiling line names the sample-peak ceiling.
    EXPECT_EQ (buildResultSummary (plain, loud, rate, false)[1], "Loudness target: -9.0 LUFS, ceiling: -0.3 dBFS peak.");

    struct Style { const char* label; const char* sentence; };
    for (auto s : { Style { "CLEAN", "Built loudness cleanly with light clipping and controlled drive." },
                    Style { "ACOUSTIC", "Limiter-only loudness: no clipping stage touched the signal." },
                    Style { "CLIPPED", "Used the clipper as the main loudness engine for a harder master." },
                    Style { "clean", "Balanced punch, clipper weight, and limiter control." } })
    {
        auto r = plain;
        r.styleLabel = s.label;
        EXPECT_EQ (buildResultSummary (r, loud, rate, true)[0], s.sentence) << s.label;
    }

    // A quiet capture made loud says so; one conditional sentence then the loudness line.
    const auto raised = buildResultSummary (plain, capture, rate, true);
    ASSERT_EQ (raised.size(), 3);
    EXPECT_EQ (raised[1], "Loudness raised to commercial streaming levels.");
    EXPECT_TRUE (raised[2].startsWith ("Loudness target: -9.0 LUFS"));

    // A mono capture has width 0: a width above 65 opens the image.
    auto wide = plain;
    wide.stereoWidth = 70.0f;
    const auto mono = testsignals::stereoNoise (96000, 0.5f, 4);
    juce::AudioBuffer<float> oneChannel (1, 96000);
    oneChannel.copyFrom (0, 0, mono, 0, 0, 96000);
    EXPECT_TRUE (buildResultSummary (wide, oneChannel, rate, true).contains ("Opened up the stereo image for a wider, more immersive feel."));

    // Glue exactly 35 or 15 never adds a dynamics sentence; the em dash is U+2014.
    auto dense = plain;
    dense.compGlue = 14.0f;
    const auto denseLines = buildResultSummary (dense, loud, rate, true);   // steady noise: range under 5 LU
    EXPECT_TRUE (denseLines.contains (juce::String::fromUTF8 ("Kept the natural dynamics \xe2\x80\x94 the mix was already dense.")));
    dense.compGlue = 15.0f;
    EXPECT_EQ (buildResultSummary (dense, loud, rate, true).size(), 3);

    // Every group adding a sentence: style and the first three groups only.
    auto thin = testsignals::sine (2, 96000, rate, 1000.0, 0.3f);   // no low end, no air
    const auto side = testsignals::stereoNoise (96000, 0.02f, 8);
    thin.addFrom (0, 0, side, 0, 0, 96000);
    auto all = plain;
    all.eqBass = 2.0f;
    all.compGlue = 10.0f;
    all.stereoWidth = 70.0f;
    all.eqAir = 2.0f;
    const auto four = buildResultSummary (all, thin, rate, true);
    ASSERT_EQ (four.size(), 4);
    EXPECT_EQ (four[1], "Reinforced a thin low end for streaming.");
    EXPECT_TRUE (four[2].startsWith ("Kept the natural dynamics"));
    EXPECT_EQ (four[3], "Opened up the stereo image for a wider, more immersive feel.");

    EXPECT_TRUE (buildResultSummary (plain, juce::AudioBuffer<float> (2, 0), rate, true).isEmpty());
}
