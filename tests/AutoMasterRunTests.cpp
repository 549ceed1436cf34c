// AutoMaster run control on the processor, end to end: the capture waits for
// -50 dBFS and counts down, the worker measures and moves on, silence gives the
// no-signal result, auto input gives its gains, and every stop (the user's,
// a new start, the host re-preparing) leaves the processor idle and working.

#include "AutoMasterSettingsSource.h"
#include "OrvelleBeta3Processor.h"
#include "AutoMasterControlTestAccess.h"
#include "SettingsFiles.h"
#include "TempHome.h"
#include "TestSignals.h"
#include "automaster/OfflineRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <limits>
#include <thread>

using namespace automaster;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 4096;

    // Waits (polling, as the editor does) until the predicate holds; false after 20 s.
    template <typename Predicate>
    bool eventually (Predicate p)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (p())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    class AutoMasterRun : public ::testing::Test
    {
    protected:
        TempHome home;
        OrvelleBeta3Processor p;
        juce::MidiBuffer midi;

        void SetUp() override { p.prepareToPlay (rate, blockSize); }
        void TearDown() override { p.getAutoMaster().stop(); }

        // One block of a 1 kHz sine at a peak level.
        juce::AudioBuffer<float> block (float peak, int n = blockSize)
        {
            return testsignals::sine (2, n, rate, 1000.0, peak);
        }

        void play (juce::AudioBuffer<float> b) { p.processBlock (b, midi); }

        void playSeconds (double seconds, float peak)
        {
            for (int done = 0; done < (int) (seconds * rate); done += blockSize)
                play (block (peak));
        }

        // Plays until the capture is full (the first block of a run only
        // fades the chain out; the capture starts with the dry path).
        void playUntilCaptured (float peak)
        {
            for (int i = 0; i < 1000 && p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
                play (block (peak));
            ASSERT_EQ (p.getAutoMaster().getCaptureSamplesRemaining(), 0);
        }

        int state() const { return p.getAutoMaster().getState(); }

        // After a stop: idle, nothing pending, and the chain processes audio again.
        void expectIdleAndWorking (const char* where, bool joined = true)
        {
            EXPECT_EQ (state(), 0) << where;
            EXPECT_EQ (AutoMasterControlTestAccess::cancelBits (p.getAutoMaster()), 0) << where;
            EXPECT_FALSE (p.getAutoMaster().isAutoInputBusy()) << where;
            if (joined)
            {
                EXPECT_TRUE (! p.getAutoMaster().hasJoinableWorker()) << where;
            }
            for (int i = 0; i < 8; ++i)
            {
                auto b = block (0.5f);
                p.processBlock (b, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < b.getNumSamples(); ++s)
                        ASSERT_TRUE (std::isfinite (b.getSample (ch, s))) << where;
            }
            EXPECT_FALSE (p.getChain().isPassingThrough()) << where;
        }
    };
}

TEST_F (AutoMasterRun, CaptureWaitsForSignalCountsDownAndTheWorkerMovesOn)
{
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    EXPECT_EQ (state(), 1);
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesTotal(), 480000);
    EXPECT_EQ (p.getAutoMaster().getCapture().getNumChannels(), 2);
    EXPECT_EQ (p.getAutoMaster().getCapture().getNumSamples(), 480000);

    // Quieter than -50 dBFS: nothing is kept, however long it lasts.
    for (int i = 0; i < 20; ++i)
        play (block (0.003f));
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesRemaining(), 480000);
    EXPECT_TRUE (p.getAutoMaster().captureWaitsForSignal());

    // A block whose peak is exactly 0.00316 starts the copy; quiet blocks after it count.
    juce::AudioBuffer<float> first (2, blockSize);
    first.clear();
    first.setSample (0, 7, 0.00316f);
    play (first);
    EXPECT_FALSE (p.getAutoMaster().captureWaitsForSignal());
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesRemaining(), 480000 - blockSize);
    play (block (0.0001f));
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesRemaining(), 480000 - 2 * blockSize);
    EXPECT_EQ (p.getAutoMaster().getCapture().getSample (0, 7), 0.00316f);

    // The output meanwhile is the dry input (delayed by the reported latency).
    for (int i = 0; i < 4; ++i)
    {
        auto dry = block (0.25f);
        p.processBlock (dry, midi);
        if (i == 3)
        {
            EXPECT_NEAR (dry.getMagnitude (0, blockSize / 2, blockSize / 2), 0.25f, 1e-3f);
        }
    }

    playUntilCaptured (0.1f);

    // The worker measures the capture and moves on to the section searches.
    ASSERT_TRUE (eventually ([this] { return p.getAutoMaster().getProgress() >= 0.18f; }));
    EXPECT_GE (state(), 2);

    p.getAutoMaster().stop();
    expectIdleAndWorking ("after analysis");
}

