// The life of an AutoMaster or auto-input run: arming the capture, the worker
// thread, progress, publication and the stop sequence.
//
// Three threads meet here. The message thread starts and stops runs; the audio
// thread fills the capture buffer while the state is 1; one worker waits for
// the capture and renders it on a chain of its own (never the live chain's
// sections). The state moves 0 -> 1 only in the starters, and 1 -> 2, 1 -> 4
// and 2 -> 3 only by compare-and-exchange in the workers, so a stop, which
// stores 0 unconditionally after setting the cancel bit, always wins.

#include "AutoMasterControl.h"
#include "automaster/LoudnessMeasures.h"
#include "AutoMasterSettingsSource.h"
#include "automaster/OfflineSearch.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
    constexpr auto pollInterval = std::chrono::milliseconds (20);

    bool moveState (std::atomic<int>& state, int from, int to) noexcept
    {
        return state.compare_exchange_strong (from, to);
    }

    // seconds x rate, rounded half away from zero, 1 below 2.
    int captureLength (double seconds, double rate) noexcept
    {
        const double length = std::round (seconds * rate);
        if (! (length >= 2.0))
            return 1;
        return (int) std::min (length, (double) std::numeric_limits<int>::max() / 4);
    }
}

AutoMasterControl::AutoMasterControl (const orvelle::ParamValues& parameterValues, const juce::AudioProcessor& processor,
                                      juce::CriticalSection& lock)
    : params (parameterValues), host (processor), targetLock (lock)
{
}

AutoMasterControl::~AutoMasterControl()
{
    autoMasterCancel.exchange (1);

    if (autoMasterThread != nullptr && autoMasterThread->joinable())
        autoMasterThread->join();
    autoMasterThread.reset();
}

void AutoMasterControl::setFormat (double rate, int block) noexcept
{
    sampleRate = rate;
    maxBlockSize = block;
}

bool AutoMasterControl::isPassingThrough() const noexcept
{
    const int state = autoMasterState.load (std::memory_order_relaxed);
    return state >= 1 && state <= 3;
}

// Waits while the state is 1 and the capture still wants samples. False
// when the run was cancelled or stopped meanwhile.
bool AutoMasterControl::waitForCapture()
{
    while (autoMasterState.load() == 1)
    {
        if (isCancelRequested())
            return false;
        if (captureSamplesRemaining.load() < 1)
            return true;
        std::this_thread::sleep_for (pollInterval);
    }
    return false;
}

void AutoMasterControl::autoMasterWorker (AutoMasterControl& c)
{
    if (! c.waitForCapture() || ! moveState (c.autoMasterState, 1, 2))
        return;

    if (! c.isCancelRequested())
        c.runOffline();
}

void AutoMasterControl::autoInputWorker (AutoMasterControl& c)
{
    if (! c.waitForCapture() || c.isCancelRequested())
    {
        c.autoInputBusy.exchange (false);
        return;
    }

    automaster::replaceNonFinite (c.captureBuffer);   // the worker owns the capture now
    const float lufs = automaster::measureIntegratedLufs (c.autoMasterRun.sampleRate, c.captureBuffer);
    c.autoInputGainDb.exchange (automaster::autoInputGainFor (lufs));
    moveState (c.autoMasterState, 1, 4);
}

bool AutoMasterControl::armAndStart (double seconds, bool autoInput, void (*worker) (AutoMasterControl&))
{
    // Cancel and join whatever ran before; only then is nobody else using
    // the capture buffer, apart from an audio block that began capturing
    // before the stop: wait for it to finish.
    stop();
    while (captureInUse.load())
        std::this_thread::yield();
    autoMasterThread.reset();

    const int length = captureLength (seconds, sampleRate);
    captureBuffer.setSize (std::max (1, host.getTotalNumInputChannels()), length, false, true, false);
    captureBuffer.clear();
    captureWritePos = 0;

    {
        const juce::ScopedLock sl (targetLock);
        autoMasterRun.target = currentTarget;
    }
    autoMasterRun.style = autoMasterStyle;
    autoMasterRun.sampleRate = sampleRate;
    autoMasterRun.maxBlockSize = maxBlockSize;

    captureSamplesRemaining.exchange (length);
    captureSamplesTotal.exchange (length);
    autoMasterProgress.exchange (0.0f);
    autoMasterCancel.exchange (0);
    captureWaitForSignal.exchange (true);
    if (autoInput)
        autoInputBusy.exchange (true);

    if (! moveState (autoMasterState, 0, 1))
        return false;

    try
    {
        autoMasterThread = startWorkerThread ([this, worker] { worker (*this); });
        if (autoMasterThread != nullptr)
            return true;

    }
    catch (...) {}

    // No worker: nothing would ever leave state 1. Back to idle.
    stop();
    return false;
}

bool AutoMasterControl::startAutoMaster()
{
    // One capture at a time: a run never cancels an auto-input pass.
    if (autoInputBusy.load())
        return false;
    return armAndStart (10.0, false, autoMasterWorker);
}

