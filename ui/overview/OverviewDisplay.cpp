/*
 * Shows one pad's sound and swaps the waveform for a parameter viewer while a slider is hovered or
 * its parameter is set from MIDI. setSound() binds a sound and ends in update(), which feeds the
 * viewers, chooses between error and load controls and lays everything out. Hovering waits in
 * pendingViewer, MIDI sets currentViewer directly, and both switch through hideViewer() and then
 * showViewer(). Paging, browsing and drops lead to loadSample(), which edits the state tree,
 * unless the editor's pad grid takes the file first.
 */
#include "ui/overview/OverviewDisplay.h"

#include <cmath>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "mapping/AssignmentDispatcher.h"
#include "mapping/learn/OverviewAssignmentViewer.h"
#include "mapping/EventMapper.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/PadGridHost.h"
#include "state/locations/PathHelpers.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/overview/menu/SampleEditMenu.h"
#include "ui/overview/thumbnails/SampledSoundThumbnail.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/OverlayAlert.h"
#include "platform/search/FolderListing.h"

namespace ids = StateIdentifiers;

namespace
{
// The connections to the current sound name this object as receiver instead of the display, so
// they are tied to one sound. setSound() makes a new one each time.
struct Receiver : Object
{
    juce::String getTypeName() const override { return "OverviewDisplay::Receiver"; }
};

constexpr int numPads = 16;

juce::String afterLast (const juce::String& text, juce::juce_wchar separator)
{
    // Without the separator the index is -1, so the substring starts at 0 and the whole text comes
    // back: "kick.wav" stays as it is, "a/kick.wav" gives "kick.wav" for '/'.
    return text.substring (text.lastIndexOfChar (separator) + 1);
}
} // namespace

