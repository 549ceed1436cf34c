#pragma once

#include "Parameters.h"
#include "chain/ChainSettings.h"

// The sections' settings from the parameters' raw values: the only place where
// the controls' units become the sections' (clamps, dB to gain, percentages).
// Pure: the same values give the same settings.
namespace orvelle
{
    InputSettings inputSettingsFrom (const ParamValues& p) noexcept;
    SpectralSettings spectralSettingsFrom (const ParamValues& p) noexcept;
    CompSettings compSettingsFrom (const ParamValues& p) noexcept;
    DriveSettings driveSettingsFrom (const ParamValues& p) noexcept;
    StereoSettings stereoSettingsFrom (const ParamValues& p) noexcept;
    EqSettings eqSettingsFrom (const ParamValues& p) noexcept;
    ClipperSettings clipperSettingsFrom (const ParamValues& p) noexcept;
    LimiterSettings limiterSettingsFrom (const ParamValues& p) noexcept;
    ListeningSettings listeningSettingsFrom (const ParamValues& p) noexcept;   // without the audition

    ChainSettings chainSettingsFrom (const ParamValues& p) noexcept;
}
