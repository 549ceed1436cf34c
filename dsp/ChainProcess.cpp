// The block processing: the order of the chain, the AutoMaster tap, the section
// switches with their shared fade, the bypass paths and the latency report.

#include "OrvelleBeta3Processor.h"
#include "ChainSettingsFromParameters.h"

#include <cmath>

namespace
{
    constexpr float switchApplyBelow = 0.0015f;

    // A view of part of a buffer, without copying or allocating.
    juce::AudioBuffer<float> sliceOf (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
    }
}

void OrvelleBeta3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    if (total <= 0)
        return;

    // Everything was sized for maxBlockSize samples: a longer host block is
    // processed in slices.
    if (total <= maxBlockSize)
    {
        processChainBlock (buffer);
        return;
    }

    for (int start = 0; start < total; start += maxBlockSize)
    {
        auto slice = sliceOf (buffer, start, juce::jmin (maxBlockSize, total - start));
        processChainBlock (slice);
    }
}

void OrvelleBeta3Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    rawInputDelay.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n, reportedLatency);
    hostBypassed = true;
}

void OrvelleBeta3Processor::reportLatencyIfChanged (int total)
{
    if (total != reportedLatency)
    {
        reportedLatency = total;
        setLatencySamples (total);
    }
}

void OrvelleBeta3Processor::processChainBlock (juce::AudioBuffer<float>& buffer)
{
    using orvelle::ParamId;
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (n <= 0)
        return;

    // 2. Lookahead.
    if (limiterSection.updateLookahead (params.get (ParamId::limLookaheadMs)))
    {
        reportedLatency = computeTotalLatency();
        setLatencySamples (reportedLatency);
    }

    // 3. Outputs without an input carry nothing.
    for (int ch = getTotalNumInputChannels(); ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);

    const float fadeStep = 1.0f / juce::jmax (1.0f, 0.004f * (float) getSampleRate());
    // A section change is applied while the output is silent, but the stages
    // after the section delay it on its way out: the output stays down for the
    // chain's latency after such a change, so the change itself is never heard.
    bool changeApplied = false;
    const int latencyBefore = reportedLatency;

    // Back from the host's bypass the stages still hold what they had before
    // it: start from silence and let that pass, like a section change.
    if (hostBypassed)
    {
        hostBypassed = false;
        switchFadeGain = 0.0f;
        changeApplied = true;
    }
    auto runSwitchFade = [this, &buffer, n, numChannels, fadeStep, &changeApplied, latencyBefore]
    {
        if (changeApplied)
            switchFadeHoldSamples = juce::jmax (switchFadeHoldSamples, latencyBefore, reportedLatency);
        if (switchFadeHoldSamples > 0)
        {
            switchFadeTarget = 0.0f;
            switchFadeHoldSamples = juce::jmax (0, switchFadeHoldSamples - n);
        }

        if (switchFadeGain == 1.0f && switchFadeTarget == 1.0f)
            return;

        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            if (switchFadeGain < switchFadeTarget)
                switchFadeGain = juce::jmin (switchFadeTarget, switchFadeGain + fadeStep);
            else if (switchFadeGain > switchFadeTarget)
                switchFadeGain = juce::jmax (switchFadeTarget, switchFadeGain - fadeStep);

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= switchFadeGain;
        }
    };

    // 4. AutoMaster pass-through decision.
    bool changeFound = false;
    {
        const int state = autoMasterState.load (std::memory_order_relaxed);
        const bool wanted = state >= 1 && state <= 3;
        if (passThroughActive != wanted)
        {
            changeFound = true;
            switchFadeTarget = 0.0f;
            if (switchFadeGain < switchApplyBelow)
            {
                passThroughActive = wanted;
                switchFadeTarget = 1.0f;
                // Leaving the pass-through: the chain's stages were idle (or
                // driven offline) meanwhile, so their delays hold old audio.
                changeApplied = changeApplied || ! wanted;
            }
        }
    }

    // A block without channels only moves the fade on.
    if (numChannels == 0)
    {
        if (! changeFound)
            switchFadeTarget = 1.0f;
        runSwitchFade();
        return;
    }

    // 5. Pass-through: the unprocessed input, delayed by the reported latency.
    if (passThroughActive)
    {
        captureInputBlock (buffer);
        rawInputDelay.process (buffer.getArrayOfWritePointers(), numChannels, n, reportedLatency);
        if (! changeFound)
            switchFadeTarget = 1.0f;
        runSwitchFade();
        return;
    }

    rawInputDelay.push (buffer.getArrayOfReadPointers(), numChannels, n);

    ChainBlock block { buffer, buffer.getWritePointer (0),
                       getTotalNumInputChannels() >= 2 && numChannels >= 2 ? buffer.getWritePointer (1) : nullptr,
                       n };

    auto settings = orvelle::chainSettingsFrom (params);
    settings.listening.audition = auditionActive.load (std::memory_order_relaxed);
    settings.listening.auditionHz = auditionFrequencyHz.load();

    // 6. Input gain, input meters, match-gain input tap.
    inputSection.processGainAndMeters (block, settings.input, meters);
    matchGain.inputTap (block.left, block.right, n, settings.matchGainOn);

    // 7. Section switches.
    const bool bypassBefore = sectionOn.bypass;
    auto fadedSwitch = [this, &changeFound, &changeApplied] (bool& applied, ParamId id)
    {
        const bool wanted = params.isOn (id);
        if (applied == wanted)
            return;
        changeFound = true;
        switchFadeTarget = 0.0f;
        if (switchFadeGain < switchApplyBelow)
        {
            applied = wanted;
            switchFadeTarget = 1.0f;
            // Engaging the bypass switches to a path taken at the output;
            // everything else (releasing it included: the stages then resume
            // from what they last held) changes inside the chain.
            changeApplied = changeApplied || id != ParamId::bypass || ! wanted;
        }
    };
    auto immediateSwitch = [this] (bool& applied, ParamId id) { applied = params.isOn (id); };

    fadedSwitch (sectionOn.bypass, ParamId::bypass);
    {
        const std::pair<bool*, ParamId> sections[] = {
            { &sectionOn.spectralOn, ParamId::spectralOn }, { &sectionOn.compOn, ParamId::compOn },
            { &sectionOn.analogOn, ParamId::analogOn },     { &sectionOn.stereoOn, ParamId::stereoOn },
            { &sectionOn.eqOn, ParamId::eqOn },             { &sectionOn.clipOn, ParamId::clipOn },
            { &sectionOn.limOn, ParamId::limOn },
        };
        for (const auto& [applied, id] : sections)
        {
            if (bypassBefore)
                immediateSwitch (*applied, id);
            else
                fadedSwitch (*applied, id);
        }
    }
    if (bypassBefore || ! sectionOn.stereoOn)
        immediateSwitch (sectionOn.stereoBassMono, ParamId::stereoBassMono);
    else
        fadedSwitch (sectionOn.stereoBassMono, ParamId::stereoBassMono);

    // 8. Bypass branch.
    const bool bypassed = sectionOn.bypass;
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
        holds.limiterGrHoldDb.clear();

        dryDelay.process (buffer.getArrayOfWritePointers(), numChannels, n, reportedLatency - listeningSection.getLatencySamples());
    }
    else
    {
        // 9. Input filters.
        inputSection.processFilters (block, settings.input);

        // 10. Spectral settings written whether the section runs or not.
        spectralSection.beginBlock();

        // 11. Late switches.
        fadedSwitch (spectralHqActive, ParamId::spectralHQ);
        // True peak adds or removes the true-peak stage's delay on every limiter path.
        if (sectionOn.limOn)
            fadedSwitch (sectionOn.limTruePeak, ParamId::limTruePeak);
        else
            immediateSwitch (sectionOn.limTruePeak, ParamId::limTruePeak);
        if (sectionOn.limOn && params.isOn (ParamId::limReactive) && params.isOn (ParamId::limRInvisible))
            fadedSwitch (sectionOn.limClean, ParamId::limClean);
        else
            immediateSwitch (sectionOn.limClean, ParamId::limClean);

        // 12. Spectral.
        if (sectionOn.spectralOn)
            spectralSection.process (block, settings.spectral, spectralHqActive, editorOpen.load (std::memory_order_relaxed),
                                     &spectralDisplay);
        else
            spectralSection.skip();

        // 13. Latency refresh.
        limiterSection.refreshBrickLatency (settings.limiter, limiterSwitches(), getTotalNumInputChannels() >= 2);
        reportLatencyIfChanged (computeTotalLatency());

        // 14. Comp.
        if (sectionOn.compOn)
            compSection.process (block, settings.comp, holds);
        else
            CompSection::clearHolds (holds);

        // 15. Analog drive, Stereo, EQ, Clipper.
        if (sectionOn.analogOn)
            driveSection.process (block, settings.drive);

        if (sectionOn.stereoOn)
            stereoSection.process (block, settings.stereo, sectionOn.stereoBassMono);

        if (sectionOn.eqOn)
            eqSection.process (block, settings.eq, holds);
        else
            EqSection::clearHolds (holds);

        if (sectionOn.clipOn)
            clipperSection.process (block, settings.clipper, holds);
        else
            ClipperSection::clearHolds (holds);

        // 16. Limiter.
        if (sectionOn.limOn)
        {
            limiterSection.process (block, settings.limiter, limiterSwitches(), holds);
        }
        else
        {
            limiterSection.processOff (block);
            holds.limiterGrHoldDb.clear();
        }
    }

    // 17. Match-gain output tap and publication.
    matchGain.outputTap (block.left, block.right, block.numSamples);
    meters.matchGainDb = matchGain.matchGainComputedDb;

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
    if (! changeFound)
        switchFadeTarget = 1.0f;
    runSwitchFade();

    // 21. Output meters and display feeds.
    outputMeters.process (block, (sectionOn.limTruePeak || metersPanelVisible.load (std::memory_order_relaxed))
                                     && editorOpen.load (std::memory_order_relaxed),
                          meters);
    processMeterEngineFeeds (block);

    // 22. Match gain, except under bypass.
    if (! bypassed)
        matchGain.apply (block.left, block.right, block.numSamples);
}

