// Orvelle's window with the real processor: opened headless (the test run
// provides a virtual display), driven tick by tick through its refresh.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "editor/OrvelleBeta3Editor.h"
#include "components/EditorLayout.h"
#include "components/EditorWidgets.h"
#include "SettingsFiles.h"
#include "common/SuiteVersion.h"
#include "TempHome.h"
#include "Pictures.h"

#include <malloc.h>
#include <cmath>
#include <map>
#include <optional>

// Reaches the editor's controls for the tests.
class OrvelleEditorProbe
{
public:
    using E = OrvelleBeta3Editor;
    // Each accessor returns a reference to a member of a live editor, so a test reads and drives
    // the real control rather than a copy, and every reference is only valid while that editor
    // exists.
    static const std::vector<E::AttachedControl>& attached (E& e) { return e.attachedControls; }
    static juce::OwnedArray<E::InvisibleButton>& hotSpots (E& e) { return e.sectionHitButtons; }
    static juce::OwnedArray<E::ValueText>& readOuts (E& e)        { return e.valueTexts; }
    static juce::OwnedArray<E::ValueRing>& rings (E& e)           { return e.valueRings; }
    static juce::ComboBox& listenBox (E& e)                        { return e.listenModeBox; }
    static juce::Slider& lowCut (E& e)                             { return e.lowCutKnob; }
    static juce::Slider& highCut (E& e)                            { return e.highCutKnob; }
    static juce::Slider& bass (E& e)                               { return e.bassKnob; }
    static E::EditableKnob& inputGain (E& e)                       { return e.inputGainKnob; }
    static juce::Component& contentView (E& e)                     { return e.contentView; }
    static juce::Component& controlsView (E& e)                    { return e.controlsView; }
    static juce::LookAndFeel& fontLook (E& e)                      { return e.fontLnF; }
    static E::ImgRadio& highQuality (E& e)                         { return e.highQualityRadio; }
    static E::ImgRadio& lowLatency (E& e)                          { return e.lowLatencyRadio; }
    static E::FilterPanel& filterPanel (E& e)                      { return e.filterPanel; }
    static E::TriangleButton& filterTriangle (E& e)                { return e.filterPanelButton; }
    static E::SectionOffLabel& compOff (E& e)                      { return e.compOffLabel; }
    static juce::Label& versionLabel (E& e)                        { return e.versionLabel; }
    static juce::HyperlinkButton& updateNotice (E& e)              { return e.updateNoticeLink; }
    static juce::Component& versionBadge (E& e)                    { return e.versionBadge; }
    static juce::Component& latencyScreen (E& e)                   { return e.latencyScreen; }
    // Unlike the other accessors, this returns the badge's text by value, so it can be compared
    // after the call without holding a reference into the badge.
    static juce::String versionBadgeText (E& e)                    { return e.versionBadge.text; }
    // Writes the editor's newest-known version directly; the tests follow it with refreshTick,
    // which is where the caption and notice visibility are recomputed.
    static void setLatestVersion (E& e, const juce::String& v)     { e.latestVersion = v; }

    // Bounds of the named controls in design units.
    static std::map<juce::String, juce::Rectangle<int>> bounds (E& e)
    {
        // The map is rebuilt on every call from the controls' current bounds, each relative to its
        // own parent; it indexes rings 0 and 8, hot spots 0 and 13 and read-out 5, so the editor
        // must have built at least that many of each.
        return {
            { "driveKnob", e.driveKnob.getBounds() }, { "glueKnob", e.glueKnob.getBounds() }, { "detailKnob", e.detailKnob.getBounds() },
            { "spectralAmountKnob", e.spectralAmountKnob.getBounds() }, { "widthKnob", e.widthKnob.getBounds() },
            { "airKnob", e.airKnob.getBounds() }, { "limGainKnob", e.limGainKnob.getBounds() },
            { "clipGainKnob", e.clipGainKnob.getBounds() }, { "bassKnob", e.bassKnob.getBounds() },
            { "ring0", e.valueRings[0]->getBounds() }, { "ring8", e.valueRings[8]->getBounds() },
            { "glueLowLabel", e.glueLowLabel.getBounds() }, { "glueHighLabel", e.glueHighLabel.getBounds() },
            { "stereoDots", e.stereoDots.getBounds() }, { "trimKnob", e.trimKnob.getBounds() },
            { "digitalScreen", e.digitalScreen.getBounds() }, { "inputMeter", e.inputMeter.getBounds() },
            { "bypassButton", e.bypassButton.getBounds() }, { "matchGainButton", e.matchGainButton.getBounds() },
            { "limTruePeakButton", e.limTruePeakButton.getBounds() }, { "bassMonoButton", e.bassMonoButton.getBounds() },
            { "spectralOffLabel", e.spectralOffLabel.getBounds() }, { "stereoOffLabel", e.stereoOffLabel.getBounds() },
            { "lowLatencyRadio", e.lowLatencyRadio.getBounds() }, { "highQualityRadio", e.highQualityRadio.getBounds() },
            { "inputGainKnob", e.inputGainKnob.getBounds() }, { "filterPanel", e.filterPanel.getBounds() },
            { "screenResetButton", e.screenResetButton.getBounds() }, { "spectralOnButton", e.spectralOnButton.getBounds() },
            { "limOnButton", e.limOnButton.getBounds() }, { "hot13", e.sectionHitButtons[13]->getBounds() },
            { "hot0", e.sectionHitButtons[0]->getBounds() }, { "valueText5", e.valueTexts[5]->getBounds() },
        };
    }
};

namespace
{
    using orvelle::ui::ValueText;