// The tone viewer is handed s in the initialiser list, so s may be moved from only later, in the
// setSound() call. learnDispatcher is already moved from when the body runs, which therefore uses
// the member.
OverviewDisplay::OverviewDisplay (AudioProcessor& p, std::shared_ptr<SampledSound> s, int padSlot,
                                  std::shared_ptr<AssignmentDispatcher> learnDispatcher)
    : processor (p), slot (padSlot), dispatcher (std::move (learnDispatcher)), editTarget (p, padSlot),
      shapeViewer (p, nullptr), panViewer (p, nullptr), volumeViewer (p, nullptr),
      compressionViewer (p, nullptr), tuningViewer (p), toneViewer (p, s)
{
    setLookAndFeel (&lookAndFeel);
    sampleViewer = std::make_unique<OverviewSampleViewer> (p, *this);
    animator.addChangeListener (this);

    for (juce::Component* c : { (juce::Component*) &shapeViewer, (juce::Component*) &panViewer, (juce::Component*) &volumeViewer,
                                (juce::Component*) sampleViewer.get(), (juce::Component*) &compressionViewer,
                                (juce::Component*) &tuningViewer, (juce::Component*) &toneViewer, (juce::Component*) &playheadIndicator })
        addAndMakeVisible (*c);
    // The parameter viewers start visible but transparent, because switching works by fading their
    // alpha over the sample viewer.
    for (juce::Component* v : { (juce::Component*) &shapeViewer, (juce::Component*) &panViewer, (juce::Component*) &volumeViewer,
                                (juce::Component*) &compressionViewer, (juce::Component*) &tuningViewer, (juce::Component*) &toneViewer })
        v->setAlpha (0.0f);
    playheadIndicator.setVisible (false);

    hoverTimer.timeout.connect (this, [this]
    {
        // JUCE's timer counts the wait it was already in, so it can fire early.
        const auto remaining = hoverDelayMs - (juce::Time::getMillisecondCounterHiRes() - hoverStartedMs);
        // With 12.3 ms left the timer runs again for 13 ms; less than 1 ms left counts as expired.
        if (remaining >= 1.0)
        {
            hoverTimer.startTimer ((int) std::ceil (remaining));
            return;
        }
        // hideViewer() clears currentViewer but leaves pendingViewer alone, so the hovered viewer
        // can still be taken over afterwards. showViewer() looks only at currentViewer.
        hideViewer();
        hoverTimer.stopTimer();
        currentViewer = pendingViewer;
        pendingViewer = nullptr;
        showViewer();
    });
    returnTimer.timeout.connect (this, [this] { returnToSampleView(); });
    sampleViewer->auditionRequested.connect (this, [this] { auditionSelectedPad(); });
    sampleViewer->neighbourChosen.connect (this, [this] (SampleSource source)
    {
        // Raised before the load, since the next setSound() reads this flag and then clears it.
        // Mode 0 keeps the pad's sound tree and edits it in place.
        auditionAfterLoad = true;
        loadSample (source, 0);
    });
    sampleViewer->sampleChosen.connect (this, [this] (SampleSource source) { loadChosenSource (source); });
    sampleViewer->pagingHoverChanged.connect (this, [this] (bool hovered) { pagingHoverChanged.fire (hovered); });
    sampleViewer->waveformChangeEnded.connect (this, [this] { rebuildThumbnail(); });
    sampleViewer->waveformChanged.connect (this, [this] { rebuildThumbnail(); });

    editTarget.addCommand (std::make_unique<ApplicationCommand> (ApplicationCommands::renamePad))
        .triggered.connect (this, [this] { SampleEditMenu::renamePad ({ *this, editTarget, sound, {} }); });

    loadButton.setButtonText (juce::translate ("Browse Samples..."));
    loadButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    loadButton.clicked.connect (this, [this] { sampleViewer->openBrowser(); });
    playheadIndicator.clicked.connect (this, [this]
    {
        if (sound != nullptr)
            processor.getVoiceDispatcher().postSoundChanged (sound);
    });
    playheadTimer.timeout.connect (this, [this] { updatePlayhead(); });

    addChildComponent (actionArea);
    // Clicks on the empty part of the area pass through to what lies behind it, while its buttons
    // still receive theirs.
    actionArea.setInterceptsMouseClicks (false, true);
    actionArea.addAndMakeVisible (loadButton);
    pasteButton.setIconName ("Paste.svg");
    pasteButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    pasteButton.setEnabled (SampleEditTarget::canPaste());
    pasteButton.clicked.connect (this, [this] { editTarget.paste(); });
    pasteButton.releasedWhileDisabled.connect (this, [this] { showPasteHint(); });
    actionArea.addAndMakeVisible (pasteButton);
    errorLabel.setText (juce::translate ("Error Loading Sample"), juce::dontSendNotification);
    errorLabel.setJustificationType (juce::Justification::centred);
    actionArea.addAndMakeVisible (errorLabel);

    lengthLabel.setAlpha (0.0f);
    lengthLabel.setJustificationType (juce::Justification::centredRight);
    lengthLabel.setColour (juce::Label::textColourId, AccentYellow);
    lengthLabel.setAccessible (false);
    lengthLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (lengthLabel);
    lengthLabelTimer.timeout.connect (this, [this] { hideLengthLabel(); });

    processor.getEventMapper().parameterSetFromMidi.connect (this, [this] (juce::AudioProcessorParameter* parameter)
                                                             { onParameterSetFromMidi (parameter); });

    reversedValue.addListener (this);
    // Several tree changes in a row collapse into one later asynchronous callback. The same test
    // serves a property's name and a child's type.
    auto locations = [this] (const juce::Identifier& what)
    {
        if (what == ids::substituteLocations)
            triggerAsyncUpdate();
    };
    soundSignaler.propertyChanged.connect (this, locations);
    soundSignaler.childAdded.connect (this, [locations] (juce::ValueTree child) { locations (child.getType()); });
    soundSignaler.childRemoved.connect (this, [locations] (juce::ValueTree child, int) { locations (child.getType()); });

    // Must come after the children are set up, because it reaches update() and resized(). The
    // assignment viewer is still null at this point, which resized() checks for.
    setSound (std::move (s));

    if (dispatcher != nullptr)
    {
        assignmentViewer = std::make_unique<OverviewAssignmentViewer> (dispatcher, slot);
        addChildComponent (*assignmentViewer);
        dispatcher->learnModeChanged.connect (this, [this] (bool on) { setMappingMode (on); });
        // The signal reports only later changes, so a learn mode that is already on has to be
        // picked up here.
        if (dispatcher->isLearnModeEnabled())
            setMappingMode (true);
    }

    processor.getVoiceDispatcher().padTriggered.connect (this, [this] (int, SampledVoice::TriggerData::Origin)
    {
        // The pad number is ignored: a trigger of another pad starts the timer too, and
        // updatePlayhead() stops it at the next tick if no voice plays this sound. Sounds of 0.1 s
        // or less get no playhead.
        if (sound != nullptr && sound->getLengthInSeconds() > 0.1)
        {
            playheadTimer.startTimer (16);
            playheadIndicator.setVisible (true);
        }
    });
}

