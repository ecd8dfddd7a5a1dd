/*
 * Runs the page on which MIDI triggers are learnt for sample paging and for opening kits, and on
 * which the learn scope is chosen. The dispatcher is shared by all of it: the toggles write its
 * learn scope, the kit slots read and write commands in its state tree, and its processor supplies
 * the event mapper, kits and settings. A press on a kit slot opens a menu, whose answer arrives
 * later and ends in clearing the slot or assigning a kit file, directly or through a file chooser.
 * Assigning also makes the slot the active learn target.
 */
#include "mapping/learn/OverviewAssignmentViewer.h"

#include <algorithm>

#include "engine/AudioProcessor.h"
#include "engine/core/EngineText.h"
#include "engine/core/LogLine.h"
#include "mapping/EventMapper.h"
#include "platform/filechooser/FileChooserService.h"
#include "state/document/StateIdentifiers.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "state/locations/PathHelpers.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/EditorLayout.h"

namespace ids = StateIdentifiers;

namespace
{
using Track = juce::Grid::TrackInfo;

// The layout cells the six kit slots sit over, slot by slot: the top row of slider cells, then
// the bottom one.
constexpr int kitSlotCells[OverviewAssignmentViewer::numKitSlots] = { 9, 11, 13, 10, 12, 14 };

// The overview display is found by its class name: the learn page sits in it without knowing it.
juce::Component* findOverviewDisplay (const juce::Component& view)
{
    // The cast goes sideways from Component to Object, so ancestors that are not Objects are
    // passed over and the nearest match wins.
    for (auto* p = view.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* object = dynamic_cast<Object*> (p); object != nullptr && object->getTypeName() == "OverviewDisplay")
            return p;
    return nullptr;
}

juce::String kitNameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
} // namespace

//==============================================================================

OverviewAssignmentViewer::KitMappingButton::KitMappingButton (std::shared_ptr<AssignmentDispatcher> dispatcherToUse, int slot)
    : AssignmentConsumer (std::move (dispatcherToUse)), kitSlot (slot)
{
    // Table, key and target together name the command item whose id is "KitSelect" plus the
    // zero-based slot, the same item that the kit path is stored in.
    setTable (ids::commandsMap);
    setSecondaryKey (ids::id);
    setSecondaryTarget (kitSlotId (slot));
    setFlags (hasSecondary);
}

void OverviewAssignmentViewer::KitMappingButton::mouseDown (const juce::MouseEvent& e)
{
    // Reaches a disabled button too: an empty slot opens its menu as well.
    if (e.mods.isLeftButtonDown() && onMouseDown)
        onMouseDown();
}

void OverviewAssignmentViewer::KitMappingButton::paintOverChildren (juce::Graphics& g)
{
    paintAssignmentOverlay (g, *this, getLocalBounds());
}

void OverviewAssignmentViewer::KitMappingButton::assignmentChanged()
{
    repaint();
}

//==============================================================================

