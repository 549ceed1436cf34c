#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"
#include "automaster/AutoMasterTypes.h"
#include "common/SharedFloat.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Developer-tunable law the AutoMaster uses to choose its Glue amount. The
// developer window stores each field on its own; a run reads them once.
struct GlueLaw
{
    std::atomic<int> mode { 0 };
    std::atomic<float> crestFloor { 6.0f };
    std::atomic<float> slopeA { 8.0f };
    std::atomic<float> capA { 80.0f };
    std::atomic<float> targetGR { 2.0f };
    std::atomic<float> adaptB { 0.25f };
    std::atomic<float> capB { 80.0f };
};

// The AutoMaster and auto-input runs of one processor: the current target, the
// capture the audio thread fills, the worker that renders it, the progress and
// the result (AutoMasterControl.cpp).
//
// The state: 0 idle, 1 capturing, 2 analysing, 3 result ready, 4 auto-input
// gain ready. The chain passes its input through in states 1 to 3.
class AutoMasterControl
{
public:
    // The parameters a run reads, the processor whose input channels the
    // capture takes, and the lock the current target and its name live under
    // (the processor's session lock, which the audio thread never takes).
    AutoMasterControl (const orvelle::ParamValues& params, const juce::AudioProcessor& host,
                       juce::CriticalSection& targetLock);
    ~AutoMasterControl();   // cancels and joins any worker

    // Message thread ----------------------------------------------------------
    // The rate and largest block the next run captures and renders at; set
    // while no run is capturing (see stopBeforePreparing).
    void setFormat (double sampleRate, int maxBlockSize) noexcept;

    // startAutoMaster (ten seconds) and startAutoInput (five) stop and join any
    // earlier run, arm the capture and start a worker; false when the worker
    // could not be started (the run is then idle again). stop is the stop
    // sequence: it always wins over a worker's own state changes, and returns
    // once the worker has seen it. startAutoMaster refuses while an auto-input
    // pass is under way.
    bool startAutoMaster();
    bool startAutoInput();
    void stop();
    // Before the audio is prepared again or released: a capturing or analysing
    // run is stopped; a finished one keeps its result.
    void stopBeforePreparing();

    void setStyle (int style) noexcept    { autoMasterStyle = style; }   // 1 PUNCHY, 2 CLIPPED
    int getStyle() const noexcept         { return autoMasterStyle; }

    // The finished run's record; only meaningful once the state is 3.
    const AutoMasterResult& getResult() const noexcept { return autoMasterResult; }
    void leaveResult() noexcept           { autoMasterState.exchange (0); }   // the chain runs again
    // The auto-input gain once the state is 4; the run is idle afterwards.
    float takeAutoInputGain() noexcept;

    // The current target and its name, under the target lock.
    AutoMasterTarget getTarget() const;
    juce::String getTargetName() const;
    void setTarget (const AutoMasterTarget& target, const juce::String& name);
    juce::CriticalSection& getTargetLock() const noexcept { return targetLock; }

    GlueLaw glueLaw;

    // Starts the worker thread (it may throw when the system has no thread to
    // give); replaceable so that a failed start can be tried.
    std::function<std::unique_ptr<std::thread> (std::function<void()>)> startWorkerThread =
        [] (std::function<void()> body) { return std::make_unique<std::thread> (std::move (body)); };

    // Any thread ---------------------------------------------------------------
    int getState() const noexcept                   { return autoMasterState.load(); }
    bool isPassingThrough() const noexcept;         // states 1 to 3
    bool isCancelRequested() const noexcept         { return (autoMasterCancel.load() & 1) != 0; }
    bool isAutoInputBusy() const noexcept           { return autoInputBusy.load(); }
    float getAutoInputGainDb() const noexcept       { return autoInputGainDb.load(); }
    float getProgress() const noexcept              { return autoMasterProgress.load(); }
    int getCaptureSamplesRemaining() const noexcept { return captureSamplesRemaining.load(); }
    int getCaptureSamplesTotal() const noexcept     { return captureSamplesTotal.load(); }
    bool captureWaitsForSignal() const noexcept     { return captureWaitForSignal.load(); }
    float getCaptureInputPeak() const noexcept      { return captureInputPeak.load(); }
    bool hasJoinableWorker() const noexcept         { return autoMasterThread != nullptr && autoMasterThread->joinable(); }

    // What the worker reads once, taken when the run is armed.
    struct RunSnapshot
    {
        AutoMasterTarget target;
        int style = 1;
        double sampleRate = 44100.0;
        int maxBlockSize = 512;
    };
    const RunSnapshot& getRunSnapshot() const noexcept { return autoMasterRun; }

    // The capture so far (the worker owns it once the count reaches 0).
    const juce::AudioBuffer<float>& getCapture() const noexcept { return captureBuffer; }
    int getCaptureWritePosition() const noexcept { return captureWritePos; }

    // Audio thread -------------------------------------------------------------
    // The chain's input while it passes through: kept while the state is 1.
    void captureInputBlock (const juce::AudioBuffer<float>& buffer);

private:
    bool armAndStart (double seconds, bool autoInput, void (*worker) (AutoMasterControl&));
    bool waitForCapture();
    static void autoMasterWorker (AutoMasterControl&);
    static void autoInputWorker (AutoMasterControl&);
    void runOffline();                          // worker thread, state 2
    void reportProgress (float progress) noexcept;
    void publishResult (const AutoMasterResult& result);

    const orvelle::ParamValues& params;
    const juce::AudioProcessor& host;
    juce::CriticalSection& targetLock;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;

    RunSnapshot autoMasterRun;
    // Set by the audio thread while it writes the capture buffer; the starters
    // wait for it to clear before they resize the buffer.
    std::atomic<bool> captureInUse { false };

    std::atomic<int> autoMasterState { 0 };
    std::atomic<uint8_t> autoMasterCancel { 0 };
    juce::AudioBuffer<float> captureBuffer;
    int captureWritePos = 0;
    std::atomic<int> captureSamplesRemaining { 0 };
    std::atomic<int> captureSamplesTotal { 0 };
    std::atomic<bool> captureWaitForSignal { false };
    SharedFloat captureInputPeak { 0.0f };
    std::atomic<float> autoMasterProgress { 0.0f };
    int autoMasterStyle = 1;
    AutoMasterResult autoMasterResult;
    std::unique_ptr<std::thread> autoMasterThread;
    std::atomic<bool> autoInputBusy { false };
    std::atomic<float> autoInputGainDb { 0.0f };
    AutoMasterTarget currentTarget;
    juce::String currentTargetName;

    friend struct AutoMasterControlTestAccess;   // tests: states no run reaches on its own

    JUCE_DECLARE_NON_COPYABLE (AutoMasterControl)
};
