/*
 * The session's save and restore paths are exercised end to end: the binary block the host stores,
 * the two A/B slots (a live parameter tree plus an inactive copy), the loudness target kept by
 * name in a slot, migration of older parameter trees, the user default applied at construction and
 * target files read from disk. Helpers build blocks byte by byte (four-byte magic, little-endian
 * length, UTF-8 text, trailing zero) and XML fragments whose values are written verbatim, so tests
 * can feed the loader current, legacy, malformed and oversized input. Results are checked by
 * comparing saved blocks, raw values in each parameter's own units, or the normalised values of
 * every parameter. The fixture holds a TempHome for each test, and several tests write target and
 * user-default files through the settings-folder helpers before constructing processors.
 */
#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "SessionState.h"
#include "Presets.h"
#include "SettingsFiles.h"
#include "TempHome.h"
#include "Watchdog.h"
#include "platform/UntrustedText.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace
{
    // A state block as the framework writes it: "VC2!", the length, the text, a zero.
    juce::MemoryBlock makeBlock (const juce::String& xmlText, std::optional<juce::uint32> storedLength = {},
                                 const char* magic = "VC2!")
    {
        // A 4-byte magic, a 4-byte little-endian length, the UTF-8 text and one zero byte: "<a/>"
        // gives a 13-byte block claiming 4. storedLength replaces the true length and magic
        // replaces the default, so tests can write headers that disagree with the text.
        juce::MemoryBlock block;
        block.append (magic, 4);
        const auto length = storedLength.value_or ((juce::uint32) xmlText.getNumBytesAsUTF8());
        // swapIfBigEndian leaves the value alone on little-endian machines and reverses it
        // elsewhere, so the stored bytes are little-endian everywhere.
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        block.append (&le, 4);
        block.append (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        block.append ("", 1);
        return block;
    }

    juce::MemoryBlock saveState (OrvelleBeta3Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void loadState (OrvelleBeta3Processor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        // Reads the framework's own header format; returns null when the block does not hold
        // readable XML.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    void setParam (OrvelleBeta3Processor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        // An ASSERT failure returns only from this helper, so the calling test goes on running
        // after reporting it.
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // A change that the undo manager records as one transaction.
    void changeWithUndo (OrvelleBeta3Processor& p, const char* id, float value)
    {
        // The transaction opens before the change, and copyState pushes the new value into the
        // tree through the undo manager; the canUndo check means a later canUndo of false shows
        // that something cleared the history.
        p.undoManager.beginNewTransaction();
        setParam (p, id, value);
        p.parameters.copyState(); // writes the values into the tree, through the undo manager
        ASSERT_TRUE (p.undoManager.canUndo());
    }

    float valueOf (const OrvelleBeta3Processor& p, const char* id)
    {
        // The raw value is in the parameter's own units, unlike allValues, which collects
        // normalised values in getParameters() order; that index order is also what the host
        // listener test keys on.
        return p.parameters.getRawParameterValue (id)->load();
    }

    std::vector<float> allValues (const OrvelleBeta3Processor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        return values;
    }

    juce::String paramsXml (const juce::String& entries, const juce::String& tag = "Parameters",
                            const juce::String& properties = {})
    {
        // properties is pasted right after the tag name, so it must begin with a space.
        return "<" + tag + properties + ">" + entries + "</" + tag + ">";
    }

    juce::String entry (const char* id, const juce::String& value)
    {
        // The value goes in without escaping, so tests can put any text, non-numbers included, in
        // the attribute.
        return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    juce::String sessionXml (const juce::String& abActive, const juce::String& active, const juce::String& inactive)
    {
        // The declaration and root on one line with a space between, as saved blocks hold them;
        // abActive and either slot are left out when their text is empty.
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ORVELLE_SESSION";
        if (abActive.isNotEmpty())
            xml << " abActive=\"" << abActive << "\"";
        xml << ">";
        if (active.isNotEmpty())   xml << "<ACTIVE>" << active << "</ACTIVE>";
        if (inactive.isNotEmpty()) xml << "<INACTIVE>" << inactive << "</INACTIVE>";
        return xml << "</ORVELLE_SESSION>";
    }

    // 31 values with three decimals: the first as given, then 0.5, 1.0 … 15.0, so spectrum31[30]
    // reads back as 15.
    juce::String spectrumText (float first = -3.25f)
    {
        juce::StringArray items;
        items.add (juce::String (first, 3));
        for (int k = 1; k < 31; ++k)
            items.add (juce::String (0.5f * (float) k, 3));
        return items.joinIntoString (",");
    }

    void writeTarget (const juce::String& name, const juce::String& attributes)
    {
        const auto file = getTargetsFolder().getChildFile (name + ".orvelle_target");
        // Written with CRLF line ends and a blank line after the declaration.
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ORVELLE_TARGET " + attributes + "/>\r\n"));
    }

    void writeValidTarget (const juce::String& name, float lufs = -9.5f)
    {
        writeTarget (name, "name=\"" + name + "\" lufs=\"" + juce::String (lufs) + "\" crestDb=\"9.25\" widthPct=\"30.5\" spectrum31=\""
                               + spectrumText() + "\"");
    }

    class SessionState : public ::testing::Test
    {
    protected:
        TempHome home;
    };
}

//==============================================================================
TEST_F (SessionState, BlockIsHeaderLengthSingleLineXmlAndTrailingZero)
{
    OrvelleBeta3Processor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length counts only the text: 4 bytes of magic, 4 of length and the trailing zero make up
    // the other 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text lies between the 8-byte header and the final zero.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), juce::CharPointer_UTF8 (bytes + block.getSize() - 1));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ORVELLE_SESSION abActive=\"0\">")) << text.substring (0, 120);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.endsWith ("</ORVELLE_SESSION>"));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    auto* active = xml->getChildByName ("ACTIVE");
    auto* inactive = xml->getChildByName ("INACTIVE");
    ASSERT_TRUE (active != nullptr && inactive != nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 2);
    ASSERT_EQ (active->getNumChildElements(), 1);
    ASSERT_EQ (inactive->getNumChildElements(), 1);
    EXPECT_TRUE (active->getChildElement (0)->hasTagName ("Parameters"));
    EXPECT_TRUE (inactive->getChildElement (0)->hasTagName ("Parameters"));
    // One PARAM entry for each of the 164 parameters.
    EXPECT_EQ (active->getChildElement (0)->getNumChildElements(), 164);
    EXPECT_NE (active->getChildElement (0)->getChildByAttribute ("id", "limClean"), nullptr);
}

TEST_F (SessionState, RoundTripRestoresBothSlotsPresetNameAndTarget)
{
    writeValidTarget ("Club");

    OrvelleBeta3Processor source;
    setParam (source, "inputGain", 4.5f);
    setParam (source, "listenMode", 5.0f);
    source.setPresetName ("Slot A preset");

    // Switching to B before the next changes leaves A, with inputGain 4.5, listenMode 5 and its
    // own preset name, in the inactive slot.
    source.selectAbSlot (1);
    setParam (source, "drive", 72.5f);
    setParam (source, "limClean", 0.0f);
    source.setPresetName ("Slot B preset");
    // The target is loaded while B is live, so only B carries it.
    ASSERT_TRUE (source.loadTarget ("Club"));

    const auto block = saveState (source);

    OrvelleBeta3Processor restored;
    // The destination gets an undo step of its own, so the load can be seen discarding both that
    // value and the history.
    changeWithUndo (restored, "eqBass", 3.0f);
    loadState (restored, block);

    EXPECT_EQ (restored.getSession().abActive.load(), 1);
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_FLOAT_EQ (valueOf (restored, "drive"), 72.5f);
    // eqBass 0 is the source's value, replacing the 3.0 set on the destination.
    EXPECT_FLOAT_EQ (valueOf (restored, "eqBass"), 0.0f);
    EXPECT_EQ (restored.parameters.state["presetName"].toString(), "Slot B preset");
    EXPECT_TRUE (restored.getSession().inactiveSlotState.isEquivalentTo (source.getSession().inactiveSlotState));
    EXPECT_FALSE (restored.undoManager.canUndo());
    // The restored live slot is B and differs from the defaults, so the state counts as modified.
    EXPECT_TRUE (restored.getSession().stateModified);

    EXPECT_TRUE (restored.getAutoMaster().getTarget().hasTarget);
    EXPECT_EQ (restored.getAutoMaster().getTargetName(), "Club");
    EXPECT_FLOAT_EQ (restored.getAutoMaster().getTarget().lufs, -9.5f);
    EXPECT_FLOAT_EQ (restored.getAutoMaster().getTarget().crestDb, 9.25f);
    EXPECT_FLOAT_EQ (restored.getAutoMaster().getTarget().widthPct, 30.5f);
    EXPECT_FLOAT_EQ (restored.getAutoMaster().getTarget().spectrum31[0], -3.25f);
    EXPECT_FLOAT_EQ (restored.getAutoMaster().getTarget().spectrum31[30], 15.0f);

    // Slot A comes back with its own values and no target.
    restored.selectAbSlot (0);
    EXPECT_FLOAT_EQ (valueOf (restored, "inputGain"), 4.5f);
    EXPECT_FLOAT_EQ (valueOf (restored, "listenMode"), 5.0f);
    // Slot A never touched drive, so it holds the factory 10.
    EXPECT_FLOAT_EQ (valueOf (restored, "drive"), 10.0f);
    EXPECT_EQ (restored.parameters.state["presetName"].toString(), "Slot A preset");
    EXPECT_FALSE (restored.getAutoMaster().getTarget().hasTarget);
    EXPECT_TRUE (restored.getAutoMaster().getTargetName().isEmpty());
}

TEST_F (SessionState, LegacyParameterTreesRestoreAsSlotAWithMigration)
{
    // The bare tree's root name is matched without regard to case.
    for (const juce::String tag : { "Parameters", "parameters", "PARAMETERS" })
    {
        OrvelleBeta3Processor p;
        // The processor is left on B with changed values, so the test can see a legacy load going
        // back to A.
        p.selectAbSlot (1);
        setParam (p, "drive", 40.0f);
        setParam (p, "stereoWidth", 80.0f);

        const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                         + paramsXml (entry ("inputGain", "-6.0") + entry ("limRByCap", "1.0"), tag,
                                      " presetName=\"Old\"");
        // A block holding only a Parameters tree, the format that had one slot.
        loadState (p, makeBlock (xml));

        EXPECT_EQ (p.getSession().abActive.load(), 0) << tag;
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), -6.0f) << tag;
        EXPECT_FLOAT_EQ (valueOf (p, "limRByCap"), 1.0f) << tag;
        EXPECT_FLOAT_EQ (valueOf (p, "limClean"), 0.0f) << tag;      // added later: migrated as off
        EXPECT_FLOAT_EQ (valueOf (p, "limRByDips"), 0.0f) << tag;
        EXPECT_FLOAT_EQ (valueOf (p, "stereoWidth"), 80.0f) << tag;  // missing: keeps its value
        // A legacy tree fills one slot, so the inactive slot becomes the factory state.
        EXPECT_TRUE (p.getSession().inactiveSlotState.isEquivalentTo (p.getSession().factoryState)) << tag;
        EXPECT_TRUE (p.getSession().stateModified);

        // Saved again, the tree carries the parameter type, so the next load restores it.
        const auto saved = xmlOf (saveState (p));
        ASSERT_NE (saved, nullptr);
        // Whatever case the legacy root used, it is saved back as Parameters.
        EXPECT_TRUE (saved->getChildByName ("ACTIVE")->getChildElement (0)->hasTagName ("Parameters")) << tag;

        OrvelleBeta3Processor again;
        loadState (again, saveState (p));
        EXPECT_EQ (allValues (again), allValues (p)) << tag;
    }
}

TEST_F (SessionState, MigrationAddsTheLaterLimiterOptionsAsOff)
{
    juce::ValueTree tree ("Parameters");
    juce::ValueTree existing ("PARAM");
    existing.setProperty ("id", "limRByCap", nullptr).setProperty ("value", 1.0, nullptr);
    tree.appendChild (existing, nullptr);

    // Appends the three ids the tree lacks after the entries already there, in this order, each as
    // a double 0.0; the existing limRByCap keeps its 1.0.
    migrateParameterState (tree);

    ASSERT_EQ (tree.getNumChildren(), 4);
    EXPECT_EQ ((double) tree.getChild (0)["value"], 1.0);
    const char* added[] = { "limClean", "limRByDips", "limRBySafety" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (tree.getChild (i + 1)["id"].toString(), added[i]);
        EXPECT_TRUE (tree.getChild (i + 1)["value"].isDouble());
        EXPECT_EQ ((double) tree.getChild (i + 1)["value"], 0.0);
    }

    // A second pass finds all four ids present and adds nothing.
    migrateParameterState (tree);
    EXPECT_EQ (tree.getNumChildren(), 4);

    juce::ValueTree invalid;
    // An invalid tree stays invalid rather than gaining children.
    migrateParameterState (invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST_F (SessionState, UnrecognisedOrMalformedBlocksChangeNothing)
{
    OrvelleBeta3Processor p;
    setParam (p, "inputGain", 2.0f);
    p.selectAbSlot (1);
    setParam (p, "drive", 33.0f);
    changeWithUndo (p, "eqBass", 1.5f);
    // Cleared by hand so a load that changes nothing can be told apart from one that sets the
    // flag.
    p.getSession().stateModified = false;

    const auto before = saveState (p);
    // The text alone: the block minus its 8-byte header and trailing zero.
    const auto valid = juce::String (static_cast<const char*> (before.getData()) + 8, before.getSize() - 9);

    juce::String deep;
    for (int i = 0; i < 5000; ++i) deep << "<Parameters>";

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // A complete header claiming one byte of text, with no text after it.
    cases.push_back ({ "eight bytes", juce::MemoryBlock ("VC2!\x01\0\0\0", 8) });
    cases.push_back ({ "wrong magic", makeBlock (valid, {}, "VC3!") });
    cases.push_back ({ "zero length", makeBlock (valid, 0u) });
    // −5 wraps to 4294967291 as an unsigned length.
    cases.push_back ({ "negative length", makeBlock (valid, (juce::uint32) -5) });
    cases.push_back ({ "truncated xml", makeBlock (valid.substring (0, valid.length() / 2)) });
    // All the bytes are present, but the stated length ends the text 30 bytes early.
    cases.push_back ({ "length cuts the xml", makeBlock (valid, (juce::uint32) valid.length() - 30) });
    cases.push_back ({ "not xml", makeBlock ("this is not a session") });
    cases.push_back ({ "other root", makeBlock ("<ORVELLE_TARGET name=\"x\"/>") });
    cases.push_back ({ "preset wrapper", makeBlock ("<PRESET><Parameters/></PRESET>") });
    // 5000 nested opening tags with no closing ones.
    cases.push_back ({ "nested too deep", makeBlock (deep) });
    {
        // A well-formed session but for bytes that are not UTF-8 in an attribute.
        auto text = valid.toStdString();
        // The inserted attribute sits before abActive, so the rest of the session stays
        // well-formed.
        text.insert (text.find ("abActive="), "x=\"\xff\xfe\" ");
        juce::MemoryBlock bytes ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
        bytes.append (&length, 4);
        // The +1 copies the std::string's terminating zero as the block's trailing byte.
        bytes.append (text.data(), text.size() + 1);
        cases.push_back ({ "not UTF-8", bytes });
    }
    // The entity refers to itself twice, so expanding it never ends.
    cases.push_back ({ "entity declarations", makeBlock ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"&e;&e;\">]>"
                                                         "<Parameters presetName=\"&e;\"/>") });

    for (const auto& c : cases)
    {
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        // Each refused block must leave the saved state byte for byte as before, keep the undo
        // history and leave stateModified false.
        EXPECT_EQ (saveState (p), before) << c.what;
        EXPECT_TRUE (p.undoManager.canUndo()) << c.what;
        EXPECT_FALSE (p.getSession().stateModified) << c.what;
    }

    // A null pointer with a nonzero size is refused the same way.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (p), before);
}

TEST_F (SessionState, LengthBeyondTheDataUsesTheBytesThatAreThere)
{
    OrvelleBeta3Processor source;
    setParam (source, "inputGain", -3.0f);
    auto block = saveState (source);
    // The second 32-bit word, at byte offset 4, is the length field.
    auto* length = static_cast<juce::uint32*> (block.getData()) + 1;
    *length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);

    OrvelleBeta3Processor p;
    // The header claims 0x7fffffff bytes, far past the block, yet the text that is there still
    // loads.
    loadState (p, block);
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), -3.0f);
}

