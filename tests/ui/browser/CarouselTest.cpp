/*
 * Checks the carousel's parts at two levels. The swipe tracker, the dot layout and the offset
 * arithmetic are plain calculations, fed with numbers and times by hand, so they need no waiting.
 * The carousel itself is driven by synthetic mouse events or by pushPage, and a slide left to
 * itself ends while pumpUntil runs the message loop. The fixture's signal handlers record what the
 * carousel reports, and the tests compare those records with the current page and its bounds.
 */
#include "ui/browser/CarouselComponent.h"
#include "ui/browser/CarouselIndicator.h"
#include "ui/browser/CarouselPageComponent.h"
#include "ui/browser/SwipeTracker.h"

#include "BrowserFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::pumpUntil;

// Times are passed in by hand, so a result depends on the table alone and not on how fast the test
// runs. The direction is 1 for a fling to the right, -1 to the left and 0 for no fling.
TEST (SwipeTracker, FlingsNeedSpeedAndCountLessRightAfterATurn)
{
    struct Case
    {
        const char* what;
        // Positions, not steps: { 20, 10 }, { 40, 20 } moves 2 px per ms, while the slow case
        // moves 5 px per 100 ms.
        std::vector<std::pair<float, juce::int64>> moves; // screen x, ms after the press
        int direction;
    };
    const Case cases[] = {
        { "a quick move right", { { 20.0f, 10 }, { 40.0f, 20 } }, 1 },
        { "a quick move left", { { -15.0f, 10 }, { -30.0f, 20 } }, -1 },
        { "slow steps decay away", { { 5.0f, 100 }, { 10.0f, 200 }, { 15.0f, 300 } }, 0 },
        { "a turn late in the drag counts a fifth", { { 40.0f, 300 } }, 0 },
        { "the same move early in the drag", { { 40.0f, 100 } }, 1 },
    };
    for (const auto& c : cases)
    {
        // A new tracker for each case, so that no speed is carried over from the one before.
        SwipeTracker tracker (10.0f);
        tracker.begin (0.0f, 0);
        for (const auto& [x, t] : c.moves)
            tracker.update (x, t);
        EXPECT_EQ (tracker.getDirection(), c.direction) << c.what;
    }
}

TEST (CarouselIndicator, ShowsAWindowOfDotsAroundTheActivePage)
{
    struct Case
    {
        // firstVisible is a page number, but smallSlots and activeSlot count from the left end of
        // the window: with firstVisible 5, page 9 is in slot 4.
        const char* what;
        int width, count, index, offset;
        int firstVisible;
        std::vector<int> smallSlots;
        int activeSlot; // -1: none
    };
    // A 42 px strip shows five of ten pages. With page 4 active the window is pages 4 to 8, so
    // pages are hidden on both sides and slots 0 and 4 are small; in the last window, pages 5 to
    // 9, only slot 0 is. The offset is added to the index and wraps round: index 0 with offset -1
    // looks like page 9.
    const Case cases[] = {
        { "three pages fit", 50, 3, 1, 0, 0, {}, 1 },
        { "an unknown count shows three dots, the outer ones small", 50, -1, 0, 0, 0, { 0, 2 }, -1 },
        { "a cut window marks its last dot", 42, 10, 0, 0, 0, { 4 }, 0 },
        { "the window follows the active page", 42, 10, 4, 0, 4, { 0, 4 }, 0 },
        { "the last window", 42, 10, 9, 0, 5, { 0 }, 4 },
        { "before the first page comes the last", 42, 10, 0, -1, 5, { 0 }, 4 },
        { "after the last page comes the first", 42, 10, 9, 1, 0, { 4 }, 0 },
        { "two dots have no inner dots to page by", 18, 5, 3, 0, 2, { 0, 1 }, 1 },
    };
    for (const auto& c : cases)
    {
        const auto drawing = CarouselIndicator::layout (c.width, 10, c.count, c.index, c.offset);
        EXPECT_EQ (drawing.firstVisible, c.firstVisible) << c.what;
        // Stays -1 when no dot is active, as the unknown count expects.
        int active = -1;
        std::vector<int> small;
        for (int slot = 0; slot < (int) drawing.dots.size(); ++slot)
        {
            const auto& dot = drawing.dots[(size_t) slot];
            if (dot.active)
                active = slot;
            if (dot.bounds.getWidth() == 4)
                small.push_back (slot);
            // Slots are 8 px apart and start 3 px inside the pill. A small dot is 4 px wide
            // instead of 6 and sits 1 px further in, so that 1 is taken off before comparing.
            EXPECT_EQ (dot.bounds.getX() - (dot.bounds.getWidth() == 4 ? 1 : 0), drawing.pill.getX() + 3 + 8 * slot) << c.what;
        }
        EXPECT_EQ (active, c.activeSlot) << c.what;
        EXPECT_EQ (small, c.smallSlots) << c.what;
    }

    // Three dots on a 50 px strip: a 28 px pill centred, dots every 8 px.
    const auto three = CarouselIndicator::layout (50, 10, 3, 1, 0);
    // The width is 3 + 2 * 8 + 6 + 3 = 28 and x is (50 - 28) / 2 = 11. The pill is 2 px higher
    // than the strip, hence y -1.
    EXPECT_EQ (three.pill, juce::Rectangle<int> (11, -1, 28, 12));
    EXPECT_EQ (three.dots[0].bounds, juce::Rectangle<int> (14, 2, 6, 6));
    // No room for a dot: nothing is drawn.
    EXPECT_TRUE (CarouselIndicator::layout (9, 10, 3, 0, 0).dots.empty());
}

