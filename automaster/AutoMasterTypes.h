#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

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

namespace automaster
{
    // Bounds every user target respects, read from a file or measured from a
    // reference track; a value outside them (or not a finite number) makes the
    // target unusable, never the AutoMaster run.
    constexpr float targetLufsRange[2]     { -100.0f, 10.0f };
    constexpr float targetCrestRange[2]    { -1.0f, 100.0f };
    constexpr float targetWidthRange[2]    { 0.0f, 100.0f };
    constexpr float targetSpectrumRange[2] { -400.0f, 400.0f };

    inline bool isInTargetRange (float v, const float (&range)[2]) noexcept
    {
        return std::isfinite (v) && v >= range[0] && v <= range[1];
    }

    // True when every measure of a target lies within those bounds.
    inline bool isWithinTargetRanges (const AutoMasterTarget& target) noexcept
    {
        if (! (isInTargetRange (target.lufs, targetLufsRange) && isInTargetRange (target.crestDb, targetCrestRange)
               && isInTargetRange (target.widthPct, targetWidthRange)))
            return false;
        for (auto v : target.spectrum31)
            if (! isInTargetRange (v, targetSpectrumRange))
                return false;
        return true;
    }
}
