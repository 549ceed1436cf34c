// The window's main menu, the undo/redo and A/B pills, and the window scale.

#include "MainMenu.h"
#include "OrvelleBeta3Editor.h"
#include "plugin/ProcessorLink.h"
#include "Tooltips.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "meters/SuiteLanguage.h"

#include "common/SuiteVersion.h"

#include <cmath>

using namespace orvelle::ui;

// Wires each header button to its action and then sets the A/B pills from the processor's current
// slot, so they are right before the first click.
void OrvelleBeta3Editor::installMenuCallbacks()
{
    menuButton.onClick = [this] { showMainMenu(); };
    savePresetButton.onClick = [this] { launchSavePresetDialog(); };

    undoButton.onClick = [this] { undoFromWindow(); };
    redoButton.onClick = [this] { redoFromWindow(); };
    // The pills and the editor are refreshed here because selectSlotFromWindow only switches the
    // slot and stops the sweep.
    slotAButton.onClick = [this] { selectSlotFromWindow (0); refreshAbButtons(); repaint(); };
    slotBButton.onClick = [this] { selectSlotFromWindow (1); refreshAbButtons(); repaint(); };
    copySlotButton.onClick = [this]
    {
        // Any slot other than 0 counts as B, so the copy always goes from the active slot into the
        // other one: with B active it copies 1 into 0.
        const int active = link::activeSlot (processor) == 0 ? 0 : 1;
        copySlotFromWindow (active, 1 - active);
    };

    refreshAbButtons();
}

//==============================================================================
// The actions that replace the live settings end a running knob sweep first.

void OrvelleBeta3Editor::undoFromWindow()
{
    // Checking first makes an empty history a no-op that leaves a running sweep untouched.
    if (! link::undoManager (processor).canUndo())
        return;
    knobSweep.stop();
    link::undoManager (processor).undo();
}

void OrvelleBeta3Editor::redoFromWindow()
{
    // Same rule as undo: with nothing to redo, the sweep keeps running.
    if (! link::undoManager (processor).canRedo())
        return;
    knobSweep.stop();
    link::undoManager (processor).redo();
}

void OrvelleBeta3Editor::selectSlotFromWindow (int slot)
{
    // Any non-zero slot counts as B. Reselecting the active slot, such as clicking A while A is
    // active, keeps the sweep running because the live settings stay as they are.
    if ((slot == 0 ? 0 : 1) != link::activeSlot (processor))
        knobSweep.stop();
    link::selectAbSlot (processor, slot);
}

void OrvelleBeta3Editor::copySlotFromWindow (int from, int to)
{
    // A copy into the active slot replaces the live settings; one into the
    // other slot leaves them alone.
    if ((from == 0) != (to == 0) && (to == 0 ? 0 : 1) == link::activeSlot (processor))
        knobSweep.stop();
    // Worked cases with A active: copying 1 into 0 stops the sweep, while copying 0 into 1 or 0
    // into 0 does not.
    link::copyAbSlot (processor, from, to);
}

//==============================================================================
void OrvelleBeta3Editor::refreshAbButtons()
{
    // The copy pill names its direction source first, so it reads "AB" while A is active, matching
    // the copy button's active-to-other rule. Its tooltip is chosen by both language and slot.
    const int slot = link::activeSlot (processor);

    slotBButton.active = slot == 1;
    slotAButton.active = slot == 0;
    copySlotButton.label = slot == 0 ? "AB" : "BA";
    copySlotButton.setTooltip (tooltips::text (tooltips::Control::copySlot, getSuiteLanguage(), slot));

    // Only the three pills are repainted here; the pill clicks repaint the whole editor
    // afterwards.
    slotAButton.repaint();
    slotBButton.repaint();
    copySlotButton.repaint();
}

// The window keeps its position and only its size follows the design size times the scale, so a
// scale of 1.0 restores the design size exactly.
void OrvelleBeta3Editor::setWindowScale (float scale)
{
    // Products in single precision, rounded to the nearest integer (halves to
    // the even one): 150 % gives 1104 x 1348.
    setBounds (getX(), getY(),
               juce::roundToInt ((float) designWidth * scale),
               juce::roundToInt ((float) designHeight * scale));
}

