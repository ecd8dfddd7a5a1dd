/*
 * Moves pages sideways by drag or by pushPage and swaps the current page once the movement has
 * ended. A drag shifts all pages by one offset; its end, or a push, starts animations and notes
 * the direction in swipedDirection or pendingDirection. watchAnimation waits for the carousel's
 * own animator to stop, then makes the incoming page current and fires the signals. Inside, +1
 * means towards the previous page, the reverse of what the signals and pushPage use.
 */
#include "ui/browser/CarouselComponent.h"

#include "ui/browser/CarouselPageComponent.h"

namespace
{
// Pages of another type, and null, do not refuse.
bool refusesSwipe (const CarouselComponent::Page& page)
{
    auto* carouselPage = dynamic_cast<CarouselPageComponent*> (page.get());
    return carouselPage != nullptr && ! carouselPage->canBeSwipedTo();
}
} // namespace

CarouselComponent::CarouselComponent()
{
    animator.addChangeListener (this);
    watchTimer.timeout.connect<&CarouselComponent::watchAnimation> (this);
}

CarouselComponent::~CarouselComponent()
{
    // Pages are shared and may outlive the carousel, so the drag listener must come off the
    // current one. The animations are cancelled where they stand.
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
    if (current != nullptr)
        current->removeMouseListener (&dragListener);
}

// At width 400 a drag is held within 410 px either way if that side has a page, and within 5 px if
// not.
int CarouselComponent::clampOffset (int distance, int width, bool hasNeighbour)
{
    const int limit = hasNeighbour ? width + gap : 5;
    return juce::jlimit (-limit, limit, distance);
}

// Exactly half is not enough: at width 400, 200 gives 0 and 201 gives 1.
int CarouselComponent::directionForOffset (int value, int width)
{
    if (value > width / 2)
        return 1;
    if (value < -width / 2)
        return -1;
    return 0;
}

// Knows about pushes alone; during a swipe it returns the page being left.
CarouselComponent::Page CarouselComponent::getIncomingPage() const
{
    if (pendingDirection == 1)
        return previous;
    if (pendingDirection == -1)
        return next;
    return current;
}

void CarouselComponent::setPage (Page page)
{
    if (page == current)
        return;

    if (current != nullptr)
    {
        current->removeMouseListener (&dragListener);
        removeChildComponent (current.get());
    }
    // A neighbour that is about to become current stays a child, so it is not taken off the screen
    // and put back.
    for (auto* neighbour : { &previous, &next })
        if (*neighbour != nullptr && *neighbour != page)
            removeChildComponent (neighbour->get());
    // page is held by value, so the incoming one survives this reset.
    previous.reset();
    next.reset();

    current = std::move (page);
    layoutPages();
    if (current != nullptr)
    {
        // The true also brings in mouse events from components nested in the page.
        current->addMouseListener (&dragListener, true);
        addAndMakeVisible (*current);
    }
}

void CarouselComponent::layoutPages()
{
    const int w = getWidth(), h = getHeight();
    // At width 400 and offset -50 the current page sits at -50, the previous at -460 and the next
    // at 360.
    if (current != nullptr)
        current->setBounds (offset, 0, w, h);
    if (previous != nullptr)
        previous->setBounds (offset - w - gap, 0, w, h);
    if (next != nullptr)
        next->setBounds (offset + w + gap, 0, w, h);
}

void CarouselComponent::showNeighbour (const Page& page)
{
    if (page != nullptr)
        addAndMakeVisible (*page);
}

void CarouselComponent::beginDrag (const juce::MouseEvent& event)
{
    if (animator.isAnimating() || current == nullptr)
        return;
    const auto at = event.getEventRelativeTo (this).getPosition();
    if (dragFilter && ! dragFilter (at.x, at.y))
        return;
    if (auto* page = dynamic_cast<CarouselPageComponent*> (current.get()); page != nullptr && ! page->canStartDrag())
        return;

    dragging = true;
    dragMoved = false;
    dragListener.direction = 0;
    // The factory may return null for a side without a page; that side then gives way by 5 px.
    if (pageFactory)
    {
        previous = pageFactory (previousPage);
        next = pageFactory (nextPage);
        showNeighbour (previous);
        showNeighbour (next);
    }
    layoutPages();
    // Screen positions are used because the page itself moves under the mouse during the drag.
    dragListener.tracker.begin (event.getScreenPosition().toFloat().x, event.eventTime.toMilliseconds());
}

void CarouselComponent::continueDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;
    if (! dragMoved)
    {
        // Fired on the first move, not on the press, so a plain click does not count as a drag.
        dragMoved = true;
        dragStarted.fire();
    }

    dragListener.tracker.update (event.getScreenPosition().toFloat().x, event.eventTime.toMilliseconds());
    const int distance = juce::roundToInt (event.getOffsetFromDragStart().toFloat().x);
    // Moving right uncovers the previous page, so that is the neighbour to ask for; otherwise it
    // is the next.
    offset = clampOffset (distance, getWidth(), distance > 0 ? previous != nullptr : next != nullptr);
    if (getWidth() > 0)
        scrollPositionChanged.fire ((float) offset / (float) getWidth());
    layoutPages();

    const int direction = directionForOffset (offset, getWidth());
    if (direction != dragListener.direction)
    {
        dragListener.direction = direction;
        directionChanged.fire (-direction);
    }
}

