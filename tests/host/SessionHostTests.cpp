#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "../TempHome.h"
#include "HostAudio.h"

#include <map>

// Sessions saved and restored through a real plug-in host (JUCE's hosting of
// the built VST3 and LV2): both A/B slots, the active slot, every parameter, and
// the user default a new instance starts from.

namespace
{
    // Each format wraps Orvelle's own state block in its own container; these
    // take the block out and put a block in.
    struct FormatAccess
    {
        virtual ~FormatAccess() = default;
        virtual std::unique_ptr<juce::AudioPluginInstance> create (const juce::File& home) = 0;
        virtual juce::MemoryBlock extract (const juce::MemoryBlock& hostState) = 0;
        virtual juce::MemoryBlock inject (const juce::MemoryBlock& hostState, const juce::MemoryBlock& block) = 0;
    };

    struct Vst3Access : FormatAccess
    {
        juce::VST3PluginFormat format;

        std::unique_ptr<juce::AudioPluginInstance> create (const juce::File&) override
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, ORVELLE_VST3_PATH);
            if (types.size() != 1)
                return {};
            juce::String error;
            return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        }

        // A "VST3PluginState" element whose "IComponent" child holds the
        // component's stream: our block, then the wrapper's own data.
        juce::MemoryBlock extract (const juce::MemoryBlock& hostState) override
        {
            juce::MemoryBlock component;
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
                if (auto* child = xml->getChildByName ("IComponent"))
                    component.fromBase64Encoding (child->getAllSubText());
            return component;
        }

        juce::MemoryBlock inject (const juce::MemoryBlock&, const juce::MemoryBlock& block) override
        {
            juce::XmlElement state ("VST3PluginState");
            state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
            juce::MemoryBlock hostState;
            juce::AudioProcessor::copyXmlToBinary (state, hostState);
            return hostState;
        }
    };

    struct Lv2Access : FormatAccess
    {
        std::unique_ptr<juce::LV2PluginFormat> format;

        std::unique_ptr<juce::AudioPluginInstance> create (const juce::File& home) override
        {
            const juce::File bundle (ORVELLE_LV2_PATH);
            const auto link = home.getChildFile (".lv2/Orvelle.lv2");
            if (! link.exists())
            {
                home.getChildFile (".lv2").createDirectory();
                bundle.createSymbolicLink (link, true);
            }

            if (format == nullptr)
                format = std::make_unique<juce::LV2PluginFormat>();

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, ORVELLE_LV2_URI);
            if (types.size() != 1)
                return {};
            juce::String error;
            return format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        }

        // A Turtle text whose plug-in state property is our block as the
        // framework's base-64 text ("<size>.<characters>") in a string literal.
        static juce::Range<int> findBlockLiteral (const juce::String& ttl)
        {
            for (int start = ttl.indexOfChar ('"'); start >= 0; )
            {
                const auto end = ttl.indexOfChar (start + 1, '"');
                if (end < 0)
                    break;

                juce::MemoryBlock decoded;
                const auto literal = ttl.substring (start + 1, end);
                if (literal.containsOnly ("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+")
                    && decoded.fromBase64Encoding (literal) && decoded.getSize() > 8
                    && std::memcmp (decoded.getData(), "VC2!", 4) == 0)
                    return { start + 1, end };

                start = ttl.indexOfChar (end + 1, '"');
            }
            return {};
        }

        juce::MemoryBlock extract (const juce::MemoryBlock& hostState) override
        {
            const auto ttl = hostState.toString();
            juce::MemoryBlock block;
            const auto range = findBlockLiteral (ttl);
            if (! range.isEmpty())
                block.fromBase64Encoding (ttl.substring (range.getStart(), range.getEnd()));
            return block;
        }

        juce::MemoryBlock inject (const juce::MemoryBlock& hostState, const juce::MemoryBlock& block) override
        {
            const auto ttl = hostState.toString();
            const auto range = findBlockLiteral (ttl);
            const auto replaced = ttl.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding());
            return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
        }
    };

    juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    void setHostState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    // Some formats hand parameter changes over while processing.
    void runOneBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }

    std::unique_ptr<juce::XmlElement> sessionOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // The slot's parameter element ("ACTIVE" or "INACTIVE") of a session.
    juce::XmlElement* slotOf (juce::XmlElement& session, const char* slot)
    {
        auto* holder = session.getChildByName (slot);
        return holder != nullptr ? holder->getFirstChildElement() : nullptr;
    }

    std::map<juce::String, float> valuesOf (const juce::XmlElement* parameters)
    {
        std::map<juce::String, float> values;
        if (parameters != nullptr)
            for (auto* entry : parameters->getChildIterator())
                values[entry->getStringAttribute ("id")] = (float) entry->getDoubleAttribute ("value");
        return values;
    }

    // The bypass a format adds beside the plug-in's 164 parameters (the LV2
    // host's enable port) is not part of the plug-in's session.
    bool isAddedBypass (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* p)
    {
        return p == plugin.getBypassParameter() && plugin.getParameters().size() > 164;
    }

    std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* p : plugin.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    class SessionHost : public ::testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            unsetenv ("LV2_PATH");
            if (juce::String (GetParam()) == "VST3")
                access = std::make_unique<Vst3Access>();
            else
                access = std::make_unique<Lv2Access>();
        }

        std::unique_ptr<juce::AudioPluginInstance> create()
        {
            auto plugin = access->create (home.path());
            if (plugin != nullptr)
            {
                plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
                plugin->prepareToPlay (48000.0, 512);
            }
            return plugin;
        }

        TempHome home;
        std::unique_ptr<FormatAccess> access;
    };
}

