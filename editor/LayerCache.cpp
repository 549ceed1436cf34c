/*
 * Draws a layer through a cached bitmap once the layer is seen at the same placement twice in a
 * row. A placement joins a content key, the area, the design scale and a whole pixel scale. draw
 * compares it with the previous call and with the placement the bitmap was made for. A new or
 * moving placement is rendered directly. A repeated one is rendered once into an ARGB image at
 * physical resolution and then copied. Caching works only where physical pixels per design pixel
 * are exactly 1 or 2; clear drops both the bitmap and the history.
 */
#include "LayerCache.h"

#include <cmath>

namespace orvelle::ui
{
float LayerCache::wholePixelScale (float componentPixelScale) noexcept
{
    // Ratios within 1e-4 of 1 or 2 count as whole. Anything else, such as 1.5, returns 0, which
    // turns caching off.
    for (float whole : { 1.0f, 2.0f })
        if (std::abs (componentPixelScale - whole) < 1.0e-4f)
            return whole;
    return 0.0f;
}

void LayerCache::clear()
{
    picture = {};
    hasLast = false;
    lastCached = false;
}

void LayerCache::draw (juce::Graphics& g, float designScale, juce::Rectangle<float> area, juce::int64 content, float opacity,
                       const std::function<void (juce::Graphics&, float)>& render)
{
    lastCached = false;
    const float pixelScale = designScale > 0.0f
                                 ? wholePixelScale (g.getInternalContext().getPhysicalPixelScaleFactor() / designScale)
                                 : 0.0f;
    const Placement placement { content, area, designScale, pixelScale };
    const bool cachedHere = picture.isValid() && placement == cachedFor;
    // A placement that differs from both the bitmap's and the previous call's is drawn directly
    // and only remembered; the bitmap is built on the next call that repeats it.
    if (pixelScale == 0.0f || area.isEmpty() || (! cachedHere && ! (hasLast && placement == last)))
    {
        // Moving, or shown at a pixel scale a cache cannot follow: drawn as it is.
        last = placement;
        hasLast = true;
        render (g, opacity);
        return;
    }

    const float toPixels = designScale * pixelScale;
    if (! cachedHere)
    {
        // The area in physical pixels, widened to whole pixels plus one on each side. For example,
        // an area from 0 to 10.2 at scale 2 spans 0 to 21, which grows to a 23-pixel width.
        pixelArea = (area * toPixels).getSmallestIntegerContainer().expanded (1);
        picture = juce::Image (juce::Image::ARGB, juce::jmax (1, pixelArea.getWidth()), juce::jmax (1, pixelArea.getHeight()), true);
        juce::Graphics pg (picture);
        pg.addTransform (juce::AffineTransform::scale (toPixels).translated ((float) -pixelArea.getX(), (float) -pixelArea.getY()));
        render (pg, 1.0f);
        cachedFor = placement;
    }
    last = placement;
    hasLast = true;

    // Copied whole pixel for whole pixel: the small bias keeps the renderer on
    // its untransformed path whatever the rounding of the scale's inverse.
    constexpr float bias = 1.0f / 512.0f;
    juce::Graphics::ScopedSaveState save (g);
    g.setOpacity (opacity);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / toPixels)
                                         .translated (((float) pixelArea.getX() + bias) / toPixels,
                                                      ((float) pixelArea.getY() + bias) / toPixels));
    lastCached = true;
}
}
