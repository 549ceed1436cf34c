#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// True for the 22 parameters that the host is offered for automation. The
// comparison is exact and case-sensitive.
bool isHostAutomatableId (const juce::String& parameterId);

namespace orvelle
{

// Every parameter, named by its ID, in registration order.
enum class ParamId : int
{
   #define ORVELLE_PARAM_FLOAT(id, ...)  id,
   #define ORVELLE_PARAM_BOOL(id, ...)   id,
   #define ORVELLE_PARAM_CHOICE(id, ...) id,
   #define ORVELLE_PARAM_INT(id, ...)    id,
   #include "ParameterTable.h"
    count
};

constexpr int numParameters = 164;
static_assert (static_cast<int> (ParamId::count) == numParameters, "the parameter table must have 164 rows");

// The ID string of a parameter, e.g. "inputGain".
const char* paramIdString (ParamId id) noexcept;

// Builds the 164 parameter objects in registration order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Decimals shown for a float parameter with this step: 0 for a whole-number
// step, else the decimals of the step (at most 7), e.g. 0.05 -> 2, 0.1 -> 1.
int decimalsForStep (float step) noexcept;

// Display labels of the two filter switches (filterLowCut: 8, filterHighCut: 7),
// filled once per process.
const juce::StringArray& lowCutLabels();
const juce::StringArray& highCutLabels();

// Text of a label-list index; the index is clamped to the list first.
juce::String labelForIndex (const juce::StringArray& labels, int index);

// Index of the first label equal to the text (exact, case-sensitive), or -1.
int indexForLabel (const juce::StringArray& labels, const juce::String& text);

// The parameters' raw values, looked up once so that the audio thread reads
// them by ParamId without any string lookup. Valid while the tree lives.
class ParamValues
{
public:
    explicit ParamValues (const juce::AudioProcessorValueTreeState& state);

    // The raw value in the parameter's own units.
    float get (ParamId id) const noexcept
    {
        return raw[static_cast<size_t> (id)]->load (std::memory_order_relaxed);
    }

    // A switch is on when its raw value is above 0.5.
    bool isOn (ParamId id) const noexcept    { return get (id) > 0.5f; }

    // A choice or int value: the raw value truncated toward zero.
    int index (ParamId id) const noexcept    { return static_cast<int> (get (id)); }

    // The parameter object, for writers (host notification, gestures).
    juce::RangedAudioParameter* param (ParamId id) const noexcept
    {
        return objects[static_cast<size_t> (id)];
    }

private:
    std::array<std::atomic<float>*, numParameters> raw {};
    std::array<juce::RangedAudioParameter*, numParameters> objects {};

    JUCE_DECLARE_NON_COPYABLE (ParamValues)
};

} // namespace orvelle
