#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"
#include "AutoMasterControl.h"
#include "automaster/AutoMasterTypes.h"
#include "components/LoadingPhrasesService.h"
#include "chain/ChainSettings.h"
#include "chain/MasteringChain.h"
#include "dsp/ChainBlock.h"
#include "dsp/ChainFeeds.h"
#include "meters/KestrumProcessor.h"   // PanBandSnapshot
#include "meters/MeterAnalysisEngine.h"
#include "meters/MeterReadings.h"      // SharedFloat

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Orvelle's audio processor: owns the parameters, the chain, the meter values
// the editor polls, the AutoMaster capture and worker, and the A/B slots.
class OrvelleBeta3Processor : public juce::AudioProcessor
{
public:
    OrvelleBeta3Processor();
    ~OrvelleBeta3Processor() override;

    const juce::String getName() const override { return "Orvelle"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;   // stops any AutoMaster run
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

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

    // In a VST3 host the "bypass" parameter is the host's bypass, so the host
    // lists one bypass and its bypass button drives ours. Elsewhere it stays an
    // ordinary parameter: an LV2 host has a bypass port of its own, which the
    // framework would otherwise write into this parameter in every block.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // An LV2 host knows a parameter's value only from the plug-in's change
    // messages. Tells it every value, changed or not: when it starts (a new
    // instance may start from the user default) and after a restore.
    void announceParametersToHost();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Session state, A/B slots and the AutoMaster target by name (SessionState.cpp).
    // The host may save or restore on a thread of its own while the editor
    // switches slots: the slots, the target and its name are changed only under
    // sessionLock, which the audio thread never takes.
    void selectAbSlot (int slot);              // 0 = A, any other value = B
    void copyAbSlot (int from, int to);        // 0 = A, any other value = B
    void setPresetName (const juce::String& name);
    void restoreTargetFromState();             // from "amTargetName" of the live tree
    bool loadTarget (const juce::String& name); // a file of the targets folder
    // User targets (plugin/AutoMasterTargets.cpp). saveCurrentTarget writes the
    // current user target under the wished name (made a legal, unused file
    // name) and hands back the name saved under; deleteUserTarget clears the
    // current target when it is the one deleted.
    bool saveCurrentTarget (juce::String& name);
    void deleteUserTarget (const juce::String& name);
    void clearTarget();
    // A finished track as the current target, named after its file (its first
    // 30 s, at least 15 s). On failure the error names the reason and nothing changes.
    bool loadReferenceTrack (const juce::File& file, juce::String& error);
    // A reference measured elsewhere (the window reads tracks off the message
    // thread) as the current target under a name; nothing is saved.
    void useReferenceTarget (const AutoMasterTarget& target, const juce::String& name);
    void applyUserDefault();                   // construction: the user default preset, when there is one
    // A preset's parameter tree (a preset file, the user default) as the live
    // state of the active slot: only a "Parameters" tree is taken; its known
    // entries are checked and clamped (unusable values keep the current ones),
    // everything else in it is ignored; the target is restored by name, the
    // undo history cleared and the host told every value. False, with nothing
    // changed, for any other tree.
    bool applyPresetState (const juce::ValueTree& preset);
    juce::CriticalSection sessionLock;

    // Shell ------------------------------------------------------------------
    juce::UndoManager undoManager { 3000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    orvelle::ParamValues params;   // raw-value pointers, looked up once

    // Meters and display (audio thread writes, editor reads) ------------------
    MeterFeeds meters;
    ReductionHolds holds;
    std::atomic<bool> metersPanelVisible { false };
    std::atomic<bool> editorOpen { false };

    // Further shell members --------------------------------------------------
    bool stateModified = false;
    std::shared_ptr<LoadingPhrasesService::State> phrasesState;
    double sampleRate = 44100.0;
    int maxBlockSize = 512;

    // Chain ------------------------------------------------------------------
    MeterAnalysisEngine analysisEngine;
    std::atomic<bool> meterEngineEnabled { false };
    std::atomic<bool> panBandsEnabled { false };
    PanBandSnapshot panBands;
    juce::SpinLock panBandsLock;
    juce::ValueTree factoryState;
    juce::ValueTree inactiveSlotState;
    std::atomic<int> abActive { 0 };
    // Counts every replacement of the whole live state (a session restored by
    // the host, a slot switch, a copy into the active slot, a preset); the
    // window's knob sweeps stop when it moves.
    std::atomic<unsigned> liveStateReplacements { 0 };
    float uiScale = 0.9f;
    SharedFloat auditionFrequencyHz { 1000.0f };
    std::atomic<bool> auditionActive { false };

    // AutoMaster (plugin/AutoMasterControl.cpp): runs, capture, target ---------
    AutoMasterControl& getAutoMaster() noexcept { return autoMaster; }
    const AutoMasterControl& getAutoMaster() const noexcept { return autoMaster; }

    // The chain (chain/MasteringChain) -----------------------------------------
    // The processor hands it every block with the settings made from the
    // parameters; it publishes into meters, holds and spectralDisplay.
    MasteringChain chain;
    SpectralDisplayFeed spectralDisplay;   // the editor reads Spectral's display only here

    // The chain's settings for the next block: the parameters' values, the
    // audition, the AutoMaster's pass-through and what the window shows.
    ChainSettings currentChainSettings() const noexcept;

    // Host bypass: the input, delayed by exactly the latency the host was told.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    PanBandAnalysis panBandAnalysis;   // publishes into panBands under panBandsLock

    // Editor's meter reset: the audio thread restarts the integrated loudness
    // at its next block, so the reset always takes effect whole.
    void requestMeterReset() noexcept;

private:
    // The chain's taps: the AutoMaster capture and the display analysis.
    struct AudioTaps : ChainTaps
    {
        explicit AudioTaps (OrvelleBeta3Processor& p) : owner (p) {}
        void passThroughInput (const juce::AudioBuffer<float>& input) override { owner.autoMaster.captureInputBlock (input); }
        void outputBlock (const ChainBlock& block) override { owner.processMeterEngineFeeds (block); }
        OrvelleBeta3Processor& owner;
    };
    AudioTaps audioTaps { *this };

    void processMeterEngineFeeds (const ChainBlock& block);

    AutoMasterControl autoMaster { params, *this, sessionLock };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleBeta3Processor)
};
