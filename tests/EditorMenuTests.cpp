// Orvelle's window with the real processor: the main menu, the A/B pills, the
// preset operations, the tooltips and the guard of the AutoMaster's knob
// sweeps. Menus are built without being shown and their items' actions called
// directly; message boxes, links and the file manager are caught on their way
// to the desktop (a bare virtual display has no window manager, and the
// framework's desktop windows need one).

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "Presets.h"
#include "SettingsFiles.h"
#include "editor/OrvelleBeta3Editor.h"
#include "editor/Tooltips.h"
#include "meters/SuiteLanguage.h"
#include "TempHome.h"
#include "Pictures.h"

#include <map>
#include <set>

// Exercises the plugin editor's main menu, A/B pills, preset save and load, tooltips and
// knob-sweep guard against a real processor, through a probe class that reaches into the editor's
// members. Each MenuWindow test gets a temporary home folder, English as its language and a fresh
// editor whose desktop hooks record message boxes, links and revealed folders instead of showing
// them. Menu items are found by their text and their actions called directly, and rowsOf flattens
// a menu into rows that compare as plain values. Button clicks are asynchronous, so tests pump the
// message loop after them and call refreshTick where the editor updates on its timer.
// SimulatedSweep replays the window's knob sweep tick by tick, so the tests can check when the
// guard stops it.
class OrvelleMenuProbe
{
public:
    using E = OrvelleBeta3Editor;
    // Each call builds a new menu, so enabled and ticked states reflect the processor at that
    // moment; tests rebuild the menu after every change rather than keep an old one.
    static juce::PopupMenu menu (E& e)                          { return e.buildMainMenu(); }
    // The editor's route to message boxes, links and the file manager; open() replaces its three
    // hooks with recorders.
    static orvelle::ui::DesktopActions& desktop (E& e)          { return e.desktop; }
    static orvelle::ui::KnobSweepGuard& sweep (E& e)            { return e.knobSweep; }
    static orvelle::presets::PresetLibrary& presets (E& e)      { return e.presetLibrary; }
    // Both calls run the step that follows a file dialog, with the file given directly; an empty
    // File is what a cancelled dialog yields.
    static void saveResult (E& e, const juce::File& f)          { e.savePresetTo (f); }
    static void loadResult (E& e, const juce::File& f)          { e.loadPresetFrom (f); }
    // May return null for a control with no button, which is why callers assert before using it.
    static juce::Button* tooltipOf (E& e, orvelle::ui::tooltips::Control c) { return e.tooltipTarget (c); }
    static E::PillButton& undoPill (E& e)                       { return e.undoButton; }
    static E::PillButton& redoPill (E& e)                       { return e.redoButton; }
    static E::PillButton& slotAPill (E& e)                      { return e.slotAButton; }
    static E::PillButton& slotBPill (E& e)                      { return e.slotBButton; }
    static E::PillButton& copyPill (E& e)                       { return e.copySlotButton; }
    static juce::Button& menuButton (E& e)                      { return e.menuButton; }
    static juce::Button& bypass (E& e)                          { return e.bypassButton; }
    static juce::TooltipWindow& tooltipWindow (E& e)            { return e.tooltipWindow; }
    // Lists the twelve knobs as tooltip clients, so one loop can check that none of them carries a
    // tooltip.
    static std::vector<juce::SettableTooltipClient*> knobs (E& e)
    {
        return { &e.glueKnob, &e.detailKnob, &e.driveKnob, &e.widthKnob, &e.bassKnob, &e.airKnob, &e.clipGainKnob,
                 &e.limGainKnob, &e.spectralAmountKnob, &e.inputGainKnob, &e.lowCutKnob, &e.highCutKnob };
    }
};

namespace
{
    using Probe = OrvelleMenuProbe;
    using orvelle::ui::tooltips::Control;

