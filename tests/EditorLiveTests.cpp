// Orvelle's live window: the developer window class, the meters window and its
// settings, and the refresh that turns the processor's published values into
// read-outs, lamps, meters and the Spectral curve. Opened headless with the
// real processor and driven tick by tick.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "editor/DevWindow.h"
#include "editor/OrvelleBeta3Editor.h"
#include "BareDisplay.h"
#include "TempHome.h"

namespace
{
    // The meters window and the developer windows live on the desktop.
    const bool displayPrepared = prepareBareDisplay();

    void pump (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

//==============================================================================
TEST (DevWindowTest, CloseButtonHidesAndKeepsContentPlaceAndSize)
{
    orvelle::ui::DevWindow window ("Tuner", juce::Colour (0x8014161c));
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.getBackgroundColour().isOpaque());
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    auto* content = new juce::Component();
    content->setSize (200, 120);
    window.setContentOwned (content, true);
    window.setTopLeftPosition (40, 50);
    window.setVisible (true);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isShowing());
    const auto placed = window.getBounds();

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), content);

    window.setVisible (true);
    EXPECT_EQ (window.getBounds(), placed);
    EXPECT_EQ (window.getContentComponent(), content);
}

TEST (DevWindowTest, DeletingTheOwnerWhileShownDeletesWindowAndContent)
{
    juce::Component::SafePointer<juce::Component> content;
    {
        auto window = std::make_unique<orvelle::ui::DevWindow> ("Tuner", juce::Colours::black);
        content = new juce::Component();
        window->setContentOwned (content.getComponent(), false);
        window->setVisible (true);
        pump (5);
    }
    EXPECT_EQ (content.getComponent(), nullptr);
}