OverviewAssignmentViewer::OverviewAssignmentViewer (std::shared_ptr<AssignmentDispatcher> dispatcherToUse, int pad)
    : dispatcher (std::move (dispatcherToUse)), padIndex (pad)
{
    // The rest of the class uses the dispatcher without a null check, so a page cannot be built
    // without one.
    jassert (dispatcher != nullptr);

    exitButton.setButtonText (TRANS ("Exit MIDI Learn"));
    exitButton.onClick = [this] { exitLearnMode(); };
    addAndMakeVisible (exitButton);

    anySelectedPadToggle.setButtonText (TRANS ("Edit mapping of any selected pad"));
    anySelectedPadToggle.setRadioGroupId (1);
    // The starting state is set silently and before the callback is attached, so building the page
    // does not write the scope back to the dispatcher.
    anySelectedPadToggle.setToggleState (dispatcher->getLearnScope() == AssignmentConsumer::secondaryScope, juce::dontSendNotification);
    anySelectedPadToggle.onStateChange = [this] { learnScopeToggled(); };
    addAndMakeVisible (anySelectedPadToggle);

    updateEditMappingLabel();
    // Sharing group 1 with the other toggle makes the two exclusive: switching one on switches the
    // other off.
    thisPadToggle.setRadioGroupId (1);
    thisPadToggle.setToggleState (dispatcher->getLearnScope() == AssignmentConsumer::primaryScope, juce::dontSendNotification);
    thisPadToggle.onStateChange = [this] { learnScopeToggled(); };
    addAndMakeVisible (thisPadToggle);

    samplesLabel.setText (TRANS ("Previous / Next Samples:"), juce::dontSendNotification);
    samplesLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (samplesLabel);

    const auto setUpPlaceholder = [this] (BrowseButtonMappingPlaceholder& placeholder, const char* icon, const char* command) {
        placeholder.getIcon().setIconName (icon);
        placeholder.setTable (ids::commandsMap);
        placeholder.setSecondaryKey (ids::id);
        placeholder.setSecondaryTarget (juce::String (command));
        addAndMakeVisible (placeholder);
    };
    setUpPlaceholder (previousSamplePlaceholder, "Left.svg", "previousSample");
    setUpPlaceholder (nextSamplePlaceholder, "Right.svg", "nextSample");

    for (int i = 0; i < numKitSlots; ++i)
    {
        // The array owns the button; adding it as a child does not. It must be in the array before
        // resetKitSlot, which looks it up by slot, while the press callback looks it up only when
        // it runs.
        auto* button = new KitMappingButton (dispatcher, i);
        addAndMakeVisible (button);
        button->onMouseDown = [this, i] { showKitMenu (i, kitButtons[i]); };
        kitButtons.add (button);
        resetKitSlot (i);
    }

    // The label names the pad's note, so it is rebuilt when the mapping changes. The destructor
    // ends this connection, as the mapper can outlive the page.
    if (auto* mapper = getEventMapper())
        mapper->mappingChanged.connect<&OverviewAssignmentViewer::updateEditMappingLabel> (this);

    // Needs the finished buttons, since it overwrites the empty-slot texts set in the loop above.
    loadKitMappings();
}

OverviewAssignmentViewer::~OverviewAssignmentViewer()
{
    if (auto* mapper = getEventMapper())
        mapper->mappingChanged.disconnect<&OverviewAssignmentViewer::updateEditMappingLabel> (this);
}

// Gives null when the dispatcher has no processor; callers test for that, and the page then works
// without a mapper.
EventMapper* OverviewAssignmentViewer::getEventMapper() const
{
    auto* processor = dispatcher->getProcessor();
    return processor != nullptr ? &processor->getEventMapper() : nullptr;
}

void OverviewAssignmentViewer::exitLearnMode()
{
    // The audio thread stops posting before learn mode goes; the page may go with it.
    const auto keep = dispatcher;
    if (auto* mapper = getEventMapper())
        mapper->setAssignmentDispatcher ({});
    // The local copy keeps the dispatcher alive through this call even if the page is deleted
    // during it. Nothing after it may touch a member.
    keep->setLearnMode (false);
}

void OverviewAssignmentViewer::updateEditMappingLabel()
{
    // Stays at -1 without a mapper or note table, and a negative note from the table counts the
    // same: the label then speaks of "this pad" instead of naming a note.
    int note = -1;
    if (auto* mapper = getEventMapper())
        if (const auto notes = mapper->getNoteTable())
            note = notes->getNoteForSlot (padIndex);

    thisPadToggle.setButtonText (note < 0 ? TRANS ("Edit mapping for this pad")
                                          : TRANS ("Edit mapping for %1 pad").replace ("%1", getMidiNoteNameForHost (note)));
}

void OverviewAssignmentViewer::learnScopeToggled()
{
    // Both toggles call this, and onStateChange also fires for hover and press changes, so the
    // scope is read from the toggle's present state rather than flipped.
    dispatcher->setLearnScope (thisPadToggle.getToggleState() ? AssignmentConsumer::primaryScope : AssignmentConsumer::secondaryScope);
}

//==============================================================================
// Layout

