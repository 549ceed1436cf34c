/*
 * Builds the developer tuning panels: a list of sliders that write straight into float targets, an
 * auto glue panel with two laws, an eyes box editor with frame transport and an aspect lock, a
 * placement panel of sliders centred on built-in values, and a window that holds it. Each panel
 * reports edits through std::function members, and every call first checks the member so an empty
 * one does nothing. Values set from code use dontSendNotification so they do not echo back through
 * those callbacks. Each resized() cuts fixed-height bands from the top of an inset area with a
 * take helper.
 */
#include "Tuners.h"
#include "components/EditorLayout.h"

namespace orvelle::ui
{
namespace
{
    const juce::Colour panelBackground { 0xff14161c };
    const juce::Colour rowText { 0xffcfe6ff };
    const juce::Colour textBoxBackground { 0xff202028 };

    // Shared row slider style: horizontal, with an editable text box on the right of the given
    // width and 18 px high, white text on the dark box colour.
    void styleRowSlider (juce::Slider& s, int textBoxWidth)
    {
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 18);
        s.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        s.setColour (juce::Slider::textBoxBackgroundColourId, textBoxBackground);
    }
}

// Shows the outcome of a save on the button. On success the normal text comes back and the red
// colour and tooltip are cleared, so a save that works after a failed one restores the button. On
// failure the error message goes in the tooltip.
void showSaveResult (juce::TextButton& button, const juce::Result& result, const juce::String& normalText)
{
    if (result.wasOk())
    {
        button.setButtonText (normalText);
        button.removeColour (juce::TextButton::textColourOffId);
        button.setTooltip ({});
    }
    else
    {
        button.setButtonText ("Save failed");
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff6b6b));
        button.setTooltip ("Not saved: " + result.getErrorMessage());
    }
    button.repaint();
}

//==============================================================================
GazeTuner::GazeTuner()
{
    // Both buttons get the same colours and are added once here; resized() only places them.
    for (auto* b : { &testButton, &resetButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff263042));
        b->setColour (juce::TextButton::textColourOffId, rowText);
        addAndMakeVisible (b);
    }
    testButton.onClick = [this] { if (onTestGag) onTestGag(); };
    resetButton.onClick = [this] { if (onReset) onReset(); };
}

GazeTuner::~GazeTuner() = default;

// A null target is allowed: the slider then starts at the low end of its range, and moving it only
// reaches onParamChanged.
void GazeTuner::addParam (const juce::String& name, float* target, double minimum, double maximum, double step)
{
    auto* l = labels.add (new juce::Label ({}, name));
    l->setFont (juce::Font (11.0f, juce::Font::plain));
    l->setColour (juce::Label::textColourId, rowText);
    auto* s = sliders.add (new juce::Slider());
    styleRowSlider (*s, 64);
    s->setRange (minimum, maximum, step);
    if (target != nullptr)
        s->setValue (*target, juce::dontSendNotification);
    // The slot index is captured rather than a pointer into targets, because later push_backs can
    // reallocate the vector. The index equals the position the push_back below gives this target,
    // and sliders[i] stays paired with targets[i].
    const size_t index = targets.size();
    s->onValueChange = [this, s, index]
    {
        const float v = (float) s->getValue();
        if (index < targets.size() && targets[index] != nullptr)
            *targets[index] = v;
        if (onParamChanged)
            onParamChanged (v);
    };
    targets.push_back (target);
    addAndMakeVisible (l);
    addAndMakeVisible (s);
    // Lays the panel out again at once so the new row gets bounds without waiting for a resize.
    resized();
}

// Pulls the current target values back into the sliders without notification, so onValueChange
// neither writes them back nor calls onParamChanged. Rows with a null target keep their slider
// value.
void GazeTuner::refreshFromTargets()
{
    for (int i = 0; i < sliders.size() && i < (int) targets.size(); ++i)
        if (targets[(size_t) i] != nullptr)
            sliders[i]->setValue (*targets[(size_t) i], juce::dontSendNotification);
}

void GazeTuner::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

