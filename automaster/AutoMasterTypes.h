#pragma once

#include <juce_core/juce_core.h>

// What an AutoMaster run publishes for the editor to apply.
struct AutoMasterResult
{
    float inputGainDb = 0.0f;
    float spectralAmount = 0.0f;
    float compGlue = 0.0f;
    float compDetail = 0.0f;
    float compTrim = 0.0f;
    float drive = 25.0f;
    float stereoWidth = 50.0f;
    float eqBass = 0.0f;
    int eqBassType = 0;
    float eqAir = 0.0f;
    float clipGainDb = 0.0f;
    float limGainDb = 0.0f;
    bool limiterOnly = false;
    float finalLufs = -100.0f;
    float finalLoudnessRangeLu = 0.0f;
    float finalWidthPct = 0.0f;
    float cleanMaxScore = 0.0f;
    float targetGuardDb = 0.0f;
    bool noSignal = false;
    float finalSpectralErrorDb = 0.0f;   // mean dB by which the final output's bands 1..29 lie outside the target window

    juce::String styleLabel;
    juce::StringArray summary;
};

// The loudness, dynamics, width and spectrum a master is steered toward.
struct AutoMasterTarget
{
    bool hasTarget = false;
    float lufs = -8.4f;
    float crestDb = 10.6f;
    float widthPct = 50.0f;
    float spectrum31[31] {};
};
