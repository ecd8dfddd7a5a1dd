#pragma once

#include <juce_graphics/juce_graphics.h>

// Attributed text laid out for one rectangle: wrapped to its width, cut to the lines that fit
// its height and ended with "…" when text was left out. Labels repaint often, so the layout is
// redone only when the text, a setting or the rectangle changed.
class CachedTextLayout
{
public:
    CachedTextLayout();

    // Takes characters, attributes and reading direction; keeps the stored line spacing,
    // justification and word wrap, and puts the font in use before over the new text.
    void setText (const juce::AttributedString& newText);
    void setFont (const juce::Font& font);
    void setJustification (juce::Justification justification);
    void setWordWrap (juce::AttributedString::WordWrap wrap);
    void setLineSpacing (float spacing);

    juce::AttributedString getAttributedText() const { return text; }

    // Brings the layout up to date for the area; where the text block lies inside it.
    juce::Rectangle<float> layoutForArea (juce::Rectangle<int> newArea);
    void draw (juce::Graphics& g, juce::Rectangle<int> newArea);

    const juce::TextLayout& getLayout() const noexcept { return layout; }
    bool isElided() const noexcept { return elided; }

    // How many times the text was laid out anew (a cheap way to see the cache work).
    int getRelayoutCount() const noexcept { return relayouts; }

private:
    void relayout();
    void trimAndRealign();
    juce::Rectangle<float> placement() const;
    static std::unique_ptr<juce::TextLayout::Run> makeEllipsisRun (const juce::TextLayout::Run& after, juce::Point<float> anchor);

    juce::Rectangle<int> area;
    bool stale = true;
    bool elided = false;
    juce::AttributedString text;
    juce::TextLayout layout;
    int relayouts = 0;
};