TEST_F (AutoMasterRun, SilenceGivesTheNoSignalResult)
{
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    play (block (0.0f));   // the chain fades out, the dry path takes over
    juce::AudioBuffer<float> start (2, blockSize);
    start.clear();
    start.setSample (0, 0, 0.004f);
    play (start);
    EXPECT_FALSE (p.getAutoMaster().captureWaitsForSignal());
    playUntilCaptured (0.0f);

    ASSERT_TRUE (eventually ([this] { return state() == 3; }));
    EXPECT_EQ (p.getAutoMaster().getProgress(), 1.0f);
    const auto r = p.getAutoMaster().getResult();
    EXPECT_TRUE (r.noSignal);
    EXPECT_EQ (r.drive, 25.0f);
    EXPECT_EQ (r.stereoWidth, 50.0f);
    EXPECT_EQ (r.finalLufs, -100.0f);
    EXPECT_EQ (r.inputGainDb, 0.0f);
    EXPECT_TRUE (r.styleLabel.isEmpty());
    EXPECT_TRUE (r.summary.isEmpty());

    // The editor shows its message and stops the run.
    p.getAutoMaster().stop();
    expectIdleAndWorking ("after no signal");
}

TEST_F (AutoMasterRun, StopsAtEveryStageLeaveTheProcessorIdle)
{
    struct Stage { const char* what; double seconds; bool waitForAnalysis; };
    const Stage stages[] = {
        { "waiting for signal", 0.0, false },
        { "capturing", 3.0, false },
        { "analysing", 0.0, true },
    };

    for (const auto& s : stages)
    {
        ASSERT_TRUE (p.getAutoMaster().startAutoMaster()) << s.what;
        if (s.waitForAnalysis)
            playUntilCaptured (0.1f);
        else if (s.seconds > 0.0)
            playSeconds (s.seconds, 0.1f);
        else
            play (block (0.001f));
        if (s.waitForAnalysis)
        {
            ASSERT_TRUE (eventually ([this] { return p.getAutoMaster().getProgress() >= 0.18f; })) << s.what;
        }

        p.getAutoMaster().stop();
        expectIdleAndWorking (s.what);

        // The next start works normally.
        ASSERT_TRUE (p.getAutoMaster().startAutoMaster()) << s.what;
        EXPECT_EQ (state(), 1) << s.what;
        EXPECT_EQ (p.getAutoMaster().getCaptureSamplesRemaining(), 480000) << s.what;
        EXPECT_EQ (p.getAutoMaster().getCaptureWritePosition(), 0) << s.what;
        p.getAutoMaster().stop();
    }

    // A start while a run is analysing cancels it first.
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    playUntilCaptured (0.1f);
    ASSERT_TRUE (eventually ([this] { return p.getAutoMaster().getProgress() >= 0.18f; }));
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    EXPECT_EQ (state(), 1);
    EXPECT_EQ (p.getAutoMaster().getProgress(), 0.0f);
}

TEST_F (AutoMasterRun, StopsWinWhileTheAudioThreadCaptures)
{
    // The audio thread plays on while the message thread starts and stops runs
    // at arbitrary moments: captures complete, workers race to analysing. After
    // every stop the state is 0 and stays 0, and nothing is written into a
    // capture buffer that is being replaced.
    p.prepareToPlay (8000.0, 512);
    std::atomic<bool> running { true };
    std::thread audio ([this, &running]
    {
        juce::MidiBuffer m;
        auto b = testsignals::sine (2, 512, 8000.0, 440.0, 0.2f);
        while (running.load())
        {
            auto copy = b;
            p.processBlock (copy, m);
        }
    });

    juce::Random random (17);
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE (i % 3 == 0 ? p.getAutoMaster().startAutoInput() : p.getAutoMaster().startAutoMaster());
        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (40)));
        p.getAutoMaster().stop();
        EXPECT_EQ (state(), 0) << i;
        if (i % 8 == 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            EXPECT_EQ (state(), 0) << i;
        }
    }

    running = false;
    audio.join();
    expectIdleAndWorking ("after the race");
}

