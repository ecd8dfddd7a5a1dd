/*
 * Builds a set of pads, lays them out as a row or a matrix, passes their hits to the voice
 * dispatcher and edits the processor's state when samples are loaded, sliced, swapped, moved or
 * copied. The sounds subtree is the source of truth: edits go there, the dispatcher signals
 * soundsChanged, and refresh() hands the sounds back to the pads. During a drag, dragMove keeps
 * the current aim in lastTarget, lastInsert and lastCopy, and dropPad turns it into an edit. Moves
 * and swaps record themselves in an overlay object with its own undo manager, which the view state
 * holds while the renumber notice is up.
 */
#include "ui/pads/PadGrid.h"

#include <algorithm>
#include <set>

#include "engine/AudioProcessor.h"
#include "engine/core/EngineText.h"
#include "engine/core/LogLine.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/folders/UserFolders.h"
#include "samples/SampleResource.h"
#include "samples/SliceHints.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/IconLoader.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/TextButton.h"
#include "platform/search/FolderListing.h"

namespace ids = StateIdentifiers;

namespace
{
const char* const renumberText = "Moving pads changes their notes / outputs. We've highlighted those used in your project (plus old values) so "
                                 "you can update your sequences / automations.";
const char* const slicingText = "There seem to be several distinct sounds in the sample you selected. Do you want to slice them to separate pads?";
const char* const undoRefusedText = "The pads changed since the move, so it can no longer be undone.";

bool isBlackKey (int note)
{
    // The double modulo brings negative notes into 0..11 as well: -2 % 12 is -2, plus 12 is 10, a
    // black key.
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

// Returns a handle to the first matching sound, not a copy, so edits through it reach the state. A
// child without a slot counts as -1, and an invalid tree means that nothing matched.
juce::ValueTree findSoundWithSlot (const juce::ValueTree& sounds, int slot)
{
    for (const auto& child : sounds)
        if (child.hasType (ids::sound) && (int) child.getProperty (ids::slot, -1) == slot)
            return child;
    return {};
}

// The text before the last separator, the whole path without one, the root for a root file.
juce::String folderOf (const juce::String& path)
{
    const int separator = path.lastIndexOfChar (juce::File::getSeparatorChar());
    if (separator < 0)
        return path;
    if (separator == 0)
        return juce::String::charToString (juce::File::getSeparatorChar());
    return path.substring (0, separator);
}

// The auxiliary cells that show the slot: replacing the slot's sound keeps them (the engine
// forgets the cells of a removed sound).
std::vector<juce::ValueTree> cellsShowing (const juce::ValueTree& state, int slot)
{
    std::vector<juce::ValueTree> cells;
    for (const auto& item : state.getChildWithName (ids::auxiliaryPadMap))
        if (item.hasType (ids::item) && (int) item.getProperty (ids::slot, -1) == slot)
            cells.push_back (item.createCopy());
    // The copies have no parent, so they outlive the removal of the originals from the map.
    return cells;
}

void restoreCells (juce::ValueTree state, const std::vector<juce::ValueTree>& cells)
{
    // Leaving here keeps an empty auxiliary map from being created in a state that had none.
    if (cells.empty())
        return;
    auto map = state.getOrCreateChildWithName (ids::auxiliaryPadMap, nullptr);
    for (const auto& cell : cells)
    {
        bool present = false;
        for (const auto& item : map)
            present = present || (int) item.getProperty (ids::auxiliaryPadSlot, -1) == (int) cell.getProperty (ids::auxiliaryPadSlot, -1);
        // A cell whose auxiliary slot is taken again stays as it is, so restoring twice adds no
        // duplicate.
        if (! present)
            map.appendChild (cell.createCopy(), nullptr);
    }
}

// An arrow with a plus: the framework's own copying cursor decodes an embedded GIF with an
// out-of-bounds read, so the grid draws its own.
const juce::MouseCursor& copyingCursor()
{
    static const juce::MouseCursor cursor = [] {
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        juce::Path arrow;
        arrow.startNewSubPath (1.0f, 1.0f);
        arrow.lineTo (1.0f, 17.0f);
        arrow.lineTo (5.0f, 13.0f);
        arrow.lineTo (8.0f, 19.0f);
        arrow.lineTo (10.5f, 18.0f);
        arrow.lineTo (7.5f, 12.0f);
        arrow.lineTo (12.5f, 12.0f);
        arrow.closeSubPath();
        g.setColour (juce::Colours::white);
        g.fillPath (arrow);
        g.setColour (juce::Colours::black);
        g.strokePath (arrow, juce::PathStrokeType (1.0f));
        const juce::Rectangle<float> badge (13.0f, 13.0f, 10.0f, 10.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (badge);
        g.setColour (juce::Colours::black);
        g.drawRect (badge, 1.0f);
        g.fillRect (15.0f, 17.5f, 6.0f, 1.0f);
        g.fillRect (17.5f, 15.0f, 1.0f, 6.0f);
        // The hot spot (1, 1) is the tip of the arrow, the first point of its path.
        return juce::MouseCursor (image, 1, 1);
    }();
    return cursor;
}

// A sound may list its own slot in its choke group. When a copy goes to another slot, that entry
// has to follow: from 3 to 5, an item with index 3 becomes 5 and the other items stay. A sound
// without a choke group gives an invalid tree, and the loop does nothing.
void renumberChokeSelfReference (juce::ValueTree sound, int from, int to)
{
    auto choke = sound.getChildWithName (ids::chokeGroup);
    for (auto item : choke)
        if (item.hasType (ids::item) && (int) item.getProperty (ids::index, -1) == from)
            item.setProperty (ids::index, to, nullptr);
}
} // namespace

//==============================================================================
// Small views

PadGrid::KeyLabel::KeyLabel (int i, AudioProcessor& p, std::shared_ptr<AssignmentDispatcher> d)
    : AssignmentConsumer (std::move (d)), index (i), processor (p)
{
    setPrimaryTarget (ids::padSelectMap, ids::slot, index);
}

// A plain click reports the index, which the grid turns into a selection. In learn mode the label
// makes itself the active assignment consumer instead, and the selection stays where it is.
void PadGrid::KeyLabel::mouseDown (const juce::MouseEvent&)
{
    if (getDispatcher() == nullptr || ! getDispatcher()->isLearnModeEnabled())
    {
        clicked.fire (index);
        return;
    }
    setActive();
}

void PadGrid::KeyLabel::paint (juce::Graphics& g)
{
    const auto notes = processor.getEventMapper().getNoteTable();
    // The table is asked for slots 0 to 15 only; a later label, or a missing table, gets -1 and
    // shows the dash below.
    const int note = notes != nullptr && index <= 15 ? notes->getNoteForSlot (index) : -1;
    const int w = getWidth(), h = getHeight();
    g.setFont (juce::Font ((float) juce::jmax (1, h - 3)));

    if (note < 0)
    {
        g.setColour (juce::Colours::black);
        g.drawText ("-", juce::Rectangle<int> (2, 0, w, h), juce::Justification::centred, false);
        return;
    }

    const bool black = isBlackKey (note);
    // Two pixels stay free on both sides, and an odd pixel goes to the right half: a width of 41
    // leaves 37, split into 18 and 19.
    const int half = (w - 4) / 2;
    const int rightWidth = juce::jmax (0, w - 4 - half);
    const auto bg = findColour (black ? PadKeyLabelBlackBgColourId : PadKeyLabelWhiteBgColourId);
    const auto fg = findColour (black ? PadKeyLabelBlackTextColourId : PadKeyLabelWhiteTextColourId);
    // Rounds the two outer corners and leaves the inner edge square, so that the halves meet
    // without a notch. The radii shrink with the label, down to half its width or height.
    const auto halfPath = [h] (float x, float width, bool roundLeft) {
        juce::Path p;
        const float rx = juce::jmin (3.0f, width / 2.0f), ry = juce::jmin (3.0f, (float) h / 2.0f);
        p.addRoundedRectangle (x, 0.0f, width, (float) h, rx, ry, roundLeft, ! roundLeft, roundLeft, ! roundLeft);
        return p;
    };
    g.setColour (bg.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (halfPath (2.0f, (float) half, true));
    g.fillPath (halfPath ((float) half + 2.0f, (float) rightWidth, false));
    g.setColour (bg.withAlpha ((juce::uint8) 0x99));
    g.fillRect (half + 2, 0, 1, h);
    g.setColour (fg);
    g.drawText (juce::String (index + 1), juce::Rectangle<int> (2, 0, half, h), juce::Justification::centred, false);
    g.drawText (getMidiNoteNameForHost (note), juce::Rectangle<int> (half + 2, 0, rightWidth, h), juce::Justification::centred, false);
}

void PadGrid::Placeholder::paint (juce::Graphics& g)
{
    g.setColour (AccentBlue);
    g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax ((float) getWidth() - 4.0f, 0.0f), juce::jmax ((float) getHeight() - 4.0f, 0.0f), 3.0f, 3.0f);
}

void PadGrid::InsertIndicator::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The outline is an I-beam whose stem is 4 pixels wide around the middle. dragMove gives it 20
    // pixels of width, so the stem runs from 8 to 12 and sits on the edge between two pads.
    const float mid = (float) (getWidth() / 2);
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (w, 0.0f);
    p.lineTo (w, 4.0f);
    p.lineTo (mid + 2.0f, 4.0f);
    p.lineTo (mid + 2.0f, h - 4.0f);
    p.lineTo (w, h - 4.0f);
    p.lineTo (w, h);
    p.lineTo (0.0f, h);
    p.lineTo (0.0f, h - 4.0f);
    p.lineTo (mid - 2.0f, h - 4.0f);
    p.lineTo (mid - 2.0f, 4.0f);
    p.lineTo (0.0f, 4.0f);
    p.closeSubPath();
    g.setColour (AccentBlue.withAlpha ((juce::uint8) 0xb2));
    g.fillPath (p);
}

void PadGrid::OldIndexAndNoteBadge::paint (juce::Graphics& g)
{
    // The old number, counted from 1, takes the left half and the old note the right. A negative
    // note leaves the right half blank, as happens when there was no note table.
    const float c = juce::jmax ((float) getWidth() - 4.0f, 0.0f), b = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    juce::Path path;
    path.addRoundedRectangle (2.5f, 2.0f, c, b, 2.0f);
    juce::DropShadow (juce::Colour (0x99000000), 2, { 1, 1 }).drawForPath (g, path);
    g.setColour (AccentBlue);
    g.fillPath (path);
    g.setColour (juce::Colours::white);
    g.setFont (11.0f);
    g.drawText (juce::String (oldIndex + 1), juce::Rectangle<float> (2.5f, 2.0f, c / 2.0f, b), juce::Justification::centred, false);
    g.drawText (oldNote >= 0 ? getMidiNoteNameForHost (oldNote) : juce::String(), juce::Rectangle<float> (c / 2.0f + 2.5f, 2.0f, c - c / 2.0f, b),
                juce::Justification::centred, false);
}

//==============================================================================
// Construction

PadGrid::PadGrid (AudioProcessor& p, std::shared_ptr<AssignmentDispatcher> d, int gridKind, int count)
    : processor (p), dispatcher (std::move (d)), kind (gridKind)
{
    // An opaque component has to cover its whole area itself, which is why paint() begins by
    // filling the background.
    setOpaque (true);
    auto& voices = processor.getVoiceDispatcher();
    voices.soundsChanged.connect (this, [this] { refresh(); });

    if (auto icon = IconLoader::getColoured (IconLoader::IconSpec ("Mute.svg").withColour (juce::Colour (0xffd00000))))
        muteIcon = icon->createCopy();
    if (auto icon = IconLoader::getColoured (IconLoader::IconSpec ("Solo.svg").withColour (juce::Colour (0xfff4a83b))))
        soloIcon = icon->createCopy();
    // The pads receive a pointer to this one struct, so they share the four strips and the two
    // icons owned by the grid. An icon that could not be loaded stays a null pointer here.
    look = { &normalStrip, &normalStrip, &muteStrip, &soloUnselectedStrip, &soloSelectedStrip, muteIcon.get(), soloIcon.get() };

    const bool main = kind != auxiliaryGrid;
    for (int i = 0; i < count; ++i)
    {
        auto pad = std::make_unique<PadComponent> (processor, i, dispatcher, kind == auxiliaryGrid, &look);
        auto label = std::make_unique<KeyLabel> (i, processor, dispatcher);
        auto* pp = pad.get();
        label->clicked.connect (this, [this] (int index) { selectPad (index); });
        pp->padTriggered.connect (this, [this] (PadComponent* pad, float v) { handlePadTriggered (pad, v); });
        pp->padReleased.connect (this, [this] (PadComponent* pad) { handlePadReleased (pad); });
        pp->selectRequested.connect (this, [this] (int slot) { selectPad (slot); });
        pp->sampleChosen.connect (this, [this] (PadComponent* pad, const SampleSource& source) { handleSampleChosen (pad, source); });
        // Dragging pads and dropping files are wired up for the main kind of grid alone; an
        // auxiliary grid keeps just hits, releases, selection and chosen samples.
        if (main)
        {
            pp->dragMoved.connect (this, [this] (PadComponent* pad, juce::Point<float> position) { dragMove (pad, position); });
            pp->fileDragEntered.connect (this, [this] (PadComponent* pad, int n) { highlightPads (pad->getSlot(), n); });
            pp->fileDragFilesEntered.connect (this, [this] (PadComponent* pad, const juce::StringArray& files) { handleFileDragEntered (pad, files); });
            pp->fileDragExited.connect (this, [this] { clearHighlights(); });
            pp->dragEnded.connect (this, [this] (PadComponent* pad) { dropPad (pad); });
            pp->filesDroppedOnPad.connect (this, [this] (PadComponent* pad, const juce::StringArray& files) { handleFilesDropped (pad, files); });
        }
        addAndMakeVisible (*pad);
        addAndMakeVisible (*label);
        pads.push_back (std::move (pad));
        keyLabels.push_back (std::move (label));
    }

    // The layout refers to the pads and labels themselves, so it can be built only once both
    // vectors are filled.
    setGridSize (16, 1);

    // Hits from the dispatcher reach flashPad with their origin, which it uses to let MIDI hits
    // through and drop the others.
    if (main)
        voices.padTriggered.connect (this, [this] (int pad, SampledVoice::TriggerData::Origin origin) { flashPad (pad, (int) origin); });

    // Sounds loaded before this grid existed sent it no signal, so the pads are filled once by
    // hand.
    PadGrid::refresh();

    processor.getEventMapper().padSelectRequested.connect (this, [this] (int pad) { selectPad (pad); });
    processor.getEventMapper().mappingChanged.connect (this, [this] {
        for (auto& label : keyLabels)
            label->repaint();
    });
    addChildComponent (placeholder);
    addChildComponent (insertIndicator);
    insertIndicator.setAlwaysOnTop (true);
    previewTimer.timeout.connect (this, [this] { previewDragTarget(); });
    animator.addChangeListener (this);
    viewStateSignaler.propertyChanged.connect (this, [this] (const juce::Identifier& property) {
        if (property == ids::indexChangedOverlayObject)
            syncRenumberNotice();
    });
    // The view state may not exist yet, in which case the signaler gets an invalid tree;
    // syncRenumberNotice() points it at the real one later.
    viewStateSignaler.setTree (processor.getState().getChildWithName (ids::viewState));

    // The grid keeps its own hold on the pool until the destructor releases it. The shorter hold
    // in assignSampleToPad lies within this one.
    UIProcessingThreadPool::getInstance();
    holdsUiPool = true;
}

PadGrid::~PadGrid()
{
    // Teardown begins with what could still call back: the animator, the flash timer and the
    // pending paste. The banners, badges and slice hints follow, and the pool is released last
    // because the hints were made with it.
    animator.removeChangeListener (this);
    stopTimer();
    pendingPaste.reset();
    slicingOffer.reset();
    renumberNotice.reset();
    badges.clear();
    slicingHints.reset();
    slicingSound.reset();
    if (holdsUiPool)
        UIProcessingThreadPool::release();
}

AudioProcessorEditor* PadGrid::findEditor() const
{
    // Null while the grid is not inside an editor; the notice and the slicing offer are then not
    // shown.
    return findParentComponentOfClass<AudioProcessorEditor>();
}

juce::ValueTree PadGrid::getSoundsTree()
{
    return processor.getState().getOrCreateChildWithName (ids::sounds, nullptr);
}

//==============================================================================
// Layout and look

int PadGrid::cellItemForPad (int i, int columns, int rows)
{
    // Pads count from the bottom left, layout items from the top left, so the row is mirrored and
    // the column kept. In a 4 by 4 grid pad 5 gives k = 10, less its column 2, plus column 1: item
    // 9, the third row from the top.
    const int n = columns * rows;
    const int k = n - i - 1;
    return k - (((k % columns) + columns) % columns) + (i % columns);
}

void PadGrid::setGridSize (int newColumns, int newRows)
{
    if (newColumns == columns && newRows == rows)
        return;
    // Sizes below 1 become 1, so that the row and column arithmetic never divides by zero.
    columns = juce::jmax (1, newColumns);
    rows = juce::jmax (1, newRows);

    layout = juce::Grid();
    layout.justifyItems = juce::Grid::JustifyItems::stretch;
    layout.alignItems = juce::Grid::AlignItems::stretch;
    layout.justifyContent = juce::Grid::JustifyContent::stretch;
    layout.alignContent = juce::Grid::AlignContent::stretch;
    layout.autoFlow = juce::Grid::AutoFlow::row;
    layout.columnGap = juce::Grid::Px (gap);
    layout.rowGap = juce::Grid::Px (gap);

    using Track = juce::Grid::TrackInfo;
    for (int r = 0; r < rows; ++r)
        layout.templateRows.add (Track (juce::Grid::Fr (1)));
    // A single row of pads gets a second track of fixed height for the key labels, while the pads
    // take the remaining height.
    if (rows == 1)
        layout.templateRows.add (Track (juce::Grid::Px (keyLabelRowHeight)));
    for (int c = 0; c < columns; ++c)
        layout.templateColumns.add (Track (juce::Grid::Fr (1)));

    const int n = columns * rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            // The reverse of cellItemForPad, and the two must agree: row 2, column 1 of a 4 by 4
            // grid is item 9 and yields 16 - 12 + 1 = 5. Cells without a pad get an empty item, so
            // that the later items keep their positions.
            const int index = n - (r + 1) * columns + c;
            layout.items.add (index >= 0 && index < getNumPads() ? juce::GridItem (*pads[(size_t) index]) : juce::GridItem());
        }
    // The labels go after the pad items, which leaves the pads' item numbers as cellItemForPad
    // computes them.
    if (rows == 1)
        for (int c = 0; c < columns; ++c)
            layout.items.add (c < getNumPads() ? juce::GridItem (*keyLabels[(size_t) c]) : juce::GridItem());

