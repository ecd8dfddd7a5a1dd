/*
 * Wraps styled text with the framework's layout engine, then drops lines, elides and aligns them
 * itself. The setters change the stored text and mark the result stale; the work waits until
 * layoutForArea, which draw also goes through. There relayout breaks the text into lines and cuts
 * it, trimAndRealign shifts the lines inside the text block, and placement sets that block in the
 * area. The order matters, because alignment and placement use the widths left after cutting and
 * trimming.
 */
#include "ui/editor/CachedTextLayout.h"

namespace
{
constexpr float unlimitedHeight = 10000000.0f;
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// Glyph code and advance of "…" in a font, spaced as the framework spaces glyphs.
std::pair<int, float> ellipsisGlyph (const juce::Font& font)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // The offsets hold one entry more than the glyphs, the end of the last one, so the difference
    // of the first two is the advance.
    font.getGlyphPositions (ellipsis, glyphs, offsets);
    const int code = glyphs.isEmpty() ? 0 : glyphs.getFirst();
    const float width = offsets.size() > 1 ? offsets[1] - offsets[0] : 0.0f;
    return { code, width };
}

bool hasOutline (const juce::Font& font, int glyph)
{
    auto* typeface = font.getTypefacePtr().get();
    if (typeface == nullptr)
        return false;
    juce::Path outline;
    return typeface->getOutlineForGlyph (glyph, outline) && ! outline.isEmpty();
}
} // namespace

