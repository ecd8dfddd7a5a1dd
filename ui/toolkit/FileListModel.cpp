#include "ui/toolkit/FileListModel.h"

namespace juce
{
// The framework's icon for a file, as its file browser uses it.
Image juce_createIconForFile (const File& file);
}

void FileListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool)
{
    if (! juce::isPositiveAndBelow (row, files.size()))
        return;

    g.setFont (g.getCurrentFont().withHeight (12.0f));
    const auto& file = files.getReference (row);

    juce::Rectangle<int> textArea (1, 1, w - 2, h - 2);
    if (const auto icon = juce::juce_createIconForFile (file); icon.isValid())
    {
        const int s = juce::jmin (h, w - 2);
        g.drawImageWithin (icon, 3, 3, juce::jmax (s - 4, 0), juce::jmax (h - 6, 0),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        textArea = { s + 1, 1, w - 2 - s, h - 2 };
    }

    // The scheme's list text colour: fixed black would vanish on the dark background.
    auto* source = colours.getComponent();
    g.setColour (source != nullptr ? source->findColour (juce::ListBox::textColourId)
                                   : juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId));
    const auto name = file.getFullPathName().fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    g.drawText (name, textArea, juce::Justification::centredLeft, true);
}
