// The AutoMaster's offline renderers: the clipper curve's figures, the limiter
// modes' ceilings, delays and alignment, the section renderers' bypass rules,
// and a chain of its own that renders the same audio every time.

#include "AutoMasterSettingsSource.h"
#include "OrvelleBeta3Processor.h"
#include "TestSignals.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster/OfflineRenderers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace automaster;
using orvelle::ParamId;

namespace
{
    void setParam (OrvelleBeta3Processor& p, ParamId id, float value)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    float largestMagnitude (const juce::AudioBuffer<float>& b, int channel, int from = 0)
    {
        return b.getMagnitude (channel, from, b.getNumSamples() - from);
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    struct AutoMasterRender : public ::testing::Test
    {
        OrvelleBeta3Processor processor;
        AutoMasterSettingsSource settings { processor.params };
        const Params& params = settings;
        std::unique_ptr<OfflineChain> chain;

        void makeChain (double rate = 48000.0) { chain = makeOfflineChain (params, rate, 512); }
    };
}

TEST (AutoMasterRenderers, ClipperCurveFigures)
{
    struct Case { float in; float out; };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 0.5f, 0.494275f }, { 1.0f, 0.908995f }, { -1.0f, -0.908995f }, { 2.0f, 0.987727f },
        { 4.0f, 0.98855f }, { -7.0f, -0.98855f }, { inf, 0.98855f }, { -inf, -0.98855f },
        { -0.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    juce::AudioBuffer<float> b (2, (int) std::size (cases));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, cases[i].in);
    renderClipperStage (b, 0.0f);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (b.getSample (ch, i), cases[i].out, 2e-6f) << cases[i].in;

    // The gain applies before the curve; nothing ever passes the trim.
    auto loud = testsignals::stereoNoise (4800, 1.0f, 2);
    renderClipperStage (loud, 12.0f);
    EXPECT_LE (loud.getMagnitude (0, loud.getNumSamples()), 0.98855f);
    juce::AudioBuffer<float> half (1, 1);
    half.setSample (0, 0, 0.25f);
    renderClipperStage (half, 6.0206f);
    EXPECT_NEAR (half.getSample (0, 0), 0.494275f, 1e-5f);
}

TEST_F (AutoMasterRender, InputGainAndBypassedSectionsLeaveTheAudioAlone)
{
    makeChain();
    const auto input = testsignals::stereoNoise (9600, 0.3f, 4);

    auto b = input;
    renderInputGain (0.04f, b);
    EXPECT_TRUE (identical (b, input));
    renderInputGain (-0.05f, b);
    EXPECT_EQ (b.getSample (0, 10), input.getSample (0, 10) * std::pow (10.0f, -0.0025f));

    b = input;
    renderGlueStage (*chain, params, b, 0.05f, 0.05f, 0.0f);
    EXPECT_TRUE (identical (b, input));

    b = input;
    renderBodyStage (*chain, b, 0.1f, 50.0f);
    // No drive and unity width: only the bass-mono crossover acts (the noise
    // has little below 120 Hz), so width and loudness stay.
    EXPECT_NEAR (measureWidthPct (b), measureWidthPct (input), 2.0f);
    EXPECT_NEAR (measureIntegratedLufs (48000.0, b), measureIntegratedLufs (48000.0, input), 0.3f);
}

