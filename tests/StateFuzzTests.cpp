#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "TempHome.h"

#include <cmath>

// Seeded fuzzing of setStateInformation: random, truncated and mutated blocks
// must never crash the host, and the instance must stay usable with every
// parameter finite and in range.

namespace
{
    juce::MemoryBlock withHeader (const void* text, size_t bytes, juce::uint32 storedLength)
    {
        juce::MemoryBlock block ("VC2!", 4);
        const auto le = juce::ByteOrder::swapIfBigEndian (storedLength);
        block.append (&le, 4);
        block.append (text, bytes);
        block.append ("", 1);
        return block;
    }

    void feed (OrvelleBeta3Processor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    void expectUsable (OrvelleBeta3Processor& p)
    {
        for (auto* param : p.getParameters())
        {
            const auto v = param->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << param->getName (100);
        }

        ASSERT_TRUE (p.parameters.state.hasType ("Parameters"));
        ASSERT_TRUE (p.inactiveSlotState.hasType ("Parameters"));
        const int slot = p.abActive.load();
        ASSERT_TRUE (slot == 0 || slot == 1);

        // What it saves now loads into a fresh instance unchanged.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        OrvelleBeta3Processor other;
        other.setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < p.getParameters().size(); ++i)
            ASSERT_EQ (other.getParameters()[i]->getValue(), p.getParameters()[i]->getValue());
        ASSERT_EQ (other.abActive.load(), slot);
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
    juce::Random random (20240611);

    OrvelleBeta3Processor source;
    source.parameters.getParameter ("drive")->setValueNotifyingHost (0.7f);
    source.selectAbSlot (1);
    source.parameters.getParameter ("inputGain")->setValueNotifyingHost (0.2f);
    source.setPresetName ("Fuzz & <friends>");
    juce::MemoryBlock valid;
    source.getStateInformation (valid);
    const auto* validBytes = static_cast<const char*> (valid.getData());
    const auto validText = juce::String::fromUTF8 (validBytes + 8, (int) valid.getSize() - 9);

    OrvelleBeta3Processor p;

    // Every cut of a valid block (stepping through the text).
    for (size_t cut = 0; cut < valid.getSize(); cut += 1 + cut / 64)
    {
        p.setStateInformation (validBytes, (int) cut);
        juce::MemoryBlock shortLength (valid);
        static_cast<juce::uint32*> (shortLength.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) cut);
        feed (p, shortLength);
    }
    expectUsable (p);

    // Random bytes, with and without a valid header and length.
    for (int i = 0; i < 2000; ++i)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt (600));
        random.fillBitsRandomly (noise.getData(), noise.getSize());

        if (i % 3 == 0)
            feed (p, noise);
        else
            feed (p, withHeader (noise.getData(), noise.getSize(),
                                 i % 3 == 1 ? (juce::uint32) noise.getSize() : (juce::uint32) random.nextInt()));
    }
    expectUsable (p);

    // Mutations of a valid session: flipped bytes, deleted spans, spliced fragments.
    for (int i = 0; i < 3000; ++i)
    {
        std::string text (validText.toRawUTF8());
        const int edits = 1 + random.nextInt (4);

        for (int e = 0; e < edits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) text.size());
            switch (random.nextInt (3))
            {
                case 0:  text[at] = (char) random.nextInt (256); break;
                case 1:  text.erase (at, (size_t) random.nextInt (40)); break;
                default:
                {
                    const auto* piece = fragments[random.nextInt ((int) std::size (fragments))];
                    text.insert (at, piece, juce::jmax ((size_t) 1, std::strlen (piece)));
                    break;
                }
            }
            if (text.empty())
                text = "<";
        }

        feed (p, withHeader (text.data(), text.size(), (juce::uint32) text.size()));
    }
    expectUsable (p);
}
