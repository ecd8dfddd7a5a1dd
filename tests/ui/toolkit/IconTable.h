/*
 * Holds the expected size and colour kind of the embedded icons in one table, shared by the loader
 * tests and the contact sheet. Those tests loop over it, so a new row is checked and drawn without
 * further code.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vantor::test
{

// The embedded icons with their canvas sizes; monochrome icons are drawn in black only.
struct IconEntry
{
    // Passed to the loader as it stands and printed when a check fails.
    const char* fileName;
    int width;
    int height;
    // Decides which colour test applies: true demands that replacing black recolours everything
    // visible, false demands an opaque pixel that is not black.
    bool monochrome;
};

inline const std::vector<IconEntry>& iconTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The row order also sets each icon's cell in the contact sheet.
    static const std::vector<IconEntry> table {
        { "DropDownArrow.svg", 16, 16, true },
        { "Minus.svg", 16, 16, true },
        { "BrowseChild.svg", 169, 367, false },
        { "BrowseParent.svg", 169, 367, false },
        { "CloseFilled.svg", 512, 512, true },
        { "CloudDownload.svg", 142, 126, true },
        { "EditorMode.svg", 202, 202, true },
        { "EllipsisCircle.svg", 208, 208, true },
        { "EllipsisVertical.svg", 64, 64, true },
        { "ExternalLink.svg", 382, 382, true },
        { "Folder.svg", 1792, 1792, true },
        { "FolderIOSColored.svg", 512, 512, false },
        { "GrantFolderPermission.svg", 512, 512, false },
        { "MagnifyingGlass.svg", 513, 508, true },
        { "Mute.svg", 16, 16, true },
        { "NewListItem.svg", 465, 465, false },
        { "Left.svg", 7, 13, true },
        { "Location.svg", 384, 512, true },
        { "Logo.svg", 331, 80, true },
        { "PadMode.svg", 200, 200, true },
        { "PadSample.svg", 611, 636, false },
        { "Paste.svg", 316, 316, true },
        { "Pause.svg", 137, 137, true },
        { "Play.svg", 137, 137, true },
        { "Right.svg", 7, 13, true },
        { "SampleBrowser.svg", 105, 83, true },
        { "SampleBrowserOpen.svg", 122, 112, false },
        { "Solo.svg", 16, 16, true },
    };
    return table;
}

} // namespace vantor::test
