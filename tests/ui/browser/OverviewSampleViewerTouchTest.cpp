/*
 * Drives the touch sample viewer against real files: three short sine WAVs in one folder, the
 * middle one loaded on pad 1. Stepping slides a neighbour's page into the carousel, and the
 * neighbourChosen signal then reports its file, which the fixture collects in chosen. Nothing here
 * loads the reported file, so the viewer keeps t1 as its sound throughout. Slides, loading and
 * searches finish later, so the tests pump until the result is there before they check it.
 */
#include "ui/overview/OverviewFixture.h"

#include "samples/UIProcessingThreadPool.h"
#include "ui/browser/OverviewSampleViewerTouch.h"
#include "ui/browser/SampleCarouselProxy.h"
#include "ui/browser/SampleSourceLabel.h"
#include "ui/overview/waveform/WaveformEditor.h"
#include "support/ScreenshotFile.h"
#include "ui/overview/look/OSDLookAndFeel.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::pumpUntil;
using vantor::test::WavFixtures;

namespace
{
class OverviewSampleViewerTouchTest : public OverviewFixture
{
protected:
    void SetUp() override
    {
        processor.getSettings().setValue ("PagingCyclesDir", true);
        auto dir = folder / "Toms";
        dir.createDirectory();
        // The names run from t0 to t2, so with t1 on the pad there is a neighbour on either side.
        for (int i = 0; i < 3; ++i)
        {
            files.push_back (dir.getChildFile ("t" + juce::String (i) + ".wav"));
            ASSERT_TRUE (WavFixtures::write (files.back(), WavFixtures::sine (1, 2400, 330.0, rate), rate, 24));
        }
        auto element = SampledSound::makeSoundTree (1, juce::URL (files[1]).toString (false));
        sounds().appendChild (element, nullptr);
        sound = processor.getVoiceDispatcher().getSound (1);
        ASSERT_NE (sound, nullptr);
        // Loading may still be going on after the element is appended. The viewer is built only
        // once it has ended, so no test depends on how far it got.
        ASSERT_TRUE (pumpUntil ([&] { return sound->isLoaded(); }));

        viewer = std::make_unique<OverviewSampleViewerTouch> (processor, 1);
        viewer->setBounds (0, 0, 300, 120);
        viewer->setSound (sound);
        viewer->neighbourChosen.connect ([this] (SampleSource s) { chosen.push_back (s.getFileName()); });
    }

    // Null for an empty page as well as for a page of another type, so callers assert on it before
    // they use it.
    static SampleCarouselProxy* proxyOf (const CarouselComponent::Page& page) { return dynamic_cast<SampleCarouselProxy*> (page.get()); }

    std::vector<juce::File> files;
    std::shared_ptr<SampledSound> sound;
    std::unique_ptr<OverviewSampleViewerTouch> viewer;
    std::vector<juce::String> chosen;
};
} // namespace

TEST (OverviewSampleViewerTouchLayout, IndicatorLineAndPagePosition)
{
    struct Case
    {
        juce::Rectangle<int> cell, dots;
    };
    // The dots are inset by 50 on both sides, with the width stopping at 0. They are up to 10
    // high, but no higher than the cell, and end 2 above its bottom. For the 6 high cell that
    // gives a height of 6 and a top of 6 - 2 - 6 = -2.
    const Case cases[] { { { 0, 0, 300, 96 }, { 50, 84, 200, 10 } },
                         { { 4, 10, 100, 40 }, { 54, 38, 0, 10 } },
                         { { 0, 0, 160, 6 }, { 50, -2, 60, 6 } },
                         { { 0, 0, 0, 0 }, { 50, -2, 0, 0 } } };
    for (const auto& c : cases)
        EXPECT_EQ (OverviewSampleViewerTouch::indicatorBounds (c.cell), c.dots) << c.cell.toString();

    // 255 - (255 - c) x 0.7692308, alpha kept.
    EXPECT_EQ (OverviewSampleViewerTouch::lineColour (juce::Colour (0xff020202)), juce::Colour (0xff3c3c3c));
    // 0x33 is 51: 255 - 204 x 0.7692308 = 98.08, which is 0x62. The alpha of 0x80 stays.
    EXPECT_EQ (OverviewSampleViewerTouch::lineColour (juce::Colour (0x80333333)), juce::Colour (0x80626262));

    // Up to half a page either way the position is passed on, the half included; beyond that it
    // becomes 0.
    for (auto [in, out] : { std::pair { 0.3f, 0.3f }, { -0.5f, -0.5f }, { 0.5f, 0.5f }, { 0.51f, 0.0f }, { -0.7f, 0.0f } })
        EXPECT_EQ (OverviewSampleViewerTouch::passedPagePosition (in), out) << in;
}

TEST_F (OverviewSampleViewerTouchTest, PagesShowTheNeighboursAndTheCarouselHoldsTheWaveform)
{
    EXPECT_EQ (viewer->getCount(), 3);
    EXPECT_EQ (viewer->getIndex(), 1);
    EXPECT_EQ (viewer->getCarousel().getCurrentPage(), viewer->getWaveformEditor());
    EXPECT_EQ (viewer->getContentArea(), viewer->getCarousel().getBounds());
    // Of the viewer's height of 120 the carousel takes 96, which leaves 24 below it.
    EXPECT_EQ (viewer->getCarousel().getBounds(), juce::Rectangle<int> (0, 0, 300, 96));

    // makePage() only builds the pages. The carousel does not move, so both are neighbours of t1.
    auto previous = viewer->makePage (CarouselComponent::previousPage);
    auto next = viewer->makePage (CarouselComponent::nextPage);
    ASSERT_NE (proxyOf (previous), nullptr);
    EXPECT_EQ (proxyOf (previous)->getSource().getFileName(), "t0.wav");
    EXPECT_EQ (proxyOf (next)->getSource().getFileName(), "t2.wav");
    EXPECT_TRUE (proxyOf (next)->hasSample());

    // The path line names the folder and the sample.
    EXPECT_EQ (viewer->getSourceLabel().getText(), juce::String (juce::CharPointer_UTF8 ("Toms \xe2\x9f\xa9 t1")));
    EXPECT_FALSE (viewer->getSourceLabel().getBrowseButton().isVisible());
}

