// Orvelle's parameter layout against an independently written table of every
// parameter, plus the texts, the automation rule and the audio-thread value cache.

#include <gtest/gtest.h>

#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace
{

// Each value names the parameter class that `kindOf` detects. The order Float, Bool, Choice, Int
// also fixes the slots 0 to 3 of the `counts` array in the class-count test.
enum class Kind { Float, Bool, Choice, Int };

// One expected parameter as the table states it, compared field by field with the object the
// layout registers at the same position.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // For floats these are the range in the parameter's own units and the default. Bools are 0 to
    // 1 with step 1. Choices and ints start at 0 with step 1, and their maximum is the number of
    // texts minus one.
    float min, max, step, skew, def;   // choices and ints: max/step/skew unused (max from texts)
    const char* label;
    // Must agree both with the registered parameter's `isAutomatable()` and with
    // `isHostAutomatableId` for the same ID.
    bool automatable;
    const char* texts;                 // choices and ints: "|"-separated texts by index
};

// Short flags so the table's last column reads as Y or N for automatable.
constexpr bool Y = true, N = false;

// Takes doubles so the table can be written with plain literals, then narrows every number to
// float, the type the framework's ranges compare against.
constexpr Row F (const char* id, const char* name, double mn, double mx, double step, double skew, double def,
                 const char* label, bool automatable)
{
    return { id, name, Kind::Float, (float) mn, (float) mx, (float) step, (float) skew, (float) def, label, automatable, "" };
}

// A bool is a 0 to 1 range with step 1 and skew 1. Its default becomes 1.0 or 0.0, the value the
// tree reports for on or off.
constexpr Row B (const char* id, const char* name, bool on, bool automatable)
{
    return { id, name, Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f, "", automatable, "" };
}

// `def` is an index into the texts. For example, limRMode's 2 selects "Smooth-Fast (M3)".
constexpr Row C (const char* id, const char* name, int def, const char* texts, bool automatable)
{
    return { id, name, Kind::Choice, 0.0f, 0.0f, 1.0f, 1.0f, (float) def, "", automatable, texts };
}

// Same shape as a choice row. It stays a separate kind because the layout registers these
// parameters as integer parameters with text labels, and `kindOf` tells the two apart.
constexpr Row I (const char* id, const char* name, int def, const char* texts, bool automatable)
{
    return { id, name, Kind::Int, 0.0f, 0.0f, 1.0f, 1.0f, (float) def, "", automatable, texts };
}

