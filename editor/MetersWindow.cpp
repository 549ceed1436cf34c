// The meters window: Kestrum's meter panel in a window of its own, fed from
// Orvelle's processor, with its menu, its resets, the settings panel and the
// meter settings file both plug-ins share.

#include "OrvelleBeta3Editor.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "meters/SuiteLanguage.h"
#include "meters/ui/EmbeddedFonts.h"
#include "meters/ui/MetersSettings.h"

#include <GuiAssets.h>

#include <cmath>
#include <optional>

using namespace orvelle::ui;

namespace
{
    // Ids of the meters popup menu. Each range is a base plus the item's index, so
    // handleMetersMenuResult maps an id back by subtraction. The 0 that showMenuAsync passes on
    // dismissal falls in no range and does nothing.
    enum MetersMenuIds
    {
        accentFirst = 100, accentLast = 104,
        styleFirst = 200, styleLast = 202,
        alwaysOnTop = 220,
        languageEnglish = 230, languageFrench = 231
    };

    // A number from the file; NaN, infinities and non-numbers count as missing.
    std::optional<double> finiteNumber (const juce::var& object, const char* key)
    {
        // A key that is absent counts as missing, the same as a bad value.
        if (! object.hasProperty (key))
            return std::nullopt;
        const auto& v = object[key];
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
            return std::nullopt;
        // Booleans read as 1 or 0, so flags written with a bool, such as specTarget and winOnTop,
        // round-trip. Strings, even numeric ones such as "3", count as missing.
        const double d = v.isBool() ? ((bool) v ? 1.0 : 0.0) : (double) v;
        // A NaN or infinite double is rejected here even though its type passed.
        if (! std::isfinite (d))
            return std::nullopt;
        return d;
    }

    // A missing or non-numeric key leaves the slider's current value. dontSendNotification keeps
    // loading from firing the slider's listeners.
    void readSlider (const juce::var& object, const char* key, juce::Slider& slider)
    {
        // The slider keeps the value within its own range.
        if (const auto v = finiteNumber (object, key))
            slider.setValue (*v, juce::dontSendNotification);
    }
}

//==============================================================================
void OrvelleBeta3Editor::buildMetersWindow()
{
    // The panel is created raw and handed to the window by setContentOwned below. metersPanel
    // keeps a pointer to it, which the methods below check for null before use.
    auto* panel = new kestrum::MetersPanel();
    metersPanel = panel;

    // The goniometer reads the processor's scope buffers directly: both channel arrays, the write
    // position, and a size taken from the element count of scopeLeft, so the right array is read
    // as having the same length.
    auto& gonio = panel->goniometer;
    gonio.sourceLeft = link::meters (processor).scopeLeft;
    gonio.sourceRight = link::meters (processor).scopeRight;
    gonio.sourceWritePos = &link::meters (processor).scopeWritePos;
    gonio.sourceSize = (int) std::size (link::meters (processor).scopeLeft);

    // Both reset buttons and a click on any measure clear the meter history the same way; the
    // clicked measure's index is ignored.
    panel->graphResetButton.onClick = [this] { resetMeterHistory(); };
    panel->measuresResetButton.onClick = [this] { resetMeterHistory(); };
    panel->measuresView.onMeasureClicked = [this] (int) { resetMeterHistory(); };
    // The title typeface is made from font data compiled into the binary.
    panel->titleTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::vipnagorgialla_bdit_ttf,
                                                                    (size_t) GuiAssets::vipnagorgialla_bdit_ttfSize);
    // Changing the accent saves the meter settings file.
    panel->onAccentChanged = [this] { saveMetersSettings(); };
    panel->onMenuRequested = [this] { showMetersMenu(); };
    // Audition starts in the processor at the frequency the spectrum view reports; stopping sends
    // false with 0 Hz.
    panel->spectrumView.onAuditionStart = [this] (float frequencyHz) { link::setAudition (processor, true, frequencyHz); };
    panel->spectrumView.onAuditionStop = [this] { link::setAudition (processor, false, 0.0f); };

    // The window is built hidden and always on top; the file read at the end of this method may
    // turn always-on-top off.
    metersWindow = std::make_unique<DevWindow> ("Kestrum", juce::Colour (0xff0b0d12));
    metersWindow->setUsingNativeTitleBar (true);
    metersWindow->setContentOwned (panel, false);
    metersWindow->setResizable (true, true);
    // The size limits apply only when the window has a constrainer.
    if (auto* c = metersWindow->getConstrainer())
    {
        c->setMinimumSize (360, 320);
        c->setMaximumSize (6144, 3456);
    }
    metersWindow->setSize (720, 480);
    metersWindow->setAlwaysOnTop (true);
    // The window is centred at the same 720 x 480 set just before.
    centreOnMainDisplay (*metersWindow, 720, 480);
    metersWindow->setVisible (false);

    auto* settings = new AnalyzerSettings();
    analyzerSettings = settings;
    // A value edit runs storeZoneValues and then applyAnalyzerSettings. A zone change only runs
    // loadZoneValues and redraws nothing.
    settings->onValuesChanged = [this]
    {
        analyzerSettings->storeZoneValues();
        applyAnalyzerSettings();
    };
    // Save and reset go through the same methods the meters menu and the startup path use.
    settings->onZoneChanged = [this] { analyzerSettings->loadZoneValues(); };
    settings->onSave = [this] { saveMetersSettings(); };
    settings->onReset = [this] { resetAnalyzerSettings(); };

    analyzerSettingsWindow = std::make_unique<DevWindow> ("Kestrum settings", juce::Colour (0xff14161c));
    analyzerSettingsWindow->setUsingNativeTitleBar (true);
    analyzerSettingsWindow->setContentOwned (settings, false);
    analyzerSettingsWindow->setResizable (false, false);
    centreOnMainDisplay (*analyzerSettingsWindow, 340, 640);
    analyzerSettingsWindow->setVisible (false);

    // The file is read after both panels exist because it writes into analyzerSettings and
    // metersPanel. The views then take the values, and loadZoneValues runs last.
    readMetersSettingsFile();
    applyAnalyzerSettings();
    analyzerSettings->loadZoneValues();

    metersTile.text = "Kestrum";
    metersTile.onClick = [this] { toggleMetersWindow(); };
    metersTile.paintContent = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintMetersTile (g, area); };
    // The meter engine is switched on once the window is built, even while it stays hidden;
    // opening the window adds only the window's own feeds.
    link::setMeterEngineEnabled (processor, true);
}

