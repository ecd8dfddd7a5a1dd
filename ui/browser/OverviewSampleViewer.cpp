/*
 * Shows a sample's waveform and lays browsing controls over it while the mouse is inside: folder
 * and file labels, arrows to the neighbouring samples and a menu button. setSound() passes the
 * sound to the waveform and rebuilds labels and arrows from scratch, and a settings change
 * rebuilds them too, so those members can be null and must be checked. Samples picked in a browser
 * or freshly downloaded leave through sampleChosen, steps to a neighbour through neighbourChosen.
 * An arrow whose neighbour is still being searched for waits for the result before it steps.
 */
#include "ui/browser/OverviewSampleViewer.h"

#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/browser/DirectoryLabel.h"

#include <cmath>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "host/ApplicationCommands.h"
#include "samples/SampleResource.h"
#include "state/locations/LocationContextUpdater.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/overview/OverviewDisplay.h"
#include "ui/overview/menu/SampleEditMenu.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/DrawableWaitAnimation.h"
#include "ui/toolkit/ZarnLookAndFeel.h"

// Follows the mouse into and out of a component and everything inside it.
class OverviewSampleViewer::EnterExitListener : public juce::MouseListener, public Object
{
public:
    // Both callbacks must be set, since mouseEnter() and mouseExit() call them without a check.
    EnterExitListener (const juce::String& name, std::function<void()> enter, std::function<void()> exit)
        : typeName (name), onEnter (std::move (enter)), onExit (std::move (exit))
    {
    }

    juce::String getTypeName() const override { return typeName; }
    void mouseEnter (const juce::MouseEvent&) override { onEnter(); }
    void mouseExit (const juce::MouseEvent&) override { onExit(); }

private:
    juce::String typeName;
    std::function<void()> onEnter, onExit;
};


OverviewSampleViewer::OverviewSampleViewer (AudioProcessor& p, OverviewDisplay& owner)
    : OverviewSampleViewerBase (p, owner.getEditTarget().getSlot()), display (owner), waveformEditor (&p)
{
    addAndMakeVisible (waveformEditor);

    browsingListener = std::make_unique<EnterExitListener> ("BrowsingEnterExitListener",
        [this]
        {
            setBrowsingControlsVisible (true);
            repaint();
        },
        [this]
        {
            // Moving onto a child also sends an exit, as the listener covers nested components;
            // only leaving the viewer's bounds may hide the controls.
            if (isMouseOverViewer())
                return;
            hideBrowsingControls();
            repaint();
        });
    // Made once here and attached to every new pagingOverlay, so it has to exist before the first
    // controls are built.
    pagingListener = std::make_unique<EnterExitListener> ("PagingEnterExitListener",
        [this] { pagingHoverChanged.fire (true); },
        [this] { pagingHoverChanged.fire (false); });
    sampleButtonAllowed = true;

    waveformEditor.handlePressed.connect (this, [this] { hideBrowsingControls(); });
    waveformEditor.handleReleased.connect (this, [this] { setBrowsingControlsVisible (true); });
    waveformEditor.trimFinished.connect (this, [this] { waveformChangeEnded.fire(); });
    waveformEditor.rangeSelected.connect (this, [this] { waveformChanged.fire(); });
    waveformEditor.auditionRequested.connect (this, [this] { auditionRequested.fire(); });
    waveformEditor.menuRequested.connect (this, [this] { showSampleMenu(); });
    // A cloud file that finished downloading is loaded as if it had been chosen.
    waveformEditor.downloadFinished.connect (this, [this] (SampleSource source) { sampleChosen.fire (source); });

    sampleButton.setText (juce::translate ("Sample"));
    sampleButton.onPress = [this]
    {
        grabKeyboardFocus();
        // The content bounds are local to the button, so its screen position is added; the menu
        // then opens against the visible text and arrow, not the whole grid cell.
        const auto area = sampleButton.getContentBounds().getSmallestIntegerContainer() + sampleButton.getScreenPosition();
        showMenu (juce::PopupMenu::Options().withTargetComponent (&sampleButton).withTargetScreenArea (area));
    };
    sampleButton.setHighlighted();
    sampleButton.repaint();
    display.getAnimator().addChangeListener (this);

    addCommand (std::make_unique<ApplicationCommand> (ApplicationCommands::previousSample))
        .triggered.connect (this, [this] { showPreviousSample(); });
    addCommand (std::make_unique<ApplicationCommand> (ApplicationCommands::nextSample))
        .triggered.connect (this, [this] { showNextSample(); });

    presenter = std::make_unique<DirectoryBrowserPresenter>();
    presenter->sampleChosen.connect (this, [this] (const SampleSource& chosen) { sampleChosen.fire (chosen); });

    // Starts hidden; setBrowsingControlsVisible() and the animator callback decide when it shows.
    addChildComponent (sampleButton);
    // With true, events of nested children arrive as well. The waveform fills nearly the whole
    // viewer, so hovering over it would otherwise go unnoticed.
    addMouseListener (browsingListener.get(), true);
    processor.getSettings().addChangeListener (this);
    processor.getLocationContextUpdater().updated.connect (this, [this] { refreshSound(); });
}

