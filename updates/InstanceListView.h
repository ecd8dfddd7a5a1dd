#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/Label.h"

// The programs that must be closed before the installation goes on: one row per entry of a
// folder, the entry's icon and its name without extension.
class InstanceListView : public juce::Component, public Object
{
public:
    InstanceListView() = default;
    ~InstanceListView() override;

    juce::String getTypeName() const override { return "InstanceListView"; }

    // Replaces the rows with the folder's entries, in the order the listing gives them.
    void setFolder (const juce::File& folder);
    int getPreferredHeight() const;
    int getNumRows() const noexcept { return (int) rows.size(); }
    juce::String getRowName (int row) const;

    void resized() override;

    static constexpr int rowHeight = 24, rowGap = 3;
    // A folder is a handful of entries; more are not listed.
    static constexpr int maxRows = 64;

private:
    struct Row
    {
        std::unique_ptr<juce::ImageComponent> icon;
        std::unique_ptr<Label> name;
    };

    std::vector<Row> rows;
};
