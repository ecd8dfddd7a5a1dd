#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/editor/options/MappingPresetActions.h"
#include "ui/editor/options/OptionActions.h"
#include "ui/editor/options/UpdateResultPresenter.h"

class AudioProcessorEditor;

// The editor's options menu, built afresh for every request from the live settings and state,
// with the actions its entries run. Kit entries are the shared commands, invoked through the
// processor's command manager. Message thread.
class OptionsMenu : public Object
{
public:
    explicit OptionsMenu (AudioProcessorEditor& editor);
    ~OptionsMenu() override;

    juce::String getTypeName() const override { return "OptionsMenu"; }

    // Follows the settings file and presents an update result that is already waiting.
    void start();

    // The menu as it would be shown now; altHeld adds the export entry.
    juce::PopupMenu build (bool altHeld);
    // Shows it under the target; returns at once.
    void show (bool altHeld, juce::Component& target);

    // The update check the editor presents; null until one exists.
    void setUpdateService (UpdateCheckService* service, std::shared_ptr<UpdateViewers> viewers);

    OptionActions& getActions() { return actions; }
    MappingPresetActions& getPresetActions() { return presetActions; }
    UpdateResultPresenter& getUpdates() { return updates; }

private:
    AudioProcessorEditor& editor;
    UpdateResultPresenter updates;
    OptionActions actions;
    MappingPresetActions presetActions;
};
