/*
 * Builds the meter window. The constructor makes a FontLnF of embedded faces the process-wide
 * default look, wires the panel's callbacks to processor state and the settings file, and starts a
 * 16 ms timer. Each tick copies the processor's atomic readings, max holds and two locked
 * snapshots, then hands them to MeterRefresh. The destructor undoes the look change through a
 * shared stack, so several open windows fall back to each other's look in order, and it clears the
 * audition state the spectrum view sets.
 */
#include "KestrumEditor.h"
#include "KestrumProcessor.h"
#include "SuiteLanguage.h"
#include "ui/MetersSettings.h"
#include "ui/EmbeddedFonts.h"

namespace
{
    // The open Kestrum windows' font looks, oldest first; the newest is the
    // process default while any window is open.
    juce::Array<juce::LookAndFeel*>& defaultLookAndFeelStack()
    {
        // This is a function-local static, so the stack exists before any editor touches it. It
        // holds raw pointers, and each editor's destructor removes its own.
        static juce::Array<juce::LookAndFeel*> stack;
        return stack;
    }


    // The ids are grouped in ranges so handleMenuResult can decode a choice by subtraction: 102 -
    // accentFirst gives accent 2.
    enum MenuIds
    {
        accentFirst = 100, accentLast = 104,
        styleFirst = 200, styleLast = 202,
        languageEnglish = 400, languageFrench = 401
    };
}

juce::Typeface::Ptr KestrumEditor::FontLnF::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();

    // A face that failed to load stays null, so the request falls through to the next test or to
    // the base class.
    if (name == juce::Font::getDefaultMonospacedFontName() && monoTypeface != nullptr)
        return monoTypeface;

    if (name == "Myriad Pro" || name == juce::Font::getDefaultSansSerifFontName())
    {
        // Semibold is tested before bold because a lowercase style such as "semibold" also
        // contains "bold".
        if (style.contains ("semi") && semiboldTypeface != nullptr)
            return semiboldTypeface;
        if ((style.containsWholeWord ("Bold") || style.contains ("bold")) && boldTypeface != nullptr)
            return boldTypeface;
        if (regularTypeface != nullptr)
            return regularTypeface;
    }

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

KestrumEditor::KestrumEditor (KestrumProcessor& p, Clock c)
    : juce::AudioProcessorEditor (p), processor (p), clock (std::move (c))
{
    using kestrum::EmbeddedFont;
    fontLnF.regularTypeface = kestrum::embeddedTypeface (EmbeddedFont::regular);
    fontLnF.semiboldTypeface = kestrum::embeddedTypeface (EmbeddedFont::semibold);
    fontLnF.boldTypeface = kestrum::embeddedTypeface (EmbeddedFont::bold);
    fontLnF.monoTypeface = kestrum::embeddedTypeface (EmbeddedFont::mono);

    defaultLookAndFeelStack().add (&fontLnF);
    // The look is pushed before it becomes the default, so the destructor can fall back to the
    // entry beneath it.
    juce::LookAndFeel::setDefaultLookAndFeel (&fontLnF);
    juce::Typeface::clearTypefaceCache();   // faces resolved under the previous look go

    addAndMakeVisible (metersPanel);

    auto& gonio = metersPanel.goniometer;
    // The goniometer reads the processor's scope arrays directly. The write position is shared by
    // pointer, and the size comes from the array length.
    gonio.sourceLeft = processor.scopeLeft;
    gonio.sourceRight = processor.scopeRight;
    gonio.sourceWritePos = &processor.scopeWritePos;
    gonio.sourceSize = (int) std::size (processor.scopeLeft);

    metersPanel.titleTypeface = kestrum::embeddedTypeface (EmbeddedFont::titleBoldItalic);

    metersPanel.graphResetButton.onClick = [this] { resetMeters(); };
    metersPanel.measuresResetButton.onClick = [this] { resetMeters(); };
    metersPanel.measuresView.onMeasureClicked = [this] (int) { resetMeters(); };
    metersPanel.onAccentChanged = [this] { saveMetersSettings(); };
    metersPanel.onMenuRequested = [this] { showMenu(); };
    metersPanel.spectrumView.onAuditionStart = [this] (float frequencyHz)
    {
        // On start the frequency is written before the flag is raised. On stop both are cleared.
        processor.auditionFrequencyHz = frequencyHz;
        processor.auditionActive.store (true, std::memory_order_relaxed);
    };
    metersPanel.spectrumView.onAuditionStop = [this]
    {
        processor.auditionFrequencyHz = 0.0f;
        processor.auditionActive.store (false, std::memory_order_relaxed);
    };

    kestrum::MetersSettings settings;
    // Stored settings are applied to the panel before the window is sized and the timer starts.
    kestrum::readMetersSettings (kestrum::getMetersSettingsFile(), settings);
    kestrum::applyMetersSettings (settings, metersPanel);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (defaultWidth, defaultHeight);

    // The window's maxima and true peak start now: nothing measured before it
    // opened counts.
    processor.windowOpened();
    // A nonzero start time is what turns the fade on in paintOverChildren and timerCallback.
    fadeStartMs = now();
    startTimer (16);
}