void OrvelleBeta3Editor::readMetersSettingsFile()
{
    juce::var object;
    // Anything other than a parsed object, such as a missing or unreadable file, leaves every
    // default in place.
    if (kestrum::readSettingsObject (kestrum::getMetersSettingsFile(), object) != kestrum::SettingsFileState::object)
        return;

    auto& s = *analyzerSettings;
    for (int zone = 0; zone < AnalyzerSettings::numZones; ++zone)
    {
        const auto& frame = object[AnalyzerSettings::zoneKeys[zone]];
        // A zone whose entry is not an object keeps its values. Within a zone each key is read on
        // its own, so one bad value does not discard the others.
        if (frame.getDynamicObject() == nullptr)
            continue;
        // Each frame value passes through clampFrameValue by its slider index before landing in
        // s.frames.
        for (int k = 0; k < AnalyzerSettings::numFrameSliders; ++k)
            if (const auto v = finiteNumber (frame, AnalyzerSettings::frameKeys[k]))
                AnalyzerSettings::clampFrameValue (k, *v, s.frames[zone][k]);
    }

    if (const auto v = finiteNumber (object, "specStyle"))
    {
        // A style that matches no item leaves the box without a selection.
        const double id = std::trunc (*v);
        // Fractions are truncated before the range check: 2.9 becomes 2 and 3.5 becomes 3, while
        // 0.5 and 4 fall outside 1 to 3.
        if (id >= 1.0 && id <= 3.0)
            s.styleBox.setSelectedId ((int) id, juce::dontSendNotification);
        else
            s.styleBox.setSelectedId (0, juce::dontSendNotification);
    }
    // Any non-zero number turns the target toggle on, so 0.5 counts as on.
    if (const auto v = finiteNumber (object, "specTarget"))
        s.targetToggle.setToggleState (*v != 0.0, juce::dontSendNotification);
    readSlider (object, "specTop", s.topSlider);
    readSlider (object, "specBot", s.floorSlider);
    readSlider (object, "specSmooth", s.smoothSlider);
    readSlider (object, "specSlope", s.slopeSlider);
    readSlider (object, "panSpread", s.widthSlider);
    readSlider (object, "panCloud", s.cloudSlider);

    if (const auto v = finiteNumber (object, "accentId"); v && metersPanel != nullptr)
    {
        // The accent is truncated and clamped to the five accents: 2.8 gives 2, 7 gives 4 and -3
        // gives 0.
        metersPanel->accentId = (int) juce::jlimit (0.0, 4.0, std::trunc (*v));
        applyMetersAccent();
    }
    // This overrides the always-on-top default set when the window was built.
    if (const auto v = finiteNumber (object, "winOnTop"); v && metersWindow != nullptr)
        metersWindow->setAlwaysOnTop (*v != 0.0);
}

