#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/kits/Kit.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/TextButton.h"

class AudioProcessor;

// The panel shown before a kit export asks for its file: creator and description of the kit,
// and whether its samples go into the kit file or stay outside it at relative locations.
class ExportKitDialog : public juce::Component, public Object
{
public:
    // Reads the kit's "meta", the remembered creator and the pads' sample files of the processor.
    explicit ExportKitDialog (AudioProcessor& processor);
    // The same from its parts: each pad's sample path as the pad shows it, for the pads that exist.
    ExportKitDialog (juce::ValueTree state, juce::PropertiesFile& settings, const juce::StringArray& padSamplePaths);

    juce::String getTypeName() const override { return "ExportKitDialog"; }

    Nano::Signal<void (Kit::SaveOptions)> exportRequested;

    void onExport();
    void onCancel();

    void resized() override;

    juce::TextEditor& getCreatorEditor() { return creatorEditor; }
    juce::TextEditor& getDescriptionEditor() { return descriptionEditor; }
    juce::ToggleButton& getBundleOption() { return bundleOption; }
    juce::ToggleButton& getRelativeOption() { return relativeOption; }
    TextButton& getExportButton() { return exportButton; }
    TextButton& getCancelButton() { return cancelButton; }

private:
    void checkSampleFiles (const juce::StringArray& padSamplePaths);
    void close();

    juce::ValueTree state;
    juce::PropertiesFile& settings;
    Label creatorLabel, descriptionLabel;
    juce::TextEditor creatorEditor, descriptionEditor;
    juce::ToggleButton bundleOption, relativeOption;
    TextButton exportButton, cancelButton;
};
