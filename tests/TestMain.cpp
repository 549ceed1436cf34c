#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "BareDisplay.h"

// The processors start timers and post messages, so the tests run with JUCE's
// message manager set up on the main thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
