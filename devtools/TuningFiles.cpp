/*
 * Reads, limits and writes the developer tuning blocks. A file goes through readTuningObject, then
 * applyTuningRows or applyGlueObject passes each known member through tuningNumber and limitToRow
 * into a value array indexed like its row table. tuningObject, glueObject and placementObject
 * build the object back, and writeTuningFile puts it on disk. The row tables are function-local
 * statics built on first call. A value array must be at least as long as the table it is paired
 * with, since every loop indexes it by row position.
 */
#include "TuningFiles.h"
#include "components/EditorLayout.h"
#include "platform/UntrustedText.h"
#include "platform/UserFolders.h"

#include <cmath>

namespace orvelle::ui
{
namespace
{
    // A tuning file holds a few dozen numbers; anything far larger is not one.
    constexpr size_t maxTuningFileBytes = 64 * 1024;
}

std::optional<double> tuningNumber (const juce::var& v)
{
    // Only scalar kinds reach numberFromJsonValue; arrays, objects and void or undefined values
    // give nothing here.
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString()))
        return std::nullopt;
    return numberFromJsonValue (v);
}

float limitToRow (const TuningRow& row, double value)
{
    // Clamping before snapping keeps the rounding from starting outside the range.
    double v = juce::jlimit ((double) row.minimum, (double) row.maximum, value);
    if (row.step > 0.0f)
    {
        // As a slider snaps: whole steps from the minimum, then back into range.
        v = (double) row.minimum + (double) row.step * std::round ((v - (double) row.minimum) / (double) row.step);
        // The second clamp catches a snap past the ends: with range 0..1 and step 0.4, the value
        // 1.0 gives round(2.5) = 3 steps, so 1.2, which is held back to 1.
        v = juce::jlimit ((double) row.minimum, (double) row.maximum, v);
    }
    return (float) v;
}

std::optional<juce::var> readTuningObject (const juce::File& file)
{
    // The size is checked before reading, so an oversized file is never loaded, and an empty path
    // is refused outright.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.getSize() > (juce::int64) maxTuningFileBytes)
        return std::nullopt;
    const auto text = readUntrustedTextFile (file, maxTuningFileBytes);
    juce::var parsed;
    if (! text || parseUntrustedJson (*text, parsed).failed())
        return std::nullopt;
    // Only a top-level object passes, so a bare number, string or array is refused.
    if (parsed.getDynamicObject() == nullptr || parsed.isArray())
        return std::nullopt;
    return parsed;
}

bool applyTuningRows (const juce::var& object, const std::vector<TuningRow>& rows, float* values)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr || object.isArray())
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const juce::Identifier key (rows[i].key);
        // A missing key leaves that value as it was.
        if (! o->hasProperty (key))
            continue;
        // A member that is not a number also keeps the current value.
        if (const auto n = tuningNumber (o->getProperty (key)))
            values[i] = limitToRow (rows[i], *n);
    }
    return true;
}

juce::var tuningObject (const std::vector<TuningRow>& rows, const float* values)
{
    // The var holds the reference-counted object it is given, so this allocation is owned by the
    // returned var.
    auto* o = new juce::DynamicObject();
    for (size_t i = 0; i < rows.size(); ++i)
        o->setProperty (rows[i].key, (double) values[i]);
    return juce::var (o);
}

juce::String tuningJsonText (const juce::var& object)
{
    // True asks for one-line output; 15 is the most decimal places written.
    return juce::JSON::toString (object, true, 15);
}

juce::Result writeTuningFile (const juce::File& file, const juce::var& object)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file to write");
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed())
            return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + made.getErrorMessage());
    }
    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder");

    // The hidden temporary file sits beside the target and is deleted when this object is
    // destroyed unless it has been moved over the target, so an early return leaves the target as
    // it was.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    if (! temp.getFile().replaceWithText (tuningJsonText (object), false, false, "\r\n"))
        return juce::Result::fail ("cannot write in " + folder.getFullPathName());
    // Catches a write that reported success but left an empty file, which must not replace the old
    // one.
    if (temp.getFile().getSize() == 0)
        return juce::Result::fail ("nothing could be written in " + folder.getFullPathName());
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + file.getFullPathName());
    return juce::Result::ok();
}

juce::File glueTuningFile()  { return UserFolders::desktop().getChildFile ("orvelle_beta7_glue.json"); }
juce::File eyesTuningFile()  { return UserFolders::desktop().getChildFile ("orvelle_beta7_eyes.json"); }
juce::File introTuningFile() { return UserFolders::desktop().getChildFile ("orvelle_beta7_intro.json"); }