TEST_P (SessionHost, BothSlotsAndEveryParameterSurviveSaveAndReload)
{
    // Settings the plug-in accepts: every parameter moved at random through the
    // host on a scratch instance, read back from its saved session.
    std::unique_ptr<juce::XmlElement> session;
    {
        auto scratch = create();
        ASSERT_NE (scratch, nullptr);
        juce::Random random (7);
        for (auto* p : scratch->getParameters())
            if (! isAddedBypass (*scratch, p))
                p->setValueNotifyingHost (random.nextFloat());
        runOneBlock (*scratch);
        session = sessionOf (access->extract (hostStateOf (*scratch)));
    }
    ASSERT_NE (session, nullptr);
    ASSERT_TRUE (session->hasTagName ("ORVELLE_SESSION"));

    // Slot B, the live one, holds them; slot A the same with settings of its own.
    auto* slotB = slotOf (*session, "ACTIVE");
    ASSERT_NE (slotB, nullptr);
    ASSERT_EQ (slotB->getNumChildElements(), 164);
    slotB->setAttribute ("presetName", "Slot B");

    auto slotA = std::make_unique<juce::XmlElement> (*slotB);
    slotA->setAttribute ("presetName", "Slot A");
    const std::map<juce::String, double> slotAValues {
        { "inputGain", -5.5 }, { "drive", 77.0 }, { "limClean", 0.0 }, { "listenMode", 4.0 }, { "filterHighCut", 2.0 }
    };
    for (const auto& [id, value] : slotAValues)
        slotA->getChildByAttribute ("id", id)->setAttribute ("value", value);
    auto expectedA = valuesOf (slotA.get());

    session->setAttribute ("abActive", 1);
    session->deleteAllChildElementsWithTagName ("INACTIVE");
    session->createNewChildElement ("INACTIVE")->addChildElement (slotA.release());

    juce::MemoryBlock composed;
    juce::AudioProcessor::copyXmlToBinary (*session, composed);

    auto first = create();
    ASSERT_NE (first, nullptr);
    setHostState (*first, access->inject (hostStateOf (*first), composed));
    runOneBlock (*first);

    // Saved by the first instance, loaded into a new one.
    const auto saved = hostStateOf (*first);
    auto second = create();
    ASSERT_NE (second, nullptr);
    setHostState (*second, saved);
    runOneBlock (*second);

    // What the host sees of every parameter.
    const auto firstValues = hostValues (*first);
    const auto secondValues = hostValues (*second);
    ASSERT_EQ (firstValues.size(), secondValues.size());
    int changed = 0;
    auto fresh = create();
    ASSERT_NE (fresh, nullptr);
    for (size_t i = 0; i < firstValues.size(); ++i)
    {
        EXPECT_EQ (secondValues[i], firstValues[i]) << first->getParameters()[(int) i]->getName (100);
        changed += secondValues[i] != fresh->getParameters()[(int) i]->getValue() ? 1 : 0;
    }
    EXPECT_GT (changed, 120); // the slot really came back, not the defaults

    // And what each instance saves: both slots, the active slot, the preset names.
    for (auto* instance : { first.get(), second.get() })
    {
        const auto restored = sessionOf (access->extract (hostStateOf (*instance)));
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getIntAttribute ("abActive", -1), 1);

        auto* active = slotOf (*restored, "ACTIVE");
        auto* inactive = slotOf (*restored, "INACTIVE");
        ASSERT_TRUE (active != nullptr && inactive != nullptr);
        EXPECT_EQ (active->getStringAttribute ("presetName"), "Slot B");
        EXPECT_EQ (inactive->getStringAttribute ("presetName"), "Slot A");
        EXPECT_EQ (valuesOf (active), valuesOf (slotOf (*session, "ACTIVE")));
        EXPECT_EQ (valuesOf (inactive), expectedA);
    }
}

