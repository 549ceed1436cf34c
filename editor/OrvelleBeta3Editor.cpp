/*
 * Builds and runs the plugin's editor window: it decodes the artwork, makes the typefaces, styles
 * the controls and binds them to the processor's parameters, then drives the whole face from one
 * 16 ms timer. Controls are first created as direct children, then some are shown again over the
 * artwork and all are moved into two layers. contentView holds the fixed head and screen, and
 * controlsView is the moving panel that slides over the AutoMaster screen. Each tick reads the
 * parameters and the processor link to update rings, veils, pills and meters, repainting only what
 * changed. A process-wide stack of default looks lets several open editors share one default look
 * and hand it back in order.
 */
#include "OrvelleBeta3Editor.h"
#include "components/EditorPalette.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "plugin/SettingsFiles.h"
#include "meters/SuiteLanguage.h"

#include <GuiAssets.h>

#include <algorithm>

using namespace orvelle::ui;

namespace
{
    // The font looks of the live editors, oldest first; the newest is the
    // process's default look. The look that was the default before the first
    // editor opened comes back when the last one closes.
    juce::Array<juce::LookAndFeel*>& lookStack()
    {
        // Editors push their font look here as they open and remove it as they close. The last
        // entry is the one set as the process default, so the newest open editor's fonts win.
        static juce::Array<juce::LookAndFeel*> stack;
        return stack;
    }

    // A weak reference, so a look deleted while editors are open reads back as null instead of
    // dangling; restoring null makes JUCE fall back to its built-in default look.
    juce::WeakReference<juce::LookAndFeel>& lookBeforeEditors()
    {
        static juce::WeakReference<juce::LookAndFeel> previous;
        return previous;
    }

    // Goes through JUCE's image cache, so a second editor, or a second call with the same data,
    // can reuse the decoded image instead of decoding again.
    juce::Image loadImage (const void* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // Angles in JUCE's rotary convention, clockwise from twelve o'clock: 1.25π is 225 degrees,
    // lower left, and 2.75π is 495 degrees, lower right, so every rotary control sweeps 270
    // degrees with the gap at the bottom.
    constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
    constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;
}

// Gives read access to the look stack, oldest first; the last entry is the current default while
// any editor is open.
const juce::Array<juce::LookAndFeel*>& OrvelleBeta3Editor::defaultLooks() { return lookStack(); }

//==============================================================================
OrvelleBeta3Editor::OrvelleBeta3Editor (OrvelleBeta3Processor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // The two large backgrounds decode on worker threads while the constructor carries on;
    // buildFaces joins both futures with get(), so it must run before anything paints those
    // images.
    fixedBackgroundDecode = std::async (std::launch::async, []
        { return juce::ImageFileFormat::loadFrom (GuiAssets::background_fixe_png, (size_t) GuiAssets::background_fixe_pngSize); });
    controlsBackgroundDecode = std::async (std::launch::async, []
        { return juce::ImageFileFormat::loadFrom (GuiAssets::background_mobile_png, (size_t) GuiAssets::background_mobile_pngSize); });

    // Values and defaults start from the same built-in table; readPlacementFile later overwrites
    // only the values, so the defaults stay available to the developer windows.
    placementValues = builtInPlacement();
    placementDefaults = builtInPlacement();

    // Must run before any control is styled, since it pushes this editor's look as the process
    // default and fills the typefaces the other looks draw with.
    buildTypefaces();

    // A window that opens shows what plays from now on: the peaks the chain
    // kept while none was open are let go, and its true peak counts afresh.
    link::setEditorOpen (processor, true);
    link::dropPeakMaxima (processor);
    link::restartTruePeak (processor);
    // The stored scale is clamped to 0.5..2.0 before sizing; lastSavedScale records it so
    // saveScaleIfMoved writes only when this window's own scale later changes.
    const float s = juce::jlimit (0.5f, 2.0f, link::uiScale (processor));
    lastSavedScale = s;
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));

    // The order matters: controls are created and bound first, buildFaces hides and re-shows them
    // over the artwork, and only then does moveControlsIntoLayers reparent whatever the editor
    // holds directly.
    styleAndAttachControls();
    buildFaces();
    installSectionCallbacks();
    installMenuCallbacks();
    refreshPresetList();
    buildMetersWindow();
    // Gives the two layer views their background, overlay and art images; it must follow
    // buildFaces, whose joined futures fill the two backgrounds.
    configureLayers();

    // The fixed layer, from the back: the AutoMaster screen, the moving panel,
    // the head's read-outs, then the fixed controls, so that the opened input
    // filters cover the version caption.
    addAndMakeVisible (contentView);
    // The screen goes into contentView before controlsView, so the panel added next is painted
    // over it.
    buildAutoMasterScreen();
    contentView.addAndMakeVisible (controlsView);
    latencyScreen.setInterceptsMouseClicks (false, false);
    contentView.addAndMakeVisible (latencyScreen);
    buildVersionBadges();
    // Runs after every control has been added directly to the editor, and before the logo tap and
    // version badge, which go straight into contentView and so are not moved.
    moveControlsIntoLayers();
    contentView.addAndMakeVisible (logoTap);
    logoTap.onTripleTap = [] {};
    contentView.addChildComponent (versionBadge);

    // Later openings lift from black; the intro of the first opening comes with the greeting.
    fadeStartMs = juce::Time::getMillisecondCounterHiRes();

    // Each maximum is about four times its minimum, the same span as the 0.5 to 2.0 clamp on the
    // scale; the fixed aspect ratio below keeps width and height in step with the design size.
    setResizeLimits (368, 449, 1472, 1798);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizable (true, true);

    // Overwrites placementValues from the saved file when one can be read, leaving
    // placementDefaults as built.
    readPlacementFile (placementFile(), placementValues);

    orvelle::ui::DeveloperWindows::Hooks devHooks;
    devHooks.relayout = [this] { layoutChildren(); };
    devHooks.openMeters = [this] { showMetersAndSettings(); };
    // The hooks capture this editor; the destructor removes the key listener and destroys the
    // developer windows first, so no hook can run on a half-destroyed editor.
    developerWindows = std::make_unique<orvelle::ui::DeveloperWindows> (processor, placementValues, placementDefaults, std::move (devHooks));
    addKeyListener (developerWindows.get());
    connectDeveloperWindows();
    buildIntroAndEyes();
    startIntroOrFade();

    // Called once by hand so the transform, the layer offsets and every child's bounds are set
    // before the first paint, whatever setSize did earlier.
    resized();
    link::clearReductionHolds (processor);
    tooltipWindow.setLookAndFeel (&tooltipLnF);
    tooltipWindow.setOpaque (false);
    applyTooltips();

    // The SafePointer turns the callback into a no-op if it fires once the editor is gone; the
    // destructor also removes the listener by its id.
    listenerId = addSuiteLanguageListener ([safe = juce::Component::SafePointer<OrvelleBeta3Editor> (this)]
    {
        if (safe != nullptr)
        {
            safe->applyTooltips();
            safe->repaint();
        }
    });

    // One tick runs at once, so the first frame already shows current parameter state, then the
    // timer repeats it about every 16 ms, roughly 62 per second.
    refreshTick();
    startTimer (16);
}

OrvelleBeta3Editor::~OrvelleBeta3Editor()
{
    // The key listener is removed before the developer windows are destroyed, so the editor never
    // keeps a pointer to a deleted listener.
    removeKeyListener (developerWindows.get());
    developerWindows.reset();

    // An open read-out editor closes without applying; its posted deletion owns it.
    for (auto* t : valueTexts)
        t->applyEditor (false);

    // Everything tied to the processor is released while this editor's members still exist, and
    // the processor is told no editor is open before the scale is saved.
    releaseIntroAndEyes();
    removeSuiteLanguageListener (listenerId);
    link::setEditorOpen (processor, false);
    // Writes the scale only if it moved since this editor last wrote it.
    saveScaleIfMoved();

    // Hand the default look back.
    auto& stack = lookStack();
    // Worked case: editors A then B open, so the stack is [A, B] and B's look is the default. If A
    // closes, B stays the default and nothing is reset. If B closes first, the default falls back
    // to A's look, the new last entry. When the last editor closes the stack is empty and the look
    // saved before the first editor comes back.
    stack.removeFirstMatchingValue (&fontLnF);
    // The default is replaced only when it is this editor's own look; the typeface cache is
    // cleared so fonts made with this editor's typefaces are not reused.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &fontLnF)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (stack.isEmpty() ? lookBeforeEditors().get() : stack.getLast());
        juce::Typeface::clearTypefaceCache();
    }
    // Once no editor is open the saved look is dropped; the next first editor records the
    // then-current default afresh.
    if (stack.isEmpty())
        lookBeforeEditors() = nullptr;

    // The timer stops before the AutoMaster driver and the meter windows are destroyed, so no tick
    // can reach them afterwards.
    stopTimer();
    // Open popup menus may draw with this editor's looks, so they are closed before those looks
    // go.
    juce::PopupMenu::dismissAllActiveMenus();
    autoMaster.reset();   // stops a run, finishes a glide

    // The meter engine, pan bands and meters panel flags are switched off in the processor first,
    // then the panel pointers are cleared and their windows destroyed.
    link::setMeterEngineEnabled (processor, false);
    link::setPanBandsEnabled (processor, false);
    link::setMetersPanelVisible (processor, false);
    metersPanel = nullptr;
    analyzerSettings = nullptr;
    metersWindow.reset();
    analyzerSettingsWindow.reset();
    link::setAudition (processor, false, 0.0f);

    // No control may outlive its look.
    for (auto& r : knobRecords)
        r.knob->setLookAndFeel (nullptr);
    // These buttons had member looks set in buildFaces; each is reset to the default before the
    // look members are destroyed.
    for (auto* b : { &spectralOnButton, &compOnButton, &analogOnButton, &stereoOnButton, &eqOnButton, &clipOnButton, &limOnButton,
                     &bypassButton, &matchGainButton, &limTruePeakButton, &bassMonoButton, &limCleanButton })
        b->setLookAndFeel (nullptr);
    trimKnob.setLookAndFeel (nullptr);
    listenModeBox.setLookAndFeel (nullptr);
    inputGainKnob.setLookAndFeel (nullptr);
    lowCutKnob.setLookAndFeel (nullptr);
    highCutKnob.setLookAndFeel (nullptr);

    // Bindings first, while their controls still exist.
    listenModeAttachment.reset();
    // Slider and button attachments are cleared after the combo attachment, all while the bound
    // controls are still alive.
    sliderAttachments.clear();
    buttonAttachments.clear();
}

