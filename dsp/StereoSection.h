#pragma once

#include "ChainBlock.h"
#include "StereoWidth.h"

// What Stereo does this block.
struct StereoSettings
{
    float width = 1.0f;   // side gain factor, 0..2 (the control's 50 % is 1)
};

// Stereo: the width ramp and, while its switch is on, the mono bass. No delay.
class StereoSection
{
public:
    void prepare (double sampleRate) { stage.prepare (sampleRate); }

    // bassMono: the applied state of the mono-bass switch (the chain fades it).
    void process (ChainBlock& block, const StereoSettings& settings, bool bassMono)
    {
        stage.setWidthTarget (settings.width);
        stage.bassMono = bassMono;
        stage.process (block.left, block.right, block.numSamples);
    }

    int getLatencySamples() const noexcept { return 0; }

private:
    StereoWidth stage;
};
