#pragma once

#include "ChainBlock.h"
#include "LatencyDelay.h"
#include "ListeningAids.h"

#include <cstddef>

// What the listening aids do this block.
struct ListeningSettings
{
    int mode = listening::none;      // listening::Mode
    bool audition = false;           // the audition band-pass takes the mode's place
    float auditionHz = 1000.0f;      // as asked for; the section limits it
};

// A playback device's impulse response, in memory (an audio file's bytes).
struct DeviceResponse
{
    const void* data = nullptr;
    size_t size = 0;
};

// The listening aids after the chain: mono, sides, the four playback devices,
// the band solos and the audition band-pass. Every mode keeps the safety
// limiters' 1 ms delay, the ones without a limiter through a delay line, so
// the latency never depends on the mode.
class ListeningSection
{
public:
    // responses: laptop, smartphone, car, home cinema (any may be empty).
    void prepare (double sampleRate, int maxBlock, int numChannels, const DeviceResponse (&responses)[4]);
    void process (ChainBlock& block, const ListeningSettings& settings);

    int getLatencySamples() const noexcept { return latency; }

    // For inspection: the device of a playback mode (nullptr for other modes),
    // the band solos' safety limiter, the band soloed last (-1: none) and
    // whether the audition ran in the last block.
    const PlaybackDevice* getDevice (int mode) const noexcept;
    const ListenSafetyLimiter& getBandSoloLimiter() const noexcept { return bandSoloLimiter; }
    int getLastSoloBand() const noexcept { return lastSoloBand; }
    bool isAuditionRunning() const noexcept { return auditionRunning; }

private:
    PlaybackDevice laptopDevice, carDevice, smartphoneDevice, homeCinemaDevice;
    ListenSafetyLimiter bandSoloLimiter;
    juce::dsp::LinkwitzRileyFilter<float> bandSoloLowPass, bandSoloHighPass;
    juce::dsp::StateVariableTPTFilter<float> auditionFilter;
    LatencyDelay listenDelay;   // the modes without a safety limiter
    double sampleRate = 44100.0;
    int latency = 48;
    int lastSoloBand = -1;
    bool auditionRunning = false;
};
