/*
 * Checks the rectangles that an editor layout computes for its numbered areas in grid and row
 * mode. The order of calls matters: setMode picks the mode, getDefaultSize gives its size,
 * performLayout divides the given bounds, and getArea reads the result. Areas are read in the
 * owner's coordinates or relative to a child view, and the chosen mode is also written to the
 * settings.
 */
#include "ui/editor/EditorLayout.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using R = juce::Rectangle<int>;

struct AreaCase
{
    int area;
    R grid, row;
};

// The grid column assumes 752 by 450 less 10 on each side, the row column 920 by 350 less the
// same. In the grid, area 2 ends at 10 + 693 = 703, and after a gap of 10 area 3 runs from 713 to
// 742. Areas 1, 4 and 5 are empty in both modes.
const AreaCase areaTable[] = {
    { 0, { 10, 10, 732, 24 }, { 10, 10, 900, 24 } },
    { 2, { 10, 10, 693, 24 }, { 10, 10, 861, 24 } },
    { 3, { 713, 10, 29, 24 }, { 881, 10, 29, 24 } },
    { 6, { 10, 44, 732, 396 }, { 10, 44, 900, 206 } },
    { 7, { 10, 44, 732, 129 }, { 10, 44, 562, 206 } },
    { 8, { 453, 183, 289, 257 }, { 574, 44, 336, 206 } },
    { 9, { 453, 183, 90, 124 }, { 574, 44, 105, 98 } },
    { 10, { 453, 316, 90, 124 }, { 574, 152, 105, 98 } },
    { 11, { 553, 183, 90, 124 }, { 689, 44, 105, 98 } },
    { 12, { 553, 316, 90, 124 }, { 689, 152, 105, 98 } },
    { 13, { 652, 183, 90, 124 }, { 805, 44, 105, 98 } },
    { 14, { 652, 316, 90, 124 }, { 805, 152, 105, 98 } },
    { 15, { 8, 183, 437, 257 }, { 8, 260, 904, 80 } },
    { 16, { 8, 183, 437, 257 }, { 8, 260, 904, 80 } },
    { 17, { 8, 183, 437, 257 }, { 574, 44, 336, 206 } },
    { 1, {}, {} },
    { 4, {}, {} },
    { 5, {}, {} },
};

TEST (EditorLayout, AreasOfBothLayouts)
{
    juce::Component owner;
    EditorLayout layout (owner, nullptr);
    // Before the first setMode there is no size yet, which -1 marks.
    EXPECT_EQ (layout.getDefaultSize(), std::make_pair (-1, -1));

    for (int mode : { 0, 1, 0 }) // a switch back leaves no stale area
    {
        layout.setMode (mode);
        const auto [w, h] = layout.getDefaultSize();
        layout.performLayout (R (0, 0, w, h).reduced (10));
        EXPECT_EQ (layout.getCompact(), 1);
        EXPECT_EQ (layout.getPadShape(), mode == 1 ? std::make_pair (16, 1) : std::make_pair (4, 4));
        for (const auto& c : areaTable)
            EXPECT_EQ (layout.getArea (c.area), mode == 1 ? c.row : c.grid) << "mode " << mode << " area " << c.area;
    }
}

TEST (EditorLayout, AreasRelativeToAView)
{
    juce::Component owner, panel;
    owner.addAndMakeVisible (panel);
    EditorLayout layout (owner, nullptr);
    layout.setMode (0);
    layout.performLayout ({ 10, 10, 732, 430 });
    panel.setBounds (layout.getArea (6));
    EXPECT_EQ (layout.getArea (7, &panel), R (0, 0, 732, 129));
    // Area 6 puts the panel at (10, 44), so area 8 at (453, 183) becomes (443, 139); its size does
    // not change.
    EXPECT_EQ (layout.getArea (8, &panel), R (443, 139, 289, 257));
    // An empty area stays an empty rectangle at the origin and is not shifted to (-10, -44).
    EXPECT_EQ (layout.getArea (4, &panel), R());
}

TEST (EditorLayout, ModeIsRemembered)
{
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (folder / "settings.xml", options);
    juce::Component owner;
    EditorLayout layout (owner, &settings);

    layout.setMode (1);
    EXPECT_EQ (layout.getDefaultSize(), std::make_pair (920, 350));
    EXPECT_EQ (settings.getValue ("desktopLayout"), "row");
    layout.setMode (7); // anything but the row layout is the grid layout
    EXPECT_EQ (layout.getDefaultSize(), std::make_pair (752, 450));
    EXPECT_EQ (settings.getValue ("desktopLayout"), "grid");
    // JUCE's default options delay saving, so a file that exists already shows that setMode saved
    // at once.
    EXPECT_TRUE ((folder / "settings.xml").existsAsFile());
}

} // namespace
