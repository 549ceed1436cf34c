#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The chain's linear gain ramps (input gain, comp trim, clipper gain, stereo
// width): a new target that counts as the current one is ignored.
using LinearGainRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// True when two ramp targets count as the same: their difference is within the
// smallest normal float, or within float epsilon of the larger magnitude.
inline bool rampTargetsEqual (float a, float b) noexcept
{
    const float diff = std::abs (a - b);
    return diff <= 1.1754944e-38f || diff <= 1.1920929e-07f * std::max (std::abs (a), std::abs (b));
}

// Retargets the ramp unless the new target counts as the current one.
inline void setRampTarget (LinearGainRamp& ramp, float target) noexcept
{
    if (! rampTargetsEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}
