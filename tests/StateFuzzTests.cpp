/*
 * Feeds one processor thousands of damaged session blocks and user-default files, and checks after
 * each case or stage that every parameter stays a finite normalized value, both slot trees keep
 * the "Parameters" type and the active slot is 0 or 1. withHeader builds each session block as a
 * four-byte tag, a little-endian length, the text and a zero byte. The first test cuts, fills and
 * byte-edits blocks; the second edits them with StructuralMutator, which keeps the text close to
 * XML. Each case runs under a Watchdog, and expectUsable ends each stage with a save-and-reload
 * round trip.
 */
#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "SettingsFiles.h"
#include "TempHome.h"
#include "Watchdog.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Seeded fuzzing of setStateInformation and the user default: random,
// truncated, byte-mutated and structure-mutated input must never crash or hang
// the host (a watchdog fails any case that takes more than a second), and the
// instance must stay usable with every parameter finite and in range.

namespace
{
    // Builds a block holding the tag "VC2!", then storedLength as a little-endian 32-bit number,
    // then the given bytes and one zero byte. storedLength need not match bytes, so callers can
    // state a length shorter or longer than the text.
    juce::MemoryBlock withHeader (const void* text, size_t bytes, juce::uint32 storedLength)
    {
        juce::MemoryBlock block ("VC2!", 4);
        // swapIfBigEndian makes the stored length little-endian on any host.
        const auto le = juce::ByteOrder::swapIfBigEndian (storedLength);
        block.append (&le, 4);
        block.append (text, bytes);
        // Appending one byte from the literal "" adds its terminating zero.
        block.append ("", 1);
        return block;
    }

    void feed (OrvelleBeta3Processor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Checks the same invariants as expectUsable, without the round trip, and tags each failure
    // with what so the failing case can be found by its label. ASSERT_TRUE here only returns from
    // this helper, so callers test HasFatalFailure afterwards.
    void expectInRange (const OrvelleBeta3Processor& p, const std::string& what)
    {
        for (auto* param : p.getParameters())
        {
            const auto v = param->getValue();
            // getValue is the normalized value, so a NaN, an infinity or anything outside 0 to 1
            // fails here; the name is cut to 100 characters for the message.
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << param->getName (100) << " after " << what;
        }

        ASSERT_TRUE (p.parameters.state.hasType ("Parameters")) << what;
        // The tree of the other A/B slot is checked as well as the live one.
        ASSERT_TRUE (p.getSession().inactiveSlotState.hasType ("Parameters")) << what;
        ASSERT_TRUE (p.getSession().abActive.load() == 0 || p.getSession().abActive.load() == 1) << what;
    }

    // Ends each fuzz stage with the range and slot checks of expectInRange, then a round trip
    // through a fresh instance.
    void expectUsable (OrvelleBeta3Processor& p)
    {
        for (auto* param : p.getParameters())
        {
            const auto v = param->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << param->getName (100);
        }

        ASSERT_TRUE (p.parameters.state.hasType ("Parameters"));
        ASSERT_TRUE (p.getSession().inactiveSlotState.hasType ("Parameters"));
        const int slot = p.getSession().abActive.load();
        ASSERT_TRUE (slot == 0 || slot == 1);

        // What it saves now loads into a fresh instance unchanged.
        juce::MemoryBlock saved;
        // Saving after the fuzzing also exercises getStateInformation on whatever state the
        // damaged input left behind.
        p.getStateInformation (saved);
        OrvelleBeta3Processor other;
        other.setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < p.getParameters().size(); ++i)
            ASSERT_EQ (other.getParameters()[i]->getValue(), p.getParameters()[i]->getValue());
        ASSERT_EQ (other.getSession().abActive.load(), slot);
    }

    // Pieces a mutation splices in: the grammar of our own sessions and some
    // hostile values.
    const char* const fragments[] = {
        "<", ">", "/>", "</", "\"", "=", "<PARAM id=\"drive\" value=\"", "<Parameters>", "</Parameters>",
        "<ACTIVE>", "</ACTIVE>", "<INACTIVE>", "</INACTIVE>", "abActive=\"", "nan", "-inf", "1e39", "99999",
        "amTargetName=\"../x\"", "amTargetName=\"", "&amp;", "&#0;", "&#x110000;", "&bogus;", "<![CDATA[",
        "<!--", "-->", "<?xml", "?>", "\xff\xfe", "\xc3", "\xe2\x82", "\0",
    };
}

