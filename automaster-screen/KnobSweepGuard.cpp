#include "KnobSweepGuard.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"

namespace orvelle::ui
{
KnobSweepGuard::KnobSweepGuard (OrvelleBeta3Processor& p) : processor (p) {}

void KnobSweepGuard::closeUndoStep()
{
    // Copying the state writes the parameters' pending values into the tree,
    // where the undo manager records them, before the step is closed.
    (void) processor.parameters.copyState();
    link::undoManager (processor).beginNewTransaction();
}

void KnobSweepGuard::start (std::function<void()> onStopped)
{
    closeUndoStep();
    running = true;
    stopped = std::move (onStopped);
    replacementsAtStart = link::liveStateReplacements (processor);
}

void KnobSweepGuard::poll()
{
    if (running && link::liveStateReplacements (processor) != replacementsAtStart)
        stop();
}

void KnobSweepGuard::finish()
{
    if (! running)
        return;

    running = false;
    stopped = nullptr;
    closeUndoStep();
}

void KnobSweepGuard::stop()
{
    if (! running)
        return;

    running = false;
    closeUndoStep();

    // Called last: the owner may start another sweep from here.
    if (auto callback = std::exchange (stopped, nullptr))
        callback();
}
}
