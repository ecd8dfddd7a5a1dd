// The clipboard fragment parser: the input is the clipboard's text, pasted onto a pad as the pad
// menu's Paste does it, and read as the file list another program may have put there.

#include "fuzz/FuzzProcessor.h"

#include "platform/clipboard/ClipboardBackend.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/Clipboard.h"
#include "state/editing/SampleEditTarget.h"
#include "tests/support/InMemoryClipboard.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace ids = StateIdentifiers;
    auto& processor = vantor::fuzz::sharedProcessor();
    static vantor::test::InMemoryClipboard clipboard;

    clipboard.text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    Clipboard::getAudioFiles();

    SampleEditTarget target (processor, 3);
    target.paste();

    // Each input pastes onto an empty grid.
    processor.getState().getOrCreateChildWithName (ids::sounds, nullptr).removeAllChildren (nullptr);
    vantor::fuzz::dispatchPostedMessages();
    return 0;
}