// Positions 1-164, in registration order.
const Row expectedRows[] =
{
    // Input and global
    B ("bypass", "Bypass", false, Y),
    F ("inputGain", "Input Gain", -12, 12, 0.1, 1, 0, "dB", Y),
    B ("matchGainOn", "Match Gain", false, N),
    C ("listenMode", "Listen Mode", 0, "None|Mono|Sides|Laptop|Smartphone|Car|Home Cinema|Sub|Bass|Medium|Highs|Air", N),
    I ("filterLowCut", "Low Cut", 0, "OFF|12|18|24|30|36|43|54", Y),
    I ("filterHighCut", "High Cut", 6, "7.5k|9k|11k|12.5k|18k|28k|OFF", Y),
    B ("autoMasterOn", "Auto Master", false, N),
    // Spectral
    B ("spectralOn", "Spectral On", true, Y),
    F ("spectralAmount", "Amount", 0, 100, 0.1, 1, 0, "%", Y),
    B ("spectralMatchMode", "Spectral Match Mode", true, N),
    B ("spectralMatch12Bands", "Spectral Match 12 Bands", false, N),
    B ("spectralMatch60Bands", "Spectral Match 60 Bands", true, N),
    B ("spectralHQ", "Spectral High Quality", false, N),
    F ("spectralResonanceTame", "Spectral Resonance Tame", 0, 100, 0.1, 1, 0, "%", N),
    B ("spectralCutOnly", "Spectral Cut Only", false, N),
    F ("spectralSmoothMs", "Spectral Smooth", 0.5, 80, 0.5, 1, 8, "ms", N),
    F ("spectralReturnMs", "Spectral Return", 0.5, 300, 0.5, 1, 8, "ms", N),
    F ("spectralTransientProtect", "Spectral Protect", 0, 100, 0.1, 1, 0, "%", N),
    F ("spectralMaxFreq", "Spectral Max Freq", 500, 20000, 10, 1, 20000, "Hz", N),
    F ("spectralThreshold", "Spectral Threshold", -30, -6, 0.1, 1, -17, "", N),
    F ("spectralHiRolloff", "Spectral HiRoll", 0, 1, 0.01, 1, 0, "", N),
    F ("spectralBoostQ", "Spectral BoostQ", 0.1, 3, 0.01, 1, 0.1, "", N),
    F ("spectralCutQ", "Spectral CutQ", 0.1, 3, 0.01, 1, 0.91, "", N),
    F ("spectralRange", "Spectral Range", 1, 6, 0.1, 1, 6, "", N),
    // Comp macros
    B ("compOn", "Comp On", true, Y),
    F ("compGlue", "Glue", 0, 100, 0.1, 1, 0, "%", Y),
    F ("compDetail", "Detail", 0, 100, 0.1, 1, 0, "%", Y),
    F ("compTrim", "Trim", -6, 6, 0.1, 1, 0, "dB", N),
    // Glue
    F ("glueMakeup", "Glue Makeup", 0, 12, 0.1, 1, 3, "dB", N),
    F ("glueAttLow", "Glue Att Low", 1, 120, 0.5, 0.5, 40, "ms", N),
    F ("glueRelLow", "Glue Rel Low", 1, 800, 0.5, 0.35, 100, "ms", N),
    F ("glueAttMid", "Glue Att Mid", 1, 120, 0.5, 0.5, 25, "ms", N),
    F ("glueRelMid", "Glue Rel Mid", 1, 800, 0.5, 0.35, 80, "ms", N),
    F ("glueAttHigh", "Glue Att High", 1, 120, 0.5, 0.5, 20, "ms", N),
    F ("glueRelHigh", "Glue Rel High", 1, 800, 0.5, 0.35, 70, "ms", N),
    F ("glueXoverLow", "Glue Xover Low", 40, 1000, 1, 0.5, 120, "Hz", N),
    F ("glueXoverHigh", "Glue Xover High", 800, 12000, 1, 0.5, 6000, "Hz", N),
    F ("glueRatioLow", "Glue Ratio Low", 0, 16, 0.1, 1, 2, ":1", N),
    F ("glueRatioMid", "Glue Ratio Mid", 0, 16, 0.1, 1, 3, ":1", N),
    F ("glueRatioHigh", "Glue Ratio High", 0, 16, 0.1, 1, 3, ":1", N),
    F ("glueThreshLow", "Glue Thresh Low", -24, 24, 0.1, 1, 0, "dB", N),
    F ("glueThreshMid", "Glue Thresh Mid", -24, 24, 0.1, 1, 0, "dB", N),
    F ("glueThreshHigh", "Glue Thresh High", -24, 24, 0.1, 1, 0, "dB", N),
    F ("glueKneeLow", "Glue Knee Low", -18, 18, 0.1, 1, 0, "dB", N),
    F ("glueKneeMid", "Glue Knee Mid", -18, 18, 0.1, 1, 0, "dB", N),
    F ("glueKneeHigh", "Glue Knee High", -18, 18, 0.1, 1, 0, "dB", N),
    // Detail
    B ("detailMbMode", "Detail MB", true, N),
    F ("detailThresh", "Detail Thresh", -36, -6, 0.1, 1, -12, "dB", N),
    F ("detailBoost", "Detail Boost", 0, 12, 0.1, 1, 6, "dB", N),
    F ("detailCurve", "Detail Curve", 0.3, 1.5, 0.01, 1, 1, "", N),
    F ("detailResp", "Detail Resp", 1, 50, 0.5, 1, 11, "ms", N),
    F ("detailRelease", "Detail Release", 1, 400, 1, 1, 20, "ms", N),
    F ("detailDensity", "Detail Density", 0, 1, 0.01, 1, 0, "", N),
    F ("detailTransient", "Detail Transient Protect", 0, 1, 0.01, 1, 0, "", N),
    F ("detailXoverHz", "Detail Xover", 60, 300, 1, 1, 120, "Hz", N),
    B ("detailMacro", "Detail Macro Mode", true, N),
    F ("detailMacWin", "Detail Macro Window", 100, 2000, 1, 0.5, 400, "ms", N),
    F ("detailMacRatio", "Detail Macro Ratio", 1.2, 4, 0.1, 1, 1.8, "", N),
    F ("detailMacRise", "Detail Macro Rise", 100, 3000, 1, 0.5, 800, "ms", N),
    F ("detailMacFall", "Detail Macro Fall", 30, 1000, 1, 0.5, 120, "ms", N),
    // Analog, Stereo
    B ("analogOn", "Analog On", true, Y),
    F ("drive", "Drive", 0, 100, 0.1, 1, 10, "%", Y),
    B ("driveOversample", "Drive Oversample", false, N),
    B ("stereoOn", "Stereo On", true, Y),
    F ("stereoWidth", "Width", 0, 100, 0.1, 1, 50, "%", Y),
    B ("stereoBassMono", "Stereo Bass Mono", true, Y),
    // EQ
    B ("eqOn", "EQ On", true, Y),
    F ("eqBass", "Bass", -9, 9, 0.1, 1, 0, "", Y),
    C ("eqBassType", "Bass Type", 0, "Type 1|Type 2|Type 3", N),
    F ("eqAir", "Air", -9, 9, 0.1, 1, 0, "", Y),
    C ("eqAirType", "Air Type", 0, "Type 1|Type 2", N),
    B ("eqAirCompOn", "Air Comp On", true, N),
    B ("eqAirSolo", "Air Solo (dev)", false, N),
    F ("eqAirCompThresh", "Air Comp Threshold", -40, 0, 0.1, 1, -12, "", N),
    F ("eqAirCompRatio", "Air Comp Ratio", 1, 20, 0.1, 0.5, 2, "", N),
    F ("eqAirCompKnee", "Air Comp Knee", 0, 24, 0.1, 1, 24, "", N),
    F ("eqAirCompAttack", "Air Comp Attack", 0.01, 50, 0.01, 0.3, 0.1, "", N),
    F ("eqAirCompRelease", "Air Comp Release", 10, 2000, 1, 0.4, 69, "", N),
    // Clipper
    B ("clipOn", "Clipper On", true, Y),
    F ("clipGain", "Clip Gain", -12, 12, 0.1, 1, 0, "dB", Y),
    B ("clipOversample", "Clip Oversample", true, N),
    B ("clipSafeClamp", "Clip OS Safety Clamp", true, N),
    // Limiter switches and main controls
    B ("limOn", "Limiter On", true, Y),
    B ("limTruePeak", "Limiter True Peak", false, Y),
    B ("limLink", "Limiter Stereo Link", true, N),
    B ("limVintage", "Limiter Vintage", false, N),
    B ("limOversample", "Limiter Oversample", false, N),
    B ("limDualRelease", "Limiter Dual Release", false, N),
    B ("limLfDecouple", "Limiter LF Decouple", false, N),
    F ("limLfCrossHz", "LF Cross", 60, 300, 1, 1, 120, "Hz", N),
    F ("limLfLowRelMs", "LF Low Rel", 20, 400, 1, 1, 150, "ms", N),
    F ("limLfLowAtkMs", "LF Low Atk", 0, 50, 0.1, 1, 5, "ms", N),
    F ("limLfLink", "LF Link", 0, 100, 0.5, 1, 0, "%", N),
    F ("limRelMs", "Limiter Release", 1, 300, 0.5, 0.4, 2.5, "ms", N),
    F ("limLookaheadMs", "Limiter Lookahead", 0.3, 5, 0.05, 1, 1.9, "ms", N),
    F ("limAttack", "Limiter Attack", 0, 100, 1, 1, 0, "%", N),
    F ("limKnee", "Limiter Knee", 0.5, 12, 0.1, 1, 3, "dB", N),
    B ("limReactive", "Limiter Reactive", true, N),
    // Reactive core
    F ("limRAttack", "Reactive Attack", 0.5, 34, 0.1, 0.4, 5.1, "ms", N),
    F ("limRRelease", "Reactive Release", 1, 843, 1, 0.35, 6, "ms", N),
    C ("limRMode", "Reactive Mode", 2, "Discrete (M1)|Smooth (M2)|Smooth-Fast (M3)", N),
    F ("limRJerk", "Reactive Jerk", 0, 100, 1, 1, 30, "%", N),
    F ("limRKnee", "Reactive Drive", 0, 100, 1, 1, 0, "%", N),
    B ("limRByCtrl", "Reactive Bypass Controller", false, N),
    B ("limRByClip", "Reactive Bypass OS Clamp", false, N),
    B ("limRBySafety", "Reactive Bypass Safety", false, N),
    B ("limRHold", "Reactive Peak-Hold (A)", false, N),
    F ("limRHoldMs", "Reactive Hold Time", 0, 28, 0.1, 1, 5, "ms", N),
    B ("limRSoftClip", "Reactive Soft-Clip (B)", true, N),
    B ("limRAutoRel", "Reactive Auto-Release (C)", false, N),
    F ("limRAutoRelAmt", "Reactive Auto-Release Amt", 0, 100, 1, 1, 50, "%", N),
    F ("limRClipKnee", "Reactive Clip Knee", 30, 95, 1, 1, 60, "%", N),
    B ("limRTpTrim", "Reactive TP Trim (E)", false, N),
    B ("limRDetHpf", "Reactive Det HPF (F)", false, N),
    F ("limRDetHpfHz", "Reactive Det HPF Freq", 20, 200, 1, 0.5, 60, "Hz", N),
    F ("limRLink", "Reactive Stereo Link", 0, 100, 1, 1, 100, "%", N),
    F ("limRSlopeX", "Reactive Anticipation", 0, 8, 0.1, 1, 4, "", N),
    F ("limRSlopeSm", "Reactive Anticipation Smooth", 0, 100, 1, 1, 0, "%", N),
    B ("limRDelta", "Reactive Delta Monitor (I)", false, N),
    B ("limRMbPre", "Reactive MB Pre-Stage (J)", false, N),
    // Type 3 core and clean mode
    B ("limRInvisible", "Limiter Type 3", true, N),
    B ("limRRiderOn", "T3 Ride Stage", true, N),
    B ("limRRiderSmart", "T3 Smart Ride", false, N),
    B ("limRNotchAdapt", "T3 Adaptive Notch", false, N),
    B ("limRT3Link", "T3 Stereo Link", false, N),
    F ("limRT3Cap", "T3 Ride Cap", 0, 8, 0.1, 1, 3, "dB", N),
    F ("limRT3Character", "T3 Character", 0, 100, 0.1, 1, 0, "%", N),
    F ("limRT3Trim", "T3 Loudness Comp", 0, 4, 0.05, 1, 0, "dB", N),
    B ("limRLfHold", "T3 LF Hold", false, N),
    B ("limClean", "Limiter Clean", true, N),
    F ("limRHfFreq", "T3 HF Prot Freq", 50, 4000, 1, 0.35, 500, "Hz", N),
    F ("limRHfMargin", "T3 HF Prot Margin", 0, 6, 0.1, 1, 1, "dB", N),
    F ("limRHfRel", "T3 HF Prot Rel", 2, 50, 0.5, 1, 10, "ms", N),
    F ("limRHfAtk", "T3 HF Prot Attack", 0, 150, 0.5, 1, 0, "ms", N),
    B ("limRByDips", "T3 Bypass Dips", false, N),
    B ("limRByCap", "T3 Bypass Cap", false, N),
    F ("limRRiderAtk", "T3 Ride Attack", 0, 20, 0.1, 1, 2, "ms", N),
    // AutoMaster options
    F ("amSplitMode", "AM Clip/Lim Split", 0, 5, 1, 1, 1, "", N),
    B ("amCleanMax", "AM Clean-Max", true, N),
    B ("amClipStyle", "AM Clip Style", false, N),
    B ("amAcoustic", "AM Acoustic Style", false, N),
    F ("amCleanThresh", "AM Clean Threshold", 0.5, 15, 0.05, 1, 3.5, "", N),
    F ("amCleanPeak", "AM Clean Peak", 1, 30, 0.05, 1, 6, "", N),
    F ("amCleanFloor", "AM Clean Floor (LUFS)", -14, -9, 0.1, 1, -11, "", N),
    F ("amCleanCap", "AM Clean Cap (LUFS)", -9, -4.5, 0.1, 1, -5.5, "", N),
    F ("amCleanFlatMs", "AM Clean Flat (ms)", 0.25, 12, 0.05, 1, 8, "", N),
    // Window options
    B ("uiShowHands", "UI Show Hands", true, N),
    B ("uiShowBeta", "UI Show Beta Badge", true, N),
    B ("uiBgWhite", "UI White Background", false, N),
    B ("uiShowVersionInfo", "UI Show Version Info", true, N),
    // Limiter multiband, LF, solo, gain
    B ("limMbMode", "Limiter Multiband", true, N),
    F ("limMbCrossHz", "MB Cross", 60, 300, 1, 1, 120, "Hz", N),
    F ("limMbLowRelMs", "MB Low Rel", 1, 100, 0.5, 1, 5, "ms", N),
    F ("limMbHighRelMs", "MB High Rel", 0.5, 50, 0.5, 1, 1, "ms", N),
    F ("limMbLowAtkMs", "MB Low Atk", 0, 50, 0.1, 1, 13, "ms", N),
    F ("limMbHighAtkMs", "MB High Atk", 0, 50, 0.1, 1, 10, "ms", N),
    F ("limBrickRelMs", "Brick Rel", 1, 300, 0.5, 0.4, 2, "ms", N),
    F ("limLfHighRelMs", "LF High Rel", 1, 100, 0.5, 1, 8, "ms", N),
    B ("limLfSoloLow", "LF Solo Low", false, N),
    B ("limLfSoloHigh", "LF Solo High", false, N),
    B ("limSoloLimited", "Solo Through Limiter", false, N),
    F ("limGain", "Limiter Gain", -12, 12, 0.1, 1, 0, "dB", Y),
    C ("limMode", "Limiter Mode", 0, "Modern|Vintage", N),
    // True peak
    B ("tpOn", "True Peak", true, N),
};