bool AutoMasterControl::startAutoInput()
{
    return armAndStart (5.0, true, autoInputWorker);
}

void AutoMasterControl::stop()
{
    autoInputBusy.exchange (false);
    captureWaitForSignal.exchange (false);
    autoMasterCancel.exchange (1);
    captureSamplesRemaining.exchange (0);
    autoMasterState.exchange (0);

    if (autoMasterThread != nullptr && autoMasterThread->joinable())
        autoMasterThread->join();

    // A worker's last store that raced the one above is undone here.
    autoMasterState.exchange (0);
    autoMasterCancel.exchange (0);
}

void AutoMasterControl::stopBeforePreparing()
{
    const int state = autoMasterState.load();
    if (state == 1 || state == 2)
        stop();
    else if (autoMasterThread != nullptr && autoMasterThread->joinable())
        autoMasterThread->join();   // a finished run: its result stays
}

float AutoMasterControl::takeAutoInputGain() noexcept
{
    const float g = autoInputGainDb.load();
    autoInputBusy.exchange (false);
    autoMasterState.exchange (0);
    return std::isfinite (g) ? g : 0.0f;
}

AutoMasterTarget AutoMasterControl::getTarget() const
{
    const juce::ScopedLock sl (targetLock);
    return currentTarget;
}

juce::String AutoMasterControl::getTargetName() const
{
    const juce::ScopedLock sl (targetLock);
    return currentTargetName;
}

void AutoMasterControl::setTarget (const AutoMasterTarget& target, const juce::String& name)
{
    const juce::ScopedLock sl (targetLock);
    currentTarget = target;
    currentTargetName = name;
}

void AutoMasterControl::reportProgress (float progress) noexcept
{
    autoMasterProgress.exchange (progress > 0.0f ? std::min (progress, 1.0f) : 0.0f);
}

void AutoMasterControl::publishResult (const AutoMasterResult& result)
{
    // The editor reads the record only after it has seen state 3.
    autoMasterResult = result;
    autoMasterProgress.exchange (1.0f);
    moveState (autoMasterState, 2, 3);
}

void AutoMasterControl::runOffline()
{
    const AutoMasterSettingsSource settings (params);
    automaster::RunInputs in;
    in.params = &settings;
    in.sampleRate = autoMasterRun.sampleRate;
    in.maxBlockSize = autoMasterRun.maxBlockSize;
    in.style = autoMasterRun.style;
    in.target = autoMasterRun.target;
    in.capture = &captureBuffer;
    in.cancel = &autoMasterCancel;
    in.reportProgress = [this] (float v) { reportProgress (v); };
    in.glueLaw = [this]
    {
        automaster::GlueLawValues law;
        law.mode = glueLaw.mode.load();
        law.crestFloor = glueLaw.crestFloor.load();
        law.slopeA = glueLaw.slopeA.load();
        law.capA = glueLaw.capA.load();
        law.targetGR = glueLaw.targetGR.load();
        law.adaptB = glueLaw.adaptB.load();
        law.capB = glueLaw.capB.load();
        return law;
    };

    automaster::RunSetup setup;
    switch (automaster::prepareOfflineRun (in, setup))
    {
        case automaster::RunStage::cancelled:
            return;

        case automaster::RunStage::noSignal:
            publishResult (setup.result);
            return;

        case automaster::RunStage::searches:
            break;
    }

    if (automaster::runOfflineSearches (in, setup) == automaster::RunStage::searches)
        publishResult (setup.result);
}

void AutoMasterControl::captureInputBlock (const juce::AudioBuffer<float>& buffer)
{
    // Marked in use before the state is read: a starter that has seen the
    // state leave 1 waits for this to clear before it touches the buffer.
    captureInUse.store (true);
    if (autoMasterState.load() != 1)
    {
        captureInUse.store (false);
        return;
    }
    struct Release { std::atomic<bool>& flag; ~Release() { flag.store (false); } } release { captureInUse };

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    captureInputPeak = peak;

    // A capture waits for the music: nothing is kept before a block reaches
    // -50 dBFS.
    if (captureWaitForSignal.load (std::memory_order_relaxed) && peak < 0.00316f)
        return;
    captureWaitForSignal.store (false, std::memory_order_relaxed);

    const int remaining = captureSamplesRemaining.load (std::memory_order_relaxed);
    const int k = std::min (n, remaining);
    if (k > 0 && captureWritePos + k <= captureBuffer.getNumSamples())
    {
        for (int ch = 0; ch < std::min (numChannels, captureBuffer.getNumChannels()); ++ch)
        {
            if (buffer.hasBeenCleared())
                captureBuffer.clear (ch, captureWritePos, k);
            else
                captureBuffer.copyFrom (ch, captureWritePos, buffer, ch, 0, k);
        }
    }
    if (k > 0)
        captureWritePos += k;
    // The worker reads the capture once this count reaches 0: the exchange
    // publishes the samples written above.
    captureSamplesRemaining.exchange (std::max (0, remaining - n));
}
