#include <gtest/gtest.h>

#include <algorithm>

#include "ChainTestHelpers.h"
#include "AutoMasterControlTestAccess.h"
#include "ChainProbe.h"

using namespace chaintest;

// Latency ------------------------------------------------------------------------------

namespace
{
    struct LatencyCase
    {
        const char* name;
        double rate;
        std::vector<std::pair<ParamId, float>> settings;
        int limiterLatency;   // the limiter's part
        int extra;            // Spectral HQ, LF decouple
        bool limiterOversampled = false;
    };

    // The true-peak stage at the end of the limiter: its detector's window
    // plus the smoothing of its gains.
    const int tp48 = TruePeakStage::delayFor (48000.0);

    const LatencyCase latencyCases[] = {
        { "defaults 48k", 48000.0, {}, 202, 0 },
        { "defaults 44.1k", 44100.0, {}, 186, 0 },
        { "defaults 96k", 96000.0, {}, 2 * 106 + 192, 0 },
        { "defaults 192k", 192000.0, {}, 2 * 211 + 384, 0 },
        { "lookahead 0.3 ms 44.1k", 44100.0, { { ParamId::limLookaheadMs, 0.3f } }, 2 * 13 + 88, 0 },
        { "limiter off 48k", 48000.0, { { ParamId::limOn, 0.0f } }, 91, 0 },
        { "limiter off 96k", 96000.0, { { ParamId::limOn, 0.0f } }, 182, 0 },
        { "limiter off 192k", 192000.0, { { ParamId::limOn, 0.0f } }, 365, 0 },
        { "reactive off 44.1k", 44100.0, { { ParamId::limReactive, 0.0f } }, 84, 0 },
        { "type 3 off 48k", 48000.0, { { ParamId::limRInvisible, 0.0f } }, 0, 0, true },
        { "clean off 48k", 48000.0, { { ParamId::limClean, 0.0f } }, 106, 0 },
        { "true peak on 48k", 48000.0, { { ParamId::limTruePeak, 1.0f } }, 202 + tp48, 0 },
        { "spectral HQ 48k", 48000.0, { { ParamId::spectralHQ, 1.0f } }, 202, 1024 },
        { "spectral HQ 96k", 96000.0, { { ParamId::spectralHQ, 1.0f } }, 404, 1024 },
        { "spectral HQ 192k", 192000.0, { { ParamId::spectralHQ, 1.0f } }, 806, 1024 },
        { "LF decouple 48k", 48000.0, { { ParamId::limReactive, 0.0f }, { ParamId::limMbMode, 0.0f },
                                        { ParamId::limLfDecouple, 1.0f } }, 91, 64 },
    };

    // The delay of the chain measured on band-limited noise (400 Hz to 6 kHz, low
    // enough in level for every dynamics stage to leave it alone): the lag at
    // which output and input correlate best. Filters whose phase turns only at
    // the band's edges (crossovers, oversampling filters) do not move it.
    juce::AudioBuffer<float> bandNoise (double rate, int length = 16384)
    {
        auto input = noise (2, length, 0.3f, 9);
        juce::dsp::IIR::Filter<float> hp[2], lp[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            hp[ch].coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 400.0);
            lp[ch].coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 6000.0);
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, lp[ch].processSample (hp[ch].processSample (input.getSample (ch, i))));
        }
        return input;
    }

    int measuredDelay (OrvelleBeta3Processor& p, int block, bool hostBypass = false)
    {
        const auto input = bandNoise (p.getSampleRate());
        auto output = input;
        run (p, output, block, hostBypass);

        return correlationDelay (input, output, 8192);
    }

    // The limiter's 4x oversampler delay: it runs with a whole count of samples.
    int fourTimesOversamplerLatency()
    {
        juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        os.initProcessing (512);
        return (int) std::round (os.getLatencyInSamples());
    }
}

TEST (ChainLatency, ReportedFiguresFollowTheSettingsAndTheAudioHasThem)
{
    for (const auto& c : latencyCases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePrepared (c.rate, 512);
        sectionsOff (*p, true);
        set (*p, ParamId::spectralOn, 1.0f);   // its high-quality engine carries a delay of its own
        for (const auto& [id, value] : c.settings)
            set (*p, id, value);
        p->prepareToPlay (c.rate, 512);
        EXPECT_EQ (p->getChain().listening().getLatencySamples(), (int) std::round (0.001 * c.rate));

        // Switches such as the high-quality engine and the true-peak stage are
        // taken over by the first blocks; the figure then settles.
        auto warmUp = silence (2, 4096);
        run (*p, warmUp, 512);
        EXPECT_EQ (chainprobe::limiterPathLatency (*p), c.limiterLatency);
        const int reported = p->getLatencySamples();
        const int expected = c.limiterLatency + c.extra + p->getChain().listening().getLatencySamples();
        if (c.limiterOversampled)   // plus the oversampler's rounded delay, once the oversampled path runs
            EXPECT_TRUE (reported == expected || reported == expected + fourTimesOversamplerLatency()) << reported;
        else
            EXPECT_EQ (reported, expected);
        EXPECT_EQ (measuredDelay (*p, 512), reported);
    }
}