void OverviewAssignmentViewer::resized()
{
    // The page is split into an upper part and a band for the sample buttons, inside a 10 px
    // margin. At height 200 the inner height is 180 and the band 30 + 25 = 55, which leaves 125
    // above it. At height 125 the caption is dropped, so the band is 30 and 75 remain.
    const int w = getWidth(), h = getHeight();
    const int innerWidth = juce::jmax (0, w - 20);
    const int innerHeight = juce::jmax (0, h - 20);
    const int row = h >= 120 ? 30 : 20;
    const int caption = h >= 135 ? 25 : 0;
    const int bandHeight = juce::jmin (innerHeight, row + caption);
    const int above = innerHeight - bandHeight;

    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    // Keeps the exit button and toggles no wider than the pad grid area less 14 px, or 380 px when
    // the page is not inside an editor.
    const int columnLimit = editor != nullptr ? editor->getLayout().getArea (EditorLayout::padGridArea).getWidth() - 14 : 380;

    {
        auto grid = EditorLayout::makeStretchGrid();
        grid.templateColumns = { Track (juce::Grid::Fr (1)) };
        grid.templateRows = { Track (juce::Grid::Px (row)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (20)),
                              Track (juce::Grid::Px (20)), Track (juce::Grid::Fr (1)) };
        // With one column the items fill the rows in order, so the empty item takes the stretching
        // second row and pushes the toggles into the two 20 px rows.
        grid.items = { juce::GridItem (exitButton), juce::GridItem(), juce::GridItem (anySelectedPadToggle), juce::GridItem (thisPadToggle) };
        grid.performLayout ({ 10, 10, juce::jmax (0, juce::jmin (innerWidth, columnLimit)), juce::jmax (0, juce::jmin (above, 160)) });
    }

    {
        auto grid = EditorLayout::makeStretchGrid();
        grid.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (row)), Track (juce::Grid::Px (row)), Track (juce::Grid::Fr (1)) };
        grid.columnGap = juce::Grid::Px (10);

        juce::GridItem previous (previousSamplePlaceholder), next (nextSamplePlaceholder);
        if (caption > 0)
        {
            grid.templateRows = { Track (juce::Grid::Px (caption - 3)), Track (juce::Grid::Fr (1)) };
            samplesLabel.setJustificationType (juce::Justification::centred);
            juce::GridItem label (samplesLabel);
            label.column = { 1, 5 };
            previous.row = { 2, 3 };
            previous.column = { 2, 3 };
            next.row = { 2, 3 };
            next.column = { 3, 4 };
            grid.items = { label, juce::GridItem(), previous, next };
        }
        else
        {
            grid.templateRows = { Track (juce::Grid::Fr (1)) };
            // Without a caption row the label falls into the free first column, where right
            // justification sets its text next to the buttons.
            samplesLabel.setJustificationType (juce::Justification::centredRight);
            previous.row = { 1, 2 };
            previous.column = { 2, 3 };
            next.row = { 1, 2 };
            next.column = { 3, 4 };
            grid.items = { juce::GridItem (samplesLabel), previous, next };
        }
        grid.performLayout ({ 10, 10 + above, innerWidth, bandHeight });
    }

    layOutKitButtons();
}

void OverviewAssignmentViewer::layOutKitButtons()
{
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    auto* display = findOverviewDisplay (*this);
    // Both ancestors are needed to convert the layout cells. Until the page sits inside them the
    // kit buttons keep the bounds they had.
    if (editor == nullptr || display == nullptr)
        return;

    const int h = getHeight();
    // Two rows share the height less three gaps of 5 px. At height 200 each is 185 / 2 = 92 high,
    // so the rows run from 5 to 97 and from 102 to 194.
    const int height = juce::jmax (0, (h - 15) / 2);
    for (int i = 0; i < numKitSlots; ++i)
    {
        // The layout's areas are in the editor's unscaled content coordinates.
        const auto inDisplay = display->getLocalArea (&editor->getContentComponent(), editor->getLayout().getArea (kitSlotCells[i]));
        const auto cell = getLocalArea (display, inDisplay);
        kitButtons[i]->setBounds (cell.getX() + 5, i < 3 ? 5 : (h - 15) / 2 + 10, juce::jmax (0, cell.getWidth() - 10), height);
    }
}

//==============================================================================
// Kit slots

juce::ValueTree OverviewAssignmentViewer::getKitSelectItem (int slot) const
{
    return dispatcher->getState().getChildWithName (ids::mapping).getChildWithName (ids::commandsMap).getChildWithProperty (ids::id, kitSlotId (slot));
}

void OverviewAssignmentViewer::resetKitSlot (int slot)
{
    if (slot < 0 || slot >= numKitSlots)
        return;

    auto* button = kitButtons[slot];
    // The text counts from 1 while slots and ids count from 0, so slot 0 reads "Mapped Kit 1" but
    // is stored as "KitSelect0".
    button->setButtonText (TRANS ("Mapped Kit %1").replace ("%1", juce::String (slot + 1)));
    button->setEnabled (false);
}

