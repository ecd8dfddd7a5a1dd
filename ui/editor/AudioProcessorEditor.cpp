/*
 * Builds the plug-in's main view and joins the pad grids, kit chooser, options menu, sample panel
 * and dialogs to the processor. Signals from the children and the processor arrive in handlers
 * here; kit work is forwarded to kitCommands, and what belongs to the view (selected slot, second
 * grid, split ratio) is kept in a child of the processor's state tree. All areas come from the
 * layout at its default size, and resized scales the content to the real one. Work that must wait
 * is posted to the message loop with a weak pointer to the editor, which may be gone by then.
 */
#include "ui/editor/AudioProcessorEditor.h"

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/core/MessageThread.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "host/standalone/StandaloneApplication.h"
#include "host/standalone/StandaloneWindow.h"
#include "platform/messagebox/ExtendedMessageBoxOptions.h"
#include "samples/MissingFilesAlert.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/editing/SampleEditTarget.h"
#include "state/kits/Kit.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/kits/KitCommands.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "ui/overview/ParameterSlider.h"
#include "ui/overview/SampledSoundEditor.h"
#include "ui/editor/options/UpdateQueryViewers.h"
#include "state/files/FileDigest.h"

#include <climits>

namespace ids = StateIdentifiers;

namespace
{
using Editor = juce::Component::SafePointer<AudioProcessorEditor>;

constexpr int modeBarHeight = 20;
constexpr int modeBarGap = 4;
const juce::String editedSuffix = juce::String::fromUTF8 (" \xe2\x80\x93 Edited");

// Deleted on the next turn of the message loop: it may be inside one of its own handlers now.
template <typename T>
void retireLater (std::unique_ptr<T> component)
{
    // An empty slot is normal here: showOverlayAlert passes one when no banner is up.
    if (component == nullptr)
        return;
    // Hiding and detaching happen at once, so the component leaves the screen now even though it
    // is deleted later.
    component->setVisible (false);
    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());
    // The posted function must be copyable, which a unique_ptr capture would prevent. The
    // component dies with the last copy of the shared pointer, once the empty callback has been
    // run and dropped.
    std::shared_ptr<T> pending (std::move (component));
    juce::MessageManager::callAsync ([pending] {});
}
} // namespace

// Stores the width when the mouse is released on the resize corner, so the settings are written
// once per drag and not at each step of it.
class AudioProcessorEditor::ResizeCornerMouseListener : public juce::MouseListener
{
public:
    explicit ResizeCornerMouseListener (AudioProcessorEditor& e) : editor (&e) {}
    void mouseUp (const juce::MouseEvent&) override { editor->saveEditorWidth(); }

private:
    // Not owned. The editor's destructor takes this listener off the corner while both still
    // exist.
    AudioProcessorEditor* editor;
};

AudioProcessorEditor::UIPoolHold::UIPoolHold()
{
    UIProcessingThreadPool::getInstance();
}

AudioProcessorEditor::UIPoolHold::~UIPoolHold()
{
    UIProcessingThreadPool::release();
}