    // Key labels have no cell in a matrix: they would cover pads where the row left them.
    for (auto& label : keyLabels)
        label->setVisible (rows == 1);

    // The component's own size has not changed, so nobody else would run the new layout.
    resized();
}

void PadGrid::resized()
{
    if (columns <= 0 || rows <= 0)
        return;
    layout.performLayout (getLocalBounds());
    if (layout.items.isEmpty())
        return;
    // The equal fractions give the pad cells one size, so the first cell stands for the rest when
    // the shared strips are sized. While the grid has no area yet, the strips keep their previous
    // size.
    const auto first = layout.items.getReference (0).currentBounds;
    const int w = juce::roundToInt (first.getWidth()), h = juce::roundToInt (first.getHeight());
    if (w > 0 && h > 0)
        for (auto* strip : { &normalStrip, &muteStrip, &soloUnselectedStrip, &soloSelectedStrip })
            strip->setSize (w, h);
}

juce::Rectangle<float> PadGrid::cellBoundsOfPad (int index) const
{
    if (index < 0 || index >= getNumPads() || columns <= 0)
        return {};
    const int item = cellItemForPad (index, columns, rows);
    if (item < 0 || item >= layout.items.size())
        return {};
    // The answer comes from the layout and not from the pad, because a pad may be away from its
    // cell during a drag or a slide.
    return layout.items.getReference (item).currentBounds;
}

