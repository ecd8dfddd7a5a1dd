#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestEnvironment.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before JUCE starts: the application folders are read from the environment.
    vantor::test::TestEnvironment::isolateHome();

    // The test thread is the message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    vantor::test::TestEnvironment::removeHome();
    return result;
}