AudioProcessorEditor::AudioProcessorEditor (AudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      layout (*this, &p.getSettings()),
      assignmentDispatcher (std::make_shared<AssignmentDispatcher> (p))
{
    // These two come before any signal is connected, because the handlers below lead into
    // kitCommands and the corner needs its listener.
    resizeCornerListener = std::make_unique<ResizeCornerMouseListener> (*this);
    kitCommands = std::make_unique<KitCommands> (*this);
    kitChooser.setJustificationType (juce::Justification::centredLeft);
    optionsButton.setUpForEditor();
    optionsButton.menuRequested.connect (this, [this] (bool altHeld) { showOptionsMenu (altHeld); });
    reviewController = std::make_unique<ReviewController> (p.getSettings());

    setOpaque (true);
    // The default is shared by the whole process, not just this editor; the destructor takes it
    // back when the last user of the look and feel goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    juce::Font::setDefaultMinimumHorizontalScaleFactor (0.98f);
    lookAndFeel->colourSchemeChanged.connect (this, [this] {
        sendLookAndFeelChange();
        repaint();
    });

    addAndMakeVisible (contentComponent);
    initialiseSize();
    registerCommands();

    processor.getUnsavedChangesListener().modifiedChanged.connect (this, [this] (bool modified) { updateKitEditedState (modified); });

    // This call creates the resize corner, so the listener can be attached only after it.
    setResizable (true, true);
    if (auto* corner = resizableCorner.get())
        corner->addMouseListener (resizeCornerListener.get(), false);

    contentComponent.addAndMakeVisible (padGrid);
    contentComponent.addAndMakeVisible (kitChooser);
    kitChooser.newKitRequested.connect (this, [this] { newKitFlow(); });
    kitChooser.openKitRequested.connect (this, [this] { openKit(); });
    kitChooser.kitChosen.connect (this, [this] (std::shared_ptr<Kit> kit) { selectKit (std::move (kit)); });
    contentComponent.addAndMakeVisible (optionsButton);
    splitLayout.dividerMoved.connect (this, [this] { saveSplitRatio(); });
    contentComponent.addAndMakeVisible (padMenu);
    splitLayout.setFirst (&padGrid);

    padGrid.padSelected.connect (this, [this] (PadComponent* pad) { handlePadSelected (pad != nullptr ? pad->getSlot() : -1); });
    padMenu.setRightAligned (true);
    padMenu.modeChanged.connect (this, [this] (int mode) { setPadMode (mode); });
    padGrid.setVelocityMode (velocityModeFromSetting (processor.getSettings().getValue ("PadVelocitySensitivity")));

    // The editor answers its commands first, so its menus work in a plug-in with nothing focused.
    processor.getCommandManager().setFirstCommandTarget (this);
    // Decides where a command goes when the editor does not handle it. In the standalone app with
    // a sample panel open, the normal search for a parent target goes on only while the focus is
    // in that panel; otherwise the window is the next stop.
    setNextCommandTarget ([this]() -> juce::ApplicationCommandTarget* {
        if (isStandalone() && samplePanel != nullptr)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            // The chain ends here, except for the window's own commands (Enter Fullscreen),
            // which would otherwise be out of reach whenever a pad is selected.
            if (focused == nullptr || ! (focused == samplePanel.get() || samplePanel->isParentOf (focused)))
                return findParentComponentOfClass<StandaloneWindow>();
        }
        return findFirstTargetParentComponent();
    });

    externalTrigSelectsPad = processor.getSettings().getBoolValue ("ExternalTrigSelectsPad", false);

    // Comes after padSelected is connected, so that a selection restored from the state can reach
    // handlePadSelected and build the sample panel.
    refreshFromState();

    optionsMenu = std::make_unique<OptionsMenu> (*this);
    // The action is filled in before start, so the menu has its way to a pad from the beginning.
    optionsMenu->getActions().padLearnTarget = [this] (int pad) -> AssignmentConsumer* { return padGrid.getPad (pad); };
    optionsMenu->start();
    updateService = std::make_unique<UpdateQueryService> (processor);
    optionsMenu->setUpdateService (updateService.get(), std::make_shared<UpdateQueryViewers> (*this, processor.getSettings()));

    if (isStandalone())
        attachKeyTrigger();

    processor.getVoiceDispatcher().padTriggered.connect (this, [this] (int slot, SampledVoice::TriggerData::Origin origin) {
        handlePadTriggered (slot, origin);
    });
}

AudioProcessorEditor::~AudioProcessorEditor()
{
    // Without an editor the module may take its messages back onto a thread of its own.
    MessageThread::rememberLater();
    // The size is still valid here, and a resize that did not go through the corner is stored this
    // way too.
    saveEditorWidth();
    // A count of one means this editor is the last user. With a second editor open the count is
    // higher and the default stays, since that editor still draws with it.
    if (lookAndFeel.getReferenceCount() == 1)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    removeKeyListener (&keyTrigger);
    // The top-level window can outlive the editor and would keep a pointer to the dead keyTrigger.
    // If the editor closes before the delayed attachment has run, there is nothing to remove, and
    // JUCE accepts that.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        top->removeKeyListener (&keyTrigger);

    // The command manager belongs to the processor and lives on, so it must not keep pointing at
    // this editor.
    processor.getCommandManager().setFirstCommandTarget (nullptr);
    if (auto* corner = resizableCorner.get())
        corner->removeMouseListener (resizeCornerListener.get());

    // The banner is deleted at once and not through retireLater: it was built with a reference to
    // this editor, which will be gone on the next turn of the loop.
    bannerSlot.reset();
    missingFilesAlert.reset();
    // True skips the dialog's callback, so no answer runs in a half-destroyed editor.
    modalSlot.dismiss (true);
    samplePanel.reset();
    auxiliaryGrid.reset();
}

bool AudioProcessorEditor::isStandalone()
{
    // Both are needed: the program runs as an app, and its application object exists at this
    // moment.
    return juce::JUCEApplicationBase::isStandaloneApp() && juce::JUCEApplicationBase::getInstance() != nullptr;
}

//==============================================================================
// Size and layout

int AudioProcessorEditor::parseSavedWidth (const juce::String& text, int defaultWidth)
{
    // Like the C library's conversion (blanks, sign, leading digits), saturating instead of
    // overflowing.
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    // The check comes before each digit, so the value can pass INT_MAX by one digit at most and
    // stays near 21 billion, far inside 64 bits. The limit below then brings it into int range.
    while (p.isDigit() && value < (juce::int64) INT_MAX)
        value = value * 10 + (p.getAndAdvance() - '0');
    if (negative)
        value = -value;

    // With a default of 800 the result lies between 800 and 6400: "1000" stays 1000, "50" and text
    // without digits (read as 0) become 800, and "9000" becomes 6400.
    const auto largest = (juce::int64) defaultWidth * 8;
    return (int) juce::jlimit ((juce::int64) defaultWidth, largest, value);
}