TEST (ChainLatency, AFreshInstanceReportsTheDelayItsAudioWillHave)
{
    // A session loaded with true peak or Spectral's high quality on: a host may
    // set its delay compensation once, from what it learns when it activates
    // the plug-in, so that figure must already be the delay of the audio.
    const Controls modes[] = { { { ParamId::limTruePeak, 1.0f } },
                               { { ParamId::spectralHQ, 1.0f } },
                               { { ParamId::limTruePeak, 1.0f }, { ParamId::spectralHQ, 1.0f } } };
    const char* modeNames[] = { "true peak", "high quality", "both" };
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int channels : { 2, 1 })
            for (int m = 0; m < 3; ++m)
            {
                SCOPED_TRACE (juce::String (modeNames[m]) + ", " + juce::String (channels) + " channels at " + juce::String (rate));
                OrvelleBeta3Processor p;
                if (channels == 1)
                {
                    juce::AudioProcessor::BusesLayout mono;
                    mono.inputBuses.add (juce::AudioChannelSet::mono());
                    mono.outputBuses.add (juce::AudioChannelSet::mono());
                    ASSERT_TRUE (p.setBusesLayout (mono));
                }
                sectionsOff (p, true);
                set (p, ParamId::spectralOn, 1.0f);
                for (const auto& [id, value] : modes[m])
                    set (p, id, value);
                p.setRateAndBufferSizeDetails (rate, 512);
                p.prepareToPlay (rate, 512);
                const int reported = p.getLatencySamples();
                EXPECT_EQ (measuredDelay (p, 512), reported);
                EXPECT_EQ (p.getLatencySamples(), reported);

                // Some formats prepare a new instance before they restore its
                // state: then its first block takes the switches over and
                // reports their latency, which a host reads after that block.
                OrvelleBeta3Processor late;
                if (channels == 1)
                    ASSERT_TRUE (late.setBusesLayout (p.getBusesLayout()));
                sectionsOff (late, true);
                set (late, ParamId::spectralOn, 1.0f);
                late.setRateAndBufferSizeDetails (rate, 512);
                late.prepareToPlay (rate, 512);
                for (const auto& [id, value] : modes[m])
                    set (late, id, value);
                auto first = silence (2, 512);
                run (late, first, 512);
                EXPECT_EQ (late.getLatencySamples(), reported);
                EXPECT_EQ (measuredDelay (late, 512), reported);
            }

    // Once audio has played, a preparation keeps what the blocks applied (a
    // device change must not glitch): switched on since, true peak is taken
    // over by the blocks, under the fade.
    auto p = makePrepared (48000.0, 512);
    sectionsOff (*p, true);
    auto warmUp = silence (2, 4096);
    run (*p, warmUp, 512);
    const int without = p->getLatencySamples();
    set (*p, ParamId::limTruePeak, 1.0f);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), without);
    run (*p, warmUp, 512);
    EXPECT_EQ (p->getLatencySamples(), without + TruePeakStage::delayFor (48000.0));
}

namespace
{
    // A session saved bypassed (by Orvelle's own switch, or by the host, whose
    // bypass runs from the first block), played for a second with the window
    // open, then Bypass off, beside the same state given before the
    // preparation: the bypassed audio is the input delayed by the latency,
    // which Bypass going off leaves as it is, the meters read alike (the
    // host's bypass feeds none) and, after Bypass, so does the audio.
    void expectBypassedLikeTheSameStateGivenBeforePreparation (const Controls& preparedWith, const Controls& restored,
                                                               double rate, int block, bool hostBypass)
    {
        const int bypassedFor = block * (((int) rate + block - 1) / block);
        const auto input = bandNoise (rate, 2 * bypassedFor);

        OrvelleBeta3Processor reference, p;
        for (const auto* controls : { &preparedWith, &restored })
            for (const auto& [id, value] : *controls)
                set (reference, id, value);
        for (const auto& [id, value] : preparedWith)
            set (p, id, value);
        for (auto* processor : { &reference, &p })
        {
            processor->getFeeds().editorOpen = true;
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
        }
        for (const auto& [id, value] : restored)
            set (p, id, value);
        const int expected = reference.getLatencySamples();

        auto referenceOutput = input, output = input;
        const auto part = [] (juce::AudioBuffer<float>& b, int from, int length)
        {
            return juce::AudioBuffer<float> (b.getArrayOfWritePointers(), b.getNumChannels(), from, length);
        };
        auto referenceBypassed = part (referenceOutput, 0, bypassedFor);
        run (reference, referenceBypassed, block, hostBypass);
        auto first = part (output, 0, block);
        run (p, first, block, hostBypass);
        EXPECT_EQ (p.getLatencySamples(), expected);
        auto bypassed = part (output, block, bypassedFor - block);
        run (p, bypassed, block, hostBypass);
        EXPECT_EQ (p.getLatencySamples(), expected);

        // Bypassed: the input, delayed by exactly the latency.
        int misplaced = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bypassedFor; ++i)
                misplaced += output.getSample (ch, i) != (i >= expected ? input.getSample (ch, i - expected) : 0.0f) ? 1 : 0;
        EXPECT_EQ (misplaced, 0);

