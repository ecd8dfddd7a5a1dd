/*
 * Builds the popup list of kits, draws the closed box and turns a picked row into a signal. Each
 * time the popup opens, rebuildItems empties the menu and kitEntries and fills both through
 * addKitItem: commands, factory kits, user kits, then recent ones. A picked index comes back to
 * handleItemChosen, which finds the kit by its position in kitEntries. That works only while both
 * lists grow in the same order, so a row with an item id past the two commands needs an entry in
 * kitEntries as well.
 */
#include "ui/editor/kits/KitComboBox.h"

#include <algorithm>

#include "engine/AudioProcessor.h"
#include "engine/core/TrackedPointer.h"
#include "platform/launcher/SystemLauncher.h"
#include "state/document/StateIdentifiers.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "state/locations/PathHelpers.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/IconLoader.h"
#include "ui/toolkit/LookAndFeel.h"

namespace ids = StateIdentifiers;

namespace
{
juce::File userKitsFolder() { return getAppDataFile ("User Kits"); }
} // namespace

KitComboBox::KitComboBox (AudioProcessor& p) : ComboBox (juce::String()), processor (p)
{
    // The framework's own label draws nothing; paint draws the text and the arrow.
    setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    setDescription (TRANS ("Preset List"));
    selectedIndexChanged.connect (this, [this] (int index) { handleItemChosen (index); });
}

KitComboBox::~KitComboBox()
{
    newKitRequested.disconnectAll();
    openKitRequested.disconnectAll();
    kitChosen.disconnectAll();
    kitEntries.clear();
}

void KitComboBox::setEdited (bool e)
{
    edited = e;
}

void KitComboBox::handleItemChosen (int index)
{
    // Indexes 0 and 1 are the commands, so index 2 is kitEntries[0]. An index of -1, for no
    // choice, matches no branch.
    if (index == 0)
        newKitRequested();
    else if (index == 1)
        openKitRequested();
    else if (index >= 2 && (size_t) (index - 2) < kitEntries.size())
    {
        // The user-kit heading holds no kit: stepping onto it with the keys loads nothing.
        auto kit = kitEntries[(size_t) (index - 2)];
        // kit is a copy of the shared pointer, so it stays alive if a listener rebuilds the list
        // while the signal runs.
        if (kit != nullptr)
            kitChosen (kit);
    }
}

bool KitComboBox::compareKitNames (const std::shared_ptr<Kit>& a, const std::shared_ptr<Kit>& b)
{
    // Equal names give false, as the sort needs, so such kits keep the order in which they were
    // scanned. Neither pointer may be null.
    return a->getName().compareNatural (b->getName(), false) < 0;
}

juce::String KitComboBox::getCurrentKitPath() const
{
    const auto kit = processor.getState().getChildWithName (ids::kit);
    if (! kit.isValid())
        return {};

    // A reference that is empty or not a local file falls through to the label. An empty result
    // means that no row gets a tick.
    const juce::URL ref (kit.getProperty (ids::ref).toString());
    if (kit.getProperty (ids::ref).toString().isNotEmpty() && isLocalFileUrl (ref))
        return juce::File (fileUrlToPath (ref)).getFullPathName();

    const auto kitLabel = kit.getProperty (ids::label).toString();
    if (kitLabel.isNotEmpty())
        if (auto known = processor.getKitManager().getKit (kitLabel))
            return known->getFile().getFullPathName();
    return {};
}

// Adds one row to the menu. A null kit stands for a command and gets no entry in kitEntries;
// itemId then tells which of the two texts it shows.
void KitComboBox::addKitItem (int itemId, std::shared_ptr<Kit> kit, const juce::String& currentKitPath)
{
    juce::String text, creator;
    int mark = KitItemComponent::notCurrent;

    if (kit == nullptr)
    {
        text = itemId == openKitId ? TRANS ("Open Kit...") : TRANS ("New Kit");
    }
    else
    {
        const auto path = kit->getFile().getFullPathName();
        text = kit->getName();
        creator = processor.getKitManager().getKitCreator (path);
        if (path == currentKitPath)
            mark = edited ? KitItemComponent::currentEdited : KitItemComponent::current;
        kitEntries.push_back (std::move (kit));
    }

    juce::PopupMenu::Item item;
    item.itemID = itemId;
    // The star belongs to the item's text, which the box shows once the row is picked, while the
    // component gets the plain text and adds the star itself when painting.
    item.text = mark == KitItemComponent::currentEdited ? text + "*" : text;
    item.isEnabled = true;
    item.customComponent = new KitItemComponent (text, creator, mark);
    getRootMenu()->addItem (std::move (item));
}

