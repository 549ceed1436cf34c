#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvelle::ui
{
// Recognises a shake: the pointer dragged quickly back and forth. A shake is
// four reversals within 600 ms, each after a run of at least 14 pixels along
// the dominant axis; steps under 2 pixels between two events are dropped.
// The reversal ring survives presses and releases.
struct ShakeDetector
{
    juce::Point<float> lastPos;
    bool hasLastPos = false;
    int lastDir = 0;
    float travel = 0.0f;
    double reversalTimes[8] {};
    int reversalCount = 0;

    // A press or a release: the run starts again, the ring is kept.
    void resetRun();

    // One drag position (in the outermost component's pixels) at time nowMs;
    // true when it completes a shake (the ring is then cleared).
    bool addPoint (juce::Point<float> position, double nowMs);
};

// The mouse listener the editor registers on itself (with its children's
// events): every drag anywhere in the window feeds the detector, and a shake
// calls onShake (the eyes get dizzy). Time comes from nowMs().
class EyeMouseWatcher : public juce::MouseListener
{
public:
    std::function<void()> onShake;   // empty: the watcher does nothing
    ShakeDetector detector;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
};
}
