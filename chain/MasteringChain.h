#pragma once

#include "ChainSettings.h"
#include "SwitchFade.h"
#include "dsp/ChainBlock.h"
#include "dsp/ChainFeeds.h"
#include "dsp/ClipperSection.h"
#include "dsp/CompSection.h"
#include "dsp/DriveSection.h"
#include "dsp/EqSection.h"
#include "dsp/InputSection.h"
#include "dsp/LatencyDelay.h"
#include "dsp/LimiterSection.h"
#include "dsp/ListeningSection.h"
#include "dsp/MatchGain.h"
#include "dsp/OutputMeters.h"
#include "dsp/SpectralSection.h"
#include "dsp/StereoSection.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Where a chain hands audio to its owner on the way: the unprocessed input
// while it passes through (the AutoMaster's capture), and the output before
// match gain (the display analysis). Called on the audio thread.
struct ChainTaps
{
    virtual ~ChainTaps() = default;
    virtual void passThroughInput (const juce::AudioBuffer<float>& input) = 0;
    virtual void outputBlock (const ChainBlock& block) = 0;
};

// The mastering chain: input gain and filters, Spectral, Comp, Analog drive,
// Stereo, EQ, Clipper, the limiter family, match gain, the listening aids and
// the output meters, in that order; the fade that hides a switch change; the
// chain's own bypass, the host's bypass and the AutoMaster's pass-through,
// each delayed by the latency the chain reports, which is the sum of its
// sections' delays.
//
// A chain publishes its meter feeds, reduction holds and Spectral display
// into the records it is connected to (its own, unless told otherwise).
class MasteringChain
{
public:
    MasteringChain();

    // What a preparation does with the switches the blocks take over under
    // the fade (Spectral's high quality, true peak): keeps them as the last
    // blocks left them, so a device change does not glitch, or takes them
    // from the settings, for a chain that has played nothing yet: it has no
    // output a fade could hide the change in, and its latency is then right
    // from the start. A chain prepared with takeOver also takes every switch
    // at once in its first block (settings restored after the preparation, as
    // some plug-in formats do): the whole restored state sounds from the first
    // sample, and that block already reports its latency, bypassed or not.
    enum class FadedSwitches { keep, takeOver };

    // Allocates. channels: the input channels (1 or 2; buffers may carry
    // as many as two). The switches the settings ask for are taken over
    // without a fade (Spectral's high quality and true peak as `faded` says).
    void prepare (double rate, int maxBlock, int channels, const ChainSettings& settings,
                  FadedSwitches faded = FadedSwitches::keep);
    void prepare (double rate, int maxBlock, int channels) { prepare (rate, maxBlock, channels, ChainSettings {}); }

    // A block has been handed to the chain (processed or bypassed) since it was made.
    bool hasPlayed() const noexcept { return played; }

    // Every section's state and delay line cleared, the fade at rest: the
    // chain as it was just prepared, at the same rate and sizes. Allocates.
    void reset();

    // A host block of any length (processed in slices of at most maxBlock).
    void process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings);

    // The host's bypass: the input, delayed by exactly the reported latency.
    void processBypassed (juce::AudioBuffer<float>& buffer);

    // A chain prepared with takeOver that has played nothing takes its state
    // in its first block. One whose first block is the host's bypass takes it
    // here, before that block: every switch and the latency they add up to.
    bool takesRestoredState() const noexcept { return firstBlockTakesFadedSwitches && ! played; }
    void takeRestoredState (const ChainSettings& settings) noexcept;

    // From the input to the output, in samples, as of the last block (or prepare).
    int getLatencySamples() const noexcept { return reportedLatency; }

    // The same figure worked out from the sections for the given settings
    // and the switches as they are applied now.
    int computeLatency (const ChainSettings& settings) const noexcept;

    struct Outputs
    {
        MeterFeeds* meters = nullptr;
        ReductionHolds* holds = nullptr;
        SpectralDisplayFeed* spectralDisplay = nullptr;
        ChainTaps* taps = nullptr;
    };
    // Where the chain publishes; null entries keep the chain's own records
    // (and no taps). Not while a block runs.
    void connect (const Outputs& outputs) noexcept;

    // The window's meter reset: the integrated loudness restarts at the next block.
    void requestMeterReset() noexcept;

    // The switches as the sections apply them; taking them over without the
    // fade is for a freshly prepared chain (tests, benches).
    const SectionSwitches& getAppliedSwitches() const noexcept { return applied; }
    void applySwitchesNow (const SectionSwitches& switches) noexcept { applied = switches; }
    bool isPassingThrough() const noexcept { return passThroughActive; }
    float getSwitchFadeGain() const noexcept { return switchFade.getGain(); }
    float getSwitchFadeTarget() const noexcept { return switchFade.getTarget(); }

    // The sections, for their figures.
    const InputSection& input() const noexcept { return inputSection; }
    const SpectralSection& spectral() const noexcept { return spectralSection; }
    const CompSection& comp() const noexcept { return compSection; }
    const DriveSection& drive() const noexcept { return driveSection; }
    const StereoSection& stereo() const noexcept { return stereoSection; }
    const EqSection& eq() const noexcept { return eqSection; }
    const ClipperSection& clipper() const noexcept { return clipperSection; }
    const LimiterSection& limiter() const noexcept { return limiterSection; }
    const ListeningSection& listening() const noexcept { return listeningSection; }
    LimiterSection& limiter() noexcept { return limiterSection; }

    LimiterSwitches limiterSwitches() const noexcept { return { applied.limOn, applied.limTruePeak, applied.limClean }; }

private:
    // One block of at most maxBlockSize samples.
    void processChainBlock (juce::AudioBuffer<float>& buffer, const ChainSettings& settings);
    int computeTotalLatency (const ChainSettings& settings) const noexcept;
    // This block goes through a stage that processes it, not only through delays.
    bool anyStageProcesses (const ChainSettings& settings) const noexcept;
    void reportLatencyIfChanged (int total) noexcept;
    // The first block of a chain that has played nothing, bypassed (by its
    // own switch or by the host): the switches the chain path takes late, and
    // the latency, from the settings.
    void takeRestoredLatency (const ChainSettings& settings) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int numInputChannels = 2;
    ChainSettings preparedWith;

    // The sections.
    InputSection inputSection;
    SpectralSection spectralSection;
    CompSection compSection;
    DriveSection driveSection;
    StereoSection stereoSection;
    EqSection eqSection;
    ClipperSection clipperSection;
    LimiterSection limiterSection;
    MatchGainStage matchGain;
    ListeningSection listeningSection;
    OutputMeterSection outputMeters;

    // The applied switches and the fade that changes them unheard.
    SectionSwitches applied;
    bool spectralHqActive = false;
    SwitchFade switchFade;
    bool passThroughActive = false;
    int reportedLatency = 91;
    bool played = false;
    bool firstBlockTakesFadedSwitches = false;

    // Delay lines that keep every path at the reported latency. Each is fed in
    // every block that can lead to it, so switching to it is seamless.
    LatencyDelay rawInputDelay;     // unprocessed input: AutoMaster pass-through, host bypass
    LatencyDelay dryDelay;          // input after input gain: the chain's own bypass
    juce::AudioBuffer<float> limiterOffScratch;
    juce::AudioBuffer<float> bypassDryBuffer;

    // Where the chain publishes.
    MeterFeeds ownMeters;
    ReductionHolds ownHolds;
    MeterFeeds* meters = &ownMeters;
    ReductionHolds* holds = &ownHolds;
    SpectralDisplayFeed* spectralDisplay = nullptr;
    ChainTaps* taps = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MasteringChain)
};
