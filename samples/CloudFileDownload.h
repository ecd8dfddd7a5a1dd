#pragma once

#include "engine/core/Object.h"
#include "engine/core/Timer.h"

// A download of a cloud placeholder file. Linux has no placeholder files, so nothing starts one
// and neither signal fires; the browser's placeholder view still holds one.
class CloudFileDownload : public Object
{
public:
    CloudFileDownload() = default;

    juce::String getTypeName() const override { return "CloudFileDownload"; }

    Nano::Signal<void()> finished;
    Nano::Signal<void()> failed;

    juce::String sourcePath, targetPath;
    int progress = -1;
    juce::int64 bytesDone = 0;
    bool running = false;

private:
    Timer timer;
};
