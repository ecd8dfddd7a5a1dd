/*
 * Fills a two-column list, icon and name, from a folder's entries and lays it out at a fixed row
 * height. setFolder() discards the old rows, builds new ones and calls resized() itself, since new
 * rows need placing even when the component's bounds do not change. Layout uses the preferred
 * height rather than the actual one, so rows keep their size in a smaller component.
 */
#include "updates/InstanceListView.h"

#include "ui/toolkit/ResourceLoader.h"
#include "platform/search/FolderListing.h"

namespace
{
// The entries are instances of the program: each row shows its icon.
juce::Image programIcon()
{
    int size = 0;
    const char* data = ResourceLoader::getNamedResource ("IconSmall_png", size);
    // The image cache hands back the already decoded image for the same data, so asking once per
    // row is cheap. Without the resource, rows get an empty image and keep their names.
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
} // namespace

InstanceListView::~InstanceListView() = default;

void InstanceListView::setFolder (const juce::File& folder)
{
    for (auto& row : rows)
    {
        removeChildComponent (row.icon.get());
        removeChildComponent (row.name.get());
    }
    rows.clear();

    if (! folder.isDirectory())
        return;

    FolderListing::forEach (folder, { .what = FolderListing::What::both }, [this] (const FolderListing::Entry& entry) {
        if ((int) rows.size() >= maxRows)
            return false;

        const auto& file = entry.file;
        Row row;
        row.icon = std::make_unique<juce::ImageComponent>();
        row.icon->setImage (programIcon(), juce::RectanglePlacement::centred);
        row.name = std::make_unique<Label> (file.getFileNameWithoutExtension());
        addAndMakeVisible (*row.icon);
        addAndMakeVisible (*row.name);
        // Moving the row leaves both components at their heap addresses, so the parent's child
        // pointers stay valid when the vector grows.
        rows.push_back (std::move (row));
        return true;
    });
    resized();
}

int InstanceListView::getPreferredHeight() const
{
    const int n = (int) rows.size();
    // Gaps lie only between rows: 3 rows give 3 * 24 + 2 * 3 = 78, and jmax keeps an empty list at
    // 0 instead of -3.
    return n * rowHeight + juce::jmax (n - 1, 0) * rowGap;
}

juce::String InstanceListView::getRowName (int row) const
{
    return juce::isPositiveAndBelow (row, (int) rows.size()) ? rows[(size_t) row].name->getText() : juce::String();
}

void InstanceListView::resized()
{
    if (rows.empty())
        return;

    juce::Grid grid;
    grid.rowGap = grid.columnGap = juce::Grid::Px (rowGap);
    grid.templateColumns = { juce::Grid::TrackInfo (juce::Grid::Px (rowHeight)), juce::Grid::TrackInfo (juce::Grid::Fr (1)) };
    for (auto& row : rows)
    {
        grid.templateRows.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));
        grid.items.add (juce::GridItem (*row.icon));
        grid.items.add (juce::GridItem (*row.name));
    }
    grid.performLayout ({ 0, 0, getWidth(), getPreferredHeight() });
}