    // Button clicks and other posted messages only run while this loop dispatches, so tests call
    // it after triggerClick before they check the result.
    void pumpMessages (int ms = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // One menu entry reduced to the fields the tests compare, so a whole menu can be checked with
    // a single vector equality.
    struct MenuRow
    {
        juce::String text;
        bool separator, enabled, ticked, submenu;
        // All five fields take part, so a failure shows any difference in state, not only in text.
        bool operator== (const MenuRow& o) const
        {
            return text == o.text && separator == o.separator && enabled == o.enabled && ticked == o.ticked && submenu == o.submenu;
        }
    };

    // Lets gtest print rows in failure messages: a separator prints as "|", and disabled, ticked
    // and submenu rows carry a suffix.
    std::ostream& operator<< (std::ostream& os, const MenuRow& r)
    {
        return os << (r.separator ? "|" : r.text.toStdString()) << (r.enabled ? "" : " (off)") << (r.ticked ? " (ticked)" : "")
                  << (r.submenu ? " >" : "");
    }

    // Defaults to an enabled, unticked, plain item, which covers most rows of the menu.
    MenuRow item (const char* text, bool enabled = true, bool ticked = false)
    {
        return { juce::String::fromUTF8 (text), false, enabled, ticked, false };
    }
    MenuRow submenu (const char* text)  { return { juce::String::fromUTF8 (text), false, true, false, true }; }
    // Marked disabled to match rowsOf, which forces every separator's enabled flag to false.
    MenuRow separator()                 { return { {}, true, false, false, false }; }

    std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;
        // Not recursive: only top-level entries are listed, and a submenu's contents need
        // subMenuOf first.
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
        {
            const auto& i = it.getItem();
            // A separator's stored enabled flag is ignored, so the comparison depends only on it
            // being a separator.
            rows.push_back ({ i.text, i.isSeparator, i.isSeparator ? false : i.isEnabled, i.isTicked, i.subMenu != nullptr });
        }
        return rows;
    }

    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        // Searches submenus too, so items such as "66 %" under UI scale or "Français" under
        // Language are found. The returned pointer points into the menu passed in, which must
        // outlive it.
        juce::PopupMenu::MenuItemIterator it (menu, true);
        while (it.next())
            if (it.getItem().text == text && ! it.getItem().isSeparator)
                return &it.getItem();
        return nullptr;
    }

    const juce::PopupMenu& subMenuOf (const juce::PopupMenu& menu, const juce::String& title)
    {
        auto* i = findItem (menu, title);
        // Throws instead of using an ASSERT macro, since gtest's fatal assertions only work in
        // functions returning void and this one returns a reference.
        if (i == nullptr || i->subMenu == nullptr)
            throw std::runtime_error (("no submenu " + title).toStdString());
        return *i->subMenu;
    }

    // Chooses an item the way a click would: its action runs.
    void choose (OrvelleBeta3Editor& e, const char* text)
    {
        // Kept in a local so the item pointer found below stays valid while its action runs.
        const auto menu = Probe::menu (e);
        auto* i = findItem (menu, juce::String::fromUTF8 (text));
        // Each fatal check returns early from this void helper, so a missing, greyed or
        // action-less item fails the test instead of crashing or being run.
        ASSERT_NE (i, nullptr) << text;
        ASSERT_TRUE (i->isEnabled) << text;
        ASSERT_TRUE (i->action != nullptr) << text;
        i->action();
    }

    // Reads the parameter's plain value, in its own units, not the 0..1 form.
    float value (OrvelleBeta3Processor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

    void setValue (OrvelleBeta3Processor& p, const char* id, float v)
    {
        auto* param = p.parameters.getParameter (id);
        // Converts the plain value to 0..1 and notifies listeners, as a knob drag or the host
        // would; for example a compGlue of 30 goes through its own range before being set.
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }

    std::map<juce::String, float> parameterValues (OrvelleBeta3Processor& p)
    {
        std::map<juce::String, float> values;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    // Every test starts in English and leaves the language to the next one
    // undecided.
    struct EnglishFirst
    {
        // The cached language is cleared before setting English so the setting is read afresh, and
        // cleared again on the way out so the next test starts from nothing cached.
        EnglishFirst()  { suitelanguage::forgetCachedLanguage(); setSuiteLanguage (suiteLanguageEnglish); }
        ~EnglishFirst() { suitelanguage::forgetCachedLanguage(); }
    };

    class MenuWindow : public ::testing::Test
    {
    protected:
        // Members are built in declaration order: the temporary home exists before the processor
        // reads its settings files, and English is set before the processor starts.
        TempHome home;
        EnglishFirst english;
        OrvelleBeta3Processor processor;
        // Declared after the processor, so it is destroyed first; the editor holds a reference to
        // the processor and must not outlive it.
        std::unique_ptr<OrvelleBeta3Editor> editor;
        // Everything the editor sent to the desktop, in order; expectBox consumes the boxes.
        std::vector<juce::MessageBoxOptions> boxes;
        std::vector<juce::URL> links;
        std::vector<juce::File> revealed;

        void SetUp() override { open(); }
        void TearDown() override { close(); }

        void open()
        {
            // A scale of 1.0 makes the window open at its 100 % size of 736 by 899, which the
            // scale test relies on.
            processor.getSession().uiScale = 1.0f;
            processor.getSession().stateModified = true;   // a later opening: the intro has its own tests
            // Built after the session fields are set, because the editor reads them when it is
            // constructed.
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
            auto& desktop = Probe::desktop (*editor);
            desktop.showMessage = [this] (const juce::MessageBoxOptions& o) { boxes.push_back (o); };
            desktop.openLink = [this] (const juce::URL& u) { links.push_back (u); };
            desktop.revealFolder = [this] (const juce::File& f) { revealed.push_back (f); };
        }

        void close()
        {
            // The editor is destroyed before messages are pumped, so anything it left posted is
            // dispatched before the next open or the fixture's end.
            editor.reset();
            pumpMessages (5);
        }

        // Where presets are saved and scanned, inside the temporary home, so tests never touch a
        // real user folder.
        juce::File presetFolder() const { return home.path().getChildFile ("Documents/Harnwick/Orvelle"); }

        // Changes made by the user, recorded as one undo step.
        void userChange (const char* id, float v)
        {
            setValue (processor, id, v);
            // copyState flushes the parameter values into the state tree, which records them with
            // the undo manager; beginNewTransaction then closes that record, so each call becomes
            // one undo step of its own.
            processor.parameters.copyState();
            processor.undoManager.beginNewTransaction();
        }

        void expectBox (juce::MessageBoxIconType icon, const char* title, const juce::String& text)
        {
            // Exactly one box must have been shown since the last check; clearing it afterwards
            // lets a later expectBox start again from zero.
            ASSERT_EQ (boxes.size(), 1u);
            const auto& b = boxes.front();
            EXPECT_EQ (b.getIconType(), icon);
            EXPECT_EQ (b.getTitle(), title);
            EXPECT_EQ (b.getMessage(), text);
            EXPECT_EQ (b.getNumButtons(), 1);
            EXPECT_EQ (b.getButtonText (0), "OK");
            // The box must be tied to the editor window rather than be left unattached.
            EXPECT_EQ (b.getAssociatedComponent(), editor.get());
            boxes.clear();
        }
    };
}

//==============================================================================
TEST_F (MenuWindow, ItemsInOrderWithTheirStates)
{
    // The menu of a fresh window: Undo and Redo are greyed because the history is empty, and
    // Setting A is ticked because slot A is active.
    const std::vector<MenuRow> fresh {
        item ("Undo", false), item ("Redo", false), separator(),
        item ("Setting A", true, true), item ("Setting B"), item ("Copy A > B"), item ("Copy B > A"), separator(),
        item ("Initialize preset"), item ("Save current preset as default"), separator(),
        item ("Load preset"), item ("Open preset folder"), item ("Rescan preset folder"), separator(),
        submenu ("UI scale"), submenu ("Language"), separator(),
        item ("Open manual"), item ("Visit website"), item ("About / version"),
    };
    EXPECT_EQ (rowsOf (Probe::menu (*editor)), fresh);

    // A change makes Undo usable; after an undo, Redo is.
    userChange ("compGlue", 30.0f);
    auto rows = rowsOf (Probe::menu (*editor));
    EXPECT_EQ (rows[0], item ("Undo", true));
    EXPECT_EQ (rows[1], item ("Redo", false));

    choose (*editor, "Undo");
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 0.0f);
    rows = rowsOf (Probe::menu (*editor));
    EXPECT_EQ (rows[0], item ("Undo", false));
    EXPECT_EQ (rows[1], item ("Redo", true));
    choose (*editor, "Redo");
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 30.0f);

    // Setting B is ticked once chosen, and the slot change cleared the history.
    choose (*editor, "Setting B");
    EXPECT_EQ (processor.getSession().abActive.load(), 1);
    rows = rowsOf (Probe::menu (*editor));
    EXPECT_EQ (rows[0], item ("Undo", false));
    EXPECT_EQ (rows[1], item ("Redo", false));
    EXPECT_EQ (rows[3], item ("Setting A", true, false));
    EXPECT_EQ (rows[4], item ("Setting B", true, true));
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 0.0f);   // B never had the change

    // The copy items copy the named way round, whichever slot is active.
    userChange ("drive", 44.0f);
    choose (*editor, "Copy B > A");
    choose (*editor, "Setting A");
    EXPECT_FLOAT_EQ (value (processor, "drive"), 44.0f);
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 0.0f);
    // eqAir set to 3 on A is carried to B by the copy, checked after switching to B.
    userChange ("eqAir", 3.0f);
    choose (*editor, "Copy A > B");
    choose (*editor, "Setting B");
    EXPECT_FLOAT_EQ (value (processor, "eqAir"), 3.0f);
}

