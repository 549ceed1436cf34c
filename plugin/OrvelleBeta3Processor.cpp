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
      params (parameters)
{
    session.uiScale = loadUiScale();

    // An old debugging mode left a file here; remove it at every start. Folders
    // beside it are the user's and are never deleted.
    removeDebugLeftovers();

    session.factoryState = parameters.copyState();
    session.inactiveSlotState = session.factoryState.createCopy();

    // Slot A starts from the user default preset when there is one.
    applyUserDefault();

    // The tips are fetched when a window opens, not for every instance a host
    // scans (see the editor).
}

OrvelleBeta3Processor::~OrvelleBeta3Processor()
{
    // The AutoMaster's worker is cancelled and joined by autoMaster's own
    // destructor, before the parameters it reads go.
    LoadingPhrasesService::shutdown (feeds.phrasesState);
}

bool OrvelleBeta3Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The stages handle one or two channels; anything else would reach them with
    // channels they do not have.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

// In a VST3 host the "bypass" parameter is the host's bypass, so the host
// lists one bypass and its bypass button drives ours. Elsewhere it stays an
// ordinary parameter: an LV2 host has a bypass port of its own, which the
// framework would otherwise write into this parameter in every block.
juce::AudioProcessorParameter* OrvelleBeta3Processor::getBypassParameter() const
{
    return wrapperType == wrapperType_VST3 ? params.param (orvelle::ParamId::bypass) : nullptr;
}

// An LV2 host knows a parameter's value only from the plug-in's change
// messages. Tells it every value, changed or not: when it starts (a new
// instance may start from the user default) and after a restore.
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