// The test compares this count with the library's own `numParameters`, so the table cannot
// silently drift from the layout.
constexpr int numExpectedRows = (int) (sizeof (expectedRows) / sizeof (expectedRows[0]));

juce::StringArray textsOf (const Row& row)
{
    // Splits on "|" with no quote characters. For example, "Type 1|Type 2" gives two entries. Rows
    // built by F and B carry no texts.
    return juce::StringArray::fromTokens (row.texts, "|", "");
}

void expectNearValue (float expected, float actual)
{
    // The tolerance scales with the size of the value. An expected 20000 allows 2, while any
    // expected value up to 1 in size allows 1e-4.
    EXPECT_NEAR (expected, actual, 1.0e-4f * std::max (1.0f, std::abs (expected)));
}

// The host's parameter number: h = 31h + c over the ID, 32-bit unsigned, top bit cleared.
std::uint32_t hostNumber (const char* id)
{
    // Unsigned arithmetic wraps modulo 2^32, so the running hash overflows without undefined
    // behaviour.
    std::uint32_t h = 0;

    // The cast through unsigned char makes each byte add 0 to 255, never a negative number,
    // whatever the signedness of char.
    for (auto* c = id; *c != 0; ++c)
        h = 31u * h + (std::uint32_t) (unsigned char) *c;

    // Clearing the top bit keeps the number within the non-negative range of a 32-bit signed int.
    return h & 0x7fffffffu;
}