TEST_F (MenuWindow, ScaleItemsResizeFromTheTopLeftAndTickTheShownScale)
{
    // The 100 % size is 736 by 899, and each step scales both sides: 66 % gives 736 × 0.66 =
    // 485.76, so 486, and 899 × 0.66 = 593.34, so 593.
    struct Case { const char* text; int width, height; };
    const Case cases[] { { "66 %", 486, 593 }, { "80 %", 589, 719 }, { "90 %", 662, 809 }, { "100 %", 736, 899 },
                         { "110 %", 810, 989 }, { "125 %", 920, 1124 }, { "150 %", 1104, 1348 } };

    // Rebuilds the menu on each call, so the tick reflects the window's current size.
    auto ticked = [this]
    {
        std::vector<juce::String> on;
        for (const auto& r : rowsOf (subMenuOf (Probe::menu (*editor), "UI scale")))
            if (r.ticked)
                on.push_back (r.text);
        return on;
    };

    std::vector<juce::String> texts;
    for (const auto& r : rowsOf (subMenuOf (Probe::menu (*editor), "UI scale")))
    {
        EXPECT_TRUE (r.enabled && ! r.submenu && ! r.separator) << r;
        texts.push_back (r.text);
    }
    EXPECT_EQ (texts, (std::vector<juce::String> { "66 %", "80 %", "90 %", "100 %", "110 %", "125 %", "150 %" }));
    EXPECT_EQ (ticked(), std::vector<juce::String> { "100 %" });

    // Moving the window first lets each case check that resizing keeps the top-left corner where
    // it was.
    editor->setTopLeftPosition (30, 40);
    for (const auto& c : cases)
    {
        choose (*editor, c.text);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, c.width, c.height)) << c.text;
        EXPECT_EQ (ticked(), std::vector<juce::String> { c.text }) << c.text;
        // The stored scale is width over 736: 486 / 736 is about 0.6603 for 66 %.
        EXPECT_NEAR (processor.getSession().uiScale, (float) c.width / 736.0f, 1.0e-6f) << c.text;
    }

    // A width between the steps ticks nothing.
    editor->setSize (700, 855);
    EXPECT_TRUE (ticked().empty());
}

TEST_F (MenuWindow, LanguageSubmenuFollowsAndSwitchesTheLanguage)
{
    const auto english = rowsOf (subMenuOf (Probe::menu (*editor), "Language"));
    EXPECT_EQ (english, (std::vector<MenuRow> { item ("English", true, true), item ("Français", true, false) }));
    // In English the submenu is not found under its French title.
    EXPECT_EQ (findItem (Probe::menu (*editor), "Langue"), nullptr);

    choose (*editor, "Français");
    EXPECT_EQ (getSuiteLanguage(), suiteLanguageFrench);
    const auto menu = Probe::menu (*editor);
    EXPECT_EQ (findItem (menu, "Language"), nullptr);
    EXPECT_EQ (rowsOf (subMenuOf (menu, "Langue")),
               (std::vector<MenuRow> { item ("English", true, false), item ("Français", true, true) }));
    // Only the title follows the language.
    EXPECT_NE (findItem (menu, "Load preset"), nullptr);
    EXPECT_EQ (Probe::undoPill (*editor).getTooltip(), juce::String::fromUTF8 ("Annuler le dernier changement"));

    choose (*editor, "English");
    EXPECT_EQ (getSuiteLanguage(), suiteLanguageEnglish);
    EXPECT_EQ (Probe::undoPill (*editor).getTooltip(), "Undo the last change");
}