TEST_F (SessionState, SessionRootAndActiveSlotAreReadLeniently)
{
    struct Case { const char* root; const char* abActive; int expected; };
    // Root names compare without regard to case; abActive reads as an integer, any nonzero number
    // selects B, and absent or non-numeric text gives 0 and A.
    const Case cases[] = {
        { "ORVELLE_SESSION", "0", 0 },
        { "ORVELLE_SESSION", "1", 1 },
        { "orvelle_session", "1", 1 },
        { "ORVELLE_SESSION", "", 0 },      // absent
        { "ORVELLE_SESSION", "5", 1 },
        { "ORVELLE_SESSION", "-3", 1 },
        { "ORVELLE_SESSION", "abc", 0 },
    };

    for (const auto& c : cases)
    {
        OrvelleBeta3Processor p;
        juce::String xml = sessionXml (c.abActive, paramsXml (entry ("inputGain", "1.5")), paramsXml (entry ("drive", "60")));
        xml = xml.replace ("ORVELLE_SESSION", c.root);
        loadState (p, makeBlock (xml));

        EXPECT_EQ (p.getSession().abActive.load(), c.expected) << c.root << " " << c.abActive;
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 1.5f) << c.root;
        // Whichever letter abActive names, ACTIVE becomes the live tree and INACTIVE the stored
        // one.
        EXPECT_FLOAT_EQ ((float) p.getSession().inactiveSlotState.getChildWithProperty ("id", "drive")["value"], 60.0f) << c.root;
    }
}

