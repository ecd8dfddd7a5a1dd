/*
 * Checks how a sample finds its neighbours, on disk and inside a kit. Sibling lists feed
 * makeLocationContext, which yields position, count and wrapping neighbours within one folder. The
 * walk tests instead leave the folder at its ends and go on through the surrounding tree, with a
 * callback that can stop them.
 */
#include <gtest/gtest.h>

#include "state/KitFixtures.h"
#include "state/kits/Kit.h"
#include "state/locations/LocationContext.h"
#include "support/TestEnvironment.h"

using vantor::test::KitFixtures;
using vantor::test::ScopedTempFolder;

namespace
{
void touch (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
}

// Joins the names in list order, so one comparison checks content and order together.
juce::String names (const std::vector<SampleSource>& sources)
{
    juce::StringArray list;
    for (const auto& s : sources)
        list.add (s.getFileName());
    return list.joinIntoString ("|");
}

// Stop callback for walks that should run to their end.
const auto never = [] { return false; };
} // namespace

TEST (LocationContext, SiblingsInNaturalOrderWrapAtTheEnds)
{
    ScopedTempFolder temp;
    // Plain text order would put 10.wav before 2.wav. The text file and the hidden file must not
    // be listed.
    for (auto name : { "10.wav", "2.wav", "1.wav", "readme.txt", ".hidden.wav" })
        touch (temp / name);
    touch (temp / "sub/3.wav");

    const SampleSource first (FilePath (temp / "1.wav"));
    const auto siblings = first.getSiblingSamples();
    EXPECT_EQ (names (siblings), "1.wav|2.wav|10.wav");

    auto context = makeLocationContext (FilePath (temp / "1.wav"), siblings);
    EXPECT_TRUE (context.resolved);
    EXPECT_EQ (context.count, 3);
    EXPECT_EQ (context.index, 0);
    EXPECT_EQ (context.previous.getFileName(), "10.wav");
    EXPECT_EQ (context.next.getFileName(), "2.wav");

    context = makeLocationContext (FilePath (temp / "10.wav"), siblings);
    EXPECT_EQ (context.index, 2);
    EXPECT_EQ (context.next.getFileName(), "1.wav");

    // Left out of the listing: resolved, but no place in it.
    context = makeLocationContext (FilePath (temp / ".hidden.wav"), SampleSource (FilePath (temp / ".hidden.wav")).getSiblingSamples());
    EXPECT_TRUE (context.resolved);
    EXPECT_EQ (context.count, 3);
    EXPECT_EQ (context.index, 0);
    EXPECT_FALSE (context.previous.isValid());

    // A lone sample is its own neighbour in both directions, because the ends wrap.
    context = makeLocationContext (FilePath (temp / "sub/3.wav"), SampleSource (FilePath (temp / "sub/3.wav")).getSiblingSamples());
    EXPECT_EQ (context.previous.getFileName(), "3.wav");
    EXPECT_EQ (context.next.getFileName(), "3.wav");

    // With no file and no siblings the context stays unresolved, and the count is -1 rather than
    // 0.
    context = makeLocationContext (FilePath (temp / "gone.wav"), {});
    EXPECT_FALSE (context.resolved);
    EXPECT_EQ (context.count, -1);
}

TEST (LocationContext, KitEntrySiblingsStayInTheirFolder)
{
    ScopedTempFolder temp;
    const auto file = temp / "Paging.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (file, { { "Samples/b10.wav", KitFixtures::wav() }, { "Samples/b2.wav", KitFixtures::wav() },
                                                { "Samples/Drums/c.wav", KitFixtures::wav() }, { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({})) } }));
    auto kit = std::make_shared<Kit> (file);
    ASSERT_TRUE (kit->load (nullptr, false));

    const auto siblings = SampleSource (kit, "Samples/b10.wav").getSiblingSamples();
    // Natural order holds for kit entries too, and c.wav is left out because it lies one folder
    // deeper.
    EXPECT_EQ (names (siblings), "b2.wav|b10.wav");
    for (const auto& sibling : siblings)
        EXPECT_NE (sibling.createInputStream(), nullptr);

    EXPECT_EQ (names (SampleSource (kit, "Samples/Drums/c.wav").getSiblingSamples()), "c.wav");
    // The archive has no such entry, and kit1.xml at the top level is not offered as a sample.
    EXPECT_TRUE (SampleSource (kit, "top.wav").getSiblingSamples().empty());
}

TEST (LocationContext, WalkAcrossFolders)
{
    ScopedTempFolder temp;
    touch (temp / "A/a1.wav");
    touch (temp / "A/a2.wav");
    touch (temp / "B/Inner/b0.wav");
    touch (temp / "B/b1.wav");
    touch (temp / "top.wav");

    // The walk order is A/a1, A/a2, B/Inner/b0, B/b1, top: a folder's subfolders come before its
    // own files. After the last file of A it therefore enters B and descends into Inner first.
    EXPECT_EQ (SampleSource (FilePath (temp / "A/a2.wav")).findNextSample (never).getFilePath().path, (temp / "B/Inner/b0.wav").getFullPathName());
    EXPECT_EQ (SampleSource (FilePath (temp / "B/b1.wav")).findNextSample (never).getFilePath().path, (temp / "top.wav").getFullPathName());
    EXPECT_EQ (SampleSource (FilePath (temp / "A/a1.wav")).findNextSample (never).getFilePath().path, (temp / "A/a2.wav").getFullPathName());
    EXPECT_EQ (SampleSource (FilePath (temp / "B/Inner/b0.wav")).findPreviousSample (never).getFilePath().path, (temp / "A/a2.wav").getFullPathName());

    // Not in the listing: backwards starts at the folder's last entry.
    touch (temp / "A/.hidden.wav");
    EXPECT_EQ (SampleSource (FilePath (temp / "A/.hidden.wav")).findPreviousSample (never).getFilePath().path, (temp / "A/a2.wav").getFullPathName());

    // A callback that returns true ends the walk with an invalid source, even though a2.wav is
    // right there.
    EXPECT_FALSE (SampleSource (FilePath (temp / "A/a1.wav")).findNextSample ([] { return true; }).isValid());

    // Depth is bounded.
    auto deep = temp / "Deep";
    // Eighteen nested folders put the only sample beyond the depth the search will follow.
    for (int i = 0; i < 18; ++i)
        deep = deep.getChildFile ("d" + juce::String (i));
    touch (deep.getChildFile ("bottom.wav"));
    EXPECT_TRUE (findAdjacentSample (never, 0, { FilePath (temp / "Deep") }, 0, true, false).isEmpty());
    // The same arguments on a shallow folder do find a sample, so the empty result above comes
    // from the depth.
    EXPECT_EQ (findAdjacentSample (never, 0, { FilePath (temp / "B") }, 0, true, false), (temp / "B/Inner/b0.wav").getFullPathName());
}
