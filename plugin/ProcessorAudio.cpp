// The processor's side of the audio: preparing the chain, handing it each
// block with the settings of the moment, the latency the host is told, and
// the taps the chain feeds (the AutoMaster capture, the display analysis).

#include "OrvelleBeta3Processor.h"
#include "ChainSettingsFromParameters.h"


ChainSettings OrvelleBeta3Processor::currentChainSettings() const noexcept
{
    auto settings = orvelle::chainSettingsFrom (params);
    settings.listening.audition = feeds.auditionActive.load (std::memory_order_relaxed);
    settings.listening.auditionHz = feeds.auditionFrequencyHz.load();
    settings.passThrough = autoMaster.isPassingThrough();
    settings.editorOpen = feeds.editorOpen.load (std::memory_order_relaxed);
    settings.metersPanelVisible = feeds.metersPanelVisible.load (std::memory_order_relaxed);
    return settings;
}

void OrvelleBeta3Processor::prepareToPlay (double rate, int block)
{
    // A run captured at the old rate cannot go on.
    autoMaster.stopBeforePreparing();

    // Rate and largest block.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    maxBlockSize = juce::jmax (1, block);
    autoMaster.setFormat (sampleRate, maxBlockSize);
    rate = sampleRate;
    block = maxBlockSize;

    // Meter engine; pan-band analysis.
    feeds.analysisEngine.prepare (rate);
    panBandAnalysis.prepare (rate, feeds.panBands, feeds.panBandsLock);

    // The chain, its switches taken over from the parameters without a fade;
    // before anything has played, Spectral's high quality and true peak too,
    // so the latency the host learns now is the one the first block has.
    chain.connect ({ &feeds.meters, &feeds.holds, &feeds.spectralDisplay, &audioTaps });
    chain.prepare (rate, block, getTotalNumInputChannels(), currentChainSettings(),
                   chain.hasPlayed() ? MasteringChain::FadedSwitches::keep : MasteringChain::FadedSwitches::takeOver);
    setLatencySamples (chain.getLatencySamples());

    // An LV2 host learns every value with the first block.
    announceParametersToHost();
}

void OrvelleBeta3Processor::releaseResources()
{
    autoMaster.stopBeforePreparing();
}

void OrvelleBeta3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumSamples() <= 0)
        return;

    chain.process (buffer, currentChainSettings());
    if (chain.getLatencySamples() != getLatencySamples())
        setLatencySamples (chain.getLatencySamples());
}

void OrvelleBeta3Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A session restored after the preparation and bypassed by the host from
    // the start: the input is delayed by the latency of its settings.
    if (buffer.getNumSamples() > 0 && chain.takesRestoredState())
        chain.takeRestoredState (currentChainSettings());

    chain.processBypassed (buffer);
    if (chain.getLatencySamples() != getLatencySamples())
        setLatencySamples (chain.getLatencySamples());
}

void OrvelleBeta3Processor::processMeterEngineFeeds (const ChainBlock& block)
{
    // The display feeds, while the editor asks for them.
    if (! feeds.meterEngineEnabled.load (std::memory_order_relaxed))
        return;

    const float* left = block.left;
    const float* second = block.right != nullptr ? block.right : block.left;
    const float* channels[] { left, second };
    feeds.analysisEngine.analyseBlock (channels, block.right != nullptr ? 2 : 1, block.numSamples);

    if (feeds.panBandsEnabled.load (std::memory_order_relaxed) && panBandAnalysis.isPrepared())
        panBandAnalysis.analysePanBands (left, second, block.numSamples, feeds.panBands, feeds.panBandsLock);
}

void OrvelleBeta3Processor::requestMeterReset() noexcept
{
    chain.requestMeterReset();
}