KestrumEditor::~KestrumEditor()
{
    // With editorOpen false, processBlock skips true peak, spectrum and pan analysis. Clearing the
    // audition stops the output from staying band-passed after the window is gone.
    processor.editorOpen.store (false, std::memory_order_relaxed);
    processor.auditionFrequencyHz = 0.0f;
    processor.auditionActive.store (false, std::memory_order_relaxed);
    stopTimer();

    auto& stack = defaultLookAndFeelStack();
    stack.removeFirstMatchingValue (&fontLnF);
    // The previous look is restored only while ours is still the default. If a later window became
    // the default, it stays. With no window left, nullptr hands the default back to JUCE's own
    // look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &fontLnF)
        juce::LookAndFeel::setDefaultLookAndFeel (stack.isEmpty() ? nullptr : stack.getLast());

    // Our panel and its children must not keep pointing at a look that goes now.
    metersPanel.sendLookAndFeelChange();
    juce::Typeface::clearTypefaceCache();   // release our faces; the next look resolves its own
}

double KestrumEditor::now() const
{
    // Without an injected clock, the high-resolution millisecond counter is used.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void KestrumEditor::resized()
{
    metersPanel.setBounds (0, 0, getWidth(), getHeight());
}

void KestrumEditor::paintOverChildren (juce::Graphics& g)
{
    // Zero means no fade is running.
    if (! (fadeStartMs > 0.0))
        return;

    // At 350 ms into the 700 ms fade, b = 0.5 and alpha = 0.5, which gives an overlay alpha of
    // 128. A clock reading before the start gives b < 0 and full black.
    const float b = (float) ((now() - fadeStartMs) / fadeLengthMs);
    const float alpha = b < 0.0f ? 1.0f : 1.0f - std::min (b, 1.0f);
    if (alpha > 0.0f)
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
}

void KestrumEditor::timerCallback()
{
    if (fadeStartMs > 0.0)
    {
        // Zeroing the start ends the fade, and the repaint that still follows clears the overlay.
        if (now() - fadeStartMs >= fadeLengthMs)
            fadeStartMs = 0.0;
        repaint();
    }

    const auto& r = processor.meterReadings;
    kestrum::MeterTickInput in;
    in.shortTermLufs = r.shortTermLufs.load();
    in.integratedLufs = r.integratedLufs.load();
    in.samplePeakLeftDb = r.samplePeakLeftDb.load();
    in.samplePeakRightDb = r.samplePeakRightDb.load();
    in.truePeakDb = r.truePeakDb.load();
    in.rmsLeftDb = r.rmsLeftDb.load();
    in.rmsRightDb = r.rmsRightDb.load();
    in.correlation = r.correlation.load();
    in.samplePeakMaxDb = kestrum::gainToMaxDb (processor.meterReadings.samplePeakMax.take());
    in.truePeakMaxDb = kestrum::gainToMaxDb (processor.meterReadings.truePeakMax.take());
    in.auditionActive = processor.auditionActive.load (std::memory_order_relaxed);

    // The pan bands and the spectrum are copied under their locks, and the tick works on the
    // copies, so each lock is held only for the copy.
    PanBandSnapshot bands;
    {
        const juce::SpinLock::ScopedLockType lock (processor.panBandsLock);
        bands = processor.panBands;
    }

    SpectrumSnapshot spectrum;
    {
        const juce::ScopedLock lock (processor.analysisEngine.snapshotMutex);
        spectrum = processor.analysisEngine.snapshot;
    }

    refresh.tick (in, metersPanel, &bands, &spectrum);
}

juce::PopupMenu KestrumEditor::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Accent colour");
    const char* accentNames[] = { "Green", "Cyan", "Amber", "Magenta", "White" };
    // The tick mark follows the panel's accent index, which matches the order of the names.
    for (int i = 0; i < 5; ++i)
        menu.addItem (accentFirst + i, accentNames[i], true, metersPanel.accentId == i);

    menu.addSeparator();
    menu.addSectionHeader ("Spectrum style");
    const char* styleNames[] = { "Line", "Filled", "Bars" };
    for (int i = 0; i < 3; ++i)
        menu.addItem (styleFirst + i, styleNames[i], true, metersPanel.spectrumView.style == i);

    menu.addSeparator();
    const bool french = getSuiteLanguage() == suiteLanguageFrench;
    menu.addSectionHeader (french ? "Langue" : "Language");
    menu.addItem (languageEnglish, "English", true, ! french);
    menu.addItem (languageFrench, juce::String (juce::CharPointer_UTF8 ("Fran\xc3\xa7" "ais")), true, french);
    return menu;
}