void PadGrid::layOutPadsInCells()
{
    for (int i = 0; i < getNumPads(); ++i)
        pads[(size_t) i]->setBounds (cellBoundsOfPad (i).toNearestInt());
}

void PadGrid::updateColours()
{
    // The colour ids come in blocks of four in this order: normal, mute, solo selected, solo
    // unselected. The look struct lists the two solo strips the other way round, so the orders
    // must not be mixed up. Within a block the ids run resting inner, resting outer, triggered
    // inner, triggered outer.
    PadComponentAnimationStrip* strips[] = { &normalStrip, &muteStrip, &soloSelectedStrip, &soloUnselectedStrip };
    for (int group = 0; group < 4; ++group)
    {
        const int base = PadNormalInactiveInnerColourId + group * 4;
        strips[group]->setColours (findColour (base), findColour (base + 1), findColour (base + 2), findColour (base + 3));
    }
}

void PadGrid::parentHierarchyChanged()
{
    // Colours are looked up through the parents, and the notice needs an editor, so both are
    // worked out again when the grid is moved to a new parent.
    updateColours();
    syncRenumberNotice();
}

void PadGrid::lookAndFeelChanged()
{
    updateColours();
    repaint();
}

void PadGrid::enablementChanged()
{
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    // Hiding goes through alpha because visibility belongs to the drag and slide code, which sets
    // pads visible again at its end and would bring back those of a disabled grid.
    const float alpha = enabled ? 1.0f : 0.0f;
    for (auto& pad : pads)
        if (pad->getAlpha() != alpha)
            pad->setAlpha (alpha);
}

void PadGrid::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    if (enabled)
        return;
    const auto colour = findColour (PadNormalInactiveOuterColourId);
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0xcc), 0.0f, 0.0f, colour.withAlpha ((juce::uint8) 0), 0.0f,
                                             (float) getHeight(), false));
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, (float) getWidth() - 4.0f), juce::jmax (0.0f, (float) getHeight() - 4.0f), 3.0f);
}

//==============================================================================
// Selection and modes

void PadGrid::selectPad (int index)
{
    // An index off the grid is ignored, which lets the step methods below pass -1 or a number past
    // the end without checking: at pad 0, selectPrevious() changes nothing.
    if (index < 0 || index >= getNumPads())
        return;
    if (selectedPad != nullptr)
        selectedPad->setSelected (false);
    auto* pad = pads[(size_t) index].get();
    // While the selection is not shown, the pad is still remembered as the selected one, but it
    // gets no frame and padSelected stays silent.
    pad->setSelected (selectionShown);
    selectedPad = pad;
    if (selectionShown)
        padSelected.fire (pad);
}

void PadGrid::deselect()
{
    if (selectedPad != nullptr)
        selectedPad->setSelected (false);
    selectedPad = nullptr;
}