TEST_P (SessionHost, ANewInstanceStartsFromTheUserDefault)
{
    const auto folder = home.path().getChildFile ("Documents/Harnwick/Orvelle");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("UserDefault.orvelle_default").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
        "<Parameters presetName=\"Mine\">\r\n"
        "  <PARAM id=\"inputGain\" value=\"6.5\"/>\r\n"
        "  <PARAM id=\"drive\" value=\"42.0\"/>\r\n"
        "  <PARAM id=\"stereoWidth\" value=\"80.0\"/>\r\n"
        "  <PARAM id=\"spectralMaxFreq\" value=\"890.0\"/>\r\n"
        "  <PARAM id=\"listenMode\" value=\"2\"/>\r\n"
        "</Parameters>\r\n"));

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);

    // The host shows the values the instance started with, not the defaults of
    // the plug-in's description (an LV2 host hears of them with the first block).
    runOneBlock (*plugin);
    struct Shown { const char* name; float minimum, maximum, value; };
    for (const auto& shown : { Shown { "Input Gain", -12.0f, 12.0f, 6.5f }, Shown { "Width", 0.0f, 100.0f, 80.0f },
                               Shown { "Spectral Max Freq", 500.0f, 20000.0f, 890.0f }, Shown { "Listen Mode", 0.0f, 11.0f, 2.0f } })
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == shown.name)
                parameter = p;
        ASSERT_NE (parameter, nullptr) << shown.name;
        EXPECT_NEAR (parameter->getValue(), (shown.value - shown.minimum) / (shown.maximum - shown.minimum), 1.0e-6f) << shown.name;
    }

    const auto session = sessionOf (access->extract (hostStateOf (*plugin)));
    ASSERT_NE (session, nullptr);
    const auto slotA = valuesOf (slotOf (*session, "ACTIVE"));
    const auto slotB = valuesOf (slotOf (*session, "INACTIVE"));
    EXPECT_EQ (session->getIntAttribute ("abActive", -1), 0);
    EXPECT_EQ (slotOf (*session, "ACTIVE")->getStringAttribute ("presetName"), "Mine");
    EXPECT_FLOAT_EQ (slotA.at ("inputGain"), 6.5f);
    EXPECT_FLOAT_EQ (slotA.at ("drive"), 42.0f);
    EXPECT_FLOAT_EQ (slotA.at ("limClean"), 0.0f);   // a default saved before the option existed
    EXPECT_FLOAT_EQ (slotB.at ("inputGain"), 0.0f);  // slot B: the factory settings
    EXPECT_FLOAT_EQ (slotB.at ("limClean"), 1.0f);
}

TEST_P (SessionHost, ARestoredSessionStartsWithTheDelayAndTheLevelOfItsAudio)
{
    // A host may set its delay compensation once, from what a new instance
    // reports when it is activated (a VST3 host) or after its first block (an
    // LV2 host reads the latency port): loaded from a session with true peak
    // or Spectral's high quality on, or sections off, an instance reports the
    // delay its audio has from the start, and its output starts with the
    // delayed input at full level (an export from the start loses nothing).
    const bool lv2 = juce::String (GetParam()) == "LV2";
    auto source = create();
    ASSERT_NE (source, nullptr);
    const auto sourceState = hostStateOf (*source);

    struct Case { const char* name; std::map<juce::String, double> values; };
    const Case cases[] = { { "true peak", { { "limTruePeak", 1.0 } } },
                           { "high quality", { { "spectralOn", 1.0 }, { "spectralHQ", 1.0 } } },
                           { "both", { { "spectralOn", 1.0 }, { "spectralHQ", 1.0 }, { "limTruePeak", 1.0 } } },
                           { "Spectral off, high quality on", { { "spectralOn", 0.0 }, { "spectralHQ", 1.0 } } },
                           { "limiter off, true peak on", { { "limOn", 0.0 }, { "limTruePeak", 1.0 } } },
                           { "clipper off", { { "clipOn", 0.0 } } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto session = sessionOf (access->extract (sourceState));
        ASSERT_NE (session, nullptr);
        for (auto* entry : slotOf (*session, "ACTIVE")->getChildIterator())
            if (const auto found = c.values.find (entry->getStringAttribute ("id")); found != c.values.end())
                entry->setAttribute ("value", found->second);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*session, block);

        // Made, loaded, then activated, as a host opens a session.
        auto plugin = access->create (home.path());
        ASSERT_NE (plugin, nullptr);
        setHostState (*plugin, access->inject (sourceState, block));
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);

        const auto pumpMessages = []
        {
            for (int i = 0; i < 10; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        };
        int reported = -1;
        if (! lv2)
        {
            pumpMessages();   // no block yet
            reported = plugin->getLatencySamples();
        }

        const auto input = hostaudio::bandLimitedNoise (512 * 40, 48000.0, 5);
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, start, 512);
            plugin->processBlock (slice, midi);
            if (lv2 && start == 0)
                reported = plugin->getLatencySamples();
        }
        ASSERT_GT (reported, 0);
        EXPECT_EQ (hostaudio::measuredDelay (input, output), reported);
        const auto level = [&output] (int from)
        {
            double sum = 0.0;
            for (int i = from; i < from + 1024; ++i)
                sum += (double) output.getSample (0, i) * output.getSample (0, i);
            return 10.0 * std::log10 (sum / 1024.0 + 1.0e-30);
        };
        EXPECT_NEAR (level (reported), level (reported + 8192), 3.0);
        pumpMessages();
        EXPECT_EQ (plugin->getLatencySamples(), reported);
    }
}

