#pragma once

#include "AutoMasterDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvelle::ui
{
// The AutoMaster card over the front panel: it starts a run with a chosen
// style and shows the run under way and its result. Built hidden; its eight
// buttons are the window's, added in the order of Button. While shown, the
// card shows "CANCEL" during a run and "APPLY" with it once a result is
// ready, and hides itself when nothing is left to show.
class AutoMasterOverlay : public juce::Component
{
public:
    enum Button { apply, cancel, go, target, back, styleClean, stylePunchy, styleClipped, numButtons };

    AutoMasterDriver* driver = nullptr;   // whose run the card follows

    juce::Component* button (Button b) const { return getNumChildComponents() > (int) b ? getChildComponent ((int) b) : nullptr; }
    void hideButtons();

    // The target button's text for a user target's name (empty: the built-in target).
    static juce::String targetText (const juce::String& userTargetName);

    // The target menu, by the target button.
    void showTargetMenu();

    // One refresh while shown: buttons, text and visibility from the run.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<float> cardArea() const;
    juce::String statusText() const;
};
} // namespace orvelle::ui
