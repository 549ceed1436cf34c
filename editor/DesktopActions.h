#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvelle::ui
{
// What the window asks of the desktop: message boxes, links opened in the
// browser and folders shown in the file manager. Each is a replaceable
// function, so the tests see what would be shown without a window of the
// system opening.
class DesktopActions
{
public:
    // The boxes open (JUCE's own alert windows, asynchronous, associated with
    // `owner`); those still open when this goes are closed with it.
    explicit DesktopActions (juce::Component& owner);
    ~DesktopActions();

    std::function<void (const juce::MessageBoxOptions&)> showMessage;
    std::function<void (const juce::URL&)> openLink;      // a failure is ignored
    std::function<void (const juce::File&)> revealFolder;

    // A box with one OK button.
    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text);

    // The alert windows this opened that are still on screen.
    juce::Array<juce::AlertWindow*> openBoxes() const;

private:
    void showAlertWindow (const juce::MessageBoxOptions&);

    juce::Component& owner;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> boxes;

    JUCE_DECLARE_NON_COPYABLE (DesktopActions)
};
}