TEST (StateFuzz, RandomTruncatedAndMutatedBlocksNeverBreakTheInstance)
{
    TempHome home;
    // A fixed seed makes every run draw the same cases, so a failure can be repeated.
    juce::Random random (20240611);

    // Builds a valid session that uses both slots and a preset name that needs XML escaping, so
    // the damaged blocks below start from real nested content.
    OrvelleBeta3Processor source;
    source.parameters.getParameter ("drive")->setValueNotifyingHost (0.7f);
    source.selectAbSlot (1);
    source.parameters.getParameter ("inputGain")->setValueNotifyingHost (0.2f);
    source.setPresetName ("Fuzz & <friends>");
    juce::MemoryBlock valid;
    source.getStateInformation (valid);
    const auto* validBytes = static_cast<const char*> (valid.getData());
    // Keeps only the session text. It leaves out the first 8 bytes (tag and length) and the final
    // zero byte, the layout withHeader builds.
    const auto validText = juce::String::fromUTF8 (validBytes + 8, (int) valid.getSize() - 9);

    // One instance takes every case, so each damaged block is read into whatever state the
    // previous one left.
    OrvelleBeta3Processor p;

    // Every cut of a valid block (stepping through the text).
    for (size_t cut = 0; cut < valid.getSize(); cut += 1 + cut / 64)
    {
        // The step grows with the cut: each of cuts 0 to 63 is tried, then every second byte up to
        // 128, then every third, and so on. Each cut is fed raw with its header, so the early cuts
        // end inside the header.
        p.setStateInformation (validBytes, (int) cut);
        juce::MemoryBlock shortLength (valid);
        // This copy keeps all its bytes but stores cut as its length, so the stated length is
        // shorter than the text that follows it.
        static_cast<juce::uint32*> (shortLength.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) cut);
        feed (p, shortLength);
    }
    expectUsable (p);

    // Random bytes, with and without a valid header and length.
    for (int i = 0; i < 2000; ++i)
    {
        // Sizes run from 0 to 599 bytes, so an empty block is among the cases.
        juce::MemoryBlock noise ((size_t) random.nextInt (600));
        random.fillBitsRandomly (noise.getData(), noise.getSize());

        // One case in three is noise with no header. Half of the rest carry the true length and
        // half a random one, which after the cast to uint32 may be far larger than the block.
        if (i % 3 == 0)
            feed (p, noise);
        else
            feed (p, withHeader (noise.getData(), noise.getSize(),
                                 i % 3 == 1 ? (juce::uint32) noise.getSize() : (juce::uint32) random.nextInt()));
    }
    expectUsable (p);

    // Mutations of a valid session: flipped bytes, deleted spans, spliced fragments.
    Watchdog watchdog;

    for (int i = 0; i < 3000; ++i)
    {
        // Each case starts again from the valid text, so edits never pile up across cases.
        std::string text (validText.toRawUTF8());
        const int edits = 1 + random.nextInt (4);

        for (int e = 0; e < edits; ++e)
        {
            // text is never empty here (it starts as the valid text and the guard below refills
            // it), so nextInt gets a positive bound and at is a valid index.
            const auto at = (size_t) random.nextInt ((int) text.size());
            switch (random.nextInt (3))
            {
                case 0:  text[at] = (char) random.nextInt (256); break;
                // erase clamps the count to the end of the string, so a span running past the end
                // just cuts off the tail.
                case 1:  text.erase (at, (size_t) random.nextInt (40)); break;
                default:
                {
                    const auto* piece = fragments[random.nextInt ((int) std::size (fragments))];
                    // The "\0" fragment has a strlen of 0, so jmax makes it insert one zero byte.
                    text.insert (at, piece, juce::jmax ((size_t) 1, std::strlen (piece)));
                    break;
                }
            }
            // A delete can empty the string; refilling it keeps the next nextInt bound positive.
            if (text.empty())
                text = "<";
        }

        watchdog.run ("byte mutation " + std::to_string (i), [&]
        {
            // The header states the true text length, so the damage lies only in the text.
            feed (p, withHeader (text.data(), text.size(), (juce::uint32) text.size()));
        });
    }
    expectUsable (p);
}

