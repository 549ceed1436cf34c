// Kestrum as a CLAP plug-in: what the host sees before it creates an instance,
// and the processor the wrapper serves.

#include "KestrumProcessor.h"
#include "platform/clap/ClapPluginWrapper.h"
#include "common/SuiteVersion.h"

namespace suite_clap
{
const PluginInfo& getPluginInfo()
{
    static const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_ANALYZER, nullptr };

    static const clap_plugin_descriptor_t descriptor {
        CLAP_VERSION_INIT,
        "com.harnwick.kestrum",
        "Kestrum",
        "Harnwick",
        "https://www.harnwick.com",
        "",
        "",
        suite::versionDisplay,
        "Kestrum",
        features
    };

    static const PluginInfo info { &descriptor, [] { return std::make_unique<KestrumProcessor>(); } };
    return info;
}
} // namespace suite_clap