OverviewDisplay::~OverviewDisplay()
{
    // The viewer follows the animator and the look-and-feel, which go before it.
    sampleViewer.reset();
    cancelPendingUpdate();
    hoverTimer.stopTimer();
    returnTimer.stopTimer();
    playheadTimer.stopTimer();
    lengthLabelTimer.stopTimer();
    animator.cancelAllAnimations (false);
    animator.removeChangeListener (this);
    // addSliderViewer() fills both vectors together, so index i pairs a listener with its slider.
    // A slider that has already been deleted yields null and needs no removal.
    for (size_t i = 0; i < enterExitListeners.size(); ++i)
        if (auto* slider = listenedSliders[i].getComponent())
            slider->removeMouseListener (enterExitListeners[i].get());
    reversedValue.removeListener (this);
    pasteHint.reset();
    // The look-and-feel is a member, so the component must let go of it before the members are
    // destroyed.
    setLookAndFeel (nullptr);
}

// ---- Binding and refresh

void OverviewDisplay::setSound (std::shared_ptr<SampledSound> s)
{
    actionArea.setAlpha (1.0f);
    sound = std::move (s);
    soundReceiver = std::make_unique<Receiver>();

    if (sound != nullptr)
    {
        sound->loaded.connect (soundReceiver.get(), [this] { update(); });
        sound->loadFailed.connect (soundReceiver.get(), [this] { update(); });
        if (auditionAfterLoad)
        {
            // A loaded sound plays at once; otherwise the audition waits for the loaded signal.
            if (sound->isLoaded())
                processor.getVoiceDispatcher().auditionPad (slot, 0, 0);
            else
            {
                // Once, when it is ready: later changes of the sound play nothing.
                auto played = std::make_shared<bool> (false);
                sound->loaded.connect (soundReceiver.get(), [this, played]
                {
                    // exchange() returns the earlier value: false on the first signal, which
                    // plays, and true on each later one, which returns. The flag is shared so that
                    // copies of the lambda see the same state.
                    if (std::exchange (*played, true))
                        return;
                    processor.getVoiceDispatcher().auditionPad (slot, 0, 0);
                });
            }
        }
        // Ties the value to the tree's property, so a change made anywhere reaches valueChanged().
        // The null undo manager keeps writes through it out of any undo history.
        reversedValue.referTo (sound->getState().getPropertyAsValue (ids::reversed, nullptr));
        soundSignaler.setTree (sound->getState());
    }
    else
    {
        // A fresh value cuts the link to the previous sound's tree; otherwise its changes would
        // still arrive.
        reversedValue.referTo (juce::Value());
        soundSignaler.setTree ({});
    }
    update();
    // Cleared whether or not anything played, so one request covers a single setSound() call, even
    // one with a null sound.
    auditionAfterLoad = false;
}

bool OverviewDisplay::isUsable() const
{
    // A resource that is still loading counts as usable. Only a missing sound, a missing resource
    // or a failed one does not, so callers that need the audio also test isLoaded().
    auto resource = sound != nullptr ? sound->getResource() : nullptr;
    return resource != nullptr && ! resource->hasFailed();
}

juce::String OverviewDisplay::formatLength (double seconds)
{
    // 0.25 gives "250 ms" and 2.34 gives "2.3 s". Just under the limit, 0.9996 rounds to "1000
    // ms".
    if (seconds < 1.0)
        return juce::String ((int) std::lround (seconds * 1000.0)) + " ms";
    return juce::String (seconds, 1) + " s";
}

