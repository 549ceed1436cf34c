#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrum
{
// The suite's embedded faces. Each is made once per process from the font data
// compiled into the plug-in and shared by every window, so opening and closing
// windows never piles up copies of the font data; the set goes with JUCE's
// shutdown. Message thread. Null when a face cannot be made.
enum class EmbeddedFont { regular, semibold, bold, mono, titleBoldItalic };

juce::Typeface::Ptr embeddedTypeface (EmbeddedFont which);
} // namespace kestrum
