#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostAudio.h"

#include <cstdlib>
#include <set>

// Loads the built plug-ins through JUCE's hosting classes, as a host does.

namespace
{
    using namespace hostaudio;

    const std::set<juce::String> automatableIds {
        "bypass", "inputGain", "filterLowCut", "filterHighCut", "spectralOn", "spectralAmount",
        "compOn", "compGlue", "compDetail", "analogOn", "drive", "stereoOn", "stereoBassMono",
        "stereoWidth", "eqOn", "eqBass", "eqAir", "clipOn", "clipGain", "limOn", "limGain",
        "limTruePeak"
    };

    // Each test runs with its own HOME, so nothing reaches a real home folder and
    // the LV2 host finds the bundle we link into ~/.lv2.
    class PluginHost : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            home = juce::File::createTempFile ("home");
            ASSERT_TRUE (home.createDirectory());
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            unsetenv ("LV2_PATH");
        }

        void TearDown() override { home.deleteRecursively(); }

        juce::File home;
    };

    juce::String idOf (juce::AudioProcessorParameter* p)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            return withId->getParameterID();
        return {};
    }

    // A VST3 host sees each parameter under a number made from its ID string:
    // h = 31 h + c over the characters, top bit cleared.
    juce::String hostNumberOf (const juce::String& id)
    {
        juce::uint32 h = 0;
        for (auto c : id)
            h = 31u * h + (juce::uint32) c;
        return juce::String (h & 0x7fffffffu);
    }

    // A plug-in learns its latency in prepareToPlay. A VST3 plug-in tells the
    // host through a restart request that reaches it on its message thread (an
    // LV2 plug-in through its latency port, read after each block): let the
    // message loop run until the figure has arrived.
    void waitForLatencyReport (juce::AudioPluginInstance& plugin)
    {
        for (int i = 0; i < 400 && (i < 10 || plugin.getLatencySamples() <= 0); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // With its default settings the chain shapes the sound, but its delay is
    // the one it reports: quiet band-limited noise comes out best aligned with
    // the input at exactly the reported latency.
    void expectReportedLatencyIsMeasured (juce::AudioPluginInstance& plugin)
    {
        plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);

        const auto input = bandLimitedNoise (512 * 40, 48000.0, 5);
        auto output = input;
        runThrough (plugin, output);
        plugin.releaseResources();
        waitForLatencyReport (plugin);

        const int latency = plugin.getLatencySamples();
        ASSERT_GT (latency, 0);
        EXPECT_EQ (measuredDelay (input, output), latency);
    }

    // The host's bypass is the plug-in's own switch: engaged with every section
    // on, the output is the input delayed by exactly the latency the host was
    // told, the same latency as with the bypass off.
    void expectHostBypassPassesTheDelayedInput (juce::AudioPluginInstance& plugin)
    {
        auto* bypass = plugin.getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);

        auto music = randomStereo (512 * 8, 0.5f, 3);
        runThrough (plugin, music);
        waitForLatencyReport (plugin);
        const int latency = plugin.getLatencySamples();
        ASSERT_GT (latency, 0);

        // The switch fades out, waits for the chain's delay and fades back in.
        bypass->setValueNotifyingHost (1.0f);
        juce::AudioBuffer<float> settle (2, 512 * 8);
        settle.clear();
        runThrough (plugin, settle);

        const auto input = randomStereo (512 * 8, 0.8f, 13);
        auto output = input;
        runThrough (plugin, output);
        waitForLatencyReport (plugin);
        EXPECT_EQ (plugin.getLatencySamples(), latency);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                    << "channel " << ch << " sample " << i;

        // Released, the chain is heard again: the output is no longer the input.
        bypass->setValueNotifyingHost (0.0f);
        runThrough (plugin, settle);
        auto processed = input;
        runThrough (plugin, processed);
        plugin.releaseResources();
        int differing = 0;
        for (int i = latency; i < processed.getNumSamples(); ++i)
            differing += processed.getSample (0, i) != input.getSample (0, i - latency) ? 1 : 0;
        EXPECT_GT (differing, processed.getNumSamples() / 2);
    }

    // With every section off the output is the input, delayed by exactly the
    // latency the host was told.
    void expectPassesAudioUnchanged (juce::AudioPluginInstance& plugin)
    {
        for (auto* p : plugin.getParameters())
            for (const char* section : { "Spectral On", "Comp On", "Analog On", "Stereo On", "EQ On", "Clipper On", "Limiter On" })
                if (p->getName (100) == section)
                    p->setValue (0.0f);

        plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);

        // The host hands the new settings over with the first blocks; the
        // chain fades through the change before the measurement starts.
        juce::AudioBuffer<float> settle (2, 512 * 8);
        settle.clear();
        runThrough (plugin, settle);

        const auto input = randomStereo (512 * 8, 0.8f, 11);
        auto output = input;
        runThrough (plugin, output);
        plugin.releaseResources();

        waitForLatencyReport (plugin);
        const int latency = plugin.getLatencySamples();
        ASSERT_GT (latency, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                    << "channel " << ch << " sample " << i;
    }
}

