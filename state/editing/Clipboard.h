#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"

// The program's clipboard beyond plain text: data under the private fragment format, and the audio
// files another program put on the clipboard. On this system both live in the text clipboard: a
// fragment is its UTF-8 state document, recognised by parsing, and files are lines of file:// URIs
// or absolute paths. Storing replaces whatever the clipboard held. Message thread only.
class Clipboard
{
public:
    // Stores the data (the document's UTF-8 bytes, a trailing zero byte allowed) under the format.
    static void setData (const juce::Identifier& format, const juce::MemoryBlock& data);
    // The data under the format as UTF-8 bytes with one terminating zero byte, or an empty block.
    static juce::MemoryBlock getData (const juce::Identifier& format);
    static bool hasData (const juce::Identifier& format);

    static std::vector<juce::URL> getAudioFiles();
    static bool hasAudioFiles();

    // Clipboard text beyond this size is ignored.
    static constexpr size_t maxPayloadBytes = 64 * 1024 * 1024;

    // A file list taken when it is made, handed to a callback later.
    class AsyncResult : public Object
    {
    public:
        juce::String getTypeName() const override { return "AsyncResult"; }

        void setCallback (std::function<void (std::vector<juce::URL>)> newCallback) { callback = std::move (newCallback); }
        void deliver();

        std::vector<juce::URL> files;

    private:
        std::function<void (std::vector<juce::URL>)> callback;
    };

    static std::unique_ptr<AsyncResult> getAudioFilesAsync();

    // The audio file of one clipboard line, or nothing.
    static std::optional<juce::File> parseAudioFileLine (const juce::String& line);
    static bool isAudioFileName (const juce::String& path);
};
