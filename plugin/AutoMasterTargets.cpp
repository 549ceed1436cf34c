// The AutoMaster's user targets on the processor: saving, deleting and clearing
// the current target, and making one from a reference track.

#include "OrvelleBeta3Processor.h"
#include "SettingsFiles.h"
#include "automaster/ReferenceTrack.h"
#include "TargetFiles.h"

namespace
{
    const juce::Identifier targetNameProperty ("amTargetName");
}

// Writes the current user target under the wished name (made a legal, unused
// file name) and hands back the name saved under.
bool OrvelleBeta3Processor::saveCurrentTarget (juce::String& name)
{
    const juce::ScopedLock sl (session.sessionLock);

    const auto target = autoMaster.getTarget();
    if (! target.hasTarget)
        return false;

    const auto saved = automaster::writeNewTargetFile (automaster::sanitiseTargetName (name), target);
    if (! saved)
        return false;

    autoMaster.setTarget (target, *saved);
    parameters.state.setProperty (targetNameProperty, *saved, nullptr);
    name = *saved;
    return true;
}

// Clears the current target when it is the one deleted.
void OrvelleBeta3Processor::deleteUserTarget (const juce::String& name)
{
    const auto file = getTargetFile (name);
    if (file.existsAsFile())
        file.deleteFile();

    const juce::ScopedLock sl (session.sessionLock);
    if (autoMaster.getTarget().hasTarget && autoMaster.getTargetName() == name)
        clearTarget();
}

void OrvelleBeta3Processor::clearTarget()
{
    const juce::ScopedLock sl (session.sessionLock);
    autoMaster.setTarget (AutoMasterTarget(), {});
    parameters.state.removeProperty (targetNameProperty, nullptr);
}

// A finished track as the current target, named after its file (its first
// 30 s, at least 15 s). On failure the error names the reason and nothing changes.
bool OrvelleBeta3Processor::loadReferenceTrack (const juce::File& file, juce::String& error)
{
    const auto imported = automaster::importReferenceTrack (file, sampleRate);
    if (! imported.target)
    {
        error = imported.error;
        return false;
    }

    useReferenceTarget (*imported.target, file.getFileNameWithoutExtension());
    return true;
}

// A reference measured elsewhere (the window reads tracks off the message
// thread) as the current target under a name; nothing is saved.
void OrvelleBeta3Processor::useReferenceTarget (const AutoMasterTarget& target, const juce::String& name)
{
    auto used = target;
    used.hasTarget = true;
    autoMaster.setTarget (used, name);
}
