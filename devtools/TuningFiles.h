#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

// The developer tuning files on the user's Desktop and the value blocks they
// carry: the Auto Glue law, the eyes box and the intro hover zones (the
// placement file is EditorLayout's). They are read at every opening of the
// window, so what a developer saved applies for every user of the machine.
//
// A file is taken only when it exists as a file, is UTF-8 JSON of sensible size
// and its top level is an object; anything else changes nothing. Each member is
// looked up by key: a finite number (or a text, by the number it starts with)
// is clamped to its row's range; NaN, infinities, null, arrays and objects are
// ignored and keep the current value. Files are written on one line through a
// temporary file that then replaces the old one, and the caller learns whether
// that worked.
namespace orvelle::ui
{
// One value of a tuning block: its JSON key, the range it is held to and its
// step (0 for none).
struct TuningRow
{
    const char* key;
    float minimum, maximum, step;
    float builtIn;
};

// A member's number, or nothing when it cannot be one (see above).
std::optional<double> tuningNumber (const juce::var& value);

// The row's value for a number: clamped to the range and snapped to the step.
float limitToRow (const TuningRow& row, double value);

// The parsed object of a tuning file, or nothing (missing, a folder, too large,
// not UTF-8, not JSON, not an object).
std::optional<juce::var> readTuningObject (const juce::File& file);

// Each row key the object holds sets values[i] (limited to its row). Returns
// false, changing nothing, when the var is not an object.
bool applyTuningRows (const juce::var& object, const std::vector<TuningRow>& rows, float* values);

// The rows' values as one JSON object, members in row order.
juce::var tuningObject (const std::vector<TuningRow>& rows, const float* values);

// The framework's one-line JSON ("{"a": 1, "b": 2.5}", at most 15 decimals).
juce::String tuningJsonText (const juce::var& object);

// Writes the object's one-line JSON (CRLF line ends) to a temporary file beside
// the target, then moves it over the target; creates the folder when needed.
// The target is untouched when anything fails; the result says why.
juce::Result writeTuningFile (const juce::File& file, const juce::var& object);

// The Desktop files, resolved from the user's folders each time.
juce::File glueTuningFile();    // "orvelle_beta7_glue.json"
juce::File eyesTuningFile();    // "orvelle_beta7_eyes.json"
juce::File introTuningFile();   // "orvelle_beta7_intro.json"

//==============================================================================
// The Auto Glue law as the tuner holds it. mode 0 is law A (crest, open loop),
// 1 is law B (target gain reduction, loop); nothing else is a law.
struct GlueValues
{
    int mode = 0;
    std::array<float, 6> values { 6.0f, 8.0f, 80.0f, 2.0f, 0.25f, 80.0f };   // crestFloor, slopeA, capA, targetGR, adaptB, capB

    bool operator== (const GlueValues& o) const { return mode == o.mode && values == o.values; }
};

// "crestFloor", "slopeA", "capA", "targetGR", "adaptB", "capB" with the
// tuner's ranges and steps.
const std::vector<TuningRow>& glueRows();

// Every value limited to its row; a mode other than 0 or 1 becomes 0.
GlueValues limitGlue (GlueValues);

// Takes the members of a glue file: "mode" only when it is exactly 0 or 1, the
// others limited to their rows. False, changing nothing, for a non-object.
bool applyGlueObject (const juce::var& object, GlueValues& glue);

// "mode" as an integer, then the six numbers, in that order.
juce::var glueObject (const GlueValues& glue);

//==============================================================================
// The eyes sprite's box in design pixels: x, y, w, h.
using EyesBox = std::array<float, 4>;
const std::vector<TuningRow>& eyesRows();
EyesBox builtInEyesBox();

//==============================================================================
// The intro overlay's hover highlights: opacity, corner radius, the "Manual"
// box (x, y, w, h) and the "Automatic" box (x, y, w, h).
using IntroHoverValues = std::array<float, 10>;
const std::vector<TuningRow>& introHoverRows();
IntroHoverValues builtInIntroHover();

//==============================================================================
// The placement file's object: the 54 tuner rows in row order, key -> value.
juce::var placementObject (const std::array<float, 68>& values);
} // namespace orvelle::ui