//==============================================================================
namespace
{
    // Mutations that keep the text looking like XML, aimed at the constructs
    // of the framework's reader: processing instructions, comments, CDATA,
    // character and entity references, nesting, numbers and repeated entries.
    class StructuralMutator
    {
    public:
        // Records, once and from the valid text, where each tag starts ('<'), where each ends
        // (just past '>') and where each value="..." content starts (7 characters past the match).
        // Mutations keep picking from these positions after the text has changed, so pickFrom
        // clamps them.
        StructuralMutator (std::string validText, juce::int64 seed) : valid (std::move (validText)), random (seed)
        {
            for (size_t i = 0; i < valid.size(); ++i)
            {
                if (valid[i] == '<')
                    tagStarts.push_back (i);
                else if (valid[i] == '>')
                    tagEnds.push_back (i + 1);
            }

            for (auto at = valid.find ("value=\""); at != std::string::npos; at = valid.find ("value=\"", at + 1))
                valueStarts.push_back (at + 7);
        }

        // Kinds 0 to 8 as handled by mutate; the tests cycle through them with % numKinds.
        static constexpr int numKinds = 9;

        // One mutation of the given kind applied to text.
        void mutate (std::string& text, int kind)
        {
            // Kinds 3 and 5 overwrite the content of a value, 4 nests elements and 6 repeats or
            // renames an entry. The other kinds insert text at a tag boundary or just inside a
            // tag.
            switch (kind)
            {
                case 0: insertAtBoundary (text, pick (instructions)); break;
                case 1: insertAtBoundary (text, pick (comments)); break;
                case 2: insertAtBoundary (text, pick (cdata)); break;
                case 3: replaceValue (text, pick (references)); break;
                case 4: nest (text); break;
                case 5: replaceValue (text, pick (badNumbers)); break;
                case 6: duplicateEntry (text); break;
                case 7: insertAtBoundary (text, pick (references)); break;
                default: insertInsideTag (text); break;
            }
        }

        // Public so the number test can put each entry into a single value; the last entry is a 1
        // followed by hundreds of zeros.
        static inline const char* const badNumbers[] = {
            "1e3900000000", "-1e3900000000", "1e-3900000000", "1.5e4294967296", "-1.5e4294967297", "1e309", "1e-400",
            "nan", "-nan", "inf", "-Infinity", "0x1p3", "1e", "--1", "+-1", "1.0.0", ".", "", " ", "5abc",
            "\xd9\xa1\xd9\xa2", "1" "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000000000000000000000000000000000000000000000000000",
        };

    private:
        const std::string valid;
        juce::Random random;
        std::vector<size_t> tagStarts, tagEnds, valueStarts;

        // "<?" "?>a" is split into two literals so the source never holds a trigraph sequence, yet
        // it still yields one piece. "<?x" and "?>" are halves left unmatched.
        static inline const char* const instructions[] = {
            "<?x?>a", "<?x?>", "<?x?> a", "<?x?>&amp;", "<?" "?>a", "<?>a?>b", "<?xml version=\"1.0\"?>a", "<?a?><?b?>c",
            "<!--c--><?x?>a", "<?x", "?>",
        };
        static inline const char* const comments[] = { "<!-- c -->", "<!---->", "<!-- <?x?>a -->", "<!--", "-->", "<!-- -- -->" };
        static inline const char* const cdata[] = { "<![CDATA[x]]>", "<![CDATA[<?x?>a]]>", "<![CDATA[", "]]>", "<![CDATA[]]>a" };
        static inline const char* const references[] = {
            "&amp;", "&lt;", "&#0;", "&#65;", "&#x110000;", "&#xD800;", "&#99999999999999;", "&bogus;", "&amp", "&",
            "&#x41;", "&e;", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]>",
        };

        // Takes the array size from its type, so any entry can be drawn.
        template <size_t n>
        const char* pick (const char* const (&items)[n]) { return items[random.nextInt ((int) n)]; }

