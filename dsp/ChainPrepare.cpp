// Preparation of the whole chain for a sample rate and a largest block, and the
// latency figures the host is told.

#include "OrvelleBeta3Processor.h"

#include <cmath>

#include <LaptopIR.h>

namespace
{
    // Nearest integer, halves away from zero.
    int roundHalfAway (double v) noexcept
    {
        return (int) std::round (v);
    }

    std::unique_ptr<juce::dsp::Oversampling<float>> makeFourTimesOversampler (int maxBlock)
    {
        auto os = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) 2, (size_t) 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        os->initProcessing ((size_t) maxBlock);
        return os;
    }

    // Room the latency lines need: the longest limiter figure (4096 samples of
    // lookahead, or the Type 3 figure), Spectral's 1024, the LF-decouple delay,
    // the oversamplers and the listening aids, with margin.
    struct ImpulseResponse { const void* data = nullptr; size_t size = 0; };

    // The embedded response of a playback device.
    ImpulseResponse deviceImpulseResponse (int mode) noexcept
    {
        switch (mode)
        {
            case listening::laptop:     return { LaptopIR::macbook_1_aif, (size_t) LaptopIR::macbook_1_aifSize };
            case listening::smartphone: return { LaptopIR::smartphone_1_wav, (size_t) LaptopIR::smartphone_1_wavSize };
            case listening::car:        return { LaptopIR::car_1_wav, (size_t) LaptopIR::car_1_wavSize };
            case listening::homeCinema: return { LaptopIR::homecinema_1_wav, (size_t) LaptopIR::homecinema_1_wavSize };
            default: break;
        }
        return {};
    }

    int maxLatencyFor (double rate) noexcept
    {
        return 4096 + 1024 + 64 + 3 * (int) std::ceil (0.0025 * rate) + 1024;
    }
}

void OrvelleBeta3Processor::prepareToPlay (double rate, int block)
{
    // A run captured at the old rate cannot go on.
    stopAutoMasterBeforePreparing();

    // 1. Rate and largest block.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    maxBlockSize = juce::jmax (1, block);
    rate = sampleRate;
    block = maxBlockSize;

    // 2. Input gain ramp.
    inputGainRamp.reset ((int) std::floor (0.02 * rate));
    inputGainRamp.setCurrentAndTargetValue (1.0f);

    // 3. Applied section states, taken over without a fade.
    using orvelle::ParamId;
    sectionOn.bypass         = params.isOn (ParamId::bypass);
    sectionOn.spectralOn     = params.isOn (ParamId::spectralOn);
    sectionOn.compOn         = params.isOn (ParamId::compOn);
    sectionOn.analogOn       = params.isOn (ParamId::analogOn);
    sectionOn.stereoOn       = params.isOn (ParamId::stereoOn);
    sectionOn.eqOn           = params.isOn (ParamId::eqOn);
    sectionOn.clipOn         = params.isOn (ParamId::clipOn);
    sectionOn.limOn          = params.isOn (ParamId::limOn);
    sectionOn.stereoBassMono = params.isOn (ParamId::stereoBassMono);
    sectionOn.limClean       = params.isOn (ParamId::limClean);

    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) block, 2 };

    // 4. Input filters.
    inputFilters.prepare (rate);

    // 5. Audition band-pass.
    auditionFilter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    auditionFilter.setResonance (listening::auditionResonance);
    auditionFilter.prepare (spec);
    auditionFilter.reset();

    // 6. Band-solo crossovers.
    bandSoloLowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    bandSoloHighPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    bandSoloLowPass.prepare (spec);
    bandSoloHighPass.prepare (spec);
    lastSoloBand = -1;

    // 7. Spectral.
    prepareSpectralStage (rate);

    // 8. Meter engine; 9. pan-band analysis.
    analysisEngine.prepare (rate);
    panBandAnalysis.prepare (rate, panBands, panBandsLock);

    // 10.-12. Comp, Analog and Stereo, EQ.
    prepareCompStage (rate, block);
    prepareAnalogStage (rate);
    prepareEqStage (rate);

    // 13. The three 4x oversamplers, made anew.
    clipperOversampler = makeFourTimesOversampler (block);
    driveOversampler = makeFourTimesOversampler (block);
    limiterOversampler = makeFourTimesOversampler (block);
    limiterOversampler->setUsingIntegerLatency (true);   // the limiter's 4x paths delay by a whole count of samples

    // 14. Clipper.
    prepareClipperStage (rate, block);

    // 15. Lookahead.
    const float ms = params.get (ParamId::limLookaheadMs);
    lookaheadSamples.store (juce::jlimit (1, 4096, roundHalfAway (rate * ms * 0.001)), std::memory_order_relaxed);
    lastLookaheadMs = ms;
    clearLimiterLookahead();

    // 14., 16. Limiter paths, crossovers, release and gain smoothing.
    prepareLimiterStage (rate, block);

    // 17. True peak.
    limiterTruePeak.prepare (rate, block, 2, true);
    meterTruePeak.prepare (rate, block, 2, false);

    // 18. Match gain.
    matchGain.prepare (rate, block);

    // 19. Playback devices.
    {
        const auto laptopIr = deviceImpulseResponse (listening::laptop);
        const auto smartphoneIr = deviceImpulseResponse (listening::smartphone);
        const auto carIr = deviceImpulseResponse (listening::car);
        const auto homeCinemaIr = deviceImpulseResponse (listening::homeCinema);
        prepareListenDevice (laptopDevice, rate, block, laptopIr.data, laptopIr.size, true, 0.0f, 0.0f);
        prepareListenDevice (smartphoneDevice, rate, block, smartphoneIr.data, smartphoneIr.size, false, -1.0f, 177.0f);
        prepareListenDevice (carDevice, rate, block, carIr.data, carIr.size, false, 0.5f, 0.0f);
        prepareListenDevice (homeCinemaDevice, rate, block, homeCinemaIr.data, homeCinemaIr.size, false, -18.0f, 0.0f);
    }

    // 20. Band-solo safety limiter.
    bandSoloLimiter.prepare (rate);

    // 21. Type 3.
    prepareType3Stage (rate);

    // Delay lines that keep every path at the reported latency.
    const int channels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    const int maxLatency = maxLatencyFor (rate);
    listenLatency = juce::jmax (1, roundHalfAway (0.001 * rate));
    rawInputDelay.prepare (channels, maxLatency);
    dryDelay.prepare (channels, maxLatency);
    listenDelay.prepare (channels, listenLatency);
    limiterOffScratch.setSize (2, block);
    bypassDryBuffer.setSize (channels, block);
    spectralStandInDelay.prepare (channels, 1024);

    // 22. Latency.
    lfDecoupleLatency = computeLfDecoupleLatency();   // the limiter's brick stage, from the settings now
    reportedLatency = computeTotalLatency();
    setLatencySamples (reportedLatency);

    // 23. Meters.
    meterPeakDecayPerSample = std::pow (0.001f, 1.0f / (0.3f * (float) rate));
    inputPeakHold[0] = inputPeakHold[1] = 0.0f;
    outputMeters.prepare (rate, block);

    // 24. An LV2 host learns every value with the first block.
    announceParametersToHost();
}

int OrvelleBeta3Processor::computeChainLatency() const
{
    return computeLimiterLatency() + spectralLatency + lfDecoupleLatency
         + analogStageLatency() + clipperStageLatency() + limiterOversamplerLatency();
}
