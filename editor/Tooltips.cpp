/*
 * Holds the English and French tooltip texts for the editor's buttons and applies them to the
 * buttons. table() is a fixed array in which position i holds the row for Control value i. text()
 * looks a row up by that index, uses copySlotWithB's row for the copy pill when the active slot is
 * not 0, and then picks the language. applyTooltips reads the suite language and the processor's
 * active slot once. It then walks the table in order, maps each control to its button through
 * tooltipTarget, and sets that button's tooltip.
 */
#include "Tooltips.h"
#include "OrvelleBeta3Editor.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "meters/SuiteLanguage.h"

namespace orvelle::ui::tooltips
{
// Built once, on the first call, as a function-local static. The rows must stay in exactly the
// order of Control's enumerators, because text() finds a row by casting the Control to an index
// and never checks row.control. A row inserted out of order would give a control another control's
// text.
const std::array<Row, numControls>& table()
{
    // French puts a space before ":" and uses plain apostrophes.
    static const std::array<Row, numControls> rows { {
        { Control::autoInput, "autoInputButton",
          "Auto Input: listens to your track for 5 seconds and sets the input level for you.",
          "Auto Input : écoute votre morceau pendant 5 secondes et règle le niveau d'entrée pour vous." },
        { Control::savePreset, "savePresetButton", "Save preset", "Sauvegarder le preset" },
        { Control::menu, "menuButton", "Menu", "Menu" },
        { Control::undo, "undoButton", "Undo the last change", "Annuler le dernier changement" },
        { Control::redo, "redoButton", "Redo", "Rétablir" },
        { Control::slotA, "slotAButton", "Setting A. Click to switch.", "Réglage A. Cliquez pour basculer." },
        { Control::slotB, "slotBButton", "Setting B. Click to switch.", "Réglage B. Cliquez pour basculer." },
        { Control::copySlot, "copySlotButton", "Copy setting A into B", "Copier le réglage A vers B" },
        { Control::matchGain, "matchGainButton",
          "Match: keeps the volume identical with and without processing, so Bypass lets you compare fairly.",
          "Match : garde le volume identique avec et sans traitement, pour comparer honnêtement au Bypass." },
        { Control::spectralQuality, "spectralQualitySwitch",
          "Low Latency: instant response, ideal while working. High Quality: finer precision, adds a little latency.",
          "Low Latency : réponse instantanée, idéal pendant le travail. High Quality : précision plus fine, ajoute un peu de latence." },
        { Control::driveOversample, "driveOversampleButton",
          "Keeps the drive clean at high settings (a bit more CPU)",
          "Garde le drive propre à haut niveau (un peu plus de CPU)" },
        { Control::clipOversample, "clipOversampleButton",
          "Keeps the clipper clean at high drive (a bit more CPU)",
          "Garde le clipper propre à fort drive (un peu plus de CPU)" },
        { Control::limTruePeak, "limTruePeakButton",
          "True Peak: also catches the tiny peaks hiding between samples. ON = streaming-safe ceiling. OFF = a touch louder.",
          "True Peak : attrape aussi les petits pics cachés entre les échantillons. ON = plafond sûr pour le streaming. OFF = un poil plus fort." },
        { Control::limClean, "limCleanButton",
          "CL (Clean): reduces limiter distortion even further. Handy on tracks that tend to saturate quickly and produce intermodulation.",
          "CL (Clean) : réduit encore la distorsion du limiteur. Pratique sur les morceaux qui ont tendance à vite saturer et à partir en intermodulation." },
        { Control::bassMono, "bassMonoButton",
          "LM (Low Mono): makes everything below 120 Hz mono, for a tighter and more focused low end.",
          "LM (Low Mono) : passe tout ce qui est sous 120 Hz en mono, pour un bas du spectre plus net et plus centré." },
        { Control::limLink, "limLinkButton",
          "Left and right are limited together, so the stereo image stays stable.",
          "Gauche et droite sont limitées ensemble, l'image stéréo reste stable." },
        { Control::limVintage, "limVintageButton",
          "Vintage character: rounder, more glued release",
          "Caractère vintage : release plus rond, plus collé" },
        { Control::limOversample, "limOversampleButton",
          "Cleaner limiting on bright material (a bit more CPU)",
          "Limitation plus propre sur les sons brillants (un peu plus de CPU)" },
        { Control::limDualRelease, "limDualReleaseButton",
          "Smart release: fast on hits, slow on sustained parts",
          "Release intelligent : rapide sur les coups, lent sur les parties tenues" },
        { Control::limLfDecouple, "limLfDecoupleButton",
          "Keeps the bass from making the rest of the track pump",
          "Empêche les basses de faire pomper le reste du morceau" },
        { Control::limLfSoloLow, "limLfSoloLowButton", "Listen to the LOW band only", "Écouter uniquement la bande LOW" },
        { Control::limLfSoloHigh, "limLfSoloHighButton", "Listen to the HIGH band only", "Écouter uniquement la bande HIGH" },
        { Control::limSoloLimited, "limSoloLimitedButton",
          "Keep the soloed band limited (no level jump)",
          "Garde la bande en solo limitée (pas de saut de volume)" },
        { Control::limMbMode, "limMbModeSwitch",
          "Vintage: classic single-band feel. Modern: the bass no longer pushes the highs around.",
          "Vintage : comportement classique une bande. Modern : les basses n'écrasent plus les aigus." },
    } };
    // The array lives for the rest of the program, so callers may keep the reference or iterate it
    // at any time.
    return rows;
}

// Kept outside table() because the table has exactly one row per control. It reuses copySlot's
// control and name, so only the two texts differ from the table's copySlot row.
const Row& copySlotWithB()
{
    static const Row row { Control::copySlot, "copySlotButton", "Copy setting B into A", "Copier le réglage B vers A" };
    return row;
}

// Builds a new juce::String on each call and caches nothing. Calling it again after a language or
// slot change therefore gives the new text.
juce::String text (Control control, int language, int activeSlot)
{
    const auto& rows = table();
    // Example: copySlot with activeSlot 1 (or 2, or -1) takes copySlotWithB's row, "Copy setting B
    // into A". With activeSlot 0 it takes rows[7], "Copy setting A into B". Every other control
    // ignores activeSlot. The control must be one of the 24 enumerators, since its value is used
    // directly as the array index.
    const Row& row = (control == Control::copySlot && activeSlot != 0) ? copySlotWithB() : rows[(size_t) control];
    // Any language value other than suiteLanguageFrench falls back to English. fromUTF8 is needed
    // because the French literals hold their accented characters as UTF-8 bytes.
    return juce::String::fromUTF8 (language == suiteLanguageFrench ? row.french : row.english);
}
}

