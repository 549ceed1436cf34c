// Preparation of the whole chain for a sample rate and a largest block, and the
// latency figures the host is told.

#include "OrvelleBeta3Processor.h"
#include "ChainSettingsFromParameters.h"

#include <cmath>

#include <LaptopIR.h>

namespace
{
    // Room the latency lines need: the longest limiter figure (4096 samples of
    // lookahead, or the Type 3 figure), Spectral's 1024, the LF-decouple delay,
    // the oversamplers and the listening aids, with margin.
    // The embedded response of a playback device.
    DeviceResponse deviceImpulseResponse (int mode) noexcept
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

    // 2. Input gain ramp, input meters and filters.
    inputSection.prepare (rate);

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

    const int channels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());

    // 7. Spectral.
    spectralSection.prepare (rate, channels);

    // 8. Meter engine; 9. pan-band analysis.
    analysisEngine.prepare (rate);
    panBandAnalysis.prepare (rate, panBands, panBandsLock);

    // 10.-14. Comp, Analog drive and Stereo, EQ, Clipper (the 4x oversamplers
    // made anew and their delays measured).
    compSection.prepare (rate, block);
    driveSection.prepare (rate, block);
    stereoSection.prepare (rate);
    eqSection.prepare (rate);
    clipperSection.prepare (rate, block);

    // 15.-17., 21. The limiter family: its oversampler, lookahead, paths and
    // true-peak stages, Type 3.
    limiterSection.prepare (rate, block, params.get (ParamId::limLookaheadMs));

    // 18. Match gain.
    matchGain.prepare (rate, block);

    // 19.-20. Listening aids: playback devices and the band solos' safety limiter.
    {
        const DeviceResponse responses[4] { deviceImpulseResponse (listening::laptop),
                                            deviceImpulseResponse (listening::smartphone),
                                            deviceImpulseResponse (listening::car),
                                            deviceImpulseResponse (listening::homeCinema) };
        listeningSection.prepare (rate, block, channels, responses);
    }

    // Delay lines that keep every path at the reported latency.
    const int maxLatency = maxLatencyFor (rate);
    rawInputDelay.prepare (channels, maxLatency);
    dryDelay.prepare (channels, maxLatency);
    limiterOffScratch.setSize (2, block);
    bypassDryBuffer.setSize (channels, block);

    // 22. Latency.
    limiterSection.refreshBrickLatency (orvelle::limiterSettingsFrom (params), limiterSwitches(),
                                        getTotalNumInputChannels() >= 2);   // the limiter's brick stages, from the settings now
    reportedLatency = computeTotalLatency();
    setLatencySamples (reportedLatency);

    // 23. Meters.
    outputMeters.prepare (rate, block);

    // 24. An LV2 host learns every value with the first block.
    announceParametersToHost();
}

int OrvelleBeta3Processor::computeChainLatency() const
{
    const bool stereo = getTotalNumInputChannels() >= 2;
    return limiterSection.getLatencySamples (orvelle::limiterSettingsFrom (params), limiterSwitches(), stereo)
         + spectralSection.getLatencySamples()
         + driveSection.getLatencySamples (orvelle::driveSettingsFrom (params), sectionOn.analogOn, stereo)
         + clipperSection.getLatencySamples (orvelle::clipperSettingsFrom (params), sectionOn.clipOn, stereo);
}