void GazeTuner::resized()
{
    auto area = getLocalBounds().reduced (10, 8);
    // Each band is at most the height left, so a panel too short for every row gives the last
    // controls empty bounds.
    auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    for (int i = 0; i < sliders.size(); ++i)
    {
        // One 22 px row: a label up to 150 px wide, the slider in the rest, then a 2 px gap.
        auto band = take (22);
        labels[i]->setBounds (band.removeFromLeft (juce::jmin (150, band.getWidth())));
        sliders[i]->setBounds (band);
        take (2);
    }
    take (6);
    testButton.setBounds (take (24).reduced (2, 0));
    take (4);
    resetButton.setBounds (take (24).reduced (2, 0));
}

//==============================================================================
GlueTuner::GlueTuner()
{
    // Item id 1 is law A and id 2 is law B. values() maps id 2 to mode 1 and any other id to 0,
    // and setValues() selects mode + 1.
    modeBox.addItem (juce::String::fromUTF8 ("A \xc2\xb7 Crest (open-loop)"), 1);
    modeBox.addItem (juce::String::fromUTF8 ("B \xc2\xb7 Target GR (loop)"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    // The enabled state and info text are updated before onChange, so a listener reading the panel
    // sees the new mode.
    modeBox.onChange = [this]
    {
        updateModeControls();
        if (onChange)
            onChange();
    };

    modeLabel.setText ("Glue mode", juce::dontSendNotification);
    modeLabel.setColour (juce::Label::textColourId, rowText);
    modeLabel.setFont (juce::Font (10.5f, juce::Font::plain));
    addAndMakeVisible (modeLabel);
    addAndMakeVisible (modeBox);

    // glueRows() gives the range, step and built-in value of each row. Its order has to match the
    // slider order used here, in rowSlider() and in values(): crest floor, A slope, A cap, B
    // target, B adapt, B cap.
    const auto& rows = glueRows();
    juce::Slider* s[6] { &crestFloorSlider, &slopeASlider, &capASlider, &targetGRSlider, &adaptBSlider, &capBSlider };
    juce::Label* l[6] { &crestFloorLabel, &slopeALabel, &capALabel, &targetGRLabel, &adaptBLabel, &capBLabel };
    const char* captions[6] { "Crest floor (dB)", "A \xc2\xb7 slope (%/dB)", "A \xc2\xb7 cap (%)", "B \xc2\xb7 target GR (dB)",
                              "B \xc2\xb7 adapt (dB/dB)", "B \xc2\xb7 cap (%)" };
    for (size_t i = 0; i < 6; ++i)
        addRow (*s[i], *l[i], juce::String::fromUTF8 (captions[i]), rows[i].minimum, rows[i].maximum, rows[i].builtIn, rows[i].step);

    infoLabel.setColour (juce::Label::textColourId, juce::Colour (0xff9fb6cc));
    infoLabel.setFont (juce::Font (10.0f, juce::Font::plain));
    infoLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (infoLabel);

    saveButton.onClick = [this] { if (onSave) onSave(); };
    resetButton.onClick = [this] { if (onReset) onReset(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (resetButton);
    // Matches the enabled controls and info text to the initial selection, law A.
    updateModeControls();
}

GlueTuner::~GlueTuner() = default;

void GlueTuner::addRow (juce::Slider& s, juce::Label& l, const juce::String& caption, double minimum, double maximum, double initial, double step)
{
    styleRowSlider (s, 54);
    s.setRange (minimum, maximum, step);
    s.setValue (initial, juce::dontSendNotification);
    s.onValueChange = [this] { if (onChange) onChange(); };
    l.setText (caption, juce::dontSendNotification);
    l.setColour (juce::Label::textColourId, rowText);
    l.setFont (juce::Font (10.5f, juce::Font::plain));
    addAndMakeVisible (l);
    addAndMakeVisible (s);
}

juce::Slider* GlueTuner::rowSlider (size_t i)
{
    // Same six sliders in the same order as the constructor; any index from 6 up gives nullptr.
    juce::Slider* s[6] { &crestFloorSlider, &slopeASlider, &capASlider, &targetGRSlider, &adaptBSlider, &capBSlider };
    return i < 6 ? s[i] : nullptr;
}

void GlueTuner::updateModeControls()
{
    // The crest floor row belongs to both laws, so only the law-specific rows are switched on and
    // off.
    const bool lawA = modeBox.getSelectedId() == 1;
    slopeASlider.setEnabled (lawA);
    capASlider.setEnabled (lawA);
    targetGRSlider.setEnabled (! lawA);
    adaptBSlider.setEnabled (! lawA);
    capBSlider.setEnabled (! lawA);
    crestFloorSlider.setEnabled (true);
    infoLabel.setText (lawA ? lawAText() : lawBText(), juce::dontSendNotification);
}

GlueValues GlueTuner::values() const
{
    GlueValues g;
    // A combo box with nothing selected also gives mode 0.
    g.mode = modeBox.getSelectedId() == 2 ? 1 : 0;
    const juce::Slider* s[6] { &crestFloorSlider, &slopeASlider, &capASlider, &targetGRSlider, &adaptBSlider, &capBSlider };
    for (size_t i = 0; i < 6; ++i)
        g.values[i] = (float) s[i]->getValue();
    return g;
}

void GlueTuner::setValues (const GlueValues& v)
{
    // Input is passed through limitGlue first. The mode and all six sliders are then set without
    // notification, so onChange is not called.
    const auto g = limitGlue (v);
    modeBox.setSelectedId (g.mode + 1, juce::dontSendNotification);
    for (size_t i = 0; i < 6; ++i)
        rowSlider (i)->setValue (g.values[i], juce::dontSendNotification);
}

void GlueTuner::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
    g.setColour (juce::Colour (0x18ffffff));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colour (0xffededed));
    g.setFont (juce::Font ("Myriad Pro", 13.0f, juce::Font::bold));
    // The title is drawn into the top 8 to 26 px; resized() leaves this band free by taking 22 px
    // after its 12 px inset.
    g.drawText ("Auto Glue", juce::Rectangle<int> (12, 8, getWidth() - 24, 18), juce::Justification::centredLeft, true);
}

void GlueTuner::resized()
{
    auto area = getLocalBounds().reduced (12);
    auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    auto row = [&] (juce::Component& caption, juce::Component& control)
    {
        auto band = take (23);
        caption.setBounds (band.removeFromLeft (juce::jmin (118, band.getWidth())));
        control.setBounds (band);
    };
    take (22);
    row (modeLabel, modeBox);
    take (8);
    row (crestFloorLabel, crestFloorSlider);
    take (6);
    row (slopeALabel, slopeASlider);
    take (4);
    row (capALabel, capASlider);
    take (6);
    row (targetGRLabel, targetGRSlider);
    take (4);
    row (adaptBLabel, adaptBSlider);
    take (4);
    row (capBLabel, capBSlider);
    take (8);
    infoLabel.setBounds (take (34));
    take (4);
    // Reset then Save, each 90 px wide with an 8 px gap, from the left.
    auto buttons = take (28);
    resetButton.setBounds (buttons.removeFromLeft (90));
    buttons.removeFromLeft (8);
    saveButton.setBounds (buttons.removeFromLeft (90));
}

//==============================================================================
EyesTuner::EyesTuner()
{
    title.setText ("EYES ANIMATION", juce::dontSendNotification);
    title.setFont (juce::Font (13.0f, juce::Font::bold));
    info.setFont (juce::Font (11.0f, juce::Font::plain));
    info.setColour (juce::Label::textColourId, juce::Colour (0xff8fb8d8));

    const auto& rows = eyesRows();
    // The frame slider covers frames 0 to 47 in whole steps. The box sliders take x, y, w and h
    // ranges and built-in values from eyesRows() rows 0 to 3, in 0.01 steps.
    struct { juce::Slider* s; double lo, hi, step, v; } sliders[5] {
        { &frameSlider, 0, 47, 1, 0 },
        { &xSlider, rows[0].minimum, rows[0].maximum, 0.01, rows[0].builtIn },
        { &ySlider, rows[1].minimum, rows[1].maximum, 0.01, rows[1].builtIn },
        { &wSlider, rows[2].minimum, rows[2].maximum, 0.01, rows[2].builtIn },
        { &hSlider, rows[3].minimum, rows[3].maximum, 0.01, rows[3].builtIn },
    };
    for (auto& d : sliders)
    {
        d.s->setSliderStyle (juce::Slider::LinearHorizontal);
        d.s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 18);
        d.s->setRange (d.lo, d.hi, d.step);
        d.s->setValue (d.v, juce::dontSendNotification);
    }

    playButton.onClick = [this] { if (onPlayLoop) onPlayLoop(); };
    // Pausing holds whatever frame the frame slider shows.
    pauseButton.onClick = [this] { if (onHoldFrame) onHoldFrame ((int) frameSlider.getValue()); };
    autoButton.onClick = [this] { if (onResumeAuto) onResumeAuto(); };
    frameZeroButton.onClick = [this]
    {
        // A synchronous notification runs frameSlider.onValueChange, which already sends frame 0
        // when the value changes. The explicit call below also covers a slider that was already at
        // 0, where no notification fires.
        frameSlider.setValue (0.0, juce::sendNotificationSync);
        if (onHoldFrame)
            onHoldFrame (0);
    };
    resetButton.onClick = [this]
    {
        // The four sliders are set silently and pushBox() runs once, so onMove gets the built-in
        // box in a single call instead of one call per slider.
        const auto b = builtInEyesBox();
        xSlider.setValue (b[0], juce::dontSendNotification);
        ySlider.setValue (b[1], juce::dontSendNotification);
        wSlider.setValue (b[2], juce::dontSendNotification);
        hSlider.setValue (b[3], juce::dontSendNotification);
        lockRatio = (double) b[2] / (double) b[3];
        pushBox();
        frameSlider.setValue (0.0, juce::dontSendNotification);
        if (onResumeAuto)
            onResumeAuto();
    };
    saveButton.onClick = [this] { if (onSave) onSave(); };
    // The ratio is taken from the current width and height when the lock is turned on, and only if
    // the height is positive. Example: w 0.40 and h 0.20 give a ratio of 2.
    lockToggle.onClick = [this]
    {
        if (lockToggle.getToggleState() && hSlider.getValue() > 0.0)
            lockRatio = wSlider.getValue() / hSlider.getValue();
    };
    frameSlider.onValueChange = [this] { if (onHoldFrame) onHoldFrame ((int) frameSlider.getValue()); };
    xSlider.onValueChange = [this] { pushBox(); };
    ySlider.onValueChange = [this] { pushBox(); };
    wSlider.onValueChange = [this]
    {
        // The syncing flag stops the two lock handlers from driving each other. Example: with
        // ratio 2, a width of 0.60 sets the height to 0.30. The height slider clamps to its range,
        // so the ratio can drift at the range ends.
        if (lockToggle.getToggleState() && ! syncing && lockRatio > 0.0)
        {
            syncing = true;
            hSlider.setValue (wSlider.getValue() / lockRatio, juce::dontSendNotification);
            syncing = false;
        }
        pushBox();
    };
    hSlider.onValueChange = [this]
    {
        if (lockToggle.getToggleState() && ! syncing)
        {
            syncing = true;
            // Example: with ratio 2, a height of 0.25 sets the width to 0.50.
            wSlider.setValue (hSlider.getValue() * lockRatio, juce::dontSendNotification);
            syncing = false;
        }
        pushBox();
    };

    for (juce::Component* c : { (juce::Component*) &title, (juce::Component*) &frameSlider, (juce::Component*) &xSlider, (juce::Component*) &ySlider,
                                (juce::Component*) &wSlider, (juce::Component*) &hSlider, (juce::Component*) &playButton, (juce::Component*) &pauseButton,
                                (juce::Component*) &autoButton, (juce::Component*) &frameZeroButton, (juce::Component*) &resetButton,
                                (juce::Component*) &saveButton, (juce::Component*) &lockToggle, (juce::Component*) &info })
        addAndMakeVisible (c);
}

EyesTuner::~EyesTuner() = default;

// Sets the box without calling onMove. The lock ratio follows the new box only when its height is
// positive, otherwise the old ratio stays.
void EyesTuner::setBox (const EyesBox& b)
{
    xSlider.setValue (b[0], juce::dontSendNotification);
    ySlider.setValue (b[1], juce::dontSendNotification);
    wSlider.setValue (b[2], juce::dontSendNotification);
    hSlider.setValue (b[3], juce::dontSendNotification);
    if (b[3] > 0.0f)
        lockRatio = (double) b[2] / (double) b[3];
}

// Sends the four current slider values to onMove and shows them in the info line to two decimals.
void EyesTuner::pushBox()
{
    const float x = (float) xSlider.getValue(), y = (float) ySlider.getValue(), w = (float) wSlider.getValue(), h = (float) hSlider.getValue();
    if (onMove)
        onMove (x, y, w, h);
    info.setText (juce::String (x, 2) + "  " + juce::String (y, 2) + "  " + juce::String (w, 2) + "  " + juce::String (h, 2),
                  juce::dontSendNotification);
}

void EyesTuner::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

void EyesTuner::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    title.setBounds (take (20));
    take (6);
    auto transport = take (26);
    // The four transport buttons sit side by side in 64 px cells with a 2 px inset.
    for (auto* b : { &playButton, &pauseButton, &autoButton, &frameZeroButton })
        b->setBounds (transport.removeFromLeft (64).reduced (2));
    take (6);
    frameSlider.setBounds (take (24));
    take (6);
    for (auto* s : { &xSlider, &ySlider, &wSlider, &hSlider })
        s->setBounds (take (24));
    lockToggle.setBounds (take (22));
    take (6);
    auto buttons = take (26);
    resetButton.setBounds (buttons.removeFromLeft (90).reduced (2));
    saveButton.setBounds (buttons.removeFromLeft (90).reduced (2));
    take (6);
    info.setBounds (take (18));
}

