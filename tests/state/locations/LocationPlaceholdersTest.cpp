/*
 * Checks how LocationPlaceholders turns machine-specific file URLs into portable placeholders when
 * a document is written, and back again when it is read. The tables pair an attribute and a stored
 * value with the expected text, because the attribute decides which form of placeholder is used.
 * Fixed home and Samples URLs keep these rows independent of the machine. The last test looks at
 * the process-wide current() instance, which follows the real home folder except while a
 * ScopedOverride is alive.
 */
#include <gtest/gtest.h>

#include "state/document/StateIdentifiers.h"
#include "state/locations/LocationPlaceholders.h"

namespace ids = StateIdentifiers;

namespace
{
// Here the Samples folder lies inside home, so a path in it matches both folders and the home form
// has to win.
const LocationPlaceholders folders ("file:///home/name", "file:///home/name/.config/Vantor/Samples");
// With Samples outside home, only the Samples folder can match, which brings out the backing form.
const LocationPlaceholders outsideHome ("file:///home/name", "file:///data/cfg/Vantor/Samples");
} // namespace

TEST (LocationPlaceholders, WritesHomeOnlyAsWholeLeadingPath)
{
    struct Case { const LocationPlaceholders* p; juce::Identifier attribute; const char* value; const char* expected; };
    const Case cases[] = {
        { &folders, ids::location, "file:///home/name/Music/kick.wav", "file://:home:/Music/kick.wav" },
        { &folders, ids::alternate, "file:///home/name/Music/kick.wav", "file://:home:/Music/kick.wav" },
        { &folders, ids::origin, "file:///home/name/Music/kick.wav", "home:///Music/kick.wav" },
        { &folders, ids::external, "file:///home/name/Music/kick.wav", "home:///Music/kick.wav" },
        { &folders, ids::ref, "file:///home/name/Kits/My.vantor", "home:///Kits/My.vantor" },
        { &folders, ids::location, "kit:///home/name/Kits/My.vantor/Samples/kick.wav", "kit://:home:/Kits/My.vantor/Samples/kick.wav" },
        { &folders, ids::location, "file:///home/name", "file://:home:" },
        // A sibling folder that merely starts with the home path, and the home path further inside a URL.
        { &folders, ids::location, "file:///home/name2/kick.wav", "file:///home/name2/kick.wav" },
        { &folders, ids::origin, "file:///home/name2/kick.wav", "file:///home/name2/kick.wav" },
        { &folders, ids::location, "file:///mnt/home/name/kick.wav", "file:///mnt/home/name/kick.wav" },
        { &folders, ids::origin, "kit:///file:///home/name/x.wav", "kit:///file:///home/name/x.wav" },
        { &folders, ids::location, "kit://Drums/Samples/kick.wav", "kit://Drums/Samples/kick.wav" },
        // Without a scheme nothing is replaced.
        { &folders, ids::location, "/home/name/kick.wav", "/home/name/kick.wav" },
        { &folders, ids::location, "Samples/kick.wav", "Samples/kick.wav" },
        // The Samples folder inside home is written in the home form; outside it, as backing://.
        { &folders, ids::origin, "file:///home/name/.config/Vantor/Samples/a.wav", "home:///.config/Vantor/Samples/a.wav" },
        { &outsideHome, ids::location, "file:///data/cfg/Vantor/Samples/sub/a.wav", "backing:///sub/a.wav" },
        { &outsideHome, ids::origin, "file:///data/cfg/Vantor/Samples/a.wav", "backing:///a.wav" },
        { &outsideHome, ids::location, "file:///data/cfg/Vantor/Samples2/a.wav", "file:///data/cfg/Vantor/Samples2/a.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.p->toDocument (c.attribute, c.value), c.expected) << c.attribute.toString() << " " << c.value;
}

TEST (LocationPlaceholders, ReadsPlaceholdersWithThisMachinesHome)
{
    // A home other than the one in the writing test shows that the result comes from the reader's
    // own folders.
    const LocationPlaceholders reader ("file:///srv/other", "file:///srv/other/.config/Vantor/Samples");

    struct Case { juce::Identifier attribute; const char* value; const char* expected; };
    const Case cases[] = {
        { ids::location, "file://:home:/Music/kick.wav", "file:///srv/other/Music/kick.wav" },
        { ids::alternate, "file://:home:/Music/kick.wav", "file:///srv/other/Music/kick.wav" },
        { ids::origin, "home:///Music/kick.wav", "file:///srv/other/Music/kick.wav" },
        { ids::origin, "file://:home:/Music/kick.wav", "file://:home:/Music/kick.wav" },
        { ids::location, "backing:///kick.wav", "backing:///kick.wav" },
        { ids::location, "Samples/:home:/kick.wav", "Samples/:home:/kick.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (reader.fromDocument (c.attribute, c.value), c.expected) << c.value;
}

TEST (LocationPlaceholders, EmptyHomeReplacesNothing)
{
    // An empty string is a prefix of every URL, so an empty home needs its own check or each value
    // would gain a placeholder.
    const LocationPlaceholders none;
    EXPECT_EQ (none.toDocument (ids::location, "file:///x/kick.wav"), "file:///x/kick.wav");
    EXPECT_EQ (none.toDocument (ids::origin, "file:///x/kick.wav"), "file:///x/kick.wav");
}

TEST (LocationPlaceholders, CurrentFollowsHomeAndOverride)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (LocationPlaceholders::current().getHomeUrl(), juce::URL (home).toString (false));
    EXPECT_TRUE (LocationPlaceholders::current().getHomeUrl().startsWith ("file:///"));

    {
        // The override ends with this block, and the expectation after it checks that the real
        // home is back.
        const LocationPlaceholders::ScopedOverride scoped (folders);
        EXPECT_EQ (LocationPlaceholders::current().getHomePath(), "/home/name");
    }
    EXPECT_EQ (LocationPlaceholders::current().getHomeUrl(), juce::URL (home).toString (false));
}