TEST_F (MenuWindow, LinksAndAboutBox)
{
    choose (*editor, "Open manual");
    choose (*editor, "Visit website");
    ASSERT_EQ (links.size(), 2u);
    EXPECT_EQ (links[0].toString (false), "https://www.harnwick.com/manuel");
    EXPECT_EQ (links[1].toString (false), "https://www.harnwick.com/");
    // Both links point to the same site, the manual being a page under it.
    EXPECT_EQ (links[0].getDomain(), links[1].getDomain());

    choose (*editor, "About / version");
    // The box is informational, with a single OK button, tied to the editor.
    expectBox (juce::MessageBoxIconType::InfoIcon, "About Orvelle", "Orvelle\nVersion 1.01.09");
}

//==============================================================================
TEST_F (MenuWindow, SaveAndLoadThroughTheWindow)
{
    userChange ("compGlue", 37.0f);
    userChange ("limGain", 2.5f);

    // "Live.txt" becomes Live.orvelle_preset, named Live, listed and current.
    Probe::saveResult (*editor, presetFolder().getChildFile ("Live.txt"));
    const auto live = presetFolder().getChildFile ("Live.orvelle_preset");
    ASSERT_TRUE (live.existsAsFile());
    EXPECT_FALSE (presetFolder().getChildFile ("Live.txt").exists());
    EXPECT_EQ (processor.parameters.state["presetName"].toString(), "Live");
    auto& library = Probe::presets (*editor);
    EXPECT_EQ (library.getFiles(), juce::StringArray { live.getFullPathName() });
    EXPECT_EQ (library.getCurrentIndex(), 0);
    EXPECT_TRUE (boxes.empty());

    // A save that cannot be written says so and keeps the name.
    // (A folder with something in it stands where the file would go.)
    ASSERT_TRUE (presetFolder().getChildFile ("Busy.orvelle_preset/kept.txt").create());
    Probe::saveResult (*editor, presetFolder().getChildFile ("Busy"));
    expectBox (juce::MessageBoxIconType::WarningIcon, "Save preset", "Could not save the preset file.");
    // The failed save leaves the name from the last successful save.
    EXPECT_EQ (processor.parameters.state["presetName"].toString(), "Live");

    // A cancelled dialog does nothing.
    Probe::saveResult (*editor, juce::File());
    EXPECT_TRUE (boxes.empty());

    // Loading brings the values back, clears the history and leaves Undo greyed.
    choose (*editor, "Initialize preset");
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 0.0f);
    Probe::loadResult (*editor, live);
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 37.0f);
    EXPECT_FLOAT_EQ (value (processor, "limGain"), 2.5f);
    EXPECT_EQ (processor.parameters.state["presetName"].toString(), "Live");
    EXPECT_EQ (library.getCurrentIndex(), 0);
    // A load leaves no undo step behind, so Undo starts greyed.
    EXPECT_EQ (rowsOf (Probe::menu (*editor))[0], item ("Undo", false));

    // A target file is not a preset: nothing changes.
    const auto target = presetFolder().getChildFile ("Club.orvelle_target");
    // Well-formed and carrying a compGlue of 99, so values and name left as they were show that
    // the file was refused, not that nothing could be read.
    ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ORVELLE_TARGET presetName=\"Club\">\r\n"
                                         "  <PARAM id=\"compGlue\" value=\"99\"/>\r\n</ORVELLE_TARGET>\r\n"));
    // A full snapshot of every parameter's 0..1 value, compared exactly after the attempted load.
    const auto before = parameterValues (processor);
    Probe::loadResult (*editor, target);
    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_EQ (processor.parameters.state["presetName"].toString(), "Live");
    EXPECT_TRUE (boxes.empty());
}

