/*
 * Tests the pictures of what a pad's effects do to its sound: pan and volume gains, the tuning
 * axis with its note, the tone curve, and the thumbnails of shape and compression. The figures are
 * compared with fixed gains or with sines run through the engine's ToneProcessor, and the pictures
 * are rendered and searched for bright pixels. Painting also sets off a viewer's background jobs,
 * so the picture test renders once and pumps messages before it looks at the result.
 */
#include "ui/overview/OverviewFixture.h"

#include "engine/dsp/ToneProcessor.h"
#include "engine/pads/PadParameters.h"
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"
#include "ui/overview/look/OSDLookAndFeel.h"
#include "ui/overview/viewers/OverviewCompressionViewer.h"
#include "ui/overview/viewers/OverviewPanViewer.h"
#include "ui/overview/viewers/OverviewShapeViewer.h"
#include "ui/overview/viewers/OverviewToneViewer.h"
#include "ui/overview/viewers/OverviewTuningViewer.h"
#include "ui/overview/viewers/OverviewVolumeViewer.h"
#include "ui/overview/thumbnails/SampledSoundThumbnail.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::WavFixtures;

namespace
{

class EffectViewersTest : public OverviewFixture
{
protected:
    static juce::Image render (juce::Component& c, float scale = 1.0f)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
    }

    // The channels decay at different speeds so that left and right can be told apart: after 9000
    // samples the left is down to 0.37 of its level and the right to about 0.11.
    static juce::AudioBuffer<float> drum()
    {
        auto audio = WavFixtures::sine (2, 48000, 180.0, 48000.0, 0.9f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, audio.getSample (ch, i) * (float) std::exp (-i / (ch == 0 ? 9000.0 : 4000.0)));
        return audio;
    }
};

TEST (EffectViewerGains, PanAndVolumeAreTheEngines)
{
    // Pan runs from -50 to 50. A hard side plays at 1.1 with the other side silent, and the centre
    // gives both sides 0.9526, about 1.2 dB below the hard side.
    const struct
    {
        float pan, left, right;
    } pans[] { { 0.0f, 0.9526f, 0.9526f }, { -50.0f, 1.1f, 0.0f }, { 50.0f, 0.0f, 1.1f } };
    for (const auto& c : pans)
    {
        const auto [l, r] = OverviewPanViewer::gainsFor (c.pan);
        EXPECT_NEAR (l, c.left, 1.0e-3f) << c.pan;
        EXPECT_NEAR (r, c.right, 1.0e-3f) << c.pan;
    }
    // -60 dB counts as off and must give exactly 0, not the 0.001 of the plain formula; -6 dB
    // follows it, 10^(-6/20) = 0.501.
    EXPECT_EQ (OverviewVolumeViewer::gainFor (-60.0f), 0.0f);
    EXPECT_NEAR (OverviewVolumeViewer::gainFor (-6.0f), 0.501f, 1.0e-3f);
}

TEST_F (EffectViewersTest, PanThumbnailsFollowTheRangeNotThePan)
{
    auto s = loadPad (0, drum());
    OverviewPanViewer pan (processor, s);
    pan.setBounds (0, 0, 300, 100);
    // The thumbnails are read after a render, since painting is what calls for them.
    render (pan);
    auto first = pan.getLeftThumbnail();
    ASSERT_NE (first, nullptr);
    setParameter (0, "reserved0", 30.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    render (pan);
    // The pointers are compared, not the pixels: a pan change must reuse the thumbnail already
    // built, while reversing the sound must lead to a new one.
    EXPECT_EQ (pan.getLeftThumbnail(), first);
    s->getState().setProperty (ids::reversed, true, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    render (pan);
    EXPECT_NE (pan.getLeftThumbnail(), first);
    EXPECT_TRUE (pan.getLeftThumbnail()->isReversed());
}

TEST_F (EffectViewersTest, TuningShiftNoteMarkerAndSnap)
{
    auto s = loadPad (0, WavFixtures::sine (1, 30000, 440.0, 48000.0));
    OverviewTuningViewer tuning (processor);
    tuning.setBounds (0, 0, 600, 120);
    ASSERT_TRUE (tuning.setSound (s));
    // One octave of the axis per 1200 cents.
    EXPECT_NEAR (tuning.shiftFor (1200.0f), 600.0f / std::log2 (1000.0f), 1.0e-3f);
    EXPECT_NEAR (tuning.shiftFor (0.0f), 0.0f, 1.0e-4f);
    render (tuning);
    // The sine is 440 Hz, which is MIDI note 69.
    EXPECT_EQ (tuning.getNoteIndex(), 69);
    EXPECT_EQ (OverviewTuningViewer::noteName (69), "A");

    // 60 cents up lands nearer A#: 100 cents; 30 cents stays with A: 0.
    EXPECT_NEAR (tuning.snapTuningToNote (60.0f), 100.0f, 2.0f);
    EXPECT_NEAR (tuning.snapTuningToNote (30.0f), 0.0f, 2.0f);
}

// What the picture draws is what the voice's tone filters do to a tone at that frequency.
TEST_F (EffectViewersTest, ToneCurveMatchesTheVoicesFilters)
{
    OverviewToneViewer picture (processor);
    for (float tone : { 0.15f, 0.3f, 0.42f, 0.6f, 0.75f, 0.9f })
    {
        for (double f : { 100.0, 400.0, 1500.0, 5000.0 })
        {
            // A new processor for each tone and frequency, so that no filter state carries over
            // from the tone before.
            ToneProcessor voiceTone;
            voiceTone.prepare ({ 44100.0, 4096, 1 });
            voiceTone.reset();
            juce::AudioBuffer<float> b (1, 4096);
            double inPower = 0.0, outPower = 0.0;
            for (int block = 0; block < 12; ++block)
            {
                // The phase counts on from block to block; restarting it at 0 would put a click at
                // each block edge and spoil the measured level.
                for (int i = 0; i < 4096; ++i)
                    b.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * f * (block * 4096 + i) / 44100.0));
                // process works in place, so the input is copied first to have both powers over
                // the same samples.
                juce::AudioBuffer<float> dry;
                dry.makeCopyOf (b);
                voiceTone.process (b, 1, 4096, tone);
                // The first 8 blocks, 32768 samples or about 0.74 s, let the filters settle; the
                // last 4 are measured.
                if (block >= 8)
                    for (int i = 0; i < 4096; ++i)
                    {
                        inPower += (double) dry.getSample (0, i) * dry.getSample (0, i);
                        outPower += (double) b.getSample (0, i) * b.getSample (0, i);
                    }
            }
            // A ratio of powers takes 10 log10, not 20. The floor of 1e-10 limits the result to
            // -100 dB and keeps log10 away from 0.
            const double heard = 10.0 * std::log10 (std::max (outPower / inPower, 1.0e-10));
            // Levels below -60 dB are left out of the comparison, where a small absolute
            // difference would be many dB.
            if (heard > -60.0)
                EXPECT_NEAR (picture.responseDb (tone, f), heard, 0.75) << "tone " << tone << " at " << f << " Hz";
        }
    }
}

