/*
 * Shows the manager's presets in a list and deletes the selected one through a button. The presets
 * vector is a snapshot that the list's callbacks read by row, and refreshList is where it is
 * replaced. Selection changes and refreshes both end in updateRemoveButton, so the button follows
 * the selected row's read-only state.
 */
#include "mapping/presets/CustomMappingPresetManagerDialog.h"

#include "engine/core/LogLine.h"

CustomMappingPresetManagerDialog::CustomMappingPresetManagerDialog (CustomMappingPresetManager& m) : manager (&m)
{
    addAndMakeVisible (list);
    list.setModel (this);
    list.setOutlineThickness (1);

    addAndMakeVisible (removeButton);
    removeButton.setIconName ("Minus.svg");
    removeButton.setTinted();
    removeButton.clicked.connect (this, [this] { removeSelectedItem(); });

    refreshList();
    updateRemoveButton();
    setSize (defaultWidth, defaultHeight);
}

CustomMappingPresetManagerDialog::~CustomMappingPresetManagerDialog()
{
    // The list holds a plain pointer to this object as its model and is destroyed after this body,
    // so the link is cut first.
    list.setModel (nullptr);
}

void CustomMappingPresetManagerDialog::refreshList()
{
    // The snapshot is replaced before updateContent, which asks getNumRows for the new count. The
    // button is updated explicitly because the same row may now show another preset.
    presets = manager->getUserPresets();
    list.updateContent();
    list.repaint();
    updateRemoveButton();
}

void CustomMappingPresetManagerDialog::removeSelectedItem()
{
    // Without a selection the row is -1, which the range check turns away.
    const int row = list.getSelectedRow (0);
    VANTOR_LOG (1) << "row" << row;
    if (row < 0 || row >= (int) presets.size())
        return;

    // This reference points into the vector that refreshList replaces, so it must not be used
    // after that call.
    const auto& preset = presets[(size_t) row];
    const auto value = preset.getValue();
    if (! preset.isReadOnly() && value.startsWith (CustomMappingPresetManager::valuePrefix) && manager->hasPreset (value))
        manager->deletePreset (value);

    refreshList();
}

int CustomMappingPresetManagerDialog::getNumRows()
{
    return (int) presets.size();
}

void CustomMappingPresetManagerDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) presets.size())
        return;

    if (selected)
    {
        g.setColour (findColour (juce::TextEditor::highlightColourId));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (findColour (juce::TextEditor::textColourId));
    // Leaves 3 pixels on each side: a width of 300 gives 294, and anything below 7 gives 0 rather
    // than a negative size.
    const int w = width < 7 ? 0 : width - 6;
    const int h = height < 7 ? 0 : height - 6;
    g.drawText (presets[(size_t) row].getName(), 3, 3, w, h, juce::Justification::centredLeft, true);
}

void CustomMappingPresetManagerDialog::selectedRowsChanged (int)
{
    updateRemoveButton();
}

// Enabled for a selected preset that may be deleted.
void CustomMappingPresetManagerDialog::updateRemoveButton()
{
    const int row = list.getSelectedRow (0);
    removeButton.setEnabled (row >= 0 && row < (int) presets.size() && ! presets[(size_t) row].isReadOnly());
}

void CustomMappingPresetManagerDialog::resized()
{
    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.templateRows = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (25)) };
    grid.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (25)) };
    grid.columnGap = juce::Grid::Px (10);
    grid.rowGap = juce::Grid::Px (10);
    // The list spans both columns of the first row. At 300 by 250 the area is 280 by 230, so the
    // list gets 280 by 195 and the button 25 by 25 in the bottom right corner.
    grid.items = {
        juce::GridItem (list).withArea (1, 1, 2, 3),
        juce::GridItem (removeButton).withArea (2, 2),
    };

    auto area = getLocalBounds().reduced (10);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    grid.performLayout (area);
}
