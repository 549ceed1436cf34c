#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The fade that keeps a switch change from being heard. A faded switch asks
// for the output to go down and takes its new state only in a block that
// starts with the fade below applyBelow; the output then comes back up at the
// same rate (full scale in 4 ms). A change made inside the chain reaches the
// output through the stages after it, which delay it by up to the chain's
// latency, so after such a change the output stays down that long (the hold).
// An immediate switch takes its new state at once and leaves the fade alone.
//
// Per block: beginBlock, the switches in the chain's order, then endBlock on
// the block's output. Never allocates.
class SwitchFade
{
public:
    // How a switch takes a new state.
    enum class Change
    {
        immediate,      // at once: what it changes is not heard now
        faded,          // under the fade, then held: the change is inside the chain
        fadedAtOutput   // under the fade; a path taken at the output (the chain's bypass,
                        // the pass-through): only leaving it is held, as the stages
                        // resume from what they last held
    };

    // A waiting change is applied once the fade gain is below this.
    static constexpr float applyBelow = 0.0015f;

    SwitchFade() noexcept { prepare (44100.0); }

    // The fade's rate for this sample rate; the state is kept.
    void prepare (double sampleRate) noexcept;

    // At rest: full gain, no hold, no return from the host's bypass pending.
    void reset() noexcept;

    // The block went through the host's bypass: the chain's stages still hold
    // what they had before it, so the next block starts from silence and is
    // held like a change.
    void hostBypassed() noexcept { backFromHostBypass = true; }

    // A block starts; latency: the chain's reported latency before any switch.
    void beginBlock (int latency) noexcept;

    // The state follows the wanted one as `how` says.
    void change (bool& state, bool wanted, Change how) noexcept;

    // The block ends: the hold is taken from the larger of the latencies
    // before and after it, and the fade is applied to the output in place.
    void endBlock (juce::AudioBuffer<float>& output, int latency) noexcept;

    float getGain() const noexcept { return gain; }
    float getTarget() const noexcept { return target; }

private:
    float step = 0.0f;                 // per sample
    float gain = 1.0f;
    float target = 1.0f;
    int holdSamples = 0;               // the output stays down this long after a change
    bool backFromHostBypass = false;

    // This block's.
    bool changeFound = false;          // a faded switch differs from what is wanted
    bool changeApplied = false;        // a change that needs the hold was applied
    int latencyBefore = 0;
};