TEST_F (SessionState, MissingOrForeignSlotsFallBackSafely)
{
    const auto live = "<ACTIVE>" + paramsXml (entry ("inputGain", "2")) + "</ACTIVE>";
    const auto slotB = "<INACTIVE>" + paramsXml (entry ("drive", "70")) + "</INACTIVE>";

    struct Case { const char* what; juce::String content; bool liveReplaced; bool inactiveIsFactory; };
    // When ACTIVE is missing or not a Parameters tree, the live values stay; a missing, empty or
    // foreign INACTIVE becomes the factory state. In every case the load still clears the undo
    // history and marks the state modified.
    const Case cases[] = {
        { "no inactive slot",        live, true, true },
        { "empty inactive slot",     live + "<INACTIVE/>", true, true },
        { "inactive not parameters", live + "<INACTIVE><PRESET><PARAM id=\"drive\" value=\"70\"/></PRESET></INACTIVE>", true, true },
        { "active not parameters",   "<ACTIVE><PRESET/></ACTIVE>" + slotB, false, false },
        { "active empty",            "<ACTIVE/>" + slotB, false, false },
        { "active missing",          slotB, false, false },
    };

    for (const auto& c : cases)
    {
        OrvelleBeta3Processor p;
        setParam (p, "inputGain", -4.0f);
        changeWithUndo (p, "eqBass", 2.0f);

        loadState (p, makeBlock ("<ORVELLE_SESSION abActive=\"0\">" + c.content + "</ORVELLE_SESSION>"));

        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), c.liveReplaced ? 2.0f : -4.0f) << c.what;
        EXPECT_FALSE (p.undoManager.canUndo()) << c.what;
        EXPECT_TRUE (p.getSession().stateModified) << c.what;
        EXPECT_TRUE (p.getSession().inactiveSlotState.hasType ("Parameters")) << c.what;
        EXPECT_EQ (p.getSession().inactiveSlotState.isEquivalentTo (p.getSession().factoryState), c.inactiveIsFactory) << c.what;

        // Whatever was stored, switching to the other slot gives a usable state.
        p.selectAbSlot (1);
        EXPECT_TRUE (p.parameters.state.hasType ("Parameters")) << c.what;
        // Factory drive is 10, so a factory slot B reads 10 and a stored one 70.
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), c.inactiveIsFactory ? 10.0f : 70.0f) << c.what;
        // A save of whatever resulted must load back to the same values.
        OrvelleBeta3Processor again;
        loadState (again, saveState (p));
        EXPECT_EQ (allValues (again), allValues (p)) << c.what;
    }
}

