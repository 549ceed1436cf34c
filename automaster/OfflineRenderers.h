#pragma once

#include "AutoMasterTypes.h"
#include "AutoMasterSettings.h"

#include "dsp/AnalogDrive.h"
#include "dsp/DetailCompressor.h"
#include "dsp/EqState.h"
#include "dsp/GlueCompressor.h"
#include "dsp/InputFilters.h"
#include "dsp/LookaheadLimiter.h"
#include "dsp/LookaheadRing.h"
#include "dsp/SpectralProcessor.h"
#include "dsp/StereoWidth.h"

#include <memory>

// The AutoMaster renders captured audio through a chain of its own: the same
// section classes as the live chain, prepared the same way and given the live
// chain's settings, but never shared with the audio thread. Every renderer
// works in place on a buffer the caller owns, at the chain's rate, clamps its
// amounts and reports nothing.
namespace automaster
{
    using Params = SettingsSource;

    // Linear ceilings of the limiter: true peak off, on.
    constexpr float limiterCeilings[2] { 0.96605f, 0.8912509f };

    class ReactiveRenderMemo;

    struct OfflineChain
    {
        double sampleRate = 44100.0;
        int maxBlockSize = 512;
        int lookaheadSamples = 91;        // the live limiter's lookahead when the chain was made
        float limiterCeiling = limiterCeilings[0];

        InputFilters inputFilters;
        SpectralProcessor spectral;
        GlueCompressor glue;
        DetailCompressor detail;
        AnalogDrive drive;
        StereoWidth stereo;
        EqState eq;
        LookaheadRing rings[2];
        LimiterShape limiterShape;
        std::shared_ptr<ReactiveRenderMemo> reactiveMemo;   // the chain's last Type I render
    };

    // A chain for one run: prepared for the rate and block size, with the
    // settings the live chain derives from the parameters (Glue bands and
    // crossovers, Detail, bass mono, limiter lookahead, knee, attack and
    // ceiling), then reset. Allocates: call it off the audio thread.
    std::unique_ptr<OfflineChain> makeOfflineChain (const Params& params, double sampleRate, int maxBlockSize);

    // A chain that only limits, with the limiter settings of another: for
    // limiter renders that run beside the other chain's.
    std::unique_ptr<OfflineChain> makeLimiterChain (const OfflineChain& from);

    // Every section back to its prepared, empty state (filters, Spectral, Glue
    // with its amount at its target, Detail, drive, stereo at unity width, EQ,
    // the lookahead rings).
    void resetOfflineChain (OfflineChain& chain);

    // Scales by gainDb when |gainDb| >= 0.05 dB.
    void renderInputGain (float gainDb, juce::AudioBuffer<float>& buffer);

    // The fixed 17 Hz high-pass and 23.4 kHz low-pass, whatever the user's cuts.
    void renderInputFilters (OfflineChain& chain, juce::AudioBuffer<float>& buffer);

    // Spectral at an amount on the 0..100 scale (low-latency engine).
    void renderSpectralStage (OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer, float amount);

    // Glue (0..70 scale), then Detail (0..100), then the trim gain in dB.
    void renderGlueStage (OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer,
                          float glue, float detail, float trimDb);

    // Analog drive (0..100, base rate), then stereo width (0..100, 50 = unity).
    void renderBodyStage (OfflineChain& chain, juce::AudioBuffer<float>& buffer, float drive, float width);

    // The EQ with its settings applied at once.
    void renderEqStage (OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer,
                        float bassDb, float airDb, int bassType);

    // The same on an EQ of the caller's own (prepared here), at a rate.
    void renderEqWith (EqState& eq, const Params& params, double sampleRate, juce::AudioBuffer<float>& buffer,
                       float bassDb, float airDb, int bassType);

    // Air gains tried on one signal: `bass` holds the signal through the EQ
    // at a bass gain with no air (renderEqWith, type 0) and `band` the air band
    // of that (renderEqAirBand). renderEqAirOnBass then turns `bass` into the
    // signal through the EQ at that bass gain and airDb, sample for sample:
    // an air gain that makes the band active adds the band at its mix gain (it
    // has no cut), any other runs the air cut alone. Not while the air band is
    // soloed: the EQ with no air gives silence then, not the bass.
    void renderEqAirBand (const Params& params, double sampleRate, juce::AudioBuffer<float>& buffer);
    void renderEqAirOnBass (const Params& params, double sampleRate, juce::AudioBuffer<float>& bass,
                            const juce::AudioBuffer<float>& band, float airDb);

    // The clipper's static curve at a gain, then its -0.1 dB trim.
    void renderClipperStage (juce::AudioBuffer<float>& buffer, float gainDb);

    // The limiter the parameters select (lookahead, reactive Type I or Type 3)
    // at an input gain.
    void renderLimiterStage (OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb);

    // The reactive Type I loop at four times the rate (rendered every time;
    // renderLimiterStage hands out the chain's last render again when it
    // was made from the same input, gain and settings).
    void renderReactiveLimiter (const OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer, float gainDb);

    // The whole chain with a result's settings.
    void renderFullChain (OfflineChain& chain, const Params& params, juce::AudioBuffer<float>& buffer, const AutoMasterResult& result);

    // The Type 3 window: 1.1 ms of the rate (53 samples without a rate), at most
    // the lookahead, at least 2.
    int offlineType3Window (double sampleRate, int lookaheadSamples) noexcept;
}