void AudioProcessorEditor::initialiseSize()
{
    auto& settings = processor.getSettings();
    const auto savedMode = settings.getValue (EditorLayout::modeSettingKey(), "grid");
    layout.setMode (savedMode == "row" ? EditorLayout::rowMode : EditorLayout::gridMode);

    const auto [dw, dh] = layout.getDefaultSize();
    // The default size goes in first, because the layout is computed at that size and the
    // constrainer takes its minimum and aspect ratio from it. The saved width is applied on top.
    setSizeAndLayout (dw, dh);

    const int w = parseSavedWidth (settings.getValue (EditorLayout::widthSettingKey(), juce::String (dw)), dw);
    // Only the width is stored; the height follows from the default shape. With a default of 800
    // by 500, a saved width of 1200 gives 750.
    const int h = (int) ((float) w / (float) dw * (float) dh);
    setBounds (getX(), getY(), w, h);
}

void AudioProcessorEditor::setSizeAndLayout (int width, int height)
{
    // Must come before performLayout, since getContentArea reads the size of contentComponent.
    contentComponent.setSize (width, height);
    layout.performLayout (getContentArea());
    setSize (width, height);

    const auto [dw, dh] = layout.getDefaultSize();
    if (auto* c = getConstrainer())
    {
        c->setMinimumSize (dw, dh);
        c->setFixedAspectRatio (juce::jmax (0.0f, (float) dw / (float) dh));
    }
    // setSize calls resized only when the size really changes. This call places the children from
    // the new layout even when it did not, as after a mode change between equal sizes.
    resized();
}

void AudioProcessorEditor::setLayoutMode (int mode)
{
    // The mode is set before the default size is read, so the size is that of the new mode. The
    // user's scaling is dropped: the editor returns to its default size.
    layout.setMode (mode);
    const auto [dw, dh] = layout.getDefaultSize();
    setSizeAndLayout (dw, dh);
}

juce::Rectangle<int> AudioProcessorEditor::getContentArea() const
{
    const auto local = juce::Rectangle<int> (0, 0, contentComponent.getWidth(), contentComponent.getHeight());
    int top = EditorLayout::spacing, left = top, bottom = top, right = top;

    // In the standalone app each margin is the larger of the normal spacing and the display's
    // inset on that side: an inset of 0 leaves the spacing, a large one replaces it. A plug-in
    // keeps the plain spacing, because the host places its window.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (localAreaToGlobal (getLocalBounds())))
        {
            top = juce::jmax (top, display->safeAreaInsets.getTop());
            left = juce::jmax (left, display->safeAreaInsets.getLeft());
            bottom = juce::jmax (bottom, display->safeAreaInsets.getBottom());
            right = juce::jmax (right, display->safeAreaInsets.getRight());
        }

    return { local.getX() + left, local.getY() + top, local.getWidth() - left - right, local.getHeight() - top - bottom };
}

void AudioProcessorEditor::saveEditorWidth()
{
    auto& settings = processor.getSettings();
    // The height is not stored, since initialiseSize works it out from the width.
    settings.setValue (EditorLayout::widthSettingKey(), getWidth());
    const juce::ScopedLock hold (settings.getLock());
    settings.saveIfNeeded();
}

void AudioProcessorEditor::resized()
{
    contentComponent.setBounds (contentComponent.getX(), contentComponent.getY(), getWidth(), getHeight());

    const auto [dw, dh] = layout.getDefaultSize();
    // The areas used below are in default-size coordinates, and this transform maps them to the
    // real size. The smaller ratio wins so that everything fits: a default of 800 by 500 shown at
    // 1200 by 700 gives min (1.5, 1.4) = 1.4. A default side of zero would divide by zero, so the
    // old transform stays then.
    if (dw > 0 && dh > 0)
    {
        const float s = juce::jmin ((float) getWidth() / (float) dw, (float) getHeight() / (float) dh);
        contentComponent.setTransform (juce::AffineTransform::scale (s));
    }

    kitChooser.setBounds (layout.getArea (EditorLayout::kitChooserArea));
    optionsButton.setBounds (layout.getArea (EditorLayout::optionsButtonArea));

    const auto [columns, rows] = layout.getPadShape();
    padGrid.setGridSize (columns, rows);
    // Needs the areas of the current layout, and picks between one grid and two by whether
    // auxiliaryGrid exists.
    placeModeBarAndGrids();

    if (samplePanel != nullptr)
        samplePanel->setBounds (layout.getArea (EditorLayout::samplePanelArea));
}

