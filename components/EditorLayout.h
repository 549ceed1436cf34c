#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// Where the window's movable controls sit in the 736 x 899 design space: the
// block of placement values, the developer's placement file that can move
// them, and the bounds the layout derives from them.
namespace orvelle::ui
{
constexpr int numPlacementValues = 68;
using PlacementValues = std::array<float, numPlacementValues>;

// The built-in placement block.
const PlacementValues& builtInPlacement();

struct PlacementRow
{
    const char* key;
    const char* label;
    int index;          // into the placement block
    float halfRange;    // the tuner row runs over built-in value +- halfRange
};

// The 54 rows a developer can tune, in block order.
const std::vector<PlacementRow>& placementRows();

// Reads the placement file into values. A missing file, a directory, text that
// is not a JSON object, or a file too large to be a placement file changes
// nothing. Each row key present takes its value when it is a finite number,
// clamped to its row's range; anything else is ignored.
void readPlacementFile (const juce::File& file, PlacementValues& values);
void applyPlacementJson (const juce::var& parsed, PlacementValues& values);

// "orvelle_beta7_place.json" on the user's Desktop.
juce::File placementFile();

// The off overlay box with its values X, Y, W, H, SX, SY: the box scaled
// about its centre, the scale confined to 0.5..1.5.
juce::Rectangle<int> offOverlayBounds (const PlacementValues&, int firstIndex);

// Section switch i (0..6: Spectral, Comp, Analog, Stereo, EQ, Clip, Limiter):
// the 26 x 26 box around its lamp.
juce::Rectangle<int> sectionSwitchBounds (const PlacementValues&, int section);

// Glue band label 0..2 (L, M, H).
juce::Rectangle<int> glueLabelBounds (const PlacementValues&, int band);

// Quality radio 0 (low latency) or 1 (high quality).
juce::Rectangle<int> qualityRadioBounds (const PlacementValues&, int radio);

// The fourteen section hot spots (lamp, then title, per section), rounded.
juce::Rectangle<int> hotSpotBounds (int index);
juce::Rectangle<float> hotSpotRect (int index);

// The screen reset button, from the digital screen's bounds.
juce::Rectangle<int> screenResetBounds (juce::Rectangle<int> screen);
} // namespace orvelle::ui
