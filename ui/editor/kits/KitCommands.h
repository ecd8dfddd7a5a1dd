#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/kits/Kit.h"

class AudioProcessor;
class AudioProcessorEditor;
class OverlayAlert;

// The editor's kit commands and the loading and saving they share: new, open, save, save as,
// add to user kits, opening a kit file from outside with the copy offer, share and export, and
// the prompts that guard the current kit. The editor owns it and forwards its operations here.
// Message thread only; every answer that arrives later does nothing once the editor is gone.
class KitCommands : public Object
{
public:
    explicit KitCommands (AudioProcessorEditor& editor);
    ~KitCommands() override;

    juce::String getTypeName() const override { return "KitCommands"; }

    static constexpr const char* lastUserKitDirKey = "LastUserKitDir";
    static constexpr const char* exportKitDirKey = "ExportKitDir";

    // Asks before the current kit's unsaved changes are lost; the answer comes once, later or at once.
    void confirmKitChange (std::function<void (bool)> answer);
    // Runs the action at once when the kit has no unsaved changes, else once the user agreed.
    void whenKitMayChange (std::function<void()> action, std::function<void()> declined = {});

    void newKitFlow();
    void newKit (int answer);
    void openKit();
    void selectKit (std::shared_ptr<Kit> kit);
    // True when the kit was loaded into the pads.
    bool loadKitFile (std::shared_ptr<Kit> kit);
    bool loadKit (std::shared_ptr<Kit> kit);
    bool saveKit();
    void saveKitAs();

    void addToUserKits();
    void openKitFile (const juce::File& file);
    void copyKitFileToUserKits (const juce::String& sourcePath, const juce::String& targetPath);
    void shareKit();
    void showExportKitDialog();
    void exportKitAs (Kit::SaveOptions options);

    void showModifiedSamplesPrompt();
    // Writes the current kit's file again, its samples as locations beside it.
    void reExport();
    void showGeneralMidiHint (juce::ValueTree offeredMapping, const juce::String& buttonText);

    OverlayAlert* getKitCopyPrompt() const { return kitCopyPrompt.get(); }
    OverlayAlert* getMappingHint() const { return mappingHint.get(); }
    bool hasTrimFilter() const { return trimFilterInstalled; }

    static juce::File getUserKitsFolder();
    // The folder a setting names, else the home folder.
    juce::File getSettingFolder (const char* key) const;

private:
    void showLabelInChooser();
    void writeSoundAlternates (const juce::File& savedKit);
    void saveKitAsFile (const juce::File& target, const juce::File& chosen);
    void showAddToUserKitsPrompt (const juce::String& suggestion);
    void addToUserKitsNamed (const juce::String& typed);
    void openKitFileNow (const juce::File& file);
    void showRenamePrompt (const juce::String& sourcePath, const juce::String& suggestion);
    void loadUserKitCopy (const juce::String& sourcePath, const juce::String& name);
    void offerCopy (const juce::File& source, const juce::File& target);
    void applyMapping (const juce::ValueTree& mapping, const juce::String& preset);

    // The trim-value filter of the running load: at most one, removed when the load reports.
    void installTrimFilter();
    void removeTrimFilter();
    void followLoad (std::shared_ptr<class LoadStatus> status);

    AudioProcessorEditor& editor;
    AudioProcessor& processor;
    bool trimFilterInstalled = false;
    std::unique_ptr<OverlayAlert> kitCopyPrompt;
    std::unique_ptr<OverlayAlert> mappingHint;
};
