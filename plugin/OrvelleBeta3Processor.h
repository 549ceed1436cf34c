#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "AutoMasterControl.h"
#include "EditorFeeds.h"
#include "Parameters.h"
#include "ProcessorSession.h"
#include "chain/MasteringChain.h"

// Orvelle's audio processor: the parameters, the session state with its A/B
// slots, the mastering chain it hands every block to, the AutoMaster and the
// feeds the window reads.
class OrvelleBeta3Processor : public juce::AudioProcessor
{
public:
    OrvelleBeta3Processor();
    ~OrvelleBeta3Processor() override;

    // Parameters ---------------------------------------------------------------
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    juce::UndoManager undoManager { 3000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    orvelle::ParamValues params;   // raw-value pointers, looked up once
    void announceParametersToHost();   // an LV2 host learns every value

    // Session state: A/B slots, presets, the target by name (SessionState.cpp,
    // AutoMasterTargets.cpp); all under the session's sessionLock.
    ProcessorSession& getSession() noexcept             { return session; }
    const ProcessorSession& getSession() const noexcept { return session; }
    void selectAbSlot (int slot);              // 0 = A, any other value = B
    void copyAbSlot (int from, int to);        // 0 = A, any other value = B
    void setPresetName (const juce::String& name);
    void applyUserDefault();                   // construction: the user default preset, when there is one
    bool applyPresetState (const juce::ValueTree& preset);   // a preset's tree as the live state
    void restoreTargetFromState();             // from "amTargetName" of the live tree
    bool loadTarget (const juce::String& name); // a file of the targets folder
    bool saveCurrentTarget (juce::String& name);            // hands back the name saved under
    void deleteUserTarget (const juce::String& name);
    void clearTarget();
    bool loadReferenceTrack (const juce::File& file, juce::String& error);
    void useReferenceTarget (const AutoMasterTarget& target, const juce::String& name);

    // Chain (chain/MasteringChain), read only ------------------------------------
    const MasteringChain& getChain() const noexcept { return chain; }
    double getPreparedSampleRate() const noexcept   { return sampleRate; }   // 44100 until prepared
    int getPreparedBlockSize() const noexcept       { return maxBlockSize; }
    // The window's meter reset: the integrated loudness restarts, whole, at the next block.
    void requestMeterReset() noexcept;

    // AutoMaster: runs, capture, current target (AutoMasterControl.cpp) --------
    AutoMasterControl& getAutoMaster() noexcept             { return autoMaster; }
    const AutoMasterControl& getAutoMaster() const noexcept { return autoMaster; }

    // Feeds: what the window reads and writes besides the parameters -----------
    EditorFeeds& getFeeds() noexcept             { return feeds; }
    const EditorFeeds& getFeeds() const noexcept { return feeds; }

    // Host callbacks -----------------------------------------------------------
    const juce::String getName() const override { return "Orvelle"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;   // stops a capturing or analysing AutoMaster run
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // Host bypass: the input, delayed by exactly the latency the host was told.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;   // VST3 only

private:
    // The chain's settings for the next block: the parameters' values, the
    // audition, the AutoMaster's pass-through and what the window shows.
    ChainSettings currentChainSettings() const noexcept;
    void processMeterEngineFeeds (const ChainBlock& block);   // the display analysis

    // The chain's taps: the AutoMaster capture and the display analysis.
    struct AudioTaps : ChainTaps
    {
        explicit AudioTaps (OrvelleBeta3Processor& p) : owner (p) {}
        void passThroughInput (const juce::AudioBuffer<float>& input) override { owner.autoMaster.captureInputBlock (input); }
        void outputBlock (const ChainBlock& block) override { owner.processMeterEngineFeeds (block); }
        OrvelleBeta3Processor& owner;
    };

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    ProcessorSession session;
    EditorFeeds feeds;
    MasteringChain chain;            // publishes into the feeds' meters, holds and Spectral display
    PanBandAnalysis panBandAnalysis; // publishes into the feeds' pan bands under their lock
    AudioTaps audioTaps { *this };
    // Last, so that it goes first: its destructor joins a worker that reads the parameters.
    AutoMasterControl autoMaster { params, *this, session.sessionLock };

    friend struct ProcessorChainAccess;   // tests and benches: the chain's own controls

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleBeta3Processor)
};
