#pragma once

#include <memory>

#include <juce_events/juce_events.h>

#include "engine/core/Object.h"

// Watches one folder, or one file through its parent folder, and emits `changed` on the message
// thread when something there changes. Bursts are merged into one call. Every listener of the
// process shares one watching thread and one watch per folder (FolderWatchSubscription).
// A path that does not exist when the listener is made is never watched.
class FileChangeListener : public juce::AsyncUpdater, public Object
{
public:
    explicit FileChangeListener (const juce::File& path);
    ~FileChangeListener() override;

    juce::String getTypeName() const override { return "FileChangeListener"; }

    const juce::File& getPath() const { return path; }

    // True while the path is watched.
    bool isWatching() const;

    Nano::Signal<void()> changed;

    void handleAsyncUpdate() override;

private:
    class Impl;

    juce::File path;
    std::unique_ptr<Impl> impl;
};
