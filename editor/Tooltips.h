#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The tooltips of the window's buttons, in English and French. The window sets
// them all at opening and again whenever the suite language changes; the copy
// pill's text also follows the active setting slot.
namespace orvelle::ui::tooltips
{
    enum class Control
    {
        autoInput, savePreset, menu, undo, redo, slotA, slotB, copySlot,
        matchGain, spectralQuality, driveOversample, clipOversample, limTruePeak, limClean, bassMono,
        limLink, limVintage, limOversample, limDualRelease, limLfDecouple, limLfSoloLow, limLfSoloHigh,
        limSoloLimited, limMbMode
    };

    inline constexpr int numControls = 24;

    // One control's texts, UTF-8. For the copy pill these are its texts while
    // slot A is active; copySlotWithB holds those while B is active.
    struct Row
    {
        Control control;
        const char* name;      // the control's name in the window, for messages
        const char* english;
        const char* french;
    };

    // Every control, in the order the window sets them.
    const std::array<Row, numControls>& table();

    // The copy pill's texts while slot B is active.
    const Row& copySlotWithB();

    // The text of a control in a language (1 French, anything else English);
    // for the copy pill, the one for the active slot (0 A, anything else B).
    juce::String text (Control control, int language, int activeSlot = 0);
}
