// The chain's preparation, its block order, which switches change under the
// fade (SwitchFade) and which at once, the bypass paths and the latency they
// all keep.

#include "MasteringChain.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <LaptopIR.h>

namespace
{
    // A view of part of a buffer, without copying or allocating.
    juce::AudioBuffer<float> sliceOf (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
    }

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

    // Samples no real signal has, from a misbehaving plug-in or an edit
    // upstream. NaN and infinity are taken as silence; a finite sample beyond
    // the bound is taken as the bound. Ordinary audio costs one comparison a
    // sample and is left untouched.
    void keepSamplesWithin (float* samples, int n, float bound) noexcept
    {
        // The scan compares magnitudes as integers: for IEEE floats their
        // order is the same, NaN and infinity lie above every finite value,
        // and the loop runs several samples at a time.
        int32_t boundBits;
        std::memcpy (&boundBits, &bound, sizeof (boundBits));
        int32_t largest = 0;
        for (int i = 0; i < n; ++i)
        {
            int32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            largest = std::max (largest, bits & 0x7fffffff);
        }
        if (largest <= boundBits)
            return;

        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            if (! std::isfinite (x))
                samples[i] = 0.0f;
            else if (std::abs (x) > bound)
                samples[i] = std::copysign (bound, x);
        }
    }

    // What a stage that processes may be handed: +60 dBFS, far above any real
    // signal, low enough that no section's state can overflow or lose its
    // precision for good on it.
    constexpr float largestProcessed = 1000.0f;

    // Room the latency lines need: the longest limiter figure (4096 samples of
    // lookahead, or the Type 3 figure), Spectral's 1024, the LF-decouple delay,
    // the oversamplers and the listening aids, with margin.
    int maxLatencyFor (double rate) noexcept
    {
        return 4096 + 1024 + 64 + 3 * (int) std::ceil (0.0025 * rate) + 1024;
    }
}

MasteringChain::MasteringChain() = default;

//==============================================================================
// Preparation

void MasteringChain::prepare (double rate, int block, int channels, const ChainSettings& settings, FadedSwitches faded)
{
    // Rate and largest block.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    maxBlockSize = juce::jmax (1, block);
    numInputChannels = channels;
    preparedWith = settings;
    rate = sampleRate;
    block = maxBlockSize;

    // Input gain ramp, input meters and filters.
    inputSection.prepare (rate);

    // The switch fade's rate.
    switchFade.prepare (rate);

    // Applied section states, taken over without a fade.
    const auto& wanted = settings.switches;
    applied.bypass         = wanted.bypass;
    applied.spectralOn     = wanted.spectralOn;
    applied.compOn         = wanted.compOn;
    applied.analogOn       = wanted.analogOn;
    applied.stereoOn       = wanted.stereoOn;
    applied.eqOn           = wanted.eqOn;
    applied.clipOn         = wanted.clipOn;
    applied.limOn          = wanted.limOn;
    applied.stereoBassMono = wanted.stereoBassMono;
    applied.limClean       = wanted.limClean;
    firstBlockTakesFadedSwitches = faded == FadedSwitches::takeOver && ! played;
    if (faded == FadedSwitches::takeOver)
    {
        applied.limTruePeak = wanted.limTruePeak;
        spectralHqActive = settings.spectralHighQuality;
    }

    const int bufferChannels = juce::jmax (2, channels);

    // Spectral.
    spectralSection.prepare (rate, bufferChannels);
    if (faded == FadedSwitches::takeOver)
        spectralSection.startWithHighQuality (applied.spectralOn && spectralHqActive);

    // Comp, Analog drive and Stereo, EQ, Clipper (the 4x oversamplers made
    // anew and their delays measured).
    compSection.prepare (rate, block);
    driveSection.prepare (rate, block);
    stereoSection.prepare (rate);
    eqSection.prepare (rate);
    clipperSection.prepare (rate, block);

    // The limiter family: its oversampler, lookahead, paths and true-peak
    // stages, Type 3.
    limiterSection.prepare (rate, block, settings.limiter.lookaheadMs);

    // Match gain.
    matchGain.prepare (rate, block);

    // Listening aids: playback devices and the band solos' safety limiter.
    {
        const DeviceResponse responses[4] { deviceImpulseResponse (listening::laptop),
                                            deviceImpulseResponse (listening::smartphone),
                                            deviceImpulseResponse (listening::car),
                                            deviceImpulseResponse (listening::homeCinema) };
        listeningSection.prepare (rate, block, bufferChannels, responses);
    }

    // Delay lines that keep every path at the reported latency.
    const int maxLatency = maxLatencyFor (rate);
    rawInputDelay.prepare (bufferChannels, maxLatency);
    dryDelay.prepare (bufferChannels, maxLatency);
    limiterOffScratch.setSize (2, block);
    bypassDryBuffer.setSize (bufferChannels, block);

    // Latency.
    limiterSection.refreshBrickLatency (settings.limiter, limiterSwitches(), numInputChannels >= 2);   // from the settings now
    reportedLatency = computeTotalLatency (settings);

    // Meters. The correlation starts again: a reading left from another
    // layout (stereo before a switch to mono, say) must not go on showing.
    outputMeters.prepare (rate, block);
    meters->correlation = 1.0f;
}

