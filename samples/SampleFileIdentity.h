#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// Whether a found file is the recorded sample: a regular file with the recorded size (when one
// is recorded, checked before the file is opened) and the recorded MD5 digest. The stop request
// is polled between chunks of the digest; a stopped check is false. Any thread.
bool isRecordedSampleFile (const juce::File& file, juce::int64 recordedSize, const juce::String& md5Hex,
                           const std::function<bool()>& shouldStop);