        size_t pickFrom (const std::vector<size_t>& positions, const std::string& text)
        {
            // Falls back to position 0 when the list is empty. It clamps to the current length
            // because earlier edits in the same case may have shortened the text.
            const auto at = positions.empty() ? 0 : positions[(size_t) random.nextInt ((int) positions.size())];
            return std::min (at, text.size());
        }

        void insertAtBoundary (std::string& text, const char* piece)
        {
            // Inserts either just before a '<' or just after a '>', chosen at random.
            const auto& positions = random.nextBool() ? tagStarts : tagEnds;
            text.insert (pickFrom (positions, text), piece);
        }

        void insertInsideTag (std::string& text)
        {
            static const char* const pieces[] = { " <?x?> ", " a=\"<?x?>b\"", " value=\"1\"", " id=\"drive\"", "<", " /", "=" };
            auto at = pickFrom (tagStarts, text);
            // Moves 1 to 8 characters past the '<', into the tag name or its attributes, clamped
            // to the end of the text.
            at = std::min (text.size(), at + 1 + (size_t) random.nextInt (8));
            text.insert (at, pick (pieces));
        }

        void replaceValue (std::string& text, const char* replacement)
        {
            const auto start = pickFrom (valueStarts, text);
            const auto end = text.find ('"', start);
            // When no closing quote follows, the text is left unchanged. This happens when the
            // position was clamped to the end or the quote was deleted.
            if (end == std::string::npos)
                return;
            text.replace (start, end - start, replacement);
        }

        // Wraps a stretch of the text in a random number of elements, from a
        // few to far deeper than any session, sometimes left unclosed.
        void nest (std::string& text)
        {
            // Each opening tag adds 7 characters and each closing tag 8. Two closed levels add
            // "<PARAM><PARAM></PARAM></PARAM>", and 100000 closed levels add 1.5 million
            // characters.
            static const int depths[] = { 2, 30, 33, 1000, 100000 };
            const int depth = depths[random.nextInt ((int) std::size (depths))];
            // Nested elements are closed three times in four; otherwise only opening tags go in.
            const bool closed = random.nextInt (4) != 0;

            std::string open, close;
            for (int d = 0; d < depth; ++d)
            {
                open += "<PARAM>";
                if (closed)
                    close += "</PARAM>";
            }

            // The whole run goes in just after a tag end.
            const auto at = pickFrom (tagEnds, text);
            text.insert (at, open + close);
        }

        // Repeats a parameter entry (same id, another value), gives an entry
        // another's id, or repeats an attribute or a slot.
        void duplicateEntry (std::string& text)
        {
            // Searches forward from a random tag start, so it finds the first entry at or after
            // that point; with none left, nothing changes.
            const auto entryStart = text.find ("<PARAM ", pickFrom (tagStarts, text));
            if (entryStart == std::string::npos)
                return;
            // Only self-closing entries are handled: the copy runs up to and including "/>".
            const auto entryEnd = text.find ("/>", entryStart);
            if (entryEnd == std::string::npos)
                return;

            auto copy = text.substr (entryStart, entryEnd + 2 - entryStart);

            switch (random.nextInt (4))
            {
                case 0:
                {
                    const auto v = copy.find ("value=\"");
                    if (v != std::string::npos)
                        copy.replace (v + 7, copy.find ('"', v + 7) - (v + 7), std::to_string (random.nextInt (200) - 100));
                    text.insert (entryEnd + 2, copy);
                    break;
                }
                case 1:
                {
                    const auto id = text.find ("id=\"", entryStart);
                    const auto idEnd = text.find ('"', id + 4);
                    if (id != std::string::npos && idEnd != std::string::npos)
                        text.replace (id + 4, idEnd - id - 4, random.nextBool() ? "drive" : "inputGain");
                    break;
                }
                case 2:
                    // Offset 6 is just past "<PARAM", so the tag gains two value attributes ahead
                    // of its own.
                    text.insert (entryStart + 6, " value=\"3\" value=\"-7\"");
                    break;
                default:
                {
                    const auto slot = text.find ("<ACTIVE>");
                    const auto slotEnd = text.find ("</ACTIVE>");
                    if (slot != std::string::npos && slotEnd != std::string::npos)
                        text.insert (slotEnd + 9, text.substr (slot, slotEnd + 9 - slot));
                    break;
                }
            }
        }
    };
}

