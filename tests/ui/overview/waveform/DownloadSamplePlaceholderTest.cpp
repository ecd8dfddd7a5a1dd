/*
 * Drives the download placeholder through starting, completing, cancelling and failing, and checks
 * its layout. No real transfer is awaited: the tests fire the download's own finished and failed
 * events by hand and watch the spinner and the callback.
 */
#include "ui/overview/waveform/DownloadSamplePlaceholder.h"

#include "samples/CloudFileDownload.h"
#include "ui/toolkit/DrawableWaitAnimation.h"

#include <gtest/gtest.h>

namespace
{

TEST (DownloadSamplePlaceholder, ClickTogglesTheDownloadAndCompletionHandsBackAFile)
{
    DownloadSamplePlaceholder placeholder;
    placeholder.setBounds (0, 0, 300, 120);
    placeholder.setFile (FilePath (juce::String ("C:\\Users\\me\\OneDrive\\kick.wav")));
    // The Windows-style path is shortened to its last part, while the plain path in the layout
    // test is shown whole.
    EXPECT_EQ (placeholder.getShownName(), "kick.wav");

    int handed = 0;
    SampleSource got;
    placeholder.onDownloaded = [&] (const SampleSource& s) { ++handed; got = s; };

    placeholder.toggleDownload();
    ASSERT_TRUE (placeholder.isDownloading());
    ASSERT_NE (placeholder.getSpinner(), nullptr);
    EXPECT_TRUE (placeholder.getSpinner()->isVisible());

    // The path must be set before the event fires, because the callback hands it on during the
    // firing.
    placeholder.getDownload()->targetPath = "/tmp/kick.wav";
    placeholder.getDownload()->finished.fire();
    EXPECT_EQ (handed, 1);
    EXPECT_TRUE (got.isFile());
    EXPECT_EQ (got.getFilePath().path, "/tmp/kick.wav");
    EXPECT_FALSE (got.getFilePath().needsDownload);

    // A second click cancels: no download, no spinner.
    placeholder.toggleDownload();
    // Completion alone does not return the placeholder to idle; otherwise this toggle would have
    // started a new download.
    EXPECT_FALSE (placeholder.isDownloading());
    EXPECT_EQ (placeholder.getSpinner(), nullptr);

    // A download that ends without a result only goes back to idle.
    placeholder.toggleDownload();
    placeholder.getDownload()->failed.fire();
    EXPECT_EQ (placeholder.getSpinner(), nullptr);
    // The count is still 1 from the first completion, so the failure handed nothing over.
    EXPECT_EQ (handed, 1);
}

TEST (DownloadSamplePlaceholder, LayoutKeepsAGridOf170PixelsCentredAndPlainNames)
{
    DownloadSamplePlaceholder placeholder;
    placeholder.setFile (FilePath (juce::String ("/home/me/snare.wav")));
    EXPECT_EQ (placeholder.getShownName(), "/home/me/snare.wav");
    placeholder.setBounds (0, 0, 300, 400);
    placeholder.toggleDownload();
    // Inset height 380: the 170-px grid starts at 10 + (380 - 170) / 2 = 115.
    EXPECT_EQ (placeholder.getButton().getY(), 115);
    EXPECT_EQ (placeholder.getButton().getHeight(), 170 - 32);
    // The spinner takes the last 16 px of the grid, from 115 + 154 = 269 to 285, and is centred
    // across: (300 - 100) / 2 = 100. It exists here because the download was started first.
    EXPECT_EQ (placeholder.getSpinner()->getBounds(), juce::Rectangle<int> (100, 115 + 154, 100, 16));
}

} // namespace
