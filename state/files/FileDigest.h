#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// MD5 digests of whole files and streams, read in large pieces: the framework's digest asks its
// stream for 512 bytes at a time, one system call each from a file.
class FileDigest
{
public:
    // All zero, as the framework's digest of a file gives, when the file cannot be opened.
    static juce::MD5 ofFile (const juce::File& file);
    static juce::MD5 ofStream (juce::InputStream& stream);

    static constexpr int chunkBytes = 64 * 1024;
};
