/*
 * Turns a stream of drag positions into shake events. EyeMouseWatcher restarts the detector's run
 * on each press and release, and passes each drag to ShakeDetector::addPoint in top-level
 * coordinates, calling onShake when it returns true. The detector follows the sign of the
 * dominant-axis step, adds up travel within a run, and stamps each long enough reversal into an
 * eight-slot ring of times.
 */
#include "ShakeDetector.h"
#include "platform/AnimationClock.h"

namespace orvelle::ui
{
void ShakeDetector::resetRun()
{
    hasLastPos = false;
    lastDir = 0;
    travel = 0.0f;
}

bool ShakeDetector::addPoint (juce::Point<float> position, double now)
{
    if (! hasLastPos)
    {
        lastPos = position;
        hasLastPos = true;
        return false;
    }
    const auto d = position - lastPos;
    lastPos = position;

    // The larger component wins, and a tie uses the vertical step: d = (3, -3) gives m = -3.
    const float m = std::abs (d.x) <= std::abs (d.y) ? d.y : d.x;
    if (std::abs (m) < 2.0f)
        return false;

    const int dir = m > 0.0f ? 1 : -1;
    travel += std::abs (m);
    if (lastDir == 0)
    {
        lastDir = dir;
        // The first counted step only sets the direction, so its length is not added to the run.
        travel = 0.0f;
        return false;
    }
    if (dir == lastDir)
        return false;

    bool shake = false;
    if (travel >= 14.0f)
    {
        // With eight slots, the ninth reversal overwrites the first.
        reversalTimes[reversalCount % 8] = now;
        ++reversalCount;
        int recent = 0;
        // Zero marks an empty slot, so only stamped reversals count.
        for (double t : reversalTimes)
            if (t > 0.0 && now - t < 600.0)
                ++recent;
        if (recent >= 4)
        {
            shake = true;
            for (auto& t : reversalTimes)
                t = 0.0;
            reversalCount = 0;
        }
    }
    // A reversal shorter than 14 pixels still flips the direction and restarts the run, but it
    // gets no timestamp.
    lastDir = dir;
    travel = 0.0f;
    return shake;
}

void EyeMouseWatcher::mouseDown (const juce::MouseEvent&)
{
    if (onShake)
        detector.resetRun();
}

void EyeMouseWatcher::mouseUp (const juce::MouseEvent&)
{
    if (onShake)
        detector.resetRun();
}

void EyeMouseWatcher::mouseDrag (const juce::MouseEvent& e)
{
    if (! onShake)
        return;
    // Taking positions relative to the top-level component keeps drags that cross child components
    // in one coordinate space. With no event component, the raw position is used.
    auto* top = e.eventComponent != nullptr ? e.eventComponent->getTopLevelComponent() : nullptr;
    const auto position = top != nullptr ? e.getEventRelativeTo (top).getPosition().toFloat() : e.position;
    if (detector.addPoint (position, nowMs()))
        onShake();
}
}
