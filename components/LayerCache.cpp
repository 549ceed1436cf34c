/*
 * Caches one layer of an animated picture as a device-pixel image once its placement has held for
 * a few frames. draw turns the context's physical pixel scale into a whole component scale and
 * hands over to drawAligned. drawAligned counts identical placements in repeats and draws directly
 * until the third, then renders once into picture and afterwards copies it pixel for pixel,
 * changing only the opacity. clear drops picture and the count, so changed artwork is redrawn and
 * counted afresh.
 */
#include "LayerCache.h"

#include <cmath>

namespace orvelle::ui
{
// Only 1 and 2 are accepted, within a small float tolerance: 1.99995 gives 2, while 1.5 gives 0
// and the layer is then drawn directly.
float LayerCache::wholePixelScale (float componentPixelScale) noexcept
{
    for (float whole : { 1.0f, 2.0f })
        if (std::abs (componentPixelScale - whole) < 1.0e-4f)
            return whole;
    return 0.0f;
}

bool LayerCache::isWholePixel (float pixels) noexcept
{
    return std::abs (pixels - std::round (pixels)) < 1.0e-3f;
}

bool LayerCache::isOpaque (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Reads only each row's alpha byte, stepping by pixelStride; the first pixel below full alpha
    // ends the scan.
    for (int y = 0; y < data.height; ++y)
    {
        const auto* alpha = data.getLinePointer (y) + juce::PixelARGB::indexA;
        for (int x = 0; x < data.width; ++x)
            if (alpha[x * data.pixelStride] != 0xff)
                return false;
    }
    return true;
}

void LayerCache::clear()
{
    picture = {};
    hasLast = false;
    repeats = 0;
    lastCached = false;
}

void LayerCache::draw (juce::Graphics& g, float designScale, juce::Rectangle<float> area, juce::int64 content, float opacity,
                       const Render& render)
{
    // The physical scale divided by designScale is the component's own scale: a physical scale of
    // 1.0 with designScale 0.5 gives 2, so pixelsPerUnit is 0.5 × 2 = 1.
    const float pixelScale = designScale > 0.0f
                                 ? wholePixelScale (g.getInternalContext().getPhysicalPixelScaleFactor() / designScale)
                                 : 0.0f;
    drawAligned (g, designScale * pixelScale, area, content, opacity, render);
}

void LayerCache::drawAligned (juce::Graphics& g, float pixelsPerUnit, juce::Rectangle<float> area, juce::int64 content, float opacity,
                              const Render& render)
{
    lastCached = false;
    const Placement placement { content, area, pixelsPerUnit };
    const bool cachedHere = picture.isValid() && placement == cachedFor;
    // A placement seen on consecutive draws counts up from 0, so with framesBeforeCaching at 3 the
    // first two draws go direct and the third builds the picture.
    repeats = hasLast && placement == last ? repeats + 1 : 0;
    last = placement;
    hasLast = true;
    if (pixelsPerUnit <= 0.0f || area.isEmpty() || (! cachedHere && repeats < framesBeforeCaching - 1))
    {
        // Moving, or shown at a pixel scale a cache cannot follow: drawn as it is.
        render (g, opacity);
        return;
    }

    if (! cachedHere)
    {
        // Rounded outwards, with one pixel of margin on each side.
        pixelArea = (area * pixelsPerUnit).getSmallestIntegerContainer().expanded (1);
        const int w = juce::jmax (1, pixelArea.getWidth()), h = juce::jmax (1, pixelArea.getHeight());
        // The old image is cleared and reused only when it matches in format and size and nothing
        // else holds it; otherwise a fresh one is made.
        if (picture.isValid() && picture.getFormat() == juce::Image::ARGB && picture.getWidth() == w && picture.getHeight() == h
            && picture.getReferenceCount() == 1)
            picture.clear (picture.getBounds());
        else
            picture = juce::Image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics pg (picture);
            pg.addTransform (juce::AffineTransform::scale (pixelsPerUnit).translated ((float) -pixelArea.getX(), (float) -pixelArea.getY()));
            render (pg, 1.0f);
        }
        // A picture with no transparent pixel is kept without its alpha: it is
        // then copied rather than blended.
        if (isOpaque (picture))
            picture = picture.convertedToFormat (juce::Image::RGB);
        cachedFor = placement;
    }

    // Copied whole pixel for whole pixel: the small bias keeps the renderer on
    // its untransformed path whatever the rounding of the scale's inverse.
    constexpr float bias = 1.0f / 512.0f;
    juce::Graphics::ScopedSaveState save (g);
    g.setOpacity (opacity);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pixelsPerUnit)
                                         .translated (((float) pixelArea.getX() + bias) / pixelsPerUnit,
                                                      ((float) pixelArea.getY() + bias) / pixelsPerUnit));
    lastCached = true;
}
}