OverviewSampleViewer::~OverviewSampleViewer()
{
    // Goes first, so a browser still open is torn down while the viewer its signals lead to is
    // still whole.
    presenter.reset();
    // Broadcasters and the mouse listener list keep plain pointers, so the listener registrations
    // made in the constructor are taken back before the members go.
    processor.getSettings().removeChangeListener (this);
    display.getAnimator().removeChangeListener (this);
    removeMouseListener (browsingListener.get());
    deleteBrowsingControls();
}

// ---- Areas

juce::Rectangle<int> OverviewSampleViewer::getControlsArea() const
{
    // Leaves 4 px free on either side: a width of 200 gives 192 starting at x 4, and a viewer
    // under 8 px wide gets zero, not a negative width.
    return getLocalBounds().withTrimmedLeft (4).withWidth (juce::jmax (0, getWidth() - 8));
}

juce::Rectangle<int> OverviewSampleViewer::getContentArea() const
{
    const auto controls = getControlsArea();
    // The same margin above and below: a viewer of 200 by 100 has a content area of 192 by 92.
    return controls.withY (4).withHeight (juce::jmax (0, controls.getHeight() - 8));
}

bool OverviewSampleViewer::isMouseOverViewer() const
{
    auto position = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (scale != 1.0f)
        position /= scale;
    if (! isShowing())
        return false;
    // Compares positions instead of asking which component has the mouse, so a child under the
    // pointer still counts as the viewer. The right and bottom edges are exclusive: at a width of
    // 200, x 199.5 is inside and 200 is not.
    const auto local = getLocalPoint (nullptr, position);
    return local.x >= 0.0f && local.y >= 0.0f && local.x < (float) getWidth() && local.y < (float) getHeight();
}

// ---- The sound and its neighbours

void OverviewSampleViewer::setSound (std::shared_ptr<SampledSound> s)
{
    OverviewSampleViewerBase::setSound (s);
    waveformEditor.setSound (s);
    waveformEditor.setHandlesVisible (s != nullptr && isMouseOverViewer());

    // False can also come back after labelOverlay was made but the source proved invalid, so the
    // clean-up has to cover half-built controls as well.
    if (! buildBrowsingControls (s))
        deleteBrowsingControls();

    repaint();
    updateLayout();
    currentSound = std::move (s);
}

void OverviewSampleViewer::refreshSound()
{
    // setSound() takes the pointer by value, so its closing move into currentSound works on a copy
    // of this one.
    if (currentSound != nullptr)
        setSound (currentSound);
}