TEST_F (SessionState, StoredValuesAreClampedAndNonFiniteOnesIgnored)
{
    OrvelleBeta3Processor p;
    setParam (p, "drive", 30.0f);
    setParam (p, "eqBass", -2.0f);
    setParam (p, "stereoWidth", 70.0f);
    // Copies A onto B, so B's drive is 30 before the load.
    p.copyAbSlot (0, 1); // slot B: drive 30

    const auto active = paramsXml (entry ("inputGain", "1000") + entry ("limGain", "-1e30")
                                   + entry ("drive", "nan") + entry ("eqBass", "inf")
                                   + entry ("stereoWidth", "12 apples") + entry ("listenMode", "99"));
    const auto inactive = paramsXml (entry ("drive", "-inf") + entry ("inputGain", "-50"));
    loadState (p, makeBlock (sessionXml ("0", active, inactive)));

    // 1000 clamps to the top of inputGain's range, 12; −1e30 to limGain's bottom, −12; 99 to
    // listenMode's highest, 11.
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 12.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "limGain"), -12.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "listenMode"), 11.0f);
    // nan, inf and a number followed by words are all refused and leave the earlier value.
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 30.0f);        // not a number: kept
    EXPECT_FLOAT_EQ (valueOf (p, "eqBass"), -2.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "stereoWidth"), 70.0f);

    p.selectAbSlot (1);
    // −inf in slot B is refused too, so B keeps 30 from the copy, while −50 clamps to −12.
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 30.0f);        // the slot's previous value
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), -12.0f);

    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f);
}

TEST_F (SessionState, StateModifiedFollowsSlotValuesAndTarget)
{
    writeValidTarget ("Loud");
    // The options added later, at their defaults (a tree without them gets them off).
    const auto later = entry ("limClean", "1") + entry ("limRByDips", "0") + entry ("limRByCap", "0") + entry ("limRBySafety", "0");
    const auto defaults = paramsXml (later);

    struct Case { const char* what; juce::String xml; bool modified; };
    // False only when A is live, every value matches the defaults and no target is named: B being
    // live counts, a difference of 0.001 does not, a missing limClean migrates to 0 and differs,
    // and a named target counts.
    const Case cases[] = {
        { "defaults on A",        sessionXml ("0", defaults, defaults), false },
        { "defaults on B",        sessionXml ("1", defaults, defaults), true },
        { "tiny difference",      sessionXml ("0", paramsXml (later + entry ("drive", "10.001")), defaults), false },
        { "changed value",        sessionXml ("0", paramsXml (later + entry ("drive", "11")), defaults), true },
        { "clean limiter off",    sessionXml ("0", paramsXml ({}), defaults), true },
        { "target loaded",        sessionXml ("0", paramsXml (later, "Parameters", " amTargetName=\"Loud\""), defaults), true },
        { "legacy defaults",      "<Parameters><PARAM id=\"limClean\" value=\"1\"/></Parameters>", false },
    };

    for (const auto& c : cases)
    {
        OrvelleBeta3Processor p;
        loadState (p, makeBlock (c.xml));
        EXPECT_EQ (p.getSession().stateModified, c.modified) << c.what;
    }
}

//==============================================================================
TEST_F (SessionState, SelectingASlotSwapsTheLiveAndInactiveStates)
{
    OrvelleBeta3Processor p;
    setParam (p, "inputGain", 3.0f);

    // The active slot: nothing happens, the undo history stays.
    changeWithUndo (p, "eqBass", 1.0f);
    // Selecting the slot already live leaves everything alone, history included.
    p.selectAbSlot (0);
    EXPECT_TRUE (p.undoManager.canUndo());
    EXPECT_EQ (p.getSession().abActive.load(), 0);

    // Any value other than 0 selects B.
    p.selectAbSlot (5); // any other value is B
    EXPECT_EQ (p.getSession().abActive.load(), 1);
    // B starts as the factory state, where inputGain is 0.
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 0.0f);
    // A swap replaces the live tree and clears the undo history.
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FLOAT_EQ ((float) p.getSession().inactiveSlotState.getChildWithProperty ("id", "inputGain")["value"], 3.0f);

    setParam (p, "inputGain", -7.0f);
    p.selectAbSlot (0);
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "eqBass"), 1.0f);
    p.selectAbSlot (1);
    // The −7 set on B survives the round trip through A.
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), -7.0f);
}

TEST_F (SessionState, CopyingSlots)
{
    OrvelleBeta3Processor p;
    setParam (p, "drive", 55.0f);
    changeWithUndo (p, "eqBass", 1.0f);

    // Same slot: nothing.
    const auto before = saveState (p);
    p.copyAbSlot (0, 0);
    p.copyAbSlot (1, 1);
    // 3 and 7 both mean B, so this copies B onto B.
    p.copyAbSlot (3, 7);
    EXPECT_EQ (saveState (p), before);

    // A > B while A is active: the live slot and the undo history are untouched.
    p.copyAbSlot (0, 1);
    EXPECT_TRUE (p.undoManager.canUndo());
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 55.0f);
    EXPECT_TRUE (p.getSession().inactiveSlotState.isEquivalentTo (p.parameters.copyState()));

    // B > A while A is active replaces the live slot.
    setParam (p, "drive", 20.0f);
    // Copying onto the live slot replaces its values, 55 from B over the 20 set just before, and
    // clears undo.
    p.copyAbSlot (1, 0);
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 55.0f);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_EQ (p.getSession().abActive.load(), 0);
}

TEST_F (SessionState, TheTargetTravelsWithItsSlot)
{
    writeValidTarget ("Warm", -11.0f);
    OrvelleBeta3Processor p;
    ASSERT_TRUE (p.loadTarget ("Warm"));
    // The target's name is kept as a property of the live tree.
    EXPECT_EQ (p.parameters.state["amTargetName"].toString(), "Warm");

    p.selectAbSlot (1);
    // B was never given a target.
    EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    // The copy brings A's amTargetName along, and the target is read again from its file.
    p.copyAbSlot (0, 1); // A (with the target) onto the live B
    EXPECT_TRUE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -11.0f);
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "Warm");
}

