#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's 20 user commands, all in the category "Application".
struct ApplicationCommands
{
    enum Id : int
    {
        newKit = 720641,
        openKit = 720642,
        saveKit = 720643,
        saveKitAs = 720644,
        addToUserKits = 720645,
        shareKit = 720646,
        exportKitForDistribution = 720647,
        showAudioSettings = 720648,
        enterFullscreen = 720649,
        previousSample = 720650,
        nextSample = 720651,
        reverseSample = 720652,
        loadSample = 720653,
        copyPad = 720654,
        pastePad = 720655,
        clearPad = 720656,
        renamePad = 720657,
        showFile = 720658,
        exportDebug = 720659,
        printNodeDebug = 720660
    };

    static constexpr int firstId = newKit;
    static constexpr int numCommands = 20;
    static constexpr const char* category = "Application";
};

// Registers the 20 commands on a processor's own manager; default keys only in the standalone program.
void registerApplicationCommands (juce::ApplicationCommandManager& manager);
