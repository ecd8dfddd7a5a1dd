#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "mapping/AssignmentDispatcher.h"

// Mix-in of every view that can receive a learnt MIDI mapping: names the view's mapping table and
// the key of its item there (a primary and an optional secondary one), becomes the dispatcher's
// active target when clicked in learn mode, and offers "Delete Mapping".
class AssignmentConsumer : public Object
{
public:
    static constexpr int primaryScope = 1;
    static constexpr int secondaryScope = 2;
    static constexpr int hasPrimary = 1;   // flag bit
    static constexpr int hasSecondary = 2; // flag bit

    explicit AssignmentConsumer (std::shared_ptr<AssignmentDispatcher> dispatcherToUse);
    ~AssignmentConsumer() override;

    juce::String getTypeName() const override { return "AssignmentConsumer"; }

    // The view repaints itself.
    virtual void assignmentChanged() = 0;
    // Shows the mapping menu; views without a menu keep the default, which shows nothing.
    virtual void showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items);

    std::shared_ptr<AssignmentDispatcher> getDispatcher() const { return dispatcher; }

    const juce::Identifier& getTable() const noexcept { return table; }
    void setTable (const juce::Identifier& newTable) { table = newTable; }
    void setPrimaryKey (const juce::Identifier& key) { primaryKey = key; }
    void setSecondaryKey (const juce::Identifier& key) { secondaryKey = key; }
    void setPrimaryTarget (const juce::var& value) { primaryValue = value; }
    void setSecondaryTarget (const juce::var& value) { secondaryValue = value; }
    // The whole target at once (table, key property, value); also sets the scope's flag.
    void setPrimaryTarget (const juce::Identifier& tableName, const juce::Identifier& key, const juce::var& value);
    void setSecondaryTarget (const juce::Identifier& tableName, const juce::Identifier& key, const juce::var& value);
    void setFlags (int newFlags) noexcept { flags = newFlags; }
    int getFlags() const noexcept { return flags; }

    // Which key the consumer uses now: the secondary one when it has it and either the dispatcher's
    // scope is 2 or it has no primary one.
    int getEffectiveScope() const;
    juce::Identifier getMappingKey() const;
    juce::var getMappingTarget() const;

    // The consumer's item of scope 1 or 2 (the mapping and its table are created when missing),
    // or an invalid tree.
    juce::ValueTree findMappingItem (int scope) const;
    // The description of that item's trigger, or the empty text.
    juce::String getMappingText (int scope) const;
    // The same two lookups without creating anything, for painting.
    juce::ValueTree lookUpMappingItem (int scope) const;
    juce::String lookUpMappingText (int scope) const;

    bool isLearning() const;
    bool isActive() const;
    // Becomes the active target: the dispatcher's changed, then activated. Makes no learn-mode test.
    void setActive();
    // A learn-mode click: becomes active, and with the right button shows the mapping menu.
    void handleMouseDown (const juce::MouseEvent& e);
    // Builds the "Delete Mapping" menu and hands it to showAssignmentMenu.
    void showMappingMenu();
    // The menu showMappingMenu hands on.
    juce::Array<juce::PopupMenu::Item> makeMappingMenu();

    // The learn-mode overlay over the view's painting: nothing outside learn mode.
    void paintAssignmentOverlay (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> bounds);
    // One mapping text box, taken off the right end of the area.
    void paintMappingText (int scope, juce::Graphics& g, juce::Rectangle<int>& area, juce::Colour colour);

    // Runs while a view holds a learn-mode press; the view stops it on mouse-up.
    Timer& getTimer() noexcept { return timer; }
    void stopTimer() { timer.stopTimer(); }

    Nano::Signal<void()> activated;

private:
    juce::ValueTree findItem (int scope, bool createMissing) const;

    std::shared_ptr<AssignmentDispatcher> dispatcher;
    juce::Identifier table;
    juce::Identifier primaryKey;
    juce::var primaryValue;
    juce::Identifier secondaryKey;
    juce::var secondaryValue;
    int flags = hasPrimary;
    Timer timer;
};
