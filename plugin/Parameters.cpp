/*
 * Builds the plug-in's parameters from the rows of ParameterTable.h and gives fast lookups into
 * them. The table is expanded several times with different macro definitions. These expansions
 * count the rows by kind for compile-time checks, list the ID strings in row order and create one
 * framework parameter per row. Float parameters get text functions that show a fixed number of
 * decimals taken from their step and read typed numbers with range limiting. Thin subclasses
 * report as automatable only the IDs in a fixed list. ParamValues then resolves every ID once, in
 * the same row order, to its raw value pointer and parameter object.
 */
#include "Parameters.h"

#include "platform/UntrustedText.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// The match is exact and case-sensitive against a linear scan of the list; any ID not in it,
// including an unknown one, gives false.
bool isHostAutomatableId (const juce::String& parameterId)
{
    // The host sees only the main controls of the front panel as automatable;
    // everything else is reported as non-real-time.
    static constexpr const char* automatable[] =
    {
        "bypass", "inputGain", "filterLowCut", "filterHighCut",
        "spectralOn", "spectralAmount",
        "compOn", "compGlue", "compDetail",
        "analogOn", "drive",
        "stereoOn", "stereoBassMono", "stereoWidth",
        "eqOn", "eqBass", "eqAir",
        "clipOn", "clipGain",
        "limOn", "limGain", "limTruePeak"
    };

    for (auto* id : automatable)
        if (parameterId == id)
            return true;

    return false;
}

namespace
{

// Thin parameter classes: the framework's behaviour, plus the automation rule.
class HostFloat final : public juce::AudioParameterFloat
{
public:
    // fromText is given to the framework through the attributes and also kept here for
    // getValueForText.
    HostFloat (const juce::ParameterID& id, const juce::String& name, juce::NormalisableRange<float> range,
               float defaultValue, const juce::AudioParameterFloatAttributes& attributes,
               std::function<float (const juce::String&)> fromText)
        : juce::AudioParameterFloat (id, name, range, defaultValue, attributes.withValueFromStringFunction (fromText)),
          valueFromText (std::move (fromText))
    {
    }
    ~HostFloat() override = default;
    bool isAutomatable() const override    { return isHostAutomatableId (getParameterID()); }

    // A typed number beyond the range of a double would read as 0; it changes
    // nothing instead.
    float getValueForText (const juce::String& text) const override
    {
        // When the reader finds no number, the parameter's current value is normalised and handed
        // back, so the host's set leaves it where it was.
        return convertTo0to1 (parseLeadingNumberOrZero (text) ? valueFromText (text) : get());
    }

private:
    std::function<float (const juce::String&)> valueFromText;
};

class HostBool final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    ~HostBool() override = default;
    bool isAutomatable() const override    { return isHostAutomatableId (getParameterID()); }
};

class HostChoice final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;
    ~HostChoice() override = default;
    bool isAutomatable() const override    { return isHostAutomatableId (getParameterID()); }
};

class HostInt final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    ~HostInt() override = default;
    bool isAutomatable() const override    { return isHostAutomatableId (getParameterID()); }
};

// Every parameter is created with this same version hint.
constexpr int versionHint = 1;

// Each row adds 1 when its kind's flag is true. For example, (true, false, false, false) counts
// only float rows, and all four true counts every row.
constexpr int countRows (bool isFloat, bool isBool, bool isChoice, bool isInt)
{
    return 0
       #define ORVELLE_PARAM_FLOAT(...)  + (isFloat ? 1 : 0)
       #define ORVELLE_PARAM_BOOL(...)   + (isBool ? 1 : 0)
       #define ORVELLE_PARAM_CHOICE(...) + (isChoice ? 1 : 0)
       #define ORVELLE_PARAM_INT(...)    + (isInt ? 1 : 0)
       #include "ParameterTable.h"
        ;
}

