#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"
#include "platform/messagebox/ExtendedMessageBoxOptions.h"

class AudioProcessor;
class ManualSampleSearch;

// Shows a status line (the editor's banner), or drops it.
using StatusFunction = std::function<void (const juce::String&)>;

// Talks the user through relinking moved samples: one question per sample the search found
// elsewhere, in pad order, then a retry for disconnected volumes or a folder to search, folder
// after folder, until nothing is missing or the user stops. It shows nothing itself: questions go
// through the message-box function, status lines through the status function. Message thread.
class MissingFilesAlert : public Object
{
public:
    explicit MissingFilesAlert (AudioProcessor& processor);
    ~MissingFilesAlert() override;

    juce::String getTypeName() const override { return "MissingFilesAlert"; }

    void setMessageBoxFunction (MessageBoxFunction function) { messageBox = std::move (function); }
    void setStatusFunction (StatusFunction function) { status = std::move (function); }

    // Builds the list of samples to ask about and asks the first question. Once, after both setters.
    void start();

    // No question is open and none will follow.
    bool hasEnded() const { return ended; }

    juce::String getTitle() const;

    ManualSampleSearch* getManualSearch() const { return manualSearch.get(); }

private:
    void askNext();
    void answerSample (int button, bool checked);
    void relinkCurrent();
    void checkRemaining();
    void askAboutVolumes (const juce::StringArray& names);
    void askToChooseFolder();
    void chooseFolder();
    void reportSearchResult (int relinked);
    void ask (const juce::String& message, const juce::StringArray& buttons, bool toggle, std::function<void (int, bool)> onAnswer);
    void end() { ended = true; }

    AudioProcessor& processor;
    MessageBoxFunction messageBox;
    StatusFunction status;
    std::vector<juce::ValueTree> pending;
    // Each pending pad's location when it was listed: a pad changed since keeps its new sample.
    std::vector<juce::String> pendingLocations;
    size_t current = 0;
    bool showApplyForAll = false;
    bool applyForAll = true;
    bool ended = false;
    std::unique_ptr<ManualSampleSearch> manualSearch;
};

// The first candidate of a sound's "substituteLocations", or empty.
juce::String getFirstSubstituteLocation (const juce::ValueTree& sound);