    // Runs the JUCE message loop for the given milliseconds so posted callbacks, asynchronous
    // updates, deferred deletions and component animations get to run; 30 ms is the default.
    void pumpMessages (int ms = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Takes a snapshot of every ranged parameter's normalised 0..1 value keyed by its ID;
    // parameters that are not ranged are skipped. Two snapshots compare equal only with the same
    // IDs and exactly equal floats.
    std::map<juce::String, float> parameterValues (OrvelleBeta3Processor& p)
    {
        std::map<juce::String, float> values;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    // Members are built in order: the temporary home first, so the processor's settings land
    // there, then the processor, then the editor; the destructor tears the editor down first.
    struct OpenWindow
    {
        TempHome home;
        OrvelleBeta3Processor processor;
        std::unique_ptr<OrvelleBeta3Editor> editor;

        explicit OpenWindow (float scale = 1.0f)
        {
            // Set before the editor is constructed, because the window takes its size from the
            // session scale when it is built.
            processor.getSession().uiScale = scale;
            processor.getSession().stateModified = true;   // a later opening: the intro has its own tests
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
        }

        ~OpenWindow()
        {
            // The editor goes before the processor it refers to; the short message pump lets
            // anything the editor posted during teardown run while the processor and temporary
            // home still exist.
            editor.reset();
            pumpMessages (5);
        }
    };

    // The parameter IDs in the exact order the editor attaches its controls; the attachment test
    // compares index by index, so adding, removing or reordering an attachment means editing this
    // table and its count of 56.
    const char* const attachmentOrder[56] {
        "inputGain", "bypass", "matchGainOn", "listenMode", "filterLowCut", "filterHighCut", "spectralOn", "spectralHQ",
        "spectralCutOnly", "spectralAmount", "spectralSmoothMs", "spectralReturnMs", "spectralTransientProtect", "spectralMaxFreq",
        "spectralResonanceTame", "compOn", "compGlue", "compDetail", "compTrim", "analogOn", "driveOversample", "stereoOn", "drive",
        "stereoWidth", "eqOn", "eqBass", "eqAir", "clipOn", "limOn", "clipOversample", "limTruePeak", "limClean", "stereoBassMono",
        "limLink", "limVintage", "limOversample", "limDualRelease", "limLfDecouple", "limLfCrossHz", "limLfLowRelMs", "limLfHighRelMs",
        "limLfLowAtkMs", "limLfLink", "limRelMs", "limLfSoloLow", "limLfSoloHigh", "limSoloLimited", "limMbMode", "limBrickRelMs",
        "limMbCrossHz", "limMbLowRelMs", "limMbHighRelMs", "limMbLowAtkMs", "limMbHighAtkMs", "clipGain", "limGain",
    };
}

//==============================================================================
// Facts that need no window.

TEST (EditorFacts, FontRequestsResolveToTheEmbeddedFaces)
{
    using orvelle::ui::FontLnF;
    // Face 0, 1 and 2 are the regular, semibold and bold faces, 3 the monospaced one, and -1 means
    // no embedded face; the style match ignores letter case, and the platform's default sans-serif
    // name resolves like the embedded family.
    struct Case { juce::String name, style; int face; };
    const Case cases[] {
        { "Myriad Pro", "Regular", 0 }, { "Myriad Pro", "Semibold", 1 }, { "Myriad Pro", "semibold", 1 },
        { "Myriad Pro", "SemiBold", 1 }, { "Myriad Pro", "Bold", 2 }, { "Myriad Pro", "bold", 2 },
        { juce::Font::getDefaultSansSerifFontName(), "Bold", 2 }, { juce::Font::getDefaultSansSerifFontName(), "Regular", 0 },
        { juce::Font::getDefaultMonospacedFontName(), "Regular", 3 }, { "Arial", "Bold", -1 }, { "Helvetica", "Regular", -1 },
    };
    // The streamed name and style label each failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ (FontLnF::faceFor (c.name, c.style), c.face) << c.name << " / " << c.style;
}

// formatValue multiplies the value by the scale, rounds to the given decimals, adds a plus sign to
// positive results only when asked, and appends the suffix. Example: 4.5 × 100/9 is 50, shown
// "+50%"; 12.3 × 2 is 24.6, shown "25%"; zero never gets a sign.
TEST (EditorFacts, ReadOutFormatting)
{
    struct Case { double value; float scale; bool plus; int decimals; const char* suffix; const char* shown; };
    // With this scale a raw value of 9 reads as 100%, so the ±9 range of the tone controls shows
    // as ±100%.
    const float eq = 100.0f / 9.0f;
    const Case cases[] {
        { 4.5, eq, true, 0, "%", "+50%" }, { -9.0, eq, true, 0, "%", "-100%" }, { 0.0, eq, true, 0, "%", "0%" },
        { 50.0, 2.0f, false, 0, "%", "100%" }, { 12.3, 2.0f, false, 0, "%", "25%" },
        { 0.0, 1.0f, true, 1, "", "0.0" }, { 1.5, 1.0f, true, 1, "", "+1.5" }, { -3.0, 1.0f, true, 1, "", "-3.0" },
        { -0.5, 1.0f, true, 1, "", "-0.5" }, { 35.0, 1.0f, false, 0, "%", "35%" },
        { 0.25, 1.0f, false, 1, "", "0.2" },   // halves go to the even neighbour
    };
    for (const auto& c : cases)
        EXPECT_EQ (ValueText::formatValue (c.value, c.scale, c.plus, c.decimals, c.suffix), juce::String (c.shown)) << c.value;
}

// parseEntry divides the typed number by the scale: "+50" with the 100/9 scale gives 50 × 9/100 =
// 4.5, and "150" gives 13.5, since parsing itself does not clamp. A comma counts as the decimal
// point, a zero scale passes the number through unchanged, and reading stops at the first
// character that does not continue the number, so "3.5.1" is 3.5 and "6 dB" is 6.
TEST (EditorFacts, TypedEntries)
{
    struct Case { const char* typed; float scale; std::optional<double> value; };
    const float eq = 100.0f / 9.0f;
    const Case cases[] {
        { "1,5", 1.0f, 1.5 }, { "+50", eq, 4.5 }, { "50", eq, 4.5 }, { "150", eq, 13.5 }, { "-7", 1.0f, -7.0 },
        { "  ", 1.0f, std::nullopt }, { "", 2.0f, std::nullopt }, { "12", 0.0f, 12.0 }, { "3.5.1", 1.0f, 3.5 },
        // Not a number, or none a control can hold: the control keeps its value.
        { "abc", 1.0f, std::nullopt }, { "1e3900", 1.0f, std::nullopt }, { "-1e400", eq, std::nullopt },
        { "1e39", 1.0f, std::nullopt }, { "nan", 1.0f, std::nullopt }, { "inf", 1.0f, std::nullopt }, { "6 dB", 1.0f, 6.0 },
    };
    for (const auto& c : cases)
    {
        const auto v = ValueText::parseEntry (c.typed, c.scale);
        // A presence mismatch stops the test here, and the following check dereferences the result
        // only when it exists.
        ASSERT_EQ (v.has_value(), c.value.has_value()) << c.typed;
        if (v)
        {
            // A small tolerance because the division by 100/9 is not exact in binary.
            EXPECT_NEAR (*v, *c.value, 1.0e-5) << c.typed;
        }
    }
}

// Low-cut labels cover indexes 0..7 and high-cut labels 0..6; an index outside the range is
// clamped to the nearest end, so -3 reads as the first low-cut label and 12 or 9 as the last one.
TEST (EditorFacts, FilterLabels)
{
    using orvelle::ui::FilterPanel;
    const char* low[] { "OFF", "12 Hz", "18 Hz", "24 Hz", "30 Hz", "36 Hz", "43 Hz", "54 Hz" };
    const char* high[] { "7.5 kHz", "9 kHz", "11 kHz", "12.5 kHz", "18 kHz", "28 kHz", "OFF" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (FilterPanel::lowCutLabel (i), juce::String (low[i]));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (FilterPanel::highCutLabel (i), juce::String (high[i]));
    EXPECT_EQ (FilterPanel::lowCutLabel (-3), "OFF");
    EXPECT_EQ (FilterPanel::lowCutLabel (12), "54 Hz");
    EXPECT_EQ (FilterPanel::highCutLabel (9), "OFF");
}

// Each case starts again from the built-in placement and writes or deletes the same file, so no
// case sees another's values; readPlacementFile overrides only keys it can read from a JSON object
// and leaves everything else built-in.
TEST (EditorFacts, PlacementFileCases)
{
    using namespace orvelle::ui;
    struct Case { const char* json; int section; juce::Rectangle<int> spectralSwitch, spectralOff; int glueWidth; };
    // The built-in spectral switch and off-overlay rectangles, expected whenever a file changes
    // nothing that affects them.
    const juce::Rectangle<int> switchBuiltIn (25, 337, 26, 26), offBuiltIn (29, 273, 111, 32);
    // The switch x values fit x = round(ledSpecX − 6): 40 gives 34, a text read as 0 gives −6, and
    // 5000 clamped to 71.2 gives 65. Every malformed file, non-object, non-finite or
    // too-deeply-nested value leaves the built-ins, unknown keys are ignored, and a glue width of
    // 22.5 rounds to 22 while 23.5 rounds to 24.
    const Case cases[] {
        { "", 0, switchBuiltIn, offBuiltIn, 22 },
        { "{\"ledSpecX\": 40}", 0, { 34, 337, 26, 26 }, offBuiltIn, 22 },
        { "{\"offSpecSX\": 3}", 0, switchBuiltIn, { 4, 273, 161, 32 }, 22 },             // clamped to the row, confined to 1.5
        { "{\"glueLblW\": 22.5}", 0, switchBuiltIn, offBuiltIn, 22 },                    // a tie goes to the even integer
        { "{\"glueLblW\": 23.5}", 0, switchBuiltIn, offBuiltIn, 24 },
        { "[1, 2, 3]", 0, switchBuiltIn, offBuiltIn, 22 },                               // not an object
        { "{\"ledSpecX\": 40", 0, switchBuiltIn, offBuiltIn, 22 },                        // not JSON
        { "{\"ledSpecX\": 1e999}", 0, switchBuiltIn, offBuiltIn, 22 },                   // not finite
        { "{\"ledSpecX\": 1e3900000000}", 0, switchBuiltIn, offBuiltIn, 22 },           // beyond a double: not read as 0
        { "{\"ledSpecX\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[40]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}", 0, switchBuiltIn, offBuiltIn, 22 }, // nested too deep
        { "{\"ledSpecX\": 5000, \"unknown\": 3}", 0, { 65, 337, 26, 26 }, offBuiltIn, 22 }, // clamped to 31.2 + 40
        { "{\"ledSpecX\": \"abc\", \"ledSpecY\": null}", 0, { -6, 337, 26, 26 }, offBuiltIn, 22 }, // a text without a number reads 0; null is ignored
    };
    // The temporary home gives the file a private directory that is removed with it.
    TempHome home;
    for (const auto& c : cases)
    {
        auto values = builtInPlacement();
        const auto file = home.path().getChildFile ("place.json");
        // An empty case deletes the file so the missing-file path is tested too.
        if (juce::String (c.json).isNotEmpty())
            file.replaceWithText (c.json);
        else
            file.deleteFile();
        // readPlacementFile changes the passed values in place and returns nothing the test
        // checks.
        readPlacementFile (file, values);
        EXPECT_EQ (sectionSwitchBounds (values, c.section), c.spectralSwitch) << c.json;
        // 26 is the index where the spectral overlay's values start; the bounds test uses 26 + 6 ×
        // i for the seven overlays, so each overlay takes six consecutive values.
        EXPECT_EQ (offOverlayBounds (values, 26), c.spectralOff) << c.json;
        EXPECT_EQ (glueLabelBounds (values, 0).getWidth(), c.glueWidth) << c.json;
    }

    // The layout alone confines the overlay scale to 0.5 .. 1.5.
    auto values = builtInPlacement();
    // Slot 30 is the overlay's width scale: 0.2 is raised to 0.5 and gives width 54, 3.0 is cut to
    // 1.5 and gives width 161 at x 4, the same rectangle the file case with offSpecSX 3 produced.
    // Only x and width change, and the centre stays near 85.
    values[30] = 0.2f;
    EXPECT_EQ (offOverlayBounds (values, 26), juce::Rectangle<int> (58, 273, 54, 32));
    values[30] = 3.0f;
    EXPECT_EQ (offOverlayBounds (values, 26), juce::Rectangle<int> (4, 273, 161, 32));

    // A directory in the file's place changes nothing.
    const auto dir = home.path().getChildFile ("place_dir.json");
    // A directory at the file's path must be read as no file, leaving every value built-in.
    dir.createDirectory();
    values = builtInPlacement();
    readPlacementFile (dir, values);
    EXPECT_EQ (values, builtInPlacement());
    // Fifty-four placement rows, the last checked by key and label; adding a row changes this
    // count and which row is last.
    EXPECT_EQ (placementRows().size(), 54u);
    EXPECT_STREQ (placementRows()[53].key, "offStSY");
    EXPECT_STREQ (placementRows()[53].label, "Off Stereo scaleY");
}

TEST (EditorFacts, VersionTextsComeFromTheProjectVersion)
{
    // The display form writes the second and third parts with two digits each.
    EXPECT_STREQ (suite::versionString, "1.1.9");
    EXPECT_STREQ (suite::versionDisplay, "1.01.09");

    struct Case { const char* latest; bool newer; };
    // Empty and "0.00.00" count as no version known and the running version gives false, but both
    // a higher and a lower version give true, so the check is true for any known version other
    // than the running one.
    for (const auto& c : { Case { "", false }, Case { "0.00.00", false }, Case { "1.01.09", false }, Case { "1.02.00", true },
                           Case { "1.01.08", true } })
        EXPECT_EQ (OrvelleBeta3Editor::newerVersionKnown (c.latest), c.newer) << c.latest;
}

// downloadsAddress keeps the scheme, host and port of the service address and replaces any path
// with one fixed downloads path. A blank address, any scheme but https, or an address with user
// information yields an empty address.
TEST (EditorFacts, DownloadsPageLivesOnTheTipsServiceHost)
{
    struct Case { const char* service; const char* downloads; };
    const Case cases[] {
        { "", "" },
        { "   ", "" },
        { "https://tips.harnwick.com", "https://tips.harnwick.com/telechargements" },
        { "https://tips.harnwick.com/api/base/", "https://tips.harnwick.com/telechargements" },
        { "https://tips.harnwick.com:8443/base/", "https://tips.harnwick.com:8443/telechargements" },
        { "http://tips.harnwick.com", "" },   // never a plain-text page
        { "ftp://tips.harnwick.com", "" },
        { "https://user@tips.harnwick.com", "" },
    };
    // toString (false) leaves out any query parameters, so only the address itself is compared.
    for (const auto& c : cases)
        EXPECT_EQ (OrvelleBeta3Editor::downloadsAddress (c.service).toString (false), c.downloads) << c.service;
}

// Seven sections share these layouts. Each has one switch and one off overlay, and two hot spots:
// an even-index 13 by 11 spot beside the switch and an odd-index spot lying just inside the
// overlay. The hot-spot test's ids[i / 2] relies on that pairing.
TEST (EditorFacts, BuiltInOverlayAndHotSpotBounds)
{
    using namespace orvelle::ui;
    const auto& v = builtInPlacement();
    const juce::Rectangle<int> offs[7] { { 29, 273, 111, 32 }, { 26, 381, 85, 36 }, { 26, 497, 98, 33 }, { 26, 616, 55, 34 },
                                         { 28, 733, 71, 33 }, { 379, 727, 97, 43 }, { 380, 489, 97, 50 } };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (offOverlayBounds (v, 26 + 6 * i), offs[i]) << i;
    const juce::Rectangle<int> switches[7] { { 25, 337, 26, 26 }, { 25, 451, 26, 26 }, { 25, 571, 26, 26 }, { 387, 571, 26, 26 },
                                             { 25, 682, 26, 26 }, { 25, 803, 26, 26 }, { 387, 803, 26, 26 } };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (sectionSwitchBounds (v, i), switches[i]) << i;
    const juce::Rectangle<int> hot[14] { { 49, 344, 13, 11 }, { 30, 274, 107, 32 }, { 49, 457, 13, 11 }, { 28, 383, 81, 34 },
                                         { 49, 577, 13, 11 }, { 28, 499, 94, 31 }, { 411, 577, 13, 11 }, { 381, 490, 91, 41 },
                                         { 49, 689, 13, 11 }, { 28, 617, 52, 32 }, { 49, 809, 13, 11 }, { 29, 735, 69, 31 },
                                         { 411, 809, 13, 11 }, { 380, 728, 95, 40 } };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (hotSpotBounds (i), hot[i]) << i;
    EXPECT_EQ (glueLabelBounds (v, 0), juce::Rectangle<int> (273, 460, 22, 11));
    EXPECT_EQ (glueLabelBounds (v, 1), juce::Rectangle<int> (294, 460, 22, 11));
    EXPECT_EQ (glueLabelBounds (v, 2), juce::Rectangle<int> (315, 460, 22, 11));
    EXPECT_EQ (qualityRadioBounds (v, 0), juce::Rectangle<int> (642, 295, 54, 16));
    EXPECT_EQ (qualityRadioBounds (v, 1), juce::Rectangle<int> (642, 316, 54, 16));
    // The reset button is derived from the screen rectangle passed in, not from the placement
    // values.
    EXPECT_EQ (screenResetBounds ({ 220, 843, 494, 45 }), juce::Rectangle<int> (404, 850, 8, 8));
}

// hitTest maps a view point to an image pixel by the ratio of image size to view size, clamps
// points outside to the edge pixel, and accepts a click only where alpha is at least 9. In the 4
// by 2 image shown at 40 by 20, (5,5) is pixel (0,0) with alpha 8, (15,5) is (1,0) with 9, and
// (35,15) is the untouched pixel (3,1).
TEST (EditorFacts, ArtworkPassesClicksThroughAlmostTransparentPixels)
{
    // Alpha 8 falls through to what lies behind; alpha 9 reaches the layer.
    juce::Image mask (juce::Image::ARGB, 4, 2, true);
    mask.setPixelAt (0, 0, juce::Colour::fromRGBA (10, 10, 10, 8));
    mask.setPixelAt (1, 0, juce::Colour::fromRGBA (10, 10, 10, 9));
    mask.setPixelAt (2, 0, juce::Colour::fromRGBA (10, 10, 10, 255));
    orvelle::ui::ContentView view;
    view.setBounds (0, 0, 40, 20);   // ten view pixels per image pixel
    view.backgroundImage = &mask;
    EXPECT_FALSE (view.hitTest (5, 5));
    EXPECT_TRUE (view.hitTest (15, 5));
    EXPECT_TRUE (view.hitTest (25, 5));
    EXPECT_FALSE (view.hitTest (35, 15));
    EXPECT_FALSE (view.hitTest (-5, -5));   // clamped to pixel (0, 0)
    // y 500 is clamped to the last row, so the point reads pixel (1,1), which the cleared image
    // left transparent.
    EXPECT_TRUE (view.hitTest (15, 500) == (mask.getPixelAt (1, 1).getAlpha() >= 9));
    view.backgroundImage = nullptr;
    // With no image set, every point of the view takes the click.
    EXPECT_TRUE (view.hitTest (35, 15));
}

// Gaps of 500 and 600 ms still count toward three taps, while a 700 ms gap starts a new count;
// after firing, the count returns to 0.
TEST (EditorFacts, LogoCountsThreeQuickTaps)
{
    orvelle::ui::LogoTap tap;
    int fired = 0;
    tap.onTripleTap = [&] { ++fired; };
    tap.tapAt (1000); tap.tapAt (1500); tap.tapAt (2100);
    EXPECT_EQ (fired, 1);
    EXPECT_EQ (tap.tapCount, 0);
    // 2500 is the first tap of a fresh count, 3200 comes 700 ms later and restarts at one, and
    // 3300 makes two, so nothing fires.
    tap.tapAt (2500); tap.tapAt (3200); tap.tapAt (3300);   // the 700 ms gap restarts the count
    EXPECT_EQ (fired, 1);
    EXPECT_EQ (tap.tapCount, 2);
}

//==============================================================================
// The window with the real processor.

TEST (EditorWindow, SizeFollowsTheSavedScale)
{
    struct Case { float scale; int width, height; };
    // The window is 736 by 899 times the saved scale, rounded, with the scale held to 0.5..2.0:
    // 0.9 gives 662.4 and 809.1, rounded to 662 by 809; 7.0 is treated as 2.0 and 0.1 as 0.5.
    for (const auto& c : { Case { 0.9f, 662, 809 }, Case { 0.5f, 368, 450 }, Case { 2.0f, 1472, 1798 }, Case { 1.0f, 736, 899 },
                           Case { 7.0f, 1472, 1798 }, Case { 0.1f, 368, 450 } })
    {
        OpenWindow w (c.scale);
        EXPECT_EQ (w.editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (w.editor->getHeight(), c.height) << c.scale;
        auto* constrainer = w.editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), 368);
        // The resize limits stay the same whatever the saved scale, with a fixed 736:899 aspect
        // ratio.
        EXPECT_EQ (constrainer->getMinimumHeight(), 449);
        EXPECT_EQ (constrainer->getMaximumWidth(), 1472);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1798);
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 736.0 / 899.0);
    }