TEST_F (AutoMasterRender, WidthReachesItsFactorAfterFiftyMilliseconds)
{
    makeChain();
    // Left only, 1 kHz: mid and side equal (50 %). Width 100 doubles the side:
    // 4 / (1 + 4) of the energy.
    juce::AudioBuffer<float> b (2, 9600);
    b.clear();
    b.copyFrom (0, 0, testsignals::sine (1, 9600, 48000.0, 1000.0, 0.5f), 0, 0, 9600);
    renderBodyStage (*chain, b, 0.0f, 100.0f);

    juce::AudioBuffer<float> after (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        after.copyFrom (ch, 0, b, ch, 4800, 4800);
    EXPECT_NEAR (measureWidthPct (after), 80.0f, 1.0f);
}

TEST_F (AutoMasterRender, InputFiltersIgnoreTheUsersCuts)
{
    const auto input = testsignals::stereoNoise (48000, 0.3f, 9);
    makeChain();
    auto plain = input;
    renderInputFilters (*chain, plain);

    setParam (processor, ParamId::filterLowCut, 7.0f);
    setParam (processor, ParamId::filterHighCut, 0.0f);
    makeChain();
    auto withUserCuts = input;
    renderInputFilters (*chain, withUserCuts);
    EXPECT_TRUE (identical (plain, withUserCuts));

    // At 96 kHz the high cut is a Butterworth low-pass at 23.4 kHz: -3 dB there.
    makeChain (96000.0);
    auto tone = testsignals::sine (2, 96000, 96000.0, 23400.0, 0.5f);
    renderInputFilters (*chain, tone);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (tone.getMagnitude (0, 48000, 48000) / 0.5f), -3.0f, 0.2f);
}

TEST_F (AutoMasterRender, LookaheadModeDelaysAndHoldsTheCeiling)
{
    setParam (processor, ParamId::limReactive, 0.0f);
    makeChain();
    auto b = testsignals::stereoNoise (24000, 1.0f, 5);
    renderLimiterStage (*chain, params, b, 6.0f);

    const int lookahead = chain->lookaheadSamples;
    EXPECT_EQ (lookahead, (int) std::round (48000.0 * 1.9 * 0.001));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (b.getMagnitude (ch, 0, lookahead), 0.0f);
        EXPECT_LE (largestMagnitude (b, ch), limiterCeilings[0]);
        EXPECT_GT (largestMagnitude (b, ch, lookahead), 0.8f);
    }

    // The ceiling is the one the chain was made with.
    setParam (processor, ParamId::limTruePeak, 1.0f);
    makeChain();
    b = testsignals::stereoNoise (24000, 1.0f, 5);
    renderLimiterStage (*chain, params, b, 6.0f);
    EXPECT_LE (largestMagnitude (b, 0), limiterCeilings[1]);
}