//==============================================================================
void OrvelleBeta3Editor::toggleMetersWindow()
{
    // There is nothing to toggle before buildMetersWindow has run.
    if (metersWindow == nullptr)
        return;
    const bool wasVisible = metersWindow->isVisible();
    metersWindow->setVisible (! wasVisible);
    if (wasVisible)
    {
        // Hiding stops the pan bands and any audition, so an audition cannot outlast its hidden
        // view; the meter engine itself stays on.
        link::setPanBandsEnabled (processor, false);
        link::setAudition (processor, false, 0.0f);
    }
    else
    {
        // Every reopening restarts the feeds, so each showing starts with fresh maxima.
        startMetersWindowFeeds();
        metersWindow->toFront (true);
    }
}

void OrvelleBeta3Editor::startMetersWindowFeeds()
{
    // The processor measures for the window from the next block on, not from
    // the next refresh. Like a window just opened, it shows what plays from
    // now: its maxima and its held true peak start again, and the true peak
    // counts afresh. (The held peak goes on: the digital screen shows it all
    // along.)
    link::restartTruePeak (processor);
    link::setMetersPanelVisible (processor, true);
    link::setPanBandsEnabled (processor, true);
    link::dropPeakMaxima (processor);
    // The editor's mirrored maxima and true-peak hold restart at the same -100 dB floor that
    // resetMeterHistory uses.
    meterRefresh.peakMaxDb = meterRefresh.truePeakMaxDb = -100.0f;
    meterRefresh.truePeakHoldDb = -100.0f;
    meterRefresh.truePeakHoldTicks = 0;
}

void OrvelleBeta3Editor::showMetersAndSettings()
{
    if (metersWindow != nullptr)
    {
        // The feeds restart only when the window was hidden, so calling this with the window
        // already open keeps its maxima.
        if (! metersWindow->isVisible())
        {
            metersWindow->setVisible (true);
            startMetersWindowFeeds();
        }
        metersWindow->toFront (true);
    }
    if (analyzerSettingsWindow != nullptr)
    {
        // The settings window is shown and raised whatever state it was in.
        analyzerSettingsWindow->setVisible (true);
        analyzerSettingsWindow->toFront (true);
    }
}

void OrvelleBeta3Editor::resetMeterHistory()
{
    // The processor's meters and the editor's own peak holds are cleared together in one step.
    link::requestMeterReset (processor);
    link::dropPeakMaxima (processor);          // what played before the reset is let go
    meterRefresh.peakHoldDb = -100.0f;
    meterRefresh.peakHoldTicks = 0;
    live.peakHoldDb = -100.0f;
    // With a panel, resetMeasurements clears the measured values. Without one, the gated
    // short-term values, the true-peak hold and the maxima are cleared here by hand.
    if (metersPanel != nullptr)
        meterRefresh.resetMeasurements (*metersPanel);
    else
    {
        meterRefresh.gatedShortTermValues.clear();
        meterRefresh.truePeakHoldDb = meterRefresh.peakMaxDb = meterRefresh.truePeakMaxDb = -100.0f;
        meterRefresh.truePeakHoldTicks = 0;
    }
    // This marks the digital screen for redraw so the cleared hold shows at once.
    live.digitalScreenDirty = true;
}

void OrvelleBeta3Editor::applyMetersAccent()
{
    if (metersPanel != nullptr)
        metersPanel->applyAccent();
}