TEST_F (AutoMasterRun, AWorkerThatCannotStartLeavesTheProcessorIdle)
{
    const auto working = p.getAutoMaster().startWorkerThread;
    p.getAutoMaster().startWorkerThread = [] (std::function<void()>) -> std::unique_ptr<std::thread>
    {
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    };

    EXPECT_FALSE (p.getAutoMaster().startAutoMaster());
    expectIdleAndWorking ("AutoMaster start failed");
    EXPECT_FALSE (p.getAutoMaster().startAutoInput());
    expectIdleAndWorking ("auto input start failed");

    p.getAutoMaster().startWorkerThread = working;
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    EXPECT_EQ (state(), 1);
}

TEST_F (AutoMasterRun, TheHostRepreparingStopsTheRun)
{
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    playSeconds (2.0, 0.1f);
    p.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (state(), 0);
    EXPECT_TRUE (! p.getAutoMaster().hasJoinableWorker());

    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesTotal(), 441000);
    playSeconds (1.0, 0.1f);
    p.releaseResources();
    EXPECT_EQ (state(), 0);

    // Auto input captures five seconds.
    ASSERT_TRUE (p.getAutoMaster().startAutoInput());
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesTotal(), 220500);
    EXPECT_TRUE (p.getAutoMaster().isAutoInputBusy());
    p.getAutoMaster().stop();
    EXPECT_FALSE (p.getAutoMaster().isAutoInputBusy());

    // Without a rate the capture is one sample long.
    p.getAutoMaster().setFormat (0.0, blockSize);
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesTotal(), 1);
    p.getAutoMaster().stop();
}

TEST_F (AutoMasterRun, AutoInputBringsTheCaptureToAboutMinus11Lufs)
{
    struct Case { float lufs; float gain; };
    for (auto c : { Case { -20.0f, 9.0f }, Case { -5.0f, -6.0f }, Case { -30.0f, 12.0f }, Case { -95.0f, 0.0f }, Case { -90.0f, 0.0f } })
        EXPECT_EQ (autoInputGainFor (c.lufs), c.gain) << c.lufs;

    // A -20 dBFS sine reads -20.04 LUFS: +9.04 dB.
    ASSERT_TRUE (p.getAutoMaster().startAutoInput());
    playUntilCaptured (0.1f);
    ASSERT_TRUE (eventually ([this] { return state() == 4; }));
    EXPECT_NEAR (p.getAutoMaster().getAutoInputGainDb(), 9.04f, 0.02f);

    // The editor takes it.
    p.getAutoMaster().takeAutoInputGain();
    expectIdleAndWorking ("after auto input", false);

    // Stopped while capturing: no result.
    ASSERT_TRUE (p.getAutoMaster().startAutoInput());
    playSeconds (1.0, 0.1f);
    p.getAutoMaster().stop();
    expectIdleAndWorking ("auto input stopped");
}

TEST_F (AutoMasterRun, TheRunReadsTheTargetItStartedWith)
{
    auto target = p.getAutoMaster().getTarget();
    target.hasTarget = true;
    target.lufs = -12.0f;
    p.getAutoMaster().setTarget (target, {});
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    target.lufs = -6.0f;   // a target loaded during the run
    p.getAutoMaster().setTarget (target, {});
    EXPECT_EQ (p.getAutoMaster().getRunSnapshot().target.lufs, -12.0f);
    EXPECT_TRUE (p.getAutoMaster().getRunSnapshot().target.hasTarget);
}

//==============================================================================
// The run's first stages without threads.