TEST_F (AutoMasterRender, Type3WindowAlignmentAndCeiling)
{
    EXPECT_EQ (offlineType3Window (44100.0, 84), 49);
    EXPECT_EQ (offlineType3Window (48000.0, 4096), 53);
    EXPECT_EQ (offlineType3Window (48000.0, 40), 40);
    EXPECT_EQ (offlineType3Window (0.0, 4096), 53);
    EXPECT_EQ (offlineType3Window (48000.0, 1), 2);

    // Defaults: reactive on, Type 3. A quiet signal needs no reduction: it
    // comes out equal to the input and in time with it.
    makeChain();
    const auto quiet = testsignals::sine (2, 9600, 48000.0, 440.0, 0.25f);
    auto b = quiet;
    renderLimiterStage (*chain, params, b, 0.0f);
    for (int i = 200; i < 9000; i += 37)
        EXPECT_NEAR (b.getSample (0, i), quiet.getSample (0, i), 1e-4f) << i;

    // Loud material stays under the ceiling, with or without true peak.
    for (float tp : { 0.0f, 1.0f })
    {
        setParam (processor, ParamId::limTruePeak, tp);
        auto loud = testsignals::stereoNoise (9600, 1.0f, 6);
        renderLimiterStage (*chain, params, loud, 9.0f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (largestMagnitude (loud, ch), limiterCeilings[tp > 0.5f ? 1 : 0]) << tp;
        EXPECT_GT (largestMagnitude (loud, 0), 0.5f);
    }
}

// Unlinked, the lookahead and Type 3 limiters give each channel its own
// stages: a channel of a stereo render is that channel rendered alone.
TEST_F (AutoMasterRender, UnlinkedLimitersTreatEachChannelAlone)
{
    for (const bool lookahead : { true, false })
    {
        setParam (processor, ParamId::limReactive, lookahead ? 0.0f : 1.0f);
        makeChain();
        juce::AudioBuffer<float> stereo (2, 30000);
        stereo.copyFrom (0, 0, testsignals::stereoNoise (30000, 1.0f, 21), 0, 0, 30000);
        stereo.copyFrom (1, 0, testsignals::sine (1, 30000, 48000.0, 90.0, 1.5f), 0, 0, 30000);
        juce::AudioBuffer<float> alone[2] { juce::AudioBuffer<float> (1, 30000), juce::AudioBuffer<float> (1, 30000) };
        for (int ch = 0; ch < 2; ++ch)
            alone[ch].copyFrom (0, 0, stereo, ch, 0, 30000);

        renderLimiterStage (*chain, params, stereo, 6.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            renderLimiterStage (*chain, params, alone[ch], 6.0f);
            EXPECT_EQ (std::memcmp (stereo.getReadPointer (ch), alone[ch].getReadPointer (0), 30000 * sizeof (float)), 0)
                << (lookahead ? "lookahead " : "Type 3 ") << ch;
        }
        EXPECT_GT (largestMagnitude (stereo, 1), 0.5f);
    }
}

// The air search renders the bass once and adds each air gain to it: every
// air gain, with the air compressor on or off, in stereo and mono, must give
// exactly the EQ at both gains on the original signal.
TEST_F (AutoMasterRender, AirGainsOnASharedBassAreTheFullEq)
{
    const auto input = [] (int channels)
    {
        juce::AudioBuffer<float> b (channels, 20000);
        const auto noise = testsignals::stereoNoise (20000, 0.3f, 31);
        for (int ch = 0; ch < channels; ++ch)
            b.copyFrom (ch, 0, noise, ch, 0, 20000);
        b.addFrom (0, 0, testsignals::sine (1, 20000, 48000.0, 60.0, 0.5f), 0, 0, 20000);
        return b;
    };
    struct Case { bool compOn; int channels; float bassDb; };
    const Case cases[] = { { true, 2, 2.5f }, { false, 2, -1.0f }, { true, 1, 3.0f } };
    for (const auto& c : cases)
    {
        setParam (processor, ParamId::eqAirCompOn, c.compOn ? 1.0f : 0.0f);
        const auto source = input (c.channels);
        auto bass = source;
        EqState eq;
        renderEqWith (eq, params, 48000.0, bass, c.bassDb, 0.0f, 0);
        auto band = bass;
        renderEqAirBand (params, 48000.0, band);

        for (float airDb : { -5.0f, -0.5f, 0.0f, 0.005f, 0.01f, 0.3f, 2.0f, 5.0f })
        {
            auto full = source;
            renderEqWith (eq, params, 48000.0, full, c.bassDb, airDb, 0);
            auto shared = bass;
            renderEqAirOnBass (params, 48000.0, shared, band, airDb);
            EXPECT_TRUE (identical (full, shared)) << c.compOn << " " << c.channels << " " << airDb;
        }
    }
}

TEST_F (AutoMasterRender, ReactiveLoopKeepsItsCeilingAndItsChannels)
{
    setParam (processor, ParamId::limRInvisible, 0.0f);
    makeChain();

    // 1000 samples: two blocks, every sample within the ceiling.
    auto b = testsignals::stereoNoise (1000, 1.0f, 8);
    renderLimiterStage (*chain, params, b, 12.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (largestMagnitude (b, ch), limiterCeilings[0]);
    EXPECT_GT (largestMagnitude (b, 0, 100), 0.5f);

    // Three channels: the third is left alone; mono writes channel 0 only.
    juce::AudioBuffer<float> three (3, 2000);
    for (int ch = 0; ch < 3; ++ch)
        three.copyFrom (ch, 0, testsignals::stereoNoise (2000, 1.0f, 10 + ch), 0, 0, 2000);
    const auto third = juce::AudioBuffer<float> (three);
    renderReactiveLimiter (*chain, params, three, 6.0f);
    EXPECT_EQ (std::memcmp (three.getReadPointer (2), third.getReadPointer (2), 2000 * sizeof (float)), 0);

    // Linked, the quiet channel takes the loud one's reduction; unlinked it keeps its level.
    const auto stereoPair = []
    {
        juce::AudioBuffer<float> p (2, 9600);
        const auto s = testsignals::sine (1, 9600, 48000.0, 1000.0, 1.0f);
        p.copyFrom (0, 0, s, 0, 0, 9600);
        p.copyFrom (1, 0, s, 0, 0, 9600);
        p.applyGain (0, 0, 9600, 2.0f);
        p.applyGain (1, 0, 9600, 0.1f);
        return p;
    };
    auto linked = stereoPair();
    renderReactiveLimiter (*chain, params, linked, 0.0f);
    setParam (processor, ParamId::limRLink, 0.0f);
    auto unlinked = stereoPair();
    renderReactiveLimiter (*chain, params, unlinked, 0.0f);
    EXPECT_LT (unlinked.getMagnitude (1, 4800, 4800), 0.1f * limiterCeilings[0] * 1.02f);
    EXPECT_GT (unlinked.getMagnitude (1, 4800, 4800), 0.1f * limiterCeilings[0] * 0.95f);
    EXPECT_LT (linked.getMagnitude (1, 4800, 4800), 0.75f * 0.1f * limiterCeilings[0]);
}

// Below the limiter's threshold the Type I loop only scales by the ceiling,
// so its render is JUCE's 4x polyphase IIR oversampler (maximum quality)
// around that gain, block for block, to the bit: with its filter threads and
// without, in stereo and mono, through stretches of digital silence and
// fading tails where the filters' states snap to zero, and a last block cut
// short.
TEST_F (AutoMasterRender, ReactiveLoopFiltersAreJucesOversamplerToTheBit)
{
    setParam (processor, ParamId::limRInvisible, 0.0f);
    makeChain();
    const float ceiling = limiterCeilings[0];

    constexpr int length = 20000 + 123;
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        const float fade = i < 6000 ? 1.0f : i < 9000 ? 0.0f : (float) std::exp (-(i - 9000) / 400.0);
        input.setSample (0, i, fade * 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
        input.setSample (1, i, fade * 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t + 1.0));
    }

    const auto expected = [&] (const juce::AudioBuffer<float>& in)
    {
        juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        os.initProcessing (512);
        os.reset();
        auto out = in;
        juce::AudioBuffer<float> block (2, 512);
        for (int start = 0; start < length; start += 512)
        {
            const int count = std::min (512, length - start);
            block.clear();
            block.copyFrom (0, 0, in, 0, start, count);
            block.copyFrom (1, 0, in, in.getNumChannels() > 1 ? 1 : 0, start, count);
            juce::dsp::AudioBlock<float> audio (block);
            auto up = os.processSamplesUp (audio);
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    up.getChannelPointer ((size_t) ch)[i] *= ceiling;
            os.processSamplesDown (audio);
            for (int ch = 0; ch < in.getNumChannels(); ++ch)
                for (int i = 0; i < count; ++i)
                    out.setSample (ch, start + i, std::clamp (block.getSample (ch, i), -ceiling, ceiling));
        }
        return out;
    };

    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, input, 0, 0, length);
    const auto alone = makeLimiterChain (*chain);   // renders without threads of its own
    for (const auto* in : { &input, &mono })
    {
        const auto reference = expected (*in);
        auto withThreads = *in, withoutThreads = *in;
        renderReactiveLimiter (*chain, params, withThreads, 0.0f);
        renderLimiterStage (*alone, params, withoutThreads, 0.0f);
        EXPECT_TRUE (identical (withThreads, reference)) << in->getNumChannels();
        EXPECT_TRUE (identical (withoutThreads, reference)) << in->getNumChannels();
    }
}