TEST (Carousel, OffsetsAndDirectionsOfADrag)
{
    // With true the offset may reach the width plus a 10 px gap, 210 here, which is how far away a
    // neighbour page lies. With false 300 is cut to 5, while -3 is small enough to pass unchanged.
    EXPECT_EQ (CarouselComponent::clampOffset (300, 200, true), 210);
    EXPECT_EQ (CarouselComponent::clampOffset (-300, 200, true), -210);
    EXPECT_EQ (CarouselComponent::clampOffset (300, 200, false), 5);
    EXPECT_EQ (CarouselComponent::clampOffset (-3, 200, false), -3);
    // Exactly half the width is not enough: 100 of 200 gives 0, 101 gives 1. The sign is that of
    // the offset, so 1 means a drag to the right, which leads to the previous page.
    EXPECT_EQ (CarouselComponent::directionForOffset (101, 200), 1);
    EXPECT_EQ (CarouselComponent::directionForOffset (100, 200), 0);
    EXPECT_EQ (CarouselComponent::directionForOffset (-101, 200), -1);
}

struct CarouselPages : ::testing::Test
{
    CarouselPages()
    {
        carousel.setBounds (0, 0, 200, 100);
        carousel.setPage (std::make_shared<CarouselPageComponent>());
        carousel.setPageFactory ([this] (CarouselComponent::Direction d)
        {
            auto page = std::make_shared<Page>();
            // The flag is read when the page is made, so a test must change previousSwipeable
            // before beginDrag.
            page->swipeable = d == CarouselComponent::previousPage ? previousSwipeable : true;
            made.push_back (page);
            return page;
        });
        carousel.pageChanged.connect ([this] (int d) { changes.push_back (d); });
        carousel.pageSettled.connect ([this] { ++settled; });
        carousel.directionChanged.connect ([this] (int d) { directions.push_back (d); });
    }

    struct Page : CarouselPageComponent
    {
        bool canBeSwipedTo() override { return swipeable; }
        bool swipeable = true;
    };

    // An event on the current page for a press at x 100, so x - 100 is the distance dragged and ms
    // the time since the press. The page is looked up on each call because a finished slide
    // changes it.
    juce::MouseEvent at (int x, juce::int64 ms)
    {
        auto* page = carousel.getCurrentPage().get();
        const auto t = juce::Time (start + ms);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 50.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 page, page, t, { 100.0f, 50.0f }, juce::Time (start), 1, x != 100);
    }

    CarouselComponent carousel;
    juce::int64 start = juce::Time::currentTimeMillis();
    std::vector<std::shared_ptr<Page>> made;
    std::vector<int> changes, directions;
    int settled = 0;
    bool previousSwipeable = true;
};