TEST_P (SessionHost, ASessionSavedBypassedHasItsDelayFromTheFirstBlockAndKeepsItWhenBypassGoesOff)
{
    // Saved with Orvelle's own Bypass on, or bypassed by the host from the
    // start, and restored once the instance is prepared (the LV2 host always
    // does so, a VST3 host may): the latency it reports after its first block
    // is that of its settings, the bypassed audio has it, and Bypass going off
    // during playback changes neither. Under Orvelle's Bypass the audio after
    // it is that of the same session loaded before activation.
    const bool lv2 = juce::String (GetParam()) == "LV2";
    auto source = create();
    ASSERT_NE (source, nullptr);
    const auto sourceState = hostStateOf (*source);
    Vst3Access vst3;
    const auto vst3State = hostStateOf (*vst3.create (home.path()));

    const auto pumpMessages = []
    {
        for (int i = 0; i < 10; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };
    const auto orvelleBypass = [] (juce::AudioPluginInstance& plugin) -> juce::AudioProcessorParameter*
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == "Bypass" && ! isAddedBypass (plugin, p))
                return p;
        return nullptr;
    };
    const auto withBypass = [&] (const std::map<juce::String, double>& values, bool bypassed)
    {
        auto session = sessionOf (access->extract (sourceState));
        for (auto* entry : slotOf (*session, "ACTIVE")->getChildIterator())
        {
            const auto id = entry->getStringAttribute ("id");
            if (const auto found = values.find (id); found != values.end())
                entry->setAttribute ("value", found->second);
            if (id == "bypass")
                entry->setAttribute ("value", bypassed ? 1.0 : 0.0);
        }
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*session, block);
        return block;
    };
    // The delay of the output from the given sample on.
    const auto delayFrom = [] (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int from)
    {
        const int length = input.getNumSamples() - from;
        juce::AudioBuffer<float> in (2, length), out (2, length);
        for (int ch = 0; ch < 2; ++ch)
        {
            in.copyFrom (ch, 0, input, ch, from, length);
            out.copyFrom (ch, 0, output, ch, from, length);
        }
        return hostaudio::measuredDelay (in, out);
    };

    struct Case { const char* name; std::map<juce::String, double> values; };
    const Case cases[] = { { "true peak and high quality", { { "limTruePeak", 1.0 }, { "spectralHQ", 1.0 } } },
                           { "limiter not reactive", { { "limReactive", 0.0 } } },
                           { "Analog oversampled", { { "driveOversample", 1.0 } } },
                           { "clipper off", { { "clipOn", 0.0 } } },
                           { "limiter off", { { "limOn", 0.0 } } } };
    const int blocks = 94;   // a second at 48 kHz, bypassed, then as long without
    const auto input = hostaudio::bandLimitedNoise (2 * blocks * 512, 48000.0, 6);

    // A VST3 host's bypass is Orvelle's own switch; the LV2 host's is its enable port.
    for (const bool hostBypass : lv2 ? std::vector<bool> { false, true } : std::vector<bool> { false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (hostBypass ? ", the host's bypass" : ", Orvelle's bypass"));

            // The same session, Orvelle's Bypass on, loaded before activation.
            auto ideal = vst3.create (home.path());
            ASSERT_NE (ideal, nullptr);
            setHostState (*ideal, vst3.inject (vst3State, withBypass (c.values, true)));
            ideal->setPlayConfigDetails (2, 2, 48000.0, 512);
            ideal->prepareToPlay (48000.0, 512);

            // Activated, then loaded.
            auto plugin = create();
            ASSERT_NE (plugin, nullptr);
            setHostState (*plugin, access->inject (sourceState, withBypass (c.values, ! hostBypass)));

            auto* bypass = hostBypass ? plugin->getBypassParameter() : orvelleBypass (*plugin);
            auto* idealBypass = orvelleBypass (*ideal);
            ASSERT_TRUE (bypass != nullptr && idealBypass != nullptr);
            if (hostBypass)
            {
                ASSERT_NE (bypass, orvelleBypass (*plugin));
                bypass->setValueNotifyingHost (1.0f);
            }

            auto output = input, idealOutput = input;
            juce::MidiBuffer midi;
            int afterFirst = -1;
            for (int b = 0; b < 2 * blocks; ++b)
            {
                if (b == blocks)
                {
                    bypass->setValueNotifyingHost (0.0f);
                    idealBypass->setValueNotifyingHost (0.0f);
                }
                juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, b * 512, 512);
                plugin->processBlock (slice, midi);
                juce::AudioBuffer<float> idealSlice (idealOutput.getArrayOfWritePointers(), 2, b * 512, 512);
                ideal->processBlock (idealSlice, midi);
                if (b == 0)
                {
                    if (! lv2)
                        pumpMessages();
                    afterFirst = plugin->getLatencySamples();
                }
            }
            pumpMessages();
            const int expected = ideal->getLatencySamples();
            ASSERT_GT (expected, 0);
            EXPECT_EQ (afterFirst, expected);
            EXPECT_EQ (plugin->getLatencySamples(), expected);
            EXPECT_EQ (hostaudio::measuredDelay (input, idealOutput), expected);
            EXPECT_EQ (hostaudio::measuredDelay (input, output), expected);
            EXPECT_EQ (delayFrom (input, output, blocks * 512), delayFrom (input, idealOutput, blocks * 512));
            EXPECT_EQ (bypass->getValue(), 0.0f);
            if (hostBypass)
                continue;

            double difference = 0.0, energy = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = blocks * 512; i < 2 * blocks * 512; ++i)
                {
                    const double y = idealOutput.getSample (ch, i);
                    difference += (output.getSample (ch, i) - y) * (output.getSample (ch, i) - y);
                    energy += y * y;
                }
            EXPECT_GT (energy, 0.0);
            EXPECT_LT (difference, 1.0e-10 * energy);
        }
}

