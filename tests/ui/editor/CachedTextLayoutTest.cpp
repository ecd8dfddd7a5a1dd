/*
 * Checks how styled text is fitted into an integer area: when lines are dropped and an ellipsis
 * takes their place, where the result is put, and when the layout is computed anew. The tests set
 * text and options first, then call layoutForArea or draw, and only then read the layout, the
 * elided flag and the relayout count. Expected sizes are mostly measured at run time with the same
 * font, so they do not depend on the font installed. Glyph runs are turned back into characters to
 * compare the shown text with its source.
 */
#include "ui/editor/CachedTextLayout.h"

#include <gtest/gtest.h>

namespace
{

const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// The size 15 is repeated in ellipsisCode and in the tests' own fonts; glyph codes and widths
// match the layouts only while they all agree.
juce::AttributedString plain (const juce::String& s)
{
    juce::AttributedString text;
    text.append (s, juce::Font (15.0f), juce::Colours::black);
    return text;
}

// The characters a layout shows, with "…" for an ellipsis glyph.
juce::String lineText (const juce::TextLayout::Line& line, const juce::String& source, int ellipsisGlyph)
{
    juce::String out;
    for (auto* run : line.runs)
    {
        // An ellipsis run is told by three things together: a single glyph, the ellipsis code, and
        // an empty string range because it stands for no source characters. A "…" typed in the
        // source would have a range and be copied as text.
        if (run->glyphs.size() == 1 && run->glyphs.getReference (0).glyphCode == ellipsisGlyph && run->stringRange.isEmpty())
        {
            out << ellipsis;
            continue;
        }
        // The end comes from the glyph count, not from the range's end, so characters whose glyphs
        // were cut off the run are not reported as shown. This counts one glyph per character.
        out << source.substring (run->stringRange.getStart(), run->stringRange.getStart() + run->glyphs.size());
    }
    return out;
}

int ellipsisCode()
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    juce::Font (15.0f).getGlyphPositions (ellipsis, glyphs, offsets);
    return glyphs.isEmpty() ? 0 : glyphs.getFirst();
}

float lineHeight()
{
    juce::TextLayout one;
    // Two letters at a width of 1000 stay on one line, so the layout's height is that of a single
    // line.
    one.createLayout (plain ("Xy"), 1000.0f);
    return one.getHeight();
}

TEST (CachedTextLayout, ThreeLinesInTwoLineAreaEndWithEllipsis)
{
    const juce::String source = "alpha beta gamma delta epsilon zeta eta theta iota";
    juce::TextLayout reference;
    // The huge height shows how the text wraps at 120 with nothing cut. At least three lines are
    // needed, or a two-line area would have nothing to drop.
    reference.createLayout (plain (source), 120.0f, 10000000.0f);
    ASSERT_GE (reference.getNumLines(), 3);

    CachedTextLayout cached;
    cached.setFont (juce::Font (15.0f));
    cached.setText (plain (source));
    // Baseline plus descent is the bottom of the second line. Rounding up keeps that line whole in
    // the integer area: a bottom of 34.2 would give 35.
    const int twoLines = (int) std::ceil (reference.getLine (1).lineOrigin.y + reference.getLine (1).descent);
    cached.layoutForArea ({ 0, 0, 120, twoLines });

    ASSERT_EQ (cached.getLayout().getNumLines(), 2);
    EXPECT_TRUE (cached.isElided());
    const auto last = lineText (cached.getLayout().getLine (1), source, ellipsisCode());
    EXPECT_TRUE (last.endsWith (ellipsis)) << last;
    EXPECT_LE (cached.getLayout().getWidth(), 120.0f);
}

TEST (CachedTextLayout, FittingTextIsPlacedByItsJustification)
{
    CachedTextLayout cached;
    cached.setText (plain ("Kick"));
    cached.setJustification (juce::Justification::centred);
    const auto where = cached.layoutForArea ({ 10, 20, 300, 100 });

    EXPECT_FALSE (cached.isElided());
    EXPECT_EQ (cached.getLayout().getNumLines(), 1);
    // The area spans x 10 to 310 and y 20 to 120, so its centre is (160, 70).
    EXPECT_NEAR (where.getCentreX(), 160.0f, 0.5f);
    EXPECT_NEAR (where.getCentreY(), 70.0f, 0.5f);

    cached.setJustification (juce::Justification::bottomRight);
    const auto corner = cached.layoutForArea ({ 10, 20, 300, 100 });
    EXPECT_FLOAT_EQ (corner.getRight(), 310.0f);
    EXPECT_FLOAT_EQ (corner.getBottom(), 120.0f);

    cached.setJustification (juce::Justification::horizontallyJustified);
    // Horizontally justified text gets the full area back, not a box shrunk to the text.
    EXPECT_EQ (cached.layoutForArea ({ 10, 20, 300, 100 }), juce::Rectangle<float> (10, 20, 300, 100));
}