        // The meters while bypassed, the true peak among them.
        const auto& m = p.getFeeds().meters;
        const auto& r = reference.getFeeds().meters;
        EXPECT_NEAR (m.truePeakDb.load(), r.truePeakDb.load(), 0.01);
        EXPECT_NEAR (m.samplePeakDb[0].load(), r.samplePeakDb[0].load(), 0.01);
        EXPECT_NEAR (m.shortTermLufs.load(), r.shortTermLufs.load(), 0.01);
        if (p.getChain().getAppliedSwitches().limTruePeak && ! hostBypass)
        {
            EXPECT_GT (m.truePeakDb.load(), -40.0f);
        }

        // Bypass off while playing.
        for (auto* processor : { &reference, &p })
            set (*processor, ParamId::bypass, 0.0f);
        auto referenceRest = part (referenceOutput, bypassedFor, bypassedFor);
        run (reference, referenceRest, block);
        auto rest = part (output, bypassedFor, bypassedFor);
        run (p, rest, block);
        EXPECT_EQ (reference.getLatencySamples(), expected);
        EXPECT_EQ (p.getLatencySamples(), expected);

        double difference = 0.0, energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = bypassedFor; i < 2 * bypassedFor; ++i)
            {
                const double y = referenceOutput.getSample (ch, i);
                difference += (output.getSample (ch, i) - y) * (output.getSample (ch, i) - y);
                energy += y * y;
            }
        EXPECT_GT (energy, 0.0);
        EXPECT_LT (difference, 1.0e-10 * energy);
        EXPECT_NEAR (m.truePeakDb.load(), r.truePeakDb.load(), 0.01);
    }
}

