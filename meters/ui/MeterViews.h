#pragma once

#include "MeasureCells.h"
#include "ViewFrame.h"
#include "meters/MeterAnalysisEngine.h"
#include "meters/PanBandAnalysis.h"
#include "meters/SuiteLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

// The meter views both plug-ins show. They draw only what their owner pushes
// into them (readings, snapshots, histories); none of them knows a processor.
namespace kestrum
{
//==============================================================================
// Six measure cards: short-term and integrated loudness, dynamic range, sample
// peak, true peak, RMS. Clicking one of the first two asks for a reset.
class MeasuresView : public juce::Component, public juce::TooltipClient
{
public:
    MeasuresView();

    MeasureCell cells[6];
    ViewFrame frame;
    std::function<void (int)> onMeasureClicked;

    // Width kept free at the top right for the button the panel lays over the
    // view: titles of the cards under it stop short of it.
    float reservedTopRight = 0.0f;

    static constexpr float cardWidth = 125.0f, cardHeight = 52.0f;

    struct Grid
    {
        int columns = 0, rows = 0;
        float cellWidth = 0.0f, cellHeight = 0.0f;
        juce::Point<float> origin;
        bool isEmpty() const noexcept { return columns == 0; }
    };

    // The arrangement that makes the cards largest, for a zoomed area of w x h.
    static Grid chooseGrid (float zoomedWidth, float zoomedHeight) noexcept;
    Grid currentGrid() const;
    int cardAt (juce::Point<int> position) const;          // -1 outside every card

    // The part of the view card i may draw on: its cell and room for text
    // running past it (empty while the view is too small for cards).
    juce::Rectangle<int> cardPaintArea (int index) const;
    static float cardScale (const Grid&) noexcept;

    static juce::String tooltipText (int cardIndex, int language);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override { return frame.contains (x, y, getWidth(), getHeight()); }
    juce::String getTooltip() override;
};

//==============================================================================
// The third-octave spectrum as a line, a filled curve or bars; holding the
// mouse on it auditions the nearest band.
class SpectrumView : public juce::Component
{
public:
    SpectrumView();

    SpectrumSnapshot snapshot {};
    bool snapshotFresh = false;
    float smoothedLevels[31] {};
    bool smoothedValid = false;
    float smoothing = 0.8f;
    float targetZone = 1.6f;
    float topDb = 3.0f;
    float bottomDb = -78.0f;
    float slope = 3.0f;
    int style = 1;                 // 0 Line, 1 Filled, 2 Bars
    bool showTarget = false;
    ViewFrame frame;
    bool hovering = false;
    juce::Point<float> hoverPos;

    struct DisplayPoint { float x, frequency; };
    std::vector<DisplayPoint> displayPoints;

    std::function<void (float)> onAuditionStart;
    std::function<void()> onAuditionStop;

    // The target curves are relative (0 dB at their own 1 kHz band), the
    // spectrum is absolute: the zone is drawn moved by the difference of the
    // two curves' means over the bands from 100 Hz to 10 kHz, so that it sits
    // against the music. The offset eases from paint to paint and stays where
    // it was through silence; until a spectrum has been measured no zone is drawn.
    float targetOffsetDb = 0.0f;
    bool targetOffsetValid = false;
    static constexpr float targetOffsetFollow = 0.92f;     // weight of the previous offset per paint
    static constexpr int targetOffsetFirstBand = 7, targetOffsetLastBand = 27;   // 100 Hz .. 10 kHz

    // The offset a snapshot's measured levels ask for (the mean over the bands
    // of the range holding a measurement); false when none does.
    static bool measuredTargetOffset (const SpectrumSnapshot&, float& offsetDb) noexcept;

    // One band of the target zone as drawn, in dB on the view's axis (zone
    // scale, tilt and offset applied, before the range's clamp).
    struct TargetBand { float lowerDb, centreDb, upperDb; };
    TargetBand targetBand (int band) const noexcept;

    // The range actually drawn: at least 6 dB between top and bottom.
    float effectiveTop() const noexcept;
    float effectiveBottom() const noexcept;

    // The dB values of the horizontal grid lines, top first.
    static std::vector<int> gridLinesDb (float top, float bottom);

    juce::Rectangle<float> contentArea() const;
    static float frequencyToX (float hz, juce::Rectangle<float> content) noexcept;
    float levelToY (float db, juce::Rectangle<float> content) const noexcept;
    float tilt (float hz) const noexcept;

    // The grid and fixed labels, drawn by the panel into its cached background
    // (in this view's coordinates); paint draws only what moves over them.
    void paintStillLayer (juce::Graphics&) const;
    StillLayerKey stillLayerKey() const noexcept;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override { return frame.contains (x, y, getWidth(), getHeight()); }

private:
    void auditionNearest (float x);
    void followTargetOffset() noexcept;
    void drawGrid (juce::Graphics&, juce::Rectangle<float> content, float top, float bottom) const;

};

//==============================================================================
// The short-term loudness history (up to 20 minutes) as a scrolling curve.
class LufsGraph : public juce::Component
{
public:
    static constexpr int historySize = 6000;

    LufsGraph();

    std::vector<float> shortTermHistory;
    int historyPos = 0;
    bool historyWrapped = false;
    ViewFrame frame;
    float animatedPos = 0.0f;
    bool hovering = false;
    juce::Point<float> hoverPos;
    // The button the window puts over the view's top right corner (in the
    // view's own coordinates); the hover read-out keeps clear of it.
    juce::Rectangle<float> buttonOver;