// The mode bar takes a strip at the top of the pad area, right-aligned above the pads; the
// pads, or the split view of both grids, get the rest.
void AudioProcessorEditor::placeModeBarAndGrids()
{
    auto pads = layout.getArea (EditorLayout::padGridArea);
    // Pads 400 wide starting at x = 10 end at 410, so the bar is 230 wide and starts at 180.
    // Narrower pads get a bar of their own width.
    const int barWidth = juce::jmin (pads.getWidth(), 230);
    padMenu.setBounds (pads.getRight() - barWidth, pads.getY(), barWidth, modeBarHeight);

    // Takes 24 pixels off the top, or the whole height if there is less, so the result never has a
    // negative height.
    const auto belowBar = [] (juce::Rectangle<int> r) {
        return r.isEmpty() ? r : r.withTrimmedTop (juce::jmin (r.getHeight(), modeBarHeight + modeBarGap));
    };

    if (auxiliaryGrid != nullptr)
    {
        // With a second grid the split layout places both, so padGrid gets no bounds of its own
        // here. An area taller than wide puts the grids above each other, any other shape side by
        // side.
        const auto split = belowBar (layout.getArea (EditorLayout::splitArea));
        splitLayout.setOrientation (split.getHeight() > split.getWidth() ? SplitViewLayout::stacked : SplitViewLayout::sideBySide);
        splitLayout.setBounds (split);
        return;
    }

    padGrid.setBounds (belowBar (pads));
}

//==============================================================================
// Painting, hierarchy, parameters

void AudioProcessorEditor::parentHierarchyChanged()
{
    // The window can be found only once the editor has a parent, so its background is set again
    // whenever the hierarchy changes.
    lookAndFeelChanged();
    optionsButton.setColour (juce::TextButton::textColourOffId, findColour (IOSActionColourId));
}

void AudioProcessorEditor::lookAndFeelChanged()
{
    // In a plug-in the window around the editor belongs to the host and is left alone.
    if (! isStandalone())
        return;
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setBackgroundColour (findColour (juce::ResizableWindow::backgroundColourId));
}

void AudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    if (! fileDragHover)
    {
        g.fillAll (background);
        return;
    }
    // The drag frame is made by filling everything blue and then covering all but a 5 pixel
    // border. Editors narrower than 10 pixels get an empty inner rectangle, not a negative one.
    g.fillAll (AccentBlue);
    g.setColour (background);
    g.fillRect (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));
}

int AudioProcessorEditor::getControlParameterIndex (juce::Component& c)
{
    // Only the sample panel's parameter sliders name a parameter.
    if (auto* slider = dynamic_cast<ParameterSlider*> (&c); slider != nullptr && slider->getParameter() != nullptr)
        return slider->getParameter()->getParameterIndex();
    // Tells the caller that this component stands for no parameter.
    return -1;
}

//==============================================================================
// Commands

void AudioProcessorEditor::registerCommands()
{
    using C = ApplicationCommands;
    // addCommand takes over the new command and returns a reference to it, which is still needed
    // to connect the action.
    const auto add = [this] (int id, std::function<void()> action) {
        auto& command = addCommand (std::make_unique<ApplicationCommand> (id));
        command.triggered.connect (this, std::move (action));
    };

    add (C::newKit, [this] { newKitFlow(); });
    add (C::openKit, [this] { openKit(); });
    add (C::saveKit, [this] { saveKit(); });
    add (C::saveKitAs, [this] { saveKitAs(); });
    add (C::shareKit, [this] { shareKit(); });
    add (C::addToUserKits, [this] { addToUserKits(); });
    add (C::exportKitForDistribution, [this] { showExportKitDialog(); });
    // A plug-in has no application object, so the command does not exist there at all.
    if (juce::JUCEApplicationBase::getInstance() != nullptr)
        add (C::showAudioSettings, [this] { showAudioMidiSettings(); });
}

void AudioProcessorEditor::showAudioMidiSettings()
{
    // Registration asks only for some application object; this asks for the right kind. The cast
    // also gives null when there is no application.
    if (dynamic_cast<StandaloneApplication*> (juce::JUCEApplicationBase::getInstance()) == nullptr)
        return;
    if (auto* window = findParentComponentOfClass<StandaloneWindow>())
        window->getPluginHolder().showAudioSettingsDialog();
}

void AudioProcessorEditor::newKitFlow()
{
    kitCommands->newKitFlow();
}

// This and the forwards below hand over to kitCommands, which lives as long as the editor.
// Callbacks and kits are moved along, so the caller's copy is used up.
void AudioProcessorEditor::confirmKitChange (std::function<void (bool)> answer) { kitCommands->confirmKitChange (std::move (answer)); }
void AudioProcessorEditor::newKit (int answer) { kitCommands->newKit (answer); }
void AudioProcessorEditor::openKit() { kitCommands->openKit(); }
void AudioProcessorEditor::loadKitFile (std::shared_ptr<Kit> kit) { kitCommands->loadKitFile (std::move (kit)); }
void AudioProcessorEditor::saveKit() { kitCommands->saveKit(); }
void AudioProcessorEditor::saveKitAs() { kitCommands->saveKitAs(); }
void AudioProcessorEditor::addToUserKits() { kitCommands->addToUserKits(); }
void AudioProcessorEditor::openKitFile (const juce::File& file) { kitCommands->openKitFile (file); }
void AudioProcessorEditor::copyKitFileToUserKits (const juce::String& source, const juce::String& target) { kitCommands->copyKitFileToUserKits (source, target); }
void AudioProcessorEditor::shareKit() { kitCommands->shareKit(); }
void AudioProcessorEditor::showExportKitDialog() { kitCommands->showExportKitDialog(); }
void AudioProcessorEditor::showModifiedSamplesPrompt() { kitCommands->showModifiedSamplesPrompt(); }
void AudioProcessorEditor::showGeneralMidiHint (juce::ValueTree mapping, const juce::String& buttonText) { kitCommands->showGeneralMidiHint (std::move (mapping), buttonText); }