void OverviewAssignmentViewer::loadKitMappings()
{
    // Looks up without creating, so opening the page leaves a state that has no commands as it
    // was.
    const auto commands = dispatcher->getState().getChildWithName (ids::mapping).getChildWithName (ids::commandsMap);
    if (! commands.isValid())
        return;

    for (int i = 0; i < numKitSlots; ++i)
    {
        const auto item = commands.getChildWithProperty (ids::id, kitSlotId (i));
        // An item can exist without a kit path; its slot then keeps the empty look.
        if (! item.isValid() || ! item.hasProperty (ids::kitPath))
            continue;

        const auto path = item[ids::kitPath].toString();
        const auto file = absoluteFileOf (path);
        if (path.isEmpty() || ! file.existsAsFile())
        {
            // The item stays in the state when its file is missing; only the button remains in its
            // reset look. The slot number logged is the zero-based one.
            VANTOR_LOG (2) << "Kit mapping " << juce::String (i) << " file not found: " << path;
            continue;
        }

        // Only the texts come back: the pad that was selected stays the learn target.
        kitButtons[i]->setButtonText (kitNameOf (file));
        kitButtons[i]->setEnabled (true);
    }
}

bool OverviewAssignmentViewer::compareKitFilesByName (const std::shared_ptr<Kit>& a, const std::shared_ptr<Kit>& b)
{
    // Natural order puts "Kit 2" before "Kit 10", and upper and lower case count as equal.
    return kitNameOf (a->getFile()).compareNatural (kitNameOf (b->getFile()), false) < 0;
}

OverviewAssignmentViewer::KitMenu OverviewAssignmentViewer::makeKitMenu()
{
    KitMenu result;
    auto& menu = result.menu;
    auto& kits = result.kits;

    menu.addItem (clearKitItem, TRANS ("Clear Kit"));
    menu.addItem (openKitItem, TRANS ("Open Kit..."));

    const auto addKits = [&] (const std::vector<std::shared_ptr<Kit>>& list) {
        for (const auto& kit : list)
        {
            // The kit is added before its id is worked out, so the first gets 3 + 1 - 1 = 3 and
            // stands for kits[0]. The list runs on through all sections: after four factory kits,
            // the first user kit has id 7.
            kits.push_back (kit);
            menu.addItem (firstKitItem + (int) kits.size() - 1, kitNameOf (kit->getFile()));
        }
    };

    auto* processor = dispatcher->getProcessor();

    menu.addSectionHeader (TRANS ("FACTORY KITS"));
    if (processor != nullptr)
        addKits (processor->getKitManager().getKits (KitKind::factory));

    if (processor != nullptr)
    {
        // Sorted before it is added, because the ids follow the order of the list.
        auto userKits = processor->getKitManager().scanUserKits();
        std::sort (userKits.begin(), userKits.end(), compareKitFilesByName);
        if (! userKits.empty())
        {
            menu.addSectionHeader (TRANS ("USER KITS"));
            addKits (userKits);
        }
    }

    auto recent = PersistentRecentFilesList::createForKits();
    // Files that are gone must leave the list first, or they would take up some of the few places
    // shown below.
    recent->removeNonExistentFiles();
    if (recent->getNumFiles() > 0)
    {
        menu.addSectionHeader (TRANS ("RECENTLY USED"));
        const auto userKitsFolder = KitManager::getUserKitsFolder();
        std::vector<std::shared_ptr<Kit>> recentKits;
        // The limit counts entries before the folder test, so fewer than five may appear: if two
        // of the first five lie in the user kits folder, three are listed.
        for (int i = 0; i < juce::jmin (recentKitsShown, recent->getNumFiles()); ++i)
        {
            const auto file = recent->getFile (i);
            if (! isInsideFolder (file, userKitsFolder))
                recentKits.push_back (std::make_shared<Kit> (file));
        }
        addKits (recentKits);
    }

    return result;
}