void OverviewSampleViewer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &display.getAnimator())
    {
        // The sample button stays away while the display animates. Once that ends it returns only
        // if the mouse is over the viewer, because no new enter event need follow.
        sampleButtonAllowed = ! display.getAnimator().isAnimating();
        sampleButton.setVisible (sampleButtonAllowed && isMouseOverViewer());
        return;
    }
    // Any settings change, the paging mode among them.
    buildBrowsingControls (currentSound);
}

void OverviewSampleViewer::deleteBrowsingControls()
{
    // The overlays are parents but not owners of the labels, arrows and divider, so each pointer
    // is released by itself. Dropping directoryLabel also closes a browser it still shows.
    divider.reset();
    pagingOverlay.reset();
    labelOverlay.reset();
    sampleLabel.reset();
    directoryLabel.reset();
    previousButton.reset();
    nextButton.reset();
}

std::shared_ptr<DrawableButton> OverviewSampleViewer::makeArrow (const juce::String& iconName, int connectedEdges)
{
    // Shared, so that waitForSearch() can keep a weak pointer and notice when the arrow has been
    // replaced.
    auto button = std::make_shared<DrawableButton> (juce::String());
    button->setIconName (iconName);
    button->setColour (juce::TextButton::textColourOffId, AccentYellow.withAlpha (0.8f));
    button->setColour (DrawableButton::iconOverColourId, AccentYellow);
    button->setColour (ZarnLookAndFeel::outlineColourId, AccentYellow);
    button->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    button->setTinted();
    button->setConnectedEdges (connectedEdges);
    return button;
}

bool OverviewSampleViewer::buildBrowsingControls (std::shared_ptr<SampledSound> s)
{
    if (s != nullptr)
    {
        auto resource = s->getResource();
        if (resource != nullptr && ! resource->isLoaded() && ! resource->getLocationContext().resolved)
        {
            // Still loading and its neighbours not known yet: list them now, so the arrows come at once.
            const auto path = s->getEffectiveSource();
            // Only a file that exists on disk has its folder listed; otherwise the context stays
            // unresolved.
            if (! path.isEmpty() && path.getFile().existsAsFile())
                resource->setLocationContext (makeLocationContext (path, SampleSource (path).getSiblingSamples()));
        }
    }

    // A false here leaves the existing controls untouched: setSound() then deletes them, while the
    // settings callback ignores the result and keeps them.
    if (! updateNeighbours())
        return false;

    // An empty listing gives no position (and nothing to divide by).
    pagePosition = count > 0 ? (float) (index + 1) / (float) count : 0.0f;

    deleteBrowsingControls();
    labelOverlay = std::make_unique<DisplayOverlay>();
    addChildComponent (*labelOverlay);

    const juce::Font font (12.0f);
    if (! currentSource.isValid())
        return false;

    sampleLabel = std::make_unique<SampleLabel>();
    sampleLabel->setColour (juce::Label::textColourId, AccentYellow);
    sampleLabel->setText (currentSource.getFileName());
    sampleLabel->setFont (font);
    labelOverlay->addAndMakeVisible (*sampleLabel);

    directoryLabel = std::make_unique<DirectoryLabel>();
    // Four tenths of the way from the accent to the background, which sets the folder back behind
    // the file name.
    directoryLabel->setColour (juce::Label::textColourId,
                               AccentYellow.interpolatedWith (display.findColour (OverviewBackgroundColourId), 0.4f));
    directoryLabel->sampleChosen.connect (this, [this] (const SampleSource& chosen) { sampleChosen.fire (chosen); });
    // This is the file's own path: the label shows its parent folder's name, and the presenter
    // turns it into that folder when the browser opens.
    directoryLabel->setPath (currentSource.getFilePath().path);
    directoryLabel->setFont (font);
    labelOverlay->addAndMakeVisible (*directoryLabel);
    // The file name opens the browser as the folder name does.
    sampleLabel->clicked.connect (this, [this]
    {
        if (directoryLabel != nullptr)
            directoryLabel->openBrowser();
    });

    pagingOverlay = std::make_unique<DisplayOverlay>();
    pagingOverlay->addMouseListener (pagingListener.get(), true);
    pagingOverlay->setTopCornersOnly();
    pagingOverlay->setOutline();
    addChildComponent (*pagingOverlay);

    previousButton = makeArrow ("Left.svg", juce::Button::ConnectedOnRight);
    previousButton->clicked.connect (this, [this] { showPreviousSample(); });
    pagingOverlay->addAndMakeVisible (*previousButton);
    nextButton = makeArrow ("Right.svg", juce::Button::ConnectedOnLeft);
    nextButton->clicked.connect (this, [this] { showNextSample(); });
    pagingOverlay->addAndMakeVisible (*nextButton);

    // When paging cycles, a listing of one sample leaves nowhere to go and both arrows are off.
    // Otherwise they start enabled, and a search that finds nothing turns its own arrow off later.
    const bool enabled = ! pagingCyclesDir() || count > 1;
    previousButton->setEnabled (enabled);
    nextButton->setEnabled (enabled);

    divider = std::make_unique<juce::DrawableRectangle>();
    divider->setFill (AccentYellow.withAlpha ((juce::uint8) 0x66));
    divider->setVisible (true);
    pagingOverlay->addAndMakeVisible (*divider);

    // The new controls start hidden, and a mouse already resting over the viewer sends no further
    // enter event, so they are shown from here.
    if (isMouseOverViewer())
        setBrowsingControlsVisible (true);
    updateLayout();
    repaint();
    return true;
}