TEST (ChainLatency, AStateRestoredAfterPreparationSoundsWholeFromTheFirstBlock)
{
    // Some formats prepare a new instance, then give it its saved state. Its
    // first block takes that whole state at once, every section switch with
    // it: there is no earlier output a fade could hide a change in. So the
    // latency that block reports is the delay of the audio, and the output
    // starts with the delayed input, neither muted nor faded in.
    struct Case
    {
        const char* name;
        Controls preparedWith, restored;
    };
    const Case cases[] = {
        { "Spectral off, high quality on", {}, { { ParamId::spectralOn, 0.0f }, { ParamId::spectralHQ, 1.0f } } },
        { "limiter off, true peak on", {}, { { ParamId::limOn, 0.0f }, { ParamId::limTruePeak, 1.0f } } },
        { "clipper off", {}, { { ParamId::clipOn, 0.0f } } },
        { "Stereo off", {}, { { ParamId::stereoOn, 0.0f } } },
        { "bypass on", {}, { { ParamId::bypass, 1.0f } } },
        { "Spectral turned on with high quality", { { ParamId::spectralOn, 0.0f } },
          { { ParamId::spectralOn, 1.0f }, { ParamId::spectralHQ, 1.0f } } },
        { "limiter turned on with true peak", { { ParamId::limOn, 0.0f } },
          { { ParamId::limOn, 1.0f }, { ParamId::limTruePeak, 1.0f } } },
        { "Type 3 clean off", {}, { { ParamId::limClean, 0.0f } } },
        // Saved with the chain's own bypass on: the bypassed blocks run none of
        // the sections, yet the first one takes every setting the latency
        // depends on.
        { "bypassed, true peak and high quality", {},
          { { ParamId::bypass, 1.0f }, { ParamId::limTruePeak, 1.0f }, { ParamId::spectralHQ, 1.0f } } },
        { "bypassed, true peak", {}, { { ParamId::bypass, 1.0f }, { ParamId::limTruePeak, 1.0f } } },
        { "bypassed, high quality", {}, { { ParamId::bypass, 1.0f }, { ParamId::spectralHQ, 1.0f } } },
        { "bypassed, limiter not reactive", {}, { { ParamId::bypass, 1.0f }, { ParamId::limReactive, 0.0f } } },
        { "bypassed, Type I limiter", {}, { { ParamId::bypass, 1.0f }, { ParamId::limRInvisible, 0.0f } } },
        { "bypassed, LF decouple", {}, { { ParamId::bypass, 1.0f }, { ParamId::limReactive, 0.0f },
                                         { ParamId::limMbMode, 0.0f }, { ParamId::limLfDecouple, 1.0f } } },
        { "bypassed, Analog oversampled", {}, { { ParamId::bypass, 1.0f }, { ParamId::driveOversample, 1.0f } } },
        { "bypassed, clipper off", {}, { { ParamId::bypass, 1.0f }, { ParamId::clipOn, 0.0f } } },
        { "bypassed, limiter off", {}, { { ParamId::bypass, 1.0f }, { ParamId::limOn, 0.0f } } },
        { "bypassed, clean off, lookahead 1 ms", {},
          { { ParamId::bypass, 1.0f }, { ParamId::limClean, 0.0f }, { ParamId::limLookaheadMs, 1.0f } } },
        { "bypassed, limiter turned on with true peak", { { ParamId::limOn, 0.0f } },
          { { ParamId::bypass, 1.0f }, { ParamId::limOn, 1.0f }, { ParamId::limTruePeak, 1.0f } } },
    };
    for (const double rate : { 44100.0, 96000.0 })
        for (const int block : { 512, 8192 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + ", blocks of " + juce::String (block));
                const auto input = bandNoise (rate);

                // The same state given before the preparation, as other hosts do.
                OrvelleBeta3Processor reference;
                for (const auto* controls : { &c.preparedWith, &c.restored })
                    for (const auto& [id, value] : *controls)
                        set (reference, id, value);
                reference.setRateAndBufferSizeDetails (rate, block);
                reference.prepareToPlay (rate, block);
                const int expected = reference.getLatencySamples();
                auto referenceOutput = input;
                run (reference, referenceOutput, block);
                ASSERT_EQ (reference.getLatencySamples(), expected);

                OrvelleBeta3Processor p;
                for (const auto& [id, value] : c.preparedWith)
                    set (p, id, value);
                p.setRateAndBufferSizeDetails (rate, block);
                p.prepareToPlay (rate, block);
                for (const auto& [id, value] : c.restored)
                    set (p, id, value);

                auto output = input;
                juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 2, 0, block);
                run (p, first, block);
                const int afterFirst = p.getLatencySamples();
                juce::AudioBuffer<float> rest (output.getArrayOfWritePointers(), 2, block, output.getNumSamples() - block);
                run (p, rest, block);
                EXPECT_EQ (afterFirst, expected);
                EXPECT_EQ (p.getLatencySamples(), expected);
                EXPECT_EQ (correlationDelay (input, output, 8192), correlationDelay (input, referenceOutput, 8192));

                // The first sound comes out at the latency (give or take the
                // oversamplers' fractions of a sample), at its full level.
                const int arrival = firstArrival (output, 0, 0.02f);
                EXPECT_GE (arrival, afterFirst - 4);
                EXPECT_LE (arrival, afterFirst + 64);
                EXPECT_EQ (arrival, firstArrival (referenceOutput, 0, 0.02f));
                const double start = rms (output, 0, afterFirst, afterFirst + 1024);
                const double later = rms (output, 0, afterFirst + 6144, afterFirst + 7168);
                EXPECT_NEAR (db (start), db (later), 3.0);

                const bool bypassed = std::any_of (c.restored.begin(), c.restored.end(),
                                                   [] (const auto& control) { return control.first == ParamId::bypass && control.second > 0.5f; });
                if (bypassed)
                {
                    {
                        SCOPED_TRACE ("Orvelle's bypass");
                        expectBypassedLikeTheSameStateGivenBeforePreparation (c.preparedWith, c.restored, rate, block, false);
                    }
                    SCOPED_TRACE ("the host's bypass, Orvelle's off");
                    Controls notBypassed;
                    for (const auto& control : c.restored)
                        if (control.first != ParamId::bypass)
                            notBypassed.push_back (control);
                    expectBypassedLikeTheSameStateGivenBeforePreparation (c.preparedWith, notBypassed, rate, block, true);
                }
            }
}