//==============================================================================
// Overlay slots

void AudioProcessorEditor::showModalDialog (std::unique_ptr<OverlayModalDialog> dialog)
{
    modalSlot.show (std::move (dialog), *this);
    // Returns at once while the slot holds the dialog; the waiting question is posted only if the
    // slot is empty.
    afterModalSlotChange();
}

void AudioProcessorEditor::dismissModalDialog (bool skipCallback)
{
    // With nothing open the slot does not change, so the missing-files question must not be
    // triggered either.
    if (modalSlot.get() == nullptr)
        return;
    modalSlot.dismiss (skipCallback);
    afterModalSlotChange();
}

void AudioProcessorEditor::removeModalDialog (OverlayModalDialog& dialog)
{
    if (modalSlot.remove (dialog))
        afterModalSlotChange();
}

// Questions about missing samples wait while a dialog is open; they come once the slot is free.
void AudioProcessorEditor::afterModalSlotChange()
{
    if (modalSlot.get() != nullptr || ! processor.isMissingFilesPending())
        return;
    Editor self (this);
    // Posted, so that the dialog being closed can finish its own handler first.
    // showMissingFilesAlert looks at the slot again, because another dialog may have opened in the
    // meantime.
    juce::MessageManager::callAsync ([self] {
        if (auto* e = self.getComponent())
            e->showMissingFilesAlert();
    });
}

void AudioProcessorEditor::showDialog (std::unique_ptr<juce::Component> panel)
{
    showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));
}

void AudioProcessorEditor::showMessage (const juce::String& title, const juce::String& message)
{
    // The text becomes an AlertComponent, showDialog wraps that in an OverlayModalDialog, and
    // showModalDialog puts it in the one modal slot that all dialogs share.
    showDialog (std::make_unique<AlertComponent> (title, message));
}

void AudioProcessorEditor::showMessageBox (const ExtendedMessageBoxOptions& options, std::function<void (int, bool)> answer)
{
    showOverlayMessageBox (*this, options, std::move (answer));
}

void AudioProcessorEditor::showOverlayAlert (const juce::String& text)
{
    // The move leaves the slot empty, and the old banner lives until the next turn of the loop, as
    // this call may come from its own handler.
    retireLater (std::move (bannerSlot));
    bannerSlot = std::make_unique<OverlayAlert> (text, *this);
    Editor self (this);
    // Used only for comparison, never followed. A late dismissal from a replaced banner no longer
    // matches the slot, so it cannot take down the newer banner.
    auto* banner = bannerSlot.get();
    bannerSlot->setOnDismiss ([self, banner] {
        if (auto* e = self.getComponent(); e != nullptr && e->bannerSlot.get() == banner)
            dismissOverlayAlertOf (e);
    });
    bannerSlot->show();
}

void AudioProcessorEditor::dismissOverlayAlertOf (AudioProcessorEditor* editor)
{
    if (editor != nullptr)
        retireLater (std::move (editor->bannerSlot));
}

void AudioProcessorEditor::showMissingFilesAlert()
{
    // The processor keeps its pending flag: the questions come when the modal slot is free.
    if (modalSlot.get() != nullptr)
        return;

    // Replaces an earlier alert that may still wait for its start; the callback below notices that
    // by comparing pointers.
    missingFilesAlert = std::make_unique<MissingFilesAlert> (processor);
    missingFilesAlert->setMessageBoxFunction ([this] (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer) {
        showMessageBox (options, std::move (answer));
    });
    Editor self (this);
    missingFilesAlert->setStatusFunction ([self] (const juce::String& text) {
        if (auto* e = self.getComponent())
            e->showOverlayAlert (text);
    });

    auto* presenter = missingFilesAlert.get();
    // Starting is left to the message loop, since refreshFromState can call this while the
    // constructor is still running.
    juce::MessageManager::callAsync ([self, presenter] {
        auto* e = self.getComponent();
        if (e == nullptr || e->missingFilesAlert.get() != presenter)
            return;
        // Cleared only now, just before the questions start. If the editor closes first, the flag
        // stays set and the next editor asks.
        e->processor.setMissingFilesPending (false);
        presenter->start();
    });
}