void MasteringChain::reset()
{
    switchFade.reset();
    passThroughActive = false;
    spectralHqActive = false;
    applied.limTruePeak = false;
    prepare (sampleRate, maxBlockSize, numInputChannels, preparedWith);
}

void MasteringChain::connect (const Outputs& outputs) noexcept
{
    meters = outputs.meters != nullptr ? outputs.meters : &ownMeters;
    holds = outputs.holds != nullptr ? outputs.holds : &ownHolds;
    spectralDisplay = outputs.spectralDisplay;
    taps = outputs.taps;
}

void MasteringChain::requestMeterReset() noexcept
{
    outputMeters.requestReset (*meters);
}

//==============================================================================
// Latency

int MasteringChain::computeLatency (const ChainSettings& settings) const noexcept
{
    return computeTotalLatency (settings);
}

int MasteringChain::computeTotalLatency (const ChainSettings& settings) const noexcept
{
    // Delay from the input gain to the listening aids: the limiter's latency,
    // Spectral's high-quality delay and the rounded delays of the oversamplers
    // that run; then the listening aids'.
    const bool stereo = numInputChannels >= 2;
    return limiterSection.getLatencySamples (settings.limiter, limiterSwitches(), stereo)
         + spectralSection.getLatencySamples()
         + driveSection.getLatencySamples (settings.drive, applied.analogOn, stereo)
         + clipperSection.getLatencySamples (settings.clipper, applied.clipOn, stereo)
         + listeningSection.getLatencySamples();
}

void MasteringChain::takeRestoredLatency (const ChainSettings& settings) noexcept
{
    // What a preparation with these settings takes over: Spectral's high
    // quality, true peak and clean mode, and the latency they all add up to.
    spectralHqActive = settings.spectralHighQuality;
    applied.limTruePeak = settings.switches.limTruePeak;
    applied.limClean = settings.switches.limClean;
    spectralSection.startWithHighQuality (applied.spectralOn && spectralHqActive);
    limiterSection.refreshBrickLatency (settings.limiter, limiterSwitches(), numInputChannels >= 2);
    reportedLatency = computeTotalLatency (settings);
}

void MasteringChain::takeRestoredState (const ChainSettings& settings) noexcept
{
    applied = settings.switches;
    limiterSection.updateLookahead (settings.limiter.lookaheadMs);
    takeRestoredLatency (settings);
}

void MasteringChain::reportLatencyIfChanged (int total) noexcept
{
    if (total != reportedLatency)
        reportedLatency = total;
}

//==============================================================================
// Blocks

bool MasteringChain::anyStageProcesses (const ChainSettings& settings) const noexcept
{
    // Switches as applied or as wanted: either may hold this block.
    const auto& wanted = settings.switches;
    const bool sectionOn = applied.spectralOn || applied.compOn || applied.analogOn || applied.stereoOn
                        || applied.eqOn || applied.clipOn || applied.limOn
                        || wanted.spectralOn || wanted.compOn || wanted.analogOn || wanted.stereoOn
                        || wanted.eqOn || wanted.clipOn || wanted.limOn;
    return sectionOn || settings.matchGainOn
        || settings.input.lowCutIndex != InputFilters::lowCutOff || settings.input.highCutIndex != InputFilters::highCutOff
        || settings.listening.mode != listening::none || settings.listening.audition;
}

void MasteringChain::process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings)
{
    const int total = buffer.getNumSamples();
    if (total <= 0)
        return;

    // Everything was sized for maxBlockSize samples: a longer host block is
    // processed in slices.
    if (total <= maxBlockSize)
    {
        processChainBlock (buffer, settings);
        return;
    }

    for (int start = 0; start < total; start += maxBlockSize)
    {
        auto slice = sliceOf (buffer, start, juce::jmin (maxBlockSize, total - start));
        processChainBlock (slice, settings);
    }
}