juce::String OverviewDisplay::failedSampleName() const
{
    // The caller must make sure that sound is not null.
    const auto source = sound->getSource();
    if (! source.isValid())
        return {};
    // For a sample in the app data folder the name comes from where it was taken, which the origin
    // property holds; without an origin the name is empty.
    if (source.isInAppDataSamplesFolder())
    {
        const auto origin = sound->getState().getProperty (ids::origin).toString();
        if (origin.isEmpty())
            return {};
        const auto resolved = SampleSource::fromURL (juce::URL (origin), nullptr);
        const auto name = resolved.isFile() ? afterLast (resolved.getFilePath().path, '\\') : resolved.getEntry();
        // Together with the backslash cut above, this handles both separators: "C:\Kits\kick.wav"
        // and "drums/kick.wav" both end as "kick.wav".
        return afterLast (name, '/');
    }
    if (source.isFile())
        return source.getFileName();
    return source.getFileName() + " in " + afterLast (source.getKitFile(), '\\');
}

void OverviewDisplay::update()
{
    const bool usable = isUsable();
    // While a usable sound is still loading neither branch runs, so the length text and the error
    // label stay as they were until the loaded signal calls update() again.
    if (usable && sound->isLoaded())
    {
        errorLabel.setVisible (false);
        lengthLabel.setText (formatLength (sound->getLengthInSeconds()), juce::dontSendNotification);
    }
    else if (! usable)
        lengthLabel.setText ({}, juce::dontSendNotification);

    // Even a failed sound: the viewer still names it and pages from it.
    sampleViewer->setSound (sound);
    auto forViewers = usable ? sound : nullptr;
    compressionViewer.setSound (forViewers);
    tuningViewer.setSound (forViewers);
    toneViewer.setSound (forViewers);
    shapeViewer.setSound (forViewers);
    panViewer.setSound (forViewers);
    volumeViewer.setSound (forViewers);

    bool cloudPlaceholder = false;
    if (sound != nullptr && ! usable)
    {
        auto resource = sound->getResource();
        const auto source = resource != nullptr ? resource->getSource() : sound->getSource();
        // A file that still has to be downloaded is not offered for replacement: the whole action
        // area is hidden below, and the error label goes with it as its child.
        cloudPlaceholder = source.isFile() && source.getFilePath().needsDownload;
        errorLabel.setText ("Error loading " + failedSampleName(), juce::dontSendNotification);
        errorLabel.setVisible (true);
    }
    loadButton.setButtonText (sound != nullptr && sound->hasSubstituteLocations() ? juce::translate ("Replace Missing Sample...")
                                                                                 : juce::translate ("Browse Samples..."));
    if (sound == nullptr)
        errorLabel.setVisible (false);
    actionArea.setVisible (! usable && ! cloudPlaceholder && ! learning);

    refreshThumbnail();
    // The button row moves with the error label's visibility, so a layout is needed even when the
    // size has not changed.
    resized();
}

void OverviewDisplay::refreshThumbnail()
{
    // A usable sound that is not loaded, or a display without width, keeps the old thumbnail for
    // now; a later update() or resized() replaces it. Only an unusable sound clears it.
    if (isUsable())
    {
        if (sound->isLoaded() && getWidth() > 0)
            rebuildThumbnail();
        return;
    }
    thumbnail = nullptr;
    shapeViewer.setThumbnail (nullptr);
    compressionViewer.setThumbnail (nullptr);
}

void OverviewDisplay::rebuildThumbnail()
{
    if (sound == nullptr)
        return;
    // Built for the present width, which is why resized() has to ask for a new one.
    thumbnail = std::make_shared<SampledSoundThumbnail> (sound, getWidth(), false, 1);
    thumbnail->setReversed (sound->isReversed());
    shapeViewer.setThumbnail (thumbnail);
    compressionViewer.setThumbnail (thumbnail);
}

void OverviewDisplay::valueChanged (juce::Value& v)
{
    // Only the flag of the existing thumbnail is turned here; both viewers are then given it
    // again, and no new thumbnail is built.
    if (! v.refersToSameSourceAs (reversedValue) || thumbnail == nullptr)
        return;
    thumbnail->setReversed ((bool) reversedValue.getValue());
    shapeViewer.setThumbnail (thumbnail);
    compressionViewer.setThumbnail (thumbnail);
}

// ---- Viewer switching

