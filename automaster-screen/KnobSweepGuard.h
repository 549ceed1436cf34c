#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class OrvelleBeta3Processor;

namespace orvelle::ui
{
// Keeps the AutoMaster's knob sweeps in their place. Once a result is applied,
// the window replays it on the knobs over many refresh ticks, writing the
// parameters at every tick. Two things follow:
//  - an action of the user that replaces the settings (loading a preset,
//    switching the A/B slot or copying into the active one, undo or redo,
//    "Initialize preset") must stop a running sweep first, or the sweep's next
//    ticks would write over the user's choice;
//  - the apply and its sweep are one undo step: the step before is closed when
//    the apply starts, and the periodic undo boundary of the refresh waits while
//    the sweep runs, so one undo returns to the settings before the apply.
//
// The sweep calls start() before it writes the result and finish() on its last
// tick; the window's actions call stop(). Message thread only.
class KnobSweepGuard
{
public:
    explicit KnobSweepGuard (OrvelleBeta3Processor& processor);

    // The apply: closes the undo step of the changes before it and marks the
    // sweep running. `onStopped` is called when stop() ends the sweep early;
    // the sweep's owner returns its state to idle there. A sweep already
    // running is ended first, as by finish().
    void start (std::function<void()> onStopped);

    // The sweep's last tick: closes the undo step holding the apply and the
    // sweep. Nothing happens when no sweep runs.
    void finish();

    // A user action is about to replace the settings: a running sweep ends
    // here (its `onStopped` is called) and its undo step is closed, so that an
    // undo that follows returns to the settings before the apply. Nothing
    // happens when no sweep runs.
    void stop();

    // Once per refresh tick, before the sweep's own step: the live state
    // replaced from elsewhere (the host restoring a session, say a host's own
    // undo) also stops a running sweep.
    void poll();

    bool isRunning() const noexcept { return running; }

    // Whether the refresh's periodic undo boundary may fall now.
    bool allowsUndoBoundary() const noexcept { return ! running; }

private:
    // Closes the current undo step once every parameter change made so far has
    // reached the state tree (the tree follows the parameters on a timer).
    void closeUndoStep();

    OrvelleBeta3Processor& processor;
    bool running = false;
    unsigned replacementsAtStart = 0;
    std::function<void()> stopped;

    JUCE_DECLARE_NON_COPYABLE (KnobSweepGuard)
};
}
