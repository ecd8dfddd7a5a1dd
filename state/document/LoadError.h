#pragma once

#include <juce_core/juce_core.h>

// The outcome of a kit load or a state restore. Code 0 success (a warning when flagged),
// 1 cannot open, 2 not recognised, 3 version not loadable.
class LoadError
{
public:
    LoadError() = default;
    LoadError (int errorCode, const juce::String& errorMessage) : code (errorCode), message (errorMessage) {}

    int getCode() const { return code; }
    bool isWarning() const { return warning; }
    const juce::String& getMessage() const { return message; }
    void markAsWarning() { warning = true; }

    // The text shown when a failing loader gives none.
    static juce::String getDefaultMessage();

private:
    int code = 0;
    bool warning = false;
    juce::String message;
};

// Stores {code, no warning, message} in error; an empty message becomes the default text. Null does nothing.
void setLoadError (LoadError* error, int code, const juce::String& message);