// ---- Stepping

void OverviewSampleViewer::showPreviousSample()
{
    // While a search object is held, its result decides the step and previousSource is not
    // consulted. The keyboard command comes this way too, possibly with no arrow built; the step
    // is then dropped.
    if (previousSearch != nullptr)
    {
        if (previousButton != nullptr)
            waitForSearch (previousSearch, previousButton, "Left.svg");
        return;
    }
    if (isUsableSource (previousSource))
        neighbourChosen.fire (previousSource);
}

void OverviewSampleViewer::showNextSample()
{
    if (nextSearch != nullptr)
    {
        if (nextButton != nullptr)
            waitForSearch (nextSearch, nextButton, "Right.svg");
        return;
    }
    if (isUsableSource (nextSource))
        neighbourChosen.fire (nextSource);
}

void OverviewSampleViewer::takeSearchResult (const SampleSource& found, DrawableButton& button, const juce::String& iconName)
{
    if (isUsableSource (found))
    {
        neighbourChosen.fire (found);
        return;
    }
    // Puts the arrow icon back in place of the spinner and disables the button, as there is
    // nothing in this direction to step to.
    button.setIconName (iconName);
    button.setEnabled (false);
}

void OverviewSampleViewer::waitForSearch (const std::shared_ptr<AsyncBrowseResult>& search, const std::shared_ptr<DrawableButton>& button,
                                          const juce::String& iconName)
{
    // A search that ran out of time counts as finished with nothing found.
    if (search->isFinished())
    {
        takeSearchResult (search->getResult(), *button, iconName);
        return;
    }

    DrawableWaitAnimation spinner;
    spinner.replaceColour (juce::Colours::black, AccentYellow.withAlpha ((juce::uint8) 0xcc));
    // The icon name is cleared only for the wait; takeSearchResult() restores it from iconName
    // when nothing was found.
    button->setIconName ({});
    button->setImages (&spinner);

    // The result may arrive after the viewer has gone or its controls were rebuilt. Either pointer
    // then comes up empty and the late result is dropped, so it can't step away from a sample
    // shown since.
    juce::Component::SafePointer<OverviewSampleViewer> self (this);
    std::weak_ptr<DrawableButton> weakButton (button);
    // Assigning replaces the callback of an earlier click, so clicking again during the wait still
    // gives a single step.
    search->onResult = [self, weakButton, iconName] (const SampleSource& found)
    {
        auto b = weakButton.lock();
        if (self == nullptr || b == nullptr)
            return;
        self->takeSearchResult (found, *b, iconName);
    };
}