TEST_F (MenuWindow, InitializeAndTheUserDefault)
{
    // Three user changes and a preset name, so initializing has something to reset.
    for (auto [id, v] : { std::pair<const char*, float> { "compGlue", 55.0f }, { "stereoWidth", 80.0f }, { "eqBass", -3.0f } })
        userChange (id, v);
    processor.setPresetName ("Live");
    // Only the file's presence matters here; the library lists it once refreshed.
    ASSERT_TRUE (presetFolder().getChildFile ("Default.orvelle_preset").replaceWithText ("x"));
    Probe::presets (*editor).refresh();

    // Counts which parameter indices were reported to listeners, as a host would hear them; a set
    // collapses repeated reports of the same parameter.
    struct Host : juce::AudioProcessorListener
    {
        std::set<int> told;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { told.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    processor.addListener (&host);
    choose (*editor, "Initialize preset");
    processor.removeListener (&host);

    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
    // As many distinct indices as parameters proves each parameter was reported, not only those
    // that changed.
    EXPECT_EQ ((int) host.told.size(), processor.getParameters().size());
    EXPECT_EQ (processor.parameters.state["presetName"].toString(), "Default");
    // Not the file named Default until the next rescan finds it.
    EXPECT_EQ (Probe::presets (*editor).getCurrentIndex(), -1);
    // Default.orvelle_preset is the only file in the folder, so after the rescan it is current at
    // index 0.
    choose (*editor, "Rescan preset folder");
    EXPECT_EQ (Probe::presets (*editor).getCurrentIndex(), 0);
    EXPECT_TRUE (boxes.empty());

    // The default for new instances, with its box.
    userChange ("drive", 63.0f);
    choose (*editor, "Save current preset as default");
    expectBox (juce::MessageBoxIconType::InfoIcon, "Default preset",
               "Saved. New instances of Orvelle will now open with these settings.\n\n"
               "To go back to the stock default: \"Initialize preset\", then \"Save current preset as default\" again.");
    {
        // A new processor reads the user default from the temporary home: drive 63 from the
        // change, compGlue 0 because initializing reset it before the save.
        OrvelleBeta3Processor next;
        EXPECT_FLOAT_EQ (value (next, "drive"), 63.0f);
        EXPECT_FLOAT_EQ (value (next, "compGlue"), 0.0f);
    }

    // A default that cannot be written is reported as such.
    const auto file = getUserDefaultPresetFile();
    // Replacing the default file with a folder that holds a file makes the next write of the
    // default fail.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getChildFile ("kept.txt").create());
    choose (*editor, "Save current preset as default");
    expectBox (juce::MessageBoxIconType::WarningIcon, "Default preset", "Could not write the default preset file.");
}

TEST_F (MenuWindow, PresetFolderIsShownAndRescanned)
{
    // Removed so that opening the folder has to create it before revealing it.
    ASSERT_TRUE (presetFolder().deleteRecursively());
    choose (*editor, "Open preset folder");
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], presetFolder());
    EXPECT_TRUE (presetFolder().isDirectory());

    // Written in the order b, A, c; the rescan lists them as A, b, c.
    for (auto name : { "b", "A", "c" })
        ASSERT_TRUE (presetFolder().getChildFile (juce::String (name) + ".orvelle_preset").replaceWithText ("x"));
    // Files written from outside are not seen until a rescan.
    EXPECT_TRUE (Probe::presets (*editor).getFiles().isEmpty());
    choose (*editor, "Rescan preset folder");
    EXPECT_EQ (Probe::presets (*editor).getFiles(),
               (juce::StringArray { presetFolder().getChildFile ("A.orvelle_preset").getFullPathName(),
                                    presetFolder().getChildFile ("b.orvelle_preset").getFullPathName(),
                                    presetFolder().getChildFile ("c.orvelle_preset").getFullPathName() }));
}

//==============================================================================
TEST_F (MenuWindow, PillsFollowTheActiveSlot)
{
    auto& a = Probe::slotAPill (*editor);
    auto& b = Probe::slotBPill (*editor);
    auto& copy = Probe::copyPill (*editor);
    // Slot A is active at the start, so the copy pill reads "AB" and copies A into B.
    EXPECT_TRUE (a.active);
    EXPECT_FALSE (b.active);
    EXPECT_EQ (copy.label, "AB");
    EXPECT_EQ (copy.getTooltip(), "Copy setting A into B");

    userChange ("compGlue", 20.0f);
    // The pills' enabled states only follow the undo history on a tick.
    editor->refreshTick();
    EXPECT_TRUE (Probe::undoPill (*editor).isEnabled());

    // The click is posted, so the message loop must run before slot B becomes active.
    b.triggerClick();
    pumpMessages (40);
    EXPECT_EQ (processor.getSession().abActive.load(), 1);
    EXPECT_FALSE (a.active);
    EXPECT_TRUE (b.active);
    EXPECT_EQ (copy.label, "BA");
    EXPECT_EQ (copy.getTooltip(), "Copy setting B into A");
    editor->refreshTick();
    EXPECT_FALSE (Probe::undoPill (*editor).isEnabled());   // the slot change cleared the history
    EXPECT_FALSE (Probe::redoPill (*editor).isEnabled());

    // The copy pill's tooltip follows the language at once, without waiting for a tick.
    setSuiteLanguage (suiteLanguageFrench);
    EXPECT_EQ (copy.getTooltip(), juce::String::fromUTF8 ("Copier le réglage B vers A"));
    setSuiteLanguage (suiteLanguageEnglish);
    EXPECT_EQ (copy.getTooltip(), "Copy setting B into A");

    // The copy pill copies the active slot, B, into A.
    userChange ("drive", 71.0f);
    copy.triggerClick();
    pumpMessages (40);
    EXPECT_EQ (processor.getSession().abActive.load(), 1);
    a.triggerClick();
    pumpMessages (40);
    EXPECT_EQ (processor.getSession().abActive.load(), 0);
    EXPECT_FLOAT_EQ (value (processor, "drive"), 71.0f);
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 0.0f);   // A's own change went with the copy
    EXPECT_EQ (copy.label, "AB");

    // The menu's slot items leave the pills to the next tick.
    choose (*editor, "Setting B");
    // Unlike the pills, the menu's slot items take effect on the pills only when the next tick
    // runs.
    editor->refreshTick();
    EXPECT_TRUE (b.active);
    EXPECT_EQ (copy.label, "BA");

    // The undo pill undoes.
    userChange ("eqAir", 4.0f);
    // The tick enables the undo pill after the change, and the click is pumped before checking.
    editor->refreshTick();
    Probe::undoPill (*editor).triggerClick();
    pumpMessages (40);
    EXPECT_FLOAT_EQ (value (processor, "eqAir"), 0.0f);
    editor->refreshTick();
    Probe::redoPill (*editor).triggerClick();
    pumpMessages (40);
    EXPECT_FLOAT_EQ (value (processor, "eqAir"), 4.0f);
}

TEST_F (MenuWindow, AWindowOpenedOnSlotBShowsItInBothLanguages)
{
    // The editor is closed before slot B is chosen, so each new window reads slot B while it is
    // being built.
    close();
    processor.selectAbSlot (1);
    for (int language : { suiteLanguageEnglish, suiteLanguageFrench })
    {
        setSuiteLanguage (language);
        open();
        EXPECT_TRUE (Probe::slotBPill (*editor).active);
        EXPECT_EQ (Probe::copyPill (*editor).label, "BA");
        EXPECT_EQ (Probe::copyPill (*editor).getTooltip(),
                   juce::String::fromUTF8 (language == suiteLanguageFrench ? "Copier le réglage B vers A" : "Copy setting B into A"));
        EXPECT_TRUE (findItem (Probe::menu (*editor), "Setting B")->isTicked);
        close();
    }
    // Reopens in English so the fixture ends with an editor as SetUp left it, for TearDown to
    // close.
    setSuiteLanguage (suiteLanguageEnglish);
    open();
}

