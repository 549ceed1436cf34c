#pragma once

#include "OrvelleBeta3Processor.h"
#include "TargetFiles.h"

// The AutoMaster part of the window's link to the processor: the run's state
// and capture counters it shows, the start and stop of runs, the result it
// applies and the user targets. Everything here runs on the message thread.
namespace orvelle::ui::link
{
    inline int autoMasterState (const OrvelleBeta3Processor& p) noexcept { return p.getAutoMaster().getState(); }

    // 1 - remaining / total, 0..1 (0 before a capture has a length).
    inline float captureFraction (const OrvelleBeta3Processor& p) noexcept
    {
        const auto& am = p.getAutoMaster();
        const int total = am.getCaptureSamplesTotal();
        if (total < 1)
            return 0.0f;
        return juce::jlimit (0.0f, 1.0f, 1.0f - (float) am.getCaptureSamplesRemaining() / (float) total);
    }

    inline bool captureWaitsForSignal (const OrvelleBeta3Processor& p) noexcept { return p.getAutoMaster().captureWaitsForSignal(); }
    inline float captureInputPeak (const OrvelleBeta3Processor& p) noexcept    { return p.getAutoMaster().getCaptureInputPeak(); }
    inline float analysisProgress (const OrvelleBeta3Processor& p) noexcept    { return p.getAutoMaster().getProgress(); }

    // The style the next run uses (1 PUNCHY, 2 CLIPPED), then the run itself;
    // false when it could not start (the processor is then idle).
    inline bool startAutoMaster (OrvelleBeta3Processor& p, int style)
    {
        p.getAutoMaster().setStyle (style);
        return p.getAutoMaster().startAutoMaster();
    }

    inline bool startAutoInput (OrvelleBeta3Processor& p) { return p.getAutoMaster().startAutoInput(); }

    // The stop sequence: cancels, joins the worker, leaves the processor idle.
    inline void stopAutoMaster (OrvelleBeta3Processor& p) { p.getAutoMaster().stop(); }

    // The finished run's record; only meaningful once the state is 3.
    inline AutoMasterResult autoMasterResult (const OrvelleBeta3Processor& p) { return p.getAutoMaster().getResult(); }

    // Leaves a finished run: the chain runs again.
    inline void leaveAutoMasterResult (OrvelleBeta3Processor& p) noexcept { p.getAutoMaster().leaveResult(); }

    // The auto-input gain once the state is 4; the processor is idle afterwards.
    inline float takeAutoInputGain (OrvelleBeta3Processor& p) noexcept
    {
        return p.getAutoMaster().takeAutoInputGain();
    }

    // User targets.
    inline juce::String currentTargetName (OrvelleBeta3Processor& p)
    {
        const auto& am = p.getAutoMaster();
        const juce::ScopedLock sl (am.getTargetLock());
        return am.getTarget().hasTarget ? am.getTargetName() : juce::String();
    }

    inline void clearTarget (OrvelleBeta3Processor& p)                                  { p.clearTarget(); }
    inline bool loadTarget (OrvelleBeta3Processor& p, const juce::String& name)          { return p.loadTarget (name); }
    inline void deleteUserTarget (OrvelleBeta3Processor& p, const juce::String& name)    { p.deleteUserTarget (name); }
    inline bool saveCurrentTarget (OrvelleBeta3Processor& p, juce::String& name)         { return p.saveCurrentTarget (name); }
    inline juce::StringArray listUserTargets()                                           { return automaster::listUserTargets(); }
    inline double sampleRate (const OrvelleBeta3Processor& p) noexcept                   { return p.getPreparedSampleRate(); }
    inline void useReferenceTarget (OrvelleBeta3Processor& p, const AutoMasterTarget& t, const juce::String& name)
    {
        p.useReferenceTarget (t, name);
    }
}
