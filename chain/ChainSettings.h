#pragma once

#include "dsp/ClipperSection.h"
#include "dsp/CompSection.h"
#include "dsp/DriveSection.h"
#include "dsp/EqSection.h"
#include "dsp/InputSection.h"
#include "dsp/LimiterSection.h"
#include "dsp/ListeningSection.h"
#include "dsp/SpectralSection.h"
#include "dsp/StereoSection.h"

// Every section's settings for one block: plain values, made from the
// parameters by one function (plugin/ChainSettingsFromParameters), or by
// the AutoMaster for its own renders.
struct ChainSettings
{
    InputSettings input;
    bool matchGainOn = false;
    SpectralSettings spectral;
    CompSettings comp;
    DriveSettings drive;
    StereoSettings stereo;
    EqSettings eq;
    ClipperSettings clipper;
    LimiterSettings limiter;
    ListeningSettings listening;
};
