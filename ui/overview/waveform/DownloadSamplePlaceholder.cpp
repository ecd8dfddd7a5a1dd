/*
 * Shows a sample yet to be downloaded as a button, the file's name and, during a download, a
 * spinner. A click creates a CloudFileDownload for the path given to setFile, and a click while
 * one exists drops it. Its finished signal passes the target path to onDownloaded as a
 * SampleSource; its failed signal removes the spinner.
 */
#include "ui/overview/waveform/DownloadSamplePlaceholder.h"

#include "samples/CloudFileDownload.h"
#include "ui/toolkit/DrawableWaitAnimation.h"

DownloadSamplePlaceholder::DownloadSamplePlaceholder()
{
    button.setIconName ("CloudDownload.svg");
    nameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (button);
    addAndMakeVisible (nameLabel);
    button.clicked.connect (this, [this] { toggleDownload(); });
}

DownloadSamplePlaceholder::~DownloadSamplePlaceholder()
{
    download.reset();
}

void DownloadSamplePlaceholder::setFile (const FilePath& path)
{
    // Without a backslash the index is -1, so the substring starts at 0 and keeps the whole path.
    const int lastSeparator = path.path.lastIndexOfChar ('\\');
    nameLabel.setText (path.path.substring (lastSeparator + 1), juce::dontSendNotification);
    file = path;
}

void DownloadSamplePlaceholder::toggleDownload()
{
    if (download != nullptr)
    {
        cancelDownload();
        return;
    }

    download = std::make_unique<CloudFileDownload>();
    download->sourcePath = file.path;
    download->finished.connect (this, [this] { completed(); });
    download->failed.connect (this, [this] { becameIdle(); });

    spinner = std::make_unique<DrawableWaitAnimation>();
    spinner->replaceColour (juce::Colours::black, findColour (juce::Label::textColourId));
    addAndMakeVisible (*spinner);
    // The new spinner has no bounds until the layout runs again.
    resized();
}

void DownloadSamplePlaceholder::cancelDownload()
{
    if (download == nullptr)
        return;
    download.reset();
    becameIdle();
}

void DownloadSamplePlaceholder::becameIdle()
{
    spinner.reset();
}

void DownloadSamplePlaceholder::completed()
{
    if (download == nullptr || ! onDownloaded)
        return;
    FilePath downloaded (download->targetPath);
    onDownloaded (SampleSource (downloaded));
}

void DownloadSamplePlaceholder::resized()
{
    constexpr int inset = 10, maxHeight = 170, row = 16;
    auto area = getLocalBounds().reduced (inset);
    area.setSize (juce::jmax (0, getWidth() - 2 * inset), juce::jmax (0, getHeight() - 2 * inset));
    // Centres a tall area: a height of 250 leaves 230, capped to 170 at y = 10 + 30 = 40.
    if (area.getHeight() > maxHeight)
        area = area.withY (inset + (area.getHeight() - maxHeight) / 2).withHeight (maxHeight);

    // Reserved even without a spinner, so the name and button stay put when one appears.
    auto spinnerRow = area.removeFromBottom (row);
    nameLabel.setBounds (area.removeFromBottom (row));
    button.setBounds (area);
    if (spinner != nullptr)
        spinner->setBounds (spinnerRow.withSizeKeepingCentre (100, spinnerRow.getHeight()).withY (spinnerRow.getY()));
}
