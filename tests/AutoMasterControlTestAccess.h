#pragma once

#include "AutoMasterControl.h"

// States of an AutoMaster run that tests set up directly, without a run or its
// worker: the pass-through alone, a finished result, a capture of a chosen
// length, an outside worker to cancel.
struct AutoMasterControlTestAccess
{
    static void setState (AutoMasterControl& c, int state) { c.autoMasterState.store (state); }

    static void setCaptureWaitsForSignal (AutoMasterControl& c, bool wait) { c.captureWaitForSignal.store (wait); }

    // A result published as a worker would, then state 3.
    static void finishWith (AutoMasterControl& c, const AutoMasterResult& result)
    {
        c.autoMasterResult = result;
        c.autoMasterState.store (3);
    }

    // An empty capture of `length` samples on `channels`, then state 1.
    static void armCapture (AutoMasterControl& c, int channels, int length, bool waitForSignal)
    {
        c.captureBuffer.setSize (channels, length);
        c.captureBuffer.clear();
        c.captureWritePos = 0;
        c.captureSamplesRemaining = length;
        c.captureWaitForSignal = waitForSignal;
        c.autoMasterState = 1;
    }

    static void adoptWorker (AutoMasterControl& c, std::unique_ptr<std::thread> worker) { c.autoMasterThread = std::move (worker); }

    static int cancelBits (const AutoMasterControl& c) { return c.autoMasterCancel.load(); }
};