void AudioProcessorEditor::postLoadReport()
{
    Editor self (this);
    // Posted because the constructor also gets here through refreshFromState, and a dialog should
    // open over a finished editor. The error is read when the callback runs, not when it is
    // posted.
    juce::MessageManager::callAsync ([self] {
        auto* e = self.getComponent();
        if (e == nullptr)
            return;
        auto& p = e->processor;
        const auto result = p.getLastLoadError();
        // A non-zero code is a failure; a zero code can still carry a warning. Either is cleared
        // once shown, so the next refresh does not report it again.
        if (result.getCode() != 0)
        {
            e->showMessage (TRANS ("Loading Project Failed"), result.getMessage());
            p.clearLoadError();
        }
        else if (result.isWarning())
        {
            e->showMessage (TRANS ("Warning"), result.getMessage());
            p.clearLoadError();
        }
        e->updateKitEditedState (p.getUnsavedChangesListener().isModified());
    });
}

//==============================================================================
// Reactions

juce::ValueTree AudioProcessorEditor::getViewState()
{
    auto& state = processor.getState();
    // A ValueTree is a handle to shared data, so callers that set properties on the returned value
    // change the processor's state directly.
    auto viewState = state.getChildWithName (ids::viewState);
    if (viewState.isValid())
        return viewState;

    // Adding the editor's own record is no edit of the kit.
    auto& unsaved = processor.getUnsavedChangesListener();
    const bool wasModified = unsaved.isModified();
    viewState = juce::ValueTree (ids::viewState);
    // The null undo manager keeps this out of the undo history.
    state.appendChild (viewState, nullptr);
    // Takes back only a flag that this append raised itself. A kit that already had unsaved
    // changes stays marked as modified.
    if (! wasModified && unsaved.isModified())
        unsaved.setModified (false);
    return viewState;
}

bool AudioProcessorEditor::qualifyingKitFile (const juce::ValueTree& kitRecord, juce::String& path) const
{
    const juce::URL ref (kitRecord.getProperty (ids::ref).toString());
    // The tests run from cheap to costly: the file is read in full for its digest only when
    // location, extension and date have already passed. The path is written only on success.
    if (! ref.isLocalFile())
        return false;
    const auto file = ref.getLocalFile();
    if (! file.existsAsFile() || ! file.hasFileExtension (".vantor"))
        return false;

    const auto dateText = kitRecord.getProperty (ids::date).toString();
    if (dateText.isEmpty())
        return false;
    const auto date = juce::Time::fromISO8601 (dateText);
    // A text that cannot be parsed gives time 0 and is refused. A record older than the file is
    // refused as well: recorded at 12:00 and changed at 12:05 means that the file was written
    // after the record.
    if (date.toMilliseconds() == 0 || date < file.getLastModificationTime())
        return false;

    const auto md5 = kitRecord.getProperty (ids::md5).toString();
    if (md5.isEmpty() || ! md5.equalsIgnoreCase (FileDigest::ofFile (file).toHexString()))
        return false;

    path = file.getFullPathName();
    return true;
}

void AudioProcessorEditor::refreshFromState()
{
    auto viewState = getViewState();
    // A state without a stored selection selects the first pad.
    padGrid.selectPad ((int) viewState.getProperty (ids::selectedSlot, 0));

    updateKitEditedState (processor.getUnsavedChangesListener().isModified());

    // A record that does not name this very kit file leaves no file to save over.
    juce::String path;
    currentKitFile = qualifyingKitFile (processor.getState().getChildWithName (ids::kit), path) ? path : juce::String();

    // Comes after the pad selection, because showing the second grid also removes the sample panel
    // that the selection may have opened.
    setAuxiliaryGridVisible ((bool) viewState.getProperty (ids::showsAuxiliaryGrid, false));
    // The stored number may be out of range: 1.7 becomes 1.0, and a missing one gives equal
    // halves.
    splitLayout.setRatio (juce::jlimit (0.0, 1.0, (double) viewState.getProperty (ids::auxGridSplitRatio, 0.5)));

    postLoadReport();
    if (processor.isMissingFilesPending())
        showMissingFilesAlert();
}

void AudioProcessorEditor::updateKitEditedState (bool modified)
{
    auto title = processor.getKitLabel();
    if (modified)
        title << editedSuffix;
    kitChooser.setText (title, juce::dontSendNotification);
    kitChooser.setEdited (modified);
    // The signal fires only when the text differs, so repeated calls with the same state are
    // silent. The new title is stored first, so a listener that leads back here finds it already
    // in place.
    if (title != kitTitle)
    {
        kitTitle = title;
        kitTitleChanged.fire (title);
    }
}

void AudioProcessorEditor::selectKit (std::shared_ptr<Kit> kit)
{
    kitCommands->selectKit (std::move (kit));
}

void AudioProcessorEditor::loadKit (std::shared_ptr<Kit> kit)
{
    kitCommands->loadKit (std::move (kit));
}