TEST (ChainLatency, EveryPathHasTheReportedDelay)
{
    enum class Path { chain, bypass, bypassWithMatchGain, hostBypass, passThrough, listenMode };
    struct Case { const char* name; Path path; int listenMode; };
    std::vector<Case> cases {
        { "chain", Path::chain, 0 },
        { "bypass", Path::bypass, 0 },
        { "bypass with match gain", Path::bypassWithMatchGain, 0 },
        { "host bypass", Path::hostBypass, 0 },
        { "AutoMaster pass-through", Path::passThrough, 0 },
    };
    static const char* modeNames[] { "None", "Mono", "Sides", "Laptop", "Smartphone", "Car", "Home Cinema",
                                     "Sub", "Bass", "Medium", "Highs", "Air" };
    for (int mode : { 1, 2, 7, 8, 9, 10, 11 })
        cases.push_back ({ modeNames[mode], Path::listenMode, mode });

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            auto p = makePrepared (rate, 480);
            // The listen modes are checked on a pure-delay chain, so that their
            // output can be predicted exactly; the other paths keep the limiter.
            const bool pureChain = c.path == Path::listenMode;
            sectionsOff (*p, ! pureChain);

            switch (c.path)
            {
                case Path::chain: break;
                case Path::bypass: set (*p, ParamId::bypass, 1.0f); break;
                case Path::bypassWithMatchGain: set (*p, ParamId::bypass, 1.0f); set (*p, ParamId::matchGainOn, 1.0f); break;
                case Path::hostBypass: break;
                case Path::passThrough: AutoMasterControlTestAccess::setState (p->getAutoMaster(), 2); break;
                case Path::listenMode: set (*p, ParamId::listenMode, (float) c.listenMode); break;
            }

            // Let the switch fade and the latency settle first.
            auto warmUp = silence (2, 8192);
            run (*p, warmUp, 480);
            const int reported = p->getLatencySamples();

            const int at = 3000;
            auto input = pulse (2, 16000, at, 0.25f);
            if (c.path == Path::listenMode && c.listenMode == 2)
                input.clear (1, 0, input.getNumSamples());   // sides of a centred click would be silence
            auto output = input;
            run (*p, output, 480, c.path == Path::hostBypass);

            if (c.path == Path::listenMode && c.listenMode >= 7)
            {
                // A band solo filters the click; compare with the same crossovers
                // run on the input and delayed by the reported latency.
                juce::dsp::LinkwitzRileyFilter<float> lp, hp;
                lp.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
                hp.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
                lp.prepare ({ rate, 480, 2 });
                hp.prepare ({ rate, 480, 2 });
                const float crossovers[] { 70.0f, 200.0f, 2500.0f, 10000.0f };
                const int mode = c.listenMode;
                if (mode >= 8) hp.setCutoffFrequency (crossovers[mode - 8]);
                if (mode <= 10) lp.setCutoffFrequency (crossovers[mode - 7]);

                double errorEnergy = 0.0, energy = 0.0;
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    float x = input.getSample (0, i);
                    if (mode >= 8) x = hp.processSample (0, x);
                    if (mode <= 10) x = lp.processSample (0, x);
                    x *= 0.708f;
                    const int j = i + reported;
                    if (j < output.getNumSamples())
                    {
                        const float y = output.getSample (0, j);
                        errorEnergy += (double) (y - x) * (y - x);
                        energy += (double) x * x;
                    }
                }
                EXPECT_GT (energy, 0.0);
                EXPECT_LT (errorEnergy, 1e-8 * energy);
                continue;
            }

            EXPECT_EQ (loudestIndex (output, 0) - at, reported);
            if (pureChain)
            {
                EXPECT_EQ (firstArrival (output, 0, 0.001f) - (at - 16), reported);
            }
        }
    }
}

TEST (ChainLatency, PlaybackDevicesAddNoDelayOfTheirOwn)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int mode = 3; mode <= 6; ++mode)
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (rate));
            auto p = makePrepared (rate, 480);
            sectionsOff (*p, true);
            set (*p, ParamId::listenMode, (float) mode);
            if (! waitForDevice (*p, *p->getChain().listening().getDevice (mode), rate, 480))
                GTEST_SKIP() << "the device impulse responses are not embedded in this build";

            const int reported = p->getLatencySamples();
            const int at = 3000;
            auto output = click (2, 16000, at, 0.25f);
            run (*p, output, 480);

            // The direct sound comes first: nothing arrives before the reported
            // latency, and it arrives right at it.
            const int arrival = firstArrival (output, 0, 0.05f) - at;
            EXPECT_GE (arrival, reported);
            EXPECT_LE (arrival, reported + (rate == 48000.0 ? 0 : 2));
        }
    }
}