void KitComboBox::rebuildItems()
{
    // Clearing the list also clears the text in the closed box, so the text is kept and put back
    // at the end.
    const auto shownText = getText();
    const auto currentPath = getCurrentKitPath();

    kitEntries.clear();
    clear (juce::dontSendNotification);

    addKitItem (newKitId, nullptr, currentPath);
    addKitItem (openKitId, nullptr, currentPath);

    // Ids start at 3. Two factory kits take ids 3 and 4, the user heading takes 5 and the first
    // user kit 6, which is index 5 and kitEntries[3]. The plain section headings have no id and so
    // don't count as an index.
    int nextId = openKitId + 1;
    auto* menu = getRootMenu();

    if (const auto heading = TRANS ("FACTORY KITS"); heading.isNotEmpty())
        menu->addSectionHeader (heading);
    for (auto& kit : processor.getKitManager().getKits (KitKind::factory))
        addKitItem (nextId++, kit, currentPath);

    const auto userFolder = userKitsFolder();
    auto userKits = processor.getKitManager().scanKitFolder (userFolder);
    std::stable_sort (userKits.begin(), userKits.end(), compareKitNames);
    if (! userKits.empty())
    {
        juce::PopupMenu::Item header;
        header.itemID = nextId++;
        header.isEnabled = true;
        header.customComponent = new UserKitHeaderComponent();
        menu->addItem (std::move (header));
        // The heading has an id and takes up an index, so a null entry keeps the kits after it in
        // step.
        kitEntries.push_back (nullptr);
        for (auto& kit : userKits)
            addKitItem (nextId++, kit, currentPath);
    }

    auto recents = PersistentRecentFilesList::createForKits();
    if (recents != nullptr)
    {
        recents->removeNonExistentFiles();
        if (recents->getNumFiles() > 0)
        {
            if (const auto heading = TRANS ("RECENTLY USED"); heading.isNotEmpty())
                menu->addSectionHeader (heading);
            // Looks at the first five files at most. A user kit among them is skipped, as it
            // already has a row, and no later file takes its place: two skipped leave three rows.
            for (int i = 0; i < juce::jmin (maxRecentKits, recents->getNumFiles()); ++i)
            {
                const auto file = recents->getFile (i);
                if (isInsideFolder (file, userFolder))
                    continue;
                addKitItem (nextId++, std::make_shared<Kit> (file), currentPath);
            }
        }
    }

    setText (shownText, juce::dontSendNotification);
}

void KitComboBox::showPopup()
{
    rebuildItems();
    juce::ComboBox::showPopup();
}

