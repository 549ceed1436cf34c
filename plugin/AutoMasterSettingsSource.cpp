#include "AutoMasterSettingsSource.h"

AutoMasterSettingsSource::AutoMasterSettingsSource (const orvelle::ParamValues& parameterValues)
    : values (parameterValues)
{
    // Each setting comes from the parameter of the same name.
   #define AUTOMASTER_SETTING_ID(name) ids[static_cast<size_t> (automaster::Setting::name)] = orvelle::ParamId::name;
    AUTOMASTER_SETTINGS (AUTOMASTER_SETTING_ID)
   #undef AUTOMASTER_SETTING_ID
}
