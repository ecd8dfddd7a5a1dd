#pragma once

#include <juce_core/juce_core.h>

// The previous run's state and its crash guard: "SavedState", and beside it "SaveState.lock",
// which exists while a restored state is loading, and "SavedState.quarantine", where a state
// that was loading when the program died is put aside.
class SavedStateFiles
{
public:
    explicit SavedStateFiles (const juce::File& savedState);

    const juce::File& getSavedState() const { return savedState; }
    juce::File getLock() const { return savedState.getSiblingFile ("SaveState.lock"); }
    juce::File getQuarantine() const { return savedState.getSiblingFile ("SavedState.quarantine"); }

    // A lock left behind means the last restore never finished: the state moves aside, the lock
    // goes, and true is answered when a state was put aside.
    bool quarantineIfLocked();

    // The saved state to restore, read whole; false when there is none or it cannot be read.
    // Its size is bounded: a state far past any kit's is not one of ours.
    bool read (juce::MemoryBlock& data) const;

    bool createLock() const;
    void deleteLock() const;

    // Replaces the saved state through a temporary file; empty data removes it.
    bool write (const juce::MemoryBlock& data) const;

    static constexpr juce::int64 maximumSize = 256 * 1024 * 1024;

private:
    juce::File savedState;
};