void OverviewDisplay::addSliderViewer (juce::Component& slider, juce::AudioProcessorParameter* parameter, juce::Component& viewer)
{
    auto listener = std::make_unique<SliderEnterExitListener> (&viewer);
    listener->entered.connect (this, [this] (juce::Component* v) { onSliderEnter (v); });
    listener->exited.connect (this, [this] (juce::Component*) { hideViewer(); });
    // With true, events from the slider's nested children arrive too. The slider does not own the
    // listener, so it is kept in enterExitListeners and removed again in the destructor.
    slider.addMouseListener (listener.get(), true);
    enterExitListeners.push_back (std::move (listener));
    listenedSliders.emplace_back (&slider);
    // Lets onParameterSetFromMidi() find the viewer. A second call for the same parameter replaces
    // the first entry.
    sliderViewers[parameter] = &viewer;
}

void OverviewDisplay::onSliderEnter (juce::Component* viewer)
{
    if (learning)
        return;
    // An empty pad may still open the viewers, but a sound that is not loaded blocks them. Each
    // new entry restarts the full delay, so sweeping across sliders opens nothing until the
    // pointer rests.
    if (sound == nullptr || sound->isLoaded())
    {
        pendingViewer = viewer;
        hoverStartedMs = juce::Time::getMillisecondCounterHiRes();
        hoverTimer.startTimer ((int) hoverDelayMs);
    }
}

void OverviewDisplay::hideViewer()
{
    hoverTimer.stopTimer();
    returnTimer.stopTimer();
    // Cancelling with true jumps each component to the end of its animation. This must precede the
    // alphas set below, or a running fade would overwrite them. The desktop animator is shared, so
    // other components' animations end here as well.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    animator.cancelAllAnimations (true);
    // With no current viewer, a fade back to the waveform has just been brought to its end, so
    // nothing else needs restoring.
    if (currentViewer == nullptr)
        return;
    currentViewer->setAlpha (0.0f);
    sampleViewer->setAlpha (1.0f);
    if (lengthLabel.isShowing())
        animator.fadeOut (&lengthLabel, 1);
    lengthLabel.setVisible (false);
    currentViewer = nullptr;
}

void OverviewDisplay::showViewer()
{
    hoverTimer.stopTimer();
    pendingViewer = nullptr;
    // Callers set currentViewer first; a null one leaves the waveform in place.
    if (currentViewer == nullptr)
        return;
    juce::Desktop::getInstance().getAnimator().animateComponent (currentViewer, currentViewer->getBounds(), 1.0f, 100, false, 1.0, 1.0);
    if (currentViewer == &shapeViewer)
    {
        lengthLabel.setVisible (true);
        animator.animateComponent (&lengthLabel, lengthLabel.getBounds(), 1.0f, 100, false, 1.0, 1.0);
    }
    // The waveform stays faintly visible at 5 % behind the tuning and tone viewers and disappears
    // behind the others.
    const bool spectral = currentViewer == &tuningViewer || currentViewer == &toneViewer;
    juce::Desktop::getInstance().getAnimator().animateComponent (sampleViewer.get(), sampleViewer->getBounds(),
                                                                 spectral ? 0.05f : 0.0f, 250, false, 0.0, 0.0);
}

void OverviewDisplay::onParameterSetFromMidi (juce::AudioProcessorParameter* parameter)
{
    const double now = millisecondCounter();
    // Limits the work under a stream of controller messages. With messages at 0, 100 and 300 ms,
    // the second is dropped and the third restarts the return timer, so the waveform comes back at
    // about 1300 ms.
    if (now - lastMidiSwitchMs < 250.0)
        return;
    const auto found = sliderViewers.find (parameter);
    if (found == sliderViewers.end())
        return;
    if (found->second != currentViewer)
    {
        hideViewer();
        currentViewer = found->second;
        showViewer();
    }
    returnTimer.startTimer (1000);
    lastMidiSwitchMs = now;
}

void OverviewDisplay::returnToSampleView()
{
    hoverTimer.stopTimer();
    returnTimer.stopTimer();
    pendingViewer = nullptr;
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    if (currentViewer != nullptr)
    {
        if (currentViewer == &shapeViewer)
        {
            // The true argument fades a snapshot while the label itself is hidden, so the
            // setVisible() call below does not cut the fade short.
            animator.animateComponent (&lengthLabel, lengthLabel.getBounds(), 0.0f, 250, true, 1.0, 1.0);
            lengthLabel.setVisible (false);
        }
        desktopAnimator.animateComponent (currentViewer, currentViewer->getBounds(), 0.0f, 250, true, 1.0, 1.0);
        currentViewer = nullptr;
    }
    // Runs even without a current viewer, so a waveform left dimmed by an earlier fade always
    // returns to full alpha.
    desktopAnimator.animateComponent (sampleViewer.get(), sampleViewer->getBounds(), 1.0f, 250, false, 1.0, 1.0);
}

