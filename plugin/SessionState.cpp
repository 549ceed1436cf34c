// The processor's saved state: the host's session block with the two setting
// slots, the A/B operations, the user default applied at start-up and the
// AutoMaster target restored by name.

#include "SessionState.h"
#include "TargetFiles.h"
#include "OrvelleBeta3Processor.h"
#include "SettingsFiles.h"
#include "platform/UntrustedText.h"
#include "Presets.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
    const juce::Identifier sessionType ("ORVELLE_SESSION");
    const juce::Identifier activeSlotType ("ACTIVE");
    const juce::Identifier inactiveSlotType ("INACTIVE");
    const juce::Identifier abActiveProperty ("abActive");
    const juce::Identifier presetNameProperty ("presetName");
    const juce::Identifier targetNameProperty ("amTargetName");
    const juce::Identifier paramIdProperty ("id");
    const juce::Identifier paramValueProperty ("value");

    // "VC2!" read as a little-endian 32-bit number: the framework's XML state block.
    constexpr juce::uint32 stateBlockMagic = 0x21324356;

    // True for a value the parameters can take: a finite number, stored either
    // as a number or as text that is nothing but a number.
    bool readFiniteNumber (const juce::var& value, double& result)
    {
        if (value.isString())
        {
            // A number too large or too small for a double is refused like
            // infinity, not read as zero.
            const auto number = parseFiniteNumber (value.toString());
            if (! number)
                return false;

            result = *number;
            return true;
        }

        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        {
            result = static_cast<double> (value);
            return std::isfinite (result);
        }

        return false;
    }

    // The value clamped into the range as the parameter, which holds a float,
    // takes it. A number a hair outside the range whose float is the range's
    // end is kept as read: the framework writes some float ends (0.1) as text
    // that reads just beyond them, and a saved value comes back as written.
    double clampedAsTaken (double value, const juce::NormalisableRange<float>& range)
    {
        const auto taken = std::abs (value) <= (double) std::numeric_limits<float>::max() ? (double) (float) value : value;
        if (taken < (double) range.start)
            return range.start;
        if (taken > (double) range.end)
            return range.end;
        return value;
    }

    // Makes a restored parameter tree carry the parameter state's own type, so
    // that a legacy tree written as "parameters" is saved back as "Parameters".
    juce::ValueTree withType (const juce::ValueTree& tree, const juce::Identifier& type)
    {
        if (tree.getType() == type)
            return tree;

        juce::ValueTree renamed (type);
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        return renamed;
    }

    // The session block's XML, or nothing when the block is not one of ours.
    std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
    {
        // A block far beyond any session is refused before it is looked at.
        if (data == nullptr || sizeInBytes < 9 || (size_t) sizeInBytes > maxUntrustedTextBytes)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMagic)
            return {};

        const auto storedLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
        if (storedLength <= 0)
            return {};

        // Only the bytes that are there, and only when they are proper text.
        const auto length = juce::jmin (storedLength, sizeInBytes - 8);
        const auto decoded = textFromUntrustedBytes (bytes + 8, static_cast<size_t> (length));
        if (! decoded)
            return {};

        const auto text = decoded->trimEnd();
        auto xml = parseUntrustedXml (text);

        // The parser closes whatever is left open at the end of the text, so a
        // block cut short would restore part of a session: the text must end
        // with the root element's own end.
        if (xml == nullptr || ! (text.endsWith ("</" + xml->getTagName() + ">")
                                  || (xml->getFirstChildElement() == nullptr && text.endsWith ("/>"))))
            return {};

        return xml;
    }

    // Replaces the live parameter state. A parameter the new tree has no entry
    // for keeps its current value: the entry is added with it (the framework
    // would otherwise reset that parameter to its default).
    void replaceLiveState (OrvelleBeta3Processor& p, juce::ValueTree tree)
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || tree.getChildWithProperty (paramIdProperty, ranged->getParameterID()).isValid())
                continue;

            juce::ValueTree entry ("PARAM");
            entry.setProperty (paramIdProperty, ranged->getParameterID(), nullptr);
            entry.setProperty (paramValueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (entry, nullptr);
        }

        p.parameters.replaceState (tree);
        p.getSession().liveStateReplacements.fetch_add (1, std::memory_order_relaxed);
    }
}

//==============================================================================
void migrateParameterState (juce::ValueTree& parameterState)
{
    if (! parameterState.isValid())
        return;

    for (const char* id : { "limClean", "limRByDips", "limRByCap", "limRBySafety" })
    {
        if (parameterState.getChildWithProperty (paramIdProperty, juce::String (id)).isValid())
            continue;

        juce::ValueTree entry ("PARAM");
        entry.setProperty (paramIdProperty, juce::String (id), nullptr);
        entry.setProperty (paramValueProperty, 0.0, nullptr);
        parameterState.appendChild (entry, nullptr);
    }
}

