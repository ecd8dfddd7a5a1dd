/*
 * Feeds ExportComparison a small synthetic render, four decaying tones that are equal on both
 * sides, together with exports made from the same render. An unchanged export must give no
 * problems, and an export altered in one way must give the problem that names that alteration. The
 * last two tests change the render as well, to cover a silent side and a tail that lasts into the
 * next note. They rely on the default Settings, so the positions and levels here are chosen to fit
 * those.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host/ardour/ExportComparison.h"

using vantor::test::ExportComparison;

namespace
{
// Twice the default quiet stretch of 4800 samples: half of each spacing is left for the tone,
// which lasts 4000 samples, and half for the silence before the next note.
constexpr int spacing = 9600;
// Leaves pad 1 a full quiet stretch, from sample 0 up to its note.
constexpr int first = 4800;
constexpr int pads = 4;

std::vector<int> starts()
{
    // Gives 4800, 14400, 24000 and 33600.
    std::vector<int> positions;
    for (int i = 0; i < pads; ++i)
        positions.push_back (first + i * spacing);
    return positions;
}

// Each pad a decaying tone, pad n at its own level, dying away well before the next note.
juce::AudioBuffer<float> render()
{
    // 43200 samples, which is exactly where the last pad's window ends (33600 + 9600).
    juce::AudioBuffer<float> buffer (2, first + pads * spacing);
    buffer.clear();
    // The pads peak below 0.8, 0.65, 0.5 and 0.35. The sine is zero at i = 0, so the onset is
    // found at sample 1, where even pad 4 is near 0.07, far above the onset level of 0.001.
    for (int pad = 0; pad < pads; ++pad)
        for (int i = 0; i < 4000; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, first + pad * spacing + i,
                                  (0.8f - 0.15f * (float) pad) * std::exp (-(float) i / 600.0f) * std::sin ((float) i * 0.2f));
    return buffer;
}
} // namespace

TEST (ExportComparison, PassesTheRenderItself)
{
    const auto reference = render();
    const ExportComparison comparison (reference, reference, starts(), spacing);
    EXPECT_TRUE (comparison.problems().isEmpty()) << comparison.problems().joinIntoString ("\n");
    ASSERT_EQ (comparison.pads().size(), (size_t) pads);
    for (const auto& pad : comparison.pads())
    {
        EXPECT_EQ (pad.exportedOnset, pad.referenceOnset);
        EXPECT_GE (pad.exportedOnset, 0);
        EXPECT_LT (pad.exportedOnset, 10);
    }
    EXPECT_EQ (comparison.largestDifference(), 0.0f);
}

TEST (ExportComparison, FindsEachWayAnExportCanDifferFromTheRender)
{
    const struct
    {
        const char* what;
        std::function<void (juce::AudioBuffer<float>&)> spoil;
        const char* problem;
    } cases[] = {
        { "a pad missing", [] (auto& b) { b.clear (first + 2 * spacing, spacing); }, "pad 3: the export is silent" },
        { "a pad late", [] (auto& b) {
              // The source and target ranges overlap, so the shift reads from an untouched copy.
              // Twelve samples is beyond the onset tolerance of 2, and copying 12 fewer keeps the
              // pad inside its own stretch.
              juce::AudioBuffer<float> copy (b);
              b.clear (first + spacing, spacing);
              for (int channel = 0; channel < 2; ++channel)
                  b.copyFrom (channel, first + spacing + 12, copy, channel, first + spacing, spacing - 12);
          }, "pad 2: starts at" },
        { "a pad quieter", [] (auto& b) { b.applyGain (first + 3 * spacing, spacing, 0.8f); }, "pad 4: left at" },
        { "one side silent", [] (auto& b) { b.clear (1, first, spacing); }, "pad 1: right at" },
        { "sound on a silent side", [] (auto& b) { b.addFrom (0, first + spacing, b, 1, first, spacing); }, "pad 2: left at" },
        { "a click before a note", [] (auto& b) { b.setSample (0, first + 2 * spacing - 100, 0.01f); }, "pad 3: sound before its note" },
        { "the export cut short", [] (auto& b) { b.setSize (2, first + 3 * spacing, true); }, "the export holds" },
        { "an attack a little off", [] (auto& b) { b.setSample (1, first + spacing + 3, b.getSample (1, first + spacing + 3) + 0.003f); },
          "differs from the render by 0.003" },
    };

    for (const auto& c : cases)
    {
        const auto reference = render();
        // spoil changes the buffer in place, so each case starts from a new render.
        auto exported = render();
        c.spoil (exported);
        const ExportComparison comparison (exported, reference, starts(), spacing);
        // Looks for one expected text among all the problems, because an alteration can cause more
        // than one: a late pad also differs sample by sample.
        EXPECT_TRUE (comparison.problems().joinIntoString ("\n").contains (c.problem))
            << c.what << ":\n" << comparison.problems().joinIntoString ("\n");
    }
}

TEST (ExportComparison, ASideTheRenderLeavesSilentMustStaySilent)
{
    auto reference = render();
    reference.clear (1, 0, reference.getNumSamples());
    auto exported = reference;
    EXPECT_TRUE (ExportComparison (exported, reference, starts(), spacing).problems().isEmpty());

    // Puts pad 1's left side on the right, where the render is at the -120 dB floor. The message
    // is then "sounds at", not the level comparison used for audible sides.
    exported.addFrom (1, first, exported, 0, first, spacing);
    EXPECT_TRUE (ExportComparison (exported, reference, starts(), spacing).problems().joinIntoString ("\n")
                     .contains ("pad 1: right sounds at"));
}

TEST (ExportComparison, APadStillSoundingAtTheNextNoteIsNoFaultUnlessTheExportRingsLonger)
{
    // Pad 2 rings on, quietly, up to pad 3's note.
    const auto withTail = [] (float level) {
        // The tail runs from where pad 2's tone stops, sample 18400, up to pad 3's note at 24000,
        // and so fills pad 3's quiet stretch.
        auto buffer = render();
        for (int i = first + spacing + 4000; i < first + 2 * spacing; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, level * std::sin ((float) i * 0.05f));
        return buffer;
    };
    // Louder than the plain onset level of 0.001. Four times this tail, about 0.012, becomes pad
    // 3's onset level instead.
    const auto reference = withTail (0.003f);

    const ExportComparison same (reference, reference, starts(), spacing);
    EXPECT_TRUE (same.problems().isEmpty()) << same.problems().joinIntoString ("\n");
    EXPECT_EQ (same.pads()[2].exportedOnset, same.pads()[2].referenceOnset);
    // Were the tail taken for the onset, it would be found before the note and the offset would be
    // negative.
    EXPECT_GE (same.pads()[2].exportedOnset, 0);

    // 0.01 exceeds the roughly 0.0033 allowed before the note, yet stays under the raised onset
    // level.
    const ExportComparison louder (withTail (0.01f), reference, starts(), spacing);
    EXPECT_TRUE (louder.problems().joinIntoString ("\n").contains ("pad 3: sound before its note"))
        << louder.problems().joinIntoString ("\n");
}
