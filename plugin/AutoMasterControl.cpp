// The life of an AutoMaster or auto-input run: arming the capture, the worker
// thread, progress, publication and the stop sequence.
//
// Three threads meet here. The message thread starts and stops runs; the audio
// thread fills the capture buffer while the state is 1; one worker waits for
// the capture and renders it on a chain of its own (never the live chain's
// sections). The state moves 0 -> 1 only in the starters, and 1 -> 2, 1 -> 4
// and 2 -> 3 only by compare-and-exchange in the workers, so a stop, which
// stores 0 unconditionally after setting the cancel bit, always wins.

#include "OrvelleBeta3Processor.h"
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

    bool cancelRequested (const OrvelleBeta3Processor& p) noexcept
    {
        return (p.autoMasterCancel.load() & 1) != 0;
    }

    // Waits while the state is 1 and the capture still wants samples. False
    // when the run was cancelled or stopped meanwhile.
    bool waitForCapture (OrvelleBeta3Processor& p)
    {
        while (p.autoMasterState.load() == 1)
        {
            if (cancelRequested (p))
                return false;
            if (p.captureSamplesRemaining.load() < 1)
                return true;
            std::this_thread::sleep_for (pollInterval);
        }
        return false;
    }

    void autoMasterWorker (OrvelleBeta3Processor& p)
    {
        if (! waitForCapture (p) || ! moveState (p.autoMasterState, 1, 2))
            return;

        if (! cancelRequested (p))
            p.runAutoMasterOffline();
    }

    void autoInputWorker (OrvelleBeta3Processor& p)
    {
        if (! waitForCapture (p) || cancelRequested (p))
        {
            p.autoInputBusy.exchange (false);
            return;
        }

        automaster::replaceNonFinite (p.captureBuffer);   // the worker owns the capture now
        const float lufs = automaster::measureIntegratedLufs (p.autoMasterRun.sampleRate, p.captureBuffer);
        p.autoInputGainDb.exchange (automaster::autoInputGainFor (lufs));
        moveState (p.autoMasterState, 1, 4);
    }

    bool armAndStart (OrvelleBeta3Processor& p, double seconds, bool autoInput, void (*worker) (OrvelleBeta3Processor&))
    {
        // Cancel and join whatever ran before; only then is nobody else using
        // the capture buffer, apart from an audio block that began capturing
        // before the stop: wait for it to finish.
        p.stopAutoMaster();
        while (p.captureInUse.load())
            std::this_thread::yield();
        p.autoMasterThread.reset();

        const int length = captureLength (seconds, p.sampleRate);
        p.captureBuffer.setSize (std::max (1, p.getTotalNumInputChannels()), length, false, true, false);
        p.captureBuffer.clear();
        p.captureWritePos = 0;

        {
            const juce::ScopedLock sl (p.sessionLock);
            p.autoMasterRun.target = p.currentTarget;
        }
        p.autoMasterRun.style = p.autoMasterStyle;
        p.autoMasterRun.sampleRate = p.sampleRate;
        p.autoMasterRun.maxBlockSize = p.maxBlockSize;

        p.captureSamplesRemaining.exchange (length);
        p.captureSamplesTotal.exchange (length);
        p.autoMasterProgress.exchange (0.0f);
        p.autoMasterCancel.exchange (0);
        p.captureWaitForSignal.exchange (true);
        if (autoInput)
            p.autoInputBusy.exchange (true);

        if (! moveState (p.autoMasterState, 0, 1))
            return false;

        try
        {
            p.autoMasterThread = p.startWorkerThread ([&p, worker] { worker (p); });
            if (p.autoMasterThread != nullptr)
                return true;

        }
        catch (...) {}

        // No worker: nothing would ever leave state 1. Back to idle.
        p.stopAutoMaster();
        return false;
    }
}

bool OrvelleBeta3Processor::startAutoMaster()
{
    // One capture at a time: a run never cancels an auto-input pass.
    if (autoInputBusy.load())
        return false;
    return armAndStart (*this, 10.0, false, autoMasterWorker);
}

bool OrvelleBeta3Processor::startAutoInput()
{
    return armAndStart (*this, 5.0, true, autoInputWorker);
}

void OrvelleBeta3Processor::stopAutoMaster()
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

void OrvelleBeta3Processor::stopAutoMasterBeforePreparing()
{
    const int state = autoMasterState.load();
    if (state == 1 || state == 2)
        stopAutoMaster();
    else if (autoMasterThread != nullptr && autoMasterThread->joinable())
        autoMasterThread->join();   // a finished run: its result stays
}

void OrvelleBeta3Processor::releaseResources()
{
    stopAutoMasterBeforePreparing();
}

void OrvelleBeta3Processor::reportAutoMasterProgress (float progress) noexcept
{
    autoMasterProgress.exchange (progress > 0.0f ? std::min (progress, 1.0f) : 0.0f);
}

void OrvelleBeta3Processor::publishAutoMasterResult (const AutoMasterResult& result)
{
    // The editor reads the record only after it has seen state 3.
    autoMasterResult = result;
    autoMasterProgress.exchange (1.0f);
    moveState (autoMasterState, 2, 3);
}

void OrvelleBeta3Processor::runAutoMasterOffline()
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
    in.reportProgress = [this] (float v) { reportAutoMasterProgress (v); };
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
            publishAutoMasterResult (setup.result);
            return;

        case automaster::RunStage::searches:
            break;
    }

    if (automaster::runOfflineSearches (in, setup) == automaster::RunStage::searches)
        publishAutoMasterResult (setup.result);
}