TEST (ChainLatency, LookaheadChangesAreReported)
{
    auto p = makePrepared (48000.0, 512);
    sectionsOff (*p, true);
    auto b = silence (2, 2048);
    run (*p, b, 512);
    const int before = p->getLatencySamples();
    EXPECT_EQ (chainprobe::lookaheadSamples (*p), 91);

    // One 0.05 ms step: 93.6 samples, taken as 94.
    set (*p, ParamId::limLookaheadMs, 1.95f);
    run (*p, b, 512);
    EXPECT_EQ (chainprobe::lookaheadSamples (*p), 94);
    EXPECT_EQ (p->getLatencySamples(), before);   // the Type 3 window stays at 53

    set (*p, ParamId::limOn, 0.0f);               // the section-off path delays by the lookahead
    run (*p, b, 512);
    EXPECT_EQ (p->getLatencySamples(), 94 + p->getChain().listening().getLatencySamples());
    EXPECT_EQ (measuredDelay (*p, 512), 94 + p->getChain().listening().getLatencySamples());

    set (*p, ParamId::limLookaheadMs, 0.3f);
    run (*p, b, 512);
    EXPECT_EQ (chainprobe::lookaheadSamples (*p), 14);
    EXPECT_EQ (p->getLatencySamples(), 14 + p->getChain().listening().getLatencySamples());
    EXPECT_EQ (measuredDelay (*p, 512), 14 + p->getChain().listening().getLatencySamples());
}

TEST (ChainLatency, LongHostBlocksAreProcessedInSlices)
{
    auto sliced = makePrepared (48000.0, 256);
    auto reference = makePrepared (48000.0, 256);
    const auto input = noise (2, 6000, 0.5f, 4);

    auto a = input;
    run (*sliced, a, 1500);       // longer than prepared

    // The same slices, handed over one by one.
    auto b = input;
    for (int start = 0; start < input.getNumSamples(); start += 1500)
    {
        juce::AudioBuffer<float> hostBlock (b.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (1500, input.getNumSamples() - start));
        run (*reference, hostBlock, 256);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << i;
}

TEST (ChainLatency, AnEmptyBlockChangesNothing)
{
    auto p = makePrepared (48000.0, 512);
    set (*p, ParamId::limLookaheadMs, 3.0f);
    set (*p, ParamId::eqOn, 0.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_EQ (chainprobe::lookaheadSamples (*p), 91);
    EXPECT_FLOAT_EQ (p->getChain().getSwitchFadeTarget(), 1.0f);
    EXPECT_TRUE (p->getChain().getAppliedSwitches().eqOn);
}

TEST (ChainLatency, MonoProcessorDelaysItsOneChannel)
{
    auto p = makePrepared (48000.0, 512, 1);
    sectionsOff (*p, true);
    set (*p, ParamId::listenMode, 1.0f);   // mono fold: nothing to fold
    auto warm = silence (1, 4096);
    run (*p, warm, 512);
    const int at = 2000;
    auto b = pulse (1, 8000, at, 0.25f);
    run (*p, b, 512);
    EXPECT_EQ (loudestIndex (b, 0) - at, p->getLatencySamples());
}

// Section switches and their fade -----------------------------------------------------

namespace
{
    // A constant input through the pure-delay chain makes the fade gain visible
    // sample by sample: output / 0.5.
    struct FadeRig
    {
        std::unique_ptr<OrvelleBeta3Processor> p = makePrepared (48000.0, 512);
        int latency = 0;

        FadeRig()
        {
            sectionsOff (*p);
            auto warm = constant (8192);
            run (*p, warm, 512);
            latency = p->getLatencySamples();
        }

        static juce::AudioBuffer<float> constant (int samples)
        {
            juce::AudioBuffer<float> b (2, samples);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, samples);
            return b;
        }

        std::vector<float> gainsOverBlocks (int numBlocks)
        {
            std::vector<float> gains;
            for (int k = 0; k < numBlocks; ++k)
            {
                auto b = constant (512);
                run (*p, b, 512);
                for (int i = 0; i < 512; ++i)
                    gains.push_back (b.getSample (0, i) / 0.5f);
            }
            return gains;
        }
    };
}

TEST (SectionSwitches, AChangeFadesOutAppliesAndFadesBackIn)
{
    FadeRig rig;
    set (*rig.p, ParamId::bypass, 1.0f);
    const auto g = rig.gainsOverBlocks (3);
    const float step = 1.0f / 192.0f;

    // Block 0: down by 1/192 per sample, then silent for the rest of the block.
    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR (g[(size_t) i], std::max (0.0f, 1.0f - step * (float) (i + 1)), 1e-4f) << i;
    EXPECT_TRUE (rig.p->getChain().getAppliedSwitches().bypass);

    // Block 1: the change is applied and the gain climbs back at the same rate.
    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR (g[(size_t) (512 + i)], std::min (1.0f, step * (float) (i + 1)), 1e-4f) << i;

    // Block 2: full gain; the bypass path has the same delay, so no step.
    for (int i = 0; i < 512; ++i)
        EXPECT_FLOAT_EQ (g[(size_t) (1024 + i)], 1.0f);
    EXPECT_EQ (rig.p->getLatencySamples(), rig.latency);
}

TEST (SectionSwitches, RulesPerSwitch)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<ParamId, float>> before;   // applied before the toggle (with a full dip)
        ParamId toggled;
        float value;
        bool dips;
    };

    const Case cases[] = {
        { "EQ dips", {}, ParamId::eqOn, 1.0f, true },
        { "EQ under bypass changes at once", { { ParamId::bypass, 1.0f } }, ParamId::eqOn, 1.0f, false },
        { "bass mono with Stereo off changes at once", {}, ParamId::stereoBassMono, 0.0f, false },
        { "bass mono with Stereo on dips", { { ParamId::stereoOn, 1.0f } }, ParamId::stereoBassMono, 0.0f, true },
        { "true peak with the limiter off changes at once", {}, ParamId::limTruePeak, 1.0f, false },
        { "true peak on the Type 3 limiter dips", { { ParamId::limOn, 1.0f } }, ParamId::limTruePeak, 1.0f, true },
        { "true peak on the plain limiter dips (its stage's delay comes in)", { { ParamId::limOn, 1.0f }, { ParamId::limReactive, 0.0f } },
          ParamId::limTruePeak, 1.0f, true },
        { "high quality dips", {}, ParamId::spectralHQ, 1.0f, true },
        { "high quality dips under bypass with match gain",
          { { ParamId::bypass, 1.0f }, { ParamId::matchGainOn, 1.0f } }, ParamId::spectralHQ, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FadeRig rig;
        for (const auto& [id, value] : c.before)
            set (*rig.p, id, value);
        rig.gainsOverBlocks (4);

        set (*rig.p, c.toggled, c.value);
        const auto g = rig.gainsOverBlocks (3);
        // A dip takes the output below 0.0015; a change at once may alter the
        // level (a limiter's ceiling) but never comes near silence.
        const float lowest = *std::min_element (g.begin(), g.end());
        if (c.dips)
            EXPECT_LT (lowest, 0.0015f);
        else
            EXPECT_GT (lowest, 0.5f);
    }
}