TEST (AutoMasterOfflineRun, InputGainStyleAndWindow)
{
    struct Gain { float dry; float gain; };
    for (auto g : { Gain { -20.0f, 9.0f }, Gain { -25.0f, 12.0f }, Gain { 4.0f, -12.0f }, Gain { -11.02f, 0.02f } })
        EXPECT_NEAR (runInputGainFor (g.dry), g.gain, 1e-5f) << g.dry;

    struct Label { int style; bool acoustic; bool cleanMax; const char* label; const char* row; };
    const Label labels[] = {
        { 0, false, false, "CLEAN", "CLEAN" },
        { 1, false, false, "PUNCHY", "PUNCHY" },
        { 2, false, false, "CLIPPED", "CLIPPED" },
        { 2, true, false, "ACOUSTIC", "CLIPPED" },
        { 2, true, true, "ACOUSTIC", "CLIPPED" },
        { 1, false, true, "CLEAN", "PUNCHY" },
        { 7, false, false, "PUNCHY", "PUNCHY" },
    };
    for (const auto& l : labels)
    {
        EXPECT_EQ (styleLabelFor (l.style, l.acoustic, l.cleanMax), l.label) << l.style;
        EXPECT_STREQ (styleProfileFor (l.style).name, l.row) << l.style;
    }
    EXPECT_EQ (styleProfileFor (2).clipDepthDb, 7.15f);
    EXPECT_EQ (styleProfileFor (0).eqBassMaxDb, 5.8f);

    RunSetup setup;
    AutoMasterTarget flat;
    flat.hasTarget = true;
    chooseTargetWindow (flat, setup);
    for (int k = 0; k < 31; ++k)
    {
        EXPECT_EQ (setup.windowLow[k], -1.5f);
        EXPECT_EQ (setup.windowHigh[k], 1.5f);
    }
    chooseTargetWindow (AutoMasterTarget(), setup);
    EXPECT_EQ (setup.targetLufs, -8.4f);
    EXPECT_EQ (setup.targetWidthPct, 11.3f);
    EXPECT_FALSE (setup.hasUserTarget);
}

TEST (AutoMasterOfflineRun, MeasuresFiltersAndStopsWhenCancelled)
{
    TempHome home;
    OrvelleBeta3Processor p;
    std::atomic<uint8_t> cancel { 0 };
    std::vector<float> progress;

    auto capture = testsignals::stereoNoise (96000, 0.05f, 3);
    const AutoMasterSettingsSource settings (p.params);
    RunInputs in;
    in.params = &settings;
    in.sampleRate = rate;
    in.capture = &capture;
    in.cancel = &cancel;
    in.reportProgress = [&progress] (float v) { progress.push_back (v); };

    RunSetup setup;
    ASSERT_EQ (prepareOfflineRun (in, setup), RunStage::searches);
    EXPECT_EQ (progress, (std::vector<float> { 0.02f, 0.08f }));
    EXPECT_NEAR (setup.dryLufs, -24.7f, 0.5f);
    EXPECT_EQ (setup.result.inputGainDb, 12.0f);
    EXPECT_EQ (setup.result.styleLabel, "CLEAN");   // Clean-Max is on by default
    ASSERT_EQ (setup.filtered.getNumSamples(), capture.getNumSamples());
    EXPECT_NE (setup.chain, nullptr);

    // The filtered signal is the gained capture through 17 Hz and 23.4 kHz.
    auto expected = capture;
    renderInputGain (setup.result.inputGainDb, expected);
    auto chain = makeOfflineChain (settings, rate, 512);
    renderInputFilters (*chain, expected);
    for (int i = 0; i < capture.getNumSamples(); i += 101)
        EXPECT_EQ (setup.filtered.getSample (1, i), expected.getSample (1, i));

    // Cancelled after the dry measure: nothing further.
    cancel = 1;
    progress.clear();
    RunSetup stopped;
    EXPECT_EQ (prepareOfflineRun (in, stopped), RunStage::cancelled);
    EXPECT_EQ (progress, (std::vector<float> { 0.02f }));
    EXPECT_EQ (stopped.filtered.getNumSamples(), 0);

    // Below -60 LUFS: the no-signal result, untouched otherwise.
    cancel = 0;
    auto quiet = testsignals::sine (2, 96000, rate, 1000.0, 0.0009f);   // about -61 LUFS
    in.capture = &quiet;
    RunSetup none;
    EXPECT_EQ (prepareOfflineRun (in, none), RunStage::noSignal);
    EXPECT_TRUE (none.result.noSignal);
    EXPECT_TRUE (none.result.styleLabel.isEmpty());
    EXPECT_EQ (none.result.drive, 25.0f);

    // Damaged samples count as silence rather than spoiling the measure.
    auto damaged = capture;
    damaged.setSample (0, 500, std::numeric_limits<float>::quiet_NaN());
    damaged.setSample (1, 900, std::numeric_limits<float>::infinity());
    in.capture = &damaged;
    RunSetup repaired;
    EXPECT_EQ (prepareOfflineRun (in, repaired), RunStage::searches);
    EXPECT_NEAR (repaired.dryLufs, setup.dryLufs, 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < repaired.filtered.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (repaired.filtered.getSample (ch, i)));

    auto justAbove = testsignals::sine (2, 96000, rate, 1000.0, 0.0011f);   // about -59.2 LUFS
    in.capture = &justAbove;
    RunSetup some;
    EXPECT_EQ (prepareOfflineRun (in, some), RunStage::searches);
}