    OpenWindow w (1.0f);
    // 1.5 times the design size; a resize by the host or user is written back to the session scale
    // and applied to the content view as a uniform transform, while the controls keep their
    // design-unit bounds.
    w.editor->setSize (1104, 1349);
    EXPECT_FLOAT_EQ (w.processor.getSession().uiScale, 1.5f);
    EXPECT_EQ (OrvelleEditorProbe::contentView (*w.editor).getTransform(), juce::AffineTransform::scale (1.5f));
}

// A control that wrote its own start value at opening would change a parameter or leave an undo
// step; this test opens, ticks and closes a window and checks for neither.
TEST (EditorWindow, OpeningChangesNoParameterAndAddsNoUndoStep)
{
    TempHome home;
    OrvelleBeta3Processor p;
    // Values off their defaults, so a control that wrote its own start value would show.
    for (auto [id, value] : { std::pair<const char*, float> { "eqBass", 0.8f }, { "limRelMs", 0.3f }, { "listenMode", 1.0f },
                              { "filterLowCut", 0.6f }, { "compOn", 0.0f }, { "spectralHQ", 1.0f } })
        p.parameters.getParameter (id)->setValueNotifyingHost (value);
    p.parameters.copyState();   // the tree holds the set-up before the history is cleared
    p.undoManager.clearUndoHistory();
    const auto before = parameterValues (p);

    {
        OrvelleBeta3Editor editor (p);
        // The processor's feed reports an open editor from construction until destruction.
        EXPECT_TRUE (p.getFeeds().editorOpen.load());
        // 130 ticks give any animated or deferred write a chance to reach the parameters before
        // the comparison.
        for (int i = 0; i < 130; ++i)
            editor.refreshTick();
        pumpMessages (20);
        // Pushes any parameter change into the state tree, which would record it in the undo
        // manager, so canUndo below would see it.
        p.parameters.copyState();
        EXPECT_EQ (parameterValues (p), before);
        EXPECT_FALSE (p.undoManager.canUndo());
        // Normalised 1.0 on the listen-mode parameter shows as id 12, the last of the twelve
        // items, so the box reflects a stored value it did not write.
        EXPECT_EQ (OrvelleEditorProbe::listenBox (editor).getSelectedId(), 12);
    }
    EXPECT_FALSE (p.getFeeds().editorOpen.load());
    EXPECT_EQ (parameterValues (p), before);
    EXPECT_FALSE (p.undoManager.canUndo());
}