void OrvelleBeta3Editor::applyAnalyzerSettings()
{
    // This needs both panels, so it does nothing before buildMetersWindow has created them.
    if (analyzerSettings == nullptr || metersPanel == nullptr)
        return;
    auto& p = *metersPanel;
    auto& s = *analyzerSettings;

    // The edited frames are stored and saved only; the views draw neutral.
    for (auto* frame : { &p.measuresView.frame, &p.lufsGraph.frame, &p.spectrumView.frame, &p.panScope.frame,
                         &p.goniometer.frame, &p.barVU.frame })
    {
        // Each call resets every view's frame to neutral, with zoom 1 and all offsets 0, whatever
        // the stored zone frames hold.
        frame->maskTop = frame->maskBottom = frame->maskLeft = frame->maskRight = 0.0f;
        frame->zoom = 1.0f;
        frame->centreX = frame->centreY = frame->titleX = frame->titleY = 0.0f;
    }

    p.panScope.spread = (float) s.widthSlider.getValue();
    p.panScope.cloud = (float) s.cloudSlider.getValue();
    const int styleId = s.styleBox.getSelectedId();
    // Box ids 1 to 3 map to styles 0 to 2. No selection (id 0) falls back to 0, and an id above 3
    // is capped at style 2. For example, id 2 gives style 1, the menu's Filled.
    p.spectrumView.style = styleId > 0 ? juce::jmin (styleId, 3) - 1 : 0;
    p.spectrumView.showTarget = s.targetToggle.getToggleState();
    p.spectrumView.topDb = (float) s.topSlider.getValue();
    p.spectrumView.bottomDb = (float) s.floorSlider.getValue();
    p.spectrumView.smoothing = (float) s.smoothSlider.getValue();
    p.spectrumView.slope = (float) s.slopeSlider.getValue();
    // The accent is reapplied so that an accent read from the file shows with this call.
    applyMetersAccent();
    p.repaint();
}

void OrvelleBeta3Editor::resetAnalyzerSettings()
{
    if (analyzerSettings == nullptr)
        return;
    auto& s = *analyzerSettings;
    // Each zone row gets zoom 1 and 0 everywhere else, the same neutral frame
    // applyAnalyzerSettings draws.
    for (auto& row : s.frames)
        for (int k = 0; k < AnalyzerSettings::numFrameSliders; ++k)
            row[k] = k == AnalyzerSettings::zoom ? 1.0f : 0.0f;

    // A default-constructed AnalyzerSettings supplies the starting style and slider values, so
    // those defaults live in one place. The target toggle is turned off directly instead.
    const AnalyzerSettings fresh;
    s.styleBox.setSelectedId (fresh.styleBox.getSelectedId(), juce::dontSendNotification);
    s.targetToggle.setToggleState (false, juce::dontSendNotification);
    for (auto [to, from] : { std::pair<juce::Slider*, const juce::Slider*> { &s.topSlider, &fresh.topSlider }, { &s.floorSlider, &fresh.floorSlider },
                             { &s.smoothSlider, &fresh.smoothSlider }, { &s.slopeSlider, &fresh.slopeSlider },
                             { &s.widthSlider, &fresh.widthSlider }, { &s.cloudSlider, &fresh.cloudSlider } })
        to->setValue (from->getValue(), juce::dontSendNotification);
    // loadZoneValues brings the reset frames into the sliders. Nothing is saved here, so the file
    // keeps its values until the next save.
    s.loadZoneValues();
    applyAnalyzerSettings();
}

void OrvelleBeta3Editor::saveMetersSettings()
{
    if (analyzerSettings == nullptr)
        return;
    auto& s = *analyzerSettings;
    // storeZoneValues runs first, as it does in onValuesChanged, before s.frames is written out
    // below.
    s.storeZoneValues();

    // The whole object is written afresh; an unreadable file is kept aside
    // first, so a damaged file is never replaced by less than it held.
    kestrum::updateSettingsFile (kestrum::getMetersSettingsFile(), [&] (juce::DynamicObject& o)
    {
        // Clearing leaves the object holding only the keys written below.
        o.clear();
        for (int zone = 0; zone < AnalyzerSettings::numZones; ++zone)
        {
            auto* frame = new juce::DynamicObject();
            for (int k = 0; k < AnalyzerSettings::numFrameSliders; ++k)
                frame->setProperty (AnalyzerSettings::frameKeys[k], (double) s.frames[zone][k]);
            o.setProperty (AnalyzerSettings::zoneKeys[zone], juce::var (frame));
        }
        // A box with no selection is written as 0, which readMetersSettingsFile reads back as no
        // selection.
        o.setProperty ("specStyle", juce::jmax (0, s.styleBox.getSelectedId()));
        o.setProperty ("specTarget", s.targetToggle.getToggleState());
        o.setProperty ("specTop", s.topSlider.getValue());
        o.setProperty ("specBot", s.floorSlider.getValue());
        o.setProperty ("specSmooth", s.smoothSlider.getValue());
        o.setProperty ("specSlope", s.slopeSlider.getValue());
        o.setProperty ("panSpread", s.widthSlider.getValue());
        o.setProperty ("panCloud", s.cloudSlider.getValue());
        // accentId and winOnTop are written only when their objects exist; when a key is absent, a
        // later read leaves that default in place.
        if (metersPanel != nullptr)
            o.setProperty ("accentId", metersPanel->accentId);
        if (metersWindow != nullptr)
            o.setProperty ("winOnTop", metersWindow->isAlwaysOnTop());
    });
}

