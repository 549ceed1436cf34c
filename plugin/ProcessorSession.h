#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

// The session around the live parameters: the A/B slots and the window's
// scale. The host may save or restore on a thread of its own while the
// window switches slots: the slots, the AutoMaster target and its name are
// changed only under sessionLock, which the audio thread never takes.
struct ProcessorSession
{
    juce::CriticalSection sessionLock;
    juce::ValueTree factoryState;          // the parameters as a fresh instance has them
    juce::ValueTree inactiveSlotState;     // the slot not playing
    std::atomic<int> abActive { 0 };       // 0 = A, 1 = B
    // Counts every replacement of the whole live state (a session restored by
    // the host, a slot switch, a copy into the active slot, a preset); the
    // window's knob sweeps stop when it moves.
    std::atomic<unsigned> liveStateReplacements { 0 };
    float uiScale = 0.9f;
    // A restored session that differs from a fresh instance (or an instance
    // whose intro has played).
    bool stateModified = false;
};