//==============================================================================
juce::Button* OrvelleBeta3Editor::tooltipTarget (orvelle::ui::tooltips::Control control)
{
    using C = orvelle::ui::tooltips::Control;
    // Ties each Control to the editor's member button that its tooltip describes. The switch has a
    // case for every enumerator.
    switch (control)
    {
        case C::autoInput:        return &autoInputButton;
        case C::savePreset:       return &savePresetButton;
        case C::menu:             return &menuButton;
        case C::undo:             return &undoButton;
        case C::redo:             return &redoButton;
        case C::slotA:            return &slotAButton;
        case C::slotB:            return &slotBButton;
        case C::copySlot:         return &copySlotButton;
        case C::matchGain:        return &matchGainButton;
        case C::spectralQuality:  return &spectralQualitySwitch;
        case C::driveOversample:  return &driveOversampleButton;
        case C::clipOversample:   return &clipOversampleButton;
        case C::limTruePeak:      return &limTruePeakButton;
        case C::limClean:         return &limCleanButton;
        case C::bassMono:         return &bassMonoButton;
        case C::limLink:          return &limLinkButton;
        case C::limVintage:       return &limVintageButton;
        case C::limOversample:    return &limOversampleButton;
        case C::limDualRelease:   return &limDualReleaseButton;
        case C::limLfDecouple:    return &limLfDecoupleButton;
        case C::limLfSoloLow:     return &limLfSoloLowButton;
        case C::limLfSoloHigh:    return &limLfSoloHighButton;
        case C::limSoloLimited:   return &limSoloLimitedButton;
        case C::limMbMode:        return &limMbModeSwitch;
    }
    // Reached only for a value outside the enumerators; applyTooltips then skips that row.
    return nullptr;
}

void OrvelleBeta3Editor::applyTooltips()
{
    // Both values are read once before the loop, so every tooltip set in one pass uses the same
    // language and the same slot.
    const int language = getSuiteLanguage();
    const int slot = orvelle::ui::link::activeSlot (processor);

    // Walks the rows in table order. When tooltipTarget returns null, that control's tooltip is
    // left unchanged.
    for (const auto& row : orvelle::ui::tooltips::table())
        if (auto* button = tooltipTarget (row.control))
            button->setTooltip (orvelle::ui::tooltips::text (row.control, language, slot));
}
