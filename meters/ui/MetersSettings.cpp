/*
 * Locates, reads, checks and writes the shared meter settings JSON. Reading runs from
 * getMetersSettingsFile to readSettingsObject, which sorts the file into one of four states, and
 * then to readMetersSettings or readViewFrame. Those two copy only keys that are present and
 * numeric into structs the caller owns, after clamping them to settingsRange; applyMetersSettings
 * then pushes a MetersSettings into a MetersPanel. Writing runs through updateSettingsFile, which
 * rereads the file so that keys this code does not know survive, lets a callback change the
 * object, and passes it to writeSettingsObject; saveMenuChoices is one such callback.
 */
#include "MetersSettings.h"
#include "MetersPanel.h"
#include "platform/UntrustedText.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <optional>

namespace kestrum
{
namespace
{
    // The target is left as it was when the key is absent or numberFromJsonValue gives no number.
    // Otherwise the value is clamped in double before it is narrowed, so "specTop": 50 with the
    // range -24..36 stores 36.0f.
    void readFloat (const juce::var& object, const char* key, float minimum, float maximum, float& target)
    {
        if (! object.hasProperty (key))
            return;
        if (const auto v = numberFromJsonValue (object[key]))
            target = (float) juce::jlimit ((double) minimum, (double) maximum, *v);
    }

