/*
 * Runs the clipboard functions against an in-memory clipboard whose text, readability and
 * writability the tests set directly. Fragments are stored as plain text and come back as a block
 * with one zero byte at the end; text that is not a fragment document yields an empty block and a
 * log line. The same text can instead be read as a list of audio files, one per line. Where a test
 * touches the clipboard, it declares the in-memory one before the first call, and log captures
 * live in their own scopes so that their lines can be counted apart.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/LogLine.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/Clipboard.h"
#include "support/ClipboardFixtures.h"
#include "support/InMemoryClipboard.h"

using vantor::test::InMemoryClipboard;
using vantor::test::makeFragmentText;
using vantor::test::withZero;

namespace
{
const juce::Identifier& fragmentFormat = StateIdentifiers::clipboardFragmentFormat;

bool logged (const LogLine::Capture& capture, const char* message)
{
    return ! capture.linesContaining (message).empty();
}
} // namespace

TEST (Clipboard, FragmentGoesOnTheTextClipboardAndComesBackWithOneZeroByte)
{
    InMemoryClipboard clipboard;
    // The accented letter takes two bytes in UTF-8, so a size counted in characters would come out
    // too small in the block check below.
    const auto text = makeFragmentText (juce::CharPointer_UTF8 ("Caf\xc3\xa9 &amp; &lt;Snare&gt;"));

    Clipboard::setData (fragmentFormat, withZero (text));
    EXPECT_EQ (clipboard.text, text);
    EXPECT_TRUE (Clipboard::hasData (fragmentFormat));

    const auto block = Clipboard::getData (fragmentFormat);
    // The stored text has lost the zero byte it was passed with, and reading adds one back, hence
    // the 1 on top of the byte count.
    ASSERT_EQ (block.getSize(), text.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize() - 1), text);

    // A second store replaces the first.
    Clipboard::setData (fragmentFormat, withZero (makeFragmentText ("Second")));
    // No length is passed here, so the conversion relies on the block's closing zero byte to find
    // the end.
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (Clipboard::getData (fragmentFormat).getData())).contains ("Second"));
}

TEST (Clipboard, OnlyAFragmentDocumentCountsAsData)
{
    const juce::String others[] = {
        "",
        "just some copied words",
        "<vantor version=\"5\"><state/></vantor>",
        "<other><fragment/></other>",
        "<vantor version=\"5\"><fragment>",
        "<!DOCTYPE x [<!ENTITY a \"b\">]><vantor><fragment/></vantor>",
        "file:///home/user/kick.wav",
    };

    for (const auto& text : others)
    {
        InMemoryClipboard clipboard;
        clipboard.text = text;

        {
            // The query must stay silent because it merely asks; the read further down logs the
            // same text as an error. Closing this scope keeps the two captures apart.
            LogLine::Capture capture;
            EXPECT_FALSE (Clipboard::hasData (fragmentFormat)) << text;
            EXPECT_TRUE (capture.lines().empty()) << text;
        }

        LogLine::Capture capture;
        EXPECT_EQ (Clipboard::getData (fragmentFormat).getSize(), 0u) << text;
        EXPECT_TRUE (logged (capture, "error getting data")) << text;
    }
}

TEST (Clipboard, FailuresAreLoggedAndChangeNothing)
{
    InMemoryClipboard clipboard;
    clipboard.text = makeFragmentText();

    {
        // Nothing sets this back, so the clipboard stays unwritable in the blocks below as well; a
        // store added there would fail for that reason too.
        clipboard.writable = false;
        LogLine::Capture capture;
        Clipboard::setData (fragmentFormat, withZero (makeFragmentText ("New")));
        EXPECT_TRUE (logged (capture, "error setting clipboard data"));
        EXPECT_EQ (clipboard.text, makeFragmentText());
    }
    {
        clipboard.readable = false;
        LogLine::Capture capture;
        EXPECT_FALSE (Clipboard::hasData (fragmentFormat));
        EXPECT_EQ (Clipboard::getData (fragmentFormat).getSize(), 0u);
        // One line from the query and one from the read.
        EXPECT_EQ (capture.linesContaining ("error opening clipboard").size(), 2u);
        // Listing files stays quiet.
        EXPECT_TRUE (Clipboard::getAudioFiles().empty());
        EXPECT_EQ (capture.lines().size(), 2u);
    }
    {
        clipboard.readable = true;
        LogLine::Capture capture;
        const juce::Identifier unknown ("some.other.format");
        Clipboard::setData (unknown, withZero ("x"));
        EXPECT_FALSE (Clipboard::hasData (unknown));
        // Here too both calls log: an identifier that is not a known format is refused for storing
        // and for asking alike.
        EXPECT_EQ (capture.linesContaining ("error registering format").size(), 2u);
        EXPECT_EQ (clipboard.text, makeFragmentText());
    }
}

TEST (Clipboard, PayloadOverSixtyFourMegabytesIsIgnored)
{
    InMemoryClipboard clipboard;
    // The closing tag is cut off so that the spaces go inside the root element. The text stays a
    // well-formed fragment and its size is the one reason to refuse it.
    const auto header = makeFragmentText().upToLastOccurrenceOf ("</vantor>", false, false);
    const std::string padding (Clipboard::maxPayloadBytes, ' ');
    const auto huge = header + juce::String (padding.c_str()) + "</vantor>";
    ASSERT_GT ((size_t) huge.getNumBytesAsUTF8(), Clipboard::maxPayloadBytes);

    clipboard.text = huge;
    // Too large counts as no data, without a reason given; the read below is where the reason is
    // logged.
    EXPECT_FALSE (Clipboard::hasData (fragmentFormat));
    {
        LogLine::Capture capture;
        EXPECT_EQ (Clipboard::getData (fragmentFormat).getSize(), 0u);
        EXPECT_TRUE (logged (capture, "clipboard data too large"));
    }

    // Storing one is refused too; the clipboard keeps what it had.
    clipboard.text = "before";
    Clipboard::setData (fragmentFormat, withZero (huge));
    EXPECT_EQ (clipboard.text, "before");

    // Just under the cap is read.
    clipboard.text = header + juce::String (std::string (Clipboard::maxPayloadBytes - (size_t) header.getNumBytesAsUTF8() - 20, ' ').c_str()) + "</vantor>";
    EXPECT_TRUE (Clipboard::hasData (fragmentFormat));
}

TEST (Clipboard, AudioFilesAreTheLinesNamingAudioFiles)
{
    InMemoryClipboard clipboard;
    // Three of the nine lines survive. The others fall out as a comment, a wrong extension, a dot
    // that belongs to the folder, a relative path, a file URL naming a host, and a web address.
    // Both kinds of line ending are accepted.
    clipboard.text = "# copied by a file manager\r\n"
                     "file:///home/user/Drums/Kick%201.WAV\r\n"
                     "/home/user/notes.txt\r\n"
                     "/home/user/folder.v2/noextension\r\n"
                     "relative/snare.wav\r\n"
                     "file://server/share/hat.wav\r\n"
                     "  /home/user/My Drums/Snare.flac  \r\n"
                     "/home/user/loop.Aiff\n"
                     "https://example.com/a.wav\n";

    const auto files = Clipboard::getAudioFiles();
    ASSERT_EQ (files.size(), 3u);
    // The URL's %20 is decoded to a space, and the upper-case extension still counts.
    EXPECT_EQ (files[0].getLocalFile().getFullPathName(), "/home/user/Drums/Kick 1.WAV");
    // Blanks around the line are trimmed, while the one inside the folder name is kept.
    EXPECT_EQ (files[1].getLocalFile().getFullPathName(), "/home/user/My Drums/Snare.flac");
    EXPECT_EQ (files[2].getLocalFile().getFullPathName(), "/home/user/loop.Aiff");
    EXPECT_TRUE (Clipboard::hasAudioFiles());

    // A fragment on the clipboard lists no files.
    clipboard.text = makeFragmentText();
    EXPECT_FALSE (Clipboard::hasAudioFiles());

    // Text that ends inside a multi-byte sequence, or holds a lead byte that decodes to nothing with
    // more text after it, is nobody's list or fragment (the raw bytes go into the string unchanged).
    for (const char* bytes : { "/home/user/a.wav\n/b\x9d\xef", "<vantor>\xe2\x82",
                               " <vantor>\r\n\xc0\xc0\xc0\xc0    <sounds>\r\n /a/b.wav", "\n/a.wav\n\xc0\xc0 /b.wav" })
    {
        // The whole text is judged before its lines: the first sample holds a good path,
        // /home/user/a.wav, yet the broken bytes on its second line void that one too.
        clipboard.text = juce::String::fromUTF8 (bytes, (int) std::strlen (bytes));
        EXPECT_TRUE (Clipboard::getAudioFiles().empty()) << bytes;
        EXPECT_FALSE (Clipboard::hasData (fragmentFormat)) << bytes;
    }
}

TEST (Clipboard, EveryAudioExtensionIsRecognised)
{
    for (const auto* name : { "a.wav", "a.wave", "a.aif", "a.aiff", "a.flac", "a.ogg", "a.mp3", "a.wma", "a.bwf", "a.m4a", "a.caf", "A.CAF" })
        EXPECT_TRUE (Clipboard::isAudioFileName (juce::String ("/x/") + name)) << name;

    // Only the last extension of the file name counts: not one on a folder, not a bare "wav"
    // without a dot, and not a ".wav" followed by ".zip".
    for (const auto* name : { "/x/a.txt", "/x.wav/a", "/x/wav", "/x/a.wav.zip" })
        EXPECT_FALSE (Clipboard::isAudioFileName (name)) << name;
}

TEST (Clipboard, AsyncResultKeepsTheListItWasMadeWith)
{
    InMemoryClipboard clipboard;
    clipboard.text = "/a/one.wav\n/a/two.wav";

    auto result = Clipboard::getAudioFilesAsync();
    EXPECT_EQ (result->getTypeName(), "AsyncResult");
    // Changed after the result was made, so a result that read the clipboard on delivery would
    // hand over three.wav.
    clipboard.text = "/a/three.wav";

    result->deliver(); // no callback yet: nothing happens

    std::vector<juce::URL> delivered;
    int calls = 0;
    result->setCallback ([&] (std::vector<juce::URL> files) { delivered = std::move (files); ++calls; });
    // The earlier delivery without a callback did not use the result up, so this one still brings
    // both files.
    result->deliver();

    EXPECT_EQ (calls, 1);
    ASSERT_EQ (delivered.size(), 2u);
    EXPECT_EQ (delivered[1].getLocalFile().getFileName(), "two.wav");
    // The callback moved its own argument away, yet the result still holds its list.
    EXPECT_EQ (result->files.size(), 2u);
}
