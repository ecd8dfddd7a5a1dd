/*
 * Puts a 64 KiB buffer between the digest and its stream; ofFile() opens the file and leaves the
 * reading to ofStream().
 */
#include "state/files/FileDigest.h"

juce::MD5 FileDigest::ofFile (const juce::File& file)
{
    juce::FileInputStream input (file);
    if (! input.openedOk())
        return {};
    return ofStream (input);
}

juce::MD5 FileDigest::ofStream (juce::InputStream& stream)
{
    juce::BufferedInputStream buffered (stream, chunkBytes);
    return juce::MD5 (buffered);
}