void sanitiseParameterState (juce::ValueTree& parameterState,
                             const juce::AudioProcessorValueTreeState& parameters,
                             const juce::ValueTree& fallback)
{
    for (auto entry : parameterState)
    {
        const auto id = entry.getProperty (paramIdProperty).toString();
        auto* parameter = id.isNotEmpty() ? parameters.getParameter (id) : nullptr;

        if (parameter == nullptr || ! entry.hasProperty (paramValueProperty))
            continue; // unknown entries stay; a missing value means the default

        const auto& range = parameter->getNormalisableRange();
        double value = 0.0;

        if (! readFiniteNumber (entry.getProperty (paramValueProperty), value))
        {
            const auto fallbackEntry = fallback.getChildWithProperty (paramIdProperty, id);

            if (! fallbackEntry.isValid() || ! readFiniteNumber (fallbackEntry.getProperty (paramValueProperty), value))
                value = range.convertFrom0to1 (parameter->getDefaultValue());
        }

        // The value as we read it, never the text as written.
        entry.setProperty (paramValueProperty, exactNumberText (clampedAsTaken (value, range)), nullptr);
    }
}

//==============================================================================
namespace
{
    // The restored session differs from a fresh instance.
    bool differsFromFreshInstance (const OrvelleBeta3Processor& p)
    {
        if (p.getAutoMaster().getTarget().hasTarget || p.getSession().abActive.load() != 0)
            return true;

        for (auto* parameter : p.getParameters())
            if (std::abs (parameter->getValue() - parameter->getDefaultValue()) > 0.0001f)
                return true;

        return false;
    }
}

void OrvelleBeta3Processor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (session.sessionLock);

    juce::ValueTree saved (sessionType);
    saved.setProperty (abActiveProperty, session.abActive.load(), nullptr);

    juce::ValueTree active (activeSlotType);
    active.appendChild (parameters.copyState(), nullptr);
    saved.appendChild (active, nullptr);

    if (session.inactiveSlotState.isValid())
    {
        juce::ValueTree inactive (inactiveSlotType);
        inactive.appendChild (session.inactiveSlotState.createCopy(), nullptr);
        saved.appendChild (inactive, nullptr);
    }

    if (auto xml = saved.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrvelleBeta3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto parameterType = parameters.state.getType();
    const bool isSession = xml->getTagName().equalsIgnoreCase (sessionType.toString());
    const bool isLegacy = ! isSession && xml->getTagName().equalsIgnoreCase (parameterType.toString());

    if (! isSession && ! isLegacy)
        return;

    const auto stored = juce::ValueTree::fromXml (*xml);
    if (! stored.isValid())
        return;

    const juce::ScopedLock sl (session.sessionLock);

    if (isLegacy)
    {
        // An older version stored the bare parameter tree: it becomes slot A.
        auto live = withType (stored, parameterType);
        sanitiseParameterState (live, parameters, parameters.copyState());
        migrateParameterState (live);
        replaceLiveState (*this, live);
        session.inactiveSlotState = session.factoryState.createCopy();
        session.abActive = 0;
    }
    else
    {
        session.abActive = static_cast<int> (stored.getProperty (abActiveProperty, 0)) == 0 ? 0 : 1;

        const auto active = stored.getChildWithName (activeSlotType);
        if (active.getNumChildren() > 0 && active.getChild (0).hasType (parameterType))
        {
            auto live = active.getChild (0).createCopy();
            sanitiseParameterState (live, parameters, parameters.copyState());
            migrateParameterState (live);
            replaceLiveState (*this, live);
        }

        // A stored inactive slot that is not a parameter tree would be restored
        // as the live state on the next switch and make the session unloadable:
        // the factory state takes its place.
        const auto inactive = stored.getChildWithName (inactiveSlotType);
        if (inactive.getNumChildren() > 0 && inactive.getChild (0).hasType (parameterType))
        {
            auto slot = inactive.getChild (0).createCopy();
            sanitiseParameterState (slot, parameters, session.inactiveSlotState.isValid() ? session.inactiveSlotState : session.factoryState);
            migrateParameterState (slot);
            session.inactiveSlotState = slot;
        }
        else
        {
            session.inactiveSlotState = session.factoryState.createCopy();
        }
    }

    restoreTargetFromState();
    undoManager.clearUndoHistory();
    session.stateModified = differsFromFreshInstance (*this);
    announceParametersToHost();
}

