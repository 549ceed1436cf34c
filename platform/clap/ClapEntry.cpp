// The one symbol a .clap module exports. It lives in the module itself (not in
// the core library) so that the linker keeps it and gives it default visibility.

#include "ClapPluginWrapper.h"

namespace
{
bool init (const char* pluginPath)               { return suite_clap::entryInit (pluginPath); }
void deinit()                                    { suite_clap::entryDeinit(); }
const void* getFactory (const char* factoryId)   { return suite_clap::entryGetFactory (factoryId); }
}

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = { CLAP_VERSION_INIT, init, deinit, getFactory };
