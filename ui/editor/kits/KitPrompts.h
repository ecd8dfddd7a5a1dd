#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class AlertComponent;

// The panels that guard and report the current kit: the unsaved-changes question and the list
// of samples edited on disk since the kit was saved.
struct KitPrompts
{
    static constexpr const char* showKitChangeAlertKey = "ShowKitChangeAlert";
    static constexpr int listRowHeight = 22;
    static constexpr int listMaxHeight = 100;
    static constexpr int listWidth = 450;

    // Answers true for "Change Kit" and false for every other way of closing, once. The
    // "Don't show again" choice is stored in the settings only together with "Change Kit".
    static std::unique_ptr<AlertComponent> makeUnsavedChangesPrompt (juce::PropertiesFile& settings,
                                                                     std::function<void (bool)> answer);

    // The list's height for so many rows below its header row.
    static int modifiedSamplesListHeight (int rows);

    static std::unique_ptr<AlertComponent> makeModifiedSamplesPrompt (const juce::Array<juce::File>& files,
                                                                      std::function<void()> reExport);
};
