#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "mapping/presets/CustomMappingPresetManager.h"
#include "ui/toolkit/DrawableButton.h"

// The list of the user's mapping presets with a button that deletes the selected one's file.
// Presets of the install location can be selected but not removed.
class CustomMappingPresetManagerDialog : public juce::Component, public juce::ListBoxModel, public Object
{
public:
    static constexpr int defaultWidth = 300;
    static constexpr int defaultHeight = 250;

    explicit CustomMappingPresetManagerDialog (CustomMappingPresetManager& manager);
    ~CustomMappingPresetManagerDialog() override;

    juce::String getTypeName() const override { return "CustomMappingPresetManagerDialog"; }

    void refreshList();
    void removeSelectedItem();

    juce::ListBox& getList() { return list; }
    DrawableButton& getRemoveButton() { return removeButton; }
    const std::vector<CustomMappingPresetManager::Preset>& getPresets() const { return presets; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void resized() override;

private:
    void updateRemoveButton();

    CustomMappingPresetManager* manager;
    juce::ListBox list;
    DrawableButton removeButton { {} };
    std::vector<CustomMappingPresetManager::Preset> presets;
};
