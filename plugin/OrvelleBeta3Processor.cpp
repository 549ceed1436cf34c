#include "OrvelleBeta3Processor.h"
#include "SettingsFiles.h"
#include "editor/OrvelleBeta3Editor.h"

juce::AudioProcessorValueTreeState::ParameterLayout OrvelleBeta3Processor::createParameterLayout()
{
    return orvelle::createParameterLayout();
}

OrvelleBeta3Processor::OrvelleBeta3Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "Parameters", createParameterLayout()),
      params (parameters),
      phrasesState (std::make_shared<LoadingPhrasesService::State>()),
      uiScale (loadUiScale())
{
    // An old debugging mode left a file here; remove it at every start. Folders
    // beside it are the user's and are never deleted.
    removeDebugLeftovers();

    factoryState = parameters.copyState();
    inactiveSlotState = factoryState.createCopy();

    // Slot A starts from the user default preset when there is one.
    applyUserDefault();

    // The tips are fetched when a window opens, not for every instance a host
    // scans (see the editor).
}

OrvelleBeta3Processor::~OrvelleBeta3Processor()
{
    // The AutoMaster's worker is cancelled and joined by autoMaster's own
    // destructor, before the parameters it reads go.
    LoadingPhrasesService::shutdown (phrasesState);
}

bool OrvelleBeta3Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The stages handle one or two channels; anything else would reach them with
    // channels they do not have.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorParameter* OrvelleBeta3Processor::getBypassParameter() const
{
    return wrapperType == wrapperType_VST3 ? params.param (orvelle::ParamId::bypass) : nullptr;
}

void OrvelleBeta3Processor::announceParametersToHost()
{
    // The LV2 wrapper sends the host one value message per parameter it is told
    // has changed, with its next block.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

// prepareToPlay, releaseResources and processBlock: ProcessorAudio.cpp.

juce::AudioProcessorEditor* OrvelleBeta3Processor::createEditor()
{
    return new OrvelleBeta3Editor (*this);
}

// getStateInformation and setStateInformation: SessionState.cpp.

// The host's factory entry.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvelleBeta3Processor();
}