// For each attached control: move it to the far end of its range with a synchronous notification,
// check the parameter follows as one undo step, then set the parameter back as a host would and
// check the control follows.
TEST (EditorWindow, EveryAttachedControlDrivesItsParameterBothWays)
{
    OpenWindow w;
    const auto& attached = OrvelleEditorProbe::attached (*w.editor);
    // 56 must match the order table and the totals of 30 sliders, 25 buttons and 1 combo box
    // checked at the end.
    ASSERT_EQ (attached.size(), 56u);
    int sliders = 0, buttons = 0, boxes = 0;
    for (size_t i = 0; i < attached.size(); ++i)
    {
        const auto& a = attached[i];
        // Adds the parameter ID to every failure reported inside this iteration.
        SCOPED_TRACE (a.parameterId.toStdString());
        EXPECT_EQ (a.parameterId, juce::String (attachmentOrder[i]));
        auto* param = w.processor.parameters.getParameter (a.parameterId);
        ASSERT_NE (param, nullptr);
        const float start = param->getValue();

        // The user moves the control: the parameter follows, as one undoable step.
        w.processor.undoManager.clearUndoHistory();
        float userValue = 0.0f;
        switch (a.kind)
        {
            case OrvelleBeta3Editor::AttachmentKind::slider:
            {
                ++sliders;
                auto& s = dynamic_cast<juce::Slider&> (*a.control);
                // The end opposite the current value, so the parameter always moves: a slider
                // already at its maximum goes to its minimum.
                const double target = s.getValue() == s.getMaximum() ? s.getMinimum() : s.getMaximum();
                s.setValue (target, juce::sendNotificationSync);
                // The expected normalised value comes from the parameter's own range, so skewed
                // ranges are covered.
                userValue = w.processor.parameters.getParameterRange (a.parameterId).convertTo0to1 ((float) target);
                break;
            }
            case OrvelleBeta3Editor::AttachmentKind::button:
            {
                ++buttons;
                auto& b = dynamic_cast<juce::Button&> (*a.control);
                b.setToggleState (! b.getToggleState(), juce::sendNotificationSync);
                userValue = b.getToggleState() ? 1.0f : 0.0f;
                break;
            }
            case OrvelleBeta3Editor::AttachmentKind::comboBox:
            {
                ++boxes;
                auto& c = dynamic_cast<juce::ComboBox&> (*a.control);
                // Combo box ids start at 1, so id 12 is index 11 in the parameter's range; the
                // normalised value is derived from that index.
                c.setSelectedId (12, juce::sendNotificationSync);   // "Air"
                userValue = w.processor.parameters.getParameterRange (a.parameterId).convertTo0to1 (11.0f);
                break;
            }
        }
        // Needs the start value to differ from the user value; for the combo box the parameter's
        // default is the first item, not id 12.
        EXPECT_NE (param->getValue(), start);
        EXPECT_NEAR (param->getValue(), userValue, 1.0e-4f);
        w.processor.parameters.copyState();   // the tree takes the new value, through the undo manager
        EXPECT_TRUE (w.processor.undoManager.canUndo());

        // The host moves the parameter: the control follows.
        param->setValueNotifyingHost (start);
        switch (a.kind)
        {
            case OrvelleBeta3Editor::AttachmentKind::slider:
            {
                auto& s = dynamic_cast<juce::Slider&> (*a.control);
                // Compared in the control's own units, converted from the normalised start value.
                EXPECT_NEAR (s.getValue(), w.processor.parameters.getParameterRange (a.parameterId).convertFrom0to1 (start), 1.0e-3);
                break;
            }
            case OrvelleBeta3Editor::AttachmentKind::button:
                // A button shows on exactly when the normalised value is above 0.5.
                EXPECT_EQ (dynamic_cast<juce::Button&> (*a.control).getToggleState(), start > 0.5f);
                break;
            case OrvelleBeta3Editor::AttachmentKind::comboBox:
                // The listen mode's start value is the first item, so the box must be back on id 1
                // with its text.
                EXPECT_EQ (dynamic_cast<juce::ComboBox&> (*a.control).getSelectedId(), 1);   // "None"
                EXPECT_EQ (dynamic_cast<juce::ComboBox&> (*a.control).getText(), "None");
                break;
        }
    }
    EXPECT_EQ (sliders, 30);
    EXPECT_EQ (buttons, 25);
    EXPECT_EQ (boxes, 1);
}