//==============================================================================
PlacementTuner::PlacementTuner()
{
    const auto& builtIn = builtInPlacement();
    for (const auto& row : placementRows())
    {
        auto* l = labels.add (new juce::Label ({}, row.label));
        l->setFont (juce::Font (11.0f, juce::Font::bold));
        l->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
        addAndMakeVisible (l);

        auto* s = sliders.add (new juce::Slider());
        styleRowSlider (*s, 72);
        // Each slider is centred on the built-in value at the row's index and spans plus or minus
        // halfRange in 0.01 steps. Example: centre 0.50 and half range 0.20 give 0.30 to 0.70.
        const float centre = builtIn[(size_t) row.index];
        s->setRange (centre - row.halfRange, centre + row.halfRange, 0.01);
        s->setNumDecimalPlacesToDisplay (2);
        s->setValue (centre, juce::dontSendNotification);
        addAndMakeVisible (s);
    }
    addAndMakeVisible (resetButton);
    addAndMakeVisible (saveButton);
    // 50 px covers the 8 px insets top and bottom, the 6 px gap and the 28 px button band. Each
    // row adds 24 px.
    setSize (340, 24 * sliders.size() + 50);
}

PlacementTuner::~PlacementTuner() = default;

void PlacementTuner::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16161e));
}