// The chain hands out its last Type I render again only when the input, gain
// and settings are the same to the bit: every answer is what a fresh render
// of that call gives.
TEST_F (AutoMasterRender, ReactiveRenderIsRememberedOnlyForTheSameCall)
{
    setParam (processor, ParamId::limRInvisible, 0.0f);
    makeChain();
    const auto input = testsignals::stereoNoise (6000, 0.6f, 21);
    const auto fresh = [&] (juce::AudioBuffer<float> b, float gainDb)
    {
        renderReactiveLimiter (*chain, params, b, gainDb);
        return b;
    };
    const auto staged = [&] (juce::AudioBuffer<float> b, float gainDb)
    {
        renderLimiterStage (*chain, params, b, gainDb);
        return b;
    };

    auto oneSample = input;
    oneSample.setSample (1, 5000, oneSample.getSample (1, 5000) * 0.5f);
    juce::AudioBuffer<float> mono (1, 6000);
    mono.copyFrom (0, 0, input, 0, 0, 6000);
    struct Call { const char* what; const juce::AudioBuffer<float>* in; float gainDb; float link; bool repeat; };
    const Call calls[] = {
        { "first", &input, 6.0f, 100.0f, false },
        { "again", &input, 6.0f, 100.0f, true },
        { "one sample of the right side", &oneSample, 6.0f, 100.0f, false },
        { "back to the first input", &input, 6.0f, 100.0f, false },
        { "another gain", &input, 6.5f, 100.0f, false },
        { "another link", &input, 6.5f, 0.0f, false },
        { "mono", &mono, 6.5f, 0.0f, false },
        { "mono again", &mono, 6.5f, 0.0f, true },
    };
    juce::AudioBuffer<float> previous;
    for (const auto& c : calls)
    {
        setParam (processor, ParamId::limRLink, c.link);
        const auto out = staged (*c.in, c.gainDb);
        EXPECT_TRUE (identical (out, fresh (*c.in, c.gainDb))) << c.what;
        EXPECT_FALSE (identical (out, *c.in)) << c.what;
        EXPECT_EQ (identical (out, previous), c.repeat) << c.what;
        previous = out;
    }
}