TEST (EditorWindow, ListenModeBoxListsItsTwelveModes)
{
    OpenWindow w;
    auto& box = OrvelleEditorProbe::listenBox (*w.editor);
    const char* names[] { "None", "Mono", "Sides", "Laptop", "Smartphone", "Car", "Home Cinema", "Sub", "Bass", "Medium", "Highs", "Air" };
    ASSERT_EQ (box.getNumItems(), 12);
    // Ids 1 to 12 follow the names in order.
    for (int id = 1; id <= 12; ++id)
        EXPECT_EQ (box.getItemText (box.indexOfItemId (id)), juce::String (names[id - 1]));
    EXPECT_TRUE (box.getRootMenu()->containsAnyActiveItems());
    int separators = 0;
    // Walks the popup menu's items; exactly one of them is a separator.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        separators += it.getItem().isSeparator ? 1 : 0;
    EXPECT_EQ (separators, 1);
}

// Fourteen hot spots, two per section, in the order of ids; each click must flip that section's
// switch and leave exactly one undo step.
TEST (EditorWindow, HotSpotClickTogglesItsSectionInOneUndoStep)
{
    OpenWindow w;
    const char* ids[7] { "spectralOn", "compOn", "analogOn", "stereoOn", "eqOn", "clipOn", "limOn" };
    auto& hot = OrvelleEditorProbe::hotSpots (*w.editor);
    ASSERT_EQ (hot.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (i);
        auto* raw = w.processor.parameters.getRawParameterValue (ids[i / 2]);
        const bool before = raw->load() > 0.5f;
        w.processor.undoManager.clearUndoHistory();
        // A fresh transaction so the click's change is grouped on its own and one undo reverses
        // all of it.
        w.processor.undoManager.beginNewTransaction();

        // triggerClick is delivered through the message loop, hence the pump before the value is
        // read.
        hot[i]->triggerClick();
        pumpMessages();
        EXPECT_EQ (raw->load() > 0.5f, ! before);
        w.processor.parameters.copyState();   // the tree takes the new value, through the undo manager

        ASSERT_TRUE (w.processor.undoManager.canUndo());
        w.processor.undoManager.undo();
        EXPECT_EQ (raw->load() > 0.5f, before);
        // After one undo nothing remains, so the click produced exactly one step.
        EXPECT_FALSE (w.processor.undoManager.canUndo());   // exactly one step
    }
}

// Calling the radios' onClick writes spectralHQ at once, but each radio's selected flag only
// updates on the next refreshTick.
TEST (EditorWindow, QualityRadiosAndFilterPanel)
{
    OpenWindow w;
    auto* hq = w.processor.parameters.getRawParameterValue ("spectralHQ");
    auto& high = OrvelleEditorProbe::highQuality (*w.editor);
    auto& low = OrvelleEditorProbe::lowLatency (*w.editor);
    high.onClick();
    EXPECT_GT (hq->load(), 0.5f);
    w.editor->refreshTick();
    EXPECT_TRUE (high.selected);
    EXPECT_FALSE (low.selected);
    low.onClick();
    EXPECT_LT (hq->load(), 0.5f);
    w.editor->refreshTick();
    EXPECT_TRUE (low.selected);

    // The slider text is the panel label for the value's rounded index after a fixed prefix: 2.2
    // rounds to index 2, so "11 kHz".
    EXPECT_EQ (OrvelleEditorProbe::lowCut (*w.editor).getTextFromValue (0.0), "Low Cut : OFF");
    EXPECT_EQ (OrvelleEditorProbe::lowCut (*w.editor).getTextFromValue (7.0), "Low Cut : 54 Hz");
    EXPECT_EQ (OrvelleEditorProbe::highCut (*w.editor).getTextFromValue (6.0), "High Cut : OFF");
    EXPECT_EQ (OrvelleEditorProbe::highCut (*w.editor).getTextFromValue (2.2), "High Cut : 11 kHz");

    auto& panel = OrvelleEditorProbe::filterPanel (*w.editor);
    // Closed, the panel has zero height under the head at y 39; each triangle click flips its
    // direction and animates the panel to 60 or back to 0, and 400 ms of pumping lets the
    // animation finish.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 39, 130, 0));
    OrvelleEditorProbe::filterTriangle (*w.editor).onClick();
    EXPECT_TRUE (OrvelleEditorProbe::filterTriangle (*w.editor).pointsUp);
    pumpMessages (400);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 39, 130, 60));
    OrvelleEditorProbe::filterTriangle (*w.editor).onClick();
    pumpMessages (400);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 39, 130, 0));
}

