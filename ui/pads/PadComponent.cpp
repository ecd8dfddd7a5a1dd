/*
 * Draws one pad and turns mouse, touch, keyboard and file drags on it into signals, parameter
 * changes or state edits. setSound() binds the pad to a sound, or to none, and drawing and menus
 * follow that binding. mouseDown() handles learning, menu and selection first and then acts by
 * mode; mouseDrag() carries the mode's action over other pads or starts a drag, and mouseUp()
 * releases what trigger() started. hitTime links triggers to painting: updateFlash() asks for
 * repaints while paint() derives the brightness from the elapsed time. Auxiliary cells share this
 * code but act on the slot of the sound they show.
 */
#include "ui/pads/PadComponent.h"

#include <cmath>

#include "engine/AudioProcessor.h"
#include "engine/core/EngineText.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/pads/DragReorderPlaceholder.h"
#include "ui/pads/PadGrid.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;
using Commands = ApplicationCommands;

namespace
{
// A static inside the function is built on first use. It starts out empty, which makes now() fall
// back to the real clock.
std::function<double()>& testClock()
{
    static std::function<double()> clock;
    return clock;
}

// Height in pixels kept free of the assignment overlay at the bottom of a loaded pad, where
// resized() places the mute and solo buttons.
constexpr int learnPlaceholderBand = 11;
} // namespace

//==============================================================================
PadComponent::LabelComponent::LabelComponent (PadComponent& owner) : pad (owner)
{
    setInterceptsMouseClicks (false, false);
    // The cached image survives the pad's own repaints during a flash, so changes to the text need
    // a repaint of the label as well.
    setBufferedToImage (true);
    text.setJustification (juce::Justification::centredTop);
    text.setWordWrap (juce::AttributedString::byWord);
    name.addListener (this);
}

void PadComponent::LabelComponent::valueChanged (juce::Value&)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredTop);
    s.setWordWrap (juce::AttributedString::byWord);
    const juce::Font font (nameHeight);
    // A bullet in front of the name marks a sound whose sample is missing or failed to load.
    if (const auto& sound = pad.sound)
        if (const auto resource = sound->getResource(); resource == nullptr || resource->hasFailed())
            s.append (juce::String::fromUTF8 ("\xe2\x80\xa2"), font, juce::Colour (0xff8b0000));
    s.append (name.toString(), font, juce::Colour (0xff000000));
    text.setText (s);
    // The new string has lost its line spacing; resized() sets it again and repaints.
    resized();
}

void PadComponent::LabelComponent::resized()
{
    bool row = false;
    if (auto* editor = findParentComponentOfClass<AudioProcessorEditor>())
        row = editor->getLayout().getMode() == EditorLayout::rowMode;
    nameHeight = row ? 12.0f : 13.0f;
    lineSpacing = row ? -2.0f : 0.0f;
    text.setLineSpacing (lineSpacing);
    repaint();
}

void PadComponent::LabelComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float base = g.getCurrentFont().getHeight() - 2.0f;
    auto* grid = findParentComponentOfClass<PadGrid>();
    float fontHeight = base;
    auto nameArea = getLocalBounds();

    if (grid != nullptr && grid->getRows() > 1)
    {
        // A third of the height, at most 16 unless base is larger, and not below base: a label 42
        // pixels high gives 14 if base is smaller.
        fontHeight = juce::jmax (base, juce::jmin (16.0f, (float) h / 3.0f));
        if (pad.sound != nullptr && ! pad.isLearning())
        {
            const int bh = juce::jmin (h, 11);
            const int slot = pad.getSoundSlot();
            const auto notes = pad.processor.getEventMapper().getNoteTable();
            const int note = notes != nullptr ? notes->getNoteForSlot (slot) : -1;
            juce::AttributedString line;
            line.setJustification (juce::Justification::centredRight);
            const juce::Font small (11.0f);
            line.append (juce::String (slot + 1) + " " + juce::String::fromUTF8 ("\xe2\x80\xa2") + " ", small,
                         findColour (PadLabelSlotNumberColourId));
            // A slot without a note, or beyond the first 16, shows a dash.
            line.append (note < 0 || slot > 15 ? juce::String ("-") : getMidiNoteNameForHost (note), small,
                         findColour (PadLabelNoteNameColourId));
            line.draw (g, juce::Rectangle<int> (0, h - bh, w, bh).toFloat());
            nameArea = { 0, 0, w, h - bh };
        }
    }

    text.setFont (juce::Font (fontHeight));
    text.draw (g, nameArea);
    pad.setTooltip (text.isElided() ? name.toString() : juce::String());
}

