#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "state/document/PadSoundSet.h"

namespace vantor::test
{
// A live processor state: "sounds" with one "sound" per given slot (in the order given), the flat
// "parameters" tree of all 192 pad parameters at their defaults, a kit record, view state and mapping.
juce::ValueTree makeLiveState (std::initializer_list<int> slots);

// The "PARAM" node of a pad parameter in a flat parameter tree (invalid when absent).
juce::ValueTree findParameter (const juce::ValueTree& flatParameters, int pad, const juce::Identifier& name);
void setParameter (juce::ValueTree& state, int pad, const juce::Identifier& name, double value);

// Counts every listener callback of a tree.
struct CallbackCounter : juce::ValueTree::Listener
{
    explicit CallbackCounter (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~CallbackCounter() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++count; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++count; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++count; }

    juce::ValueTree tree;
    int count = 0;
};

// A pad sound whose load and analysis progress the test drives.
struct FakePadSound : PadSoundView
{
    bool missing = false, loadedFlag = false, analysedFlag = false;
    Nano::Signal<void()> loadFailed, analysed;

    bool isMissing() const override { return missing; }
    bool isLoaded() const override { return loadedFlag; }
    bool hasFinishedAnalyses() const override { return analysedFlag; }
    Nano::Signal<void()>& getLoadFailedSignal() override { return loadFailed; }
    Nano::Signal<void()>& getAnalysedSignal() override { return analysed; }

    juce::ValueTree getShapeParametersTree (float amount) const override;
    juce::ValueTree getCompressionParametersTree (float amount) const override;
    juce::ValueTree getToneParametersTree (float amount) const override;

    void finishLoading() { loadedFlag = true; analysedFlag = true; analysed.fire(); }
    void failLoading() { missing = true; loadFailed.fire(); }
};

struct FakePadSounds : PadSoundSet
{
    std::vector<std::shared_ptr<PadSoundView>> getPadSounds() const override
    {
        return { pads.begin(), pads.end() };
    }

    std::array<std::shared_ptr<FakePadSound>, 16> pads;
};
} // namespace vantor::test
