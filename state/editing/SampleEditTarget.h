#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "host/ApplicationCommandTarget.h"
#include "state/document/ValueTreeSignaler.h"

class AudioProcessor;
class PadGridHost;
class SampledSound;
class SampleExporter;

// The command target of one pad slot: reverse, load, copy, paste, clear, show file, export and
// print, kept active and ticked in step with the pad's sound, and the pad's menu sections. The pad
// cell and the overview's sample viewer derive from it. Message thread only.
class SampleEditTarget : public ApplicationCommandTarget
{
public:
    // slot: the pad 0 to 15, or -1 for no pad.
    SampleEditTarget (AudioProcessor& processor, int slot);
    ~SampleEditTarget() override;

    int getSlot() const noexcept { return slot; }
    AudioProcessor& getProcessor() const noexcept { return processor; }

    // The slot's current sound, or null.
    std::shared_ptr<SampledSound> getSound() const;

    void updateCommandStates();
    void updateReverseCommand (const juce::Identifier& property);

    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info) override;

    // The clipboard holds audio files or a copied pad.
    static bool canPaste();

    // The file behind the pad's sample (for a kit entry, the file it was taken from), or empty.
    juce::String getSampleFile() const;

    void toggleReverse();
    void loadSample();
    void showFile();
    void exportSample();
    void printSoundNode();

    void copyToClipboard();
    void paste();
    void pasteFromClipboard();
    void clearPad();

    void addTriggerModeMenu (juce::PopupMenu& menu);
    void addTriggerGroupMenu (juce::PopupMenu& menu);
    void addChokeGroupMenu (juce::PopupMenu& menu);
    void addGeneralMidiMenu (juce::PopupMenu& menu);

    // The export in progress or last run; null before the first.
    SampleExporter* getExporter() const noexcept { return exporter.get(); }

    static constexpr int firstGeneralMidiNote = 35;
    static constexpr int lastGeneralMidiNote = 83;

private:
    PadGridHost* findPadGridHost() const;
    void addGroupMenu (juce::PopupMenu& menu, const juce::Identifier& groupType, const juce::String& title);
    void startExport (const juce::File& file);

    AudioProcessor& processor;
    const int slot;
    ValueTreeSignaler soundSignaler;
    std::unique_ptr<SampleExporter> exporter;
    // Follows the load of the current sound; replaced with the sound.
    std::weak_ptr<SampledSound> followedSound;
    std::unique_ptr<Nano::Observer> soundReceiver;
    // Our end of the signal connections; they go first when the target dies.
    Nano::Observer receiver;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleEditTarget)
};