TEST_F (SessionState, SettingTheSamePresetNameSendsNoChange)
{
    struct Counter : juce::ValueTree::Listener
    {
        int changes = 0;
        // Counts only changes to presetName.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { changes += id == juce::Identifier ("presetName") ? 1 : 0; }
    } counter;

    OrvelleBeta3Processor p;
    p.parameters.state.addListener (&counter);
    p.setPresetName ("Bright");
    // Writing the same name again sends no change.
    p.setPresetName ("Bright");
    EXPECT_EQ (counter.changes, 1);
    p.setPresetName ("Dark");
    EXPECT_EQ (counter.changes, 2);
    EXPECT_EQ (p.parameters.state["presetName"].toString(), "Dark");
    p.parameters.state.removeListener (&counter);
}

//==============================================================================
TEST_F (SessionState, TargetNamesFromOutsideAreHardened)
{
    // A perfectly good target file that only a path could reach.
    getTargetsFolder(); // creates the settings folder too
    // A valid target file in the settings folder, outside the targets folder, reachable only
    // through a path.
    const auto outside = getSettingsFolder().getChildFile ("Evil.orvelle_target");
    ASSERT_TRUE (outside.replaceWithText ("<ORVELLE_TARGET lufs=\"-5\" spectrum31=\"" + spectrumText() + "\"/>"));
    writeValidTarget ("Kept");

    struct Case { juce::String name; bool keptInState; };
    const Case cases[] = {
        { "../Evil", false },
        { outside.getFullPathName().dropLastCharacters (15), false },
        { "Targets/../../Evil", false },
        { "..", false },
        { ".", false },
        { "~/Evil", false },
        { "Moved to another machine", true }, // plain name, no file here
    };

    for (const auto& c : cases)
    {
        OrvelleBeta3Processor p;
        // A target is loaded first, so the test shows the bad name clearing it.
        ASSERT_TRUE (p.loadTarget ("Kept"));
        const auto xml = sessionXml ("0", paramsXml ({}, "Parameters", " amTargetName=\"" + c.name + "\""), {});
        loadState (p, makeBlock (xml));

        EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget) << c.name;
        // −8.4 is what a cleared target reports, the same value a file without lufs gets.
        EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -8.4f) << c.name;
        EXPECT_TRUE (p.getAutoMaster().getTargetName().isEmpty()) << c.name;
        // Names that look like paths are removed from the tree; a plain name without a file stays
        // so it can load once the file appears.
        EXPECT_EQ (p.parameters.state.hasProperty ("amTargetName"), c.keptInState) << c.name;
        // loadTarget refuses each name as well, the plain one because its file is absent.
        EXPECT_FALSE (p.loadTarget (c.name)) << c.name;
    }

    // The kept name loads once its file is there.
    OrvelleBeta3Processor p;
    loadState (p, makeBlock (sessionXml ("0", paramsXml ({}, "Parameters", " amTargetName=\"Moved to another machine\""), {})));
    const auto kept = saveState (p);
    // The file is written only after the session was saved, and the stored name finds it on the
    // next load.
    writeValidTarget ("Moved to another machine", -7.0f);
    OrvelleBeta3Processor later;
    loadState (later, kept);
    EXPECT_TRUE (later.getAutoMaster().getTarget().hasTarget);
    EXPECT_FLOAT_EQ (later.getAutoMaster().getTarget().lufs, -7.0f);
}

TEST_F (SessionState, TargetFilesAreCheckedBeforeUse)
{
    const auto spectrum = spectrumText();
    struct Case { const char* what; juce::String file; bool loads; };
    // A file loads with exactly 31 finite spectrum values and a root of the expected name in any
    // letter case; missing lufs, crestDb and widthPct take defaults, while any value that is not
    // finite or does not fit a float, or text the reader would hang on, rejects it.
    const Case cases[] = {
        { "complete",          "<ORVELLE_TARGET lufs=\"-6.5\" crestDb=\"8\" widthPct=\"20\" spectrum31=\"" + spectrum + "\"/>", true },
        { "lower-case root",   "<orvelle_target lufs=\"-6.5\" spectrum31=\"" + spectrum + "\"/>", true },
        { "defaults",          "<ORVELLE_TARGET spectrum31=\"" + spectrum + "\"/>", true },
        { "30 values",         "<ORVELLE_TARGET spectrum31=\"" + spectrum.upToLastOccurrenceOf (",", false, false) + "\"/>", false },
        { "trailing comma",    "<ORVELLE_TARGET spectrum31=\"" + spectrum + ",\"/>", false },
        { "no spectrum",       "<ORVELLE_TARGET lufs=\"-6\"/>", false },
        { "other root",        "<Parameters spectrum31=\"" + spectrum + "\"/>", false },
        { "not xml",           "lufs = -6", false },
        { "infinite loudness", "<ORVELLE_TARGET lufs=\"1e999\" spectrum31=\"" + spectrum + "\"/>", false },
        { "nan in spectrum",   "<ORVELLE_TARGET spectrum31=\"nan" + spectrum.fromFirstOccurrenceOf (",", true, false) + "\"/>", false },
        { "overflowing loudness", "<ORVELLE_TARGET lufs=\"1e3900000000\" spectrum31=\"" + spectrum + "\"/>", false },
        { "underflowing crest", "<ORVELLE_TARGET crestDb=\"1e-3900000000\" spectrum31=\"" + spectrum + "\"/>", false },
        { "beyond a float",    "<ORVELLE_TARGET widthPct=\"1e39\" spectrum31=\"" + spectrum + "\"/>", false },
        { "overflow in spectrum", "<ORVELLE_TARGET spectrum31=\"1.5e4294967296" + spectrum.fromFirstOccurrenceOf (",", true, false) + "\"/>", false },
        { "spaced spectrum",   "<ORVELLE_TARGET spectrum31=\"" + spectrum.replace (",", ", ") + "\"/>", true },
        { "would hang the reader", "<ORVELLE_TARGET spectrum31=\"" + spectrum + "\"><?x?>a</ORVELLE_TARGET>", false },
    };

    for (const auto& c : cases)
    {
        const auto file = getTargetsFolder().getChildFile ("T.orvelle_target");
        ASSERT_TRUE (file.replaceWithText (c.file));

        OrvelleBeta3Processor p;
        // Sets the name straight into the tree, then reads the file through
        // restoreTargetFromState.
        p.parameters.state.setProperty ("amTargetName", "T", nullptr);
        p.restoreTargetFromState();

        EXPECT_EQ (p.getAutoMaster().getTarget().hasTarget, c.loads) << c.what;
        EXPECT_EQ (p.getAutoMaster().getTargetName(), c.loads ? "T" : "") << c.what;
        // A file that is there but unusable drops the name.
        EXPECT_EQ (p.parameters.state.hasProperty ("amTargetName"), c.loads) << c.what;
        // Even a refused file leaves a spectrum of finite values.
        for (auto v : p.getAutoMaster().getTarget().spectrum31)
            EXPECT_TRUE (std::isfinite (v)) << c.what;
    }

    OrvelleBeta3Processor p;
    const auto file = getTargetsFolder().getChildFile ("T.orvelle_target");
    ASSERT_TRUE (file.replaceWithText ("<ORVELLE_TARGET spectrum31=\"" + spectrum + "\"/>"));
    ASSERT_TRUE (p.loadTarget ("T"));
    // Defaults for a file holding only the spectrum: −8.4 LUFS, 10.6 dB crest, 50 % width.
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -8.4f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().crestDb, 10.6f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().widthPct, 50.0f);

    // An empty name clears the target but leaves the tree alone.
    p.parameters.state.setProperty ("amTargetName", "", nullptr);
    p.restoreTargetFromState();
    EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_TRUE (p.parameters.state.hasProperty ("amTargetName"));
}