void KestrumEditor::showMenu()
{
    // The menu is asynchronous, and SafePointer drops the result if the editor was deleted while
    // the menu was open.
    juce::Component::SafePointer<KestrumEditor> safe (this);
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&metersPanel.menuButton),
                               [safe] (int result)
                               {
                                   if (safe != nullptr)
                                       safe->handleMenuResult (result);
                               });
}

void KestrumEditor::handleMenuResult (int itemId)
{
    if (itemId >= accentFirst && itemId <= accentLast)
    {
        metersPanel.accentId = itemId - accentFirst;
        metersPanel.applyAccent();
        // Accent changes are saved through onAccentChanged, which the constructor wires to
        // saveMetersSettings. The style branch saves directly.
        if (metersPanel.onAccentChanged)
            metersPanel.onAccentChanged();
    }
    else if (itemId >= styleFirst && itemId <= styleLast)
    {
        metersPanel.spectrumView.style = itemId - styleFirst;
        metersPanel.spectrumView.repaint();
        saveMetersSettings();
    }
    else if (itemId == languageEnglish)
        setSuiteLanguage (suiteLanguageEnglish);
    else if (itemId == languageFrench)
        setSuiteLanguage (suiteLanguageFrench);
}

void KestrumEditor::resetMeters()
{
    // The processor-side state and the panel's own measurements are both cleared, so the panel
    // does not keep showing values from before the reset.
    processor.resetIntegratedLoudness();
    processor.meterReadings.samplePeakMax.clear();   // what played before the reset is let go
    processor.meterReadings.truePeakMax.clear();
    refresh.resetMeasurements (metersPanel);
}

void KestrumEditor::saveMetersSettings()
{
    // Both choices are written together on every change.
    kestrum::saveMenuChoices (kestrum::getMetersSettingsFile(), metersPanel.accentId, metersPanel.spectrumView.style);
}