// A processor that does nothing, needed only because the value tree registers its parameters into
// a processor. Reading `getParameters()` from it afterwards gives them in registration order.
class DummyProcessor final : public juce::AudioProcessor
{
public:
    const juce::String getName() const override                  { return "Dummy"; }
    void prepareToPlay (double, int) override                     {}
    void releaseResources() override                              {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                  { return 0.0; }
    bool acceptsMidi() const override                             { return false; }
    bool producesMidi() const override                            { return false; }
    juce::AudioProcessorEditor* createEditor() override           { return nullptr; }
    bool hasEditor() const override                               { return false; }
    int getNumPrograms() override                                 { return 1; }
    int getCurrentProgram() override                              { return 0; }
    void setCurrentProgram (int) override                         {}
    const juce::String getProgramName (int) override              { return {}; }
    void changeProgramName (int, const juce::String&) override    {}
    void getStateInformation (juce::MemoryBlock&) override        {}
    void setStateInformation (const void*, int) override          {}
};

// Each test gets a fresh processor and tree, so every parameter starts at its default and writes
// in one test never leak into another.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    DummyProcessor processor;
    // Keeps at least 3000 units and 30 transactions, following the framework's constructor
    // arguments.
    juce::UndoManager undoManager { 3000, 30 };
    // Declared after `processor` and `undoManager` because members are built in declaration order,
    // and the tree needs both to exist first.
    juce::AudioProcessorValueTreeState tree { processor, &undoManager, "Parameters", orvelle::createParameterLayout() };

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = tree.getParameter (id);
        // Throwing instead of returning null makes a mistyped or missing ID fail the test with its
        // name rather than crash on a dereference.
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }

    // The value, in the parameter's own units, that the host's text sets.
    float valueForText (const char* id, const char* text)
    {
        auto& p = param (id);
        // `getValueForText` answers in the normalised 0 to 1 scale. Converting back through the
        // range gives units that can be compared with the table, after the range has snapped and
        // limited the value.
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    juce::String textForValue (const char* id, float value)
    {
        auto& p = param (id);
        // A maximum length of 0 asks for the full text with no truncation.
        return p.getText (p.convertTo0to1 (value), 0);
    }
};