TEST (EditorWindow, ReadOutsShowAndTakeTypedValues)
{
    OpenWindow w;
    auto& readOuts = OrvelleEditorProbe::readOuts (*w.editor);
    // Nine read-outs; index 5 sits over the bass knob and uses the 100/9 scale.
    ASSERT_EQ (readOuts.size(), 9);
    auto* bassText = readOuts[5];
    auto* eqBass = w.processor.parameters.getRawParameterValue ("eqBass");
    EXPECT_EQ (bassText->getBounds(), juce::Rectangle<int> (237, 627, 26, 16));

    struct Case { const char* typed; bool apply; float expected; };
    // Cases run in sequence on the same parameter: "+50" gives 4.5; "150" parses to 13.5 and ends
    // at 9, the parameter's top; "-1,5" gives about −0.135, inside the tolerance of −0.1; an empty
    // entry and a cancelled "30" both keep that value.
    for (const auto& c : { Case { "+50", true, 4.5f }, Case { "150", true, 9.0f }, Case { "-1,5", true, -0.1f },
                           Case { "", true, -0.1f }, Case { "30", false, -0.1f } })
    {
        SCOPED_TRACE (c.typed);
        bassText->openEditor();
        auto* ed = bassText->getInlineEditor();
        ASSERT_NE (ed, nullptr);
        // Cleared first, so the typed text replaces whatever the inline editor opened with.
        ed->setText ({}, false);
        ed->insertTextAtCaret (c.typed);
        bassText->applyEditor (c.apply);
        // applyEditor closes the inline editor whether it applies the text or discards it.
        EXPECT_EQ (bassText->getInlineEditor(), nullptr);
        // Lets any asynchronous parameter write land before reading the value.
        pumpMessages (5);
        EXPECT_NEAR (eqBass->load(), c.expected, 0.051f);
    }

    // Eight characters at most, only digits, point, comma and signs.
    bassText->openEditor();
    auto* ed = bassText->getInlineEditor();
    ed->setText ({}, false);
    ed->insertTextAtCaret ("123456789");
    EXPECT_EQ (ed->getText(), "12345678");
    ed->setText ({}, false);
    ed->insertTextAtCaret ("1a b2");
    EXPECT_EQ (ed->getText(), "12");
    bassText->applyEditor (false);
}

TEST (EditorWindow, InputKnobTakesATypedGain)
{
    OpenWindow w;
    auto& knob = OrvelleEditorProbe::inputGain (*w.editor);
    auto* gain = w.processor.parameters.getRawParameterValue ("inputGain");
    struct Case { const char* typed; const char* kept; float expected; };
    // The gain knob's editor drops the comma, so "-2,5" arrives as "-25" and ends at −12; "+40"
    // and the cut "12345678" both end at 12, the range's top.
    for (const auto& c : { Case { "3.5", "3.5", 3.5f }, Case { "-2,5", "-25", -12.0f }, Case { "+40", "+40", 12.0f },
                           Case { "1234567890", "12345678", 12.0f } })
    {
        SCOPED_TRACE (c.typed);
        knob.openEditor();
        auto* ed = knob.getInlineEditor();
        ASSERT_NE (ed, nullptr);
        // The inline editor covers the whole knob.
        EXPECT_EQ (ed->getBounds(), knob.getLocalBounds());
        ed->setText ({}, false);
        ed->insertTextAtCaret (c.typed);
        EXPECT_EQ (ed->getText(), juce::String (c.kept));   // no comma, eight characters at most
        ed->onReturnKey();
        EXPECT_EQ (knob.getInlineEditor(), nullptr);
        pumpMessages (5);
        EXPECT_NEAR (gain->load(), c.expected, 1.0e-4f);
    }
    knob.openEditor();
    knob.getInlineEditor()->insertTextAtCaret ("5");
    // The value stays at 12 from the last case above.
    knob.getInlineEditor()->onEscapeKey();   // escape never changes the value
    EXPECT_NEAR (gain->load(), 12.0f, 1.0e-4f);
}

// Each round closes the window while a different read-out's inline editor holds unapplied text;
// the test passes when teardown and the pumped messages afterwards complete.
TEST (EditorWindow, ClosingWithAnOpenReadOutEditorIsSafe)
{
    for (int round = 0; round < 3; ++round)
    {
        OpenWindow w;
        auto& readOuts = OrvelleEditorProbe::readOuts (*w.editor);
        readOuts[round]->openEditor();
        readOuts[round]->getInlineEditor()->insertTextAtCaret ("42");
        w.editor.reset();          // closes with the editor open
        pumpMessages (10);         // the posted deletion runs after the window is gone
    }
    SUCCEED();
}

// After compOn is switched off, each tick moves the veil's opacity 45% of the remaining way to 1:
// 0 → 0.45 → 0.45 + 0.55 × 0.45 = 0.6975 → 0.6975 + 0.3025 × 0.45 = 0.833625.
TEST (EditorWindow, SectionsSwitchedOffShowTheirVeilAndGreyRing)
{
    OpenWindow w;
    auto& veil = OrvelleEditorProbe::compOff (*w.editor);
    EXPECT_EQ (veil.opacity, 0.0f);
    w.processor.parameters.getParameter ("compOn")->setValueNotifyingHost (0.0f);
    const float expected[] { 0.45f, 0.6975f, 0.833625f };
    for (float e : expected)
    {
        w.editor->refreshTick();
        EXPECT_NEAR (veil.opacity, e, 1.0e-4f);
    }
    for (int i = 0; i < 10; ++i)
        w.editor->refreshTick();
    // Exactly 1.0 after thirteen ticks in all, although 0.55^13 of the gap (about 0.0004) would
    // remain at that rate, so the fade ends on its target.
    EXPECT_FLOAT_EQ (veil.opacity, 1.0f);
    EXPECT_TRUE (veil.isVisible());
    // Only rings of switched-off sections turn grey; ring 0 belongs to a section that is still on.
    EXPECT_FALSE (OrvelleEditorProbe::rings (*w.editor)[1]->lit);   // Glue
    EXPECT_TRUE (OrvelleEditorProbe::rings (*w.editor)[0]->lit);    // Color
}

TEST (EditorWindow, ControlsStandOnTheirArt)
{
    OpenWindow w;
    // Design-unit bounds, each relative to its parent, for the 736 by 899 layout; the glue label
    // and radio rectangles equal the built-in placement results tested above.
    const std::map<juce::String, juce::Rectangle<int>> expected {
        { "driveKnob", { 168, 514, 50, 50 } }, { "glueKnob", { 168, 398, 50, 50 } }, { "detailKnob", { 518, 398, 50, 50 } },
        { "spectralAmountKnob", { 168, 287, 50, 50 } }, { "widthKnob", { 517, 513, 50, 50 } }, { "airKnob", { 517, 629, 50, 50 } },
        { "limGainKnob", { 517, 746, 50, 50 } }, { "clipGainKnob", { 168, 747, 50, 50 } }, { "bassKnob", { 168, 628, 50, 50 } },
        { "ring0", { 155, 499, 76, 76 } }, { "ring8", { 155, 614, 76, 76 } },
        { "glueLowLabel", { 273, 460, 22, 11 } }, { "glueHighLabel", { 315, 460, 22, 11 } },
        { "stereoDots", { 632, 534, 50, 24 } }, { "trimKnob", { 690, 422, 18, 18 } }, { "digitalScreen", { 220, 843, 494, 45 } },
        { "inputMeter", { 144, 12, 229, 14 } }, { "bypassButton", { 590, 8, 44, 24 } }, { "matchGainButton", { 625, 8, 47, 24 } },
        { "limTruePeakButton", { 602, 793, 42, 35 } }, { "bassMonoButton", { 448, 560, 43, 35 } },
        { "spectralOffLabel", { 29, 273, 111, 32 } }, { "stereoOffLabel", { 380, 489, 97, 50 } },
        { "lowLatencyRadio", { 642, 295, 54, 16 } }, { "highQualityRadio", { 642, 316, 54, 16 } },
        { "inputGainKnob", { 10, 9, 21, 21 } }, { "filterPanel", { 0, 39, 130, 0 } }, { "screenResetButton", { 404, 850, 8, 8 } },
        { "spectralOnButton", { 25, 337, 26, 26 } }, { "limOnButton", { 387, 803, 26, 26 } }, { "hot13", { 380, 728, 95, 40 } },
        { "hot0", { 49, 344, 13, 11 } }, { "valueText5", { 237, 627, 26, 16 } },
    };
    const auto actual = OrvelleEditorProbe::bounds (*w.editor);
    for (const auto& [name, r] : expected)
        EXPECT_EQ (actual.at (name), r) << name;

    // Bypass lies over Match; the section controls ride the moving layer.
    auto& content = OrvelleEditorProbe::contentView (*w.editor);
    auto& controls = OrvelleEditorProbe::controlsView (*w.editor);
    // Section controls are children of the controls view, which sits inside the content view
    // together with the filter panel.
    EXPECT_EQ (OrvelleEditorProbe::bass (*w.editor).getParentComponent(), &controls);
    EXPECT_EQ (OrvelleEditorProbe::filterPanel (*w.editor).getParentComponent(), &content);
    EXPECT_EQ (controls.getParentComponent(), &content);
}

