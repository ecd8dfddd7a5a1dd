/*
 * Turns a sample path into a two-coloured text line and passes on what the sample browser reports.
 * setSource stores the path and rebuildText draws it, also after a colour change. The presenter
 * answers through two signals: a chosen sample is only fired onwards, so the text stays until
 * setSource is called, and the shown state is mirrored in browserShown and the button.
 */
#include "ui/browser/SampleSourceLabel.h"

#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/ColourIds.h"

SampleSourceLabel::SampleSourceLabel() : presenter (std::make_unique<DirectoryBrowserPresenter>())
{
    browseButton.setIconName ("SampleBrowser.svg");
    browseButton.setOnIconName ("SampleBrowserOpen.svg");
    browseButton.clicked.connect (this, [this]
    {
        if (! browserShown)
            openBrowser();
    });
    addAndMakeVisible (browseButton);
    clicked.connect (this, [this] { openBrowser(); });
    presenter->sampleChosen.connect (this, [this] (const SampleSource& chosen) { sampleChosen.fire (chosen); });
    presenter->visibilityChanged.connect (this, [this] (bool shown)
    {
        browserShown = shown;
        browseButton.setToggleState (shown, juce::dontSendNotification);
    });
}

SampleSourceLabel::~SampleSourceLabel()
{
    // The presenter goes first, while the members its signal handlers write to still exist.
    presenter.reset();
}

void SampleSourceLabel::setSource (const FilePath& newPath)
{
    path = newPath;
    rebuildText();
}

void SampleSourceLabel::rebuildText()
{
    if (! path.exists())
    {
        setAttributedText ({});
        browseButton.setVisible (true);
        return;
    }

    const auto folderColour = AccentYellow.interpolatedWith (findColour (OverviewBackgroundColourId, true), 0.4f);
    // The nested rebuildText finds the colours equal, skips this step and builds the text; then
    // the outer call builds it once more.
    if (findColour (juce::Label::textColourId) != folderColour)
        setColour (juce::Label::textColourId, folderColour); // comes back through colourChanged

    const auto file = path.getFile();
    juce::AttributedString text;
    text.append (file.getParentDirectory().getFileName() + juce::String (juce::CharPointer_UTF8 (" \xe2\x9f\xa9 ")), folderColour);
    text.append (file.getFileNameWithoutExtension(), AccentYellow);
    setAttributedText (text);
    browseButton.setVisible (false);
}

void SampleSourceLabel::colourChanged()
{
    rebuildText();
}

void SampleSourceLabel::openBrowser()
{
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    if (editor == nullptr)
        return;
    presenter->present (*editor, path.path, nullptr);
}

void SampleSourceLabel::resized()
{
    SampleLabel::resized();
    // A height of 20 gives a button of 18 by 17; jmax keeps tiny heights from going negative.
    browseButton.setBounds (1, 0, juce::jmax (0, getHeight() - 2), juce::jmax (0, getHeight() - 3));
}
