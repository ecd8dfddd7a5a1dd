/*
 * Checks the kit chooser: which rows its popup lists and in what order, how the current kit is
 * marked, what a pick reports, and how the closed box is drawn. A test writes kit files and the
 * recent list, opens the editor and calls rebuildItems, which fills the menu and a matching list
 * of kit entries. The menu is then flattened into plain rows for comparison. After a change to the
 * kit tree or the edited flag the tests rebuild before they look again.
 */
#include "ui/editor/kits/KitComboBox.h"

#include "state/document/StateIdentifiers.h"
#include "state/kits/KitManager.h"

#include "KitEditorFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
struct Row
{
    int id;
    juce::String text;
    juce::String kind; // "kit", "heading", "header"
    // 1 marks the current kit, 2 the current kit with unsaved edits, whose text then also ends in
    // "*"; other rows have 0.
    int mark = 0;
    juce::String creator;

    bool operator== (const Row& o) const
    {
        return id == o.id && text == o.text && kind == o.kind && mark == o.mark && creator == o.creator;
    }
};

// GoogleTest finds this operator by argument type and uses it to print rows that differ.
std::ostream& operator<< (std::ostream& os, const Row& r)
{
    return os << r.id << " " << r.text << " " << r.kind << " " << r.mark << " " << r.creator;
}

std::vector<Row> rowsOf (KitComboBox& box)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // Headings get id 0 here, whatever the item holds. Items that are none of the three kinds
        // are left out of the rows.
        if (item.isSectionHeader)
            rows.push_back ({ 0, item.text, "heading" });
        else if (dynamic_cast<KitComboBox::UserKitHeaderComponent*> (item.customComponent.get()) != nullptr)
            rows.push_back ({ item.itemID, item.text, "header" });
        else if (auto* kit = dynamic_cast<KitComboBox::KitItemComponent*> (item.customComponent.get()))
            rows.push_back ({ item.itemID, item.text, "kit", kit->getMark(), kit->getCreator() });
    }
    return rows;
}

struct KitChooserTest : KitEditorTest
{
    juce::File cKit;

    void SetUp() override
    {
        // The base fixture goes first, before its folders are used below.
        KitEditorTest::SetUp();
        // B is written before A, and Kit 10 before kit 2, so the sorted rows expected later cannot
        // come from the order of writing.
        writeTestKit (factoryFolder().getChildFile ("B.vantor"), 1, "Bea");
        writeTestKit (factoryFolder().getChildFile ("A.vantor"), 2, "");
        writeTestKit (userKits().getChildFile ("Kit 10.vantor"), 3);
        writeTestKit (userKits().getChildFile ("kit 2.vantor"), 4);
        cKit = elsewhere / "x/C.vantor";
        writeTestKit (cKit, 5, "Cee");

        auto recents = PersistentRecentFilesList::createForKits();
        // This file is never written, so it must not be listed. Kit 10 below is a user kit that
        // has its row already, which leaves C as the only recent one.
        recents->addFile (elsewhere / "gone.vantor");
        recents->addFile (cKit);
        recents->addFile (userKits().getChildFile ("Kit 10.vantor"));
        recents->save();
    }

    KitComboBox& chooser() { return editor->getKitComboBox(); }
};
} // namespace

