#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvelle::ui
{
// One layer of an animated picture (an image stretched into a rectangle, a
// drawable, a view's background) that keeps its place while only its opacity
// changes from frame to frame. Once a placement has lasted a few frames, the
// layer is drawn once at full opacity into an image at the pixel size it is
// shown at, and later frames copy that image whole pixel for whole pixel at
// their opacity, instead of resampling the artwork or rasterising the paths
// again. While the placement moves, or changes every frame or two (a sprite
// playing), the layer is drawn directly, as without a cache.
//
// Drawn through a cache, a layer looks as it does drawn directly into a
// transparent layer composited at the frame's opacity (which is what a
// drawable drawn below full opacity does anyway).
class LayerCache
{
public:
    using Render = std::function<void (juce::Graphics&, float opacity)>;

    // Draws into g, whose current coordinates are design pixels shown at
    // designScale times the component's pixel scale, with the component's
    // origin on a whole pixel. render draws the layer in design pixels at the
    // opacity given; everything it draws lies inside area. content names what
    // render draws (another value drops the cache).
    void draw (juce::Graphics& g, float designScale, juce::Rectangle<float> area, juce::int64 content, float opacity, const Render& render);

    // The same in g's current coordinates, whose origin the caller knows to
    // lie on a whole device pixel, pixelsPerUnit device pixels to the unit
    // (0: the layer cannot be cached here and is drawn directly).
    void drawAligned (juce::Graphics& g, float pixelsPerUnit, juce::Rectangle<float> area, juce::int64 content, float opacity,
                      const Render& render);

    // Forgets the cached picture (its artwork changed).
    void clear();

    // Whether the last draw copied the cached picture (for the tests).
    bool lastDrawWasCached() const noexcept { return lastCached; }

    // The component-to-pixel scale a cache can work at: one at which whole
    // component pixels stay whole device pixels (1 or 2), else 0.
    static float wholePixelScale (float componentPixelScale) noexcept;

    // Whether a distance in pixels is a whole number of them.
    static bool isWholePixel (float pixels) noexcept;

private:
    struct Placement
    {
        juce::int64 content = 0;
        juce::Rectangle<float> area;
        float pixelsPerUnit = 0.0f;
        bool operator== (const Placement& o) const noexcept
        {
            return content == o.content && area == o.area && pixelsPerUnit == o.pixelsPerUnit;
        }
    };

    static bool isOpaque (const juce::Image& argb);

    static constexpr int framesBeforeCaching = 3;
    Placement last, cachedFor;
    bool hasLast = false, lastCached = false;
    int repeats = 0;
    juce::Image picture;
    juce::Rectangle<int> pixelArea;   // where the picture sits, in device pixels of the current coordinates
};
}
