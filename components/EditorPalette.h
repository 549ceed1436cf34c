#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours Orvelle's window is drawn with. Colours used in one place only
// stay literal at their place.
namespace orvelle::ui
{
    inline const juce::Colour paletteAccent     { 0xffe94560 };
    inline const juce::Colour paletteText       { 0xfff0f0f0 };
    inline const juce::Colour paletteMutedText  { 0xff808090 };
    inline const juce::Colour paletteFaintWhite { 0x20ffffff };
    inline const juce::Colour paletteGreen      { 0xff40c878 };
    inline const juce::Colour paletteBlue       { 0xff4088e0 };
    inline const juce::Colour paletteRed        { 0xffdd3030 };
    inline const juce::Colour paletteAmber      { 0xffe5b13a };
    inline const juce::Colour paletteDeep       { 0xff0f0f18 };
}