void OverviewDisplay::setMappingMode (bool on)
{
    // While this is set, onSliderEnter() ignores hovering and update() keeps the action area
    // hidden.
    learning = on;
    if (currentViewer != nullptr)
        currentViewer->setAlpha (0.0f);
    actionArea.setVisible (! on && sound == nullptr);
    sampleViewer->setVisible (! on);
    if (assignmentViewer != nullptr)
    {
        assignmentViewer->setVisible (on);
        if (on)
            assignmentViewer->toFront (false);
    }
}

void OverviewDisplay::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator reports its starts and stops here. A fully transparent label stays visible only
    // while something is animated, so a fade-in can begin from zero alpha and a finished fade-out
    // leaves no visible label.
    if (juce::approximatelyEqual (lengthLabel.getAlpha(), 0.0f))
        lengthLabel.setVisible (animator.isAnimating());
}

float OverviewDisplay::snapTuning (float cents)
{
    if (sound == nullptr || ! sound->isLoaded())
        return cents;
    // The spectrum is computed before the pitch is asked for. Each case that offers no pitch
    // returns the caller's cents unchanged.
    tuningViewer.computeSpectrum();
    // Written as a negated comparison so that a NaN estimate is refused along with zero and
    // negative ones.
    if (! tuningViewer.isPitched() || ! (tuningViewer.estimatePitch() > 0.0f))
        return cents;
    return tuningViewer.snapTuningToNote (cents);
}

// ---- Playhead

void OverviewDisplay::updatePlayhead()
{
    float position = 0.0f;
    if (sound != nullptr)
    {
        if (auto* voice = processor.getVoiceDispatcher().findNewestVoiceFor (sound))
        {
            auto range = sound->getPlayableRange();
            const auto& trigger = voice->getTrigger();
            // A trigger with its own non-empty range replaces the sound's playable range, so the
            // indicator runs from start to end of what this voice plays.
            if (trigger.rangeEnd - trigger.rangeStart > 0)
                range = { trigger.rangeStart, trigger.rangeEnd };
            const int n = range.end - range.start;
            // Guards the division. For a range from 1000 to 5000 and a playhead at 2000, the
            // position is 1000 / 4000 = 0.25.
            if (n > 0)
                position = (float) (sound->getPlayheadPosition() - range.start) / (float) n;
        }
    }
    playheadIndicator.setValue (position);
    // Zero is also the value left when no voice plays the sound, so it ends the timer; the next
    // trigger starts it again.
    if (position == 0.0f)
    {
        playheadTimer.stopTimer();
        playheadIndicator.setVisible (false);
    }
}

// ---- Layout and paint

