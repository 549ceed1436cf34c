#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The Spectral section's display: the gain the section applies across the spectrum.
namespace orvelle::ui
{
// The Spectral section's display: the gain the section applies across the
// spectrum, on a log axis from 20 Hz to 20 kHz and +-6 dB (square-root law).
class SpectralVis : public juce::Component
{
public:
    static constexpr int numPoints = 256;

    SpectralVis() { setInterceptsMouseClicks (false, false); }
    const void* processor = nullptr;   // set once the window is linked to a processor
    double sampleRate = 0.0;           // the processor's; below 1 counts as 44.1 kHz
    bool sectionOn = true;
    std::vector<float> curve;          // gain in dB, points spaced evenly from 0 Hz to Nyquist (both included)
    float fade = 0.0f;
    float brightness = 1.0f;

    // The frequency point k of a curve of n points stands for: 0 Hz to
    // Nyquist in n - 1 equal steps (a rate below 1 counts as 44.1 kHz). The
    // refresh computes the curve on the same grid.
    static float frequencyOf (int k, int n, double sampleRate) noexcept;
    // Where a point lands in a plot of plotW x plotH (the drawing's margins included).
    static float xFor (float frequencyHz, float plotW) noexcept;
    static float yFor (float gainDb, float plotH) noexcept;
    // The polyline drawn for the current curve (empty when nothing is drawn).
    juce::Array<juce::Point<float>> curvePoints() const;

    void paint (juce::Graphics&) override;
};
} // namespace orvelle::ui