//==============================================================================
PadComponent::PadComponent (AudioProcessor& p, int slot, std::shared_ptr<AssignmentDispatcher> dispatcher, bool isAuxiliaryCell,
                            const SharedLook* sharedLook)
    : SampleEditTarget (p, isAuxiliaryCell ? -1 : slot),
      AssignmentConsumer (std::move (dispatcher)),
      processor (p),
      padSlot (slot),
      kind (isAuxiliaryCell ? auxiliaryCell : mainPad),
      look (sharedLook),
      label (*this)
{
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    // Opaque spares painting what lies behind, and holds because paint() fills the whole area
    // first.
    setOpaque (true);
    addAndMakeVisible (label);

    // A pad made without a slot has no buttons, so code using them tests for null.
    if (slot != -1)
    {
        using Edge = juce::Button::ConnectedEdgeFlags;
        muteButton = std::make_unique<MuteSoloButton> (processor, MuteSoloButton::muteKind, slot);
        soloButton = std::make_unique<MuteSoloButton> (processor, MuteSoloButton::soloKind, slot);
        for (auto* b : { muteButton.get(), soloButton.get() })
        {
            b->setAccessible (false);
            // Added hidden; setSound() and setMuteSoloVisible() show them, and only when the pad
            // has a sound.
            addChildComponent (*b);
        }
        muteButton->setIconName ("Mute.svg");
        soloButton->setIconName ("Solo.svg");
        muteButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd00000));
        soloButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff4a83b));
        muteButton->setConnectedSides (Edge::ConnectedOnRight | Edge::ConnectedOnTop);
        soloButton->setConnectedSides (Edge::ConnectedOnLeft | Edge::ConnectedOnTop);
    }

    auto& rename = addCommand (std::make_unique<ApplicationCommand> (Commands::renamePad));
    rename.triggered.connect (this, [this] { startRename(); });

    processor.getEventMapper().mappingChanged.connect (this, [this] {
        repaint();
        label.repaint();
    });
    activated.connect (this, [this] { selectRequested.fire (padSlot); });

    setPrimaryTarget (ids::triggerMap, ids::slot, slot);
    playbackMode.addListener (this);
}

PadComponent::~PadComponent()
{
    playbackMode.removeListener (this);
    renameEditor.reset();
    overlayA.reset();
    overlayB.reset();
}

// Mode 1 measures the distance from the pad's centre, mode 2 only the vertical distance from the
// middle; other modes give a fixed 0.9. The value falls with the power 1.5 of the distance over
// half the longer side. On a 100 by 100 pad a click 25 pixels off centre gives 1 - 0.5^1.5, about
// 0.65; the centre is held to 0.9 and the edge to 0.5.
float PadComponent::velocityForClick (int velocityMode, int x, int y, int w, int h)
{
    if (velocityMode != 1 && velocityMode != 2)
        return 0.9f;

    int d = 0;
    if (velocityMode == 1)
        d = (int) std::hypot ((double) (x - w / 2), (double) (y - h / 2));
    else
        d = std::abs (y - h / 2);

    const float half = 0.5f * (float) juce::jmax (w, h);
    if (half <= 0.0f)
        return 0.9f;
    const float v = 1.0f - std::pow ((float) d / half, 1.5f);
    return juce::jlimit (0.5f, 0.9f, v);
}

int PadComponent::getSoundSlot() const
{
    return sound != nullptr ? sound->getSlot() : -1;
}

void PadComponent::setSound (std::shared_ptr<SampledSound> newSound)
{
    sound = std::move (newSound);
    if (sound != nullptr)
    {
        auto tree = sound->getState();
        // Bound to the sound's tree, so a name or mode changed elsewhere reaches the label and the
        // pad through valueChanged().
        label.getNameValue().referTo (tree.getPropertyAsValue (ids::name, nullptr));
        playbackMode.referTo (tree.getPropertyAsValue (ids::playbackMode, nullptr));
        setPrimaryTarget (sound->getSlot());
    }
    else
    {
        // Pointing at a fresh Value cuts the tie to the previous sound, whose later changes would
        // otherwise still show here.
        label.getNameValue().referTo (juce::Value());
        playbackMode.referTo (juce::Value());
    }
    // A refresh does not always change the name: the missing-sample mark may have changed.
    label.valueChanged (label.getNameValue());

    // An auxiliary cell's buttons act on the pad it shows.
    const int buttonSlot = sound != nullptr ? sound->getSlot() : padSlot;
    for (auto* b : { muteButton.get(), soloButton.get() })
        if (b != nullptr)
        {
            b->setSlot (buttonSlot);
            b->setVisible (sound != nullptr && muteSoloVisible);
        }
    repaint();
}

