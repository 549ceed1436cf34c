/*
 * Drives the AutoMaster card from its driver. refresh reads the driver's uiState on each call and,
 * while the card is shown, updates the target button's text, shows APPLY only for a ready result
 * and CANCEL during a run or with a result, and hides the card once the driver is idle. paint and
 * resized both work from the same centred cardArea, so the drawing and the button layout stay
 * aligned. Buttons are looked up by child index, so children must be added in the order of Button.
 */
#include "AutoMasterOverlay.h"
#include "components/EditorPalette.h"

namespace orvelle::ui
{
void AutoMasterOverlay::hideButtons()
{
    // This hides every child component, not only the ones named in Button.
    for (auto* child : getChildren())
        child->setVisible (false);
}

juce::String AutoMasterOverlay::targetText (const juce::String& userTargetName)
{
    // For example, "Warm" gives "TARGET:  Warm" and an empty name gives "TARGET:  AUTO".
    return "TARGET:  " + (userTargetName.isNotEmpty() ? userTargetName : juce::String ("AUTO"));
}

void AutoMasterOverlay::showTargetMenu()
{
    // Without a driver nothing opens. The target button is passed as the menu's anchor and is null
    // if fewer children exist.
    if (driver != nullptr)
        driver->showTargetMenu (button (target));
}

juce::String AutoMasterOverlay::statusText() const
{
    if (driver == nullptr)
        return {};
    // eyesState is an integer code separate from uiState. Codes 1 to 4 map to labels, and any
    // other code gives an empty string, which makes paint stop after the title.
    switch (driver->eyesState())
    {
        case 1:  return "LISTENING ...";
        case 2:  return "ANALYSING ...";
        case 3:  return "RESULT READY";
        case 4:  return "APPLYING ...";
        default: return {};
    }
}

void AutoMasterOverlay::refresh()
{
    // refresh never shows the card, so a hidden card stays hidden until something else makes it
    // visible.
    if (! isVisible() || driver == nullptr)
        return;
    const int state = driver->uiState;
    if (state == AutoMasterDriver::idle)
    {
        // The run ended (applied, stopped, or without signal): nothing left to show.
        hideButtons();
        setVisible (false);
        return;
    }
    auto show = [this] (Button b, bool on)
    {
        // setVisible is called only when the wanted state differs from the current one.
        if (auto* c = button (b); c != nullptr && c->isVisible() != on)
            c->setVisible (on);
    };
    // button() returns a plain Component, so the cast skips the text update if the target child is
    // not a Button.
    if (auto* t = dynamic_cast<juce::Button*> (button (target)))
    {
        const auto text = targetText (driver->userTargetName());
        if (t->getButtonText() != text)
            t->setButtonText (text);
    }
    // In any non-idle state other than resultReady and running, both APPLY and CANCEL end up
    // hidden.
    show (apply, state == AutoMasterDriver::resultReady);
    show (cancel, state == AutoMasterDriver::running || state == AutoMasterDriver::resultReady);
    repaint();
}

juce::Rectangle<float> AutoMasterOverlay::cardArea() const
{
    // The card has a fixed size whatever the component's size, and only its position follows the
    // centre.
    return juce::Rectangle<float> (400.0f, 190.0f).withCentre (getLocalBounds().toFloat().getCentre());
}

void AutoMasterOverlay::resized()
{
    const auto card = cardArea().toNearestInt();
    const int x = card.getX() + 20, bottom = card.getBottom() - 20;
    auto place = [this] (Button b, juce::Rectangle<int> r)
    {
        if (auto* c = button (b))
            c->setBounds (r);
    };
    // The target and back buttons sit on a row 64 px below the card's top, and the three style
    // buttons on a row at 100 px, inset 20 px from the left.
    place (target, { x, card.getY() + 64, 240, 26 });
    place (back, { x + 250, card.getY() + 64, 110, 26 });
    place (styleClean, { x, card.getY() + 100, 116, 26 });
    place (stylePunchy, { x + 122, card.getY() + 100, 116, 26 });
    place (styleClipped, { x + 244, card.getY() + 100, 116, 26 });
    // go and apply share the same bottom-right rectangle, so which of them appears is decided only
    // by their visibility.
    place (go, { card.getRight() - 20 - 110, bottom - 30, 110, 30 });
    place (apply, { card.getRight() - 20 - 110, bottom - 30, 110, 30 });
    place (cancel, { x, bottom - 30, 110, 30 });
}

void AutoMasterOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    const auto card = cardArea();
    g.setColour (paletteDeep);
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (paletteText.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);

    g.setColour (paletteText);
    g.setFont (juce::Font ("Myriad Pro", 16.0f, juce::Font::bold));
    g.drawText ("AUTO MASTER", card.reduced (20.0f, 0.0f).withHeight (48.0f), juce::Justification::centredLeft, false);

    const auto status = statusText();
    // With no driver or an unknown eyesState, only the backdrop, the card and the title are drawn.
    if (status.isEmpty())
        return;
    const bool ready = driver != nullptr && driver->uiState == AutoMasterDriver::resultReady;
    g.setColour (ready ? paletteGreen : paletteText.withAlpha ((juce::uint8) 0xc2));
    g.setFont (juce::Font ("Myriad Pro", 13.0f, juce::Font::plain));
    g.drawText (status, card.reduced (20.0f, 0.0f).withY (card.getY() + 56.0f).withHeight (24.0f), juce::Justification::centredLeft, false);

    const auto bar = card.reduced (20.0f, 0.0f).withY (card.getY() + 92.0f).withHeight (6.0f);
    g.setColour (paletteText.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (paletteGreen);
    // driver is non-null here because a non-empty status needs a driver. A ready result forces a
    // full bar, and otherwise progress is clamped to 0 to 1.
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * juce::jlimit (0.0f, 1.0f, ready ? 1.0f : driver->progress())), 3.0f);
}
} // namespace orvelle::ui