TEST (CachedTextLayout, LaysOutOnlyWhenSomethingChanged)
{
    CachedTextLayout cached;
    cached.setText (plain ("Snare"));
    const juce::Rectangle<int> area (0, 0, 200, 40);

    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    cached.draw (g, area);
    cached.draw (g, area);
    // The second draw has the same text and area, so it reuses the first layout.
    EXPECT_EQ (cached.getRelayoutCount(), 1);

    cached.setLineSpacing (0.0f); // the same value still counts as a change
    cached.layoutForArea (area);
    EXPECT_EQ (cached.getRelayoutCount(), 2);

    // A move alone lays out again; only the placement differs.
    const auto before = cached.layoutForArea (area);
    const auto moved = cached.layoutForArea (area.translated (7, 3));
    // The call for "before" repeated the last area and left the count at 2; the move accounts for
    // the third layout.
    EXPECT_EQ (cached.getRelayoutCount(), 3);
    EXPECT_EQ (moved, before.translated (7.0f, 3.0f));
}

TEST (CachedTextLayout, LastTwoGlyphsMayReachIntoTheEllipsisWidth)
{
    // Wide enough for the whole word but not for the word plus "…": nothing was dropped and
    // only the last two glyphs overflow, so the word stays whole.
    const juce::String word = "Clap";
    const juce::Font font (15.0f);
    const int width = (int) std::ceil (font.getStringWidthFloat (word)) + 1;

    CachedTextLayout cached;
    cached.setText (plain (word));
    cached.layoutForArea ({ 0, 0, width, 100 });
    EXPECT_FALSE (cached.isElided());
    EXPECT_EQ (lineText (cached.getLayout().getLine (0), word, ellipsisCode()), word);

    // A long word that does not fit is cut with the ellipsis, inside the area's own width even
    // when the area starts right of the view's left side.
    const juce::String longWord = "Supercalifragilistic";
    CachedTextLayout cut;
    cut.setWordWrap (juce::AttributedString::none);
    cut.setText (plain (longWord));
    cut.layoutForArea ({ 40, 0, 60, 100 });
    EXPECT_TRUE (cut.isElided());
    // The limit is the width of 60, not the right edge at 40 + 60 = 100.
    EXPECT_LE (cut.getLayout().getWidth(), 60.0f);
    EXPECT_TRUE (lineText (cut.getLayout().getLine (0), longWord, ellipsisCode()).endsWith (ellipsis));
}

TEST (CachedTextLayout, TrailingSpaceIsNotMeasured)
{
    CachedTextLayout spaced, bare;
    spaced.setText (plain ("Tom "));
    bare.setText (plain ("Tom"));
    spaced.setJustification (juce::Justification::centred);
    bare.setJustification (juce::Justification::centred);
    const auto a = spaced.layoutForArea ({ 0, 0, 200, 40 });
    const auto b = bare.layoutForArea ({ 0, 0, 200, 40 });
    // A counted space would widen the box, and centring would then shift its left edge by half of
    // that, so width and x are both compared.
    EXPECT_NEAR (a.getWidth(), b.getWidth(), 0.01f);
    EXPECT_NEAR (a.getX(), b.getX(), 0.01f);
}

TEST (CachedTextLayout, DegenerateAreas)
{
    CachedTextLayout cached;
    cached.setText (plain ("Hat"));
    cached.layoutForArea ({ 0, 0, 0, 40 });
    EXPECT_EQ (cached.getLayout().getNumLines(), 0);
    EXPECT_EQ (cached.getRelayoutCount(), 0);

    // Lower than one line: nothing fits and nothing is called elided.
    cached.layoutForArea ({ 0, 0, 200, (int) (lineHeight() / 3) });
    EXPECT_EQ (cached.getLayout().getNumLines(), 0);
    EXPECT_FALSE (cached.isElided());
}

TEST (CachedTextLayout, SetTextKeepsSettingsAndFont)
{
    CachedTextLayout cached;
    const juce::Font big (22.0f, juce::Font::bold);
    cached.setJustification (juce::Justification::right);
    cached.setLineSpacing (-2.0f);
    cached.setText (plain ("Perc"));
    cached.setFont (big);
    // The new text brings its own 15-point font, yet the 22-point bold one must win.
    cached.setText (plain ("Ride")); // the font in use before stays

    const auto text = cached.getAttributedText();
    EXPECT_EQ (text.getText(), "Ride");
    EXPECT_EQ (text.getJustification(), juce::Justification (juce::Justification::right));
    EXPECT_FLOAT_EQ (text.getLineSpacing(), -2.0f);
    ASSERT_GT (text.getNumAttributes(), 0);
    EXPECT_EQ (text.getAttribute (0).font, big);
}

} // namespace