TEST_F (PluginHost, LoadsOrvelleVst3)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, ORVELLE_VST3_PATH);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Orvelle");
    EXPECT_EQ (types[0]->manufacturerName, "Harnwick");

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The 164 parameters; the first, "Bypass", is the host's bypass, so the
    // framework adds no second one.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 164);
    EXPECT_EQ (idOf (params[0]), hostNumberOf ("bypass"));
    EXPECT_EQ (idOf (params[0]), "773352680");
    EXPECT_EQ (params[0]->getName (100), "Bypass");
    EXPECT_EQ (plugin->getBypassParameter(), params[0]);
    EXPECT_EQ (idOf (params[163]), hostNumberOf ("tpOn"));
    EXPECT_EQ (params[163]->getName (100), "True Peak");
    int namedBypass = 0;
    for (auto* p : params)
        namedBypass += p->getName (100) == "Bypass" ? 1 : 0;
    EXPECT_EQ (namedBypass, 1);

    std::set<juce::String> automatableNumbers;
    for (const auto& id : automatableIds)
        automatableNumbers.insert (hostNumberOf (id));

    int automatable = 0;
    for (int i = 0; i < 164; ++i)
    {
        const auto number = idOf (params[i]);
        EXPECT_EQ (params[i]->isAutomatable(), automatableNumbers.count (number) == 1)
            << params[i]->getName (100);
        automatable += params[i]->isAutomatable() ? 1 : 0;
    }
    EXPECT_EQ (automatable, 22);

    expectReportedLatencyIsMeasured (*plugin);
    expectHostBypassPassesTheDelayedInput (*plugin);
    expectPassesAudioUnchanged (*plugin);
}

TEST_F (PluginHost, LoadsOrvelleLv2)
{
    const juce::File bundle (ORVELLE_LV2_PATH);
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << bundle.getFullPathName();
    ASSERT_TRUE (home.getChildFile (".lv2").createDirectory());
    ASSERT_TRUE (bundle.createSymbolicLink (home.getChildFile (".lv2/Orvelle.lv2"), true));

    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, ORVELLE_LV2_URI);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Orvelle");

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    // As with VST3 the framework adds its own bypass last; LV2 has no notion of
    // automation rights, so the flags are not checked here.
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 165);
    // The LV2 host lists parameters by URI, not in registration order.
    std::set<juce::String> names;
    for (auto* p : params)
        names.insert (p->getName (100));
    EXPECT_EQ (names.size(), 164u); // the framework's bypass is also called "Bypass"
    for (const char* name : { "Bypass", "Input Gain", "Limiter Lookahead", "True Peak" })
        EXPECT_EQ (names.count (name), 1u) << name;

    expectReportedLatencyIsMeasured (*plugin);
    expectPassesAudioUnchanged (*plugin);
}