void OverviewDisplay::paint (juce::Graphics& g)
{
    const auto background = findColour (OverviewBackgroundColourId);
    const auto bounds = getLocalBounds().toFloat();
    if (! fileDragOver)
    {
        g.setColour (background);
        g.fillRoundedRectangle (bounds, 4.0f);
        return;
    }
    g.setColour (AccentYellow.withAlpha (0.8f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (background);
    // Covering all but the outer 5 pixels with the background leaves a yellow frame. Sizes of 10
    // or less give an empty rectangle instead of a negative one.
    g.fillRect (5, 5, getWidth() > 10 ? getWidth() - 10 : 0, getHeight() > 10 ? getHeight() - 10 : 0);
}

void OverviewDisplay::resized()
{
    refreshThumbnail();
    sampleViewer->setBounds (getLocalBounds());
    if (assignmentViewer != nullptr)
        assignmentViewer->setBounds (getLocalBounds());
    const auto content = getContentArea();
    for (juce::Component* v : { (juce::Component*) &shapeViewer, (juce::Component*) &panViewer, (juce::Component*) &volumeViewer,
                                (juce::Component*) &compressionViewer, (juce::Component*) &tuningViewer, (juce::Component*) &toneViewer,
                                &actionArea })
        v->setBounds (content);

    // The children of the action area are placed in the display's coordinates.
    const int x = content.getX() - actionArea.getX(), y = content.getY() - actionArea.getY();
    const int w = content.getWidth(), h = content.getHeight(), W = getWidth();
    juce::Rectangle<int> row;
    if (errorLabel.isVisible())
    {
        // Centres an 80 pixel high block. With W and w at 400, h at 200 and x and y at 0, the
        // label lies at 10, 60 and is 380 wide, and the button row starts at 85, 95.
        const int lx = x + (w - (W - 20)) / 2, ly = y + (h - 80) / 2;
        errorLabel.setBounds (lx, ly, W - 20, 18);
        row = { lx + ((W - 20) - 230) / 2, ly + 35, 230, 30 };
    }
    else
        row = { x + (w - 230) / 2, y + (h - 30) / 2, 230, 30 };
    // The load button is 201 wide and the paste button starts at 200, so the joined edges overlap
    // by one pixel.
    loadButton.setBounds (row.withWidth (230 - 30 + 1));
    pasteButton.setBounds (row.withTrimmedLeft (230 - 30));

    const int m = w > 10 ? w - 10 : 0, n = h > 10 ? h - 10 : 0;
    // The label sits 5 pixels inside the bottom right corner, at most 150 by 10, and shrinks when
    // the content is smaller.
    const int lw = std::min (m, 150), lh = std::min (n, 10);
    lengthLabel.setBounds (content.getX() + 5 + m - lw, content.getY() + 5 + n - lh, lw, lh);
    playheadIndicator.setBounds (content.getIntersection ({ w - 30, 0, 30, 30 }));
}

// ---- Loading

void OverviewDisplay::auditionSelectedPad()
{
    if (sound != nullptr)
        processor.getVoiceDispatcher().handleTriggerRequest (sound->getSlot(), 0.8f, SampledVoice::TriggerData::overview);
}

void OverviewDisplay::loadChosenSource (const SampleSource& source)
{
    // Drops an audition request that paging may have left behind, so a chosen sample loads without
    // playing.
    auditionAfterLoad = false;
    if (source.isFile())
        loadFileIntoSelectedPad (source.getFilePath().path);
    else
        loadSample (source, 1);
}

void OverviewDisplay::loadFileIntoSelectedPad (const juce::String& path)
{
    // A folder without audio yields no file: nothing to load.
    if (path.isEmpty() || slot < 0 || slot >= numPads)
        return;
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    if (editor == nullptr)
        return;
    if (auto* host = dynamic_cast<PadGridHost*> (editor); host != nullptr && host->hasMainGridPad (slot))
    {
        if (host->loadFileIntoPad (slot, path))
            return;
    }
    // Until the pad grid loads files itself, the pad gets a fresh sound for the file.
    loadSample (SampleSource (FilePath (path)), 1);
}

void OverviewDisplay::loadSample (const SampleSource& source, int mode)
{
    lengthLabelTimer.stopTimer();
    lengthLabel.setText ({}, juce::dontSendNotification);
    lengthLabel.setVisible (true);
    animator.fadeIn (&lengthLabel, 0);
    lengthLabelTimer.startTimer (1700);

    const bool updateNames = processor.getSettings().getBoolValue ("UpdatePadNamesOnLoad", true);
    // Read before the tree is touched, because mode 1 removes the old sound's tree further down.
    const juce::String keptName = ! updateNames && sound != nullptr ? sound->getState().getProperty (ids::name).toString() : juce::String();
    const auto newName = source.isFile() ? source.getFileName() : source.getDisplayName();

    // When the sound reports the same file identity for the new source, only its source is
    // changed. The tree with its other settings stays, and an empty name is passed when names are
    // not to be updated.
    if (sound != nullptr && mode == 1 && sound->checkFileIdentity (source))
    {
        SampledSound::setSoundSource (sound->getState(), source, updateNames ? newName : juce::String());
        return;
    }

    auto sounds = processor.getState().getOrCreateChildWithName (ids::sounds, nullptr);
    // Also built for an in-place load, which takes only the location from it, so both ways store
    // the same form of URL.
    auto fresh = SampledSound::makeSoundTree (slot, source.toURL().toString (false));
    const auto location = fresh.getProperty (ids::location).toString();
    const bool inPlace = sound != nullptr && mode == 0;
    auto edited = inPlace ? sound->getState() : fresh;

    if (sound != nullptr && mode == 1)
        sounds.removeChild (sound->getState(), nullptr);

    edited.setProperty (ids::newSample, true, nullptr);
    // A pad without a sound has no name to keep, so it gets the new one even when the setting is
    // off.
    edited.setProperty (ids::name, ! updateNames && sound != nullptr ? keptName : newName, nullptr);

    if (! inPlace)
    {
        // Clears whatever else the tree holds for this slot before adding, so the new sound does
        // not share it with the child found here.
        if (auto old = sounds.getChildWithProperty (ids::slot, slot); old.isValid())
            sounds.removeChild (old, nullptr);
        sounds.appendChild (fresh, nullptr);
        // Mode 0 gets here only when the pad had no sound, and then the pad's parameters are left
        // as they are.
        if (mode == 1)
            processor.resetPadParameters (slot);
        return;
    }

    for (const auto& property : { ids::alternate, ids::origin, ids::md5, ids::sliced, ids::reversed, ids::sampleStart,
                                  ids::sampleEnd, ids::shapeCompatibility })
        edited.removeProperty (property, nullptr);
    // The old sample's candidates do not belong to the new one.
    edited.removeChild (edited.getChildWithName (ids::substituteLocations), nullptr);
    // Written last: tree listeners run during each change, so whoever reacts to the new location
    // finds the old sample's trim, slicing and origin already gone.
    edited.setProperty (ids::location, location, nullptr);
}

void OverviewDisplay::hideLengthLabel()
{
    // JUCE timers repeat until stopped.
    lengthLabelTimer.stopTimer();
    if (lengthLabel.isShowing())
        animator.animateComponent (&lengthLabel, lengthLabel.getBounds(), 0.0f, 250, true, 1.0, 1.0);
    lengthLabel.setVisible (false);
}

void OverviewDisplay::showPasteHint()
{
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    if (editor == nullptr)
        return;
    pasteHint = std::make_unique<OverlayAlert> (
        juce::translate ("This button will become active if you have copied a pad to the clipboard using the \"Sample\" menu below."),
        *editor);
    // The dismissal comes from the alert itself, so deleting it is put off to a later message. The
    // safe pointer covers a display that is deleted before that message arrives.
    pasteHint->setOnDismiss ([this] { juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OverviewDisplay> (this)]
                                                                        { if (safe != nullptr) safe->pasteHint.reset(); }); });
    pasteHint->show();
}

