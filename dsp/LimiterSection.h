#pragma once

#include "ChainBlock.h"
#include "ChainFeeds.h"
#include "LimiterStages.h"
#include "common/OversamplerWithBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// What the limiter family does this block: every control of its paths in the
// units the paths use.
struct LimiterSettings
{
    float lookaheadMs = 1.9f;
    float attack = 0.0f;              // the shape's attack and knee controls
    float knee = 0.0f;
    float gain = 1.0f;                // linear, before the limiter
    float releaseMs = 0.0f;
    bool dualRelease = false;
    float brickReleaseMs = 0.0f;
    bool vintage = false;
    bool oversample = false;

    bool multiband = false;
    float multibandCrossHz = 0.0f;
    float multibandLowReleaseMs = 0.0f, multibandHighReleaseMs = 0.0f;
    float multibandLowAttackMs = 0.0f, multibandHighAttackMs = 0.0f;

    bool soloLow = false, soloHigh = false, soloLimited = false;

    bool lfDecouple = false;
    float lfCrossHz = 0.0f, lfLowReleaseMs = 0.0f, lfLowAttackMs = 0.0f, lfHighReleaseMs = 0.0f, lfLink = 0.0f;

    // Reactive family.
    bool reactive = false;
    ReactiveLimiter::Parameters reactiveParameters;
    bool reactiveMultibandPre = false;
    bool invisible = false;           // Type 3 rather than Type I
    bool delta = false;               // the delta monitor
    bool truePeakTrim = false;
    bool bypassSafety = false;

    // Type 3.
    bool rideOn = true;
    float type3Trim = 1.0f;           // linear; 1 while the ride is off
    float rideCapDb = 1.0f;           // a cap above 0 dB: none
    float rideAttackMs = 0.0f;        // used in clean mode only
    bool rideSmart = false;
    bool notchAdapt = false;
    float character = 0.0f;           // 0..1
    bool lfHold = false;
    float hfFreq = 0.0f, hfMargin = 0.0f, hfRelease = 0.0f, hfAttack = 0.0f;
    bool bypassDips = false, bypassCap = false;
    bool type3Link = false;
};

// The applied states of the limiter's switches (the chain fades them in).
struct LimiterSwitches
{
    bool on = true;
    bool truePeak = false;
    bool clean = true;
};

// The limiter family: the base-rate lookahead limiter (modern, vintage, dual
// release, LF-decoupled), the multiband pre-stage and its solos, the 4x
// oversampled brick path, the reactive Type I and Type 3 limiters, the
// true-peak stage that ends every path while true peak is on, and the
// section-off path that keeps the lookahead delay. It reports the delay each
// route really has.
class LimiterSection
{
public:
    enum class Path { sectionOff, type3, typeOne, bandSolo, oversampledBrick, baseRate };
    struct Route
    {
        Path path = Path::sectionOff;
        bool preStage = false;        // the multiband pre-stage runs first
        bool preStageBrick = false;   // a limited solo of the pre-stage (64 samples)
        bool lfBrick = false;         // the LF-decoupled output stage (64 samples)
        bool truePeakStage = false;   // the delayed true-peak stage follows the path
    };

    // Allocates: the oversamplers, rings and stages for a rate and a largest block.
    void prepare (double sampleRate, int maxBlock, float lookaheadMs);

    // Follows the lookahead control in its 0.05 ms steps; true when the delay
    // changed (the lookahead is then cleared).
    bool updateLookahead (float lookaheadMs) noexcept;

    // Limits a block (section on) and publishes its readings.
    void process (ChainBlock& block, const LimiterSettings& settings, const LimiterSwitches& switches,
                  ReductionHolds& holds);
    // Section off: the lookahead's delay, the rings kept current.
    void processOff (ChainBlock& block) noexcept;

    // The path a block takes; the latency figures and the processing both follow it.
    Route chooseRoute (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept;

    // The whole section's delay: the path's, the 64-sample brick stages' (as
    // last refreshed) and the rounded delay of the 4x oversampler when it runs.
    int getLatencySamples (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept
    {
        return getPathLatency (settings, switches, stereo) + brickLatency
             + getOversamplerLatency (settings, switches, stereo);
    }
    // The path's own delay (lookahead, Type 3 windows, true-peak stage).
    int getPathLatency (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept;
    // The brick stages' delay is taken from the settings only here.
    void refreshBrickLatency (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) noexcept;

    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    int getType3Window() const noexcept;

    // Whole-window scans: the reference the fast searches equal (benches).
    void setPlainScan (bool plain) noexcept { plainScan = plain; }

private:
    int getOversamplerLatency (const LimiterSettings& settings, const LimiterSwitches& switches, bool stereo) const noexcept;
    int truePeakLatency() const noexcept { return truePeakMeter.latencySamples + 2; }
    void clearLookahead() noexcept;   // rings and gain ramp

    void configureReactive (const LimiterSettings& settings) noexcept;
    void applyGainRamp (float* left, float* right, int numSamples) noexcept;
    void delayThroughRings (float* left, float* right, int numSamples, int delay) noexcept;
    void smoothGain (float& outL, float& outR, float delayedL, float delayedR, float gainDb, ReductionHolds& holds);
    float processBaseRate (float* left, float* right, int n, const LimiterSettings& settings, const LimiterSwitches& switches,
                           bool gainApplied, ReductionHolds& holds);
    float processOversampled (float* left, float* right, int n, bool gainApplied, bool dualRelease);
    float processTypeOne (float* left, float* right, int n, const LimiterSettings& settings, bool gainApplied);
    float processType3 (float* left, float* right, int n, const LimiterSettings& settings, const LimiterSwitches& switches,
                        bool gainApplied);
    void processTruePeakStage (float* left, float* right, int n);

    double sampleRate = 44100.0;
    int lookaheadSamples = 91;
    float lastLookaheadMs = 1.9f;
    float ceiling = 0.96605f;
    int brickLatency = 0;
    bool plainScan = false;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;   // the 4x paths
    OversamplerWithBuffer truePeakMeter;   // the base path's per-sample true peaks
    std::vector<float> truePeaks;          // the block's per-sample true peaks

    // The base-rate lookahead rings (left, right), the Type 3 stages and the
    // state of the other paths.
    LookaheadRing rings[2];
    Type3RideStage type3Ride[2];
    Type3Core type3Core[2];
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainRamp { 1.0f };
    LimiterShape shape;                  // knee, attack cap, 27-tap smoothing kernel
    LimiterRelease release;
    WindowPeak<LookaheadRing::size> linkedWindow;
    OversampledBrickPath brickPath;
    MultibandPreStage multibandStage;
    LfDecoupleStage lfStage;
    LimiterBrickStage brickStage;
    LimiterSolo solo;
    ReactiveLimiter reactiveLimiter;
    TruePeakStage truePeakStage;         // after every path while true peak is on
};
