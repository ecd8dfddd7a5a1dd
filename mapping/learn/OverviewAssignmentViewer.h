#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "mapping/AssignmentConsumer.h"
#include "mapping/learn/BrowseButtonMappingPlaceholder.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/TextButton.h"

class AudioProcessor;
class EventMapper;
class Kit;

// The learn page that the overview display shows while MIDI learn is on: leaving learn, the
// learn scope, targets for the sample paging commands, and six kit slots that open a chosen kit
// from a MIDI trigger. It belongs to the one pad it was built for.
class OverviewAssignmentViewer : public juce::Component, public Object
{
public:
    static constexpr int numKitSlots = 6;

    // A kit slot: a learn target of the "commandsMap" item "KitSelect<n>", which also names the kit.
    class KitMappingButton : public TextButton, public AssignmentConsumer
    {
    public:
        // As an Object it is a "TextButton", as a consumer an "AssignmentConsumer".
        KitMappingButton (std::shared_ptr<AssignmentDispatcher> dispatcher, int slot);

        // Left presses only, enabled or not; they never click the button itself.
        void mouseDown (const juce::MouseEvent& e) override;
        void paintOverChildren (juce::Graphics& g) override;
        void assignmentChanged() override;

        const int kitSlot;
        std::function<void()> onMouseDown;
    };

    // What the kit menu offers: item k from 3 on stands for kits[k - 3].
    struct KitMenu
    {
        juce::PopupMenu menu;
        std::vector<std::shared_ptr<Kit>> kits;
    };

    enum KitMenuItems { clearKitItem = 1, openKitItem = 2, firstKitItem = 3 };
    static constexpr int recentKitsShown = 5;

    OverviewAssignmentViewer (std::shared_ptr<AssignmentDispatcher> dispatcher, int padIndex);
    ~OverviewAssignmentViewer() override;

    juce::String getTypeName() const override { return "OverviewAssignmentViewer"; }

    void resized() override;

    void updateEditMappingLabel();
    void learnScopeToggled();

    // Kit slots.
    void resetKitSlot (int slot);
    void loadKitMappings();
    void showKitMenu (int slot, KitMappingButton* button);
    KitMenu makeKitMenu();
    void handleKitMenuResult (int result, int slot, const std::vector<std::shared_ptr<Kit>>& kits);
    void handleKitFileChosen (int slot, const juce::File& chosen);
    void assignKitToSlot (int slot, const juce::File& kitFile);
    static bool compareKitFilesByName (const std::shared_ptr<Kit>& a, const std::shared_ptr<Kit>& b);

    static const char* lastKitFolderSettingKey() { return "LastUserKitDir"; }
    static juce::String kitSlotId (int slot) { return "KitSelect" + juce::String (slot); }

    // Children, for the display and for tests.
    TextButton& getExitButton() noexcept { return exitButton; }
    juce::ToggleButton& getAnySelectedPadToggle() noexcept { return anySelectedPadToggle; }
    juce::ToggleButton& getThisPadToggle() noexcept { return thisPadToggle; }
    Label& getSamplesLabel() noexcept { return samplesLabel; }
    BrowseButtonMappingPlaceholder& getPreviousSamplePlaceholder() noexcept { return previousSamplePlaceholder; }
    BrowseButtonMappingPlaceholder& getNextSamplePlaceholder() noexcept { return nextSamplePlaceholder; }
    KitMappingButton* getKitButton (int slot) const { return kitButtons[slot]; }

private:
    void exitLearnMode();
    EventMapper* getEventMapper() const;
    juce::ValueTree getKitSelectItem (int slot) const;
    void layOutKitButtons();

    std::shared_ptr<AssignmentDispatcher> dispatcher;
    int padIndex;
    TextButton exitButton;
    juce::ToggleButton anySelectedPadToggle;
    juce::ToggleButton thisPadToggle;
    Label samplesLabel;
    BrowseButtonMappingPlaceholder previousSamplePlaceholder { dispatcher };
    BrowseButtonMappingPlaceholder nextSamplePlaceholder { dispatcher };
    juce::OwnedArray<KitMappingButton> kitButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewAssignmentViewer)
};
