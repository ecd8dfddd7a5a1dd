/*
 * Collects a kit's creator, its description and the way its samples are stored, then hands save
 * options to the listeners. The constructor fills the fields from the state, with the settings as
 * fallback for the creator. Nothing is written until onExport, which stores the texts, emits
 * exportRequested and then closes the overlay; onCancel only closes it.
 */
#include "ui/toolkit/ExportKitDialog.h"

#include "engine/AudioProcessor.h"
#include "engine/core/TrackedPointer.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "ui/toolkit/OverlayModalDialog.h"

namespace
{
const juce::Identifier metaId ("meta");
const juce::Identifier creatorId ("creator");
const juce::Identifier descriptionId ("description");
const juce::String kitCreatorKey = "KitCreator";

// Null sounds are left out, but an empty path is kept so that checkSampleFiles can turn the
// relative option off for it.
juce::StringArray padSamplePathsOf (AudioProcessor& processor)
{
    juce::StringArray paths;
    for (const auto& sound : processor.getVoiceDispatcher().getSounds())
        if (sound != nullptr)
            paths.add (sound->getEffectiveSource().path);
    return paths;
}
} // namespace

ExportKitDialog::ExportKitDialog (AudioProcessor& processor)
    : ExportKitDialog (processor.getState(), processor.getSettings(), padSamplePathsOf (processor))
{
}

// Copies of a ValueTree share their data, so what onExport writes reaches the caller's tree. The
// settings are held by reference and must outlive the dialog.
ExportKitDialog::ExportKitDialog (juce::ValueTree s, juce::PropertiesFile& file, const juce::StringArray& padSamplePaths)
    : state (std::move (s)), settings (file)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &creatorLabel, &creatorEditor, &descriptionLabel,
                                                                       &descriptionEditor, &bundleOption, &relativeOption,
                                                                       &exportButton, &cancelButton })
        addAndMakeVisible (c);
    // The change of size calls resized, which lays out the children.
    setSize (350, 195);

    creatorLabel.setText (TRANS ("Creator:"), juce::dontSendNotification);
    descriptionLabel.setText (TRANS ("Description:"), juce::dontSendNotification);
    for (auto* label : { &creatorLabel, &descriptionLabel })
        label->setJustificationType (juce::Justification::centredRight);

    // A plain lookup: without a "meta" child the properties read as empty, and opening the dialog
    // adds nothing to the state.
    const auto meta = state.getChildWithName (metaId);
    auto creator = meta.getProperty (creatorId).toString();
    if (creator.isEmpty())
        creator = settings.getValue (kitCreatorKey);
    creatorEditor.setText (creator, true);
    descriptionEditor.setText (meta.getProperty (descriptionId).toString(), true);
    for (auto* editor : { &creatorEditor, &descriptionEditor })
    {
        editor->setMultiLine (false);
        editor->setSelectAllWhenFocused (true);
    }

    bundleOption.setButtonText (TRANS ("Bundle all samples in your \".%1\" kit file.").replace ("%1", "vantor"));
    relativeOption.setButtonText (TRANS ("Don't bundle samples in the \"%1\" kit file: store their location relative to the kit file.")
                                      .replace ("%1", "vantor"));
    // The shared group keeps the two options exclusive. Bundling starts selected, so disabling the
    // relative option later never leaves a disabled choice switched on.
    bundleOption.setRadioGroupId (1);
    relativeOption.setRadioGroupId (1);
    bundleOption.setToggleState (true, juce::dontSendNotification);

    exportButton.setButtonText (TRANS ("Export"));
    exportButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    exportButton.clicked.connect (this, [this] { onExport(); });
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.clicked.connect (this, [this] { onCancel(); });

    checkSampleFiles (padSamplePaths);
}

// One unsuitable path is enough to disable the option; an empty list leaves it enabled.
void ExportKitDialog::checkSampleFiles (const juce::StringArray& padSamplePaths)
{
    // Relative locations need every sample as a file on disk.
    for (const auto& path : padSamplePaths)
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        {
            relativeOption.setEnabled (false);
            return;
        }
}

void ExportKitDialog::resized()
{
    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;
    using Track = juce::Grid::TrackInfo;
    using Item = juce::GridItem;

    // Areas are given as row start, column start, row end, column end, with lines counted from 1.
    // At 350 x 195 the columns share 350 - 20 = 330 px as 82.5, 82.5 and 165, and the option rows
    // share 195 - 75 - 40 = 80 px as 40 each. The labels have no area and fall into the only free
    // cells, at the start of rows 1 and 2.
    juce::Grid grid;
    grid.columnGap = Px (10);
    grid.rowGap = Px (10);
    grid.templateColumns = { Track (Fr (1)), Track (Fr (1)), Track (Fr (2)) };
    grid.templateRows = { Track (Px (25)), Track (Px (25)), Track (Fr (1)), Track (Fr (1)), Track (Px (25)) };
    grid.items = { Item (creatorLabel), Item (creatorEditor).withArea (1, 2, 2, 4),
                   Item (descriptionLabel), Item (descriptionEditor).withArea (2, 2, 3, 4),
                   Item (bundleOption).withArea (3, 1, 4, 4), Item (relativeOption).withArea (4, 1, 5, 4),
                   Item (exportButton).withArea (5, 1, 6, 3), Item (cancelButton).withArea (5, 3, 6, 4) };
    grid.performLayout (getLocalBounds());
}

void ExportKitDialog::onExport()
{
    // Without an undo manager these edits cannot be undone.
    auto meta = state.getOrCreateChildWithName (metaId, nullptr);
    meta.setProperty (creatorId, creatorEditor.getText(), nullptr);
    meta.setProperty (descriptionId, descriptionEditor.getText(), nullptr);

    settings.setValue (kitCreatorKey, creatorEditor.getText());
    if (settings.needsToBeSaved())
        settings.save();

    Kit::SaveOptions options;
    options.stripOrigins = true;
    // The radio group makes "not bundled" mean relative.
    options.useRelativeLocations = ! bundleOption.getToggleState();
    options.addToRecentlyUsed = true;

    TrackedPointer<ExportKitDialog> self (this);
    // Slots run while the dialog is still open and see the new texts in the state. One of them may
    // delete the dialog, and then close must not run.
    exportRequested (options);
    if (self != nullptr)
        close();
}

void ExportKitDialog::onCancel()
{
    close();
}

void ExportKitDialog::close()
{
    // A handler that already showed another dialog keeps it: only our own overlay is closed.
    if (auto* dialog = findParentComponentOfClass<OverlayModalDialog>())
        if (auto* host = dialog->getHost(); host != nullptr && host->getModalDialog() == dialog)
            host->dismissModalDialog (false);
}