    // An integer within [minimum, maximum], truncated toward zero like the
    // variant's own conversion but without overflowing for huge values.
    std::optional<int> readInt (const juce::var& object, const char* key, int minimum, int maximum)
    {
        if (! object.hasProperty (key))
            return std::nullopt;
        const auto v = numberFromJsonValue (object[key]);
        if (! v)
            return std::nullopt;
        // Clamping comes before truncation, so the cast always fits in an int. With 0..4, 1e12
        // gives 4 and 2.9 gives 2; with -1000..1000, -3.7 gives -3.
        return (int) std::trunc (juce::jlimit ((double) minimum, (double) maximum, *v));
    }
}

juce::File getMetersSettingsFile()
{
    const auto folder = UserFolders::applicationSupport().getChildFile ("Harnwick");
    if (! folder.isDirectory())
        folder.createDirectory();   // a failure shows as a missing file

    const auto file = folder.getChildFile ("kestrum.json");
    // An existing file always wins, so the legacy copy can only happen while the new file is
    // absent.
    if (file.existsAsFile())
        return file;

    const auto legacy = UserFolders::desktop().getChildFile ("orvelle_beta7_kestrum.json");
    // In these cases the path is returned even though nothing may exist there yet; callers then
    // see the file as missing.
    if (! legacy.existsAsFile() || legacy == file || legacy.getSize() > maxSettingsFileBytes)
        return file;

    // Whatever holds the name (an empty folder) goes first; a non-empty folder stays.
    if (file.exists() && ! file.deleteFile())
        return file;

    // Copied under a temporary name and renamed, so the other plug-in never
    // reads half a copy.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    // When the copy fails the target is not touched, and the TemporaryFile removes its own file as
    // it goes out of scope.
    if (legacy.copyFileTo (temporary.getFile()))
        temporary.overwriteTargetFileWithTemporary();
    return file;
}

SettingsFileState readSettingsObject (const juce::File& file, juce::var& object)
{
    if (! file.existsAsFile())
        return SettingsFileState::missing;
    // The size is checked before any read, so an oversized file is never loaded.
    if (file.getSize() > maxSettingsFileBytes)
        return SettingsFileState::unusable;

    // Through the guarded reader: UTF-8 text only, bounded nesting, and a
    // number beyond the range of a double reads as missing, not as 0.
    const auto text = readUntrustedTextFile (file, (size_t) maxSettingsFileBytes);
    if (! text)
        return SettingsFileState::unusable;
    // A blank file counts as empty rather than unusable, so updateSettingsFile writes over it
    // instead of moving it aside.
    if (text->trim().isEmpty())
        return SettingsFileState::empty;

    juce::var parsed;
    // Valid JSON that is not an object, such as an array or a bare number, is also unusable.
    if (parseUntrustedJson (*text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return SettingsFileState::unusable;

    // object is assigned only on this path, so on every other state the caller's var keeps what it
    // held.
    object = parsed;
    return SettingsFileState::object;
}

void readMetersSettings (const juce::var& object, MetersSettings& s)
{
    if (auto v = readInt (object, "accentId", 0, 4))
        s.accentId = *v;
    // "specStyle" holds style + 1. A stored 3 gives 2, 1 gives 0, and 0 or any negative gives 0;
    // anything above 3 also gives 2.
    if (auto v = readInt (object, "specStyle", -1000, 1000))
        s.spectrumStyle = std::max (0, std::min (*v, 3) - 1);
    if (object.hasProperty ("specTarget"))
    {
        const auto& value = object["specTarget"];
        // A double must be finite to count; values of other types go straight to
        // truthFromJsonValue.
        if (! value.isDouble() || std::isfinite ((double) value))
            s.spectrumTarget = truthFromJsonValue (value);
    }
    // Each absent key keeps the value already in s, which is the struct default unless the caller
    // set it.
    readFloat (object, "specTop", settingsRange::topMin, settingsRange::topMax, s.spectrumTopDb);
    readFloat (object, "specBot", settingsRange::bottomMin, settingsRange::bottomMax, s.spectrumBottomDb);
    readFloat (object, "specSmooth", settingsRange::smoothingMin, settingsRange::smoothingMax, s.spectrumSmoothing);
    readFloat (object, "specSlope", settingsRange::slopeMin, settingsRange::slopeMax, s.spectrumSlope);
    readFloat (object, "panSpread", settingsRange::spreadMin, settingsRange::spreadMax, s.panSpread);
    readFloat (object, "panCloud", settingsRange::cloudMin, settingsRange::cloudMax, s.panCloud);
}

bool readMetersSettings (const juce::File& file, MetersSettings& settings)
{
    juce::var object;
    if (readSettingsObject (file, object) != SettingsFileState::object)
        return false;
    readMetersSettings (object, settings);
    return true;
}

void readViewFrame (const juce::var& frameObject, ViewFrame& frame)
{
    // Anything that is not an object leaves every field of frame as it was.
    if (frameObject.getDynamicObject() == nullptr)
        return;
    using namespace settingsRange;
    readFloat (frameObject, "mT", maskMin, maskMax, frame.maskTop);
    readFloat (frameObject, "mB", maskMin, maskMax, frame.maskBottom);
    readFloat (frameObject, "mL", maskMin, maskMax, frame.maskLeft);
    readFloat (frameObject, "mR", maskMin, maskMax, frame.maskRight);
    readFloat (frameObject, "zoom", zoomMin, zoomMax, frame.zoom);
    readFloat (frameObject, "cx", shiftMin, shiftMax, frame.centreX);
    readFloat (frameObject, "cy", shiftMin, shiftMax, frame.centreY);
    readFloat (frameObject, "tx", shiftMin, shiftMax, frame.titleX);
    readFloat (frameObject, "ty", shiftMin, shiftMax, frame.titleY);
}

const char* viewFrameKey (int index) noexcept
{
    // Callers must check for nullptr before using the result as a property name.
    return index >= 0 && index < (int) std::size (viewFrameKeys) ? viewFrameKeys[index] : nullptr;
}

void applyMetersSettings (const MetersSettings& s, MetersPanel& panel)
{
    // Clamped again because a MetersSettings need not come from the reader. accentId is set before
    // applyAccent, because applyAccent works from the panel's accentId.
    panel.accentId = juce::jlimit (0, 4, s.accentId);
    panel.applyAccent();
    panel.spectrumView.style = juce::jlimit (0, 2, s.spectrumStyle);
    panel.spectrumView.showTarget = s.spectrumTarget;
    panel.spectrumView.topDb = s.spectrumTopDb;
    panel.spectrumView.bottomDb = s.spectrumBottomDb;
    panel.spectrumView.smoothing = s.spectrumSmoothing;
    panel.spectrumView.slope = s.spectrumSlope;
    panel.panScope.spread = s.panSpread;
    panel.panScope.cloud = s.panCloud;
    panel.spectrumView.repaint();
    panel.panScope.repaint();
}

bool writeSettingsObject (const juce::File& file, const juce::var& object)
{
    auto text = juce::JSON::toString (object, false);
    // CRLF is first folded to LF so that the second replace cannot produce "\r\r\n". For example
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    text = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    if (! text.endsWith ("\r\n"))
        text << "\r\n";

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    // The nullptr line-end argument leaves the line ends as prepared above. Because of &&, the
    // rename only follows a complete write.
    return temporary.getFile().replaceWithText (text, false, false, nullptr)
        && temporary.overwriteTargetFileWithTemporary();
}

bool updateSettingsFile (const juce::File& file, const std::function<void (juce::DynamicObject&)>& change)
{
    juce::var object;
    const auto state = readSettingsObject (file, object);

    // The file is moved aside before anything is written, so its bytes are kept under another
    // name.
    if (state == SettingsFileState::unusable)
    {
        // Damaged, foreign or half-written by an older version: keep it aside.
        const auto aside = file.getParentDirectory().getNonexistentChildFile ("kestrum.unreadable", ".json", false);
        if (! file.moveFileTo (aside))
            return false;
    }

    // Missing, blank and moved-aside files all start from a fresh empty object. An existing object
    // keeps every key the callback leaves alone.
    if (state != SettingsFileState::object)
        object = juce::var (new juce::DynamicObject());

    change (*object.getDynamicObject());
    return writeSettingsObject (file, object);
}

bool saveMenuChoices (const juce::File& file, int accentId, int spectrumStyle)
{
    return updateSettingsFile (file, [&] (juce::DynamicObject& object)
    {
        // The style is stored + 1 to match the reader: style 2 is written as 3 and read back as
        // min(3, 3) - 1 = 2.
        object.setProperty ("accentId", juce::jlimit (0, 4, accentId));
        object.setProperty ("specStyle", juce::jlimit (0, 2, spectrumStyle) + 1);
    });
}
} // namespace kestrum