//==============================================================================
void OrvelleBeta3Processor::selectAbSlot (int slot)
{
    const juce::ScopedLock sl (session.sessionLock);

    const int target = slot == 0 ? 0 : 1;
    if (target == session.abActive.load())
        return;

    auto keep = parameters.copyState();

    if (session.inactiveSlotState.isValid())
        replaceLiveState (*this, session.inactiveSlotState.createCopy());

    session.inactiveSlotState = keep;
    session.abActive = target;

    restoreTargetFromState();
    undoManager.clearUndoHistory();
}

void OrvelleBeta3Processor::copyAbSlot (int from, int to)
{
    const juce::ScopedLock sl (session.sessionLock);

    const int f = from == 0 ? 0 : 1;
    const int t = to == 0 ? 0 : 1;
    if (f == t)
        return;

    const int active = session.abActive.load();
    const auto source = (f != active && session.inactiveSlotState.isValid()) ? session.inactiveSlotState.createCopy()
                                                                      : parameters.copyState();

    if (t == active)
    {
        replaceLiveState (*this, source);
        restoreTargetFromState();
        undoManager.clearUndoHistory();
    }
    else
    {
        session.inactiveSlotState = source;
    }
}

void OrvelleBeta3Processor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (session.sessionLock);
    parameters.state.setProperty (presetNameProperty, name, nullptr);
}

//==============================================================================
void OrvelleBeta3Processor::applyUserDefault()
{
    applyPresetState (orvelle::presets::readPresetFile (getUserDefaultPresetFile()));
}

// A preset's parameter tree (a preset file, the user default) as the live
// state of the active slot: only a "Parameters" tree is taken; its known
// entries are checked and clamped (unusable values keep the current ones),
// everything else in it is ignored; the target is restored by name, the
// undo history cleared and the host told every value. False, with nothing
// changed, for any other tree.
bool OrvelleBeta3Processor::applyPresetState (const juce::ValueTree& preset)
{
    const auto parameterType = parameters.state.getType();
    if (! preset.isValid() || ! preset.hasType (parameterType))
        return false;

    // Only what a preset carries: its name, its target's name and one entry per
    // known parameter (the first, when a file repeats one).
    juce::ValueTree tree (parameterType);

    for (const auto& property : { presetNameProperty, targetNameProperty })
        if (preset.hasProperty (property))
            tree.setProperty (property, preset[property].toString(), nullptr);

    for (const auto& entry : preset)
    {
        const auto id = entry[paramIdProperty].toString();

        if (entry.hasType ("PARAM") && id.isNotEmpty() && parameters.getParameter (id) != nullptr
            && ! tree.getChildWithProperty (paramIdProperty, id).isValid())
        {
            juce::ValueTree kept ("PARAM");
            kept.setProperty (paramIdProperty, id, nullptr);
            if (entry.hasProperty (paramValueProperty))
                kept.setProperty (paramValueProperty, entry[paramValueProperty], nullptr);
            tree.appendChild (kept, nullptr);
        }
    }

    const juce::ScopedLock sl (session.sessionLock);
    sanitiseParameterState (tree, parameters, parameters.copyState());
    migrateParameterState (tree);
    replaceLiveState (*this, tree);
    restoreTargetFromState();
    undoManager.clearUndoHistory();
    announceParametersToHost();
    return true;
}

void OrvelleBeta3Processor::restoreTargetFromState()
{
    const juce::ScopedLock sl (session.sessionLock);

    const auto name = parameters.state.getProperty (targetNameProperty).toString();

    if (name.isEmpty())
    {
        autoMaster.setTarget (AutoMasterTarget(), {});
        return;
    }

    if (loadTarget (name))
        return;

    autoMaster.setTarget (AutoMasterTarget(), {});

    // A plain name whose file is missing stays in the state: the session may
    // have come from another machine, and the target loads again once its file
    // is there. A name that is not a plain name, or whose file is unreadable,
    // is dropped.
    const auto file = getTargetFile (name);
    if (file == juce::File() || file.exists())
        parameters.state.removeProperty (targetNameProperty, nullptr);
}

bool OrvelleBeta3Processor::loadTarget (const juce::String& name)
{
    const auto file = getTargetFile (name);
    if (file == juce::File())
        return false;

    // The AutoMaster computes with these: a value that is not finite or out of
    // range makes the file unusable rather than the run.
    const auto read = automaster::readTargetFile (file);
    if (! read)
        return false;

    const auto loaded = *read;

    const juce::ScopedLock sl (session.sessionLock);
    autoMaster.setTarget (loaded, name);
    parameters.state.setProperty (targetNameProperty, name, nullptr);
    return true;
}
