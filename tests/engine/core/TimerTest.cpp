/*
 * Runs real timers through the event pump and watches their signals from lambdas that capture
 * locals by reference. Each wait ends when its condition holds or the 2000 limit runs out.
 */
#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "support/TestEnvironment.h"

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

TEST (Timer, DeleteAfterFiringFiresOnceAndDeletesItself)
{
    int fired = 0;
    bool deleted = false;
    auto* timer = new Timer();
    timer->deleteAfterFiring = true;
    timer->timeout.connect ([&] { ++fired; });
    timer->destroyed.connect ([&] (Object*) { deleted = true; });
    timer->startTimer (0);

    EXPECT_TRUE (pumpUntil ([&] { return deleted; }, 2000));
    // Pumping on after the deletion gives a wrongly repeated firing time to show in the count.
    pumpFor (50);
    EXPECT_EQ (fired, 1);
}

TEST (Timer, KeepsFiringWithoutDeleteAfterFiring)
{
    int fired = 0;
    Timer timer;
    timer.timeout.connect ([&] { ++fired; });
    timer.startTimer (5);
    EXPECT_TRUE (pumpUntil ([&] { return fired >= 3; }, 2000));
    timer.stopTimer();
    EXPECT_EQ (timer.getTypeName(), "Timer");
}

TEST (Timer, SlotMayDeleteTheTimer)
{
    auto* timer = new Timer();
    bool gone = false;
    timer->deleteAfterFiring = true;
    timer->destroyed.connect ([&] (Object*) { gone = true; });
    // The slot deletes the timer during its own timeout signal, with deleteAfterFiring also set.
    timer->timeout.connect ([&] { delete timer; });
    timer->startTimer (0);
    EXPECT_TRUE (pumpUntil ([&] { return gone; }, 2000));
}