//==============================================================================
void OrvelleBeta3Editor::buildTypefaces()
{
    // Each typeface is built from font data held in memory, so the fonts need no installation on
    // the system.
    regularTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::myriadpro_regular_ttf, (size_t) GuiAssets::myriadpro_regular_ttfSize);
    semiboldTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::myriadpro_semibold_ttf, (size_t) GuiAssets::myriadpro_semibold_ttfSize);
    boldTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::myriadpro_bold_ttf, (size_t) GuiAssets::myriadpro_bold_ttfSize);
    crtTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::crt_mono_ttf, (size_t) GuiAssets::crt_mono_ttfSize);

    // The font look keeps all four faces; the regular face also becomes its default sans-serif
    // face, so any control that asks for a plain font gets it.
    fontLnF.regularTypeface = regularTypeface;
    fontLnF.semiboldTypeface = semiboldTypeface;
    fontLnF.boldTypeface = boldTypeface;
    fontLnF.crtTypeface = crtTypeface;
    fontLnF.setDefaultSansSerifTypeface (regularTypeface);

    // The first editor to open records the default look in place before it, so that look can be
    // put back when the last editor closes.
    auto& stack = lookStack();
    if (stack.isEmpty())
        lookBeforeEditors() = &juce::LookAndFeel::getDefaultLookAndFeel();
    stack.add (&fontLnF);
    juce::LookAndFeel::setDefaultLookAndFeel (&fontLnF);
    // Fonts already made under the previous default would otherwise stay cached and keep the old
    // face.
    juce::Typeface::clearTypefaceCache();

    // The bypass and match looks, the combo look, the pills and the CRT menu look only receive
    // typeface handles here; they draw with them later.
    for (auto* l : { &bypassLnF, &matchLnF })
    {
        l->smallTypeface = regularTypeface;
        l->labelTypeface = semiboldTypeface;
    }
    comboLnF.comboTypeface = regularTypeface;
    comboLnF.semiboldTypeface = semiboldTypeface;
    for (auto* pill : { &undoButton, &redoButton, &slotAButton, &slotBButton, &copySlotButton })
        pill->typeface = semiboldTypeface;
    crtMenuLnF.crtTypeface = crtTypeface;
}

void OrvelleBeta3Editor::styleMainKnob (juce::Slider& s)
{
    // Text box 80 by 16 below the knob, editable; small knobs override it.
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 16);
    s.setColour (juce::Slider::rotarySliderFillColourId, paletteAccent);
    s.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff35353f));
    s.setColour (juce::Slider::thumbColourId, paletteText);
    s.setColour (juce::Slider::textBoxTextColourId, paletteText);
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void OrvelleBeta3Editor::styleSmallKnob (juce::Slider& s)
{
    styleMainKnob (s);
    // Same colours as the main knob, but a smaller text box, 60 by 14, made read-only by the true
    // argument.
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 60, 14);
}

void OrvelleBeta3Editor::styleCaptionLabel (juce::Label& l, const juce::String& text, float height)
{
    l.setText (text, juce::dontSendNotification);
    l.setJustificationType (juce::Justification::centred);
    l.setFont (juce::Font (height, juce::Font::bold));
    // Alpha 0xe6 is 230 of 255, about 90 percent opacity.
    l.setColour (juce::Label::textColourId, paletteText.withAlpha ((juce::uint8) 0xe6));
    addAndMakeVisible (l);
}

void OrvelleBeta3Editor::styleToggle (juce::ToggleButton& b, juce::Colour textColour)
{
    b.setColour (juce::ToggleButton::textColourId, textColour);
    b.setColour (juce::ToggleButton::tickColourId, paletteAccent);
    b.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff35353f));
    b.setClickingTogglesState (true);
}

void OrvelleBeta3Editor::styleImageButton (ImageHoverButton& b, const juce::Image* image)
{
    // Only a pointer to the image is stored, so the image member it points at must live as long as
    // the button.
    b.image = image;
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    b.setClickingTogglesState (false);
    b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The button takes no keyboard focus, so clicking it leaves focus where it was.
    b.setWantsKeyboardFocus (false);
    addAndMakeVisible (b);
}

void OrvelleBeta3Editor::applyRotarySettings (juce::Slider& s)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The true argument stops the value at either end instead of letting a drag wrap from the end
    // of the sweep back to the start.
    s.setRotaryParameters (rotaryStart, rotaryEnd, true);
}

void OrvelleBeta3Editor::attach (juce::Slider& s, const char* id)
{
    // A parameter id the processor lacks leaves the control unbound and unrecorded in
    // attachedControls, so the editor still builds; the same check is made in each of the three
    // overloads.
    if (processor.parameters.getParameter (id) == nullptr)
        return;
    // Attachments are owned in vectors; attachedControls keeps the id, kind and control so other
    // code can find the binding for a control.
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, id, s));
    attachedControls.push_back ({ id, AttachmentKind::slider, &s });
}

void OrvelleBeta3Editor::attach (juce::Button& b, const char* id)
{
    if (processor.parameters.getParameter (id) == nullptr)
        return;
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, id, b));
    attachedControls.push_back ({ id, AttachmentKind::button, &b });
}

void OrvelleBeta3Editor::attach (juce::ComboBox& c, const char* id)
{
    if (processor.parameters.getParameter (id) == nullptr)
        return;
    // There is a single combo attachment slot, so binding a second combo box would replace the
    // first binding.
    listenModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.parameters, id, c);
    attachedControls.push_back ({ id, AttachmentKind::comboBox, &c });
}

