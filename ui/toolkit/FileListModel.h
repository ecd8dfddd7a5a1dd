#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The rows of the modified-samples prompt's list: each file's icon and name.
class FileListModel : public juce::ListBoxModel, public Object
{
public:
    // Row text takes the list's text colour from this component when given, else from the
    // default look-and-feel.
    explicit FileListModel (juce::Component* colourSource = nullptr) : colours (colourSource) {}

    juce::String getTypeName() const override { return "FileListModel"; }

    void addFile (const juce::File& file) { files.add (file); }
    int getNumRows() override { return files.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

private:
    juce::Array<juce::File> files;
    juce::Component::SafePointer<juce::Component> colours;
};
