#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DevWindow.h"
#include "components/EditorWidgets.h"

#include <functional>
#include <optional>
#include <memory>
#include <vector>

// The developer fine-tune window: one scrolling list of section headers and
// rows attached to the processor's fine-tuning parameters (each with its help
// text as a tooltip), a live bar of the parallel air compressor's gain
// reduction, and buttons that open the other developer windows.
namespace orvelle::ui
{
class FineTuneView : public juce::Component
{
public:
    static constexpr int viewWidth = 390;
    static constexpr int headerHeight = 26, sliderRowHeight = 22, toggleRowHeight = 22, buttonRowHeight = 28, liveBlockHeight = 78;

    struct Row
    {
        bool isHeader = false;
        juce::Label* label = nullptr;
        juce::Slider* slider = nullptr;
        juce::TextButton* button = nullptr;
        juce::ToggleButton* toggle = nullptr;
        juce::String parameterId;
    };

    FineTuneView();
    ~FineTuneView() override;

    void addButton (const juce::String& text, std::function<void()> onClick);
    void addHeader (const juce::String& text);
    // A row whose parameter the tree does not hold is left out (false).
    bool addSliderRow (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, const juce::String& label, const juce::String& help);
    bool addToggleRow (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, const juce::String& label, const juce::String& help);

    // The live block at the top of the list.
    void showLiveBar();
    void setLiveReduction (float heldDb);

    // The height the rows need: 16 + the rows + the live block.
    int contentHeight() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Declaration order is destruction order in reverse: attachments go
    // before the controls they are attached to.
    juce::TooltipWindow tooltips { this, 450 };
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Slider> sliders;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    std::vector<Row> rows;
    bool showsLiveBar = false;
    juce::Label liveTitle, liveValue;
    VBar liveBar;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineTuneView)
};

// What the five buttons open; an empty action does nothing.
struct FineTuneActions
{
    std::function<void()> openMeters, openPlacement, openEyes, openGaze, openIntro;
};

// The window's rows in display order: 13 headers, 63 slider rows, 19 toggle
// rows and 5 buttons.
enum class FineTuneRowKind { button, header, slider, toggle };
struct FineTuneRowSpec
{
    FineTuneRowKind kind;
    const char* parameterId;   // sliders and toggles
    const char* text;          // UTF-8: header title, row label or button text
    const char* help;          // UTF-8 help text of a slider or toggle row
};
const std::vector<FineTuneRowSpec>& fineTuneRowSpecs();

// Builds the view with every row (rows whose parameter is missing are left
// out), puts it in a scrolling viewport in a hidden developer window
// "Fine-tuning (dev)" and hands back the window; view points at the view.
std::unique_ptr<DevWindow> buildFineTuneWindow (juce::AudioProcessorValueTreeState&, const FineTuneActions&, FineTuneView*& view);

// Sizes a top-level window and centres it on the main display; without a
// display (a headless host asking for the editor) it is only sized.
void centreOnMainDisplay (juce::Component& window, int width, int height);

// The visible height of the list for a display's user area (no display: 900).
int fineTuneVisibleHeight (int contentHeight, std::optional<int> userAreaHeight);

// The live bar's held value: a deeper reduction shows at once and is held
// 320 ms, then the bar returns towards the current value with a 95 ms time
// constant, snapping once within 0.05 dB. The frame time is held to 1..200 ms.
struct AirReductionFollower
{
    float heldDb = 0.0f;
    float holdMs = 0.0f;
    void feed (float currentDb, double frameMs);
};
} // namespace orvelle::ui
