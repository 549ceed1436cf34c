#pragma once

#include "LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// A layer of artwork with its controls on top, painted through a cache of its layers.
namespace orvelle::ui
{
// A layer of artwork with its controls on top; clicks on its transparent
// pixels pass through to what lies behind.
class ContentView : public juce::Component
{
public:
    struct Item
    {
        const juce::Image* image = nullptr;
        juce::Rectangle<float> bounds;
    };

    const juce::Image* backgroundImage = nullptr;
    const juce::Image* overlayImage = nullptr;
    juce::Rectangle<float> overlayBounds;
    float overlayOffsetY = 0.0f;
    float overlayOpacity = 1.0f;
    juce::Array<Item> items;
    bool overlayHidden = false;
    bool whiteBackground = false;
    float dimAmount = 0.0f;
    const juce::Drawable* eyesArt = nullptr;
    juce::Rectangle<float> eyesArtBounds;
    const juce::Drawable* logoArt = nullptr;
    juce::Rectangle<float> logoArtBounds;
    const bool* eyesArtHideFlags[2] { nullptr, nullptr };

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    // Draws every layer as they stand (what paint shows, through its cache).
    void paintLayers (juce::Graphics&);

private:
    // The layers composed at the window's pixel size while they stand still:
    // a repaint of a meter above them copies pixels instead of resampling the
    // full-window artwork.
    LayerCache layersCache;
    juce::int64 layersKey() const;
};
} // namespace orvelle::ui
