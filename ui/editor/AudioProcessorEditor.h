#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/voices/SampledVoice.h"
#include "host/ApplicationCommandTarget.h"
#include "mapping/AssignmentDispatcher.h"
#include "mapping/KeyTrigger.h"
#include "state/editing/PadGridHost.h"
#include "ui/editor/EditorLayout.h"
#include "ui/editor/IntervalGate.h"
#include "ui/editor/SplitViewComponent.h"
#include "ui/editor/SplitViewLayout.h"
#include "ui/editor/kits/KitComboBox.h"
#include "ui/editor/options/OptionsMenu.h"
#include "ui/editor/options/OptionsMenuButton.h"
#include "ui/editor/options/UpdateQueryService.h"
#include "ui/pads/AuxiliaryPadGrid.h"
#include "ui/pads/PadGrid.h"
#include "ui/pads/PadMenu.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ModalSlot.h"
#include "ui/toolkit/OverlayHost.h"
#include "ui/toolkit/ReviewController.h"

class AudioProcessor;
class Kit;
class LoadStatus;
class OverlayAlert;
class ExtendedMessageBoxOptions;
class KitCommands;
class MissingFilesAlert;

// The program's editor: the component a host or the standalone window shows for one processor.
// It owns every view, lays them out once at the layout size and scales them to its own size,
// and holds the overlay slots through which views show dialogs and banners.
class AudioProcessorEditor : public juce::AudioProcessorEditor,
                             public ApplicationCommandTarget,
                             public juce::FileDragAndDropTarget,
                             public Object,
                             public OverlayHost,
                             public PadGridHost
{
public:
    explicit AudioProcessorEditor (AudioProcessor& processor);
    ~AudioProcessorEditor() override;

    juce::String getTypeName() const override { return "AudioProcessorEditor"; }

    // Views of other rooms.
    juce::Component& getContentComponent() { return contentComponent; }
    EditorLayout& getLayout() { return layout; }
    SplitViewLayout& getSplitLayout() { return splitLayout; }
    SplitViewComponent& getSplitView() { return splitView; }
    PadGrid& getPadGrid() { return padGrid; }
    AuxiliaryPadGrid* getAuxiliaryGrid() { return auxiliaryGrid.get(); }
    bool hasAuxiliaryGrid() const { return auxiliaryGrid != nullptr; }
    AudioProcessor& getProcessor() { return processor; }
    const std::shared_ptr<AssignmentDispatcher>& getAssignmentDispatcher() const { return assignmentDispatcher; }
    juce::Component* getSamplePanel() { return samplePanel.get(); }
    PadMenu& getModeBar() { return padMenu; }
    juce::Component& getKitChooser() { return kitChooser; }
    IntervalGate& getPadSelectGate() { return padSelectGate; }
    const juce::String& getCurrentKitFile() const { return currentKitFile; }
    void setCurrentKitFile (const juce::String& path) { currentKitFile = path; }
    void setExternalTrigSelectsPad (bool selects) { externalTrigSelectsPad = selects; }
    bool getExternalTrigSelectsPad() const { return externalTrigSelectsPad; }

    // The options menu and what it runs.
    OptionsMenuButton& getOptionsButton() { return optionsButton; }
    OptionsMenu& getOptionsMenu() { return *optionsMenu; }
    MappingPresetActions& getMappingPresetActions() { return optionsMenu->getPresetActions(); }
    void showOptionsMenu (bool altHeld) { optionsMenu->show (altHeld, optionsButton); }
    bool isMidiLearnActive() const { return optionsMenu->getActions().isMidiLearnActive(); }
    void toggleMidiLearn() { optionsMenu->getActions().toggleMidiLearn(); }
    void reloadPadSettings() { optionsMenu->getActions().reloadPadSettings(); }
    bool handleUpdateCheckResult (bool userRequested) { return optionsMenu->getUpdates().handleUpdateCheckResult (userRequested); }
    void showGeneralMidiHint (const juce::ValueTree& offeredMapping, const juce::String& buttonText)
    {
        optionsMenu->getPresetActions().showGeneralMidiHint (offeredMapping, buttonText);
    }

    // Size and layout.
    void initialiseSize();
    void setSizeAndLayout (int width, int height);
    void setLayoutMode (int mode);
    juce::Rectangle<int> getContentArea() const;
    void saveEditorWidth();
    // The saved "width" as an editor width: digits only, at least the layout width and at most
    // eight times it.
    static int parseSavedWidth (const juce::String& text, int defaultWidth);

    // Overlay slots (OverlayHost).
    juce::Component& getHostComponent() override { return *this; }
    juce::Component& getOverlayContent() override { return contentComponent; }
    void showModalDialog (std::unique_ptr<OverlayModalDialog> dialog) override;
    void dismissModalDialog (bool skipCallback) override;
    OverlayModalDialog* getModalDialog() override { return modalSlot.get(); }
    void removeModalDialog (OverlayModalDialog& dialog) override;

    void showDialog (std::unique_ptr<juce::Component> panel);
    void showMessage (const juce::String& title, const juce::String& message);
    void showMessageBox (const ExtendedMessageBoxOptions& options, std::function<void (int, bool)> answer);
    void showOverlayAlert (const juce::String& text);
    OverlayAlert* getOverlayAlert() const { return bannerSlot.get(); }
    static void dismissOverlayAlertOf (AudioProcessorEditor* editor);
    void showMissingFilesAlert();
    MissingFilesAlert* getMissingFilesAlert() const { return missingFilesAlert.get(); }

    // Reactions to the state, the views and the processor.
    void refreshFromState();
    void selectKit (std::shared_ptr<Kit> kit);
    void loadKit (std::shared_ptr<Kit> kit);
    void handlePadSelected (int slot);
    void handlePadTriggered (int slot, SampledVoice::TriggerData::Origin origin);
    void setPadMode (int mode);
    void triggerSelectedPad();
    // Keyboard navigation from the selected pad: -1 previous, +1 next, and up or down a row.
    enum class Move { previous, next, up, down };
    void moveSelection (Move move);
    void updateKitEditedState (bool modified);
    juce::String getKitTitle() const { return kitTitle; }

    // Kit commands and prompts (ui/editor/kits).
    KitCommands& getKitCommands() { return *kitCommands; }
    KitComboBox& getKitComboBox() { return kitChooser; }
    std::shared_ptr<Kit> getCurrentKit() const { return currentKit; }
    void confirmKitChange (std::function<void (bool)> answer);
    void newKit (int answer);
    void openKit();
    void loadKitFile (std::shared_ptr<Kit> kit);
    void saveKit();
    void saveKitAs();
    void addToUserKits();
    void openKitFile (const juce::File& file);
    void copyKitFileToUserKits (const juce::String& sourcePath, const juce::String& targetPath);
    void shareKit();
    void showExportKitDialog();
    void showModifiedSamplesPrompt();
    void showGeneralMidiHint (juce::ValueTree offeredMapping, const juce::String& buttonText);

    void setAuxiliaryGridVisible (bool show);
    // "PadVelocitySensitivity": "Radial" 1, "Linear" 2, anything else 0.
    static int velocityModeFromSetting (const juce::String& value);

    // PadGridHost: the pad commands reach the main grid.
    bool hasMainGridPad (int slot) const override { return slot >= 0 && slot < padGrid.getNumPads(); }
    void chooseSampleForPad (int slot) override { padGrid.chooseSampleForPad (padGrid.getPad (slot)); }
    void pasteFromClipboard (int firstSlot) override { padGrid.pasteFromClipboard (firstSlot); }
    void saveSplitRatio();
    juce::ValueTree getViewState();

    // The kit title with " – Edited" while the kit has unsaved changes.
    Nano::Signal<void (juce::String)> kitTitleChanged;

    // Component.
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& c) override;

    // Kit files dropped on the editor.
    static bool hasKitExtension (const juce::String& path);
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isFileDragHovering() const { return fileDragHover; }
    // Replaces the kit-file opening of the kit commands for a drop (tests).
    std::function<void (const juce::File&)> onKitFileDropped;

    static bool isStandalone();

    // The computer keyboard: its listener and the editor's reactions. The constructor attaches it
    // in the standalone program only.
    KeyTrigger& getKeyTrigger() { return keyTrigger; }
    void attachKeyTrigger();

    // The standalone program's audio and MIDI device settings; nothing in a plug-in.
    void showAudioMidiSettings();