void AudioProcessorEditor::handlePadSelected (int slot)
{
    // The old panel goes first, as it belongs to another slot. With -1 nothing is selected and the
    // panel stays away, but the stored slot is kept for the next refresh.
    samplePanel.reset();
    if (slot < 0)
        return;

    getViewState().setProperty (ids::selectedSlot, slot, nullptr);

    samplePanel = std::make_unique<SampledSoundEditor> (processor, processor.getVoiceDispatcher().getSound (slot), slot,
                                                        assignmentDispatcher, &layout);
    samplePanel->setComponentID ("samplePanel" + juce::String (slot));
    // The scale is lifted while the panel is added and given its unscaled layout area. It has to
    // be kept in a local copy, because the next line overwrites it.
    const auto transform = contentComponent.getTransform();
    contentComponent.setTransform ({});
    contentComponent.addAndMakeVisible (*samplePanel);
    samplePanel->setBounds (layout.getArea (EditorLayout::samplePanelArea));
    contentComponent.setTransform (transform);
    // Puts the panel behind the other children of contentComponent, so it cannot cover the pads or
    // the menus.
    samplePanel->toBack();

    // An empty slot can be selected on screen, but the event mapper then keeps its previous pad.
    if (processor.getVoiceDispatcher().getSound (slot) != nullptr)
        processor.getEventMapper().setSelectedPad (slot);
}

void AudioProcessorEditor::handlePadTriggered (int slot, SampledVoice::TriggerData::Origin origin)
{
    // The computer keys also hit pads with the midi origin, so they move the selection under this
    // setting just as an external controller does. Hits from the main grid do not.
    if (origin != SampledVoice::TriggerData::midi || ! externalTrigSelectsPad)
        return;
    // Selecting a pad deletes the sample panel, which must not happen under the mouse while the
    // user drags something in it.
    if (samplePanel != nullptr && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        && samplePanel->isParentOf (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()))
        return;
    // Asked last, so that hits already turned away above do not touch the gate.
    if (! padSelectGate.elapsed())
        return;

    Editor self (this);
    // Selecting rebuilds the sample panel, so it waits until the dispatcher's signal has returned.
    juce::MessageManager::callAsync ([self, slot] {
        if (auto* e = self.getComponent())
            e->padGrid.selectPad (slot);
    });
}

void AudioProcessorEditor::setPadMode (int mode)
{
    // Both grids share one mode; a second grid opened later copies it from this one.
    padGrid.setPadMode (mode);
    if (auxiliaryGrid != nullptr)
        auxiliaryGrid->setPadMode (mode);
}

void AudioProcessorEditor::triggerSelectedPad()
{
    const int selected = padGrid.getSelectedIndex();
    // Without a selection the first pad is hit. The mainGrid origin keeps handlePadTriggered from
    // treating it as an external hit.
    processor.getVoiceDispatcher().hitPad (selected < 0 ? 0 : selected, 0.8f, SampledVoice::TriggerData::mainGrid);
}

void AudioProcessorEditor::moveSelection (Move move)
{
    const int from = padGrid.getSelectedIndex();
    if (from < 0)
        return;

    int to = from;
    // On a grid 4 columns wide, pad index 5 goes to 4, 6, 9 or 1 for previous, next, up and down.
    // Previous and next run on across row ends, so index 3 is followed by 4 in the row above. With
    // a single row, up and down do nothing.
    switch (move)
    {
        case Move::previous: to = from - 1; break;
        case Move::next: to = from + 1; break;
        // Pad 1 sits at the bottom, so up is a row further on.
        case Move::up: if (padGrid.getRows() <= 1) return; to = from + padGrid.getColumns(); break;
        case Move::down: if (padGrid.getRows() <= 1) return; to = from - padGrid.getColumns(); break;
    }

    // Moves past either end are dropped and do not wrap: on 16 pads, up from index 14 would be 18,
    // so the selection stays.
    if (to >= 0 && to < padGrid.getNumPads())
        padGrid.selectPad (to);
}

void AudioProcessorEditor::attachKeyTrigger()
{
    if (keyTriggerAttached)
        return;
    keyTriggerAttached = true;

    Editor self (this);
    // While the constructor runs the editor has no window yet, so its top-level component would be
    // itself. Half a second later the window can be found.
    juce::Timer::callAfterDelay (500, [self] {
        if (auto* e = self.getComponent())
        {
            // When the editor is its own top level, only the call below adds the listener, so a
            // key press is not handled twice.
            if (auto* top = e->getTopLevelComponent(); top != nullptr && top != e)
                top->addKeyListener (&e->keyTrigger);
            e->addKeyListener (&e->keyTrigger);
        }
    });
    setWantsKeyboardFocus (true);
    connectKeyTrigger();
}