TEST_F (OverviewSampleViewerTouchTest, SteppingSlidesThePageInAndASecondStepFinishesTheFirstSlide)
{
    viewer->showNextSample();
    auto incoming = viewer->getCarousel().getIncomingPage();
    ASSERT_NE (proxyOf (incoming), nullptr);
    EXPECT_EQ (proxyOf (incoming)->getSource().getFileName(), "t2.wav");
    EXPECT_TRUE (chosen.empty()) << "reported when the page is in";

    // No pumping in between: the second step has to end the running slide and report t2 before it
    // returns.
    viewer->showPreviousSample();
    EXPECT_EQ (chosen, std::vector<juce::String> { "t2.wav" }) << "the running slide ended first";
    ASSERT_TRUE (pumpUntil ([&] { return chosen.size() == 2; }));
    // The step counts from the sound still set, t1, and not from the t2 just reported; from t2 it
    // would have been t1.
    EXPECT_EQ (chosen[1], "t0.wav");
}

TEST_F (OverviewSampleViewerTouchTest, APageWithoutASampleScrollsBack)
{
    auto empty = std::make_shared<SampleCarouselProxy> (processor, SampleSource(), nullptr);
    EXPECT_FALSE (empty->hasSample());
    EXPECT_TRUE (empty->getNoMoreLabel().isVisible());
    viewer->getCarousel().pushPage (empty, 1, {});
    // Both conditions are needed, since the waveform has to be the current page and at rest as
    // well.
    ASSERT_TRUE (pumpUntil ([&] { return viewer->getCarousel().getCurrentPage() == viewer->getWaveformEditor()
                                         && ! viewer->getCarousel().isSliding(); }));
    EXPECT_TRUE (chosen.empty());
}

TEST_F (OverviewSampleViewerTouchTest, AWaitingPageTakesTheSearchResult)
{
    // The search starts from t2 but its function returns t0, so the result can be told from the
    // starting point.
    auto search = AsyncBrowseResult::create (SampleSource (FilePath (files[2])), AsyncBrowseResult::next,
                                             [this] (const SampleSource&, AsyncBrowseResult::SearchDirection, const std::function<bool()>&)
                                             { return SampleSource (FilePath (files[0])); });
    SampleCarouselProxy page (processor, search, sound->getResource());
    EXPECT_TRUE (page.isWaiting());
    EXPECT_TRUE (page.hasSample());
    juce::String changed;
    // Connected before the search starts, so the change cannot slip by unnoticed.
    page.onSourceChanged = [&] (const SampleSource& s) { changed = s.getFileName(); };
    search->start (&UIProcessingThreadPool::getInstance()->pool);
    UIProcessingThreadPool::release();
    ASSERT_TRUE (pumpUntil ([&] { return ! page.isWaiting(); }));
    EXPECT_EQ (changed, "t0.wav");
    EXPECT_EQ (page.getSource().getFileName(), "t0.wav");

    // The lightened accent, half saturated while the sample is usable.
    const auto failed = SampleCarouselProxy::thumbnailColour (true);
    EXPECT_EQ (failed.getAlpha(), 204);
    EXPECT_EQ (failed.getRed(), 255);
    // The green part is 0xca = 202, so 255 - 53 x 0.71428573 = 217.1, rounded to 217.
    EXPECT_EQ (failed.getGreen(), juce::roundToInt (255.0f - (255.0f - 0xca) * 0.71428573f));
    EXPECT_NEAR (SampleCarouselProxy::thumbnailColour (false).getSaturation(), 0.5f, 0.01f);
}

TEST_F (OverviewSampleViewerTouchTest, SourceLabelWithoutAFileOffersTheBrowseButton)
{
    SampleSourceLabel label;
    label.setBounds (0, 0, 200, 24);
    // This file is never written, and a path without a file behind it leaves the text empty.
    label.setSource (FilePath ((folder / "nothing.wav").getFullPathName()));
    EXPECT_TRUE (label.getText().isEmpty());
    EXPECT_TRUE (label.getBrowseButton().isVisible());
    EXPECT_EQ (label.getBrowseButton().getBounds(), juce::Rectangle<int> (1, 0, 22, 21));
    label.setSource (FilePath (files[0].getFullPathName()));
    EXPECT_FALSE (label.getBrowseButton().isVisible());
}

TEST_F (OverviewSampleViewerTouchTest, ScreenshotsAtBothScales)
{
    OSDLookAndFeel look;
    juce::Component plate;
    plate.setLookAndFeel (&look);
    plate.setBounds (viewer->getBounds());
    plate.addAndMakeVisible (*viewer);
    // The images come out at 300 x 120 and 600 x 240 pixels. They are written out, not compared
    // with anything here.
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = plate.createComponentSnapshot (plate.getLocalBounds(), true, scale);
        vantor::test::writePng (image, "screenshots/overview-sample-viewer-touch@" + juce::String ((int) scale) + "x.png");
    }
    // The fixture owns the viewer and the plate only shows it, so it is taken off before the plate
    // goes. The look is cleared while it still exists.
    plate.removeChildComponent (viewer.get());
    plate.setLookAndFeel (nullptr);
}
