#pragma once

// A thin CLAP wrapper around one juce::AudioProcessor.
//
// A plug-in that ships as .clap implements suite_clap::getPluginInfo() in its own
// sources; platform/clap/ClapEntry.cpp, compiled into the .clap module itself,
// exports clap_entry and serves that one plug-in through the wrapper.

#include "clap_abi.h"

#include <functional>
#include <memory>

namespace juce { class AudioProcessor; }

namespace suite_clap
{
    struct PluginInfo
    {
        const clap_plugin_descriptor_t* descriptor = nullptr;
        std::function<std::unique_ptr<juce::AudioProcessor>()> createProcessor;
    };

    // Implemented by the plug-in.
    const PluginInfo& getPluginInfo();

    // Implemented by the wrapper: the factory behind clap_entry.
    bool entryInit (const char* pluginPath);
    void entryDeinit();
    const void* entryGetFactory (const char* factoryId);
}