//==============================================================================
juce::PopupMenu OrvelleBeta3Editor::buildMetersMenu() const
{
    juce::PopupMenu menu;
    // Before the panel exists the menu is empty.
    if (metersPanel == nullptr)
        return menu;
    menu.addSectionHeader ("Accent colour");
    const char* accentNames[] = { "Green", "Cyan", "Amber", "Magenta", "White" };
    // The item id is the base plus the index, so Amber is 102 and maps back to accent 2.
    for (int i = 0; i < 5; ++i)
        menu.addItem (accentFirst + i, accentNames[i], true, metersPanel->accentId == i);
    menu.addSeparator();
    menu.addSectionHeader ("Spectrum style");
    const char* styleNames[] = { "Line", "Filled", "Bars" };
    for (int i = 0; i < 3; ++i)
        menu.addItem (styleFirst + i, styleNames[i], true, metersPanel->spectrumView.style == i);
    menu.addSeparator();
    // This item is ticked only if the window exists and is on top.
    menu.addItem (alwaysOnTop, "Always on top", true, metersWindow != nullptr && metersWindow->isAlwaysOnTop());
    menu.addSeparator();
    const bool french = getSuiteLanguage() == suiteLanguageFrench;
    menu.addSectionHeader (french ? "Langue" : "Language");
    menu.addItem (languageEnglish, "English", true, ! french);
    menu.addItem (languageFrench, juce::String (juce::CharPointer_UTF8 ("Fran\xc3\xa7" "ais")), true, french);
    return menu;
}

void OrvelleBeta3Editor::showMetersMenu()
{
    if (metersPanel == nullptr)
        return;
    // The menu is asynchronous; the SafePointer drops the result if the editor is deleted before
    // the menu closes.
    juce::Component::SafePointer<OrvelleBeta3Editor> safe (this);
    buildMetersMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&metersPanel->menuButton),
                                     [safe] (int result)
                                     {
                                         if (safe != nullptr)
                                             safe->handleMetersMenuResult (result);
                                     });
}

void OrvelleBeta3Editor::handleMetersMenuResult (int itemId)
{
    if (metersPanel == nullptr)
        return;
    // Picking an accent also fires onAccentChanged, which buildMetersWindow sets to save the
    // settings file.
    if (itemId >= accentFirst && itemId <= accentLast)
    {
        metersPanel->accentId = itemId - accentFirst;
        applyMetersAccent();
        if (metersPanel->onAccentChanged)
            metersPanel->onAccentChanged();
    }
    else if (itemId >= styleFirst && itemId <= styleLast)
    {
        // The settings box is kept in step, with its id equal to the style index plus one: 202
        // sets style 2 and box id 3.
        metersPanel->spectrumView.style = itemId - styleFirst;
        if (analyzerSettings != nullptr)
            analyzerSettings->styleBox.setSelectedId (itemId - styleFirst + 1, juce::dontSendNotification);
        metersPanel->spectrumView.repaint();
        saveMetersSettings();
    }
    else if (itemId == alwaysOnTop)
    {
        if (metersWindow != nullptr)
        {
            // This toggles against the window's current state, then saves the result as winOnTop.
            metersWindow->setAlwaysOnTop (! metersWindow->isAlwaysOnTop());
            saveMetersSettings();
        }
    }
    else if (itemId == languageEnglish)
        setSuiteLanguage (suiteLanguageEnglish);
    else if (itemId == languageFrench)
        setSuiteLanguage (suiteLanguageFrench);
}