void PadGrid::setShowsSelection (bool show)
{
    if (selectedPad != nullptr)
        selectedPad->setSelected (show);
    const bool wasShown = selectionShown;
    selectionShown = show;
    // Only the change from hidden to shown announces a pad, the first one if none had been
    // selected. Showing twice does not fire again.
    if (! wasShown && show)
    {
        if (selectedPad == nullptr && ! pads.empty())
            selectedPad = pads.front().get();
        if (selectedPad != nullptr)
            padSelected.fire (selectedPad);
    }
}

void PadGrid::setPadMode (int mode)
{
    padMode = mode;
    for (auto& pad : pads)
        pad->setMode (mode);
}

void PadGrid::setVelocityMode (int mode)
{
    for (auto& pad : pads)
        pad->setVelocityMode (mode);
}

int PadGrid::getVelocityMode() const
{
    return pads.empty() ? 0 : pads.front()->getVelocityMode();
}

PadComponent* PadGrid::getPad (int index) const
{
    return index >= 0 && index < getNumPads() ? pads[(size_t) index].get() : nullptr;
}

PadGrid::KeyLabel* PadGrid::getKeyLabel (int index) const
{
    return index >= 0 && index < (int) keyLabels.size() ? keyLabels[(size_t) index].get() : nullptr;
}

int PadGrid::getSelectedSlot() const
{
    // Without a selection this falls back to slot 0, whereas getSelectedIndex() answers -1. A
    // caller that has to tell "none" from the first pad needs the latter.
    return selectedPad != nullptr ? selectedPad->getSlot() : 0;
}

int PadGrid::getSelectedIndex() const
{
    return selectedPad != nullptr ? selectedPad->getSlot() : -1;
}

void PadGrid::selectPrevious()
{
    if (selectedPad != nullptr)
        selectPad (selectedPad->getSlot() - 1);
}

void PadGrid::selectNext()
{
    if (selectedPad != nullptr)
        selectPad (selectedPad->getSlot() + 1);
}

void PadGrid::selectRowBelow()
{
    // Slots grow upwards, so the row below is one column count less. With 4 columns pad 5 leads to
    // pad 1, while pad 2 leads to -2, which selectPad ignores.
    if (rows > 1 && selectedPad != nullptr)
        selectPad (selectedPad->getSlot() - columns);
}

void PadGrid::selectRowAbove()
{
    if (rows > 1 && selectedPad != nullptr)
        selectPad (selectedPad->getSlot() + columns);
}

void PadGrid::copySelectedPad()
{
    if (selectedPad != nullptr)
        selectedPad->copyToClipboard();
}

void PadGrid::pasteToSelectedPad()
{
    if (selectedPad != nullptr)
        selectedPad->paste();
}

void PadGrid::clearSelectedPad()
{
    if (selectedPad != nullptr)
        selectedPad->clearPad();
}

PadComponent* PadGrid::findLearnTargetPad() const
{
    if (dispatcher == nullptr)
        return nullptr;
    for (auto& pad : pads)
        if (static_cast<AssignmentConsumer*> (pad.get()) == dispatcher->getActiveConsumer())
            return pad.get();
    return nullptr;
}

void PadGrid::highlightPads (int start, int count)
{
    if (start < 0 || start >= getNumPads())
        return;
    // A run past the last pad is cut short: with 16 pads, start 14 and count 5 light pads 14 and
    // 15. Earlier highlights remain until clearHighlights().
    const int end = juce::jmin (start + juce::jmax (count, 0), getNumPads());
    for (int i = start; i < end; ++i)
        pads[(size_t) i]->setHighlighted (true);
}

void PadGrid::clearHighlights()
{
    for (auto& pad : pads)
        pad->setHighlighted (false);
}

//==============================================================================
// Hits and flashes

void PadGrid::handlePadTriggered (PadComponent* pad, float velocity)
{
    // The grid's kind is passed on as the trigger origin, here and for the release, so the numbers
    // of the grid kinds have to match those of Origin.
    if (auto sound = pad->getSound())
        processor.getVoiceDispatcher().hitPad (sound->getSlot(), velocity, (SampledVoice::TriggerData::Origin) kind);
    if (! isTimerRunning())
        startTimer (flashTickMs);

    // An unset filter lets each pad be selected. The steps are those of selectPad, except that
    // hitting the pad that is already selected does not fire padSelected again.
    const bool selectable = ! selectionFilter || selectionFilter (pad);
    if (selectable && pad != selectedPad)
    {
        if (selectedPad != nullptr)
            selectedPad->setSelected (false);
        pad->setSelected (selectionShown);
        selectedPad = pad;
        if (selectionShown)
            padSelected.fire (pad);
    }
}

void PadGrid::handlePadReleased (PadComponent* pad)
{
    if (auto sound = pad->getSound())
        processor.getVoiceDispatcher().releasePad (sound->getSlot(), (SampledVoice::TriggerData::Origin) kind);
}

void PadGrid::flashPad (int index, int origin)
{
    // This grid's pads report their own hits through handlePadTriggered, so what is flashed from
    // here is what came in as MIDI.
    if (index < 0 || index >= getNumPads() || origin != SampledVoice::TriggerData::midi)
        return;
    pads[(size_t) index]->restartFlash();
    if (! isTimerRunning())
        startTimer (flashTickMs);
}

void PadGrid::updateFlashes (double nowMs)
{
    bool anyLit = false;
    for (auto& pad : pads)
    {
        // The update stands apart from the test below, so that each pad moves on even after a lit
        // one has been found.
        pad->updateFlash (nowMs);
        anyLit = anyLit || pad->isFlashActive();
    }
    // The timer runs only while a flash is under way: an idle grid does not wake up.
    if (! anyLit)
        stopTimer();
}

void PadGrid::timerCallback()
{
    updateFlashes (PadComponent::now());
}

//==============================================================================
// Sounds

void PadGrid::refresh()
{
    // During an insert the pads slide with their old sounds. Taking over the new slots now would
    // change the faces in mid-slide, so finishInsertAnimation() clears the flag and calls this
    // again.
    if (busy)
        return;
    auto& voices = processor.getVoiceDispatcher();
    for (int i = 0; i < getNumPads(); ++i)
        pads[(size_t) i]->setSound (voices.getSound (i));
}

int PadGrid::targetSlotOf (PadComponent* pad) const
{
    return pad != nullptr ? pad->getSlot() : -1;
}

std::vector<juce::String> PadGrid::collectAudioFiles (const juce::StringArray& paths, int limit) const
{
    std::vector<juce::String> found;
    const auto isAudio = [this] (const juce::String& path) {
        const auto ext = PadComponent::extensionOf (path);
        // One character or less means there is no extension, or just its dot, and such a path is
        // not looked up.
        return ext.length() > 1 && processor.getFormatManager().findFormatForFileExtension (ext) != nullptr;
    };

    for (const auto& path : paths)
    {
        if ((int) found.size() >= limit)
            break;
        // An empty path names no file (and would resolve to the working folder).
        if (path.isEmpty())
            continue;

        const bool absolute = juce::File::isAbsolutePath (path);
        if (absolute && juce::File (path).isDirectory())
        {
            FolderListing::forEach (juce::File (path), { .recursive = true, .enterLinkedFolders = true }, [&] (const FolderListing::Entry& entry) {
                // The limit is tested inside the walk too, and returning false ends it, so a large
                // folder is not searched to its end once enough files are found.
                if ((int) found.size() >= limit)
                    return false;
                if (isAudio (entry.file.getFullPathName()))
                    found.push_back (entry.file.getFullPathName());
                return true;
            });
        }
        else if (isAudio (path))
        {
            found.push_back (path);
        }
    }
    return found;
}

