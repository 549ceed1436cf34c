/*
 * Routes message boxes, links and folder reveals through replaceable callbacks whose defaults use
 * the desktop. Boxes created here are kept in a list of weak references, which read as null once a
 * box is deleted. openBoxes reports the boxes still alive, and the destructor deletes any of them
 * that are still open.
 */
#include "DesktopActions.h"

namespace orvelle::ui
{
DesktopActions::DesktopActions (juce::Component& o) : owner (o)
{
    showMessage = [this] (const juce::MessageBoxOptions& options) { showAlertWindow (options); };
    openLink = [] (const juce::URL& url) { (void) url.launchInDefaultBrowser(); };
    revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };
}

DesktopActions::~DesktopActions()
{
    // Boxes already dismissed read as null here, so only the ones still open are deleted.
    for (auto& box : boxes)
        delete box.getComponent();
}

void DesktopActions::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    if (showMessage)
        showMessage (juce::MessageBoxOptions()
                         .withIconType (icon)
                         .withTitle (title)
                         .withMessage (text)
                         .withButton ("OK")
                         .withAssociatedComponent (&owner));
}

void DesktopActions::showAlertWindow (const juce::MessageBoxOptions& options)
{
    // As the framework's asynchronous box, but kept track of: a box must not
    // outlive the window it belongs to.
    boxes.removeIf ([] (const auto& box) { return box == nullptr; });

    auto* component = options.getAssociatedComponent();
    // The look and feel comes from the associated component when there is one, otherwise from the
    // default.
    auto& look = component != nullptr ? component->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* box = look.createAlertWindow (options.getTitle(), options.getMessage(),
                                        options.getButtonText (0), options.getButtonText (1), options.getButtonText (2),
                                        options.getIconType(), options.getNumButtons(), component);
    if (box == nullptr)
        return;

    const auto* top = owner.getTopLevelComponent();
    box->setAlwaysOnTop (top != nullptr && top->isAlwaysOnTop());
    boxes.add (box);
    // The box becomes modal with no callback and deletes itself when dismissed, which is why
    // entries turn null.
    box->enterModalState (true, nullptr, true);
}

juce::Array<juce::AlertWindow*> DesktopActions::openBoxes() const
{
    juce::Array<juce::AlertWindow*> open;
    for (const auto& box : boxes)
        if (box != nullptr)
            open.add (box.getComponent());
    return open;
}
}