TEST_F (EffectViewersTest, PicturesAtBothScales)
{
    auto s = loadPad (0, drum());
    // The analyses have to finish before the viewers are made, so that the pictures do not change
    // when results arrive midway.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return s->isAnalysed (false); }, 10000));
    setParameter (0, "shape", 0.25f);
    setParameter (0, "compression", 0.7f);
    setParameter (0, "reserved0", -25.0f);
    setParameter (0, "volume", -4.0f);
    setParameter (0, "tuning", 300.0f);
    setParameter (0, "reserved1", 0.2f);

    OSDLookAndFeel lf;
    // Paints an opaque ground behind the viewer, in a colour found through the look-and-feel that
    // is set on it; the viewer, as its child, inherits the same one.
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (0x900f000)); }
    };
    // 398 is the width the viewers get below, the 400 px backdrop less 1 px on each side.
    auto thumbnail = std::make_shared<SampledSoundThumbnail> (s, 398, true, 0);

    OverviewShapeViewer shape (processor, s);
    OverviewCompressionViewer compression (processor, s);
    OverviewPanViewer pan (processor, s);
    OverviewVolumeViewer volume (processor, s);
    OverviewTuningViewer tuning (processor);
    tuning.setSound (s);
    OverviewToneViewer tone (processor, s);
    shape.setThumbnail (thumbnail);
    compression.setThumbnail (thumbnail);

    const std::pair<const char*, juce::Component*> viewers[] { { "shape", &shape }, { "compression", &compression },
                                                                { "pan", &pan },     { "volume", &volume },
                                                                { "tuning", &tuning }, { "tone", &tone } };
    for (auto& [name, viewer] : viewers)
    {
        Backdrop backdrop;
        backdrop.setLookAndFeel (&lf);
        backdrop.setBounds (0, 0, 400, 140);
        backdrop.addAndMakeVisible (*viewer);
        viewer->setBounds (1, 1, 398, 138);
        render (backdrop); // starts the jobs
        // Shape and compression wait here until their jobs have delivered, compression for both
        // thumbnail and gain path; for the other viewers the condition holds at once.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] {
            return (viewer != &shape || shape.getShapedThumbnail() != nullptr)
                   && (viewer != &compression || (compression.getCompressedThumbnail() != nullptr && compression.getGainPath() != nullptr));
        })) << name;
        for (float scale : { 1.0f, 2.0f })
        {
            auto image = render (backdrop, scale);
            // Looks at every second pixel both ways: 200 x 70 = 14000 points at scale 1, of which
            // more than 50 must be bright.
            int lit = 0;
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    lit += image.getPixelAt (x, y).getBrightness() > 0.35f ? 1 : 0;
            EXPECT_GT (lit, 50) << name << " draws something";
            const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (juce::String ("viewer-") + name + (scale > 1.0f ? "@2x" : "") + ".png");
            // The output stream would otherwise continue after the bytes of an earlier run's file.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
        // The backdrop ends with this pass of the loop while the viewer lives on, so they are
        // parted first.
        backdrop.removeChildComponent (viewer);
    }
}

} // namespace