//==============================================================================
TEST (Tooltips, TableIsCompleteInBothLanguages)
{
    // Each row must sit at the index of its control's value, and each row's name must be unique.
    const auto& rows = orvelle::ui::tooltips::table();
    std::set<juce::String> names;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        EXPECT_EQ ((size_t) r.control, i) << r.name;
        names.insert (r.name);
        const juce::String en = juce::String::fromUTF8 (r.english), fr = juce::String::fromUTF8 (r.french);
        // The French bytes must form valid UTF-8 before being decoded.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (r.french, (int) std::strlen (r.french))) << r.name;
        EXPECT_TRUE (en.isNotEmpty() && fr.isNotEmpty()) << r.name;
        // English text is held to printable ASCII, without backslash, caret, backtick, braces,
        // pipe or tilde.
        EXPECT_TRUE (en.containsOnly (" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz")) << en;
        // The menu row is exempt because its text is "Menu" in both languages.
        if (r.control != Control::menu)
        {
            EXPECT_NE (en, fr) << r.name;
        }
        // French: a space before every colon, plain apostrophes.
        for (int c = fr.indexOfChar (':'); c >= 0; c = fr.indexOfChar (c + 1, ':'))
            EXPECT_EQ (fr[c - 1], ' ') << fr;
        // 0x2019 is the typographic right single quotation mark; French text must use the plain
        // apostrophe instead.
        EXPECT_FALSE (fr.containsChar (0x2019)) << fr;
    }
    EXPECT_EQ (names.size(), rows.size());
    EXPECT_EQ (orvelle::ui::tooltips::text (Control::menu, suiteLanguageFrench), "Menu");
    EXPECT_EQ (orvelle::ui::tooltips::text (Control::redo, suiteLanguageFrench), juce::String::fromUTF8 ("Rétablir"));
    // The third argument is the active slot: 0 gives the A-into-B text, 1 the B-into-A text.
    EXPECT_EQ (orvelle::ui::tooltips::text (Control::copySlot, suiteLanguageEnglish, 0), "Copy setting A into B");
    EXPECT_EQ (orvelle::ui::tooltips::text (Control::copySlot, suiteLanguageEnglish, 1), "Copy setting B into A");
    EXPECT_EQ (orvelle::ui::tooltips::text (Control::copySlot, suiteLanguageFrench, 1), juce::String::fromUTF8 ("Copier le réglage B vers A"));
    EXPECT_EQ (orvelle::ui::tooltips::text (Control::undo, 7), "Undo the last change");   // any other value is English
}

TEST_F (MenuWindow, EveryButtonHasItsTooltipInTheCurrentLanguage)
{
    // For every row of the table, the editor's button must show the text of the language passed
    // in.
    auto expectAll = [this] (int language)
    {
        for (const auto& r : orvelle::ui::tooltips::table())
        {
            auto* button = Probe::tooltipOf (*editor, r.control);
            ASSERT_NE (button, nullptr) << r.name;
            EXPECT_EQ (button->getTooltip(), juce::String::fromUTF8 (language == suiteLanguageFrench ? r.french : r.english)) << r.name;
        }
    };
    expectAll (suiteLanguageEnglish);
    EXPECT_EQ (Probe::tooltipOf (*editor, Control::limTruePeak)->getTooltip(),
               "True Peak: also catches the tiny peaks hiding between samples. ON = streaming-safe ceiling. OFF = a touch louder.");

    setSuiteLanguage (suiteLanguageFrench);
    expectAll (suiteLanguageFrench);
    EXPECT_EQ (Probe::tooltipOf (*editor, Control::autoInput)->getTooltip(),
               juce::String::fromUTF8 ("Auto Input : écoute votre morceau pendant 5 secondes et règle le niveau d'entrée pour vous."));

    setSuiteLanguage (suiteLanguageEnglish);
    expectAll (suiteLanguageEnglish);

    // Bypass and the knobs carry none.
    EXPECT_TRUE (Probe::bypass (*editor).getTooltip().isEmpty());
    for (auto* knob : Probe::knobs (*editor))
        EXPECT_TRUE (knob->getTooltip().isEmpty());

    // The tooltip window is the editor's own child, in front of the layers.
    auto& tips = Probe::tooltipWindow (*editor);
    EXPECT_EQ (tips.getParentComponent(), editor.get());
    // The tooltip window draws with its own look-and-feel, not the framework's default one.
    EXPECT_EQ (&tips.getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel(), true);
}

//==============================================================================
// The AutoMaster's knob sweep as the window runs it: the apply writes the
// result, then every tick moves the eleven knobs from neutral to the result,
// in 84 ticks.
namespace
{
    // Replays the window's sweep: apply writes the final values and registers a stop callback with
    // the guard, then each step writes a point on a straight line from each move's start to its
    // end. stoppedCount counts how many times the guard called the stop callback.
    struct SimulatedSweep
    {
        OrvelleBeta3Processor& processor;
        orvelle::ui::KnobSweepGuard& guard;
        int tick = 0;
        bool running = false;
        int stoppedCount = 0;