void PlacementTuner::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    for (int i = 0; i < sliders.size(); ++i)
    {
        auto band = take (24);
        // The label takes up to 110 px. The slider fills the rest with a 2 px margin, and its
        // sizes are held at 0 or more for narrow bands.
        const int labelWidth = juce::jmin (110, band.getWidth());
        labels[i]->setBounds (band.withWidth (labelWidth));
        sliders[i]->setBounds (band.getX() + labelWidth + 2, band.getY() + 2,
                               juce::jmax (0, band.getWidth() - labelWidth - 4), juce::jmax (0, band.getHeight() - 4));
    }
    take (6);
    auto buttons = take (28);
    auto left = buttons.removeFromLeft (buttons.getWidth() / 2);
    resetButton.setBounds (left.reduced (3, 0));
    saveButton.setBounds (buttons.reduced (3, 0));
}

// The final false keeps the window off the desktop when it is built; it has only minimise and
// close buttons.
PlacementTunerWindow::PlacementTunerWindow()
    : juce::DocumentWindow (juce::String::fromUTF8 ("Orvelle \xe2\x80\x94 Placement Tuner"), juce::Colour (0xff16161e),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
{
    juce::DocumentWindow::setVisible (false);
}

void PlacementTunerWindow::setVisible (bool shouldBeVisible)
{
    // The window is added to the desktop only the first time it is shown. Hiding it leaves it on
    // the desktop, so later shows skip this step.
    if (shouldBeVisible && ! isOnDesktop())
        addToDesktop();
    juce::DocumentWindow::setVisible (shouldBeVisible);
}
} // namespace orvelle::ui
