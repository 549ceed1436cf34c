#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/MeterRefresh.h"
#include "ui/MetersPanel.h"

#include <functional>

class KestrumProcessor;

// Kestrum's window: the meters panel filling it, the suite's fonts as the
// default look while it is open, a fade-in from black, and the 16 ms refresh.
class KestrumEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // Milliseconds on a steady counter; the tests pass their own.
    using Clock = std::function<double()>;

    explicit KestrumEditor (KestrumProcessor&, Clock clock = {});
    ~KestrumEditor() override;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The panel menu: accent colour, spectrum style and language.
    juce::PopupMenu buildMenu() const;
    void showMenu();
    void handleMenuResult (int itemId);

    // Clears the integrated loudness, the history, the dynamic range, the
    // true-peak hold and both maxima.
    void resetMeters();

    // Writes the accent and the spectrum style to the meter settings file.
    void saveMetersSettings();

    // The fonts of the suite for every component that sets no look of its own.
    class FontLnF : public juce::LookAndFeel_V4
    {
    public:
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

        juce::Typeface::Ptr regularTypeface;
        juce::Typeface::Ptr semiboldTypeface;
        juce::Typeface::Ptr boldTypeface;
        juce::Typeface::Ptr monoTypeface;
    };

    KestrumProcessor& processor;
    kestrum::MetersPanel metersPanel;
    FontLnF fontLnF;
    double fadeStartMs = 0.0;
    kestrum::MeterRefresh refresh;

    static constexpr int defaultWidth = 720, defaultHeight = 480;
    static constexpr int minWidth = 360, minHeight = 320, maxWidth = 6144, maxHeight = 3456;
    static constexpr double fadeLengthMs = 700.0;

private:
    double now() const;

    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumEditor)
};