// A parameter of any other class throws, which fails the calling test.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    // Each class is checked separately, because the four kinds are distinct classes and a
    // parameter matches exactly one cast.
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)  return Kind::Float;
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)   return Kind::Bool;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) return Kind::Choice;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)    return Kind::Int;
    throw std::runtime_error ("unexpected parameter class");
}

} // namespace

// Walks the registered parameters in order and checks each against the table row at the same
// position: ID, enum name, name, class, label, flags, range, default and every text.
TEST_F (ParameterLayoutTest, EveryParameterMatchesTheTableInRegistrationOrder)
{
    // Both counts are asserted before the loop, so indexing `params[i]` never runs past either
    // side.
    ASSERT_EQ (numExpectedRows, orvelle::numParameters);
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), numExpectedRows);

    for (int i = 0; i < numExpectedRows; ++i)
    {
        const auto& row = expectedRows[i];
        // Failures report the 1-based table position and the ID, matching the numbering in the
        // table's heading.
        SCOPED_TRACE (std::to_string (i + 1) + " " + row.id);

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), juce::String (row.id));
        // Casting the loop index to `ParamId` relies on the enum following registration order,
        // which is also checked at compile time below.
        EXPECT_STREQ (orvelle::paramIdString (static_cast<orvelle::ParamId> (i)), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        // A length limit of 100 keeps long names from being cut before they are compared.
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        EXPECT_EQ (kindOf (p), row.kind);
        EXPECT_EQ (p->getLabel(), juce::String (row.label));
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        const auto texts = textsOf (row);
        // For a text-driven row the end of the range is derived from its texts. For example,
        // listenMode has 12 texts, so the range ends at 11, and filterHighCut's 7 texts end it at
        // 6.
        const auto expectedMax = texts.isEmpty() ? row.max : (float) (texts.size() - 1);
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, expectedMax);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The tree starts at the default, in the parameter's own units.
        expectNearValue (row.def, tree.getRawParameterValue (row.id)->load());
        // The same default is checked a second time through the parameter's own default in 0 to 1
        // form, converted back to units.
        expectNearValue (row.def, p->convertFrom0to1 (p->getDefaultValue()));

        if (row.kind == Kind::Choice)
        {
            // The choice list itself, joined back with "|", must equal the table's string exactly,
            // including order and spelling.
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p)->choices.joinIntoString ("|"), juce::String (row.texts));
        }

        // Every index must display as its table text. For ints this checks the label text rather
        // than the bare number.
        for (int k = 0; k < texts.size(); ++k)
            EXPECT_EQ (p->getText (p->convertTo0to1 ((float) k), 0), texts[k]) << "index " << k;
    }
}

