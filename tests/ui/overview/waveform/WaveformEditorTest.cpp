/*
 * Drives the waveform editor and its two trim handles with made-up mouse events, then reads the
 * outcome from the sound's state: start, end and the sliced flag. Square waves put zero crossings
 * at known samples and onsets put slice hints at chosen ones, so each snapped result can be worked
 * out by hand. A test loads a pad, adds onsets if it needs them, and then binds the sound to the
 * editor. Further tests cover the crossing search alone, a thumbnail built while its file loads,
 * and snapshots at two scales.
 */
#include "ui/overview/OverviewFixture.h"

#include "ui/overview/look/OSDLookAndFeel.h"
#include "ui/toolkit/ToolkitFixtures.h"
#include "ui/overview/waveform/ProgressiveLoadThumbnail.h"
#include "ui/overview/waveform/TrimHandle.h"
#include "ui/overview/waveform/WaveformEditor.h"
#include "ui/overview/waveform/ZeroCrossingFinder.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::WavFixtures;

namespace
{

// Both positions are relative to the given component. The press and the event carry the same time
// and a click count of one, so the caller's dragged flag is what separates a click from a drag.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                          juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, downAt, now, 1, dragged);
}

// Presses a handle and drags it until its marker would sit at markerX, then lets go.
void dragHandle (TrimHandle& handle, int markerX, juce::ModifierKeys mods = {})
{
    // The end handle's marker is offset from the handle's left edge, the start handle's is not.
    // Taking the offset off lets callers name the marker pixel for either handle.
    const int m = handle.getKind() == TrimHandle::end ? TrimHandle::endMarkerOffset : 0;
    const juce::Point<float> down (2.0f, 5.0f);
    // This is global state in JUCE, set for code that reads the current modifiers instead of those
    // in the event. It is cleared at the end so that a held Shift cannot leak into the next
    // gesture.
    juce::ModifierKeys::currentModifiers = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    handle.mouseDown (eventAt (handle, down, mods, down, false));
    // The distance is worked out from where the handle stands before it moves. A start handle at x
    // = 0 sent to marker 300 gets a drag from 2 to 302, in its own coordinates.
    const juce::Point<float> to (2.0f + (float) (markerX - m - handle.getX()), 5.0f);
    handle.mouseDrag (eventAt (handle, to, mods, down, true));
    handle.mouseUp (eventAt (handle, to, mods, down, true));
    juce::ModifierKeys::currentModifiers = {};
}

void click (juce::Component& c, int x, juce::ModifierKeys mods = {})
{
    const juce::Point<float> at ((float) x, 20.0f);
    c.mouseDown (eventAt (c, at, mods, at, false));
    c.mouseUp (eventAt (c, at, mods, at, false));
}

// The whole distance is covered by one drag event. The release repeats the final position and
// keeps the original press point.
void drag (juce::Component& c, int fromX, int toX, juce::ModifierKeys mods = {})
{
    const juce::Point<float> from ((float) fromX, 20.0f), to ((float) toX, 20.0f);
    c.mouseDown (eventAt (c, from, mods, from, false));
    c.mouseDrag (eventAt (c, to, mods, from, true));
    c.mouseUp (eventAt (c, to, mods, from, true));
}