void PadGrid::handleFileDragEntered (PadComponent* pad, const juce::StringArray& files)
{
    // The pads from this one to the end: slot 14 of 16 leaves 2, and no more files than that are
    // collected or highlighted.
    const int remaining = getNumPads() - pad->getSlot();
    highlightPads (pad->getSlot(), (int) collectAudioFiles (files, remaining).size());
}

void PadGrid::handleFilesDropped (PadComponent* pad, const juce::StringArray& files)
{
    clearHighlights();
    const int first = pad->getSlot();
    const int remaining = getNumPads() - first;
    const auto found = collectAudioFiles (files, remaining);
    // Slicing is offered when one path was dropped and one file came of it, which includes a
    // folder that yields a single audio file.
    const bool single = files.size() == 1 && found.size() == 1;
    const int n = juce::jmin ((int) found.size(), remaining);
    for (int k = 0; k < n; ++k)
        loadFileIntoPad (pads[(size_t) (first + k)].get(), found[(size_t) k], single);
    // Each load selects its own pad, so the selection is brought back to the first pad of the run.
    if (n > 0)
        selectPad (first);
}

void PadGrid::handleSampleChosen (PadComponent* pad, const SampleSource& source)
{
    assignSampleToPad (pad, source, source.getDisplayName(), true);
}

void PadGrid::chooseSampleForPad (PadComponent* pad)
{
    if (pad == nullptr)
        return;
    const auto home = UserFolders::home();
    const auto start = processor.getSettings().getValue ("LastSampleDir", home.getFullPathName());

    FileChooserService::OpenRequest request;
    request.title = TRANS ("Select sample");
    // A stored folder that is not an absolute path is replaced by the home folder, since
    // juce::File expects absolute paths.
    request.initialFolder = juce::File::isAbsolutePath (start) ? juce::File (start) : home;
    request.pattern = processor.getFormatManager().getWildcardForAllFormats();
    request.multiple = true;

    // The grid or the pad may be gone when the user answers.
    juce::Component::SafePointer<PadGrid> self (this);
    juce::Component::SafePointer<PadComponent> target (pad);
    FileChooserService::current().chooseFilesToOpen (request, [self, target] (const juce::Array<juce::File>& chosen) {
        auto* grid = self.getComponent();
        auto* p = target.getComponent();
        if (grid == nullptr || p == nullptr || chosen.isEmpty())
            return;

        if (chosen.size() == 1)
        {
            const auto path = chosen.getFirst().getFullPathName();
            if (path.isEmpty() || ! chosen.getFirst().exists())
                return;
            grid->loadFileIntoPad (p, path, true);
        }
        else
        {
            auto sorted = chosen;
            // Natural order puts "Kick 2" before "Kick 10", so numbered files land on the pads in
            // the order a person expects.
            std::sort (sorted.begin(), sorted.end(), [] (const juce::File& a, const juce::File& b) {
                return a.getFullPathName().compareNatural (b.getFullPathName()) < 0;
            });
            juce::StringArray kept;
            for (const auto& f : sorted)
                if (f.exists())
                    kept.add (f.getFullPathName());
            grid->handleFilesDropped (p, kept);
        }

        // The folder is remembered from the first file as the chooser listed it, before sorting,
        // and is saved at once.
        if (chosen.getFirst().exists())
        {
            auto& settings = grid->processor.getSettings();
            settings.setValue ("LastSampleDir", folderOf (chosen.getFirst().getFullPathName()));
            settings.saveIfNeeded();
        }
    });
}

void PadGrid::loadFileIntoPad (PadComponent* pad, const juce::String& path, bool offerSlicing)
{
    if (pad == nullptr || path.isEmpty())
        return;
    const SampleSource source { FilePath (path) };
    // Both kinds of slash count, whatever the platform. Without either, jmax gives -1 and the
    // whole path becomes the name; "kits/snare.wav" gives "snare.wav", extension included.
    const int separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    assignSampleToPad (pad, source, path.substring (separator + 1), offerSlicing);
}

void PadGrid::assignSampleToPad (PadComponent* pad, const SampleSource& source, const juce::String& name, bool offerSlicingOnLoad)
{
    const int slot = targetSlotOf (pad);
    if (! PadParameters::isValidPad (slot))
        return;

    auto sounds = getSoundsTree();
    const bool updateNames = processor.getSettings().getBoolValue ("UpdatePadNamesOnLoad", true);
    auto current = processor.getVoiceDispatcher().getSound (slot);
    const int selectIndex = kind == auxiliaryGrid ? pad->getSlot() : slot;

    // The same file again keeps the existing sound and its settings: its source is written anew,
    // its name just when the setting allows, and the pad parameters are not reset. An empty name
    // is passed when the old one is to stay.
    if (current != nullptr && current->checkFileIdentity (source))
    {
        SampledSound::setSoundSource (current->getState(), source, updateNames ? name : juce::String());
        selectPad (selectIndex);
        return;
    }

    auto newName = name;
    // The cells are saved before the first removal, because they are forgotten together with the
    // old sound, and put back once the new sound is in the tree.
    const auto cells = cellsShowing (processor.getState(), slot);
    if (current != nullptr)
    {
        if (! updateNames)
            newName = current->getState().getProperty (ids::name).toString();
        sounds.removeChild (current->getState(), nullptr);
    }
    // A sound element with this slot that the dispatcher did not take stays out of the way too.
    for (auto stale = findSoundWithSlot (sounds, slot); stale.isValid(); stale = findSoundWithSlot (sounds, slot))
        sounds.removeChild (stale, nullptr);

    // The tree is completed before it is appended: the dispatcher reacts to the new child and
    // should find the name and the newSample mark in place.
    auto tree = SampledSound::makeSoundTree (slot, source.toURLText());
    tree.setProperty (ids::name, newName, nullptr);
    tree.setProperty (ids::newSample, true, nullptr);
    sounds.appendChild (tree, nullptr);
    restoreCells (processor.getState(), cells);
    processor.resetPadParameters (slot);

    // Slicing is prepared only if the dispatcher took in exactly this tree. ValueTree's ==
    // compares identity, so another sound with equal contents does not pass.
    if (offerSlicingOnLoad)
        if (auto created = processor.getVoiceDispatcher().getSound (slot); created != nullptr && created->getState() == tree)
        {
            slicingSound = created;
            if (auto resource = created->getResource())
            {
                auto* pool = UIProcessingThreadPool::getInstance();
                slicingHints = resource->getSliceHints (&pool->pool);
                UIProcessingThreadPool::release();
                if (slicingHints != nullptr)
                {
                    if (! slicingHints->hasOnsets())
                    {
                        juce::WeakReference<PadGrid> weak (this);
                        // The connection is made before the analysis starts, so that its result
                        // cannot slip by unheard. The weak reference covers a grid that is gone by
                        // the time it arrives.
                        slicingHints->onsetsAvailable.connect (this, [weak] {
                            if (auto* grid = weak.get())
                                grid->offerSlicing();
                        });
                        slicingHints->analyse (false);
                    }
                    else
                    {
                        offerSlicing();
                    }
                }
            }
        }

    selectPad (selectIndex);
}

void PadGrid::setSliceHintsForTests (std::shared_ptr<SliceHints> hints, std::shared_ptr<SampledSound> sound)
{
    slicingHints = std::move (hints);
    slicingSound = std::move (sound);
}

