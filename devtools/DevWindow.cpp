/*
 * Builds a window hidden and off the desktop, adds it to the desktop only when it is first shown,
 * and makes the close button hide it.
 */
#include "DevWindow.h"

namespace orvelle::ui
{
DevWindow::DevWindow (const juce::String& title, juce::Colour background)
    : juce::DocumentWindow (title, background.withAlpha (1.0f), juce::DocumentWindow::closeButton, false)
{
    juce::DocumentWindow::setVisible (false);
}

DevWindow::~DevWindow() = default;

void DevWindow::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible && ! isOnDesktop())
        addToDesktop();
    juce::DocumentWindow::setVisible (shouldBeVisible);
}

void DevWindow::closeButtonPressed()
{
    setVisible (false);
}
} // namespace orvelle::ui