    // Appends one value at the write position (wrapping after 6000).
    void push (float lufs);
    // Every entry back to -100, position and easing to 0.
    void clear();

    // Seconds shown across the width and the time-axis step for a span.
    static float visibleSeconds (float spanSeconds) noexcept;
    static float tickStepSeconds (float visible) noexcept;

    // The content rectangle: the zoomed area less a 2 px margin.
    juce::Rectangle<float> contentArea() const;

    // A text of the graph: the rectangle it is drawn in with its
    // justification, and the rectangle its text covers there.
    struct AxisLabel
    {
        juce::String text;
        juce::Rectangle<float> area;
        juce::Justification justification { juce::Justification::centredLeft };
        juce::Rectangle<float> bounds;
    };

    // The title and the level scale's labels as placed for the view's size.
    // Each level label sits on its line, the lowest ones lifted clear of the
    // time axis's labels; one that would still cover another text is left out.
    std::vector<AxisLabel> scaleLabels() const;

    // The time axis at the scroll position animatedPos: each tick's place and
    // its label, whose text is empty when it would cover another text.
    struct TimeTick
    {
        float x = 0.0f;
        AxisLabel label;
    };
    std::vector<TimeTick> timeTicks() const;

    // The grid and fixed labels, drawn by the panel into its cached background
    // (in this view's coordinates); paint draws only what moves over them.
    void paintStillLayer (juce::Graphics&) const;
    StillLayerKey stillLayerKey() const noexcept;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override { return frame.contains (x, y, getWidth(), getHeight()); }
};

//==============================================================================
// Left and right levels as two segmented bars from -40 to +3 dB with hold marks.
class BarVU : public juce::Component
{
public:
    BarVU();

    float levelDb[2] { -100.0f, -100.0f };
    float holdDb[2] { -100.0f, -100.0f };
    ViewFrame frame;

    juce::Colour colourAt (float fraction) const noexcept;
    static float fractionOf (float db) noexcept;

    // Sets the levels and hold marks, repainting only when one of them moved.
    void setLevels (const float (&levels)[2], const float (&holds)[2]);

    void paint (juce::Graphics&) override;
    void resized() override { litBars[0] = litBars[1] = {}; }

private:
    // Each bar fully lit, drawn once per size and accent; a paint shows each
    // bar's part of its image below the level and draws the segments at the
    // level itself.
    juce::Image litBars[2];
    juce::Rectangle<float> litKey;
    juce::Colour litAccent;
};

//==============================================================================
// The stereo image of the last 600 scope samples, mid up and side across, with
// the correlation written under it.
class Goniometer : public juce::Component, public juce::TooltipClient
{
public:
    Goniometer();

    const float* sourceLeft = nullptr;
    const float* sourceRight = nullptr;
    const std::atomic<int>* sourceWritePos = nullptr;
    int sourceSize = 0;
    float correlation = 0.0f;
    ViewFrame frame;

    static juce::String correlationText (float correlation);
    static juce::String tooltipText (int language);

    // The grid and fixed labels, drawn by the panel into its cached background
    // (in this view's coordinates); paint draws only what moves over them.
    void paintStillLayer (juce::Graphics&) const;
    StillLayerKey stillLayerKey() const noexcept;

    // Repaints the plot while new samples arrive (a stopped transport leaves
    // it still), and the correlation under it only when its text changed.
    void refresh();

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override { return frame.contains (x, y, getWidth(), getHeight()); }
    juce::String getTooltip() override;

private:
    struct Geometry
    {
        juce::Rectangle<float> zoomed;
        juce::Point<float> centre;
        float radius = 0.0f;
        juce::Rectangle<int> plot;          // the points' layer, in view pixels
        juce::Rectangle<float> textArea;
    };
    Geometry geometry() const;

    // The points, laid into pixels directly each paint, one age group after
    // the other: how much of each layer pixel the group's glow and core cover,
    // and the pixels they cover (the cover is empty between groups).
    static constexpr int ageGroups = 8;
    juce::Image pointLayer;
    std::vector<juce::uint8> glowCover, coreCover;
    std::vector<int> covered;
    juce::String shownText;        // the correlation as last painted
    int refreshedWritePos = -1;    // the ring's write position at the last refresh
};

//==============================================================================
// Where each of 72 bands sits in the stereo field: frequency up the view,
// position across it.
class PanScope : public juce::Component
{
public:
    static constexpr int numBands = 72;

    PanScope();

    struct BandData
    {
        float width[numBands] {};
        float pan[numBands] {};
        float level[numBands] {};
        float upper[numBands] {};
        float lower[numBands] {};
        float upperHold[numBands] {};
        float lowerHold[numBands] {};
    };

    BandData bandData;
    float levelFloorDb = -70.0f;
    float levelCeilDb = -55.0f;
    float spread = 1.0f;
    float cloud = 10.0f;
    ViewFrame frame;
    bool hovering = false;
    juce::Point<float> hoverPos;

    // Smooths a new set of band values into bandData and moves the edges and holds.
    void update (const PanBandSnapshot& bands);

    static float bandFrequency (int band) noexcept;

    // The grid and fixed labels, drawn by the panel into its cached background
    // (in this view's coordinates); paint draws only what moves over them.
    void paintStillLayer (juce::Graphics&) const;
    StillLayerKey stillLayerKey() const noexcept;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override { return frame.contains (x, y, getWidth(), getHeight()); }
};
} // namespace kestrum