//==============================================================================
TEST_F (SessionState, UserDefaultIsAppliedAtConstruction)
{
    writeValidTarget ("Default target");
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                     + paramsXml (entry ("inputGain", "5.5") + entry ("drive", "500") + entry ("eqBass", "nan"),
                                  "Parameters", " presetName=\"Mine\" amTargetName=\"Default target\"");
    // The user default is a bare Parameters tree; this one holds an out-of-range value, a
    // non-number and no limClean.
    ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (xml));

    OrvelleBeta3Processor p;
    EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 5.5f);
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 100.0f);  // clamped
    EXPECT_FLOAT_EQ (valueOf (p, "eqBass"), 0.0f);   // not a number: the default stays
    EXPECT_FLOAT_EQ (valueOf (p, "limClean"), 0.0f); // migrated
    EXPECT_EQ (p.parameters.state["presetName"].toString(), "Mine");
    EXPECT_TRUE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "Default target");
    // Applying the user default at construction counts as no modification and leaves no undo step.
    EXPECT_FALSE (p.getSession().stateModified);
    EXPECT_EQ (p.getSession().abActive.load(), 0);
    EXPECT_FALSE (p.undoManager.canUndo());

    // Slot B is the factory state, which was taken before the user default.
    EXPECT_TRUE (p.getSession().inactiveSlotState.isEquivalentTo (p.getSession().factoryState));
    EXPECT_FLOAT_EQ ((float) p.getSession().factoryState.getChildWithProperty ("id", "inputGain")["value"], 0.0f);
}

TEST_F (SessionState, UnusableUserDefaultsAreIgnored)
{
    OrvelleBeta3Processor reference;
    const auto defaults = allValues (reference);

    // Only a bare Parameters tree counts: a session, a preset wrapper, cut-off XML, non-XML text
    // and an empty file all leave the factory values.
    const juce::String cases[] = {
        sessionXml ("0", paramsXml (entry ("inputGain", "5")), {}), // a saved session, not a preset
        "<PRESET><PARAM id=\"inputGain\" value=\"5\"/></PRESET>",
        "<Parameters><PARAM id=\"inputGain\" value=\"5\"",           // cut off
        "garbage",
        "",
    };

    for (const auto& text : cases)
    {
        ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (text));
        OrvelleBeta3Processor p;
        EXPECT_EQ (allValues (p), defaults) << text;
        EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    }
}

//==============================================================================
// The host may save and restore on its own thread while the editor switches
// slots on the message thread.
TEST_F (SessionState, StateCallsAndSlotSwitchesMayRunConcurrently)
{
    OrvelleBeta3Processor p;
    setParam (p, "drive", 80.0f);
    // Slot B holds drive 80 and the live slot 20, so any mix of swaps and restores must end on one
    // of the two.
    p.copyAbSlot (0, 1);
    setParam (p, "drive", 20.0f);
    const auto session = saveState (p);

    std::atomic<bool> failed { false };
    std::thread host ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            // A save taken while slots swap must still parse as XML.
            if (xmlOf (block) == nullptr)
                failed = true;
            // The host thread keeps restoring the same session while the main thread swaps and
            // copies.
            p.setStateInformation (session.getData(), (int) session.getSize());
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        p.selectAbSlot (i % 2);
        // After each swap the live slot is copied onto the other, so both slots keep being
        // rewritten during the run.
        p.copyAbSlot (i % 2, 1 - i % 2);
    }
    host.join();

    EXPECT_FALSE (failed.load());
    EXPECT_TRUE (p.parameters.state.hasType ("Parameters"));
    EXPECT_TRUE (p.getSession().inactiveSlotState.hasType ("Parameters"));
    const auto drive = valueOf (p, "drive");
    EXPECT_TRUE (drive == 20.0f || drive == 80.0f) << drive;
}

// A host hears of the values the plug-in changes itself through the
// processor's listeners (the LV2 wrapper sends one value message for each):
// every value a slot switch or copy moves, and from an LV2 instance every
// value when it is prepared and after a restore, when the host's own view
// may still hold the description's defaults.
TEST_F (SessionState, TheHostIsToldOfEveryValueThePlugInChangesItself)
{
    struct Host : juce::AudioProcessorListener
    {
        std::map<int, float> told;
        // Keeps the last value reported for each index; audioProcessorChanged is ignored.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        const bool lv2 = wrapper == juce::AudioProcessor::wrapperType_LV2;
        // The wrapper type is read when a processor is constructed, so it is set just before the
        // constructor and reset right after, leaving later processors undefined.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        OrvelleBeta3Processor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        Host host;
        p.addListener (&host);

        // What the host must have heard since `before`: each value that moved,
        // or every value.
        auto expectTold = [&] (const std::vector<float>& before, bool everyValue)
        {
            const auto now = allValues (p);
            size_t moved = 0;
            for (size_t i = 0; i < now.size(); ++i)
            {
                // With everyValue false, only indices whose normalised value changed since before
                // must have been reported, each with its current value.
                if (! everyValue && now[i] == before[i])
                    continue;
                ++moved;
                const auto it = host.told.find ((int) i);
                ASSERT_NE (it, host.told.end()) << p.getParameters()[(int) i]->getName (100);
                EXPECT_EQ (it->second, now[i]) << p.getParameters()[(int) i]->getName (100);
            }
            // Each checked step moves at least three values, so fewer would mean some went
            // unreported.
            EXPECT_GE (moved, 3u);
            host.told.clear();
        };

        p.prepareToPlay (48000.0, 512);
        // Only the LV2 instance reports every value when prepared.
        if (lv2)
            expectTold (allValues (p), true);
        // Reports from preparing are dropped before the values are set.
        host.told.clear();

        setParam (p, "drive", 55.0f);
        setParam (p, "listenMode", 3.0f);
        setParam (p, "spectralMaxFreq", 900.0f);
        const auto saved = saveState (p);
        host.told.clear();

        auto before = allValues (p);
        p.selectAbSlot (1);                       // slot B: the factory settings
        expectTold (before, false);

        before = allValues (p);
        p.copyAbSlot (0, 1);                      // slot A onto the live B
        expectTold (before, false);

        setParam (p, "drive", 20.0f);
        setParam (p, "stereoWidth", 70.0f);
        setParam (p, "limClean", 0.0f);
        host.told.clear();
        before = allValues (p);
        loadState (p, saved);
        // After a restore the LV2 instance reports every value, the VST3 one only those that
        // moved.
        expectTold (before, lv2);

        p.removeListener (&host);
    }
}