// The version caption of the window head and the update notice, as the
// option "uiShowVersionInfo" and the newest version known say.
TEST (EditorWindow, VersionCaptionAndUpdateNotice)
{
    using Probe = OrvelleEditorProbe;
    OpenWindow w;
    auto& e = *w.editor;
    auto& caption = Probe::versionLabel (e);
    auto& notice = Probe::updateNotice (e);
    auto& content = Probe::contentView (e);

    // The caption is "v " followed by the display version.
    EXPECT_EQ (caption.getText(), "v 1.01.09");
    EXPECT_EQ (caption.getText(), juce::String ("v ") + suite::versionDisplay);
    EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (8, 44, 172, 12));
    EXPECT_EQ (caption.getParentComponent(), &content);
    EXPECT_EQ (caption.getFont().getTypefaceName(), "Myriad Pro");
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 10.0f);
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), juce::Colour (0x38ffffff));
    EXPECT_EQ (caption.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    // Both flags start true so a false result can only come from the call.
    bool clicksSelf = true, clicksChildren = true;
    caption.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    // The caption passes every click to what lies beneath it.
    EXPECT_FALSE (clicksSelf || clicksChildren);
    EXPECT_TRUE (caption.isVisible());   // the option is on by default

    EXPECT_EQ (notice.getButtonText(), "A new version is available here");
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (218, 60, 300, 14));
    EXPECT_EQ (notice.getParentComponent(), &content);
    EXPECT_EQ (notice.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffeba001));
    EXPECT_TRUE (notice.getTooltip().isEmpty());
    EXPECT_FALSE (notice.isVisible());

    // This build has no tips service address, so no downloads page: the
    // notice never shows, whatever version is known.
    ASSERT_TRUE (notice.getURL().isEmpty());
    Probe::setLatestVersion (e, "1.02.00");
    e.refreshTick();
    EXPECT_FALSE (notice.isVisible());

    // With the maker's page known: option on/off x newest version.
    notice.setURL (OrvelleBeta3Editor::downloadsAddress ("https://tips.harnwick.com"));
    EXPECT_EQ (notice.getURL().toString (false), "https://tips.harnwick.com/telechargements");
    struct Case { bool option; const char* latest; bool caption, notice; };
    // The notice shows only with the option on and a known version other than the running one; the
    // caption follows the option alone. The last case repeats a shown case after hidden ones to
    // prove it comes back.
    const Case cases[] {
        { true, "", true, false },        { true, "0.00.00", true, false },  { true, "1.01.09", true, false },
        { true, "1.02.00", true, true },  { false, "", false, false },       { false, "0.00.00", false, false },
        { false, "1.01.09", false, false }, { false, "1.02.00", false, false }, { true, "1.02.00", true, true },
    };
    for (const auto& c : cases)
    {
        // The option is a parameter, and refreshTick applies it to both components.
        w.processor.parameters.getParameter ("uiShowVersionInfo")->setValueNotifyingHost (c.option ? 1.0f : 0.0f);
        Probe::setLatestVersion (e, c.latest);
        e.refreshTick();
        EXPECT_EQ (caption.isVisible(), c.caption) << c.option << " " << c.latest;
        EXPECT_EQ (notice.isVisible(), c.notice) << c.option << " " << c.latest;
    }

    // The caption is drawn: its area is lighter with it than without it.
    auto headPicture = [&]
    {
        // 800 ms of pumping gets past the head's fade-in, so the snapshot shows settled drawing.
        pumpMessages (800);   // past the fade-in
        e.refreshTick();
        return e.createComponentSnapshot ({ 0, 0, 200, 70 }, true, 1.0f);
    };
    auto captionLight = [] (const juce::Image& image)
    {
        // Sums brightness over the caption's rows 44 to 55 and the first columns of its text; the
        // check below needs a margin above 1.0.
        double sum = 0.0;
        for (int y = 44; y < 56; ++y)
            for (int x = 8; x < 60; ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    };
    w.processor.parameters.getParameter ("uiShowVersionInfo")->setValueNotifyingHost (1.0f);
    const auto with = headPicture();
    w.processor.parameters.getParameter ("uiShowVersionInfo")->setValueNotifyingHost (0.0f);
    const auto without = headPicture();
    EXPECT_GT (captionLight (with), captionLight (without) + 1.0);

    // A window opened with the option off never shows the caption.
    w.editor.reset();
    // The option was left off at the last change, and a new editor reads it at construction.
    w.editor = std::make_unique<OrvelleBeta3Editor> (w.processor);
    EXPECT_FALSE (Probe::versionLabel (*w.editor).isVisible());

    // The version badge: the same text, built hidden on the fixed layer.
    auto& badge = Probe::versionBadge (*w.editor);
    EXPECT_EQ (Probe::versionBadgeText (*w.editor), "v 1.01.09");
    EXPECT_FALSE (badge.isVisible());
    EXPECT_EQ (badge.getParentComponent(), &Probe::contentView (*w.editor));
    EXPECT_EQ (badge.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// The head's read-outs lie over the moving panel but under the fixed
// controls: the opened input filters cover the version caption, and the
// latency read-out lets clicks through.
TEST (EditorWindow, HeadReadoutsLieUnderTheFixedControls)
{
    using Probe = OrvelleEditorProbe;
    OpenWindow w;
    auto& e = *w.editor;
    auto& content = Probe::contentView (e);
    auto& latency = Probe::latencyScreen (e);
    auto& caption = Probe::versionLabel (e);

    // Listed back to front: a lower child index is drawn first, so each entry must have a smaller
    // index in the content view than the next.
    const std::pair<const char*, juce::Component*> backToFront[] {
        { "controlsView", &Probe::controlsView (e) }, { "latencyScreen", &latency }, { "versionLabel", &caption },
        { "updateNoticeLink", &Probe::updateNotice (e) }, { "inputGainKnob", &Probe::inputGain (e) },
        { "filterPanel", &Probe::filterPanel (e) }, { "filterPanelButton", &Probe::filterTriangle (e) },
    };
    for (size_t i = 1; i < std::size (backToFront); ++i)
        EXPECT_LT (content.getIndexOfChildComponent (backToFront[i - 1].second), content.getIndexOfChildComponent (backToFront[i].second))
            << backToFront[i - 1].first << " behind " << backToFront[i].first;

    bool clicksSelf = true, clicksChildren = true;
    latency.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
    // Because the latency screen ignores clicks, hit-testing at its centre finds some other
    // component.
    EXPECT_NE (content.getComponentAt (latency.getBounds().getCentre()), &latency);

    // The filters opened: the top of the panel, its "LOW CUT" heading under
    // the caption's place, looks the same with the caption on or off.
    auto& panel = Probe::filterPanel (e);
    Probe::filterTriangle (e).onClick();
    // Cancelling with a move to the final position opens the panel at once instead of waiting for
    // the animation.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, true);
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 39, 130, 60));
    // The caption must lie under the opened panel for the comparison below to mean anything.
    ASSERT_TRUE (caption.getBounds().intersects (panel.getBounds()));
    pumpMessages (800);   // past the fade-in
    auto panelTop = [&] (bool captionOn)
    {
        w.processor.parameters.getParameter ("uiShowVersionInfo")->setValueNotifyingHost (captionOn ? 1.0f : 0.0f);
        e.refreshTick();
        EXPECT_EQ (caption.isVisible(), captionOn);
        return e.createComponentSnapshot ({ 0, 39, 130, 30 }, true, 1.0f);
    };
    const auto with = panelTop (true);
    const auto without = panelTop (false);
    // Counts differing pixels in the panel's top strip; zero means the panel hides the caption
    // completely.
    int differing = 0;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            differing += with.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

// Each editor pushes its font look onto a shared stack and makes it the process default; the
// newest open editor's look is the default, and when the stack empties the original default
// returns.
TEST (EditorWindow, DefaultLookStackWithTwoEditors)
{
    TempHome home;
    auto& original = juce::LookAndFeel::getDefaultLookAndFeel();
    OrvelleBeta3Processor p1, p2;
    auto first = std::make_unique<OrvelleBeta3Editor> (p1);
    auto second = std::make_unique<OrvelleBeta3Editor> (p2);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &OrvelleEditorProbe::fontLook (*second));
    // Two editors open, two entries on the stack.
    EXPECT_EQ (OrvelleBeta3Editor::defaultLooks().size(), 2);

    first.reset();   // the newer editor's look stays the default
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &OrvelleEditorProbe::fontLook (*second));
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &original);
    EXPECT_TRUE (OrvelleBeta3Editor::defaultLooks().isEmpty());

    // Closing the newer one first hands the default back to the older one.
    first = std::make_unique<OrvelleBeta3Editor> (p1);
    second = std::make_unique<OrvelleBeta3Editor> (p2);
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &OrvelleEditorProbe::fontLook (*first));
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &original);
    // Lets anything posted during the closings run before the next test.
    pumpMessages (5);
}