static_assert (countRows (true, true, true, true) == orvelle::numParameters, "164 rows expected");
static_assert (countRows (true, false, false, false) == 96, "96 float parameters expected");
static_assert (countRows (false, true, false, false) == 61, "61 switches expected");
static_assert (countRows (false, false, true, false) == 5, "5 choice parameters expected");
static_assert (countRows (false, false, false, true) == 2, "2 int parameters expected");

// These are in table order, and paramIdString and ParamValues index them by a ParamId's number, so
// ParamId must list the rows in the same order.
constexpr const char* idStrings[] =
{
   #define ORVELLE_PARAM_FLOAT(id, ...)  #id,
   #define ORVELLE_PARAM_BOOL(id, ...)   #id,
   #define ORVELLE_PARAM_CHOICE(id, ...) #id,
   #define ORVELLE_PARAM_INT(id, ...)    #id,
   #include "ParameterTable.h"
};

static_assert (std::size (idStrings) == static_cast<size_t> (orvelle::numParameters), "one ID string per row");

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name,
                                                       float minValue, float maxValue, float step, float skew,
                                                       float defaultValue, const char* label)
{
    const auto decimals = orvelle::decimalsForStep (step);
    // For a step of 0.1, decimals is 1 and halfLastDigit is 0.05, so -0.04 is shown as 0.0 rather
    // than -0.0.
    const auto halfLastDigit = 0.5 * std::pow (10.0, -decimals);

    // Shows exactly `decimals` decimals (trailing zeros kept), whole numbers
    // without a decimal point or exponent, and never a negative zero.
    auto toText = [decimals, halfLastDigit] (float value, int maximumLength)
    {
        juce::String text;

        if (std::abs ((double) value) < halfLastDigit)
            value = 0.0f;

        if (decimals == 0)
            text = juce::String (static_cast<juce::int64> (std::llround ((double) value)));
        else
            text = juce::String (value, decimals);

        // A maximum length of 0 or less means no limit; otherwise the text is cut to that many
        // characters.
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    };

    // The number at the start of the text, limited to the range; the
    // parameter snaps it to the step.
    // Read by our own number reader (the framework's overflows on some
    // exponents) and limited as a double, since a float cannot hold every
    // number typed.
    auto fromText = [minValue, maxValue] (const juce::String& text)
    {
        // Text with no leading number reads as 0, which the limit then moves into the range: with
        // a range of 20..200 it becomes 20.
        const auto value = parseLeadingNumberOrZero (text).value_or (0.0);
        return (float) juce::jlimit ((double) minValue, (double) maxValue, value);
    };

    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (toText));

    // An empty label leaves the attributes without one.
    if (*label != 0)
        attributes = attributes.withLabel (label);

    // The range carries the row's step and skew, so the framework snaps and skews normalised
    // values by them.
    return std::make_unique<HostFloat> (juce::ParameterID { id, versionHint }, name,
                                        juce::NormalisableRange<float> (minValue, maxValue, step, skew),
                                        defaultValue, attributes, std::move (fromText));
}