//==============================================================================
// Text that would send the framework's XML reader into an endless loop is
// refused on every path that reads XML from outside: the host's session block,
// the user default read by every new instance, and target files. Each case
// must finish within the watchdog's second.
TEST_F (SessionState, TextThatWouldHangTheReaderIsRefusedOnEveryPath)
{
    // Each text holds a processing instruction followed by character data: inside the root, inside
    // a slot, after the root element or in an attribute.
    const juce::String hanging[] = {
        "<Parameters><?x?>a</Parameters>",
        paramsXml (entry ("inputGain", "5") + "<?x?>a"),
        paramsXml ("<?x?> " + entry ("inputGain", "5")),
        sessionXml ("1", paramsXml (entry ("inputGain", "5") + "<?x?>a"), {}),
        sessionXml ("1", paramsXml (entry ("inputGain", "5")), "<?x?>a"),
        sessionXml ("1", paramsXml (entry ("inputGain", "5")), {}) + "<?x?>a",
        "<Parameters inputGain=\"<?x?>a\">" + entry ("inputGain", "5") + "</Parameters>",
    };

    // Each run must finish within the watchdog's second.
    Watchdog watchdog;
    OrvelleBeta3Processor reference;
    const auto defaults = allValues (reference);

    OrvelleBeta3Processor p;
    setParam (p, "drive", 33.0f);
    const auto before = saveState (p);

    for (const auto& text : hanging)
    {
        watchdog.run ("session: " + text.toStdString(), [&]
        {
            loadState (p, makeBlock (text));
            // The session load is refused whole, so the saved block stays as before.
            EXPECT_EQ (saveState (p), before) << text;
        });

        watchdog.run ("user default: " + text.toStdString(), [&]
        {
            ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (text));
            OrvelleBeta3Processor fresh;
            // A fresh instance falls back to the factory defaults when its user default is
            // refused.
            EXPECT_EQ (allValues (fresh), defaults) << text;
        });

        watchdog.run ("target: " + text.toStdString(), [&]
        {
            ASSERT_TRUE (getTargetsFolder().getChildFile ("T.orvelle_target").replaceWithText (text));
            EXPECT_FALSE (p.loadTarget ("T")) << text;
        });
    }
}

// The framework's number reader turns an absurd exponent into 0 (or wraps it
// into a plausible value), which would pass as a finite value: such a value is
// refused like any non-finite one and the parameter keeps its value.
TEST_F (SessionState, NumbersBeyondTheRangeOfADoubleLeaveTheParameterAlone)
{
    // Exponents past a double's range in either direction, hex, a decimal comma, and empty or
    // blank text.
    const char* const values[] = { "1e3900000000", "-1e3900000000", "1e-3900000000", "1.5e4294967296",
                                   "1e309", "1e-400", "0x10", "1,5", "", " " };

    for (const auto* value : values)
    {
        OrvelleBeta3Processor p;
        setParam (p, "stereoWidth", 70.0f);
        setParam (p, "inputGain", -3.0f);
        // Both slots hold width 70 and gain −3 before the load.
        p.copyAbSlot (0, 1);

        const auto params = paramsXml (entry ("stereoWidth", value) + entry ("inputGain", "2"));
        loadState (p, makeBlock (sessionXml ("0", params, params)));
        EXPECT_FLOAT_EQ (valueOf (p, "stereoWidth"), 70.0f) << value;
        // The valid entry next to the refused one still loads.
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 2.0f) << value;

        p.selectAbSlot (1);
        EXPECT_FLOAT_EQ (valueOf (p, "stereoWidth"), 70.0f) << "slot B, " << value;
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 2.0f) << "slot B, " << value;

        // The user default: the parameter keeps its default.
        ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (paramsXml (entry ("stereoWidth", value) + entry ("inputGain", "2"))));
        OrvelleBeta3Processor fresh;
        // 50 is stereoWidth's default, which a fresh instance keeps.
        EXPECT_FLOAT_EQ (valueOf (fresh, "stereoWidth"), 50.0f) << value;
        EXPECT_FLOAT_EQ (valueOf (fresh, "inputGain"), 2.0f) << value;
        ASSERT_TRUE (getUserDefaultPresetFile().deleteFile());
    }
}