void AudioProcessorEditor::connectKeyTrigger()
{
    // The key acts as a played note at a fixed velocity of 0.8.
    keyTrigger.padKeyPressed.connect (this, [this] (int pad) {
        processor.getVoiceDispatcher().hitPad (pad, 0.8f, SampledVoice::TriggerData::midi);
    });
    keyTrigger.spacePressed.connect (this, [this] { triggerSelectedPad(); });
    keyTrigger.leftPressed.connect (this, [this] { moveSelection (Move::previous); });
    keyTrigger.rightPressed.connect (this, [this] { moveSelection (Move::next); });
    keyTrigger.upPressed.connect (this, [this] { moveSelection (Move::up); });
    keyTrigger.downPressed.connect (this, [this] { moveSelection (Move::down); });
    keyTrigger.learnTogglePressed.connect (this, [this] { toggleMidiLearn(); });

    // Copy, paste and clear act on the selected pad through its edit commands.
    const auto onSelected = [this] (void (SampleEditTarget::*action)()) {
        // The slot is read at each key press, so the action follows the current selection; without
        // one the key does nothing.
        const int slot = padGrid.getSelectedIndex();
        if (slot < 0)
            return;
        SampleEditTarget target (processor, slot);
        (target.*action)();
    };
    // onSelected is a local variable, so each handler keeps its own copy. That copy holds just the
    // editor pointer.
    keyTrigger.copyPressed.connect (this, [onSelected] { onSelected (&SampleEditTarget::copyToClipboard); });
    keyTrigger.pastePressed.connect (this, [onSelected] { onSelected (&SampleEditTarget::paste); });
    keyTrigger.deletePressed.connect (this, [onSelected] { onSelected (&SampleEditTarget::clearPad); });
}

//==============================================================================
// Split view

void AudioProcessorEditor::setAuxiliaryGridVisible (bool show)
{
    if (show)
    {
        // The new grid has no selection of its own and always shows 2 by 2 pads. It shares the
        // assignment dispatcher with the sample panels.
        auxiliaryGrid = std::make_unique<AuxiliaryPadGrid> (processor, assignmentDispatcher);
        auxiliaryGrid->deselect();
        auxiliaryGrid->setShowsSelection (false);
        auxiliaryGrid->setGridSize (2, 2);
        contentComponent.addAndMakeVisible (splitView);
        contentComponent.addAndMakeVisible (*auxiliaryGrid);
        splitLayout.setSecond (auxiliaryGrid.get());
        samplePanel.reset();
        // A fresh grid knows nothing of earlier choices, so it takes pad mode and velocity mode
        // from the main grid.
        auxiliaryGrid->setPadMode (padGrid.getPadMode());
        auxiliaryGrid->setVelocityMode (padGrid.getVelocityMode());
    }
    else
    {
        auxiliaryGrid.reset();
        contentComponent.removeChildComponent (&splitView);
        // Gives the main grid back its full look and its input, whatever state the split view left
        // it in.
        padGrid.setEnabled (true);
        padGrid.setAlpha (1.0f);
    }

    getViewState().setProperty (ids::showsAuxiliaryGrid, show, nullptr);
    // The main grid marks its selected pad only while it is alone.
    padGrid.setShowsSelection (! show);
    // The size has not changed, so nothing else would call this; placeModeBarAndGrids now chooses
    // its branch by the new state of auxiliaryGrid.
    resized();
    repaint();
}

int AudioProcessorEditor::velocityModeFromSetting (const juce::String& value)
{
    if (value == "Radial")
        return 1;
    if (value == "Linear")
        return 2;
    // Any other text, including a missing or empty setting, gives mode 0.
    return 0;
}

void AudioProcessorEditor::saveSplitRatio()
{
    // Stored without an undo step each time the divider moves; refreshFromState reads it back and
    // clamps it.
    getViewState().setProperty (ids::auxGridSplitRatio, splitLayout.getRatio(), nullptr);
}

//==============================================================================
// Kit-file drops

bool AudioProcessorEditor::hasKitExtension (const juce::String& path)
{
    // A dot before the last separator belongs to a folder name: in "C:/kits.vantor/readme" the dot
    // is at 7 and the slash at 14, so the file has no extension. Both separators are checked, and
    // a missing one gives -1, which no dot can fall below.
    const int dot = path.lastIndexOfChar ('.');
    if (dot < 0 || dot < path.lastIndexOfChar ('\\') || dot < path.lastIndexOfChar ('/'))
        return false;
    return path.substring (dot).equalsIgnoreCase (".vantor");
}

bool AudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One kit file among the dragged ones is enough; filesDropped skips the others.
    for (const auto& f : files)
        if (hasKitExtension (f))
            return true;
    return false;
}

void AudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    repaint();
}

void AudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void AudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The drop ends the hover too, so the blue frame is taken down here as well as in
    // fileDragExit.
    fileDragHover = false;
    repaint();
    for (const auto& f : files)
    {
        if (! hasKitExtension (f))
            continue;
        const juce::File file (f);
        // A set callback takes over completely and gets the file even if it does not exist; the
        // existence check guards only the default path.
        if (onKitFileDropped)
            onKitFileDropped (file);
        else if (file.existsAsFile())
            openKitFile (file);
        // Only the first kit file is handled, since the editor holds one kit at a time.
        return;
    }
}