// Position decides first, then a fling may override it. A press that never moved comes through
// here as well, since beginDrag has already set dragging.
void CarouselComponent::endDrag (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    int d = dragListener.direction;
    const int flung = dragListener.tracker.getDirection();
    if (flung != 0)
    {
        // A fling towards a page that refuses swipes snaps back even if the drag was past half.
        // Without a page on that side, the direction from the position stands.
        const auto& neighbour = flung > 0 ? previous : next;
        if (neighbour != nullptr)
            d = refusesSwipe (neighbour) ? 0 : flung;
        directionChanged.fire (-d);
    }
    // No page to go to on that side: the drag snaps back.
    if ((d > 0 && previous == nullptr) || (d < 0 && next == nullptr))
        d = 0;

    const int w = getWidth(), h = getHeight();
    // The page that will end up on screen runs on the carousel's own animator, the others on the
    // desktop's. That way the end of the own animator marks the end of the move.
    auto& desktop = juce::Desktop::getInstance().getAnimator();
    if (d != 0)
    {
        auto incoming = d > 0 ? previous : next;
        auto other = d > 0 ? next : previous;
        swipedDirection = d;
        animator.animateComponent (incoming.get(), { 0, 0, w, h }, 1.0f, slideMs, false, 1.0, 1.0);
        // Pages travel from where the drag left them: at width 400, a current page dropped at 250
        // goes on to 660.
        desktop.animateComponent (current.get(), current->getBounds().translated ((w + gap) * d, 0), 1.0f, slideMs, false, 1.0, 1.0);
        if (other != nullptr)
            desktop.animateComponent (other.get(), other->getBounds().translated (2 * (w + gap) * d, 0), 1.0f, slideMs, false, 1.0, 1.0);
    }
    else
    {
        animator.animateComponent (current.get(), { 0, 0, w, h }, 1.0f, snapMs, false, 1.0, 1.0);
        if (offset > 0 && previous != nullptr)
            desktop.animateComponent (previous.get(), { -w - gap, 0, w, h }, 1.0f, snapMs, false, 1.0, 1.0);
        else if (offset < 0 && next != nullptr)
            desktop.animateComponent (next.get(), { w + gap, 0, w, h }, 1.0f, snapMs, false, 1.0, 1.0);
    }

    animating = true;
    // Resets the offset for later layouts; the animations already have their targets.
    offset = 0;
    dragging = false;
}

void CarouselComponent::pushPage (Page page, int direction, std::function<void()> done)
{
    if (page == nullptr || direction == 0)
        return;
    // A slide still running ends first, so its page settles and its completion runs.
    finishSlide();
    // Stored after finishSlide, which runs the earlier slide's completion; stored before, this one
    // would be run for the wrong slide.
    completion = std::move (done);
    // The sign turns here: a push of +1 becomes -1, for which getIncomingPage returns next.
    pendingDirection = -direction;
    directionChanged.fire (-direction);

    (direction < 0 ? previous : next) = page;
    showNeighbour (page);
    // Puts the new page at its starting place beside the current one, from where it slides in.
    layoutPages();

    const int w = getWidth(), h = getHeight();
    // The old page leaves the opposite way: at width 400 and direction 1 it goes to -410.
    if (current != nullptr)
        juce::Desktop::getInstance().getAnimator().animateComponent (current.get(), { (-w - gap) * direction, 0, w, h }, 1.0f, snapMs,
                                                                     false, 1.0, 1.0);
    animator.animateComponent (page.get(), { 0, 0, w, h }, 1.0f, slideMs, false, 1.0, 1.0);
    animating = true;
}

void CarouselComponent::finishSlide()
{
    if (! animating)
        return;
    auto& desktop = juce::Desktop::getInstance().getAnimator();
    for (const auto& page : { current, previous, next })
        if (page != nullptr)
            desktop.cancelAnimation (page.get(), true);
    animator.cancelAllAnimations (true);
    // Called directly, as the animator's change message arrives later; by then animating is false
    // and it is ignored.
    watchAnimation();
}

void CarouselComponent::notifyScrollPosition()
{
    const auto w = getWidth();
    scrollPositionChanged.fire (w > 0 && current != nullptr ? (float) current->getX() / (float) w : 0.0f);
}

void CarouselComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    watchAnimation();
}

void CarouselComponent::watchAnimation()
{
    if (! animating)
        return;
    // Still moving: the timer keeps asking until the animator has stopped.
    if (animator.isAnimating())
    {
        if (! watchTimer.isTimerRunning())
            watchTimer.startTimer (watchMs);
        return;
    }
    watchTimer.stopTimer();
    animating = false;

    if (pendingDirection != 0)
    {
        const int direction = pendingDirection;
        // Read before pendingDirection is cleared, since getIncomingPage chooses by it. Clearing
        // it ahead of the signals lets a handler start another push.
        auto incoming = getIncomingPage();
        pendingDirection = 0;
        setPage (incoming);
        notifyScrollPosition();
        pageChanged.fire (-direction);
        // Moved out before the call, so a completion that pushes again can store its own. A push
        // ends here without firing pageSettled.
        if (auto done = std::move (completion))
            done();
        return;
    }

    if (swipedDirection != 0)
    {
        // The page swiped to is the page on screen now.
        const int direction = swipedDirection;
        swipedDirection = 0;
        setPage (direction > 0 ? previous : next);
        notifyScrollPosition();
        pageChanged.fire (-direction);
        pageSettled.fire();
        return;
    }

    // Neither direction was set, so the drag snapped back: the page is the same and pageChanged
    // stays silent.
    notifyScrollPosition();
    pageSettled.fire();
}