//==============================================================================
const std::vector<TuningRow>& glueRows()
{
    // The order must match GlueValues::values, which limitGlue and applyTuningRows index by row
    // position; the built-in values equal that struct's initialisers.
    static const std::vector<TuningRow> rows {
        { "crestFloor", 0.0f, 16.0f, 0.1f, 6.0f },
        { "slopeA", 1.0f, 20.0f, 0.1f, 8.0f },
        { "capA", 0.0f, 100.0f, 1.0f, 80.0f },
        { "targetGR", 0.2f, 6.0f, 0.1f, 2.0f },
        { "adaptB", 0.0f, 1.0f, 0.01f, 0.25f },
        { "capB", 0.0f, 100.0f, 1.0f, 80.0f },
    };
    return rows;
}

GlueValues limitGlue (GlueValues g)
{
    if (g.mode != 0 && g.mode != 1)
        g.mode = 0;
    const auto& rows = glueRows();
    for (size_t i = 0; i < rows.size(); ++i)
        g.values[i] = std::isfinite (g.values[i]) ? limitToRow (rows[i], g.values[i]) : rows[i].builtIn;
    return g;
}

bool applyGlueObject (const juce::var& object, GlueValues& glue)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr || object.isArray())
        return false;
    if (o->hasProperty ("mode"))
        if (const auto n = tuningNumber (o->getProperty ("mode")); n && (*n == 0.0 || *n == 1.0))
            glue.mode = (int) *n;
    return applyTuningRows (object, glueRows(), glue.values.data());
}

juce::var glueObject (const GlueValues& glue)
{
    auto* o = new juce::DynamicObject();
    // Stored as an int so the file shows the mode without decimals.
    o->setProperty ("mode", glue.mode);
    const auto& rows = glueRows();
    for (size_t i = 0; i < rows.size(); ++i)
        o->setProperty (rows[i].key, (double) glue.values[i]);
    return juce::var (o);
}

//==============================================================================
const std::vector<TuningRow>& eyesRows()
{
    // The eyes tuner's slider ranges.
    static const std::vector<TuningRow> rows {
        { "x", -600.0f, 1400.0f, 0.0f, -86.17f },
        { "y", -600.0f, 1000.0f, 0.0f, 20.83f },
        { "w", 40.0f, 2000.0f, 0.0f, 910.0f },
        { "h", 16.0f, 1000.0f, 0.0f, 230.44f },
    };
    return rows;
}

EyesBox builtInEyesBox()
{
    EyesBox b {};
    // The box's four slots pair with the four rows, in x, y, w, h order.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = eyesRows()[i].builtIn;
    return b;
}

const std::vector<TuningRow>& introHoverRows()
{
    // The intro hover tuner's slider ranges (its sliders snap to their steps,
    // the file's values are only held to the ranges).
    static const std::vector<TuningRow> rows {
        { "opacity", 0.0f, 0.4f, 0.0f, 0.03f },
        { "radius", 0.0f, 30.0f, 0.0f, 10.0f },
        { "mx", -20.0f, 736.0f, 0.0f, 61.28f },
        { "my", 200.0f, 460.0f, 0.0f, 307.59f },
        { "mw", 20.0f, 400.0f, 0.0f, 284.29f },
        { "mh", 20.0f, 160.0f, 0.0f, 88.11f },
        { "ax", -20.0f, 736.0f, 0.0f, 386.0f },
        { "ay", 200.0f, 460.0f, 0.0f, 307.0f },
        { "aw", 20.0f, 400.0f, 0.0f, 283.0f },
        { "ah", 20.0f, 160.0f, 0.0f, 89.0f },
    };
    return rows;
}

IntroHoverValues builtInIntroHover()
{
    IntroHoverValues v {};
    // The array's ten slots pair with the ten rows in order.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = introHoverRows()[i].builtIn;
    return v;
}

//==============================================================================
juce::var placementObject (const std::array<float, 68>& values)
{
    auto* o = new juce::DynamicObject();
    // Each placement row carries its own slot index, so members follow row order and any slot that
    // no row names is left out of the object.
    for (const auto& row : placementRows())
        o->setProperty (row.key, (double) values[(size_t) row.index]);
    return juce::var (o);
}
} // namespace orvelle::ui