// ---- Controls

bool OverviewSampleViewer::handlePressed()
{
    return waveformEditor.getStartHandle().isMouseButtonDown() || waveformEditor.getEndHandle().isMouseButtonDown();
}

void OverviewSampleViewer::setBrowsingControlsVisible (bool show)
{
    if (labelOverlay != nullptr)
        labelOverlay->setVisible (show);
    if (pagingOverlay != nullptr)
        pagingOverlay->setVisible (show);

    auto resource = currentSound != nullptr ? currentSound->getResource() : nullptr;
    // A held handle stays visible even when show is false, or it would vanish in the middle of a
    // drag. Otherwise the handles need a resource that has not failed.
    waveformEditor.setHandlesVisible ((show && resource != nullptr && ! resource->hasFailed()) || handlePressed());
    // Stricter than the overlays: a call with show set while the mouse is elsewhere, as after a
    // handle is released outside, leaves this button hidden.
    sampleButton.setVisible (sampleButtonAllowed && show && isMouseOverViewer());
}

void OverviewSampleViewer::showMenu (juce::PopupMenu::Options options)
{
    juce::PopupMenu menu;
    SampleEditMenu::addItems ({ *this, *this, getViewedSound(), [this] { openBrowser(); } }, menu);
    juce::Component::SafePointer<OverviewSampleViewer> self (this);
    // The menu returns at once and calls back when it closes, also without a choice, so the
    // highlights are cleared either way. By then the viewer may be gone, hence the SafePointer.
    menu.showMenuAsync (options, [self] (int)
    {
        if (self != nullptr)
            SampleEditMenu::clearPadHighlights (*self);
    });
}

void OverviewSampleViewer::showSampleMenu()
{
    showMenu (juce::PopupMenu::Options().withTargetComponent (&waveformEditor).withMousePosition());
}

void OverviewSampleViewer::openBrowser()
{
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    if (editor == nullptr)
        return;
    // Unlike the folder label, which passes no sound, this hands over currentSound. Both it and
    // the path may be empty, which present() accepts.
    presenter->present (*editor, currentSource.isValid() ? currentSource.getFilePath().path : juce::String(), currentSound);
}

// ---- Layout and paint

void OverviewSampleViewer::resized()
{
    // A resize can bring the viewer under a mouse that hasn't moved, in which case no enter event
    // announces it.
    if (isMouseOverViewer())
        setBrowsingControlsVisible (true);
    updateLayout();
}

