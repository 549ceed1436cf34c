#pragma once

// A thin CLAP wrapper around one juce::AudioProcessor.
//
// A plug-in that ships as .clap implements suite_clap::getPluginInfo() in its own
// sources; platform/clap/ClapEntry.cpp, compiled into the .clap module itself,
// exports clap_entry and serves that one plug-in through the wrapper.
//
// JUCE's message loop runs on the host's main thread when the host offers both
// clap.timer-support and clap.posix-fd-support (the host then drives it through
// on_timer / on_fd). With any other host the wrapper runs a message thread of its
// own, named messageThreadName.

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

    // The name of the wrapper's own JUCE message thread, as the OS shows it
    // (at most 15 characters on Linux).
    inline constexpr const char* messageThreadName = "clap-messages";

    // Period of the timer the wrapper asks a host for when the host drives JUCE's loop.
    inline constexpr uint32_t hostTimerPeriodMs = 16;
}