void MasteringChain::processBypassed (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;
    played = true;

    for (int ch = numInputChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    rawInputDelay.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n, reportedLatency);
    switchFade.hostBypassed();
}

void MasteringChain::processChainBlock (juce::AudioBuffer<float>& buffer, const ChainSettings& settings)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (n <= 0)
        return;

    // Nothing has played before this block: a switch it takes over has no
    // output to fade.
    const bool takeFadedSwitchesNow = firstBlockTakesFadedSwitches && ! played;
    played = true;

    // 2. Lookahead.
    if (limiterSection.updateLookahead (settings.limiter.lookaheadMs))
        reportedLatency = computeTotalLatency (settings);

    // 3. Outputs without an input carry nothing. An input sample that is
    // not a number, or infinite, is taken as silence.
    for (int ch = numInputChannels; ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);
    // A finite one stays as it is, within the room the input gain leaves, so
    // that the gained signal is finite too.
    const int inputChannels = juce::jmin (numInputChannels, numChannels);
    const float largestInput = std::numeric_limits<float>::max() / juce::jmax (1.0f, inputSection.largestGain (settings.input) * 1.001f);
    for (int ch = 0; ch < inputChannels; ++ch)
        keepSamplesWithin (buffer.getWritePointer (ch), n, largestInput);

    // The switches' fade; back from the host's bypass it starts from silence.
    switchFade.beginBlock (reportedLatency);
    using Change = SwitchFade::Change;

    // 4. AutoMaster pass-through decision. Leaving it is held: the chain's
    // stages were idle (or driven offline) meanwhile, so their delays hold old audio.
    switchFade.change (passThroughActive, settings.passThrough, Change::fadedAtOutput);

    // A block without channels only moves the fade on.
    if (numChannels == 0)
    {
        switchFade.endBlock (buffer, reportedLatency);
        return;
    }

    // 5. Pass-through: the unprocessed input, delayed by the reported latency.
    if (passThroughActive)
    {
        // The AutoMaster analyses what it captures.
        for (int ch = 0; ch < inputChannels; ++ch)
            keepSamplesWithin (buffer.getWritePointer (ch), n, largestProcessed);
        if (taps != nullptr)
            taps->passThroughInput (buffer);
        rawInputDelay.process (buffer.getArrayOfWritePointers(), numChannels, n, reportedLatency);
        switchFade.endBlock (buffer, reportedLatency);
        return;
    }

    rawInputDelay.push (buffer.getArrayOfReadPointers(), numChannels, n);

    ChainBlock block { buffer, buffer.getWritePointer (0),
                       numInputChannels >= 2 && numChannels >= 2 ? buffer.getWritePointer (1) : nullptr,
                       n };

    // 6. Input gain, input meters (the input as loud as it is), match-gain
    // input tap. A block that any stage will process is held within what the
    // stages can take; one the chain only delays is passed on as it is.
    inputSection.processGainAndMeters (block, settings.input, *meters);
    if (anyStageProcesses (settings))
        for (int ch = 0; ch < inputChannels; ++ch)
            keepSamplesWithin (buffer.getWritePointer (ch), n, largestProcessed);
    matchGain.inputTap (block.left, block.right, n, settings.matchGainOn);

    // 7. Section switches: under the fade, or at once while the bypass has the
    // output, or in the first block of a chain that has played nothing (a
    // state restored after its preparation: there is no output to fade).
    // Engaging the bypass switches to a path taken at the output.
    const bool bypassBefore = applied.bypass;
    const auto& wanted = settings.switches;
    switchFade.change (applied.bypass, wanted.bypass, takeFadedSwitchesNow ? Change::immediate : Change::fadedAtOutput);
    {
        const Change sectionChange = bypassBefore || takeFadedSwitchesNow ? Change::immediate : Change::faded;
        const std::pair<bool*, bool> sections[] = {
            { &applied.spectralOn, wanted.spectralOn }, { &applied.compOn, wanted.compOn },
            { &applied.analogOn, wanted.analogOn },     { &applied.stereoOn, wanted.stereoOn },
            { &applied.eqOn, wanted.eqOn },             { &applied.clipOn, wanted.clipOn },
            { &applied.limOn, wanted.limOn },
        };
        for (const auto& [state, wantedState] : sections)
            switchFade.change (*state, wantedState, sectionChange);
    }
    switchFade.change (applied.stereoBassMono, wanted.stereoBassMono,
                       bypassBefore || takeFadedSwitchesNow || ! applied.stereoOn ? Change::immediate : Change::faded);

    // 8. Bypass branch.
    const bool bypassed = applied.bypass;
    const bool matchOn = settings.matchGainOn;

    if (bypassed && matchOn)
    {
        bypassDryBuffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            bypassDryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);
    }
    else if (! bypassed)
    {
        dryDelay.push (buffer.getArrayOfReadPointers(), numChannels, n);
    }

    if (bypassed && ! matchOn)
    {
        // The limiter's section-off path keeps its rings current on a copy; the
        // audio itself takes the whole chain's delay.
        for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
            limiterOffScratch.copyFrom (ch, 0, buffer, ch, 0, n);
        ChainBlock scratch { limiterOffScratch, limiterOffScratch.getWritePointer (0),
                             block.hasRight() ? limiterOffScratch.getWritePointer (1) : nullptr, n };
        limiterSection.processOff (scratch);
        holds->limiterGrHoldDb.clear();

        // A state restored bypassed: none of the stages run, so its first
        // block takes the late switches and the latency here.
        if (takeFadedSwitchesNow)
            takeRestoredLatency (settings);

        dryDelay.process (buffer.getArrayOfWritePointers(), numChannels, n, reportedLatency - listeningSection.getLatencySamples());
    }
    else
    {
        // 9. Input filters.
        inputSection.processFilters (block, settings.input);

        // 10. Spectral settings written whether the section runs or not.
        spectralSection.beginBlock();

        // 11. Late switches.
        switchFade.change (spectralHqActive, settings.spectralHighQuality,
                           takeFadedSwitchesNow ? Change::immediate : Change::faded);
        // True peak adds or removes the true-peak stage's delay on every limiter path.
        switchFade.change (applied.limTruePeak, wanted.limTruePeak,
                           applied.limOn && ! takeFadedSwitchesNow ? Change::faded : Change::immediate);
        // Clean mode acts on the Type 3 limiter only.
        const bool type3Runs = applied.limOn && settings.limiter.reactive && settings.limiter.invisible;
        switchFade.change (applied.limClean, wanted.limClean, type3Runs && ! takeFadedSwitchesNow ? Change::faded : Change::immediate);

        // 12. Spectral.
        if (applied.spectralOn)
            spectralSection.process (block, settings.spectral, spectralHqActive, settings.editorOpen, spectralDisplay);
        else
            spectralSection.skip();

        // 13. Latency refresh.
        limiterSection.refreshBrickLatency (settings.limiter, limiterSwitches(), numInputChannels >= 2);
        reportLatencyIfChanged (computeTotalLatency (settings));

        // 14. Comp.
        if (applied.compOn)
            compSection.process (block, settings.comp, *holds);
        else
            CompSection::clearHolds (*holds);

        // 15. Analog drive, Stereo, EQ, Clipper.
        if (applied.analogOn)
            driveSection.process (block, settings.drive);

        if (applied.stereoOn)
            stereoSection.process (block, settings.stereo, applied.stereoBassMono);

        if (applied.eqOn)
            eqSection.process (block, settings.eq, *holds);
        else
            EqSection::clearHolds (*holds);

        if (applied.clipOn)
            clipperSection.process (block, settings.clipper, *holds);
        else
            ClipperSection::clearHolds (*holds);

        // 16. Limiter.
        if (applied.limOn)
        {
            limiterSection.process (block, settings.limiter, limiterSwitches(), *holds);
        }
        else
        {
            limiterSection.processOff (block);
            holds->limiterGrHoldDb.clear();
        }
    }

    // 17. Match-gain output tap and publication.
    matchGain.outputTap (block.left, block.right, block.numSamples);
    meters->matchGainDb = matchGain.matchGainComputedDb;

    // 18. Dry restore, at the chain's delay.
    if (bypassed && matchOn)
    {
        dryDelay.process (bypassDryBuffer.getArrayOfWritePointers(), numChannels, n, reportedLatency - listeningSection.getLatencySamples());
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, bypassDryBuffer, ch, 0, n);
    }

    // 19. Listening aid or audition.
    listeningSection.process (block, settings.listening);

    // 20. Switch fade.
    switchFade.endBlock (buffer, reportedLatency);

    // 21. Output meters and display feeds.
    outputMeters.process (block, (applied.limTruePeak || settings.metersPanelVisible) && settings.editorOpen, *meters);
    if (taps != nullptr)
        taps->outputBlock (block);

    // 22. Match gain, except under bypass.
    if (! bypassed)
        matchGain.apply (block.left, block.right, block.numSamples);
}
