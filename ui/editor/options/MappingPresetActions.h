#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "mapping/presets/CustomMappingPresetManager.h"

class AudioProcessorEditor;
class OverlayAlert;

// The "MIDI Map Presets" sub-menu and what its entries do: replace the state's mapping with a
// built-in, the kit's General MIDI or a user preset, save the mapping as a preset, manage the
// presets, and the General MIDI hint with its undo. Message thread.
class MappingPresetActions : public Object
{
public:
    explicit MappingPresetActions (AudioProcessorEditor& editor);
    ~MappingPresetActions() override;

    juce::String getTypeName() const override { return "MappingPresetActions"; }

    void addMappingPresetItems (juce::PopupMenu& menu);

    // Replaces every mapping table with the source's children and names the preset.
    void applyMappingPreset (const juce::ValueTree& source, const juce::String& presetName);
    void saveMappingPreset();
    void showMappingPresetManager();
    // A banner with one button that applies offeredMapping.
    void showGeneralMidiHint (const juce::ValueTree& offeredMapping, const juce::String& buttonText);

    CustomMappingPresetManager& getPresets() { return mappingPresets; }
    OverlayAlert* getHint() const { return mappingHint.get(); }

    static juce::String generalMidiHintText();

private:
    void chooseGeneralMidi (juce::ValueTree generalMidi, bool provided);
    void removeHint();

    AudioProcessorEditor& editor;
    CustomMappingPresetManager mappingPresets;
    std::unique_ptr<OverlayAlert> mappingHint;
};
