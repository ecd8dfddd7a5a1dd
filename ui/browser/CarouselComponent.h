#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "ui/browser/SwipeTracker.h"

// Pages sideways between a current page and its two neighbours with a drag: the neighbours come
// from a page factory when a drag starts, sit 10 px beside the current page, and a drag past half
// the width or a fling moves to one of them. Signals give directions negated (-1 previous page, +1 next).
class CarouselComponent : public juce::Component, public juce::ChangeListener, public Object
{
public:
    enum Direction
    {
        previousPage = 0,
        nextPage = 1
    };

    static constexpr int gap = 10;
    static constexpr int swipeThreshold = 35;
    static constexpr int slideMs = 250;
    static constexpr int snapMs = 100;
    static constexpr int watchMs = 16;

    using Page = std::shared_ptr<juce::Component>;

    CarouselComponent();
    ~CarouselComponent() override;

    juce::String getTypeName() const override { return "CarouselComponent"; }

    Nano::Signal<void()> pageSettled;
    Nano::Signal<void (int)> pageChanged;
    Nano::Signal<void()> dragStarted;
    Nano::Signal<void (int)> directionChanged;
    Nano::Signal<void (float)> scrollPositionChanged;

    void setPage (Page page);
    void setPageFactory (std::function<Page (Direction)> factory) { pageFactory = std::move (factory); }
    void setDragFilter (std::function<bool (int, int)> filter) { dragFilter = std::move (filter); }

    Page getCurrentPage() const { return current; }
    Page getPreviousPage() const { return previous; }
    Page getNextPage() const { return next; }
    Page getIncomingPage() const;

    // Slides a page in from the side of `direction` (-1 previous, +1 next) and makes it current.
    void pushPage (Page page, int direction, std::function<void()> completion);
    void notifyScrollPosition();
    // Moves a running slide to its end and settles its page at once.
    void finishSlide();
    bool isSliding() const noexcept { return animating; }

    int getOffset() const noexcept { return offset; }
    bool isDragging() const noexcept { return dragging; }

    // The drag distance as an offset: up to a page and its gap when that neighbour exists, else 5 px.
    static int clampOffset (int distance, int width, bool hasNeighbour);
    // +1 past half the width to the right (towards the previous page), -1 to the left, else 0.
    static int directionForOffset (int offset, int width);

    void resized() override { layoutPages(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The drag's mouse events; public so that tests can drive a drag without a window.
    void beginDrag (const juce::MouseEvent&);
    void continueDrag (const juce::MouseEvent&);
    void endDrag (const juce::MouseEvent&);

private:
    struct DragMouseListener : juce::MouseListener
    {
        explicit DragMouseListener (CarouselComponent& c) : carousel (c) {}
        void mouseDown (const juce::MouseEvent& e) override { carousel.beginDrag (e); }
        void mouseDrag (const juce::MouseEvent& e) override { carousel.continueDrag (e); }
        void mouseUp (const juce::MouseEvent& e) override { carousel.endDrag (e); }
        CarouselComponent& carousel;
        SwipeTracker tracker { (float) swipeThreshold };
        int direction = 0;
    };

    void layoutPages();
    void showNeighbour (const Page& page);
    void watchAnimation();

    DragMouseListener dragListener { *this };
    int offset = 0;
    bool dragging = false;
    bool dragMoved = false;
    Timer watchTimer;
    juce::ComponentAnimator animator;
    Page current, previous, next;
    // Set while an animation of ours runs: a late change notice after its end means nothing.
    bool animating = false;
    int pendingDirection = 0;
    int swipedDirection = 0;
    std::function<Page (Direction)> pageFactory;
    std::function<bool (int, int)> dragFilter;
    std::function<void()> completion;
};
