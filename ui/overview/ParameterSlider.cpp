/*
 * Binds a rotary knob to a parameter and decides what each mouse press on it does. A press goes
 * first to the learn callback, then to the context menu, then to the text entry, and what is left
 * starts a normal drag. The slider listens to itself for the start and end of a drag, while the
 * mouse handlers keep the Shift state that snapValue reads. Text runs both ways through the
 * parameter and the range given to setParameter, so that call has to come before the texts mean
 * anything.
 */
#include "ui/overview/ParameterSlider.h"

#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/LookAndFeel.h"

ParameterSlider::ParameterSlider (std::shared_ptr<AssignmentDispatcher> d)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), dispatcher (std::move (d))
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    addListener (this);
}

ParameterSlider::~ParameterSlider()
{
    removeListener (this);
}

void ParameterSlider::setParameter (juce::RangedAudioParameter* p, juce::NormalisableRange<float> r)
{
    // The pointer is only borrowed. The text is refreshed last because getTextFromValue depends on
    // both the parameter and the range.
    parameter = p;
    range = r;
    updateText();
}

void ParameterSlider::setBipolarPoint (double point)
{
    // Stored in the component's property set, so drawing code that knows only a juce::Component
    // can read it.
    getProperties().set ("BipolarPoint", point);
}

void ParameterSlider::sliderDragStarted (juce::Slider*)
{
    dragging = true;
    dragStarted.fire();
}

void ParameterSlider::sliderDragEnded (juce::Slider*)
{
    dragging = false;
}

void ParameterSlider::showTextEntry()
{
    // The first call swaps the hidden text box for an editable one above the knob; later calls
    // find it there and go straight to the editing. The box has to exist before showTextBox is
    // called.
    if (getTextBoxPosition() != juce::Slider::TextBoxAbove)
    {
        setTextBoxStyle (juce::Slider::TextBoxAbove, false, 30, 20);
        setTextBoxIsEditable (true);
        repaint();
        lookAndFeelChanged();
    }
    showTextBox();
}

void ParameterSlider::showContextMenu()
{
    juce::PopupMenu menu;
    // The host's own entries come first when the editor, the parameter, the host context and the
    // host's menu all exist. If one is missing, the menu holds just "Edit value".
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>(); editor != nullptr && parameter != nullptr)
        if (auto* context = editor->getHostContext())
            if (auto hostMenu = context->getContextMenuForParameter (parameter))
                menu = hostMenu->getEquivalentPopupMenu();
    // The menu runs asynchronously, so the slider may be gone by the time an item is chosen; the
    // safe pointer then turns the callback into a no-op.
    juce::Component::SafePointer<ParameterSlider> self (this);
    menu.addItem (juce::translate ("Edit value"), [self]
    {
        if (self != nullptr)
            self->showTextEntry();
    });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    shiftDown = e.mods.isShiftDown();
    // Learning comes before everything else: a press it takes opens no menu and starts no drag.
    if (learnMouseDown && learnMouseDown (e))
        return;
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
    if (e.mods.isAltDown())
    {
        showTextEntry();
        return;
    }
    juce::Slider::mouseDown (e);
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Read again on each drag event, so pressing or releasing Shift in mid-drag switches the snap
    // off or on at once.
    shiftDown = e.mods.isShiftDown();
    if (isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled()))
        juce::Slider::mouseDrag (e);
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    shiftDown = false;
    if (learnMouseUp)
        learnMouseUp();
    juce::Slider::mouseUp (e);
}

double ParameterSlider::snapValue (double value, juce::Slider::DragMode mode)
{
    // Values set outside a drag, such as typed ones, come with notDragging and pass through
    // unchanged, so exact numbers can be entered even where a drag would snap.
    if (snapFunction && mode != juce::Slider::notDragging && ! shiftDown)
        return snapFunction ((float) value, mode);
    return value;
}

juce::String ParameterSlider::getTextFromValue (double v)
{
    if (parameter == nullptr)
        return juce::String (v, 2);
    // The parameter formats normalised values, so the slider's value is mapped to 0..1 first. With
    // a linear range of -1 to 1, a value of 0.5 is passed on as 0.75; getValueFromText makes the
    // same trip backwards.
    return parameter->getText (range.convertTo0to1 ((float) v), 1025);
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    if (parameter == nullptr)
        return text.getDoubleValue();
    return range.convertFrom0to1 (parameter->getValueForText (text));
}

void ParameterSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    if (paintLearnOverlay)
        paintLearnOverlay (g, getLocalBounds());
}

// Accepts the mouse just on the band of the knob's arc, so the hollow middle and the gap between
// the arc's ends let clicks and hovers through. Without the toolkit's look and feel there is no
// layout to ask, and the whole component counts.
bool ParameterSlider::hitTest (int x, int y)
{
    auto* lf = dynamic_cast<LookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr)
        return true;
    const auto knob = lf->getSliderLayout (*this).sliderBounds.toFloat();
    const float l = std::min (knob.getWidth(), knob.getHeight()) - 2.0f;
    if (l <= 0.0f)
        return false;
    const float cx = knob.getX() + (knob.getWidth() - l) / 2.0f + l / 2.0f;
    const float cy = knob.getY() + (knob.getHeight() - l) / 2.0f + l / 2.0f;
    // The band is 9 pixels wide: a 60 by 60 knob gives l = 58, an outer radius of 29 and an inner
    // one of 20. Knobs with l of 18 or less have an inner radius of 0 and become a full wedge.
    const float outer = l / 2.0f, inner = std::max (l - 18.0f, 0.0f) / 2.0f;
    const auto params = getRotaryParameters();
    juce::Path ring;
    // The outline runs along the outer arc, steps in, returns along the inner arc and closes. JUCE
    // measures these angles clockwise from the top, hence sine for x and minus cosine for y.
    ring.addCentredArc (cx, cy, outer, outer, 0.0f, params.startAngleRadians, params.endAngleRadians, true);
    ring.lineTo (cx + inner * std::sin (params.endAngleRadians), cy - inner * std::cos (params.endAngleRadians));
    ring.addCentredArc (cx, cy, inner, inner, 0.0f, params.endAngleRadians, params.startAngleRadians, false);
    ring.lineTo (cx + outer * std::sin (params.startAngleRadians), cy - outer * std::cos (params.startAngleRadians));
    ring.closeSubPath();
    return ring.contains ((float) x, (float) y);
}
