/*
 * Tests for the processor: the state a fresh instance reports, which bus layouts it accepts, exact
 * pass-through delayed by its latency, and how it handles a worker thread on destruction. It also
 * checks which settings files start-up removes and how opening and closing the editor affect its
 * size and flag. Each test builds its own processor, so no state carries over between them.
 */
#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "AutoMasterControlTestAccess.h"
#include "ChainProbe.h"
#include "SettingsFiles.h"
#include "TestSignals.h"

#include <chrono>

using Layout = juce::AudioProcessor::BusesLayout;

// No prepareToPlay is called here, so the prepared rate and block size checked below are what an
// unprepared instance reports.
TEST (OrvelleProcessor, NewInstanceStartsAtItsDefaults)
{
    OrvelleBeta3Processor p;

    EXPECT_EQ (p.getName(), "Orvelle");
    EXPECT_EQ (p.getParameters().size(), 164);
    EXPECT_EQ (p.getSession().abActive.load(), 0);
    EXPECT_FALSE (p.getSession().stateModified);
    EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -8.4f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().crestDb, 10.6f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().widthPct, 50.0f);
    EXPECT_TRUE (p.getAutoMaster().getTargetName().isEmpty());
    EXPECT_FLOAT_EQ (p.getAutoMaster().getResult().drive, 25.0f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getResult().stereoWidth, 50.0f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getResult().finalLufs, -100.0f);
    EXPECT_EQ (p.getAutoMaster().getStyle(), 1);
    EXPECT_EQ (p.getAutoMaster().getState(), 0);
    EXPECT_EQ (chainprobe::lookaheadSamples (p), 91);
    EXPECT_DOUBLE_EQ (p.getPreparedSampleRate(), 44100.0);
    EXPECT_EQ (p.getPreparedBlockSize(), 512);
    EXPECT_FLOAT_EQ (p.getFeeds().meters.correlation, 1.0f);
    EXPECT_FLOAT_EQ (p.getFeeds().meters.integratedLufs, -100.0f);
    EXPECT_FLOAT_EQ (p.getFeeds().auditionFrequencyHz, 1000.0f);
    EXPECT_TRUE (p.getFeeds().phrasesState != nullptr && p.getFeeds().phrasesState->alive);
    EXPECT_EQ (p.getAutoMaster().glueLaw.mode.load(), 0);
    EXPECT_FLOAT_EQ (p.getAutoMaster().glueLaw.capB.load(), 80.0f);
    EXPECT_TRUE (p.getChain().getAppliedSwitches().limClean);
    EXPECT_FALSE (p.getChain().getAppliedSwitches().limTruePeak);
    EXPECT_FALSE (p.getChain().getAppliedSwitches().bypass);

    // Both slots start as the factory state.
    EXPECT_TRUE (p.getSession().factoryState.isEquivalentTo (p.parameters.copyState()));
    // Both slots are compared against the factory state, so a difference in either one fails the
    // test.
    EXPECT_TRUE (p.getSession().inactiveSlotState.isEquivalentTo (p.getSession().factoryState));

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    // Index 7 is past the single program, yet the call must still return an empty name.
    EXPECT_TRUE (p.getProgramName (7).isEmpty());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (OrvelleProcessor, AcceptsOnlyMatchingMonoOrStereo)
{
    OrvelleBeta3Processor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Each case pairs an input set with an output set and the answer checkBusesLayoutSupported
    // must give.
    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { stereo, stereo, true },
        { mono, mono, true },
        { mono, stereo, false },
        { juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        Layout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // Streaming both descriptions names the failing case in the test output.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (OrvelleProcessor, PassesAudioDelayedByItsLatencyWhileTheChainIsEmpty)
{
    // A fresh processor per rate keeps the latency from one rate from affecting the next.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        OrvelleBeta3Processor p;
        // The sections that colour the sound at their defaults stay out.
        for (const auto id : { orvelle::ParamId::analogOn, orvelle::ParamId::stereoOn, orvelle::ParamId::clipOn })
            p.params.param (id)->setValueNotifyingHost (0.0f);
        // The host-side details are set before prepareToPlay so the processor and the host agree
        // on the rate.
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto input = testsignals::stereoNoise (4096, 0.7f, 3);
        auto buffer = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            // This block shares the buffer's channel pointers at offset start, so processBlock
            // writes in place into buffer. 4096 samples give 8 blocks of 512.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
            p.processBlock (block, midi);
        }

        // The first latency samples hold the delay's initial content and are skipped. The
        // comparison is exact, so every later sample must match the input bit for bit.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < input.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i - latency)) << rate;
    }
}

TEST (OrvelleProcessor, DestructionStopsAndJoinsTheWorker)
{
    std::atomic<bool> workerReturned { false };
    {
        OrvelleBeta3Processor p;
        AutoMasterControlTestAccess::setState (p.getAutoMaster(), 2);
        // The thread captures p by reference, so it must end before p is destroyed. Setting the
        // state together with the thread gives the destructor a worker to stop.
        AutoMasterControlTestAccess::adoptWorker (p.getAutoMaster(), std::make_unique<std::thread> ([&p, &workerReturned]
        {
            // Like a search: test the cancel bit between trials.
            while (! p.getAutoMaster().isCancelRequested())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            // This is set only after the cancel bit is seen. Reading it after the scope ends
            // proves the destructor asked for cancellation and joined the thread before returning.
            workerReturned = true;
        }));
    }
    EXPECT_TRUE (workerReturned.load());
}

TEST (OrvelleProcessor, StartUpRemovesOnlyTheDebugFile)
{
    const auto folder = getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto debugFile = folder.getChildFile ("am_cleanmax_debug.txt");
    const auto probes = folder.getChildFile ("cleanmax_probes");
    // Both files are written before construction so that start-up finds them.
    ASSERT_TRUE (debugFile.replaceWithText ("left over"));
    ASSERT_TRUE (probes.createDirectory());
    ASSERT_TRUE (probes.getChildFile ("mine.wav").replaceWithText ("user data"));

    {
        OrvelleBeta3Processor p;
    }

    EXPECT_FALSE (debugFile.exists());
    EXPECT_TRUE (probes.getChildFile ("mine.wav").existsAsFile());
    // Only the probes folder needs cleaning up, because start-up has already removed the debug
    // file.
    probes.deleteRecursively();
}

TEST (OrvelleProcessor, EditorOpensAtTheSavedScale)
{
    OrvelleBeta3Processor p;
    // At scale 1.0 the editor must open at 736 by 899.
    p.getSession().uiScale = 1.0f;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (p.getFeeds().editorOpen.load());
        EXPECT_EQ (editor->getWidth(), 736);
        EXPECT_EQ (editor->getHeight(), 899);
    }
    // Destroying the editor at the end of the scope must clear the editorOpen flag again.
    EXPECT_FALSE (p.getFeeds().editorOpen.load());
}
