#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The in-house base of the program's look-and-feel: default colours, the label font, and the
// drawing that LookAndFeel keeps or replaces. Never used on its own.
class ZarnLookAndFeel : public juce::LookAndFeel_V3
{
public:
    enum ColourIds
    {
        // Outline of buttons, tick boxes and progress bars.
        outlineColourId = 0x900e403,
    };

    ZarnLookAndFeel();
    ~ZarnLookAndFeel() override;

    // The default of the component property "CornerRadius" and the combo boxes' corner radius.
    virtual int getDefaultCornerRadius() { return 0; }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    // The button shape: a rounded rectangle inset by half a pixel whose corners are square on
    // connected sides.
    static juce::Path makeButtonShape (float width, float height, float cornerRadius, int connectedEdgeFlags);

    // The corner radius a component asks for through its "CornerRadius" property.
    int getCornerRadius (const juce::Component&);

    // The two arrows of a combo box's button area.
    static void drawComboBoxArrows (juce::Graphics&, juce::Rectangle<float> buttonArea, juce::Colour);

    // The clock the indeterminate progress bar's stripes move by; tests replace it.
    static inline juce::uint32 (*millisecondCounter)() = &juce::Time::getMillisecondCounter;

    const juce::Font labelFont { 12.0f, juce::Font::plain };
};