void PadGrid::offerSlicing()
{
    auto* editor = findEditor();
    // Each of the four is needed: hints with onsets for the cuts, an editor to carry the banner,
    // and the sound that was loaded.
    if (slicingHints == nullptr || ! slicingHints->hasOnsets() || editor == nullptr || slicingSound == nullptr)
        return;

    // Taking the sound out of the member makes the offer happen once per load: a further onsets
    // signal finds it null and returns above.
    const auto sound = std::move (slicingSound);
    slicingSound = nullptr;
    const int soundSlot = sound->getSlot();

    slicingOffer = std::make_unique<OverlayAlert> (TRANS (slicingText), *editor);
    juce::WeakReference<PadGrid> weak (this);
    slicingOffer->setOnDismiss ([weak] {
        if (auto* grid = weak.get())
            juce::MessageManager::callAsync ([weak] {
                if (auto* g = weak.get())
                    g->clearSlicingOffer();
            });
    });
    slicingOffer->getDismissButton().setButtonText (TRANS ("Later"));

    std::vector<juce::ValueTree> copies;
    const auto slices = slicingHints->getSlices (sound->isReversed());
    for (size_t k = 0; k < slices.size(); ++k)
    {
        auto copy = sound->getState().createCopy();
        copy.removeProperty (ids::newSample, nullptr);
        // Slices take consecutive pads from the sound's own: four slices of slot 3 go to 3, 4, 5
        // and 6. The first of them replaces the original sound. Slots past the grid are sorted out
        // when the button is clicked.
        copy.setProperty (ids::slot, soundSlot + (int) k, nullptr);
        copy.setProperty (ids::sampleStart, slices[k].first, nullptr);
        copy.setProperty (ids::sampleEnd, slices[k].second, nullptr);
        copy.setProperty (ids::sliced, true, nullptr);
        renumberChokeSelfReference (copy, soundSlot, soundSlot + (int) k);
        copies.push_back (copy);
    }

    auto slice = std::make_shared<TextButton>();
    slice->setButtonText (TRANS ("Slice"));
    const int count = (int) copies.size();
    slice->onMouseEnter = [weak, soundSlot, count] {
        if (auto* grid = weak.get())
            grid->highlightPads (soundSlot, count);
    };
    slice->onMouseExit = [weak] {
        if (auto* grid = weak.get())
            grid->clearHighlights();
    };
    slice->clicked.connect (this, [this, copies] {
        auto sounds = getSoundsTree();
        for (const auto& copy : copies)
        {
            const int slot = copy.getProperty (ids::slot);
            // The slots rise with k, so the first one off the grid ends the loop, and the
            // remaining slices are left out.
            if (slot >= getNumPads() || ! PadParameters::isValidPad (slot))
                break;
            const auto cells = cellsShowing (processor.getState(), slot);
            // An empty slot yields an invalid tree, and nothing is removed. The new copy then goes
            // through the same steps as a loaded sample: cells put back, pad parameters reset.
            sounds.removeChild (findSoundWithSlot (sounds, slot), nullptr);
            sounds.appendChild (copy, nullptr);
            restoreCells (processor.getState(), cells);
            processor.resetPadParameters (slot);
        }
        // The banner is inside its own button's handler: it goes on the next turn.
        juce::WeakReference<PadGrid> w (this);
        juce::MessageManager::callAsync ([w] {
            if (auto* grid = w.get())
                grid->clearSlicingOffer();
        });
    });
    slicingOffer->addComponent (slice);
    slicingOffer->show();
}

void PadGrid::clearSlicingOffer()
{
    clearHighlights();
    slicingOffer.reset();
    slicingHints.reset();
}

void PadGrid::pasteFromClipboard (int first)
{
    if (pads.empty())
        return;
    pendingPaste = Clipboard::getAudioFilesAsync();
    if (pendingPaste == nullptr)
        return;
    juce::WeakReference<PadGrid> weak (this);
    const int count = getNumPads();
    // The callback is set before deliver() is called, so that the result finds a receiver. It
    // holds the grid weakly, as the answer may come later.
    pendingPaste->setCallback ([weak, first, count] (std::vector<juce::URL> urls) {
        auto* grid = weak.get();
        if (grid == nullptr || first < 0 || first >= count)
            return;
        const int n = juce::jmin ((int) urls.size(), count - first);
        for (int k = 0; k < n; ++k)
            if (urls[(size_t) k].isLocalFile())
                grid->loadFileIntoPad (grid->getPad (first + k), urls[(size_t) k].getLocalFile().getFullPathName(), n == 1);
    });
    pendingPaste->deliver();
}

//==============================================================================
// Drags of pads

bool PadGrid::isInterestedInDragSource (const SourceDetails& details)
{
    return dynamic_cast<PadComponent*> (details.sourceComponent.get()) != nullptr;
}

void PadGrid::modifierKeysChanged (const juce::ModifierKeys&)
{
    // Pressing or releasing Ctrl in mid-drag switches between moving and copying without a mouse
    // movement, so the last step is repeated at the current mouse position.
    if (draggedPad != nullptr)
        dragMove (draggedPad, getMouseXYRelative().toFloat());
}