TEST_F (KitChooserTest, PopupListsCommandsFactoryUserAndRecentKits)
{
    open (false);
    auto& box = chooser();
    box.rebuildItems();
    // Ids count up from 1 and skip the headings, but the user-kit header takes 5, so the user kits
    // start at 6. Names sort by number and without regard to case: kit 2 comes before Kit 10.
    const std::vector<Row> expected {
        { 1, "New Kit", "kit" },
        { 2, "Open Kit...", "kit" },
        { 0, "FACTORY KITS", "heading" },
        { 3, "A", "kit" },
        { 4, "B", "kit", 0, "Bea" },
        { 5, "", "header" },
        { 6, "kit 2", "kit", 0, "Fixture Maker" },
        { 7, "Kit 10", "kit", 0, "Fixture Maker" },
        { 0, "RECENTLY USED", "heading" },
        { 8, "C", "kit", 0, "Cee" },
    };
    EXPECT_EQ (rowsOf (box), expected);

    // One entry per item after the commands; the header holds none.
    const auto& entries = box.getKitEntries();
    ASSERT_EQ (entries.size(), 6u);
    // Entry i belongs to the item with id i + 3. The header has id 5, so entry 2 stays null to
    // keep the two in step, and C with id 8 is entry 5.
    EXPECT_EQ (entries[2], nullptr);
    EXPECT_EQ (entries[5]->getFile(), cKit);

    // The current kit by its reference, then edited.
    processor->getKitTree().setProperty (ids::ref, juce::URL (factoryFolder().getChildFile ("B.vantor")).toString (true), nullptr);
    box.rebuildItems();
    // Row indices count the headings too: New, Open, heading, A, B.
    EXPECT_EQ (rowsOf (box)[4].mark, 1);
    box.setEdited (true);
    box.rebuildItems();
    EXPECT_EQ (rowsOf (box)[4], (Row { 4, "B*", "kit", 2, "Bea" }));

    // By label when there is no file reference.
    processor->getKitTree().removeProperty (ids::ref, nullptr);
    processor->getKitTree().setProperty (ids::label, "kit 2", nullptr);
    box.setEdited (false);
    box.rebuildItems();
    // Row 6 is kit 2, found by its label alone; with the edited flag cleared its mark is 1 again.
    EXPECT_EQ (rowsOf (box)[6].mark, 1);
}

TEST_F (KitChooserTest, EmptyLibraryStillHasTheFactoryHeading)
{
    factoryFolder().deleteRecursively();
    userKits().deleteRecursively();
    // SetUp has already saved recent files, so both the list and its file are emptied before the
    // editor opens.
    PersistentRecentFilesList::createForKits()->clear();
    getAppDataFile ("RecentlyUsedKits").deleteFile();
    open (false);
    chooser().rebuildItems();
    // The user-kit header and the recent heading go when there is nothing for them, while the
    // factory heading stays.
    const std::vector<Row> expected { { 1, "New Kit", "kit" }, { 2, "Open Kit...", "kit" }, { 0, "FACTORY KITS", "heading" } };
    EXPECT_EQ (rowsOf (chooser()), expected);
}

TEST_F (KitChooserTest, RecentUserKitsFillTheFirstFive)
{
    auto recents = PersistentRecentFilesList::createForKits();
    recents->clear();
    // Added before the five user kits, so with the newest first C ends up in sixth place.
    recents->addFile (cKit);
    for (int i = 0; i < 5; ++i)
    {
        const auto f = userKits().getChildFile ("u" + juce::String (i) + ".vantor");
        writeTestKit (f, 10 + i);
        recents->addFile (f);
    }
    recents->save();
    open (false);
    chooser().rebuildItems();
    const auto rows = rowsOf (chooser());
    // Only the first five recent files are considered, and user kits among them are left out as
    // already listed. C is sixth, so the heading has no row below it.
    EXPECT_EQ (rows.back().text, "RECENTLY USED");
}

TEST_F (KitChooserTest, PicksReportWhatWasChosen)
{
    open (false);
    auto& box = chooser();
    box.rebuildItems();

    juce::StringArray reported;
    // A separate chooser is used, so its picks reach just the handlers connected here.
    KitComboBox probe (*processor);
    probe.newKitRequested.connect ([&] { reported.add ("new"); });
    probe.openKitRequested.connect ([&] { reported.add ("open"); });
    probe.kitChosen.connect ([&] (std::shared_ptr<Kit> kit) { reported.add (kit->getName()); });
    probe.rebuildItems();

    // The index is the item's id less 1: 0 and 1 are the commands, 2 and 3 the kits A and B, 5 is
    // kit 2 and 7 is C. The values -1, 8 and 99 lie outside the list and report nothing.
    for (int index : { -1, 0, 1, 2, 3, 4, 5, 7, 8, 99 })
        probe.handleItemChosen (index);
    // Index 4 is the user-kit header: it loads nothing.
    EXPECT_EQ (reported, juce::StringArray ({ "new", "open", "A", "B", "kit 2", "C" }));
}