TEST (SectionSwitches, TheOutputStaysDownWhileAChangeTravelsThroughTheChain)
{
    // A section changes inside the chain; the stages after it delay the change
    // by up to the latency, so the output must stay silent that long.
    for (const auto id : { ParamId::eqOn, ParamId::limOn })
    {
        FadeRig rig;
        set (*rig.p, id, 1.0f);
        const auto g = rig.gainsOverBlocks (6);
        const int latency = juce::jmax (rig.latency, rig.p->getLatencySamples());

        int silentFrom = -1, silentTo = -1;
        for (int i = 0; i < (int) g.size(); ++i)
        {
            if (g[(size_t) i] < 0.0015f && silentFrom < 0)
                silentFrom = i;
            if (silentFrom >= 0 && g[(size_t) i] >= 0.0015f)
            {
                silentTo = i;
                break;
            }
        }
        ASSERT_GE (silentFrom, 0);
        ASSERT_GT (silentTo, silentFrom);
        EXPECT_GE (silentTo - silentFrom, latency);
        EXPECT_GT (g.back(), 0.5f);
    }
}

TEST (SectionSwitches, AChangeUndoneBeforeItAppliesEndsTheDip)
{
    FadeRig rig;
    set (*rig.p, ParamId::bypass, 1.0f);
    auto b = FadeRig::constant (64);
    run (*rig.p, b, 64);               // the dip starts
    EXPECT_LT (b.getSample (0, 63), 0.5f);
    set (*rig.p, ParamId::bypass, 0.0f);
    const auto g = rig.gainsOverBlocks (2);
    EXPECT_FALSE (rig.p->getChain().getAppliedSwitches().bypass);
    EXPECT_FLOAT_EQ (g.back(), 1.0f);
}

// AutoMaster pass-through and capture ---------------------------------------------------

TEST (AutoMasterTap, PassThroughInStatesOneToThreeOnly)
{
    for (const int state : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (state);
        auto p = makePrepared (48000.0, 512);
        set (*p, ParamId::inputGain, 6.0f);       // not applied on the pass-through
        sectionsOff (*p);
        auto warm = silence (2, 4096);
        run (*p, warm, 512);
        AutoMasterControlTestAccess::setCaptureWaitsForSignal (p->getAutoMaster(), false);
        AutoMasterControlTestAccess::setState (p->getAutoMaster(), state);
        run (*p, warm, 512);                      // fade out, switch, fade in

        EXPECT_EQ (p->getChain().isPassingThrough(), state != 4);
        const int at = 2000;
        auto b = pulse (2, 8000, at, 0.25f);
        run (*p, b, 512);
        EXPECT_EQ (loudestIndex (b, 0) - at, p->getLatencySamples());
        const float expected = state == 4 ? 0.25f * std::pow (10.0f, 6.0f / 20.0f) : 0.25f;
        EXPECT_NEAR (b.getSample (0, at + p->getLatencySamples()), expected, 1e-4f);
    }
}