void PadComponent::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
    // The callback runs later from the message loop, when the pad may be deleted or hidden: the
    // SafePointer is null in the first case, and isShowing() covers the second.
    SafePointer<PadComponent> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* pad = self.getComponent(); pad != nullptr && pad->isShowing())
            pad->grabKeyboardFocus();
    });
}

void PadComponent::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;
    highlighted = shouldBeHighlighted;
    repaint();
}

void PadComponent::setMode (int newMode)
{
    mode = juce::jlimit (0, 3, newMode);
    repaint();
}

void PadComponent::setMuteSoloVisible (bool visible)
{
    muteSoloVisible = visible;
    for (auto* b : { muteButton.get(), soloButton.get() })
        if (b != nullptr)
            b->setVisible (visible && sound != nullptr);
}

double PadComponent::now()
{
    if (auto& clock = testClock())
        return clock();
    return juce::Time::getMillisecondCounterHiRes();
}

void PadComponent::setClockForTests (std::function<double()> clock)
{
    testClock() = std::move (clock);
}

void PadComponent::restartFlash (double nowMs)
{
    // nowMs has to come from the clock behind now(), since paint() subtracts hitTime from that.
    // Clearing flashActive makes the next tick time the flash afresh.
    hitTime = nowMs;
    flashActive = false;
}

// Returns whether this tick repainted, including the last one that clears the flash. A hit at 1000
// first seen by a tick at 1030, still within flashMs, is timed from 1030; once flashMs has passed
// since then, one more call repaints the unlit pad and returns true, and the next returns false.
bool PadComponent::updateFlash (double nowMs)
{
    if (nowMs - hitTime < flashMs)
    {
        // Timed from the first tick that sees the hit, so every hit shows at least one lit tick.
        if (! flashActive)
            hitTime = nowMs;
        flashActive = true;
        repaint();
        return true;
    }
    if (flashActive)
    {
        flashActive = false;
        repaint();
        return true;
    }
    return false;
}

// A second press while the pad is still held first sends a release, so starts and releases stay
// paired and pressCount does not climb above 1. mouseUp() sends the last release.
void PadComponent::trigger (float velocity)
{
    hitTime = now();
    flashActive = false;
    if (pressCount > 0)
    {
        padReleased.fire (this);
        --pressCount;
    }
    ++pressCount;
    padTriggered.fire (this, velocity);
}

bool PadComponent::enabledWithParent() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

AudioProcessorEditor* PadComponent::findEditor() const
{
    return findParentComponentOfClass<AudioProcessorEditor>();
}

// Looks at the slot of the shown sound, not padSlot, which for an auxiliary cell is only the
// cell's number. Without a sound, or without the parameter, the answer is false; isSoloed() works
// alike.
bool PadComponent::isMuted() const
{
    const int s = getSoundSlot();
    const auto* v = PadParameters::isValidPad (s) ? processor.getRawParameterValue (makePadParameterId (s, ids::mute)) : nullptr;
    return v != nullptr && v->load() > 0.5f;
}

bool PadComponent::isSoloed() const
{
    const int s = getSoundSlot();
    const auto* v = PadParameters::isValidPad (s) ? processor.getRawParameterValue (makePadParameterId (s, ids::solo)) : nullptr;
    return v != nullptr && v->load() > 0.5f;
}

//==============================================================================
// Mouse

void PadComponent::mouseEnter (const juce::MouseEvent&)
{
    if (! isLearning())
        repaint();
}

void PadComponent::mouseExit (const juce::MouseEvent&)
{
    if (! isLearning())
        repaint();
}

void PadComponent::togglePlaybackMode (const std::shared_ptr<SampledSound>& target)
{
    if (target == nullptr)
        return;
    auto tree = target->getState();
    // The mode lives in the sound's tree, so pads bound to it repaint through their playbackMode
    // value.
    tree.setProperty (ids::playbackMode, target->isGated() ? ids::oneShot.toString() : ids::gated.toString(), nullptr);
}

int PadComponent::countTouchesOnPads() const
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    const float scale = desktop.getGlobalScaleFactor();
    for (const auto& source : desktop.getMouseSources())
    {
        if (! source.getCurrentModifiers().isAnyMouseButtonDown())
            continue;
        auto screen = source.getScreenPosition();
        // Undoes the desktop's global scale: with a factor of 1.5, an x of 300 becomes 200 before
        // the conversion to local coordinates.
        if (scale != 1.0f)
            screen = screen / scale;
        const auto local = getLocalPoint (nullptr, screen.roundToInt());
        if (auto* pad = padAt (local); pad != nullptr && pad->contains (pad->getLocalPoint (this, local)))
            ++count;
    }
    return count;
}

void PadComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! enabledWithParent())
        return;

    // While learning, the press goes to the assignment code and nothing plays. An auxiliary cell
    // without a sound has no pad to assign and goes on below.
    if (isLearning() && (kind == mainPad || sound != nullptr))
    {
        AssignmentConsumer::handleMouseDown (e);
        return;
    }

    // Tested before Ctrl because on macOS a Ctrl click is itself a popup click; on other platforms
    // it reaches the next branch and just selects.
    if (e.mods.isPopupMenu())
    {
        selectRequested.fire (padSlot);
        showContextMenu();
        return;
    }
    if (e.mods.isCtrlDown())
    {
        selectRequested.fire (padSlot);
        return;
    }

    const auto position = e.getPosition();
    const float v = velocityForClick (velocityMode, position.x, position.y, getWidth(), getHeight());
    // Touch points beyond the ones we track are ignored.
    if (e.source.getIndex() < 0 || e.source.getIndex() >= numMouseSources)
        return;
    // Marked before the checks that may return early; mouseUp() clears it and releases only once
    // no tracked source is down.
    pressedSources[(size_t) e.source.getIndex()] = true;
    if (e.source.getIndex() == 0)
        dragStarted = false;

    if (sound == nullptr)
    {
        if (kind == mainPad)
            selectRequested.fire (padSlot);
        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    // Shift or Alt plays the pad whatever the mode, so a pad can be heard without toggling it.
    if (e.mods.isShiftDown() || e.mods.isAltDown())
    {
        trigger (v);
        return;
    }

    const int s = sound->getSlot();
    switch (mode)
    {
        case playMode:
            trigger (v);
            break;
        case muteMode:
            processor.getMuteState().toggleMute (s);
            // Remembered so that dragging within this pad does not toggle it again.
            lastToggledSlot = s;
            repaint();
            break;
        case soloMode:
            // With more than one finger on pads the second argument is true, as it is for a solo
            // button clicked with a modifier.
            processor.getMuteState().toggleSolo (s, countTouchesOnPads() > 1);
            lastToggledSlot = s;
            // One solo changes how the other pads are drawn, so the parent repaints with all of
            // them, not just this pad.
            if (auto* parent = getParentComponent())
                parent->repaint();
            break;
        case triggerModeMode:
            togglePlaybackMode (sound);
            lastToggledSlot = s;
            repaint();
            break;
        default:
            break;
    }
}

void PadComponent::mouseUp (const juce::MouseEvent& e)
{
    if (isLearning())
    {
        AssignmentConsumer::stopTimer();
        return;
    }

    const int index = e.source.getIndex();
    if (index < 0 || index >= numMouseSources)
        return;
    pressedSources[(size_t) index] = false;
    // With two fingers on the pad, lifting the first leaves the note sounding; only the last lift
    // goes on to the release.
    for (const bool pressed : pressedSources)
        if (pressed)
            return;

    // Every counted press is released, also a Shift or Alt hit in another mode: a gated note
    // started that way would otherwise hang.
    if (pressCount > 0)
    {
        padReleased.fire (this);
        --pressCount;
    }
}

// The search runs from the parent, because during a drag events keep coming to the pad that was
// pressed. getComponentAt() returns the deepest child, perhaps a mute button, so the loop climbs
// until it meets a pad; gaps between pads give null.
PadComponent* PadComponent::padAt (juce::Point<int> positionInPad) const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;
    const auto inParent = parent->getLocalPoint (this, positionInPad);
    auto* c = parent->getComponentAt (inParent);
    while (c != nullptr && c != parent)
    {
        if (auto* pad = dynamic_cast<PadComponent*> (c))
            return pad;
        c = c->getParentComponent();
    }
    return nullptr;
}

void PadComponent::applyToPadUnderMouse (const juce::MouseEvent& e, const std::function<void (int)>& action)
{
    auto* under = padAt (e.getPosition());
    auto* grid = findParentComponentOfClass<PadGrid>();
    if (grid == nullptr || under == nullptr || under->sound == nullptr)
        return;
    const int s = under->sound->getSlot();
    // One toggle per pad entered: after a press on slot 3, dragging over a gap and back to 3
    // changes nothing more, while 3, 4, 3 toggles slot 4 and then slot 3 again.
    if (s == lastToggledSlot)
        return;
    lastToggledSlot = s;
    action (s);
    grid->repaint();
}

void PadComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabledWithParent())
        return;

    // Once passed, the threshold stays passed until the next press of source 0, even if the mouse
    // comes back.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > dragThreshold)
        dragStarted = true;
    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    // With two or more pointers down no drag starts, so playing with several fingers does not pick
    // pads up.
    int down = 0;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getCurrentModifiers().isAnyMouseButtonDown())
            ++down;
    if (down >= 2)
        return;

    auto* editor = findEditor();
    if (! dragStarted || (editor != nullptr && editor->getSplitLayout().isDragging()) || sound == nullptr)
        return;

    switch (mode)
    {
        case playMode:
        {
            if (auto* parent = getParentComponent())
                dragMoved.fire (this, parent->getLocalPoint (this, e.position));
            // mouseDrag() keeps arriving while the drag runs; only the first call may start it.
            if (! isDragAndDropActive())
            {
                const auto image = createDragImage();
                float s = 1.0f;
                // createDragImage() renders at this display's scale, and ScaledImage needs the
                // same factor to show the image at the pad's size.
                if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
                    s = (float) display->scale;
                startDragging ({}, this, juce::ScaledImage (image, s), false);
            }
            break;
        }
        case muteMode:
            applyToPadUnderMouse (e, [this] (int s) { processor.getMuteState().toggleMute (s); });
            break;
        case soloMode:
            applyToPadUnderMouse (e, [this] (int s) { processor.getMuteState().toggleSolo (s, true); });
            break;
        case triggerModeMode:
            applyToPadUnderMouse (e, [this] (int s) {
                const auto sounds = processor.getVoiceDispatcher().getSounds();
                if (s >= 0 && s < (int) sounds.size())
                    togglePlaybackMode (sounds[(size_t) s]);
            });
            break;
        default:
            break;
    }
}

void PadComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    dragEnded.fire (this);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
// Painting

void PadComponent::paintInnerFrame (juce::Graphics& g, juce::Colour colour, float t)
{
    const float W = juce::jmax ((float) getWidth() - 4.0f, 0.0f), H = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    juce::Path path;
    path.addRoundedRectangle (2.0f, 2.0f, W, H, 3.0f);
    path.addRectangle (2.0f + t, 2.0f + t, juce::jmax (W - 2.0f * t, 0.0f), juce::jmax (H - 2.0f * t, 0.0f));
    // Even-odd filling counts the overlap of both shapes as outside, so only a band about t pixels
    // wide at the edge is coloured.
    path.setUsingNonZeroWinding (false);
    g.setColour (colour);
    g.fillPath (path);
}

void PadComponent::paint (juce::Graphics& g)
{
    const float W = juce::jmax ((float) getWidth() - 4.0f, 0.0f), H = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    const double elapsed = now() - hitTime;
    ++paintCount;
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    if (sound != nullptr)
    {
        const bool muted = isMuted(), soloed = isSoloed();
        PadComponentAnimationStrip* strip = look != nullptr ? look->normal : nullptr;
        if (look != nullptr)
        {
            if (mode == muteMode)
                strip = muted ? look->muteMuted : look->muteUnmuted;
            else if (mode == soloMode)
                strip = soloed ? look->soloThis : (processor.getMuteState().isAnySoloActive() ? look->soloOther : look->normal);
        }

        // Runs from 1 at the hit to 0 at flashMs; half way through it is 0.5.
        const float progress = elapsed < flashMs ? 1.0f - (float) (elapsed / flashMs) : 0.0f;
        if (strip != nullptr && ! g.getClipBounds().isEmpty())
        {
            const auto frame = strip->getFrame (progress, g.getInternalContext().getPhysicalPixelScaleFactor());
            if (frame.isValid())
                g.drawImage (frame, juce::Rectangle<float> (0.0f, 0.0f, (float) strip->getWidth(), (float) strip->getHeight()));
        }

        // The frame marks pads whose switch is still off: in mute mode those not muted, in solo
        // mode those not soloed.
        if (mode == muteMode && ! muted)
            paintInnerFrame (g, juce::Colour (0x66f43b3b), 5.0f);
        else if (mode == soloMode && ! soloed)
            paintInnerFrame (g, juce::Colour (0x66f4a83b), 5.0f);
        else if (mode == triggerModeMode)
            paintInnerFrame (g, findColour (sound->isGated() ? PadTriggerModeGatedColourId : PadTriggerModeOneShotColourId), 5.0f);

        const bool hover = isMouseOverOrDragging (true) && ! isLearning();
        auto outline = findColour (PadOutlineColourId);
        if (! hover)
            outline = outline.withAlpha ((juce::uint8) 0xb2);
        g.setColour (outline);
        g.drawRoundedRectangle (2.5f, 2.5f, W, H, 3.0f, hover ? 1.2f : 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xcc555555));
        g.fillRoundedRectangle (2.5f, 2.5f, W, H, 3.0f);
        if (elapsed < flashMs)
        {
            // The yellow fades steeply at first: alpha is 255 at the hit, about 48 half way and 16
            // just before flashMs.
            const double a = std::pow ((double) (1.5f * (float) (elapsed / flashMs)) + 1.0, -3.0);
            const auto alpha = a <= 0.0 ? 0 : (a >= 1.0 ? 255 : juce::roundToInt (a * 255.0));
            g.setColour (AccentYellow.withBrightness (0.6f).withAlpha ((juce::uint8) alpha));
            g.fillRoundedRectangle (2.5f, 2.5f, W, H, 3.0f);
        }
    }

    if (highlighted)
        paintInnerFrame (g, juce::Colour (kind == mainPad ? 0x660089ffu : 0x66ffca00u), 5.0f);

    // Matches mouseDown(), where an auxiliary cell without a sound takes no assignment.
    if (! (kind == auxiliaryCell && sound == nullptr))
    {
        const int rw = juce::roundToInt (W), rh = juce::roundToInt (H);
        paintAssignmentOverlay (g, sound != nullptr ? juce::Rectangle<int> (2, 2, rw, juce::jmax (rh - learnPlaceholderBand, 0))
                                                    : juce::Rectangle<int> (2, 2, rw, rh));
    }
}