std::unique_ptr<juce::RangedAudioParameter> makeBool (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<HostBool> (juce::ParameterID { id, versionHint }, name, defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice (const char* id, const char* name,
                                                        int defaultIndex, const juce::StringArray& choices)
{
    return std::make_unique<HostChoice> (juce::ParameterID { id, versionHint }, name, choices, defaultIndex);
}

std::unique_ptr<juce::RangedAudioParameter> makeInt (const char* id, const char* name, int maxValue,
                                                     int defaultIndex, const juce::StringArray& labels)
{
    // An int parameter runs from 0 to maxValue, so it needs exactly one label per value.
    jassert (labels.size() == maxValue + 1);

    // The lists are process-wide statics, so the functions can keep a reference.
    const auto* list = &labels;

    auto attributes = juce::AudioParameterIntAttributes()
                          .withStringFromValueFunction ([list] (int value, int) { return orvelle::labelForIndex (*list, value); })
                          .withValueFromStringFunction ([list] (const juce::String& text) { return orvelle::indexForLabel (*list, text); });

    return std::make_unique<HostInt> (juce::ParameterID { id, versionHint }, name, 0, maxValue, defaultIndex, attributes);
}

} // namespace

namespace orvelle
{

const char* paramIdString (ParamId id) noexcept
{
    const auto index = static_cast<int> (id);
    jassert (index >= 0 && index < numParameters);
    // In builds without assertions, an out-of-range id is clamped to the first or last ID string
    // rather than reading outside the array.
    return idStrings[juce::jlimit (0, numParameters - 1, index)];
}

int decimalsForStep (float step) noexcept
{
    const auto interval = std::abs ((double) step);

    // A zero step or a whole-number step (within 1e-7) shows no decimals.
    if (interval == 0.0 || std::abs (interval - std::round (interval)) < 1.0e-7)
        return 0;

    // The step is scaled to 7 decimal places and trailing zero digits are stripped: 0.25 gives
    // 2500000, five zeros go, and the result is 2 decimals; 0.001 gives 3. The result is never
    // more than 7.
    auto digits = std::llround (interval * 1.0e7);
    int decimals = 7;

    while (decimals > 0 && digits % 10 == 0)
    {
        digits /= 10;
        --decimals;
    }

    return decimals;
}

const juce::StringArray& lowCutLabels()
{
    // Function-local statics are built on first call and live for the whole process, which is what
    // lets makeInt keep a pointer to them.
    static const juce::StringArray labels { "OFF", "12", "18", "24", "30", "36", "43", "54" };
    return labels;
}

const juce::StringArray& highCutLabels()
{
    static const juce::StringArray labels { "7.5k", "9k", "11k", "12.5k", "18k", "28k", "OFF" };
    return labels;
}

juce::String labelForIndex (const juce::StringArray& labels, int index)
{
    if (labels.isEmpty())
        return {};

    // An out-of-range index is clamped: 10 on the low-cut list gives "54", and -1 gives "OFF". An
    // empty list gives an empty string.
    return labels[juce::jlimit (0, labels.size() - 1, index)];
}

int indexForLabel (const juce::StringArray& labels, const juce::String& text)
{
    // The first exact, case-sensitive match wins.
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i] == text)
            return i;

    return -1;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The text functions of the two filter switches read these lists, so they
    // are complete before any parameter exists.
    lowCutLabels();
    highCutLabels();

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.reserve (static_cast<size_t> (numParameters));

   #define ORVELLE_PARAM_FLOAT(id, name, minValue, maxValue, step, skew, defaultValue, label) \
       parameters.push_back (makeFloat (#id, name, minValue, maxValue, step, skew, defaultValue, label));
   #define ORVELLE_PARAM_BOOL(id, name, defaultValue) \
       parameters.push_back (makeBool (#id, name, defaultValue));
   #define ORVELLE_PARAM_CHOICE(id, name, defaultIndex, ...) \
       parameters.push_back (makeChoice (#id, name, defaultIndex, juce::StringArray { __VA_ARGS__ }));
   #define ORVELLE_PARAM_INT(id, name, maxValue, defaultIndex, labelList) \
       parameters.push_back (makeInt (#id, name, maxValue, defaultIndex, labelList##Labels()));
   #include "ParameterTable.h"

    // One parameter per row; a mismatch would mean the table and numParameters disagree.
    jassert (parameters.size() == static_cast<size_t> (numParameters));
    return { parameters.begin(), parameters.end() };
}

// Each lookup by ID string happens once here, so later reads index arrays instead of searching the
// tree.
ParamValues::ParamValues (const juce::AudioProcessorValueTreeState& state)
{
    // Every ID is registered, so a missing one means the tree was built from a
    // different layout; fall back to a constant 0 rather than a null pointer.
    static std::atomic<float> missing { 0.0f };

    for (int i = 0; i < numParameters; ++i)
    {
        const juce::String id (idStrings[i]);
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);

        raw[static_cast<size_t> (i)] = value != nullptr ? value : &missing;
        // The parameter object is stored beside its raw value at the same index, for callers that
        // need the parameter rather than its value.
        objects[static_cast<size_t> (i)] = state.getParameter (id);
    }
}

} // namespace orvelle
