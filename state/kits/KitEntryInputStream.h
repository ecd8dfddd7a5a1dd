#pragma once

#include <memory>

#include <juce_core/juce_core.h>

// The bytes of one kit archive entry, as many as its directory declares and no more. The framework's
// entry streams neither stop where the archive's bytes really end (a read just answers 0 for ever)
// nor where the declared size ends (a deflated entry inflates as far as its data goes): this one ends
// at the first read that makes no progress and at the declared size, and says when the two differ.
class KitEntryInputStream : public juce::InputStream
{
public:
    KitEntryInputStream (std::unique_ptr<juce::InputStream> entryStream, juce::int64 declaredSize);

    // The entry held fewer bytes than declared, or more: its content cannot be trusted as a whole.
    bool isDamaged() const noexcept { return damaged; }

    juce::int64 getTotalLength() override { return end; }
    bool isExhausted() override { return position >= end; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    void checkNothingFollows();

    std::unique_ptr<juce::InputStream> inner;
    juce::int64 end = 0;
    juce::int64 position = 0;
    bool damaged = false;
    bool checkedEnd = false;
};