TEST (StateFuzz, StructureAwareMutationsNeverHangOrBreakTheInstance)
{
    TempHome home;

    // Builds the same kind of source session as the first test, with stereoWidth set; the number
    // check below overwrites its value.
    OrvelleBeta3Processor source;
    source.parameters.getParameter ("stereoWidth")->setValueNotifyingHost (0.7f);
    source.selectAbSlot (1);
    source.parameters.getParameter ("inputGain")->setValueNotifyingHost (0.2f);
    source.setPresetName ("Fuzz & <friends>");
    juce::MemoryBlock valid;
    source.getStateInformation (valid);
    // The session text without its 8-byte header and final zero byte.
    const std::string validText (static_cast<const char*> (valid.getData()) + 8, valid.getSize() - 9);
    // validPreset is the parameter tree alone as XML, the form in which the user default file is
    // written below.
    const std::string validPreset = source.parameters.copyState().createXml()->toString().toStdString();

    Watchdog watchdog;
    // A fixed seed, so every run makes the same mutations.
    StructuralMutator sessionMutator (validText, 20261214);
    OrvelleBeta3Processor p;

    // One kind at a time, then several kinds together.
    for (int i = 0; i < 1500; ++i)
    {
        std::string text (validText);
        // The first 750 cases apply one mutation; the rest apply 2 to 5.
        const int edits = i < 750 ? 1 : 2 + i % 4;

        for (int e = 0; e < edits; ++e)
            sessionMutator.mutate (text, (i + e * 7) % StructuralMutator::numKinds);

        const auto label = "session mutation " + std::to_string (i);
        watchdog.run (label, [&] { feed (p, withHeader (text.data(), text.size(), (juce::uint32) text.size())); });
        expectInRange (p, label);
        // expectInRange's ASSERTs only leave the helper, so the test stops here instead of
        // repeating a failure for every remaining case.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    expectUsable (p);

    // A value the number reader cannot hold leaves that parameter as it was.
    {
        OrvelleBeta3Processor target;
        // Loaded from the unmutated block, so stereoWidth starts at its saved value.
        target.setStateInformation (valid.getData(), (int) valid.getSize());
        auto* width = target.parameters.getParameter ("stereoWidth");
        const auto before = width->getValue();

        const auto at = validText.find ("id=\"stereoWidth\" value=\"");
        ASSERT_NE (at, std::string::npos);
        // start points at the first character of stereoWidth's value content.
        const auto start = at + std::strlen ("id=\"stereoWidth\" value=\"");

        for (const auto* bad : StructuralMutator::badNumbers)
        {
            std::string text (validText);
            // Replaces only the content between the quotes, so the rest of the session stays
            // valid.
            text.replace (start, text.find ('"', start) - start, bad);
            // Resets the value before each case, so a change made by an earlier bad number cannot
            // hide or fake a later one.
            target.parameters.getParameter ("stereoWidth")->setValueNotifyingHost (before);
            watchdog.run (std::string ("number ") + bad, [&] { feed (target, withHeader (text.data(), text.size(), (juce::uint32) text.size())); });
            // width is target's own parameter, so this reads the value after the load; the empty
            // and blank strings must leave it unchanged too.
            EXPECT_EQ (width->getValue(), before) << bad;
        }
    }

    // The user default, read by every new instance.
    StructuralMutator presetMutator (validPreset, 42);
    const auto file = getUserDefaultPresetFile();

    for (int i = 0; i < 240; ++i)
    {
        std::string text (validPreset);
        // The kind advances by one each case. Every third case adds a second mutation whose kind
        // advances every three cases, so i = 12 applies kinds 3 then 4.
        presetMutator.mutate (text, i % StructuralMutator::numKinds);
        if (i % 3 == 0)
            presetMutator.mutate (text, (i / 3) % StructuralMutator::numKinds);
        // Written with no Unicode header bytes and no line-end conversion. The write must succeed,
        // or the case would read the previous file.
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size()), false, false, nullptr));

        const auto label = "user default mutation " + std::to_string (i);
        // applyUserDefault reads the mutated file into p, the same instance the session cases
        // used.
        watchdog.run (label, [&] { p.applyUserDefault(); });
        expectInRange (p, label);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    expectUsable (p);
}