void OrvelleBeta3Processor::processMeterEngineFeeds (ChainBlock& block)
{
    // The display feeds, while the editor asks for them.
    if (! meterEngineEnabled.load (std::memory_order_relaxed))
        return;

    const float* left = block.left;
    const float* second = block.right != nullptr ? block.right : block.left;
    const float* channels[] { left, second };
    analysisEngine.analyseBlock (channels, block.right != nullptr ? 2 : 1, block.numSamples);

    if (panBandsEnabled.load (std::memory_order_relaxed) && panBandAnalysis.isPrepared())
        panBandAnalysis.analysePanBands (left, second, block.numSamples, panBands, panBandsLock);
}

void OrvelleBeta3Processor::requestMeterReset() noexcept
{
    outputMeters.requestReset (meters);
}

void OrvelleBeta3Processor::captureInputBlock (const juce::AudioBuffer<float>& buffer)
{
    // Marked in use before the state is read: a starter that has seen the
    // state leave 1 waits for this to clear before it touches the buffer.
    captureInUse.store (true);
    if (autoMasterState.load() != 1)
    {
        captureInUse.store (false);
        return;
    }
    struct Release { std::atomic<bool>& flag; ~Release() { flag.store (false); } } release { captureInUse };

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    captureInputPeak = peak;

    // A capture waits for the music: nothing is kept before a block reaches
    // -50 dBFS.
    if (captureWaitForSignal.load (std::memory_order_relaxed) && peak < 0.00316f)
        return;
    captureWaitForSignal.store (false, std::memory_order_relaxed);

    const int remaining = captureSamplesRemaining.load (std::memory_order_relaxed);
    const int k = std::min (n, remaining);
    if (k > 0 && captureWritePos + k <= captureBuffer.getNumSamples())
    {
        for (int ch = 0; ch < std::min (numChannels, captureBuffer.getNumChannels()); ++ch)
        {
            if (buffer.hasBeenCleared())
                captureBuffer.clear (ch, captureWritePos, k);
            else
                captureBuffer.copyFrom (ch, captureWritePos, buffer, ch, 0, k);
        }
    }
    if (k > 0)
        captureWritePos += k;
    // The worker reads the capture once this count reaches 0: the exchange
    // publishes the samples written above.
    captureSamplesRemaining.exchange (std::max (0, remaining - n));
}
