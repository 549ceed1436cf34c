#pragma once

#include "AnalogDrive.h"
#include "ChainBlock.h"
#include "FourTimesOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// What the Analog drive does this block.
struct DriveSettings
{
    bool runs = false;         // the control above 0.1 %
    float amount = 0.0f;       // the drive law's 0..1 amount
    bool oversample = false;   // run at four times the rate
};

// Analog drive: the saturation at the host rate or inside a 4x oversampler,
// whose whole-sample delay (measured when prepared) it reports while it runs
// that way. It runs on stereo blocks only.
class DriveSection
{
public:
    void prepare (double sampleRate, int maxBlock);
    void process (ChainBlock& block, const DriveSettings& settings);

    int getLatencySamples (const DriveSettings& settings, bool sectionOn, bool stereo) const noexcept;
    int getOversamplerDelay() const noexcept { return oversamplerDelay; }

private:
    AnalogDrive drive;
    AnalogDrive driveOversampled;   // runs at four times the host rate
    std::unique_ptr<FourTimesOversampler> oversampler;
    int oversamplerDelay = 0;
};
