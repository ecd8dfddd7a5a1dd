/*
 * Forwards stream calls to the inner stream, with fixed answers when there is none: length and
 * position -1, no bytes read, seeks refused.
 */
#include "samples/SampleInputStream.h"

#include "state/kits/KitEntryInputStream.h"

SampleInputStream::SampleInputStream (std::unique_ptr<juce::InputStream> inner)
    : stream (std::move (inner))
{
}

// Members initialise in declaration order, so the cast sees the stream already moved in; entry
// must stay declared after stream. It borrows that object and owns nothing.
SampleInputStream::SampleInputStream (std::unique_ptr<juce::ZipFile> zip, std::unique_ptr<juce::InputStream> inner)
    : archive (std::move (zip)), stream (std::move (inner)), entry (dynamic_cast<KitEntryInputStream*> (stream.get()))
{
}

bool SampleInputStream::isDamaged() const
{
    // With the one-argument constructor entry stays null, so damage is not reported there.
    return entry != nullptr && entry->isDamaged();
}

SampleInputStream::~SampleInputStream()
{
    // The entry's stream reads from the archive: it goes first.
    stream.reset();
    archive.reset();
}

juce::int64 SampleInputStream::getTotalLength() { return stream != nullptr ? stream->getTotalLength() : -1; }
bool SampleInputStream::isExhausted() { return stream == nullptr || stream->isExhausted(); }
int SampleInputStream::read (void* destBuffer, int maxBytesToRead) { return stream != nullptr ? stream->read (destBuffer, maxBytesToRead) : 0; }
juce::int64 SampleInputStream::getPosition() { return stream != nullptr ? stream->getPosition() : -1; }
bool SampleInputStream::setPosition (juce::int64 newPosition) { return stream != nullptr && stream->setPosition (newPosition); }
