#pragma once

#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "engine/core/Object.h"
#include "state/kits/Kit.h"
#include "state/kits/KitArchiveWriter.h"
#include "state/locations/SampleSource.h"

// Names the samples that go inside a kit archive (one entry per source and content, clashing
// names made unique) and feeds their bytes to the archive builder. Only audio is embedded: a
// source that does not open as audio is stored from the pad's decoded audio when there is some,
// or not at all; so a crafted manifest cannot smuggle other files into a kit.
class SampleStoragePool : public Object
{
public:
    struct Entry
    {
        SampleSource source;
        juce::String md5;
        juce::String entryName;
        std::shared_ptr<juce::TemporaryFile> temporaryCopy;
        int slot = -1;
    };

    explicit SampleStoragePool (PadAudioWriter padAudio = {});
    ~SampleStoragePool() override;

    juce::String getTypeName() const override { return "SampleStoragePool"; }

    // The archive entry name for the sample; empty when it cannot be stored.
    juce::String addSample (const SampleSource& source, int slot, const juce::String& digestHint);

    // Copies every entry's bytes into the archive (stored, not compressed); false at the first that cannot be read or written.
    bool write (KitArchiveWriter& archive);

    // The pad's audio as a WAV file in our private temporary folder, or null.
    std::shared_ptr<juce::TemporaryFile> makeTemporaryCopy (int slot);

    const std::vector<Entry>& getEntries() const { return entries; }

    // True when the source has an audio extension and its bytes open as audio through the format manager.
    bool opensAsAudio (const SampleSource& source);

private:
    PadAudioWriter padAudio;
    std::vector<Entry> entries;
    std::vector<std::shared_ptr<juce::TemporaryFile>> temporaryCopies;
    std::unique_ptr<juce::AudioFormatManager> formats;
};