CachedTextLayout::CachedTextLayout()
{
    text.setLineSpacing (0.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setReadingDirection (juce::AttributedString::natural);
}

void CachedTextLayout::setText (const juce::AttributedString& newText)
{
    // Read before the text is replaced, since the font lives in the attributes; only the first
    // attribute's font is carried over, and it then covers the whole new text.
    const auto font = text.getNumAttributes() > 0 ? text.getAttribute (0).font : juce::Font();
    juce::AttributedString replacement (newText);
    replacement.setLineSpacing (text.getLineSpacing());
    replacement.setJustification (text.getJustification());
    replacement.setWordWrap (text.getWordWrap());
    replacement.setFont (font);
    text = std::move (replacement);
    stale = true;
}

void CachedTextLayout::setFont (const juce::Font& font)
{
    text.setFont (font);
    stale = true;
}

void CachedTextLayout::setJustification (juce::Justification justification)
{
    text.setJustification (justification);
    stale = true;
}

void CachedTextLayout::setWordWrap (juce::AttributedString::WordWrap wrap)
{
    text.setWordWrap (wrap);
    stale = true;
}

void CachedTextLayout::setLineSpacing (float spacing)
{
    text.setLineSpacing (spacing);
    stale = true;
}

juce::Rectangle<float> CachedTextLayout::layoutForArea (juce::Rectangle<int> newArea)
{
    if (newArea != area)
    {
        area = newArea;
        stale = true;
    }

    if (stale)
    {
        if (area.getWidth() != 0)
            relayout();
        trimAndRealign();
        stale = false;
    }

    return placement();
}

void CachedTextLayout::draw (juce::Graphics& g, juce::Rectangle<int> newArea)
{
    const auto where = layoutForArea (newArea);
    layout.draw (g, where);
}

std::unique_ptr<juce::TextLayout::Run> CachedTextLayout::makeEllipsisRun (const juce::TextLayout::Run& after, juce::Point<float> anchor)
{
    // The range is empty and sits at the end of the preceding run, because the ellipsis stands for
    // no character of the source text.
    auto run = std::make_unique<juce::TextLayout::Run> (juce::Range<int> (after.stringRange.getEnd(), after.stringRange.getEnd()), 1);
    run->font = after.font;
    run->colour = after.colour;
    const auto [code, width] = ellipsisGlyph (after.font);
    run->glyphs.add (juce::TextLayout::Glyph (code, anchor, width));
    return run;
}

void CachedTextLayout::relayout()
{
    ++relayouts;
    elided = false;
    layout = juce::TextLayout();

    // The lines are re-aligned here, so the framework lays them out flush left and top.
    auto flush = text;
    flush.setJustification (juce::Justification::topLeft);
    juce::TextLayout full;
    // The height is practically unbounded so that every line comes back and the count of those
    // that don't fit shows whether text was lost.
    full.createLayout (flush, (float) area.getWidth(), unlimitedHeight);

    // A line is kept only if its bottom, baseline plus descent, lies inside the area. With height
    // 40, descent 4 and baselines 15, 33 and 51, the bottoms are 19, 37 and 55, so two lines stay
    // and the text counts as truncated.
    for (auto& line : full)
        if (line.lineOrigin.y + line.descent <= (float) area.getHeight())
            layout.addLine (std::make_unique<juce::TextLayout::Line> (line));
    layout.recalculateSize();

    const bool truncated = layout.getNumLines() < full.getNumLines();
    if (layout.getNumLines() == 0)
        return;

    auto& last = layout.getLine (layout.getNumLines() - 1);
    if (last.getLineBoundsX().getLength() <= 0.0f)
        return;

    const float right = (float) area.getWidth();
    const float left = last.getLineBoundsX().getStart();

    for (int r = 0; r < last.runs.size(); ++r)
    {
        auto& run = *last.runs.getUnchecked (r);
        const float e = ellipsisGlyph (run.font).second;

        for (int k = 0; k < run.glyphs.size(); ++k)
        {
            const auto& glyph = run.glyphs.getReference (k);
            // Looks for the first glyph that reaches into the room the ellipsis needs: with width
            // 100 and an ellipsis of 8, one that ends beyond 92.
            if (left + glyph.anchor.x + glyph.width <= right - e)
                continue;

            // Without truncation, a line may use that room for its last glyphs. In the final run
            // of 10 glyphs, a hit at index 8 has one glyph after it and stays, while index 7 has
            // two after it and is cut.
            const bool cut = truncated || run.glyphs.size() - 1 - k >= 2 || r + 1 < last.runs.size();
            if (! cut)
                continue;

            // Copied, because glyph refers into the array that the next statement shortens.
            const auto anchor = glyph.anchor;
            run.glyphs.removeRange (k, run.glyphs.size() - k);
            last.runs.removeRange (r + 1, last.runs.size() - (r + 1));
            // The run list owns its elements, so the new run is released to it.
            last.runs.add (makeEllipsisRun (run, anchor).release());
            elided = true;
            return;
        }
    }

    // The last line ended short of the limit although later lines were dropped, so the ellipsis
    // follows its last glyph and nothing is removed.
    if (truncated)
    {
        auto& run = *last.runs.getLast();
        juce::Point<float> anchor;
        if (! run.glyphs.isEmpty())
        {
            const auto& glyph = run.glyphs.getReference (run.glyphs.size() - 1);
            anchor = { glyph.anchor.x + glyph.width, glyph.anchor.y };
        }
        last.runs.add (makeEllipsisRun (run, anchor).release());
        elided = true;
    }
}

void CachedTextLayout::trimAndRealign()
{
    layout.recalculateSize();

    // A trailing space would count in the line's width and push centred or right text aside.
    for (auto& line : layout)
    {
        if (line.runs.isEmpty())
            continue;
        auto& run = *line.runs.getLast();
        // A glyph without an outline is taken for a space; at most one is removed from each line.
        if (! run.glyphs.isEmpty() && ! hasOutline (run.font, run.glyphs.getReference (run.glyphs.size() - 1).glyphCode))
            run.glyphs.removeLast();
    }
    layout.recalculateSize();

    const auto justification = text.getJustification();
    const float width = layout.getWidth();
    // Lines are aligned against the widest line, not the area. With widths 60 and 40, the second
    // starts at 20 when right-aligned and at 10 when centred; placement then moves the block as a
    // whole.
    for (auto& line : layout)
    {
        const auto extent = line.getLineBoundsX();
        const auto lineWidth = extent.getLength();
        if (lineWidth == 0.0f || line.ascent + line.descent == 0.0f)
        {
            line.lineOrigin.x = extent.getStart();
            continue;
        }

        if (justification.testFlags (juce::Justification::horizontallyJustified) || justification.testFlags (juce::Justification::left))
            line.lineOrigin.x = 0.0f;
        else if (justification.testFlags (juce::Justification::right))
            line.lineOrigin.x = width - lineWidth;
        else
            line.lineOrigin.x = (width - lineWidth) / 2.0f;
    }
    layout.recalculateSize();
}

juce::Rectangle<float> CachedTextLayout::placement() const
{
    const auto box = area.toFloat();
    const auto justification = text.getJustification();
    if (justification.testFlags (juce::Justification::horizontallyJustified))
        return box;

    const float w = layout.getWidth(), h = layout.getHeight();
    if (w == 0.0f || h == 0.0f)
        return { box.getX(), box.getY(), w, h };

    // Centring is the fallback on both axes. An 80 by 20 block, right-aligned with no vertical
    // flag in a 200 by 50 area at (10, 10), lands at x 130 and y 25.
    float x = box.getX() + (box.getWidth() - w) / 2.0f;
    if (justification.testFlags (juce::Justification::left))
        x = box.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = box.getRight() - w;

    float y = box.getY() + (box.getHeight() - h) / 2.0f;
    if (justification.testFlags (juce::Justification::top))
        y = box.getY();
    else if (justification.testFlags (juce::Justification::bottom))
        y = box.getBottom() - h;

    return { x, y, w, h };
}