TEST_F (AutoMasterRender, FullChainRendersRepeatablyOnItsOwnObjects)
{
    makeChain();
    const auto input = testsignals::stereoNoise (24000, 0.2f, 12);

    AutoMasterResult r;
    r.inputGainDb = 3.0f;
    r.spectralAmount = 40.0f;
    r.compGlue = 30.0f;
    r.compDetail = 20.0f;
    r.eqBass = 2.0f;
    r.eqAir = 1.5f;
    r.clipGainDb = 4.0f;
    r.limGainDb = 2.0f;

    // The Glue's smoothed amount starts where the last render left it; with
    // the same settings every render after the first is the same.
    auto first = input, second = input, third = input;
    renderFullChain (*chain, params, first, r);
    renderFullChain (*chain, params, second, r);
    renderFullChain (*chain, params, third, r);
    EXPECT_TRUE (identical (second, third));
    EXPECT_FALSE (identical (first, input));

    // A second chain made the same way gives the same audio.
    auto other = makeOfflineChain (params, 48000.0, 512);
    auto fromOther = input;
    renderFullChain (*other, params, fromOther, r);
    EXPECT_TRUE (identical (first, fromOther));

    // limiterOnly skips the clipper, whatever its gain.
    r.limiterOnly = true;
    auto a = input, b = input;
    renderFullChain (*chain, params, a, r);
    r.clipGainDb = 12.0f;
    renderFullChain (*chain, params, b, r);
    EXPECT_TRUE (identical (a, b));
    EXPECT_FALSE (identical (a, first));
}
