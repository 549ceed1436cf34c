/*
 * Paints a view's stacked artwork through a layer cache and lets clicks pass through its
 * transparent pixels. paint decides whether the view sits on whole device pixels, then hands the
 * cache a hash of every drawn input along with paintLayers as the way to redraw. hitTest samples
 * the background image's alpha.
 */
#include "ContentView.h"
#include "WidgetHelpers.h"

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
        // An image counts by the address of its pixel data, with null counting as 0; the pixel
        // contents themselves are not read.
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

// Every input that paintLayers reads is hashed here, with the two hide flags folded into one
// result; any new input drawn there belongs in this hash too.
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
        // parentScale removes the transform's own scale, which is the square root of its
        // determinant. With a context scale of 2 and a 0.75 scale, position (10, 4) maps to (7.5,
        // 3); multiplied by 2.667 that gives (20, 8), which is whole, so the cache is used.
        const auto t = getTransform();
        const auto originInParent = getPosition().toFloat().transformedBy (t);
        const float parentScale = contextScale / std::sqrt (std::abs (t.getDeterminant()));
        if (LayerCache::isWholePixel (originInParent.x * parentScale) && LayerCache::isWholePixel (originInParent.y * parentScale))
            pixelsPerUnit = contextScale;
    }
    layersCache.drawAligned (g, pixelsPerUnit, getLocalBounds().toFloat(), layersKey(), 1.0f,
                             [this] (juce::Graphics& lg, float) { paintLayers (lg); });
}

// The point maps proportionally into image pixels and is clamped to the edges, so a 736-wide view
// over a 1472-wide image maps x 100 to 200. A pixel with alpha 9 or more counts as a hit, and with
// no valid background every point hits.
bool ContentView::hitTest (int x, int y)
{
    if (backgroundImage == nullptr || ! backgroundImage->isValid())
        return true;
    const int iw = backgroundImage->getWidth(), ih = backgroundImage->getHeight();
    int px = (int) ((float) x * (float) iw / (float) juce::jmax (1, getWidth()));
    int py = (int) ((float) y * (float) ih / (float) juce::jmax (1, getHeight()));
    px = px < 0 ? 0 : juce::jmin (px, iw - 1);
    py = py < 0 ? 0 : juce::jmin (py, ih - 1);
    return backgroundImage->getPixelAt (px, py).getAlpha() >= 9;
}

// Later layers cover earlier ones: white or the background, then the items in order, the dim, the
// overlay, the eyes unless either flag hides them, and finally the logo.
void ContentView::paintLayers (juce::Graphics& g)
{
    const bool clipEmpty = g.isClipEmpty();
    auto drawStretched = [&] (const juce::Image& img, juce::Rectangle<float> r)
    {
        if (clipEmpty || img.getWidth() == 0 || img.getHeight() == 0)
            return;
        g.drawImage (img, r, juce::RectanglePlacement::stretchToFit);
    };

    if (whiteBackground)
        g.fillAll (juce::Colours::white);
    else if (usable (backgroundImage))
        drawStretched (*backgroundImage, getLocalBounds().toFloat());

    for (const auto& item : items)
        if (usable (item.image))
            drawStretched (*item.image, item.bounds);

    // Near-zero amounts skip the draw, and a dim above 1 is held at 1.
    if (dimAmount > 0.004f)
        g.fillAll (juce::Colours::black.withAlpha (juce::jmin (1.0f, dimAmount)));

    if (! overlayHidden && usable (overlayImage) && overlayOpacity > 0.004f)
    {
        g.setOpacity (overlayOpacity);
        drawStretched (*overlayImage, overlayBounds.translated (0, overlayOffsetY));
        // The opacity is reset so the art drawn after the overlay is opaque.
        g.setOpacity (1.0f);
    }

    const bool eyesHidden = (eyesArtHideFlags[0] != nullptr && *eyesArtHideFlags[0])
                         || (eyesArtHideFlags[1] != nullptr && *eyesArtHideFlags[1]);
    if (eyesArt != nullptr && ! eyesHidden)
        eyesArt->drawWithin (g, eyesArtBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
    if (logoArt != nullptr)
        logoArt->drawWithin (g, logoArtBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace orvelle::ui