void OverviewDisplay::showSampleMenu()
{
    sampleViewer->showSampleMenu();
}

// ---- Drops

bool OverviewDisplay::isInterestedInFileDrag (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const juce::File file (path);
        // The first folder reached decides for the whole drag, whatever follows it.
        if (file.isDirectory())
            return isFolderWithAudioFiles (file);
        // The extension of the file name only: a dot in a folder name does not count.
        const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);
        // "loop.wav" is looked up as ".wav". A name without a dot is passed over, and one file of
        // a known format is enough to accept the drag.
        const int dot = name.lastIndexOfChar ('.');
        if (dot >= 0 && processor.getFormatManager().findFormatForFileExtension (name.substring (dot)) != nullptr)
            return true;
    }
    return false;
}

void OverviewDisplay::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragOver = true;
    repaint();
}

void OverviewDisplay::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void OverviewDisplay::filesDropped (const juce::StringArray& paths, int, int)
{
    fileDragOver = false;
    repaint();
    // Each path goes to this same pad in turn. A folder ends the loop after at most one file, and
    // paths listed behind it are not looked at.
    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (file.isDirectory())
        {
            const auto wildcard = processor.getFormatManager().getWildcardForAllFormats();
            // The first audio file found in it, however deep.
            juce::File first;
            FolderListing::forEach (file, { .recursive = true, .wildcard = wildcard, .enterLinkedFolders = true }, [&first] (const FolderListing::Entry& entry) {
                first = entry.file;
                return false;
            });
            // A default File means that the folder held no match, and the pad stays unchanged.
            if (first != juce::File())
                loadFileIntoSelectedPad (first.getFullPathName());
            return;
        }
        loadFileIntoSelectedPad (path);
    }
}