//==============================================================================
void OrvelleBeta3Editor::styleAndAttachControls()
{
    // Same 90 percent alpha text as the caption labels, used for the bypass and match toggles.
    const auto captionText = paletteText.withAlpha ((juce::uint8) 0xe6);

    // Input strip.
    addAndMakeVisible (vuMeter);
    addAndMakeVisible (inputGainKnob);
    // The linear vertical style set here is replaced in buildFaces, which gives this knob an image
    // look and rotary settings.
    inputGainKnob.setSliderStyle (juce::Slider::LinearVertical);
    inputGainKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    inputGainKnob.setColour (juce::Slider::trackColourId, paletteAccent);
    inputGainKnob.setColour (juce::Slider::backgroundColourId, paletteDeep);
    attach (inputGainKnob, "inputGain");
    styleCaptionLabel (inputLabel, "IN", 10.0f);
    for (auto* b : { &bypassButton, &matchGainButton })
    {
        styleToggle (*b, captionText);
        addAndMakeVisible (*b);
    }
    attach (bypassButton, "bypass");
    attach (matchGainButton, "matchGainOn");

    // Item ids start at 1, and the second list starts at 8, right after the seven ids of the
    // first; the twelve entries therefore number 1..12 with no gap, and the separator is not an
    // item.
    listenModeBox.addItemList ({ "None", "Mono", "Sides", "Laptop", "Smartphone", "Car", "Home Cinema" }, 1);
    listenModeBox.addSeparator();
    listenModeBox.addItemList ({ "Sub", "Bass", "Medium", "Highs", "Air" }, 8);
    attach (listenModeBox, "listenMode");
    addAndMakeVisible (listenModeBox);

    styleCaptionLabel (filterLabel, "Filter", 11.0f);
    for (auto* k : { &lowCutKnob, &highCutKnob })
    {
        styleSmallKnob (*k);
        addAndMakeVisible (*k);
    }
    attach (lowCutKnob, "filterLowCut");
    attach (highCutKnob, "filterHighCut");

    // Head buttons. Their actions (AutoMaster screen, auto input, presets, main
    // menu) arrive with those features; until then a click does nothing.
    addAndMakeVisible (autoMasterButton);
    // Every fill, text and outline colour is transparent, so only what the artwork draws behind
    // the button is seen.
    for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId, (int) juce::TextButton::textColourOffId,
                    (int) juce::TextButton::textColourOnId, (int) juce::ComboBox::outlineColourId })
        autoMasterButton.setColour (id, juce::Colours::transparentBlack);
    autoMasterButton.setClickingTogglesState (false);
    autoMasterButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    autoMasterButton.setWantsKeyboardFocus (false);

    // The image members are filled before styleImageButton stores pointers to them.
    autoInputImage = loadImage (GuiAssets::auto_input_png, GuiAssets::auto_input_pngSize);
    savePresetImage = loadImage (GuiAssets::save_png, GuiAssets::save_pngSize);
    menuImage = loadImage (GuiAssets::menu_png, GuiAssets::menu_pngSize);
    styleImageButton (autoInputButton, &autoInputImage);
    styleImageButton (savePresetButton, &savePresetImage);
    styleImageButton (menuButton, &menuImage);

    // Pills.
    undoButton.glyph = 1;
    redoButton.glyph = 2;
    slotAButton.label = "A";
    slotBButton.label = "B";
    copySlotButton.glyph = 3;
    copySlotButton.label = "AB";
    for (auto* pill : { &undoButton, &redoButton, &slotAButton, &slotBButton, &copySlotButton })
        addAndMakeVisible (*pill);

    // The overlay's buttons are styled and wired here; the AutoMaster driver they call is created
    // later, in buildAutoMasterScreen, before any click can arrive.
    buildAutoMasterOverlay();

    // Sections, in the order of their parameters.
    auto toggle = [&] (juce::ToggleButton& b, const char* id)
    {
        // Section toggles use the full text colour, unlike the 90 percent used for the head
        // toggles.
        styleToggle (b, paletteText);
        addAndMakeVisible (b);
        attach (b, id);
    };
    // Main and small knobs differ only in text box size and editability; each knob is shown,
    // bound, then given its caption at the given font height.
    auto knob = [&] (juce::Slider& s, const char* id, bool main, juce::Label& caption, const char* text, float height)
    {
        if (main)
            styleMainKnob (s);
        else
            styleSmallKnob (s);
        addAndMakeVisible (s);
        attach (s, id);
        styleCaptionLabel (caption, text, height);
    };
    // The switch keeps both texts and flips its toggle state on click; its attachment writes that
    // state to the parameter.
    auto labeledSwitch = [&] (LabeledSwitch& sw, const char* id, const char* left, const char* right)
    {
        sw.leftText = left;
        sw.rightText = right;
        sw.setClickingTogglesState (true);
        addAndMakeVisible (sw);
        attach (sw, id);
    };

    // Every call here binds to its parameter id; an id the processor lacks leaves that control
    // unbound.
    toggle (spectralOnButton, "spectralOn");
    labeledSwitch (spectralQualitySwitch, "spectralHQ", "Low Latency", "High Quality");
    toggle (spectralCutOnlyButton, "spectralCutOnly");
    knob (spectralAmountKnob, "spectralAmount", true, spectralAmountLabel, "Amount", 12.0f);
    knob (spectralSmoothKnob, "spectralSmoothMs", false, spectralSmoothLabel, "Smooth", 10.0f);
    knob (spectralReturnKnob, "spectralReturnMs", false, spectralReturnLabel, "Return", 10.0f);
    knob (spectralProtectKnob, "spectralTransientProtect", false, spectralProtectLabel, "Protect", 10.0f);
    // The suffix is set before the knob is styled and bound, so the text box shows it from the
    // first value.
    spectralMaxFreqKnob.setTextValueSuffix (" Hz");
    knob (spectralMaxFreqKnob, "spectralMaxFreq", false, spectralMaxFreqLabel, "Max", 10.0f);
    knob (spectralTameKnob, "spectralResonanceTame", false, spectralTameLabel, "Tame", 10.0f);
    spectralVis.processor = &processor;
    addAndMakeVisible (spectralVis);

    toggle (compOnButton, "compOn");
    knob (glueKnob, "compGlue", true, glueLabel, "Glue", 12.0f);
    knob (detailKnob, "compDetail", true, detailLabel, "Detail", 12.0f);
    knob (trimKnob, "compTrim", false, trimLabel, "Trim", 11.0f);
    // Glue and detail bars use a range of 6, the clip and limiter bars further down use 10;
    // isReduction is false only for the detail bar.
    glueGrBar.isReduction = true;  glueGrBar.range = 6.0f;
    detailBar.isReduction = false; detailBar.range = 6.0f;
    addAndMakeVisible (glueGrBar);
    addAndMakeVisible (detailBar);

    toggle (analogOnButton, "analogOn");
    toggle (driveOversampleButton, "driveOversample");
    toggle (stereoOnButton, "stereoOn");
    knob (driveKnob, "drive", true, driveLabel, "Drive", 12.0f);
    knob (widthKnob, "stereoWidth", true, widthLabel, "Width", 12.0f);
    addAndMakeVisible (correlationBar);

    toggle (eqOnButton, "eqOn");
    knob (bassKnob, "eqBass", true, bassLabel, "Bass", 12.0f);
    knob (airKnob, "eqAir", true, airLabel, "SHINE", 12.0f);

    toggle (clipOnButton, "clipOn");
    toggle (limOnButton, "limOn");
    toggle (clipOversampleButton, "clipOversample");
    toggle (limTruePeakButton, "limTruePeak");
    toggle (limCleanButton, "limClean");
    toggle (bassMonoButton, "stereoBassMono");
    toggle (limLinkButton, "limLink");
    toggle (limVintageButton, "limVintage");
    toggle (limOversampleButton, "limOversample");
    toggle (limDualReleaseButton, "limDualRelease");
    toggle (limLfDecoupleButton, "limLfDecouple");
    knob (limLfCrossSlider, "limLfCrossHz", false, limLfCrossLabel, "LF Cross", 11.0f);
    knob (limLfLowRelSlider, "limLfLowRelMs", false, limLfLowRelLabel, "LF Low Rel", 11.0f);
    knob (limLfHighRelSlider, "limLfHighRelMs", false, limLfHighRelLabel, "LF High Rel", 11.0f);
    knob (limLfLowAtkSlider, "limLfLowAtkMs", false, limLfLowAtkLabel, "LF Low Atk", 11.0f);
    knob (limLfLinkSlider, "limLfLink", false, limLfLinkLabel, "LF Link", 11.0f);
    knob (limReleaseSlider, "limRelMs", false, limReleaseLabel, "Lim Rel", 11.0f);
    toggle (limLfSoloLowButton, "limLfSoloLow");
    toggle (limLfSoloHighButton, "limLfSoloHigh");
    toggle (limSoloLimitedButton, "limSoloLimited");
    styleCaptionLabel (limGrMainLabel, "MAIN:0  LF:0", 11.0f);
    labeledSwitch (limMbModeSwitch, "limMbMode", "Vintage", "Moderne");
    knob (limBrickRelSlider, "limBrickRelMs", false, limBrickRelLabel, "Brick Rel", 11.0f);
    knob (limMbCrossSlider, "limMbCrossHz", false, limMbCrossLabel, "MB Cross", 11.0f);
    knob (limMbLowRelSlider, "limMbLowRelMs", false, limMbLowRelLabel, "MB Low Rel", 11.0f);
    knob (limMbHighRelSlider, "limMbHighRelMs", false, limMbHighRelLabel, "MB High Rel", 11.0f);
    knob (limMbLowAtkSlider, "limMbLowAtkMs", false, limMbLowAtkLabel, "MB Low Atk", 11.0f);
    knob (limMbHighAtkSlider, "limMbHighAtkMs", false, limMbHighAtkLabel, "MB High Atk", 11.0f);
    styleCaptionLabel (limGrBandsLabel, "GR  LO:0  HI:0  BW:0", 11.0f);

    // The advanced limiter controls stay attached but are never shown.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &limLinkButton, &limVintageButton, &limOversampleButton, &limDualReleaseButton, &limLfDecoupleButton,
             &limLfSoloLowButton, &limLfSoloHighButton, &limSoloLimitedButton,
             &limLfCrossSlider, &limLfLowRelSlider, &limLfHighRelSlider, &limLfLowAtkSlider, &limLfLinkSlider, &limReleaseSlider,
             &limBrickRelSlider, &limMbCrossSlider, &limMbLowRelSlider, &limMbHighRelSlider, &limMbLowAtkSlider, &limMbHighAtkSlider,
             &limLfCrossLabel, &limLfLowRelLabel, &limLfHighRelLabel, &limLfLowAtkLabel, &limLfLinkLabel, &limReleaseLabel,
             &limBrickRelLabel, &limMbCrossLabel, &limMbLowRelLabel, &limMbHighRelLabel, &limMbLowAtkLabel, &limMbHighAtkLabel,
             &limGrMainLabel, &limGrBandsLabel })
        c->setVisible (false);

    // Clip and limit knobs are shown and bound like the other main knobs; the advanced controls
    // above are only hidden, so their values still follow their parameters.
    knob (clipGainKnob, "clipGain", true, clipGainLabel, "Clip", 12.0f);
    knob (limGainKnob, "limGain", true, limGainLabel, "Limit", 12.0f);
    clipGrBar.isReduction = true; clipGrBar.range = 10.0f;
    limGrBar.isReduction = true;  limGrBar.range = 10.0f;
    addAndMakeVisible (clipGrBar);
    addAndMakeVisible (limGrBar);
    addAndMakeVisible (lufsDisplay);
}