TEST (AutoMasterTap, CaptureWaitsForMinusFiftyDbfsThenCopies)
{
    auto p = makePrepared (48000.0, 512);
    AutoMasterControlTestAccess::armCapture (p->getAutoMaster(), 2, 1000, true);

    // The fade to the pass-through first: nothing is captured meanwhile.
    auto loud = FadeRig::constant (512);
    run (*p, loud, 512);
    EXPECT_FALSE (p->getChain().isPassingThrough());
    EXPECT_EQ (p->getAutoMaster().getCaptureSamplesRemaining(), 1000);

    auto block = [] (float level)
    {
        juce::AudioBuffer<float> b (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), level, 512);
        return b;
    };

    auto quiet = block (0.00315f);
    run (*p, quiet, 512);
    EXPECT_TRUE (p->getChain().isPassingThrough());
    EXPECT_NEAR (p->getAutoMaster().getCaptureInputPeak(), 0.00315f, 1e-7f);
    EXPECT_TRUE (p->getAutoMaster().captureWaitsForSignal());
    EXPECT_EQ (p->getAutoMaster().getCaptureSamplesRemaining(), 1000);
    EXPECT_EQ (p->getAutoMaster().getCaptureWritePosition(), 0);

    auto enough = block (0.00316f);
    run (*p, enough, 512);
    EXPECT_FALSE (p->getAutoMaster().captureWaitsForSignal());
    EXPECT_EQ (p->getAutoMaster().getCaptureSamplesRemaining(), 488);
    EXPECT_EQ (p->getAutoMaster().getCaptureWritePosition(), 512);
    EXPECT_FLOAT_EQ (p->getAutoMaster().getCapture().getSample (1, 511), 0.00316f);

    // Below the threshold again: the capture goes on regardless.
    run (*p, quiet, 512);
    EXPECT_EQ (p->getAutoMaster().getCaptureSamplesRemaining(), 0);
    EXPECT_EQ (p->getAutoMaster().getCaptureWritePosition(), 1000);
    EXPECT_FLOAT_EQ (p->getAutoMaster().getCapture().getSample (0, 999), 0.00315f);
}

TEST (AutoMasterTap, ALastShortRemainderIsCopiedAndNeverOverruns)
{
    auto p = makePrepared (48000.0, 512);
    AutoMasterControlTestAccess::armCapture (p->getAutoMaster(), 2, 100, false);
    auto fade = FadeRig::constant (512);
    run (*p, fade, 512);
    auto b = FadeRig::constant (512);
    run (*p, b, 512);
    EXPECT_EQ (p->getAutoMaster().getCaptureWritePosition(), 100);
    EXPECT_EQ (p->getAutoMaster().getCaptureSamplesRemaining(), 0);
    EXPECT_FLOAT_EQ (p->getAutoMaster().getCapture().getSample (0, 99), 0.5f);
}

TEST (ChainLatency, ABlockWithoutChannelsIsHarmless)
{
    auto p = makePrepared (48000.0, 512);
    AutoMasterControlTestAccess::setState (p->getAutoMaster(), 2);   // the pass-through fade starts
    juce::AudioBuffer<float> none (0, 512);
    juce::MidiBuffer midi;
    p->processBlock (none, midi);
    p->processBlockBypassed (none, midi);
    EXPECT_LT (p->getChain().getSwitchFadeGain(), 1.0f);   // the fade still moves on
    auto b = silence (2, 512);
    run (*p, b, 512);
    EXPECT_TRUE (std::isfinite (b.getSample (0, 100)));
}

TEST (AutoMasterTap, NoStaleAudioAfterThePassThroughOrTheHostBypass)
{
    // Loud audio through the chain, then a stretch of silence through the
    // pass-through or the host's bypass, then the chain again: nothing of the
    // loud audio still held in the chain's delays may come out.
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "pass-through");
        auto p = makePrepared (48000.0, 512);
        sectionsOff (*p);
        auto loud = FadeRig::constant (48000);
        run (*p, loud, 512);

        if (! hostBypass)
            AutoMasterControlTestAccess::setState (p->getAutoMaster(), 2);
        auto quiet = silence (2, 48000);
        run (*p, quiet, 512, hostBypass);
        AutoMasterControlTestAccess::setState (p->getAutoMaster(), 0);

        auto after = silence (2, 48000);
        run (*p, after, 512);
        EXPECT_EQ (after.getMagnitude (0, 0, 48000), 0.0f);
        EXPECT_EQ (after.getMagnitude (1, 0, 48000), 0.0f);

        // And the chain then plays at full gain again.
        auto again = FadeRig::constant (48000);
        run (*p, again, 512);
        EXPECT_FLOAT_EQ (again.getSample (0, 47999), 0.5f);
    }
}
