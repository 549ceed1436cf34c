#pragma once

#include "ViewFrame.h"

#include <juce_core/juce_core.h>

#include <functional>

// The meter settings both plug-ins share: "kestrum.json" in the maker's folder
// under the user's Application Support folder. Every value read is kept within
// the range the controls offer; a value that is not a finite number counts as
// missing. Writes go through a temporary file and a rename, so a reader never
// sees half a file, and a file that cannot be read as settings is kept aside
// rather than replaced by less than it held.
namespace kestrum
{
class MetersPanel;

// The file, after creating its folder and, while it does not exist yet, copying
// the legacy Desktop file "orvelle_beta7_kestrum.json" there once.
juce::File getMetersSettingsFile();

// What the meter views take from the file, with the views' own defaults.
struct MetersSettings
{
    int accentId = 1;          // 0..4
    int spectrumStyle = 1;     // 0 Line, 1 Filled, 2 Bars ("specStyle" holds style + 1)
    bool spectrumTarget = false;
    float spectrumTopDb = 3.0f;
    float spectrumBottomDb = -78.0f;
    float spectrumSmoothing = 0.8f;
    float spectrumSlope = 3.0f;
    float panSpread = 1.0f;
    float panCloud = 10.0f;
};

// Ranges kept on read.
namespace settingsRange
{
    inline constexpr float topMin = -24.0f, topMax = 36.0f;
    inline constexpr float bottomMin = -120.0f, bottomMax = -24.0f;
    inline constexpr float smoothingMin = 0.0f, smoothingMax = 0.97f;
    inline constexpr float slopeMin = 0.0f, slopeMax = 6.0f;
    inline constexpr float spreadMin = 0.3f, spreadMax = 3.0f;
    inline constexpr float cloudMin = 0.0f, cloudMax = 30.0f;
    inline constexpr float maskMin = -200.0f, maskMax = 200.0f;
    inline constexpr float zoomMin = 0.5f, zoomMax = 1.8f;
    inline constexpr float shiftMin = -80.0f, shiftMax = 80.0f;
}

// Files larger than this are not settings; they are neither parsed nor copied.
inline constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

enum class SettingsFileState { missing, empty, object, unusable };

// Reads and parses the file; object receives the JSON object when there is one.
SettingsFileState readSettingsObject (const juce::File& file, juce::var& object);

// Reads the keys present in the file over the given values. Returns false when
// there was no usable file (the values are then untouched).
bool readMetersSettings (const juce::File& file, MetersSettings& settings);

// Reads the keys present in an already parsed object.
void readMetersSettings (const juce::var& object, MetersSettings& settings);

// The frame of one view from its settings object ("mT", "mB", "mL", "mR",
// "zoom", "cx", "cy", "tx", "ty"); keys not present keep the frame's values.
void readViewFrame (const juce::var& frameObject, ViewFrame& frame);

// The keys of the six view frames in the file, in their order.
inline constexpr const char* viewFrameKeys[6] = { "measures", "history", "spectrum", "vu", "gonio", "barvu" };

// The frame key of a view index, or nullptr for an index outside 0..5.
const char* viewFrameKey (int index) noexcept;

// The panel's views and accent from settings (then applies the accent).
void applyMetersSettings (const MetersSettings& settings, MetersPanel& panel);

// Read-modify-write: the file's object (or a new one) is changed by the
// function and written back with CRLF line ends through a temporary file and a
// rename. A file that exists but is not a settings object is first moved aside
// to a free "kestrum.unreadable*.json" sibling so nothing it held is lost;
// when that fails nothing is written. Returns true when the file was written.
bool updateSettingsFile (const juce::File& file, const std::function<void (juce::DynamicObject&)>& change);

// Writes an object with CRLF line ends through a temporary file and a rename.
bool writeSettingsObject (const juce::File& file, const juce::var& object);

// Kestrum's save: "accentId" and "specStyle" (style + 1), every other key kept.
bool saveMenuChoices (const juce::File& file, int accentId, int spectrumStyle);
} // namespace kestrum
