#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/overview/waveform/HapticFeedback.h"

class SampledSound;
class SliceHints;

// A start (kind 0) or end (kind 1) marker of the waveform editor. While dragged it snaps to a
// detected hit within 15 px, else to a zero crossing; Shift moves it freely.
class TrimHandle : public juce::Component, public juce::ComponentBoundsConstrainer, public Object
{
public:
    enum Kind
    {
        start = 0,
        end = 1
    };

    static constexpr int handleWidth = 9;
    static constexpr int endMarkerOffset = 7;
    static constexpr int snapDistancePx = 15;
    static constexpr int zeroCrossingWindow = 200;

    explicit TrimHandle (int kind);

    juce::String getTypeName() const override { return "TrimHandle"; }

    void setSound (std::shared_ptr<SampledSound> sound);
    void setSamplePosition (int s);
    int getSamplePosition() const noexcept { return samplePosition; }
    int getKind() const noexcept { return kind; }
    // The x of the marker in the parent: the left side, or 7 px in for the end handle.
    int getMarkerX() const noexcept { return getX() + (kind == end ? endMarkerOffset : 0); }
    int getLastSnappedHint() const noexcept { return lastSnappedHint; }

    // The pointer a handle draws, its tip at the top left; mirrored, at the top right of its 8.5 px.
    static juce::Path makeMarkerShape (float height, bool mirrored);

    int sampleToX (int s) const;
    int xToSample (int x) const;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Nano::Signal<void()> dragStarted;
    Nano::Signal<void()> moved;
    Nano::Signal<void()> released;
    Nano::Signal<void()> pressed;

private:
    int parentInnerWidth() const;
    void placeAt (int x);

    int kind;
    HapticFeedback haptics;
    std::shared_ptr<SliceHints> sliceHints;
    juce::ComponentDragger dragger;
    std::shared_ptr<SampledSound> sound;
    int samplePosition = -1;
    int lastSnappedHint = -1;
};
