/*
 * Edits a live state tree and checks which edits a listener on its root counts as unsaved changes.
 * The listener keeps a modified flag, mirrors it into the kit element's modified property and
 * announces a change of the flag through a signal. Trim filters make it overlook edits of the
 * sample range, and a posted call can clear the flag later. The tests share a small fixture that
 * attaches the listener on construction and detaches it before its members die.
 */
#include <gtest/gtest.h>

#include "state/document/StateIdentifiers.h"
#include "state/document/UnsavedChangesListener.h"
#include "state/StateFixtures.h"
#include "support/TestEnvironment.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
struct Tracked
{
    // The listener is built from a child of state, so state has to stay declared before it.
    Tracked() : state (makeLiveState ({ 0 })), listener (state.getChildWithName (ids::kit))
    {
        state.addListener (&listener);
        // The slot holds a pointer to this object, so a Tracked must not be copied or moved once
        // built.
        listener.modifiedChanged.connect ([this] (bool value) { announced.add (value ? "true" : "false"); });
    }
    // The tree keeps a plain pointer to the listener, so it is removed here, while both members
    // still exist.
    ~Tracked() { state.removeListener (&listener); }

    juce::ValueTree sound() { return state.getChildWithName (ids::sounds).getChild (0); }

    juce::ValueTree state;
    UnsavedChangesListener listener;
    juce::StringArray announced;
};
} // namespace

TEST (UnsavedChangesListener, WhatCountsAsAnEdit)
{
    struct Case
    {
        const char* what;
        bool withTrimFilter;
        std::function<void (Tracked&)> edit;
        bool counts;
    };

    const Case cases[] = {
        { "kit label", false, [] (Tracked& t) { t.state.getChildWithName (ids::kit).setProperty (ids::label, "New", nullptr); }, false },
        { "kit modified", false, [] (Tracked& t) { t.state.getChildWithName (ids::kit).setProperty (ids::modified, true, nullptr); }, false },
        { "sampleStart", false, [] (Tracked& t) { t.sound().setProperty (ids::sampleStart, 10, nullptr); }, true },
        { "sampleStart filtered", true, [] (Tracked& t) { t.sound().setProperty (ids::sampleStart, 10, nullptr); }, false },
        { "sampleEnd filtered", true, [] (Tracked& t) { t.sound().setProperty (ids::sampleEnd, 10, nullptr); }, false },
        { "reversed", false, [] (Tracked& t) { t.sound().setProperty (ids::reversed, true, nullptr); }, true },
        { "reversed filtered", true, [] (Tracked& t) { t.sound().setProperty (ids::reversed, true, nullptr); }, true },
        { "viewState", false, [] (Tracked& t) { t.state.getChildWithName (ids::viewState).setProperty (ids::selectedSlot, 3, nullptr); }, false },
        { "wasTriggered", false, [] (Tracked& t) { t.sound().setProperty (ids::wasTriggered, true, nullptr); }, false },
        { "parameter", false, [] (Tracked& t) { setParameter (t.state, 0, ids::volume, -3.0); }, true },
        { "substituteLocations child", true, [] (Tracked& t) { t.sound().appendChild (juce::ValueTree (ids::substituteLocations), nullptr); }, true },
        { "sound removed", false, [] (Tracked& t) { t.state.getChildWithName (ids::sounds).removeChild (0, nullptr); }, true },
        { "excluding the listener", false, [] (Tracked& t) { t.sound().setPropertyExcludingListener (&t.listener, ids::location, "file:///y.wav", nullptr); }, false },
    };

    for (const auto& c : cases)
    {
        // A fresh object for each case, because a flag raised by one edit would hide what the next
        // one does.
        Tracked t;
        if (c.withTrimFilter)
            t.listener.addDefaultFilter();

        c.edit (t);
        EXPECT_EQ (t.listener.isModified(), c.counts) << c.what;
    }
}

TEST (UnsavedChangesListener, AnnouncesOnlyChanges)
{
    Tracked t;
    t.listener.setModified (true);
    // Only the first call announces "true": this repeat and the property edit after it find the
    // flag already set.
    t.listener.setModified (true);
    t.sound().setProperty (ids::name, "x", nullptr);
    // This property sits inside the watched tree, so writing it calls the listener again; it must
    // not count as an edit, or clearing the flag would raise it at once.
    EXPECT_TRUE ((bool) t.state.getChildWithName (ids::kit)[ids::modified]);
    t.listener.setModified (false);
    EXPECT_FALSE ((bool) t.state.getChildWithName (ids::kit)[ids::modified]);
    EXPECT_EQ (t.announced, juce::StringArray ({ "true", "false" }));
}

TEST (UnsavedChangesListener, RemovesOneTrimFilterAtATime)
{
    Tracked t;
    t.listener.addDefaultFilter();
    t.listener.addDefaultFilter();
    // Filters are counted, not switched: two were added, one is left, so the trim edit below is
    // still overlooked.
    t.listener.removeDefaultTrimValuesFilter();

    t.sound().setProperty (ids::sampleStart, 5, nullptr);
    EXPECT_FALSE (t.listener.isModified());

    t.listener.removeDefaultTrimValuesFilter();
    t.listener.removeDefaultTrimValuesFilter(); // none left: nothing happens
    // The value differs from the 5 written before, since a tree sends nothing when a property is
    // set to the value it already has.
    t.sound().setProperty (ids::sampleStart, 6, nullptr);
    EXPECT_TRUE (t.listener.isModified());
}

TEST (UnsavedChangesListener, ClearModifiedLater)
{
    Tracked t;
    t.listener.setModified (true);
    UnsavedChangesListener::clearModifiedLater (&t.listener);
    // The flag survives the call itself and falls only once the message loop runs the posted work.
    EXPECT_TRUE (t.listener.isModified());
    EXPECT_TRUE (pumpUntil ([&] { return ! t.listener.isModified(); }, 1000));

    auto doomed = std::make_unique<UnsavedChangesListener> (juce::ValueTree (ids::kit));
    doomed->setModified (true);
    UnsavedChangesListener::clearModifiedLater (doomed.get());
    // Destroyed while its clearing is still pending, so the posted call must notice that the
    // listener is gone.
    doomed.reset();
    UnsavedChangesListener::clearModifiedLater (nullptr);
    pumpFor (50); // the posted calls find nothing to clear
}