void PadGrid::dragMove (PadComponent* pad, juce::Point<float> position)
{
    // Works out afresh on each call what a drop at this position, given in grid coordinates, would
    // do: target is a pad to swap with or copy onto, insertion a gap between pads, and at most one
    // of them is set. The selection is cleared for the drag; dropPad restores it or selects the
    // place of arrival.
    if (selectedPad != nullptr)
        selectedPad->setSelected (false);
    selectedPad = nullptr;
    draggedPad = pad;

    const bool copy = juce::ModifierKeys::getCurrentModifiers().isCtrlDown();
    if (copy)
    {
        pad->setMouseCursor (copyingCursor());
        // Forgetting the target makes the comparison below see a change on each move over a pad,
        // so the highlights are refreshed. A copy leaves the original behind, hence the pads go
        // back to their cells.
        lastTarget = -1;
        layOutPadsInCells();
    }
    else
    {
        pad->setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    int target = -1, insertion = -1;
    for (int i = 0; i < getNumPads(); ++i)
    {
        const auto cell = cellBoundsOfPad (i);
        // Left and top edges belong to the cell, right and bottom edges do not, so a position
        // matches one cell at most. In the gap between cells it matches none, and both results
        // stay -1.
        if (! (cell.getX() <= position.x && position.x < cell.getRight() && cell.getY() <= position.y && position.y < cell.getBottom()))
            continue;
        if (! copy && pads[(size_t) i]->getSound() != nullptr)
        {
            // When moving over a filled pad, its outer 10 pixels mean "insert" and its middle
            // "swap". A cell at x = 100 with a width of 60 inserts before the pad below 110, after
            // it from 150 on, and swaps in between. In a cell 15 wide the zones are 10 and 5, and
            // no middle is left. Empty pads and copies take the whole cell as target.
            const float a = juce::jmin (cell.getWidth(), 10.0f);
            const float b = juce::jmin (cell.getWidth() - a, 10.0f);
            if (position.x < cell.getX() + a)
                insertion = i;
            else if (position.x >= cell.getRight() - b)
                insertion = i + 1;
            else
                target = i;
        }
        else
        {
            target = i;
        }
        break;
    }

    showPlaceholder (target >= 0, target);

    if (insertion < 0)
        insertIndicator.setVisible (false);
    else
    {
        // The gap after the last pad has the number getNumPads() and no cell of its own, so the
        // right edge of the last cell is used. The bar is 20 pixels wide and starts 10 before the
        // edge, which centres it there.
        const auto cell = cellBoundsOfPad (juce::jmin (insertion, getNumPads() - 1));
        const float x = insertion < getNumPads() ? cell.getX() - 10.0f : cell.getRight() - 10.0f;
        insertIndicator.setBounds (juce::Rectangle<float> (x, cell.getY(), 20.0f, cell.getHeight()).toNearestInt());
        insertIndicator.setVisible (true);
        insertIndicator.toFront (false);
    }

    if (target != lastTarget || insertion != lastInsert)
        previewTimer.startTimer (100);
    if (target < 0 && insertion < 0)
        pad->clearContentTransition();

    if (target != lastTarget || copy != lastCopy)
    {
        if (copy)
        {
            previewTimer.stopTimer();
            pad->clearContentTransition();
            for (int i = 0; i < getNumPads(); ++i)
            {
                pads[(size_t) i]->setVisible (true);
                pads[(size_t) i]->setHighlighted (i == target && target != pad->getSlot());
            }
        }
        else
        {
            for (int i = 0; i < getNumPads(); ++i)
            {
                auto* p = pads[(size_t) i].get();
                if (p != pad)
                    p->setHighlighted (false);
                // When moving, the pad under the mouse gives way to the placeholder in its cell.
                // The dragged pad itself stays visible, even over its own cell.
                p->setVisible (p == pad || i != target);
            }
        }
    }

    lastTarget = target;
    lastInsert = insertion;
    lastCopy = copy;
}

void PadGrid::previewDragTarget()
{
    // The timer repeats by nature, and one preview per target is enough.
    previewTimer.stopTimer();
    if (draggedPad == nullptr)
        return;
    if (lastTarget >= 0 && lastTarget < getNumPads() && lastTarget != draggedPad->getSlot())
        draggedPad->showContentTransition (true, processor.getVoiceDispatcher().getSound (lastTarget));
    else
        draggedPad->showContentTransition (false, nullptr);
}

void PadGrid::showPlaceholder (bool show, int cell)
{
    if (! show || cell < 0)
    {
        placeholder.setVisible (false);
        return;
    }
    placeholder.setBounds (cellBoundsOfPad (cell).toNearestInt());
    placeholder.setVisible (true);
}

void PadGrid::dropPad (PadComponent* pad)
{
    // First everything the drag changed on screen is put back, so that the swap, copy or insert
    // below starts with the pads visible and in their cells.
    previewTimer.stopTimer();
    clearHighlights();
    layOutPadsInCells();
    placeholder.setVisible (false);
    insertIndicator.setVisible (false);
    pad->clearContentTransition();
    for (auto& p : pads)
        p->setVisible (true);

    const int s = pad->getSlot();
    // A drop that changes nothing keeps the dragged pad selected, frame and all.
    const bool swapOrCopy = lastTarget >= 0 && lastTarget < getNumPads() && lastTarget != s;
    // The gaps on both sides of a pad are its present place: for slot 4 these are 4 and 5, and
    // dropping there moves nothing.
    const bool moves = lastInsert >= 0 && pad->getSound() != nullptr && lastInsert != s && lastInsert != s + 1;
    if (! swapOrCopy && ! moves)
    {
        // Selects without firing padSelected, since dragMove did not announce the loss of the
        // selection either.
        selectedPad = pad;
        pad->setSelected (selectionShown);
    }

    if (swapOrCopy)
    {
        if (lastCopy)
            copyPadOnto (pad, pads[(size_t) lastTarget].get());
        else
            swapPads (pad, pads[(size_t) lastTarget].get());
    }
    lastCopy = false;
    // A null pad stops modifierKeysChanged() from carrying on with a drag that is over.
    draggedPad = nullptr;
    lastTarget = -1;

    if (moves)
        insertPadAt (pad, lastInsert);
    lastInsert = -1;
}

namespace
{
void placeInViewState (juce::ValueTree viewState, PadGrid::OverlayStruct::Ptr overlay)
{
    // The var keeps a counted reference, so the overlay lives as long as the property does.
    // Without moves the property goes away, and with it the notice of an earlier move.
    if (overlay != nullptr && ! overlay->moves.empty())
        viewState.setProperty (ids::indexChangedOverlayObject, juce::var (overlay.get()), nullptr);
    else
        viewState.removeProperty (ids::indexChangedOverlayObject, nullptr);
}

bool wasTriggered (const std::shared_ptr<SampledSound>& sound)
{
    return sound != nullptr && (bool) sound->getState().getProperty (ids::wasTriggered, false);
}
} // namespace

void PadGrid::swapPads (PadComponent* dragged, PadComponent* target)
{
    const int s = dragged->getSlot(), t = target->getSlot();
    // The overlay has an undo manager of its own, so the notice's Undo takes back this move and
    // nothing else. placed lists each sound that moved, for the checks in undoMove; moves lists
    // those that had been triggered, for the badges.
    OverlayStruct::Ptr overlay (new OverlayStruct());
    overlay->undoManager.beginNewTransaction();

    // Both sounds are fetched before the first slot changes, because the dispatcher follows at
    // once and a refresh may give the pads other sounds. Between the two changes, both sounds
    // carry slot s.
    const auto targetSound = target->getSound();
    const auto draggedSound = dragged->getSound();
    if (targetSound != nullptr)
    {
        if (wasTriggered (targetSound))
            overlay->moves.emplace (t, s);
        overlay->placed.push_back ({ targetSound->getState(), t, s });
        targetSound->getState().setProperty (ids::slot, s, &overlay->undoManager);
    }
    if (draggedSound != nullptr)
    {
        if (wasTriggered (draggedSound))
            overlay->moves.emplace (s, t);
        overlay->placed.push_back ({ draggedSound->getState(), s, t });
        draggedSound->getState().setProperty (ids::slot, t, &overlay->undoManager);
    }

    auto viewState = processor.getState().getOrCreateChildWithName (ids::viewState, nullptr);
    if (! overlay->moves.empty())
    {
        // Set before the property is written: that write signals syncRenumberNotice(), which would
        // otherwise put up the notice by itself as well.
        noticeShown = true;
        placeInViewState (viewState, overlay);
        showRenumberNotice (*overlay, true);
    }
    else
    {
        placeInViewState (viewState, nullptr);
    }
    selectPad (t);
}

void PadGrid::insertPadAt (PadComponent* dragged, int k)
{
    const int s = dragged->getSlot();
    const int c = k - s;
    // k names a gap, and moving to the right skips the dragged pad's own place. From 2 to gap 6, c
    // is 4 and three pads slide: 3, 4, 5 to 2, 3, 4. From 6 to gap 2, c is -4 and four pads slide:
    // 5, 4, 3, 2 to 6, 5, 4, 3.
    const int n = std::abs (c) - (c > 0 ? 1 : 0);
    if (n <= 0)
        return;

    OverlayStruct::Ptr overlay (new OverlayStruct());
    overlay->undoManager.beginNewTransaction();
    // Raised before the slots change, as each change can lead to refresh().
    // finishInsertAnimation() lowers it again.
    busy = true;
    dragged->setVisible (false);

    const int d = c < 1 ? -1 : 1;
    std::vector<std::pair<std::shared_ptr<SampledSound>, int>> slides;
    for (int i = 1; i <= n; ++i)
    {
        const int from = s + i * d, to = s + (i - 1) * d;
        auto* pad = getPad (from);
        if (pad == nullptr)
            continue;
        if (auto sound = pad->getSound())
            slides.push_back ({ sound, to });
        // An empty pad slides too, although it has no sound to renumber, so that the row moves as
        // a whole.
        animator.animateComponent (pad, cellBoundsOfPad (to).toNearestInt(), 1.0f, 200, false, 1.0, 1.0);
    }

    // Taking the dragged pad out closes its place, so a gap to the right ends up one lower: from 2
    // to gap 6 the sound arrives at slot 5.
    const int m = c > 0 ? k - 1 : k;
    // The slot changes come after all slides are known: the dispatcher follows each at once.
    const auto draggedSound = dragged->getSound();
    for (auto& [sound, to] : slides)
    {
        const int from = sound->getSlot();
        if (wasTriggered (sound))
            overlay->moves.emplace (from, to);
        overlay->placed.push_back ({ sound->getState(), from, to });
        sound->getState().setProperty (ids::slot, to, &overlay->undoManager);
    }
    if (draggedSound != nullptr)
    {
        if (wasTriggered (draggedSound))
            overlay->moves.emplace (s, m);
        overlay->placed.push_back ({ draggedSound->getState(), s, m });
        draggedSound->getState().setProperty (ids::slot, m, &overlay->undoManager);
    }

    selectPad (m);

    auto viewState = processor.getState().getOrCreateChildWithName (ids::viewState, nullptr);
    if (! overlay->moves.empty())
    {
        noticeShown = true;
        // The badges are created hidden, since their cells are still in motion, and
        // finishInsertAnimation() shows them.
        showRenumberNotice (*overlay, false);
    }
    placeInViewState (viewState, overlay);

    // With nothing in motion no change message would come, and busy would stay set; so the end is
    // run directly.
    if (! animator.isAnimating())
        finishInsertAnimation();
}

void PadGrid::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (busy && ! animator.isAnimating())
        finishInsertAnimation();
}

