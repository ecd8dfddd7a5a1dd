#pragma once

#include <map>
#include <utility>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor's layout record: the mode, its layout size and the numbered areas that views take
// their bounds from. Areas are computed once at the layout size, in the content component's
// unscaled coordinates; the editor scales the content to its own size.
class EditorLayout
{
public:
    enum Mode { gridMode = 0, rowMode = 1 };

    // Area numbers used across the interface.
    enum Area
    {
        topBarArea = 0,
        kitChooserArea = 2,
        optionsButtonArea = 3,
        samplePanelArea = 6,
        overviewArea = 7,
        sliderPanelArea = 8,
        firstSliderCellArea = 9,
        splitArea = 15,
        padGridArea = 16,
        browserArea = 17
    };

    static constexpr int spacing = 10;

    // The owner is the component whose coordinates getArea converts from; settings (may be
    // null) remembers the mode.
    EditorLayout (juce::Component& owner, juce::PropertiesFile* settings);

    void setMode (int newMode);
    int getMode() const noexcept { return mode; }
    int getCompact() const noexcept { return compact; }
    std::pair<int, int> getPadShape() const noexcept { return { padColumns, padRows }; }
    std::pair<int, int> getDefaultSize() const noexcept { return { defaultWidth, defaultHeight }; }

    // Computes every area of the current mode inside the content area.
    void performLayout (juce::Rectangle<int> contentArea);

    // An absent area is the empty rectangle at (0, 0); with a component, the area is converted
    // from the owner's coordinates into that component's.
    juce::Rectangle<int> getArea (int area, const juce::Component* relativeTo = nullptr) const;

    static const char* modeSettingKey() { return "desktopLayout"; }
    // The grid every layout table is made of: cells stretch, rows flow.
    static juce::Grid makeStretchGrid();
    static const char* widthSettingKey() { return "width"; }

private:
    void layoutTopBar();
    void layoutSliderCells (int columns, int rows);
    void store (int area, juce::Rectangle<float> bounds);
    void storeWidened (int area, juce::Rectangle<float> bounds);

    juce::Component* owner;
    juce::PropertiesFile* settings;
    std::map<int, juce::Rectangle<int>> areas;
    int mode = gridMode;
    int compact = 0;
    int padColumns = 4, padRows = 4;
    int defaultWidth = -1, defaultHeight = -1;
};