void OverviewSampleViewer::updateLayout()
{
    waveformEditor.setBounds (getContentArea());

    using Track = juce::Grid::TrackInfo;
    using juce::operator""_px;
    using juce::operator""_fr;

    auto controls = getControlsArea();
    controls = controls.withTrimmedTop (juce::jmin (5, controls.getHeight()));

    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.templateRows = { Track (20_px), Track (1_fr), Track (22_px) };
    // The two outer columns share what the arrows leave: of 192 px, 48 go to the middle and 72 to
    // each side, which keeps the arrows centred.
    grid.templateColumns = { Track (2_fr), Track (24_px), Track (24_px), Track (2_fr) };
    // A control that isn't built gives an empty item, so the layout also works with no sound set.
    auto item = [] (juce::Component* c) { return c != nullptr ? juce::GridItem (*c) : juce::GridItem(); };
    // The areas are given as row start, column start, row end and column end, counted from 1 with
    // the ends exclusive: the labels take the whole top row, the arrows columns 2 and 3 of the
    // bottom row.
    grid.items.add (item (labelOverlay.get()).withArea (1, 1, 2, 5));
    grid.items.add (item (pagingOverlay.get()).withArea (3, 2, 4, 4));
    grid.items.add (juce::GridItem (sampleButton).withArea (3, 4, 4, 5));
    grid.performLayout (controls);

    if (pagingOverlay != nullptr)
    {
        const int w = pagingOverlay->getWidth(), h = pagingOverlay->getHeight();
        juce::Grid buttons;
        buttons.templateRows = { Track (1_fr) };
        buttons.templateColumns = { Track (1_fr), Track (1_fr) };
        // Both arrows and the divider are built and deleted together with pagingOverlay, so its
        // check above covers them too.
        buttons.items.add (juce::GridItem (*previousButton), juce::GridItem (*nextButton));
        buttons.performLayout ({ 1, 3, juce::jmax (0, w - 2), juce::jmax (0, h - 2) });

        const auto b = previousButton->getBounds();
        const int g = juce::jmin (b.getWidth(), 1);
        // For an overlay of 48 by 22 each arrow is 23 by 20, which puts the line at x 24 and y 5,
        // 1 px wide and 14 high. Arrows of no width give a line of no width.
        const juce::Rectangle<int> line (b.getRight() + 1 - g, b.getY() + 2, g, juce::jmax (0, b.getHeight() - 6));
        divider->setBounds (line);
        const juce::Parallelogram<float> unit (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, (float) line.getHeight()));
        if (divider->getRectangle() != unit)
            divider->setRectangle (unit);
        pagingOverlay->setArea ({ 1, 2, juce::jmax (0, w - 2), juce::jmax (0, h - 2) });
    }

    if (labelOverlay != nullptr && directoryLabel != nullptr && sampleLabel != nullptr)
    {
        juce::Grid labels;
        labels.templateRows = { Track (1_fr) };
        labels.templateColumns = { Track (2_fr), Track (20_px), Track (2_fr) };
        // The folder label also takes the 20 px gap column: in an overlay 192 px wide it gets 106
        // px and the file name 86.
        labels.items.add (juce::GridItem (*directoryLabel).withArea (1, 1, 2, 3));
        labels.items.add (juce::GridItem (*sampleLabel).withArea (1, 3, 2, 4));
        labels.performLayout (labelOverlay->getLocalBounds());

        // Each label reports its text bounds in its own coordinates, so its position is added to
        // bring both into those of labelOverlay before they are joined.
        const auto folder = directoryLabel->getContentBounds().translated (5.0f, 0.0f) + directoryLabel->getPosition().toFloat();
        const auto name = sampleLabel->getTextBounds() + sampleLabel->getPosition().toFloat();
        const auto plate = folder.getUnion (name).getSmallestIntegerContainer();
        // Widens the plate by 5 px on both sides: x 20 and width 100 become x 15 and width 110.
        labelOverlay->setArea (plate.withX (plate.getX() - 5).withWidth (plate.getWidth() + 10));
    }
}

int OverviewSampleViewer::getPositionBarWidth()
{
    // No bar without a file label or a listing, nor while a trim handle is held.
    if (sampleLabel == nullptr || ! sampleLabel->isVisible() || count <= 0 || handlePressed())
        return 0;
    // The third of eight samples has a pagePosition of 0.375, so 192 px of controls give a bar of
    // 72 px.
    return juce::roundToInt ((float) getControlsArea().getWidth() * pagePosition);
}

void OverviewSampleViewer::paint (juce::Graphics& g)
{
    const int width = getPositionBarWidth();
    if (width <= 0)
        return;
    // The clip makes the 3 px bar follow the rounded top corners; saving and restoring the state
    // keeps it from affecting later drawing.
    juce::Path clip;
    clip.addRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.saveState();
    g.reduceClipRegion (clip);
    g.setColour (AccentYellow);
    g.fillRect (0, 0, width, juce::jmin (getHeight(), 3));
    g.restoreState();
}