void PadGrid::finishInsertAnimation()
{
    // The order matters: refresh() returns at once while busy is set. The pad components go back
    // to their own cells and take over the sounds of their slots, so the picture stays the same
    // while each component keeps its index.
    busy = false;
    layOutPadsInCells();
    for (auto& pad : pads)
        pad->setVisible (true);
    refresh();
    for (auto& badge : badges)
        badge->setVisible (true);
}

void PadGrid::copyPadOnto (PadComponent* dragged, PadComponent* target)
{
    const int s = dragged->getSlot(), t = target->getSlot();
    const auto draggedSound = dragged->getSound();
    // An empty pad has nothing to give, and the target keeps its sound.
    if (draggedSound == nullptr)
        return;

    auto sounds = getSoundsTree();
    auto copy = draggedSound->getState().createCopy();
    copy.setProperty (ids::slot, t, nullptr);
    renumberChokeSelfReference (copy, s, t);

    if (auto targetSound = target->getSound())
        sounds.removeChild (targetSound->getState(), nullptr);
    sounds.appendChild (copy, nullptr);

    // Pad parameters live outside the sound tree, so they are copied one by one, as normalised
    // values and with the host informed. An identifier without a parameter on either pad is
    // skipped.
    auto& parameters = processor.getParameterState();
    for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
    {
        auto* from = parameters.getParameter (makePadParameterId (s, identifier));
        auto* to = parameters.getParameter (makePadParameterId (t, identifier));
        if (from != nullptr && to != nullptr)
            to->setValueNotifyingHost (from->getValue());
    }
    selectPad (t);
}

void PadGrid::showRenumberNotice (OverlayStruct& overlay, bool badgesVisible)
{
    auto* editor = findEditor();
    if (kind == auxiliaryGrid || editor == nullptr)
        return;

    noticeShown = true;
    renumberNotice = std::make_unique<OverlayAlert> (TRANS (renumberText), *editor);
    juce::WeakReference<PadGrid> weak (this);
    const auto hideLater = [weak] {
        // The banner is inside its own handler now.
        juce::MessageManager::callAsync ([weak] {
            if (auto* grid = weak.get())
                grid->hideRenumberNotice();
        });
    };
    renumberNotice->setOnDismiss (hideLater);

    auto undo = std::make_shared<TextButton>();
    undo->setButtonText (TRANS ("Undo"));
    // The button holds a counted reference, so the overlay is still there for the undo even if the
    // view state has let go of it.
    OverlayStruct::Ptr held (&overlay);
    undo->clicked.connect (this, [weak, held] {
        // Runs after the click: the banner and its button go with the notice.
        juce::MessageManager::callAsync ([weak, held] {
            if (auto* grid = weak.get())
            {
                // The undo comes first; hiding then removes the banner, the badges and the overlay
                // from the view state.
                grid->undoMove (held);
                grid->hideRenumberNotice();
            }
        });
    });
    renumberNotice->addComponent (undo);
    renumberNotice->show();

    const auto notes = processor.getEventMapper().getNoteTable();
    for (const auto& [from, to] : overlay.moves)
    {
        auto* pad = getPad (to);
        if (pad == nullptr)
            continue;
        // The mute and solo marks make way for the badge until hideRenumberNotice() brings them
        // back.
        pad->setMuteSoloVisible (false);
        auto badge = std::make_unique<OldIndexAndNoteBadge> (from, notes != nullptr ? notes->getNoteForSlot (from) : -1);
        const auto cell = cellBoundsOfPad (to);
        // The badge sits in the lowest 23 pixels of the cell, 3 in from each side. In a cell that
        // ends at y = 100 it starts at 80 and is 17 high; in a lower cell it shrinks, down to
        // zero.
        const float hb = juce::jmin (cell.getHeight(), 23.0f);
        badge->setBounds (juce::Rectangle<float> (cell.getX() + 3.0f, cell.getBottom() - hb + 3.0f, juce::jmax (cell.getWidth() - 6.0f, 0.0f),
                                                  juce::jmax (hb - 6.0f, 0.0f))
                              .toNearestInt());
        badge->setAlwaysOnTop (true);
        addChildComponent (*badge);
        badge->setVisible (badgesVisible);
        badges.push_back (std::move (badge));
    }
}

bool PadGrid::undoMove (OverlayStruct::Ptr overlay)
{
    if (overlay == nullptr)
        return false;

    // The undo puts each moved sound back: each must still be where the move left it, and no
    // sound the move did not touch may sit where one would return to.
    auto sounds = getSoundsTree();
    bool intact = true;
    std::set<int> returnSlots;
    for (const auto& p : overlay->placed)
    {
        returnSlots.insert (p.from);
        if (p.sound.getParent() != sounds || (int) p.sound.getProperty (ids::slot, -1) != p.to)
            intact = false;
    }
    for (const auto& child : sounds)
    {
        if (! intact)
            break;
        if (! child.hasType (ids::sound) || returnSlots.count ((int) child.getProperty (ids::slot, -1)) == 0)
            continue;
        // A sound on a return slot is fine if it is about to leave it. After swapping 2 and 7 both
        // slots are occupied, but by the two moved sounds themselves.
        const bool moved = std::any_of (overlay->placed.begin(), overlay->placed.end(), [&child] (const auto& p) { return p.sound == child; });
        if (! moved)
            intact = false;
    }

    if (! intact)
    {
        hideRenumberNotice();
        if (auto* editor = findEditor())
            editor->showOverlayAlert (TRANS (undoRefusedText));
        VANTOR_LOG (1) << "Pad move not undone: the pads changed since";
        return false;
    }
    // The slot changes of a move form one transaction, so a single undo takes them all back.
    overlay->undoManager.undo();
    return true;
}

void PadGrid::syncRenumberNotice()
{
    const auto viewState = processor.getState().getChildWithName (ids::viewState);
    // The view state may have been created or replaced since the signaler was set, and it would go
    // on listening to the old tree.
    if (viewStateSignaler.getTree() != viewState)
        viewStateSignaler.setTree (viewState);
    auto* overlay = viewState.isValid() ? dynamic_cast<OverlayStruct*> (viewState.getProperty (ids::indexChangedOverlayObject).getObject()) : nullptr;
    if (overlay != nullptr)
    {
        // While the notice counts as shown, a repeated signal does not build it a second time.
        if (! noticeShown)
            showRenumberNotice (*overlay, true);
        return;
    }
    hideRenumberNotice();
}

void PadGrid::hideRenumberNotice()
{
    renumberNotice.reset();
    badges.clear();
    for (auto& pad : pads)
        pad->setMuteSoloVisible (true);
    auto viewState = processor.getState().getChildWithName (ids::viewState);
    // Removing the property signals syncRenumberNotice(), which can lead back here; the second
    // pass finds no property, and the circle ends.
    if (viewState.isValid() && viewState.hasProperty (ids::indexChangedOverlayObject))
        viewState.removeProperty (ids::indexChangedOverlayObject, nullptr);
}