class WaveformEditorTest : public OverviewFixture
{
protected:
    // 1002 px wide: the handles convert over 1000 px, 100 samples each.
    void bind (std::shared_ptr<SampledSound> s)
    {
        sound = std::move (s);
        editor.setBounds (0, 0, 1002, 120);
        editor.setSound (sound);
        // Runs the message loop briefly, so that updates posted during binding can arrive before a
        // test looks at the handles.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Reads the state afresh on each call, so it reflects the last gesture and not what the editor
    // displays.
    juce::Range<int> range() const
    {
        auto e = sound->getState();
        return { (int) e.getProperty (ids::sampleStart), (int) e.getProperty (ids::sampleEnd) };
    }

    bool sliced() const { return sound->getState().getProperty (ids::sliced, false); }

    WaveformEditor editor { &processor };
    std::shared_ptr<SampledSound> sound;
};

TEST_F (WaveformEditorTest, ZeroCrossingSearchCases)
{
    // Sign changes after 999, 1999, ...; a silent stretch from 5000 to 5999 and after 9000.
    auto audio = square (10000, 1000);
    for (int i = 5000; i < 6000; ++i)
        audio.setSample (0, i, 0.0f);
    for (int i = 9000; i < 10000; ++i)
        audio.setSample (0, i, i == 9500 ? 0.3f : 0.0f);
    auto s = loadPad (0, audio);
    ASSERT_NE (s, nullptr);

    struct Case
    {
        const char* what;
        int position, window;
        bool reversed;
        int expected;
        bool snapped;
    };
    // Positions 1499 and 1500 mark the switch between neighbours: 1499 is 500 samples from both
    // 999 and 1999 and goes left, while 1500 is 501 and 499 away and goes right. With a window of
    // 200 neither is in reach and 1500 comes back unchanged. In the reversed case 8850 maps to
    // 1150, finds 999 and maps back to 9001. Reversed 0 maps to 10000, one past the last index.
    const Case cases[] {
        { "left crossing nearer", 1150, 200, false, 999, true },
        { "right crossing nearer", 1900, 200, false, 1999, true },
        { "both found, left by one", 1499, 600, false, 999, true },
        { "both found, right by one", 1500, 600, false, 1999, true },
        { "no crossing in the window", 1500, 200, false, 1500, false },
        { "silence snaps to the nearest sound", 5900, 200, false, 5999, true },
        { "silence without sound in the window", 9200, 100, false, 9200, false },
        { "before the sample", -5, 200, false, 0, false },
        { "past the sample", 12000, 200, false, 10000, false },
        { "reversed maps n - p", 10000 - 1150, 200, true, 10000 - 999, true },
        { "reversed 0 reads nothing past the end", 0, 200, true, 0, false },
    };
    for (const auto& c : cases)
    {
        // All cases share one sound, so the flag is written each time, before the finder is made;
        // a reversed case would otherwise affect those after it.
        s->getState().setProperty (ids::reversed, c.reversed, nullptr);
        // Starts as the opposite of the expected value, so the check fails if the finder leaves
        // the flag unwritten.
        bool snapped = ! c.snapped;
        EXPECT_EQ (ZeroCrossingFinder (s, c.window).find (c.position, &snapped), c.expected) << c.what;
        EXPECT_EQ (snapped, c.snapped) << c.what;
    }
}

TEST_F (WaveformEditorTest, HandlesSnapToHintsThenZeroCrossingsAndNeverInvert)
{
    auto s = loadPad (0, square (100000, 1000));
    giveOnsets (s, { 29000, 31000, 50000 });
    bind (s);
    ASSERT_TRUE (editor.getEndHandle().isVisible());
    auto& startHandle = editor.getStartHandle();
    auto& endHandle = editor.getEndHandle();

    // Within 15 px of a hint: the hint, and the end is marked sliced.
    dragHandle (endHandle, 496);
    // Marker 496 means sample 49600, 4 px short of the hint at 50000.
    EXPECT_EQ (range().getEnd(), 50000);
    EXPECT_TRUE (sliced());
    EXPECT_EQ (endHandle.getLastSnappedHint(), 50000);

    // Two hints 10 px away each: the earlier wins.
    dragHandle (startHandle, 300);
    EXPECT_EQ (range().getStart(), 29000);

    // Far from hints: the zero crossing within 200 samples; the end is no longer sliced.
    dragHandle (endHandle, 701);
    // Marker 701 means sample 70100. The nearest hint is 201 px away, but the crossing at 69999 is
    // 101 samples off and within reach.
    EXPECT_EQ (range().getEnd(), 69999);
    EXPECT_FALSE (sliced());

    // Shift moves freely, to the pixel.
    s->getState().setProperty (ids::sliced, true, nullptr);
    // The flag was set by hand just before, since the previous drag had already cleared it and a
    // further clearing would not show.
    dragHandle (endHandle, 805, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (range().getEnd(), 80500);
    EXPECT_FALSE (sliced());

    // Snapping to hints switched off: crossings only.
    viewState().setProperty (ids::snapToSliceHints, false, nullptr);
    // Marker 499 is 1 px from the hint at 50000, which would win if hints were on. The crossing at
    // 49999 differs from it by one sample, and that tells the two kinds of snapping apart.
    dragHandle (endHandle, 499);
    EXPECT_EQ (range().getEnd(), 49999);
    EXPECT_FALSE (sliced());

    // The start pushed past the end drags the end along, and the reverse.
    dragHandle (startHandle, 900, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (range().getStart(), 90000);
    EXPECT_EQ (range().getEnd(), 90000);
    // Shift keeps snapping out of these two moves, so both ends land on exactly the same sample.
    dragHandle (endHandle, 100, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (range().getEnd(), 10000);
    EXPECT_EQ (range().getStart(), 10000);
    EXPECT_LE (range().getStart(), range().getEnd());

    // The very left border is 0 without snapping.
    dragHandle (startHandle, 0);
    EXPECT_EQ (range().getStart(), 0);
}

TEST_F (WaveformEditorTest, SliceClicksShiftExtendAndDrags)
{
    auto s = loadPad (0, square (100000, 1000));
    giveOnsets (s, { 10000, 30000, 60000 });
    bind (s);
    int auditions = 0, selections = 0;
    editor.auditionRequested.connect ([&] { ++auditions; });
    editor.rangeSelected.connect ([&] { ++selections; });

    // Before the first onset no slice holds the click: nothing is selected.
    click (editor, 50);
    // Pixel 50 is about sample 4990, below the first onset at 10000.
    EXPECT_EQ (range(), juce::Range<int> (0, 100000));
    EXPECT_EQ (selections, 0);

    // The whole sample selected: a click selects the slice under it.
    click (editor, 401);
    // Clicks convert over the full 1002 px: 401 * 100000 / 1002 is about 40020, inside the slice
    // from 30000 to 60000.
    EXPECT_EQ (range(), juce::Range<int> (30000, 60000));
    EXPECT_TRUE (sliced());
    EXPECT_EQ (selections, 1);

    // A click inside the narrow selection auditions it and changes nothing.
    click (editor, 450);
    EXPECT_EQ (auditions, 1);
    EXPECT_EQ (range(), juce::Range<int> (30000, 60000));

    // Shift-click extends to include the clicked slice.
    click (editor, 701, juce::ModifierKeys::shiftModifier);
    // Pixel 701 falls at about 69960, in the last slice, which runs to the end of the sample. The
    // start of the earlier selection is kept.
    EXPECT_EQ (range(), juce::Range<int> (30000, 100000));

    // A drag across slices selects from the pressed slice to the one under the mouse.
    s->getState().setProperty (ids::sampleStart, 0, nullptr);
    // Selecting the whole sample again removes the narrow selection, so the next press begins from
    // the same state as the first slice click.
    s->getState().setProperty (ids::sampleEnd, 100000, nullptr);
    drag (editor, 150, 701);
    EXPECT_EQ (range(), juce::Range<int> (10000, 100000));
}

TEST_F (WaveformEditorTest, FreeRangesWithoutHintsSnapAndFinish)
{
    auto s = loadPad (0, square (100000, 1000));
    bind (s);
    int finished = 0;
    editor.trimFinished.connect ([&] { ++finished; });
    // 20 px worth of samples around each end; crossings sit after every 1000th sample.
    drag (editor, 200, 603);
    // Pixel 200 is about sample 19960 and pixel 603 about 60180. Their nearest crossings, 19999
    // and 59999, are 39 and 181 samples away, well within the 20 px or roughly 1996 samples.
    EXPECT_EQ (range(), juce::Range<int> (19999, 59999));
    EXPECT_FALSE (sliced());
    EXPECT_EQ (finished, 1);

    // Dragging from right to left still puts the lower position in the start. With Shift it stays
    // at the unsnapped 19960, which also shows that the waveform converts over 1002 px, unlike the
    // handles' 1000.
    drag (editor, 603, 200, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (range().getStart(), (int) std::lround (100000.0 / 1002 * 200));
}

TEST_F (WaveformEditorTest, HandleNearTouchOverlapAndMenuOnHandles)
{
    auto s = loadPad (0, square (100000, 1000), 20000, 60000);
    bind (s);
    // The markers stand at 200 and 600 px, so both hits are 10 px off. The point in the middle is
    // too far from either, and y = -1 lies outside the editor.
    EXPECT_EQ (editor.findHandleNear (210, 10), &editor.getStartHandle());
    EXPECT_EQ (editor.findHandleNear (590, 10), &editor.getEndHandle());
    EXPECT_EQ (editor.findHandleNear (400, 10), nullptr);
    EXPECT_EQ (editor.findHandleNear (210, -1), nullptr);

    vantor::test::MouseWindow window (1002, 120);
    window.add (editor, { 0, 0, 1002, 120 });
    int menus = 0;
    editor.menuRequested.connect ([&] { ++menus; });
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    window.down ({ 204, 40 }, right);
    window.up ({ 204, 40 });
    EXPECT_EQ (menus, 1) << "a right click on a handle";
    window.down ({ 400, 40 }, right);
    window.up ({ 400, 40 });
    EXPECT_EQ (menus, 2) << "a right click on the waveform";

    // Both handles at one pixel: the one nearer the mouse comes to the front.
    s->getState().setProperty (ids::sampleStart, 40000, nullptr);
    s->getState().setProperty (ids::sampleEnd, 40000, nullptr);
    // The handles follow the changed state once the message loop has run; the mouse moves below
    // depend on both standing at 400 px.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // In JUCE a higher child index is nearer the front and gets the mouse first. Which side of 400
    // the mouse is on therefore decides which handle can be grabbed.
    auto index = [&] (juce::Component& c) { return editor.getIndexOfChildComponent (&c); };
    window.move ({ 398, 40 });
    EXPECT_GT (index (editor.getStartHandle()), index (editor.getEndHandle()));
    window.move ({ 402, 40 });
    EXPECT_GT (index (editor.getEndHandle()), index (editor.getStartHandle()));
    // The editor belongs to the fixture and outlives this local window, so it is detached before
    // the window goes away.
    window.content().removeChildComponent (&editor);
}

TEST_F (WaveformEditorTest, NothingIsDrawnOrPlacedWithoutASample)
{
    editor.setBounds (0, 0, 300, 80);
    editor.setSound (nullptr);
    EXPECT_FALSE (editor.getStartHandle().isVisible());
    juce::Image image (juce::Image::ARGB, 300, 80, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    // The image starts out fully transparent, so zero alpha in the middle means that nothing was
    // painted there.
    EXPECT_EQ (image.getPixelAt (150, 40).getAlpha(), 0);
    EXPECT_EQ (editor.sliceIndexAt (100), -1);
}

// Taken while the loader runs, the picture equals the one made from the finished sample.
TEST_F (WaveformEditorTest, ProgressiveThumbnailThreadedMatchesTheFinishedSample)
{
    auto audio = WavFixtures::noiseBursts (1, 48000 * 30, { 1000, 400000, 900000 }, 20000);
    auto file = folder / "long.wav";
    ASSERT_TRUE (WavFixtures::write (file, audio, rate, 24));
    auto resource = processor.getSampleResources().getOrCreate (SampleSource (FilePath (file)));
    resource->load();
    ProgressiveLoadThumbnail progressive (resource, 500);
    int maxFed = 0;
    // Each round pulls first and then compares. While loading runs, the thumbnail may not have
    // taken more samples than the loader has read; once the sample is loaded the comparison is
    // skipped and the loop ends.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] {
        progressive.pull();
        if (! resource->isLoaded())
            EXPECT_LE (progressive.getNumFed(), resource->getSamplesRead());
        maxFed = std::max (maxFed, progressive.getNumFed());
        return resource->isLoaded();
    }, 20000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    AntiAliasedThumbnail plain (500);
    plain.setSource (resource->getBuffer(), rate, 0);
    plain.fillFromSource();
    // Loading can finish before a single column was filled. The columns are then made from the
    // finished source, so the comparison below has something to work on.
    if (progressive.getNumFilled() == 0)
        progressive.fillFromSource();
    // Equal column counts are required first, because the loop uses one index for both thumbnails.
    ASSERT_EQ (progressive.getNumColumns(), plain.getNumColumns());
    for (int c = 0; c < plain.getNumColumns(); ++c)
        ASSERT_EQ (progressive.getColumn (c), plain.getColumn (c)) << c;
}

} // namespace

namespace
{
// The editor on the display background, as the sample viewer shows it; written beside the build.
TEST_F (WaveformEditorTest, ScreenshotWithSliceLinesAtBothScales)
{
    auto audio = WavFixtures::noiseBursts (1, 96000, { 2000, 20000, 41000, 60000, 79000 }, 9000);
    // Decaying bursts read like drum hits.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, audio.getSample (0, i) * (float) std::exp (-((i % 19000) / 4000.0)));
    auto s = loadPad (0, audio, 20000, 60000);
    giveOnsets (s, { 2000, 20000, 41000, 60000, 79000 });
    s->getState().setProperty (ids::sliced, true, nullptr);

    OSDLookAndFeel lf;
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (0x900f000)); }
    } backdrop;
    // The editor finds its colours through its parent, so the look goes on the backdrop. It is
    // taken off again at the end, before the local look is destroyed.
    backdrop.setLookAndFeel (&lf);
    backdrop.setBounds (0, 0, 520, 140);
    backdrop.addAndMakeVisible (editor);
    editor.setBounds (10, 10, 500, 120);
    editor.setSound (s);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    for (float scale : { 1.0f, 2.0f })
    {
        auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), (int) (520 * scale));
        // The start handle's blue and a waveform pixel inside the range.
        const auto handle = image.getPixelAt ((int) ((10 + editor.getStartHandle().getX()) * scale), (int) (70 * scale));
        EXPECT_GT (handle.getBlue(), 120);
        EXPECT_GT (handle.getBlue(), handle.getRed() + 60);
        const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (scale > 1.0f ? "waveform-editor@2x.png" : "waveform-editor.png");
        // JUCE's file stream appends to an existing file, so an old picture has to go first or the
        // new one would be written after it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    backdrop.removeChildComponent (&editor);
    backdrop.setLookAndFeel (nullptr);
}
} // namespace
