/*
 * Keeps a stack of drawing states and turns each drawing call into an entry in a public list that
 * a test can search afterwards. Setters change the top state, saving and restoring push and pop
 * it, and the fill, glyph, line and image calls all go through add, which copies the top state's
 * fill, opacity and font into the new entry. Clipping is tracked only so that clip queries get an
 * answer; entries are recorded whole, even where they fall outside the clip.
 */
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::test
{

// A graphics context that draws nothing and logs what reaches it, in device coordinates: filled
// paths (strokes arrive as their outlines), rectangles, lines and glyphs, each with the fill,
// opacity and font in force. Geometry can then be asserted exactly.
class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    enum class Kind
    {
        path,
        rect,
        line,
        glyph,
        image,
    };

    struct Op
    {
        Kind kind = Kind::path;
        // Set for paths, rectangles and images. Lines and glyphs leave it empty and carry their
        // position in their own fields.
        juce::Rectangle<float> bounds;
        juce::Path path; // kind path: the path in device coordinates
        juce::Line<float> line;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
        int glyph = 0;
        juce::Point<float> origin; // kind glyph: the glyph's baseline origin

        juce::Colour colour() const { return fill.colour; }
        bool isGradient() const { return fill.isGradient(); }
    };

    // The first state must exist before any other call, because every setter and query reads the
    // back of the stack. The area becomes its clip.
    explicit RecordingContext (juce::Rectangle<int> area = { 0, 0, 2000, 2000 })
    {
        State first;
        first.clip = area.toFloat();
        states.push_back (first);
    }

    std::vector<Op> ops;

    // Returns copies, so the result stays valid while more drawing is recorded.
    std::vector<Op> ofKind (Kind kind) const
    {
        std::vector<Op> result;
        for (const auto& op : ops)
            if (op.kind == kind)
                result.push_back (op);
        return result;
    }

    // The glyph numbers drawn, in order.
    std::vector<int> glyphs() const
    {
        std::vector<int> result;
        for (const auto& op : ops)
            if (op.kind == Kind::glyph)
                result.push_back (op.glyph);
        return result;
    }

    // The glyph numbers a font gives a text, as drawing it would produce them (spaces draw nothing).
    static std::vector<int> glyphsOf (const juce::String& text, const juce::Font& font)
    {
        // Pairs glyph i with character i, which holds for text where the font gives exactly one
        // glyph per character.
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, numbers, offsets);
        std::vector<int> result;
        for (int i = 0; i < numbers.size(); ++i)
            if (! juce::CharacterFunctions::isWhitespace (text[i]))
                result.push_back (numbers[i]);
        return result;
    }

    bool isVectorDevice() const override { return true; }
    // The new offset applies before the transform already in force, so it is measured in the
    // caller's units: with a scale of 2, an origin of (10, 5) lands at (20, 10) on the device.
    void setOrigin (juce::Point<int> o) override { state().transform = juce::AffineTransform::translation (o.toFloat()).followedBy (state().transform); }
    void addTransform (const juce::AffineTransform& t) override { state().transform = t.followedBy (state().transform); }
    // The determinant is the factor by which areas grow, so its root is the length scale: doubling
    // both axes gives 4, hence 2. The absolute value keeps mirrored transforms from giving the
    // root of a negative number.
    float getPhysicalPixelScaleFactor() override { return std::sqrt (std::abs (state().transform.getDeterminant())); }

    bool clipToRectangle (const juce::Rectangle<int>& r) override
    {
        // The clip is held in device coordinates, so the rectangle is transformed before it is
        // intersected.
        state().clip = state().clip.getIntersection (r.toFloat().transformedBy (state().transform));
        return ! isClipEmpty();
    }
    // Clips to the box around the whole list, so gaps between its rectangles still count as
    // inside.
    bool clipToRectangleList (const juce::RectangleList<int>& list) override { return clipToRectangle (list.getBounds()); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        state().clip = state().clip.getIntersection (p.getBoundsTransformed (t.followedBy (state().transform)));
    }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override
    {
        return state().clip.intersects (r.toFloat().transformedBy (state().transform));
    }
    juce::Rectangle<int> getClipBounds() const override
    {
        // Callers expect their own coordinates, so the device clip goes back through the inverse
        // transform and is rounded outwards to whole units.
        return states.back().clip.transformedBy (states.back().transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return states.back().clip.isEmpty(); }

    // Copying an element of the vector into itself is allowed by push_back, even when the storage
    // has to grow.
    void saveState() override { states.push_back (states.back()); }
    void restoreState() override
    {
        // The first state is never popped, so an unmatched restore leaves a usable state behind.
        if (states.size() > 1)
            states.pop_back();
    }
    // A layer counts as a plain save and its opacity is not recorded; entries hold only the
    // opacity set through setOpacity.
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }

    void setFill (const juce::FillType& f) override { state().fill = f; }
    void setOpacity (float o) override { state().opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>& r, bool) override { fillRect (r.toFloat()); }
    void fillRect (const juce::Rectangle<float>& r) override { add (Kind::rect, r.transformedBy (state().transform)); }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            fillRect (r);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        // The bounds are filled in afterwards from the transformed path, so they fit its final
        // shape.
        auto& op = add (Kind::path, {});
        op.path = p;
        op.path.applyTransform (t.followedBy (state().transform));
        op.bounds = op.path.getBounds();
    }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        add (Kind::image, image.getBounds().toFloat().transformedBy (t.followedBy (state().transform)));
    }
    void drawLine (const juce::Line<float>& l) override
    {
        auto& op = add (Kind::line, {});
        op.line = l;
    }

    void setFont (const juce::Font& f) override { state().font = f; }
    const juce::Font& getFont() override { return state().font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        auto& op = add (Kind::glyph, {});
        op.glyph = glyphNumber;
        // A glyph starts at (0, 0) in its own space, so transforming that point gives its place on
        // the device.
        op.origin = juce::Point<float>().transformedBy (t.followedBy (state().transform));
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<float> clip;
        juce::FillType fill { juce::Colours::black };
        float opacity = 1.0f;
        juce::Font font;
    };

    State& state() { return states.back(); }

    // The returned reference points into ops and is valid only until the next entry is added, so
    // callers finish filling it in at once.
    Op& add (Kind kind, juce::Rectangle<float> bounds)
    {
        Op op;
        op.kind = kind;
        op.bounds = bounds;
        op.fill = state().fill;
        op.opacity = state().opacity;
        op.font = state().font;
        ops.push_back (op);
        return ops.back();
    }

    std::vector<State> states;
};

} // namespace vantor::test