void PadComponent::paintAssignmentOverlay (juce::Graphics& g, juce::Rectangle<int> area)
{
    AssignmentConsumer::paintAssignmentOverlay (g, *this, area);
}

// Drawn after the children so that the label, the buttons and a transition overlay cannot cover
// the selection outline.
void PadComponent::paintOverChildren (juce::Graphics& g)
{
    if (! selected)
        return;
    const float W = juce::jmax ((float) getWidth() - 4.0f, 0.0f), H = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    g.setColour (findColour (PadOutlineColourId));
    g.drawRoundedRectangle (2.5f, 2.5f, W, H, 3.0f, isLearning() ? 1.5f : 2.5f);
}

void PadComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // For a pad of 100 by 80, L is 96 and K is 76, and the label gets 90 by 58 at (5, 6), ending
    // at y = 64. The buttons are 47 wide at x = 3 and x = 51 and start at y = 67, so a one pixel
    // gap separates them and the label stays clear. The limits at 0 keep tiny pads from getting
    // negative sizes.
    const int L = juce::roundToInt (juce::jmax ((float) w - 4.0f, 0.0f)), K = juce::roundToInt (juce::jmax ((float) h - 4.0f, 0.0f));
    label.setBounds (5, 6, juce::jmax (L - 6, 0), juce::jmax (juce::jmax (K - 8, 0) - 10, 0));

    if (muteButton != nullptr && soloButton != nullptr)
    {
        const int bh = juce::jmin (h, 11);
        const int bw = juce::jmin (w, w / 2 - 3);
        muteButton->setBounds (3, h - bh - 2, juce::jmax (bw, 0), bh);
        const int sw = juce::jmin (w - bw, w / 2 - 3);
        soloButton->setBounds (w - sw - 2, h - bh - 2, juce::jmax (sw, 0), bh);
    }
    if (renameEditor != nullptr)
        renameEditor->setBounds (2, 2, juce::jmax (w - 4, 0), juce::jmax (h - 4, 0));
}

void PadComponent::lookAndFeelChanged()
{
    repaint();
    label.repaint();
}

void PadComponent::valueChanged (juce::Value&)
{
    repaint();
}

void PadComponent::assignmentChanged()
{
    repaint();
    label.repaint();
}

void PadComponent::showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items)
{
    juce::PopupMenu menu;
    for (auto& item : items)
        menu.addItem (item);
    addGeneralMidiMenu (menu);
    menu.showMenuAsync (juce::PopupMenu::Options());
}

bool PadComponent::keyPressed (const juce::KeyPress& key)
{
    // Outside the standalone application the key is refused, so it can travel on to other
    // handlers.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && key.getModifiers().isCommandDown()
        && (key.getKeyCode() == 'r' || key.getKeyCode() == 'R'))
    {
        startRename();
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> PadComponent::createAccessibilityHandler()
{
    // Both actions may keep a reference to the pad because the component owns its handler. A press
    // from assistive technology selects the pad and does not play it.
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (PadComponent& p)
            : juce::AccessibilityHandler (p, juce::AccessibilityRole::button,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&p] { p.selectRequested.fire (p.padSlot); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&p] { p.showContextMenu(); })),
              pad (p)
        {
        }

        juce::String getTitle() const override
        {
            return pad.sound != nullptr ? "Pad: " + pad.sound->getState().getProperty (ids::name).toString() : juce::String ("Empty Pad");
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibleState().withFocusable();
            return pad.selected ? state.withSelected() : state.withSelectable();
        }

    private:
        PadComponent& pad;
    };
    return std::make_unique<Handler> (*this);
}