private:
    friend class KitCommands;
    class ResizeCornerMouseListener;
    // Holds the process-wide pool of the views' work while this editor lives.
    struct UIPoolHold
    {
        UIPoolHold();
        ~UIPoolHold();
    };

    void registerCommands();
    void newKitFlow();
    void postLoadReport();
    void afterModalSlotChange();
    void placeModeBarAndGrids();
    bool qualifyingKitFile (const juce::ValueTree& kitRecord, juce::String& path) const;
    void connectKeyTrigger();
    void onSelectedPad (const std::function<void (int)>& action);

    AudioProcessor& processor;
    juce::Component contentComponent;
    EditorLayout layout;
    std::shared_ptr<AssignmentDispatcher> assignmentDispatcher;
    juce::SharedResourcePointer<LookAndFeel> lookAndFeel;
    UIPoolHold uiPool;
    std::unique_ptr<ResizeCornerMouseListener> resizeCornerListener;
    KitComboBox kitChooser { processor };
    OptionsMenuButton optionsButton;
    std::unique_ptr<ReviewController> reviewController;
    std::unique_ptr<juce::Component> samplePanel;
    juce::TooltipWindow tooltipWindow { this, 700 };
    IntervalGate padSelectGate { 500 };
    PadMenu padMenu { processor };
    PadGrid padGrid { processor, assignmentDispatcher, PadGrid::mainGrid, 16 };
    std::unique_ptr<AuxiliaryPadGrid> auxiliaryGrid;
    SplitViewLayout splitLayout { 100, 0.5 };
    SplitViewComponent splitView { splitLayout };
    KeyTrigger keyTrigger { this };
    bool keyTriggerAttached = false;
    ModalSlot modalSlot;
    juce::String currentKitFile;
    std::shared_ptr<Kit> currentKit;
    std::shared_ptr<LoadStatus> loadStatus;
    std::unique_ptr<MissingFilesAlert> missingFilesAlert;
    std::unique_ptr<OverlayAlert> bannerSlot;
    bool fileDragHover = false;
    bool externalTrigSelectsPad = false;
    juce::String kitTitle;
    // Before the options menu, which keeps a pointer to it.
    std::unique_ptr<UpdateQueryService> updateService;
    std::unique_ptr<OptionsMenu> optionsMenu;
    std::unique_ptr<KitCommands> kitCommands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditor)
};