TEST_F (CarouselPages, ADragPastHalfTheWidthMovesToThatNeighbour)
{
    const auto first = carousel.getCurrentPage();
    carousel.beginDrag (at (100, 0));
    // The press makes both neighbours, the previous one first; made[0] is taken as the previous
    // page below.
    ASSERT_EQ (made.size(), 2u);
    EXPECT_EQ (carousel.getPreviousPage()->getBounds(), juce::Rectangle<int> (-210, 0, 200, 100));
    EXPECT_EQ (carousel.getNextPage()->getBounds(), juce::Rectangle<int> (210, 0, 200, 100));

    // Slowly, so that only the distance decides: 120 px to the right shows the previous page.
    carousel.continueDrag (at (160, 200));
    carousel.continueDrag (at (220, 400));
    EXPECT_EQ (carousel.getOffset(), 120);
    EXPECT_EQ (first->getX(), 120);
    // Two moves the same way report the direction once.
    EXPECT_EQ (directions, std::vector<int> ({ -1 }));
    carousel.endDrag (at (220, 500));

    const auto previous = made[0];
    ASSERT_TRUE (pumpUntil ([&] { return ! changes.empty(); }));
    EXPECT_EQ (changes, std::vector<int> ({ -1 }));
    EXPECT_EQ (carousel.getCurrentPage(), previous);
    EXPECT_EQ (previous->getBounds(), carousel.getLocalBounds());
    EXPECT_EQ (settled, 1);
}

TEST_F (CarouselPages, AShortDragOrARefusedPageSnapsBack)
{
    const auto first = carousel.getCurrentPage();
    carousel.beginDrag (at (100, 0));
    // 40 px is less than half of 200, and at 300 ms it is too slow for a fling.
    carousel.continueDrag (at (140, 300));
    carousel.endDrag (at (140, 400));
    ASSERT_TRUE (pumpUntil ([&] { return settled == 1; }));
    EXPECT_TRUE (changes.empty());
    EXPECT_EQ (carousel.getCurrentPage(), first);
    EXPECT_EQ (first->getBounds(), carousel.getLocalBounds());

    // A fling towards a page that cannot be swiped to stays.
    previousSwipeable = false;
    carousel.beginDrag (at (100, 1000));
    carousel.continueDrag (at (130, 1010));
    // 60 px in 20 ms is fast but still short of half the width, so only the speed could turn the
    // page.
    carousel.continueDrag (at (160, 1020));
    carousel.endDrag (at (160, 1025));
    // The counter runs on through the test: 2 stands for the second snap back.
    ASSERT_TRUE (pumpUntil ([&] { return settled == 2; }));
    EXPECT_TRUE (changes.empty());
    EXPECT_EQ (carousel.getCurrentPage(), first);
}

TEST_F (CarouselPages, APushedPageSlidesInAndBecomesCurrent)
{
    auto pushed = std::make_shared<CarouselPageComponent>();
    bool done = false;
    carousel.pushPage (pushed, 1, [&] { done = true; });
    EXPECT_EQ (carousel.getIncomingPage(), pushed);
    // A push with direction 1 reports -1 here as soon as it starts, while pageChanged gives 1 once
    // the page has arrived.
    EXPECT_EQ (directions, std::vector<int> ({ -1 }));
    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    EXPECT_EQ (carousel.getCurrentPage(), pushed);
    EXPECT_EQ (changes, std::vector<int> ({ 1 }));
    EXPECT_EQ (pushed->getBounds(), carousel.getLocalBounds());
    // The pushed page announces its end through its callback and pageChanged, without pageSettled.
    EXPECT_EQ (settled, 0);
}

TEST_F (CarouselPages, ASecondPushFinishesTheRunningSlideFirst)
{
    auto first = std::make_shared<CarouselPageComponent>();
    auto second = std::make_shared<CarouselPageComponent>();
    std::vector<int> done;
    carousel.pushPage (first, 1, [&] { done.push_back (1); });
    carousel.pushPage (second, 1, [&] { done.push_back (2); });
    // No messages are pumped before these checks, so the first callback must have run inside the
    // second pushPage call.
    EXPECT_EQ (done, std::vector<int> ({ 1 })) << "the first slide ended when the second began";
    EXPECT_EQ (carousel.getCurrentPage(), first);
    EXPECT_EQ (first->getBounds(), carousel.getLocalBounds());
    ASSERT_TRUE (pumpUntil ([&] { return done.size() == 2; }));
    EXPECT_EQ (carousel.getCurrentPage(), second);
    EXPECT_EQ (changes, std::vector<int> ({ 1, 1 }));
    EXPECT_FALSE (carousel.isSliding());
}

} // namespace
