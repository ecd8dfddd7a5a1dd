// The standalone deliverable runs the program's own application instead of the framework's.
#include "host/standalone/StandaloneApplication.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApplication();
}