        struct Move { const char* id; float from, to; };
        // Eleven moves; stereoWidth starts from 50, the others from 0.
        const std::vector<Move> moves {
            { "inputGain", 0.0f, 3.2f }, { "spectralAmount", 0.0f, 42.0f }, { "compGlue", 0.0f, 28.0f }, { "compDetail", 0.0f, 16.0f },
            { "compTrim", 0.0f, -1.5f }, { "drive", 0.0f, 22.0f }, { "stereoWidth", 50.0f, 61.0f }, { "eqBass", 0.0f, 1.8f },
            { "eqAir", 0.0f, 2.4f }, { "clipGain", 0.0f, 1.5f }, { "limGain", 0.0f, 4.0f },
        };

        void apply()
        {
            // The guard calls this callback when a user action interrupts the sweep; it marks the
            // sweep stopped so later steps do nothing.
            guard.start ([this] { running = false; ++stoppedCount; });
            running = true;
            tick = 0;
            // The results are written at once, as the window's apply does; the steps then rewind
            // the knobs to their start and bring them back.
            for (const auto& m : moves)
                setValue (processor, m.id, m.to);
        }

        void step()
        {
            if (! running)
                return;
            ++tick;
            // At tick 42, t is 0.5, so compGlue is 14 and stereoWidth 55.5; t is clamped to 1 past
            // tick 84.
            const float t = juce::jlimit (0.0f, 1.0f, (float) tick / 84.0f);
            for (const auto& m : moves)
                setValue (processor, m.id, m.from + (m.to - m.from) * t);
            // At tick 84, t is exactly 1 and every value lands on its result; finish ends the
            // sweep without calling the stop callback.
            if (tick >= 84)
            {
                running = false;
                guard.finish();
            }
        }

        std::map<juce::String, float> values() const
        {
            std::map<juce::String, float> v;
            for (const auto& m : moves)
                v[m.id] = processor.parameters.getRawParameterValue (m.id)->load();
            return v;
        }
    };
}

TEST_F (MenuWindow, OneUndoAfterAnAppliedSweepReturnsToTheSettingsBeforeIt)
{
    userChange ("compGlue", 12.0f);
    userChange ("drive", 33.0f);
    // The snapshot after the user's two undo steps and before the sweep.
    const auto before = parameterValues (processor);

    // The sweep works with the editor's own guard, so the editor's ticks can see it.
    SimulatedSweep sweep { processor, Probe::sweep (*editor) };
    sweep.apply();
    for (int i = 0; i < 200; ++i)   // the refresh crosses its periodic undo boundary mid-sweep
    {
        editor->refreshTick();
        sweep.step();
    }
    EXPECT_FALSE (sweep.running);
    // The sweep ran to its end instead of being stopped.
    EXPECT_EQ (sweep.stoppedCount, 0);
    for (const auto& m : sweep.moves)
        EXPECT_FLOAT_EQ (value (processor, m.id), m.to) << m.id;   // it ends exactly on the result

    // A single undo restores all eleven parameters together, so the whole sweep counts as one undo
    // step.
    choose (*editor, "Undo");
    EXPECT_EQ (parameterValues (processor), before);
    choose (*editor, "Undo");
    EXPECT_FLOAT_EQ (value (processor, "drive"), 10.0f);          // the user's own steps follow, one by one
    EXPECT_FLOAT_EQ (value (processor, "compGlue"), 12.0f);
}