//==============================================================================
// Menu, rename, transitions

void PadComponent::openSampleBrowser (AudioProcessorEditor& editor, const juce::String& startFolder)
{
    // Dropping the previous presenter closes a browser it may still show.
    browserPresenter = std::make_shared<DirectoryBrowserPresenter>();
    browserPresenter->present (editor, startFolder, sound);
    browserPresenter->sampleChosen.connect (this, [this] (const SampleSource& source) { reportSampleChosen (source); });
}

juce::PopupMenu PadComponent::buildContextMenu()
{
    juce::PopupMenu menu;
    auto* editor = findEditor();
    const auto startFolder = sound != nullptr ? sound->getEffectiveSource().path : juce::String();

    // An unmapped auxiliary cell has no pad to load into.
    const bool canBrowse = editor != nullptr && (kind == mainPad || sound != nullptr);
    // The menu is shown asynchronously, so its actions may run after the pad or the editor is
    // gone; both are held by SafePointer and checked first.
    SafePointer<PadComponent> self (this);
    juce::Component::SafePointer<AudioProcessorEditor> editorPointer (editor);
    menu.addItem (juce::PopupMenu::Item (TRANS ("Browse Samples...")).setEnabled (canBrowse).setAction ([self, editorPointer, startFolder] {
        auto* pad = self.getComponent();
        auto* e = editorPointer.getComponent();
        if (pad != nullptr && e != nullptr)
            pad->openSampleBrowser (*e, startFolder);
    }));

    updateCommandStates();
    auto& manager = processor.getCommandManager();
    const auto addCommand = [this, &menu, &manager, self] (int id) {
        juce::ApplicationCommandInfo info (id);
        getCommandInfo (id, info);
        auto name = manager.getNameOfCommand (id);
        if (name.isEmpty())
            name = info.shortName;
        menu.addItem (juce::PopupMenu::Item (name)
                          .setEnabled ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
                          .setTicked ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0)
                          .setAction ([self, id] {
                              if (auto* pad = self.getComponent())
                                  pad->invoke (juce::ApplicationCommandTarget::InvocationInfo (id), false);
                          }));
    };

    for (const int id : { (int) Commands::loadSample, (int) Commands::copyPad, (int) Commands::pastePad, (int) Commands::clearPad })
        addCommand (id);

    // These entries need a sound to act on; the four above are listed for an empty pad too and may
    // appear disabled.
    if (sound != nullptr)
    {
        addCommand (Commands::renamePad);
        addCommand (Commands::showFile);
        menu.addSeparator();
        addTriggerModeMenu (menu);
        addTriggerGroupMenu (menu);
        addChokeGroupMenu (menu);
    }

    menu.addSeparator();
    addGeneralMidiMenu (menu);
    return menu;
}

void PadComponent::showContextMenu()
{
    grabKeyboardFocus();
    buildContextMenu().showMenuAsync (juce::PopupMenu::Options());
}

void PadComponent::startRename()
{
    if (sound == nullptr)
        return;

    auto nameValue = sound->getState().getPropertyAsValue (ids::name, nullptr);
    renameEditor = std::make_unique<juce::TextEditor> (juce::String());
    addAndMakeVisible (*renameEditor);
    renameEditor->setFont (renameEditor->getFont().withHeight (renameEditor->getFont().getHeight() - 2.0f));
    // Bound to the name: the pad's name follows the typing.
    renameEditor->getTextValue().referTo (nameValue);
    renameEditor->setBounds (2, 2, juce::jmax (getWidth() - 4, 0), juce::jmax (getHeight() - 4, 0));
    renameEditor->selectAll();
    renameEditor->grabKeyboardFocus();

    auto tree = sound->getState();
    // The delayed part of close only compares this pointer and does not follow it: if a new rename
    // has begun meanwhile, its editor is left alone.
    auto* editor = renameEditor.get();
    SafePointer<PadComponent> self (this);
    const auto close = [self, editor] {
        // Deleting the editor inside its own callback would destroy the object still running, so
        // the reset waits for the message loop.
        juce::MessageManager::callAsync ([self, editor] {
            if (auto* pad = self.getComponent(); pad != nullptr && pad->renameEditor.get() == editor)
                pad->renameEditor.reset();
        });
    };
    // The tree is captured by handle, so the name goes to the sound that was being renamed even if
    // the pad shows another by now.
    renameEditor->onReturnKey = [tree, editor, close]() mutable {
        tree.setProperty (ids::name, editor->getText(), nullptr);
        close();
    };
    renameEditor->onEscapeKey = close;
    renameEditor->onFocusLost = close;
}