void OverviewAssignmentViewer::showKitMenu (int slot, KitMappingButton* button)
{
    auto kitMenu = makeKitMenu();
    auto options = juce::PopupMenu::Options().withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
    if (button != nullptr)
        options = options.withTargetComponent (button);

    // The menu answers after this method has returned. The safe pointer turns null if the page is
    // gone by then, and the kit list moves into the callback so that ids are resolved against the
    // very list that was shown.
    kitMenu.menu.showMenuAsync (options, [safe = juce::Component::SafePointer<OverviewAssignmentViewer> (this), slot,
                                          kits = std::move (kitMenu.kits)] (int result) {
        if (auto* view = safe.getComponent())
            view->handleKitMenuResult (result, slot, kits);
    });
}

void OverviewAssignmentViewer::handleKitMenuResult (int result, int slot, const std::vector<std::shared_ptr<Kit>>& kits)
{
    if (slot < 0 || slot >= numKitSlots)
        return;

    if (result == clearKitItem)
    {
        // Clearing removes the whole item, not just its kit path, so anything else stored in it
        // goes too. A slot without an item only has its button reset.
        resetKitSlot (slot);
        auto commands = dispatcher->getState().getChildWithName (ids::mapping).getChildWithName (ids::commandsMap);
        const auto item = commands.getChildWithProperty (ids::id, kitSlotId (slot));
        if (item.isValid())
            commands.removeChild (item, nullptr);
        return;
    }

    if (result == openKitItem)
    {
        auto* processor = dispatcher->getProcessor();
        // The chooser starts in the home folder unless the settings hold an absolute path from an
        // earlier choice.
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        if (processor != nullptr)
        {
            const auto saved = processor->getSettings().getValue (lastKitFolderSettingKey());
            if (juce::File::isAbsolutePath (saved))
                folder = juce::File (saved);
        }

        // The slot is captured by value, so the chosen file goes to the slot whose menu was used
        // even if another menu has been opened since.
        FileChooserService::current().chooseFileToOpen (
            { TRANS ("Open Kit"), folder, "*" + juce::String (kitFileExtension) },
            [safe = juce::Component::SafePointer<OverviewAssignmentViewer> (this), slot] (const juce::File& chosen) {
                if (auto* view = safe.getComponent())
                    view->handleKitFileChosen (slot, chosen);
            });
        return;
    }

    // Id 5 picks kits[2]. A dismissed menu gives 0, which matches none of the branches and changes
    // nothing.
    if (result >= firstKitItem && result - firstKitItem < (int) kits.size())
        if (const auto& kit = kits[(size_t) (result - firstKitItem)])
            assignKitToSlot (slot, kit->getFile());
}

void OverviewAssignmentViewer::handleKitFileChosen (int slot, const juce::File& chosen)
{
    // An empty or missing file ends here, before the remembered folder or the slot is touched.
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return;

    if (auto* processor = dispatcher->getProcessor())
    {
        auto& settings = processor->getSettings();
        settings.setValue (lastKitFolderSettingKey(), chosen.getParentDirectory().getFullPathName());
        // The folder is written out at once, with the settings' lock held for the whole save.
        const juce::ScopedLock hold (settings.getLock());
        settings.saveIfNeeded();
    }

    assignKitToSlot (slot, chosen);
}

void OverviewAssignmentViewer::assignKitToSlot (int slot, const juce::File& kitFile)
{
    if (slot < 0 || slot >= numKitSlots)
        return;

    // Both the menu and the file chooser end here, so the button, the state and the learn target
    // are updated in one place.
    auto* button = kitButtons[slot];
    button->setButtonText (kitNameOf (kitFile));
    button->setEnabled (true);

    auto state = dispatcher->getState();
    // ValueTree objects are handles to shared data, so edits through these local copies reach the
    // dispatcher's state. The mapping and its commands are created if the state has none yet.
    auto commands = state.getOrCreateChildWithName (ids::mapping, nullptr).getOrCreateChildWithName (ids::commandsMap, nullptr);
    auto item = commands.getChildWithProperty (ids::id, kitSlotId (slot));
    if (! item.isValid())
    {
        // The id is set before the item joins the tree, so listeners told of the new child can
        // already identify it. An existing item is reused and keeps its other properties.
        item = juce::ValueTree (ids::item);
        item.setProperty (ids::id, kitSlotId (slot), nullptr);
        commands.appendChild (item, nullptr);
    }
    item.setProperty (ids::kitPath, kitFile.getFullPathName(), nullptr);

    // The next event learnt becomes this slot's trigger.
    button->setActive();
}
