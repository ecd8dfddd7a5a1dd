#pragma once

#include <gtest/gtest.h>

#include "RecordingContext.h"
#include "ToolkitFixtures.h"
#include "ui/toolkit/LookAndFeel.h"

namespace vantor::test
{
// Drawing with the program's look-and-feel into a context that records what is drawn.
struct RecordedDrawing : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    RecordingContext context;
    juce::Graphics g { context };
};
} // namespace vantor::test