// Crossfades the pad's content to a preview without changing its sound. The first call fades the
// label out and overlayA in; the second fades A out and overlayB in; the third fades B out and
// puts a new overlay into A. Taking turns keeps the outgoing overlay from being replaced by the
// incoming one.
void PadComponent::showContentTransition (bool withSound, std::shared_ptr<SampledSound> newSound)
{
    std::unique_ptr<juce::Component> overlay;
    if (withSound)
    {
        // The preview is a full pad of its own; without a sound it gets slot -1 and thus no
        // buttons.
        auto pad = std::make_unique<PadComponent> (processor, newSound != nullptr ? newSound->getSlot() : -1, getDispatcher(), kind == auxiliaryCell,
                                                   look);
        pad->setSound (newSound);
        // Mouse events have to keep reaching the real pad below.
        pad->setInterceptsMouseClicks (false, false);
        overlay = std::move (pad);
    }
    else
    {
        overlay = std::make_unique<DragReorderPlaceholder>();
    }

    // The pad constructor declares itself opaque, which would be untrue while the overlay is still
    // half transparent.
    overlay->setOpaque (false);
    overlay->setAlpha (0.0f);
    overlay->setBounds (getLocalBounds());
    addAndMakeVisible (*overlay);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.fadeIn (overlay.get(), 250);

    if (transitionState == 1)
    {
        if (overlayA != nullptr)
            animator.fadeOut (overlayA.get(), 250);
        overlayB = std::move (overlay);
        transitionState = 2;
    }
    else
    {
        if (transitionState == 2 && overlayB != nullptr)
            animator.fadeOut (overlayB.get(), 250);
        else
            animator.fadeOut (&label, 250);
        overlayA = std::move (overlay);
        transitionState = 1;
    }
}

void PadComponent::clearContentTransition()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Animations stop before the overlays they move are deleted. The animator is the desktop's
    // shared one, so fades of other components end here as well.
    animator.cancelAllAnimations (true);
    overlayA.reset();
    overlayB.reset();
    transitionState = 0;
    // The first transition faded the label out, which also hides it.
    label.setAlpha (1.0f);
    label.setVisible (true);
}

juce::Image PadComponent::createDragImage()
{
    float s = 1.0f;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        s = (float) display->scale;

    const int w = getWidth(), h = getHeight();
    // At least one pixel each way, since an image cannot be empty. An 80 by 60 pad on a display of
    // scale 2 gives 160 by 120.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) w * s)), juce::jmax (1, juce::roundToInt ((float) h * s)), true);
    juce::Graphics g (image);
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::scale (s));
        g.setColour (findColour (PadNormalInactiveOuterColourId).withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax ((float) w - 4.0f, 0.0f), juce::jmax ((float) h - 4.0f, 0.0f), 3.0f);
        paintInnerFrame (g, juce::Colour (0x80000000), 2.0f);
    }
    // The snapshot is already at scale s, so it is drawn outside the scaled state, at the label's
    // position (5, 6) times s.
    const auto snapshot = label.createComponentSnapshot (label.getLocalBounds(), true, s);
    g.drawImageAt (snapshot, juce::roundToInt (5.0f * s), juce::roundToInt (6.0f * s));
    return image;
}

//==============================================================================
// File drags

juce::String PadComponent::extensionOf (const juce::String& path)
{
    const int dot = path.lastIndexOfChar ('.');
    // Only a dot after the last separator starts an extension: kick.wav gives .wav, while
    // my.kit/kick gives an empty string.
    const int separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return dot > separator ? path.substring (dot) : juce::String();
}

bool PadComponent::isUsableFile (AudioProcessor& p, const juce::String& path)
{
    if (path.isEmpty())
        return false;
    // A folder is accepted whatever its name. The absolute test comes first, as juce::File expects
    // absolute paths.
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return true;
    const auto ext = extensionOf (path);
    return ext.length() > 1 && p.getFormatManager().findFormatForFileExtension (ext) != nullptr;
}

bool PadComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (isUsableFile (processor, f))
            return true;
    return false;
}

void PadComponent::fileDragEnter (const juce::StringArray& files, int, int)
{
    int count = 0;
    for (const auto& f : files)
        if (isUsableFile (processor, f))
            ++count;
    // The count covers usable files only, whereas the second signal carries the whole list.
    fileDragEntered.fire (this, count);
    fileDragFilesEntered.fire (this, files);
}

void PadComponent::fileDragExit (const juce::StringArray&)
{
    fileDragExited.fire();
    repaint();
}

void PadComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The list goes out unfiltered, so a receiver can still meet files that isUsableFile()
    // rejects.
    filesDroppedOnPad.fire (this, files);
}
