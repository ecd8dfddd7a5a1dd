#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/ZarnLookAndFeel.h"

// The look-and-feel every view draws through, with a dark and a light colour scheme that follow
// the desktop (or stay dark in hosts that force it). One instance per process is shared through
// juce::SharedResourcePointer<LookAndFeel>; message thread only.
class LookAndFeel : public ZarnLookAndFeel, public juce::DarkModeSettingListener, public Object
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    juce::String getTypeName() const override { return "LookAndFeel"; }

    // Applies the dark or light table, then emits colourSchemeChanged. Derived look-and-feels
    // may replace it; the constructor always applies this class's own.
    virtual void setColourScheme (bool dark);

    void darkModeSettingChanged() override;

    // Hosts whose own interface is dark whatever the desktop says.
    static bool isForcedDarkHost (juce::PluginHostType::HostType);

    Nano::Signal<void()> colourSchemeChanged;
    // How much the top of button and combo-box gradients is brightened.
    float gradientAmount = 0.4f;

    // The three rectangles of a rotary knob: the dial, its value box and its name row.
    struct KnobLayout
    {
        juce::Rectangle<int> knob, valueBox, nameRow;
    };
    static KnobLayout getKnobLayout (int width, int height);

    int getDefaultCornerRadius() override { return 3; }
    int getDefaultScrollbarWidth() override { return 5; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool enabled, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override { return 5; }

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // A slider name cut at its first soft hyphen (with a full stop) when it is wider than the
    // row, and without soft hyphens in any case.
    static juce::String fitKnobName (const juce::String& name, const juce::Font&, int rowWidth);

private:
    void applyScheme (bool dark);

    bool registeredForDarkMode = false;
};
