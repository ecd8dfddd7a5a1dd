/*
 * Exchanges state fragments and lists of audio files through the plain text clipboard. setData
 * writes a fragment's bytes as text, and getData returns text only if it parses as a fragment
 * document. getAudioFiles reads the same text line by line as file URLs or absolute paths. Both
 * readers check size and UTF-8 validity before they interpret the content.
 */
#include "state/editing/Clipboard.h"

#include "engine/core/LogLine.h"
#include "platform/clipboard/ClipboardBackend.h"
#include "platform/text/Utf8Text.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/locations/PathHelpers.h"

#include <cstring>

namespace
{
namespace ids = StateIdentifiers;

// Entries must be lower case and include the dot, since isAudioFileName compares them with a
// lowered suffix that starts at the dot.
const char* const audioExtensions[] = { ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg", ".mp3", ".wma", ".bwf", ".m4a", ".caf" };

// The only private format this program has; it is recognised by the document's shape.
bool isKnownFormat (const juce::Identifier& format)
{
    return format == ids::clipboardFragmentFormat;
}

// The bytes as they are. Counting characters would stop early at a malformed lead byte that decodes to
// zero, and every copy of the string (which copies to the terminating byte) would then write past the end.
size_t rawByteCount (const juce::String& text)
{
    return std::strlen (text.toRawUTF8());
}

bool isOversized (const juce::String& text)
{
    return rawByteCount (text) > Clipboard::maxPayloadBytes;
}

// A state document whose root is "vantor" with a "fragment" child.
bool isFragmentDocument (const juce::String& text)
{
    // The size test comes first, so the later steps never scan oversized text, and text that does
    // not start with '<' is turned away without parsing.
    if (isOversized (text) || ! Utf8Text::isValid (text) || ! text.trimStart().startsWithChar ('<'))
        return false;

    // The stream reads the string's own bytes without copying them, so text must outlive it.
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    const auto document = StateLoader::readDocument (stream);
    return document.hasType (ids::vantor) && document.getChildWithName (ids::fragment).isValid();
}
} // namespace

void Clipboard::setData (const juce::Identifier& format, const juce::MemoryBlock& data)
{
    if (! isKnownFormat (format))
    {
        VANTOR_LOG (2) << "error registering format";
        return;
    }

    // The text clipboard holds text: the payload's terminating zero bytes are not part of it.
    auto size = data.getSize();
    const auto* bytes = static_cast<const char*> (data.getData());
    // Six bytes made of "<a/>" and two zeros leave a size of 4. The limit below applies to this
    // trimmed size.
    while (size > 0 && bytes[size - 1] == 0)
        --size;

    if (size > maxPayloadBytes)
    {
        VANTOR_LOG (2) << "error allocating handle";
        return;
    }

    // The content is not checked here; text that is no fragment document is refused later by
    // getData and hasData.
    if (! ClipboardBackend::current().setText (juce::String::fromUTF8 (bytes, (int) size)))
        VANTOR_LOG (2) << "error setting clipboard data";
}

juce::MemoryBlock Clipboard::getData (const juce::Identifier& format)
{
    if (! isKnownFormat (format))
    {
        VANTOR_LOG (2) << "error registering format";
        return {};
    }

    const auto text = ClipboardBackend::current().getText();
    // No value means the clipboard could not be read, which is logged apart from text of the wrong
    // kind.
    if (! text.has_value())
    {
        VANTOR_LOG (2) << "error opening clipboard";
        return {};
    }

    // isFragmentDocument would refuse this too; testing it here gives the case its own log
    // message.
    if (isOversized (*text))
    {
        VANTOR_LOG (2) << "clipboard data too large";
        return {};
    }

    if (! isFragmentDocument (*text))
    {
        VANTOR_LOG (2) << "error getting data";
        return {};
    }

    juce::MemoryBlock block (text->toRawUTF8(), text->getNumBytesAsUTF8());
    // The byte count leaves out the terminator, so a text of n bytes comes back as a block of n +
    // 1.
    block.append ("", 1);
    return block;
}

bool Clipboard::hasData (const juce::Identifier& format)
{
    if (! isKnownFormat (format))
    {
        VANTOR_LOG (2) << "error registering format";
        return false;
    }

    const auto text = ClipboardBackend::current().getText();
    if (! text.has_value())
    {
        VANTOR_LOG (2) << "error opening clipboard";
        return false;
    }

    return isFragmentDocument (*text);
}

bool Clipboard::isAudioFileName (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    // The dot must lie in the last path component: "/kits.wav/readme" has its last dot before the
    // last separator and is refused.
    if (dot < 0 || dot < path.lastIndexOfChar (juce::File::getSeparatorChar()))
        return false;

    const auto extension = path.substring (dot).toLowerCase();
    for (const auto* candidate : audioExtensions)
        if (extension == candidate)
            return true;

    return false;
}

std::optional<juce::File> Clipboard::parseAudioFileLine (const juce::String& line)
{
    const auto trimmed = line.trim();

    // A line that is neither a file URL nor an absolute path leaves this empty, and
    // isAudioFileName refuses it for want of a dot.
    juce::String path;
    if (trimmed.startsWith ("file://"))
        path = fileUrlToPath (juce::URL (trimmed));
    else if (trimmed.startsWithChar ('/'))
        path = trimmed;

    const auto file = absoluteFileOf (path);
    if (file == juce::File() || ! isAudioFileName (path))
        return std::nullopt;

    return file;
}

std::vector<juce::URL> Clipboard::getAudioFiles()
{
    std::vector<juce::URL> files;

    const auto text = ClipboardBackend::current().getText();
    if (! text.has_value() || isOversized (*text) || ! Utf8Text::isValid (*text))
        return files;

    juce::StringArray lines;
    lines.addLines (*text);

    // Lines that name no audio file are skipped, so mixed text still gives its audio files, in
    // line order and with duplicates kept.
    for (const auto& line : lines)
        if (const auto file = parseAudioFileLine (line))
            files.emplace_back (*file);

    return files;
}

bool Clipboard::hasAudioFiles()
{
    // Reads and parses the whole clipboard text, so a caller that also needs the files can call
    // getAudioFiles once and test the result.
    return ! getAudioFiles().empty();
}

// The clipboard is read before this returns; only the handover waits, until deliver is called on
// the result.
std::unique_ptr<Clipboard::AsyncResult> Clipboard::getAudioFilesAsync()
{
    auto result = std::make_unique<AsyncResult>();
    result->files = getAudioFiles();
    return result;
}

void Clipboard::AsyncResult::deliver()
{
    // Without a callback nothing happens. The files stay in the result, so a later deliver passes
    // them again.
    if (callback)
        callback (files);
}