//==============================================================================
void OrvelleBeta3Editor::addValueText (juce::Slider& slider, const juce::String& suffix, float x, float y, float scale, bool showPlus, int decimals)
{
    // valueTexts owns the read-out; it keeps a pointer to the slider, which must outlive it.
    auto* t = valueTexts.add (new ValueText());
    t->slider = &slider;
    t->suffix = suffix;
    t->scale = scale;
    t->showPlus = showPlus;
    t->decimals = decimals;
    // Clicks land on the read-out itself but not on any children it might have.
    t->setInterceptsMouseClicks (true, false);
    // Each read-out is a fixed 26 by 16 box at the rounded design position.
    t->setBounds (juce::roundToInt (x), juce::roundToInt (y), 26, 16);
    addAndMakeVisible (t);
}

void OrvelleBeta3Editor::buildFaces()
{
    using namespace GuiAssets;
    // Blocks until the background decodes started in the constructor finish; on a second call
    // get() on an emptied future is not valid, so this must run once.
    fixedBackgroundImage = fixedBackgroundDecode.get();
    controlsBackgroundImage = controlsBackgroundDecode.get();
    minusTenImage = loadImage (minus_10_png, minus_10_pngSize);
    autoButtonImage = loadImage (auto_button_png, auto_button_pngSize);
    handsImage = loadImage (hands_png, hands_pngSize);
    knobFaceImage = loadImage (knob_up_png, knob_up_pngSize);
    lampSoftImage = loadImage (lampe_on_soft_png, lampe_on_soft_pngSize);
    lampHardImage = loadImage (lampe_on_hard_png, lampe_on_hard_pngSize);
    ledOnImage = loadImage (led_on_png, led_on_pngSize);
    stereoDotImage = loadImage (rond_stereo_png, rond_stereo_pngSize);

    // The artwork draws the captions and frames: hide everything built so far
    // and show again what the face needs.
    for (auto* c : getChildren())
        c->setVisible (false);

    // stereoDots is created here, after the hiding pass above, so it starts visible.
    stereoDots.image = &stereoDotImage;
    addAndMakeVisible (stereoDots);
    // The head buttons and pills are shown again because the hiding pass above covered them too.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &autoMasterButton, &autoInputButton, &savePresetButton, &menuButton,
                                                                       &undoButton, &redoButton, &slotAButton, &slotBButton, &copySlotButton })
        c->setVisible (true);

    monitorTile.fillColour = juce::Colour (0xff14161e);
    monitorTile.borderColour = juce::Colour (0x224f8cff);
    addAndMakeVisible (monitorTile);
    monitorLabel.setText ("Monitor", juce::dontSendNotification);
    monitorLabel.setFont (juce::Font ("Myriad Pro", 10.0f, juce::Font::bold));
    monitorLabel.setColour (juce::Label::textColourId, juce::Colour (0xff80858f));
    monitorLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (monitorLabel);

    // The combo look draws both the box and its popup; the popup colours are set on the look, so
    // they apply to every popup that look draws.
    listenModeBox.setLookAndFeel (&comboLnF);
    listenModeBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    listenModeBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    listenModeBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    comboLnF.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff16191f));
    comboLnF.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    comboLnF.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff2b6df0));
    comboLnF.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    listenModeBox.setVisible (true);
    // Brought to the front so the label and box sit above the monitor tile added before them.
    monitorLabel.toFront (false);
    listenModeBox.toFront (false);

    trimFaceImage = loadImage (output_vis_png, output_vis_pngSize);
    trimKnobLnF.knobImage = &trimFaceImage;
    // The trim knob draws its own image, takes the shared rotary settings, and shows its value in
    // a popup for 2000 ms while dragged; the popup is parented to this editor.
    trimKnob.setLookAndFeel (&trimKnobLnF);
    applyRotarySettings (trimKnob);
    trimKnob.setTextValueSuffix (" dB");
    trimKnob.setNumDecimalPlacesToDisplay (1);
    // The popup is parented to this editor so it draws inside the window rather than on the
    // desktop.
    trimKnob.setPopupDisplayEnabled (true, false, this, 2000);
    trimKnob.setVisible (true);

    bigKnobLnF.knobImage = &knobFaceImage;
    // Each record holds the knob, its top-left in design units, a name, the two ring colours and
    // the section switch that decides whether the ring is lit.
    knobRecords = {
        { &driveKnob, 167.935f, 514.19f, "Color", juce::Colour (0xffad5100), juce::Colour (0xffe1d418), &analogOnButton },
        { &glueKnob, 167.97f, 398.0f, "Glue", juce::Colour (0xff1f3f9c), juce::Colour (0xff4ec3ff), &compOnButton },
        { &detailKnob, 517.64f, 398.0f, "Detail", juce::Colour (0xff1f3f9c), juce::Colour (0xff4ec3ff), &compOnButton },
        { &spectralAmountKnob, 167.8f, 286.9f, "Amount", juce::Colour (0xff975197), juce::Colour (0xffffbac2), &spectralOnButton },
        { &widthKnob, 516.81f, 513.01f, "Width", juce::Colour (0xff2b9897), juce::Colour (0xffbcffc2), &stereoOnButton },
        { &airKnob, 516.81f, 628.73f, "Air", juce::Colour (0xff4aa657), juce::Colour (0xffd4ff1a), &eqOnButton },
        { &limGainKnob, 516.82f, 746.0f, "LimGain", juce::Colour (0xff6f0418), juce::Colour (0xffff7900), &limOnButton },
        { &clipGainKnob, 167.8f, 746.67f, "ClipGain", juce::Colour (0xffffdc57), juce::Colour (0xffd4ff1a), &clipOnButton },
        { &bassKnob, 167.8f, 627.8f, "Bass", juce::Colour (0xff4aa657), juce::Colour (0xffd4ff1a), &eqOnButton },
    };
    // Centres are matched by index to knobRecords, so both lists must keep the same nine entries
    // in the same order.
    static const float centres[9][2] { { 193.14f, 537.12f }, { 193.18f, 421.29f }, { 542.23f, 422.12f }, { 193.01f, 311.12f },
                                       { 542.02f, 536.60f }, { 542.02f, 652.78f }, { 542.03f, 769.17f }, { 193.01f, 769.58f },
                                       { 193.03f, 651.83f } };
    // Every big knob gets the shared knob-face look and rotary settings and is shown; a ring is
    // made for it and its centre is stored at the same index.
    for (size_t i = 0; i < knobRecords.size(); ++i)
    {
        auto& r = knobRecords[i];
        r.knob->setLookAndFeel (&bigKnobLnF);
        applyRotarySettings (*r.knob);
        r.knob->setVisible (true);
        auto* ring = valueRings.add (new ValueRing());
        ring->litStart = r.ringColourA;
        ring->litEnd = r.ringColourB;
        // Only the bass and air rings are marked bipolar; all other rings are not.
        ring->bipolar = r.knob == &bassKnob || r.knob == &airKnob;
        addAndMakeVisible (ring);
        // ringCentres grows in step with valueRings, which layoutChildren relies on when it pairs
        // them by index.
        ringCentres.push_back ({ centres[i][0], centres[i][1] });
    }

    // 100 / 9 is about 11.11; bass and air read-outs receive this scale and a forced plus sign,
    // and width receives 2.0.
    const float eqScale = 100.0f / 9.0f;
    addValueText (spectralAmountKnob, "%", 237.12f, 276.92f, 1.0f, false, 0);
    addValueText (glueKnob, "%", 237.12f, 396.41f, 1.0f, false, 0);
    addValueText (detailKnob, "%", 586.67f, 396.31f, 1.0f, false, 0);
    addValueText (driveKnob, "%", 237.12f, 512.30f, 1.0f, false, 0);
    addValueText (widthKnob, "%", 586.67f, 513.30f, 2.0f, false, 0);
    addValueText (bassKnob, "%", 237.12f, 627.04f, eqScale, true, 0);
    addValueText (airKnob, "%", 586.67f, 627.75f, eqScale, true, 0);
    // Clip and limit read-outs have no suffix and show one decimal with a plus sign.
    addValueText (clipGainKnob, {}, 237.12f, 745.69f, 1.0f, true, 1);
    addValueText (limGainKnob, {}, 586.61f, 745.43f, 1.0f, true, 1);

    // Five of the six meters fill from the top in red shades; only the detail meter fills the
    // other way, in blue.
    for (auto* m : { &glueLowMeter, &detailMeter, &clipMeter, &limiterMeter, &glueMidMeter, &glueHighMeter })
    {
        m->fromTop = m != &detailMeter;
        m->styled = true;
        m->colourA = juce::Colour (m == &detailMeter ? 0xff5fb0ff : 0xffff3a2a);
        m->colourB = juce::Colour (m == &detailMeter ? 0xff1d5bed : 0xffb81616);
        m->background = juce::Colour (0xff060608);
    }
    for (auto* m : { &glueLowMeter, &glueMidMeter, &glueHighMeter, &detailMeter, &clipMeter, &limiterMeter })
        addAndMakeVisible (m);
    // The bubble is added hidden, to be shown later when needed.
    addChildComponent (grBubble);

    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &glueLowLabel, "L" }, { &glueMidLabel, "M" }, { &glueHighLabel, "H" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (juce::Font ("Myriad Pro", 9.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setBorderSize ({});
        addAndMakeVisible (label);
    }

    addAndMakeVisible (inputMeter);
    {
        juce::Font f ("Myriad Pro", 9.5f, juce::Font::plain);
        // The font is built plain and then given the Semibold style name.
        f.setTypefaceStyle ("Semibold");
        inputMeter.font = f;
    }

    ledLnF.ledImage = &ledOnImage;
    // The seven section switches draw with the LED image and no text; refreshTick darkens them
    // through ledLnF.hidden while bypassed.
    for (auto* b : { &spectralOnButton, &compOnButton, &analogOnButton, &stereoOnButton, &eqOnButton, &clipOnButton, &limOnButton })
    {
        b->setLookAndFeel (&ledLnF);
        b->setButtonText ({});
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setVisible (true);
    }

    // Fourteen invisible hot spots; installSectionCallbacks maps each pair to one section switch.
    for (int i = 0; i < 14; ++i)
    {
        auto* hit = sectionHitButtons.add (new InvisibleButton());
        hit->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (hit);
    }

    spectralVis.setVisible (true);

    // The match look reads matchPulse through a pointer, so refreshTick only needs to change the
    // value and repaint.
    matchLnF.brightness = &matchPulse;
    bypassButton.setLookAndFeel (&bypassLnF);
    matchGainButton.setLookAndFeel (&matchLnF);
    bypassButton.setVisible (true);
    matchGainButton.setVisible (true);

    truePeakOnImage = loadImage (tp_on_png, tp_on_pngSize);
    truePeakOffImage = loadImage (tp_off_png, tp_off_pngSize);
    truePeakPressedImage = loadImage (tp_pressed_png, tp_pressed_pngSize);
    bassMonoOnImage = loadImage (lm_on_png, lm_on_pngSize);
    bassMonoOffImage = loadImage (lm_off_png, lm_off_pngSize);
    bassMonoPressedImage = loadImage (lm_pressed_png, lm_pressed_pngSize);
    limCleanOnImage = loadImage (cl_on_png, cl_on_pngSize);
    limCleanOffImage = loadImage (cl_off_png, cl_off_pngSize);
    limCleanPressedImage = loadImage (cl_pressed_png, cl_pressed_pngSize);
    // Each of the three image toggles gets its own look holding off, on and pressed images.
    struct Tri { TriImageLnF* lnf; juce::ToggleButton* b; juce::Image *off, *on, *pressed; };
    for (const auto& t : { Tri { &truePeakLnF, &limTruePeakButton, &truePeakOffImage, &truePeakOnImage, &truePeakPressedImage },
                           Tri { &bassMonoLnF, &bassMonoButton, &bassMonoOffImage, &bassMonoOnImage, &bassMonoPressedImage },
                           Tri { &limCleanLnF, &limCleanButton, &limCleanOffImage, &limCleanOnImage, &limCleanPressedImage } })
    {
        t.lnf->offImage = t.off;
        t.lnf->onImage = t.on;
        t.lnf->pressedImage = t.pressed;
        t.b->setLookAndFeel (t.lnf);
        t.b->setVisible (true);
    }

    // The veil images are decoded into the labels; refreshTick fades each veil while its section
    // is off or the plugin is bypassed.
    spectralOffLabel.image = loadImage (spectral_off_png, spectral_off_pngSize);
    compOffLabel.image = loadImage (comp_off_png, comp_off_pngSize);
    analogOffLabel.image = loadImage (analog_off_png, analog_off_pngSize);
    eqOffLabel.image = loadImage (eq_off_png, eq_off_pngSize);
    clipOffLabel.image = loadImage (clip_off_png, clip_off_pngSize);
    limiterOffLabel.image = loadImage (limiter_off_png, limiter_off_pngSize);
    stereoOffLabel.image = loadImage (stereo_off_png, stereo_off_pngSize);
    for (auto* o : { &spectralOffLabel, &compOffLabel, &analogOffLabel, &eqOffLabel, &clipOffLabel, &limiterOffLabel, &stereoOffLabel })
        addAndMakeVisible (o);

    qualityOnImage = loadImage (spectral_seg_on_png, spectral_seg_on_pngSize);
    qualityOffImage = loadImage (spectral_seg_off_png, spectral_seg_off_pngSize);
    // Both radios share the same selected and unselected images and font; only the label differs.
    for (auto [radio, text] : { std::pair<ImgRadio*, const char*> { &lowLatencyRadio, "Low Latency" }, { &highQualityRadio, "High Quality" } })
    {
        radio->selectedImage = &qualityOnImage;
        radio->unselectedImage = &qualityOffImage;
        radio->label = text;
        radio->font = juce::Font ("Myriad Pro", 8.6f, juce::Font::bold);
        radio->selectedTextColour = juce::Colours::white;
        radio->unselectedTextColour = juce::Colours::white;
    }
    // The radios never change their own state; a click writes spectralHQ, and refreshTick sets the
    // selected flags from that parameter.
    lowLatencyRadio.onClick = [this] { setSpectralQuality (false); };
    highQualityRadio.onClick = [this] { setSpectralQuality (true); };
    addAndMakeVisible (lowLatencyRadio);
    addAndMakeVisible (highQualityRadio);

    inputKnobImage = loadImage (petit_knob_png, petit_knob_pngSize);
    inputKnobLnF.knobImage = &inputKnobImage;
    inputGainKnob.setLookAndFeel (&inputKnobLnF);
    applyRotarySettings (inputGainKnob);
    inputGainKnob.setTextValueSuffix (" dB");
    inputGainKnob.setNumDecimalPlacesToDisplay (1);
    // The popup has no parent component, so it shows as its own window on the desktop for 2000 ms.
    inputGainKnob.setPopupDisplayEnabled (true, false, nullptr, 2000);
    inputGainKnob.setVisible (true);

    filterKnobImage = loadImage (filter_knob_png, filter_knob_pngSize);
    filterKnobLnF.knobImage = &filterKnobImage;
    // Low and high cut knobs share one filter-knob look and show a popup value.
    for (auto* k : { &lowCutKnob, &highCutKnob })
    {
        k->setLookAndFeel (&filterKnobLnF);
        applyRotarySettings (*k);
        k->setPopupDisplayEnabled (true, false, nullptr, 2000);
    }
    // The value is rounded to the nearest whole number, for example 2.6 becomes 3, before
    // FilterPanel turns it into the label text.
    lowCutKnob.textFromValueFunction = [] (double v) { return "Low Cut : " + FilterPanel::lowCutLabel ((int) std::lround (v)); };
    highCutKnob.textFromValueFunction = [] (double v) { return "High Cut : " + FilterPanel::highCutLabel ((int) std::lround (v)); };
    filterPanel.lowCutSlider = &lowCutKnob;
    filterPanel.highCutSlider = &highCutKnob;
    // The panel draws from both knobs' values, so it repaints whenever either moves.
    lowCutKnob.onValueChange = [this] { filterPanel.repaint(); };
    highCutKnob.onValueChange = [this] { filterPanel.repaint(); };
    // Reparenting the knobs into the panel makes their bounds relative to it, and the panel clips
    // them while its height is 0.
    filterPanel.addAndMakeVisible (lowCutKnob);
    filterPanel.addAndMakeVisible (highCutKnob);
    addAndMakeVisible (filterPanel);
    filterPanelButton.onClick = [this] { toggleFilterPanel(); };
    addAndMakeVisible (filterPanelButton);

    // Five items, filled in elsewhere.
    digitalScreen.items.resize (5);
    addAndMakeVisible (digitalScreen);
    screenResetButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    screenResetButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    screenResetButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (screenResetButton);

    metersTile.text = "Kestrum";
    addAndMakeVisible (metersTile);

    // Both lamps get the same bounds in resized; one carries the soft image, the other the hard
    // one.
    analogGlowLamp.image = &lampSoftImage;
    analogPulseLamp.image = &lampHardImage;
    addAndMakeVisible (analogGlowLamp);
    addAndMakeVisible (analogPulseLamp);
}

void OrvelleBeta3Editor::configureLayers()
{
    // Only pointers to the images and drawables are stored, so those members must live as long as
    // the views.
    contentView.backgroundImage = &fixedBackgroundImage;
    contentView.overlayImage = &autoButtonImage;
    contentView.overlayBounds = { 643.82f, 62.36f, 65.02f, 65.01f };
    logoDrawable = juce::Drawable::createFromImageData (GuiAssets::logo_orvelle_svg, (size_t) GuiAssets::logo_orvelle_svgSize);
    eyesDrawable = juce::Drawable::createFromImageData (GuiAssets::eyes_svg, (size_t) GuiAssets::eyes_svgSize);
    contentView.eyesArt = eyesDrawable.get();
    contentView.eyesArtBounds = { 140.46f, 78.16f, 455.07f, 115.24f };
    contentView.logoArt = logoDrawable.get();
    contentView.logoArtBounds = { 223.97f, 229.40f, 297.95f, 23.95f };
    // The view reads these flags through pointers each time it paints, so the bools must outlive
    // it.
    contentView.eyesArtHideFlags[0] = &eyesAnimPlaying;
    contentView.eyesArtHideFlags[1] = &alwaysTrue;

    controlsView.backgroundImage = &controlsBackgroundImage;
    controlsView.overlayImage = &handsImage;
    controlsView.overlayBounds = { 67.25f, 167.17f, 601.49f, 179.67f };
    // The same image is drawn twice at two places.
    controlsView.items.add ({ &minusTenImage, { 318.85f, 800.68f, 15.21f, 8.06f } });
    controlsView.items.add ({ &minusTenImage, { 679.18f, 800.55f, 15.21f, 8.06f } });
}

void OrvelleBeta3Editor::moveControlsIntoLayers()
{
    // Members of this list go into contentView and stay put; every other direct child goes into
    // controlsView and moves with the panel.
    const std::initializer_list<juce::Component*> fixed { &autoMasterButton, &autoInputButton, &inputGainKnob, &inputMeter, &bypassButton,
                                                          &matchGainButton, &filterPanelButton, &filterPanel, &savePresetButton, &menuButton,
                                                          &undoButton, &redoButton, &slotAButton, &slotBButton, &copySlotButton };
    // The children are copied first, because adding a child to another view removes it from this
    // editor's list during the loop.
    const auto children = getChildren();
    for (auto* c : children)
    {
        // contentView must not be added into itself, and the tooltip window stays a direct child
        // of the editor.
        if (c == &contentView || c == &tooltipWindow)
            continue;
        // addChildComponent keeps each component's own visibility, so what buildFaces hid stays
        // hidden after the move.
        const bool isFixed = std::find (fixed.begin(), fixed.end(), c) != fixed.end();
        (isFixed ? contentView : controlsView).addChildComponent (c);
    }
}

//==============================================================================
void OrvelleBeta3Editor::installSectionCallbacks()
{
    // This order sets which hot spots drive which section; layoutChildren places the switches with
    // the same order.
    juce::ToggleButton* switches[7] { &spectralOnButton, &compOnButton, &analogOnButton, &stereoOnButton, &eqOnButton, &clipOnButton, &limOnButton };
    for (int i = 0; i < sectionHitButtons.size(); ++i)
    {
        // Two hot spots per switch: i / 2 maps spots 0 and 1 to spectral, 4 and 5 to analog, 12
        // and 13 to the limiter.
        auto* target = switches[i / 2];
        // sendNotification lets the button attachment pass the new state on to the parameter.
        sectionHitButtons[i]->onClick = [target] { target->setToggleState (! target->getToggleState(), juce::sendNotification); };
    }
    // The screen's reset ignores which item asked; both routes clear the meter history.
    digitalScreen.onReset = [this] (int) { resetMeterHistory(); };
    screenResetButton.onClick = [this] { resetMeterHistory(); };
}

void OrvelleBeta3Editor::buildAutoMasterScreen()
{
    // The screen's background comes from the image cache and sits 104, 291 in design units, 528 by
    // 331.
    rackImage = loadImage (GuiAssets::rack_automaster_png, GuiAssets::rack_automaster_pngSize);
    autoMasterScreen.backgroundImage = &rackImage;
    autoMasterScreen.crtTypeface = crtTypeface;
    autoMasterScreen.glassArea = { 32.66f, 61.14f, 462.96f, 242.53f };
    autoMasterScreen.setBounds (104, 291, 528, 331);
    contentView.addAndMakeVisible (autoMasterScreen);   // before the panel, which lies over it
    // The driver gets references to the screen, the moving panel, the shown flag, the menu look
    // and the knob sweep, so it can run the screen and slide the panel without owning them.
    autoMaster = std::make_unique<AutoMasterDriver> (processor, autoMasterScreen, controlsView, autoMasterScreenShown, crtMenuLnF, knobSweep);
    // The eyes listen while a run or Auto Input captures and think while a run analyses.
    autoMaster->onEyesStateChanged = [this] (int state)
    {
        // States 1 and 5 map to listening, state 2 to analysing, and any other to idle.
        setEyesAutoMasterState (state == 1 || state == 5 ? EyesAutoMaster::listening
                                : state == 2             ? EyesAutoMaster::analysing
                                                         : EyesAutoMaster::idle);
    };
    // Under the intro, the strip left uncovered follows the greeting card's edge.
    autoMaster->uncoveredHeight = [this] { return screenUncoveredHeight(); };
    // A run started from the screen takes its style from the mode (Clipped or
    // Punchy); the card then offers the same style.
    autoMaster->onRunStyle = [this] (int style) { setAutoMasterStyleChoice (style); };
    // The overlay and the two head buttons call the driver, which now exists.
    autoMasterOverlay.driver = autoMaster.get();
    autoMasterButton.onClick = [this] { autoMaster->autoMasterClicked(); };
    autoInputButton.onClick = [this] { autoMaster->autoInputClicked(); };
}

void OrvelleBeta3Editor::buildAutoMasterOverlay()
{
    // The card's action buttons: accent (brightened when down) for the two
    // that act, greys for the others.
    const auto brightAccent = paletteAccent.brighter (0.2f);
    // Each card button gets its normal and pressed fill; all use the same text colour.
    struct ActionColours { juce::TextButton* button; juce::Colour off, on; };
    for (const auto& a : { ActionColours { &overlayApplyButton, paletteAccent, brightAccent },
                           ActionColours { &overlayCancelButton, juce::Colour (0xff333344), juce::Colour (0xff555563) },
                           ActionColours { &overlayGoButton, paletteAccent, brightAccent },
                           ActionColours { &overlayTargetButton, juce::Colour (0xff1c1c28), juce::Colour (0xff41414b) },
                           ActionColours { &overlayBackButton, juce::Colour (0xff333344), juce::Colour (0xff555563) } })
    {
        a.button->setColour (juce::TextButton::buttonColourId, a.off);
        a.button->setColour (juce::TextButton::buttonOnColourId, a.on);
        a.button->setColour (juce::TextButton::textColourOffId, paletteText);
        a.button->setColour (juce::TextButton::textColourOnId, paletteText);
    }
    // Starts with the text the overlay gives for an empty target.
    overlayTargetButton.setButtonText (AutoMasterOverlay::targetText ({}));
    for (auto* b : { &overlayApplyButton, &overlayCancelButton, &overlayGoButton, &overlayTargetButton, &overlayBackButton,
                     &styleCleanButton, &stylePunchyButton, &styleClippedButton })
        autoMasterOverlay.addChildComponent (b, -1);

    // Added as a plain child, so it starts hidden; the Go button shows it.
    addChildComponent (autoMasterOverlay);
    // Apply hides the card's buttons before the driver applies the result.
    overlayApplyButton.onClick = [this]
    {
        autoMasterOverlay.hideButtons();
        autoMaster->applyReadyResult();
    };
    // Cancel stops the run, hides the card and puts the button texts back.
    overlayCancelButton.onClick = [this]
    {
        autoMaster->cancelRun();
        autoMasterOverlay.setVisible (false);
        overlayCancelButton.setButtonText ("CANCEL");
        autoMasterButton.setButtonText ("Auto Master");
    };
    // When the driver refuses to start a run, the card stays as it was.
    overlayGoButton.onClick = [this]
    {
        if (! autoMaster->startRun (autoMasterStyleChoice))
            return;
        autoMasterOverlay.hideButtons();
        autoMasterOverlay.setVisible (true);
        autoMasterOverlay.toFront (false);
        autoMasterOverlay.repaint();
    };
    overlayTargetButton.onClick = [this] { autoMasterOverlay.showTargetMenu(); };
    overlayBackButton.onClick = [this]
    {
        autoMaster->useBuiltInTarget();
        overlayTargetButton.setButtonText (AutoMasterOverlay::targetText ({}));
        autoMasterOverlay.repaint();
    };
    styleCleanButton.onClick = [this] { setAutoMasterStyleChoice (0); };
    stylePunchyButton.onClick = [this] { setAutoMasterStyleChoice (1); };
    styleClippedButton.onClick = [this] { setAutoMasterStyleChoice (2); };

    // Punchy, index 1, is the starting choice; only its button stays visible, clean and clipped
    // are hidden.
    autoMasterStyleChoice = 1;
    styleCleanButton.setVisible (false);
    styleClippedButton.setVisible (false);
    setAutoMasterStyleChoice (1);
}

void OrvelleBeta3Editor::setAutoMasterStyleChoice (int choice)
{
    // The choice is clamped to 0..2, so 5 becomes 2 and -1 becomes 0.
    autoMasterStyleChoice = juce::jlimit (0, 2, choice);
    int index = 0;
    for (auto* b : { &styleCleanButton, &stylePunchyButton, &styleClippedButton })
    {
        // Buttons are matched to the choice by position: clean is 0, punchy 1, clipped 2; the
        // chosen one gets the accent fill, the rest a grey fill and fainter text.
        const bool chosen = index++ == autoMasterStyleChoice;
        const auto fill = chosen ? paletteAccent : juce::Colour (0xff2a2a38);
        b->setColour (juce::TextButton::buttonColourId, fill);
        b->setColour (juce::TextButton::buttonOnColourId, fill);
        b->setColour (juce::TextButton::textColourOffId, chosen ? paletteText : paletteText.withAlpha ((juce::uint8) 0xc2));
        b->setColour (juce::TextButton::textColourOnId, paletteText);
    }
    autoMasterOverlay.repaint();
}

void OrvelleBeta3Editor::setSpectralQuality (bool highQuality)
{
    // A missing spectralHQ parameter leaves the click with no effect.
    auto* param = processor.parameters.getParameter ("spectralHQ");
    if (param == nullptr)
        return;
    // Begin and end gesture wrap the single change, so the host records it as one edit.
    param->beginChangeGesture();
    param->setValueNotifyingHost (highQuality ? 1.0f : 0.0f);
    param->endChangeGesture();
}

void OrvelleBeta3Editor::toggleFilterPanel()
{
    // The button's arrow follows the open state.
    filterPanelOpen = ! filterPanelOpen;
    filterPanelButton.pointsUp = filterPanelOpen;
    filterPanelButton.repaint();
    // The panel's height animates to 60 or to 0 over 180 ms at full opacity; layoutChildren sets
    // the same end bounds, so a relayout mid-animation jumps to the end.
    juce::Desktop::getInstance().getAnimator().animateComponent (&filterPanel, { 0, 39, 130, filterPanelOpen ? 60 : 0 }, 1.0f, 180, false, 1.0, 1.0);
}

//==============================================================================
void OrvelleBeta3Editor::paint (juce::Graphics& g)
{
    // Black under the scaled content, seen through any transparent parts and under the fade.
    g.fillAll (juce::Colours::black);
}

void OrvelleBeta3Editor::paintOverChildren (juce::Graphics& g)
{
    // A zero start time means no fade is running.
    if (fadeStartMs <= 0.0)
        return;
    // The overlay fades linearly over 700 ms: at 350 ms alpha is 0.5, and from 700 ms on nothing
    // is drawn; a start time in the future keeps the overlay fully black.
    const float t = (float) ((juce::Time::getMillisecondCounterHiRes() - fadeStartMs) / 700.0);
    const float alpha = t < 0.0f ? 1.0f : 1.0f - juce::jmin (1.0f, t);
    if (alpha > 0.0f)
        g.fillAll (juce::Colours::black.withAlpha (alpha));
}

void OrvelleBeta3Editor::resized()
{
    // The scale comes from width alone; the fixed aspect ratio keeps the height in step.
    const float scale = (float) getWidth() / (float) designWidth;
    // The scale is clamped to 0.5..2.0 before it is stored in the processor, from which
    // saveScaleIfMoved later reads it.
    link::setUiScale (processor, juce::jlimit (0.5f, 2.0f, scale));
    // contentView stays at design size and is scaled by a transform, so every child bound below is
    // in design units.
    contentView.setBounds (0, 0, designWidth, designHeight);
    contentView.setTransform (juce::AffineTransform::scale (scale));
    // While the intro layout is active, the panel sits a full design height down, out of view;
    // with the AutoMaster screen shown it sits at the dock offset; otherwise at 0.
    const int y = introLayoutActive ? designHeight : (autoMasterScreenShown ? juce::roundToInt (controlsDockY) : 0);
    controlsView.setBounds (0, y, designWidth, designHeight);
    // The screen's visible height is refreshed whenever the panel moves.
    autoMasterScreen.visibleHeight = screenUncoveredHeight();
    autoMasterOverlay.setBounds (0, 0, designWidth, designHeight);
    layoutChildren();
    analogGlowLamp.setBounds (283, 509, 63, 71);
    analogPulseLamp.setBounds (283, 509, 63, 71);
    placeIntroOverlay();
}

void OrvelleBeta3Editor::layoutChildren()
{
    const auto& v = placementValues;
    // All three lists are bounded together, so a short list limits the loop rather than causing an
    // out-of-range read.
    for (size_t i = 0; i < knobRecords.size() && (int) i < valueRings.size() && i < ringCentres.size(); ++i)
    {
        const auto& r = knobRecords[i];
        r.knob->setBounds (juce::roundToInt (r.x), juce::roundToInt (r.y), 50, 50);
        auto* ring = valueRings[(int) i];
        ring->diameter = 67.2f;
        ring->thickness = 2.3f;
        const auto c = ringCentres[i];
        // Each 76 by 76 ring box is offset 37.75 from its centre, which puts the ring roughly
        // centred over its 50 by 50 knob.
        ring->setBounds (juce::roundToInt (c.x - 37.75f), juce::roundToInt (c.y - 37.75f), 76, 76);
    }
    glueLowMeter.setBounds (277, 393, 14, 66);
    glueMidMeter.setBounds (298, 393, 14, 66);
    glueHighMeter.setBounds (319, 393, 14, 66);
    glueLowLabel.setBounds (glueLabelBounds (v, 0));
    glueMidLabel.setBounds (glueLabelBounds (v, 1));
    glueHighLabel.setBounds (glueLabelBounds (v, 2));
    stereoDots.dotSize = 15.2f;
    stereoDots.setBounds (632, 534, 50, 24);

    trimKnob.setBounds (690, 422, 18, 18);
    monitorTile.setBounds (23, 843, 99, 45);
    monitorLabel.setBounds (29, 848, 87, 11);
    listenModeBox.setBounds (29, 862, 87, 19);
    metersTile.setBounds (121, 843, 99, 45);
    digitalScreen.setBounds (220, 843, 494, 45);
    detailMeter.setBounds (468, 393, 14, 66);
    clipMeter.setBounds (304, 744, 13, 66);
    limiterMeter.setBounds (663, 744, 13, 66);
    inputMeter.setBounds (144, 12, 229, 14);
    spectralVis.setBounds (276, 273, 344, 81);
    autoMasterButton.setBounds (644, 62, 65, 65);
    autoInputButton.setBounds (96, 8, 34, 26);
    savePresetButton.setBounds (686, 12, 16, 16);
    undoButton.setBounds (389, 8, 30, 24);
    redoButton.setBounds (421, 8, 30, 24);
    slotAButton.setBounds (459, 8, 26, 24);
    slotBButton.setBounds (488, 8, 26, 24);
    copySlotButton.setBounds (522, 8, 55, 24);
    menuButton.setBounds (709, 12, 19, 16);
    bypassButton.setBounds (590, 8, 44, 24);
    matchGainButton.setBounds (625, 8, 47, 24);
    // Brought to the front so the bypass toggle sits over the neighbouring match toggle where
    // their bounds overlap.
    bypassButton.toFront (false);

    limTruePeakButton.setBounds (602, 793, 42, 35);
    limCleanButton.setBounds (448, 793, 43, 35);
    bassMonoButton.setBounds (448, 560, 43, 35);

    // Bounds are looked up with indexes 26, 32, 38 up to 62, six apart, in this veil order.
    SectionOffLabel* offs[7] { &spectralOffLabel, &compOffLabel, &analogOffLabel, &eqOffLabel, &clipOffLabel, &limiterOffLabel, &stereoOffLabel };
    for (int i = 0; i < 7; ++i)
        offs[i]->setBounds (offOverlayBounds (v, 26 + 6 * i));

    lowLatencyRadio.setBounds (qualityRadioBounds (v, 0));
    highQualityRadio.setBounds (qualityRadioBounds (v, 1));
    inputGainKnob.setBounds (10, 9, 21, 21);
    filterPanel.setBounds (0, 39, 130, filterPanelOpen ? 60 : 0);
    lowCutKnob.setBounds (22, 18, 22, 22);
    highCutKnob.setBounds (86, 18, 22, 22);
    filterPanelButton.setBounds (60, 31, 14, 8);
    // The reset button's place is derived from the digital screen's bounds, so it must be set
    // after the screen.
    screenResetButton.setBounds (screenResetBounds (digitalScreen.getBounds()));

    // The seven switches take their bounds from indexes 0..6 in this order.
    juce::ToggleButton* switches[7] { &spectralOnButton, &compOnButton, &analogOnButton, &stereoOnButton, &eqOnButton, &clipOnButton, &limOnButton };
    for (int i = 0; i < 7; ++i)
        switches[i]->setBounds (sectionSwitchBounds (v, i));
    // Fourteen hot spots are placed from their own table, bounded by how many exist.
    for (int i = 0; i < 14 && i < sectionHitButtons.size(); ++i)
        sectionHitButtons[i]->setBounds (hotSpotBounds (i));

    latencyScreen.setBounds (628, 42, 100, 18);
    logoTap.setBounds (224, 229, 298, 24);
}

//==============================================================================
void OrvelleBeta3Editor::timerCallback()
{
    refreshTick();
}

void OrvelleBeta3Editor::saveScaleIfMoved()
{
    // Only when this editor's own scale moved since it last wrote it: two
    // windows at different scales must not rewrite the file in turn.
    const float s = juce::jlimit (0.5f, 2.0f, link::uiScale (processor));
    // A change under 0.001 counts as unchanged, so float noise does not rewrite the file.
    if (std::abs (s - lastSavedScale) < 0.001f)
        return;
    lastSavedScale = s;
    saveUiScale (s);
}

void OrvelleBeta3Editor::refreshTick()
{
    // tickCount counts ticks, so the modulo below runs every 60th tick, about once a second.
    ++tickCount;
    refreshDeveloperWindows();
    // While fading, the editor repaints every tick; once 700 ms have passed the start time is
    // cleared, and the last repaint draws no overlay.
    if (fadeStartMs > 0.0)
    {
        if (juce::Time::getMillisecondCounterHiRes() - fadeStartMs >= 700.0)
            fadeStartMs = 0.0;
        repaint();
    }
    // A child added later would cover the tooltip window, so it is lifted back to the top.
    if (tooltipWindow.isVisible() && getChildren().getLast() != &tooltipWindow)
        tooltipWindow.toFront (false);
    // The knob sweep is polled on every tick.
    knobSweep.poll();
    // Every 60th tick, about every 960 ms, the undo manager starts a new transaction and the scale
    // is saved if it moved.
    if (tickCount % 60 == 0)
    {
        // A running knob sweep stays in the undo step of its apply.
        if (knobSweep.allowsUndoBoundary())
            link::undoManager (processor).beginNewTransaction();
        saveScaleIfMoved();
    }

    // The AutoMaster driver and its card advance once per tick.
    autoMaster->tick();
    autoMasterOverlay.refresh();

    // Reads a parameter's current raw value; a missing id gives 0, so a missing bypass reads as
    // not bypassed.
    auto param = [this] (const char* id)
    {
        auto* raw = processor.parameters.getRawParameterValue (id);
        return raw != nullptr ? raw->load() : 0.0f;
    };
    // A raw bypass value over 0.5 counts as bypassed.
    const bool bypassed = param ("bypass") > 0.5f;
    refreshIntroAndEyes (bypassed);

    // LEDs dark while bypassed.
    if (ledLnF.hidden != bypassed)
    {
        // The LED look is told once, and the seven switches repaint only when bypass changes.
        ledLnF.hidden = bypassed;
        for (auto* b : { &spectralOnButton, &compOnButton, &analogOnButton, &stereoOnButton, &eqOnButton, &clipOnButton, &limOnButton })
            b->repaint();
    }

    // Window state is refreshed after the LEDs and before the rings, with the same bypass flag.
    refreshWindowState (bypassed);

    // Rings follow their knobs; grey while the section is off or bypassed.
    for (int i = 0; i < valueRings.size() && i < (int) knobRecords.size(); ++i)
    {
        // Rings and knob records are paired by index, bounded by the shorter list.
        auto* ring = valueRings[i];
        const auto& r = knobRecords[(size_t) i];
        // The ring shows the knob's position as a proportion from 0 to 1, using the slider's own
        // mapping.
        const float value = (float) r.knob->valueToProportionOfLength (r.knob->getValue());
        // A record with no section switch is lit whenever the plugin is not bypassed.
        const bool lit = ! bypassed && (r.sectionSwitch == nullptr || r.sectionSwitch->getToggleState());
        // A change under 0.0008 of the full sweep is ignored, so a still knob causes no repaints.
        const bool moved = std::abs (value - ring->value) > 0.0008f;
        if (moved)
            ring->value = value;
        if (moved || lit != ring->lit)
        {
            ring->lit = lit;
            ring->repaint();
        }
    }

    for (auto* t : valueTexts)
    {
        if (t->slider == nullptr)
            continue;
        // Each read-out keeps the key of the text it shows and repaints only when the value, scale
        // and decimals give a new key.
        const int key = ValueText::keyFor (t->slider->getValue(), t->scale, t->decimals);
        if (key != t->shownKey)
        {
            t->shownKey = key;
            t->repaint();
        }
    }

    // Quality radios follow "spectralHQ" and are usable while Spectral is on.
    const bool hq = param ("spectralHQ") > 0.5f;
    // Exactly one radio is selected, from the raw spectralHQ value; each repaints only when its
    // flag changes.
    for (auto [radio, sel] : { std::pair<ImgRadio*, bool> { &lowLatencyRadio, ! hq }, { &highQualityRadio, hq } })
    {
        if (radio->selected != sel)
        {
            radio->selected = sel;
            radio->repaint();
        }
    }

    // Section off veils fade in and out.
    SectionOffLabel* offs[7] { &spectralOffLabel, &compOffLabel, &analogOffLabel, &eqOffLabel, &clipOffLabel, &limiterOffLabel, &stereoOffLabel };
    // The owners are paired by index with the veils above, so stereo is last here, unlike the
    // switch order used for the hot spots.
    juce::ToggleButton* owners[7] { &spectralOnButton, &compOnButton, &analogOnButton, &eqOnButton, &clipOnButton, &limOnButton, &stereoOnButton };
    for (int i = 0; i < 7; ++i)
    {
        auto* o = offs[i];
        // A veil covers its section, target 1, when the plugin is bypassed or the section is off,
        // and clears, target 0, otherwise.
        const float target = (bypassed || ! owners[i]->getToggleState()) ? 1.0f : 0.0f;
        // Each tick moves 45 percent of the remaining way: from 0 toward 1 this gives 0.45, 0.70,
        // 0.83, 0.91, 0.95, 0.97, 0.98, then snaps, so about 8 ticks, near 130 ms.
        float next = o->opacity + (target - o->opacity) * 0.45f;
        // Within 0.01 of the target, the value snaps to it, so the fade ends in a finite number of
        // ticks.
        if (std::abs (next - target) < 0.01f)
            next = target;
        // Steps under 0.002 cause no update, so a settled veil stops repainting.
        if (std::abs (next - o->opacity) > 0.002f)
        {
            o->opacity = next;
            // A veil is hidden when its opacity is almost zero, so a cleared veil takes no space
            // in painting.
            o->setVisible (next > 0.004f);
            o->repaint();
        }
    }

    // Stereo dots spread with the width.
    {
        // The raw width value is used directly.
        const float w = param ("stereoWidth");
        // 0..50 spreads the dots linearly from 0 to 11.46, then 50..100 adds up to 3.74 more: 25
        // gives 5.73, 100 gives 15.2, the same as the dot size set in layoutChildren.
        const float sep = w <= 50.0f ? w / 50.0f * 11.46f : 11.46f + (w - 50.0f) / 50.0f * 3.74f;
        if (std::abs (sep - stereoDots.separation) > 0.01f)
        {
            stereoDots.separation = sep;
            stereoDots.repaint();
        }
    }

    // Match pulses while on.
    if (matchGainButton.getToggleState())
    {
        // The phase grows by 0.1 per tick, so one pulse lasts about 63 ticks, roughly one second
        // at 16 ms.
        matchPhase += 0.1f;
        // The brightness swings between 0.6 and 1.0; when the toggle turns off it returns to 1.0
        // once and then stops repainting.
        matchPulse = 0.6f + 0.4f * (0.5f + 0.5f * std::sin (matchPhase));
        matchGainButton.repaint();
    }
    else if (matchPulse != 1.0f)
    {
        matchPulse = 1.0f;
        matchGainButton.repaint();
    }

    // Pills: undo and redo usable when there is something to undo or redo; A and B show the active slot.
    undoButton.setEnabled (link::undoManager (processor).canUndo());
    redoButton.setEnabled (link::undoManager (processor).canRedo());
    // The A and B buttons are refreshed only when the active slot differs from what slot A shows.
    if (slotAButton.active != (link::activeSlot (processor) == 0))
        refreshAbButtons();

    // Level and section read-outs come last, after every control state for this tick is set.
    refreshLevelReadouts();
    refreshSectionReadouts (bypassed);
}
