#pragma once

#include "ChainBlock.h"
#include "LatencyDelay.h"
#include "SpectralProcessor.h"

// What Spectral does this block, limited to the ranges the engine accepts.
struct SpectralSettings
{
    bool active = false;            // the amount is above 0
    float amount = 0.0f;            // 0..1
    bool cutOnly = false;
    float smoothMs = 8.0f;          // 0.5..80
    float returnMs = 8.0f;          // 0.5..300
    float transientProtect = 0.0f;  // 0..1
    float maxFreqHz = 20000.0f;
    float thresholdDb = -17.0f;
    float hiRolloff = 0.0f;
    float boostQ = 0.25f;           // 0.25..3
    float cutQ = 0.91f;             // 0.1..3
    float range = 6.0f;             // 0.5..12
};

// The resonance tamer. It rests after a second at amount 0 while nobody
// watches its display and the high-quality engine is off; the high-quality
// engine delays by SpectralProcessor::highQualityLatency, which a single
// channel (left as it is) gets from a stand-in delay.
class SpectralSection
{
public:
    void prepare (double sampleRate, int numChannels);

    // Every chain block, whether the section runs or not.
    void beginBlock() noexcept { engine.decisionInterval = 4; }

    // The section on: runs the block (unless resting). display: where the
    // display snapshot goes while displayOn, or nullptr.
    void process (ChainBlock& block, const SpectralSettings& settings, bool highQuality, bool displayOn,
                  SpectralDisplayFeed* display);

    // The section off this block.
    void skip() noexcept { ranHighQuality = false; }

    // For a chain that has played nothing yet: its delay is the high-quality
    // engine's from the start when that engine is to run.
    void startWithHighQuality (bool on) noexcept { ranHighQuality = on; }

    // The delay of the last block: the high-quality engine's when it ran.
    int getLatencySamples() const noexcept { return ranHighQuality ? SpectralProcessor::highQualityLatency : 0; }

    const SpectralProcessor& getEngine() const noexcept { return engine; }

private:
    SpectralProcessor engine;
    LatencyDelay standInDelay;
    double sampleRate = 44100.0;
    float idleSeconds = 0.0f;
    bool ranHighQuality = false;

    void run (ChainBlock& block, const SpectralSettings& settings, bool highQuality, bool displayOn,
              SpectralDisplayFeed* display);
};