void KitComboBox::paint (juce::Graphics& g)
{
    juce::Label* textLabel = nullptr;
    for (auto* child : getChildren())
        if ((textLabel = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;
    if (textLabel == nullptr)
        return;

    const auto font = textLabel->getFont().withHeight (17.0f);
    const auto text = textLabel->getText();
    // Rounded up so that the text isn't cut short for a fraction of a pixel. The width drawn stops
    // at the label's, and the arrow follows right after it: 80.2 becomes 81 and the arrow starts
    // 82.5 from the label's left.
    const auto textWidth = (float) std::ceil (font.getStringWidthFloat (text));
    const auto bounds = textLabel->getBounds().toFloat();
    const auto drawn = juce::jmax (0.0f, juce::jmin (bounds.getWidth(), textWidth));
    // Asked of the box itself, because the constructor made the colour of the label's own text
    // transparent.
    const auto colour = findColour (juce::Label::textColourId);

    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (bounds.getX(), bounds.getY(), drawn, bounds.getHeight()),
                juce::Justification::centredLeft, true);

    const auto x = bounds.getX() + drawn;
    const auto t = bounds.getY() + (bounds.getHeight() - 6.0f) * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (x + 1.5f, t, x + 8.5f, t, x + 5.0f, t + 6.0f);
    g.fillPath (arrow);
}

//==============================================================================

KitComboBox::KitItemComponent::KitItemComponent (const juce::String& t, const juce::String& c, int m)
    : juce::PopupMenu::CustomComponent (true), text (t), creator (c), mark (m)
{
}

void KitComboBox::KitItemComponent::getIdealSize (int&, int& idealHeight)
{
    idealHeight = 20;
}

void KitComboBox::KitItemComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const int iw = juce::jmax (getWidth() - 2, 0);
    const int ih = juce::jmax (getHeight() - 2, 0);

    const bool highlighted = isItemHighlighted();
    if (highlighted)
    {
        g.setColour (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) iw, (float) ih, 2.0f);
    }
    const auto textColour = lf.findColour (highlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId);

    // Up to 20 pixels on the left are kept for the tick, also in rows without one, so the names
    // line up. A row 202 wide leaves 180 for the text.
    const int c = juce::jmin (iw, 20);
    if (mark != notCurrent)
    {
        auto tick = lf.getTickShape (12.0f);
        g.setColour (textColour);
        const juce::RectanglePlacement placement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.fillPath (tick, placement.getTransformToFit (tick.getBounds(), juce::Rectangle<float> (1.0f, 1.0f, (float) c, (float) ih)));
    }

    const auto font = lf.getPopupMenuFont();
    juce::AttributedString line;
    line.setJustification (juce::Justification::centredLeft);
    line.setWordWrap (juce::AttributedString::byWord);
    line.append (mark == currentEdited ? text + "*" : text, font, textColour);
    if (creator.isNotEmpty())
        line.append ("  " + creator, font, textColour.withAlpha ((juce::uint8) 0x80));

    juce::TextLayout layout;
    layout.createLayout (line, (float) (iw - c), 10000000.0f);
    layout.draw (g, juce::Rectangle<float> ((float) (c + 1), 1.0f, (float) (iw - c), (float) ih));
}

//==============================================================================

KitComboBox::UserKitHeaderComponent::UserKitHeaderComponent() : juce::PopupMenu::CustomComponent (false)
{
    // A missing icon leaves the pointer null, and paint then draws the text alone.
    if (auto drawable = IconLoader::get ("ExternalLink.svg"))
        icon = drawable->createCopy();
}

void KitComboBox::UserKitHeaderComponent::getIdealSize (int&, int& idealHeight)
{
    idealHeight = 30;
}

void KitComboBox::UserKitHeaderComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const auto text = TRANS ("USER KITS");
    lf.drawPopupMenuSectionHeader (g, getLocalBounds(), text);

    if (icon == nullptr || dynamic_cast<LookAndFeel*> (&lf) == nullptr)
        return;

    const auto font = lf.getPopupMenuFont();
    const int tw = (int) std::ceil (font.boldened().getStringWidthFloat (text));
    const int fh = (int) font.getHeight();
    const juce::Rectangle<float> box ((float) (juce::jmin (tw, getWidth() - 16) + 15),
                                      (float) ((int) ((float) getHeight() * 0.8f) - fh + 1),
                                      (float) juce::jmax (fh, 0), (float) juce::jmax (fh - 2, 0));

    // replaceColour changes the drawable, so each paint works on a new copy and the stored icon
    // keeps its black for the next colour.
    auto coloured = icon->createCopy();
    coloured->replaceColour (juce::Colour (0xff000000),
                             isItemHighlighted() ? AccentBlue : lf.findColour (juce::PopupMenu::headerTextColourId));
    coloured->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
}

void KitComboBox::UserKitHeaderComponent::mouseDown (const juce::MouseEvent&)
{
    // Nothing happens while the folder doesn't exist; it isn't created here.
    const auto folder = userKitsFolder();
    if (folder.isDirectory())
        SystemLauncher::current().openInSystem (folder.getFullPathName());
}