TEST_F (MenuWindow, UserActionsStopARunningSweep)
{
    // A preset to load, away from the sweep's values.
    setValue (processor, "compGlue", 5.0f);
    setValue (processor, "limGain", -2.0f);
    const auto presetFile = presetFolder().getChildFile ("Quiet.orvelle_preset");
    ASSERT_TRUE (orvelle::presets::writePresetFile (processor.parameters.copyState(), presetFile));
    juce::MemoryBlock session;   // the same values as a session the host keeps
    processor.getStateInformation (session);
    setValue (processor, "compGlue", 0.0f);
    setValue (processor, "limGain", 0.0f);

    struct Case
    {
        const char* name;
        std::function<void (OrvelleBeta3Editor&)> action;
        std::map<juce::String, float> expected;   // the values the action leaves, kept to the end
    };
    // The four parameters checked at the end: defaults have drive 10 and stereoWidth 50,
    // beforeApply adds the user's compGlue of 9, and fromPreset carries 5 and -2 from the saved
    // preset.
    const std::map<juce::String, float> defaults { { "compGlue", 0.0f }, { "limGain", 0.0f }, { "stereoWidth", 50.0f }, { "drive", 10.0f } };
    const std::map<juce::String, float> beforeApply { { "compGlue", 9.0f }, { "limGain", 0.0f }, { "stereoWidth", 50.0f }, { "drive", 10.0f } };
    const std::map<juce::String, float> fromPreset { { "compGlue", 5.0f }, { "limGain", -2.0f }, { "stereoWidth", 50.0f }, { "drive", 10.0f } };
    // Each action should stop the sweep and leave its own values; the undo cases go back to the
    // state before the sweep was applied.
    const std::vector<Case> cases {
        { "Load preset", [&] (OrvelleBeta3Editor& e) { Probe::loadResult (e, presetFile); }, fromPreset },
        { "menu Setting B", [] (OrvelleBeta3Editor& e) { choose (e, "Setting B"); }, defaults },
        { "B pill", [] (OrvelleBeta3Editor& e) { Probe::slotBPill (e).triggerClick(); pumpMessages (30); }, defaults },
        { "menu Copy B > A", [] (OrvelleBeta3Editor& e) { choose (e, "Copy B > A"); }, defaults },
        { "menu Undo", [] (OrvelleBeta3Editor& e) { choose (e, "Undo"); }, beforeApply },
        { "undo pill", [] (OrvelleBeta3Editor& e) { e.refreshTick(); Probe::undoPill (e).triggerClick(); pumpMessages (30); }, beforeApply },
        { "Initialize preset", [] (OrvelleBeta3Editor& e) { choose (e, "Initialize preset"); }, defaults },
        { "host restores a session", [&] (OrvelleBeta3Editor&) { processor.setStateInformation (session.getData(), (int) session.getSize()); },
          fromPreset },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts on slot A with defaults copied into B, so switching to B shows
        // defaults, then one undo step sets compGlue to 9.
        processor.selectAbSlot (0);
        choose (*editor, "Initialize preset");
        choose (*editor, "Copy A > B");
        userChange ("compGlue", 9.0f);

        SimulatedSweep sweep { processor, Probe::sweep (*editor) };
        sweep.apply();
        // 30 of the 84 ticks, so the sweep is still midway when the action comes.
        for (int i = 0; i < 30; ++i)
        {
            editor->refreshTick();   // the guard looks first, then the sweep steps
            sweep.step();
        }
        ASSERT_TRUE (sweep.running);

        c.action (*editor);
        // One tick after the action is enough for the guard to have called the stop callback
        // exactly once.
        editor->refreshTick();
        EXPECT_FALSE (sweep.running);
        EXPECT_EQ (sweep.stoppedCount, 1);
        EXPECT_FALSE (Probe::sweep (*editor).isRunning());

        // The stopped sweep's steps do nothing, so these ticks must leave the action's values in
        // place.
        for (int i = 0; i < 100; ++i)
        {
            editor->refreshTick();   // the guard looks first, then the sweep steps
            sweep.step();
        }
        for (const auto& [id, v] : c.expected)
            EXPECT_NEAR (value (processor, id.toRawUTF8()), v, 1.0e-4f) << id;
    }

    // Actions that change nothing leave the sweep alone: a file that is no
    // preset, the slot already active, a copy into the other slot.
    SimulatedSweep sweep { processor, Probe::sweep (*editor) };
    sweep.apply();
    // One step, so the sweep is running when the actions below try it.
    sweep.step();
    const auto target = presetFolder().getChildFile ("Club.orvelle_target");
    ASSERT_TRUE (target.replaceWithText ("<ORVELLE_TARGET/>"));
    Probe::loadResult (*editor, target);
    choose (*editor, "Setting A");
    // With A active, the copy pill copies A into B, which leaves the active slot unchanged.
    Probe::copyPill (*editor).triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (sweep.running);
    EXPECT_EQ (sweep.stoppedCount, 0);
    // Runs the sweep to its end, so every value lands on its result.
    while (sweep.running)
    {
        editor->refreshTick();
        sweep.step();
    }
    for (const auto& m : sweep.moves)
        EXPECT_FLOAT_EQ (value (processor, m.id), m.to) << m.id;
}

//==============================================================================
TEST_F (MenuWindow, PicturesOfATooltipAndTheMenu)
{
    // Fifty ticks and 800 milliseconds of messages let the window settle before the snapshots.
    for (int i = 0; i < 50; ++i)
        editor->refreshTick();
    pumpMessages (800);   // past the fade-in
    editor->refreshTick();


    // The True Peak switch's tooltip, in French, where hovering shows it.
    setSuiteLanguage (suiteLanguageFrench);
    auto* tp = Probe::tooltipOf (*editor, Control::limTruePeak);
    auto& tips = Probe::tooltipWindow (*editor);
    // The centre of the True Peak switch in editor coordinates, turned into screen coordinates
    // because displayTip takes a screen position.
    const auto at = editor->getLocalPoint (tp, tp->getLocalBounds().getCentre());
    tips.displayTip (editor->localPointToGlobal (at), tp->getTooltip());
    ASSERT_TRUE (tips.isVisible());
    // The tip must fit inside the window, so the snapshot of the editor shows it whole.
    EXPECT_TRUE (editor->getLocalBounds().contains (tips.getBounds()));
    const auto withTip = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The tip's dark box sits beside the pointer.
    const auto inside = tips.getBounds().getCentre();
    // Three pixels below the tip's top edge, at its horizontal centre, the snapshot must be dark
    // (brightness below 0.2).
    EXPECT_LT (withTip.getPixelAt (inside.x, tips.getY() + 3).getBrightness(), 0.2f);
    savePicture (withTip, "orvelle-tooltip.png");
    tips.hideTip();
    setSuiteLanguage (suiteLanguageEnglish);

    // The main menu, opened inside the window beside its button.
    userChange ("compGlue", 20.0f);
    // With the editor as parent, the menu is created as a child of the editor instead of a desktop
    // window, which a bare display could not show.
    Probe::menu (*editor).showMenuAsync (juce::PopupMenu::Options()
                                             .withTargetComponent (&Probe::menuButton (*editor))
                                             .withParentComponent (editor.get()));
    // (No messages are let through: with no window of the system focused, the
    // menu would close itself.)
    juce::Component* menuWindow = nullptr;
    // The open menu is found among the editor's children by its name and visibility.
    for (auto* child : editor->getChildren())
        if (child->getName() == "menu" && child->isVisible())
            menuWindow = child;
    ASSERT_NE (menuWindow, nullptr);
    // Taller than 300 pixels, meaning the whole menu was laid out, not an empty box.
    EXPECT_GT (menuWindow->getHeight(), 300);
    const auto withMenu = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The menu's own dark background.
    const auto mc = menuWindow->getBounds().getCentre();
    // Four pixels inside the menu's left edge, at its vertical centre, the menu's background must
    // be dark.
    EXPECT_LT (withMenu.getPixelAt (menuWindow->getX() + 4, mc.y).getBrightness(), 0.2f);
    savePicture (withMenu, "orvelle-menu.png");
    // Closes the menu and lets the closing messages run before TearDown destroys the editor.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
}
