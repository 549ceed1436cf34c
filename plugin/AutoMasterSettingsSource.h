/*
 * Answers the AutoMaster's setting reads from the processor's live parameter values: the
 * constructor fills ids, one ParamId per Setting, and get indexes it by the setting's number.
 */
#pragma once

#include "Parameters.h"
#include "automaster/AutoMasterSettings.h"

#include <array>

// The AutoMaster's settings read live from the processor's parameters.
class AutoMasterSettingsSource : public automaster::SettingsSource
{
public:
    explicit AutoMasterSettingsSource (const orvelle::ParamValues& parameterValues);

    float get (automaster::Setting s) const noexcept override
    {
        return values.get (ids[static_cast<size_t> (s)]);
    }

private:
    const orvelle::ParamValues& values;
    std::array<orvelle::ParamId, static_cast<size_t> (automaster::Setting::count)> ids;
};
