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

// The chain's switches: what the controls ask for (ChainSettings::switches),
// and the states the sections apply, which follow them through a fade.
struct SectionSwitches
{
    bool limTruePeak = false;
    bool limClean = true;
    bool bypass = false;
    bool spectralOn = true;
    bool compOn = true;
    bool analogOn = true;
    bool stereoOn = true;
    bool eqOn = true;
    bool clipOn = true;
    bool limOn = true;
    bool stereoBassMono = true;
};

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

    SectionSwitches switches;        // as the controls stand
    bool spectralHighQuality = false;
    bool passThrough = false;        // the AutoMaster listens: the input passes unprocessed

    // What the window shows: Spectral's display and the true-peak meter are
    // fed only while it is open.
    bool editorOpen = false;
    bool metersPanelVisible = false;
};