TEST_F (ParameterLayoutTest, ClassCountsAndUniqueIdsAndNames)
{
    // Indexed by `Kind`, so Float, Bool, Choice and Int land in slots 0 to 3.
    int counts[4] {};
    // A duplicate ID or name collapses in its set, so a size below 164 reveals it.
    std::set<juce::String> ids, names;

    for (auto* p : processor.getParameters())
    {
        ++counts[(int) kindOf (p)];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ids.insert (ranged->getParameterID());
        names.insert (ranged->getName (100));
        // The test caps IDs at 24 characters and full names at 28.
        EXPECT_LE (ranged->getParameterID().length(), 24);
        EXPECT_LE (ranged->getName (100).length(), 28);
    }

    // These four counts add up to 164, the table's length.
    EXPECT_EQ (counts[(int) Kind::Float], 96);
    EXPECT_EQ (counts[(int) Kind::Bool], 61);
    EXPECT_EQ (counts[(int) Kind::Choice], 5);
    EXPECT_EQ (counts[(int) Kind::Int], 2);
    EXPECT_EQ ((int) ids.size(), 164);
    EXPECT_EQ ((int) names.size(), 164);
}

TEST (ParameterIds, EnumFollowsRegistrationOrder)
{
    // Compile-time spot checks at the first, a middle and the last position, plus `count`, which
    // must equal the number of parameters.
    static_assert (static_cast<int> (orvelle::ParamId::bypass) == 0);
    static_assert (static_cast<int> (orvelle::ParamId::filterHighCut) == 5);
    static_assert (static_cast<int> (orvelle::ParamId::limRMode) == 100);
    static_assert (static_cast<int> (orvelle::ParamId::tpOn) == 163);
    static_assert (static_cast<int> (orvelle::ParamId::count) == 164);
}

