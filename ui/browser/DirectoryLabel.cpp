/*
 * Shows the folder of a sample path as a button and relays the choice made in the browser it
 * opens.
 */
#include "ui/browser/DirectoryLabel.h"

#include "state/locations/PathHelpers.h"
#include "ui/editor/AudioProcessorEditor.h"

DirectoryLabel::DirectoryLabel()
{
    setDisclosureStyle();
    onPress = [this] { openBrowser(); };
    presenter.sampleChosen.connect (this, [this] (const SampleSource& source) { sampleChosen.fire (source); });
    // The flag is ignored: updateTextColour() asks isActive(), which reads the presenter's own
    // state.
    presenter.visibilityChanged.connect (this, [this] (bool) {
        updateTextColour();
        repaint();
    });
}

DirectoryLabel::~DirectoryLabel() = default;

void DirectoryLabel::setPath (const juce::String& newPath)
{
    path = newPath;
    const bool isFolder = juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
    // Both the folder /kits/a and the file /kits/a/kick.wav show as a.
    setText (isFolder ? getPathLastPiece (path) : getPathLastPiece (getPathParentText (path)));
}

void DirectoryLabel::openBrowser()
{
    if (auto* editor = findParentComponentOfClass<AudioProcessorEditor>())
        presenter.present (*editor, path, nullptr);
}