TEST_P (SessionHost, MalformedSessionsLeaveTheInstanceAsItWas)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    juce::Random random (3);
    for (auto* p : plugin->getParameters())
        if (! isAddedBypass (*plugin, p))
            p->setValueNotifyingHost (random.nextFloat());
    runOneBlock (*plugin);

    // A reload of its own state brings the host's view in line with the plug-in.
    const auto before = hostStateOf (*plugin);
    setHostState (*plugin, before);
    runOneBlock (*plugin);
    const auto block = access->extract (before);
    const auto valuesBefore = hostValues (*plugin);

    juce::MemoryBlock truncated (block.getData(), block.getSize() / 2);
    juce::MemoryBlock garbage (block);
    for (size_t i = 8; i < garbage.getSize(); i += 7)
        garbage[i] = (char) (i * 31);

    for (const auto* bad : { &truncated, &garbage })
    {
        setHostState (*plugin, access->inject (before, *bad));
        runOneBlock (*plugin);
        EXPECT_EQ (hostValues (*plugin), valuesBefore);
        EXPECT_EQ (access->extract (hostStateOf (*plugin)), block);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, SessionHost, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

// The window scale is kept in the settings folder, and a new instance's editor
// opens at the saved scale.
TEST (SessionHostWindow, TheEditorOpensAtTheSavedWindowScale)
{
    struct Case { const char* stored; int width, height; };
    const Case cases[] = { { "1.2500", 920, 1124 }, { "0.7500", 552, 674 }, { "7", 662, 809 } }; // 7: out of range, 0.9

    for (const auto& c : cases)
    {
        TempHome home;
        const auto folder = home.path().getChildFile ("Documents/Harnwick/Orvelle");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("UiScale.settings").replaceWithText (c.stored));

        Vst3Access access;
        auto plugin = access.create (home.path());
        ASSERT_NE (plugin, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored;
    }
}
