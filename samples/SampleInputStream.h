#pragma once

#include <memory>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"

class KitEntryInputStream;

// The stream over a sample's bytes: owns its inner stream and, for a kit entry, the archive
// reader the inner stream reads from. Without an inner stream it is empty and exhausted.
class SampleInputStream : public juce::InputStream, public Object
{
public:
    explicit SampleInputStream (std::unique_ptr<juce::InputStream> inner);
    SampleInputStream (std::unique_ptr<juce::ZipFile> archive, std::unique_ptr<juce::InputStream> inner);
    ~SampleInputStream() override;

    juce::String getTypeName() const override { return "SampleInputStream"; }

    // A kit entry whose bytes turned out shorter or longer than its archive declares.
    bool isDamaged() const;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::ZipFile> archive;
    std::unique_ptr<juce::InputStream> stream;
    KitEntryInputStream* entry = nullptr;
};
