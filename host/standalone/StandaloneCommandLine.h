#pragma once

#include <juce_core/juce_core.h>

// The standalone program's command line: tokens split at blanks, a quoted part kept whole with
// its quotes (removed where a token is used as a path), options matched exactly.
class StandaloneCommandLine
{
public:
    explicit StandaloneCommandLine (const juce::String& commandLine);

    const juce::StringArray& getTokens() const { return tokens; }
    bool has (const juce::String& option) const { return tokens.contains (option); }
    void remove (const juce::String& option) { tokens.removeString (option); }

    // The arguments of "--convert": the tokens that follow it, up to three, stopping at the
    // program's own options. Empty when there is no "--convert".
    juce::StringArray getConvertArguments() const;

    // The kit file named by the first token ("...vantor", case ignored), quotes removed; empty
    // when the first token names none.
    juce::String takeKitFile();

    // The paths that follow each "--mapping", in order; a trailing "--mapping" counts as missing.
    juce::StringArray getMappingPaths (int& missing) const;

    static bool isOption (const juce::String& token);

private:
    juce::StringArray tokens;
};
