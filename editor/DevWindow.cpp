/*
 * A document window with only a close button that starts hidden; closing it hides the window and
 * does not destroy it.
 */
#include "DevWindow.h"

namespace orvelle::ui
{
DevWindow::DevWindow (const juce::String& title, juce::Colour background)
    : juce::DocumentWindow (title, background.withAlpha (1.0f), juce::DocumentWindow::closeButton, true)
{
    setVisible (false);
}

DevWindow::~DevWindow() = default;

void DevWindow::closeButtonPressed()
{
    setVisible (false);
}
} // namespace orvelle::ui
