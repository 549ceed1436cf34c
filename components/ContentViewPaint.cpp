// The window's two layered views paint through a cache of their composed
// layers while those stand still.

#include "EditorWidgets.h"

#include <cmath>
#include <cstring>

namespace orvelle::ui
{
namespace
{
    // FNV-1a over the bytes of plain values.
    struct KeyHash
    {
        juce::uint64 h = 14695981039346656037ull;
        template <typename T>
        KeyHash& add (const T& value)
        {
            unsigned char bytes[sizeof (T)];
            std::memcpy (bytes, &value, sizeof (T));
            for (auto b : bytes)
                h = (h ^ b) * 1099511628211ull;
            return *this;
        }
        KeyHash& add (const juce::Image* image)
        {
            return add (image != nullptr ? reinterpret_cast<juce::pointer_sized_int> (image->getPixelData()) : (juce::pointer_sized_int) 0);
        }
        KeyHash& add (juce::Rectangle<float> r)
        {
            return add (r.getX()).add (r.getY()).add (r.getWidth()).add (r.getHeight());
        }
    };
}

juce::int64 ContentView::layersKey() const
{
    KeyHash k;
    const bool eyesHidden = (eyesArtHideFlags[0] != nullptr && *eyesArtHideFlags[0])
                         || (eyesArtHideFlags[1] != nullptr && *eyesArtHideFlags[1]);
    k.add (getWidth()).add (getHeight()).add (whiteBackground).add (backgroundImage).add (dimAmount)
     .add (overlayHidden).add (overlayImage).add (overlayBounds).add (overlayOffsetY).add (overlayOpacity)
     .add (eyesHidden).add (eyesArt).add (eyesArtBounds).add (logoArt).add (logoArtBounds);
    for (const auto& item : items)
        k.add (item.image).add (item.bounds);
    return (juce::int64) k.h;
}

void ContentView::paint (juce::Graphics& g)
{
    // The cache needs this view's origin on a whole device pixel and the
    // window's pixel scale (1 or 2) known; elsewhere the layers are drawn.
    float pixelsPerUnit = 0.0f;
    const float contextScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float viewScale = juce::Component::getApproximateScaleFactorForComponent (this);
    if (viewScale > 0.0f && LayerCache::wholePixelScale (contextScale / viewScale) > 0.0f)
    {
        const auto t = getTransform();
        const auto originInParent = getPosition().toFloat().transformedBy (t);
        const float parentScale = contextScale / std::sqrt (std::abs (t.getDeterminant()));
        if (LayerCache::isWholePixel (originInParent.x * parentScale) && LayerCache::isWholePixel (originInParent.y * parentScale))
            pixelsPerUnit = contextScale;
    }
    layersCache.drawAligned (g, pixelsPerUnit, getLocalBounds().toFloat(), layersKey(), 1.0f,
                             [this] (juce::Graphics& lg, float) { paintLayers (lg); });
}
} // namespace orvelle::ui