//==============================================================================
juce::PopupMenu OrvelleBeta3Editor::buildMainMenu()
{
    // The menu is shown asynchronously, so the editor may be deleted before an item is chosen. act
    // wraps each action so that it runs only while the SafePointer still finds the editor.
    const juce::Component::SafePointer<OrvelleBeta3Editor> safe (this);
    auto act = [safe] (auto function)
    {
        return [safe, function]
        {
            if (auto* editor = safe.getComponent())
                function (*editor);
        };
    };

    juce::PopupMenu menu;
    // The popup and its submenus are drawn with the editor's comboLnF.
    menu.setLookAndFeel (&comboLnF);

    auto& undo = link::undoManager (processor);
    const int slot = link::activeSlot (processor);

    // Undo and Redo are greyed out when the history has nothing in that direction. These states
    // are read when the menu is built, which is why it is rebuilt at each click.
    menu.addItem ("Undo", undo.canUndo(), false, act ([] (OrvelleBeta3Editor& e) { e.undoFromWindow(); }));
    menu.addItem ("Redo", undo.canRedo(), false, act ([] (OrvelleBeta3Editor& e) { e.redoFromWindow(); }));
    menu.addSeparator();

    // The slot items tick the active slot, so at most one of A and B is ticked.
    menu.addItem ("Setting A", true, slot == 0, act ([] (OrvelleBeta3Editor& e) { e.selectSlotFromWindow (0); e.repaint(); }));
    menu.addItem ("Setting B", true, slot == 1, act ([] (OrvelleBeta3Editor& e) { e.selectSlotFromWindow (1); e.repaint(); }));
    menu.addItem ("Copy A > B", true, false, act ([] (OrvelleBeta3Editor& e) { e.copySlotFromWindow (0, 1); e.repaint(); }));
    menu.addItem ("Copy B > A", true, false, act ([] (OrvelleBeta3Editor& e) { e.copySlotFromWindow (1, 0); e.repaint(); }));
    menu.addSeparator();

    menu.addItem ("Initialize preset", true, false, act ([] (OrvelleBeta3Editor& e) { e.initialisePreset(); }));
    menu.addItem ("Save current preset as default", true, false, act ([] (OrvelleBeta3Editor& e) { e.saveCurrentPresetAsDefault(); }));
    menu.addSeparator();

    menu.addItem ("Load preset", true, false, act ([] (OrvelleBeta3Editor& e) { e.launchLoadPresetDialog(); }));
    menu.addItem ("Open preset folder", true, false, act ([] (OrvelleBeta3Editor& e) { e.openPresetFolder(); }));
    menu.addItem ("Rescan preset folder", true, false, act ([] (OrvelleBeta3Editor& e) { e.refreshPresetList(); }));
    menu.addSeparator();

    juce::PopupMenu scaleMenu;
    // The tick compares the window's present width ratio rather than a stored scale, so a window
    // sized by other means is ticked only when within tolerance. For example, with a design width
    // of 736, a width of 662 gives 0.8995, which is within 0.02 of 0.9 only. The offered scales
    // lie at least 0.1 apart, so at most one item is ticked.
    const float shownScale = (float) getWidth() / (float) designWidth;
    for (const auto& item : mainmenu::scaleItems)
    {
        const float scale = item.scale;
        scaleMenu.addItem (item.text, true, std::abs (shownScale - scale) < mainmenu::scaleTickTolerance,
                           act ([scale] (OrvelleBeta3Editor& e) { e.setWindowScale (scale); }));
    }
    menu.addSubMenu ("UI scale", scaleMenu);

    const int language = getSuiteLanguage();
    juce::PopupMenu languageMenu;
    // The language items need no SafePointer because they call the global setSuiteLanguage and
    // touch no editor state.
    languageMenu.addItem ("English", true, language == suiteLanguageEnglish, [] { setSuiteLanguage (suiteLanguageEnglish); });
    languageMenu.addItem (juce::String::fromUTF8 ("Français"), true, language == suiteLanguageFrench,
                          [] { setSuiteLanguage (suiteLanguageFrench); });
    // The submenu's own title follows the current language.
    menu.addSubMenu (language == suiteLanguageFrench ? "Langue" : "Language", languageMenu);
    menu.addSeparator();

    // The links and the about box go through the editor's desktop member.
    menu.addItem ("Open manual", true, false, act ([] (OrvelleBeta3Editor& e) { e.desktop.openLink (juce::URL (mainmenu::manualAddress)); }));
    menu.addItem ("Visit website", true, false, act ([] (OrvelleBeta3Editor& e) { e.desktop.openLink (juce::URL (mainmenu::websiteAddress)); }));
    menu.addItem ("About / version", true, false, act ([] (OrvelleBeta3Editor& e)
    {
        e.desktop.showMessageBox (juce::MessageBoxIconType::InfoIcon, mainmenu::aboutTitle,
                                  juce::String ("Orvelle\nVersion ") + suite::versionDisplay);
    }));

    return menu;
}

void OrvelleBeta3Editor::showMainMenu()
{
    // The menu is built afresh here so that its enabled and ticked states match the moment of
    // opening; the popup anchors to the Menu button.
    buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}