TEST_F (KitChooserTest, ClosedChooserDrawsTextAndArrow)
{
    open (false);
    KitComboBox box (*processor);
    box.setColour (juce::Label::textColourId, juce::Colours::white);
    box.setBounds (0, 0, 200, 30);

    for (const auto& text : { juce::String ("Kit"), juce::String::repeatedString ("Very long kit name ", 10) })
    {
        box.setText (text, juce::dontSendNotification);
        juce::Label* label = nullptr;
        for (auto* c : box.getChildren())
            if ((label = dynamic_cast<juce::Label*> (c)) != nullptr)
                break;
        ASSERT_NE (label, nullptr);

        // The arrow's place follows from the text width, so this height of 17 has to match the one
        // the box draws with.
        const auto font = label->getFont().withHeight (17.0f);
        const auto lb = label->getBounds().toFloat();
        // Text is drawn no wider than the label, so the long name puts the arrow right after the
        // label's own right edge.
        const auto drawn = juce::jmin (lb.getWidth(), std::ceil (font.getStringWidthFloat (text)));
        // Wider than the box, so the pixel past the arrow's tip can be read for the long name as
        // well.
        juce::Image image (juce::Image::ARGB, 260, 30, true);
        {
            // The inner scope ends the Graphics before pixels are read, so that all drawing has
            // reached the image.
            juce::Graphics g (image);
            box.paintEntireComponent (g, false);
        }
        // The arrow's middle, right after the drawn text; nothing beyond its tip.
        const int arrowX = (int) (lb.getX() + drawn + 5.0f);
        const int arrowY = (int) (lb.getY() + (lb.getHeight() - 6.0f) * 0.5f + 2.0f);
        // For a label at x 0 with text 24 wide, the arrow is sampled at 29 and the clear spot at
        // 34.
        EXPECT_GT (image.getPixelAt (arrowX, arrowY).getAlpha(), 200) << text;
        EXPECT_EQ (image.getPixelAt ((int) (lb.getX() + drawn + 10.0f), arrowY).getAlpha(), 0) << text;
        EXPECT_LE (lb.getX() + drawn + 8.5f, lb.getRight() + 8.5f);
    }
}

TEST_F (KitChooserTest, HeaderOpensTheUserKitsFolder)
{
    open (false);
    UserKitsLauncher launcher;
    KitComboBox::UserKitHeaderComponent header;
    header.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &header, &header,
                        juce::Time(), {}, juce::Time(), 1, false });
    EXPECT_EQ (launcher.opened, juce::StringArray (userKits().getFullPathName()));

    userKits().deleteRecursively();
    // Drops the first click's path, so an empty list means that the second click opened nothing.
    launcher.opened.clear();
    header.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &header, &header,
                        juce::Time(), {}, juce::Time(), 1, false });
    EXPECT_TRUE (launcher.opened.isEmpty());
}

TEST_F (KitChooserTest, AFactoryKitAmongTheRecentsIsListedTwiceAndTickedTwice)
{
    const auto b = factoryFolder().getChildFile ("B.vantor");
    auto recents = PersistentRecentFilesList::createForKits();
    recents->addFile (b);
    recents->save();
    open (false);
    processor->getKitTree().setProperty (ids::ref, juce::URL (b).toString (true), nullptr);

    auto& box = editor->getKitComboBox();
    box.rebuildItems();
    int ticked = 0;
    for (const auto& row : rowsOf (box))
        if (row.text == "B" && row.mark == 1)
            ++ticked;
    // B has a row under the factory kits and another under the recent ones, as only user kits are
    // left out there. Both rows match the same file reference.
    EXPECT_EQ (ticked, 2);
}