// `isHostAutomatableId` must match IDs exactly. The cases show it is case-sensitive, does not trim
// spaces, and rejects the empty ID.
TEST (HostAutomation, OnlyTheListedIdsExactly)
{
    const struct { const char* id; bool expected; } cases[] =
    {
        { "bypass", true }, { "Bypass", false }, { "limOn", true }, { "limOn ", false },
        { " limOn", false }, { "limTruePeak", true }, { "", false }, { "limgain", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isHostAutomatableId (c.id), c.expected) << '"' << c.id << '"';

    int automatable = 0;

    for (const auto& row : expectedRows)
    {
        // Every ID in the table must get the same answer as its automatable column, so the rule
        // and the layout cannot disagree.
        EXPECT_EQ (isHostAutomatableId (row.id), row.automatable) << row.id;
        automatable += row.automatable ? 1 : 0;
    }

    // Exactly 22 parameters are open to host automation.
    EXPECT_EQ (automatable, 22);
}

TEST (HostAutomation, HostNumbersAreTheIdHashAndDistinct)
{
    // One value pinned by hand, so the formula in `hostNumber` is checked against a fixed number
    // and not only against the framework.
    EXPECT_EQ (hostNumber ("bypass"), 773352680u);

    std::set<std::uint32_t> numbers;

    // Each ID's number must equal the framework's string hash with the same top bit cleared, cast
    // to unsigned before masking.
    for (const auto& row : expectedRows)
    {
        // The plug-in wrappers number parameters with the framework's string hash.
        EXPECT_EQ (hostNumber (row.id), (std::uint32_t) juce::String (row.id).hashCode() & 0x7fffffffu) << row.id;
        numbers.insert (hostNumber (row.id));
    }

    // No two IDs may share a number. A collision would shrink the set below 164.
    EXPECT_EQ ((int) numbers.size(), 164);
}

TEST (ValueText, DecimalsFollowTheStep)
{
    // The expected decimals are those needed to write the step exactly. For example, 0.25 needs 2,
    // 0.05 needs 2 and 0.5 needs 1, while whole steps and a zero step need none.
    const struct { float step; int decimals; } cases[] =
    {
        { 0.05f, 2 }, { 0.01f, 2 }, { 0.1f, 1 }, { 0.5f, 1 }, { 0.25f, 2 },
        { 1.0f, 0 }, { 10.0f, 0 }, { 0.001f, 3 }, { 0.0000001f, 7 }, { 0.0f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (orvelle::decimalsForStep (c.step), c.decimals) << c.step;
}

// Value-to-text rows: the number of decimals comes from the step. limLookaheadMs has step 0.05, so
// its default shows as "1.90". spectralMaxFreq has step 10, so 12344 snaps to 500 + 1184 × 10 =
// 12340. inputGain at -0.01 expects "0.0" with no sign.
TEST_F (ParameterLayoutTest, ValueToText)
{
    // NAN: the parameter's default.
    const struct { const char* id; float value; const char* text; } cases[] =
    {
        { "limLookaheadMs",  NAN,      "1.90" },
        { "spectralMaxFreq", NAN,      "20000" },
        { "spectralMaxFreq", 12344.0f, "12340" },
        { "glueRatioLow",    NAN,      "2.0" },
        { "detailMacRatio",  NAN,      "1.8" },
        { "detailCurve",     NAN,      "1.00" },
        { "eqAirCompAttack", NAN,      "0.10" },
        { "amSplitMode",     NAN,      "1" },
        { "limRT3Trim",      NAN,      "0.00" },
        { "inputGain",       NAN,      "0.0" },
        { "inputGain",       -12.0f,   "-12.0" },
        { "inputGain",       -0.01f,   "0.0" },
        { "amCleanCap",      NAN,      "-5.5" },
        { "bypass",          NAN,      "Off" },
        { "spectralOn",      NAN,      "On" },
        { "limRMode",        NAN,      "Smooth-Fast (M3)" },
        { "listenMode",      NAN,      "None" },
        { "filterLowCut",    NAN,      "OFF" },
        { "filterHighCut",   NAN,      "OFF" },
        { "filterHighCut",   3.0f,     "12.5k" },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // A NAN row reads the current value, which is still the default in a fresh fixture. Other
        // rows convert the given value through the range first.
        const auto text = std::isnan (c.value) ? p.getCurrentValueAsText() : textForValue (c.id, c.value);
        EXPECT_EQ (text, juce::String (c.text)) << c.id << " " << c.value;
    }

    EXPECT_EQ (param ("limLookaheadMs").getLabel(), "ms");
    EXPECT_EQ (param ("spectralMaxFreq").getLabel(), "Hz");
    EXPECT_EQ (param ("glueRatioLow").getLabel(), ":1");
    // With a maximum length of 3, the full text "1.90" is cut to its first three characters.
    EXPECT_EQ (param ("limLookaheadMs").getText (param ("limLookaheadMs").getValue(), 3), "1.9");
}

// Text-to-value rows: parsed numbers are snapped to the step from the range start and limited to
// the range. For example, limLookaheadMs "1.93 ms" gives 0.3 + round(32.6) × 0.05 = 1.95, and
// amCleanCap "-6.04" gives -9 + 30 × 0.1 = -6.0. Unmatched label texts such as "18 Hz" or "off"
// expect index 0.
TEST_F (ParameterLayoutTest, TextToValue)
{
    const struct { const char* id; const char* text; float value; } cases[] =
    {
        { "inputGain",       "3.14",        3.1f },
        { "inputGain",       "3.14 dB",     3.1f },
        { "inputGain",       "  -2.96",     -3.0f },
        { "inputGain",       "40",          12.0f },
        { "inputGain",       "-40",         -12.0f },
        { "inputGain",       "loud",        0.0f },
        { "stereoWidth",     "1e3900000000", 50.0f },   // out of a double's range: the value stays
        { "stereoWidth",     "-1e3900000000 %", 50.0f },
        { "stereoWidth",     "1e39",        100.0f },
        { "stereoWidth",     "1e300",       100.0f },   // beyond a float: limited, not converted first
        { "stereoWidth",     "0e9999999999", 0.0f },    // an exponent too long for the framework's reader
        { "inputGain",       "12345678901234567890.5", 12.0f },
        { "limLookaheadMs",  "1.93 ms",     1.95f },
        { "limLookaheadMs",  "0",           0.3f },
        { "spectralMaxFreq", "20001",       20000.0f },
        { "spectralMaxFreq", "503 Hz",      500.0f },
        { "glueRatioLow",    "0",           0.0f },
        { "eqAirCompAttack", "0.123",       0.12f },
        { "amCleanCap",      "-6.04",       -6.0f },
        { "bypass",          "on",          1.0f },
        { "bypass",          "false",       0.0f },
        { "limRMode",        "Smooth (M2)", 1.0f },
        { "filterLowCut",    "18",          2.0f },
        { "filterLowCut",    "54",          7.0f },
        { "filterLowCut",    "18 Hz",       0.0f },
        { "filterHighCut",   "OFF",         6.0f },
        { "filterHighCut",   "12.5k",       3.0f },
        { "filterHighCut",   "off",         0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " \"" + c.text + '"');
        // Failures carry the ID and the quoted text through the trace above.
        expectNearValue (c.value, valueForText (c.id, c.text));
    }
}

// `labelForIndex` clamps out-of-range indices to the first or last label. `indexForLabel` needs an
// exact, case-sensitive match, and returns -1 otherwise, including for empty text or an added
// unit.
TEST (FilterLabels, ClampedTextsAndExactMatches)
{
    const auto& low = orvelle::lowCutLabels();
    const auto& high = orvelle::highCutLabels();

    EXPECT_EQ (low.joinIntoString ("|"), "OFF|12|18|24|30|36|43|54");
    EXPECT_EQ (high.joinIntoString ("|"), "7.5k|9k|11k|12.5k|18k|28k|OFF");

    const struct { const juce::StringArray* labels; int index; const char* text; } toText[] =
    {
        { &low, 9, "54" }, { &low, -3, "OFF" }, { &low, 2, "18" },
        { &high, 6, "OFF" }, { &high, 99, "OFF" }, { &high, -1, "7.5k" },
    };

    for (const auto& c : toText)
        EXPECT_EQ (orvelle::labelForIndex (*c.labels, c.index), juce::String (c.text)) << c.index;

    const struct { const juce::StringArray* labels; const char* text; int index; } toIndex[] =
    {
        { &low, "18", 2 }, { &low, "18 Hz", -1 }, { &low, "OFF", 0 }, { &low, "", -1 },
        { &high, "OFF", 6 }, { &high, "12.5k", 3 }, { &high, "off", -1 }, { &high, "7.5K", -1 },
    };

    for (const auto& c : toIndex)
        EXPECT_EQ (orvelle::indexForLabel (*c.labels, c.text), c.index) << '"' << c.text << '"';
}

TEST_F (ParameterLayoutTest, ValueCacheReadsTheTree)
{
    // Built from the tree. Every following lookup goes through this one object.
    orvelle::ParamValues values (tree);

    for (int i = 0; i < numExpectedRows; ++i)
    {
        const auto id = static_cast<orvelle::ParamId> (i);
        // Every `ParamId` must resolve to a parameter object whose ID is the table's ID at that
        // position.
        ASSERT_NE (values.param (id), nullptr);
        EXPECT_EQ (values.param (id)->getParameterID(), juce::String (expectedRows[i].id));
        // `get` answers in the parameter's own units, so it matches the table default directly.
        expectNearValue (expectedRows[i].def, values.get (id));
    }

    using orvelle::ParamId;
    // `index` gives choice and int parameters as whole indices: 2 is limRMode's default, and 6 is
    // filterHighCut's "OFF".
    EXPECT_EQ (values.index (ParamId::limRMode), 2);
    EXPECT_EQ (values.index (ParamId::filterHighCut), 6);
    EXPECT_TRUE (values.isOn (ParamId::spectralOn));
    EXPECT_FALSE (values.isOn (ParamId::bypass));

    // Writes through the parameter objects reach the cached values.
    const struct { ParamId id; float value; } writes[] =
    {
        { ParamId::limGain, -3.5f }, { ParamId::bypass, 1.0f }, { ParamId::listenMode, 11.0f }, { ParamId::filterLowCut, 4.0f },
    };

    for (const auto& w : writes)
    {
        auto* p = values.param (w.id);
        // The write goes through the normalised setter, as a host or editor would make it, and the
        // cache is read straight afterwards with no update step in between.
        p->setValueNotifyingHost (p->convertTo0to1 (w.value));
        expectNearValue (w.value, values.get (w.id));
    }

    EXPECT_TRUE (values.isOn (ParamId::bypass));
    // 11 is listenMode's last index, so the write at the top of the range reads back unchanged.
    EXPECT_EQ (values.index (ParamId::listenMode), 11);
    EXPECT_EQ (values.index (ParamId::filterLowCut), 4);
}