// Destroying the editor clears the open flag and switches off the audition, its frequency, the pan
// bands and the meter engine in the processor's feeds.
TEST (EditorWindow, TeardownClearsTheProcessorsEditorFlags)
{
    OpenWindow w;
    w.processor.getFeeds().auditionActive.store (true);
    w.processor.getFeeds().auditionFrequencyHz.store (440.0f);
    w.processor.getFeeds().panBandsEnabled.store (true);
    w.processor.getFeeds().meterEngineEnabled.store (true);
    w.editor.reset();
    EXPECT_FALSE (w.processor.getFeeds().editorOpen.load());
    EXPECT_FALSE (w.processor.getFeeds().auditionActive.load());
    EXPECT_FLOAT_EQ (w.processor.getFeeds().auditionFrequencyHz.load(), 0.0f);
    EXPECT_FALSE (w.processor.getFeeds().panBandsEnabled.load());
    EXPECT_FALSE (w.processor.getFeeds().meterEngineEnabled.load());
}

// The scale file is written only after this window's own scale moved: two windows at different
// saved scales tick for 600 rounds without writing, then a resize to the largest size, scale 2.0,
// writes it within 60 ticks with four decimals.
TEST (EditorWindow, ScaleFileIsWrittenOnlyWhenThisWindowsScaleMoved)
{
    TempHome home;
    OrvelleBeta3Processor p1, p2;
    p1.getSession().uiScale = 1.0f;
    p2.getSession().uiScale = 1.5f;
    auto e1 = std::make_unique<OrvelleBeta3Editor> (p1);
    auto e2 = std::make_unique<OrvelleBeta3Editor> (p2);
    const auto file = getUiScaleFile();
    // Deleted so that any write during the ticks would show as the file existing.
    file.deleteFile();
    // Two windows at different scales, refreshed for several seconds: neither rewrites the file.
    for (int i = 0; i < 600; ++i)
    {
        e1->refreshTick();
        e2->refreshTick();
    }
    EXPECT_FALSE (file.exists());
    e2->setSize (1472, 1798);
    for (int i = 0; i < 60; ++i)
        e2->refreshTick();
    EXPECT_TRUE (file.exists());
    EXPECT_EQ (file.loadFileAsString().trim(), "2.0000");
    file.deleteFile();
    // The file was deleted after the write and closing both windows does not recreate it.
    e1.reset();
    e2.reset();
    EXPECT_FALSE (file.exists());
}

TEST (EditorWindow, FiftyOpenCloseCyclesLeakNothing)
{
    TempHome home;
    auto& original = juce::LookAndFeel::getDefaultLookAndFeel();
    OrvelleBeta3Processor p1, p2;
    // Each cycle opens, ticks and closes two editors, then pumps so deferred deletions run before
    // the next measure.
    auto cycle = [&]
    {
        auto a = std::make_unique<OrvelleBeta3Editor> (p1);
        auto b = std::make_unique<OrvelleBeta3Editor> (p2);
        a->refreshTick();
        b->refreshTick();
        a.reset();
        b.reset();
        pumpMessages (1);
    };
    for (int i = 0; i < 3; ++i)
        cycle();   // caches (images, typefaces) settle
    // uordblks from glibc's mallinfo2 is the number of bytes currently allocated; three warm-up
    // cycles come first so one-time caches are not counted.
    const auto before = mallinfo2().uordblks;
    for (int i = 0; i < 50; ++i)
        cycle();
    const auto after = mallinfo2().uordblks;
    // One leaked window would hold megabytes (images, components); allow allocator noise only.
    EXPECT_LT ((long long) after - (long long) before, 512 * 1024) << before << " -> " << after;
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &original);
    EXPECT_FALSE (p1.getFeeds().editorOpen.load());
    EXPECT_FALSE (p2.getFeeds().editorOpen.load());
}

TEST (EditorWindow, PicturesAtScaleOneAndHalf)
{
    // Builds the window at scale 1.0 and at 0.5 and takes one picture of each.
    for (float scale : { 1.0f, 0.5f })
    {
        OpenWindow w (scale);
        // Values a producer would see mid-session.
        for (auto [id, v] : { std::pair<const char*, float> { "spectralAmount", 0.35f }, { "compGlue", 0.2f }, { "compDetail", 0.12f },
                              { "drive", 0.3f }, { "eqBass", 0.5f + 0.33f * 0.5f }, { "eqAir", 0.5f + 0.22f * 0.5f },
                              { "clipGain", 13.5f / 24.0f }, { "limGain", 13.0f / 24.0f }, { "matchGainOn", 1.0f } })
            w.processor.parameters.getParameter (id)->setValueNotifyingHost (v);
        // Ticks so knob faces, rings and veils settle on the new values before the snapshot.
        for (int i = 0; i < 50; ++i)
            w.editor->refreshTick();
        pumpMessages (800);   // past the fade-in
        w.editor->refreshTick();
        const auto image = w.editor->createComponentSnapshot (w.editor->getLocalBounds(), true, 1.0f);
        // The snapshot is taken at the window's scaled size, 736 × scale pixels wide, rounded.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (736 * scale));

        // The knob faces sit on their wells: the pixel at the Glue knob's centre is the face, not the well.
        const auto at = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
        // 193, 423 is the centre of the glue knob's 50 by 50 bounds at 168, 398.
        EXPECT_GT (at (193.0f, 423.0f).getBrightness(), 0.05f);
        // The LED of a switched-on section is lit.
        EXPECT_GT (at (38.2f, 350.4f).getGreen(), 80);

        // Writes the snapshot under a separate file name for each scale.
        savePicture (image, scale == 1.0f ? "orvelle-window.png" : "orvelle-window-half.png");
    }
}