// Every value of a known parameter reaches the framework as the exact text of
// the number our reader made of it, never as written: the framework's reader
// overflows on some exponents ("00e12345678901") and misreads others. Each
// text goes through a preset, the user default, both slots of a session and
// an older bare parameter tree; the parameter gets the number read (clamped),
// or keeps its value (the default for the user default) when the text is not
// a usable number.
TEST_F (SessionState, EveryParameterValueReachesTheFrameworkAsExactText)
{
    // 400 nines exceed a double's largest value (about 1.8e308); the next two strings are long but
    // read as 2.5 and 0.5.
    const auto nines = std::string (400, '9');
    const auto leadingZeros = std::string (398, '0') + "2.5";
    const auto longFraction = "0.5" + std::string (398, '0');

    // read is the number the entry must give inputGain, or nullopt when the text is refused and
    // the prior value stays; exact is the text the tree must then hold.
    struct Case { std::string text; std::optional<double> read; const char* exact; };
    const Case cases[] = {
        { "00e12345678901", 0.0, "0.0" },
        { "-0e-99999999999", 0.0, "0.0" },
        { "1e39", 12.0, "12.0" },           // clamped
        { "-1e39", -12.0, "-12.0" },
        { nines, std::nullopt, nullptr },   // beyond a double
        { leadingZeros, 2.5, "2.5" },
        { longFraction, 0.5, "0.5" },
        { "2.5", 2.5, "2.5" },
        { "-3.200000047683716", -3.200000047683716, "-3.200000047683716" },
        { "5", 5.0, "5.0" },
        { " 4.3 ", 4.3, "4.3" },
        { "+1.5", 1.5, "1.5" },
        { "1E1", 10.0, "10.0" },
        { "7.000000000000000000001", 7.0, "7.0" },
        { "1e-400", std::nullopt, nullptr },
        { "nan", std::nullopt, nullptr },
    };

    // Every known entry holds text that is exactly the number it reads as, or
    // a number the framework wrote itself; none holds text as it came.
    const auto expectExactTexts = [] (const OrvelleBeta3Processor& p, const juce::ValueTree& tree, const std::string& what)
    {
        for (const auto& child : tree)
        {
            // Only entries for known parameters that carry a value are checked.
            if (p.parameters.getParameter (child["id"].toString()) == nullptr || ! child.hasProperty ("value"))
                continue;
            const auto value = child["value"];
            if (! value.isString())
            {
                EXPECT_TRUE (value.isDouble() || value.isInt()) << what << ", " << child["id"].toString();
                continue;
            }
            const auto text = value.toString();
            // Text must be a short plain number that parseFiniteNumber reads and exactNumberText
            // writes back unchanged.
            EXPECT_TRUE (text.containsOnly ("0123456789.-+e") && text.length() <= 24) << what << ": " << text;
            const auto number = parseFiniteNumber (text);
            ASSERT_TRUE (number.has_value()) << what << ": " << text;
            EXPECT_EQ (exactNumberText (*number), text) << what;
        }
    };

    const auto expectInputGain = [&] (const OrvelleBeta3Processor& p, const juce::ValueTree& tree, const Case& c,
                                      float kept, const std::string& what)
    {
        // For a refused text the parameter keeps its prior value: −3 where it was set, 0 for the
        // user default.
        const auto expected = c.read ? (float) *c.read : kept;
        EXPECT_NEAR (valueOf (p, "inputGain"), expected, 1.0e-5f) << what;
        // The framework writes its own number over a value its step moved.
        const auto value = tree.getChildWithProperty ("id", "inputGain")["value"];
        if (value.isString())
        {
            // A string value must be the exact text of the read number, or of the kept value when
            // the text was refused.
            EXPECT_EQ (value.toString(), c.exact != nullptr ? juce::String (c.exact) : exactNumberText (kept)) << what;
        }
        else
        {
            EXPECT_TRUE (value.isDouble() && (float) value != expected) << what;
        }
        expectExactTexts (p, tree, what);
    };

    const auto presetFile = orvelle::presets::getPresetFolder().getChildFile ("Values.orvelle_preset");

    for (const auto& c : cases)
    {
        // drive and eqBass ride along; "-0002e0" must read as −2.
        const auto params = paramsXml (entry ("inputGain", c.text) + entry ("drive", "30.5") + entry ("eqBass", "-0002e0"),
                                       "Parameters", " presetName=\"Values\"");

        {   // a preset
            OrvelleBeta3Processor p;
            setParam (p, "inputGain", -3.0f);
            ASSERT_TRUE (presetFile.replaceWithText (params));
            orvelle::presets::PresetLibrary library (p);
            // The preset library is one more reader of the same kind of tree.
            ASSERT_EQ (library.load (presetFile), orvelle::presets::PresetLibrary::Outcome::done);
            expectInputGain (p, p.parameters.state, c, -3.0f, "preset " + c.text);
            EXPECT_FLOAT_EQ (valueOf (p, "eqBass"), -2.0f);
        }

        {   // the user default
            ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (params));
            OrvelleBeta3Processor p;
            expectInputGain (p, p.parameters.state, c, 0.0f, "user default " + c.text);
            // Removed so the next processor built does not pick it up.
            ASSERT_TRUE (getUserDefaultPresetFile().deleteFile());
        }

        {   // both slots of a session
            OrvelleBeta3Processor p;
            setParam (p, "inputGain", -3.0f);
            // Copies −3 into B too, so both slots start from the same prior value.
            p.copyAbSlot (0, 1);
            loadState (p, makeBlock (sessionXml ("0", params, params)));
            expectInputGain (p, p.parameters.state, c, -3.0f, "session slot A " + c.text);
            // The inactive tree is checked as stored, before B becomes live.
            expectExactTexts (p, p.getSession().inactiveSlotState, "session slot B, stored " + c.text);
            p.selectAbSlot (1);
            expectInputGain (p, p.parameters.state, c, -3.0f, "session slot B " + c.text);
        }

        {   // a bare parameter tree of an older version
            OrvelleBeta3Processor p;
            setParam (p, "inputGain", -3.0f);
            // A block holding only the parameter tree, taking the legacy path.
            loadState (p, makeBlock (params));
            expectInputGain (p, p.parameters.state, c, -3.0f, "bare tree " + c.text);
        }
    }
}

// A block or file far beyond any real session is refused before parsing;
// a large one below the limit still loads.
TEST_F (SessionState, OversizedBlocksAndFilesAreRefused)
{
    const auto sessionOfSize = [] (size_t bytes)
    {
        // Pads presetName with n characters so the whole text is exactly bytes long; bytes must
        // exceed the shell's own size.
        const auto shell = sessionXml ("0", paramsXml (entry ("inputGain", "4"), "Parameters", " presetName=\"\""), {});
        const auto name = juce::String::repeatedString ("n", (int) (bytes - shell.getNumBytesAsUTF8()));
        return shell.replace ("presetName=\"\"", "presetName=\"" + name + "\"");
    };

    // The text alone at the limit.
    const auto largest = sessionOfSize (maxUntrustedTextBytes);
    ASSERT_EQ (largest.getNumBytesAsUTF8(), maxUntrustedTextBytes);

    {
        OrvelleBeta3Processor p;
        // Text of limit − 9 plus header and zero makes a block of exactly the limit, which loads.
        loadState (p, makeBlock (sessionOfSize (maxUntrustedTextBytes - 9))); // header and trailing zero fill the rest
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 4.0f);
    }
    {
        OrvelleBeta3Processor p;
        const auto before = saveState (p);
        // The same limit-sized text in a block is 9 bytes over and is refused.
        loadState (p, makeBlock (largest));
        EXPECT_EQ (saveState (p), before);

        // The block's own size counts, whatever length it claims.
        loadState (p, makeBlock (sessionOfSize (1000), 1000u));
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 4.0f);
        setParam (p, "inputGain", 0.0f);
        auto padded = makeBlock (sessionOfSize (1000), 1000u);
        // The same block padded with zeros to one byte past the limit is refused, though its
        // header still claims 1000.
        padded.setSize (maxUntrustedTextBytes + 1, true);
        loadState (p, padded);
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 0.0f);
    }

    const auto preset = [&] (size_t bytes)
    {
        const auto shell = paramsXml (entry ("inputGain", "4"), "Parameters", " presetName=\"\"");
        const auto name = juce::String::repeatedString ("n", (int) (bytes - shell.getNumBytesAsUTF8()));
        return shell.replace ("presetName=\"\"", "presetName=\"" + name + "\"");
    };

    ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (preset (maxUntrustedTextBytes)));
    // The user default file has no header, so its text may be exactly the limit; one byte more is
    // refused and inputGain keeps its default 0.
    EXPECT_FLOAT_EQ (valueOf (OrvelleBeta3Processor(), "inputGain"), 4.0f);
    ASSERT_TRUE (getUserDefaultPresetFile().replaceWithText (preset (maxUntrustedTextBytes + 1)));
    EXPECT_FLOAT_EQ (valueOf (OrvelleBeta3Processor(), "inputGain"), 0.0f);
}
